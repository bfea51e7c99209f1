/*
 * Computes the geometry and colour choices of a colour picker popup without painting. Layout
 * places optional default and custom text rows, the named colour grid, optional system colour rows
 * and, below that compact part, a hexagonal colour comb, a grey row and an intensity slider.
 * BuildCombs derives every comb position and colour from that layout and the centre intensity, so
 * it reruns after each Layout and SetCenterIntensity. The hit tests map points back to cells or
 * combs, and SelectionForColor maps a colour back to a cell plus a custom comb index. MoveHover
 * and PlacePopup handle arrow keys and screen placement.
 */
#include "controls/paint/ColorPickerLogic.h"

#include "platform/core/MathUtil.h"

#include <QtMath>
#include <qnamespace.h>

#include <algorithm>
#include <cmath>

const TNamedColor kNamedColors[kNamedCount] = {
    {"Black", RGB(0, 0, 0)},
    {"Brown", RGB(153, 51, 0)},
    {"Olive Green", RGB(51, 51, 0)},
    {"Dark Green", RGB(0, 51, 0)},
    {"Dark Teal", RGB(0, 51, 102)},
    {"Dark blue", RGB(0, 0, 128)},
    {"Indigo", RGB(51, 51, 153)},
    {"Gray-80%", RGB(51, 51, 51)},
    {"Dark Red", RGB(128, 0, 0)},
    {"Orange", RGB(255, 102, 0)},
    {"Dark Yellow", RGB(128, 128, 0)},
    {"Green", RGB(0, 128, 0)},
    {"Teal", RGB(0, 128, 128)},
    {"Blue", RGB(0, 0, 255)},
    {"Blue-Gray", RGB(102, 102, 153)},
    {"Gray-50%", RGB(128, 128, 128)},
    {"Red", RGB(255, 0, 0)},
    {"Light Orange", RGB(255, 153, 0)},
    {"Lime", RGB(153, 204, 0)},
    {"Sea Green", RGB(51, 153, 102)},
    {"Aqua", RGB(51, 204, 204)},
    {"Light Blue", RGB(51, 102, 255)},
    {"Violet", RGB(128, 0, 128)},
    {"Grey-40%", RGB(150, 150, 150)},
    {"Pink", RGB(255, 0, 255)},
    {"Gold", RGB(255, 204, 0)},
    {"Yellow", RGB(255, 255, 0)},
    {"Bright Green", RGB(0, 255, 0)},
    {"Turquoise", RGB(0, 255, 255)},
    {"Sky Blue", RGB(0, 204, 255)},
    {"Plum", RGB(153, 51, 102)},
    {"Gray-25%", RGB(192, 192, 192)},
    {"Rose", RGB(255, 153, 204)},
    {"Tan", RGB(255, 204, 153)},
    {"Light Yellow", RGB(255, 255, 153)},
    {"Light Green", RGB(204, 255, 204)},
    {"Light Turquoise", RGB(204, 255, 255)},
    {"Pale Blue", RGB(153, 204, 255)},
    {"Lavender", RGB(204, 153, 255)},
    {"White", RGB(255, 255, 255)},
};

const char* const kSysColorHints[kSysCount] = {
    "system color: scroll bar",        "system color: background",
    "system color: active caption",    "system color: inactive caption",
    "system color: menu",              "system color: window",
    "system color: window frame",      "system color: menu text",
    "system color: window text",       "system color: caption text",
    "system color: active border",     "system color: inactive border",
    "system color: application workspace", "system color: highlight",
    "system color: highlight text",    "system color: button face",
    "system color: button shadow",     "system color: gray text",
    "system color: button text",       "system color: inactive caption text",
    "system color: button highlight",  "system color: 3D dark shadow",
    "system color: 3D light",          "system color: info text",
    "system color: info background",
};

namespace {
const double kCos30 = std::cos(M_PI / 6);
const double kSin30 = 0.5;

TColor FloatColor(double r, double g, double b)
{
    // Maps 0..1 channels to bytes; e.g. 0.5 gives 128, and values outside 0..1 clamp to 0 or 255.
    const auto byte = [](double v) { return std::clamp(Round(v * 255), 0, 255); };
    return RGB(byte(r), byte(g), byte(b));
}
} // namespace

TColorPaletteLogic::TColorPaletteLogic()
{
    // Lays out with no optional rows, so the rectangles and combs are valid before the first real
    // Layout call.
    Layout(false, false, false, QSize(), 8);
}

void TColorPaletteLogic::Layout(bool hasDefault, bool hasCustom, bool showSys, QSize textExtent, int spacing,
                                int margin)
{
    fMargin = margin;
    fSpacing = std::max(0, spacing);
    fHasDefault = hasDefault;
    fHasCustom = hasCustom;
    fShowSys = showSys;
    const int m = fMargin;
    int w = 0, h = 0;
    // Text row width and height come only from TextExtent plus margins, and stay zero when neither
    // text row is shown.
    if (hasDefault || hasCustom) {
        w = textExtent.width() + 2 * m;
        h = textExtent.height() + 4 * m + 2;
    }
    fWidth = 2 * m + kColumnCount * kBoxSize + 2 * fSpacing;
    int height = kRowCount * kBoxSize + 4 * m;
    // The comb radius grows with the grid width and the level count. fCombSize, about a sixth of
    // it, sets the comb spacing and hit reach.
    fRadius = Trunc(kColumnCount * kBoxSize * kLevels / 16.0);
    fCombSize = Round(fRadius / 6.0 + 0.5);
    const auto widen = [&] { fWidth = std::max(fWidth, w + 2 * fSpacing + 2 * m); };
    if (hasDefault) {
        widen();
        height += h + 2 * m;
    }
    if (showSys)
        height += kSysRowCount * kBoxSize + 2 * m;
    if (hasCustom) {
        widen();
        // The custom row starts one margin above the running height, which already includes the
        // default row, the grid and any system rows.
        fCustomTextRect = QRect(m + fSpacing, height - m, fWidth - 2 * m - 2 * fSpacing, h);
        height += h + 2 * m;
        const QRect box(fCustomTextRect.right() + 1 - kBoxSize,
                        fCustomTextRect.top() + (fCustomTextRect.height() - kBoxSize) / 2, kBoxSize, kBoxSize);
        // The custom swatch is the square at the right end of that row, centred vertically and
        // shrunk by Margin + 1 on each side.
        fCustomColorRect = box.adjusted(m + 1, m + 1, -(m + 1), -(m + 1));
    } else {
        fCustomTextRect = fCustomColorRect = QRect();
    }
    fDefaultTextRect = hasDefault ? QRect(m + fSpacing, 2 * m, fWidth - 2 * m - 2 * fSpacing, h) : QRect();
    // Everything above fCompactHeight is the compact picker. The comb, grey row and slider lie
    // below it, down to fFullHeight.
    fCompactHeight = height;
    // the comb area below the compact part
    fColorCombRect = QRect(m + fSpacing, fCompactHeight, 2 * fRadius, 2 * fRadius);
    const int bwRight = Round(kCos30 * 17 * fCombSize / 2.0) + 6 * fCombSize;
    // The grey row starts four pixels above the comb's bottom edge and reaches 2 * fCombSize below
    // it.
    fBWCombRect = QRect(QPoint(fColorCombRect.left(), fColorCombRect.bottom() + 1 - 4),
                        QPoint(fColorCombRect.left() + bwRight - 1, fColorCombRect.bottom() + 2 * fCombSize));
    fSliderRect = QRect(QPoint(fColorCombRect.right() + 1, fColorCombRect.top() + fCombSize),
                        QPoint(fColorCombRect.right() + 20, fColorCombRect.bottom() - fCombSize));
    fFullHeight = fBWCombRect.bottom() + 1 + 2 * m;
    BuildCombs();
}

QRect TColorPaletteLogic::PickerRect() const
{
    if (!fHasDefault)
        return {};
    return QRect(fDefaultTextRect.right() + 1 - 20, fDefaultTextRect.top(), 20, fDefaultTextRect.height());
}

QRect TColorPaletteLogic::CellRect(int index) const
{
    if (index < 0 || index > LastCell())
        return {};
    const int top0 = fHasDefault ? fDefaultTextRect.bottom() + 1 : 2 * fMargin;
    int row, col, extra = 0;
    if (index < kNamedCount) {
        row = index / kColumnCount;
        col = index % kColumnCount;
    } else {
        // System cells continue the row count after the named rows, with an extra 3 * Margin gap
        // above them; the first system cell sits at row kRowCount, column 0.
        row = kRowCount + (index - kNamedCount) / kColumnCount;
        col = (index - kNamedCount) % kColumnCount;
        extra = 3 * fMargin;
    }
    return QRect(col * kBoxSize + fMargin + fSpacing, top0 + row * kBoxSize + extra, kBoxSize, kBoxSize);
}

int TColorPaletteLogic::SysSeparatorY() const
{
    const QRect first = CellRect(kNamedCount);
    // The separator sits in the middle of that gap, one pixel higher; with Margin 4 that is seven
    // pixels above the first system cell.
    return first.isValid() ? first.top() - 3 * fMargin / 2 - 1 : -1;
}

int TColorPaletteLogic::HitTest(QPoint p) const
{
    if (fHasCustom && fCustomTextRect.contains(p))
        return kCustomCell;
    if (fHasDefault && fDefaultTextRect.contains(p))
        return kDefaultCell;
    const QRect first = CellRect(0);
    if (p.x() < first.left() || p.x() >= first.left() + kColumnCount * kBoxSize || p.y() < first.top())
        return kNoCell;
    const int col = (p.x() - first.left()) / kBoxSize;
    int y = p.y() - first.top();
    int row = y / kBoxSize;
    if (row < kRowCount)
        return row * kColumnCount + col;
    if (!fShowSys)
        return kNoCell;
    y -= kRowCount * kBoxSize + 3 * fMargin;
    if (y < 0)
        return kNoCell; // the gap above the system colours
    row = y / kBoxSize;
    const int index = kNamedCount + row * kColumnCount + col;
    // Rows past the system rows and indices beyond LastCell() give no cell.
    return row < kSysRowCount && index <= LastCell() ? index : kNoCell;
}

void TColorPaletteLogic::SetCenterIntensity(double value)
{
    fCenterIntensity = std::clamp(value, 0.0, 1.0);
    BuildCombs();
}

void TColorPaletteLogic::BuildCombs()
{
    // corner colours: magenta, red, yellow, green, cyan, blue; 60 degrees apart from the right
    static const double kCorner[6][3] = {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}};
    const QPointF centre(fColorCombRect.left() + fRadius, fColorCombRect.top() + fRadius);
    const double reach = kCos30 * fRadius;
    const double c = fCenterIntensity;
    fColorCombs.clear();
    // Level K adds a ring of 6 * K combs after the centre one, so kLevels 3 would give 1 + 6 + 12
    // = 19 combs.
    fColorCombs.reserve(127);
    fColorCombs.push_back({centre, FloatColor(c, c, c)});
    for (int k = 1; k < kLevels; ++k) {
        // T is the ring's share of the way out (0 at the centre, 1 on the outer ring). It sets
        // both position and colour, which moves from the centre grey to the corner colours.
        const double t = double(k) / (kLevels - 1);
        QPointF pos[6];
        double col[6][3];
        for (int j = 0; j < 6; ++j) {
            const double angle = j * M_PI / 3;
            pos[j] = centre + QPointF(std::cos(angle), std::sin(angle)) * reach * t;
            for (int ch = 0; ch < 3; ++ch)
                col[j][ch] = c + (kCorner[j][ch] - c) * t;
        }
        for (int j = 0; j < 6; ++j) {
            const int n = (j + 1) % 6;
            // Each side of ring K holds K combs, from corner J up to but not including the next
            // corner, which starts the next side; so each corner appears once.
            for (int s = 0; s < k; ++s) {
                const double u = double(s) / k;
                fColorCombs.push_back({pos[j] + (pos[n] - pos[j]) * u,
                                       FloatColor(col[j][0] + (col[n][0] - col[j][0]) * u,
                                                  col[j][1] + (col[n][1] - col[j][1]) * u,
                                                  col[j][2] + (col[n][2] - col[j][2]) * u)});
            }
        }
    }
    // grey row: white, 15 greys, black
    const QPointF corner = fBWCombRect.topLeft();
    const int cs = fCombSize;
    // The greys alternate between two heights, Y0 for even K and Y1 for odd, every Step pixels,
    // forming a zig-zag; K 1 gives grey 225 and K 15 gives 15.
    const int step = Round(kCos30 * cs / 2.0);
    const int y0 = (cs / 4) * 3;
    const int y1 = y0 + Round((kSin30 + 1) * cs / 2.0);
    fBWCombs.clear();
    fBWCombs.push_back({corner + QPointF(cs, cs), RGB(255, 255, 255)});
    for (int k = 1; k <= 15; ++k) {
        const int g = 240 - 15 * k;
        fBWCombs.push_back({corner + QPointF(3 * cs + k * step, (k % 2 == 0) ? y0 : y1), RGB(g, g, g)});
    }
    fBWCombs.push_back({corner + QPointF(3 * cs + 16 * step + cs, cs), RGB(0, 0, 0)});
}

int TColorPaletteLogic::HitColorComb(QPointF p) const
{
    int best = -1;
    // Only combs closer than half a comb size can match, and the strict test keeps the earliest
    // index on a tie.
    double bestDist = fCombSize / 2.0;
    for (size_t i = 0; i < fColorCombs.size(); ++i) {
        const double d = std::hypot(p.x() - fColorCombs[i].pos.x(), p.y() - fColorCombs[i].pos.y());
        if (d < bestDist) {
            bestDist = d;
            best = int(i);
        }
    }
    return best;
}

int TColorPaletteLogic::HitBWComb(QPointF p) const
{
    int best = -1;
    double bestRel = 1.0;
    for (size_t i = 0; i < fBWCombs.size(); ++i) {
        const bool end = i == 0 || i + 1 == fBWCombs.size();
        // The white and black ends reach a full comb size, the greys half of one. Distances are
        // compared as fractions of that reach, and must be under 1.
        const double reach = end ? fCombSize : fCombSize / 2.0;
        const double d = std::hypot(p.x() - fBWCombs[i].pos.x(), p.y() - fBWCombs[i].pos.y()) / reach;
        if (d < bestRel) {
            bestRel = d;
            best = int(i);
        }
    }
    return best;
}

double TColorPaletteLogic::RampIntensity(int y) const
{
    const int top = fSliderRect.top(), bottom = fSliderRect.bottom();
    if (bottom <= top)
        return fCenterIntensity;
    // The top of the slider gives 1 and its bottom 0; e.g. top 10, bottom 110 and Y 35 give 0.75.
    // An empty slider keeps the current intensity.
    return std::clamp(1.0 - double(y - top) / double(bottom - top), 0.0, 1.0);
}

QPoint TColorPaletteLogic::RampMarker() const
{
    return QPoint(fSliderRect.left() + 11,
                  fSliderRect.top() + Round((1 - fCenterIntensity) * (fSliderRect.height() - 1)));
}

TColor TColorPaletteLogic::CustomIndexColor(int customIndex) const
{
    // Positive indices count the colour combs from 1, negative ones the grey combs from -1; 0 and
    // anything out of range give clNone.
    if (customIndex > 0 && customIndex <= int(fColorCombs.size()))
        return fColorCombs[size_t(customIndex - 1)].Color;
    if (customIndex < 0 && -customIndex <= int(fBWCombs.size()))
        return fBWCombs[size_t(-customIndex - 1)].Color;
    return clNone;
}

TColor TColorPaletteLogic::CellColor(int index)
{
    if (index >= 0 && index < kNamedCount)
        return kNamedColors[index].color;
    if (index >= kNamedCount && index < kNamedCount + kSysCount)
        return clSystemColor | TColor(index - kNamedCount);
    return clNone;
}

QString TColorPaletteLogic::CellHint(int index)
{
    if (index >= 0 && index < kNamedCount)
        return QString::fromLatin1(kNamedColors[index].name);
    if (index >= kNamedCount && index < kNamedCount + kSysCount)
        return QString::fromLatin1(kSysColorHints[index - kNamedCount]);
    return {};
}

TColorPaletteLogic::TSelection TColorPaletteLogic::SelectionForColor(TColor color) const
{
    // Exact kinds are checked first, then matches. System colours go by their index; plain RGB is
    // tried against the named colours, then the current RGB of shown system colours. Last come the
    // grey and colour combs, which need a custom row.
    if (color == clNone)
        return {};
    if (color == clDefault)
        return {fHasDefault ? kDefaultCell : kNoCell, 0};
    if (IsSystemColor(color)) {
        const int idx = int(color & 0xFF);
        if (fShowSys && idx < kSysCount)
            return {kNamedCount + idx, 0};
        return {};
    }
    const TColor rgb = color & 0xFFFFFF;
    for (int i = 0; i < kNamedCount; ++i)
        if (kNamedColors[i].color == rgb)
            return {i, 0};
    if (fShowSys)
        for (int i = 0; i < kSysCount; ++i)
            if (ColorToRGB(clSystemColor | TColor(i)) == rgb)
                return {kNamedCount + i, 0};
    if (!fHasCustom)
        return {};
    for (size_t i = 0; i < fBWCombs.size(); ++i)
        if (fBWCombs[i].Color == rgb)
            return {kCustomCell, -int(i) - 1};
    for (size_t i = 0; i < fColorCombs.size(); ++i)
        if (fColorCombs[i].Color == rgb)
            return {kCustomCell, int(i) + 1};
    return {};
}

int TColorPaletteLogic::MoveHover(int current, int key) const
{
    const int last = LastCell();
    // Cells wrap around. Leaving the last cell goes to the custom row, or else back to the start:
    // the default row if shown, else cell 0. Left and Up walk the same cycle backwards.
    const int fallbackFirst = fHasDefault ? kDefaultCell : 0;
    switch (key) {
    case Qt::Key_Right:
        if (current == kDefaultCell)
            return 0;
        if (current == kCustomCell)
            return fallbackFirst;
        if (current < 0)
            return 0;
        if (current >= last)
            return fHasCustom ? kCustomCell : fallbackFirst;
        return current + 1;
    case Qt::Key_Left:
        if (current == kDefaultCell)
            return fHasCustom ? kCustomCell : last;
        if (current == kCustomCell)
            return last;
        if (current <= 0)
            return fHasDefault ? kDefaultCell : (fHasCustom ? kCustomCell : last);
        return current - 1;
    case Qt::Key_Down: {
        if (current == kDefaultCell)
            return 0;
        if (current == kCustomCell)
            return fallbackFirst;
        if (current < 0)
            return 0;
        const int next = current + kColumnCount;
        if (next > last)
            return fHasCustom ? kCustomCell : fallbackFirst;
        return next;
    }
    case Qt::Key_Up: {
        if (current == kDefaultCell)
            return fHasCustom ? kCustomCell : last;
        if (current == kCustomCell)
            return last;
        if (current < 0)
            return 0;
        const int prev = current - kColumnCount;
        if (prev < 0)
            return fHasDefault ? kDefaultCell : (fHasCustom ? kCustomCell : last);
        return prev;
    }
    default:
        return current;
    }
}

QPoint TColorPaletteLogic::PlacePopup(const QRect& button, QSize popup, const QRect& screen)
{
    int x = button.left() - 1;
    int y = button.bottom() + 1;
    // The popup goes below the button unless it would pass the screen bottom. Then it is lifted to
    // end at that bottom, or placed above the button if that would cover the button's top; e.g.
    // screen bottom 767, height 200 and button 690..700 give Y 490.
    if (y + popup.height() > screen.bottom() + 1) {
        y = screen.bottom() + 1 - popup.height();
        if (y < button.top())
            y = button.top() - popup.height();
    }
    // X is first kept off the right screen edge, then off the left edge and off negative values,
    // so on a too-narrow screen the left edge wins.
    x = std::min(x, screen.right() + 1 - popup.width());
    x = std::max({x, screen.left(), 0});
    return QPoint(x, y);
}
