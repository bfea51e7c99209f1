/*
 * Tests the invoice overview report: the filter that reads and writes its settings string, reports
 * whether it is active and decides which invoices pass, the days text shown per invoice, the
 * overview that puts passing invoices into per-status tables with totals and cell colours, and the
 * report frame that shows and exports them. The fixture creates invoices at whole-day offsets from
 * one fixed now, each worth 100 excluding VAT, so every expected total follows from the invoice
 * count. The frame tests drive the frame's update timer by hand and export into a temporary
 * directory.
 */
#include "ReportFixture.h"

#include "model/Invoices.h"
#include "reports/invoices/InvoiceOverview.h"

#include "controls/CheckComboBox.h"
#include "controls/DTPEx.h"
#include "platform/core/MathUtil.h"

#include <functional>

namespace {

// Keeps one now for the whole test, so invoice dates, Passes and the days text are all measured
// against the same instant.
class InvoiceOverviewTest : public ReportFixture
{
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        now = Now();
        // acme is the first client the base fixture provides; tests that want a client-bound
        // invoice pass its number to Invoice.
        acme = root->Clients()->Items(0);
    }

    // An invoice dated that many days before now (at noon, like the clock), one line of 100 + 21% VAT.
    TZentavoInvoice* Invoice(const QString& number, int daysAgo, TZentavoInvoiceStatus status,
                             const QString& client = QString())
    {
        TZentavoInvoice* inv = root->Invoices()->AddNew(number);
        inv->SetDescription(QStringLiteral("Work for ") + number);
        // Subtracting whole days keeps the time of day, so day counts against now come out exact.
        inv->SetDate(now - daysAgo);
        // An empty client string leaves the invoice without a client, which the client list shows
        // as [No client].
        inv->SetClientNumber(client);
        inv->SetStatus(status);
        TZentavoInvoiceItem* line = inv->Items()->Add();
        line->SetItemType(iiuAmount);
        line->SetTask(QStringLiteral("Licence"));
        line->SetAmount(1);
        line->SetPrice(100);
        // 1 × 100 at 0.21 gives 21 VAT and 121 gross, the unit behind every total checked below.
        line->SetVAT(0.21);
        return inv;
    }

    // Collects only rows that carry an invoice, so separator and footer rows drop out and the list
    // gives the table's invoice order.
    static QStringList Numbers(const TInvoiceOverviewTable& t)
    {
        QStringList list;
        for (const auto& row : t.Rows)
            if (row.Invoice)
                list << row.Invoice->Number();
        return list;
    }

    TDateTime now = 0;
    TZentavoClient* acme = nullptr;
};

TEST_F(InvoiceOverviewTest, SettingsStringsRoundTrip)
{
    // Each case parses Settings, checks the parsed fields, then writes the filter back; Written
    // shows which stored keys survive. An empty string gives mask 31, written as Status=31;
    // Status=255 and the unparsable Status=x also read back as 31, and ToDate=0 leaves To
    // unchecked.
    struct
    {
        const char* Settings;
        int Mask;
        const char* Text;
        bool From, To, Older;
        const char* Written;
    } cases[] = {
        {"", 31, "", false, false, false, "Status=31"},
        {"Status=7;OlderOneYear=1", 7, "", false, false, true, "Status=7;OlderOneYear=1"},
        {"Status=255", 31, "", false, false, false, "Status=31"},
        {"Status=16;Text=web;FormDate=45600;ToDate=45650", 16, "web", true, true, false,
         "Status=16;Text=web;FormDate=45600;ToDate=45650"},
        // A search text with the separator in it survives.
        {"Status=1;Text=a;b=c;OlderOneYear=1", 1, "a;b=c", false, false, true, "Status=1;Text=a;b=c;OlderOneYear=1"},
        {"Status=x;ToDate=0", 31, "", false, false, false, "Status=31"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Settings);
        // now is passed so that dates missing from the string can default relative to it.
        const TInvoiceReportFilter f = TInvoiceReportFilter::FromSettings(QString::fromUtf8(c.Settings), now);
        EXPECT_EQ(f.StatusMask, c.Mask);
        EXPECT_EQ(f.Text, QString::fromUtf8(c.Text));
        EXPECT_EQ(f.FromChecked, c.From);
        EXPECT_EQ(f.ToChecked, c.To);
        EXPECT_EQ(f.HideOlderThanYear, c.Older);
        EXPECT_EQ(f.SettingsString(), QString::fromUtf8(c.Written));
    }
    // Unstored dates: today - 91 days and today.
    const TInvoiceReportFilter f = TInvoiceReportFilter::FromSettings(QString(), now);
    // Trunc drops the time of day, so both defaults sit at midnight.
    EXPECT_EQ(f.From, Trunc(now) - 91);
    EXPECT_EQ(f.To, Trunc(now));
}

TEST_F(InvoiceOverviewTest, ActiveStateFollowsEveryPart)
{
    TInvoiceReportFilter f;
    EXPECT_FALSE(f.IsActive());
    // Each lambda changes one field of a default filter. The default is inactive and every single
    // change must make it active, so IsActive has to look at each field.
    auto changed = [](const std::function<void(TInvoiceReportFilter&)>& change) {
        TInvoiceReportFilter g;
        change(g);
        return g.IsActive();
    };
    EXPECT_TRUE(changed([](auto& g) { g.HasClientFilter = true; }));
    // 15 clears one bit of the default 31, so any mask other than the default counts as an active
    // filter.
    EXPECT_TRUE(changed([](auto& g) { g.StatusMask = 15; }));
    EXPECT_TRUE(changed([](auto& g) { g.Text = QStringLiteral("x"); }));
    EXPECT_TRUE(changed([](auto& g) { g.FromChecked = true; }));
    EXPECT_TRUE(changed([](auto& g) { g.ToChecked = true; }));
    EXPECT_TRUE(changed([](auto& g) { g.HideOlderThanYear = true; }));
}

TEST_F(InvoiceOverviewTest, FilterByClientDateTextAgeAndStatus)
{
    TZentavoInvoice* mine = Invoice("2024-1", 5, isSubmitted, acme->Number());
    TZentavoInvoice* none = Invoice("2024-2", 5, isSubmitted);
    TZentavoInvoice* old = Invoice("2023-9", 400, isPaid, acme->Number());

    TInvoiceReportFilter f;
    f.HasClientFilter = true;
    // With the client filter on, only invoices whose client number is in the set pass.
    f.ClientNumbers = {acme->Number()};
    EXPECT_TRUE(f.Passes(*mine, now));
    EXPECT_FALSE(f.Passes(*none, now));
    f.ClientNumbers.insert(QString());  // "[No client]"
    EXPECT_TRUE(f.Passes(*none, now));

    TInvoiceReportFilter text;
    text.Text = QStringLiteral("FOR 2024-1 - WORK");  // no match across the fields' order
    EXPECT_FALSE(text.Passes(*mine, now));
    // Upper-case search text still matches the description, so the comparison ignores case.
    text.Text = QStringLiteral("WORK FOR 2024");
    EXPECT_TRUE(text.Passes(*mine, now));
    text.Text = QStringLiteral("(submitted)");  // the pretty text carries the status
    EXPECT_TRUE(text.Passes(*none, now));
    // The paid invoice's text carries its own status instead, so it fails.
    EXPECT_FALSE(text.Passes(*old, now));

    TInvoiceReportFilter year;
    year.HideOlderThanYear = true;
    EXPECT_TRUE(year.Passes(*mine, now));
    // 400 days back is more than a year before now; 5 days back is within it.
    EXPECT_FALSE(year.Passes(*old, now));

    TInvoiceReportFilter status;
    // Each status is one mask bit, found by shifting 1 by the status value.
    status.StatusMask = 1 << isPaid;
    EXPECT_TRUE(status.Passes(*old, now));
    EXPECT_FALSE(status.Passes(*mine, now));
    // A status value outside the known set fails even with every mask bit set, so the mask alone
    // does not decide.
    old->SetStatus(TZentavoInvoiceStatus(9));
    status.StatusMask = 0xFFFF;
    EXPECT_FALSE(status.Passes(*old, now));
}

TEST_F(InvoiceOverviewTest, ToDateIncludesItsWholeDayOnly)
{
    TZentavoInvoice* inv = Invoice("1", 0, isDraft);
    TInvoiceReportFilter f;
    f.FromChecked = f.ToChecked = true;
    // From and To are the same day: an invoice passes from that day's midnight up to, but not
    // including, the next midnight.
    f.From = f.To = Trunc(now);
    inv->SetDate(Trunc(now));  // midnight at the start
    EXPECT_TRUE(f.Passes(*inv, now));
    inv->SetDate(Trunc(now) + 0.999);
    EXPECT_TRUE(f.Passes(*inv, now));
    inv->SetDate(Trunc(now) + 1);  // midnight the day after
    EXPECT_FALSE(f.Passes(*inv, now));
    // A thousandth of a day before From's midnight falls on the previous day.
    inv->SetDate(Trunc(now) - 0.001);
    EXPECT_FALSE(f.Passes(*inv, now));
}

TEST_F(InvoiceOverviewTest, DaysTexts)
{
    TZentavoInvoice* overdue = Invoice("1", 20, isSubmitted);
    overdue->SetDuePeriod(14);
    // Submitted 20 days ago with a 14-day due period: 20 - 14 = 6 days past due.
    EXPECT_EQ(InvoiceDaysText(*overdue, now), QStringLiteral("6 days overdue"));
    overdue->SetStatus(isApproved);
    // Approved counts as open too and gives the same overdue text.
    EXPECT_EQ(InvoiceDaysText(*overdue, now), QStringLiteral("6 days overdue"));
    TZentavoInvoice* recent = Invoice("2", 10, isSubmitted);
    recent->SetDuePeriod(14);
    EXPECT_EQ(InvoiceDaysText(*recent, now), QStringLiteral("10 days ago"));
    recent->SetDuePeriod(10);  // not past the due period yet
    EXPECT_EQ(InvoiceDaysText(*recent, now), QStringLiteral("10 days ago"));
    TZentavoInvoice* draft = Invoice("3", 30, isDraft);
    draft->SetDuePeriod(14);
    // A draft shows only its age, even 16 days past its due period.
    EXPECT_EQ(InvoiceDaysText(*draft, now), QStringLiteral("30 days ago"));
    TZentavoInvoice* paid = Invoice("4", 30, isPaid);
    paid->SetFinalDate(EncodeDate(2024, 12, 3));
    // Paid and rejected invoices show their final date, day-month-year with dashes, instead of
    // their age.
    EXPECT_EQ(InvoiceDaysText(*paid, now), QStringLiteral("payed on 03-12-2024"));
    TZentavoInvoice* rejected = Invoice("5", 30, isRejected);
    rejected->SetFinalDate(EncodeDate(2024, 11, 28));
    EXPECT_EQ(InvoiceDaysText(*rejected, now), QStringLiteral("Rejected on 28-11-2024"));
}

TEST_F(InvoiceOverviewTest, TablesSortSplitAndTotal)
{
    Invoice("10", 0, isSubmitted, acme->Number());
    Invoice("9", 3, isApproved);
    Invoice("A2", 3, isSubmitted);
    Invoice("A10", 3, isSubmitted);
    Invoice("D1", 1, isDraft);
    // Paid 40 days ago with a final date 5 days back; it goes to the paid table, not the open one.
    Invoice("P1", 40, isPaid)->SetFinalDate(now - 5);

    TInvoiceOverview overview;
    // A default filter is inactive, so all six invoices pass.
    overview.Build(*root->Invoices(), TInvoiceReportFilter(), now);
    ASSERT_EQ(overview.Invoices.size(), 6u);
    // Tables[0] gathers the submitted and approved invoices, whatever their client.
    const TInvoiceOverviewTable& open = overview.Tables[0];
    EXPECT_EQ(open.Heading, QStringLiteral("Open invoices"));
    // Oldest first, equal ages in natural order, today's invoice last.
    EXPECT_EQ(Numbers(open), (QStringList{"9", "A2", "A10", "10"}));
    // Four invoice rows plus one separator row and one footer row.
    ASSERT_EQ(open.Rows.size(), 6u);
    // Column 3 holds the client's display text; Rows[3] is invoice 10, the only one with a client.
    EXPECT_EQ(open.Rows[3].Cells[3], acme->DisplayText());
    EXPECT_EQ(open.Rows[0].Cells[4], QStringLiteral("Approved"));
    EXPECT_EQ(open.Rows[4].Kind, TInvoiceOverviewTable::rkSeparator);
    const auto& footer = open.Rows[5];
    EXPECT_EQ(footer.Kind, TInvoiceOverviewTable::rkFooter);
    EXPECT_EQ(footer.Cells[4], QStringLiteral("Total"));
    // Four invoices of 100 each: 400 net, 4 × 21 = 84 VAT, 484 gross; the draft and paid invoices
    // are left out of this total.
    EXPECT_NEAR(open.TotalExclVAT, 400, 1e-9);
    EXPECT_NEAR(open.TotalVAT, 84, 1e-9);
    EXPECT_NEAR(open.TotalIncVAT, 484, 1e-9);
    EXPECT_EQ(Numbers(overview.Tables[1]), QStringList{"D1"});
    EXPECT_EQ(Numbers(overview.Tables[2]), QStringList{"P1"});
    // The fourth table gets no invoice here, so it has no rows at all, not even a footer, and is
    // hidden.
    EXPECT_FALSE(overview.Tables[3].Visible());
    EXPECT_TRUE(overview.Tables[3].Rows.empty());

    // Cell colours: alternate rows, separator grey, footer white.
    EXPECT_EQ(InvoiceOverviewCellColor(open, 1, 0), 0xFFFFFFu);
    // Grid rows are one past Rows indexes: row 0 is the header, row 1 is Rows[0], row 2 takes the
    // alternate shade, row 5 is the separator Rows[4] and row 6 the footer Rows[5].
    EXPECT_EQ(InvoiceOverviewCellColor(open, 2, 0), 0xF4F4F4u);
    EXPECT_EQ(InvoiceOverviewCellColor(open, 5, 0), 0xC0C0C0u);
    EXPECT_EQ(InvoiceOverviewCellColor(open, 6, 0), 0xFFFFFFu);
    // For header row 0 the expected value is the column argument itself, 7 here.
    EXPECT_EQ(InvoiceOverviewCellColor(open, 0, 7), 7u);
}

}  // namespace

#include "reports/invoices/ZentavoInvoiceReportFrame.h"
#include "platform/core/CountingTimer.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Adds file reading for the export checks on top of the overview fixture, so the same now and
// invoice helper apply.
class InvoiceReportFrameTest : public InvoiceOverviewTest
{
protected:
    static QString ReadAll(const QString& fileName)
    {
        QFile f(fileName);
        // An unopened file reads as empty, so a missing export fails the contains checks rather
        // than this read.
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
};

TEST_F(InvoiceReportFrameTest, ClientRowsFilterAndDebounce)
{
    Invoice("1", 5, isSubmitted, acme->Number());
    Invoice("2", 5, isDraft);
    // An empty stored filter starts the frame inactive, so both the client invoice and the
    // clientless draft show.
    root->Invoices()->SetReportFilterSettings(QString());
    TInvoiceReportFrame frame;
    frame.Initialize();
    // [Select all] and [No client] come first, then one row for acme.
    ASSERT_EQ(frame.clbClients->count(), 3);
    EXPECT_EQ(frame.clbClients->item(0)->text(), QStringLiteral("[Select all]"));
    EXPECT_EQ(frame.clbClients->item(1)->text(), QStringLiteral("[No client]"));
    EXPECT_EQ(frame.clbClients->item(2)->text(), acme->DisplayText());
    EXPECT_EQ(frame.Invoices().size(), 2u);
    EXPECT_EQ(frame.FilterLabel->text(), QStringLiteral(" Filters"));

    // Unchecking "[No client]" grays "[Select all]" and rebuilds at the fourth tick.
    frame.clbClients->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(frame.clbClients->item(0)->checkState(), Qt::PartiallyChecked);
    // The check change only starts the timer; the list stays as it was until the timer fires.
    EXPECT_TRUE(frame.tmUpdate->Enabled());
    // Three ticks leave the old result; the rebuild waits for the fourth tick.
    for (int i = 0; i < 3; ++i)
        frame.tmUpdate->Tick();
    EXPECT_EQ(frame.Invoices().size(), 2u);
    frame.tmUpdate->Tick();
    // With [No client] unchecked the draft, which has no client, drops out.
    ASSERT_EQ(frame.Invoices().size(), 1u);
    EXPECT_EQ(frame.Invoices()[0]->Number(), QStringLiteral("1"));
    EXPECT_EQ(frame.FilterLabel->text(), QStringLiteral(" Filters (Click to reset)"));
    // The client choice is not stored.
    EXPECT_EQ(root->Invoices()->ReportFilterSettings(), QStringLiteral("Status=31"));
    // Only the open section shows: its heading and table are the export objects.
    EXPECT_EQ(frame.Objects().size(), 2u);

    // Checking [Select all] checks every client row again.
    frame.clbClients->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(frame.clbClients->item(1)->checkState(), Qt::Checked);
    frame.BuildOverview();
    EXPECT_EQ(frame.Invoices().size(), 2u);
    // Once the filter is inactive again, the stored settings become empty rather than Status=31.
    EXPECT_EQ(root->Invoices()->ReportFilterSettings(), QString());
}

TEST_F(InvoiceReportFrameTest, StoredFilterLoadsAndResets)
{
    Invoice("1", 5, isSubmitted);
    Invoice("2", 5, isPaid)->SetFinalDate(now);
    // Mask 8 lets only the paid invoice through here; both descriptions contain work because the
    // helper writes Work for plus the number.
    root->Invoices()->SetReportFilterSettings(QStringLiteral("Status=8;Text=work"));
    TInvoiceReportFrame frame;
    frame.Initialize();
    EXPECT_EQ(frame.edFilterText->text(), QStringLiteral("work"));
    ASSERT_EQ(frame.Invoices().size(), 1u);
    EXPECT_EQ(frame.Invoices()[0]->Number(), QStringLiteral("2"));
    // No FormDate key is stored, so the from date stays unchecked.
    EXPECT_FALSE(frame.dtFrom->Checked());

    // Clicking the label resets the text and the status boxes; the test rebuilds the overview with
    // the explicit call below.
    frame.FilterLabelClick();
    EXPECT_EQ(frame.edFilterText->text(), QString());
    // All five status boxes are checked again, matching mask 31.
    EXPECT_EQ(frame.clbFilterStatus->CheckedCount(), 5);
    frame.BuildOverview();
    EXPECT_EQ(frame.Invoices().size(), 2u);
    EXPECT_EQ(root->Invoices()->ReportFilterSettings(), QString());
}

TEST_F(InvoiceReportFrameTest, ExportsLeaveAbsentSectionsOut)
{
    // 20 days old with a 14-day due period, so its days column reads 6 days overdue.
    Invoice("1", 20, isSubmitted, acme->Number())->SetDuePeriod(14);
    // Markup in a description has to come out escaped in the HTML export.
    Invoice("2", 3, isDraft)->SetDescription(QStringLiteral("<b>Design</b>"));
    root->Invoices()->SetReportFilterSettings(QString());
    TInvoiceReportFrame frame;
    frame.Initialize();
    QTemporaryDir dir;
    // Format 0 writes CSV and adds the .csv extension to the bare path it is given.
    const QString csv = frame.ExportTo(dir.filePath(QStringLiteral("report")), 0);
    EXPECT_TRUE(csv.endsWith(QStringLiteral("report.csv")));
    const QString text = ReadAll(csv);
    EXPECT_TRUE(text.contains(QStringLiteral("6 days overdue")));
    EXPECT_TRUE(text.contains(QStringLiteral("3 days ago")));
    // Two tables, each with its header line.
    EXPECT_EQ(text.count(QStringLiteral("Total (gross)")), 2);

    // Format 2 writes HTML; only the sections with invoices, here open and draft, appear.
    const QString html = ReadAll(frame.ExportTo(dir.filePath(QStringLiteral("report.htm")), 2));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;Design&lt;/b&gt;")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>Design")));
    EXPECT_TRUE(html.contains(QStringLiteral("Open invoices")));
    EXPECT_TRUE(html.contains(QStringLiteral("Draft invoices")));
    EXPECT_FALSE(html.contains(QStringLiteral("Paid invoices")));
    EXPECT_FALSE(html.contains(QStringLiteral("Rejected invoices")));
    // Format 1 separates fields with tabs.
    const QString tab = ReadAll(frame.ExportTo(dir.filePath(QStringLiteral("report")), 1));
    EXPECT_TRUE(tab.contains(QLatin1Char('\t')));
}

}  // namespace
