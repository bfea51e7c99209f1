/*
 * Tests for loading pictures from files, decoding JPEGs at reduced scales, the geometry of square
 * crops and fitted sizes, the limits on picture and file size, conversion to PNG and stretched
 * drawing. The helpers build test pictures from colour bands, encode them in memory, and compare
 * colours with a tolerance that absorbs JPEG loss. The PictureFiles fixture writes these encodings
 * into a temporary directory of its own for each test. The loaders are then called on those paths,
 * including broken, missing and oversize files that must give a null image. Pixel probes stay away
 * from band edges, where JPEG blurs colours together.
 */
#include "controls/paint/JpegImage.h"
#include "controls/paint/LoadFileImage.h"
#include "controls/paint/StretchDraw.h"
#include "tests/common/AllocationProbe.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// Encodes into memory through a QBuffer. A failed write is only an EXPECT, so the caller may get
// empty bytes and carry on.
QByteArray Encode(const QImage& image, const char* format, int quality = 95)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << qPrintable(writer.errorString());
    return bytes;
}

// Vertical bands of equal width, left to right.
QImage Bands(int width, int height, std::initializer_list<QColor> colours, QImage::Format format = QImage::Format_RGB32)
{
    // The fill comes before painting; Source composition copies each colour, alpha included,
    // rather than blending it, which matters for the ARGB pictures.
    QImage image(width, height, format);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const int n = int(colours.size());
    int i = 0;
    for (const QColor& c : colours) {
        // Band edges come from i * width / n, so the widths add up to exactly the picture's width;
        // for example, width 10 in 3 bands gives 0-3, 3-6 and 6-10.
        painter.fillRect(QRect(i * width / n, 0, (i + 1) * width / n - i * width / n, height), c);
        ++i;
    }
    return image;
}

// Compares each colour channel within the tolerance and ignores alpha; the default of 40 absorbs
// JPEG loss.
bool Near(QRgb actual, const QColor& expected, int tolerance = 40)
{
    return qAbs(qRed(actual) - expected.red()) <= tolerance && qAbs(qGreen(actual) - expected.green()) <= tolerance
        && qAbs(qBlue(actual) - expected.blue()) <= tolerance;
}

// Every byte of a literal but its terminating zero.
template <size_t N>
QByteArray Bytes(const char (&literal)[N])
{
    // The length comes from the array type rather than strlen, so a zero byte inside the literal
    // is kept.
    return QByteArray(literal, N - 1);
}

class PictureFiles : public ::testing::Test
{
protected:
    // The path is returned even if opening failed, which is only an EXPECT.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = fDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString WriteImage(const QString& name, const QImage& image, const char* format)
    {
        return Write(name, Encode(image, format));
    }

    // Each test gets a fresh directory, which is removed with the fixture.
    QTemporaryDir fDir;
};

// The table shows that matching ignores case, that the leading dot is optional and that the
// extension must equal a whole ';'-separated entry. An empty extension, a lone dot or an empty
// list matches nothing.
TEST(Pictures, ExtensionInList)
{
    const QString jpeg = QString::fromLatin1(JpegExtensions);
    const struct
    {
        const char* ext;
        const char* list;
        bool expected;
    } cases[] = {
        {"JPG", ";.jpg;.jpeg", true},   {".jpg", ";.jpg;.jpeg", true}, {".JPEG", ";.jpg;.jpeg", true},
        {".jp", ";.jpg;.jpeg", false},  {"", ";.jpg;.jpeg", false},    {".", ";.jpg;.jpeg", false},
        {"jpeg2", ";.jpg;.jpeg", false}, {".png", ";.jpg;.jpeg", false}, {"png", "jpg;png", true},
        {".ico", ";.ico;.png", true},   {"ico", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtensionInList(QString::fromLatin1(c.ext), QString::fromLatin1(c.list)), c.expected)
            << c.ext << " in " << c.list;
    EXPECT_TRUE(ExtensionInList(QStringLiteral("Jpeg"), jpeg));
}

// Worked example: the picture is scaled so its shorter side equals size, then d = (size * long /
// short - size) / 2. The rectangle reaches size + 2 * round(d) along the long side, at offset
// -round(d); 500 x 375 at 32 gives d = 5.33, so 42 wide at -5.
TEST(Pictures, CropsAndFittedSizes)
{
    // The picture is stretched past the square's edges; d rounds half to even.
    const struct
    {
        QSize picture;
        int size;
        QRect target;
    } crops[] = {
        {{500, 375}, 32, {-5, 0, 42, 32}},   // landscape: d = 5.33
        {{375, 500}, 32, {0, -5, 32, 42}},   // portrait
        {{100, 100}, 32, {0, 0, 32, 32}},
        {{3, 2}, 16, {-4, 0, 24, 16}},
        {{1, 7}, 16, {0, -48, 16, 112}},
        {{9, 6}, 2, {0, 0, 2, 2}},            // d = 0.5 rounds to 0
        {{15, 6}, 2, {-2, 0, 6, 2}},          // d = 1.5 rounds to 2
        {{6, 15}, 2, {0, -2, 2, 6}},
        {{4000, 3000}, 32, {-5, 0, 42, 32}},
    };
    for (const auto& c : crops)
        EXPECT_EQ(SquareStretchRect(c.picture, c.size), c.target) << c.picture.width() << "x" << c.picture.height();

    // FittedSize scales to the largest size inside the box with the same aspect, growing small
    // pictures too. It rounds half up, keeps at least one pixel, and gives an empty size for a
    // zero side or a zero box. For example, 300 x 100 into 100 x 100 gives 100 x 33.
    const struct
    {
        QSize picture;
        int maxWidth, maxHeight;
        QSize fitted;
    } fits[] = {
        {{400, 200}, 100, 100, {100, 50}},
        {{200, 400}, 100, 100, {50, 100}},
        {{50, 50}, 100, 60, {60, 60}},       // small pictures grow to the box
        {{300, 100}, 100, 100, {100, 33}},
        {{200, 3}, 100, 100, {100, 2}},      // 1.5 rounds up
        {{10000, 1}, 100, 100, {100, 1}},    // never thinner than a pixel
        {{640, 480}, 320, 320, {320, 240}},
        {{1, 2000000000}, 100, 100, {1, 100}},  // no overflow in the multiply-divide
        {{0, 10}, 100, 100, {}},
        {{10, 10}, 0, 100, {}},
    };
    for (const auto& f : fits)
        EXPECT_EQ(FittedSize(f.picture, f.maxWidth, f.maxHeight), f.fitted)
            << f.picture.width() << "x" << f.picture.height() << " into " << f.maxWidth << "x" << f.maxHeight;
}

// SquareJpegScale picks the strongest reduction whose shorter side, rounded up, is still at least
// 256. For example, 2047 / 8 = 255.875 rounds up to 256 and allows an eighth, while 2040 / 8 = 255
// does not.
TEST(Pictures, JpegScaleChoice)
{
    const struct
    {
        int w, h, size;
        TJPEGScale expected;
    } squares[] = {
        {4000, 3000, 32, jsEighth},   // 500 x 375: shorter side already 256 or more
        {1600, 1200, 32, jsQuarter},  // 200 x 150 is too small, 400 x 300 will do
        {600, 400, 32, jsFullSize},   // even 300 x 200 is under 256
        {2047, 2047, 16, jsEighth},   // 256 after rounding up
        {2040, 2040, 16, jsQuarter},  // 255 at an eighth
        {4096, 4096, 1024, jsQuarter},
    };
    for (const auto& s : squares)
        EXPECT_EQ(SquareJpegScale(s.w, s.h, s.size), s.expected) << s.w << "x" << s.h;

    // FittedJpegScale refuses an eighth for 800 x 600 into 100 x 100, because 100 x 75 only
    // reaches the box, and takes a quarter; into 300 x 200 a quarter's 200 x 150 falls short, so a
    // half is taken.
    const struct
    {
        int w, h, maxWidth, maxHeight;
        TJPEGScale expected;
    } fits[] = {
        {4000, 3000, 100, 100, jsEighth},
        {800, 600, 100, 100, jsQuarter},  // 100 x 75 at an eighth does not exceed the box
        {800, 600, 300, 200, jsHalf},
        {100, 100, 200, 200, jsFullSize},
    };
    for (const auto& f : fits)
        EXPECT_EQ(FittedJpegScale(f.w, f.h, f.maxWidth, f.maxHeight), f.expected) << f.w << "x" << f.h;
}

// Width and Height report the scaled size before ToImage decodes. Colours are probed a quarter and
// three quarters across, well away from the band edge.
TEST(Pictures, JpegDecodesAtEachScale)
{
    const QByteArray bytes = Encode(Bands(1000, 600, {Qt::red, Qt::blue}), "jpeg");
    TJPEGImage jpeg;
    ASSERT_TRUE(jpeg.LoadFromData(bytes)) << qPrintable(jpeg.LastError());
    const struct
    {
        TJPEGScale scale;
        QSize size;
    } scales[] = {{jsFullSize, {1000, 600}}, {jsHalf, {500, 300}}, {jsQuarter, {250, 150}}, {jsEighth, {125, 75}}};
    for (const auto& s : scales) {
        jpeg.SetScale(s.scale);
        EXPECT_EQ(QSize(jpeg.Width(), jpeg.Height()), s.size);
        const QImage image = jpeg.ToImage();
        ASSERT_EQ(image.size(), s.size) << s.scale;
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_TRUE(Near(image.pixel(s.size.width() / 4, s.size.height() / 2), Qt::red)) << s.scale;
        EXPECT_TRUE(Near(image.pixel(s.size.width() * 3 / 4, s.size.height() / 2), Qt::blue)) << s.scale;
    }

    // Grey pictures come out as RGB as well.
    QImage grey(40, 24, QImage::Format_Grayscale8);
    grey.fill(QColor(200, 200, 200));
    ASSERT_TRUE(jpeg.LoadFromData(Encode(grey, "jpeg")));
    jpeg.SetScale(jsHalf);
    const QImage decoded = jpeg.ToImage();
    ASSERT_EQ(decoded.size(), QSize(20, 12));
    EXPECT_TRUE(Near(decoded.pixel(5, 5), QColor(200, 200, 200), 4));
}

// A 900 x 300 picture is cropped to its middle 300 x 300, which is all red. Columns 0 and 31 are
// skipped because scaling may blend in the neighbouring bands there.
TEST_F(PictureFiles, SquareShowsTheCentre)
{
    // Green, red and blue thirds: only the red centre may remain.
    const QString jpeg = WriteImage("wide.JPG", Bands(900, 300, {Qt::green, Qt::red, Qt::blue}), "jpeg");
    // Set to true first, so the call is seen to clear it.
    bool transparent = true;
    const QImage square = LoadSquareBitmap(jpeg, transparent, 32);
    ASSERT_FALSE(square.isNull());
    EXPECT_FALSE(transparent);
    EXPECT_EQ(square.size(), QSize(32, 32));
    EXPECT_EQ(square.format(), QImage::Format_RGB32);
    for (int x = 1; x < 31; ++x)
        EXPECT_TRUE(Near(square.pixel(x, 16), Qt::red)) << x;

    // Rotating gives a 30 x 90 portrait. The single clear pixel at (15, 45) lies in the red middle
    // third and makes the result transparent and premultiplied.
    QImage tall = Bands(90, 30, {Qt::green, Qt::red, Qt::blue}, QImage::Format_ARGB32)
                      .transformed(QTransform().rotate(90));
    tall.setPixel(15, 45, qRgba(0, 0, 0, 0));
    const QString png = WriteImage("tall.png", tall, "png");
    const QImage portrait = LoadSquareBitmap(png, transparent, 16);
    ASSERT_FALSE(portrait.isNull());
    EXPECT_TRUE(transparent);
    EXPECT_EQ(portrait.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(portrait.size(), QSize(16, 16));
    // Column 2 keeps away from the square's centre, where the clear pixel lands.
    for (int y = 1; y < 15; ++y)
        EXPECT_TRUE(Near(portrait.pixel(2, y), Qt::red, 10)) << y;

    // The file icon has an alpha channel but is opaque at the centre.
    const QImage icon = LoadFileIcon(jpeg, 16);
    ASSERT_EQ(icon.size(), QSize(16, 16));
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(qAlpha(icon.pixel(8, 8)), 255);
    EXPECT_TRUE(Near(icon.pixel(8, 8), Qt::red));
}

TEST_F(PictureFiles, FittedKeepsTheAspectRatio)
{
    bool transparent = true;
    const QString png = WriteImage("band.png", Bands(400, 200, {Qt::red, Qt::blue}), "png");
    const QImage fitted = LoadFittedBitmap(png, 100, 100, transparent);
    EXPECT_EQ(fitted.size(), QSize(100, 50));
    EXPECT_FALSE(transparent);
    EXPECT_TRUE(Near(fitted.pixel(10, 25), Qt::red, 2));
    EXPECT_TRUE(Near(fitted.pixel(90, 25), Qt::blue, 2));

    const QString jpeg = WriteImage("photo.jpeg", Bands(800, 600, {Qt::red, Qt::blue}), "jpeg");
    // The earlier table picks a quarter scale for 800 x 600 into 100 x 100; the result is still
    // the fitted 100 x 75.
    const QImage photo = LoadFittedBitmap(jpeg, 100, 100, transparent);
    EXPECT_EQ(photo.size(), QSize(100, 75));
    EXPECT_TRUE(Near(photo.pixel(10, 37), Qt::red));
    EXPECT_TRUE(Near(photo.pixel(90, 37), Qt::blue));
}

TEST_F(PictureFiles, BrokenAndMissingFilesGiveNone)
{
    const QByteArray good = Encode(Bands(64, 48, {Qt::red, Qt::blue}), "jpeg");
    const QByteArray png = Encode(Bands(64, 48, {Qt::red, Qt::blue}), "png");
    // A missing file, a folder, text, a cut-off JPEG, an empty file, PNG bytes under a .jpg name
    // and a damaged PNG are all refused.
    const QStringList broken = {
        fDir.filePath("missing.jpg"),
        fDir.path(),  // a folder
        Write("noise.jpg", Bytes("\xFF\xD8\xFF\xE0 this is no JPEG at all, just text")),
        Write("truncated.jpg", good.left(good.size() / 4)),
        Write("empty.jpeg", QByteArray()),
        Write("png-inside.jpg", png),
        Write("noise.png", Bytes("\x89PNG\r\n\x1a\n garbage")),
    };
    for (const QString& file : broken) {
        // Reset to true before each call, so every loader is seen to clear it on failure.
        bool transparent = true;
        EXPECT_TRUE(LoadSquareBitmap(file, transparent, 32).isNull()) << qPrintable(file);
        EXPECT_FALSE(transparent);
        transparent = true;
        EXPECT_TRUE(LoadFittedBitmap(file, 50, 50, transparent).isNull()) << qPrintable(file);
        EXPECT_FALSE(transparent);
        EXPECT_TRUE(LoadFileIcon(file, 16).isNull()) << qPrintable(file);
    }

    TJPEGImage jpeg;
    // Only the first 100 bytes: loading fails, LastError is set, and the image stays empty with a
    // null ToImage.
    EXPECT_FALSE(jpeg.LoadFromData(good.left(100)));
    EXPECT_FALSE(jpeg.LastError().isEmpty());
    EXPECT_TRUE(jpeg.Empty());
    EXPECT_TRUE(jpeg.ToImage().isNull());
}

// Offset of the first frame header (SOF0) of a baseline JPEG.
qsizetype FrameHeader(const QByteArray& jpeg)
{
    // indexOf gives -1 when the marker is absent, which the ASSERT_GT in the oversize test
    // catches.
    return jpeg.indexOf(QByteArray("\xFF\xC0", 2));
}

TEST_F(PictureFiles, OversizePicturesAreRefused)
{
    // Real, decodable pictures one pixel beyond the limit, and at the limit.
    bool transparent = false;
    // JPEG at MaxPictureSide and one pixel wider, tried through the fitted loader.
    const QString wideJpeg = WriteImage("wide.jpg", Bands(MaxPictureSide + 1, 8, {Qt::red}), "jpeg");
    const QString limitJpeg = WriteImage("limit.jpg", Bands(MaxPictureSide, 8, {Qt::red}), "jpeg");
    EXPECT_TRUE(LoadFittedBitmap(wideJpeg, 64, 64, transparent).isNull());
    EXPECT_FALSE(LoadFittedBitmap(limitJpeg, 64, 64, transparent).isNull());

    const QString tallPng = WriteImage("tall.png", Bands(1, MaxPictureSide + 1, {Qt::red}), "png");
    const QString limitPng = WriteImage("limit.png", Bands(1, MaxPictureSide, {Qt::red}), "png");
    // Qt reads the tall PNG itself, so its refusal can only come from the side limit.
    ASSERT_FALSE(QImageReader(tallPng).read().isNull());
    EXPECT_TRUE(LoadSquareBitmap(tallPng, transparent, 16).isNull());
    EXPECT_FALSE(LoadSquareBitmap(limitPng, transparent, 16).isNull());

    // A header announcing a huge picture is refused before any pixel is allocated.
    QByteArray huge = Encode(Bands(64, 48, {Qt::red}), "jpeg");
    const qsizetype sof = FrameHeader(huge);
    ASSERT_GT(sof, 0);
    // Overwrites bytes 5 to 8 after the frame marker, the two sides named in the comments.
    huge[sof + 5] = char(0xEA);  // height 60000
    huge[sof + 6] = char(0x60);
    huge[sof + 7] = char(0xEA);  // width 60000
    huge[sof + 8] = char(0x60);
    TJPEGImage jpeg;
    EXPECT_FALSE(jpeg.LoadFromData(huge));
    // The refusal message names the cause.
    EXPECT_TRUE(jpeg.LastError().contains("too large")) << qPrintable(jpeg.LastError());
    EXPECT_TRUE(LoadFileIcon(Write("huge.jpg", huge), 32).isNull());
}

// A picture file is read as large as it is, not as large as the limit allows.
TEST_F(PictureFiles, SmallPicturesAreReadWithLittleMemory)
{
    const QString jpeg = WriteImage("small.jpg", Bands(64, 48, {Qt::red, Qt::blue}), "jpeg");
    // The lambda runs within the 4 << 20 byte (4 MiB) budget passed to SucceedsWithinAllocation
    // and must return true: a file decode and both bitmap loaders on a 64 x 48 JPEG.
    EXPECT_TRUE(SucceedsWithinAllocation(4 << 20, [&] {
        TJPEGImage image;
        bool transparent = false;
        return image.LoadFromFile(jpeg) && image.Width() == 64 && !LoadSquareBitmap(jpeg, transparent, 32).isNull()
            && !LoadFittedBitmap(jpeg, 32, 32, transparent).isNull();
    }));

    // A file beyond the limit is refused by its size, before anything is read.
    QFile big(fDir.filePath("big.jpg"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize makes a file one byte past MaxPictureFileSize without writing any picture data.
    ASSERT_TRUE(big.resize(MaxPictureFileSize + 1));
    big.close();
    TJPEGImage image;
    EXPECT_TRUE(SucceedsWithinAllocation(4 << 20, [&] { return !image.LoadFromFile(big.fileName()); }));
    EXPECT_TRUE(image.LastError().contains("too large")) << qPrintable(image.LastError());
}

// GraphicToPng with transparency off writes no tRNS chunk and no alpha, and white pixels stay
// opaque white.
TEST(Pictures, GraphicToPngOpacity)
{
    // A photo with white pixels, drawn on white: the white must stay opaque white.
    QImage photo = Bands(8, 4, {Qt::white, Qt::darkGreen}, QImage::Format_RGB32);
    const QByteArray opaque = GraphicToPng(photo, false, clWhite);
    ASSERT_TRUE(opaque.startsWith("\x89PNG"));
    EXPECT_FALSE(opaque.contains("tRNS"));
    QImage back = QImage::fromData(opaque, "png");
    ASSERT_EQ(back.size(), photo.size());
    EXPECT_FALSE(back.hasAlphaChannel());
    EXPECT_EQ(back.pixel(1, 1), qRgba(255, 255, 255, 255));
    EXPECT_EQ(back.pixel(6, 1), QColor(Qt::darkGreen).rgb());

    // Translucent pixels are blended onto the background when transparency is not kept...
    QImage logo(4, 1, QImage::Format_ARGB32);
    logo.setPixel(0, 0, qRgba(0, 0, 0, 0));
    logo.setPixel(1, 0, qRgba(255, 0, 0, 255));
    logo.setPixel(2, 0, qRgba(255, 0, 0, 128));
    logo.setPixel(3, 0, qRgba(255, 255, 255, 255));
    // Worked example: red at alpha 128 over blue gives red 255 * 128 / 255 = 128 and blue 255 *
    // 127 / 255 = 127, which is 128, 0, 127.
    back = QImage::fromData(GraphicToPng(logo, false, clBlue), "png");
    EXPECT_FALSE(back.hasAlphaChannel());
    EXPECT_EQ(back.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(back.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_TRUE(Near(back.pixel(2, 0), QColor(128, 0, 127), 2));
    // With no background colour, fully clear pixels come out white.
    back = QImage::fromData(GraphicToPng(logo, false, clNone), "png");
    EXPECT_EQ(back.pixel(0, 0), qRgb(255, 255, 255));

    // ...and kept when it is.
    back = QImage::fromData(GraphicToPng(logo, true, clWhite), "png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_TRUE(back.hasAlphaChannel());
    EXPECT_EQ(qAlpha(back.pixel(0, 0)), 0);
    EXPECT_EQ(back.pixel(1, 0), qRgba(255, 0, 0, 255));
    EXPECT_NEAR(qAlpha(back.pixel(2, 0)), 128, 1);
    EXPECT_EQ(back.pixel(3, 0), qRgba(255, 255, 255, 255));

    // A null image gives empty bytes.
    EXPECT_TRUE(GraphicToPng(QImage(), false, clWhite).isEmpty());
}

// Drawn at its own size the picture lands pixel for pixel at the rectangle's corner, leaving the
// red canvas outside it untouched.
TEST(Pictures, StretchDrawQuality)
{
    QImage checker(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));

    // Its own size: the very pixels, at the rectangle's corner.
    QImage canvas(80, 80, QImage::Format_RGB32);
    canvas.fill(Qt::red);
    {
        QPainter painter(&canvas);
        StretchDrawQuality(checker, painter, QRect(10, 5, 64, 64), true);
    }
    EXPECT_EQ(canvas.copy(10, 5, 64, 64), checker);
    EXPECT_EQ(canvas.pixel(9, 5), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(74, 69), qRgb(255, 0, 0));

    // Shrunk in high quality, every source pixel counts: an even grey.
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    {
        QPainter painter(&small);
        StretchDrawQuality(checker, painter, QRect(0, 0, 8, 8), true);
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_TRUE(Near(small.pixel(x, y), QColor(128, 128, 128), 12)) << x << "," << y;

    // Without it, single pixels are picked: black or white only.
    {
        // This draw covers every pixel of the same small image, so nothing of the grey pass
        // remains.
        QPainter painter(&small);
        StretchDrawQuality(checker, painter, QRect(0, 0, 8, 8), false);
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const QRgb p = small.pixel(x, y);
            ASSERT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255)) << x << "," << y;
        }
}

} // namespace
