#include "reports/invoices/InvoiceDialogRules.h"

#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Tasks.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"

#include <limits>

namespace InvoiceDialogs {

QStringList RecordStatusNames(const TZentavoStatusList& Statuses)
{
    QStringList names;
    for (const TZentavoStatus* s : Statuses)
    {
        if (s->StatusType() != ptsClosed)
            continue;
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
    Invoice.SetFinalDate(Now());
    Invoice.UpdatePersistentClient();
    switch (Action)
    {
    case raSetStatus:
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
    TTotals t;
    const TZentavoInvoiceList* invoices = Invoice.List();
    if (!invoices || Checked.isEmpty())
        return t;
    // The invoice with and without them: their share of lines they join is what they add.
    const TInvoiceTotals before = invoices->PreviewInvoice({}, Invoice.InvoiceKind(), &Invoice)->Totals();
    const TInvoiceTotals after = invoices->PreviewInvoice(Checked, Invoice.InvoiceKind(), &Invoice)->Totals();
    t.ExclVAT = RoundMoney(after.ExclVAT() - before.ExclVAT());
    t.VAT = RoundMoney(after.VAT() - before.VAT());
    return t;
}

std::vector<TInvoiceActivityFigures> SelectionFigures(const TZentavoInvoice& Invoice,
                                                      const QList<TZentavoActivity*>& Listed,
                                                      const QList<TZentavoActivity*>& Checked)
{
    std::vector<TInvoiceActivityFigures> rows(size_t(Listed.size()));
    const TZentavoInvoiceList* invoices = Invoice.List();
    if (!invoices)
        return rows;
    // What a preview invoice prints for its copy of Activity (added copies follow its own).
    const auto printed = [](const TZentavoInvoice& Preview, const std::vector<TInvoiceActivityFigures>& Figures,
                            const TZentavoActivity* Activity) {
        for (int i = Preview.Activities()->Count() - 1; i >= 0; --i)
            if (Preview.Activities()->Items(i)->SourceID() == Activity->ID())
                return Figures[size_t(i)];
        return TInvoiceActivityFigures();
    };
    const std::unique_ptr<TZentavoInvoice> withChecked =
        invoices->PreviewInvoice(Checked, Invoice.InvoiceKind(), &Invoice);
    const std::vector<TInvoiceActivityFigures> checkedFigures = withChecked->ActivityFigures();
    for (int r = 0; r < Listed.size(); ++r) {
        if (Checked.contains(Listed[r])) {
            rows[size_t(r)] = printed(*withChecked, checkedFigures, Listed[r]);
            continue;
        }
        const std::unique_ptr<TZentavoInvoice> alone = invoices->PreviewInvoice({Listed[r]}, Invoice.InvoiceKind(), nullptr);
        rows[size_t(r)] = printed(*alone, alone->ActivityFigures(), Listed[r]);
    }
    return rows;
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
        if (ch < u'0' || ch > u'9')
            break;
        value = value * 10 + (ch.unicode() - u'0');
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
    s.DuePeriod = Status == isDraft || Status == isSubmitted || Status == isApproved;
    s.PurchaseOrder = Status == isDraft || Status == isSubmitted;
    s.Grouping = Status == isDraft;
    return s;
}

QString DuePeriodText(int Days) { return Format(QStringLiteral("%d days"), {Days}); }

}  // namespace InvoiceDialogs
