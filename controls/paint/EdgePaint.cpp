/*
 * Paints classic 3-D borders. Frame3D and DrawBevelEdge both draw through Ring, which paints up to
 * four one-pixel lines and then shrinks the caller's rectangle inward, so successive rings nest
 * and the rectangle comes back as the area left inside. Antialiasing is off while drawing so the
 * lines fall on whole pixels, and save/restore leaves the painter's state as it was.
 */
#include "controls/paint/EdgePaint.h"

#include <QPainter>

namespace {

void Line(QPainter& canvas, int x1, int y1, int x2, int y2, TColor color)
{
    // A QRect built from two corners includes both, so a horizontal or vertical span fills a line
    // one pixel thick.
    canvas.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), ColorToQColor(ColorToRGB(color)));
}

// One ring: top and left in TopLeft, bottom and right in BottomRight, on the chosen sides.
void Ring(QPainter& canvas, QRect& r, TColor topLeft, TColor bottomRight, const TEdgeSides& sides, bool draw)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    // rr and b are the last pixel column and row inside r: for a 10x4 rectangle at 0,0 they are 9
    // and 3.
    const int l = r.left(), t = r.top(), rr = r.left() + r.width() - 1, b = r.top() + r.height() - 1;
    if (draw)
    {
        if (sides.Top)
            Line(canvas, l, t, rr, t, topLeft);
        if (sides.Left)
            Line(canvas, l, t, l, b, topLeft);
        if (sides.Bottom)
            Line(canvas, l, b, rr, b, bottomRight);
        if (sides.Right)
            Line(canvas, rr, t, rr, b, bottomRight);
    }
    // The shrink also runs when draw is false, which is how esSpace takes up its pixel without
    // painting.
    r.adjust(sides.Left ? 1 : 0, sides.Top ? 1 : 0, sides.Right ? -1 : 0, sides.Bottom ? -1 : 0);
}

} // namespace

void Frame3D(QPainter& canvas, QRect& rect, TColor topLeft, TColor bottomRight, int width)
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    // Each pass draws at the rectangle the previous pass shrank, so width 2 paints two nested
    // rings.
    for (int i = 0; i < width; ++i)
        Ring(canvas, rect, topLeft, bottomRight, TEdgeSides{}, true);
    canvas.restore();
}

void DrawBevelEdge(QPainter& canvas, QRect& rect, EdgePaint::TEdgeStyle inner, EdgePaint::TEdgeStyle outer,
                   TEdgeSides sides, EdgePaint::TEdgeKind kind)
{
    using namespace EdgePaint;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    // Outer ring first, then the inner one, in the platform's colour pairs.
    auto colours = [kind](TEdgeStyle style, bool outerRing, TColor& tl, TColor& br) {
        // Mono and flat kinds give both sides one colour, so the style only decides whether the
        // ring is drawn.
        if (kind == ekMono)
        {
            tl = br = outerRing ? clWindowFrame : clWindow;
            return;
        }
        if (kind == ekFlat)
        {
            tl = br = outerRing ? clBtnShadow : clBtnFace;
            return;
        }
        const bool raised = style == esRaised;
        if (outerRing)
        {
            tl = raised ? (kind == ekSoft ? clBtnHighlight : cl3DLight) : clBtnShadow;
            br = raised ? cl3DDkShadow : clBtnHighlight;
        }
        else
        {
            tl = raised ? (kind == ekSoft ? cl3DLight : clBtnHighlight) : cl3DDkShadow;
            br = raised ? clBtnShadow : cl3DLight;
        }
    };
    // The outer ring must go first because Ring shrinks rect, and the inner ring is then drawn
    // just inside it.
    TColor tl = clNone, br = clNone;
    if (outer != esNone)
    {
        colours(outer, true, tl, br);
        Ring(canvas, rect, tl, br, sides, outer != esSpace);
    }
    if (inner != esNone)
    {
        colours(inner, false, tl, br);
        Ring(canvas, rect, tl, br, sides, inner != esSpace);
    }
    canvas.restore();
}

void DrawDisabledText(QPainter& canvas, const QRect& rect, int flags, const QString& text)
{
    canvas.save();
    canvas.setPen(ColorToQColor(ColorToRGB(clBtnHighlight)));
    canvas.drawText(rect.translated(1, 1), flags, text);
    canvas.setPen(ColorToQColor(ColorToRGB(clBtnShadow)));
    canvas.drawText(rect, flags, text);
    canvas.restore();
}
