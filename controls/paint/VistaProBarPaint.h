#pragma once

#include "platform/Colors.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

enum class TVPBOrientation { vpbHorizontal, vpbVertical };

// Mixes C1 into C2 by P percent (RGB colours; system colours are resolved first).
TColor Blend(TColor C1, TColor C2, int P);

// What the progress bar paints, apart from its text.
struct TVistaProBarLook
{
    int Min = 0;
    int Max = 100;
    int Position = 0;
    TColor Color = clLime;
    TColor BackColor = clBtnFace;
    TColor BorderColor = 0xC0C0C0;
    TColor CornerColor = clBtnFace;
    bool AltMode = false;
    TVPBOrientation Orientation = TVPBOrientation::vpbHorizontal;
    bool Marquee = false;
    int MarqueeSize = 40;
    int MarqueeFade = 30;
    int MarqueeStep = 0;
};

// Position's share of Min..Max, kept to 0..1; 0 when the range is empty.
double VistaProBarFraction(int Min, int Max, int Position);
// "37%" with Percentage, else the position as a number.
QString VistaProBarText(int Min, int Max, int Position, bool Percentage);

// The filled part in bitmap coordinates, right and bottom exclusive (the inner area starts at
// (1, 1)); empty when nothing is filled.
QRect VistaProBarExtent(const TVistaProBarLook& Look, QSize Size);

// Weights of the marquee band's positions, 96 in the middle and rising towards both ends.
std::vector<int> MarqueeWeights(int Length, int MarqueeSize, int MarqueeFade);

// The steps of one marquee run (the band starts beyond one end and leaves beyond the other).
inline int MarqueeCycleSteps(int MarqueeSize) { return MarqueeSize + 101; }

// Glossy body in Rect (right and bottom exclusive; the last column and row stay untouched);
// Grey paints the track's grey scheme instead of Color's.
void PaintGlossyBody(QImage& Image, const QRect& Rect, TColor Color, bool Grey, TVPBOrientation Orientation);

// The whole bar without its text.
QImage PaintVistaProBar(const TVistaProBarLook& Look, QSize Size);
