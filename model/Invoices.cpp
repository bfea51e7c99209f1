/*
 * Keeps invoices whose lines bill project activities, with money and hours rounded to hundredths
 * half away from zero and VAT totalled per rate. A model activity belongs to an invoice while it
 * carries that invoice's number: UpdateInvoiceItems and CopyActivities copy such activities into a
 * draft's activity list, ComputeInvoiceEntries groups the copies into time lines by grouping key,
 * and UpdateActivityPrices pushes each line's edited price and VAT back onto the copies that share
 * its key. ActivityFigures then shares each time line's printed hours and total over its copies so
 * the per-copy columns add up to the line. PreviewInvoice runs the same steps in this order on a
 * detached invoice.
 */
#include "model/Invoices.h"

#include "model/Activities.h"
#include "model/DocumentNumber.h"
#include "model/Projects.h"
#include "model/ReportItems.h"
#include "model/Zentavo.h"
#include "model/ZentavoHelpers.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/MathUtil.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Placeholders in brackets are filled by ComputeFileName; SetDefaults restores this format and
// ComputeFileName also falls back to it when the list's format is empty.
const QString DefaultFileNameFormat = QStringLiteral("Invoice [number] [description]");
// Written to both filter fields by SetDefaults.
const QString DefaultFilterSettings = QStringLiteral("Status=7;OlderOneYear=1");
// A price or VAT that differs from its original by this much or less counts as not edited by the
// user.
constexpr double ModifiedEpsilon = 1e-6;

// Visits every activity of every project, deleted ones included, in project order and then
// activity order; a null root visits nothing.
template <typename Action>
void ForEachProjectActivity(const TZentavo* Root, Action&& action)
{
    if (!Root)
        return;
    for (TZentavoProject* project : *Root->Projects())
        for (TZentavoActivity* activity : *project->Activities())
            action(activity);
}

}  // namespace

// Any value outside the five statuses gives an empty string.
QString InvoiceStatusName(TZentavoInvoiceStatus Status)
{
    switch (Status) {
    case isDraft:
        return QStringLiteral("Draft");
    case isSubmitted:
        return QStringLiteral("Submitted");
    case isApproved:
        return QStringLiteral("Approved");
    case isPaid:
        return QStringLiteral("Paid");
    case isRejected:
        return QStringLiteral("Rejected");
    }
    return QString();
}

// Builds the key that lines and activity copies are matched on. iaTask keys on project and task,
// iaProjectPrice puts a fixed "task" in place of the task, and iaPriceOnly fixes both, so only
// price, VAT and task type tell lines apart. Example: two tasks of one project at the same price,
// VAT and task type share one key under iaProjectPrice but get two under iaTask.
QString InvoiceGroupingKey(TZentavoInvoiceGrouping Grouping, const QString& ProjectName, const QString& Task,
                           double Price, double VAT, TZentavoTaskType TaskType, TZentavoInvoiceLineKey LineKey)
{
    using namespace ReportKeys;
    QString key;
    key.reserve(ProjectName.size() + Task.size() + 24);
    switch (Grouping) {
    case iaTask:
        AppendText(key, ProjectName);
        AppendText(key, Task);
        break;
    case iaProjectPrice:
        AppendText(key, ProjectName);
        AppendText(key, QStringLiteral("task"));
        break;
    case iaPriceOnly:
        AppendText(key, QStringLiteral("project"));
        AppendText(key, QStringLiteral("task"));
        break;
    }
    // The older key holds only the price, in thousandths, and no VAT; every other key holds both
    // price and VAT.
    if (LineKey == lkPriceThousandths) {
        AppendPriceThousandths(key, Price);
    } else {
        AppendPrice(key, Price);
        AppendPrice(key, VAT);
    }
    AppendInt(key, int(TaskType));
    return key;
}

// --- money

namespace {
// Cents of a value, halves away from zero. The value is first taken to a millionth: a sum of
// products or of hours held in day fractions (or read back with 15 digits) lands a hair beside
// the half it stands for, and must round the same way each time. A line's own product does not
// come here: it is rounded once from the exact product (LineTotalAt).
qint64 Cents(double Value)
{
    // NaN and infinities count as zero cents.
    if (!std::isfinite(Value))
        return 0;
    // Example: 7083.915 gives 7083915000 millionths, plus 5000 is 7083920000, and integer division
    // by 10000 truncates to 708392 cents; the negative value takes -5000 and truncation toward
    // zero gives -708392, so halves go away from zero both ways.
    const qint64 millionths = Round64(Value * 1e6);
    return (millionths + (millionths < 0 ? -5000 : 5000)) / 10000;
}
}  // namespace

double RoundMoney(double Value)
{
    return double(Cents(Value)) / 100;
}

// Same rule in hundredths of an hour: 1.005 h is held as 1.00499999... in a double, its millionth
// rounds to 1005000, and the result is 1.01 h.
double RoundHours(double Hours)
{
    return double(Cents(Hours)) / 100;
}

// Each line is rounded to cents before it is summed, so the net is the sum of the printed line
// totals. Rates within 1e-9 of each other share one bucket, and new rates are kept in the order
// first seen.
void TInvoiceTotals::Add(double LineTotal, double VATRate)
{
    const qint64 cents = Cents(LineTotal);
    fNetCents += cents;
    for (TRate& r : fRates)
        if (std::fabs(r.Rate - VATRate) < 1e-9) {
            r.NetCents += cents;
            return;
        }
    fRates.push_back(TRate{VATRate, cents});
}

qint64 TInvoiceTotals::VATCents() const
{
    qint64 sum = 0;
    for (const TRate& r : fRates)
        sum += DecimalProductHundredths(double(r.NetCents) / 100, r.Rate);
    return sum;
}

double TInvoiceTotals::VAT() const
{
    return double(VATCents()) / 100;
}

// --- items

double TZentavoInvoiceCustomItem::LineValueAt(double Amount) const
{
    // Unrounded value: a fixed price ignores the amount, and a budget task whose stored amount is
    // zero is billed as a flat price. The zero test reads the stored fAmount, not the Amount
    // argument.
    switch (fTaskType) {
    case ttFixPrice:
        return fPrice;
    case ttBudget:
        if (fAmount < 1e-9)
            return fPrice;
        break;
    case ttStandard:
        break;
    }
    return fPrice * Amount;
}

double TZentavoInvoiceCustomItem::LineTotalAt(double Amount) const
{
    // One rounding of the exact product: rounding a double product (or a millionth of it) first
    // carries 28.72 h x 246.654422 = 7083.91499984 over the half cent.
    switch (fTaskType) {
    case ttFixPrice:
        return PriceAmount(fPrice);
    case ttBudget:
        if (fAmount < 1e-9)
            return PriceAmount(fPrice);
        break;
    case ttStandard:
        break;
    }
    // Hours lines go through HoursAmount, other lines through the decimal product in hundredths;
    // flat prices were returned above through PriceAmount.
    if (CountsHours())
        return HoursAmount(fPrice, Amount);
    return double(DecimalProductHundredths(fPrice, Amount)) / 100;
}

// Share of a line total that counts for the invoice's kind: an activities invoice counts only
// non-budget lines, a budget invoice only budget lines, an overspend invoice counts the others
// less the budget lines, and any other kind counts nothing.
double TZentavoInvoiceCustomItem::CountedByKind(double LineTotal) const
{
    switch (InvoiceKind()) {
    case ptikActivities:
        return fTaskType == ttBudget ? 0 : LineTotal;
    case ptikBudget:
        return fTaskType == ttBudget ? LineTotal : 0;
    case ptikOverspend:
        return fTaskType == ttBudget ? -LineTotal : LineTotal;
    case ptikNoActivities:
        return 0;
    }
    return 0;
}

// Copies the fields common to lines and activity copies, including the invoice and project
// pointers; the derived classes copy their own fields after this.
void TZentavoInvoiceCustomItem::Assign(const TZentavoInvoiceCustomItem& Source)
{
    fProject = Source.fProject;
    fProjectName = Source.fProjectName;
    fInvoice = Source.fInvoice;
    fDescription = Source.fDescription;
    fTask = Source.fTask;
    fTaskType = Source.fTaskType;
    fAmount = Source.fAmount;
    fPrice = Source.fPrice;
    fVAT = Source.fVAT;
    fOriginalPrice = Source.fOriginalPrice;
    fOriginalVAT = Source.fOriginalVAT;
    fInvoiceKind = Source.fInvoiceKind;
}

// The name is kept so the item still names its project once the pointer is cleared; setting a null
// project leaves the stored name as it was.
void TZentavoInvoiceCustomItem::SetProject(TZentavoProject* value)
{
    fProject = value;
    if (value)
        fProjectName = value->Name();
}

QString TZentavoInvoiceCustomItem::ProjectName() const
{
    return fProject ? fProject->Name() : fProjectName;
}

// The task type follows the project's task of that name when one exists, otherwise the current
// type stays. Callers that set the type explicitly do so after this call, so their value wins.
void TZentavoInvoiceCustomItem::SetTask(const QString& value)
{
    fTask = value;
    if (!fProject)
        return;
    if (const TZentavoTask* task = fProject->Tasks()->GetByName(value))
        fTaskType = task->TaskType();
}

// A detached item answers with its own kind.
TZentavoInvoiceKind TZentavoInvoiceCustomItem::InvoiceKind() const
{
    return fInvoice ? fInvoice->InvoiceKind() : fInvoiceKind;
}

// Price edited by the user: it no longer matches the price copied from the activity or row.
bool TZentavoInvoiceCustomItem::PriceModified() const
{
    return std::fabs(fOriginalPrice - fPrice) > ModifiedEpsilon;
}

bool TZentavoInvoiceCustomItem::VATModified() const
{
    return std::fabs(fOriginalVAT - fVAT) > ModifiedEpsilon;
}

// Keyed on the original price and VAT, so a user's edit does not move the line into another group.
QString TZentavoInvoiceCustomItem::GetGroupingKey(TZentavoInvoiceGrouping Grouping, TZentavoInvoiceLineKey LineKey) const
{
    return InvoiceGroupingKey(Grouping, ProjectName(), fTask, fOriginalPrice, fOriginalVAT, fTaskType, LineKey);
}

double TZentavoInvoiceItem::GetTotal() const
{
    // Amount lines take their line total; every other type takes the base total.
    return fItemType == iiuAmount ? GetLineTotal() : TZentavoInvoiceCustomItem::GetTotal();
}

bool TZentavoInvoiceItem::CountsHours() const
{
    // Only time lines count hours, which sends LineTotalAt through HoursAmount.
    return fItemType == iiuTime;
}

double TZentavoInvoiceItem::BilledAmount() const
{
    // Lines made before hours were rounded once hold exact hours: printed to the hundredth.
    return fItemType == iiuAmount ? fAmount : RoundHours(fAmount);
}

// Line fields are copied only when Source is itself an invoice line; from an activity copy they
// keep their current values.
void TZentavoInvoiceItem::Assign(const TZentavoInvoiceCustomItem& Source)
{
    TZentavoInvoiceCustomItem::Assign(Source);
    if (const auto* line = dynamic_cast<const TZentavoInvoiceItem*>(&Source)) {
        fVisible = line->fVisible;
        fItemType = line->fItemType;
        fItemUnit = line->fItemUnit;
    }
}

QString TZentavoInvoiceItem::ItemUnit() const
{
    // A time line always shows hours, whatever unit text it stores.
    return fItemType == iiuTime ? QStringLiteral("hours") : fItemUnit;
}

void TZentavoInvoiceActivity::Assign(const TZentavoInvoiceCustomItem& Source)
{
    TZentavoInvoiceCustomItem::Assign(Source);
    // The start time comes only from another activity copy, since FindSource needs it to match
    // copies without an identifier.
    if (const auto* copy = dynamic_cast<const TZentavoInvoiceActivity*>(&Source))
        fStartTime = copy->fStartTime;
}

// Finds the model activity a copy was made from. The project is the linked one, or else the one
// named fProjectName in the invoice's model. With a source identifier the newest activity with
// that ID is returned, deleted or not, and a miss gives null without the time match below.
TZentavoActivity* TZentavoInvoiceActivity::FindSource() const
{
    TZentavoProject* project = fProject;
    if (!project && !fProjectName.isEmpty()) {
        const TZentavo* root = fInvoice ? fInvoice->Zentavo() : nullptr;
        if (root)
            project = root->Projects()->GetByName(fProjectName);
    }
    if (!project)
        return nullptr;
    const TZentavoActivityList& activities = *project->Activities();
    if (fSourceID != 0) {
        for (int i = activities.Count() - 1; i >= 0; --i)
            if (activities[i]->ID() == fSourceID)
                return activities[i];
        return nullptr;
    }
    // Copies read from a file carry no source identifier: the source is the activity billed on
    // this invoice that started in the same second.
    const QString number = fInvoice ? fInvoice->Number() : QString();
    // Without an invoice number no activity can be matched by its stamp.
    if (number.isEmpty())
        return nullptr;
    for (int i = activities.Count() - 1; i >= 0; --i) {
        TZentavoActivity* a = activities[i];
        if (!a->Deleted() && a->InvoiceNumber() == number && MilliSecondsBetween(a->StartTime(), fStartTime) < 1000)
            return a;
    }
    return nullptr;
}

// --- item lists

TZentavoInvoiceItem* TZentavoInvoiceItemList::Add()
{
    // Each new line is bound to this list's invoice.
    return Add(std::make_unique<TZentavoInvoiceItem>(fInvoice));
}

// The new line goes before the first amount line, so time lines stay above amount lines; with no
// amount line it is appended.
TZentavoInvoiceItem* TZentavoInvoiceItemList::Insert()
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->ItemType() == iiuAmount)
            return Insert(i, std::make_unique<TZentavoInvoiceItem>(fInvoice));
    return Add();
}

TZentavoInvoiceActivity* TZentavoInvoiceActivityList::Add()
{
    return Add(std::make_unique<TZentavoInvoiceActivity>(fInvoice));
}

// The copy keeps the source ID and start time for FindSource. VAT comes from the project's task of
// that name and is 0 without a project. Originals are set last and equal to the copied values, so
// the copy starts unedited.
TZentavoInvoiceActivity* TZentavoInvoiceActivityList::AddActivity(const TZentavoActivity& Activity)
{
    TZentavoInvoiceActivity* copy = Add();
    TZentavoProject* project = Activity.Project();
    copy->SetProject(project);
    copy->SetDescription(Activity.Description());
    copy->SetTask(Activity.TaskName());
    copy->SetTaskType(Activity.TaskType());
    copy->SetAmount(Activity.DurationHours());
    copy->SetStartTime(Activity.StartTime());
    copy->SetSourceID(Activity.ID());
    copy->SetPrice(Activity.Price());
    copy->SetVAT(project ? project->Tasks()->GetVAT(Activity.TaskName()) : 0);
    copy->SetOriginalPrice(copy->Price());
    copy->SetOriginalVAT(copy->VAT());
    return copy;
}

// Deletes the copy and frees its source for billing again. True only when a source was found and
// released; a copy not in the list gives false and nothing is deleted, and a copy without a source
// is deleted but still gives false.
bool TZentavoInvoiceActivityList::RemoveActivity(TZentavoInvoiceActivity* Activity)
{
    const int at = IndexOf(Activity);
    if (at < 0)
        return false;
    bool released = false;
    if (TZentavoActivity* source = Activity->FindSource()) {
        source->SetInvoiceNumber(QString());
        source->SetModified();
        released = true;
    }
    Delete(at);
    return released;
}

// Missings counts copies with no source found. Errors counts copies whose source is missing or no
// longer matches, so it is never below Missings.
void TZentavoInvoiceActivityList::CheckOriginalActivities(int& Missings, int& Errors) const
{
    Missings = Count();
    Errors = Count();
    const QString number = fInvoice ? fInvoice->Number() : QString();
    for (const TZentavoInvoiceActivity* copy : *this) {
        const TZentavoActivity* source = copy->FindSource();
        if (!source)
            continue;
        --Missings;
        // The user's price override lives in Price; the source is compared with what was copied.
        const bool same = source->InvoiceNumber() == number
                          && (copy->SourceID() == 0 || source->ID() == copy->SourceID())
                          && std::fabs(source->Duration() - copy->Duration()) <= 1.0 / 86400
                          && std::fabs(source->Price() - copy->OriginalPrice()) <= 0.001;
        if (same)
            --Errors;
    }
}

// --- invoice

TZentavoInvoice::TZentavoInvoice(TZentavoInvoiceList* aList)
    : fList(aList),
      fPersistentClient(std::make_unique<TZentavoClient>()),
      fDate(Now()),
      fItems(std::make_unique<TZentavoInvoiceItemList>(this)),
      fActivities(std::make_unique<TZentavoInvoiceActivityList>(this))
{
}

// Items and activity copies are owned by their lists, and the stored client by fPersistentClient.
TZentavoInvoice::~TZentavoInvoice() = default;

// A detached invoice, such as a preview, has no model: its client and activity lookups find
// nothing.
TZentavo* TZentavoInvoice::Zentavo() const
{
    return fList ? fList->Zentavo() : nullptr;
}

void TZentavoInvoice::SetNumber(const QString& value)
{
    // NameChanged fires only on a real change.
    if (fNumber == value)
        return;
    fNumber = value;
    NameChanged();
}

// Visits model activities stamped with this number, matched case-sensitively and deleted ones
// included. An invoice without a number visits none, so it never claims the activities whose
// number is empty.
template <typename Action>
void TZentavoInvoice::ForEachActivity(Action&& action) const
{
    if (fNumber.isEmpty())
        return;
    ForEachProjectActivity(Zentavo(), [&](TZentavoActivity* activity) {
        if (activity->InvoiceNumber() == fNumber)
            action(activity);
    });
}

// A draft shows the live client with its number, or the stored copy when that client is gone; a
// sent invoice or a deleted client always shows the stored copy.
TZentavoClient* TZentavoInvoice::Client() const
{
    if (IsDraft() && !fClientDeleted) {
        const TZentavo* root = Zentavo();
        if (TZentavoClient* live = root ? root->Clients()->GetClientByNumber(fClientNumber) : nullptr)
            return live;
    }
    return fPersistentClient.get();
}

// Refreshes the stored copy from the live client. Once the client is marked deleted, the copy is
// frozen, and an unknown number leaves it as it was.
void TZentavoInvoice::UpdatePersistentClient()
{
    if (fClientDeleted)
        return;
    const TZentavo* root = Zentavo();
    if (const TZentavoClient* live = root ? root->Clients()->GetClientByNumber(fClientNumber) : nullptr)
        fPersistentClient->Assign(*live);
}

void TZentavoInvoice::KeepDeletedClient()
{
    // The copy must be refreshed before the flag is set, since UpdatePersistentClient does nothing
    // afterwards.
    UpdatePersistentClient();
    fClientDeleted = true;
}

int TZentavoInvoice::DuePeriod() const
{
    // -1 means the invoice follows the list's default; 14 is used without a list.
    if (fDuePeriod == -1)
        return fList ? fList->DefaultDuePeriod() : 14;
    return fDuePeriod;
}

void TZentavoInvoice::SetDuePeriod(int value)
{
    const int defaultPeriod = fList ? fList->DefaultDuePeriod() : 14;
    // A value equal to the default is stored as -1: with default 14, setting 14 stores -1, and a
    // later default of 30 makes DuePeriod return 30.
    fDuePeriod = value == defaultPeriod ? -1 : value;
}

QString TZentavoInvoice::PrettyText() const
{
    // Example: number A1, description Work, status Draft gives "A1 - Work (Draft)".
    return Format("%s - %s (%s)", {fNumber, fDescription, InvoiceStatusName(fStatus)});
}

TInvoiceTotals TZentavoInvoice::Totals() const
{
    // Lines without a task are headings and notes.
    TInvoiceTotals totals;
    for (const TZentavoInvoiceItem* item : *fItems)
        if (!item->Task().isEmpty())
            totals.Add(item->GetTotal(), item->VAT());
    return totals;
}

double TZentavoInvoice::TotalExclVAT() const
{
    return Totals().ExclVAT();
}

double TZentavoInvoice::TotalVAT() const
{
    return Totals().VAT();
}

double TZentavoInvoice::TotalIncVAT() const
{
    return Totals().IncVAT();
}

// Exact hours of the copies, unrounded, from durations held in days.
double TZentavoInvoice::TotalHours() const
{
    double sum = 0;
    for (const TZentavoInvoiceActivity* copy : *fActivities)
        sum += copy->Duration() * 24;
    return sum;
}

// Sums the per-copy hundredths from ActivityFigures, so it equals the sum of the printed hours
// column.
double TZentavoInvoice::TotalBilledHours() const
{
    qint64 hundredths = 0;
    for (const TInvoiceActivityFigures& figures : ActivityFigures())
        hundredths += Cents(figures.Hours);
    return double(hundredths) / 100;
}

// Sums the per-copy money shares from ActivityFigures, in cents, so it equals the printed column.
double TZentavoInvoice::TotalEuroHours() const
{
    qint64 cents = 0;
    for (const TInvoiceActivityFigures& figures : ActivityFigures())
        cents += Cents(figures.Total);
    return double(cents) / 100;
}

namespace {
// "%d items": the text a line by price only gets from the program.
bool IsItemCountText(const QString& Text)
{
    // The whole text must be one to nine digits followed by " items".
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,9} items$"));
    return pattern.match(Text).hasMatch();
}

// Target units (cents or hundredths) shared over parts whose exact values (in units) add up to
// about Target, in their order: each part gets what its running sum, rounded, adds to the
// rounded running sum before it. So every part is within a unit of its own value, the shares
// add up to Target, and the printed column summed down to any row gives the rounded sum so far.
// Parts that do not add up to the target (lines stored under an older rule) share it by weight.
std::vector<qint64> ShareUnits(qint64 Target, std::vector<double> Exact)
{
    const size_t n = Exact.size();
    std::vector<qint64> shares(n, 0);
    if (n == 0)
        return shares;
    double sum = 0;
    for (const double x : Exact)
        sum += x;
    // A sum more than one unit off Target is scaled to it: Target 100 over 30 and 30 becomes 50
    // and 50; a sum near zero splits Target into equal parts.
    if (std::fabs(sum - double(Target)) > 1) {
        for (double& x : Exact)
            x = std::fabs(sum) > 1e-9 ? x * double(Target) / sum : double(Target) / double(n);
    }
    double running = 0;
    qint64 given = 0;
    for (size_t i = 0; i < n; ++i) {
        running += Exact[i];
        // Example: Target 10 over 3.3, 3.3 and 3.4: running 3.3 rounds to 3, 6.6 to 7 and the last
        // takes 10, so the shares are 3, 4 and 3. The last part takes Target itself, so no drift
        // is left over; running is divided by 100 because Cents counts hundredths of its argument.
        const qint64 upTo = i + 1 == n ? Target : Cents(running / 100);
        shares[i] = upTo - given;
        given = upTo;
    }
    return shares;
}
}  // namespace

// Billed hours and money for each copy, at the copy's index in fActivities. Copies are grouped by
// key; a time line with a task shares its billed hundredths over its group by exact hours, then
// shares its total in cents, weighted by each copy's value at its shared hours. Copies that no
// line bills get their own rounded hours and rounded money at those hours.
std::vector<TInvoiceActivityFigures> TZentavoInvoice::ActivityFigures() const
{
    const int n = fActivities->Count();
    std::vector<TInvoiceActivityFigures> figures(static_cast<size_t>(n));
    QHash<QString, std::vector<int>> groups;
    for (int i = 0; i < n; ++i)
        groups[KeyOf(*fActivities->Items(i))].push_back(i);
    for (const TZentavoInvoiceItem* line : *fItems) {
        if (line->ItemType() != iiuTime || line->Task().isEmpty())
            continue;
        const auto group = groups.find(KeyOf(*line));
        if (group == groups.end())
            continue;
        std::vector<double> exact;
        for (const int i : *group)
            exact.push_back(fActivities->Items(i)->Amount() * 100);
        const std::vector<qint64> hundredths = ShareUnits(Cents(line->BilledAmount()), std::move(exact));
        // The vector was moved from above and is cleared before it is reused for the money
        // weights.
        exact.clear();
        for (size_t k = 0; k < hundredths.size(); ++k)
            exact.push_back(fActivities->Items((*group)[k])->ValueAt(double(hundredths[k]) / 100) * 100);
        const std::vector<qint64> cents = ShareUnits(Cents(line->GetTotal()), std::move(exact));
        for (size_t k = 0; k < cents.size(); ++k)
            figures[size_t((*group)[k])] = {double(hundredths[k]) / 100, double(cents[k]) / 100};
        // A group is billed by one line only; a later line with the same key finds no group and is
        // skipped.
        groups.erase(group);
    }
    for (const std::vector<int>& group : std::as_const(groups))
        for (const int i : group) {
            const TZentavoInvoiceActivity* copy = fActivities->Items(i);
            const double hours = RoundHours(copy->Amount());
            figures[size_t(i)] = {hours, RoundMoney(copy->TotalAt(hours))};
        }
    return figures;
}

// Renumbers the invoice and restamps its activities. Refused, returning false, when the number is
// empty or unchanged, when another invoice holds it, or when an activity holds it under another
// number; the last two checks ignore case.
bool TZentavoInvoice::ChangeInvoiceNumber(const QString& NewNumber)
{
    // An empty number would cut the activities loose from the invoice.
    if (NewNumber.isEmpty() || NewNumber == fNumber)
        return false;
    if (fList) {
        for (const TZentavoInvoice* other : *fList)
            if (other != this && other->Number().compare(NewNumber, Qt::CaseInsensitive) == 0)
                return false;
    }
    bool used = false;
    ForEachProjectActivity(Zentavo(), [&](const TZentavoActivity* activity) {
        const QString& number = activity->InvoiceNumber();
        // Activities stamped with the current number are ignored, so renaming A-1 to a-1 is
        // allowed, but a-2 is refused while any activity holds A-2.
        if (!number.isEmpty() && number != fNumber && number.compare(NewNumber, Qt::CaseInsensitive) == 0)
            used = true;
    });
    if (used)
        return false;
    ForEachActivity([&](TZentavoActivity* activity) {
        activity->SetInvoiceNumber(NewNumber);
        activity->SetModified();
    });
    SetNumber(NewNumber);
    return true;
}

QString TZentavoInvoice::ComputeFileName() const
{
    QString format = fList ? fList->FileNameFormat() : QString();
    if (format.isEmpty())
        format = DefaultFileNameFormat;

    // Client placeholders are filled only when there is a client; without one they stay as literal
    // text.
    const TZentavoClient* client = Client();
    auto valueOf = [&](const QString& name, QString& value) {
        if (name == QLatin1String("number"))
            value = fNumber;
        else if (name == QLatin1String("description"))
            value = fDescription;
        else if (client && name == QLatin1String("client"))
            value = client->Name();
        else if (client && name == QLatin1String("clientnumber"))
            value = client->Number();
        else if (client && name == QLatin1String("contact"))
            value = client->Contact();
        else if (name == QLatin1String("date"))
            value = FormatDateTimeDef(QStringLiteral("yyyy-mm-dd"), QString(), fDate);
        else
            return false;
        return true;
    };

    // One pass, so a value that holds a placeholder text is not replaced again.
    QString name;
    name.reserve(format.size() + 32);
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] == QLatin1Char('[')) {
            const qsizetype close = format.indexOf(QLatin1Char(']'), i + 1);
            QString value;
            // indexOf gives -1 without a closing bracket, which fails close > i, so the bracket is
            // kept as text; an unknown name is kept too.
            if (close > i && valueOf(format.mid(i + 1, close - i - 1).toLower(), value)) {
                name += value;
                i = close + 1;
                continue;
            }
        }
        name += format[i];
        ++i;
    }

    // Characters not allowed in file names are dropped after the substitution. Example: number A/1
    // and description Work give "Invoice A1 Work", or "Invoice_A1_Work" with underscores on.
    static const QString removed = QStringLiteral("/\\:*?<>|\"");
    QString result;
    result.reserve(name.size());
    const bool underscore = fList && fList->FileNameUseUnderscore();
    for (QChar ch : name) {
        if (removed.contains(ch))
            continue;
        if (underscore && (ch == QLatin1Char(' ') || ch == QLatin1Char('-')))
            ch = QLatin1Char('_');
        result += ch;
    }
    return result;
}

// Rebuilds the time lines of the invoice from its activity copies, while amount lines stay
// untouched. Time lines are deleted at once when ClearPrevious is set, otherwise they are marked
// stale; each report row is then matched by key to a time line or gets a new one, and the stale
// lines that no row matched are removed at the end.
void TZentavoInvoice::ComputeInvoiceEntries(bool ClearPrevious)
{
    // What was sent bills what it billed, however the rules or the activities change after.
    if (!FollowsActivities())
        return;
    // A Draft made with the older key: the price and VAT set on each of its lines, by that key,
    // for the lines it splits into.
    QHash<QString, double> inherited;
    if (fLineKey != lkExactPriceAndVAT) {
        // The overrides must be read under the old key, before fLineKey is switched.
        if (!ClearPrevious)
            inherited = LineOverrides(true);
        fLineKey = lkExactPriceAndVAT;
    }
    std::vector<TZentavoInvoiceItem*> stale;
    // Walked backwards so deleting at i does not shift the lines still to be visited.
    for (int i = fItems->Count() - 1; i >= 0; --i) {
        if (fItems->Items(i)->ItemType() != iiuTime)
            continue;
        if (ClearPrevious)
            fItems->Delete(i);
        else
            stale.push_back(fItems->Items(i));
    }

    TZentavoReportItemList rows(ptpNone, {});
    for (const TZentavoInvoiceActivity* copy : *fActivities)
        rows.AddInvoiceActivity(*copy, fGrouping);

    for (int r = 0; r < rows.Count(); ++r) {
        const TZentavoReportItem* row = rows.GetItem(r);
        const QString key =
            InvoiceGroupingKey(fGrouping, row->ProjectName(), row->Task(), row->Price(), row->VAT(), row->TaskType());
        TZentavoInvoiceItem* line = nullptr;
        for (TZentavoInvoiceItem* item : *fItems) {
            if (item->ItemType() == iiuTime && KeyOf(*item) == key) {
                line = item;
                break;
            }
        }
        QString text;
        switch (fGrouping) {
        case iaTask:
            text = Format("%s (%s)", {row->ProjectName(), row->Task()});
            break;
        case iaProjectPrice:
            text = row->ProjectName();
            break;
        case iaPriceOnly:
            text = Format("%d items", {row->TotalItems()});
            break;
        }
        bool added = false;
        if (line) {
            // A matched line is kept: it is no longer stale.
            std::erase(stale, line);
            // The count is the program's text, not the user's: it follows the activities the line
            // bills now (a line of an older Draft split by price bills fewer than it did).
            if (fGrouping == iaPriceOnly && IsItemCountText(line->Description()))
                line->SetDescription(text);
        } else {
            added = true;
            line = fItems->Insert();
            line->SetDescription(text);
        }
        if (fGrouping == iaPriceOnly) {
            line->SetProject(nullptr);
            line->SetProjectName(QString());
        } else {
            line->SetProject(row->Project());
            line->SetProjectName(row->ProjectName());
        }
        line->SetItemType(iiuTime);
        line->SetTask(row->Task());
        line->SetTaskType(row->TaskType());
        // An edited price or VAT is kept, while the original always becomes the row's value, so
        // any later edit is judged against the current rate.
        if (!line->PriceModified())
            line->SetPrice(row->Price());
        line->SetOriginalPrice(row->Price());
        if (!line->VATModified())
            line->SetVAT(row->VAT());
        line->SetOriginalVAT(row->VAT());
        // Only lines created here in a migrated draft take the older overrides, looked up by the
        // row's thousandths key; a missing entry keeps the line's own value.
        if (added && !inherited.isEmpty()) {
            const QString older = InvoiceGroupingKey(fGrouping, row->ProjectName(), row->Task(), row->Price(), row->VAT(),
                                                     row->TaskType(), lkPriceThousandths);
            line->SetPrice(inherited.value(QStringLiteral("Price.") + older, line->Price()));
            line->SetVAT(inherited.value(QStringLiteral("VAT.") + older, line->VAT()));
        }
        // The time worked, rounded once: the line bills its printed hours times its price.
        line->SetAmount(RoundHours(row->Duration() * 24));
    }

    // Time lines that no row matched.
    for (TZentavoInvoiceItem* line : stale)
        fItems->Remove(line);
}

// Maps "Price." and "VAT." plus a line's key to the values the user edited; lines left as copied
// add nothing. When two lines share a key, the later one wins.
QHash<QString, double> TZentavoInvoice::LineOverrides(bool TimeLinesOnly) const
{
    QHash<QString, double> overrides;
    for (const TZentavoInvoiceItem* line : *fItems) {
        if (TimeLinesOnly && line->ItemType() != iiuTime)
            continue;
        if (line->PriceModified())
            overrides.insert(QStringLiteral("Price.") + KeyOf(*line), line->Price());
        if (line->VATModified())
            overrides.insert(QStringLiteral("VAT.") + KeyOf(*line), line->VAT());
    }
    return overrides;
}

// Copies take their line's edited price and VAT, or else their originals. It must follow
// ComputeInvoiceEntries, so that the lines match the copies they bill.
void TZentavoInvoice::UpdateActivityPrices()
{
    fPriceVATs = LineOverrides(false);
    for (TZentavoInvoiceActivity* copy : *fActivities) {
        copy->SetPrice(GetActivityPrice(*copy));
        copy->SetVAT(GetActivityVAT(*copy));
    }
}

double TZentavoInvoice::GetActivityPrice(const TZentavoInvoiceActivity& Activity) const
{
    return fPriceVATs.value(QStringLiteral("Price.") + KeyOf(Activity), Activity.OriginalPrice());
}

double TZentavoInvoice::GetActivityVAT(const TZentavoInvoiceActivity& Activity) const
{
    return fPriceVATs.value(QStringLiteral("VAT.") + KeyOf(Activity), Activity.OriginalVAT());
}

void TZentavoInvoice::SetStatus(TZentavoInvoiceStatus value)
{
    if (value == fStatus)
        return;
    fStatus = value;
    // The list is notified only on a real change.
    NotifyModelChange(csListItem, caChanged, this);
}

void TZentavoInvoice::SetActivityStatus(const QString& TargetStatus)
{
    // Every activity stamped with the number gets the status, deleted ones included.
    ForEachActivity([&](TZentavoActivity* activity) {
        activity->SetStatus(TargetStatus);
        activity->SetModified();
    });
}

void TZentavoInvoice::DeleteProjectActivities()
{
    // Collected first, so deleting does not disturb the walk; activities already deleted are
    // skipped.
    std::vector<TZentavoActivity*> doomed;
    ForEachActivity([&](TZentavoActivity* activity) {
        if (!activity->Deleted())
            doomed.push_back(activity);
    });
    TZentavo* root = Zentavo();
    for (TZentavoActivity* activity : doomed) {
        // A running entry cannot be deleted: it is stopped first.
        if (root && root->ActiveActivity() == activity)
            root->SetActiveActivity(nullptr);
        activity->Delete();
    }
}

// --- invoice list

TZentavoInvoiceList::TZentavoInvoiceList(TZentavo* aZentavo) : fZentavo(aZentavo)
{
    SetDefaults();
}

// The model owns the list through a shared pointer; the returned pointer is valid while the model
// keeps it.
TZentavoInvoiceList* TZentavoInvoiceList::Install(TZentavo* aZentavo)
{
    auto list = std::make_shared<TZentavoInvoiceList>(aZentavo);
    TZentavoInvoiceList* p = list.get();
    aZentavo->SetInvoices(std::move(list));
    return p;
}

void TZentavoInvoiceList::SetDefaults()
{
    fUse = true;
    fTaxID.clear();
    fCompany.clear();
    fPhone.clear();
    fAddress2.clear();
    fAddress1.clear();
    fLogoFileName.clear();
    fRepresentative.clear();
    fPaymentInformation.clear();
    fFileNameFormat = DefaultFileNameFormat;
    fFileNameUseUnderscore = false;
    fDefaultDuePeriod = 14;
    fReportFilterSettings = DefaultFilterSettings;
    fFilterSettings = DefaultFilterSettings;
    fOpenPDF = true;
}

TZentavoInvoice* TZentavoInvoiceList::Add()
{
    return Add(std::make_unique<TZentavoInvoice>(this));
}

TZentavoInvoice* TZentavoInvoiceList::AddNew(const QString& InvoiceNumber)
{
    // Both a given and a computed number are checked, and one already held throws.
    const QString number = InvoiceNumber.isEmpty() ? ComputeNewInvoiceNumber() : InvoiceNumber;
    if (HasItemByName(number))
        throw Exception(QStringLiteral("Invoice number ") + number + QStringLiteral(" already exists"));
    auto invoice = std::make_unique<TZentavoInvoice>(this);
    invoice->SetNumber(number);
    // A new invoice repeats the last invoice's grouping, preview fields, stored due period and
    // purchase order; a stored -1 keeps following the default.
    if (!IsEmpty()) {
        const TZentavoInvoice* last = Last();
        invoice->SetGrouping(last->Grouping());
        invoice->SetPreviewFields(last->PreviewFields());
        invoice->SetStoredDuePeriod(last->StoredDuePeriod());
        invoice->SetPurchaseOrder(last->PurchaseOrder());
    }
    if (fZentavo)
        invoice->SetUID(fZentavo->GenerateID());
    return Add(std::move(invoice));
}

// Builds a detached invoice showing what Target would hold once Added are stamped, or a new
// invoice when Target is null. Copies come first, then lines are computed while keeping existing
// ones, then prices are pushed to the copies. Sources, when given, receives the source of each
// copy in copy order.
std::unique_ptr<TZentavoInvoice> TZentavoInvoiceList::PreviewInvoice(const QList<TZentavoActivity*>& Added,
                                                                    TZentavoInvoiceKind Kind,
                                                                    const TZentavoInvoice* Target,
                                                                    std::vector<const TZentavoActivity*>* Sources) const
{
    auto preview = std::make_unique<TZentavoInvoice>(nullptr);
    preview->SetInvoiceKind(Kind);
    if (Target) {
        // The target's lines with the user's edits, and the copies it will hold after the
        // activities are stamped.
        preview->SetNumber(Target->Number());
        preview->SetGrouping(Target->Grouping());
        for (const TZentavoInvoiceItem* line : *Target->Items()) {
            TZentavoInvoiceItem* copy = preview->Items()->Add();
            copy->Assign(*line);
            // Assign copied Target as the line's invoice; it is rebound so the line reads the
            // preview's kind.
            copy->SetInvoice(preview.get());
        }
    } else if (!IsEmpty()) {
        preview->SetGrouping(Last()->Grouping());
    }
    // Target's number brings in the activities it already holds, next to the added ones.
    CopyActivities(*preview->Activities(), Target ? Target->Number() : QString(), Added, Sources);
    preview->ComputeInvoiceEntries(false);
    preview->UpdateActivityPrices();
    return preview;
}

void TZentavoInvoiceList::CopyActivities(TZentavoInvoiceActivityList& Copies, const QString& Number,
                                         const QList<TZentavoActivity*>& Added,
                                         std::vector<const TZentavoActivity*>* Sources) const
{
    // The copies follow model order. An activity both added and stamped is copied once, since the
    // pending test is tried first, and deleted activities are never copied.
    const auto copy = [&](const TZentavoActivity* activity) {
        Copies.AddActivity(*activity);
        if (Sources)
            Sources->push_back(activity);
    };
    QSet<const TZentavoActivity*> pending;
    QSet<const TZentavoProject*> addedProjects;
    for (const TZentavoActivity* activity : Added) {
        pending.insert(activity);
        addedProjects.insert(activity->Project());
    }
    // One activity alone has no order to keep: the model is walked only to place several.
    if (fZentavo && (!Number.isEmpty() || pending.size() > 1)) {
        for (const TZentavoProject* project : *fZentavo->Projects()) {
            // Without a number only the projects of the added activities can hold copies.
            const bool holdsAdded = addedProjects.contains(project);
            if (Number.isEmpty() && !holdsAdded)
                continue;
            for (const TZentavoActivity* activity : *project->Activities()) {
                if (activity->Deleted())
                    continue;
                if ((holdsAdded && pending.remove(activity))
                    || (!Number.isEmpty() && activity->InvoiceNumber() == Number))
                    copy(activity);
            }
        }
    }
    // Those not placed (one alone, or one outside the model) follow in their order, each once.
    for (const TZentavoActivity* activity : Added)
        if (!activity->Deleted() && pending.remove(activity))
            copy(activity);
}

// Follows the highest number in natural order; with no number at all the current year plus
// "-00001" is used. A number without digits gets a 1 appended, so INV gives INV1.
QString TZentavoInvoiceList::ComputeNewInvoiceNumber() const
{
    QString last;
    for (const TZentavoInvoice* invoice : *this) {
        const QString& number = invoice->Number();
        // With >=, the later of two numbers that compare equal is kept.
        if (!number.isEmpty() && (last.isEmpty() || NaturalCompareText(number, last) >= 0))
            last = number;
    }
    QString candidate;
    if (last.isEmpty()) {
        candidate = Format("%d-00001", {YearOf(Now())});
    } else {
        bool hasDigit = false;
        for (QChar ch : last)
            hasDigit = hasDigit || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'));
        // Without a digit the increment would never change the number.
        candidate = hasDigit ? IncrementDocumentNumber(last) : last + QLatin1Char('1');
    }
    // The digits may wrap into numbers in use: look further, but not forever.
    const QString first = candidate;
    // The search stops after MaxNumberSearch tries, or when the increment wraps back to the first
    // candidate, and then throws.
    for (int tries = 0; tries < MaxNumberSearch; ++tries) {
        if (!HasItemByName(candidate))
            return candidate;
        candidate = IncrementDocumentNumber(candidate);
        if (candidate == first)
            break;
    }
    throw Exception(QStringLiteral("No free invoice number follows ") + last);
}

// Frees every activity stamped with the invoice's number, deleted ones included, before the
// invoice is deleted; an invoice not in the list gives false.
bool TZentavoInvoiceList::DeleteInvoice(TZentavoInvoice* aInvoice)
{
    const int at = IndexOf(aInvoice);
    if (at < 0)
        return false;
    const QString number = aInvoice->Number();
    if (!number.isEmpty()) {
        ForEachProjectActivity(fZentavo, [&](TZentavoActivity* activity) {
            if (activity->InvoiceNumber() == number) {
                activity->SetInvoiceNumber(QString());
                activity->SetModified();
            }
        });
    }
    Delete(at);
    return true;
}

void TZentavoInvoiceList::SortByNumber()
{
    Sort([](const TZentavoInvoice* a, const TZentavoInvoice* b) { return NaturalCompareText(a->Number(), b->Number()) < 0; });
    FreeIndexes();
}

// Recopies model activities into drafts that follow activities. For one target a sent invoice is
// left alone, the client is refreshed even when the copies are not rebuilt, and a draft without a
// number ends up with no copies. Without a target, one walk over the model fills every such draft.
void TZentavoInvoiceList::UpdateInvoiceItems(TZentavoInvoice* TargetInvoice)
{
    if (TargetInvoice) {
        if (!TargetInvoice->IsDraft())
            return;
        TargetInvoice->UpdatePersistentClient();
        if (!TargetInvoice->FollowsActivities())
            return;
        TZentavoInvoiceActivityList* copies = TargetInvoice->Activities();
        copies->Clear();
        if (!TargetInvoice->Number().isEmpty())
            CopyActivities(*copies, TargetInvoice->Number(), {}, nullptr);
        return;
    }

    QHash<QString, TZentavoInvoice*> drafts;
    for (TZentavoInvoice* invoice : *this) {
        if (!invoice->IsDraft())
            continue;
        invoice->UpdatePersistentClient();
        if (!invoice->FollowsActivities())
            continue;
        invoice->Activities()->Clear();
        // A number held twice: the first invoice in list order takes the activities.
        if (!invoice->Number().isEmpty() && !drafts.contains(invoice->Number()))
            drafts.insert(invoice->Number(), invoice);
    }
    if (drafts.isEmpty())
        return;
    ForEachProjectActivity(fZentavo, [&](const TZentavoActivity* activity) {
        if (activity->Deleted() || activity->InvoiceNumber().isEmpty())
            return;
        if (TZentavoInvoice* invoice = drafts.value(activity->InvoiceNumber()))
            invoice->Activities()->AddActivity(*activity);
    });
}

void TZentavoInvoiceList::ReleaseProject(TZentavoProject* Project)
{
    // Lines and copies of the project keep its name and drop the pointer. The name is set first,
    // since SetProject(nullptr) leaves the name untouched.
    auto release = [Project](TZentavoInvoiceCustomItem* item) {
        if (item->Project() != Project)
            return;
        item->SetProjectName(Project->Name());
        item->SetProject(nullptr);
    };
    for (TZentavoInvoice* invoice : *this) {
        for (TZentavoInvoiceItem* item : *invoice->Items())
            release(item);
        for (TZentavoInvoiceActivity* copy : *invoice->Activities())
            release(copy);
    }
}

bool TZentavoInvoiceList::IsOpenInvoice(const QString& Number) const
{
    // Exact match of the number against drafts only.
    if (Number.isEmpty())
        return false;
    for (const TZentavoInvoice* invoice : *this)
        if (invoice->IsDraft() && invoice->Number() == Number)
            return true;
    return false;
}

bool TZentavoInvoiceList::IsClientNumberFrozen(const QString& Number) const
{
    if (Number.isEmpty())
        return false;
    // True once an invoice beyond draft names the client.
    for (const TZentavoInvoice* invoice : *this)
        if (!invoice->IsDraft() && invoice->NamesClient(Number))
            return true;
    return false;
}

bool TZentavoInvoiceList::IsClientNumberKept(const QString& Number) const
{
    if (Number.isEmpty())
        return false;
    // True while an invoice keeps a deleted client under this number.
    return std::any_of(begin(), end(), [&](const TZentavoInvoice* invoice) {
        return invoice->ClientDeleted() && invoice->ClientNumber() == Number;
    });
}

void TZentavoInvoiceList::ClientDeleted(const TZentavoClient& Client)
{
    if (Client.Number().isEmpty())
        return;
    for (TZentavoInvoice* invoice : *this) {
        if (!invoice->NamesClient(Client.Number()))
            continue;
        // A Draft loses the client; a sent invoice keeps the one it was sent to.
        if (invoice->Status() == isDraft)
            invoice->SetClientNumber(QString());
        else
            invoice->KeepDeletedClient();
    }
}

int TZentavoInvoiceList::InvoicesNamingClient(const QString& Number) const
{
    // Total over all statuses.
    const std::array<int, isRejected + 1> byStatus = InvoicesNamingClientByStatus(Number);
    return std::accumulate(byStatus.begin(), byStatus.end(), 0);
}

std::array<int, isRejected + 1> TZentavoInvoiceList::InvoicesNamingClientByStatus(const QString& Number) const
{
    std::array<int, isRejected + 1> byStatus{};
    if (Number.isEmpty())
        return byStatus;
    for (const TZentavoInvoice* invoice : *this) {
        const int status = int(invoice->Status());
        // Statuses outside 0 to isRejected are not counted.
        if (status >= 0 && status <= isRejected && invoice->NamesClient(Number))
            ++byStatus[size_t(status)];
    }
    return byStatus;
}

void TZentavoInvoiceList::ClientNumberChanged(const QString& OldNumber, const QString& NewNumber)
{
    // Drafts follow the new client number; sent invoices keep the number they were sent with.
    if (OldNumber.isEmpty())
        return;
    for (TZentavoInvoice* invoice : *this)
        if (invoice->IsDraft() && invoice->NamesClient(OldNumber))
            invoice->SetClientNumber(NewNumber);
}
