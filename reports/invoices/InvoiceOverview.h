#pragma once

#include "model/Invoices.h"
#include "platform/Colors.h"
#include "platform/core/Types.h"

#include <QHash>

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// The filter of the invoice overview as data: the report frame fills it from its controls,
// tests directly.
struct TInvoiceReportFilter
{
    static constexpr int AllStatuses = 31;  // bit i: status i

    bool HasClientFilter = false;  // false: every client row checked
    QSet<QString> ClientNumbers;   // "[No client]" is the empty number
    QSet<QString> DeletedClientNumbers;  // deleted clients that invoices keep, by their numbers
    int StatusMask = AllStatuses;
    QString Text;
    bool FromChecked = false;
    TDateTime From = 0;  // whole days
    bool ToChecked = false;
    TDateTime To = 0;
    bool HideOlderThanYear = false;

    // No client filter, no dates, no text, every status and "Hide invoices older than one year" off.
    bool IsActive() const;
    // "Status=%d" then ";Text=", ";FormDate=%d", ";ToDate=%d" and ";OlderOneYear=1" where they
    // apply; the client choice is not stored.
    QString SettingsString() const;
    // The status, text, date and year settings of a stored string; the dates not stored are left
    // unchecked with today - 91 days and today. A missing "Status" means every status.
    static TInvoiceReportFilter FromSettings(const QString& Settings, TDateTime Today);
    // Whether the invoice is listed; To includes its whole day.
    bool Passes(const TZentavoInvoice& Invoice, TDateTime Now) const;
};

// "Name=Value" pairs of a filter settings string. A value may itself hold ";" (a search text):
// a part that does not start with one of the known names belongs to the value before it.
QHash<QString, QString> ParseFilterSettings(const QString& Settings, const QStringList& Names);

// The age of an invoice in whole days, to the nearest day.
int InvoiceAgeDays(const TZentavoInvoice& Invoice, TDateTime Now);
// The "Days" column: age, overdue days, payment or rejection date.
QString InvoiceDaysText(const TZentavoInvoice& Invoice, TDateTime Now);

// One of the four tables of the overview.
struct TInvoiceOverviewTable
{
    enum TRowKind : int { rkData, rkSeparator, rkFooter };
    struct TRow
    {
        TRowKind Kind = rkData;
        const TZentavoInvoice* Invoice = nullptr;
        QStringList Cells;  // stored texts, one per column
    };

    QString Heading;
    int StatusMask = 0;
    std::vector<TRow> Rows;  // Rows[0] is grid row 1
    double TotalExclVAT = 0;
    double TotalVAT = 0;
    double TotalIncVAT = 0;

    int InvoiceCount() const { return Rows.empty() ? 0 : int(Rows.size()) - 2; }
    bool Visible() const { return InvoiceCount() > 0; }
};

// The columns of every overview table.
QStringList InvoiceOverviewHeaders();
QStringList InvoiceOverviewValueNames();
QStringList InvoiceOverviewFormats(const QString& CurrencyFormat);
std::vector<int> InvoiceOverviewWidths();

// Cell colours of the overview tables by grid row (row 0 the header, left alone).
TColor InvoiceOverviewCellColor(const TInvoiceOverviewTable& Table, int Row, TColor Default);

// The overview as data: the invoices that pass the filter and the four tables.
struct TInvoiceOverview
{
    std::vector<const TZentavoInvoice*> Invoices;  // list order
    TInvoiceOverviewTable Tables[4];  // open, draft, paid, rejected

    void Build(const TZentavoInvoiceList& List, const TInvoiceReportFilter& Filter, TDateTime Now);
    // Invoices whose status is in the mask, oldest first, equal ages by number.
    static void FillTable(TInvoiceOverviewTable& Table, const std::vector<const TZentavoInvoice*>& Invoices,
                          TDateTime Now);
};
