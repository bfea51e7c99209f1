/*
 * Paints a flat look over a native combo box: each setter stores its value and schedules a
 * repaint, and paintEvent draws the native box first, then, unless the bevel kind is none, covers
 * its border in the control's colour, draws the bevel inward, and paints a plain button area with
 * a grey triangle whose rectangle ButtonRect reports.
 */
#include "controls/SComboBox.h"

#include <QPainter>
#include <QPainterPath>

TSComboBox::TSComboBox(QWidget* parent) : QComboBox(parent) {}

void TSComboBox::SetButtonWidth(int value)
{
    fButtonWidth = value;
    update();
}

void TSComboBox::SetColor(TColor value)
{
    fColor = value;
    update();
}

void TSComboBox::SetBevelKind(TBevelKind value)
{
    fBevelKind = value;
    update();
}

void TSComboBox::SetBevelInner(TBevelCut value)
{
    fBevelInner = value;
    update();
}

void TSComboBox::SetBevelOuter(TBevelCut value)
{
    fBevelOuter = value;
    update();
}

void TSComboBox::SetBevelWidth(int value)
{
    fBevelWidth = value;
    update();
}

void TSComboBox::SetBevelEdges(TEdgeSides value)
{
    fBevelEdges = value;
    update();
}

void TSComboBox::SetCtl3D(bool value)
{
    fCtl3D = value;
    update();
}

void TSComboBox::paintEvent(QPaintEvent* event)
{
    QComboBox::paintEvent(event);
    // Cleared first so ButtonRect is empty whenever bkNone returns early.
    fButtonRect = QRect();
    if (fBevelKind == SComboBox::bkNone)
        return;
    QPainter canvas(this);
    canvas.setRenderHint(QPainter::Antialiasing, false);
    const TColor colour = ColorToRGB(fColor);

    // Cover the native border: the outer two rings, a third one when no bevel takes room.
    const int bevel = (fBevelInner != SComboBox::bvNone ? fBevelWidth : 0)
        + (fBevelOuter != SComboBox::bvNone ? fBevelWidth : 0);
    // Inner raised and outer lowered at width 1 give bevel 2, so two rings are covered; both cuts
    // none give bevel 0 and three rings. Both colours are equal, so the rings are flat.
    QRect ring = rect();
    Frame3D(canvas, ring, colour, colour, bevel == 0 ? 3 : 2);

    // The bevel, drawn from the outside in; it shrinks the rectangle.
    auto style = [](TBevelCut cut) {
        switch (cut)
        {
        case SComboBox::bvLowered: return EdgePaint::esLowered;
        case SComboBox::bvRaised: return EdgePaint::esRaised;
        case SComboBox::bvSpace: return EdgePaint::esSpace;
        default: return EdgePaint::esNone;
        }
    };
    // bkTile and any unlisted kind map to ekTile; with fCtl3D off every kind is drawn mono.
    EdgePaint::TEdgeKind kind = fBevelKind == SComboBox::bkSoft ? EdgePaint::ekSoft
        : fBevelKind == SComboBox::bkFlat                     ? EdgePaint::ekFlat
                                                              : EdgePaint::ekTile;
    if (!fCtl3D)
        kind = EdgePaint::ekMono;
    QRect r = rect();
    // A fresh rect() is used because Frame3D shrank ring; the edge is drawn at least once even for
    // width 0.
    for (int i = 0; i < std::max(1, fBevelWidth); ++i)
        DrawBevelEdge(canvas, r, style(fBevelInner), style(fBevelOuter), fBevelEdges, kind);

    // The button area with the grey triangle.
    const int bw = fButtonWidth > 0 ? fButtonWidth : r.height();
    fButtonRect = QRect(r.left() + r.width() - bw, r.top(), bw, r.height());
    // Filled in the control's colour, which covers the native arrow beneath.
    canvas.fillRect(fButtonRect, ColorToQColor(colour));
    const QPoint c = fButtonRect.center();
    QPainterPath triangle;
    // A downward triangle 6 pixels wide and 3 high around the button's centre.
    triangle.moveTo(c + QPoint(-3, -1));
    triangle.lineTo(c + QPoint(3, -1));
    triangle.lineTo(c + QPoint(0, 2));
    triangle.closeSubpath();
    canvas.setPen(ColorToQColor(clGray));
    canvas.setBrush(ColorToQColor(clGray));
    canvas.drawPath(triangle);
}
