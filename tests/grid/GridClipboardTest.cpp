#include "FakeGridDialogs.h"
#include "grid/FloatGrid.h"
#include "grid/GridTextTable.h"
#include "platform/core/FormatSettings.h"

#include "GridChangeLog.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>

#include <map>

namespace {

TEST(PasteText, SplitsIntoLinesAndValues)
{
    struct Case
    {
        const char* text;
        QChar listSep;
        QChar sep;
        std::vector<QStringList> lines;
        int width;
    };
    const Case cases[] = {
        {"A\tB\r\nC\tD\r\n", ',', '\t', {{"A", "B"}, {"C", "D"}}, 2},
        {"A\tB\nC\tD", ',', '\t', {{"A", "B"}, {"C", "D"}}, 2},           // LF and a last line without one
        {"1,5\t2\r\n", ',', '\t', {{"1,5", "2"}}, 2},                    // Tab wins over the list separator
        {"1;2;3\r\n4", ';', ';', {{"1", "2", "3"}, {"4"}}, 3},          // widest line, not the last
        {"solo\r\n", ',', QChar(), {{"solo"}}, 1},
        {"a\r\n\r\nb", ',', QChar(), {{"a"}, {""}, {"b"}}, 1},            // an empty line in between counts
        {"  x   y  z \r\nq", ' ', ' ', {{"x", "y", "z"}, {"q"}}, 3},      // blank runs are one separator
        {"", ',', QChar(), {}, 0},
    };
    for (const Case& c : cases)
    {
        const TPasteTable t = ParsePasteText(QString::fromUtf8(c.text), c.listSep);
        EXPECT_EQ(t.Separator, c.sep) << c.text;
        EXPECT_EQ(t.Lines, c.lines) << c.text;
        EXPECT_EQ(t.Width, c.width) << c.text;
    }
    EXPECT_EQ(ParsePasteText("a\nb\nc\n", ',', 2).Height(), 2);
    EXPECT_EQ(JoinClipboardRows({{"A", "B"}, {"C", "D"}}), "A\tB\r\nC\tD\r\n");
}

// Quoted values as spreadsheets write them, quotes that close nothing, and one line into one cell.
TEST(PasteText, ReadsQuotedValuesAndOneLineIntoOneCell)
{
    struct Case
    {
        const char* text;
        QChar listSep;
        bool oneCell;
        std::vector<QStringList> lines;
    };
    const Case cases[] = {
        {"\"lf1\nlf2\"\t\"crlf1\r\ncrlf2\"\r\n\"a\tb\"\t\"say \"\"hi\"\"\"\r\n", ',', false,
         {{"lf1\nlf2", "crlf1\r\ncrlf2"}, {"a\tb", "say \"hi\""}}},
        {"\"Smith, John\",x\r\n1,2", ',', false, {{"Smith, John", "x"}, {"1", "2"}}},
        {"\"cr1\rcr2\"\t\"\"\r\n", ',', false, {{"cr1\rcr2", ""}}},
        {"a,b,\r\n", ',', false, {{"a", "b", ""}}},
        // A quote that no quote before a separator or a line end closes is an ordinary character.
        {"\"a\"b\tc\r\n", ',', false, {{"\"a\"b", "c"}}},
        {"5\" screen\t\"open\r\nnext\t\"x\"", ',', false, {{"5\" screen", "\"open"}, {"next", "x"}}},
        // Blanks as the separator: runs of them are one, quoted ones are kept.
        {"  \"a  b\"   c \r\nq", ' ', false, {{"a  b", "c"}, {"q"}}},
        // One line into one cell stays whole; several lines or a Tab still split.
        {"Call with Smith, John re: census", ',', true, {{"Call with Smith, John re: census"}}},
        {"Call with Smith; John re: census\r\n", ';', true, {{"Call with Smith; John re: census"}}},
        {"\"Smith, John\"\r\n", ',', true, {{"Smith, John"}}},
        {"\"lf1\r\nlf2\"\r\n", ',', true, {{"lf1\r\nlf2"}}},
        {"Call with Smith, John", ',', false, {{"Call with Smith", " John"}}},
        {"a,b\r\nc,d", ',', true, {{"a", "b"}, {"c", "d"}}},
        {"a,b\tc", ',', true, {{"a,b", "c"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParsePasteText(QString::fromUtf8(c.text), c.listSep, GridMaxRows, c.oneCell).Lines, c.lines)
            << c.text;

    // What the grid copies reads back as it was.
    const std::vector<QStringList> block{{"lf1\nlf2", "left\tright"}, {"Smith, John", "say \"hi\""}, {"cr\rlf", ""}};
    const QString copied = JoinClipboardRows(block, ',');
    EXPECT_EQ(copied, "\"lf1\nlf2\"\t\"left\tright\"\r\n\"Smith, John\"\t\"say \"\"hi\"\"\"\r\n\"cr\rlf\"\t\r\n");
    EXPECT_EQ(ParsePasteText(copied, ',').Lines, block);
    EXPECT_EQ(ParsePasteText(copied, ';').Lines, block);

    // A line is read up to the grid's widest.
    EXPECT_EQ(ParsePasteText(QString(GridMaxCols + 50, QLatin1Char('\t')), ',').Width, GridMaxCols);
}

struct GridClipboardTest : ::testing::Test
{
    std::unique_ptr<TFloatGrid> grid;
    std::vector<QString> log;
    TFakeGridDialogs dialogs;

    void SetUp() override
    {
        SetFormatSettings(TFormatSettings::Invariant());
        grid = std::make_unique<TFloatGrid>();
        grid->SetColCount(4);
        grid->SetRowCount(4);  // 3 data rows
    }
    void TearDown() override { grid.reset(); }
    void Track()
    {
        TrackGridChanges(*grid, log);
    }
    QStringList Column(int c)
    {
        QStringList l;
        for (int r = 1; r < grid->RowCount(); ++r)
            l << grid->Cells(c, r);
        return l;
    }
};

TEST_F(GridClipboardTest, CopyWritesDisplayUnitsAndFullPrecision)
{
    grid->SetFormats(TGridStrings{"$", "$", "0.00", "*"});
    grid->SetValueNames(TGridStrings{"a", "b", "len=0,mm", "secret"});
    grid->SetCells(1, 1, " A ");
    grid->SetCells(2, 1, "0.5");
    grid->SetCells(1, 2, "C");
    grid->SetCells(2, 2, "0.123456789012");
    grid->SetCells(3, 1, "hidden");
    grid->SetSelection({1, 1, 2, 2});
    grid->CopyToClipboard(false);
    // Other programs get what the cells show; the exact values ride in the private format and
    // come back whole when this grid pastes its own copy.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "A\t500.00\r\nC\t123.46\r\n");
    EXPECT_EQ(QString::fromUtf8(QGuiApplication::clipboard()->mimeData()->data("application/x-zentavo-grid-values")),
              "A\t500\r\nC\t123.456789012\r\n");
    grid->SetCells(2, 1, "9");
    grid->SetCells(2, 2, "9");
    grid->SetSelection({1, 1, 1, 1});
    grid->PasteFromClipboard();
    EXPECT_EQ(grid->Cells(2, 1), "0.5");
    EXPECT_EQ(grid->Cells(2, 2), "0.123456789012");

    grid->SetSelection({3, 1, 3, 1});
    grid->CopyToClipboard(true);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "***\r\n");

    grid->SetColumnHeaders(TGridStrings{"", " Name ", "Length", "Key"});
    grid->CopyAlltoClipboard(true);
    const QStringList lines = QGuiApplication::clipboard()->text().split("\r\n");
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "\t Name \tLength\tKey");  // fixed cells untrimmed
    EXPECT_EQ(lines[1], "\tA\t500.00\t***");
}

TEST_F(GridClipboardTest, PasteWritesBlockAsUserInputAndReportsIt)
{
    grid->SetFormats(TGridStrings{"$", "$", "0.00", "$"});
    Track();
    grid->SetSelection({1, 1, 1, 1});
    QGuiApplication::clipboard()->setText("x\t1.5\r\ny\tbad\r\n");
    grid->PasteFromClipboard();
    EXPECT_EQ(grid->Cells(1, 1), "x");
    EXPECT_EQ(grid->Cells(2, 1), "1.5");
    EXPECT_EQ(grid->Cells(1, 2), "y");
    EXPECT_EQ(grid->Cells(2, 2), "");  // not a number: cleared when the block is committed
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 2, 2}));
    EXPECT_TRUE(grid->GetBoolList(1, 2));
    EXPECT_TRUE(grid->GetBoolList(2, 2));
    EXPECT_FALSE(grid->GetBoolList(2, 3));
    EXPECT_EQ(log, (std::vector<QString>{"change", "range 1,1-2,2", "changed 1,1 paste", "changed 2,1 paste",
                                         "changed 1,2 paste", "changed 2,2 paste"}));
}

TEST_F(GridClipboardTest, SingleValueFillsTheSelection)
{
    grid->SetSelection({1, 1, 3, 2});
    grid->PasteText("7\r\n");
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(grid->Cells(c, r), "7") << c << "," << r;
    EXPECT_EQ(grid->Cells(1, 3), "");
}

TEST_F(GridClipboardTest, ResizeQuestion)
{
    const QString fiveLines = "1\r\n2\r\n3\r\n4\r\n5\r\n";
    grid->SetMayAddDelRows(true);
    grid->SetSelection({1, 1, 1, 1});

    dialogs.Answer = TGridDialogs::gaCancel;
    grid->PasteText(fiveLines);
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0], "The data on the clipboard exceeds the dimensions of the \rgrid, resize grid to fit?");
    EXPECT_EQ(Column(1), (QStringList{"", "", ""}));

    dialogs.Answer = TGridDialogs::gaNo;
    grid->PasteText(fiveLines);
    EXPECT_EQ(Column(1), (QStringList{"1", "2", "3"}));

    dialogs.Answer = TGridDialogs::gaYes;
    grid->PasteText(fiveLines);
    EXPECT_EQ(grid->RowCount(), 6);
    EXPECT_EQ(Column(1), (QStringList{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(grid->ColCount(), 4);  // columns may not grow
}

TEST_F(GridClipboardTest, MissingRowsGoToOnModifyWithoutAQuestion)
{
    std::vector<int> calls;
    grid->SetFormats(TGridStrings{"$", "$"});
    grid->OnModify = [&](QObject*, int Row, int Col, TGridModifyOption Option, bool&) {
        EXPECT_EQ(Option, gmoInsertRow);
        EXPECT_EQ(Col, 0);
        calls.push_back(Row);
        grid->SetRowCount(grid->RowCount() + 1);
    };
    grid->SetSelection({1, 2, 1, 2});
    grid->PasteText("a\nb\nc\nd\n");
    EXPECT_TRUE(dialogs.Asked.empty());
    EXPECT_EQ(calls, (std::vector<int>{3, 4}));
    EXPECT_EQ(Column(1), (QStringList{"", "a", "b", "c", "d"}));
}

// A paste that adds many rows: the screen adds each row as the paste reaches it, the rows are
// told in steps with the last step marked, and a cancel keeps every row told so far whole.
TEST_F(GridClipboardTest, ALongPasteAddsRowsInStepsAndACancelKeepsWholeRows)
{
    TCancellingGridDialogs stepping;
    grid->SetFormats(TGridStrings{"$", "$", "$", "$"});
    grid->SetBulkStepMs(0);  // a step after every row
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QString("a%1\tb%1\tc%1\n").arg(i);
    struct TRange
    {
        int Top, Bottom;
        bool More;
    };
    for (const int cancelAt : {-1, 4}) {
        SCOPED_TRACE(cancelAt);
        grid->SetRowCount(2);  // one data row
        stepping.CancelAt = cancelAt;
        stepping.Steps = 0;
        int added = 0;
        grid->OnModify = [&](QObject*, int, int, TGridModifyOption, bool&) {
            ++added;
            grid->SetRowCount(grid->RowCount() + 1);
        };
        std::vector<TRange> ranges;
        grid->OnChangedRange = [&](QObject*, const TGridRect& r, TFloatGridChangedState State, bool&) {
            EXPECT_EQ(State, csPaste);
            EXPECT_EQ(r.Left, 1);
            EXPECT_EQ(r.Right, 3);
            ranges.push_back({r.Top, r.Bottom, grid->BulkChangePending()});
        };
        grid->SetSelection({1, 1, 1, 1});
        grid->PasteText(text);
        const int rows = cancelAt < 0 ? 12 : cancelAt;
        EXPECT_EQ(added, rows - 1) << "rows are added as the paste reaches them, not ahead";
        ASSERT_EQ(grid->RowCount(), rows + 1);
        ASSERT_FALSE(ranges.empty());
        // One after the other, nothing told twice, the last one without more to come.
        int next = 1;
        for (const TRange& r : ranges) {
            EXPECT_EQ(r.Top, next);
            next = r.Bottom + 1;
            EXPECT_EQ(r.More, &r != &ranges.back());
        }
        EXPECT_EQ(next, rows + 1);
        for (int r = 1; r <= rows; ++r)
            EXPECT_EQ(QStringList({grid->Cells(1, r), grid->Cells(2, r), grid->Cells(3, r)}),
                      QStringList({QString("a%1").arg(r - 1), QString("b%1").arg(r - 1), QString("c%1").arg(r - 1)}));
        EXPECT_FALSE(grid->BulkChangePending());
        const TGridRect sel = grid->Selection();
        EXPECT_EQ(std::make_pair(sel.Top, sel.Bottom), std::make_pair(1, rows));
    }
}

TEST_F(GridClipboardTest, ReadOnlyCellsAreNeverChanged)
{
    // Column 1 "r" prefix, column 2 "d" prefix, column 3 disabled by the event in row 2.
    grid->SetFormats(TGridStrings{"$", "r$", "d0.00", "$"});
    grid->OnGetCellFormat = [](QObject*, int col, int row, QString&, TGridStrings*&, bool& enabled) {
        if (col == 3 && row == 2)
            enabled = false;
    };
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            grid->SetCells(c, r, "old");
    Track();
    grid->SetSelection({1, 1, 3, 3});
    grid->PasteText("n\tn\tn\r\nn\tn\tn\r\n");
    EXPECT_EQ(Column(1), (QStringList{"old", "old", "old"}));
    EXPECT_EQ(Column(2), (QStringList{"old", "old", "old"}));  // "old" is no number, yet not cleared
    EXPECT_EQ(Column(3), (QStringList{"n", "old", "old"}));
    grid->SetSelection({1, 1, 3, 3});
    grid->PasteText("s");
    EXPECT_EQ(Column(3), (QStringList{"s", "old", "s"}));
    EXPECT_EQ(Column(1), (QStringList{"old", "old", "old"}));

    grid->ClearSelection(true);
    EXPECT_EQ(Column(3), (QStringList{"", "old", ""}));
    EXPECT_EQ(Column(1), (QStringList{"old", "old", "old"}));
    EXPECT_EQ(Column(2), (QStringList{"old", "old", "old"}));
    for (const QString& l : log)
        EXPECT_FALSE(l.startsWith("changed 1,") || l.startsWith("changed 2,")) << l.toStdString();

    grid->SetCells(3, 1, "keep");
    grid->SetMayEdit(false);
    grid->PasteText("z");
    grid->ClearSelection(false);
    EXPECT_EQ(grid->Cells(3, 1), "keep");

    grid->SetMayEdit(true);
    grid->SetCellsEnabled(false);
    grid->PasteText("z");
    EXPECT_EQ(grid->Cells(3, 1), "keep");
}

// The grid's own copy of texts with line breaks, Tabs, the list separator and quotes pastes back
// whole, one cell and a block, under a comma and a semicolon locale: every cell as it was
// copied, no other cell touched, no question about the grid's size.
TEST_F(GridClipboardTest, OwnCopyPastesBackWhole)
{
    const QStringList texts = {"lf1\nlf2", "crlf1\r\ncrlf2", "cr1\rcr2", "left\tright", "Smith, John",
                               "Smith; John", "say \"hi\"", "\"quoted\"", "a \"b\", c;\r\nd\te"};
    grid->SetColCount(5);
    grid->SetRowCount(10);
    grid->SetFormats(TGridStrings{"$", "$", "$", "$", "$"});
    grid->SetMayAddDelRows(true);
    std::map<std::pair<int, int>, QString> expected;
    auto fill = [&] {
        expected.clear();
        for (int r = 1; r < grid->RowCount(); ++r)
            for (int c = 1; c < grid->ColCount(); ++c)
                grid->SetCells(c, r, expected[{c, r}] = QString("keep %1,%2").arg(c).arg(r));
    };
    auto put = [&](int c, int r, const QString& text) { grid->SetCells(c, r, expected[{c, r}] = text); };
    auto check = [&] {
        for (const auto& [cell, text] : expected)
            EXPECT_EQ(grid->Cells(cell.first, cell.second), text) << cell.first << "," << cell.second;
        EXPECT_EQ(grid->RowCount(), 10);
        EXPECT_TRUE(dialogs.Asked.empty());
    };
    for (const char* locale : {"en_GB", "de_DE"})
    {
        SCOPED_TRACE(locale);
        SetFormatSettings(TFormatSettings::FromLocale(QLocale(locale)));
        for (const QString& text : texts)
        {
            SCOPED_TRACE(text.toStdString());
            fill();
            put(1, 1, text);
            grid->SetSelection({1, 1, 1, 1});
            grid->CopyToClipboard(false);
            grid->SetSelection({2, 5, 2, 5});
            grid->PasteFromClipboard();
            expected[{2, 5}] = text;
            check();
        }
        // A block of three rows and three columns onto the rows below.
        fill();
        for (int i = 0; i < 9; ++i)
            put(1 + i % 3, 1 + i / 3, texts[i]);
        grid->SetSelection({1, 1, 3, 3});
        grid->CopyToClipboard(false);
        grid->SetSelection({2, 5, 2, 5});
        grid->PasteFromClipboard();
        for (int i = 0; i < 9; ++i)
            expected[{2 + i % 3, 5 + i / 3}] = texts[i];
        check();
        EXPECT_EQ(grid->Selection(), (TGridRect{2, 5, 4, 7}));
    }
    SetFormatSettings(TFormatSettings::Invariant());
}

// One line pasted into the one cell selected goes whole into it, list separators and all; with
// more cells selected, several lines or a Tab it still splits.
TEST_F(GridClipboardTest, OneLineGoesWholeIntoTheOneCellSelected)
{
    grid->SetFormats(TGridStrings{"$", "$", "$", "$"});
    const struct
    {
        const char* locale;
        const char* text;
        TGridRect selection;
        QStringList row1;  // columns 1 to 3 of the first data row
        QStringList row2;
    } cases[] = {
        {"en_GB", "Call with Smith, John re: census", {1, 1, 1, 1}, {"Call with Smith, John re: census", "", ""}, {"", "", ""}},
        {"de_DE", "Call with Smith; John re: census\r\n", {1, 1, 1, 1}, {"Call with Smith; John re: census", "", ""}, {"", "", ""}},
        {"en_GB", "a, b", {1, 1, 2, 1}, {"a", " b", ""}, {"", "", ""}},
        {"en_GB", "a,b\r\nc,d\r\n", {1, 1, 1, 1}, {"a", "b", ""}, {"c", "d", ""}},
        {"en_GB", "a,b\tc", {1, 1, 1, 1}, {"a,b", "c", ""}, {"", "", ""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        SetFormatSettings(TFormatSettings::FromLocale(QLocale(c.locale)));
        for (int r = 1; r <= 2; ++r)
            for (int col = 1; col <= 3; ++col)
                grid->SetCells(col, r, "");
        grid->SetSelection(c.selection);
        grid->PasteText(c.text);
        EXPECT_EQ((QStringList{grid->Cells(1, 1), grid->Cells(2, 1), grid->Cells(3, 1)}), c.row1);
        EXPECT_EQ((QStringList{grid->Cells(1, 2), grid->Cells(2, 2), grid->Cells(3, 2)}), c.row2);
    }
    SetFormatSettings(TFormatSettings::Invariant());
}

// A pick list takes a pasted item it holds, in the list's own spelling, and the grid's own copy
// of an index or object; any other value is refused with the reason, the cell as it was and
// nothing reported. Lists that take free text take it.
TEST_F(GridClipboardTest, PickListsTakeOnlyWhatTheyHold)
{
    grid->SetColCount(6);
    TGridStrings items{"Open", "Closed"};
    items.SetObjects(0, 10);
    items.SetObjects(1, 20);
    grid->SetFormats(TGridStrings{"$", "lookuplist string", "[Standard,Fix Price,Budget]", "lookuplist index",
                                  "lookuplist object", "lookupedit"});
    for (int i = 1; i <= 5; ++i)
        grid->Formats().SetObjects(i, reinterpret_cast<qintptr>(&items));
    grid->SetFormatType(ftColumn);
    grid->Loaded();
    QStringList refused;
    grid->OnValueRefused = [&](QObject*, int c, int r, const QString& Reason) {
        refused << QString("%1,%2 ").arg(c).arg(r) + Reason;
    };
    const struct
    {
        int col;
        const char* start;
        const char* pasted;
        const char* stored;  // as it was when refused
        bool taken;
    } cases[] = {
        {1, "Open", "closed", "Closed", true},
        {1, "Open", "Closed ", "Closed", true},
        {1, "Open", "No such status", "Open", false},
        {1, "Open", "\r\n", "Open", false},
        {2, "0", "Budget", "2", true},
        {2, "0", "1", "1", true},
        {2, "0", "3", "0", false},
        {2, "0", "Gold", "0", false},
        {3, "0", "closed", "1", true},
        {3, "1", "-1", "1", false},
        {4, "10", "20", "20", true},
        {4, "10", "Closed", "20", true},
        {4, "10", "30", "10", false},
        {5, "Open", "Anything else", "Anything else", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.col) + " " + c.pasted);
        grid->SetCells(c.col, 1, c.start);
        log.clear();
        refused.clear();
        Track();
        grid->SetSelection({c.col, 1, c.col, 1});
        QGuiApplication::clipboard()->setText(c.pasted);
        grid->PasteFromClipboard();
        EXPECT_EQ(grid->Cells(c.col, 1), c.stored);
        if (c.taken)
            EXPECT_TRUE(refused.isEmpty()) << refused.join("|").toStdString();
        else
        {
            EXPECT_EQ(refused, QStringList{QString("%1,1 \"").arg(c.col) + QString(c.pasted).trimmed() + "\" is not in the list."});
            EXPECT_TRUE(log.empty());
        }
    }
    // In a block the refused cell keeps its value and the others are written.
    grid->SetCells(1, 1, "Open");
    grid->SetCells(1, 2, "Open");
    grid->SetSelection({1, 1, 1, 1});
    grid->PasteText("Gone\r\nClosed\r\n");
    EXPECT_EQ(Column(1).mid(0, 2), (QStringList{"Open", "Closed"}));
    grid->OnValueRefused = nullptr;
}

// A check box copies as it shows, True or False, and takes that text (or a number) back from
// any program; any other text is refused and the cell keeps its state.
TEST_F(GridClipboardTest, CheckBoxesTakeTheirShownTextBack)
{
    grid->SetFormats(TGridStrings{"$", "b", "b", "b"});
    QStringList refused;
    grid->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { refused << Reason; };
    grid->SetCells(1, 1, "1");
    grid->SetCells(2, 1, "0");
    grid->SetSelection({1, 1, 2, 1});
    grid->CopyToClipboard(false);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "True\tFalse\r\n");
    const struct
    {
        const char* Text;
        const char* Cell;  // "" when refused (the cell keeps "0")
    } cases[] = {{"True", "1"}, {"false", "0"}, {"1", "1"}, {"0", "0"}, {"maybe", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        refused.clear();
        grid->SetCells(3, 2, "0");
        grid->SetSelection({3, 2, 3, 2});
        QGuiApplication::clipboard()->setText(c.Text);  // from another program
        grid->PasteFromClipboard();
        EXPECT_EQ(grid->Cells(3, 2), *c.Cell ? c.Cell : "0");
        EXPECT_EQ(refused, *c.Cell ? QStringList() : QStringList{"\"maybe\" is neither True nor False."});
    }
    grid->OnValueRefused = nullptr;
}

TEST_F(GridClipboardTest, CopyAsPictureOffersVectorAndBitmap)
{
    grid->SetCells(1, 1, "42");
    grid->CopyToClipboardAsPicture();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->data("image/svg+xml").contains("<svg"));
    ASSERT_TRUE(mime->hasImage());
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    int w = 1, h = 1;
    for (int c = 0; c < grid->ColCount(); ++c)
        w += grid->ColWidths(c) + 1;
    for (int r = 0; r < grid->RowCount(); ++r)
        h += grid->RowHeights(r) + 1;
    EXPECT_EQ(image.size(), QSize(w, h));
}

}  // namespace
