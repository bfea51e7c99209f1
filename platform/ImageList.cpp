/*
 * Keeps a vector of images that Fit has converted to premultiplied ARGB32 at the list's fixed
 * size, and renders each one in one of four looks. Add and AddMasked then zero the pixels that
 * should be transparent. DrawnImage copies a stored image, blends it for the disabled, selected or
 * focus look, and for dsNormal lays it over the background colour; Draw paints that result.
 * Setters and list changes emit changed() only when something actually changed.
 */
#include "platform/ImageList.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace {

// Mixes the blend colour into every covered pixel by Percent, keeping the pixel's coverage;
// clNone fades the pixels instead, letting what lies below show through.
void Blend(QImage& image, TColor blendColor, int percent)
{
    // clNone redraws the image at (100 - Percent) % opacity onto a transparent copy: at 50 each
    // pixel keeps half its alpha.
    if (blendColor == clNone) {
        QImage faded(image.size(), image.format());
        faded.fill(Qt::transparent);
        QPainter p(&faded);
        p.setOpacity((100 - percent) / 100.0);
        p.drawImage(0, 0, image);
        p.end();
        image = faded;
        return;
    }
    // clDefault is read from the application palette on every blend, so a palette change shows at
    // the next draw.
    const QColor color = blendColor == clDefault ? QGuiApplication::palette().color(QPalette::Highlight)
                                                 : ColorToQColor(ColorToRGB(blendColor));
    const int r = color.red(), g = color.green(), b = color.blue();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            // Fully transparent pixels stay untouched, so the blend never paints outside the
            // image's shape.
            if (a == 0)
                continue;
            // Premultiplied: the blend colour is scaled by the pixel's own coverage.
            auto mix = [&](int c, int bc) { return (c * (100 - percent) + bc * a / 255 * percent) / 100; };
            // Example at 50 %: a red channel of 200 with alpha 255 and a blend red of 0 gives
            // (200*50 + 0)/100 = 100, and alpha stays 255.
            line[x] = qRgba(mix(qRed(p), r), mix(qGreen(p), g), mix(qBlue(p), b), a);
        }
    }
}

} // namespace

// Sizes below 1 become 1, so Fit and the mask loops never build empty images.
TImageList::TImageList(int width, int height, QObject* parent)
    : QObject(parent), fWidth(qMax(1, width)), fHeight(qMax(1, height))
{
}

TImageList::~TImageList() = default;

void TImageList::SetBkColor(TColor color)
{
    if (fBkColor == color)
        return;
    fBkColor = color;
    emit changed();
}

void TImageList::SetBlendColor(TColor color)
{
    if (fBlendColor == color)
        return;
    fBlendColor = color;
    emit changed();
}

void TImageList::SetDrawingStyle(TDrawingStyle style)
{
    if (fDrawingStyle == style)
        return;
    fDrawingStyle = style;
    emit changed();
}

// A null input yields a fully transparent image of the list's size; any other input is scaled
// smoothly without keeping its aspect ratio.
QImage TImageList::Fit(const QImage& image) const
{
    QImage result;
    if (image.isNull()) {
        result = QImage(fWidth, fHeight, QImage::Format_ARGB32_Premultiplied);
        result.fill(Qt::transparent);
        return result;
    }
    result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (result.width() != fWidth || result.height() != fHeight)
        result = result.scaled(fWidth, fHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return result;
}

int TImageList::Add(const QImage& image, const QImage& mask)
{
    QImage fitted = Fit(image);
    if (!mask.isNull()) {
        // FastTransformation keeps mask pixels as they are instead of smoothing edges into grey
        // values.
        const QImage m = mask.convertToFormat(QImage::Format_RGB32)
                             .scaled(fWidth, fHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        for (int y = 0; y < fHeight; ++y) {
            auto* line = reinterpret_cast<QRgb*>(fitted.scanLine(y));
            const auto* mline = reinterpret_cast<const QRgb*>(m.constScanLine(y));
            // A mask pixel whose RGB is not zero sets the image pixel to 0, which is fully
            // transparent in the premultiplied format.
            for (int x = 0; x < fWidth; ++x)
                if ((mline[x] & 0xFFFFFF) != 0)
                    line[x] = 0;
        }
    }
    fImages.push_back(std::move(fitted));
    emit changed();
    return Count() - 1;
}

int TImageList::AddMasked(const QImage& image, TColor maskColor)
{
    QImage fitted = Fit(image);
    const QRgb key = ColorToQColor(ColorToRGB(maskColor)).rgb() & 0xFFFFFF;
    // Compare against the source pixels: scaling or premultiplying would blur the key colour.
    const QImage src = image.isNull() ? fitted : image.convertToFormat(QImage::Format_ARGB32);
    const bool sameSize = src.width() == fWidth && src.height() == fHeight;
    for (int y = 0; y < fHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(fitted.scanLine(y));
        for (int x = 0; x < fWidth; ++x) {
            // When sizes differ, each target pixel reads the source pixel its position maps down
            // to: with a 32-pixel source and a 16-pixel list, x = 5 reads source x = 10.
            const QRgb s = sameSize ? src.pixel(x, y) : src.pixel(x * src.width() / fWidth, y * src.height() / fHeight);
            if ((s & 0xFFFFFF) == key)
                line[x] = 0;
        }
    }
    fImages.push_back(std::move(fitted));
    emit changed();
    return Count() - 1;
}

void TImageList::Replace(int index, const QImage& image)
{
    if (index < 0 || index >= Count())
        return;
    fImages[size_t(index)] = Fit(image);
    emit changed();
}

void TImageList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Deleting moves every later image down by one index.
    fImages.erase(fImages.begin() + index);
    emit changed();
}

void TImageList::Clear()
{
    if (fImages.empty())
        return;
    fImages.clear();
    emit changed();
}

QImage TImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return QImage();
    return fImages[size_t(index)];
}

QImage TImageList::DrawnImage(int index, bool enabled) const
{
    return DrawnImage(index, fDrawingStyle, enabled);
}

QImage TImageList::DrawnImage(int index, TDrawingStyle style, bool enabled) const
{
    if (index < 0 || index >= Count())
        return QImage();
    QImage image = fImages[size_t(index)];
    // Disabled wins over the style: a disabled dsFocus image gets the 50 % blend, not 25 %.
    if (!enabled)
        Blend(image, fBlendColor, 50);
    else if (style == dsSelected)
        Blend(image, fBlendColor, 50);
    else if (style == dsFocus)
        Blend(image, fBlendColor, 25);
    // Only dsNormal gets a background; the blended looks stay transparent around the image's
    // shape.
    if (style == dsNormal && fBkColor != clNone) {
        QImage ground(image.size(), QImage::Format_ARGB32_Premultiplied);
        ground.fill(fBkColor == clDefault ? QGuiApplication::palette().color(QPalette::Window) : ColorToQColor(ColorToRGB(fBkColor)));
        QPainter p(&ground);
        p.drawImage(0, 0, image);
        p.end();
        image = ground;
    }
    return image;
}

void TImageList::Draw(QPainter& painter, int x, int y, int index, bool enabled) const
{
    Draw(painter, x, y, index, fDrawingStyle, enabled);
}

void TImageList::Draw(QPainter& painter, int x, int y, int index, TDrawingStyle style, bool enabled) const
{
    if (index < 0 || index >= Count())
        return;
    painter.drawImage(x, y, DrawnImage(index, style, enabled));
}
