/*
 * Tests the HTML, CSV and detail exports of a report made of two labels and a float grid. Each
 * export formats dates and list separators through global format settings. So SetUp installs
 * invariant settings with ';' and dd-mm-yyyy dates, and TearDown restores the saved ones. Each
 * test runs a document's Execute over the report objects. It then compares the lines in memory, or
 * the bytes read back from the temporary folder.
 */
#include "reports/export/ZentavoExportHTML.h"

#include "grid/GridDateTime.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

struct ExportDocumentTest : ::testing::Test
{
    QTemporaryDir dir;
    std::unique_ptr<TReportLabel> heading;
    std::unique_ptr<TReportLabel> sub;
    std::unique_ptr<TFloatGridEx> grid;
    TReportObjects objects;

    TFormatSettings savedSettings;
    bool savedSeconds = false;

    void SetUp() override
    {
        // Kept so that TearDown can put the process-wide settings back; without this, later tests
        // would inherit ';' and dd-mm-yyyy.
        savedSettings = FormatSettings();
        savedSeconds = GridIncludeSeconds;
        TFormatSettings fs = TFormatSettings::Invariant();
        fs.ListSeparator = QLatin1Char(';');
        fs.DateSeparator = QLatin1Char('-');
        fs.ShortDateFormat = QStringLiteral("dd-mm-yyyy");
        SetFormatSettings(fs);
        // Called after each SetFormatSettings, here and in TearDown, so that grid dates follow the
        // settings just installed.
        InitGridDateFormats();
        GridIncludeSeconds = false;
        heading = std::make_unique<TReportLabel>(QStringLiteral("Overview"));
        heading->Tag = 1;
        sub = std::make_unique<TReportLabel>(QStringLiteral("Period: <May> & \"June\""));
        sub->Tag = 2;
        grid = MakeGrid(QStringLiteral("Web site"), QStringLiteral("May 2024"));
        // Raw pointers only: the unique_ptr members own the label and grid objects and keep them
        // alive for the whole test.
        objects = {heading.get(), sub.get(), grid.get()};
    }

    void TearDown() override
    {
        SetFormatSettings(savedSettings);
        InitGridDateFormats();
        GridIncludeSeconds = savedSeconds;
    }

    // Header, two data rows, a separator of 3 pixels and a footer.
    static std::unique_ptr<TFloatGridEx> MakeGrid(const QString& title, const QString& period)
    {
        auto g = std::make_unique<TFloatGridEx>();
        g->SetFixedCols(0);
        g->SetDefaultRowHeight(20);
        g->SetColCount(3);
        g->SetRowCount(5);
        // Column formats: a date, then text, then a number with two decimals. For example, 12.5
        // exports as "12.50" followed by the currency sign, which the HTML page writes as &euro;.
        g->SetFormats(TGridStrings{"&Date", "$", "0.00 \xE2\x82\xAC"});
        g->SetColumnHeaders(TGridStrings{"Date", "Description", "Total"});
        g->Loaded();
        g->Title = title;
        g->Period = period;
        g->SetCellDateTime(0, 1, EncodeDate(2024, 5, 2));
        g->SetCells(1, 1, QStringLiteral("Said \"hi\"; <b>"));
        g->SetCell(2, 1, 12.5);
        g->SetCellDateTime(0, 2, EncodeDate(2024, 5, 3));
        g->SetCells(1, 2, QStringLiteral("Tab\there"));
        g->SetCell(2, 2, 2);
        // A 3-pixel row between the data and the footer; the CSV export leaves it out.
        g->SetRowHeights(3, 3);
        g->SetCells(1, 4, QStringLiteral("Total:"));
        g->SetCell(2, 4, 14.5);
        return g;
    }

    QByteArray Read(const QString& name)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
};

TEST_F(ExportDocumentTest, HtmlPageLines)
{
    THTMLDocument doc;
    // With no default.css in the style folder, the page gets an empty style element.
    doc.StyleFolder = dir.path();  // no default.css there
    doc.Execute(objects);
    doc.SaveToFile(dir.filePath("r.html"));
    const QByteArray bytes = Read("r.html");
    // The saved page starts with a UTF-8 byte order mark, which is cut off before the lines are
    // split.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split('\n');
    const QStringList expectedHead{"<!DOCTYPE html>",
                                   "<html>",
                                   "  <head>",
                                   "    <title>Zentavo Report</title>",
                                   "    <style></style>",
                                   "  </head>",
                                   "  <body>",
                                   "    <div id=\"_pd\" class=\"project\" >",
                                   "    <div id=\"_wr\" align=\"left\" style=\"display:none;\"></div>",
                                   "    <h2>Overview</h2>",
                                   "    <h3>Period: &lt;May&gt; &amp; &quot;June&quot;</h3>",
                                   "    <table width=\"100%\" id=\"_ptbl\">",
                                   "    <tr>",
                                   "    <th><span>Date</span></th>",
                                   "    <th><span>Description</span></th>",
                                   "    <th><span>Total</span></th>",
                                   "    <tr>",
                                   "    <td><span>02-05-2024</span></td>",
                                   "    <td><span>Said &quot;hi&quot;; &lt;b&gt;</span></td>",
                                   "    <td><span>12.50 &euro;</span></td>"};
    ASSERT_GE(lines.size(), expectedHead.size());
    EXPECT_EQ(lines.mid(0, expectedHead.size()), expectedHead);
    // The last six lines include a final empty one, because the file ends with a newline.
    const QStringList tail = lines.mid(lines.size() - 6);
    EXPECT_EQ(tail, (QStringList{"    <td><span>14.50 &euro;</span></td>", "    </table>", "    </div>", "  </body>",
                                 "</html>", ""}));
    EXPECT_FALSE(bytes.contains("\xE2\x82\xAC"));  // no raw euro sign left
    EXPECT_TRUE(doc.GetText().contains("12.50 &euro;"));
    // GetText holds only the body content, without the page head and doctype that SaveToFile
    // writes.
    EXPECT_FALSE(doc.GetText().contains("<!DOCTYPE"));
}

TEST_F(ExportDocumentTest, HtmlStyleSheetFromProgramFolder)
{
    QFile css(dir.filePath("default.css"));
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write("h2 { color: red; }");
    css.close();
    THTMLDocument doc;
    doc.StyleFolder = dir.path();
    EXPECT_TRUE(doc.PageLines().contains("    <style>h2 { color: red; }</style>"));
}

TEST_F(ExportDocumentTest, CsvQuotedAndPlain)
{
    TCSVDocument quoted;
    // A default-constructed document and one given an empty delimiter both use ';' and count as
    // CSV; a tab delimiter does not.
    EXPECT_EQ(quoted.Delimiter(), ";");
    EXPECT_TRUE(quoted.IsCSV);
    quoted.Execute(objects);
    // the separator row (3 px) is left out, the footer stays
    EXPECT_EQ(quoted.Lines(),
              (QStringList{"", "\"Project\";\"Period\";\"Date\";\"Description\";\"Total\"",
                           "\"Web site\";\"May 2024\";\"02-05-2024\";\"Said \"\"hi\"\"; <b>\";\"12.50 \xE2\x82\xAC\"",
                           "\"Web site\";\"May 2024\";\"03-05-2024\";\"Tab\there\";\"2.00 \xE2\x82\xAC\"",
                           "\"Web site\";\"May 2024\";\"\";\"Total:\";\"14.50 \xE2\x82\xAC\""}));

    TCSVDocument tab(QStringLiteral("\t"));
    EXPECT_FALSE(tab.IsCSV);
    tab.Execute(objects);
    // Without quoting, a tab inside a cell becomes a space, so it cannot split the field.
    EXPECT_EQ(tab.Lines()[2], "Web site\tMay 2024\t02-05-2024\tSaid \"hi\"; <b>\t12.50 \xE2\x82\xAC");
    EXPECT_EQ(tab.Lines()[3], "Web site\tMay 2024\t03-05-2024\tTab here\t2.00 \xE2\x82\xAC");

    TCSVDocument semi(QStringLiteral(";"));
    semi.Execute(objects);
    // An unquoted ';' inside a cell becomes a space: "Said \"hi\"; <b>" turns into "Said \"hi\"
    // <b>".
    EXPECT_EQ(semi.Lines()[2], "Web site;May 2024;02-05-2024;Said \"hi\"  <b>;12.50 \xE2\x82\xAC");

    TCSVDocument fallback{QString()};
    EXPECT_EQ(fallback.Delimiter(), ";");
    EXPECT_TRUE(fallback.IsCSV);

    // A height of -1 hides row 2. That leaves four lines: the blank line, the header, row 1 and
    // the footer.
    grid->SetRowHeights(2, -1);  // hidden row
    TCSVDocument hidden;
    hidden.Execute(objects);
    EXPECT_EQ(hidden.Lines().size(), 4);
    hidden.SaveToFile(dir.filePath("r.csv"));
    // The file holds the lines joined by newlines, plus one trailing newline.
    EXPECT_EQ(Read("r.csv"), hidden.Lines().join('\n').toUtf8() + '\n');
}

TEST_F(ExportDocumentTest, DetailOneHeaderSkipsBudgetsAndStopsAtShortRow)
{
    auto second = MakeGrid(QStringLiteral("App"), QString());
    second->Client = QStringLiteral("ACME");
    second->Contact = QStringLiteral("Jo");
    auto budget = MakeGrid(QStringLiteral("Budget table"), QString());
    budget->IsBudget = true;
    // Row 2, now of height 0, ends the first grid's output. The second grid stops at its 3-pixel
    // separator, so neither footer appears.
    grid->SetRowHeights(2, 0);  // cuts this row and all after it
    TReportObjects all{heading.get(), grid.get(), budget.get(), second.get()};
    TExportDetailDocument doc;
    doc.Execute(all);
    // One header row serves both grids, with Client and Contact columns added. The budget grid
    // adds no rows.
    EXPECT_EQ(doc.Lines(),
              (QStringList{"\"Project\";\"Client\";\"Contact\";\"Period\";\"Date\";\"Description\";\"Total\"",
                           "\"Web site\";\"\";\"\";\"May 2024\";\"02-05-2024\";\"Said \"\"hi\"\"; <b>\";\"12.50 \xE2\x82\xAC\"",
                           "\"App\";\"ACME\";\"Jo\";\"\";\"02-05-2024\";\"Said \"\"hi\"\"; <b>\";\"12.50 \xE2\x82\xAC\"",
                           "\"App\";\"ACME\";\"Jo\";\"\";\"03-05-2024\";\"Tab\there\";\"2.00 \xE2\x82\xAC\""}));
    // Saving into a folder that does not exist throws EInOutError.
    EXPECT_THROW(doc.SaveToFile(dir.filePath("missing/dir/x.csv")), EInOutError);
}

}  // namespace
