#pragma once

#include <QColor>
#include <QString>

// A colour value written $00BBGGRR: blue, green and red from the high to the low byte.
// Values with the high byte $FF name a system colour (the low byte is its index) that is
// resolved from the application's palette; clNone and clDefault are markers, not colours.
using TColor = quint32;

constexpr TColor RGB(int r, int g, int b)
{
    return (static_cast<TColor>(b & 0xFF) << 16) | (static_cast<TColor>(g & 0xFF) << 8)
        | static_cast<TColor>(r & 0xFF);
}
constexpr int GetRValue(TColor c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(TColor c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(TColor c) { return static_cast<int>((c >> 16) & 0xFF); }

constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colour indices (the low byte of a system colour).
enum TSystemColorIndex : int {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28,
    COLOR_MENUHILIGHT = 29,
    COLOR_MENUBAR = 30,
};

constexpr TColor clScrollBar = clSystemColor | COLOR_SCROLLBAR;
constexpr TColor clBackground = clSystemColor | COLOR_BACKGROUND;
constexpr TColor clActiveCaption = clSystemColor | COLOR_ACTIVECAPTION;
constexpr TColor clInactiveCaption = clSystemColor | COLOR_INACTIVECAPTION;
constexpr TColor clMenu = clSystemColor | COLOR_MENU;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clWindowFrame = clSystemColor | COLOR_WINDOWFRAME;
constexpr TColor clMenuText = clSystemColor | COLOR_MENUTEXT;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clCaptionText = clSystemColor | COLOR_CAPTIONTEXT;
constexpr TColor clActiveBorder = clSystemColor | COLOR_ACTIVEBORDER;
constexpr TColor clInactiveBorder = clSystemColor | COLOR_INACTIVEBORDER;
constexpr TColor clAppWorkSpace = clSystemColor | COLOR_APPWORKSPACE;
constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
constexpr TColor clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT;
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;
constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
constexpr TColor clInactiveCaptionText = clSystemColor | COLOR_INACTIVECAPTIONTEXT;
constexpr TColor clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;
constexpr TColor cl3DDkShadow = clSystemColor | COLOR_3DDKSHADOW;
constexpr TColor cl3DLight = clSystemColor | COLOR_3DLIGHT;
constexpr TColor clInfoText = clSystemColor | COLOR_INFOTEXT;
constexpr TColor clInfoBk = clSystemColor | COLOR_INFOBK;
constexpr TColor clHotLight = clSystemColor | COLOR_HOTLIGHT;
constexpr TColor clGradientActiveCaption = clSystemColor | COLOR_GRADIENTACTIVECAPTION;
constexpr TColor clGradientInactiveCaption = clSystemColor | COLOR_GRADIENTINACTIVECAPTION;
constexpr TColor clMenuHighlight = clSystemColor | COLOR_MENUHILIGHT;
constexpr TColor clMenuBar = clSystemColor | COLOR_MENUBAR;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = clSilver;
constexpr TColor clDkGray = clGray;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;

// True for the $FF.. system colour values.
constexpr bool IsSystemColor(TColor c) { return (c & 0xFF000000) == clSystemColor; }

// The RGB value of a system colour from the application's palette (black for unused indices).
TColor SystemColorToRGB(int index);
// System colours resolved to $00BBGGRR; every other value (clNone and clDefault included) is
// returned unchanged.
TColor ColorToRGB(TColor color);

// To and from QColor. clNone is a fully transparent colour, clDefault an invalid QColor; a
// QColor with alpha 0 gives clNone and an invalid one clDefault. Alpha is otherwise dropped.
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor& color);

// Names of the colour constants ("clBtnFace"), compared without regard to case.
bool IdentToColor(const QString& ident, TColor& color);
bool ColorToIdent(TColor color, QString& ident);
// The name when there is one, else "$00BBGGRR"-style hexadecimal with eight digits.
QString ColorToString(TColor color);
// A name, "$" hexadecimal or a decimal number; raises EConvertError for anything else.
TColor StringToColor(const QString& text);

// The HLS model on the 0..240 scale (hue, luminance and saturation each 0..240; the hue of a
// grey is 160). Inputs outside the scale are clamped.
constexpr int HLSMAX = 240;
void ColorRGBToHLS(TColor rgb, int& hue, int& luminance, int& saturation);
TColor ColorHLSToRGB(int hue, int luminance, int saturation);

// Luminance arithmetic of owner-drawn lists and grids; system colours are resolved first and
// the shifted or given luminance is clamped to 0..HLSMAX, so light colours never wrap to dark.
TColor ChangeLuminance(TColor color, int delta);
TColor SetLuminance(TColor color, int luminance);
// clBlack when the colour's luminance is above 127, else clWhite.
TColor ContrastTextColor(TColor color);

// Contrast between two colours as the accessibility guidelines measure it: (L1 + 0.05) / (L2 + 0.05)
// of their relative luminances, 1 for equal colours up to 21 for black on white.
double ContrastRatio(TColor a, TColor b);
// Text moved toward black (on a light background) or white (on a dark one) just far enough to reach
// MinRatio against Background; a colour that reaches it already comes back unchanged (resolved).
TColor ReadableTextColor(TColor Text, TColor Background, double MinRatio);
// Minimum contrasts: text that carries information, and text of disabled controls.
constexpr double TextContrast = 4.5;
constexpr double DisabledTextContrast = 3.0;

class QPalette;
// Disabled text roles of a palette made readable against their disabled backgrounds.
void MakeDisabledTextReadable(QPalette& Palette);
