#pragma once

#include "platform/Colors.h"
#include "platform/core/Types.h"

#include <QRect>

class QImage;
class QPainter;

// Gradient looks of the program's panels and buttons, plus the shared colour arithmetic
// (ChangeLuminance, SetLuminance, ContrastTextColor from platform/Colors.h).

namespace AeroPaint {

enum TAeroStyle : int { asGlass, asRound, asFadeToLight, asFadeToDark, asLinear, asNone };
enum TAeroDirection : int { adTopBottom, adBottomTop, adLeftRight, adRightLeft };
enum TDrawEdge : int { deLeft, deTop, deRight, deBottom };
using TDrawEdges = TSet<TDrawEdge>;

constexpr TDrawEdges AllDrawEdges{deLeft, deTop, deRight, deBottom};

} // namespace AeroPaint

using AeroPaint::TAeroDirection;
using AeroPaint::TAeroStyle;
using AeroPaint::TDrawEdge;
using AeroPaint::TDrawEdges;

// 0 paints every look as asked; 1 paints asGlass as asLinear; 2 is the flat mode, in which
// every look is painted as asNone (and a frame that may go frameless paints the body alone).
extern quint8 AeroPaintMode;

// Fills Rect line by line from FromColor (first line) to ToColor (last line); rows unless
// Horizontal. Equal colours give a plain fill.
void GradientFillRect(QPainter& canvas, const QRect& rect, TColor fromColor, bool horizontal, TColor toColor);

// The body of Rect in the given look; every line stays inside Rect.
void DrawAeroGradient(QPainter& canvas, const QRect& rect, TAeroStyle style, TColor color, TAeroDirection direction);

// An outline in ChangeLuminance(Body, LumaOffset - 25) with Body = ChangeLuminance(Color,
// LumaOffset), and the body's gradient one pixel inside it.
void DrawAeroFrame(QPainter& canvas, const QRect& rect, TAeroStyle style, bool framelessWhenFlat, int lumaOffset,
    TColor color, TAeroDirection direction);

// A one-pixel outline of Rect (inside it), unfilled.
void FrameRect(QPainter& canvas, const QRect& rect, TColor color);

// A light line at Rect.left() between two darker ones, fading out toward Rect's top and bottom.
// It recolours what is already there, so it needs the pixels: the QPainter form works on a
// painter open on a QImage (with at most a translation) and does nothing on other devices; the
// QImage form is for an image no painter is open on. Pixels outside the device are skipped.
void DrawEtchedLine(QImage& image, const QRect& rect);
void DrawEtchedLine(QPainter& canvas, const QRect& rect);

// One 12-pixel chevron around (X, Y): deLeft and deRight point left and right, deTop points
// down and deBottom up.
void DrawChevron(QPainter& canvas, TDrawEdge edge, TColor color, int y, int x);
