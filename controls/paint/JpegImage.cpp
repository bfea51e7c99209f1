/*
 * Holds a JPEG as its file bytes and decodes it through libjpeg only when asked. LoadFromData runs
 * the decoder in header-only mode to check the data and learn the full size, keeping the bytes
 * only if that passes. ToImage runs the decoder again in full at the current scale. RunDecoder
 * turns libjpeg's fatal errors into a longjmp back to itself, so each failure returns False with a
 * message that the public methods copy into LastError.
 */
#include "controls/paint/JpegImage.h"

#include "platform/core/SafeFile.h"


#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// libjpeg's memory for one picture, coefficient buffers of progressive files included. Beyond
// it the decoder fails cleanly instead of exhausting memory.
constexpr long MaxDecoderMemory = 1024L * 1024 * 1024;
// Progressive files can hold any number of scans, each a pass over the whole picture.
constexpr int MaxScans = 1000;

struct TJpegErrorManager
{
    // pub must stay first: libjpeg hands back a pointer to it, and ErrorExit casts that pointer to
    // the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's default would end the process: jump back to the caller instead.
[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    auto err = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (corrupt but decodable data) are not printed; the picture is shown as far as it goes.
void OutputMessage(j_common_ptr) {}

// Installed as the progress monitor, which libjpeg calls as decoding proceeds; a progressive file
// past MaxScans scans is stopped through the same jump as an error.
void LimitScans(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor
        && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MaxScans) {
        auto err = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "Too many scans in JPEG file");
        std::longjmp(err->jump, 1);
    }
}

int Denominator(TJPEGScale scale)
{
    switch (scale) {
    case jsHalf: return 2;
    case jsQuarter: return 4;
    case jsEighth: return 8;
    case jsFullSize: break;
    }
    return 1;
}

struct TJpegHeader
{
    int width = 0;
    int height = 0;
};

// Converts Adobe's inverted CMYK, four bytes a pixel, to RGB32 in place.
void CmykRowToRgb32(uchar* row, int width)
{
    auto out = reinterpret_cast<QRgb*>(row);
    for (int x = 0; x < width; ++x) {
        const uchar* p = row + x * 4;
        const int c = p[0], m = p[1], y = p[2], k = p[3];
        // c 200 with k 128 gives red 200 * 128 / 255 = 100; writing in place works because pixel
        // x's output fills exactly the four bytes its input was read from, and they are read
        // first.
        out[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
    }
}

// Reads the header and, when Image is given, decodes the picture at Scale into it. All state
// that libjpeg's error exit jumps over is plain C data; the caller owns the image.
bool RunDecoder(const QByteArray& data, TJPEGScale scale, TJpegHeader& header, QImage* image,
                char (&message)[JMSG_LENGTH_MAX])
{
    jpeg_decompress_struct cinfo{};
    TJpegErrorManager err{};
    jpeg_progress_mgr progress{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.output_message = OutputMessage;
    err.message[0] = '\0';
    // setjmp returns nonzero when ErrorExit or LimitScans jumps here; the decoder is then
    // destroyed and the message copied for the caller.
    if (setjmp(err.jump)) {
        std::snprintf(message, sizeof message, "%s", err.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Set right after creation so every later allocation counts against the limit.
    cinfo.mem->max_memory_to_use = MaxDecoderMemory;
    progress.progress_monitor = LimitScans;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    header.width = static_cast<int>(cinfo.image_width);
    header.height = static_cast<int>(cinfo.image_height);
    // Sizes are checked before any pixel memory is allocated; a side of zero or above
    // MaxPictureSide fails.
    if (header.width <= 0 || header.height <= 0 || header.width > MaxPictureSide
        || header.height > MaxPictureSide) {
        std::snprintf(message, sizeof message, "JPEG image too large (%d x %d)", header.width,
                      header.height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Header-only runs stop here, which LoadFromData uses to check the data without decoding
    // pixels.
    if (image == nullptr) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        cinfo.out_color_space = JCS_CMYK;
    else
        cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    cinfo.scale_num = 1;
    // scale_denom with scale_num 1 makes libjpeg decode at 1/2, 1/4 or 1/8 of the full size.
    cinfo.scale_denom = static_cast<unsigned int>(Denominator(scale));
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    *image = QImage(width, height, QImage::Format_RGB32);
    if (image->isNull()) {
        std::snprintf(message, sizeof message, "Out of memory for a %d x %d JPEG image", width,
                      height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        JSAMPROW row = image->scanLine(y);
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
        if (cmyk)
            CmykRowToRgb32(row, width);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

int TJPEGImage::ScaledSide(int fullSide, TJPEGScale scale)
{
    const int d = Denominator(scale);
    // Rounds up as libjpeg does: a 1001-pixel side at jsQuarter gives (1001 + 3) / 4 = 251.
    return (fullSide + d - 1) / d;
}

void TJPEGImage::Clear()
{
    fData.clear();
    fFullWidth = 0;
    fFullHeight = 0;
}

bool TJPEGImage::LoadFromFile(const QString& fileName)
{
    // Cleared first so every failure path leaves the picture empty.
    Clear();
    QByteArray data;
    QString error;
    switch (ReadFileBounded(fileName, MaxPictureFileSize, data, &error)) {
    case brRead:
        return LoadFromData(data);
    case brTooLarge:
        fLastError = QStringLiteral("Picture file too large");
        return false;
    default:
        fLastError = error;
        return false;
    }
}

bool TJPEGImage::LoadFromData(const QByteArray& data)
{
    Clear();
    // The same limits are checked here because data can arrive without passing through
    // LoadFromFile.
    if (data.isEmpty() || data.size() > MaxPictureFileSize) {
        fLastError = data.isEmpty() ? QStringLiteral("Empty JPEG data") : QStringLiteral("Picture file too large");
        return false;
    }
    TJpegHeader header;
    char message[JMSG_LENGTH_MAX] = {};
    // The header pass checks the data now; the pixels are decoded only by ToImage.
    if (!RunDecoder(data, fScale, header, nullptr, message)) {
        fLastError = QString::fromLatin1(message);
        return false;
    }
    // The bytes and sizes are kept only after the header pass succeeds.
    fData = data;
    fFullWidth = header.width;
    fFullHeight = header.height;
    fLastError.clear();
    return true;
}

QImage TJPEGImage::ToImage()
{
    // Each call decodes the stored bytes again; no decoded image is kept.
    if (Empty())
        return {};
    QImage image;
    TJpegHeader header;
    char message[JMSG_LENGTH_MAX] = {};
    if (!RunDecoder(fData, fScale, header, &image, message)) {
        fLastError = QString::fromLatin1(message);
        return {};
    }
    return image;
}
