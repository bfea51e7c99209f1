// Writes the program's icon library: the named icons in 16, 24, 32 and 48 pixels as a 32-bit
// resource library, drawn from FontAwesome glyphs and a few vector drawings of our own. With a
// third argument it also writes the program's desktop icon as <folder>/<N>x<N>/apps/zentavo.png,
// the layout of the hicolor icon theme.
// Usage: zentavo_iclgen <FontAwesome .ttf> <output .icl> [<icon theme folder>]

#include "tools/IconLibraryWriter.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSaveFile>

#include <cstdio>
#include <functional>

namespace {

const int Sizes[] = {16, 24, 32, 48};
const int ProgramIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

using Painter = std::function<void(QPainter&, int size)>;

struct IconDef
{
    const char* Name;
    Painter Paint;
};

QString gFamily;
const QRawFont* gRawFont = nullptr;
bool gGlyphMissing = false;

// Glyph Code filled in Colour, scaled to fit Box with its aspect kept and centred there.
void FillGlyph(QPainter& p, char16_t code, const QColor& colour, const QRectF& box)
{
    if (!gRawFont->supportsCharacter(QChar(code))) {
        std::fprintf(stderr, "the icon font lacks the glyph U+%04X\n", unsigned(code));
        gGlyphMissing = true;
        return;
    }
    QFont font(gFamily);
    font.setPixelSize(256);
    QPainterPath path;
    path.addText(0, 0, font, QString(QChar(code)));
    const QRectF bounds = path.boundingRect();
    if (bounds.isEmpty())
        return;
    const qreal scale = qMin(box.width() / bounds.width(), box.height() / bounds.height());
    p.save();
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-bounds.center());
    p.fillPath(path, colour);
    p.restore();
}

// A whole-icon glyph with a margin of about one pixel in sixteen.
Painter Glyph(char16_t code, QColor colour)
{
    return [=](QPainter& p, int size) {
        const qreal m = size / 16.0;
        FillGlyph(p, code, colour, QRectF(m, m, size - 2 * m, size - 2 * m));
    };
}

// Play and stop side by side: the idle glyph.
void PaintPlayStop(QPainter& p, int size)
{
    const qreal m = size / 16.0;
    const qreal half = (size - 2 * m) / 2;
    FillGlyph(p, u'\uf04b', QColor(0x27, 0xAE, 0x60), QRectF(m, m + half / 2, half - m / 2, half));
    FillGlyph(p, u'\uf04d', QColor(0xC0, 0x39, 0x2B), QRectF(m + half + m / 2, m + half / 2, half - m / 2, half));
}

// The minimise bar, low in its square as on a window's title bar.
void PaintMinimize(QPainter& p, int size)
{
    const qreal m = size / 16.0;
    FillGlyph(p, u'\uf2d1', QColor(0xC8, 0xC8, 0xC8), QRectF(m, size * 0.62, size - 2 * m, size * 0.25));
}

// A stopwatch in Box: a dial with its crown and one hand, the dial filled with Face.
void PaintStopwatchIn(QPainter& p, const QRectF& box, const QColor& colour, const QColor& face)
{
    const qreal size = box.width();
    const qreal pen = qMax(1.5, size / 10.0);
    const QPointF centre(box.left() + size / 2.0, box.top() + size * 0.58);
    const qreal radius = size * 0.40 - pen / 2;
    p.setPen(QPen(colour, pen, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(face);
    p.drawEllipse(centre, radius, radius);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    const qreal crownWidth = size * 0.25;
    p.drawRect(QRectF(centre.x() - crownWidth / 2, box.top() + size * 0.04, crownWidth, size * 0.10));
    p.drawRect(QRectF(centre.x() - pen / 2, box.top() + size * 0.10, pen, centre.y() - radius - box.top() - size * 0.10));
    p.setPen(QPen(colour, pen, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(radius * 0.45, -radius * 0.55));
}

void PaintStopwatch(QPainter& p, int size)
{
    PaintStopwatchIn(p, QRectF(0, 0, size, size), QColor(0x2F, 0x80, 0xED), Qt::white);
}

// The program's own icon for the desktop: a white stopwatch on a blue rounded square.
void PaintProgramIcon(QPainter& p, int size)
{
    const qreal m = size / 16.0;
    const QRectF square(m / 2, m / 2, size - m, size - m);
    QLinearGradient fill(square.topLeft(), square.bottomLeft());
    fill.setColorAt(0, QColor(0x3C, 0x8D, 0xF5));
    fill.setColorAt(1, QColor(0x1C, 0x5F, 0xBF));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(square, size * 0.2, size * 0.2);
    const qreal inset = size * 0.16;
    PaintStopwatchIn(p, square.adjusted(inset, inset * 0.8, -inset, -inset * 1.2), Qt::white, QColor(0x1C, 0x5F, 0xBF));
}

const QColor Grey(0x80, 0x80, 0x80);
const QColor DarkGrey(0x6D, 0x6D, 0x6D);
const QColor Blue(0x2F, 0x80, 0xED);

// Every icon the program asks the store for by name.
const IconDef Icons[] = {
    {"AdminButton", Glyph(u'\uf013', QColor(0x9A, 0xA5, 0xB1))},     // cog
    {"Alert", Glyph(u'\uf071', QColor(0xF0, 0xA3, 0x0A))},           // warning triangle
    {"DownArrow", Glyph(u'\uf078', DarkGrey)},                        // chevron down
    {"Enter", Glyph(u'\uf090', QColor(0x3A, 0x8D, 0xDE))},           // sign in
    {"GrayArrowDown", Glyph(u'\uf0d7', Grey)},                        // caret down
    {"GrayArrowRight", Glyph(u'\uf0da', Grey)},                       // caret right
    {"GrayClose", Glyph(u'\uf00d', Grey)},                            // times
    {"Help", Glyph(u'\uf059', Blue)},                                 // question circle
    {"MinimizeButton", PaintMinimize},
    {"PauseButton", Glyph(u'\uf28b', QColor(0xE6, 0x7E, 0x22))},     // pause circle
    {"Play-Stop", PaintPlayStop},
    {"PlayButton", Glyph(u'\uf144', QColor(0x27, 0xAE, 0x60))},      // play circle
    {"Stopwatch", PaintStopwatch},
    {"Timer", Glyph(u'\uf017', Blue)},                                // clock
    {"UpArrow", Glyph(u'\uf077', DarkGrey)},                          // chevron up
    {"Updater2", Glyph(u'\uf0ed', QColor(0x27, 0xAE, 0x60))},        // cloud download
    {"Users", Glyph(u'\uf0c0', QColor(0x4A, 0x6F, 0xA5))},           // users
};

QImage Render(const IconDef& icon, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    icon.Paint(p, size);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <FontAwesome .ttf> <output .icl> [<icon theme folder>]\n", argv[0]);
        return 2;
    }
    const QString fontFile = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    const int fontId = QFontDatabase::addApplicationFont(fontFile);
    const QStringList families = QFontDatabase::applicationFontFamilies(fontId);
    if (fontId < 0 || families.isEmpty()) {
        std::fprintf(stderr, "cannot load the icon font %s (install fonts-font-awesome)\n", argv[1]);
        return 1;
    }
    gFamily = families.first();
    const QRawFont raw(fontFile, 16);
    gRawFont = &raw;

    TIconLibraryWriter writer;
    for (const IconDef& icon : Icons) {
        std::vector<QImage> pictures;
        for (int size : Sizes)
            pictures.push_back(Render(icon, size));
        writer.AddIcon(TResourceName::FromName(QString::fromLatin1(icon.Name)), pictures, true);
    }
    if (gGlyphMissing)
        return 1;
    if (!writer.SaveToFile(output)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc == 4) {
        const IconDef programIcon{"zentavo", PaintProgramIcon};
        for (int size : ProgramIconSizes) {
            const QString folder = QString::fromLocal8Bit(argv[3]) + QStringLiteral("/%1x%1/apps").arg(size);
            const QString file = folder + QStringLiteral("/zentavo.png");
            const QByteArray png = IconPngBytes(Render(programIcon, size));
            QSaveFile out(file);
            if (png.isEmpty() || !QDir().mkpath(folder) || !out.open(QIODevice::WriteOnly) ||
                out.write(png) != png.size() || !out.commit()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
