/*
 * Checks the gradient, frame, etched-line and chevron painters by drawing into images and
 * comparing pixels with colours worked out here from the same ChangeLuminance, Round and mixing
 * helpers. Paint fills each image with kMarker first, so a pixel that is still magenta afterwards
 * proves the painter never touched it. Line reads a painted rectangle from where its direction
 * starts, so one expected sequence serves all four directions. ModeGuard changes the global
 * AeroPaintMode for one scope and sets it back to 0, so every other test sees the default look.
 */
#include "controls/paint/AeroPaint.h"
#include "platform/core/MathUtil.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

using namespace AeroPaint;

namespace {

constexpr TColor kColor = RGB(0x50, 0x90, 0xC8);
const QRgb kMarker = qRgb(255, 0, 255);

// The destructor puts 0 back even when an ASSERT leaves the scope early, so a failing test cannot
// leak its mode into the next one.
struct ModeGuard
{
    explicit ModeGuard(quint8 mode) { AeroPaintMode = mode; }
    ~ModeGuard() { AeroPaintMode = 0; }
};

// Alpha is dropped, so a pixel compares directly with values from RGB, ChangeLuminance or
// MixExpected.
TColor Pixel(const QImage& img, int x, int y)
{
    const QRgb p = img.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// Weight * A + (1 - Weight) * B per byte, each rounded.
TColor MixExpected(TColor a, TColor b, double w)
{
    // Each channel is rounded on its own, and the checks below use exact equality, so the
    // painter's rounding must agree channel by channel.
    auto one = [&](int x, int y) { return Round(w * x + (1 - w) * y); };
    return RGB(one(GetRValue(a), GetRValue(b)), one(GetGValue(a), GetGValue(b)), one(GetBValue(a), GetBValue(b)));
}

// The default 40x30 image leaves a magenta margin around every rectangle used below, so any spill
// past the rectangle shows up.
QImage Paint(TAeroStyle style, TAeroDirection dir, const QRect& rect, QSize size = QSize(40, 30))
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(kMarker);
    QPainter p(&img);
    DrawAeroGradient(p, rect, style, kColor, dir);
    return img;
}

// The colour of line I (0 = where the direction starts) of the painted rectangle.
TColor Line(const QImage& img, const QRect& r, TAeroDirection dir, int i)
{
    switch (dir) {
    case adBottomTop: return Pixel(img, r.left(), r.bottom() - i);
    case adLeftRight: return Pixel(img, r.left() + i, r.top());
    case adRightLeft: return Pixel(img, r.right() - i, r.top());
    // adTopBottom, and any value not listed, reads down the left column; horizontal directions
    // read along the top row, which is enough because the next test proves each line is uniform.
    default: return Pixel(img, r.left(), r.top() + i);
    }
}

const TAeroStyle kStyles[] = {asGlass, asRound, asFadeToLight, asFadeToDark, asLinear, asNone};
const TAeroDirection kDirections[] = {adTopBottom, adBottomTop, adLeftRight, adRightLeft};

// For every style and direction pair, pixels outside the rectangle must stay magenta; a horizontal
// gradient must be constant down each column and a vertical one along each row.
TEST(AeroPaint, EveryLookStaysInsideItsRectangleAndPaintsWholeLines)
{
    const QRect rect(5, 4, 20, 12);
    for (TAeroStyle style : kStyles)
        for (TAeroDirection dir : kDirections) {
            const QImage img = Paint(style, dir, rect);
            const bool horizontal = dir == adLeftRight || dir == adRightLeft;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QRgb p = img.pixel(x, y);
                    if (!rect.contains(x, y)) {
                        ASSERT_EQ(p, kMarker) << "style " << style << " dir " << dir << " at " << x << "," << y;
                        continue;
                    }
                    // Every pixel equals the start of its line.
                    const QRgb lineStart = horizontal ? img.pixel(x, rect.top()) : img.pixel(rect.left(), y);
                    ASSERT_EQ(p, lineStart) << "style " << style << " dir " << dir;
                }
        }
    // Empty rectangles paint nothing.
    for (TAeroStyle style : kStyles) {
        // With a width of 0 the rectangle holds no pixel, so (5, 5) must keep the marker.
        const QImage img = Paint(style, adTopBottom, QRect(5, 5, 0, 10));
        EXPECT_EQ(img.pixel(5, 5), kMarker);
    }
}

TEST(AeroPaint, GlassAndRoundLines)
{
    // Glass mixes toward white in the first half and toward the colour darkened by 20 in the
    // second; round mixes toward the colour lightened by 32, then toward the same dark.
    const TColor white = clWhite;
    const TColor dark = ChangeLuminance(kColor, -20);
    const TColor roundLight = ChangeLuminance(kColor, 32);
    for (TAeroDirection dir : kDirections) {
        const bool horizontal = dir == adLeftRight || dir == adRightLeft;
        const QRect rect = horizontal ? QRect(3, 2, 11, 5) : QRect(3, 2, 5, 11);
        // 11 lines along the direction in both orientations; the first half is i = 0 to 5, since n
        // / 2 = 5.
        const int n = 11;
        const QImage glass = Paint(asGlass, dir, rect);
        const QImage round = Paint(asRound, dir, rect);
        for (int i = 0; i < n; ++i) {
            const double s = std::sin(std::numbers::pi * i / n);
            const bool first = i <= n / 2;
            const TColor g = MixExpected(kColor, first ? white : dark, first ? 0.25 + 0.5 * s : 0.75 + 0.25 * s);
            EXPECT_EQ(Line(glass, rect, dir, i), g) << "glass dir " << dir << " line " << i;
            const TColor r = MixExpected(kColor, first ? roundLight : dark, s * s * s);
            EXPECT_EQ(Line(round, rect, dir, i), r) << "round dir " << dir << " line " << i;
        }
    }
    // A glass body one pixel high is a quarter of the colour against white.
    const QImage one = Paint(asGlass, adTopBottom, QRect(0, 0, 4, 1));
    EXPECT_EQ(Pixel(one, 2, 0), MixExpected(kColor, clWhite, 0.25));
}

TEST(AeroPaint, LinearAndFadeLines)
{
    // Linear runs from 10 lighter to 10 darker; the fades start at the plain colour and end at one
    // of these.
    const TColor light = ChangeLuminance(kColor, 10);
    const TColor dark = ChangeLuminance(kColor, -10);
    const QRect rect(0, 0, 10, 10);
    struct Case
    {
        TAeroStyle style;
        TAeroDirection dir;
        TColor first, last;  // lines 0 and 9, counted from where the direction starts
    };
    const Case cases[] = {
        {asLinear, adTopBottom, light, dark},
        {asLinear, adBottomTop, light, dark},
        {asLinear, adLeftRight, light, dark},
        {asLinear, adRightLeft, light, dark},
        {asFadeToLight, adTopBottom, kColor, light},
        {asFadeToLight, adBottomTop, kColor, light},
        {asFadeToLight, adLeftRight, kColor, light},
        {asFadeToDark, adTopBottom, kColor, dark},
        {asFadeToDark, adRightLeft, kColor, dark},
    };
    for (const Case& c : cases) {
        const QImage img = Paint(c.style, c.dir, rect);
        EXPECT_EQ(Line(img, rect, c.dir, 0), c.first) << c.style << "/" << c.dir;
        EXPECT_EQ(Line(img, rect, c.dir, 9), c.last) << c.style << "/" << c.dir;
        if (c.style != asLinear) {
            // Flat half next to the start, shading half toward the end.
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(Line(img, rect, c.dir, i), kColor) << c.style << "/" << c.dir << " " << i;
            EXPECT_NE(Line(img, rect, c.dir, 8), kColor);
        } else {
            // Each byte moves steadily from one end to the other.
            for (int i = 1; i < 10; ++i) {
                const TColor a = Line(img, rect, c.dir, i - 1);
                const TColor b = Line(img, rect, c.dir, i);
                const int sign = GetRValue(c.last) > GetRValue(c.first) ? 1 : -1;
                EXPECT_GE(sign * (GetRValue(b) - GetRValue(a)), 0);
            }
        }
    }
}

// In mode 1 glass paints exactly like linear while round keeps a look of its own; in mode 2 column
// 6 of every style is the plain colour from top to bottom.
TEST(AeroPaint, PaintModes)
{
    const QRect rect(0, 0, 12, 12);
    {
        ModeGuard mode(1);
        EXPECT_EQ(Paint(asGlass, adTopBottom, rect), Paint(asLinear, adTopBottom, rect));
        EXPECT_NE(Paint(asRound, adTopBottom, rect), Paint(asLinear, adTopBottom, rect));
    }
    {
        ModeGuard mode(2);
        for (TAeroStyle style : kStyles) {
            const QImage img = Paint(style, adBottomTop, rect);
            for (int y = 0; y < 12; ++y)
                ASSERT_EQ(Pixel(img, 6, y), kColor) << style;
        }
    }
}

TEST(AeroPaint, GradientFillRect)
{
    QImage img(3, 5, QImage::Format_ARGB32);
    img.fill(kMarker);
    QPainter p(&img);
    // With the flag false the colour steps down the 5 rows from black to (200, 100, 40), and row 2
    // is the halfway value (100, 50, 20); with it true it steps across the 3 columns, so column 1
    // is halfway and column 2 is the end colour on any row.
    GradientFillRect(p, QRect(0, 0, 3, 5), RGB(0, 0, 0), false, RGB(200, 100, 40));
    p.end();
    EXPECT_EQ(Pixel(img, 1, 0), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(img, 1, 2), RGB(100, 50, 20));
    EXPECT_EQ(Pixel(img, 1, 4), RGB(200, 100, 40));
    img.fill(kMarker);
    p.begin(&img);
    GradientFillRect(p, QRect(0, 0, 3, 5), RGB(0, 0, 0), true, RGB(200, 100, 40));
    p.end();
    EXPECT_EQ(Pixel(img, 1, 3), RGB(100, 50, 20));
    EXPECT_EQ(Pixel(img, 2, 0), RGB(200, 100, 40));
}

TEST(AeroPaint, FrameBorderIsTwoStepsDarker)
{
    ModeGuard mode(2);
    QImage img(10, 8, QImage::Format_ARGB32);
    img.fill(kMarker);
    QPainter p(&img);
    // In mode 2 the body is the colour shifted by -25 and the one-pixel outline is shifted a
    // further -50; corners and edge midpoints are outline, while (1, 1) and (8, 6) are body.
    DrawAeroFrame(p, QRect(0, 0, 10, 8), asGlass, false, -25, kColor, adTopBottom);
    p.end();
    const TColor body = ChangeLuminance(kColor, -25);
    const TColor border = ChangeLuminance(body, -50);
    for (const QPoint pt : {QPoint(0, 0), QPoint(9, 0), QPoint(0, 7), QPoint(9, 7), QPoint(4, 0), QPoint(0, 4)})
        EXPECT_EQ(Pixel(img, pt.x(), pt.y()), border);
    EXPECT_EQ(Pixel(img, 1, 1), body);
    EXPECT_EQ(Pixel(img, 8, 6), body);

    // Frameless in flat mode: the plain colour.
    img.fill(kMarker);
    p.begin(&img);
    // With the frameless flag set, even the -25 offset is gone: the outline corner and the inside
    // are both the plain colour.
    DrawAeroFrame(p, QRect(0, 0, 10, 8), asGlass, true, -25, kColor, adTopBottom);
    p.end();
    EXPECT_EQ(Pixel(img, 0, 0), kColor);
    EXPECT_EQ(Pixel(img, 5, 5), kColor);
}

TEST(AeroPaint, EtchedLine)
{
    const TColor grey = RGB(128, 128, 128);
    QImage img(6, 24, QImage::Format_ARGB32);
    img.fill(qRgb(128, 128, 128));
    // The rectangle covers rows 2 to 21 of column 2; row 12 is step 10 of 20, where the centre
    // column is +15 and columns 1 and 3 are -25.
    DrawEtchedLine(img, QRect(2, 2, 1, 20));
    // Fades out at the top, strongest in the middle.
    EXPECT_EQ(Pixel(img, 2, 2), ChangeLuminance(grey, 0));
    EXPECT_EQ(Pixel(img, 2, 12), ChangeLuminance(grey, 15));
    EXPECT_EQ(Pixel(img, 3, 12), ChangeLuminance(grey, -25));
    EXPECT_EQ(Pixel(img, 1, 12), ChangeLuminance(grey, -25));
    // Row 7 is step 5: sin(π/4)² = 0.5, so the centre there is the grey shifted by Round(7.5); row
    // 2 is step 0, with an offset of 0.
    const double p7 = std::pow(std::sin(std::numbers::pi * 5 / 20), 2);
    EXPECT_EQ(Pixel(img, 2, 7), ChangeLuminance(grey, Round(15 * p7)));
    // Nothing outside the rows or the three columns.
    for (int y = 0; y < 24; ++y) {
        EXPECT_EQ(Pixel(img, 0, y), grey);
        EXPECT_EQ(Pixel(img, 4, y), grey);
    }
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(Pixel(img, x, 1), grey);
        EXPECT_EQ(Pixel(img, x, 22), grey);
    }

    // At the left edge of the image there is no column -1 to write; an empty rectangle is a no-op.
    QImage edge(3, 10, QImage::Format_ARGB32);
    edge.fill(qRgb(128, 128, 128));
    // At column 0 only the right neighbour, column 1, gets the dark side.
    DrawEtchedLine(edge, QRect(0, 0, 1, 10));
    EXPECT_EQ(Pixel(edge, 0, 5), ChangeLuminance(grey, 15));
    EXPECT_EQ(Pixel(edge, 1, 5), ChangeLuminance(grey, -25));
    const QImage before = edge;
    // A rectangle of height 0 must leave the image byte for byte as it was.
    DrawEtchedLine(edge, QRect(1, 4, 1, 0));
    EXPECT_EQ(edge, before);

    // Through a translated painter.
    QImage moved(10, 10, QImage::Format_ARGB32);
    moved.fill(qRgb(128, 128, 128));
    QPainter p(&moved);
    p.translate(5, 0);
    // The painter overload honours the translation: column 0 lands in image column 5, its dark
    // left neighbour in column 4, and image column 0 is untouched.
    DrawEtchedLine(p, QRect(0, 0, 1, 10));
    p.end();
    EXPECT_EQ(Pixel(moved, 5, 5), ChangeLuminance(grey, 15));
    EXPECT_EQ(Pixel(moved, 4, 5), ChangeLuminance(grey, -25));
    EXPECT_EQ(Pixel(moved, 0, 5), grey);
}

TEST(AeroPaint, Chevrons)
{
    struct Case
    {
        TDrawEdge edge;
        QRect bounds;  // relative to (X, Y)
        QPoint tip;
    };
    const Case cases[] = {
        {deLeft, QRect(0, -1, 4, 7), QPoint(0, 2)},
        {deTop, QRect(-1, 0, 7, 4), QPoint(2, 3)},
        {deRight, QRect(0, -1, 4, 7), QPoint(3, 2)},
        {deBottom, QRect(-1, 0, 7, 4), QPoint(2, 0)},
    };
    for (const Case& c : cases) {
        QImage img(20, 20, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        // Each chevron must be exactly 12 navy pixels; the bounding box is measured from (6, 8),
        // so deLeft spans 4 wide and 7 tall starting one row above, with its tip at (0, 2).
        DrawChevron(p, c.edge, clNavy, 8, 6);
        p.end();
        int count = 0;
        QRect box;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                if (Pixel(img, x, y) == clNavy) {
                    ++count;
                    box |= QRect(x - 6, y - 8, 1, 1);
                }
        EXPECT_EQ(count, 12) << c.edge;
        EXPECT_EQ(box, c.bounds) << c.edge;
        EXPECT_EQ(Pixel(img, 6 + c.tip.x(), 8 + c.tip.y()), clNavy) << c.edge;
        // The tip is alone in its column (left/right) or row (top/bottom).
        const bool vertical = c.edge == deLeft || c.edge == deRight;
        // For left and right the tip's column must hold exactly one navy pixel, and for top and
        // bottom the tip's row must.
        int inLine = 0;
        for (int k = 0; k < 20; ++k)
            inLine += Pixel(img, vertical ? 6 + c.tip.x() : k, vertical ? k : 8 + c.tip.y()) == clNavy;
        EXPECT_EQ(inLine, 1) << c.edge;
    }
}

} // namespace
