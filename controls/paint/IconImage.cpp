/*
 * Turns icon image bytes into ARGB32 pictures and pictures back into icon bytes. PNG data goes to
 * Qt's decoder after a check of the header size. Other data goes to a bitmap decoder that reads
 * the header, the palette or bit masks, the bottom-up pixel rows and the AND mask. TIconImage
 * keeps an entry and raw bytes, decodes the picture lazily in Handle and builds the icon from it
 * in Icon, so SetData drops both caches whenever the bytes change.
 */
#include "controls/paint/IconImage.h"

#include "controls/paint/ResourceModule.h"
#include "platform/core/ByteReader.h"
#include "platform/core/Format.h"

#include <QPainter>
#include <QtEndian>

#include <bit>

namespace {

const QByteArray PngSignature("\x89PNG\r\n\x1a\n", 8);

bool IsPng(const QByteArray& bytes)
{
    return bytes.startsWith(PngSignature);
}

// One colour channel of a bit-field pixel, widened to 0..255.
int Channel(quint32 pixel, quint32 mask)
{
    // A zero mask yields 0 and keeps max out of the division.
    if (mask == 0)
        return 0;
    // Example: mask 0x03E0 gives shift 5 and max 31, so a field of 31 maps to 255 and 16 maps to
    // 131.
    const int shift = std::countr_zero(mask);
    const quint64 max = quint64(mask) >> shift;
    return int(quint64((pixel & mask) >> shift) * 255 / max);
}

QImage DecodePng(const QByteArray& bytes)
{
    // Check the declared size before the decoder allocates anything.
    if (bytes.size() < 24 || bytes.mid(12, 4) != "IHDR")
        return QImage();
    // In a PNG the IHDR chunk follows the 8-byte signature and its 4-byte length, so the
    // big-endian width and height sit at 16 and 20.
    const quint32 w = qFromBigEndian<quint32>(bytes.constData() + 16);
    const quint32 h = qFromBigEndian<quint32>(bytes.constData() + 20);
    if (w == 0 || h == 0 || w > quint32(MaxIconSide) || h > quint32(MaxIconSide))
        return QImage();
    QImage image;
    if (!image.loadFromData(bytes, "PNG"))
        return QImage();
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage DecodeBitmap(const QByteArray& bytes)
{
    const TByteReader r(bytes);
    const qint64 headerSize = r.U32At(0);
    if (headerSize < 40 || !r.Contains(0, headerSize))
        return QImage();
    const qint32 width = qint32(r.U32At(4));
    const qint32 doubledHeight = qint32(r.U32At(8));
    const int bpp = r.U16At(14);
    const quint32 compression = r.U32At(16);
    const quint32 colorsUsed = r.U32At(32);
    // Icon bitmaps declare the colour rows plus the mask rows, so a 32x32 image states 64.
    const qint32 height = doubledHeight / 2;
    if (width <= 0 || height <= 0 || width > MaxIconSide || height > MaxIconSide)
        return QImage();
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return QImage();
    const bool bitFields = compression == 3;
    // Only uncompressed data (0) is read, or bit fields (3) with 16 or 32 bits per pixel.
    if (compression != 0 && !(bitFields && (bpp == 16 || bpp == 32)))
        return QImage();

    qint64 pos = headerSize;
    // Default masks are 5-5-5 for 16 bits and 8-8-8 for 32 bits, used unless bit fields replace
    // them.
    quint32 redMask = 0x7C00, greenMask = 0x03E0, blueMask = 0x001F;
    if (bpp == 32)
        redMask = 0x00FF0000, greenMask = 0x0000FF00, blueMask = 0x000000FF;
    if (bitFields) {
        // The masks follow a 40-byte header and are part of the larger ones.
        const qint64 at = headerSize == 40 ? pos : 40;
        redMask = r.U32At(at);
        greenMask = r.U32At(at + 4);
        blueMask = r.U32At(at + 8);
        if (headerSize == 40)
            pos += 12;
    }
    std::vector<QRgb> palette;
    if (bpp <= 8) {
        // A count of zero means the full 2^bpp palette. Entries are four bytes stored blue, green,
        // red.
        const quint32 count = colorsUsed ? colorsUsed : (1u << bpp);
        if (count > 256 || !r.Contains(pos, qint64(count) * 4))
            return QImage();
        for (quint32 i = 0; i < count; ++i)
            palette.push_back(qRgb(quint8(bytes[pos + i * 4 + 2]), quint8(bytes[pos + i * 4 + 1]), quint8(bytes[pos + i * 4])));
        pos += qint64(count) * 4;
    }
    // Rows are padded to four bytes: width 10 at 24 bits takes 30 bytes padded to 32, and its mask
    // row takes 4.
    const qint64 stride = (qint64(width) * bpp + 31) / 32 * 4;
    const qint64 maskStride = (qint64(width) + 31) / 32 * 4;
    if (!r.Contains(pos, stride * height))
        return QImage();
    const qint64 maskPos = pos + stride * height;
    // Some writers leave out the mask of 32-bit images; read it as all opaque then.
    const bool hasMask = r.Contains(maskPos, maskStride * height);

    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    QImage image(width, height, QImage::Format_ARGB32);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so output row y reads stored row height-1-y.
        const uchar* row = data + pos + stride * (height - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb c = 0;
            switch (bpp) {
            case 1:
            case 4:
            case 8: {
                const int perByte = 8 / bpp;
                // Pixels are packed from the high bits: at 4 bits, x=2 takes the high nibble of
                // byte 1 (shift 4) and x=3 the low one (shift 0).
                const int shift = 8 - bpp * (x % perByte + 1);
                const quint32 index = (row[x / perByte] >> shift) & ((1u << bpp) - 1);
                // An index past the palette paints black instead of reading outside it.
                c = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
                break;
            }
            case 16: {
                const quint32 p = qFromLittleEndian<quint16>(row + x * 2);
                c = qRgb(Channel(p, redMask), Channel(p, greenMask), Channel(p, blueMask));
                break;
            }
            case 24:
                c = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
                break;
            case 32: {
                const quint32 p = qFromLittleEndian<quint32>(row + x * 4);
                const int a = int(p >> 24);
                // If every alpha byte is zero, the image is treated as having no alpha and the
                // mask decides transparency below.
                anyAlpha = anyAlpha || a != 0;
                c = qRgba(Channel(p, redMask), Channel(p, greenMask), Channel(p, blueMask), a);
                break;
            }
            }
            out[x] = c;
        }
    }
    // Without alpha values the AND mask tells the transparent pixels.
    if (!anyAlpha) {
        for (int y = 0; y < height; ++y) {
            const uchar* mrow = hasMask ? data + maskPos + maskStride * (height - 1 - y) : nullptr;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                // A set mask bit (most significant bit first) makes the pixel fully transparent;
                // every other pixel is forced opaque.
                const bool transparent = mrow && (mrow[x / 8] >> (7 - x % 8)) & 1;
                out[x] = transparent ? 0 : (out[x] | 0xFF000000u);
            }
        }
    }
    return image;
}

} // namespace

QImage DecodeIconImage(const QByteArray& bytes)
{
    try {
        return IsPng(bytes) ? DecodePng(bytes) : DecodeBitmap(bytes);
    } catch (const EReadError&) {
        return QImage();
    }
}

QByteArray IconBitmapBytes(const QImage& image)
{
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    const int w = src.width(), h = src.height();
    const int maskStride = (w + 31) / 32 * 4;
    // The layout is a 40-byte header, w*h 32-bit pixels with no palette, then one mask row per
    // pixel row.
    QByteArray bytes(40 + w * h * 4 + maskStride * h, '\0');
    auto* d = reinterpret_cast<uchar*>(bytes.data());
    qToLittleEndian<quint32>(40, d);
    qToLittleEndian<qint32>(w, d + 4);
    qToLittleEndian<qint32>(h * 2, d + 8);
    qToLittleEndian<quint16>(1, d + 12);
    qToLittleEndian<quint16>(32, d + 14);
    // The image-size field counts the pixels and the mask.
    qToLittleEndian<quint32>(quint32(bytes.size() - 40), d + 20);
    uchar* pixels = d + 40;
    uchar* mask = pixels + w * h * 4;
    for (int y = 0; y < h; ++y) {
        // Rows are written bottom-up, the order DecodeBitmap reads.
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(h - 1 - y));
        for (int x = 0; x < w; ++x) {
            qToLittleEndian<quint32>(in[x], pixels + (y * w + x) * 4);
            // Only alpha 0 sets the mask bit, in the same high-bit-first order the decoder tests.
            if (qAlpha(in[x]) == 0)
                mask[y * maskStride + x / 8] |= uchar(0x80 >> (x % 8));
        }
    }
    return bytes;
}

TIconResInfo TIconResInfo::Read(TByteReader& stream)
{
    TIconResInfo info;
    info.Width = stream.ReadU8();
    info.Height = stream.ReadU8();
    info.ColorCount = stream.ReadU8();
    info.Reserved = stream.ReadU8();
    info.Planes = stream.ReadU16();
    info.BitCount = stream.ReadU16();
    info.BytesInRes = stream.ReadU32();
    return info;
}

TIconImage::~TIconImage() = default;

std::unique_ptr<TIconImage> TIconImage::CreateCopy(const TIconImage& source)
{
    auto copy = std::make_unique<TIconImage>();
    copy->fInfo = source.fInfo;
    copy->fIconData = source.fIconData;
    // The decoded picture is shared, but the icon is not copied; Icon builds a new one on demand.
    copy->fHandle = source.fHandle;
    return copy;
}

void TIconImage::SetData(const TIconResInfo& info, QByteArray data)
{
    fInfo = info;
    fIconData = std::move(data);
    // New bytes invalidate both the cached picture and the icon built from it.
    fHandle.reset();
    fIcon.reset();
    qint64 side = 0;
    if (IsPng(fIconData)) {
        // A PNG tells its real width in its header, not at the bitmap header's place.
        if (fIconData.size() >= 24)
            side = qFromBigEndian<quint32>(fIconData.constData() + 16);
    } else {
        const qint64 width = fIconData.size() >= 8 ? qint64(qFromLittleEndian<qint32>(fIconData.constData() + 4)) : 0;
        // For a bitmap, the side is the header's width clamped between 0 and half of BytesInRes.
        side = qMax<qint64>(0, qMin<qint64>(fInfo.BytesInRes / 2, width));
    }
    // Only the low byte is kept, so a 256-pixel side is stored as 0.
    fInfo.Width = fInfo.Height = quint8(side & 0xFF);
}

void TIconImage::AssignFromImage(const QImage& graphic)
{
    // Example: a 48x32 picture gives side 32 and keeps its top-left 32x32 square.
    const int side = qMin(graphic.width(), graphic.height());
    // Copying the pixels keeps their alpha, as with a bitmap source.
    const QImage square = graphic.copy(0, 0, side, side).convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes = side > 0 ? IconBitmapBytes(square) : QByteArray();
    TIconResInfo info;
    info.Planes = 1;
    info.BitCount = 32;
    info.BytesInRes = quint32(bytes.size());
    SetData(info, std::move(bytes));
    if (side > 0)
        fHandle = square;
}

const QImage& TIconImage::Handle() const
{
    // The result is cached even when null, so bytes that fail to decode are only tried once.
    if (!fHandle)
        fHandle = DecodeIconImage(fIconData);
    return *fHandle;
}

THiResIcon* TIconImage::Icon()
{
    if (!fIcon)
        fIcon = std::make_unique<THiResIcon>(Handle());
    return fIcon.get();
}

void TIconImage::Draw(QPainter& painter, int x, int y) const
{
    const QImage& picture = Handle();
    if (!picture.isNull())
        painter.drawImage(x, y, picture);
}

std::unique_ptr<THiResIcon> TIconImage::ExtractIcon()
{
    Icon();
    std::unique_ptr<THiResIcon> icon = std::move(fIcon);
    fHandle.reset();
    fIconData.clear();
    return icon;
}

TFileIconImage::TFileIconImage(TByteReader& stream)
{
    const TIconResInfo info = TIconResInfo::Read(stream);
    const qint64 offset = stream.ReadU32();
    // The position after the entry is restored after reading the data, so the next entry can
    // follow.
    const qint64 after = stream.Position();
    stream.Seek(offset);
    QByteArray data = stream.ReadBytes(info.BytesInRes);
    stream.Seek(after);
    SetData(info, std::move(data));
}

TResourceIconImage::TResourceIconImage(TByteReader& groupIconStream, const TResourceModule& instance)
{
    const TIconResInfo info = TIconResInfo::Read(groupIconStream);
    const quint16 id = groupIconStream.ReadU16();
    std::optional<QByteArray> data = instance.Find(3, TResourceName::FromId(id));
    if (!data)
        throw EResNotFound(Format("Resource %d not found", {int(id)}));
    TIconResInfo actual = info;
    // BytesInRes takes the resource's real size, since SetData bounds a bitmap's width by it.
    actual.BytesInRes = quint32(data->size());
    SetData(actual, std::move(*data));
}
