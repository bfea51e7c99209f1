#pragma once

#include "platform/Colors.h"

#include <QRect>
#include <QString>

class QPainter;

// Classic 3-D edge drawing of the platform's controls.

// Width times: the top and left lines in TopLeft, the bottom and right lines in BottomRight,
// then the rectangle shrinks by one pixel on every side. Rect is exclusive of its right and
// bottom edge (Windows style: Right = Left + Width) and returns the shrunken rectangle.
void Frame3D(QPainter& canvas, QRect& rect, TColor topLeft, TColor bottomRight, int width);

// The edge styles and flags of the platform's DrawEdge.
namespace EdgePaint {
enum TEdgeStyle : int { esNone, esRaised, esLowered, esSpace };
enum TEdgeKind : int { ekTile, ekSoft, ekFlat, ekMono };
} // namespace EdgePaint

struct TEdgeSides
{
    bool Left = true;
    bool Top = true;
    bool Right = true;
    bool Bottom = true;
};

// Draws an inner and an outer edge (each one pixel) on the chosen sides of Rect and shrinks it
// by the widths drawn. esSpace takes its pixel without drawing.
void DrawBevelEdge(QPainter& canvas, QRect& rect, EdgePaint::TEdgeStyle inner, EdgePaint::TEdgeStyle outer,
                   TEdgeSides sides, EdgePaint::TEdgeKind kind);

// The disabled-text look: the text in the highlight colour one pixel right and down, then in
// the shadow colour on top. Flags are Qt alignment and text flags.
void DrawDisabledText(QPainter& canvas, const QRect& rect, int flags, const QString& text);
