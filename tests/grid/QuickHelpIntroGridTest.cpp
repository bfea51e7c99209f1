/*
 * Checks where a quick-help intro step tied to a grid value points its balloon: at the header cell
 * of that value's column, or at the row header when the grid is laid out in rows. The fixture
 * shows a 4-by-5 grid whose value names, in order, belong to columns 0 to 3. Step adds one item
 * for a value name to the "ProjectGrid" group. Run executes that group and fires the timer at
 * once. TearDown cancels hints and processes events for 20 ms so that no window work carries over.
 */
#include "grid/QuickHelpIntroFloatGridItem.h"

#include "grid/FloatGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

namespace {

struct IntroGridTest : ::testing::Test
{
    TFloatGrid Grid;
    TQuickHelpIntro Intro;

    void SetUp() override
    {
        Grid.setGeometry(100, 100, 600, 300);
        Grid.SetColCount(4);
        Grid.SetRowCount(5);
        Grid.SetValueNames(TGridStrings{"Date", "Start", "Duration", "Status"});
        Grid.show();
    }
    void TearDown() override
    {
        Intro.CancelHints();
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    TQuickHelpIntroFloatGridItem* Step(const QString& ValueName)
    {
        return Intro.Add<TQuickHelpIntroFloatGridItem>("ProjectGrid", ValueName, "Text of " + ValueName, &Grid, ValueName);
    }
    void Run()
    {
        Intro.Execute("ProjectGrid", 100);
        // Fired directly, so the balloon shows without waiting for the timer.
        Intro.TimerExpired();
    }
};

}  // namespace

TEST_F(IntroGridTest, PointsAtTheHeaderCellOfTheValue)
{
    Step("Duration");
    Run();
    ASSERT_NE(Intro.Balloon(), nullptr);
    EXPECT_EQ(Intro.Items(0)->Status, qsActivated);
    // "Duration" is the third name, so the stem points at the center of header cell 2,0.
    EXPECT_EQ(Intro.Balloon()->BalloonWindow()->StemPointPosition(),
              Grid.viewport()->mapToGlobal(Grid.CellRect(2, 0).center()));
}

TEST_F(IntroGridTest, RowsLayoutPointsAtTheRowHeader)
{
    // In row layout, "Start" is row 1 and the anchor is its header cell in column 0.
    Grid.SetFormatType(ftRows);
    auto* s = Step("Start");
    QPoint p;
    ASSERT_TRUE(s->AnchorPoint(p));
    EXPECT_EQ(p, Grid.viewport()->mapToGlobal(Grid.CellRect(0, 1).center()));
}

TEST_F(IntroGridTest, UnknownValueIsSeenAndShowsNothingHiddenGridWaits)
{
    Step("Invoice");
    Step("Status");
    Run();
    EXPECT_EQ(Intro.Items(0)->Status, qsActivated);
    // An unknown value name still marks its step as activated but shows no balloon.
    EXPECT_EQ(Intro.Balloon(), nullptr);
    // The next run goes on with the next step.
    Grid.hide();
    Run();
    // A hidden grid leaves the step untouched, so the next run with the grid shown tries it again.
    EXPECT_EQ(Intro.Items(1)->Status, qsNone) << "a hidden table is tried again later";
    Grid.show();
    Run();
    EXPECT_EQ(Intro.Items(1)->Status, qsActivated);
    ASSERT_NE(Intro.Balloon(), nullptr);
    EXPECT_EQ(QString::fromUtf8(Intro.Balloon()->Data().RUTF8Header), "Status");
}

TEST_F(IntroGridTest, TheBalloonOpensAboveTheHeaderSoRowsStayVisible)
{
    // Room above the table: the balloon ends above the point it shows, off the rows edited
    // below the header. With no room above it turns down.
    struct Case
    {
        const char* Where;
        int Top;
        bool Above;
    };
    const Case cases[] = {{"room above", 400, true}, {"at the screen's top", 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Where);
        Intro.CancelHints();
        // Clears the earlier case's state and steps so that each case adds and runs a single step.
        Intro.Reset();
        while (Intro.Count() > 0)
            Intro.RemoveGroup("ProjectGrid");
        Grid.move(100, c.Top);
        Step("Duration");
        Run();
        ASSERT_NE(Intro.Balloon(), nullptr);
        const QRect balloon = Intro.Balloon()->BalloonWindow()->geometry();
        const QPoint stem = Grid.viewport()->mapToGlobal(Grid.CellRect(2, 0).center());
        EXPECT_EQ(balloon.bottom() <= stem.y(), c.Above);
        EXPECT_EQ(balloon.top() >= stem.y(), !c.Above);
    }
}
