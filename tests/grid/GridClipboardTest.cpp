#include "FakeGridDialogs.h"
#include "grid/FloatGrid.h"
#include "grid/GridTextTable.h"
#include "platform/core/FormatSettings.h"

#include "GridChangeLog.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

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
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "A\t500\r\nC\t123.456789012\r\n");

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
