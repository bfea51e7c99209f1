/*
 * Times two paths over one generated 4000 × 3000 JPEG: decoding it at each scale TJPEGScale
 * offers, and turning the file into a 32 px icon with LoadFileIcon. The image is encoded once on
 * first use and shared by both. main picks the offscreen platform unless one is set and creates a
 * QGuiApplication for the image and painting code.
 */
#include "controls/paint/JpegImage.h"
#include "controls/paint/LoadFileImage.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

namespace {

// A 4000 x 3000 photo-sized JPEG with some detail, made once.
const QByteArray& Photo()
{
    static const QByteArray bytes = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 4000, 3000);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        painter.fillRect(image.rect(), gradient);
        for (int i = 0; i < 400; ++i)
            painter.drawEllipse(QPoint((i * 997) % 4000, (i * 613) % 3000), 40, 25);
        painter.end();
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        // Encoded into out through the buffer, at the writer's default quality.
        QImageWriter(&buffer, "jpeg").write(image);
        return out;
    }();
    return bytes;
}

void JpegDecode(benchmark::State& state)
{
    TJPEGImage jpeg;
    jpeg.LoadFromData(Photo());
    // The scale is set once before the loop; each iteration times one decode to an image.
    jpeg.SetScale(TJPEGScale(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(jpeg.ToImage());
}
// One run per scale, from jsFullSize through jsEighth.
BENCHMARK(JpegDecode)->DenseRange(jsFullSize, jsEighth)->Unit(benchmark::kMillisecond);

// A project picture becoming its 32 px icon: the whole load, crop and quality downscale.
void SquareIconFromPhoto(benchmark::State& state)
{
    // The directory and its file go away when dir leaves scope at the end of the function.
    QTemporaryDir dir;
    const QString file = dir.filePath("photo.jpg");
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(Photo());
    out.close();
    // Each iteration reads the file again, so file loading is part of the time.
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadFileIcon(file, 32));
}
BENCHMARK(SquareIconFromPhoto)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
