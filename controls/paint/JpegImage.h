#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The largest width or height any of our picture readers accepts; larger pictures are refused
// before their pixels are allocated.
constexpr int MaxPictureSide = 16384;
// The largest picture file read into memory.
constexpr qint64 MaxPictureFileSize = 256 * 1024 * 1024;

// The decoding scales of the JPEG decoder: libjpeg scales in the inverse DCT, so a smaller
// scale decodes proportionally faster.
enum TJPEGScale : int { jsFullSize, jsHalf, jsQuarter, jsEighth };

// A JPEG picture held as its file bytes, decoded on demand at the chosen scale through libjpeg.
// Width and Height are those of the current scale, as the decoded image will have them.
class TJPEGImage
{
public:
    // Reads the file and its header; False (with LastError) when the file is missing, too
    // large, not a JPEG or larger than MaxPictureSide, and the picture is then empty.
    bool LoadFromFile(const QString& fileName);
    bool LoadFromData(const QByteArray& data);

    bool Empty() const { return fFullWidth == 0; }
    TJPEGScale Scale() const { return fScale; }
    void SetScale(TJPEGScale scale) { fScale = scale; }
    int Width() const { return ScaledSide(fFullWidth, fScale); }
    int Height() const { return ScaledSide(fFullHeight, fScale); }
    const QString& LastError() const { return fLastError; }

    // Decodes at the current scale into an opaque Format_RGB32 image; a null image (with
    // LastError) when the data turns out to be broken.
    QImage ToImage();

    // A side after decoding at Scale: libjpeg rounds up.
    static int ScaledSide(int fullSide, TJPEGScale scale);

private:
    void Clear();

    QByteArray fData;
    int fFullWidth = 0;
    int fFullHeight = 0;
    TJPEGScale fScale = jsFullSize;
    QString fLastError;
};
