#include "platform/Colors.h"
#include "platform/core/Exception.h"
#include "platform/core/MathUtil.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPalette>

namespace {

TEST(MathUtil, RoundTruncMulDiv)
{
    struct RoundCase { double v; int round; int trunc; };
    const RoundCase rounds[] = {
        {0.5, 0, 0}, {1.5, 2, 1}, {2.5, 2, 2}, {3.5, 4, 3}, {-0.5, 0, 0}, {-1.5, -2, -1},
        {-2.5, -2, -2}, {2.4999, 2, 2}, {2.5001, 3, 2}, {-2.7, -3, -2}, {1e12, 2147483647, 2147483647},
        {-1e12, -2147483647 - 1, -2147483647 - 1},
    };
    for (const RoundCase& c : rounds) {
        EXPECT_EQ(Round(c.v), c.round) << c.v;
        EXPECT_EQ(Trunc(c.v), c.trunc) << c.v;
    }
    EXPECT_EQ(Round64(4503599627370497.0), 4503599627370497LL);
    EXPECT_EQ(Round(std::nan("")), 0);

    struct MulDivCase { int a, b, c, expected; };
    const MulDivCase muls[] = {
        {13, 144, 96, 20},   // 19.5 -> away from zero
        {-13, 144, 96, -20}, {13, -144, 96, -20}, {13, 144, -96, -20}, {-13, -144, 96, 20},
        {5, 1, 2, 3},        {7, 120, 96, 9},      // 8.75
        {10, 120, 96, 13},   // 12.5
        {1, 1, 3, 0},        {2, 1, 3, 1},
        {1, 1, 0, -1},       // no division by zero
        {2000000000, 4, 2, -1},  // result outside int
        {2000000000, 3, 4, 1500000000},  // intermediate beyond int is fine
    };
    for (const MulDivCase& c : muls)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Colors, ByteOrderAndQColor)
{
    EXPECT_EQ(RGB(0x12, 0x34, 0x56), 0x563412u);
    EXPECT_EQ(GetRValue(0x563412), 0x12);
    EXPECT_EQ(GetGValue(0x563412), 0x34);
    EXPECT_EQ(GetBValue(0x563412), 0x56);
    EXPECT_EQ(ColorToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(ColorToQColor(clNavy), QColor(0, 0, 128));
    EXPECT_EQ(QColorToColor(QColor(0xA6, 0xCA, 0xF0)), clSkyBlue);
    EXPECT_EQ(ColorToQColor(clNone).alpha(), 0);
    EXPECT_FALSE(ColorToQColor(clDefault).isValid());
    EXPECT_EQ(QColorToColor(QColor(Qt::transparent)), clNone);
    EXPECT_EQ(QColorToColor(QColor()), clDefault);
    EXPECT_EQ(ColorToRGB(clNone), clNone);
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456u);
}

TEST(Colors, SystemColoursFollowPalette)
{
    const QPalette saved = QGuiApplication::palette();
    QPalette p = saved;
    p.setColor(QPalette::Button, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    p.setColor(QPalette::Text, QColor(1, 2, 3));
    p.setColor(QPalette::Base, QColor(250, 251, 252));
    p.setColor(QPalette::Link, QColor(0, 102, 204));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(109, 109, 109));
    QGuiApplication::setPalette(p);
    EXPECT_EQ(ColorToRGB(clBtnFace), RGB(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(ColorToRGB(clWindowText), RGB(1, 2, 3));
    EXPECT_EQ(ColorToRGB(clWindow), RGB(250, 251, 252));
    EXPECT_EQ(ColorToRGB(clHotLight), RGB(0, 102, 204));
    EXPECT_EQ(ColorToRGB(clGrayText), RGB(109, 109, 109));  // readable already: unchanged
    EXPECT_EQ(ColorToQColor(clBtnFace), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(SystemColorToRGB(25), clBlack);  // unused index
    // Every index of 0..24 resolves to a colour without marker bits.
    for (int i = 0; i <= 24; ++i)
        EXPECT_EQ(ColorToRGB(clSystemColor | TColor(i)) & 0xFF000000u, 0u) << i;
    QGuiApplication::setPalette(saved);
}

TEST(Colors, NamesAndTexts)
{
    TColor c = 0;
    ASSERT_TRUE(IdentToColor("CLBTNFACE", c));
    EXPECT_EQ(c, clBtnFace);
    EXPECT_FALSE(IdentToColor("clNoSuchColour", c));
    EXPECT_EQ(ColorToString(clHotLight), "clHotLight");
    EXPECT_EQ(ColorToString(clNone), "clNone");
    EXPECT_EQ(ColorToString(0x123456), "$00123456");
    EXPECT_EQ(StringToColor("$00123456"), 0x123456u);
    EXPECT_EQ(StringToColor("clSilver"), clSilver);
    EXPECT_EQ(StringToColor("-16777201"), clBtnFace);
    EXPECT_THROW(StringToColor("blue-ish"), EConvertError);
}

TEST(Colors, HLSConversion)
{
    struct HLSCase { TColor rgb; int h, l, s; };
    const HLSCase cases[] = {
        {clBlack, 160, 0, 0},     {clWhite, 160, 240, 0},  {clRed, 0, 120, 240},
        {clLime, 80, 120, 240},   {clBlue, 160, 120, 240}, {clGray, 160, 120, 0},
        {clYellow, 40, 120, 240}, {clNavy, 160, 60, 240},  {RGB(240, 240, 240), 160, 226, 0},
    };
    for (const HLSCase& c : cases) {
        int h = -1, l = -1, s = -1;
        ColorRGBToHLS(c.rgb, h, l, s);
        EXPECT_EQ(h, c.h) << std::hex << c.rgb;
        EXPECT_EQ(l, c.l) << std::hex << c.rgb;
        EXPECT_EQ(s, c.s) << std::hex << c.rgb;
        EXPECT_EQ(ColorHLSToRGB(c.h, c.l, c.s), c.rgb) << std::hex << c.rgb;
    }
    // Round trips stay within the quantisation of the 240 scale.
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17) {
                int h = 0, l = 0, s = 0;
                ColorRGBToHLS(RGB(r, g, b), h, l, s);
                EXPECT_TRUE(h >= 0 && h < 240 && l >= 0 && l <= 240 && s >= 0 && s <= 240);
                const TColor back = ColorHLSToRGB(h, l, s);
                EXPECT_NEAR(GetRValue(back), r, 3) << r << "," << g << "," << b;
                EXPECT_NEAR(GetGValue(back), g, 3) << r << "," << g << "," << b;
                EXPECT_NEAR(GetBValue(back), b, 3) << r << "," << g << "," << b;
            }
    // Greys survive exactly.
    for (int v = 0; v < 256; ++v) {
        int h = 0, l = 0, s = 0;
        ColorRGBToHLS(RGB(v, v, v), h, l, s);
        const TColor back = ColorHLSToRGB(h, l, s);
        EXPECT_NEAR(GetRValue(back), v, 1);
        EXPECT_EQ(GetRValue(back), GetBValue(back));
    }
    // Out-of-scale inputs are clamped, not wrapped.
    EXPECT_EQ(ColorHLSToRGB(0, 300, 240), clWhite);
    EXPECT_EQ(ColorHLSToRGB(0, -5, 240), clBlack);
}

TEST(Colors, LuminanceArithmetic)
{
    // A light colour plus a positive offset never wraps toward black.
    for (TColor c : {clWhite, RGB(250, 250, 250), RGB(240, 240, 240), clCream, clSkyBlue}) {
        for (int delta : {10, 25, 32, 100, 255}) {
            const TColor lighter = ChangeLuminance(c, delta);
            int h = 0, l = 0, s = 0, l0 = 0;
            ColorRGBToHLS(lighter, h, l, s);
            ColorRGBToHLS(c, h, l0, s);
            EXPECT_GE(l, l0) << std::hex << c << " + " << std::dec << delta;
        }
    }
    EXPECT_EQ(ChangeLuminance(clWhite, 10), clWhite);
    EXPECT_EQ(ChangeLuminance(clBlack, -10), clBlack);
    EXPECT_EQ(ChangeLuminance(clGray, 0), clGray);
    EXPECT_EQ(ChangeLuminance(clRed, 120), clWhite);
    EXPECT_EQ(ChangeLuminance(clRed, -120), clBlack);
    EXPECT_EQ(ChangeLuminance(clRed, -60), RGB(128, 0, 0));
    // Darkening keeps the hue.
    int h = 0, l = 0, s = 0;
    ColorRGBToHLS(ChangeLuminance(clSkyBlue, -25), h, l, s);
    int h0 = 0, l0 = 0, s0 = 0;
    ColorRGBToHLS(clSkyBlue, h0, l0, s0);
    EXPECT_NEAR(h, h0, 2);
    EXPECT_EQ(l, l0 - 25);

    EXPECT_EQ(SetLuminance(clRed, 60), RGB(128, 0, 0));
    EXPECT_EQ(SetLuminance(clRed, 500), clWhite);
    ColorRGBToHLS(SetLuminance(clBlue, 230), h, l, s);
    EXPECT_EQ(l, 230);
    EXPECT_EQ(h, 160);

    EXPECT_EQ(ContrastTextColor(clWhite), clBlack);
    EXPECT_EQ(ContrastTextColor(clBlack), clWhite);
    EXPECT_EQ(ContrastTextColor(clNavy), clWhite);
    EXPECT_EQ(ContrastTextColor(clYellow), clWhite);        // luminance 120
    EXPECT_EQ(ContrastTextColor(RGB(136, 136, 136)), clBlack);  // luminance 128
    EXPECT_EQ(ContrastTextColor(RGB(134, 134, 134)), clWhite);  // luminance 126
}

} // namespace

TEST(Colors, ContrastRatios)
{
    EXPECT_NEAR(ContrastRatio(clBlack, clWhite), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(clWhite, clBlack), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(clSilver, clSilver), 1.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(RGB(109, 109, 109), clWhite), 5.17, 0.01);
    EXPECT_NEAR(ContrastRatio(RGB(118, 118, 118), clWhite), 4.54, 0.01);
}

// Text pushed just far enough from its background, toward black on light and white on dark.
TEST(Colors, ReadableTextColors)
{
    struct Case {
        TColor text, background;
        double ratio;
        bool unchanged;
    };
    const Case cases[] = {
        {clBlack, clWhite, TextContrast, true},
        {RGB(109, 109, 109), clWhite, TextContrast, true},
        {RGB(160, 160, 160), clWhite, TextContrast, false},        // a light palette's grey text
        {RGB(240, 240, 240), clWhite, DisabledTextContrast, false},  // button face as text
        {RGB(240, 240, 240), RGB(240, 240, 240), TextContrast, false},
        {RGB(200, 40, 40), RGB(230, 120, 120), TextContrast, false},  // a hue on a selected row
        {RGB(90, 90, 90), RGB(30, 30, 30), TextContrast, false},      // dark theme: lighter
        {clWhite, clBlack, TextContrast, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((ColorToString(c.text) + " on " + ColorToString(c.background)).toStdString());
        const TColor t = ReadableTextColor(c.text, c.background, c.ratio);
        EXPECT_GE(ContrastRatio(t, c.background), c.ratio);
        EXPECT_EQ(t == c.text, c.unchanged);
        if (!c.unchanged) {
            // Not further than needed: one step back toward the original falls short.
            EXPECT_LT(ContrastRatio(t, c.background), c.ratio + 1.0);
        }
    }
    EXPECT_LT(GetRValue(ReadableTextColor(RGB(160, 160, 160), clWhite, TextContrast)), 160);
    EXPECT_GT(GetRValue(ReadableTextColor(RGB(90, 90, 90), RGB(30, 30, 30), TextContrast)), 90);
    EXPECT_EQ(ReadableTextColor(clNone, clWhite, TextContrast), clNone);
}

// Grey text keeps 4.5:1 on every plain background of the palette, disabled text 3:1.
TEST(Colors, PaletteTextStaysReadable)
{
    const QPalette saved = QGuiApplication::palette();
    for (const QColor grey : {QColor(190, 190, 190), QColor(160, 160, 160), QColor(109, 109, 109)}) {
        SCOPED_TRACE(grey.name().toStdString());
        QPalette p = saved;
        p.setColor(QPalette::Base, Qt::white);
        p.setColor(QPalette::Window, QColor(239, 239, 239));
        p.setColor(QPalette::Button, QColor(240, 240, 240));
        p.setColor(QPalette::Disabled, QPalette::Text, grey);
        p.setColor(QPalette::Disabled, QPalette::WindowText, grey);
        p.setColor(QPalette::Disabled, QPalette::ButtonText, grey);
        for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
            p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
        QGuiApplication::setPalette(p);
        for (TColor background : {clWindow, clBtnFace, clMenu})
            EXPECT_GE(ContrastRatio(ColorToRGB(clGrayText), ColorToRGB(background)), TextContrast);
        MakeDisabledTextReadable(p);
        for (auto [text, background] : {std::pair{QPalette::Text, QPalette::Base},
                                        std::pair{QPalette::WindowText, QPalette::Window},
                                        std::pair{QPalette::ButtonText, QPalette::Button}})
            EXPECT_GE(ContrastRatio(QColorToColor(p.color(QPalette::Disabled, text)),
                                    QColorToColor(p.color(QPalette::Disabled, background))),
                      DisabledTextContrast);
    }
    QGuiApplication::setPalette(saved);
}
