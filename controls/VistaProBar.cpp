/*
 * Draws a progress bar widget whose look is kept in the fLook struct. Setters change fields of
 * that struct and queue a repaint, and Draw renders it through PaintVistaProBar at the widget's
 * size, with an optional centred position text on top. In marquee mode, a timer advances
 * fLook.MarqueeStep on each tick so that the rendering can move the marquee band. Draw takes a
 * target point, so the same picture can be painted into any painter, not only the widget's own.
 */
#include "controls/VistaProBar.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

TVistaProBar::TVistaProBar(QWidget* Parent)
    : QWidget(Parent)
{
    // The widget claims to paint all of its pixels, so Qt does not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(150, 17);
    // The timer is created stopped and runs only after SetMarquee(true).
    fTimer = new QTimer(this);
    fTimer->setInterval(fMarqueeSpeed);
    connect(fTimer, &QTimer::timeout, this, &TVistaProBar::MarqueeTick);
}

void TVistaProBar::SetMin(int Value)
{
    if (Value == fLook.Min)
        return;
    fLook.Min = Value;
    update();
}

void TVistaProBar::SetMax(int Value)
{
    if (Value == fLook.Max)
        return;
    fLook.Max = Value;
    update();
}

void TVistaProBar::SetPosition(int Value)
{
    // Clamped as the range is read now; a later Min or Max change leaves Position as it is,
    // the painting keeps the fill within the bar.
    fLook.Position = std::max(fLook.Min, std::min(Value, fLook.Max));
    update();
}

void TVistaProBar::SetColor(TColor Value)
{
    fLook.Color = Value;
    update();
}

void TVistaProBar::SetBackColor(TColor Value)
{
    fLook.BackColor = Value;
    update();
}

void TVistaProBar::SetBorderColor(TColor Value)
{
    fLook.BorderColor = Value;
    update();
}

void TVistaProBar::SetCornerColor(TColor Value)
{
    fLook.CornerColor = Value;
    update();
}

void TVistaProBar::SetAltMode(bool Value)
{
    fLook.AltMode = Value;
    update();
}

void TVistaProBar::SetOrientation(TVPBOrientation Value)
{
    fLook.Orientation = Value;
    update();
}

void TVistaProBar::SetMarquee(bool Value)
{
    fLook.Marquee = Value;
    // Switching the marquee on restarts the timer, so the first tick comes one interval later.
    if (Value)
        fTimer->start();
    else
        fTimer->stop();
    update();
}

void TVistaProBar::SetMarqueeSize(int Value)
{
    fLook.MarqueeSize = Value;
    update();
}

void TVistaProBar::SetMarqueeFade(int Value)
{
    fLook.MarqueeFade = Value;
    update();
}

void TVistaProBar::SetMarqueeSpeed(int Value)
{
    fMarqueeSpeed = Value;
    // The raw value is kept, but the timer interval is at least 1 ms, so a speed of 0 or below
    // ticks every millisecond.
    fTimer->setInterval(std::max(1, Value));
    update();
}

void TVistaProBar::SetPercentage(bool Value)
{
    if (Value == fPercentage)
        return;
    fPercentage = Value;
    update();
}

void TVistaProBar::SetShowPosText(bool Value)
{
    if (Value == fShowPosText)
        return;
    fShowPosText = Value;
    update();
}

void TVistaProBar::SetPosTextPrefix(const QString& Value)
{
    if (Value == fPosTextPrefix)
        return;
    fPosTextPrefix = Value;
    update();
}

void TVistaProBar::SetPosTextSuffix(const QString& Value)
{
    if (Value == fPosTextSuffix)
        return;
    fPosTextSuffix = Value;
    update();
}

QString TVistaProBar::PosText() const
{
    // The prefix and suffix surround the text that VistaProBarText builds from the range, the
    // position and the percentage flag.
    return fPosTextPrefix + VistaProBarText(fLook.Min, fLook.Max, fLook.Position, fPercentage) + fPosTextSuffix;
}

void TVistaProBar::MarqueeTick()
{
    // With MarqueeSize 30, the step climbs to 130; the next tick resets it to 0 and increments it
    // to 1 before the deferred repaint reads it.
    if (fLook.MarqueeStep >= fLook.MarqueeSize + 100)
        fLook.MarqueeStep = 0;
    update();
    ++fLook.MarqueeStep;
}

void TVistaProBar::Draw(QPainter& Canvas, QPoint At) const
{
    Canvas.drawImage(At, PaintVistaProBar(fLook, size()));
    // The text is drawn centred over the bar in the palette's window-text colour, and save and
    // restore keep the caller's font and pen.
    if (fShowPosText) {
        Canvas.save();
        Canvas.setFont(font());
        Canvas.setPen(palette().color(QPalette::WindowText));
        Canvas.drawText(QRect(At, size()), Qt::AlignCenter, PosText());
        Canvas.restore();
    }
}

void TVistaProBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Draw(p, QPoint(0, 0));
}

void TVistaProBar::changeEvent(QEvent* Event)
{
    // The position text uses the widget font, so a font change needs a repaint.
    if (Event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(Event);
}
