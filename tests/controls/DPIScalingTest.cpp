/*
 * Tests the DPI scaling helpers: the scale function and its table of scaled pixel steps at 96, 120
 * and 144 PPI, font sizes left unscaled, initialisation from Qt's primary screen, and scaling of
 * widget trees once per form or frame. The screen PPI is process-wide state, so each test holds a
 * PPIGuard that restores the design value when it ends.
 */
#include "controls/DPIForms.h"
#include "controls/paint/DPIScaling.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

struct PPIGuard
{
    // Restores the design PPI on scope exit, also when an assertion leaves the test early.
    ~PPIGuard() { SetScreenPPI(DefaultDesignPPI); }
};

TEST(DPIScaling, ScaleAndTableAtCommonResolutions)
{
    PPIGuard guard;
    struct Case
    {
        int ppi;
        int scaled13;
        int scaledMinus3;
        std::array<int, 13> table;
    };
    const Case cases[] = {
        {96, 13, -3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 16, 32}},
        {120, 16, -4, {1, 3, 4, 5, 6, 8, 9, 10, 11, 13, 15, 20, 40}},
        {144, 20, -5, {2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 18, 24, 48}},
    };
    for (const Case& c : cases) {
        SetScreenPPI(c.ppi);
        EXPECT_EQ(ScreenPPI, c.ppi);
        EXPECT_EQ(ScaleDPI(13), c.scaled13) << c.ppi;
        // At 144 PPI 13 * 1.5 = 19.5 gives 20 and -3 * 1.5 = -4.5 gives -5, so halves round away
        // from zero.
        EXPECT_EQ(ScaleDPI(-3), c.scaledMinus3) << c.ppi;
        EXPECT_EQ(ScaleDPI(0), 0);
        EXPECT_EQ(ScaledPixels, c.table) << c.ppi;
    }
    // A PPI of 0 falls back to 96.
    SetScreenPPI(0);
    EXPECT_EQ(ScreenPPI, 96);
}

TEST(DPIScaling, FontSizesAreNotScaled)
{
    PPIGuard guard;
    SetScreenPPI(144);
    EXPECT_EQ(ScaleFontSize(0), 0);
    EXPECT_EQ(ScaleFontSize(9), 9);
    try {
        // A negative font size throws rather than being returned.
        ScaleFontSize(-1);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "invalid font size for scale");
    }
}

TEST(DPIScaling, InitTakesQtLogicalDpi)
{
    PPIGuard guard;
    SetScreenPPI(144);
    InitDPIScaling();
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    // Qt's logical DPI, after its own device-pixel ratio.
    EXPECT_EQ(ScreenPPI, qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
    // Initialisation changes only the screen PPI; the design PPI stays 96.
    EXPECT_EQ(DesignPPI, 96);
    EXPECT_EQ(ScaledPixels[12], ScaleDPI(32));
}

TEST(DPIScaling, FormsAndFramesScaleOnce)
{
    PPIGuard guard;
    SetScreenPPI(144);

    QWidget form;
    form.resize(200, 100);
    // A child placed by geometry with a pixel-sized font, outside any layout.
    auto* free = new QWidget(&form);
    free->setGeometry(10, 10, 50, 20);
    QFont pixelFont = free->font();
    pixelFont.setPixelSize(12);
    free->setFont(pixelFont);
    // A frame whose layout margins, spacing and child minimum size must scale too.
    auto* frame = new QWidget(&form);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(6);
    auto* managed = new QWidget;
    managed->setMinimumSize(30, 10);
    layout->addWidget(managed);

    ScaleFormDPI(&form);
    // At 144 PPI every value scales by 1.5: 200x100 becomes 300x150, margins 10 and 4 become 15
    // and 6.
    EXPECT_EQ(form.size(), QSize(300, 150));
    EXPECT_EQ(free->geometry(), QRect(15, 15, 75, 30));
    EXPECT_EQ(free->font().pixelSize(), 18);
    EXPECT_EQ(layout->contentsMargins(), QMargins(15, 6, 15, 6));
    EXPECT_EQ(layout->spacing(), 9);
    EXPECT_EQ(managed->minimumSize(), QSize(45, 15));
    // The unlimited maximum size stays unlimited instead of being multiplied.
    EXPECT_EQ(managed->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    // A second call, or a frame call on a part of it, changes nothing.
    ScaleFormDPI(&form);
    EXPECT_EQ(form.size(), QSize(300, 150));

    // A frame scaled on its own is not scaled again with the form that later holds it.
    QWidget page;
    page.resize(100, 40);
    auto* inner = new QWidget(&page);
    inner->setGeometry(0, 0, 20, 20);
    ScaleFrameDPI(&page);
    // The page is scaled once on its own, 100x40 to 150x60.
    EXPECT_EQ(page.size(), QSize(150, 60));
    QWidget host;
    host.resize(10, 10);
    page.setParent(&host);
    ScaleFormDPI(&host);
    EXPECT_EQ(page.size(), QSize(150, 60));
    // The inner widget ends at 30x30, 20 scaled once, not twice.
    EXPECT_EQ(inner->size(), QSize(30, 30));
    // Detaches the stack page before host is destroyed, since a parent deletes its children and
    // would otherwise delete page.
    page.setParent(nullptr);

    // A form that scales itself, and any form at 96 PPI, are left alone.
    QWidget selfScaled;
    selfScaled.resize(200, 100);
    // The Scaled property marks a form that scales itself.
    selfScaled.setProperty("Scaled", true);
    ScaleFormDPI(&selfScaled);
    EXPECT_EQ(selfScaled.size(), QSize(200, 100));

    SetScreenPPI(96);
    QWidget plain;
    plain.resize(200, 100);
    ScaleFormDPI(&plain);
    ScaleFrameDPI(&plain);
    EXPECT_EQ(plain.size(), QSize(200, 100));
}

} // namespace
