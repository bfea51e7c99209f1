#pragma once

#include "model/Activities.h"
#include "model/Invoices.h"
#include "platform/core/Types.h"

#include <QList>
#include <QString>

#include <memory>

class TZentavo;
class TZentavoProject;

// The decisions of the two create-invoice dialogs, without widgets.
namespace CreateInvoice {

enum TInvoiceScope : int { isSelected, isProject, isClient, isAll };

// From and To are unset without their flags; Partial takes activities that only overlap the range.
struct TDateRange
{
    TDateTime From = 0;
    TDateTime To = 0;
    bool HasFrom = false;
    bool HasTo = false;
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
    // The invoice OK makes (or the chosen draft as OK leaves it), as ComputeItems built it.
    const TZentavoInvoice& Preview() const { return *fPreview; }
    const TZentavoInvoiceItemList& InvoiceItems() const { return *fPreview->Items(); }
    // Whether the summary shows the line: "Invoice budget" without "Include selected
    // activities" shows only budget lines (the others bill nothing under that kind).
    bool ShowsItem(const TZentavoInvoiceItem& Item) const;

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
    // The draft invoice OK adds to; none for a new invoice.
    TZentavoInvoice* Target() const { return fTarget; }
    void SetTarget(TZentavoInvoice* value) { fTarget = value; }

    // The invoice the activities OK stamps make under the kind and the target, by the rules of
    // the invoice itself.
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
    std::unique_ptr<TZentavoInvoice> fPreview;
    TZentavoInvoice* fTarget = nullptr;
    TZentavoInvoiceKind fKind = ptikActivities;
    bool fIncludeSelected = false;
};

// Told when a make-invoice of a project (its menu or the bar under its activities) finds
// nothing to invoice.
QString NothingToInvoiceMessage();

}  // namespace CreateInvoice
