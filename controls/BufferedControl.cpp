/*
 * Keeps an owned image buffer in step with the widget and paints only from that image. Resizes and
 * font, palette or style changes mark it stale, and the next paint event calls the subclass's
 * Redraw before copying the image to the screen. FullRefresh redraws whether or not the buffer is
 * stale and paints synchronously.
 */
#include "controls/BufferedControl.h"

#include <QEvent>
#include <QPainter>

TBufferedControl::TBufferedControl(QWidget* parent) : QWidget(parent)
{
    // The buffer covers every pixel.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

TBufferedControl::~TBufferedControl() = default;

void TBufferedControl::FullRefresh()
{
    Redraw();
    repaint();
}

void TBufferedControl::Invalidate()
{
    fRequiresUpdate = true;
    update();
}

bool TBufferedControl::PrepareBuffer()
{
    const qreal dpr = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * dpr).toSize();
    if (device.isEmpty()) {
        fBuffer = QImage();
        return false;
    }
    // A ratio change alone also reallocates. At ratio 2 a 100x50 widget needs a 200x100 image, and
    // the ratio tag lets painters keep using logical pixels.
    if (fBuffer.size() != device || fBuffer.devicePixelRatio() != dpr) {
        fBuffer = QImage(device, QImage::Format_ARGB32_Premultiplied);
        fBuffer.setDevicePixelRatio(dpr);
    }
    fBuffer.fill(Qt::transparent);
    return true;
}

void TBufferedControl::paintEvent(QPaintEvent*)
{
    // A null buffer (first paint, or after an empty size) forces a redraw even when nothing marked
    // it stale.
    if (fRequiresUpdate || fBuffer.isNull())
        Redraw();
    QPainter p(this);
    if (!fBuffer.isNull())
        p.drawImage(0, 0, fBuffer);
}

void TBufferedControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fRequiresUpdate = true;
}

void TBufferedControl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        Invalidate();
        break;
    default:
        break;
    }
}
