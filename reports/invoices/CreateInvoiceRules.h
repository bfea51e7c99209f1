#pragma once

#include "model/Activities.h"
#include "model/Invoices.h"
#include "platform/core/Types.h"

#include <QList>
#include <QString>

class TZentavo;
class TZentavoProject;

// The decisions of the two create-invoice dialogs, without widgets.
namespace CreateInvoice {

enum TInvoiceScope : int { isSelected, isProject, isClient, isAll };

// From and To are 0 when unset; Partial takes activities that only overlap the range.
struct TDateRange
{
    TDateTime From = 0;
    TDateTime To = 0;
    bool Partial = false;
};

// Whole days from the pickers: the end day counts to its end.
TDateRange MakeRange(bool FromChecked, TDateTime FromDay, bool ToChecked, TDateTime ToDay, bool Partial);
// Without Partial the activity lies wholly inside the range, with Partial it overlaps it.
bool InRange(const TZentavoActivity& Activity, const TDateRange& Range);
// Empties List and fills it with the open, uninvoiced activities of the scope's projects in the
// root's order (the selected scope leaves List as it is).
void CollectActivities(TZentavoProject* Project, TInvoiceScope Scope, const TDateRange& Range,
                       TZentavoActivityList& List);

// The activities of one create-invoice run and what OK does with them.
class TCreateInvoiceModel
{
public:
    explicit TCreateInvoiceModel(TZentavo* Root);

    TZentavo* Root() const { return fRoot; }
    TZentavoActivityList& Activities() { return fActivities; }
    const TZentavoInvoiceItemList& InvoiceItems() const { return fInvoiceItems; }

    // False when any activity already carries an invoice number.
    bool CheckNotInvoiced() const;
    bool BudgetPresent() const;
    // The client number of the first activity whose project has one.
    QString Client() const;
    // Draft invoices in list order with their "%s %s (%s)" texts.
    QList<TZentavoInvoice*> DraftInvoices() const;
    static QString DraftText(const TZentavoInvoice& Invoice);

    TZentavoInvoiceKind Kind() const { return fKind; }
    void SetKind(TZentavoInvoiceKind value) { fKind = value; }
    bool IncludeSelected() const { return fIncludeSelected; }
    void SetIncludeSelected(bool value) { fIncludeSelected = value; }

    // The summary lines of the activities under the kind and the check box.
    void ComputeItems();

    // Empty when Number may be used for a new invoice, else the message to show.
    QString CheckNewNumber(const QString& Number) const;
    // Creates the invoice (Existing null: a new one numbered Number) and stamps the activities;
    // answers the invoice. Raises Exception when the number is refused.
    TZentavoInvoice* Apply(const QString& Number, TZentavoInvoice* Existing);
    // Whether OK stamps this activity under the current kind.
    bool Stamps(const TZentavoActivity& Activity) const;

    // "InvoiceType" and "InvoiceBudgetSelection"; only called with a budget activity present.
    void ReadRegistry();
    void WriteRegistry() const;

private:
    TZentavo* fRoot;
    TZentavoActivityList fActivities;
    TZentavoInvoiceItemList fInvoiceItems;
    TZentavoInvoiceKind fKind = ptikActivities;
    bool fIncludeSelected = false;
};

}  // namespace CreateInvoice
