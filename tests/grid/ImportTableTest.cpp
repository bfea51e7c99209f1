#include "FakeGridDialogs.h"
#include "grid/FloatGrid.h"
#include "grid/GridTextTable.h"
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
        {"a\t\tc\t", "\t", '"', {"a", "", "c", ""}},              // empty Tab fields keep their place, the last too
        {"a   b c", " ", '"', {"a", "b", "c"}},                   // blank runs are one delimiter
        {"x;;y", ";;", '"', {"x", "y"}},
        {"whole line", "", '"', {"whole line"}},
        {"", ",", '"', {}},
        {"\"a\",  \"b\"\t", ",", '"', {"a", "b"}},              // blanks after a delimiter go
        {"\"a\"x,b", ",", '"', {"a\"x,b"}},                     // a qualifier not before a delimiter is text
        {"a,", ",", '"', {"a", ""}},                              // a trailing delimiter closes an empty value
        {"\"x\",", ",", '"', {"x", ""}},
        {"a, ,  ", ",", '"', {"a", "", ""}},
        {"a b ", " ", '"', {"a", "b"}},                            // trailing blanks are no delimiter
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitDelimitedLine(QString::fromUtf8(c.line), QString::fromUtf8(c.delimiter), c.qualifier), c.fields)
            << c.line;
    EXPECT_EQ(GuessImportDelimiter("a\tb,c d"), "\t");
    EXPECT_EQ(GuessImportDelimiter("a,b c"), ",");
    EXPECT_EQ(GuessImportDelimiter("a b"), " ");
    EXPECT_EQ(GuessImportDelimiter("ab"), "");
    // Only what stands between quoted values counts; the locale's list separator comes first.
    EXPECT_EQ(GuessImportDelimiter("\"a\tb\",c"), ",");
    EXPECT_EQ(GuessImportDelimiter("\"x, y\"", QLatin1Char(';')), "");
    EXPECT_EQ(GuessImportDelimiter("a;\"b, c\";d e", QLatin1Char(';')), ";");
    EXPECT_EQ(GuessImportDelimiter("a,b", QLatin1Char(';')), ",");
}

// A quoted value runs across line breaks as spreadsheets write it; a quote that nothing closes is
// an ordinary character and its line a record of its own.
TEST(ImportParser, RecordsRunAcrossLineBreaksInQuotes)
{
    struct Case
    {
        QStringList lines;
        const char* delimiter;
        QChar qualifier;
        QStringList records;
    };
    const Case cases[] = {
        {{"a,\"line one", "line two\",b", "c,d"}, ",", '"', {"a,\"line one\nline two\",b", "c,d"}},
        {{"\"x\"\"", "y\";z"}, ";", '"', {"\"x\"\"\ny\";z"}},            // a doubled quote ends no value
        {{"\"one", "", "three\""}, ",", '"', {"\"one\n\nthree\""}},            // an empty line inside
        {{"\"open, end", "next,line"}, ",", '"', {"\"open, end", "next,line"}}, // never closed
        {{"a\"b", "c\""}, ",", '"', {"a\"b", "c\""}},                          // not at a field's start
        {{"\"a\"  ", "b"}, ",", '"', {"\"a\"  ", "b"}},                        // closed before trailing blanks
        {{"\"t\ta", "b\"\tc"}, "\t", '"', {"\"t\ta\nb\"\tc"}},
        {{"\"a", "b\""}, ",", QChar(), {"\"a", "b\""}},                        // no qualifier: lines
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportRecords(c.lines, QString::fromUtf8(c.delimiter), c.qualifier), c.records)
            << c.lines.join("|").toStdString();
    EXPECT_EQ(SplitDelimitedLine("a,\"line one\nline two\",b", ",", '"'), (QStringList{"a", "line one\nline two", "b"}));
    EXPECT_EQ(FirstImportRecord({"\"a", "b\",c", "d"}, '"'), "\"a\nb\",c");
    EXPECT_EQ(FirstImportRecord({"\"a", "b"}, '"'), "\"a");

    // Stray quotes on every line cost a few readings of the text, not one per line.
    QStringList stray;
    for (int i = 0; i < 200000; ++i)
        stray << QStringLiteral("\"%1,x").arg(i);
    const QStringList records = ImportRecords(stray, ",", '"');
    EXPECT_EQ(records.size(), stray.size());
    EXPECT_EQ(records.last(), stray.last());
}

// A header line maps its values by the grid's own headers; anything else is no header.
TEST(ImportParser, HeaderLinesMapTheirColumns)
{
    const QStringList headers{"", "In date", "In time", "Description", "Price"};
    struct Case
    {
        QStringList values;
        std::vector<int> map;
    };
    const Case cases[] = {
        {{"", "In date", "In time", "Description", "Price"}, {-1, 1, 2, 3, 4}},  // as "Copy All" writes it
        {{"Price", " Description "}, {4, 3}},                                     // any order, blanks around
        {{"In date", "", "Price", ""}, {1, -1, 4, -1}},                          // empty values skip
        {{"In date"}, {}},                                                          // one column: data
        {{"In date", "Total"}, {}},                                                 // an unknown name: data
        {{"In date", "In date", "Price"}, {}},                                      // a column twice: data
        {{"01/02/2026", "08:00"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeaderColumnMap(c.values, headers, 1), c.map) << c.values.join("|").toStdString();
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

// The grid's own export, CSV and Tab-delimited, in a comma and a semicolon locale, with and
// without its headers, imports back cell for cell: texts with line breaks, quotes, Tabs and the
// list separator, from the first line on; the header row and fixed column are no data.
TEST_F(ImportGridTest, OwnExportImportsBack)
{
    const QStringList texts{"line one\nline two", "say \"hi\"", "a, b; c", "tab\there", "\"quoted\"", "plain",
                            "\"", "ends with quote\"", "x"};
    for (const char* locale : {"en_GB", "de_DE"})
        for (const bool tab : {false, true})
        for (const bool headers : {false, true}) {
            SCOPED_TRACE(std::string(locale) + (tab ? " txt" : " csv") + (headers ? " with headers" : ""));
            SetFormatSettings(TFormatSettings::FromLocale(QLocale(QString::fromLatin1(locale))));
            TFloatGrid source;
            source.SetColCount(4);
            source.SetRowCount(4);
            source.SetFormats(TGridStrings{"$", "$", "$", "$"});
            source.SetColumnHeaders(TGridStrings{"", "First, one", "Second", "Third"});
            for (int r = 1; r < 4; ++r)
                source.SetCells(0, r, QString::number(r));  // a fixed column is no data
            for (int i = 0; i < texts.size(); ++i)
                source.SetCells(1 + i % 3, 1 + i / 3, texts[i]);
            QTemporaryDir dir;
            const QString file = dir.filePath(tab ? "export.txt" : "export.csv");
            ASSERT_TRUE(source.ExportData(tab ? QStringLiteral("\t") : QString(), file, nullptr, false, headers, headers));

            grid = std::make_unique<TFloatGrid>();
            grid->SetColCount(4);
            grid->SetRowCount(2);
            grid->SetFormats(TGridStrings{"$", "$", "$", "$"});
            grid->SetColumnHeaders(TGridStrings{"", "First, one", "Second", "Third"});
            grid->SetMayAddDelRows(true);
            dialogs.OnExecute = [&](QDialog& d) {
                auto& form = static_cast<TImportTableForm&>(d);
                EXPECT_TRUE(form.LoadFile(file));
                EXPECT_EQ(form.Options().Delimiter, tab ? QStringLiteral("\t") : QString(FormatSettings().ListSeparator));
                EXPECT_EQ(form.StringGrid1->Cells(0, 0), texts[0]);  // the preview reads records too
                return int(QDialog::Accepted);
            };
            EXPECT_FALSE(ImportTableData(grid.get(), nullptr));
            ASSERT_EQ(grid->RowCount(), 4);
            for (int i = 0; i < texts.size(); ++i)
                EXPECT_EQ(grid->Cells(1 + i % 3, 1 + i / 3), texts[i]) << i;
        }
    SetFormatSettings(TFormatSettings::Invariant());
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
    // Records are new rows after the last one that holds anything.
    Import("a,b,c,d\n" + tenLines.section('\n', 1), [](TImportTableForm& f) { f.CheckBox2->setChecked(true); });
    EXPECT_EQ(grid->RowCount(), 14);
    EXPECT_EQ(grid->ColCount(), 5);
    EXPECT_EQ(Row(1), (QStringList{"1", "", "", ""}));
    EXPECT_EQ(Row(4), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(Row(13), (QStringList{"10", "", "", ""}));
    EXPECT_TRUE(dialogs.Asked.empty());

    // Without appending, records go over the rows from the top, once the user agrees.
    dialogs.Answer = TGridDialogs::gaNo;
    Import("x\ny", [](TImportTableForm& f) { f.CheckBox1->setChecked(false); });
    EXPECT_EQ(dialogs.Asked, std::vector<QString>{"The imported records write over 2 rows that hold data. Write over them?"});
    EXPECT_EQ(Row(1), (QStringList{"1", "", "", ""}));
    dialogs.Answer = TGridDialogs::gaYes;
    Import("x\ny", [](TImportTableForm& f) { f.CheckBox1->setChecked(false); });
    EXPECT_EQ(Row(1), (QStringList{"x", "", "", ""}));
    EXPECT_EQ(Row(2), (QStringList{"y", "", "", ""}));
    EXPECT_EQ(Row(3), (QStringList{"3", "", "", ""}));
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
