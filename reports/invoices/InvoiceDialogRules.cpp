/*
 * Implements the widget-free rules of the record-invoice, add-activities and invoice-options
 * windows. Recording moves an invoice to a final status and then applies one action to its
 * activities. Adding activities lists the invoicer projects and their open activities, and
 * TActivitySelection shows what checking them adds. It works through the invoice list's
 * PreviewInvoice, so every figure follows the invoice's own billing rules rather than a separate
 * calculation. The options part parses the due period and enables fields by invoice status.
 */
#include "reports/invoices/InvoiceDialogRules.h"

#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Tasks.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"

#include <QHash>
#include <QSet>

#include <limits>

namespace InvoiceDialogs {

QStringList RecordStatusNames(const TZentavoStatusList& Statuses)
{
    QStringList names;
    for (const TZentavoStatus* s : Statuses)
    {
        if (s->StatusType() != ptsClosed)
            continue;
        // A default goes to the front only when names already exist; when it is first, appending
        // gives the same place. With two defaults, the later one ends up on top.
        if (s->IsDefault() && !names.isEmpty())
            names.prepend(s->Name());
        else
            names.append(s->Name());
    }
    return names;
}

void RecordInvoice(TZentavoInvoice& Invoice, TZentavoInvoiceStatus NewStatus, TRecordAction Action,
                   const QString& TargetStatus)
{
    Invoice.SetStatus(NewStatus);
    // Now records the current time of day as well as the date.
    Invoice.SetFinalDate(Now());
    Invoice.UpdatePersistentClient();
    switch (Action)
    {
    case raSetStatus:
        // An empty target status leaves the activity statuses unchanged.
        if (!TargetStatus.isEmpty())
            Invoice.SetActivityStatus(TargetStatus);
        break;
    case raDeleteActivities: Invoice.DeleteProjectActivities(); break;
    case raNoAction: break;
    }
}

TZentavoProject* LastCopyProject(const TZentavoInvoice& Invoice)
{
    const TZentavoInvoiceActivityList* copies = Invoice.Activities();
    // A null or empty copy list gives null.
    return copies && copies->Count() > 0 ? copies->GetItem(copies->Count() - 1)->Project() : nullptr;
}

QList<TZentavoProject*> InvoicerProjects(const TZentavo& Root)
{
    QList<TZentavoProject*> list;
    for (int i = 0; i < Root.Projects()->Count(); ++i)
        if (Root.Projects()->GetProject(i)->IsProjectInvoicer())
            list.append(Root.Projects()->GetProject(i));
    return list;
}

QList<TZentavoActivity*> OpenActivities(const TZentavoProject& Project)
{
    QList<TZentavoActivity*> list;
    for (TZentavoActivity* a : *Project.Activities())
        if (!a->Deleted() && a->StatusType() == ptsOpen && a->InvoiceNumber().isEmpty())
            list.append(a);
    return list;
}

TTotals SelectionTotals(const TZentavoInvoice& Invoice, const QList<TZentavoActivity*>& Checked)
{
    // Listed and Checked are the same list here, so the totals cover all the given activities
    // together.
    TActivitySelection selection(Invoice, Checked);
    selection.SetChecked(Checked);
    return selection.Totals();
}

TActivitySelection::TActivitySelection(const TZentavoInvoice& Invoice, const QList<TZentavoActivity*>& Listed)
    : fInvoice(&Invoice), fListed(Listed), fAlone(size_t(Listed.size())), fRows(size_t(Listed.size()))
{
    const TZentavoInvoiceList* invoices = Invoice.List();
    if (!invoices)
        return;
    // These are the totals of the invoice previewed with nothing added, the base that SetChecked
    // subtracts.
    fBefore = invoices->PreviewInvoice({}, Invoice.InvoiceKind(), &Invoice)->Totals();
    for (int r = 0; r < Listed.size(); ++r) {
        // Each activity is previewed alone on a new invoice with no target. The row keeps default
        // figures unless that preview holds exactly one copy.
        const std::unique_ptr<TZentavoInvoice> alone =
            invoices->PreviewInvoice({Listed[r]}, Invoice.InvoiceKind(), nullptr);
        if (alone->Activities()->Count() == 1)
            fAlone[size_t(r)] = alone->ActivityFigures().front();
    }
    fRows = fAlone;
}

void TActivitySelection::SetChecked(const QList<TZentavoActivity*>& Checked)
{
    // The alone figures and zero totals are restored first, so an empty check list shows each row
    // on its own with nothing added.
    fRows = fAlone;
    fTotals = TTotals();
    const TZentavoInvoiceList* invoices = fInvoice ? fInvoice->List() : nullptr;
    if (!invoices || Checked.isEmpty())
        return;
    // The invoice with them, built as the invoice builds itself: their share of the lines they
    // join, each in the place the invoice gives it.
    std::vector<const TZentavoActivity*> sources;
    const std::unique_ptr<TZentavoInvoice> after =
        invoices->PreviewInvoice(Checked, fInvoice->InvoiceKind(), fInvoice, &sources);
    const std::vector<TInvoiceActivityFigures> figures = after->ActivityFigures();
    QHash<const TZentavoActivity*, int> copyOf;
    for (size_t i = 0; i < sources.size(); ++i)
        copyOf.insert(sources[i], int(i));
    const QSet<const TZentavoActivity*> checked(Checked.cbegin(), Checked.cend());
    // Rows are matched by pointer. A checked row without a copy keeps its alone figures, while
    // checked activities that are not listed still count in the totals.
    for (int r = 0; r < fListed.size(); ++r)
        if (checked.contains(fListed[r]))
            if (const auto at = copyOf.constFind(fListed[r]); at != copyOf.constEnd())
                fRows[size_t(r)] = figures[size_t(*at)];
    const TInvoiceTotals totals = after->Totals();
    // The totals are the preview's totals minus fBefore, rounded: 150.00 after and 100.00 before
    // gives 50.00 excluding VAT.
    fTotals.ExclVAT = RoundMoney(totals.ExclVAT() - fBefore.ExclVAT());
    fTotals.VAT = RoundMoney(totals.VAT() - fBefore.VAT());
}

int AddActivities(TZentavoInvoice& Invoice, const QList<TZentavoActivity*>& Checked)
{
    int n = 0;
    for (TZentavoActivity* a : Checked)
    {
        a->SetInvoiceNumber(Invoice.Number());
        a->SetModified();
        ++n;
    }
    // Without a list the activities are stamped but the copies are not rebuilt. The count includes
    // every entry in Checked.
    if (Invoice.List())
        Invoice.List()->UpdateInvoiceItems(&Invoice);
    return n;
}

bool ParseDuePeriod(const QString& Text, int& Days)
{
    qint64 value = 0;
    int digits = 0;
    for (QChar ch : Text)
    {
        // Only leading digits count: "30 days" gives 30, while "days" and "0" both fail.
        if (ch < u'0' || ch > u'9')
            break;
        value = value * 10 + (ch.unicode() - u'0');
        // The check runs after each digit, so the 64-bit value cannot overflow before a too-large
        // number is refused.
        if (value > std::numeric_limits<int>::max())
            return false;
        ++digits;
    }
    if (digits == 0 || value <= 0)
        return false;
    Days = int(value);
    return true;
}

TOptionStates OptionStates(TZentavoInvoiceStatus Status)
{
    TOptionStates s;
    // The due period stays editable through approved, the purchase order through submitted, and
    // grouping only in draft.
    s.DuePeriod = Status == isDraft || Status == isSubmitted || Status == isApproved;
    s.PurchaseOrder = Status == isDraft || Status == isSubmitted;
    s.Grouping = Status == isDraft;
    return s;
}

QString DuePeriodText(int Days) { return Format(QStringLiteral("%d days"), {Days}); }

}  // namespace InvoiceDialogs
