// Picture loading as the program does it: JPEG through our libjpeg decoder at every scale, PNG,
// BMP and icons through the loaders, icons also through our own icon reader. The kind follows
// the first bytes, as a user's file would carry the matching extension.
#include "FuzzSupport.h"

#include "controls/paint/AdvancedIcon.h"
#include "controls/paint/IconImage.h"
#include "controls/paint/JpegImage.h"
#include "controls/paint/LoadFileImage.h"

#include <QImageReader>

namespace {

// Pictures the loaders accept can be 16384 pixels a side; decoding those a million times tells
// nothing new and fills the memory, so fuzzing stops at this many pixels.
constexpr qint64 MaxFuzzPixels = 4096 * 4096;

QString Suffix(const QByteArray& b)
{
    if (b.startsWith("\xFF\xD8"))
        return QStringLiteral(".jpg");
    if (b.startsWith("BM"))
        return QStringLiteral(".bmp");
    if (b.startsWith(QByteArray("\0\0\1\0", 4)))
        return QStringLiteral(".ico");
    return QStringLiteral(".png");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray bytes = FuzzBytes(Data, Size);
    const QString suffix = Suffix(bytes);
    const QString file = FuzzFile(suffix, Data, Size);
    if (suffix == QStringLiteral(".jpg")) {
        TJPEGImage jpeg;
        if (!jpeg.LoadFromData(bytes) || qint64(jpeg.Width()) * jpeg.Height() > MaxFuzzPixels)
            return 0;
        for (TJPEGScale scale : {jsEighth, jsQuarter, jsHalf, jsFullSize}) {
            jpeg.SetScale(scale);
            (void)jpeg.ToImage();
        }
    } else {
        const QSize size = QImageReader(file).size();
        if (qint64(size.width()) * size.height() > MaxFuzzPixels)
            return 0;
        if (suffix == QStringLiteral(".ico")) {
            TAdvancedIcon icon;
            if (icon.LoadFromFile(file))
                for (int k = 0; k < icon.Count(); ++k)
                    (void)icon.Images(k)->Handle();
        }
    }
    bool transparent = false;
    (void)LoadSquareBitmap(file, transparent, 32);
    (void)LoadFittedBitmap(file, 64, 48, transparent);
    (void)LoadFileIcon(file, 16);
    return 0;
}
