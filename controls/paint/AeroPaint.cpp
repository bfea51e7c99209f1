/*
 * Paints the program's gradient looks with one fillRect per row or column. GradientFillRect blends
 * linearly between two colours. DrawAeroGradient picks light and dark shades for the style, then
 * either hands halves or the whole rect to GradientFillRect or shades each line along a sine
 * curve; DrawAeroFrame wraps that body in an outline. The global AeroPaintMode is read at each
 * call to downgrade styles. DrawEtchedLine recolours pixels already in an image, and DrawChevron
 * plots fixed pixel offsets.
 */
#include "controls/paint/AeroPaint.h"

#include "platform/core/MathUtil.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

using namespace AeroPaint;

// Read on every paint call, so a change affects the next paint with no other step.
quint8 AeroPaintMode = 0;

namespace {

QColor Q(TColor c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Weight * A + (1 - Weight) * B per byte.
TColor Mix(TColor a, TColor b, double weight)
{
    // Each channel is rounded and clamped, so the result is always a valid byte; e.g. weight 0.25
    // on 200 and 100 gives 125.
    auto one = [&](int ca, int cb) { return std::clamp(Round(weight * ca + (1.0 - weight) * cb), 0, 255); };
    return RGB(one(GetRValue(a), GetRValue(b)), one(GetGValue(a), GetGValue(b)), one(GetBValue(a), GetBValue(b)));
}

// Line I of a rectangle in a direction (rows for the vertical directions, columns otherwise).
QRect LineRect(const QRect& r, TAeroDirection direction, int i)
{
    switch (direction) {
    case adBottomTop: return QRect(r.left(), r.bottom() - i, r.width(), 1);
    case adLeftRight: return QRect(r.left() + i, r.top(), 1, r.height());
    case adRightLeft: return QRect(r.right() - i, r.top(), 1, r.height());
    case adTopBottom:
    default: return QRect(r.left(), r.top() + i, r.width(), 1);
    }
}

bool IsHorizontal(TAeroDirection direction)
{
    return direction == adLeftRight || direction == adRightLeft;
}

} // namespace

void GradientFillRect(QPainter& canvas, const QRect& rect, TColor fromColor, bool horizontal, TColor toColor)
{
    if (rect.isEmpty())
        return;
    const TColor from = ColorToRGB(fromColor) & 0xFFFFFF;
    const TColor to = ColorToRGB(toColor) & 0xFFFFFF;
    if (from == to) {
        canvas.fillRect(rect, Q(from));
        return;
    }
    const int n = horizontal ? rect.width() : rect.height();
    for (int i = 0; i < n; ++i) {
        // T runs from 0 on the first line to 1 on the last. A single line keeps T at 0, which
        // avoids dividing by zero and gives it FromColor.
        const double t = n > 1 ? double(i) / (n - 1) : 0.0;
        const QRect line = horizontal ? QRect(rect.left() + i, rect.top(), 1, rect.height())
                                      : QRect(rect.left(), rect.top() + i, rect.width(), 1);
        canvas.fillRect(line, Q(Mix(to, from, t)));
    }
}

void DrawAeroGradient(QPainter& canvas, const QRect& rect, TAeroStyle style, TColor color, TAeroDirection direction)
{
    if (rect.isEmpty())
        return;
    if (AeroPaintMode == 1 && style == asGlass)
        style = asLinear;
    else if (AeroPaintMode == 2)
        style = asNone;

    const TColor c = ColorToRGB(color) & 0xFFFFFF;
    if (style == asNone) {
        canvas.fillRect(rect, Q(c));
        return;
    }

    TColor light = c;
    TColor dark = c;
    switch (style) {
    case asGlass: light = clWhite; dark = ChangeLuminance(c, -20); break;
    case asRound: light = ChangeLuminance(c, 32); dark = ChangeLuminance(c, -20); break;
    case asFadeToLight: light = ChangeLuminance(c, 10); break;
    case asFadeToDark: dark = ChangeLuminance(c, -10); break;
    case asLinear: light = ChangeLuminance(c, 10); dark = ChangeLuminance(c, -10); break;
    default: break;
    }

    const bool horizontal = IsHorizontal(direction);
    if (style == asFadeToLight || style == asFadeToDark || style == asLinear) {
        // Fade styles run from the base colour to their shade, and linear runs from light to dark.
        // GradientFillRect always fills from the top or left, so the reversed directions swap the
        // ends.
        TColor start = style == asLinear ? light : c;
        TColor end = style == asFadeToLight ? light : dark;
        if (direction == adBottomTop || direction == adRightLeft)
            std::swap(start, end);
        if (style == asLinear) {
            GradientFillRect(canvas, rect, start, horizontal, end);
            return;
        }
        // Split at the middle: flat in one half, shading in the other.
        if (horizontal) {
            // Mid is left + width / 2; e.g. left 10 and width 7 give 13, so the first half is 3
            // columns and the second 4, and the base colour meets at Mid from both sides.
            const int mid = (rect.left() + rect.left() + rect.width()) / 2;
            GradientFillRect(canvas, QRect(rect.left(), rect.top(), mid - rect.left(), rect.height()), start, true, c);
            GradientFillRect(canvas, QRect(mid, rect.top(), rect.left() + rect.width() - mid, rect.height()), c, true, end);
        } else {
            const int mid = (rect.top() + rect.top() + rect.height()) / 2;
            GradientFillRect(canvas, QRect(rect.left(), rect.top(), rect.width(), mid - rect.top()), start, false, c);
            GradientFillRect(canvas, QRect(rect.left(), mid, rect.width(), rect.top() + rect.height() - mid), c, false, end);
        }
        return;
    }

    // Glass and round: one line per row or column.
    const int n = horizontal ? rect.width() : rect.height();
    for (int i = 0; i < n; ++i) {
        const double s = std::sin(std::numbers::pi * i / n);
        const bool firstHalf = i <= n / 2;
        double weight = 0.0;
        // Weight is the share of the base colour. Glass starts at 0.25 (mostly white) and rises to
        // 0.75 at the middle, then the dark half runs from 1.0 back toward 0.75. Round uses S
        // cubed, so both ends lean fully to their shade and the middle is the base colour.
        if (style == asGlass)
            weight = firstHalf ? 0.25 + 0.5 * s : 0.75 + 0.25 * s;
        else
            weight = s * s * s;
        canvas.fillRect(LineRect(rect, direction, i), Q(Mix(c, firstHalf ? light : dark, weight)));
    }
}

void DrawAeroFrame(QPainter& canvas, const QRect& rect, TAeroStyle style, bool framelessWhenFlat, int lumaOffset,
    TColor color, TAeroDirection direction)
{
    // In flat mode, a frame allowed to go frameless skips the outline and paints the whole Rect,
    // outline pixels included.
    if (AeroPaintMode == 2 && framelessWhenFlat) {
        DrawAeroGradient(canvas, rect, style, color, direction);
        return;
    }
    if (rect.isEmpty())
        return;
    const TColor body = ChangeLuminance(color, lumaOffset);
    FrameRect(canvas, rect, ChangeLuminance(body, lumaOffset - 25));
    DrawAeroGradient(canvas, rect.adjusted(1, 1, -1, -1), style, body, direction);
}

void FrameRect(QPainter& canvas, const QRect& rect, TColor color)
{
    if (rect.isEmpty())
        return;
    const QColor c = Q(ColorToRGB(color));
    canvas.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), c);
    canvas.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), c);
    canvas.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), c);
    canvas.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), c);
}

void DrawEtchedLine(QPainter& canvas, const QRect& rect)
{
    // Only a QImage device works, because the pixels to recolour must be read. A scaled or rotated
    // painter is skipped, since its pixel mapping is not a plain offset.
    if (rect.height() <= 0 || !canvas.device() || canvas.device()->devType() != QInternal::Image)
        return;
    const QTransform& t = canvas.worldTransform();
    if (t.type() > QTransform::TxTranslate)
        return;
    const QImage& image = *static_cast<const QImage*>(canvas.device());
    const double dpr = image.devicePixelRatio();
    const int dx = qRound(t.dx());
    const int dy = qRound(t.dy());
    // Reads the device pixel at the top-left of a logical pixel; no pixel outside the image.
    auto read = [&](int x, int y, QRgb& rgb) {
        // Logical coordinates are moved by the painter's translation and scaled by the image's
        // device pixel ratio; e.g. x 10, dx 5 and ratio 2 read column 30.
        const QPoint p(qRound((x + dx) * dpr), qRound((y + dy) * dpr));
        if (!image.valid(p))
            return false;
        rgb = image.pixel(p);
        return true;
    };
    auto shifted = [](QRgb rgb, int delta) {
        const TColor c = ChangeLuminance(RGB(qRed(rgb), qGreen(rgb), qBlue(rgb)), delta);
        return QColor(GetRValue(c), GetGValue(c), GetBValue(c), qAlpha(rgb));
    };

    canvas.save();
    // Source mode writes the shifted colour with its alpha as is instead of blending it over the
    // old pixel; restore puts the caller's mode back.
    canvas.setCompositionMode(QPainter::CompositionMode_Source);
    const int x = rect.left();
    const int n = rect.height();
    for (int i = 0; i < n; ++i) {
        const int y = rect.top() + i;
        const double s = std::sin(std::numbers::pi * i / n);
        // P is 0 at the top line and 1 at the middle, so the +15 and -25 shifts fade out toward
        // both ends.
        const double p = s * s;
        QRgb rgb = 0;
        if (read(x, y, rgb))
            canvas.fillRect(QRect(x, y, 1, 1), shifted(rgb, Round(15 * p)));
        if (read(x + 1, y, rgb)) {
            const QColor dark = shifted(rgb, Round(-25 * p));
            canvas.fillRect(QRect(x + 1, y, 1, 1), dark);
            canvas.fillRect(QRect(x - 1, y, 1, 1), dark);
        }
    }
    canvas.restore();
}

void DrawEtchedLine(QImage& image, const QRect& rect)
{
    QPainter canvas(&image);
    DrawEtchedLine(canvas, rect);
}

void DrawChevron(QPainter& canvas, TDrawEdge edge, TColor color, int y, int x)
{
    static constexpr int kPixels[4][12][2] = {
        {{0, 2}, {1, 1}, {1, 2}, {1, 3}, {2, 0}, {2, 1}, {2, 3}, {2, 4}, {3, -1}, {3, 0}, {3, 4}, {3, 5}},
        {{-1, 0}, {0, 0}, {4, 0}, {5, 0}, {0, 1}, {1, 1}, {3, 1}, {4, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}},
        {{0, -1}, {0, 0}, {0, 4}, {0, 5}, {1, 0}, {1, 1}, {1, 3}, {1, 4}, {2, 1}, {2, 2}, {2, 3}, {3, 2}},
        {{2, 0}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {3, 2}, {4, 2}, {-1, 3}, {0, 3}, {4, 3}, {5, 3}},
    };
    // Out-of-range edges are clamped to the nearest table row instead of indexing past it.
    const int e = std::clamp(static_cast<int>(edge), 0, 3);
    const QColor q = Q(ColorToRGB(color));
    for (const auto& d : kPixels[e])
        canvas.fillRect(QRect(x + d[0], y + d[1], 1, 1), q);
}
