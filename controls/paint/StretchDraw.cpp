#include "controls/paint/StretchDraw.h"

#include "controls/paint/JpegImage.h"

#include <QPainter>
#include <QTransform>

void StretchDrawQuality(const QImage& graphic, QPainter& canvas, const QRect& rect, bool highQuality)
{
    if (graphic.isNull() || rect.isEmpty())
        return;
    canvas.save();
    if (rect.size() == graphic.size()) {
        canvas.drawImage(rect.topLeft(), graphic);
        canvas.restore();
        return;
    }
    // Qt's smooth painter transform samples only the nearest four pixels, which aliases when a
    // picture shrinks a lot; QImage's smooth scaling averages every source pixel. Scale to the
    // device pixels the rectangle covers so that a high-density canvas stays sharp.
    const QTransform device = canvas.deviceTransform();
    const QSize target = device.mapRect(QRectF(rect)).size().toSize();
    const bool prescale = highQuality && device.type() <= QTransform::TxScale && target.width() > 0
        && target.height() > 0 && target.width() <= MaxPictureSide && target.height() <= MaxPictureSide;
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, highQuality);
    if (prescale)
        canvas.drawImage(QRectF(rect), graphic.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    else
        canvas.drawImage(QRectF(rect), graphic);
    canvas.restore();
}
