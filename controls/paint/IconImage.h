#pragma once

#include "controls/paint/IconTools.h"
#include "platform/core/Exception.h"

#include <QByteArray>
#include <QImage>

#include <memory>
#include <optional>

class QPainter;
class TByteReader;
class TResourceModule;

// The directory entry of one icon image (12 bytes in files and resources).
struct TIconResInfo
{
    quint8 Width = 0;
    quint8 Height = 0;
    quint8 ColorCount = 0;
    quint8 Reserved = 0;
    quint16 Planes = 0;
    quint16 BitCount = 0;
    quint32 BytesInRes = 0;

    static TIconResInfo Read(TByteReader& stream);
};

// A resource that a module does not hold ("Resource %s not found").
class EResNotFound : public Exception
{
public:
    using Exception::Exception;
};

// Icon pictures larger than this a side are not decoded.
constexpr int MaxIconSide = 1024;

// One image of an icon: its directory entry and its bytes as they stand in an icon resource
// (a bitmap with its mask, or a PNG). The picture is decoded from the bytes on first use by our
// own decoder, in place of the system's icon-from-resource call.
class TIconImage
{
public:
    TIconImage() = default;
    virtual ~TIconImage();
    TIconImage(const TIconImage&) = delete;
    TIconImage& operator=(const TIconImage&) = delete;

    // A copy of the info, the bytes and, when already decoded, the picture.
    static std::unique_ptr<TIconImage> CreateCopy(const TIconImage& source);

    // Makes this image the top-left square of Graphic (its side the shorter of the picture's
    // sides) as a 32-bit icon image with alpha.
    void AssignFromImage(const QImage& graphic);

    // The decoded picture at its real size; null when the bytes do not decode.
    const QImage& Handle() const;
    // The image's icon, owned by the image.
    THiResIcon* Icon();
    const TIconResInfo& Info() const { return fInfo; }
    // The bitmap width kept in one byte: 256 pixels and more are not represented.
    int Size() const { return fInfo.Width; }
    const QByteArray& IconData() const { return fIconData; }

    void Draw(QPainter& painter, int x, int y) const;
    // Hands the icon to the caller and drops the decoded picture and the bytes.
    std::unique_ptr<THiResIcon> ExtractIcon();

protected:
    // Takes the entry and the bytes and derives the size from the bytes.
    void SetData(const TIconResInfo& info, QByteArray data);

private:
    TIconResInfo fInfo;
    QByteArray fIconData;
    mutable std::optional<QImage> fHandle;
    std::unique_ptr<THiResIcon> fIcon;
};

// An image read from an icon file: one 16-byte entry at the stream's position, its bytes at
// the entry's offset; the stream is left after the entry.
class TFileIconImage : public TIconImage
{
public:
    explicit TFileIconImage(TByteReader& stream);
};

// An image named by one 14-byte group entry and loaded from the module's icon resources
// (EResNotFound when the module lacks it).
class TResourceIconImage : public TIconImage
{
public:
    TResourceIconImage(TByteReader& groupIconStream, const TResourceModule& instance);
};

// An image read from a 16-bit library.
class TICL16IconImage : public TIconImage
{
public:
    TICL16IconImage(const TIconResInfo& info, QByteArray data) { SetData(info, std::move(data)); }
};

// The bytes of an icon image in bitmap form: a 40-byte header with the doubled height, the
// 32-bit pixels bottom-up with alpha, and the AND mask marking fully transparent pixels.
QByteArray IconBitmapBytes(const QImage& image);

// Decodes icon image bytes (bitmap with mask in 1, 4, 8, 16, 24 or 32 bits, or PNG) into an
// ARGB32 picture; null for bytes that are not a well-formed image or exceed MaxIconSide.
QImage DecodeIconImage(const QByteArray& bytes);
