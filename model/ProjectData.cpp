/*
 * Paints one project row in one of three layouts with Qt. It also holds the font-type tables, the
 * cloud address list and the menu glyph pictures from the program's resources. The compact and
 * default layouts show a coloured 26-pixel strip with the play or pause icon, the picture or
 * default glyph, the name, and the total, which is never cut. The large layout shows a narrow
 * colour bar and the picture. It draws the name in bold with the total beneath it, followed by the
 * cloud mark, the description flags and the attributes. The menu glyph appears in the large layout
 * only when the row is hot. Each flag records where it was drawn, relative to the row, so callers
 * can hit-test it later.
 */
#include "model/ProjectData.h"

#include "controls/paint/DPIScaling.h"
#include "controls/paint/IconsUnit.h"
#include "model/Projects.h"
#include "platform/FontSubstitution.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <mutex>

// An index into FontNames and LightFontNames.
TZtavFontType CurrentFontType = ftSegoe;

// Indexed by TZtavFontType. The two "Default" types name the regular family in both tables, so
// they have no light variant.
const char* const FontNames[6] = {"Segoe UI", "Calibri", "Calibri", "Arial", "Arial", "Times New Roman"};
const char* const LightFontNames[6] = {"Segoe UI Light", "Calibri Light", "Calibri", "Arial Light", "Arial",
                                       "Times New Roman"};

QStringList& CloudURLs()
{
    // Empty until callers fill it; the same list is shared by every caller.
    static QStringList urls;
    return urls;
}

QImage MenuGlyph(const QString& Name)
{
    static std::once_flag once;
    // The resource must be registered before any ":/menu/" path resolves. call_once registers it a
    // single time, even across threads.
    std::call_once(once, [] { Q_INIT_RESOURCE(ProjectPictures); });
    if (Name != u"HAMBURGER1" && Name != u"HAMBURGER2" && Name != u"HAMBURGERW")
        return QImage();
    return QImage(QStringLiteral(":/menu/") + Name);
}

namespace {

const TColor kNameColor = 0x3D3D4D;
const TColor kSecondLineColor = 0x7070A7;
// The point size used for both the text font and the icon font.
const int kFontSize = 10;

// The classic rectangle from its four edges (right and bottom not included).
QRect RectLTRB(int l, int t, int r, int b)
{
    // Example: RectLTRB(10, 20, 30, 25) gives QRect(10, 20, 20, 5).
    return QRect(l, t, r - l, b - t);
}

QFont TextFont(bool bold)
{
    InstallFontSubstitutions();
    // Calibri is requested whatever CurrentFontType says.
    QFont font(QStringLiteral("Calibri"));
    font.setPointSize(kFontSize);
    font.setBold(bold);
    return font;
}

QFont IconFont()
{
    QFont font(QStringLiteral("FontAwesome"));
    font.setPointSize(kFontSize);
    return font;
}

// Text with its top-left corner at (x, y).
void TextOut(QPainter& canvas, int x, int y, const QString& text)
{
    // drawText with a point expects the baseline, so the ascent is added to y. Example: y 10 with
    // ascent 13 draws at baseline 23.
    canvas.drawText(QPoint(x, y + canvas.fontMetrics().ascent()), text);
}

// Single line, cut with an ellipsis at the end, top-left aligned and clipped to the rectangle.
void DrawEllipsisText(QPainter& canvas, const QRect& rect, const QString& text)
{
    // An empty or inverted rectangle draws nothing and is never given to elidedText.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    const QString shown = canvas.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    canvas.save();
    // The clip keeps glyphs of a line taller than the rectangle inside it; save and restore scope
    // the clip to this call.
    canvas.setClipRect(rect, Qt::IntersectClip);
    canvas.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
    canvas.restore();
}

// The icon font lacks some newer glyphs; such a flag shows the plain flag.
QString FlagGlyph(const QFont& iconFont, char32_t flag)
{
    // The raw font is cached across calls and rebuilt only when the icon font family changes.
    static QRawFont raw;
    static QString family;
    if (family != iconFont.family()) {
        raw = QRawFont::fromFont(iconFont);
        family = iconFont.family();
    }
    // An invalid raw font also falls back to DefaultFlagGlyph.
    const char32_t glyph = raw.isValid() && raw.supportsCharacter(uint(flag)) ? flag : DefaultFlagGlyph;
    return QString::fromUcs4(&glyph, 1);
}

// The menu glyph centred in the last 26-pixel column of the row; Top gives its y from its height.
template <typename TopFromHeight>
void DrawMenuGlyph(QPainter& canvas, const QString& name, int right, TopFromHeight top)
{
    // The height of HAMBURGER1 sets x for every glyph, so the three pictures line up. Example at
    // 100 % scaling with h 16: x = right - 21 - 1 = right - 22.
    const int h = MenuGlyph(QStringLiteral("HAMBURGER1")).height();
    canvas.drawImage(right - (h + ScaleDPI(26)) / 2 - 1, top(h), MenuGlyph(name));
}

}  // namespace

void TProjectData::DrawZTAVIcon(QPainter& aCanvas, int Left, int Top, int Size, TColor Color)
{
    const QColor color = ColorToQColor(ColorToRGB(Color));
    // Example with Size 16: a 16×8 bar at the top and an 8×16 bar at the left, overlapping in the
    // corner.
    aCanvas.fillRect(RectLTRB(Left, Top, Left + Size, Top + Size / 2), color);
    aCanvas.fillRect(RectLTRB(Left, Top, Left + Size / 2, Top + Size), color);
}

void TProjectData::Draw(QPainter& aCanvas, const QRect& aRect, TZtavLayout aLayout, TAeroButtonState aState,
                        TColor aBackGround)
{
    // The enum is only forward-declared here, so its states are compared by ordinal.
    const int kNormal = 0, kHot = 1, kPressed = 2;  // TAeroButtonState ordinals
    const int state = int(aState);

    aCanvas.save();
    const QFont regular = TextFont(false);
    const QFont bold = TextFont(true);
    aCanvas.setFont(regular);
    // The large picture is used only in the two-line layout. Without a picture, iconSize takes the
    // size DrawZTAVIcon is given below: 32 or 16.
    const QImage* picture = GetImage(aLayout == ptlNone);
    const QImage pic = picture ? *picture : QImage();
    const int iconSize = !pic.isNull() ? pic.width() : (aLayout == ptlNone ? 32 : 16);
    const QString playGlyph = Active() ? QStringLiteral("PauseButton") : QStringLiteral("PlayButton");
    // This is the height of the regular font. The non-cloud large layout measures it again with
    // the bold font.
    int lineHeight = aCanvas.fontMetrics().height();
    const TColor projectColor = ColorToRGB(Color());
    const QColor projectQColor = ColorToQColor(projectColor);
    const int L = aRect.left(), T = aRect.top();
    // R and B are exclusive edges, as RectLTRB expects.
    const int R = aRect.left() + aRect.width(), B = aRect.top() + aRect.height();
    const auto s = [](int pixels) { return ScaleDPI(pixels); };

    aCanvas.fillRect(aRect, ColorToQColor(ColorToRGB(aBackGround)));

    if (aLayout != ptlNone) {
        aCanvas.fillRect(RectLTRB(L, T, L + s(26), B), projectQColor);

        // The icon is always enabled in the compact layout; in the default layout it is enabled
        // only in the normal state.
        const bool enabled = aLayout == ptlCompact || state == kNormal;
        // The 16-pixel icon is centred in the strip across and in the row down.
        GetIconListLibrary()->Draw(aCanvas, L + (s(26) - 16) / 2, (T + B - 16) / 2, enabled, ic16, playGlyph);

        // The picture is centred within the first 26 scaled pixels of height, not within the whole
        // row.
        const int picX = L + s(30), picY = T + (s(26) - iconSize) / 2;
        if (!pic.isNull())
            aCanvas.drawImage(picX, picY, pic);
        else
            DrawZTAVIcon(aCanvas, picX, picY, 16, projectColor);

        // The total is never cut (a four-digit hour count included): when it is wider than its
        // column it takes the room it needs from the name, which ends where the total begins.
        const QString total = GetTotalTimeStr(aLayout);
        const int totalRight = aLayout == ptlDefault ? R - s(21) : R - s(26);
        // The exact width, rounded up and measured on the painter's device, keeps the total from
        // being elided in its own rectangle.
        const int totalWidth = int(std::ceil(QFontMetricsF(regular, aCanvas.device()).horizontalAdvance(total)));
        // Example at 100 % in the default layout with R 300: totalRight is 279 and the column
        // starts at 220. A total 70 pixels wide needs 209, so the total starts at 209 and so does
        // the end of the name.
        const int totalLeft = std::min(aLayout == ptlDefault ? R - s(80) : R - s(40), totalRight - totalWidth);
        const int textBottom = T + s(5) + lineHeight;
        aCanvas.setPen(ColorToQColor(kNameColor));
        aCanvas.setFont(bold);
        // If the total pushes totalLeft left of the name's start, the rectangle is empty and no
        // name is drawn.
        DrawEllipsisText(aCanvas, RectLTRB(L + s(34) + iconSize, T + s(5), totalLeft, textBottom), Name());

        aCanvas.setFont(regular);
        DrawEllipsisText(aCanvas, RectLTRB(totalLeft, T + s(5), totalRight, textBottom), total);

        QString menu = QStringLiteral("HAMBURGER1");
        // The compact layout always uses HAMBURGER1.
        if (aLayout == ptlDefault)
            menu = state == kHot || state == kPressed ? QStringLiteral("HAMBURGER2") : QStringLiteral("HAMBURGERW");
        DrawMenuGlyph(aCanvas, menu, R, [&](int h) { return T + (s(26) - h) / 2; });
        // The painter state is restored on this early return as well.
        aCanvas.restore();
        return;
    }

    // The large two-line layout.
    aCanvas.fillRect(RectLTRB(L, T, L + 10, B), projectQColor);

    // The picture is centred over the full row height.
    const int picX = L + s(16), picY = T + (aRect.height() - iconSize) / 2;
    if (!pic.isNull())
        aCanvas.drawImage(picX, picY, pic);
    else
        DrawZTAVIcon(aCanvas, picX, picY, 32, projectColor);

    // The row's light colour darkens while the project runs or is chosen; the dark texts stay
    // readable on it.
    const TColor background = ColorToRGB(aBackGround);
    const auto readable = [background](TColor Text) {
        // Black contrasting more than white means the background is light. Then the text is
        // adjusted to reach TextContrast; on a dark background it stays as given.
        const bool light = ContrastRatio(clBlack, background) > ContrastRatio(clWhite, background);
        return light ? ReadableTextColor(Text, background, TextContrast) : Text;
    };
    aCanvas.setPen(ColorToQColor(readable(kSecondLineColor)));
    // The total sits on the second line, 23 scaled pixels below the top.
    TextOut(aCanvas, L + s(22) + iconSize, T + s(23), GetTotalTimeStr(ptlNone));

    aCanvas.setFont(bold);
    aCanvas.setPen(ColorToQColor(readable(Archived() ? clGray : kNameColor)));

    const TProjectFlagList* flags = GetFlags();
    // Without a flag list, no room is reserved for flags.
    const int flagCount = flags ? flags->Count() : 0;
    QString attr = GetAttrText();
    // Example: a 12-character attribute text shows as its first 8 characters and three dots.
    if (attr.size() > 10)
        attr = attr.left(8) + QStringLiteral("...");

    const bool cloud = Cloud();
    QRect nameRect;
    if (cloud) {
        // A cloud project reserves one line height for the cloud mark, and also the width of "* "
        // when CloudEmpty holds.
        int right = R - s(10) - s(26) - lineHeight;
        if (CloudEmpty())
            right -= aCanvas.fontMetrics().horizontalAdvance(QStringLiteral("* "));
        nameRect = RectLTRB(L + s(22) + iconSize, T + 5, right, T + s(4) + lineHeight);
    } else {
        nameRect = RectLTRB(L + s(22) + iconSize, T + s(5), R - s(10) - s(26), T + s(6) + lineHeight);
    }
    // Each flag takes one line height of room; the attribute text takes its width plus a third of
    // a line.
    nameRect.setRight(nameRect.right() - flagCount * lineHeight);
    if (!attr.isEmpty())
        nameRect.setRight(nameRect.right() - QFontMetrics(regular).horizontalAdvance(attr) - lineHeight / 3);
    // The rectangle ends where the (possibly shortened) name ends.
    const QString shownName = aCanvas.fontMetrics().elidedText(Name(), Qt::ElideRight, std::max(0, nameRect.width()));
    // Rounded up: a name whose exact width lies above its rounded one would be cut again.
    const int shownWidth = int(std::ceil(QFontMetricsF(aCanvas.font()).horizontalAdvance(shownName)));
    nameRect.setWidth(std::min(nameRect.width(), shownWidth));
    DrawEllipsisText(aCanvas, nameRect, Name());
    // This exclusive right edge is where the marks after the name begin.
    const int nameRight = nameRect.left() + nameRect.width();
    const int nameTop = nameRect.top(), nameBottom = nameRect.top() + nameRect.height();

    // The current font is bold here, so non-cloud rows space their marks by the bold line height;
    // cloud rows keep the regular one.
    if (!cloud)
        lineHeight = aCanvas.fontMetrics().height();
    int x = nameRight + lineHeight / 3;

    const QFont iconFont = IconFont();
    if (cloud) {
        aCanvas.setFont(iconFont);
        aCanvas.setPen(ColorToQColor(clGray));
        // The cloud mark is drawn in gray.
        TextOut(aCanvas, x, nameTop + 3, QString::fromUcs4(&CloudGlyph, 1));
        x += lineHeight;
        if (CloudEmpty()) {
            aCanvas.setFont(regular);
            // The star sits three scaled pixels above the name's top, in the regular font.
            TextOut(aCanvas, x, nameTop - s(3), QStringLiteral("*"));
            x += aCanvas.fontMetrics().horizontalAdvance(QStringLiteral("*"));
        }
        x += lineHeight / 3;
    }

    if (flags) {
        aCanvas.setFont(iconFont);
        for (TProjectFlag* flag : *flags) {
            // clNone means the flag takes the project colour.
            const TColor color = flag->Color() == clNone ? projectColor : ColorToRGB(flag->Color());
            aCanvas.setPen(ColorToQColor(color));
            TextOut(aCanvas, x, nameTop + 3, FlagGlyph(iconFont, flag->Flag()));
            // Row-relative coordinates: L and T are subtracted, so the rectangle holds wherever
            // the row is painted. It is one line height wide and ends at the name's bottom.
            flag->SetFlagRect(RectLTRB(x - L, nameTop - T + 3, x + lineHeight - L, nameBottom - T));
            x += lineHeight;
        }
    }

    if (!attr.isEmpty()) {
        aCanvas.setFont(regular);
        aCanvas.setPen(ColorToQColor(clGray));
        // The attribute text comes after the cloud mark and the flags, in gray.
        TextOut(aCanvas, x, nameTop + 2, attr);
    }

    // The large layout shows the menu glyph only while hot, centred over the whole row.
    if (state == kHot)
        DrawMenuGlyph(aCanvas, QStringLiteral("HAMBURGER1"), R, [&](int h) { return (T + B - h) / 2; });
    aCanvas.restore();
}
