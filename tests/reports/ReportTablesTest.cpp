/*
 * Checks how report content is built from the fixture's projects and options: which columns
 * appear, how entries split into headings and tables, how amounts round, how budgets, colours and
 * formats are chosen, and what render data is written. Each test changes the fixture's options or
 * activities, calls Build, then reads the result through three local helpers: Outline flattens the
 * entries to one line each, TableAt picks the n-th table, and RowTexts reads one row. Row 0 is the
 * header, the last row the footer, with one more non-data row before it, so data counts subtract
 * three.
 */
#include "ReportFixture.h"

#include "storage/TreeFiler.h"

#include <QFile>

namespace {

// One line per heading ("H1 text", "H2 text") and per table ("T title | period | data rows |
// footer display texts").
QStringList Outline(const TReportContent& content)
{
    QStringList out;
    for (const auto& e : content.Entries)
    {
        // An entry without a heading is treated as a table entry, so its Table pointer is
        // dereferenced without a check.
        if (e.Heading)
        {
            out << QStringLiteral("H%1 %2").arg(e.Heading->Tag).arg(e.Heading->Text);
            continue;
        }
        const TReportTable& t = *e.Table;
        QStringList footer;
        // Reads the footer across all columns; empty cells leave empty fields, giving the runs of
        // commas before 'Total:'.
        for (int c = 0; c < t.Columns.Count(); ++c)
            footer << t.DisplayText(c, t.RowCount() - 1);
        // Removing every space turns 'EUR 300.00' into 'EUR300.00' and also strips spaces inside
        // labels.
        out << QStringLiteral("T %1 | %2 | %3 | %4").arg(t.Title, t.Period).arg(t.RowCount() - 3).arg(footer.join(',').remove(' '));
    }
    return out;
}

// n is decremented only on entries that hold a table, so headings are skipped and TableAt(content,
// 1) is the second table; returns nullptr when there are fewer than n + 1 tables.
const TReportTable* TableAt(const TReportContent& content, int n)
{
    for (const auto& e : content.Entries)
        if (e.Table && n-- == 0)
            return e.Table.get();
    return nullptr;
}

QStringList RowTexts(const TReportTable& t, int row)
{
    QStringList texts;
    for (int c = 0; c < t.Columns.Count(); ++c)
        texts << t.DisplayText(c, row);
    return texts;
}

using ReportTablesTest = ReportFixture;

// Time columns replace Date and switch the first format from '&Date' to '&DateTime'; user names
// add User; prices add Price and Total. Decimal times make the Duration format follow the
// resolution (2 gives '0.00', 0 gives '0'), while resolution 7 keeps '&Duration' as when decimal
// times are off.
TEST_F(ReportTablesTest, ColumnsFollowTheOptions)
{
    const struct
    {
        bool times, users, prices, decimal;
        int resolution;
        QStringList headers;
        QString durationFormat;
        std::vector<int> widths;
    } cases[] = {
        {true, false, true, false, 2, {"In time", "Out time", "Task", "Description", "Status", "Hours", "Price", "Total"},
         "&Duration", {130, 130, 110, 270, 85, 75, 75, 75}},
        {false, true, true, true, 2, {"Date", "Task", "Description", "Status", "User", "Hours", "Price", "Total"},
         "0.00", {130, 110, 270, 85, 85, 75, 75, 75}},
        {true, false, false, true, 0, {"In time", "Out time", "Task", "Description", "Status", "Hours"}, "0",
         {130, 130, 110, 270, 85, 75}},
        {true, false, false, true, 7, {"In time", "Out time", "Task", "Description", "Status", "Hours"}, "&Duration",
         {130, 130, 110, 270, 85, 75}},
    };
    for (const auto& c : cases)
    {
        TReportOptions o;
        o.ShowTimeColumns = c.times;
        o.ShowUserNames = c.users;
        o.ShowPrices = c.prices;
        o.ShowDecimalTimes = c.decimal;
        // Rebuilt for every case, because SetupReportColumns changes the columns it is given.
        TReportColumns cols = ReportTemplateColumns(QStringLiteral(".EUR 0.00"));
        SetupReportColumns(cols, o, c.resolution);
        EXPECT_EQ(cols.Headers, c.headers);
        EXPECT_EQ(cols.Formats[cols.IndexOf("Duration")], c.durationFormat);
        EXPECT_EQ(cols.Widths, c.widths);
        EXPECT_EQ(cols.IndexOf("EndTime") >= 0, c.times);
        EXPECT_EQ(cols.Formats[0], c.times ? "&DateTime" : "&Date");
    }
}

// Without a period every table's period field is empty. Footers add up: 04:30 + 03:00 + 00:30 =
// 08:00 and EUR 290 + 0 + 10 = EUR 300, in both the overview and the time report.
TEST_F(ReportTablesTest, NoPeriodOneTablePerPart)
{
    const TReportContent content = Build(true, true, true);
    EXPECT_EQ(Outline(content),
              (QStringList{
                  "H1 Overview",
                  "T Overview |  | 4 | ,,,,Total:,08:00,,EUR300.00",
                  "H1 Project Web - Client 000001 - ACME",
                  "T Web |  | 3 | ,,,,Total:,04:30,,EUR290.00",
                  "H2 Budget:",
                  "T Web |  | 2 | ,,,,Underspend,05:30,,EUR210.00",
                  "H1 Project App",
                  "T App |  | 1 | ,,,,Total:,03:00,,EUR0.00",
                  "H1 Project Docs",
                  "T Docs |  | 1 | ,,,,Total:,00:30,,EUR10.00",
                  "H1 Time report",
                  "T Time report |  | 5 | ,,,,Total:,08:00,,EUR300.00",
              }));
}

// Monthly periods split the overview and the time report into one table per month, each with its
// own footer: November 07:00 and EUR 220 plus December 01:00 and EUR 80 make the undivided 08:00
// and EUR 300.
TEST_F(ReportTablesTest, PerMonthTwoPeriodsWithTheirOwnFooters)
{
    options.PeriodType = ptMonth;
    const TReportContent content = Build(true, false, true);
    EXPECT_EQ(Outline(content),
              (QStringList{
                  "H1 Overview",
                  "H2 Period: November 2024",
                  "T Overview | November 2024 | 3 | ,,,,Total:,07:00,,EUR220.00",
                  "H2 Period: December 2024",
                  "T Overview | December 2024 | 1 | ,,,,Total:,01:00,,EUR80.00",
                  "H1 Time report",
                  "H2 Period: November 2024",
                  "T Period: November 2024 | November 2024 | 4 | ,,,,Total:,07:00,,EUR220.00",
                  "H2 Period: December 2024",
                  "T Period: December 2024 | December 2024 | 1 | ,,,,Total:,01:00,,EUR80.00",
              }));
}

// Amounts on an exact half cent show as the invoice bills them (halves away from zero, from the
// exact value), in the overview, the details and their footers; expected texts come from integer
// arithmetic on the price in thousandths and the whole seconds.
TEST_F(ReportTablesTest, HalfCentAmountsShowAsInvoicesBillThem)
{
    // Each case is a price in thousandths of a euro, a duration in seconds and a task type; the
    // trailing comments give the exact price × hours.
    const struct
    {
        qint64 Thousandths;
        qint64 Seconds;
        TZentavoTaskType Type;
    } cases[] = {
        {59000, 285 * 3600 + 54, ttStandard},  // 16815.885
        {10, 1800, ttStandard},                // 0.005
        {12345, 3600, ttStandard},             // 12.345
        {300, 3660, ttStandard},               // 0.305
        {1115, 3600, ttStandard},              // 1.115
        {2675, 3600, ttStandard},              // 2.675
        {1005, 3600, ttFixPrice},              // 1.005 (3600 s: the price itself)
        {59000, 85 * 3600 + 54, ttStandard},   // 5015.885
    };
    TZentavoProject* travel = AddProject(QStringLiteral("Travel"));
    options.Projects = {travel};
    const TDateTime first = EncodeDateTime(2024, 12, 1, 8, 0, 0, 0);
    std::vector<qint64> cents;
    qint64 sum = 0;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        TZentavoActivity* a = Add(travel, first + double(i), 0, QStringLiteral("T%1").arg(i), double(c.Thousandths) / 1000);
        a->SetTaskType(c.Type);
        a->SetEndTime(IncDateTime(a->StartTime(), double(c.Seconds) / SecsPerDay));
        const qint64 n = c.Thousandths * c.Seconds;  // the fixed price at 3600 s is its own
        // Exact cents are n / 36000, and (2n + 36000) / 72000 adds half a cent and floors. For 10
        // thousandths over 1800 s, n = 18000 gives 72000 / 72000 = 1, so EUR 0.005 shows as EUR
        // 0.01; the fixed price gives 100.5, shown as 101.
        cents.push_back((2 * n + 36000) / 72000);
        // The footer is expected to be the sum of the rounded row amounts, not the rounded exact
        // total.
        sum += cents.back();
    }
    // Valid for non-negative cents only; 1681589 gives 'EUR 16815.89'.
    auto money = [](qint64 Cents) {
        return QStringLiteral("EUR %1.%2").arg(Cents / 100).arg(Cents % 100, 2, 10, QLatin1Char('0'));
    };
    const TReportContent content = Build(true, true, false);
    const TReportTable* overview = TableAt(content, 0);
    const TReportTable* details = TableAt(content, 1);
    ASSERT_TRUE(overview && details);
    for (const TReportTable* t : {overview, details})
    {
        const int total = t->Columns.IndexOf("Total");
        // One data row per case, so row i + 1 can be matched with case i.
        ASSERT_EQ(t->RowCount() - 3, int(std::size(cases)));
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(t->DisplayText(total, int(i) + 1), money(cents[i])) << i;
        EXPECT_EQ(t->DisplayText(total, t->RowCount() - 1), money(sum));
    }
}

// The comparison table lists Budget 10:00 and EUR 500.00, Spend 04:30 and EUR 290.00, and their
// difference, Underspend 05:30 and EUR 210.00.
TEST_F(ReportTablesTest, BudgetsShownAndHidden)
{
    // Hidden: no budget rows in Overviews and Timeline (above); shown: a budget pass first.
    options.ShowBudgets = true;
    const TReportContent content = Build(true, true, true);
    const QStringList outline = Outline(content);
    EXPECT_EQ(outline.mid(0, 3), (QStringList{"H1 Overview", "T Overview - Budgets |  | 1 | ,,,,Total:,00:00,,EUR0.00",
                                              "T Overview - Hours |  | 4 | ,,,,Total:,08:00,,EUR300.00"}));
    EXPECT_EQ(outline.mid(3, 4), (QStringList{"H1 Project Web - Client 000001 - ACME",
                                              "T Web |  | 1 | ,,,,Total:,10:00,,EUR500.00",
                                              "T Web |  | 3 | ,,,,Total:,04:30,,EUR290.00", "H2 Budget:"}));
    // The budget row is listed in the timeline, but adds nothing to its footer.
    EXPECT_EQ(outline.last(), "T Time report |  | 6 | ,,,,Total:,08:00,,EUR300.00");
    // Overview - Budgets, Overview - Hours, Web's budget table and Web's hours table come before
    // it.
    const TReportTable* budget = TableAt(content, 4);
    ASSERT_TRUE(budget && budget->IsBudget);
    EXPECT_EQ(RowTexts(*budget, 1), (QStringList{"", "", "", "", "Budget", "10:00", "", "EUR 500.00"}));
    EXPECT_EQ(RowTexts(*budget, 2), (QStringList{"", "", "", "", "Spend", "04:30", "", "EUR 290.00"}));
    EXPECT_EQ(RowTexts(*budget, 4), (QStringList{"", "", "", "", "Underspend", "05:30", "", "EUR 210.00"}));
}

// Web's budget tasks get no price and three hours, so the Total column gets the '_' format and
// blank cells, and a spend of 04:30 against 03:00 gives an Overspend of 01:30.
TEST_F(ReportTablesTest, BudgetHoursWithoutAmountBlankTotal)
{
    for (TZentavoActivity* a : *web->Activities())
        if (a->TaskType() == ttBudget)
        {
            a->SetPrice(0);
            a->SetEndTime(a->StartTime() + 3 * Hour);
        }
    const TReportContent content = Build(false, true, false);
    const TReportTable* budget = TableAt(content, 1);
    ASSERT_TRUE(budget && budget->IsBudget);
    EXPECT_EQ(budget->Columns.Formats[budget->Columns.IndexOf("Total")], "_");
    EXPECT_EQ(RowTexts(*budget, 1), (QStringList{"", "", "", "", "Budget", "03:00", "", ""}));
    EXPECT_EQ(RowTexts(*budget, 4), (QStringList{"", "", "", "", "Overspend", "01:30", "", ""}));
}

// App's overview row is marked not applicable: its Total shows 'n.a.' while the raw Price cell is
// '0', and its details add 0 to the footer amount.
TEST_F(ReportTablesTest, PriceOptionNoneShowsNotApplicable)
{
    const TReportContent content = Build(true, true, true);
    const TReportTable* overview = TableAt(content, 0);
    // Overview rows in key order: Web (two tasks), App, Docs.
    const int appRow = 3;
    EXPECT_EQ(overview->DisplayText(overview->Columns.IndexOf("Description"), appRow), "App");
    EXPECT_TRUE(overview->RowAt(appRow)->NotApplicable);
    EXPECT_EQ(overview->DisplayText(overview->Columns.IndexOf("Total"), appRow), "n.a.");
    EXPECT_EQ(overview->CellText(overview->Columns.IndexOf("Price"), appRow), "0");
    const TReportTable* details = TableAt(content, 3);
    ASSERT_EQ(details->Title, "App");
    EXPECT_EQ(RowTexts(*details, 1).mid(5), (QStringList{"03:00", "n.a.", "n.a."}));
    EXPECT_EQ(details->FooterAmount, 0);
}

// Decimal times show hours with two decimals: 1.50 h at EUR 60.00 gives EUR 90.00, and the 04:30
// footer shows 4.50.
TEST_F(ReportTablesTest, DateColumnAndDecimalTimes)
{
    options.ShowTimeColumns = false;
    options.ShowDecimalTimes = true;
    const TReportContent content = Build(false, true, false);
    const TReportTable* t = TableAt(content, 0);
    EXPECT_EQ(t->Columns.Headers[0], "Date");
    EXPECT_EQ(RowTexts(*t, 1), (QStringList{"04-11-2024", "Work", "", "Open", "1.50", "EUR 60.00", "EUR 90.00"}));
    EXPECT_EQ(t->DisplayText(4, t->RowCount() - 1), "4.50");
    TTreeFilerNode node;
    FillReportRenderData(content, &node);
    EXPECT_EQ(node.FindNode("Items[1]")->GetNodesMax("Column"), 6);
}

// The colour functions take table, column, row and a fallback, and header rows return the fallback
// 7 unchanged. Data rows alternate white and light grey, the row before the footer is darker and
// the footer white; closed, running and budget rows get their own colours.
TEST_F(ReportTablesTest, RowKindsColoursAndFormats)
{
    Add(web, EncodeDateTime(2024, 11, 8, 9, 0, 0, 0), 1, QStringLiteral("Work"), 60)
        ->SetStatus(QStringLiteral("Done"));
    web->SetActive(true);  // a running activity at the end
    options.ShowBudgets = true;
    const TReportContent content = Build(true, true, false);
    // Table 1, because ShowBudgets puts Overview - Budgets first.
    const TReportTable* overview = TableAt(content, 1);
    const int last = overview->RowCount() - 1;
    EXPECT_EQ(ReportOverviewCellColor(*overview, 0, 1, 7), 0xFFFFFFu);
    EXPECT_EQ(ReportOverviewCellColor(*overview, 0, 2, 7), 0xF4F4F4u);
    EXPECT_EQ(ReportOverviewCellColor(*overview, 0, last - 1, 7), 0xC0C0C0u);
    EXPECT_EQ(ReportOverviewCellColor(*overview, 0, last, 7), 0xFFFFFFu);
    EXPECT_EQ(ReportOverviewCellColor(*overview, 0, 0, 7), 7u);
    EXPECT_EQ(overview->CellFormat(0, last - 1), "$");
    EXPECT_EQ(overview->CellFormat(0, last), "$");
    EXPECT_EQ(overview->CellFormat(overview->Columns.IndexOf("Total"), last), ".EUR 0.00");

    // Web details: budget table first (budget pass), then hours rows by start time.
    const TReportTable* budgetRows = TableAt(content, 2);
    EXPECT_EQ(ReportHourCellColor(*budgetRows, 0, 1, 7), 0xFFD0D0u);
    const TReportTable* hours = TableAt(content, 3);
    ASSERT_EQ(hours->RowCount() - 3, 5);
    EXPECT_EQ(ReportHourCellColor(*hours, 0, 1, 7), 0xFFFFFFu);  // open, odd
    EXPECT_EQ(ReportHourCellColor(*hours, 0, 2, 7), 0xF4F4F4u);  // open, even
    EXPECT_EQ(ReportHourCellColor(*hours, 0, 3, 7), 0xD4D4D4u);  // closed, odd
    EXPECT_EQ(ReportHourCellColor(*hours, 0, 5, 7), 0x42E2ECu);  // running
    // The running row's EndTime cell is expected to equal the grid number of Now().
    EXPECT_EQ(hours->CellText(hours->Columns.IndexOf("EndTime"), 5), GridNumberText(Now()));  // running: ends now
    const TReportTable* comparison = TableAt(content, 4);
    ASSERT_TRUE(comparison->IsBudget);
    EXPECT_EQ(ReportHourCellColor(*comparison, 0, 1, 7), 7u);
    EXPECT_EQ(ReportHourCellColor(*comparison, 0, 3, 7), 0xC0C0C0u);
    EXPECT_EQ(comparison->CellFormat(0, 1), "$");
    EXPECT_EQ(comparison->CellFormat(comparison->Columns.IndexOf("Duration"), 1), "&Duration");
}

// a and c share a start time and b starts a day earlier; b, a, c shows that equal start times keep
// their input order.
TEST_F(ReportTablesTest, StableSortByStartTime)
{
    TZentavoActivity* a = Add(docs, EncodeDateTime(2024, 11, 9, 9, 0, 0, 0), 1, "A", 1);
    TZentavoActivity* b = Add(docs, EncodeDateTime(2024, 11, 8, 9, 0, 0, 0), 1, "B", 1);
    TZentavoActivity* c = Add(docs, EncodeDateTime(2024, 11, 9, 9, 0, 0, 0), 1, "C", 1);
    std::vector<const TZentavoActivity*> list{a, b, c};
    SortByStartTime(list);
    EXPECT_EQ(list, (std::vector<const TZentavoActivity*>{b, a, c}));
}

// The child Old checks that FillReportRenderData clears existing content. Saving depends on the
// global TreeFilerUTF8Mode. With ZENTAVO_UPDATE_GOLDEN set the golden file is rewritten from the
// current output first, so the comparison then passes by construction.
TEST_F(ReportTablesTest, RenderDataMatchesGolden)
{
    options.PeriodType = ptMonth;
    options.ShowBudgets = true;
    options.ShowUserNames = true;
    const TReportContent content = Build(true, true, true);
    auto node = TTreeFilerNode::Create();
    node->SetName(QStringLiteral("RenderData"));
    node->AddUnChecked(QStringLiteral("Old"));
    FillReportRenderData(content, node.get());
    EXPECT_FALSE(node->FindNode("Old"));
    QStringList lines;
    TreeFilerUTF8Mode = true;
    ASSERT_TRUE(node->SaveToXML(lines));
    const QString text = lines.join(QString());
    const QString golden = QStringLiteral(ZENTAVO_TEST_DATA "/reports/render-data.xml");
    if (qEnvironmentVariableIsSet("ZENTAVO_UPDATE_GOLDEN"))
    {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }
    QFile in(golden);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(text, QString::fromUtf8(in.readAll()));
}

}  // namespace
