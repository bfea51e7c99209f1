/*
 * Checks row-level behaviour of TFloatGrid and its helpers: quoting of exported lines, the stable
 * sort order, sorting, inserting and removing rows, exporting to a list or a file, the context
 * menu and its commands, and Replicate. The fixture builds a grid with two text columns and one
 * two-decimal numeric column. TFakeGridDialogs answers the file, input and question dialogs and
 * records each prompt in Asked. Some tests touch process-wide state, the system clipboard and the
 * default QLocale, and the locale test restores what it changed.
 */
#include "FakeGridDialogs.h"
#include "grid/FloatGrid.h"
#include "grid/GridTextTable.h"
#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QMenu>
#include <QTemporaryDir>

namespace {

// A field is quoted only when it holds the delimiter, a quote, a Tab or a line break, and quotes
// inside it are doubled. With a Tab delimiter, "1,5" therefore stays bare.
TEST(ExportLine, QuotesFieldsAsSpreadsheetsDo)
{
    struct Case
    {
        QStringList values;
        const char* delimiter;
        const char* line;
    };
    const Case cases[] = {
        {{"a", "b c", ""}, ",", "a,b c,"},
        {{"1,5", "say \"hi\"", "x"}, ",", "\"1,5\",\"say \"\"hi\"\"\",x"},
        {{"two\r\nlines", "y"}, ",", "\"two\r\nlines\",y"},
        {{"a;b", "c,d"}, ";", "\"a;b\";c,d"},
        {{"1,5", "say \"hi\""}, "\t", "1,5\t\"say \"\"hi\"\"\""},
        {{"tab\there", "two\r\nlines", "plain"}, "\t", "\"tab\there\"\t\"two\r\nlines\"\tplain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportLine(c.values, QString::fromUtf8(c.delimiter)), QString::fromUtf8(c.line)) << c.line;
}

TEST(SortOrder, NumbersTextsAndLocale)
{
    const TFormatSettings inv = TFormatSettings::Invariant();
    // Texts that are not numbers sort as 0, and ties keep their input order. So "abc" (1), "0" (4)
    // and "" (5) sit between -2 and 5, giving 2,1,4,5,0,3.
    EXPECT_EQ(SortOrder({"5", "abc", "-2", "10", "0", ""}, false, false, inv), (std::vector<int>{2, 1, 4, 5, 0, 3}));
    // Equal values keep their order in both directions.
    EXPECT_EQ(SortOrder({"1", "2", "1", "2"}, false, true, inv), (std::vector<int>{1, 3, 0, 2}));
    // Ascending, the two 1s come first in input order (0 and 2), then the two 2s (1 and 3).
    EXPECT_EQ(SortOrder({"1", "2", "1", "2"}, false, false, inv), (std::vector<int>{0, 2, 1, 3}));
    TFormatSettings comma = inv;
    comma.DecimalSeparator = ',';
    EXPECT_EQ(SortOrder({"1,5", "1,25", "1.9"}, false, false, comma), (std::vector<int>{2, 1, 0}));  // "1.9" is 0 there

    // With the text flag set, the comparison ignores case, so "Apple" precedes "apricot".
    EXPECT_EQ(SortOrder({"banana", "Apple", "cherry", "apricot"}, true, false), (std::vector<int>{1, 3, 0, 2}));
    EXPECT_EQ(SortOrder({"banana", "Apple", "cherry"}, true, true), (std::vector<int>{2, 0, 1}));
    // QLocale::setDefault changes the whole process, so the old default is saved here and put back
    // after the check.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Under German collation "Äpfel" sorts with the A words, before "Birne", which shows that text
    // sorting follows the default locale.
    EXPECT_EQ(SortOrder({"Zebra", "Äpfel", "Birne"}, true, false), (std::vector<int>{1, 2, 0}));
    QLocale::setDefault(old);
}

struct GridRowsTest : ::testing::Test
{
    std::unique_ptr<TFloatGrid> grid;
    TFakeGridDialogs dialogs;

    void SetUp() override
    {
        // Invariant settings make the "0.00" column display 1.5 as "1.50".
        SetFormatSettings(TFormatSettings::Invariant());
        grid = std::make_unique<TFloatGrid>();
        grid->SetColCount(3);
        grid->SetRowCount(5);  // 4 data rows
        // One format per column including the fixed one: column 2 is numeric and the others are
        // text.
        grid->SetFormats(TGridStrings{"$", "$", "0.00"});
    }
    // Resizes the grid to the given rows plus the header, fills columns 1 and 2, and tags each
    // column-1 cell with its input index as cell ID, so tests can follow rows after sorting.
    void Fill(const std::vector<std::pair<QString, QString>>& rows)
    {
        grid->SetRowCount(int(rows.size()) + 1);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            grid->SetCells(1, int(i) + 1, rows[i].first);
            grid->SetCells(2, int(i) + 1, rows[i].second);
            grid->SetCellID(1, int(i) + 1, int(i));
        }
    }
    // Collects one column's data rows, starting below the fixed rows.
    QStringList Column(int c)
    {
        QStringList l;
        for (int r = grid->FixedRows(); r < grid->RowCount(); ++r)
            l << grid->Cells(c, r);
        return l;
    }
};

TEST_F(GridRowsTest, SortRowsCarriesIdentifiersAndMarks)
{
    Fill({{"b", "5"}, {"C", "x"}, {"a", "-1"}, {"d", "10"}});
    grid->SetBoolList(5, 2, true);  // "C" is bold
    grid->SetBoolList(1, 4, true);  // "d" is changed
    // A numeric sort on column 2: "x" counts as 0 and lands between -1 and 5.
    grid->SortRows(2, false, false);
    EXPECT_EQ(Column(2), (QStringList{"-1", "x", "5", "10"}));
    EXPECT_EQ(Column(1), (QStringList{"a", "C", "b", "d"}));
    // ID 2 belongs to "a", the third input row, which is now row 1.
    EXPECT_EQ(grid->GetCellID(1, 1), 2);
    EXPECT_TRUE(grid->GetBoolList(5, 2));
    EXPECT_TRUE(grid->GetBoolList(1, 4));
    // Row 1 now holds "a", which carries no changed mark.
    EXPECT_FALSE(grid->GetBoolList(1, 1));

    grid->SortRows(1, true, false);
    EXPECT_EQ(Column(1), (QStringList{"a", "b", "C", "d"}));
    // After the text sort "C" moved to row 3, and its bold mark moved with it.
    EXPECT_TRUE(grid->GetBoolList(5, 3));
    grid->SortRows(1, true, true);
    EXPECT_EQ(Column(1), (QStringList{"d", "C", "b", "a"}));
    // Descending text order reverses the case-insensitive order, and the fixed row keeps its
    // place.
    EXPECT_EQ(grid->Cells(0, 0), "");  // header row untouched
}

TEST_F(GridRowsTest, InsertAndRemoveRows)
{
    Fill({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    // InsertRow(-1) inserts at the current row and returns that index; the new row is empty, has
    // ID -1 and stays current.
    grid->SetRow(2);
    EXPECT_EQ(grid->InsertRow(-1), 2);
    EXPECT_EQ(Column(1), (QStringList{"a", "", "b", "c"}));
    EXPECT_EQ(grid->GetCellID(1, 2), -1);
    EXPECT_EQ(grid->Row(), 2);

    // The inner catch checks the message and rethrows it, so EXPECT_THROW still sees the
    // Exception.
    EXPECT_THROW(
        {
            try
            {
                grid->RemoveRow(0);
            }
            catch (const Exception& e)
            {
                EXPECT_EQ(e.Message(), "cannot delete a fixed row");
                throw;
            }
        },
        Exception);
    grid->SetRow(4);
    // Row 4 was the last of four data rows; removing row 2 leaves three.
    grid->RemoveRow(2);
    EXPECT_EQ(Column(1), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(grid->Row(), 3);  // limited to the last row

    // The selection spans rows 1 and 2, and both go in one call.
    grid->SetSelection({1, 1, 1, 2});
    grid->RemoveSelectedRows();
    EXPECT_EQ(Column(1), (QStringList{"c"}));
    // After the last data row is removed, RowCount is 1, and the next InsertRow returns row 1 with
    // empty cells.
    grid->RemoveRow(1);
    EXPECT_EQ(grid->RowCount(), 1);
    EXPECT_EQ(grid->RowHeights(1), -1);  // the hidden placeholder row
    EXPECT_EQ(grid->InsertRow(-1), 1);
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->Cells(1, 1), "");  // the removed row does not come back
}

TEST_F(GridRowsTest, ExportLines)
{
    Fill({{"x,y", "1.5"}, {"plain", "2"}});
    grid->SetColumnHeaders(TGridStrings{"", "Name", "Value"});
    QStringList lines;
    // With both trailing flags set, the export adds the header line and the fixed column, and
    // shows values in their two-decimal format.
    EXPECT_TRUE(grid->ExportData(",", "", &lines, false, true, true));
    EXPECT_EQ(lines, (QStringList{",Name,Value", ",\"x,y\",1.50", ",plain,2.00"}));

    lines.clear();
    // With the fourth argument true, a selection of several cells limits the export to that block.
    // A single selected cell counts as no selection.
    grid->SetSelection({2, 1, 2, 1});  // a single cell: the whole grid
    EXPECT_TRUE(grid->ExportData("\t", "", &lines, true, false, false));
    EXPECT_EQ(lines, (QStringList{"x,y\t1.5", "plain\t2"}));

    lines.clear();
    grid->SetSelection({1, 1, 2, 1});
    EXPECT_TRUE(grid->ExportData("\t", "", &lines, true, false, true));
    EXPECT_EQ(lines, (QStringList{"x,y\t1.5"}));

    // An empty delimiter and file name make the export ask for a file. Filter 0 adds ".csv" to the
    // chosen name and writes comma-separated raw values, each line ending in "\n".
    QTemporaryDir dir;
    dialogs.FileName = dir.filePath("out");
    dialogs.FilterIndex = 0;
    EXPECT_TRUE(grid->ExportData("", "", nullptr, false, false, false));
    EXPECT_EQ(dialogs.Asked.back(), "Export to|Comma seperated file (*.csv);;Tab delimited file (*.txt)");
    QFile csv(dir.filePath("out.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(), "\"x,y\",1.5\nplain,2\n");

    // Filter 1 writes a ".txt" file next to it.
    dialogs.FilterIndex = 1;
    EXPECT_TRUE(grid->ExportData("", "", nullptr, false, false, false));
    EXPECT_TRUE(QFile::exists(dir.filePath("out.txt")));
    // A refused file dialog makes the export return false without writing.
    dialogs.FileOk = false;
    EXPECT_FALSE(grid->ExportData("", "", nullptr, false, false, false));
    // A path whose folder does not exist raises EInOutError instead of returning false.
    EXPECT_THROW(grid->ExportData(",", dir.filePath("missing/folder/x.csv"), nullptr, false, false, false),
                 EInOutError);
}

TEST_F(GridRowsTest, MenuItemsFollowTheGridsOptions)
{
    // Lists the menu as objectName=text entries, with "-" for each separator.
    auto names = [&] {
        QStringList l;
        for (QAction* a : grid->GridMenu()->actions())
            l << (a->isSeparator() ? "-" : a->objectName() + "=" + a->text());
        return l;
    };
    // The menu exists only after Loaded().
    grid->Loaded();
    ASSERT_NE(grid->GridMenu(), nullptr);
    EXPECT_EQ(names(), (QStringList{"import=Import Data", "export=Export Data", "-", "copytoclipboard=Copy",
                                    "copyalltoclipboard=Copy All",
                                    "copytoclipboardaspicture=Copy to Clipboard as picture", "cuttoclipboard=Cut",
                                    "PasteFromClipboard=Paste"}));
    // Allowing rows and columns to be added, and forbidding edits, drops Import, Cut and Paste and
    // adds the row and column sections, each after a separator.
    grid->SetMayAddDelRows(true);
    grid->SetMayEdit(false);
    grid->SetMayAddDelCols(true);
    EXPECT_EQ(names(), (QStringList{"export=Export Data", "-", "copytoclipboard=Copy", "copyalltoclipboard=Copy All",
                                    "copytoclipboardaspicture=Copy to Clipboard as picture", "-", "addrow=Add Row",
                                    "addmultiplerow=Set number of rows", "deleterow=Delete Row", "-",
                                    "addcol=Add Column", "deletecol=Delete last Column"}));
    grid->SetCellsEnabled(false);
    // With cells disabled, five entries remain.
    EXPECT_EQ(names().size(), 5);
}

TEST_F(GridRowsTest, MenuRowAndColumnCommands)
{
    Fill({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
    // The prompt offers the current data-row count, 4, as its default. Answering 6 gives 7 rows in
    // all and makes the last row current.
    dialogs.InputValue = "6";
    grid->GridMenuAction("addmultiplerow");
    EXPECT_EQ(dialogs.Asked.back(), "Set Rows|How many rows:|4");
    EXPECT_EQ(grid->RowCount(), 7);
    EXPECT_EQ(grid->Row(), 6);

    dialogs.InputValue = "lots";
    // A non-number and 1000001 both raise EConvertError, and the row count stays at 7.
    EXPECT_THROW(grid->GridMenuAction("addmultiplerow"), EConvertError);
    dialogs.InputValue = "1000001";
    EXPECT_THROW(grid->GridMenuAction("addmultiplerow"), EConvertError);
    EXPECT_EQ(grid->RowCount(), 7);

    grid->GridMenuAction("addrow");
    EXPECT_EQ(grid->RowCount(), 8);
    EXPECT_EQ(grid->Row(), 7);
    grid->SetRow(2);
    // The current row 2 held "b", so "c" and "d" move up.
    grid->GridMenuAction("deleterow");
    EXPECT_EQ(Column(1).mid(0, 3), (QStringList{"a", "c", "d"}));
    dialogs.InputValue = "1";
    grid->GridMenuAction("addmultiplerow");
    grid->GridMenuAction("deleterow");
    EXPECT_EQ(grid->RowCount(), 2);  // the single data row stays

    // The new column becomes current, and deleting the last column moves the current column back
    // to 2.
    grid->GridMenuAction("addcol");
    EXPECT_EQ(grid->ColCount(), 4);
    EXPECT_EQ(grid->Col(), 3);
    grid->GridMenuAction("deletecol");
    EXPECT_EQ(grid->ColCount(), 3);
    EXPECT_EQ(grid->Col(), 2);

    grid->SetSelection({1, 1, 1, 1});
    grid->GridMenuAction("cuttoclipboard");
    // Cut puts the cell text with a CR LF line end on the clipboard and empties the cell; Paste
    // writes it back.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "a\r\n");
    EXPECT_EQ(grid->Cells(1, 1), "");
    grid->GridMenuAction("PasteFromClipboard");
    EXPECT_EQ(grid->Cells(1, 1), "a");
}

TEST_F(GridRowsTest, ReplicateCopiesSettingsEventsAndValues)
{
    Fill({{"a", "1"}, {"b", "2"}});
    grid->SetValueNames(TGridStrings{"", "name", "value"});
    grid->SetColumnHeaders(TGridStrings{"", "Name", "Value"});
    grid->SetColWidths(1, 120);
    grid->SetMayAddDelRows(true);
    grid->SetFormatType(ftColumn);
    int changes = 0;
    // The counter lives in the original test's closure, so an edit on the copy that raises it
    // shows the handler itself was copied.
    grid->OnChange = [&](QObject*) { ++changes; };
    grid->OnModify = [](QObject*, int, int, TGridModifyOption, bool&) {};

    TFloatGrid copy;
    // Properties copy sizes, widths, flags, value names and headers; events copy OnChange but not
    // OnModify.
    grid->Replicate(&copy, {roProperties, roEvents, roValues});
    EXPECT_EQ(copy.RowCount(), grid->RowCount());
    EXPECT_EQ(copy.ColCount(), 3);
    EXPECT_EQ(copy.ColWidths(1), 120);
    EXPECT_TRUE(copy.MayAddDelRows());
    // Value names map to columns, so "name" reads column 1 of row 2.
    EXPECT_EQ(copy.GetValueAsString("name", 2), "b");
    EXPECT_EQ(copy.Cells(1, 0), "Name");
    EXPECT_TRUE(copy.OnChange);
    EXPECT_FALSE(copy.OnModify);
    copy.SetSelection({1, 1, 1, 1});
    copy.PasteText("z");
    EXPECT_GT(changes, 0);

    TFloatGrid bare;
    bare.SetColCount(3);
    // With values only, data cells are copied, while headers, widths and handlers keep the
    // target's defaults.
    grid->Replicate(&bare, {roValues});
    EXPECT_EQ(bare.Cells(1, 2), "b");
    EXPECT_EQ(bare.Cells(1, 0), "");  // fixed cells only with the properties
    EXPECT_EQ(bare.ColWidths(1), bare.DefaultColWidth());
    EXPECT_FALSE(bare.OnChange);
}

}  // namespace
