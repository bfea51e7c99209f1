#include "model/ReportItems.h"

#include "model/CloudInterface.h"
#include "model/CloudSettings.h"
#include "model/Invoices.h"
#include "model/Projects.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include <algorithm>

// --- filter

void TZentavoFilter::AddName(QString& List, const QString& Name)
{
    if (List.isEmpty())
        List = QStringLiteral("|");
    List += Name;
    List += QLatin1Char('|');
}

namespace {

// "|" + Name + "|" occurs in List (case-sensitive).
bool ListHolds(const QString& List, const QString& Name)
{
    QString probe;
    probe.reserve(Name.size() + 2);
    probe += QLatin1Char('|');
    probe += Name;
    probe += QLatin1Char('|');
    return List.contains(probe, Qt::CaseSensitive);
}

}  // namespace

bool TZentavoFilter::MatchWeek(int Week) const
{
    // A range whose start lies after its end crosses New Year.
    if (fStartWeek > 0 && fEndWeek > 0 && fStartWeek > fEndWeek)
        return Week >= fStartWeek || Week <= fEndWeek;
    if (fStartWeek > 0) {
        if (Week < fStartWeek)
            return false;
        if (fStartWeek == fEndWeek && Week != fStartWeek)
            return false;
    }
    if (fEndWeek > 0 && Week > fEndWeek)
        return false;
    return true;
}

bool TZentavoFilter::Match(const TZentavoActivity& Activity) const
{
    if (!fIncludeInvoiced && !Activity.InvoiceNumber().isEmpty())
        return false;
    if (!fStatusTypes.Contains(Activity.StatusType()) || !fTaskTypes.Contains(Activity.TaskType()))
        return false;
    if (!fStatus.isEmpty() && !ListHolds(fStatus, Activity.Status()))
        return false;
    if (!fUsers.isEmpty()) {
        const QString& user = Activity.UserName().isEmpty() ? CloudUserName() : Activity.UserName();
        if (!ListHolds(fUsers, user))
            return false;
    }
    if (fStartTime > 0 && Activity.StartTime() < fStartTime)
        return false;
    if (fEndTime > 0 && Activity.EndTime() > fEndTime)
        return false;
    if (!fTasks.isEmpty() && !ListHolds(fTasks, Activity.TaskName()))
        return false;
    if ((fStartWeek > 0 || fEndWeek > 0) && !MatchWeek(Activity.Week()))
        return false;
    return true;
}

void TZentavoProject::GetFilteredList(TZentavoFilter* Filter, TZentavoActivityList* List)
{
    if (List->OwnsObjects())
        throw Exception(QStringLiteral("Cannot use OwnsObject"));
    for (TZentavoActivity* activity : *fActivities) {
        if (Filter && (activity->Deleted() || !Filter->Match(*activity)))
            continue;
        List->Add(activity);
    }
}

// --- keys

TZentavoKeyOptions MakeKeyOptions(bool InvoiceNumber, bool User)
{
    TZentavoKeyOptions options;
    if (InvoiceNumber)
        options.Include(koInvoiceNumber);
    if (User)
        options.Include(koUser);
    return options;
}

namespace ReportKeys {

namespace {
// Marks a separator or escape character that belongs to the text.
constexpr QChar Escape = QChar(0x0002);
}  // namespace

void AppendText(QString& Key, const QString& Text)
{
    for (QChar ch : Text) {
        if (ch == Separator || ch == Escape)
            Key += Escape;
        Key += ch;
    }
    Key += Separator;
}

void AppendPrice(QString& Key, double Price)
{
    Key += QString::number(Price, 'f', 3);
    Key += Separator;
}

void AppendInt(QString& Key, qint64 Value, int MinDigits)
{
    const QString digits = QString::number(Value < 0 ? -Value : Value);
    if (Value < 0)
        Key += QLatin1Char('-');
    for (qsizetype i = digits.size(); i < MinDigits; ++i)
        Key += QLatin1Char('0');
    Key += digits;
    Key += Separator;
}

}  // namespace ReportKeys

QString ReportKey(const TZentavoActivity& Activity, TZentavoPeriodType PeriodType, TZentavoKeyOptions KeyOptions)
{
    using namespace ReportKeys;
    QString key;
    key.reserve(64);
    const bool byInvoice = KeyOptions.Contains(koInvoiceNumber);
    if (byInvoice)
        AppendText(key, Activity.InvoiceNumber());
    AppendInt(key, Activity.GetPeriod(PeriodType));
    AppendInt(key, Activity.Project() ? Activity.Project()->Index() : 0, 3);
    AppendText(key, Activity.TaskName());
    AppendText(key, Activity.Status());
    AppendPrice(key, Activity.Price());
    AppendInt(key, int(Activity.TaskType()));
    if (!byInvoice && KeyOptions.Contains(koUser))
        AppendText(key, Activity.UserName());
    return key;
}

// --- report rows

QString TZentavoReportItem::ProjectName() const
{
    return fProject ? fProject->Name() : fProjectName;
}

QString TZentavoReportItem::PeriodLongStr() const
{
    return PeriodToStr(fPeriod, fReport ? fReport->PeriodType() : ptpNone, true);
}

double TZentavoReportItem::Total() const
{
    switch (fTaskType) {
    case ttFixPrice:
        return fPrice;
    case ttBudget:
        if (fDuration == 0)
            return fPrice;
        break;
    case ttStandard:
        break;
    }
    return fPrice * fDuration * 24;
}

TZentavoReportItemList::TZentavoReportItemList(TZentavoPeriodType PeriodType, TZentavoKeyOptions KeyOptions)
    : fPeriodType(PeriodType), fKeyOptions(KeyOptions)
{
}

TZentavoReportItemList::~TZentavoReportItemList() = default;

TZentavoReportItem* TZentavoReportItemList::GetItem(int idx) const
{
    if (idx < 0 || idx >= Count())
        throw EListError(Format("List index out of bounds (%d)", {idx}));
    return fItems[size_t(idx)].Item.get();
}

const QString& TZentavoReportItemList::Keys(int idx) const
{
    if (idx < 0 || idx >= Count())
        throw EListError(Format("List index out of bounds (%d)", {idx}));
    return fItems[size_t(idx)].Key;
}

size_t TZentavoReportItemList::Find(const QString& Folded, bool& Found) const
{
    const auto it = std::lower_bound(fItems.begin(), fItems.end(), Folded,
                                     [](const Entry& e, const QString& k) { return e.Folded < k; });
    Found = it != fItems.end() && it->Folded == Folded;
    return size_t(it - fItems.begin());
}

int TZentavoReportItemList::IndexOf(const QString& Key) const
{
    bool found = false;
    const size_t at = Find(Key.toCaseFolded(), found);
    return found ? int(at) : -1;
}

TZentavoReportItem* TZentavoReportItemList::AddItem(const QString& Key, std::unique_ptr<TZentavoReportItem> Item)
{
    QString folded = Key.toCaseFolded();
    bool found = false;
    const size_t at = Find(folded, found);
    if (found)
        throw EListError(QStringLiteral("String list does not allow duplicates"));
    Item->fReport = this;
    TZentavoReportItem* p = Item.get();
    fItems.insert(fItems.begin() + qsizetype(at), Entry{Key, std::move(folded), std::move(Item)});
    return p;
}

TZentavoReportItem* TZentavoReportItemList::Lookup(const QString& Key, bool& Created)
{
    QString folded = Key.toCaseFolded();
    bool found = false;
    const size_t at = Find(folded, found);
    Created = !found;
    if (found)
        return fItems[at].Item.get();
    auto item = std::make_unique<TZentavoReportItem>(this);
    TZentavoReportItem* p = item.get();
    fItems.insert(fItems.begin() + qsizetype(at), Entry{Key, std::move(folded), std::move(item)});
    return p;
}

namespace {

bool HidesPrices(const TZentavoProject* Project)
{
    return Project && Project->CloudSettings() && Project->CloudSettings()->PriceOption() == poNone;
}

}  // namespace

void TZentavoReportItemList::AddActivity(const TZentavoActivity& Activity)
{
    if (Activity.Deleted())
        return;
    bool created = false;
    TZentavoReportItem* row = Lookup(ReportKey(Activity, fPeriodType, fKeyOptions), created);
    TZentavoProject* project = Activity.Project();
    const bool hidden = HidesPrices(project);
    if (created) {
        row->fProject = project;
        row->fProjectName = project ? project->Name() : QString();
        row->fTask = Activity.TaskName();
        row->fStatus = Activity.Status();
        row->fUser = Activity.UserName();
        row->fInvoiceNumber = Activity.InvoiceNumber();
        row->fVAT = -1;
        row->fPrice = hidden ? 0 : Activity.Price();
        row->fPeriod = Activity.GetPeriod(fPeriodType);
        row->fStartTime = Activity.StartTime();
        row->fEndTime = Activity.EndTime();
        row->fDuration = Activity.Duration();
        row->fTaskType = Activity.TaskType();
        return;
    }
    row->fDuration += Activity.Duration();
    row->fStartTime = std::min(row->fStartTime, Activity.StartTime());
    row->fEndTime = std::max(row->fEndTime, Activity.EndTime());
    if (Activity.TaskType() == ttFixPrice && !hidden)
        row->fPrice += Activity.Price();
}

void TZentavoReportItemList::AddActivities(const TZentavoActivityList& Activities)
{
    for (const TZentavoActivity* activity : Activities)
        AddActivity(*activity);
}

void TZentavoReportItemList::AddInvoiceActivity(const TZentavoInvoiceActivity& Activity, TZentavoInvoiceGrouping Grouping)
{
    bool created = false;
    TZentavoReportItem* row = Lookup(Activity.GetGroupingKey(Grouping), created);
    if (created) {
        row->fProject = Activity.Project();
        row->fProjectName = Activity.ProjectName();
        row->fTask = Activity.Task();
        row->fUser.clear();
        row->fPrice = Activity.OriginalPrice();
        row->fVAT = Activity.OriginalVAT();
        row->fTaskType = Activity.TaskType();
        row->fStartTime = Activity.StartTime();
        row->fEndTime = Activity.EndTime();
    } else if (Activity.TaskType() == ttFixPrice) {
        row->fPrice += Activity.OriginalPrice();
    }
    row->fDuration += Activity.Duration();
    row->fStartTime = std::min(row->fStartTime, Activity.StartTime());
    row->fEndTime = std::max(row->fEndTime, Activity.EndTime());
    ++row->fTotalItems;
}
