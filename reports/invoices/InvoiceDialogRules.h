#pragma once

#include "model/Invoices.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class TZentavo;
class TZentavoActivity;
class TZentavoProject;
class TZentavoStatusList;

// The decisions of the record, add-activities and invoice-options windows, without widgets.
namespace InvoiceDialogs {

// Excl. VAT, VAT and incl. VAT of a totals block.
struct TTotals
{
    double ExclVAT = 0;
    double VAT = 0;
    double IncVAT() const { return ExclVAT + VAT; }
};

// "Record invoice..."
enum TRecordAction : int { raSetStatus, raDeleteActivities, raNoAction };

// The closed statuses in list order; a default closed one goes to the top.
QStringList RecordStatusNames(const TZentavoStatusList& Statuses);
// The invoice moves to NewStatus with today's final date and a fresh client copy; then its
// activities get TargetStatus, are deleted or stay.
void RecordInvoice(TZentavoInvoice& Invoice, TZentavoInvoiceStatus NewStatus, TRecordAction Action,
                   const QString& TargetStatus);

// "Add activities to invoice"
// The project of the invoice's last activity copy; none without copies.
TZentavoProject* LastCopyProject(const TZentavoInvoice& Invoice);
// The projects the user may invoice, in the root's order.
QList<TZentavoProject*> InvoicerProjects(const TZentavo& Root);
// Open activities of the project that carry no invoice number, in the project's order.
QList<TZentavoActivity*> OpenActivities(const TZentavoProject& Project);
// What the checked activities add to the invoice's totals, as the invoice will bill them.
TTotals SelectionTotals(const TZentavoInvoice& Invoice, const QList<TZentavoActivity*>& Checked);

// The figures of the listed activities of "Add activities". A checked row shows the detail the
// invoice will hold for it with every checked activity added, so the checked rows add up to the
// total; an unchecked one what it bills when checked on its own. What does not depend on the
// checks is worked out once per list: a change of the checks builds one preview invoice.
class TActivitySelection
{
public:
    TActivitySelection() = default;
    TActivitySelection(const TZentavoInvoice& Invoice, const QList<TZentavoActivity*>& Listed);

    // The checked activities changed (any of them, in any order).
    void SetChecked(const QList<TZentavoActivity*>& Checked);
    // The figures of listed row Row.
    const TInvoiceActivityFigures& Row(int Row) const { return fRows[size_t(Row)]; }
    int Count() const { return int(fRows.size()); }
    // What the checked ones add to the invoice.
    const TTotals& Totals() const { return fTotals; }

private:
    const TZentavoInvoice* fInvoice = nullptr;
    QList<TZentavoActivity*> fListed;
    // Unchecked rows, and the invoice as it is.
    std::vector<TInvoiceActivityFigures> fAlone;
    TInvoiceTotals fBefore;
    std::vector<TInvoiceActivityFigures> fRows;
    TTotals fTotals;
};

// Stamps the activities with the invoice's number and rebuilds its copies; the count stamped.
int AddActivities(TZentavoInvoice& Invoice, const QList<TZentavoActivity*>& Checked);

// "Invoice options"
// The leading whole number of Text; False (Days unchanged) when there is none, it is 0 or it
// does not fit.
bool ParseDuePeriod(const QString& Text, int& Days);
struct TOptionStates
{
    bool DuePeriod = false;
    bool PurchaseOrder = false;
    bool Grouping = false;
};
TOptionStates OptionStates(TZentavoInvoiceStatus Status);
QString DuePeriodText(int Days);

}  // namespace InvoiceDialogs
