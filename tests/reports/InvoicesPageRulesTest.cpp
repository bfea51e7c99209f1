/*
 * Tests the rules behind the invoices page: the list filter, the status workflow table and restore
 * question, the rules for invoice item cells, the task cell, and the client text. The fixture's
 * Invoice helper adds invoices to the shared root, and each test hands that data to the filter or
 * the free functions under test. TInvoiceListFilter is read from and written back to a
 * semicolon-separated settings string. Passes takes an invoice, the current time and an optional
 * selected invoice, and the selected invoice matters only when SameClients is on.
 */
#include "ReportFixture.h"

#include "model/Invoices.h"
#include "model/Tasks.h"
#include "platform/core/MathUtil.h"
#include "reports/invoices/InvoicesPageRules.h"

namespace {

class InvoicesPageRulesTest : public ReportFixture
{
protected:
    // Adds an invoice to root, dated daysAgo days before Now(); dates count in days, so daysAgo 2
    // is two days back. Status defaults to Draft and the client number to an empty string.
    TZentavoInvoice* Invoice(const QString& number, const QString& description, int daysAgo,
                             TZentavoInvoiceStatus status = isDraft, const QString& client = QString())
    {
        TZentavoInvoice* inv = root->Invoices()->AddNew(number);
        inv->SetDescription(description);
        inv->SetDate(Now() - daysAgo);
        inv->SetStatus(status);
        inv->SetClientNumber(client);
        return inv;
    }
};

// Each case gives a settings string, the filter fields FromSettings should produce, and the text
// SettingsString writes back. An empty or unparseable string falls back to mask 31, one bit for
// each of the five statuses. Status is always written; the other keys are written only when set,
// so SameClients=0 disappears on the round trip.
TEST_F(InvoicesPageRulesTest, SettingsStrings)
{
    struct
    {
        const char* Settings;
        int Mask;
        const char* Text;
        bool From, To, Older, Same;
        const char* Written;
    } cases[] = {
        {"", 31, "", false, false, false, false, "Status=31"},
        {"Status=7;OlderOneYear=1", 7, "", false, false, true, false, "Status=7;OlderOneYear=1"},
        {"Status=3;Text=Number:2024;FormDate=45600;ToDate=45610;OlderOneYear=1;SameClients=1", 3, "Number:2024",
         true, true, true, true, "Status=3;Text=Number:2024;FormDate=45600;ToDate=45610;OlderOneYear=1;SameClients=1"},
        {"Status=abc;FormDate=x;SameClients=0", 31, "", false, false, false, false, "Status=31"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Settings);
        // Now() is the reference time that FromSettings receives along with the text.
        const TInvoiceListFilter f = TInvoiceListFilter::FromSettings(QString::fromUtf8(c.Settings), Now());
        EXPECT_EQ(f.StatusMask, c.Mask);
        EXPECT_EQ(f.Text, QString::fromUtf8(c.Text));
        EXPECT_EQ(f.FromChecked, c.From);
        EXPECT_EQ(f.ToChecked, c.To);
        EXPECT_EQ(f.HideOlderThanYear, c.Older);
        EXPECT_EQ(f.SameClients, c.Same);
        EXPECT_EQ(f.SettingsString(), QString::fromUtf8(c.Written));
    }
    TInvoiceListFilter f;
    EXPECT_FALSE(f.IsActive());
    f.HideOlderThanYear = true;  // all statuses, no text, no dates: still active
    EXPECT_TRUE(f.IsActive());
    // Resetting to a default filter means SameClients alone is what makes it active below.
    f = TInvoiceListFilter();
    f.SameClients = true;
    EXPECT_TRUE(f.IsActive());
}

// Text search. A known "field:" prefix limits the match to that field, and both the field name and
// the value are case-insensitive substrings ("po-7" finds "PO-77"). Without a prefix, "2024" finds
// a by its number and b by its description. "(draft)" matches both drafts. With an unrecognised
// prefix such as "foo:bar", both invoices pass.
TEST_F(InvoicesPageRulesTest, SearchPrefixes)
{
    TZentavoInvoice* a = Invoice("2024-001", "Website design", 1);
    TZentavoInvoice* b = Invoice("2023-014", "App 2024 update", 1);
    // Only b gets a purchase order and a client, so the prefixed searches can pick it out alone.
    b->SetPurchaseOrder(QStringLiteral("PO-77"));
    b->SetClientNumber(QStringLiteral("C9"));
    struct
    {
        const char* Text;
        bool A, B;
    } cases[] = {
        {"number:2024", true, false},
        {"Description:Web", true, false},
        {"DESCRIPTION:web", true, false},
        {"2024", true, true},  // pretty text
        {"foo:bar", true, true},
        {"purchaseorder:po-7", false, true},
        {"client:c9", false, true},
        {"(draft)", true, true},
        {"nothing", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Text);
        // Each case uses a fresh filter with only Text set, so the default all-status mask lets
        // every status through.
        TInvoiceListFilter f;
        f.Text = QString::fromUtf8(c.Text);
        EXPECT_EQ(f.Passes(*a, Now(), nullptr), c.A);
        EXPECT_EQ(f.Passes(*b, Now(), nullptr), c.B);
    }
}

TEST_F(InvoicesPageRulesTest, ClientDateAndStatusFilter)
{
    // a is submitted with client C1; none is a draft with no client. Both are dated two days ago.
    TZentavoInvoice* a = Invoice("1", "x", 2, isSubmitted, QStringLiteral("C1"));
    TZentavoInvoice* none = Invoice("2", "y", 2, isDraft);
    TInvoiceListFilter f;
    f.SameClients = true;
    // No selection: nothing is listed.
    EXPECT_FALSE(f.Passes(*a, Now(), nullptr));
    EXPECT_FALSE(f.Passes(*none, Now(), nullptr));
    // The selected invoice always passes itself, even when it has no client.
    EXPECT_TRUE(f.Passes(*a, Now(), a));
    EXPECT_TRUE(f.Passes(*none, Now(), none));
    // a's client C1 differs from none's empty client, so a is hidden when none is selected.
    EXPECT_FALSE(f.Passes(*a, Now(), none));

    TInvoiceListFilter d;
    d.ToChecked = true;
    // To is the start of a's day, yet a still passes although its date carries a time, because the
    // whole To day counts.
    d.To = Trunc(a->Date());
    EXPECT_TRUE(d.Passes(*a, Now(), nullptr));  // the To day counts whole
    // One day later falls outside To.
    a->SetDate(d.To + 1);
    EXPECT_FALSE(d.Passes(*a, Now(), nullptr));
    d.ToChecked = false;
    d.FromChecked = true;
    // From equal to a's new day passes, so From is inclusive. none is dated three days earlier and
    // fails.
    d.From = d.To + 1;
    EXPECT_TRUE(d.Passes(*a, Now(), nullptr));
    EXPECT_FALSE(d.Passes(*none, Now(), nullptr));

    TInvoiceListFilter s;
    // Each status has one mask bit, 1 << status; this mask lists drafts only.
    s.StatusMask = 1 << isDraft;
    EXPECT_TRUE(s.Passes(*none, Now(), nullptr));
    EXPECT_FALSE(s.Passes(*a, Now(), nullptr));
}

TEST_F(InvoicesPageRulesTest, StatusWorkflowTable)
{
    // Rows: from Draft, Submitted, Approved, Paid, Rejected; columns: to the same. Back to Draft
    // is a restore from every other status: only a Draft follows its activities.
    const TInvoiceStatusStep N = issNone, Rc = issRecord, S = issSet, Rs = issRestore;
    // Both the rows and the columns are indexed by the status values, so the table assumes isDraft
    // through isRejected are 0 to 4 in this order.
    const TInvoiceStatusStep steps[5][5] = {
        {N, S, Rc, Rc, Rc},
        {Rs, N, Rc, Rc, Rc},
        {Rs, S, N, S, S},
        {Rs, S, S, N, S},
        {Rs, S, S, S, N},
    };
    const TZentavoInvoiceStatus all[] = {isDraft, isSubmitted, isApproved, isPaid, isRejected};
    for (TZentavoInvoiceStatus from : all)
        for (TZentavoInvoiceStatus to : all)
        {
            SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(int(from)).arg(int(to)).toStdString());
            EXPECT_EQ(InvoiceStatusStep(from, to), steps[from][to]);
            // Every set and record dates the step; a restore dates it itself.
            EXPECT_EQ(StatusStepSetsFinalDate(from, to), from != to && to != isDraft);
        }

    // warning is an out parameter; the second call shows it is reset to false, not just left
    // alone.
    bool warning = false;
    // The missing and changed counts, 2 and 1, are placed into the text.
    EXPECT_EQ(RestoreInvoiceQuestion(2, 1, warning),
              QStringLiteral("Warning: your invoice will change! There are 2 missing activities and 1 changed "
                             "activities.\r\n\r\nAre you sure to restore the invoice to draft?"));
    EXPECT_TRUE(warning);
    EXPECT_TRUE(RestoreInvoiceQuestion(0, 0, warning).startsWith(QStringLiteral("You can safely restore")));
    EXPECT_FALSE(warning);
}

TEST_F(InvoicesPageRulesTest, EntryCellRules)
{
    // The invoice is dated today. time is a time entry with a task; amount is an amount entry with
    // no task.
    TZentavoInvoice* inv = Invoice("1", "x", 0);
    TZentavoInvoiceItem* time = inv->Items()->Add();
    time->SetItemType(iiuTime);
    time->SetTask(QStringLiteral("Work"));
    TZentavoInvoiceItem* amount = inv->Items()->Add();
    amount->SetItemType(iiuAmount);

    const QString money = QStringLiteral(".EUR 0.00");
    // A time entry's Task cell gets the format "$" whatever format is passed in.
    EXPECT_EQ(InvoiceItemCellFormat(*time, QStringLiteral("Task"), QStringLiteral("lookuplist string")),
              QStringLiteral("$"));
    // Price keeps the money format that was passed in.
    EXPECT_EQ(InvoiceItemCellFormat(*time, QStringLiteral("Price"), money), money);
    for (const char* name : {"Visible", "Description", "Price", "VAT"})
        EXPECT_TRUE(InvoiceItemCellEnabled(*time, QString::fromUtf8(name))) << name;
    for (const char* name : {"Task", "Amount", "ItemUnit", "Total"})
        EXPECT_FALSE(InvoiceItemCellEnabled(*time, QString::fromUtf8(name))) << name;

    // An amount entry without a task shows only Show, Task and Description.
    for (const char* name : {"Amount", "ItemUnit", "Price", "VAT", "Total"})
    {
        // On an amount entry with no task, these cells get format "x" and are disabled.
        EXPECT_EQ(InvoiceItemCellFormat(*amount, QString::fromUtf8(name), money), QStringLiteral("x")) << name;
        EXPECT_FALSE(InvoiceItemCellEnabled(*amount, QString::fromUtf8(name))) << name;
    }
    EXPECT_TRUE(InvoiceItemCellEnabled(*amount, QStringLiteral("Task")));
    EXPECT_TRUE(InvoiceItemCellEnabled(*amount, QStringLiteral("Description")));

    // Task "(none)" and a global task's price and VAT.
    TZentavoTask* licence = root->Tasks()->Add(QStringLiteral("Licence"));
    licence->SetPrice(250);
    licence->SetVAT(0.21);
    // The task list starts with "(none)" and includes global tasks such as Licence.
    EXPECT_EQ(InvoiceTaskItems(*root).first(), QStringLiteral("(none)"));
    EXPECT_TRUE(InvoiceTaskItems(*root).contains(QStringLiteral("Licence")));
    double price = 0, vat = 0;
    // ApplyInvoiceTaskCell sets the task and copies the task's price and VAT into an item with no
    // price yet. It reports both back through price and vat, with VAT as a percentage: 0.21
    // becomes 21.
    ApplyInvoiceTaskCell(*root, *amount, QStringLiteral("Licence"), price, vat);
    EXPECT_EQ(amount->Task(), QStringLiteral("Licence"));
    EXPECT_DOUBLE_EQ(amount->Price(), 250);
    EXPECT_DOUBLE_EQ(price, 250);
    EXPECT_DOUBLE_EQ(amount->VAT(), 0.21);
    EXPECT_DOUBLE_EQ(vat, 21);
    // Once the amount entry has a task, Price gets the money format and Amount becomes editable.
    EXPECT_EQ(InvoiceItemCellFormat(*amount, QStringLiteral("Price"), money), money);
    EXPECT_TRUE(InvoiceItemCellEnabled(*amount, QStringLiteral("Amount")));
    // A price already set stays.
    amount->SetPrice(99);
    price = 99;
    ApplyInvoiceTaskCell(*root, *amount, QStringLiteral("Licence"), price, vat);
    EXPECT_DOUBLE_EQ(amount->Price(), 99);
    // "(none)" clears the task to an empty string but leaves the price.
    ApplyInvoiceTaskCell(*root, *amount, QStringLiteral("(none)"), price, vat);
    EXPECT_EQ(amount->Task(), QString());
    EXPECT_DOUBLE_EQ(amount->Price(), 99);

    // Bold Price and VAT of changed time entries only.
    time->SetOriginalPrice(60);
    time->SetPrice(70);
    EXPECT_TRUE(InvoiceItemCellBold(*time, QStringLiteral("Price")));
    EXPECT_FALSE(InvoiceItemCellBold(*amount, QStringLiteral("Price")));
}

// The client's text is its number, name and contact, then the whole address a line each as
// the document prints it, leaving out what the client lacks.
TEST_F(InvoicesPageRulesTest, ClientTextShowsWhatTheClientHas)
{
    // Expected text: the number, " - name", the contact in parentheses, then the address lines,
    // "postal city" on one line, and the state on its own line. Blank CRLF lines and a trailing
    // line break in the address are dropped, and empty parts leave no separator.
    const struct
    {
        const char *Name, *Contact, *Address, *Postal, *City, *State, *Text;
    } cases[] = {
        {"ACME", "Jo", "Main St 1", "62701", "Springfield", "IL", "C - ACME (Jo)\nMain St 1\n62701 Springfield\nIL"},
        {"ACME", "", "", "", "", "", "C - ACME"},
        {"ACME", "Jo", "", "", "", "", "C - ACME (Jo)"},
        {"ACME", "", "", "", "Springfield", "", "C - ACME\nSpringfield"},
        {"ACME", "", "", "1017 AB", "", "", "C - ACME\n1017 AB"},
        {"", "", "Main St 1", "", "", "", "C\nMain St 1"},
        {"ACME", "", "Building C\r\nFloor 4\r\n\r\nMain St 1\r\n", "", "Springfield", "",
         "C - ACME\nBuilding C\nFloor 4\nMain St 1\nSpringfield"},
    };
    for (const auto& c : cases)
    {
        TZentavoClient client;
        client.SetNumber(QStringLiteral("C"));
        client.SetName(QString::fromLatin1(c.Name));
        client.SetContact(QString::fromLatin1(c.Contact));
        client.SetAddress(QString::fromLatin1(c.Address));
        client.SetPostal(QString::fromLatin1(c.Postal));
        client.SetCity(QString::fromLatin1(c.City));
        client.SetState(QString::fromLatin1(c.State));
        EXPECT_EQ(InvoiceClientText(&client).toStdString(), c.Text);
    }
    // A null client gives a fixed placeholder text.
    EXPECT_EQ(InvoiceClientText(nullptr), QStringLiteral("(No client...)"));
}

}  // namespace
