#include "app/mainwindow/MainFormLogic.h"

#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

// A frame stays only while it lies on the screens: a title bar above the top, a side past an
// edge or a monitor that is gone puts it back onto a screen, whole.
TEST(MainFormLogic, FitToDesktop)
{
    const QList<QRect> one{{0, 0, 1920, 1080}};
    struct Case
    {
        const char* what;
        QRect Frame, Expected;
    } cases[] = {
        {"on the screen", {100, 100, 800, 600}, {100, 100, 800, 600}},
        {"filling the screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}},
        {"title bar above the top", {100, -20, 800, 600}, {100, 0, 800, 600}},
        {"right side past the edge", {1500, 100, 800, 600}, {1120, 100, 800, 600}},
        {"off to the right", {2000, 100, 800, 600}, {1120, 100, 800, 600}},
        {"off to the top left", {-900, -700, 800, 600}, {0, 0, 800, 600}},
        {"larger than the screen", {3000, 2000, 2500, 1500}, {0, 0, 1920, 1080}},
        {"negative height", {100, 1200, 800, -50}, {100, 1080, 800, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitToDesktop(c.Frame, one), c.Expected) << c.what;

    // Two monitors, the primary right of a second one that ends higher.
    const QList<QRect> two{{0, 0, 1920, 1080}, {-1280, 200, 1280, 800}};
    EXPECT_EQ(FitToDesktop({-1000, 300, 800, 600}, two), QRect(-1000, 300, 800, 600)) << "on the second";
    EXPECT_EQ(FitToDesktop({-400, 300, 800, 600}, two), QRect(-400, 300, 800, 600)) << "across both";
    EXPECT_EQ(FitToDesktop({-1000, 100, 800, 600}, two), QRect(-1000, 200, 800, 600)) << "above the second";
    EXPECT_EQ(FitToDesktop({5000, 3000, 400, 300}, two), QRect(1520, 780, 400, 300)) << "monitor gone";
    EXPECT_EQ(FitToDesktop({1, 2, 3, 4}, {}), QRect(1, 2, 3, 4)) << "no screens known";
}

TEST(MainFormLogic, DebugLinesKeepTheLast500AndContinue)
{
    const TDateTime t = EncodeDateTime(2026, 3, 4, 5, 6, 7, 0);
    TDebugLines d;
    EXPECT_FALSE(d.Add("_alone", t));  // nothing to continue: a line of its own
    EXPECT_EQ(d.Lines(), QStringList{"04-03-2026 05:06:07 - alone"});
    EXPECT_TRUE(d.Add("_ more", t));
    EXPECT_EQ(d.Lines(), QStringList{"04-03-2026 05:06:07 - alone more"});
    d.Clear();
    for (int i = 0; i < 1001; ++i)
        d.Add(QString::number(i), t);
    ASSERT_EQ(d.Lines().size(), 1001);
    EXPECT_TRUE(d.Add("new", t));
    ASSERT_EQ(d.Lines().size(), 501);  // 500 kept, then the new line
    EXPECT_EQ(d.Lines().first(), "04-03-2026 05:06:07 - 501");
    EXPECT_EQ(d.Lines().last(), "04-03-2026 05:06:07 - new");
    // At exactly 1000 lines nothing is dropped.
    d.Clear();
    for (int i = 0; i < 1000; ++i)
        d.Add("x", t);
    EXPECT_FALSE(d.Add("y", t));
    EXPECT_EQ(d.Lines().size(), 1001);
}

TEST(MainFormLogic, RunningHintAndMarkFrames)
{
    EXPECT_EQ(RunningHintText(false, "P", "D", 5 * OneMinute), "No project is running");
    EXPECT_EQ(RunningHintText(true, "Garden", "Planting", 59 * OneMinute), "Running: Garden (Planting)\r\n59 min");
    EXPECT_EQ(RunningHintText(true, "100% sure", "%s", 125 * OneMinute), "Running: 100% sure (%s)\r\n2 hours 5 min");
    // The longest total of the calendar, without an overflow; the hours the label shows.
    EXPECT_EQ(RunningHintText(true, "Long", "Run", MaxCalendarDuration - OneMinute),
              "Running: Long (Run)\r\n87649439 hours 59 min");
    EXPECT_EQ(RunningHintText(true, "Sum", "Drift", 100 - 1e-9), "Running: Sum (Drift)\r\n2400 hours 0 min");
    EXPECT_EQ(RunningMarkGap(0), 0);
    EXPECT_EQ(RunningMarkGap(5), 1);
    EXPECT_EQ(RunningMarkGap(-1), 3);
}

TEST(MainFormLogic, FontsGrowOneStepAboveOneHundredFortyPixelsPerInch)
{
    const struct
    {
        double ppi;
        int step;
    } cases[] = {{96, 0}, {120, 0}, {140, 0}, {140.5, 1}, {144, 1}, {192, 1}, {288, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(DenseScreenFontStep(c.ppi), c.step) << c.ppi;
}
