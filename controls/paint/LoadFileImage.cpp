/*
 * Turns a picture file into a square or box-fitted bitmap, an icon, or PNG bytes. Every loader
 * goes through ReadPicture, which sends files with a JPEG extension to TJPEGImage and all others
 * to QImageReader, and refuses files and pictures over the size limits. The JPEG decoder is handed
 * a scale chooser, so it decodes only as many pixels as the target needs. DrawnInto then stretches
 * the decoded picture onto a new bitmap: white-grounded RGB32 for a JPEG, transparent ARGB32
 * premultiplied otherwise. The geometry helpers are exported so callers can lay pictures out the
 * same way.
 */
#include "controls/paint/LoadFileImage.h"

#include "controls/paint/StretchDraw.h"
#include "platform/Colors.h"
#include "platform/core/MathUtil.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <functional>

namespace {

// Shorter side a square's JPEG decode should have at least, so that the downscale to an icon
// still averages enough pixels.
constexpr int SquareDecodeSide = 256;

using TScaleChooser = std::function<TJPEGScale(int fullWidth, int fullHeight)>;

// Only the suffix after the last dot is compared, so "photo.JPG" matches and a file without an
// extension goes to QImageReader.
bool IsJpegFile(const QString& fileName)
{
    return ExtensionInList(QFileInfo(fileName).suffix(), QLatin1String(JpegExtensions));
}

// Both sides must lie in 1..MaxPictureSide; a zero or negative side, as an invalid QSize has, is
// refused.
bool SideAccepted(const QSize& size)
{
    return size.width() > 0 && size.height() > 0 && size.width() <= MaxPictureSide
        && size.height() <= MaxPictureSide;
}

// The scale is set to jsFullSize before Width and Height are read, so the chooser is given the
// dimensions at full size; the scale it picks then decides how many pixels ToImage produces. A
// load failure gives a null image.
QImage ReadJpeg(const QString& fileName, const TScaleChooser& chooseScale)
{
    TJPEGImage jpeg;
    if (!jpeg.LoadFromFile(fileName))
        return {};
    jpeg.SetScale(jsFullSize);
    jpeg.SetScale(chooseScale(jpeg.Width(), jpeg.Height()));
    return jpeg.ToImage();
}

// Three checks run in order of cost: the file's byte size, the size the header announces, and the
// size of the decoded image, which also covers formats whose header gives no valid size.
// Transparent is written only on success.
QImage ReadOther(const QString& fileName, bool& transparent)
{
    QFileInfo info(fileName);
    if (info.size() > MaxPictureFileSize)
        return {};
    QImageReader reader(fileName);
    // Refuse huge pictures from their header, before any pixels are allocated.
    const QSize announced = reader.size();
    if (announced.isValid() && !SideAccepted(announced))
        return {};
    QImage image = reader.read();
    if (image.isNull() || !SideAccepted(image.size()))
        return {};
    transparent = image.hasAlphaChannel();
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Decodes the picture; Jpeg tells which decoder took it.
QImage ReadPicture(const QString& fileName, const TScaleChooser& chooseScale, bool& transparent, bool& jpeg)
{
    // Both flags are cleared first, so the returns before decoding leave them false.
    transparent = false;
    jpeg = false;
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return {};
    try {
        jpeg = IsJpegFile(fileName);
        return jpeg ? ReadJpeg(fileName, chooseScale) : ReadOther(fileName, transparent);
    } catch (...) {
        // Out of memory in a decoder: the picture is simply not shown.
        transparent = false;
        return {};
    }
}

// A bitmap of Size with the format the picture's decoder calls for, cleared.
QImage NewBitmap(const QSize& size, bool jpeg)
{
    QImage bitmap(size, jpeg ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    // A failed allocation yields a null image, which is returned unfilled and tells the caller the
    // drawing failed.
    if (!bitmap.isNull())
        bitmap.fill(jpeg ? QColor(Qt::white) : QColor(Qt::transparent));
    return bitmap;
}

QImage DrawnInto(const QImage& picture, const QSize& size, bool jpeg, const QRect& target)
{
    QImage bitmap = NewBitmap(size, jpeg);
    if (bitmap.isNull())
        return {};
    // Target may reach outside the bitmap, as SquareStretchRect's rectangle does; the painter
    // clips what falls outside, which is how the centre square is cut.
    QPainter painter(&bitmap);
    StretchDrawQuality(picture, painter, target, true);
    return bitmap;
}

QImage DrawnInto(const QImage& picture, const QSize& size, bool jpeg)
{
    return DrawnInto(picture, size, jpeg, QRect(QPoint(0, 0), size));
}

} // namespace

bool ExtensionInList(const QString& ext, const QString& list)
{
    // Example: ".JPG" against ";.jpg;.jpeg" is stripped to "JPG", the empty first entry is dropped
    // by SkipEmptyParts, and "jpg" matches ignoring case.
    const QStringView wanted = QStringView(ext).startsWith(QLatin1Char('.')) ? QStringView(ext).mid(1) : QStringView(ext);
    if (wanted.isEmpty())
        return false;
    for (QStringView entry : QStringView(list).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (entry.startsWith(QLatin1Char('.')))
            entry = entry.mid(1);
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QRect SquareStretchRect(const QSize& picture, int size)
{
    const double w = picture.width();
    const double h = picture.height();
    // A picture with no area is drawn over the whole square.
    if (w <= 0 || h <= 0)
        return QRect(0, 0, size, size);
    // Example: a 300x200 picture and Size 64 give d = Round(100 * 32 / 200) = 16 and the rect
    // (-16, 0, 96, 64), so 16 pixels fall off each side and 96:64 keeps 3:2. Size / 2 is integer
    // division.
    if (w > h)
    {
        const int d = Round((w - h) * (size / 2) / h);
        return QRect(-d, 0, size + 2 * d, size);
    }
    const int d = Round((h - w) * (size / 2) / w);
    return QRect(0, -d, size, size + 2 * d);
}

QSize FittedSize(const QSize& picture, int maxWidth, int maxHeight)
{
    // An empty picture or box gives QSize(), which has no area, so NewBitmap returns a null image.
    if (picture.isEmpty() || maxWidth <= 0 || maxHeight <= 0)
        return {};
    // MulDiv answers -1 only when the side would overflow, and then the box limits it.
    const auto side = [](int limit, int number, int numerator, int denominator) {
        const int scaled = MulDiv(number, numerator, denominator);
        return std::max(1, scaled < 0 ? limit : std::min(limit, scaled));
    };
    // Example: 400x200 into 100x100 gives width min(100, 100 * 400 / 200 = 200) = 100 and height
    // min(100, 100 * 200 / 400 = 50) = 50.
    return QSize(side(maxWidth, maxHeight, picture.width(), picture.height()),
                 side(maxHeight, maxWidth, picture.height(), picture.width()));
}

TJPEGScale SquareJpegScale(int fullWidth, int fullHeight, int size)
{
    // The target is at least 256 pixels on the shorter side, or Size when the icon is larger. The
    // loop steps from jsEighth toward jsFullSize until ScaledSide reaches that target, and
    // jsFullSize is what is left when no smaller scale does.
    const int wanted = std::max(SquareDecodeSide, size);
    int scale = jsEighth;
    while (scale > jsFullSize
           && std::min(TJPEGImage::ScaledSide(fullWidth, TJPEGScale(scale)),
                       TJPEGImage::ScaledSide(fullHeight, TJPEGScale(scale))) < wanted)
        --scale;
    return TJPEGScale(scale);
}

TJPEGScale FittedJpegScale(int fullWidth, int fullHeight, int maxWidth, int maxHeight)
{
    // Scales are tried from jsEighth toward jsFullSize, so the first one whose two sides both
    // exceed the box decodes the fewest pixels that still only need shrinking.
    for (int scale = jsEighth; scale > jsFullSize; --scale) {
        if (TJPEGImage::ScaledSide(fullWidth, TJPEGScale(scale)) > maxWidth
            && TJPEGImage::ScaledSide(fullHeight, TJPEGScale(scale)) > maxHeight)
            return TJPEGScale(scale);
    }
    return jsFullSize;
}

QImage LoadSquareBitmap(const QString& fileName, bool& transparent, int size)
{
    transparent = false;
    // Size is checked here because the bitmap is Size x Size.
    if (size <= 0 || size > MaxPictureSide)
        return {};
    bool jpeg = false;
    // The chooser captures Size, so ReadPicture can call SquareJpegScale with the JPEG's full
    // dimensions.
    const QImage picture = ReadPicture(
        fileName, [size](int w, int h) { return SquareJpegScale(w, h, size); }, transparent, jpeg);
    if (picture.isNull())
        return {};
    QImage bitmap = DrawnInto(picture, QSize(size, size), jpeg, SquareStretchRect(picture.size(), size));
    // A bitmap that could not be allocated reports no transparency, the same as a missing picture.
    if (bitmap.isNull())
        transparent = false;
    return bitmap;
}

QImage LoadFittedBitmap(const QString& fileName, int maxWidth, int maxHeight, bool& transparent)
{
    transparent = false;
    // Both box sides must be in 1..MaxPictureSide, which also bounds the bitmap that FittedSize
    // sizes.
    if (maxWidth <= 0 || maxHeight <= 0 || maxWidth > MaxPictureSide || maxHeight > MaxPictureSide)
        return {};
    bool jpeg = false;
    const QImage picture = ReadPicture(
        fileName, [maxWidth, maxHeight](int w, int h) { return FittedJpegScale(w, h, maxWidth, maxHeight); },
        transparent, jpeg);
    if (picture.isNull())
        return {};
    QImage bitmap = DrawnInto(picture, FittedSize(picture.size(), maxWidth, maxHeight), jpeg);
    if (bitmap.isNull())
        transparent = false;
    return bitmap;
}

QImage LoadFileIcon(const QString& fileName, int size)
{
    bool transparent = false;
    const QImage square = LoadSquareBitmap(fileName, transparent, size);
    if (square.isNull())
        return {};
    // A JPEG square is RGB32, so this conversion gives every icon the same premultiplied format;
    // opaque pixels stay opaque.
    return square.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QByteArray GraphicToPng(const QImage& graphic, bool transparent, TColor backColor)
{
    if (graphic.isNull())
        return {};
    QImage bitmap;
    // Transparent graphics are written with straight rather than premultiplied alpha, the form PNG
    // stores.
    if (transparent) {
        bitmap = graphic.convertToFormat(QImage::Format_ARGB32);
    } else {
        // Opaque: the graphic over the background, with no colour keyed out, so a pixel of the
        // background's colour inside a photo keeps its colour.
        bitmap = QImage(graphic.size(), QImage::Format_RGB32);
        if (bitmap.isNull())
            return {};
        // clNone and clDefault name no colour to fill with: white, the usual picture ground.
        const TColor ground = backColor == clNone || backColor == clDefault ? clWhite : ColorToRGB(backColor);
        bitmap.fill(ColorToQColor(ground));
        QPainter painter(&bitmap);
        painter.drawImage(0, 0, graphic);
    }
    if (bitmap.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer writes into Png, so the array holds the file once the writer succeeds; a failed
    // write gives empty bytes.
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(bitmap))
        return {};
    return png;
}
