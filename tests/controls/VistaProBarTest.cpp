/*
 * Tests for the progress bar and the busy indicator. Most checks call free functions that take a
 * TVistaProBarLook and a size and return an image or numbers, so pixels are compared without
 * showing a widget. The TVistaProBar and TIndicator widgets are then checked for clamped state,
 * text, timer intervals and frame stepping. Blend(C1, C2, P) is the shared colour rule, and P goes
 * from C2 at 0 towards C1.
 */
#include "controls/Indicator.h"
#include "controls/VistaProBar.h"

#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(VistaProBar, BlendMixesByPercent)
{
    EXPECT_EQ(Blend(clWhite, clBlack, 0), clBlack);
    // 50% is 128/256 of the way from C2 to C1.
    EXPECT_EQ(Blend(clWhite, clBlack, 50), RGB(127, 127, 127));
    // Blue is 100 in both colours, so it stays 100 at any percent.
    EXPECT_EQ(Blend(RGB(200, 0, 100), RGB(0, 200, 100), 99), RGB(197, 2, 100));  // shifts round down, also below zero
}

TEST(VistaProBar, PositionClampsAndTextFollowsTheRange)
{
    TVistaProBar bar;
    EXPECT_EQ(bar.size(), QSize(150, 17));
    // The default range is 0 to 100, and positions outside it are clamped to its ends.
    bar.SetPosition(150);
    EXPECT_EQ(bar.Position(), 100);
    bar.SetPosition(-5);
    EXPECT_EQ(bar.Position(), 0);
    // The position was clamped to 0, so adding 37 gives 37.
    bar.AddPosition(37);
    bar.SetPercentage(true);
    bar.SetPosTextPrefix(QStringLiteral("<"));
    bar.SetPosTextSuffix(QStringLiteral(">"));
    // The prefix and suffix wrap the number, and percentage mode puts the % sign inside the
    // suffix.
    EXPECT_EQ(bar.PosText(), QStringLiteral("<37%>"));
    bar.SetPercentage(false);
    EXPECT_EQ(bar.PosText(), QStringLiteral("<37>"));

    struct Case { int Min, Max, Pos; QString Text; double F; };
    // When Min equals Max the bar reads 0 rather than dividing by zero. A position past Max reads
    // full, and one below Min reads empty.
    const Case cases[] = {
        {5, 5, 5, QStringLiteral("0%"), 0.0},
        {0, 200, 50, QStringLiteral("25%"), 0.25},
        {0, 10, 30, QStringLiteral("100%"), 1.0},  // Max lowered after the position was set
        {50, 100, 10, QStringLiteral("0%"), 0.0},  // Min raised after the position was set
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VistaProBarText(c.Min, c.Max, c.Pos, true), c.Text) << c.Min << ' ' << c.Max << ' ' << c.Pos;
        EXPECT_DOUBLE_EQ(VistaProBarFraction(c.Min, c.Max, c.Pos), c.F);
    }
}

TEST(VistaProBar, ExtentsStayInsideTheBar)
{
    TVistaProBarLook look;
    const QSize size(150, 17);
    look.Position = 50;
    // QRect with two points is inclusive. Half of 150 pixels fills from x 1, inside the one-pixel
    // frame, to x 74.
    EXPECT_EQ(VistaProBarExtent(look, size), QRect(QPoint(1, 1), QPoint(74, 16)));
    look.Orientation = TVPBOrientation::vpbVertical;
    // A vertical fill grows upward: it starts at row 50 at half and reaches row 1, under the
    // frame, when full.
    EXPECT_EQ(VistaProBarExtent(look, QSize(17, 100)).top(), 50);
    look.Position = 100;
    EXPECT_EQ(VistaProBarExtent(look, QSize(17, 100)).top(), 1);

    // A range changed under the position never paints outside the bitmap.
    look.Orientation = TVPBOrientation::vpbHorizontal;
    look.Max = 10;
    look.Position = 100;
    // Position 100 over Max 10 must paint exactly like a position of 10.
    const QImage full = PaintVistaProBar(look, size);
    look.Position = 10;
    EXPECT_EQ(PaintVistaProBar(look, size), full);
    look.Min = 100;
    look.Max = 100;
    TVistaProBarLook empty;
    // An empty range paints like a default look.
    EXPECT_EQ(PaintVistaProBar(look, size), PaintVistaProBar(empty, size));
}

TEST(VistaProBar, FramePixels)
{
    TVistaProBarLook look;
    look.BackColor = RGB(240, 240, 240);
    look.CornerColor = RGB(240, 240, 240);
    look.AltMode = true;
    const QImage img = PaintVistaProBar(look, QSize(150, 17));
    auto at = [&](int x, int y) { return QColorToColor(img.pixelColor(x, y)); };
    // Both corners blend 15% of the frame grey into the corner colour.
    EXPECT_EQ(at(0, 0), Blend(0xC0C0C0, RGB(240, 240, 240), 15));
    EXPECT_EQ(at(149, 16), Blend(0xC0C0C0, RGB(240, 240, 240), 15));
    EXPECT_EQ(at(1, 1), Blend(0xC0C0C0, RGB(240, 240, 240), 65));
    EXPECT_EQ(at(75, 0), Blend(0xC0C0C0, clWhite, 99));
    // The bottom edge is plain frame grey, while the top edge leans almost fully to white.
    EXPECT_EQ(at(75, 16), TColor(0xC0C0C0));
    EXPECT_EQ(at(75, 8), RGB(240, 240, 240));  // no track body in AltMode
}

TEST(VistaProBar, MarqueeBandFadesAtItsEnds)
{
    // 150 px, band 40% = 60 positions, fade 30% = 18 at each end.
    const std::vector<int> w = MarqueeWeights(150, 40, 30);
    // 40% of 150 is 60 band positions.
    ASSERT_EQ(w.size(), 60u);
    EXPECT_EQ(w[0], 95 + 159);
    // The fade step is 159 / 18. The outer position keeps the whole 159, and the innermost faded
    // position keeps one step.
    EXPECT_EQ(w[17], 95 + static_cast<int>(159.0 / 18 * 1));
    EXPECT_EQ(w[18], 96);
    EXPECT_EQ(w[41], 96);
    // The fade at the far end mirrors the near end.
    EXPECT_EQ(w[42], w[17]);
    EXPECT_EQ(w[59], w[0]);
    // No fade positions: plain band, no division by zero.
    for (const std::vector<int>& plain : {MarqueeWeights(150, 40, 0), MarqueeWeights(8, 40, 30)})
        for (int v : plain)
            EXPECT_EQ(v, 96);

    TVistaProBarLook look;
    look.Marquee = true;
    look.Color = RGB(0, 0, 255);
    look.MarqueeStep = 70;  // band from 105 - 60 = 45 to 104
    const QImage img = PaintVistaProBar(look, QSize(150, 17));
    const QColor mid = img.pixelColor(75, 8);
    EXPECT_GT(mid.blue(), 150);
    EXPECT_LT(mid.red(), 120);
    const QColor outside = img.pixelColor(30, 8);
    EXPECT_EQ(outside.red(), outside.blue());  // the grey track
    const QColor edge = img.pixelColor(45, 8);
    EXPECT_GT(edge.red(), mid.red());  // faded towards the track

    TVistaProBar bar;
    bar.SetMarquee(true);
    EXPECT_TRUE(bar.MarqueeTimer()->isActive());
    EXPECT_EQ(bar.MarqueeTimer()->interval(), 25);
    for (int i = 0; i < MarqueeCycleSteps(40); ++i)
        bar.MarqueeTick();
    // One full cycle wraps the step back to its start.
    EXPECT_EQ(bar.MarqueeStep(), 1);  // 141 steps run once round
    bar.SetMarquee(false);
    EXPECT_FALSE(bar.MarqueeTimer()->isActive());
    // Stopping the marquee keeps the current step.
    EXPECT_EQ(bar.MarqueeStep(), 1);
}

TEST(VistaProBar, GlossyBodyRowsAndEdges)
{
    QImage img(80, 20, QImage::Format_RGB32);
    img.fill(Qt::black);
    PaintGlossyBody(img, QRect(0, 0, 80, 20), 0, true, TVPBOrientation::vpbHorizontal);
    // 19 rows, s = 8; row 0 is Top 253, the edge column leans 1/8 to EdgeDark 200.
    EXPECT_EQ(img.pixelColor(30, 0).red(), 253);
    // Integer division truncates towards zero: -53 / 8 is -6, which gives 247.
    EXPECT_EQ(img.pixelColor(0, 0).red(), 253 + (200 - 253) / 8);
    EXPECT_EQ(img.pixelColor(79, 19), QColor(Qt::black));  // last column and row untouched
    EXPECT_EQ(img.pixelColor(79, 5), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(78, 0), img.pixelColor(0, 0));  // mirrored
    const int line = 160 + 10 * (213 - 160) / 19;
    const int ramp = 200 + 5 * (253 - 200) / 25;
    // The line value is 160 + 530 / 19 = 187 and the ramp is 200 + 265 / 25 = 210. The pixel is
    // their truncated mean, 198.
    EXPECT_EQ(img.pixelColor(5, 10).red(), (line + ramp) / 2);
}

TEST(Indicator, SpeedFramesAndBackground)
{
    TIndicator ind;
    EXPECT_EQ(ind.size(), QSize(16, 16));
    EXPECT_FALSE(ind.Active());
    EXPECT_EQ(ind.Timer()->interval(), 100);
    ind.SetSpeed(4);
    // Speed 4 gives a 250 ms interval, and speed 0 is held at 1000 ms.
    EXPECT_EQ(ind.Timer()->interval(), 250);
    ind.SetSpeed(0);
    EXPECT_EQ(ind.Timer()->interval(), 1000);
    for (int i = 0; i < TIndicator::FrameCount; ++i) {
        EXPECT_EQ(TIndicator::Frame(i).size(), QSize(16, 16)) << i;
    }
    // Eleven steps reach index 11, and one more wraps to 0.
    for (int i = 0; i < 11; ++i)
        ind.NextFrame();
    EXPECT_EQ(ind.FrameIndex(), 11);
    ind.NextFrame();
    EXPECT_EQ(ind.FrameIndex(), 0);

    ind.FillBackGround(RGB(10, 20, 30));
    QImage plain(16, 16, QImage::Format_ARGB32_Premultiplied);
    plain.fill(QColor(10, 20, 30));
    // While inactive, the indicator renders only the filled background.
    EXPECT_EQ(ind.Rendered(), plain);
    ind.SetActive(true);  // a filled background is not grabbed over
    EXPECT_TRUE(ind.Timer()->isActive());
    const QImage shown = ind.Rendered();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(10, 20, 30));
    EXPECT_NE(shown, plain);  // the frame is drawn over it
    ind.SetActive(false);
    EXPECT_FALSE(ind.Timer()->isActive());
    // Deactivating stops the timer and drops the frame again.
    EXPECT_EQ(ind.Rendered(), plain);
}

} // namespace
