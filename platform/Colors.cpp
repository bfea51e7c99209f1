/*
 * Converts TColor values to and from Qt colours, identifier names and strings, and does colour
 * arithmetic. A system colour is resolved through the application palette, using a table from
 * system index to palette group and role; grey text is then pushed toward readable contrast. HLS
 * conversion uses integer arithmetic on a 0..HLSMAX scale, rounding to nearest. The luminance
 * helpers convert to HLS and back. Contrast uses sRGB relative luminance and the (lighter + 0.05)
 * / (darker + 0.05) ratio of WCAG. ReadableTextColor builds on that ratio to fix system grey text
 * and disabled palette text.
 */
#include "platform/Colors.h"

#include "platform/core/Exception.h"
#include "platform/core/NumberText.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// The palette group and role that one system colour index is read from.
struct SystemRole
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// What each system colour means in Qt's palette terms.
SystemRole RoleOf(int index, bool& known)
{
    known = true;
    switch (index) {
    // Several indexes share one role: COLOR_BACKGROUND, COLOR_WINDOWFRAME and COLOR_BTNSHADOW all
    // read Dark from the Active group.
    case COLOR_SCROLLBAR: return {QPalette::Active, QPalette::Button};
    case COLOR_BACKGROUND: return {QPalette::Active, QPalette::Dark};
    case COLOR_ACTIVECAPTION: return {QPalette::Active, QPalette::Highlight};
    case COLOR_INACTIVECAPTION: return {QPalette::Inactive, QPalette::Highlight};
    case COLOR_MENU: return {QPalette::Active, QPalette::Window};
    case COLOR_WINDOW: return {QPalette::Active, QPalette::Base};
    case COLOR_WINDOWFRAME: return {QPalette::Active, QPalette::Dark};
    case COLOR_MENUTEXT: return {QPalette::Active, QPalette::WindowText};
    case COLOR_WINDOWTEXT: return {QPalette::Active, QPalette::Text};
    case COLOR_CAPTIONTEXT: return {QPalette::Active, QPalette::HighlightedText};
    case COLOR_ACTIVEBORDER: return {QPalette::Active, QPalette::Window};
    case COLOR_INACTIVEBORDER: return {QPalette::Inactive, QPalette::Window};
    case COLOR_APPWORKSPACE: return {QPalette::Active, QPalette::Mid};
    case COLOR_HIGHLIGHT: return {QPalette::Active, QPalette::Highlight};
    case COLOR_HIGHLIGHTTEXT: return {QPalette::Active, QPalette::HighlightedText};
    case COLOR_BTNFACE: return {QPalette::Active, QPalette::Button};
    case COLOR_BTNSHADOW: return {QPalette::Active, QPalette::Dark};
    case COLOR_GRAYTEXT: return {QPalette::Disabled, QPalette::Text};
    case COLOR_BTNTEXT: return {QPalette::Active, QPalette::ButtonText};
    case COLOR_INACTIVECAPTIONTEXT: return {QPalette::Inactive, QPalette::HighlightedText};
    case COLOR_BTNHIGHLIGHT: return {QPalette::Active, QPalette::Light};
    case COLOR_3DDKSHADOW: return {QPalette::Active, QPalette::Shadow};
    case COLOR_3DLIGHT: return {QPalette::Active, QPalette::Midlight};
    case COLOR_INFOTEXT: return {QPalette::Active, QPalette::ToolTipText};
    case COLOR_INFOBK: return {QPalette::Active, QPalette::ToolTipBase};
    case COLOR_HOTLIGHT: return {QPalette::Active, QPalette::Link};
    case COLOR_GRADIENTACTIVECAPTION: return {QPalette::Active, QPalette::Highlight};
    case COLOR_GRADIENTINACTIVECAPTION: return {QPalette::Inactive, QPalette::Highlight};
    case COLOR_MENUHILIGHT: return {QPalette::Active, QPalette::Highlight};
    case COLOR_MENUBAR: return {QPalette::Active, QPalette::Window};
    // The role returned with known false is never read; SystemColorToRGB returns clBlack before
    // using it.
    default: known = false; return {QPalette::Active, QPalette::Window};
    }
}

struct ColorName
{
    TColor color;
    const char* name;
};

// Searched linearly in both directions. ColorToIdent takes the first entry whose value matches, so
// for equal values the earlier name wins.
const ColorName kColorNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"}, {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"}, {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"}, {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"}, {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"}, {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"}, {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"}, {clMenuBar, "clMenuBar"},
    {clNone, "clNone"}, {clDefault, "clDefault"},
};

constexpr int RGBMAX = 255;
// The hue given to greys, which have no saturation; ColorHLSToRGB ignores the hue when saturation
// is 0.
constexpr int HLSUndefinedHue = HLSMAX * 2 / 3;

// Gives one channel from the hue. It wraps the hue once into range, then rises from n1 to n2 over
// the first sixth, stays at n2 until half, falls back over the sixth before two thirds, and is n1
// after that. Adding HLSMAX / 12 rounds each ramp division to nearest.
int HueToRGB(int n1, int n2, int hue)
{
    if (hue < 0)
        hue += HLSMAX;
    if (hue > HLSMAX)
        hue -= HLSMAX;
    if (hue < HLSMAX / 6)
        return n1 + (((n2 - n1) * hue + HLSMAX / 12) / (HLSMAX / 6));
    if (hue < HLSMAX / 2)
        return n2;
    if (hue < HLSMAX * 2 / 3)
        return n1 + (((n2 - n1) * (HLSMAX * 2 / 3 - hue) + HLSMAX / 12) / (HLSMAX / 6));
    return n1;
}

// Scales 0..HLSMAX to 0..255, rounding half up, and clamps the result.
int ToRGBByte(int value)
{
    return std::clamp((value * RGBMAX + HLSMAX / 2) / HLSMAX, 0, RGBMAX);
}

} // namespace

// Without a QGuiApplication, a default QPalette is used. The top byte is masked off. For grey
// text, each pass against Base, Window and Button starts from the previous result, so the colour
// is only changed where it falls short of TextContrast on that background.
TColor SystemColorToRGB(int index)
{
    bool known = false;
    const SystemRole r = RoleOf(index, known);
    if (!known)
        return clBlack;
    const QPalette palette = qGuiApp ? QGuiApplication::palette() : QPalette();
    const TColor rgb = QColorToColor(palette.color(r.group, r.role)) & 0xFFFFFF;
    if (index != COLOR_GRAYTEXT)
        return rgb;
    // Grey text carries information (totals, notes); desktop palettes make it much lighter than
    // the system this colour comes from, so it is kept readable on every plain background.
    TColor grey = rgb;
    for (const QPalette::ColorRole background : {QPalette::Base, QPalette::Window, QPalette::Button})
        grey = ReadableTextColor(grey, QColorToColor(palette.color(QPalette::Active, background)) & 0xFFFFFF,
                                 TextContrast);
    return grey;
}

// A system colour carries its index in the low byte; every other colour is returned unchanged.
TColor ColorToRGB(TColor color)
{
    if (IsSystemColor(color))
        return SystemColorToRGB(static_cast<int>(color & 0xFF));
    return color;
}

// clNone maps to a fully transparent QColor and clDefault to an invalid one; QColorToColor maps
// both back.
QColor ColorToQColor(TColor color)
{
    if (color == clNone)
        return QColor(0, 0, 0, 0);
    if (color == clDefault)
        return QColor();
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Only alpha 0 is kept: a half-transparent colour comes back opaque.
TColor QColorToColor(const QColor& color)
{
    if (!color.isValid())
        return clDefault;
    if (color.alpha() == 0)
        return clNone;
    const QRgb rgb = color.rgb();
    return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

// Matched ignoring case and without trimming; StringToColor trims before calling it.
bool IdentToColor(const QString& ident, TColor& color)
{
    for (const ColorName& n : kColorNames) {
        if (ident.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            color = n.color;
            return true;
        }
    }
    return false;
}

bool ColorToIdent(TColor color, QString& ident)
{
    for (const ColorName& n : kColorNames) {
        if (n.color == color) {
            ident = QLatin1String(n.name);
            return true;
        }
    }
    return false;
}

QString ColorToString(TColor color)
{
    QString ident;
    if (ColorToIdent(color, ident))
        return ident;
    return QLatin1Char('$') + IntToHex(color, 8);
}

// Names are tried first. Then integer text is accepted from the qint32 minimum up to the quint32
// maximum, so a value may be written in its signed or unsigned form. Anything else raises
// EConvertError.
TColor StringToColor(const QString& text)
{
    TColor color = 0;
    if (IdentToColor(text.trimmed(), color))
        return color;
    qint64 value = 0;
    if (TryStrToInt64(text, value) && value >= std::numeric_limits<qint32>::min()
        && value <= std::numeric_limits<quint32>::max())
        return static_cast<TColor>(value);
    throw EConvertError(QStringLiteral("'") + text + QStringLiteral("' is not a valid color"));
}

// Luminance is the rounded, scaled mean of the largest and smallest channel. A grey gets
// saturation 0 and HLSUndefinedHue. The hue starts from the sector of the largest channel, with
// red tested first. For pure red, gDelta equals bDelta, so the hue is 0. For pure green it is
// HLSMAX / 3, and for yellow (255,255,0) the red branch gives HLSMAX / 6.
void ColorRGBToHLS(TColor rgb, int& hue, int& luminance, int& saturation)
{
    const int r = GetRValue(rgb);
    const int g = GetGValue(rgb);
    const int b = GetBValue(rgb);
    const int cMax = std::max({r, g, b});
    const int cMin = std::min({r, g, b});
    luminance = ((cMax + cMin) * HLSMAX + RGBMAX) / (2 * RGBMAX);
    if (cMax == cMin) {
        saturation = 0;
        hue = HLSUndefinedHue;
        return;
    }
    const int span = cMax - cMin;
    const int sum = cMax + cMin;
    if (luminance <= HLSMAX / 2)
        saturation = (span * HLSMAX + sum / 2) / sum;
    else
        saturation = (span * HLSMAX + (2 * RGBMAX - sum) / 2) / (2 * RGBMAX - sum);
    saturation = std::min(saturation, HLSMAX);
    const int rDelta = ((cMax - r) * (HLSMAX / 6) + span / 2) / span;
    const int gDelta = ((cMax - g) * (HLSMAX / 6) + span / 2) / span;
    const int bDelta = ((cMax - b) * (HLSMAX / 6) + span / 2) / span;
    if (r == cMax)
        hue = bDelta - gDelta;
    else if (g == cMax)
        hue = HLSMAX / 3 + rDelta - bDelta;
    else
        hue = 2 * HLSMAX / 3 + gDelta - rDelta;
    if (hue < 0)
        hue += HLSMAX;
    if (hue >= HLSMAX)
        hue -= HLSMAX;
}

// The inputs are clamped first. magic2 is the high channel level and magic1 = 2·L − magic2 the low
// one. Red samples the hue one third ahead and blue one third behind, and HueToRGB wraps both.
TColor ColorHLSToRGB(int hue, int luminance, int saturation)
{
    hue = std::clamp(hue, 0, HLSMAX);
    luminance = std::clamp(luminance, 0, HLSMAX);
    saturation = std::clamp(saturation, 0, HLSMAX);
    if (saturation == 0) {
        const int v = ToRGBByte(luminance);
        return RGB(v, v, v);
    }
    int magic2 = 0;
    if (luminance <= HLSMAX / 2)
        magic2 = (luminance * (HLSMAX + saturation) + HLSMAX / 2) / HLSMAX;
    else
        magic2 = luminance + saturation - (luminance * saturation + HLSMAX / 2) / HLSMAX;
    const int magic1 = 2 * luminance - magic2;
    const int r = ToRGBByte(HueToRGB(magic1, magic2, hue + HLSMAX / 3));
    const int g = ToRGBByte(HueToRGB(magic1, magic2, hue));
    const int b = ToRGBByte(HueToRGB(magic1, magic2, hue - HLSMAX / 3));
    return RGB(r, g, b);
}

// Works on the resolved RGB, so a system colour gives a plain RGB result. The new luminance is
// clamped on the HLS scale before converting back.
TColor ChangeLuminance(TColor color, int delta)
{
    int h = 0, l = 0, s = 0;
    ColorRGBToHLS(ColorToRGB(color), h, l, s);
    // Clamped on the scale itself: a light colour plus a positive offset stays light.
    return ColorHLSToRGB(h, std::clamp(l + delta, 0, HLSMAX), s);
}

TColor SetLuminance(TColor color, int luminance)
{
    int h = 0, l = 0, s = 0;
    ColorRGBToHLS(ColorToRGB(color), h, l, s);
    return ColorHLSToRGB(h, std::clamp(luminance, 0, HLSMAX), s);
}

// Black when the HLS luminance is above 127, white otherwise.
TColor ContrastTextColor(TColor color)
{
    int h = 0, l = 0, s = 0;
    ColorRGBToHLS(ColorToRGB(color), h, l, s);
    return l > 127 ? clBlack : clWhite;
}

namespace {

// Linearises each sRGB channel and weights them, giving 0 for black and 1 for white.
double RelativeLuminance(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    auto channel = [](int v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(rgb)) + 0.7152 * channel(GetGValue(rgb)) + 0.0722 * channel(GetBValue(rgb));
}

}  // namespace

// Symmetric in a and b: equal colours give 1, and black against white gives 1.05 / 0.05 = 21.
double ContrastRatio(TColor a, TColor b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// clNone and clDefault on either side return Text unchanged. A colour that already passes is
// returned as resolved RGB. Otherwise each channel is mixed toward the end that contrasts more, in
// steps of 1/64, and the first mix that passes is kept. At step 32, a channel of 100 darkens to
// 100 − 100·32/64 = 50. Step 64 reaches pure black or white, which is also the result when no step
// passes.
TColor ReadableTextColor(TColor Text, TColor Background, double MinRatio)
{
    const TColor text = ColorToRGB(Text);
    const TColor back = ColorToRGB(Background);
    if (Text == clNone || Text == clDefault || Background == clNone || Background == clDefault)
        return Text;
    if (ContrastRatio(text, back) >= MinRatio)
        return text;
    // Toward whichever end gives more room: black reaches 21:1 on white, white on black.
    const bool darken = ContrastRatio(clBlack, back) >= ContrastRatio(clWhite, back);
    const int target = darken ? 0 : 255;
    TColor best = darken ? clBlack : clWhite;
    for (int step = 1; step <= 64; ++step) {
        auto mix = [&](int v) { return v + (target - v) * step / 64; };
        const TColor c = RGB(mix(GetRValue(text)), mix(GetGValue(text)), mix(GetBValue(text)));
        if (ContrastRatio(c, back) >= MinRatio) {
            best = c;
            break;
        }
    }
    return best;
}

// Only the Disabled group changes: each text role is made readable on its matching background at
// DisabledTextContrast, and clNone or clDefault text is written back as it was.
void MakeDisabledTextReadable(QPalette& Palette)
{
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::Text, QPalette::Base},
        {QPalette::WindowText, QPalette::Window},
        {QPalette::ButtonText, QPalette::Button},
    };
    for (const auto& [text, background] : pairs) {
        const TColor t = QColorToColor(Palette.color(QPalette::Disabled, text));
        const TColor b = QColorToColor(Palette.color(QPalette::Disabled, background));
        Palette.setColor(QPalette::Disabled, text, ColorToQColor(ReadableTextColor(t, b, DisabledTextContrast)));
    }
}
