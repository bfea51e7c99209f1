/*
 * Implements the widget-free rules of the create-invoice dialogs: turning picker days into a date
 * range, gathering the open, uninvoiced activities of one project, of a client's projects or of
 * all projects within it, and a model that holds the chosen activities, previews the invoice they
 * would make and stamps them on OK. The model keeps the activity list, the invoice kind, the
 * budget-selection flag and the target draft. ComputeItems rebuilds the preview from these, so it
 * has to run again after any of them changes for Preview and InvoiceItems to match. Apply creates
 * or reuses the invoice and writes its number onto each activity that Stamps accepts. The kind and
 * the budget flag persist in the registry through ReadRegistry and WriteRegistry.
 */
#include "reports/invoices/CreateInvoiceRules.h"

#include "model/Clients.h"
#include "model/Projects.h"
#include "model/Tasks.h"
#include "model/Zentavo.h"
#include "platform/Registry.h"
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include <cmath>

namespace CreateInvoice {

namespace {

const QString RegistryKey = QStringLiteral("Software\\Velqor\\Zentavo");

bool IsBudget(const TZentavoActivity& Activity) { return Activity.TaskType() == ttBudget; }

}  // namespace

TDateRange MakeRange(bool FromChecked, TDateTime FromDay, bool ToChecked, TDateTime ToDay, bool Partial)
{
    TDateRange r;
    r.Partial = Partial;
    // Days before 1900 count too: their moments are taken as the calendar reads them.
    r.HasFrom = FromChecked;
    // Unchecked, From stays 0 and HasFrom stays false, so InRange ignores the lower bound.
    if (FromChecked)
        r.From = DateOf(FromDay);
    r.HasTo = ToChecked;
    if (ToChecked)
        r.To = IncDateTime(DateOf(ToDay), 1);
    return r;
}

bool InRange(const TZentavoActivity& Activity, const TDateRange& Range)
{
    if (Range.HasFrom)
    {
        // Without Partial the start may not precede From, so the activity lies wholly inside. With
        // Partial only the end is tested, so an activity that began earlier but ends on or after
        // From still counts.
        const TDateTime t = Range.Partial ? Activity.EndTime() : Activity.StartTime();
        if (DateTimeBefore(t, Range.From))
            return false;
    }
    if (Range.HasTo)
    {
        const TDateTime t = Range.Partial ? Activity.StartTime() : Activity.EndTime();
        // This mirrors the From test: only a moment strictly after To rejects the activity, and a
        // moment equal to To passes.
        if (DateTimeBefore(Range.To, t))
            return false;
    }
    return true;
}

void CollectActivities(TZentavoProject* Project, TInvoiceScope Scope, const TDateRange& Range,
                       TZentavoActivityList& List)
{
    // The selected scope keeps the caller's list untouched, and a null project returns before the
    // list is emptied.
    if (Scope == isSelected || !Project)
        return;
    List.Clear();
    // Without a root or its project list, every scope falls back to the given project alone.
    TZentavoProjectList* projects = Project->Zentavo() ? Project->Zentavo()->Projects() : nullptr;
    auto take = [&](const TZentavoProject* p) {
        // An activity qualifies when it is not deleted, has open status, carries no invoice number
        // and is in range.
        for (TZentavoActivity* a : *p->Activities())
            if (!a->Deleted() && a->StatusType() == ptsOpen && a->InvoiceNumber().isEmpty() && InRange(*a, Range))
                List.Add(a);
    };
    if (Scope == isProject || !projects)
    {
        take(Project);
        return;
    }
    for (int i = 0; i < projects->Count(); ++i)
    {
        const TZentavoProject* p = projects->GetProject(i);
        // Archived and non-invoiceable projects are skipped for the client and all scopes, but not
        // when the project scope takes Project directly.
        if (p->Archived() || !p->IsInvoiceable())
            continue;
        // Client numbers are compared exactly, so an empty client number matches the other
        // projects with an empty one.
        if (Scope == isClient && p->ClientNumber() != Project->ClientNumber())
            continue;
        take(p);
    }
}

TCreateInvoiceModel::TCreateInvoiceModel(TZentavo* Root) : fRoot(Root), fPreview(std::make_unique<TZentavoInvoice>()) {}

bool TCreateInvoiceModel::CheckNotInvoiced() const
{
    for (const TZentavoActivity* a : fActivities)
        if (!a->InvoiceNumber().isEmpty())
            return false;
    return true;
}

bool TCreateInvoiceModel::BudgetPresent() const
{
    for (const TZentavoActivity* a : fActivities)
        if (IsBudget(*a))
            return true;
    return false;
}

QString TCreateInvoiceModel::Client() const
{
    // The first activity in list order wins. Activities without a project are skipped, and the
    // result is empty when none has a client.
    for (const TZentavoActivity* a : fActivities)
        if (a->Project() && !a->Project()->ClientNumber().isEmpty())
            return a->Project()->ClientNumber();
    return QString();
}

QList<TZentavoInvoice*> TCreateInvoiceModel::DraftInvoices() const
{
    QList<TZentavoInvoice*> list;
    if (TZentavoInvoiceList* invoices = fRoot->Invoices())
        for (int i = 0; i < invoices->Count(); ++i)
            if (invoices->GetInvoice(i)->Status() == isDraft)
                list.append(invoices->GetInvoice(i));
    return list;
}

QString TCreateInvoiceModel::DraftText(const TZentavoInvoice& Invoice)
{
    return Format(QStringLiteral("%s %s (%s)"), {Invoice.Number(), DateToStr(Invoice.Date()), Invoice.ClientNumber()});
}

void TCreateInvoiceModel::ComputeItems()
{
    // Only activities that Stamps accepts feed the preview, so it shows what Apply would bill.
    // Without an invoice list the earlier preview, or the empty one from construction, stays.
    QList<TZentavoActivity*> stamped;
    for (TZentavoActivity* a : fActivities)
        if (Stamps(*a))
            stamped.append(a);
    if (TZentavoInvoiceList* invoices = fRoot->Invoices())
        fPreview = invoices->PreviewInvoice(stamped, fKind, fTarget);
}

bool TCreateInvoiceModel::ShowsItem(const TZentavoInvoiceItem& Item) const
{
    // A line is hidden only under the budget kind with include-selected off, when it is a time
    // item whose task is not a budget task.
    return fKind != ptikBudget || fIncludeSelected || Item.ItemType() != iiuTime || Item.TaskType() == ttBudget;
}

QString TCreateInvoiceModel::CheckNewNumber(const QString& Number) const
{
    // Matches ignore case, so "inv-1" clashes with "INV-1". An empty number skips the activity
    // scan, because every uninvoiced activity carries an empty number.
    const QString message = Format(QStringLiteral("Invoice number %s already exists."), {Number});
    if (TZentavoInvoiceList* invoices = fRoot->Invoices())
        for (int i = 0; i < invoices->Count(); ++i)
            if (invoices->GetInvoice(i)->Number().compare(Number, Qt::CaseInsensitive) == 0)
                return message;
    if (!Number.isEmpty() && fRoot->Projects())
        for (int i = 0; i < fRoot->Projects()->Count(); ++i)
            for (const TZentavoActivity* a : *fRoot->Projects()->GetProject(i)->Activities())
                if (a->InvoiceNumber().compare(Number, Qt::CaseInsensitive) == 0)
                    return message;
    return QString();
}

bool TCreateInvoiceModel::Stamps(const TZentavoActivity& Activity) const
{
    // Budget and overspend invoices need the budget line their totals are built from.
    return fKind != ptikActivities || !IsBudget(Activity);
}

TZentavoInvoice* TCreateInvoiceModel::Apply(const QString& Number, TZentavoInvoice* Existing)
{
    const QString client = Client();
    // An existing draft keeps its client unless no client list exists or its number names no known
    // client; then it takes the activities' client.
    TZentavoInvoice* invoice = Existing;
    if (!invoice)
    {
        // The number is checked before anything changes, so a refusal leaves all activities
        // unstamped.
        const QString refused = CheckNewNumber(Number);
        if (!refused.isEmpty())
            throw Exception(refused);
        invoice = fRoot->Invoices()->AddNew(Number);
        invoice->SetClientNumber(client);
    }
    else if (!fRoot->Clients() || !fRoot->Clients()->GetClientByNumber(invoice->ClientNumber()))
        invoice->SetClientNumber(client);
    // The kind is set on new and existing invoices alike, replacing a draft's former kind.
    invoice->SetInvoiceKind(fKind);
    for (TZentavoActivity* a : fActivities)
        if (Stamps(*a))
        {
            a->SetInvoiceNumber(invoice->Number());
            a->SetModified();
        }
    return invoice;
}

void TCreateInvoiceModel::ReadRegistry()
{
    TRegistry reg;
    // If the key cannot be opened, the model keeps its current kind and flag.
    if (!reg.OpenKey(RegistryKey, true))
        return;
    const int type = reg.ReadInteger(QStringLiteral("InvoiceType"), 0);
    // Any stored value other than 1 or 2, including a missing one read as 0, gives the activities
    // kind.
    fKind = type == 1 ? ptikBudget : type == 2 ? ptikOverspend : ptikActivities;
    fIncludeSelected = reg.ReadBool(QStringLiteral("InvoiceBudgetSelection"), false);
}

void TCreateInvoiceModel::WriteRegistry() const
{
    TRegistry reg;
    if (!reg.OpenKey(RegistryKey, true))
        return;
    reg.WriteInteger(QStringLiteral("InvoiceType"), int(fKind));
    // The flag is written only under the budget kind, so other kinds leave the stored flag as it
    // was.
    if (fKind == ptikBudget)
        reg.WriteBool(QStringLiteral("InvoiceBudgetSelection"), fIncludeSelected);
}

QString NothingToInvoiceMessage()
{
    return QStringLiteral("There are no activities to invoice in this project.");
}

}  // namespace CreateInvoice
