#include "model/ReportItems.h"

#include "model/CloudInterface.h"
#include "model/CloudSettings.h"
#include "model/Invoices.h"
#include "model/Projects.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
    // An entry belongs to the period its start falls in, as the report's groups count it: both
    // limits bound the start, to the millisecond the periods are cut at, so adjacent periods
    // share no entry and miss none (a night across the edge, a timer still running). A limit
    // before 1900 is a negative day count, and holds; so does 30/12/1899 (0).
    if (fHasStartTime || fHasEndTime) {
        const qint64 start = DateTimeToMilliSeconds(Activity.StartTime());
        if (fHasStartTime && start < DateTimeToMilliSeconds(fStartTime))
            return false;
        if (fHasEndTime && start > DateTimeToMilliSeconds(fEndTime))
            return false;
    }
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
void AppendBuffer(QString& Key, const char16_t* Begin, const char16_t* End)
{
    Key.append(reinterpret_cast<const QChar*>(Begin), End - Begin);
}
}  // namespace

void AppendPrice(QString& Key, double Price)
{
    // Zero has one text whatever its sign.
    char16_t text[MaxStoredFloatText + 1];
    const int n = FloatToStoredText(Price == 0 ? 0.0 : Price, text);
    text[n] = Separator.unicode();
    AppendBuffer(Key, text, text + n + 1);
}

void AppendPriceThousandths(QString& Key, double Price)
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
    out = WriteDecimalDigits(out, quint64(thousandths / 1000), 1);
    *out++ = u'.';
    out = WriteDecimalDigits(out, quint64(thousandths % 1000), 3);
    *out++ = Separator.unicode();
    AppendBuffer(Key, text, out);
}

void AppendInt(QString& Key, qint64 Value, int MinDigits)
{
    char16_t text[64];
    char16_t* out = text;
    if (Value < 0)
        *out++ = u'-';
    out = WriteDecimalDigits(out, Value < 0 ? quint64(0) - quint64(Value) : quint64(Value), MinDigits);
    *out++ = Separator.unicode();
    AppendBuffer(Key, text, out);
}

}  // namespace ReportKeys

namespace {

constexpr qint64 PeriodKeyOffset = 1000000000;

// A row spans its earliest start to its latest end, compared as moments: before 1900 a later
// time of day is a smaller stored number.
void WidenSpan(TDateTime& Start, TDateTime& End, TDateTime ActivityStart, TDateTime ActivityEnd)
{
    if (DateTimeBefore(ActivityStart, Start))
        Start = ActivityStart;
    if (DateTimeBefore(End, ActivityEnd))
        End = ActivityEnd;
}

// Appends the key to Key.
void BuildReportKey(QString& key, const TZentavoActivity& Activity, int Period, TZentavoKeyOptions KeyOptions)
{
    using namespace ReportKeys;
    const bool byInvoice = KeyOptions.Contains(koInvoiceNumber);
    if (byInvoice)
        AppendText(key, Activity.InvoiceNumber());
    // Offset and padded, so that keys sort in calendar order, days before 1900 too.
    AppendInt(key, qint64(Period) + PeriodKeyOffset, 10);
    AppendInt(key, Activity.Project() ? Activity.Project()->Index() : 0, 3);
    AppendText(key, Activity.TaskName());
    AppendText(key, Activity.Status());
    // The price as stored, every decimal: a row bills one price.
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
    // A row holds one price, so its amount is billed as an invoice line bills it: the exact value
    // of the price times the summed time (or of the summed fixed prices), rounded once.
    return TZentavoActivity::AmountOf(fTaskType, fDuration * 24, fPrice);
}

TZentavoReportItemList::TZentavoReportItemList(TZentavoPeriodType PeriodType, TZentavoKeyOptions KeyOptions)
    : fPeriodType(PeriodType), fKeyOptions(KeyOptions)
{
}

TZentavoReportItemList::~TZentavoReportItemList() = default;

namespace {

quint32 KeyHash(std::u16string_view Key)
{
    return quint32(qHash(QStringView(Key.data(), qsizetype(Key.size())), 0));
}

constexpr size_t KeyChunkSize = 1 << 16;

std::u16string_view View(const QString& Text)
{
    return {reinterpret_cast<const char16_t*>(Text.constData()), size_t(Text.size())};
}

}  // namespace

TZentavoReportItem* TZentavoReportItemList::GetItem(int idx) const
{
    if (idx < 0 || idx >= Count())
        throw EListError(Format("List index out of bounds (%d)", {idx}));
    EnsureSorted();
    return fItems[size_t(fOrder[size_t(idx)])].Item;
}

const QString& TZentavoReportItemList::Keys(int idx) const
{
    if (idx < 0 || idx >= Count())
        throw EListError(Format("List index out of bounds (%d)", {idx}));
    EnsureSorted();
    const int position = fOrder[size_t(idx)];
    auto known = fKeyTexts.find(position);
    if (known == fKeyTexts.end()) {
        const std::u16string_view key = FoldedKey(fItems[size_t(position)]);
        known = fKeyTexts.insert(position, QString(reinterpret_cast<const QChar*>(key.data()), qsizetype(key.size())));
    }
    return *known;
}

void TZentavoReportItemList::EnsureSorted() const
{
    if (fSorted)
        return;
    // Folded keys compare by UTF-16 code unit, as the strings did.
    fOrder.resize(fItems.size());
    for (size_t i = 0; i < fOrder.size(); ++i)
        fOrder[i] = int(i);
    std::sort(fOrder.begin(), fOrder.end(),
              [this](int a, int b) { return FoldedKey(fItems[size_t(a)]) < FoldedKey(fItems[size_t(b)]); });
    fRankOf.resize(fItems.size());
    for (size_t i = 0; i < fOrder.size(); ++i)
        fRankOf[size_t(fOrder[i])] = int(i);
    fSorted = true;
}

void TZentavoReportItemList::Clear()
{
    fItems.clear();
    fRowBlocks.clear();
    fOwned.clear();
    fKeyChunks.clear();
    fKeyChunkFree = 0;
    fKeyTexts.clear();
    fSlots.clear();
    fOrder.clear();
    fRankOf.clear();
    fSorted = true;
}

int TZentavoReportItemList::Find(std::u16string_view Folded, quint32 Hash) const
{
    if (fSlots.empty())
        return -1;
    const size_t mask = fSlots.size() - 1;
    for (size_t slot = Hash & mask;; slot = (slot + 1) & mask) {
        const int position = fSlots[slot] - 1;
        if (position < 0)
            return -1;
        const Entry& e = fItems[size_t(position)];
        if (e.Hash == Hash && FoldedKey(e) == Folded)
            return position;
    }
}

void TZentavoReportItemList::Rehash(size_t SlotCount)
{
    fSlots.assign(SlotCount, 0);
    const size_t mask = SlotCount - 1;
    for (size_t i = 0; i < fItems.size(); ++i) {
        size_t slot = fItems[i].Hash & mask;
        while (fSlots[slot] != 0)
            slot = (slot + 1) & mask;
        fSlots[slot] = int(i) + 1;
    }
}

int TZentavoReportItemList::IndexOf(const QString& Key) const
{
    const QString folded = Key.toCaseFolded();
    const int position = Find(View(folded), KeyHash(View(folded)));
    if (position < 0)
        return -1;
    EnsureSorted();
    return fRankOf[size_t(position)];
}

TZentavoReportItem* TZentavoReportItemList::AddItem(const QString& Key, std::unique_ptr<TZentavoReportItem> Item)
{
    const QString folded = Key.toCaseFolded();
    const quint32 hash = KeyHash(View(folded));
    if (Find(View(folded), hash) >= 0)
        throw EListError(QStringLiteral("String list does not allow duplicates"));
    Item->fReport = this;
    TZentavoReportItem* row = Item.get();
    fKeyTexts.insert(Append(View(folded), hash, row), Key);
    fOwned.push_back(std::move(Item));
    return row;
}

const char16_t* TZentavoReportItemList::StoreKey(std::u16string_view Folded)
{
    if (fKeyChunkFree < Folded.size()) {
        const size_t size = std::max(KeyChunkSize, Folded.size());
        fKeyChunks.push_back(std::make_unique_for_overwrite<char16_t[]>(size));
        fKeyNext = fKeyChunks.back().get();
        fKeyChunkFree = size;
    }
    char16_t* const key = fKeyNext;
    std::copy(Folded.begin(), Folded.end(), key);
    fKeyNext += Folded.size();
    fKeyChunkFree -= Folded.size();
    return key;
}

int TZentavoReportItemList::Append(std::u16string_view Folded, quint32 Hash, TZentavoReportItem* Item)
{
    if (fItems.size() >= size_t(std::numeric_limits<int>::max() / 2) || Folded.size() > std::numeric_limits<quint32>::max())
        throw EListError(QStringLiteral("Too many report rows"));
    const size_t position = fItems.size();
    // A row that sorts after the last keeps the order made so far.
    if (fSorted && !fOrder.empty() && !(FoldedKey(fItems[size_t(fOrder.back())]) < Folded))
        fSorted = false;
    fItems.push_back(Entry{Item, StoreKey(Folded), quint32(Folded.size()), Hash});
    if (fSorted) {
        fOrder.push_back(int(position));
        fRankOf.push_back(int(position));
    }
    // At most half the slots in use keeps the probes short.
    if (fItems.size() * 2 > fSlots.size()) {
        Rehash(std::max<size_t>(64, fSlots.size() * 2));
    } else {
        const size_t mask = fSlots.size() - 1;
        size_t slot = Hash & mask;
        while (fSlots[slot] != 0)
            slot = (slot + 1) & mask;
        fSlots[slot] = int(position) + 1;
    }
    return int(position);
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

TZentavoReportItem* TZentavoReportItemList::Lookup(std::u16string_view Key, bool& Created)
{
    // Built keys are folded already.
    const quint32 hash = KeyHash(Key);
    const int position = Find(Key, hash);
    Created = position < 0;
    if (!Created)
        return fItems[size_t(position)].Item;
    TZentavoReportItem* row = NewRow();
    Append(Key, hash, row);
    return row;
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
        const qint64 day = qint64(DateOf(Activity.StartTime()));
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
    TZentavoReportItem* row = Lookup(View(fKeyBuffer), created);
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
    WidenSpan(row->fStartTime, row->fEndTime, Activity.StartTime(), Activity.EndTime());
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
    const QString key = Activity.GetGroupingKey(Grouping);
    TZentavoReportItem* row = Lookup(View(key), created);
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
    WidenSpan(row->fStartTime, row->fEndTime, Activity.StartTime(), Activity.EndTime());
    ++row->fTotalItems;
}
