/*
 * Drives the grid's list popup and its in-place text editor with Qt key and mouse events, then
 * checks the popup's entries, the cell text and the change events. The fixture builds a two-column
 * grid. Column 1 gets the format code under test and, as its object, the address of the fixture's
 * item list. Open asks the grid to open the popup at cell 1,1 and returns that popup. Tests fill
 * `list` before calling Open. OnChanged logs each change as "col,row", so a test can check that
 * exactly one change, or none, was reported.
 */
#include "grid/FloatEdit.h"
#include "grid/FloatGrid.h"
#include "grid/ListPopup.h"
#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

namespace {

struct ListPopupTest : ::testing::Test
{
    // Held by pointer so TearDown can destroy the grid before the format settings are restored.
    std::unique_ptr<TFloatGrid> grid;
    // The grid keeps only this list's address as a column object, so the list must outlive every
    // use of the grid.
    TGridStrings list;
    std::vector<QString> changed;

    void SetUp() override
    {
        // Format settings are global. Invariant settings keep number text the same on every
        // machine.
        SetFormatSettings(TFormatSettings::Invariant());
        grid = std::make_unique<TFloatGrid>();
        grid->resize(400, 200);
        grid->move(0, 0);
    }
    void TearDown() override
    {
        grid.reset();
        // Restores the settings because one test switches the decimal separator to a comma.
        SetFormatSettings(TFormatSettings::Invariant());
    }
    // One data column with Code; the column's item list is `list`.
    void Setup(const QString& code, const QString& cell = QString())
    {
        grid->SetColCount(2);
        grid->SetRowCount(3);
        // Column 0 gets a number format and column 1 gets the code under test, which decides the
        // popup's kind.
        grid->SetFormats(TGridStrings{QStringLiteral("0.00"), code});
        grid->Formats().SetObjects(1, reinterpret_cast<qintptr>(&list));
        // The grid must be shown for the popup's visibility and geometry checks to mean anything.
        grid->show();
        grid->SetCells(1, 1, cell);
        // Replaced on each Setup call, so a loop that calls Setup more than once does not log
        // twice.
        grid->OnChanged = [this](QObject*) {
            changed.push_back(QString("%1,%2").arg(grid->ChangedCol()).arg(grid->ChangedRow()));
        };
    }
    TFloatGridPopup* Open()
    {
        grid->OpenListPopup(1, 1);
        // The grid owns one popup and returns the same object on every call, so tests can keep
        // using `p` after closing and reopening it.
        return grid->ListPopup();
    }
};

TEST_F(ListPopupTest, HierarchicalFilterDescendsOneLevelAtATime)
{
    list = TGridStrings{"a.b", "a.c", "d"};
    Setup("lookuplist string");
    TFloatGridPopup* p = Open();
    ASSERT_TRUE(p->isVisible());
    EXPECT_EQ(p->Entries(), QStringList({"a.b", "a.c", "d"}));
    EXPECT_FALSE(p->Editor->isVisible());  // a pick list starts in the list

    // Typing in the list goes to the edit field and filters.
    QTest::keyClick(p->ListBox, Qt::Key_A, Qt::NoModifier);
    EXPECT_TRUE(p->Editor->isVisible());
    EXPECT_EQ(p->Entries(), QStringList({"a"}));
    // Without a dot typed yet, the entries are first-level names and no prefix is shown.
    EXPECT_EQ(p->Prefix(), "");
    // A letter leading nowhere is refused in a pick list.
    QTest::keyClick(p->Editor, Qt::Key_Z, Qt::NoModifier);
    EXPECT_EQ(p->Editor->text(), "a");

    // The dot opens the next level. The prefix becomes "a." and the list shows only what follows
    // it, here "b" and "c".
    QTest::keyClick(p->Editor, Qt::Key_Period, Qt::NoModifier, 0);
    EXPECT_EQ(p->Editor->text(), "a.");
    EXPECT_EQ(p->Prefix(), "a.");
    EXPECT_EQ(p->Entries(), QStringList({"b", "c"}));
    EXPECT_TRUE(p->IsPartialResult());

    // Down moves from "b" to "c". ChosenText joins the prefix and the entry, so "a." plus "c"
    // gives "a.c".
    QTest::keyClick(p->Editor, Qt::Key_Down);
    EXPECT_EQ(p->ChosenText(), "a.c");
    QTest::keyClick(p->Editor, Qt::Key_Return);
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(grid->Cells(1, 1), "a.c");
    // Enter writes the cell and reports exactly one change, at column 1, row 1.
    EXPECT_EQ(changed, std::vector<QString>({"1,1"}));
}

TEST_F(ListPopupTest, FilterItemsRules)
{
    list = TGridStrings{"b.y", "a.c", "a.b", "A.c", "d"};
    Setup("lookupedit");
    TFloatGridPopup* p = Open();
    p->FilterItems("a");
    EXPECT_EQ(p->Entries(), QStringList({"a"}));  // sorted, duplicates dropped
    p->FilterItems("A.");
    // "A." matches "a.b", "a.c" and "A.c" regardless of case. Their remainders b, c and c collapse
    // to b and c, and the prefix keeps the typed case.
    EXPECT_EQ(p->Entries(), QStringList({"b", "c"}));
    EXPECT_EQ(p->Prefix(), "A.");
    p->FilterItems("a.c");  // a full item shows everything again
    EXPECT_EQ(p->Entries().size(), 5);
    // The complete item is also selected and copied into the edit field.
    EXPECT_EQ(p->SelectedEntry(), "a.c");
    EXPECT_EQ(p->Editor->text(), "a.c");

    // Nothing matches: the grid's event supplies entries, filtered by the rest after the prefix.
    QString seenLine;
    // Called only because no list item starts with "x.". The handler gets the full line and sets
    // the prefix itself.
    grid->OnAutoCompleteGetItems = [&](QObject* sender, const QString& line, TGridStrings* items, QString& prefix) {
        EXPECT_EQ(sender, grid.get());
        seenLine = line;
        prefix = "x.";
        items->Add("alpha");
        items->Add("beta");
        items->Add("Alpine");
    };
    p->FilterItems("x.al");
    EXPECT_EQ(seenLine, "x.al");
    EXPECT_EQ(p->Prefix(), "x.");
    // The rest after the prefix, "al", keeps "alpha" and "Alpine" and drops "beta", so matching
    // ignores case.
    EXPECT_EQ(p->Entries(), QStringList({"alpha", "Alpine"}));
    p->ClosePopup(true);
}

TEST_F(ListPopupTest, InlineListStopsAtFirstEmptyItem)
{
    Setup("[One,,Three]");
    TFloatGridPopup* p = Open();
    // A bracketed inline list opens with data type 1, the same type as "lookuplist index".
    EXPECT_EQ(p->DataType, 1);
    // The empty item ends the list, so "Three" is never read.
    EXPECT_EQ(p->Items().Count(), 1);
    EXPECT_EQ(p->Entries(), QStringList({"One"}));
    p->ClosePopup(true);
}

TEST_F(ListPopupTest, ThirtyItemsOpenTwentyHigh)
{
    for (int i = 0; i < 30; ++i)
        list.Add(QString("Item %1").arg(i));
    Setup("lookuplist index");
    TFloatGridPopup* p = Open();
    const int ih = p->ListBox->ItemHeight();
    // Each row is as high as the header, which is one pixel taller than the anchor cell.
    EXPECT_EQ(ih, p->HeaderHeight());
    EXPECT_EQ(p->HeaderHeight(), grid->CellRect(1, 1).height() + 1);  // anchor is 2 higher
    // Only 20 of the 30 rows are shown. With a row height of 21, for example, the popup is 20*21 +
    // 21 + 4 = 445 pixels high.
    EXPECT_EQ(p->height(), 20 * ih + p->HeaderHeight() + 4);
    EXPECT_EQ(p->ListBox->count(), 30);
    // The 10 rows that do not fit are reached by scrolling.
    EXPECT_GT(p->ListBox->verticalScrollBar()->maximum(), 0);
    // The anchor's left edge and at least its width.
    const QRect cell = grid->CellRect(1, 1);
    // The popup starts one pixel left of the cell and is at least two pixels wider than the cell.
    EXPECT_EQ(p->x(), grid->viewport()->mapToGlobal(cell.topLeft()).x() - 1);
    EXPECT_GE(p->width(), cell.width() + 2);
    EXPECT_LE(p->width(), std::max(200, cell.width() + 2));
    p->ClosePopup(true);
}

TEST_F(ListPopupTest, OpensUpwardsNearTheScreenBottom)
{
    list = TGridStrings{"a", "b", "c", "d", "e"};
    Setup("lookuplist string");
    // The popup is set up by hand here, without OpenListPopup, so that AutoCompleteRect can place
    // the anchor anywhere on the screen.
    TFloatGridPopup* p = grid->ListPopup();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Data type 0 is the type a "lookuplist string" code gives.
    p->DataType = 0;
    p->FloatGrid = grid.get();
    p->Col = 1;
    p->Row = 1;
    p->Items().Assign(list);

    // An anchor near the top of the work area opens downward. The popup's top is the anchor's top
    // and the header sits at y 1.
    p->AutoCompleteRect = QRect(work.left() + 10, work.top() + 10, 80, 20);
    p->Open();
    EXPECT_FALSE(p->OpensUpwards());
    EXPECT_EQ(p->y(), work.top() + 10);
    EXPECT_EQ(p->Header->y(), 1);
    p->ClosePopup(true);

    // The anchor is 40 pixels above the bottom of the work area. The popup opens upward with its
    // bottom on the anchor's bottom and the header below the list.
    const QRect low(work.left() + 10, work.bottom() - 40, 80, 20);
    p->AutoCompleteRect = low;
    p->Open();
    EXPECT_TRUE(p->OpensUpwards());
    EXPECT_EQ(p->geometry().bottom(), low.bottom());
    EXPECT_GT(p->Header->y(), p->ListBox->y());  // header at the bottom
    p->ClosePopup(true);
}

TEST_F(ListPopupTest, EscAfterMovingLeavesCellUnchanged)
{
    // The cell holds index 0, so "Standard" is selected when the popup opens.
    Setup("[Standard,Fix Price,Budget]", "0");
    TFloatGridPopup* p = Open();
    EXPECT_EQ(p->SelectedEntry(), "Standard");
    // ListboxChanged stays false until the selection moves.
    EXPECT_FALSE(p->ListboxChanged());
    QTest::keyClick(p->ListBox, Qt::Key_Down);
    QTest::keyClick(p->ListBox, Qt::Key_Down);
    EXPECT_EQ(p->SelectedEntry(), "Budget");
    EXPECT_TRUE(p->ListboxChanged());
    QTest::keyClick(p->ListBox, Qt::Key_Escape);
    EXPECT_FALSE(p->isVisible());
    // Esc discards the move. The cell keeps "0", no change is reported, and GetBoolList stays
    // false, whereas applying a value sets it.
    EXPECT_EQ(grid->Cells(1, 1), "0");
    EXPECT_TRUE(changed.empty());
    EXPECT_FALSE(grid->GetBoolList(1, 1));
}

TEST_F(ListPopupTest, LookupWithoutListRaises)
{
    Setup("lookuplist index");
    // An object of 0 removes the list, so opening throws and the popup stays hidden.
    grid->Formats().SetObjects(1, 0);
    try
    {
        grid->OpenListPopup(1, 1);
        FAIL() << "no error";
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(e.Message(), "Error, no list");
    }
    EXPECT_FALSE(grid->ListPopup()->isVisible());
}

TEST_F(ListPopupTest, ApplyingPerDataType)
{
    struct Case
    {
        const char* code;
        const char* cell;
        int downs;        // Down keys in the list (or -1: type "Gam" into the edit field)
        const char* expected;
        int dataType;
    };
    // Worked cases. With "lookuplist index" and cell "0", Alpha is current and one Down writes
    // "1". With "lookuplist object" and cell "10", one Down gives Beta, whose object is 20. With
    // "$[...]" and cell "Alpha", two Downs write the text "Gamma".
    const Case cases[] = {
        {"lookuplist string", "", 1, "Beta", 0},  // no current item: all items, first selected
        {"lookuplist index", "0", 1, "1", 1},
        {"lookuplist object", "10", 1, "20", 2},
        {"lookuplist object", "30", 0, "30", 2},  // "Gamma" has the object 30; Enter keeps it
        {"lookupedit", "x", -1, "Gam", 3},        // typed text without moving
        {"lookupedit", "", 1, "Beta", 3},         // moved in the list: the entry
        {"[Alpha,Beta,Gamma]", "", 2, "2", 1},
        {"$[Alpha,Beta,Gamma]", "Alpha", 2, "Gamma", 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        // Items carry the objects 10, 20 and 30. The object kind writes these, the index kind
        // writes the position, and the string kinds write the text.
        list.Clear();
        list.Add("Alpha", 10);
        list.Add("Beta", 20);
        list.Add("Gamma", 30);
        changed.clear();
        Setup(c.code, c.cell);
        TFloatGridPopup* p = Open();
        ASSERT_TRUE(p->isVisible());
        EXPECT_EQ(p->DataType, c.dataType);
        // In list mode 1 the keys go to the list box; otherwise they go to the edit field.
        QWidget* target = p->ListMode() == 1 ? static_cast<QWidget*>(p->ListBox) : p->Editor;
        if (c.downs < 0)
        {
            p->Editor->clear();
            QTest::keyClicks(p->Editor, "Gam");
        }
        // An editable list filters by the cell text when it opens. FilterItems("") shows every
        // item, so the Downs count from "Alpha".
        if (c.dataType == 3 && c.downs > 0)
            p->FilterItems("");
        for (int i = 0; i < c.downs; ++i)
            QTest::keyClick(target, Qt::Key_Down);
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_FALSE(p->isVisible());
        EXPECT_EQ(grid->Cells(1, 1), c.expected);
        EXPECT_EQ(changed, std::vector<QString>({"1,1"}));
        // Every applied value sets this flag, unlike Esc or a refused write.
        EXPECT_TRUE(grid->GetBoolList(1, 1));
        grid->ClearUpdate();
    }
}

TEST_F(ListPopupTest, CellsThatCannotChangeAreLeftAlone)
{
    list = TGridStrings{"Alpha", "Beta"};
    // Read-only and drawn-disabled codes, a cell disabled by the event, MayEdit off: no popup.
    for (const char* code : {"rlookuplist index", "dlookuplist index", "x", "f"})
    {
        Setup(code, "0");
        // None of these codes opens the popup.
        grid->OpenListPopup(1, 1);
        EXPECT_FALSE(grid->ListPopup()->isVisible()) << code;
    }
    Setup("lookuplist index", "0");
    // With MayEdit off no popup opens either. It is turned back on for the part below.
    grid->SetMayEdit(false);
    grid->OpenListPopup(1, 1);
    EXPECT_FALSE(grid->ListPopup()->isVisible());
    grid->SetMayEdit(true);

    // Disabled while the popup is open: applying writes nothing.
    bool enabled = true;
    // The enabled state is asked for again when applying. Turning it off while the popup is open
    // makes Enter close the popup and write nothing.
    grid->OnGetCellFormat = [&](QObject*, int, int, QString&, TGridStrings*&, bool& Enabled) { Enabled = enabled; };
    TFloatGridPopup* p = Open();
    ASSERT_TRUE(p->isVisible());
    QTest::keyClick(p->ListBox, Qt::Key_Down);
    enabled = false;
    QTest::keyClick(p->ListBox, Qt::Key_Return);
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(grid->Cells(1, 1), "0");
    EXPECT_TRUE(changed.empty());

    // The handler still reports the cell as disabled, so the popup cannot open again.
    grid->OpenListPopup(1, 1);
    EXPECT_FALSE(grid->ListPopup()->isVisible());
}

TEST_F(ListPopupTest, MouseDescendsAndChooses)
{
    list = TGridStrings{"a.b", "a.c", "d"};
    Setup("lookuplist string");
    TFloatGridPopup* p = Open();
    p->FilterItems("a");  // one entry "a", a partial list
    ASSERT_EQ(p->Entries(), QStringList({"a"}));
    const QRect r0 = p->ListBox->visualRect(p->ListBox->model()->index(0, 0));
    // A click on a partial entry goes down one level instead of choosing it. The edit field stays
    // hidden because a pick list works in the list.
    QTest::mouseClick(p->ListBox->viewport(), Qt::LeftButton, Qt::NoModifier, r0.center());
    EXPECT_EQ(p->Entries(), QStringList({"b", "c"}));
    EXPECT_EQ(p->Prefix(), "a.");
    EXPECT_FALSE(p->Editor->isVisible());
    const QRect r1 = p->ListBox->visualRect(p->ListBox->model()->index(1, 0));
    // Row 1 is now "c", so the click chooses "a.c" and closes the popup.
    QTest::mouseClick(p->ListBox->viewport(), Qt::LeftButton, Qt::NoModifier, r1.center());
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(grid->Cells(1, 1), "a.c");

    // The drop-down button closes without a change.
    Open();
    // The button closes the popup. The change count stays at the single change from the mouse
    // choice.
    QTest::mouseClick(p->BtnPaintBox, Qt::LeftButton);
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(grid->Cells(1, 1), "a.c");
    EXPECT_EQ(changed.size(), 1u);
}

TEST_F(ListPopupTest, NavigationKeys)
{
    for (int i = 0; i < 30; ++i)
        list.Add(QString("Item %1").arg(i, 2, 10, QLatin1Char('0')));
    Setup("lookupedit");
    TFloatGridPopup* p = Open();
    ASSERT_TRUE(p->Editor->isVisible());  // an editable list starts in the edit field
    struct Step
    {
        Qt::Key key;
        int row;
    };
    // PageDown moves 10 rows and stops at the last row, 29. PageUp moves back 10 rows, from 28 to
    // 18. PageUp at row 0 and Down at row 29 stay where they are.
    const Step steps[] = {{Qt::Key_PageDown, 10}, {Qt::Key_PageDown, 20}, {Qt::Key_PageDown, 29},
                          {Qt::Key_Up, 28},       {Qt::Key_PageUp, 18},   {Qt::Key_Home, 0},
                          {Qt::Key_PageUp, 0},    {Qt::Key_End, 29},      {Qt::Key_Down, 29}};
    for (const Step& st : steps)
    {
        QTest::keyClick(p->Editor, st.key);
        EXPECT_EQ(p->ListBox->currentRow(), st.row) << st.key;
    }
    // Right at the end of the text takes the selected entry over.
    p->Editor->clear();
    // With the edit field empty, the caret is at the end of the text.
    QTest::keyClick(p->Editor, Qt::Key_Right);
    EXPECT_EQ(p->Editor->text(), "Item 29");
    QTest::keyClick(p->Editor, Qt::Key_Return);  // moved in the list: the entry
    EXPECT_EQ(grid->Cells(1, 1), "Item 29");
}

TEST_F(ListPopupTest, TabInTheListAppliesAndMovesOn)
{
    Setup("[Open,Closed]", "0");
    grid->SetOptions(grid->Options() + TGridOptions{goTabs});
    // The current cell has to be 1,1 so that Tab's move to the next cell can be seen as row 2.
    grid->FocusCell(1, 1);
    TFloatGridPopup* p = Open();
    QTest::keyClick(p->ListBox, Qt::Key_Down);
    QTest::keyClick(p->ListBox, Qt::Key_Tab);
    EXPECT_FALSE(p->isVisible());
    // "Closed" is index 1, the value written before Tab moves on.
    EXPECT_EQ(grid->Cells(1, 1), "1");
    EXPECT_EQ(grid->Row(), 2);
}

TEST_F(ListPopupTest, DrawItemEventGetsObjectForObjectLists)
{
    list.Add("Alpha", 10);
    list.Add("Beta", 20);
    // The cell holds object 20, which selects "Beta".
    Setup("lookuplist object", "20");
    std::vector<int> data;
    // Each list row is drawn through this handler. It gets the row's object as Data and turns off
    // the default drawing.
    grid->OnGridComboDrawItem = [&](QPainter&, int Row, int Col, int Data, const QString&, const QRect&,
                                    TOwnerDrawState, bool& DefaultDraw) {
        EXPECT_EQ(Row, 1);
        EXPECT_EQ(Col, 1);
        data.push_back(Data);
        DefaultDraw = false;
    };
    TFloatGridPopup* p = Open();
    EXPECT_EQ(p->SelectedEntry(), "Beta");
    QImage img(p->ListBox->viewport()->size(), QImage::Format_ARGB32);
    // Rendering forces the rows to paint. Rows may paint more than once, so the values are sorted
    // and duplicates removed.
    p->ListBox->viewport()->render(&img);
    std::sort(data.begin(), data.end());
    data.erase(std::unique(data.begin(), data.end()), data.end());
    EXPECT_EQ(data, std::vector<int>({10, 20}));
    p->ClosePopup(true);
}

// ---------------------------------------------------------------------------------------------
// The text editor

TEST(WordUnderCaret, Table)
{
    struct Case
    {
        const char* text;
        int caret;
        const char* word;
        int start;
    };
    // The word runs from after the last non-word character before the caret to the next non-word
    // character after it. For "price_2 " with the caret at 7, the "_" at 5 gives "2", starting at
    // 6.
    const Case cases[] = {
        {"", 0, "", 0},
        {"abc", 3, "abc", 0},
        {"abc", 1, "abc", 0},       // up to the next non-word character
        {"x+abc", 5, "abc", 2},
        {"x+abc*y", 4, "abc", 2},
        {"a.b.c", 5, "a.b.c", 0},   // "." belongs to the word
        {"net.total ", 10, "", 10}, // caret after a blank
        {"price_2 ", 7, "2", 6},    // "_" separates
        {"Größe", 5, "e", 4},       // only ASCII letters count
        {"a b", 1, "a", 0},
        {"a b", 2, "b", 2},
    };
    for (const Case& c : cases)
    {
        // Both start at -1 so the checks show that the function sets them.
        int start = -1, length = -1;
        EXPECT_EQ(WordUnderCaret(QString::fromUtf8(c.text), c.caret, start, length), QString::fromUtf8(c.word))
            << c.text << " @" << c.caret;
        EXPECT_EQ(start, c.start) << c.text << " @" << c.caret;
        EXPECT_EQ(length, QString::fromUtf8(c.word).size());
    }
}

struct InplaceEditTest : ListPopupTest
{
    TFloatEditInplaceEdit* OpenEditor(const QString& text)
    {
        grid->SetOptions(grid->Options() + TGridOptions{goEditing});
        grid->SetCells(1, 1, text);
        grid->FocusCell(1, 1);
        grid->SetEditorMode(true);
        // Null if the grid's in-place editor is not this class; callers assert on that.
        auto* ed = qobject_cast<TFloatEditInplaceEdit*>(grid->InplaceEditor());
        if (ed)
            ed->setCursorPosition(int(ed->text().size()));
        return ed;
    }
};

TEST_F(InplaceEditTest, CtrlSpaceCompletesTheWordUnderTheCaret)
{
    list = TGridStrings{"apple", "apricot", "banana"};
    Setup("$");
    TFloatEditInplaceEdit* ed = OpenEditor("");
    ASSERT_NE(ed, nullptr);
    QTest::keyClicks(ed, "I like ap");
    EXPECT_EQ(grid->Cells(1, 1), "I like ap");
    // Ctrl+Space takes "ap", the word before the caret, into the popup's field and lists the items
    // starting with it.
    QTest::keyClick(ed, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(ed->text(), "I like ap");  // the Space is not typed
    TFloatGridPopup* p = grid->ListPopup();
    ASSERT_TRUE(p->isVisible());
    EXPECT_TRUE(ed->InAutoComplete);
    EXPECT_EQ(p->ListMode(), 2);
    EXPECT_TRUE(p->Editor->isVisible());
    EXPECT_FALSE(p->BtnPaintBox->isVisible());
    EXPECT_EQ(p->Editor->text(), "ap");
    EXPECT_EQ(p->Entries(), QStringList({"apple", "apricot"}));
    // Anchored right of the text before the word, 100 pixels from the editor's left edge.
    const QPoint origin = ed->mapToGlobal(QPoint(0, 0));
    // The popup's left edge sits 2 pixels right of the text in front of the word, and its right
    // edge is at the editor's left edge plus 100.
    EXPECT_EQ(p->AutoCompleteRect.left(), origin.x() + ed->fontMetrics().horizontalAdvance("I like ") + 2);
    EXPECT_EQ(p->AutoCompleteRect.right() + 1, origin.x() + 100);
    EXPECT_EQ(p->AutoCompleteRect.top(), origin.y());

    QTest::keyClick(p->Editor, Qt::Key_Down);
    QTest::keyClick(p->Editor, Qt::Key_Return);
    EXPECT_FALSE(p->isVisible());
    EXPECT_FALSE(ed->InAutoComplete);
    EXPECT_EQ(ed->text(), "I like apricot");
    EXPECT_EQ(ed->cursorPosition(), 14);
    EXPECT_EQ(grid->Cells(1, 1), "I like apricot");
    EXPECT_EQ(changed, std::vector<QString>({"1,1"}));
    // Completing a word leaves the grid in editor mode.
    EXPECT_TRUE(grid->EditorMode());

    // Typing in the popup and Enter takes the typed text; a word nothing contains offers nothing.
    QTest::keyClicks(ed, " and ba");
    QTest::keyClick(ed, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(p->isVisible());
    // The typed "nana" follows the "ba" already in the field. Enter then puts "banana" in place of
    // the word.
    QTest::keyClicks(p->Editor, "nana");
    QTest::keyClick(p->Editor, Qt::Key_Return);
    EXPECT_EQ(ed->text(), "I like apricot and banana");
    // No item starts with "qq". No popup opens, the auto-complete state ends and the next key is
    // typed into the editor.
    QTest::keyClicks(ed, " qq");
    QTest::keyClick(ed, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(p->isVisible());
    EXPECT_FALSE(ed->InAutoComplete);
    QTest::keyClick(ed, Qt::Key_Q);
    EXPECT_EQ(ed->text(), "I like apricot and banana qqq");
}

TEST_F(InplaceEditTest, ClosingFromOutsideLosesNoKeystroke)
{
    list = TGridStrings{"apple", "apricot", "abacus"};
    Setup("$");
    TFloatEditInplaceEdit* ed = OpenEditor("a");
    QTest::keyClick(ed, Qt::Key_Space, Qt::ControlModifier);
    TFloatGridPopup* p = grid->ListPopup();
    ASSERT_TRUE(p->isVisible());
    p->close();  // what a click elsewhere does to a popup window
    EXPECT_FALSE(ed->InAutoComplete);
    EXPECT_EQ(grid->Cells(1, 1), "a");
    // Closing from outside ends the auto-complete state, so the next key reaches the editor.
    QTest::keyClick(ed, Qt::Key_B);
    EXPECT_EQ(ed->text(), "ab");
    EXPECT_TRUE(changed.empty());

    // Esc also leaves the auto-complete state.
    QTest::keyClick(ed, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(p->isVisible());
    QTest::keyClick(p->Editor, Qt::Key_Escape);
    EXPECT_FALSE(ed->InAutoComplete);
    EXPECT_EQ(ed->text(), "ab");
}

TEST_F(InplaceEditTest, BackspaceOnEmptyFieldGoesBackToTheEditor)
{
    Setup("$");
    // The handler supplies entries whatever the word is. After "x+" the word is empty.
    grid->OnAutoCompleteGetItems = [](QObject*, const QString&, TGridStrings* items, QString&) {
        items->Add("sum");
        items->Add("count");
    };
    TFloatEditInplaceEdit* ed = OpenEditor("x+");
    QTest::keyClick(ed, Qt::Key_Space, Qt::ControlModifier);
    TFloatGridPopup* p = grid->ListPopup();
    ASSERT_TRUE(p->isVisible());
    EXPECT_EQ(p->Entries(), QStringList({"sum", "count"}));
    // Backspace in the empty field closes the popup and deletes the "+" from the editor's text.
    QTest::keyClick(p->Editor, Qt::Key_Backspace);
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(ed->text(), "x");
}

TEST_F(InplaceEditTest, ActivationCharStartsTheTimerAndKeypadDecimalTypesTheSeparator)
{
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = QLatin1Char(',');
    SetFormatSettings(fs);
    Setup("$");
    TFloatEditInplaceEdit* ed = OpenEditor("");
    QTest::keyClick(ed, Qt::Key_1);
    // The keypad's decimal key types the current separator, here a comma.
    QTest::keyClick(ed, Qt::Key_Period, Qt::KeypadModifier, 0);
    QTest::keyClick(ed, Qt::Key_5);
    EXPECT_EQ(ed->text(), "1,5");
    EXPECT_EQ(grid->Cells(1, 1), "1,5");
    EXPECT_FALSE(ed->AutoCompleteTimerActive());
    // "+" starts the auto-complete timer and the next digit stops it.
    QTest::keyClick(ed, Qt::Key_Plus, Qt::NoModifier, 0);
    EXPECT_TRUE(ed->AutoCompleteTimerActive());
    QTest::keyClick(ed, Qt::Key_2);
    EXPECT_FALSE(ed->AutoCompleteTimerActive());
}

}  // namespace
