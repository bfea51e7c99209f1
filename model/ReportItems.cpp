#include "model/ReportItems.h"

#include "model/CloudInterface.h"
#include "model/CloudSettings.h"
#include "model/Invoices.h"
#include "model/Projects.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include <algorithm>
#include <cmath>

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
    // Keys compare without regard to case: fold here, ASCII inline.
    bool ascii = true;
    for (QChar ch : Text)
        ascii = ascii && ch.unicode() < 0x80;
    const QString folded = ascii ? QString() : Text.toCaseFolded();
    const QString& source = ascii ? Text : folded;
    // Written in place: at most two characters per source character and the separator.
    const qsizetype start = Key.size();
    Key.resize(start + 2 * source.size() + 1);
    char16_t* out = reinterpret_cast<char16_t*>(Key.data()) + start;
    char16_t* const first = out;
    for (QChar ch : source) {
        char16_t u = ch.unicode();
        if (u >= 'A' && u <= 'Z')
            u = char16_t(u + ('a' - 'A'));
        else if (ch == Separator || ch == Escape)
            *out++ = Escape.unicode();
        *out++ = u;
    }
    *out++ = Separator.unicode();
    Key.resize(start + (out - first));
}

namespace {
// Writes the decimal digits of Value, zero-padded to MinDigits, at Out; returns the end.
char16_t* WriteDigits(char16_t* Out, quint64 Value, int MinDigits)
{
    char16_t digits[24];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + Value % 10);
        Value /= 10;
    } while (Value != 0);
    for (int i = n; i < std::min(MinDigits, 24); ++i)
        *Out++ = u'0';
    while (n > 0)
        *Out++ = digits[--n];
    return Out;
}

void AppendBuffer(QString& Key, const char16_t* Begin, const char16_t* End)
{
    Key.append(reinterpret_cast<const QChar*>(Begin), End - Begin);
}
}  // namespace

void AppendPrice(QString& Key, double Price)
{
    // Thousandths as an integer; beyond that range (or not a number) the general text.
    const double scaled = std::round(Price * 1000);
    if (!(std::fabs(scaled) < 1e15)) {
        Key += QString::number(Price, 'f', 3);
        Key += Separator;
        return;
    }
    char16_t text[64];
    char16_t* out = text;
    qint64 thousandths = qint64(scaled);
    if (thousandths < 0) {
        *out++ = u'-';
        thousandths = -thousandths;
    }
    out = WriteDigits(out, quint64(thousandths / 1000), 1);
    *out++ = u'.';
    out = WriteDigits(out, quint64(thousandths % 1000), 3);
    *out++ = Separator.unicode();
    AppendBuffer(Key, text, out);
}

void AppendInt(QString& Key, qint64 Value, int MinDigits)
{
    char16_t text[64];
    char16_t* out = text;
    if (Value < 0)
        *out++ = u'-';
    out = WriteDigits(out, Value < 0 ? quint64(0) - quint64(Value) : quint64(Value), MinDigits);
    *out++ = Separator.unicode();
    AppendBuffer(Key, text, out);
}

}  // namespace ReportKeys

namespace {

// Appends the key to Key.
void BuildReportKey(QString& key, const TZentavoActivity& Activity, int Period, TZentavoKeyOptions KeyOptions)
{
    using namespace ReportKeys;
    const bool byInvoice = KeyOptions.Contains(koInvoiceNumber);
    if (byInvoice)
        AppendText(key, Activity.InvoiceNumber());
    AppendInt(key, Period);
    AppendInt(key, Activity.Project() ? Activity.Project()->Index() : 0, 3);
    AppendText(key, Activity.TaskName());
    AppendText(key, Activity.Status());
    AppendPrice(key, Activity.Price());
    AppendInt(key, int(Activity.TaskType()));
    if (!byInvoice && KeyOptions.Contains(koUser))
        AppendText(key, Activity.UserName());
}

QString BuildReportKey(const TZentavoActivity& Activity, int Period, TZentavoKeyOptions KeyOptions)
{
    QString key;
    key.reserve(64);
    BuildReportKey(key, Activity, Period, KeyOptions);
    return key;
}

}  // namespace

QString ReportKey(const TZentavoActivity& Activity, TZentavoPeriodType PeriodType, TZentavoKeyOptions KeyOptions)
{
    return BuildReportKey(Activity, Activity.GetPeriod(PeriodType), KeyOptions);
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
    EnsureSorted();
    return fItems[size_t(idx)].Item;
}

const QString& TZentavoReportItemList::Keys(int idx) const
{
    if (idx < 0 || idx >= Count())
        throw EListError(Format("List index out of bounds (%d)", {idx}));
    EnsureSorted();
    return fItems[size_t(idx)].Key;
}

void TZentavoReportItemList::EnsureSorted() const
{
    if (fSorted)
        return;
    std::sort(fItems.begin(), fItems.end(), [](const Entry& a, const Entry& b) { return a.Folded < b.Folded; });
    for (int i = 0; i < Count(); ++i)
        fPositions[fItems[size_t(i)].Folded] = i;
    fSorted = true;
}

void TZentavoReportItemList::Clear()
{
    fItems.clear();
    fRowBlocks.clear();
    fPositions.clear();
    fSorted = true;
}

int TZentavoReportItemList::IndexOf(const QString& Key) const
{
    EnsureSorted();
    return fPositions.value(Key.toCaseFolded(), -1);
}

TZentavoReportItem* TZentavoReportItemList::AddItem(const QString& Key, std::unique_ptr<TZentavoReportItem> Item)
{
    QString folded = Key.toCaseFolded();
    if (fPositions.contains(folded))
        throw EListError(QStringLiteral("String list does not allow duplicates"));
    Item->fReport = this;
    TZentavoReportItem* row = Item.get();
    return Append(Key, std::move(folded), row, std::move(Item));
}

TZentavoReportItem* TZentavoReportItemList::Append(const QString& Key, QString Folded, TZentavoReportItem* Item,
                                                   std::unique_ptr<TZentavoReportItem> Owned)
{
    if (!fItems.empty() && !(fItems.back().Folded < Folded))
        fSorted = false;
    fPositions.insert(Folded, Count());
    fItems.push_back(Entry{Key, std::move(Folded), Item, std::move(Owned)});
    return Item;
}

TZentavoReportItem* TZentavoReportItemList::NewRow()
{
    // Blocks never grow past their reserve, so rows keep their addresses.
    if (fRowBlocks.empty() || fRowBlocks.back().size() == fRowBlocks.back().capacity()) {
        const size_t size = fRowBlocks.empty() ? 16 : std::min<size_t>(fRowBlocks.back().capacity() * 2, 4096);
        fRowBlocks.emplace_back();
        fRowBlocks.back().reserve(size);
    }
    return &fRowBlocks.back().emplace_back(this);
}

TZentavoReportItem* TZentavoReportItemList::Lookup(const QString& Key, bool& Created)
{
    // Built keys are folded already.
    const auto it = fPositions.constFind(Key);
    Created = it == fPositions.constEnd();
    if (!Created)
        return fItems[size_t(*it)].Item;
    // A stored key holds no spare capacity (large reports keep tens of thousands of them) and
    // never shares the caller's buffer.
    const QString stored(Key.constData(), Key.size());
    return Append(stored, stored, NewRow(), nullptr);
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
    // The period depends on the day alone; the calendar arithmetic runs once per day.
    int period = 0;
    if (fPeriodType != ptpNone) {
        const qint64 day = qint64(std::floor(Activity.StartTime()));
        const auto known = fPeriodByDay.constFind(day);
        if (known != fPeriodByDay.constEnd()) {
            period = *known;
        } else {
            period = Activity.GetPeriod(fPeriodType);
            fPeriodByDay.insert(day, period);
        }
    }
    bool created = false;
    // Resizing keeps the buffer's capacity while no row shares it.
    fKeyBuffer.resize(0);
    fKeyBuffer.reserve(64);
    BuildReportKey(fKeyBuffer, Activity, period, fKeyOptions);
    TZentavoReportItem* row = Lookup(fKeyBuffer, created);
    TZentavoProject* project = Activity.Project();
    // The cloud settings are text: read them once per run of activities of one project.
    if (project != fPriceProject) {
        fPriceProject = project;
        fPricesHidden = HidesPrices(project);
    }
    const bool hidden = fPricesHidden;
    if (created) {
        row->fProject = project;
        row->fProjectName = project ? project->Name() : QString();
        row->fTask = Activity.TaskName();
        row->fStatus = Activity.Status();
        row->fUser = Activity.UserName();
        row->fInvoiceNumber = Activity.InvoiceNumber();
        row->fVAT = -1;
        row->fPrice = hidden ? 0 : Activity.Price();
        row->fPeriod = period;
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
