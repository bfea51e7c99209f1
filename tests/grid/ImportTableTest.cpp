#include "FakeGridDialogs.h"
#include "grid/FloatGrid.h"
#include "grid/ImportTable.h"
#include "platform/core/FormatSettings.h"
#include "tests/common/AllocationProbe.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

TEST(ImportParser, DelimitedFields)
{
    struct Case
    {
        const char* line;
        const char* delimiter;
        QChar qualifier;
        QStringList fields;
    };
    const Case cases[] = {
        {"a,\"b, c\",d", ",", '"', {"a", "b, c", "d"}},
        {"  a , b  ", ",", '"', {"a", "b"}},
        {"\"say \"\"hi\"\"\",x", ",", '"', {"say \"hi\"", "x"}},
        {"'it''s',2", ",", '\'', {"it's", "2"}},
        {"\"b, c\",d", ",", QChar(), {"\"b", "c\"", "d"}},       // no qualifier: quotes are text
        {"\"open, end", ",", '"', {"open, end"}},                 // unterminated: the rest of the line
        {"a\t\tc\t", "\t", '"', {"a", "", "c"}},                  // empty Tab fields keep their place
        {"a   b c", " ", '"', {"a", "b", "c"}},                   // blank runs are one delimiter
        {"x;;y", ";;", '"', {"x", "y"}},
        {"whole line", "", '"', {"whole line"}},
        {"", ",", '"', {}},
        {"\"a\",  \"b\"\t", ",", '"', {"a", "b"}},              // blanks after a delimiter go
        {"\"a\"x,b", ",", '"', {"a\"x,b"}},                     // a qualifier not before a delimiter is text
        {"a,", ",", '"', {"a"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitDelimitedLine(QString::fromUtf8(c.line), QString::fromUtf8(c.delimiter), c.qualifier), c.fields)
            << c.line;
    EXPECT_EQ(GuessImportDelimiter("a\tb,c d"), "\t");
    EXPECT_EQ(GuessImportDelimiter("a,b c"), ",");
    EXPECT_EQ(GuessImportDelimiter("a b"), " ");
    EXPECT_EQ(GuessImportDelimiter("ab"), "");
}

TEST(ImportParser, LongLineKeepsEveryField)
{
    QStringList expected;
    for (int i = 0; i < 200000; ++i)
        expected << (i % 3 == 0 ? QStringLiteral("q,%1").arg(i) : QString::number(i));
    QString line;
    for (int i = 0; i < expected.size(); ++i)
        line += (i > 0 ? QStringLiteral(", ") : QString()) + (i % 3 == 0 ? QLatin1Char('"') + expected[i] + QLatin1Char('"') : expected[i]);
    EXPECT_EQ(SplitDelimitedLine(line, QStringLiteral(","), QLatin1Char('"')), expected);
}

TEST(ImportParser, FixedWidthFields)
{
    const std::vector<TImportFixedField> fields{{1, 4}, {0, 3}, {6, 5}, {5, 9}, {11, 20}};
    EXPECT_EQ(SplitFixedWidthLine("abcd 'xy'  tail", fields, '\''), (QStringList{"abcd", "xy", "tail"}));
    EXPECT_EQ(SplitFixedWidthLine("ab", fields, QChar()), (QStringList{"ab", "", ""}));
}

struct ImportGridTest : ::testing::Test
{
    std::unique_ptr<TFloatGrid> grid;
    TFakeGridDialogs dialogs;
    std::vector<QString> log;

    void SetUp() override
    {
        SetFormatSettings(TFormatSettings::Invariant());
        grid = std::make_unique<TFloatGrid>();
        grid->SetColCount(3);  // 2 data columns
        grid->SetRowCount(4);  // 3 data rows
        grid->SetFormats(TGridStrings{"$", "$", "$"});
        grid->OnChanged = [this](QObject*) {
            log.push_back(QString("changed %1,%2 %3").arg(grid->ChangedCol()).arg(grid->ChangedRow()).arg(grid->ChangedState()));
        };
    }
    QStringList Row(int r)
    {
        QStringList l;
        for (int c = grid->FixedCols(); c < grid->ColCount(); ++c)
            l << grid->Cells(c, r);
        return l;
    }
    // Runs the dialog on Text; Setup adjusts its controls before OK.
    void Import(const QString& text, const std::function<void(TImportTableForm&)>& setup = {})
    {
        dialogs.OnExecute = [&](QDialog& d) {
            auto& form = static_cast<TImportTableForm&>(d);
            if (setup)
                setup(form);
            return int(QDialog::Accepted);
        };
        const QStringList data = text.split('\n');
        EXPECT_FALSE(ImportTableData(grid.get(), &data));
    }
};

TEST_F(ImportGridTest, DialogStartsFromTheGridAndGuessesTheDelimiter)
{
    grid->SetMayAddDelRows(true);
    dialogs.OnExecute = [&](QDialog& d) {
        auto& form = static_cast<TImportTableForm&>(d);
        EXPECT_EQ(form.windowTitle(), "Import data from text");
        EXPECT_TRUE(form.CheckBox1->isEnabled());
        EXPECT_TRUE(form.CheckBox1->isChecked());
        EXPECT_FALSE(form.CheckBox2->isEnabled());
        EXPECT_EQ(form.StringGrid1->ColCount(), 2);
        EXPECT_EQ(form.StringGrid1->RowCount(), 5);
        EXPECT_EQ(form.FloatGrid1->RowCount(), 3);
        EXPECT_EQ(form.CheckListBox1->count(), 2);
        EXPECT_EQ(form.CheckListBox1->item(1)->text(), "Column 2");
        EXPECT_EQ(form.RichEdit1->toPlainText(), "Sample\tdata\nField 1\tField 2\tField 3\nField A\tField B\tField C");
        EXPECT_EQ(form.StringGrid1->Cells(1, 1), "Field 2");  // preview of the sample

        form.RichEdit1->setPlainText("a,b\nc,d");
        EXPECT_TRUE(form.RadioButton3->isChecked());
        EXPECT_EQ(form.StringGrid1->Cells(1, 1), "d");
        form.RichEdit1->setPlainText("a\tb");
        EXPECT_TRUE(form.RadioButton2->isChecked());
        return int(QDialog::Rejected);
    };
    grid->SetCells(1, 1, "keep");
    ImportTableData(grid.get(), nullptr);
    EXPECT_EQ(grid->Cells(1, 1), "keep");  // Cancel changes nothing
}

TEST_F(ImportGridTest, QualifiedCommaFieldsAndChosenColumns)
{
    Import("1,\"x, y\",3\n4,5,6", [](TImportTableForm& f) {
        EXPECT_TRUE(f.RadioButton3->isChecked());
        f.CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(f.CheckListBox1->count(), 3);  // two preview columns and the unchecked entry
    });
    EXPECT_EQ(Row(1), (QStringList{"1", "3"}));
    EXPECT_EQ(Row(2), (QStringList{"4", "6"}));
    EXPECT_EQ(Row(3), (QStringList{"", ""}));

    Import("1,\"x, y\",3");
    EXPECT_EQ(Row(1), (QStringList{"1", "x, y"}));  // stops at the last column
}

TEST_F(ImportGridTest, RowsAndColumnsGrowOnlyWhenAllowed)
{
    const QString tenLines = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10";
    Import(tenLines);
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Cells(1, 3), "3");

    grid->SetMayAddDelRows(true);
    grid->SetMayAddDelCols(true);
    grid->SetFormats(TGridStrings{"$", "$", "$", "$", "$"});
    Import("a,b,c,d\n" + tenLines.section('\n', 1), [](TImportTableForm& f) { f.CheckBox2->setChecked(true); });
    EXPECT_EQ(grid->RowCount(), 11);
    EXPECT_EQ(grid->ColCount(), 5);
    EXPECT_EQ(Row(1), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(Row(10), (QStringList{"10", "", "", ""}));
}

TEST_F(ImportGridTest, FixedWidthFields)
{
    Import("abc  12\nxyz  34", [](TImportTableForm& f) {
        f.RadioButton5->setChecked(true);
        f.FloatGrid1->SetCells(1, 1, "6");
        f.FloatGrid1->SetCells(2, 1, "7");
        f.FloatGrid1->SetCells(1, 2, "1");
        f.FloatGrid1->SetCells(2, 2, "3");
    });
    EXPECT_EQ(Row(1), (QStringList{"12", "abc"}));
    EXPECT_EQ(Row(2), (QStringList{"34", "xyz"}));
}

TEST_F(ImportGridTest, AddSelectionAsField)
{
    TImportTableForm form;
    form.Setup(nullptr, nullptr);
    form.RadioButton5->setChecked(true);
    form.RichEdit1->setPlainText("abc  12\nxyz");
    QTextCursor cursor = form.RichEdit1->textCursor();
    cursor.setPosition(5);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    form.RichEdit1->setTextCursor(cursor);
    form.FloatGrid1->SetRow(1);
    form.AddSelectionAsField();
    EXPECT_EQ(form.FloatGrid1->Cells(1, 1), "6");
    EXPECT_EQ(form.FloatGrid1->Cells(2, 1), "7");
    EXPECT_EQ(form.StringGrid1->Cells(0, 0), "12");

    cursor.setPosition(9);
    form.RichEdit1->setTextCursor(cursor);
    form.AddSelectionAsField();
    form.RichEdit1->clear();
    form.AddSelectionAsField();
    EXPECT_EQ(dialogs.Asked, (std::vector<QString>{"Only select text in first line...",
                                                   "Please type, paste or load data in import editor..."}));
}

// The preview has no fixed column: its first column shows even when the columns do not fit.
TEST_F(ImportGridTest, PreviewShowsItsFirstColumn)
{
    TFloatGrid wide;
    wide.SetColCount(30);
    wide.SetRowCount(3);
    TImportTableForm form;
    form.Setup(&wide, nullptr);
    form.show();
    TFloatGrid* preview = form.StringGrid1;
    ASSERT_EQ(preview->FixedCols(), 0);
    EXPECT_EQ(preview->LeftCol(), 0);
    EXPECT_EQ(preview->Cells(0, 0), "Sample");
    EXPECT_FALSE(preview->CellRect(0, 0).isEmpty()) << "column 0 is in view";
}

TEST_F(ImportGridTest, LoadFileIsBoundedAndGuessesTheDelimiter)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("data.csv");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("p,q\r\nr,s\r\n");
    f.close();
    TImportTableForm form;
    // A small file costs its own size, not the 64 MB the import accepts.
    EXPECT_TRUE(SucceedsWithinAllocation(4 << 20, [&] { return form.LoadFile(name); }));
    EXPECT_EQ(form.EditorLines(), (QStringList{"p,q", "r,s"}));
    EXPECT_TRUE(form.RadioButton3->isChecked());
    EXPECT_FALSE(form.LoadFile(dir.filePath("absent.csv")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(ImportMaxFileSize + 1));
    f.close();
    EXPECT_FALSE(form.LoadFile(name));
    EXPECT_EQ(form.EditorLines(), (QStringList{"p,q", "r,s"}));
    ASSERT_EQ(dialogs.Asked.size(), 2u);
    EXPECT_TRUE(dialogs.Asked[1].contains("too large"));
}

TEST_F(ImportGridTest, ReportsChangesAndKeepsReadOnlyCells)
{
    grid->SetFormats(TGridStrings{"$", "r$", "$"});
    grid->SetCells(1, 1, "fixed");
    grid->SetCells(2, 3, "kept");
    Import("a\tb\nc\td");
    EXPECT_EQ(Row(1), (QStringList{"fixed", "b"}));
    EXPECT_EQ(Row(2), (QStringList{"", "d"}));
    // The rows below the text stay as they were, and only the rows written are reported.
    EXPECT_EQ(Row(3), (QStringList{"", "kept"}));
    EXPECT_EQ(log, (std::vector<QString>{"changed 2,1 1", "changed 2,2 1"}));
    EXPECT_TRUE(grid->GetBoolList(1, 2));

    grid->SetMayEdit(false);
    Import("x\ty");
    EXPECT_EQ(Row(1), (QStringList{"fixed", "b"}));
}

}  // namespace
