#pragma once

#include <QImage>
#include <QRect>

class QPainter;

// Draws Graphic stretched into Rect. A rectangle of the graphic's own size gets the pixels
// unchanged; otherwise HighQuality averages the source pixels the way a halftone stretch does
// (smooth in both directions), and without it the nearest pixels are taken.
void StretchDrawQuality(const QImage& graphic, QPainter& canvas, const QRect& rect, bool highQuality);
