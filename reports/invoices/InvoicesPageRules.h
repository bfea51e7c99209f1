#pragma once

#include "model/Invoices.h"
#include "platform/core/Types.h"

#include <QString>
#include <QStringList>

// The filter of the invoices page as data.
struct TInvoiceListFilter
{
    static constexpr int AllStatuses = 31;  // bit i: status i

    int StatusMask = AllStatuses;
    QString Text;  // as typed
    bool FromChecked = false;
    TDateTime From = 0;  // whole days
    bool ToChecked = false;
    TDateTime To = 0;
    bool HideOlderThanYear = false;
    bool SameClients = false;  // "Hide invoices from other client"

    bool IsActive() const;
    // "Status=%d" then ";Text=", ";FormDate=%d", ";ToDate=%d", ";OlderOneYear=1" and
    // ";SameClients=1" where they apply.
    QString SettingsString() const;
    // Missing dates are unchecked with today - 91 days and today; a missing "Status" means all.
    static TInvoiceListFilter FromSettings(const QString& Settings, TDateTime Today);
    // Whether the invoice is listed. Reference is the invoice to select: with "Hide invoices
    // from other client" only invoices for its client are listed, none without it. "client:"
    // searches the number and name of the client the invoice was made for. "To" includes its
    // whole day.
    bool Passes(const TZentavoInvoice& Invoice, TDateTime Now, const TZentavoInvoice* Reference) const;
};

// A search text "prefix:text" as its lower-case prefix and text; no prefix without ":".
void SplitSearchPrefix(const QString& Search, QString& Prefix, QString& Text);

// What a status change does.
enum TInvoiceStatusStep : int {
    issNone,     // same status
    issRecord,   // the "Record invoice..." dialog decides
    issSet,      // the status is set
    issRestore,  // back to Draft after a warning or confirmation; it follows its activities again
};
TInvoiceStatusStep InvoiceStatusStep(TZentavoInvoiceStatus From, TZentavoInvoiceStatus To);
// Whether a plain status change (issSet) sets the final date to now.
bool StatusStepSetsFinalDate(TZentavoInvoiceStatus From, TZentavoInvoiceStatus To);
// The question before a restore: a warning (No the default) when activities are missing or
// changed, else a confirmation.
QString RestoreInvoiceQuestion(int Missings, int Errors, bool& Warning);

// The Task column's items: "(none)" and every global task.
QStringList InvoiceTaskItems(const TZentavo& Root);

// Cell rules of the entry table by the entry and the column's value name: the format to show
// ("x" hides the cell), and whether the cell can be edited.
QString InvoiceItemCellFormat(const TZentavoInvoiceItem& Item, const QString& ValueName, const QString& Format);
bool InvoiceItemCellEnabled(const TZentavoInvoiceItem& Item, const QString& ValueName);
// Bold cells: the changed Price and VAT of time entries.
bool InvoiceItemCellBold(const TZentavoInvoiceItem& Item, const QString& ValueName);

// A Task cell's new text goes into the entry: "(none)" is no task; a global task's price and
// VAT fill a price and a VAT that are both 0 in the entry and in the cell. CellPrice and
// CellVATPercent are updated to what the row shows.
void ApplyInvoiceTaskCell(const TZentavo& Root, TZentavoInvoiceItem& Item, const QString& Text, double& CellPrice,
                          double& CellVATPercent);

// The client list's texts: "number - name (contact)" on the first line, then the whole address
// a line each (street lines, postal code and city, region), without the parts the client lacks;
// "(No client...)" without a client or without number.
QString InvoiceClientText(const TZentavoClient* Client);
// An open row: "[Add new client...]" for the empty first row, "%s (Unknown)" for a number
// without client, else the client's text.
QString InvoiceClientRowText(const TZentavoClientList& Clients, const QString& Number);
// What a status means, shown under its name in the status list (lines joined by CR LF).
QString InvoiceStatusNote(int Status);
