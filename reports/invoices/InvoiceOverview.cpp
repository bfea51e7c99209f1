/*
 * Turns the invoice overview's filter into a stored settings string and back, decides which
 * invoices pass that filter, and builds four status tables, each with data rows, a separator and a
 * totals footer. TInvoiceOverview::Build first keeps the invoices of the list that pass the
 * filter, in list order, then sets each table's heading and status mask before calling FillTable,
 * which reads that mask. FillTable sorts by age and writes the cell texts in the column order of
 * InvoiceOverviewValueNames. InvoiceOverviewCellColor colours grid rows by the row kinds that
 * FillTable leaves.
 */
#include "reports/invoices/InvoiceOverview.h"

#include "grid/GridCellText.h"
#include "model/ZentavoHelpers.h"
#include "platform/core/DateText.h"
#include "platform/core/Format.h"
#include "platform/core/MathUtil.h"

#include <algorithm>
#include <cmath>

namespace {

// These are the only names ParseFilterSettings starts a value with; a part beginning with anything
// else is added to the value before it, so they must match the keys SettingsString writes.
const QStringList SettingNames = {QStringLiteral("Status"), QStringLiteral("Text"), QStringLiteral("FormDate"),
                                  QStringLiteral("ToDate"), QStringLiteral("OlderOneYear")};

// True only when '=' follows the name directly, so "Statuses=3" is not taken as "Status" (its
// seventh character is 'e'), and a bare "Text" without '=' is not a name either.
bool StartsWithName(const QString& Part, const QStringList& Names)
{
    for (const QString& name : Names)
        if (Part.size() > name.size() && Part.startsWith(name) && Part.at(name.size()) == QLatin1Char('='))
            return true;
    return false;
}

// The text is trimmed first; empty or non-numeric text gives Default, so " 12 " gives 12 and "abc"
// gives Default.
int ToInt(const QString& Text, int Default)
{
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    return ok ? v : Default;
}

}  // namespace

// A part before any known name is dropped; a known name seen twice keeps its last value, because
// insert replaces. Example: "Status=31;Text=a;b;ToDate=5" gives Status "31", Text "a;b" and ToDate
// "5".
QHash<QString, QString> ParseFilterSettings(const QString& Settings, const QStringList& Names)
{
    QHash<QString, QString> result;
    // Stays set across parts, so text that follows a ";" is appended to the last name that was
    // found.
    QString name;
    for (const QString& part : Settings.split(QLatin1Char(';')))
    {
        if (StartsWithName(part, Names))
        {
            // No known name holds '=', so the first '=' is the one StartsWithName found right
            // after the name.
            const int eq = int(part.indexOf(QLatin1Char('=')));
            name = part.left(eq);
            result.insert(name, part.mid(eq + 1));
        }
        else if (!name.isEmpty())
            result[name] += QLatin1Char(';') + part;
    }
    return result;
}

// Only the five status bits are compared, so a mask with extra high bits still counts as every
// status.
bool TInvoiceReportFilter::IsActive() const
{
    return HasClientFilter || FromChecked || ToChecked || !Text.isEmpty() || (StatusMask & AllStatuses) != AllStatuses
        || HideOlderThanYear;
}

QString TInvoiceReportFilter::SettingsString() const
{
    // Status is always written, masked to the five status bits; the other keys appear only when
    // they differ from the defaults.
    QString s = Format("Status=%d", {StatusMask & AllStatuses});
    if (!Text.isEmpty())
        s += QStringLiteral(";Text=") + Text;
    // Dates are stored as whole day numbers; Trunc drops the time of day.
    if (FromChecked)
        s += Format(";FormDate=%d", {Trunc(From)});
    if (ToChecked)
        s += Format(";ToDate=%d", {Trunc(To)});
    if (HideOlderThanYear)
        s += QStringLiteral(";OlderOneYear=1");
    return s;
}

TInvoiceReportFilter TInvoiceReportFilter::FromSettings(const QString& Settings, TDateTime Today)
{
    const QHash<QString, QString> values = ParseFilterSettings(Settings, SettingNames);
    TInvoiceReportFilter f;
    // A missing or unreadable Status gives 255, which the mask cuts to 31, so every status is
    // shown.
    f.StatusMask = ToInt(values.value(QStringLiteral("Status")), 255) & AllStatuses;
    f.Text = values.value(QStringLiteral("Text"));
    const double today = Trunc(Today);
    // A stored date of 0, a negative date or an unreadable one leaves the date unchecked. From
    // then defaults to 91 days before today, so today 45000 gives 44909.
    const int from = ToInt(values.value(QStringLiteral("FormDate")), 0);
    f.FromChecked = from > 0;
    f.From = f.FromChecked ? from : today - 91;
    const int to = ToInt(values.value(QStringLiteral("ToDate")), 0);
    f.ToChecked = to > 0;
    f.To = f.ToChecked ? to : today;
    f.HideOlderThanYear = ToInt(values.value(QStringLiteral("OlderOneYear")), 0) > 0;
    return f;
}

// Returns false at the first check that fails; the status check comes last.
bool TInvoiceReportFilter::Passes(const TZentavoInvoice& Invoice, TDateTime Now) const
{
    // A deleted client's invoice is under its own row, never a live client's, even where an older
    // file gave its number to a later client.
    if (HasClientFilter
        && !(Invoice.ClientDeleted() ? DeletedClientNumbers : ClientNumbers).contains(Invoice.ClientNumber()))
        return false;
    if (FromChecked && Invoice.Date() < Trunc(From))
        return false;
    // To covers its whole day: with To 45000, an invoice at 45000.75 passes, while one at 45001.0
    // fails.
    if (ToChecked && Invoice.Date() >= Trunc(To) + 1)
        return false;
    // Both sides are lower-cased, so the text search ignores case.
    if (!Text.isEmpty() && !Invoice.PrettyText().toLower().contains(Text.toLower()))
        return false;
    // Ages count in fractional days, so an invoice 365.5 days old is hidden.
    if (HideOlderThanYear && Now - Invoice.Date() > 365)
        return false;
    const int status = int(Invoice.Status());
    // A status outside 0..isRejected fails even if the mask happens to have a matching bit.
    return status >= 0 && status <= isRejected && (StatusMask & (1 << status)) != 0;
}

// Rounds to the nearest day, so an age of 2.6 days gives 3.
int InvoiceAgeDays(const TZentavoInvoice& Invoice, TDateTime Now)
{
    return Round(Now - Invoice.Date());
}

// For submitted and approved invoices, with DuePeriod 30: an age of 45 gives "15 days overdue",
// while an age of exactly 30 still gives "30 days ago".
QString InvoiceDaysText(const TZentavoInvoice& Invoice, TDateTime Now)
{
    const int age = InvoiceAgeDays(Invoice, Now);
    switch (Invoice.Status())
    {
        case isDraft:
            return Format("%d days ago", {age});
        case isSubmitted:
        case isApproved:
            if (age > Invoice.DuePeriod())
                return Format("%d days overdue", {age - Invoice.DuePeriod()});
            return Format("%d days ago", {age});
        case isPaid:
            return Format("payed on %s", {DateToStr(Invoice.FinalDate())});
        case isRejected:
            return Format("Rejected on %s", {DateToStr(Invoice.FinalDate())});
    }
    // Any other status value gives an empty Days cell.
    return QString();
}

QStringList InvoiceOverviewHeaders()
{
    return {QStringLiteral("Number"), QStringLiteral("Description"), QStringLiteral("Date"),
            QStringLiteral("Client"), QStringLiteral("Status"), QStringLiteral("Total (gross)"),
            QStringLiteral("VAT"), QStringLiteral("Total"), QStringLiteral("Days")};
}

QStringList InvoiceOverviewValueNames()
{
    return {QStringLiteral("Number"), QStringLiteral("Description"), QStringLiteral("Date"),
            QStringLiteral("Client"), QStringLiteral("Status"), QStringLiteral("TotalGross"),
            QStringLiteral("VAT"), QStringLiteral("TotalNet"), QStringLiteral("Days")};
}

// The order matches InvoiceOverviewValueNames: "$" for text, "&Date" for the date column and
// CurrencyFormat for the three money columns.
QStringList InvoiceOverviewFormats(const QString& CurrencyFormat)
{
    const QString text = QStringLiteral("$");
    return {text, text, QStringLiteral("&Date"), text, text, CurrencyFormat, CurrencyFormat, CurrencyFormat, text};
}

std::vector<int> InvoiceOverviewWidths()
{
    return {130, 200, 70, 175, 75, 75, 75, 75, 150};
}

// Grid row 0 is the header, so grid row r reads Rows[r-1]; the header and rows past the end get
// Default.
TColor InvoiceOverviewCellColor(const TInvoiceOverviewTable& Table, int Row, TColor Default)
{
    if (Row < 1 || Row > int(Table.Rows.size()))
        return Default;
    const TInvoiceOverviewTable::TRow& row = Table.Rows[size_t(Row - 1)];
    if (row.Kind == TInvoiceOverviewTable::rkSeparator)
        return 0xC0C0C0;
    // Data rows alternate, with odd grid rows (the first data row is 1) white and even ones light
    // grey; the footer is always white.
    if (row.Kind == TInvoiceOverviewTable::rkFooter || Row % 2 == 1)
        return 0xFFFFFF;
    return 0xF4F4F4;
}

// Clears the rows and totals first, so calling it again replaces the table instead of adding to
// it.
void TInvoiceOverview::FillTable(TInvoiceOverviewTable& Table, const std::vector<const TZentavoInvoice*>& Invoices,
                                 TDateTime Now)
{
    Table.Rows.clear();
    Table.TotalExclVAT = Table.TotalVAT = Table.TotalIncVAT = 0;
    struct TEntry
    {
        const TZentavoInvoice* Invoice;
        int Age;
    };
    std::vector<TEntry> entries;
    for (const TZentavoInvoice* invoice : Invoices)
    {
        const int status = int(invoice->Status());
        // Only the table's own statuses are kept here; the filter was already applied in Build.
        if (status >= 0 && status <= isRejected && (Table.StatusMask & (1 << status)))
            entries.push_back({invoice, InvoiceAgeDays(*invoice, Now)});
    }
    // With no invoices the table has no separator or footer, so InvoiceCount is 0 and Visible is
    // false. Otherwise InvoiceCount is the row count minus those two rows.
    if (entries.empty())
        return;
    // Oldest first, with ties ordered by NaturalCompareText on the number. stable_sort keeps list
    // order where both compare equal.
    std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
        if (a.Age != b.Age)
            return a.Age > b.Age;
        return NaturalCompareText(a.Invoice->Number(), b.Invoice->Number()) < 0;
    });

    // Gives the separator and footer one cell per column.
    const int columns = int(InvoiceOverviewValueNames().size());
    for (const TEntry& e : entries)
    {
        const TZentavoInvoice& inv = *e.Invoice;
        const TZentavoClient* client = inv.Client();
        const double excl = inv.TotalExclVAT();
        const double vat = inv.TotalVAT();
        const double incl = inv.TotalIncVAT();
        TInvoiceOverviewTable::TRow row;
        row.Invoice = e.Invoice;
        // This order must match InvoiceOverviewValueNames. The date is stored as a number text so
        // that the "&Date" format can show it.
        row.Cells = {inv.Number(),
                     inv.Description(),
                     GridNumberText(inv.Date()),
                     client ? client->DisplayText() : QString(),
                     InvoiceStatusName(inv.Status()),
                     GridNumberText(excl),
                     GridNumberText(vat),
                     GridNumberText(incl),
                     InvoiceDaysText(inv, Now)};
        Table.Rows.push_back(std::move(row));
        // The footer totals add up the same values that the rows show.
        Table.TotalExclVAT += excl;
        Table.TotalVAT += vat;
        Table.TotalIncVAT += incl;
    }
    TInvoiceOverviewTable::TRow separator;
    separator.Kind = TInvoiceOverviewTable::rkSeparator;
    for (int c = 0; c < columns; ++c)
        separator.Cells << QString();
    Table.Rows.push_back(separator);
    // Copied from the separator so that every cell starts empty. Cells 4 to 7 are the Status,
    // TotalGross, VAT and TotalNet columns.
    TInvoiceOverviewTable::TRow footer = separator;
    footer.Kind = TInvoiceOverviewTable::rkFooter;
    footer.Cells[4] = QStringLiteral("Total");
    footer.Cells[5] = GridNumberText(Table.TotalExclVAT);
    footer.Cells[6] = GridNumberText(Table.TotalVAT);
    footer.Cells[7] = GridNumberText(Table.TotalIncVAT);
    Table.Rows.push_back(std::move(footer));
}

// All four tables draw from the same filtered Invoices, so an invoice shows in exactly one table
// if its status has a section.
void TInvoiceOverview::Build(const TZentavoInvoiceList& List, const TInvoiceReportFilter& Filter, TDateTime Now)
{
    Invoices.clear();
    for (int i = 0; i < List.Count(); ++i)
        if (Filter.Passes(*List.Items(i), Now))
            Invoices.push_back(List.Items(i));
    // The open table joins Submitted and Approved in one mask. The order here gives the order of
    // Tables.
    static const struct
    {
        const char* Heading;
        int Mask;
    } sections[4] = {{"Open invoices", (1 << isSubmitted) | (1 << isApproved)},
                     {"Draft invoices", 1 << isDraft},
                     {"Paid invoices", 1 << isPaid},
                     {"Rejected invoices", 1 << isRejected}};
    for (int i = 0; i < 4; ++i)
    {
        Tables[i].Heading = QLatin1String(sections[i].Heading);
        Tables[i].StatusMask = sections[i].Mask;
        FillTable(Tables[i], Invoices, Now);
    }
}
