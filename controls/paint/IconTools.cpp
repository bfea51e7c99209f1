#include "controls/paint/IconTools.h"

#include <QPainter>

void THiResIcon::SetImage(QImage image)
{
    fImage = std::move(image);
    // Both sides follow the bitmap's width, as icons are square.
    if (!fImage.isNull())
        fWidth = fHeight = fImage.width();
}

void THiResIcon::Draw(QPainter& painter, int x, int y) const
{
    if (!fImage.isNull())
        painter.drawImage(QRect(x, y, fWidth, fHeight), fImage);
}
