#include "grid/StringGridEx.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

namespace {

void Key(QWidget* w, int key, QString text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
}

void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Click(QWidget* w, QPoint pos)
{
    Mouse(w, QEvent::MouseButtonPress, pos);
    Mouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

struct BaseGrid : ::testing::Test
{
    TStringGridEx grid;
    void SetUp() override
    {
        grid.resize(400, 200);
        grid.SetDefaultRowHeight(20);
        grid.SetDefaultColWidth(50);
    }
};

TEST_F(BaseGrid, CellsAndObjectsGrowAndMoveWithRows)
{
    grid.SetRowCount(4);
    grid.SetColCount(3);
    for (int r = 0; r < 4; ++r)
    {
        grid.SetCells(1, r, QString::number(r));
        grid.SetObjects(2, r, r + 100);
    }
    grid.SetRowHeights(1, 33);
    grid.MoveRow(1, 3);
    EXPECT_EQ(grid.Cells(1, 1), "2");
    EXPECT_EQ(grid.Cells(1, 3), "1");
    EXPECT_EQ(grid.Objects(2, 3), 101);
    EXPECT_EQ(grid.RowHeights(3), 33);
    grid.MoveRow(3, 1);
    EXPECT_EQ(grid.Cells(1, 1), "1");
    EXPECT_EQ(grid.Cells(1, 2), "2");

    grid.DeleteRow(2);
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.Cells(1, 2), "3");

    grid.SetCol(1);
    grid.SetRow(1);
    EXPECT_EQ(grid.InsertRow(-1), 1);
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cells(1, 1), "");
    EXPECT_EQ(grid.Objects(2, 1), 0);
    EXPECT_EQ(grid.Cells(1, 2), "1");
    EXPECT_EQ(grid.Row(), 1);

    // Out-of-range reads are empty, writes ignored.
    EXPECT_EQ(grid.Cells(10, 10), "");
    grid.SetCells(10, 10, "x");
    grid.DeleteColumn(0);
    EXPECT_EQ(grid.ColCount(), 2);
    EXPECT_EQ(grid.Cells(0, 1), "");
    EXPECT_EQ(grid.Cells(0, 2), "1");
}

TEST_F(BaseGrid, HiddenRowsTakeNoSpaceAndAreSkipped)
{
    grid.SetRowCount(6);
    grid.SetRowHeights(2, -1);
    const QRect r1 = grid.CellRect(1, 1);
    const QRect r3 = grid.CellRect(1, 3);
    EXPECT_TRUE(grid.CellRect(1, 2).isEmpty());
    EXPECT_EQ(r3.top(), r1.bottom() + 1 + grid.GridLineWidth());
    EXPECT_EQ(grid.MouseCoord(r3.center().x(), r3.center().y()), (TGridCoord{1, 3}));

    grid.SetRow(1);
    Key(&grid, Qt::Key_Down);
    EXPECT_EQ(grid.Row(), 3);
    Key(&grid, Qt::Key_Up);
    EXPECT_EQ(grid.Row(), 1);
}

TEST_F(BaseGrid, SelectionAndTopRow)
{
    grid.SetRowCount(100);
    grid.SetColCount(4);
    grid.show();
    const int visible = grid.VisibleRowCount();
    EXPECT_GT(visible, 3);
    EXPECT_LT(visible, 10);
    grid.SetRow(50);
    EXPECT_LE(grid.TopRow(), 50);
    EXPECT_GE(grid.TopRow() + visible, 51);
    int topChanges = 0;
    grid.OnTopLeftChanged = [&](QObject*) { ++topChanges; };
    grid.SetTopRow(10);
    EXPECT_EQ(grid.TopRow(), 10);
    EXPECT_EQ(topChanges, 1);
    grid.SetTopRow(1000);  // clamped so the last page stays full
    EXPECT_EQ(grid.TopRow() + grid.VisibleRowCount(), 100);

    grid.SetSelection({1, 2, 3, 5});
    const TGridRect sel = grid.Selection();
    EXPECT_EQ(sel, (TGridRect{1, 2, 3, 5}));
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 2);

    bool allow = false;
    grid.OnSelectCell = [&](QObject*, int, int ARow, bool& can) { can = allow || ARow != 7; };
    grid.SetRow(7);
    EXPECT_EQ(grid.Row(), 2);
    allow = true;
    grid.SetRow(7);
    EXPECT_EQ(grid.Row(), 7);
}

// Like the platform's grid: a change of the fixed counts starts the view and the selection at
// the first cells after the fixed ones, so a lowered count never hides column or row 0.
TEST_F(BaseGrid, NewFixedCountsStartAtTheFirstCells)
{
    grid.SetColCount(20);  // wider than the 400 pixels
    grid.SetRowCount(40);
    grid.show();
    struct Case
    {
        const char* name;
        int fromCols, fromRows, toCols, toRows;
        bool scrolled;  // scrolled away before the change
        TGridCoord first;
    };
    const Case cases[] = {
        {"cols lowered", 1, 1, 0, 1, false, {0, 1}},
        {"cols lowered, scrolled", 1, 1, 0, 1, true, {0, 1}},
        {"rows lowered, scrolled", 1, 1, 1, 0, true, {1, 0}},
        {"both lowered", 2, 2, 0, 0, true, {0, 0}},
        {"cols raised, scrolled", 0, 0, 3, 0, true, {3, 0}},
    };
    for (const Case& c : cases) {
        grid.SetFixedCols(c.fromCols);
        grid.SetFixedRows(c.fromRows);
        if (c.scrolled) {
            grid.SetLeftCol(8);
            grid.SetTopRow(15);
            grid.FocusCell(9, 16);
            ASSERT_EQ(grid.LeftCol(), 8) << c.name;
        }
        grid.SetFixedCols(c.toCols);
        grid.SetFixedRows(c.toRows);
        EXPECT_EQ(grid.LeftCol(), c.first.X) << c.name;
        EXPECT_EQ(grid.TopRow(), c.first.Y) << c.name;
        EXPECT_EQ(grid.Col(), c.first.X) << c.name;
        EXPECT_EQ(grid.Row(), c.first.Y) << c.name;
        EXPECT_EQ(grid.horizontalScrollBar()->value(), 0) << c.name;
    }
    // The same count again changes nothing.
    grid.SetLeftCol(5);
    grid.SetFixedCols(grid.FixedCols());
    EXPECT_EQ(grid.LeftCol(), 5);
}

TEST_F(BaseGrid, ScrollBarsStayDisabledWhenAsked)
{
    grid.SetRowCount(3);
    grid.SetDisableInactiveScrollbars(true);
    grid.show();
    EXPECT_FALSE(grid.verticalScrollBar()->isEnabled());
    EXPECT_EQ(grid.verticalScrollBar()->maximum(), 1);
    EXPECT_EQ(grid.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    grid.SetRowCount(200);
    EXPECT_TRUE(grid.verticalScrollBar()->isEnabled());
    EXPECT_GT(grid.verticalScrollBar()->maximum(), 100);
    grid.verticalScrollBar()->setValue(20);
    EXPECT_EQ(grid.TopRow(), 21);
}

TEST_F(BaseGrid, ScrollBarsLeftOutNeverShow)
{
    grid.SetRowCount(200);
    grid.SetColCount(40);
    grid.SetDisableInactiveScrollbars(true);
    grid.show();
    const struct
    {
        TScrollStyle style;
        Qt::ScrollBarPolicy vertical, horizontal;
    } cases[] = {
        {ssNone, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff},
        {ssVertical, Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOff},
        {ssHorizontal, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOn},
        {ssBoth, Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOn},
    };
    for (const auto& c : cases) {
        grid.SetScrollBars(c.style);
        // Any later change of the content keeps the choice.
        grid.SetRowCount(grid.RowCount() + 1);
        EXPECT_EQ(grid.verticalScrollBarPolicy(), c.vertical) << c.style;
        EXPECT_EQ(grid.horizontalScrollBarPolicy(), c.horizontal) << c.style;
    }
}

TEST_F(BaseGrid, ClicksAndColumnSizing)
{
    grid.SetRowCount(5);
    grid.SetOptions(grid.Options() + TGridOptions{goColSizing, goFixedColClick});
    grid.show();
    std::vector<std::pair<int, int>> fixedClicks;
    std::vector<int> sized;
    int clicks = 0;
    grid.OnFixedCellClick = [&](QObject*, int c, int r) { fixedClicks.push_back({c, r}); };
    grid.OnColumnSized = [&](QObject*, int idx) { sized.push_back(idx); };
    grid.OnClick = [&](QObject*) { ++clicks; };

    const QRect header = grid.CellRect(2, 0);
    Click(grid.viewport(), header.center());
    ASSERT_EQ(fixedClicks.size(), 1u);
    EXPECT_EQ(fixedClicks[0], std::make_pair(2, 0));

    const QRect data = grid.CellRect(3, 2);
    Click(grid.viewport(), data.center());
    EXPECT_EQ(grid.Col(), 3);
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(clicks, 1);

    // Drag the right edge of column 1 by 30 pixels.
    const QPoint edge(grid.CellRect(1, 0).right() + 1, header.center().y());
    Mouse(grid.viewport(), QEvent::MouseButtonPress, edge);
    Mouse(grid.viewport(), QEvent::MouseMove, edge + QPoint(30, 0));
    Mouse(grid.viewport(), QEvent::MouseButtonRelease, edge + QPoint(30, 0), Qt::NoButton);
    EXPECT_EQ(grid.ColWidths(1), 80);
    EXPECT_EQ(sized, std::vector<int>{1});
}

// A drag down the row heads selects every row it passes, whole; a click on one head still
// reports the click and leaves the selection to its handler.
TEST_F(BaseGrid, DragOverRowHeadsSelectsTheRowsPassed)
{
    grid.SetRowCount(8);
    grid.SetColCount(4);
    grid.SetOptions(grid.Options() + TGridOptions{goFixedRowClick});
    grid.show();
    std::vector<std::pair<int, int>> fixedClicks;
    grid.OnFixedCellClick = [&](QObject*, int c, int r) { fixedClicks.push_back({c, r}); };

    const QPoint head1 = grid.CellRect(0, 1).center();
    const QPoint head3 = grid.CellRect(0, 3).center();
    const QPoint head4 = grid.CellRect(0, 4).center();
    Mouse(grid.viewport(), QEvent::MouseButtonPress, head1);
    Mouse(grid.viewport(), QEvent::MouseMove, head3);
    Mouse(grid.viewport(), QEvent::MouseMove, head4);
    Mouse(grid.viewport(), QEvent::MouseButtonRelease, head4, Qt::NoButton);
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 1, 3, 4}));
    EXPECT_EQ(grid.Row(), 4);
    EXPECT_TRUE(fixedClicks.empty());

    // Back up past the pressed row: the rows between, whole.
    Mouse(grid.viewport(), QEvent::MouseButtonPress, head3);
    Mouse(grid.viewport(), QEvent::MouseMove, head1);
    Mouse(grid.viewport(), QEvent::MouseButtonRelease, head1, Qt::NoButton);
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 1, 3, 3}));

    Click(grid.viewport(), head4);
    EXPECT_EQ(fixedClicks, (std::vector<std::pair<int, int>>{{0, 4}}));

    // A grid whose heads do not select keeps its selection.
    grid.SetOptions(grid.Options() - TGridOptions{goFixedRowClick});
    grid.SetSelection({2, 2, 2, 2});
    Mouse(grid.viewport(), QEvent::MouseButtonPress, head1);
    Mouse(grid.viewport(), QEvent::MouseMove, head4);
    Mouse(grid.viewport(), QEvent::MouseButtonRelease, head4, Qt::NoButton);
    EXPECT_EQ(grid.Selection(), (TGridRect{2, 2, 2, 2}));
}

// A drag whose pointer goes beyond the view's edge scrolls on while the pointer stays there and
// selects the rows it brings in, over the row heads as over the cells; the release ends it.
TEST_F(BaseGrid, DragBeyondAnEdgeScrollsAndSelectsOn)
{
    grid.SetRowCount(200);
    grid.SetColCount(4);
    grid.SetOptions(grid.Options() + TGridOptions{goFixedRowClick});
    grid.show();
    const int visible = grid.VisibleRowCount();
    const int below = grid.viewport()->height() + 30;
    struct Case
    {
        const char* name;
        int top;           // first row shown when pressed
        int col;           // column pressed (0: the row heads)
        int towardsY;      // pointer held here
        bool down;
    } cases[] = {
        {"row heads, down", 1, 0, below, true},
        {"cells, down", 1, 2, below, true},
        {"row heads, up over the header", 150, 0, 5, false},
        {"cells, up above the view", 150, 2, -40, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        grid.SetSelection({1, c.top, 1, c.top});
        grid.SetTopRow(c.top);
        const QPoint pressed = grid.CellRect(c.col, c.top + 2).center();
        Mouse(grid.viewport(), QEvent::MouseButtonPress, pressed);
        const QPoint held(pressed.x(), c.towardsY);
        Mouse(grid.viewport(), QEvent::MouseMove, held);
        // Twice the rows the view shows, reached by scrolling alone.
        if (c.down)
            QTRY_VERIFY_WITH_TIMEOUT(grid.Selection().Bottom >= c.top + 2 + 2 * visible, 120000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(grid.Selection().Top <= c.top + 2 - 2 * visible, 120000);
        Mouse(grid.viewport(), QEvent::MouseButtonRelease, held, Qt::NoButton);
        const TGridRect sel = grid.Selection();
        EXPECT_EQ(c.down ? sel.Top : sel.Bottom, c.top + 2);
        EXPECT_EQ(sel.Left, c.col == 0 ? 1 : 2);
        EXPECT_EQ(sel.Right, c.col == 0 ? 3 : 2);
        // The current row is the one the drag reached, in view.
        EXPECT_EQ(grid.Row(), c.down ? sel.Bottom : sel.Top);
        EXPECT_FALSE(grid.CellRect(grid.Col(), grid.Row()).isEmpty());
        // Released: nothing scrolls or grows any more.
        const int top = grid.TopRow();
        QTest::qWait(300);
        EXPECT_EQ(grid.Selection(), sel);
        EXPECT_EQ(grid.TopRow(), top);
    }
}

// A block set around the current cell keeps it current and leaves the view where it is, as a
// column selected at the bottom of a long table must; extending it again starts from that cell.
TEST_F(BaseGrid, ABlockAroundTheCurrentCellKeepsTheView)
{
    grid.SetRowCount(200);
    grid.SetColCount(5);
    grid.show();
    grid.FocusCell(2, 187);
    const int top = grid.TopRow();
    ASSERT_GT(top, 100);
    struct Case
    {
        const char* name;
        TGridRect block;
        bool current;          // given a current cell
        TGridCoord at;
        TGridCoord expected;
    } cases[] = {
        {"its column", {2, 1, 2, 199}, false, {}, {2, 187}},
        {"another column, the row kept", {4, 1, 4, 199}, true, {4, 187}, {4, 187}},
        {"every cell", {1, 1, 4, 199}, false, {}, {4, 187}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.current)
            grid.SetSelection(c.block, c.at);
        else
            grid.SetSelection(c.block);
        EXPECT_EQ(grid.Selection(), c.block);
        EXPECT_EQ((TGridCoord{grid.Col(), grid.Row()}), c.expected);
        EXPECT_EQ(grid.TopRow(), top);
    }
    Key(&grid, Qt::Key_Down, QString(), Qt::ShiftModifier);
    EXPECT_EQ(grid.Selection(), (TGridRect{4, 187, 4, 188}));
    EXPECT_EQ(grid.Row(), 188);
}

// The current row the user had in view stays in view whatever the size the view takes (a
// window shrunk after its table was filled); one scrolled away stays away.
TEST_F(BaseGrid, AResizeKeepsTheCurrentRowInView)
{
    grid.SetRowCount(120);
    grid.SetColCount(4);
    grid.resize(400, 600);
    grid.show();
    grid.FocusCell(1, 119);
    const auto inView = [this] {
        const QRect r = grid.CellRect(grid.Col(), grid.Row());
        return !r.isEmpty() && r.bottom() < grid.viewport()->height();
    };
    ASSERT_TRUE(inView());
    for (int height : {300, 120, 60, 600, 200})
    {
        grid.resize(400, height);
        EXPECT_TRUE(inView()) << height;
    }
    // Scrolled away by the user: the view stays where it was put.
    grid.SetTopRow(10);
    grid.resize(400, 150);
    EXPECT_EQ(grid.TopRow(), 10);
    EXPECT_FALSE(inView());
}

// A screen that gives one column the width left over (as the hour table gives its description)
// shrinks and grows the table with the current cell in the last column: where every column fits
// again, the view starts at the first column, whatever came first, the new size or the new widths.
TEST_F(BaseGrid, AViewWhereEveryColumnFitsStartsAtTheFirstColumn)
{
    grid.SetRowCount(6);
    grid.SetColCount(8);
    grid.SetScrollBars(ssVertical);
    const int wide = 600;
    // Column 4 takes what the others leave.
    const auto fill = [this] {
        int others = 0;
        for (int c = 0; c < grid.ColCount(); ++c)
            if (c != 4)
                others += grid.ColWidths(c) + grid.GridLineWidth();
        grid.SetColWidths(4, std::max(40, grid.viewport()->width() - others - grid.GridLineWidth()));
    };
    grid.resize(wide, 200);
    grid.show();
    fill();
    grid.FocusCell(7, 2);
    ASSERT_EQ(grid.LeftCol(), 1);
    struct Case
    {
        const char* name;
        int narrow;
        bool widthsFirst;  // the screen sets the widths before the table has its new size
    };
    for (const Case& c : {Case{"narrowed, size first", 250, false}, Case{"narrowed, widths first", 250, true},
                          Case{"very narrow", 90, false}, Case{"back and forth twice", 300, false}})
    {
        SCOPED_TRACE(c.name);
        grid.resize(c.narrow, 200);
        fill();
        // Narrow: the current cell the user had in view is still there.
        const QRect current = grid.CellRect(grid.Col(), grid.Row());
        EXPECT_FALSE(current.isEmpty());
        EXPECT_GT(grid.LeftCol(), 1);
        if (c.widthsFirst)
        {
            grid.SetColWidths(4, wide);  // as wide as the coming view: nothing fits yet
            grid.resize(wide, 200);
            fill();
        }
        else
        {
            grid.resize(wide, 200);
            fill();
        }
        EXPECT_EQ(grid.LeftCol(), 1);
        EXPECT_FALSE(grid.CellRect(1, 2).isEmpty());
        EXPECT_FALSE(grid.CellRect(7, 2).isEmpty());
        EXPECT_EQ(grid.Col(), 7);
    }
    // Columns that narrow or go away leave no view scrolled past the last one either.
    grid.resize(250, 200);
    grid.SetColWidths(4, 40);
    ASSERT_GT(grid.LeftCol(), 1);
    for (int c = 1; c < grid.ColCount(); ++c)
        grid.SetColWidths(c, 20);
    EXPECT_EQ(grid.LeftCol(), 1);
    grid.SetColWidths(4, 400);
    grid.FocusCell(7, 2);
    ASSERT_GT(grid.LeftCol(), 1);
    grid.SetColCount(4);
    EXPECT_EQ(grid.LeftCol(), 1);
}

// A right click makes the cell pointed at current before the menu opens; inside the selection
// the selection stays, so the menu acts on all of it.
TEST_F(BaseGrid, RightClickMovesTheCurrentCellUnlessInsideTheSelection)
{
    grid.SetRowCount(8);
    grid.SetColCount(4);
    grid.show();
    auto rightClick = [&](QPoint pos) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(pos), grid.viewport()->mapToGlobal(QPointF(pos)), Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(grid.viewport(), &e);
        }
    };
    grid.SetSelection({1, 1, 1, 1});
    rightClick(grid.CellRect(2, 5).center());
    EXPECT_EQ(grid.Col(), 2);
    EXPECT_EQ(grid.Row(), 5);
    EXPECT_EQ(grid.Selection(), (TGridRect{2, 5, 2, 5}));

    grid.SetSelection({1, 2, 3, 4});
    rightClick(grid.CellRect(2, 3).center());
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 2, 3, 4}));

    // A fixed cell moves nothing.
    rightClick(grid.CellRect(0, 6).center());
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 2, 3, 4}));
}

TEST_F(BaseGrid, InPlaceEditorWritesThrough)
{
    grid.SetRowCount(3);
    grid.SetOptions(grid.Options() + TGridOptions{goEditing});
    grid.show();
    grid.SetCol(2);
    grid.SetRow(1);
    Key(&grid, Qt::Key_7, "7");
    ASSERT_TRUE(grid.EditorMode());
    Key(grid.InplaceEditor(), Qt::Key_5, "5");
    EXPECT_EQ(grid.Cells(2, 1), "75");
    Key(grid.InplaceEditor(), Qt::Key_Return, "\r");
    EXPECT_FALSE(grid.EditorMode());
}

TEST_F(BaseGrid, PaintsOnlyTheVisibleCells)
{
    grid.SetRowCount(10000);
    grid.SetColCount(8);
    int drawn = 0;
    grid.OnDrawCell = [&](QObject*, QPainter&, int, int, const QRect&, TGridDrawState) { ++drawn; };
    grid.show();
    QImage img(grid.viewport()->size(), QImage::Format_ARGB32);
    grid.viewport()->render(&img);
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, 100);
}

}  // namespace
