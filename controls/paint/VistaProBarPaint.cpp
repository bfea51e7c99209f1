/*
 * Renders a glossy progress bar into an RGB image of the requested size. It fills the track, draws
 * the border and corners, and paints a grey glossy body under the bar unless AltMode is set. It
 * then paints a coloured glossy body over the filled part, or for a marquee a band whose ends fade
 * into what is already drawn. VistaProBarExtent finds the bar rectangle from Min/Max/Position or
 * the marquee step, and PaintVistaProBar clips it to the inner area before painting.
 */
#include "controls/paint/VistaProBarPaint.h"

#include <algorithm>
#include <cmath>

namespace {

// Channels are plain ints so blends and steps may leave 0..255 for a while; ToQRgb clamps them
// only when a pixel is written.
struct TRgb
{
    int R = 0;
    int G = 0;
    int B = 0;
};

TRgb ToRgb(TColor c)
{
    c = ColorToRGB(c);
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

TRgb Grey(int v)
{
    return {v, v, v};
}

QRgb ToQRgb(const TRgb& c)
{
    return qRgb(std::clamp(c.R, 0, 255), std::clamp(c.G, 0, 255), std::clamp(c.B, 0, 255));
}

// a + (b - a) * num / den per channel.
TRgb Step(const TRgb& a, const TRgb& b, int num, int den)
{
    // Integer division truncates toward zero, so Step(a, b, 1, 4) moves a channel of 0 toward 10
    // only to 2.
    return {a.R + (b.R - a.R) * num / den, a.G + (b.G - a.G) * num / den, a.B + (b.B - a.B) * num / den};
}

// Writes outside the image are dropped, so the frame code needs no size checks for tiny images.
void SetPixel(QImage& image, int x, int y, TColor c)
{
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
        image.setPixel(x, y, ToQRgb(ToRgb(c)));
}

int RoundHalfEven(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

} // namespace

TColor Blend(TColor C1, TColor C2, int P)
{
    const TRgb a = ToRgb(C1);
    const TRgb b = ToRgb(C2);
    // P is the percentage of C1. P = 50 gives w = 128, so channels 200 and 0 mix to 0 + (200 * 128
    // >> 8) = 100.
    const int w = RoundHalfEven(P * 2.56) & 0xFF;
    auto mix = [w](int x, int y) { return y + (((x - y) * w) >> 8); };
    return RGB(mix(a.R, b.R), mix(a.G, b.G), mix(a.B, b.B));
}

// An empty range gives 0 rather than dividing by zero. Min 0, Max 200, Position 50 gives 0.25, and
// positions outside the range clamp to 0 or 1.
double VistaProBarFraction(int Min, int Max, int Position)
{
    if (Min == Max)
        return 0.0;
    const double f = (static_cast<double>(Position) - Min) / (static_cast<double>(Max) - Min);
    return std::clamp(f, 0.0, 1.0);
}

// The percentage rounds half to even, so a fraction of 0.125 shows "12%".
QString VistaProBarText(int Min, int Max, int Position, bool Percentage)
{
    if (Percentage)
        return QString::number(RoundHalfEven(VistaProBarFraction(Min, Max, Position) * 100)) + QLatin1Char('%');
    return QString::number(Position);
}

QRect VistaProBarExtent(const TVistaProBarLook& Look, QSize Size)
{
    const int w = Size.width();
    const int h = Size.height();
    int left = 1, top = 1, right = w, bottom = h;
    const bool horizontal = Look.Orientation == TVPBOrientation::vpbHorizontal;
    if (Look.Marquee) {
        if (horizontal) {
            // Marquee example: width 200, step 50, size 20 gives right 100 and left 60. Left can
            // go negative; PaintVistaProBar clips the result.
            right = RoundHalfEven(w * Look.MarqueeStep / 100.0);
            left = right - RoundHalfEven(w * Look.MarqueeSize / 100.0);
        } else {
            top = h - RoundHalfEven(h * Look.MarqueeStep / 100.0);
            bottom = top + RoundHalfEven(h * Look.MarqueeSize / 100.0);
        }
    } else {
        const double f = VistaProBarFraction(Look.Min, Look.Max, Look.Position);
        if (horizontal) {
            right = RoundHalfEven(w * f);
        } else {
            top = h - RoundHalfEven(h * f);
            // A vertical bar fills from the bottom up. A top of 0 is pulled down to 1 so the fill
            // stays off the border row.
            if (top < 2)
                top = 1;
        }
    }
    // Right and bottom are exclusive edges here, so one is taken off to get QRect's inclusive last
    // pixel.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// One weight per pixel along the marquee band. Each is the share out of 256 of the existing pixel
// kept when the band colour is mixed in, so 96 is the solid middle and larger values fade toward
// the background.
std::vector<int> MarqueeWeights(int Length, int MarqueeSize, int MarqueeFade)
{
    const int n = std::max(0, Length * MarqueeSize / 100);
    // The fade on each end is capped at half the band, so the two ends never overlap.
    const int c = std::clamp(n * MarqueeFade / 100, 0, n / 2);
    std::vector<int> weights(static_cast<size_t>(n), 96);
    // No fade positions (a short bar or a fade of 0) leaves the band plain.
    for (int i = 0; i < c; ++i) {
        // Example: n = 40 and fade 25 give c = 10. The outermost pixel gets 254, almost all
        // background, and i = 9 gets 95 + 15 = 110.
        const int w = 95 + static_cast<int>(159.0 / c * (c - i));
        weights[static_cast<size_t>(i)] = w;
        weights[static_cast<size_t>(n - 1 - i)] = w;
    }
    return weights;
}

// A Rect of one pixel or less in either direction paints nothing. Each pixel is computed once and
// written at mirrored positions along the bar, so both ends match.
void PaintGlossyBody(QImage& Image, const QRect& Rect, TColor Color, bool GreyScheme, TVPBOrientation Orientation)
{
    const int w = Rect.width() - 1;
    const int h = Rect.height() - 1;
    if (w <= 0 || h <= 0)
        return;
    TRgb top, mid, low1, low2, edgeDark, edgeLight;
    if (GreyScheme) {
        top = Grey(253);
        mid = Grey(218);
        low1 = Grey(160);
        low2 = Grey(213);
        edgeDark = Grey(200);
        edgeLight = Grey(253);
    } else {
        top = ToRgb(Blend(Color, clWhite, 5));
        mid = ToRgb(Blend(Color, clWhite, 50));
        low1 = ToRgb(Blend(Color, clBlack, 60));
        low2 = ToRgb(Blend(Color, clBlack, 80));
        edgeDark = ToRgb(Blend(Color, clBlack, 50));
        edgeLight = ToRgb(Blend(Color, clWhite, 50));
    }
    const bool horizontal = Orientation == TVPBOrientation::vpbHorizontal;
    const int across = horizontal ? h : w;
    const int along = horizontal ? w : h;
    // The upper s lines form the highlight, running from top toward mid. The lines below shade
    // from low1 toward low2.
    const int s = static_cast<int>(across / (horizontal ? 2.25 : 2.5));
    const int half = (along + 1) / 2;
    for (int t = 0; t < across; ++t) {
        const TRgb line = t < s ? Step(top, mid, t, s) : Step(low1, low2, t, across);
        // In the lower band, apart from its last line, the edge ramp is averaged in evenly.
        // Elsewhere the line colour moves only an eighth toward it at the outermost pixel and a
        // quarter further in.
        const bool lower = t >= s && t != across - 1;
        for (int j = 0; j < half; ++j) {
            const TRgb ramp = j < 25 ? Step(edgeDark, edgeLight, j, 25) : edgeLight;
            TRgb c;
            if (lower && j > 0)
                c = {(line.R + ramp.R) / 2, (line.G + ramp.G) / 2, (line.B + ramp.B) / 2};
            else
                c = Step(line, ramp, 1, j == 0 ? 8 : 4);
            const QRgb px = ToQRgb(c);
            for (int a : {j, along - 1 - j}) {
                const int x = Rect.left() + (horizontal ? a : t);
                const int y = Rect.top() + (horizontal ? t : a);
                if (x >= 0 && y >= 0 && x < Image.width() && y < Image.height())
                    Image.setPixel(x, y, px);
            }
        }
    }
}

// A negative Size becomes an empty image, which is returned unpainted.
QImage PaintVistaProBar(const TVistaProBarLook& Look, QSize Size)
{
    QImage image(Size.expandedTo(QSize(0, 0)), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const int w = Size.width();
    const int h = Size.height();
    // Track frame.
    image.fill(ToQRgb(ToRgb(Look.BackColor)));
    const TColor border = ColorToRGB(Look.BorderColor);
    for (int x = 0; x < w; ++x) {
        SetPixel(image, x, 0, border);
        SetPixel(image, x, h - 1, border);
    }
    for (int y = 0; y < h; ++y) {
        SetPixel(image, 0, y, border);
        SetPixel(image, w - 1, y, border);
    }
    // Gives the top edge 99% border colour.
    const TColor topLine = Blend(border, clWhite, 99);
    for (int x = 1; x <= w - 2; ++x)
        SetPixel(image, x, 0, topLine);
    const TColor corner = Blend(border, Look.CornerColor, 15);
    const TColor inner = Blend(border, Look.BackColor, 65);
    for (const auto& [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        SetPixel(image, x, y, corner);
    for (const auto& [x, y] : {std::pair{1, 1}, {w - 2, 1}, {1, h - 2}, {w - 2, h - 2}})
        SetPixel(image, x, y, inner);

    const QRect innerArea(QPoint(1, 1), QPoint(w - 1, h - 1));
    // The track's own body always uses the grey scheme, so the Color argument has no effect there.
    if (!Look.AltMode)
        PaintGlossyBody(image, innerArea, Look.BackColor, true, Look.Orientation);

    // The fill never leaves the inner area, whatever Min, Max or the marquee step say.
    const QRect bar = VistaProBarExtent(Look, Size).intersected(innerArea);
    if (bar.width() <= 0 || bar.height() <= 0)
        return image;
    if (!Look.Marquee) {
        PaintGlossyBody(image, bar, Look.Color, false, Look.Orientation);
        return image;
    }
    const bool horizontal = Look.Orientation == TVPBOrientation::vpbHorizontal;
    // The unclipped extent is used for the start so that weights stay aligned with the band when
    // it runs off an edge. mixIn then skips pixels outside the clipped bar.
    const QRect full = VistaProBarExtent(Look, Size);
    const std::vector<int> weights = MarqueeWeights(horizontal ? w : h, Look.MarqueeSize, Look.MarqueeFade);
    const TRgb color = ToRgb(Look.Color);
    const int start = horizontal ? full.left() : full.top();
    for (int i = 0; i < static_cast<int>(weights.size()); ++i) {
        const int pos = start + i;
        const int wt = weights[static_cast<size_t>(i)];
        auto mixIn = [&](int x, int y) {
            if (!bar.contains(x, y))
                return;
            const QRgb p = image.pixel(x, y);
            // The result is the band colour moved wt/256 of the way toward the existing pixel.
            const TRgb mixed{color.R + (qRed(p) - color.R) * wt / 256, color.G + (qGreen(p) - color.G) * wt / 256,
                             color.B + (qBlue(p) - color.B) * wt / 256};
            image.setPixel(x, y, ToQRgb(mixed));
        };
        if (horizontal) {
            for (int y = bar.top(); y <= bar.bottom(); ++y)
                mixIn(pos, y);
        } else {
            for (int x = bar.left(); x <= bar.right(); ++x)
                mixIn(x, pos);
        }
    }
    return image;
}
