/*
 * Tests TFloatGrid, a string grid whose per-column (or per-row) format codes decide how cells are
 * stored, validated, shown and painted. The tests cover format resolution, normalisation, the
 * placeholder row, access by value name, validation, change events and marks, collapsible groups,
 * display texts, painting, drawing modes, sizing, text contrast and column widening. The fixture
 * sets invariant format settings before and after each test, so stored numbers use "." unless a
 * test switches the locale. Painting tests draw single cells into magenta-filled images, so any
 * pixel the grid leaves alone stays magenta.
 */
#include "grid/FloatGrid.h"
#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"

#include "GridChangeLog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

namespace {

// Sends one key press, with no release, straight to the widget. The text is the character an
// editor inserts; keys such as Return pass their control character.
void Key(QWidget* w, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

struct FloatGridTest : ::testing::Test
{
    std::unique_ptr<TFloatGrid> grid;
    std::vector<QString> log;

    // Invariant settings make stored texts such as "2.5" and "0.25" predictable. The size gives
    // the widget room for the tests that show it or measure cell rectangles.
    void SetUp() override
    {
        SetFormatSettings(TFormatSettings::Invariant());
        grid = std::make_unique<TFloatGrid>();
        grid->resize(600, 300);
    }
    // The grid is destroyed first, and the settings are restored after it, because
    // NumbersFollowTheLocale installs a comma decimal separator globally.
    void TearDown() override
    {
        grid.reset();
        SetFormatSettings(TFormatSettings::Invariant());
    }
    // Records the change events in order.
    void Track()
    {
        // Each entry is text such as "change", "range 1,1-2,2" or "changed 2,1 user", matching the
        // expected logs below.
        TrackGridChanges(*grid, log);
    }
    // Returns the text the grid would show for the cell, after format, scaling and any
    // OnInterpretCell handler.
    QString Display(int c, int r)
    {
        QString t;
        grid->GetCellDisplayText(c, r, t, true);
        return t;
    }
};

// Formats are indexed by column. "0.00;-" splits into the code "0.00" and the tail ";-". Column 4
// lies beyond the four entries and falls back to "0.00". A leading "r" on the raw entry disables
// the cell.
TEST_F(FloatGridTest, FormatResolution)
{
    grid->SetColCount(5);
    grid->SetFormats(TGridStrings{"$", "0.00;-", "r0.00", "b"});
    QString fmt, tail;
    grid->GetCellFormat(1, 1, fmt, tail);
    EXPECT_EQ(fmt, "0.00");
    EXPECT_EQ(tail, ";-");
    EXPECT_EQ(grid->GetFormat(4, 1), "0.00");  // beyond the list
    EXPECT_TRUE(grid->IsCellEnabled(1, 1));
    EXPECT_FALSE(grid->IsCellEnabled(2, 1));  // raw "r"

    // The event sees the raw entry and may replace code and enabled state.
    grid->OnGetCellFormat = [](QObject*, int col, int row, QString& f, TGridStrings*&, bool& enabled) {
        // The event sees row 2 of column 3 and replaces its code. The tail is split off after the
        // event, so "_fixed;x" gives "_fixed" and ";x". Setting enabled for column 2 cannot undo
        // its raw "r", as the assertion on (2, 3) shows.
        if (col == 3 && row == 2)
        {
            f = "_fixed;x";
            enabled = false;
        }
        if (col == 2)
            enabled = true;  // cannot lift a raw "r"
    };
    grid->GetCellFormat(3, 2, fmt, tail);
    EXPECT_EQ(fmt, "_fixed");
    EXPECT_EQ(tail, ";x");
    EXPECT_FALSE(grid->IsCellEnabled(3, 2));
    // Only row 2 was changed by the event, so row 1 of column 3 keeps its listed "b".
    EXPECT_EQ(grid->GetFormat(3, 1), "b");
    EXPECT_FALSE(grid->IsCellEnabled(2, 3));

    // Disabling the grid disables even the text column. It is re-enabled so the header check below
    // is unaffected.
    grid->SetCellsEnabled(false);
    EXPECT_FALSE(grid->IsCellEnabled(0, 1));
    grid->SetCellsEnabled(true);

    // With header collapse, row 0 of column 0 reports the group header code "h", while data rows
    // keep their listed code.
    grid->SetHeaderCollapse(true);
    EXPECT_EQ(grid->GetFormat(0, 0), "h");
    EXPECT_EQ(grid->GetFormat(0, 1), "$");
}

// Until a format type is set, the entries stay raw and widths are untouched. After ftColumn,
// "LIST" becomes "lookuplist object" and each "s" entry sets its column width: "s10" gives 10,
// while "s" and the unparseable "sx" give 2. "h" gives 15, and a numeric code keeps the default
// width.
TEST_F(FloatGridTest, NormalisationWaitsForFormatType)
{
    grid->SetColCount(6);
    grid->SetFormats(TGridStrings{"LIST", "s", "s10", "sx", "h", "0.00"});
    EXPECT_EQ(grid->Formats()[0], "LIST");
    EXPECT_EQ(grid->ColWidths(1), grid->DefaultColWidth());
    grid->SetFormatType(ftColumn);
    EXPECT_EQ(grid->Formats()[0], "lookuplist object");
    EXPECT_EQ(grid->ColWidths(1), 2);
    EXPECT_EQ(grid->ColWidths(2), 10);
    EXPECT_EQ(grid->ColWidths(3), 2);
    EXPECT_EQ(grid->ColWidths(4), 15);
    EXPECT_EQ(grid->ColWidths(5), grid->DefaultColWidth());
    // Later changes are normalised at once.
    grid->Formats().SetStrings(5, "listsimple");
    EXPECT_EQ(grid->Formats()[5], "lookuplist index");
}

TEST_F(FloatGridTest, PlaceholderRowAndHeaders)
{
    grid->SetColCount(3);
    grid->SetColumnHeaders(TGridStrings{"A", "B", "C"});
    int sizeEvents = 0;
    grid->OnSizeChanged = [&](QObject*) { ++sizeEvents; };
    // A row count of 0 still keeps one data row. RowCount reports 1, while the base class counts
    // 2: the header plus a placeholder row hidden with height -1.
    grid->SetRowCount(0);
    EXPECT_EQ(grid->RowCount(), 1);
    EXPECT_EQ(grid->TStringGridEx::RowCount(), 2);
    EXPECT_EQ(grid->RowHeights(1), -1);
    EXPECT_EQ(grid->Cells(1, 0), "B");
    EXPECT_GE(sizeEvents, 1);

    sizeEvents = 0;
    grid->SetCells(1, 1, "stale");
    // Asking for 2 rows shows the placeholder again at default height and empties its old text,
    // with exactly one size event.
    grid->SetRowCount(2);  // the placeholder row comes back clean
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->RowHeights(1), grid->DefaultRowHeight());
    EXPECT_EQ(grid->Cells(1, 1), "");
    EXPECT_EQ(sizeEvents, 1);

    grid->SetRowCount(4);
    EXPECT_EQ(grid->RowCount(), 4);
    // More fixed rows do not change the reported row count. Row headers then fill column 0 from
    // row 1 down.
    grid->SetFixedRows(2);
    EXPECT_EQ(grid->RowCount(), 4);
    grid->SetRowHeaders(TGridStrings{"r1", "r2"});
    EXPECT_EQ(grid->Cells(0, 1), "r1");
    EXPECT_EQ(grid->Cells(0, 2), "r2");
}

TEST_F(FloatGridTest, ValuesByName)
{
    grid->SetColCount(5);
    grid->SetRowCount(4);
    grid->SetFormats(TGridStrings{"$", "0.00", "i", "b", "0.00"});
    // A name such as "Pct=5" gives column 4 the name Pct and the default 5. Limits "0,100" apply
    // to column 1.
    grid->SetValueNames(TGridStrings{"Key", "Price", "Count", "Done", "Pct=5"});
    grid->SetLimits(TGridStrings{"", "0,100"});
    // A value written before Loaded survives initialisation. The default fills only the other
    // rows, here row 2, and later also rows added by SetRowCount.
    grid->SetValueAsString("Pct", 1, "7");  // written before initialisation: kept
    grid->Loaded();
    EXPECT_EQ(grid->GetValueAsString("Pct", 1), "7");

    // A name is found by itself or by its whole entry. Unknown names give -1 from the safe lookups
    // but throw from the setters, with the message checked below.
    EXPECT_EQ(grid->GetValueIndex("Pct"), 4);
    EXPECT_EQ(grid->GetValueIndex("Pct=5"), 4);
    EXPECT_EQ(grid->GetSafeValueIndex("Nope"), -1);
    EXPECT_FALSE(grid->GetValueExists("Nope"));
    EXPECT_EQ(grid->GetSafeValueName(4), "Pct");
    EXPECT_EQ(grid->GetSafeValueName(9), "");
    try
    {
        grid->SetValueAsDouble("Nope", 1, 1);
        FAIL() << "no error";
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(e.Message(), "ValueName Nope not found in ValueNames...");
    }

    EXPECT_EQ(grid->GetValueAsString("Pct", 2), "5");  // default written at initialisation
    grid->SetRowCount(6);
    EXPECT_EQ(grid->GetValueAsString("Pct", 5), "5");  // and into new rows
    EXPECT_EQ(grid->GetValueAsString("Price", 5), "");
    // Writes keep the column's rules. 150 is clamped to the limit 100. The integer code "i" rounds
    // half to even, so 2.5 gives "2" and 3.5 gives 4. "b" stores "1". The text code "$" ignores a
    // numeric write.
    grid->SetValueAsDouble("Price", 1, 150);
    EXPECT_EQ(grid->GetValueAsString("Price", 1), "100");  // clamped to the limit
    grid->SetValueAsDouble("Price", 1, 2.5);
    EXPECT_DOUBLE_EQ(grid->GetValueAsDouble("Price", 1), 2.5);
    grid->SetValueAsDouble("Count", 1, 2.5);
    EXPECT_EQ(grid->Cells(2, 1), "2");  // half to even
    grid->SetValueAsDouble("Count", 2, 3.5);
    EXPECT_EQ(grid->GetValueAsInteger("Count", 2), 4);
    grid->SetValueAsBool("Done", 1, true);
    EXPECT_EQ(grid->Cells(3, 1), "1");
    EXPECT_TRUE(grid->GetValueAsBool("Done", 1));
    grid->SetValueAsDouble("Key", 1, 7);  // text codes take no numbers
    EXPECT_EQ(grid->Cells(0, 1), "");
    grid->SetValueAsString("Key", 1, "abc");
    EXPECT_EQ(grid->Cells(0, 1), "abc");

    // Bool reading: empty text, "no", "FALSE" and "0" are false; "True", "yes" and the non-zero
    // number "2" are true.
    for (const char* t : {"", "no", "FALSE", "0"})
    {
        grid->SetCells(3, 2, t);
        EXPECT_FALSE(grid->GetCellBool(3, 2)) << t;
    }
    for (const char* t : {"True", "yes", "2"})
    {
        grid->SetCells(3, 2, t);
        EXPECT_TRUE(grid->GetCellBool(3, 2)) << t;
    }

    // Cell IDs start at -1, so 0 is a real ID distinct from "unset". A pointer ID comes back
    // unchanged.
    EXPECT_EQ(grid->GetValueID("Key", 3), -1);
    grid->SetValueID("Key", 3, 0);
    EXPECT_EQ(grid->GetValueID("Key", 3), 0);
    int model = 42;
    grid->SetCellIDP(1, 3, &model);
    EXPECT_EQ(grid->GetCellIDP(1, 3), &model);

    // A "0.00" cell has no date format, so a datetime read throws. List index 8, and writes to
    // list 0, fall outside the bool lists and throw EListError.
    EXPECT_THROW(grid->GetValueAsDateTime("Price", 1), Exception);
    EXPECT_THROW(grid->GetBoolList(8, 0), EListError);
    EXPECT_THROW(grid->SetBoolList(0, 0, true), EListError);
}

TEST_F(FloatGridTest, ValuesByNameWithRecordsInColumns)
{
    grid->SetRowCount(4);
    grid->SetColCount(5);
    // With ftRows, records run down columns: format and name index 2 ("Price") select row 2, and
    // record 3 is column 3.
    grid->SetFormatType(ftRows);
    grid->SetFormats(TGridStrings{"$", "$", "0.00"});
    grid->SetValueNames(TGridStrings{"Head", "Name", "Price"});
    grid->SetValueAsDouble("Price", 3, 2.5);
    EXPECT_EQ(grid->Cells(3, 2), "2.5");
    EXPECT_EQ(grid->GetValueAsString("Price", 3), "2.5");
}

TEST_F(FloatGridTest, DateCellsByValue)
{
    grid->SetColCount(3);
    grid->SetFormats(TGridStrings{"$", "&date", "r&date"});
    // "&date" stores the day count as plain number text, here "45000.5".
    grid->SetCellDateTime(1, 1, 45000.5);
    EXPECT_EQ(grid->Cells(1, 1), "45000.5");
    EXPECT_DOUBLE_EQ(grid->GetCellDateTime(1, 1), 45000.5);
    // No prefix letter is removed here.
    EXPECT_THROW(grid->GetCellDateTime(2, 1), Exception);
    try
    {
        // The text column has no date format, so the write throws with this message instead of
        // storing anything.
        grid->SetCellDateTime(0, 1, 1);
        FAIL();
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(e.Message(), "Error getting datetime. No DateTime format for this cell");
    }
}

TEST_F(FloatGridTest, StoredDayCountsAreNeverReadAsTimes)
{
    grid->SetColCount(3);
    grid->SetRowCount(3);
    grid->SetFormats(TGridStrings{"$", "&duration", "&time"});
    // SetCell stores a number as is: 1 in "&duration" is one day. Only a typed text (last argument
    // true) is read in the format's unit, so "12" in "&time" becomes 0.5 of a day.
    grid->SetCell(1, 1, 1);  // one day, not one o'clock
    EXPECT_EQ(grid->Cells(1, 1), "1");
    grid->SetCellText(2, 1, "12", true);  // typed: noon
    EXPECT_EQ(grid->Cells(2, 1), "0.5");
    grid->SetCells(1, 2, "2");
    grid->SetSelection({1, 1, 2, 2});
    // Re-validating after a paste must not read stored day counts as typed hours: "1", "2" and
    // "0.5" keep their values.
    grid->DoChangedRange(grid->Selection(), csPaste);  // re-validates the stored texts
    EXPECT_EQ(grid->Cells(1, 1), "1");
    EXPECT_EQ(grid->Cells(1, 2), "2");
    EXPECT_EQ(grid->Cells(2, 1), "0.5");
}

TEST_F(FloatGridTest, UserInputIsConvertedToStorageUnits)
{
    grid->SetColCount(5);
    grid->SetFormats(TGridStrings{"$", "&h:0.0h", "0.00", "$p", "0.###"});
    grid->SetValueNames(TGridStrings{"A", "Dur", "Len=,mm", "Code", "Plain"});
    // "&h:0.0h" stores days and shows hours: 0.5 day shows "12.0h". The name suffix ",mm" scales
    // the "0.00" column so that 0.5 shows "500.00". ConvertValue applies the same factor, 0.5 to
    // 12.
    grid->SetCells(1, 1, "0.5");
    grid->SetCells(2, 1, "0.5");
    EXPECT_EQ(Display(1, 1), "12.0h");
    EXPECT_EQ(Display(2, 1), "500.00");
    EXPECT_DOUBLE_EQ(grid->ConvertValue(1, 1, false, 0.5), 12);

    // Typed texts go the other way: 6 hours stores 0.25 day, and a typed 250 in the ",mm" column
    // stores 0.25.
    grid->SetCellText(1, 1, "6", true);
    EXPECT_EQ(grid->Cells(1, 1), "0.25");
    grid->SetCellText(2, 1, "250", true);
    EXPECT_EQ(grid->Cells(2, 1), "0.25");

    // A text cell keeps what was typed.
    grid->SetCellText(3, 1, "007", true);
    EXPECT_EQ(grid->Cells(3, 1), "007");
    // A numeric code normalises "007" to "7", while the text code "$p" keeps the digits as typed.
    grid->SetCellText(4, 1, "007", true);
    EXPECT_EQ(grid->Cells(4, 1), "7");

    // A difference below 1e-10 changes and marks nothing.
    grid->SetCells(4, 2, "1");
    // ClearUpdate resets the change marks, so the unchanged row 2 can be checked: a write
    // differing by 1e-12 leaves both the text and the mark alone.
    grid->ClearUpdate();
    grid->SetCellText(4, 2, "1.000000000001", true);
    EXPECT_EQ(grid->Cells(4, 2), "1");
    EXPECT_FALSE(grid->GetBoolList(1, 2));
}

TEST_F(FloatGridTest, Validation)
{
    grid->SetColCount(5);
    // Column 1 has limits 0 to 10. Column 2 is a list, column 3 a "t" code and column 4 a duration
    // entered in hours.
    grid->SetFormats(TGridStrings{"$", "0.00", "[a,b]", "tdd-mm-yyyy", "&durationhours"});
    grid->SetLimits(TGridStrings{"", "0,10"});
    struct Case
    {
        int col;
        const char* text;
        bool clear;
        bool clamp;
        bool valid;
        const char* result;
    } cases[] = {
        {1, "5", true, true, true, "5"},
        {1, "11", false, false, false, "11"},
        {1, "11", true, true, false, "10"},
        {1, "-3", true, true, false, "0"},
        {1, "abc", false, false, true, "abc"},
        {1, "abc", true, true, false, ""},
        {0, "abc", true, true, true, "abc"},   // text code
        {2, "abc", true, true, true, "abc"},   // list
        {3, "abc", true, true, true, "abc"},   // "t" code
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " in column " + std::to_string(c.col));
        QString text = c.text;
        EXPECT_EQ(grid->ValidateCellText(c.col, 1, c.clear, c.clamp, text), c.valid);
        EXPECT_EQ(text, c.result);
    }
    // Date texts are read only as the user wrote them: a stored day count stays a day count.
    QString hours = "1.5";
    // The extra true argument reads the text as typed in hours: 1.5 / 24 = 0.0625 day. Without it,
    // a stored "1.5" stays a day count.
    EXPECT_TRUE(grid->ValidateCellText(4, 1, true, true, hours, true));
    EXPECT_EQ(hours, "0.0625");
    hours = "1.5";
    EXPECT_TRUE(grid->ValidateCellText(4, 1, true, true, hours));
    EXPECT_EQ(hours, "1.5");

    // The event sees the text last.
    grid->OnValidateEditText = [](QObject*, int, int, QString& v) { v = v + "!"; };
    QString text = "12";
    EXPECT_FALSE(grid->ValidateCellText(1, 1, true, true, text));
    EXPECT_EQ(text, "10!");
}

TEST_F(FloatGridTest, UserEditReportsChangesInOrder)
{
    grid->SetColCount(3);
    grid->SetRowCount(3);
    grid->SetFormats(TGridStrings{"$", "0.00", "0.00"});
    grid->SetLimits(TGridStrings{"", "", "0,10"});
    grid->show();
    Track();
    // The grid is shown and editing enabled so the in-place editor exists to receive keys.
    grid->FocusCell(2, 1);
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    grid->SetEditorMode(true);
    ASSERT_TRUE(grid->EditorMode());
    Key(grid->InplaceEditor(), Qt::Key_1, "1");
    Key(grid->InplaceEditor(), Qt::Key_5, "5");
    // While the editor is open, the cell holds the raw text and ChangedCol names the edited
    // column; limits are applied only on Return.
    EXPECT_EQ(grid->Cells(2, 1), "15");  // stored as typed while the editor is open
    EXPECT_EQ(grid->ChangedCol(), 2);
    Key(grid->InplaceEditor(), Qt::Key_Return, "\r");
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(grid->Cells(2, 1), "10");  // clamped when committed
    // Committing logs one "change" and then the committed cell with its user state. It sets the
    // marks of row 1 and column 2, and resets ChangedCol to -1.
    EXPECT_EQ(log, (std::vector<QString>{"change", "changed 2,1 user"}));
    EXPECT_TRUE(grid->GetBoolList(1, 1));
    EXPECT_TRUE(grid->GetBoolList(2, 2));
    EXPECT_EQ(grid->ChangedCol(), -1);
    EXPECT_EQ(grid->ChangedState(), csUser);

    // A programmatic write notifies the change but reports no committed cell.
    log.clear();
    // SetCell outside the editor reports a change but no committed cell.
    grid->SetCell(1, 2, 3);
    EXPECT_EQ(log, (std::vector<QString>{"change"}));
    // A change made inside OnChange does not call it again.
    log.clear();
    // The handler writes another cell. The log shows a single "change", so the nested write does
    // not call OnChange again, yet its value is stored.
    grid->OnChange = [this](QObject*) {
        log.push_back("change");
        grid->SetCell(1, 1, 9);
    };
    grid->SetCell(1, 2, 4);
    EXPECT_EQ(log, (std::vector<QString>{"change"}));
    EXPECT_EQ(grid->Cells(1, 1), "9");
}

TEST_F(FloatGridTest, ClearReportsEveryCellAndRangeCanBeHandled)
{
    grid->SetColCount(3);
    grid->SetRowCount(3);
    grid->SetFormats(TGridStrings{"$", "0.00", "0.00"});
    grid->SetCells(1, 1, "4");
    grid->SetCellID(1, 1, 3);
    Track();
    // Clear reports one change, one range over the data cells 1,1 to 2,2, then each cleared cell
    // in row order. It also resets IDs to -1.
    grid->Clear();
    EXPECT_EQ(log, (std::vector<QString>{"change", "range 1,1-2,2", "changed 1,1 clear", "changed 2,1 clear",
                                         "changed 1,2 clear", "changed 2,2 clear"}));
    EXPECT_EQ(grid->Cells(1, 1), "");
    EXPECT_EQ(grid->GetCellID(1, 1), -1);
    EXPECT_EQ(grid->ChangedState(), csUser);

    log.clear();
    // When the range handler sets handled, no per-cell events follow: the log holds only "change"
    // and the handler's own entry.
    grid->OnChangedRange = [this](QObject*, const TGridRect&, TFloatGridChangedState s, bool& handled) {
        log.push_back(s == csClear ? "range clear" : "range");
        handled = true;
    };
    grid->SetSelection({1, 1, 2, 1});
    grid->SetCells(2, 1, "x");
    grid->SetCellID(2, 1, 5);
    // With false, the text is emptied but the cell keeps its ID 5.
    grid->ClearSelection(false);
    EXPECT_EQ(log, (std::vector<QString>{"change", "range clear"}));
    EXPECT_EQ(grid->Cells(2, 1), "");
    EXPECT_EQ(grid->GetCellID(2, 1), 5);
}

TEST_F(FloatGridTest, ClearUpdateKeepsTheEditedCellMarked)
{
    grid->SetColCount(3);
    grid->SetRowCount(4);
    grid->show();
    // The programmatic write marks row 3 before the edit starts in cell (2, 1).
    grid->SetCell(1, 3, 1);
    grid->FocusCell(2, 1);
    grid->SetOptions(grid->Options() + TGridOptions{goEditing});
    grid->SetEditorMode(true);
    Key(grid->InplaceEditor(), Qt::Key_4, "4");
    EXPECT_TRUE(grid->GetBoolList(1, 3));
    // ClearUpdate drops every mark except those of the cell still under edit: its row 1 and column
    // 2 stay marked, and row 3 is cleared.
    grid->ClearUpdate();
    EXPECT_TRUE(grid->GetBoolList(1, 1));
    EXPECT_TRUE(grid->GetBoolList(2, 2));
    EXPECT_FALSE(grid->GetBoolList(1, 3));
    EXPECT_FALSE(grid->GetBoolList(2, 1));
}

TEST_F(FloatGridTest, CollapsibleGroups)
{
    grid->SetColCount(2);
    grid->SetRowCount(7);
    // Rows 1 and 4 and 5 are headers: 4 is followed directly by 5.
    grid->OnGetCellFormat = [](QObject*, int col, int row, QString& f, TGridStrings*&, bool&) {
        if (col == 0 && (row == 1 || row == 4 || row == 5))
            f = "h";
    };
    // Collapsing header 1 hides rows 2 and 3 (height -1) up to the next header and sets its mark
    // in list 7. Row 4 stays visible.
    grid->SetRowVisible(1, false);
    EXPECT_EQ(grid->RowHeights(2), -1);
    EXPECT_EQ(grid->RowHeights(3), -1);
    EXPECT_EQ(grid->RowHeights(4), grid->DefaultRowHeight());
    EXPECT_FALSE(grid->GetRowVisible(1));
    EXPECT_FALSE(grid->GetRowVisible(2));
    EXPECT_TRUE(grid->GetBoolList(7, 1));
    // A header with no member rows still reports visible.
    EXPECT_TRUE(grid->GetRowVisible(4));  // empty group
    grid->SetRowVisible(1, true);
    EXPECT_EQ(grid->RowHeights(2), grid->DefaultRowHeight());
    EXPECT_TRUE(grid->GetRowVisible(1));
    EXPECT_FALSE(grid->GetBoolList(7, 1));
    // Hiding member row 6 makes its header, row 5, report collapsed.
    grid->SetRowVisible(6, false);
    EXPECT_FALSE(grid->GetRowVisible(5));
}

TEST_F(FloatGridTest, RowMovesCarryMarks)
{
    grid->SetColCount(2);
    grid->SetRowCount(5);
    // List 5's mark for row 1, and the change mark that SetCell puts in list 1, must follow the
    // row to position 3.
    grid->SetBoolList(5, 1, true);
    grid->SetCell(1, 1, 7);
    grid->MoveRow(1, 3);
    EXPECT_TRUE(grid->GetBoolList(5, 3));
    EXPECT_TRUE(grid->GetBoolList(1, 3));
    EXPECT_FALSE(grid->GetBoolList(1, 1));
    EXPECT_EQ(grid->Cells(1, 3), "7");
}

TEST_F(FloatGridTest, DisplayTexts)
{
    // The items carry objects 10, 20 and 30 for the object lookup. The list is attached as the
    // object of column 1's format entry.
    TGridStrings items{"Red", "Green", "Blue"};
    items.SetObjects(0, 10);
    items.SetObjects(1, 20);
    items.SetObjects(2, 30);
    struct Case
    {
        const char* code;
        const char* raw;
        const char* shown;
    } cases[] = {
        {"[Open,Closed]", "1", "Closed"},
        {"[Open,Closed]", "5", "(no value)"},
        {"[Open,Closed]", "-1", "(no value)"},
        {"[Open,Closed]", "", "Open"},
        {"[Open,,Closed]#", "1", "(no value)"},
        {"$[a,b]", "free", "free"},
        {"lookuplist string", "Green", "Green"},
        {"lookuplist string", "Pink", "[Pink]"},
        {"lookuplist string", "", "(none)"},
        {"lookuplist index", "2", "Blue"},
        {"lookuplist index", "3", "(none)"},
        {"lookuplist object", "20", "Green"},
        {"lookuplist object", "21", "(none)"},
        {"listcheckbox", "5", "Red,Blue"},
        {"lookupedit", "anything", "anything"},
        {"0.00", "", "0.00"},
        {"0.00", "abc", "abc"},
        {"0.00;-", "0", "-"},
        {"0.00;x", "0", "0.00"},
        {"\u20AC 0.00", "12.5", "\u20AC 12.50"},
        {"r0.00", "1.234", "1.23"},
        {".x0", "3", "x3"},
        {"g", "3", "3.0"},
        {"g", "2.5", "2.5"},
        {"i", "42", "42"},
        {"b", "1", "True"},
        {"b", "0", "False"},
        {"\"Total\"", "x", "Total"},
        {"_Sum", "x", "Sum"},
        {"x", "x", ""},
        {"s10", "x", ""},
        {"$", "007", "007"},
        {"*", "abcdefghijklmnopqrst", "************"},
        {"r*", "abc", "***"},
        {"&xx", "1e12", "Invalid"},
        {"&date", "", ""},
    };
    grid->SetColCount(2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.code) + " / " + c.raw);
        // Each case rebuilds the formats so that column 0 is text and column 1 holds the case's
        // code.
        grid->Formats().Clear();
        grid->Formats().Add("$");
        grid->Formats().Add(QString::fromUtf8(c.code), reinterpret_cast<qintptr>(&items));
        grid->SetCells(1, 1, QString::fromUtf8(c.raw));
        EXPECT_EQ(Display(1, 1), QString::fromUtf8(c.shown));
    }
    // With this setting, an empty numeric cell shows "-" instead of "0.00".
    grid->SetDisplayNullAsMinus(true);
    grid->Formats().SetStrings(1, "0.00");
    grid->SetCells(1, 1, "");
    EXPECT_EQ(Display(1, 1), "-");
}

TEST_F(FloatGridTest, ReaderTexts)
{
    grid->SetColCount(6);
    // "pGo" shows "Go" for an empty cell, and "c" shows the name after the colour number. The ",%"
    // suffix scales 0.125 to 12.5, which is shown as "12.50" and converted as "12.5". A masked
    // cell converts to three stars whatever its length.
    grid->SetFormats(TGridStrings{"$", "b", "pGo", "c", "*", "0.00"});
    grid->SetValueNames(TGridStrings{"A", "B", "C", "D", "E", "F=,%"});
    grid->SetCells(1, 1, "1");
    grid->SetCells(2, 1, "");
    grid->SetCells(3, 1, "255,Warm");
    grid->SetCells(4, 1, "secret");
    grid->SetCells(5, 1, "0.125");
    EXPECT_EQ(grid->GetCellDisplay(1, 1), "True");
    EXPECT_EQ(grid->GetCellDisplay(2, 1), "Go");
    EXPECT_EQ(grid->GetCellDisplay(3, 1), "Warm");
    EXPECT_EQ(grid->GetCellDisplay(4, 1), "******");
    EXPECT_EQ(grid->GetCellDisplay(5, 1), "12.50");
    EXPECT_EQ(grid->GetCellsConverted(5, 1), "12.5");
    EXPECT_EQ(grid->GetCellsConverted(4, 1), "***");
    // Once the handler marks the cell done, GetCellString returns its output. GetCellDisplay
    // passes that output through the handler again, hence the double brackets, and an empty cell
    // gives "<>".
    grid->OnInterpretCell = [](QObject*, int, int, const QString& s, QString& out, bool& done) {
        out = "<" + s + ">";
        done = true;
    };
    EXPECT_EQ(grid->GetCellString(5, 1), "<0.125>");
    EXPECT_EQ(grid->GetCellDisplay(5, 1), "<<0.125>>");  // passed through once more
    EXPECT_EQ(grid->GetCellDisplay(0, 1), "<>");
}

// Painting -------------------------------------------------------------------------------------

struct PaintTest : FloatGridTest
{
    // Draws one cell at scale 1 with no draw state into a magenta-filled image, so unpainted
    // pixels stay magenta.
    QImage Paint(int col, int row, QSize size = QSize(60, 20))
    {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(Qt::magenta);
        QPainter p(&img);
        grid->DrawCellEx(p, col, row, QRect(QPoint(0, 0), size), {}, 1.0, false, false);
        return img;
    }
};

TEST_F(PaintTest, CheckBoxesUseTheGridBitmaps)
{
    // Named bitmaps exist for check and collapse glyphs, and an unknown name gives a null image.
    ASSERT_FALSE(GridBitmap("GRID_CHECK_TRUE").isNull());
    ASSERT_FALSE(GridBitmap("GRID_COLLAPSE").isNull());
    EXPECT_TRUE(GridBitmap("NOPE").isNull());
    grid->SetColCount(3);
    // Column 2 uses "db", painted differently from column 1's plain "b" check box.
    grid->SetFormats(TGridStrings{"$", "b", "db"});
    grid->SetColor(Qt::white);
    grid->SetCells(1, 1, "1");
    grid->SetCells(2, 1, "1");
    const QImage on = Paint(1, 1);
    grid->SetCells(1, 1, "0");
    const QImage off = Paint(1, 1);
    const QImage disabled = Paint(2, 1);
    // The bitmap sits at ((0 + 60 - 10) / 2, (0 + 20 - 10) / 2).
    const QImage& bmp = GridBitmap("GRID_CHECK_TRUE");
    // The 10 by 10 check bitmap is centred: (60 - 10) / 2 = 25 across and (20 - 10) / 2 = 5 down.
    // It is copied pixel for pixel.
    for (int y = 0; y < bmp.height(); ++y)
        for (int x = 0; x < bmp.width(); ++x)
            ASSERT_EQ(on.pixel(25 + x, 5 + y), bmp.pixel(x, y)) << x << "," << y;
    EXPECT_NE(on, off);
    EXPECT_NE(on, disabled);
    EXPECT_EQ(on.pixel(2, 2), qRgb(255, 255, 255));  // the cell is filled first
}

TEST_F(PaintTest, PercentageBarsAndColourCells)
{
    grid->SetColCount(3);
    grid->SetFormats(TGridStrings{"$", "0.0%", "c"});
    grid->SetColor(Qt::white);
    // 45 in a "0.0%" cell fills 45 of the 100 pixels: pixel 44 is bar and 46 is background. 250 is
    // clamped to the cell's width.
    grid->SetCells(1, 1, "45");
    const QImage bar = Paint(1, 1, QSize(100, 20));
    const QRgb barColour = qRgb(238, 237, 255);
    EXPECT_EQ(bar.pixel(1, 1), barColour);
    EXPECT_EQ(bar.pixel(44, 1), barColour);
    EXPECT_EQ(bar.pixel(46, 1), qRgb(255, 255, 255));
    EXPECT_EQ(bar.pixel(99, 19), qRgb(255, 255, 255));
    grid->SetCells(1, 1, "250");
    EXPECT_EQ(Paint(1, 1, QSize(100, 20)).pixel(98, 1), barColour);  // clamped to the cell

    // GridDrawingMode is global, so it is set back to 0. In mode 4, a colour cell fills its whole
    // rectangle with the stored colour.
    GridDrawingMode = 4;
    grid->SetCells(2, 1, QString::number(RGB(0, 128, 255)) + ",");
    const QImage colour = Paint(2, 1);
    EXPECT_EQ(colour.pixel(1, 1), qRgb(0, 128, 255));
    EXPECT_EQ(colour.pixel(58, 18), qRgb(0, 128, 255));
    GridDrawingMode = 0;
}

TEST_F(PaintTest, HiddenRowsAndCustomDrawing)
{
    grid->SetColCount(2);
    grid->SetRowCount(3);
    // A row of height -1 is hidden, and drawing it leaves the image untouched.
    grid->SetRowHeights(2, -1);
    const QImage hidden = Paint(1, 2);
    EXPECT_EQ(hidden.pixel(5, 5), QColor(Qt::magenta).rgb());

    bool disabledSeen = true;
    // With def set to false, the handler's drawing replaces the grid's. The handler gets the row
    // first and then the column, and an enabled cell reports disabled as false.
    grid->OnDrawCell = [&](QPainter& c, int row, int col, const QRect& r, TGridDrawState, bool disabled, bool& def) {
        EXPECT_EQ(row, 1);
        EXPECT_EQ(col, 1);
        disabledSeen = disabled;
        c.fillRect(r, Qt::green);
        def = false;
    };
    const QImage custom = Paint(1, 1);
    EXPECT_EQ(custom.pixel(30, 10), QColor(Qt::green).rgb());
    EXPECT_FALSE(disabledSeen);
}

TEST_F(PaintTest, WholeGridOffScreen)
{
    grid->SetColCount(3);
    grid->SetRowCount(4);
    grid->SetFormats(TGridStrings{"$", "b", "0.00"});
    grid->SetDefaultColWidth(40);
    grid->SetCells(1, 1, "1");
    // Columns are 40 pixels plus a 1-pixel line, and rows 19 including their line. The fixed
    // column and row are drawn with the range, so the frame spans 3 by 4 cells and nothing beyond
    // it is touched.
    const int w = 3 * 41, h = 4 * 19;
    QImage img(w + 10, h + 10, QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    {
        QPainter p(&img);
        grid->DrawGridToEx(p, 0, 0, {1, 1, 2, 3}, 1.0);
    }
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));      // frame
    EXPECT_EQ(img.pixel(w - 1, h - 1), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(w + 2, h + 2), QColor(Qt::magenta).rgb());
    // The check box of (1, 1) at its unscaled place in the second column and row.
    const QImage& bmp = GridBitmap("GRID_CHECK_TRUE");
    // The check box of cell (1, 1) is centred in the second 41-pixel column and 19-pixel row, at
    // its unscaled size.
    const int cx = 41 + (41 - 10) / 2, cy = 19 + (19 - 10) / 2;
    EXPECT_EQ(img.pixel(cx + 4, cy + 5), bmp.pixel(4, 5));
}

}  // namespace

namespace {

TEST_F(FloatGridTest, NumbersFollowTheLocale)
{
    // A comma decimal separator changes both the stored text ("2,5") and the display ("2,50").
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    SetFormatSettings(fs);
    grid->SetColCount(3);
    grid->SetFormats(TGridStrings{"$", "0.00", "&h:0.0"});
    grid->SetCell(1, 1, 2.5);
    EXPECT_EQ(grid->Cells(1, 1), "2,5");
    EXPECT_DOUBLE_EQ(grid->GetCell(1, 1), 2.5);
    EXPECT_EQ(Display(1, 1), "2,50");
    // Typed "1,5" in the hours-shown "&h:0.0" column stores 1.5 / 24 day and shows "1,5" again.
    grid->SetCellText(2, 1, "1,5", true);
    EXPECT_DOUBLE_EQ(grid->GetCell(2, 1), 1.5 / 24);
    EXPECT_EQ(Display(2, 1), "1,5");
    // Under this locale "2.5" is not a number: it is shown as written, reads as 0 and is flagged
    // invalid.
    grid->SetCells(1, 2, "2.5");  // not a number with a decimal comma
    EXPECT_EQ(Display(1, 2), "2.5");
    EXPECT_DOUBLE_EQ(grid->GetCell(1, 2), 0);
    EXPECT_FALSE(grid->GetCellIsValid(1, 2));
}

TEST_F(PaintTest, GroupHeadersAndTwoLineHeaders)
{
    grid->SetColCount(2);
    grid->SetRowCount(4);
    grid->SetColor(Qt::white);
    grid->OnGetCellFormat = [](QObject*, int col, int row, QString& f, TGridStrings*&, bool&) {
        if (col == 0 && row == 1)
            f = "h";
    };
    grid->SetCells(0, 1, "Group");
    const QImage& collapse = GridBitmap("GRID_COLLAPSE");
    // The 9-pixel glyph sits at x = 4, y = (19 - 9) / 2 = 5. Pixel (4, 2) of the glyph tells the
    // collapse sign from the expand sign.
    QImage open = Paint(0, 1, QSize(80, 19));
    // Glyph at x = 4, y = (0 + 19 - 9) / 2.
    EXPECT_EQ(open.pixel(4 + 4, 5 + 4), collapse.pixel(4, 4));
    EXPECT_EQ(open.pixel(4 + 4, 5 + 2), collapse.pixel(4, 2));  // no vertical bar: collapse sign
    grid->SetRowVisible(1, false);
    const QImage& expand = GridBitmap("GRID_EXPAND");
    QImage closed = Paint(0, 1, QSize(80, 19));
    EXPECT_EQ(closed.pixel(4 + 4, 5 + 2), expand.pixel(4, 2));
    EXPECT_NE(expand.pixel(4, 2), collapse.pixel(4, 2));

    // A header with a bracketed part in a 40-pixel header row: two lines.
    grid->SetRowHeights(0, 40);
    // In a 40-pixel header row, a bracketed part goes on a second line, so dark pixels (grey below
    // 100) appear in both halves; a plain header leaves the lower half empty.
    grid->SetCells(1, 0, "Amount [EUR]");
    QImage header = Paint(1, 0, QSize(100, 40));
    auto inkRows = [&](int from, int to) {
        int ink = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < header.width(); ++x)
                if (qGray(header.pixel(x, y)) < 100)
                    ++ink;
        return ink;
    };
    EXPECT_GT(inkRows(2, 19), 0);
    EXPECT_GT(inkRows(21, 38), 0);
    grid->SetCells(1, 0, "Amount");
    header = Paint(1, 0, QSize(100, 40));
    EXPECT_EQ(inkRows(21, 38), 0);
}

}  // namespace

namespace {

TEST_F(FloatGridTest, DrawingModeAndSizeToCells)
{
    struct Case
    {
        quint8 mode;
        TGridDrawingStyle own;
        TGridDrawingStyle effective;
    } cases[] = {{0, gdsClassic, gdsClassic}, {0, gdsThemed, gdsThemed}, {1, gdsClassic, gdsGradient},
                 {2, gdsGradient, gdsClassic}, {3, gdsClassic, gdsThemed}, {4, gdsClassic, gdsGradient}};
    // Mode 0 keeps the grid's own style. Modes 1 and 4 force gradient, 2 forces classic and 3
    // forces themed.
    for (const Case& c : cases)
    {
        GridDrawingMode = c.mode;
        grid->SetDrawingStyle(c.own);
        EXPECT_EQ(grid->EffectiveDrawingStyle(), c.effective) << int(c.mode);
    }
    GridDrawingMode = 0;

    grid->SetColCount(3);
    grid->SetRowCount(4);
    grid->SetDefaultColWidth(50);
    grid->SetRowHeights(2, -1);
    const int frame = 2 * grid->frameWidth();
    // Each column is 50 plus a 1-pixel line, so 3 columns give 3 × 51. Of the 4 rows, hidden row 2
    // adds no height, leaving 3 × 19, plus the frame on both sides.
    grid->SetBoundsToCells(true, true);
    EXPECT_EQ(grid->width(), frame + 3 * 51);
    EXPECT_EQ(grid->height(), frame + 3 * 19);  // the hidden row counts nothing
    // When the maximum height cuts off rows, the width grows by 20 pixels for the vertical scroll
    // bar.
    grid->setMaximumHeight(40);
    grid->SetBoundsToCells(true, true);
    EXPECT_EQ(grid->height(), 40);
    EXPECT_EQ(grid->width(), frame + 3 * 51 + 20);  // room for the scroll bar
}

}  // namespace

namespace {

TEST_F(PaintTest, ColourHooksAndSelectionShift)
{
    grid->SetColCount(3);
    grid->SetFormats(TGridStrings{"$", "0.00", "0.00"});
    // The hook colours column 2's background. A selected cell darkens that colour by
    // ChangeLuminance with -50.
    grid->OnGetCellColor = [](QObject*, int col, int, TColor& c) {
        if (col == 2)
            c = RGB(200, 220, 240);
    };
    grid->SetCells(2, 1, "1");
    QImage plain = Paint(2, 1);
    EXPECT_EQ(plain.pixel(1, 1), qRgb(200, 220, 240));
    QImage selected(60, 20, QImage::Format_ARGB32);
    {
        QPainter p(&selected);
        grid->DrawCellEx(p, 2, 1, QRect(0, 0, 60, 20), {gdSelected}, 1.0, false, false);
    }
    EXPECT_EQ(selected.pixel(1, 1), ColorToQColor(ChangeLuminance(RGB(200, 220, 240), -50)).rgb());

    int selectionEvents = 0;
    grid->OnSelectionChanged = [&](QObject*) { ++selectionEvents; };
    // Moving the focus to another cell fires exactly one selection event.
    grid->FocusCell(2, 2);
    EXPECT_EQ(selectionEvents, 1);
}

// Whatever colours a screen gives its cells, the painted text keeps its contrast: 4.5:1, and 3:1
// for disabled cells (read-only "r" columns are disabled by their raw format).
TEST_F(FloatGridTest, PaintedTextKeepsItsContrast)
{
    struct Case {
        const char* code;
        bool cellsEnabled;
        TColor background;
        TColor text;  // clNone: the grid's own choice
        bool selected;
        double ratio;
    };
    // The cases cover a read-only "r" column, a disabled grid on white and on a grey background, a
    // pale text colour from OnGetTextColor, and a selected row with both colours set.
    const Case cases[] = {
        {"r0.00", true, clWhite, clNone, false, TextContrast},                  // read-only figures
        {"$", false, clWhite, clNone, false, DisabledTextContrast},             // a disabled grid
        {"$", false, RGB(240, 240, 240), clNone, false, DisabledTextContrast},  // on button face
        {"0.00", true, clWhite, RGB(200, 200, 200), false, TextContrast},       // a pale text colour
        {"0.00", true, RGB(235, 245, 235), RGB(150, 150, 150), true, TextContrast},  // selected row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + (c.selected ? " selected" : ""));
        // Each case uses a fresh grid so that handlers capturing the case by reference, and states
        // such as the selection, do not carry over. A 22-pixel bold font gives glyph strokes
        // several pixels wide to sample.
        grid = std::make_unique<TFloatGrid>();
        grid->resize(400, 120);
        QFont font = grid->font();
        font.setPixelSize(22);
        font.setBold(true);
        grid->setFont(font);
        grid->SetColCount(2);
        grid->SetRowCount(3);
        grid->SetDefaultRowHeight(30);
        grid->SetColWidths(1, 300);
        grid->SetFormats(TGridStrings{"", c.code});
        grid->SetFormatType(ftColumn);
        grid->Loaded();
        grid->SetCellsEnabled(c.cellsEnabled);
        grid->SetCells(1, 1, QStringLiteral("8888"));
        grid->SetCells(1, 2, QStringLiteral("8888"));
        grid->OnGetCellColor = [&](QObject*, int, int, TColor& Color) { Color = c.background; };
        if (c.text != clNone)
            grid->OnGetTextColor = [&](QObject*, int, int, TColor& Color) { Color = c.text; };
        // Only the selected case shows and focuses the grid on row 1. Otherwise the focus goes to
        // row 2, so row 1 is painted unselected.
        if (c.selected) {
            grid->show();
            grid->setFocus();
            grid->FocusCell(1, 1);
        } else
            grid->FocusCell(1, 2);
        const QImage image = grid->grab().toImage();
        // CellRect is in viewport coordinates, so it is shifted by the viewport's position within
        // the grabbed widget image.
        const QRect cell = grid->CellRect(1, 1).translated(grid->viewport()->pos());
        // The background is sampled one pixel inside the cell's left edge at mid-height. The best
        // contrast of any interior pixel against it must reach 97% of the target ratio.
        const QColor back = image.pixelColor(cell.left() + 1, cell.center().y());
        double best = 1;
        for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
            for (int x = cell.left() + 2; x < cell.right() - 1; ++x)
                best = std::max(best, ContrastRatio(QColorToColor(image.pixelColor(x, y)), QColorToColor(back)));
        EXPECT_GE(best, c.ratio * 0.97) << "background " << back.name().toStdString();
        grid->hide();
    }
}

// Narrow columns widen to their header and figures; free texts and wide columns keep their width.
TEST_F(FloatGridTest, ColumnsWidenToTheirHeadersAndFigures)
{
    grid->SetColCount(5);
    grid->SetRowCount(3);
    grid->SetFixedCols(0);
    grid->SetFormats(TGridStrings{"$", ".£ 0.00", "b", "0.00", "[Read Only,Read-Write]"});
    grid->SetColumnHeaders(TGridStrings{"Description", "Total", "Invoicer", "Hours", "Rights"});
    grid->SetFormatType(ftColumn);
    grid->Loaded();
    // The widths are set after Loaded so that the widening below starts from narrow columns.
    // Column 3's 300 pixels is already wider than its contents.
    const int widths[] = {20, 30, 20, 300, 30};
    for (int c = 0; c < 5; ++c)
        grid->SetColWidths(c, widths[c]);
    grid->SetCells(0, 1, QStringLiteral("A very long description that stays cut"));
    grid->SetCells(1, 1, QStringLiteral("1961.5"));
    grid->SetCells(1, 2, QStringLiteral("196100.25"));
    grid->SetCells(3, 1, QStringLiteral("12"));
    grid->SetCells(4, 1, QStringLiteral("1"));
    // It returns true when some column grew. The free text column widens only to its header, not
    // to the long description.
    EXPECT_TRUE(grid->WidenColumnsToTexts());
    const QFontMetrics fm(grid->font());
    auto fits = [&](int c, const QString& text) { return grid->ColWidths(c) > fm.horizontalAdvance(text); };
    EXPECT_TRUE(fits(0, "Description"));
    EXPECT_LT(grid->ColWidths(0), fm.horizontalAdvance("A very long description that stays cut"));
    // The currency column widens to fit its widest figure with the prefix. The list column widens
    // to its longest entry, "Read-Write".
    EXPECT_TRUE(fits(1, "£ 196100.25"));
    EXPECT_TRUE(fits(2, "Invoicer"));
    EXPECT_EQ(grid->ColWidths(3), 300);
    EXPECT_GT(grid->ColWidths(4), fm.horizontalAdvance("Read-Write"));
    const int wide = grid->ColWidths(1);
    // A second call finds nothing left to widen, returns false and changes no width.
    EXPECT_FALSE(grid->WidenColumnsToTexts());
    EXPECT_EQ(grid->ColWidths(1), wide);
}

}  // namespace
