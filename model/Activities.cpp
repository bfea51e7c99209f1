/*
 * Implements a time-tracking entry tied to a project, along with the lists that hold such entries.
 * It covers start and end times (with a cached UTC offset and a clock-shift mark), duration in
 * whole seconds, money amounts rounded to cents, status and task rules, and the flags that decide
 * what a cloud project still has to send. Every setter that edits an entry ends in Changed, which
 * tells the project and posts a model change. Entries are read from tree-filer nodes either by
 * name or through one walk over the node's fields. They are written directly, or captured into a
 * thread-local deferred collector that writes them later; a spare collector can be sized on a
 * background thread. The owning list frees entries only after views and the root have been told,
 * and it merges entries from a filer node by ID.
 */
#include "model/Activities.h"

#include <mutex>

#include "model/ModelChange.h"

#include "model/CloudInterface.h"
#include "model/FilerHelpers.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/ClockChange.h"
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/MathUtil.h"
#include "platform/core/NumberText.h"
#include "platform/core/TextFile.h"
#include "storage/TreeFiler.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace {

// Price of a file entry without "Price".
constexpr double MissingPrice = -987654321;

// Statuses live on the root object, not the project; callers need a project whose root is set.
TZentavoStatusList* RootStatuses(const TZentavoProject* Project)
{
    return Project->Zentavo()->Statuses();
}

// Accepts a stored integer only inside [0, count): with count 3, a damaged value 5 or -1 gives the
// fallback instead of an out-of-range enum.
template <typename E>
E EnumFromFile(int value, int count, E fallback)
{
    return value >= 0 && value < count ? E(value) : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TZentavoActivity

TZentavoActivity::TZentavoActivity(TZentavoProject* aProject) : fProject(aProject)
{
    // Every other method dereferences fProject without a check, so a project is required here.
    if (!aProject)
        throw Exception(QStringLiteral("A project is required for an activity"));
}

TZentavoActivity::~TZentavoActivity()
{
    // Lets the root drop any reference it keeps to this entry; skipped when the project has no
    // root.
    if (TZentavo* root = fProject->Zentavo())
        root->ActivityGone(this);
}

void TZentavoActivity::Changed()
{
    fProject->ActivitiesChanged();
    NotifyModelChange(csActivity, caChanged, this, fProject);
}

void TZentavoActivity::SetdbID(int value)
{
    fdbID = value;
    Changed();
}

// The cached offset and the clock-shift mark were measured for the old start, so a different start
// discards them; the week cache is always cleared so Week recomputes.
void TZentavoActivity::SetStartTime(TDateTime value)
{
    if (value != fStartTime) {
        fStartOffset.reset();
        fClockShift = 0;
    }
    fStartTime = value;
    fWeek = 0;
    Changed();
}

// A timer running here ends at the current moment in the start's UTC offset, an entry running at
// another device ends at Now, and any other entry ends at its stored end.
TDateTime TZentavoActivity::EndTime() const
{
    switch (ActiveState()) {
    case asActive:
        return RunningEnd();
    case asRemote:
        return Now();
    default:
        return fEndTime;
    }
}

// Lazily caches the local UTC offset at the start time; SetStartTime and ReadValues reset it when
// the start changes.
int TZentavoActivity::StartOffset() const
{
    if (!fStartOffset)
        fStartOffset = LocalUtcOffsetAt(fStartTime);
    return *fStartOffset;
}

// Shift is the start's offset minus the current one, in seconds. Example: started at +3600, clocks
// since moved to +7200, so the shift is -3600 and the end is Now minus one hour, measuring the
// span on the start's clock.
TDateTime TZentavoActivity::RunningEnd() const
{
    const TDateTime now = Now();
    const int shift = StartOffset() - NowUtcOffset();
    return shift == 0 ? now : IncDateTime(now, double(shift) / SecsPerDay);
}

// A hand-edited end no longer matches the measured clock move, so the mark is cleared.
void TZentavoActivity::SetEndTime(TDateTime value)
{
    if (value != fEndTime)
        fClockShift = 0;
    fEndTime = value;
    Changed();
}

// For an end taken by the timer: the mark records what ClockMovedWithin reports for the span from
// the start to this end.
void TZentavoActivity::SetTimedEnd(TDateTime value)
{
    fEndTime = value;
    fClockShift = ClockMovedWithin(fStartTime, StartOffset(), value);
    Changed();
}

// A zero start or zero end means unset and yields 0, as does an end not after the start. Example:
// 5400 whole seconds give 5400 / 86400 = 0.0625 days.
TDateTime TZentavoActivity::Duration() const
{
    if (fStartTime == 0)
        return 0;
    const TDateTime end = EndTime();
    if (end == 0)
        return 0;
    // In the whole seconds the service keeps the times in: a synchronisation never changes what
    // an entry lasts or bills.
    const qint64 seconds = WholeSeconds(end) - WholeSeconds(fStartTime);
    return seconds > 0 ? double(seconds) / SecsPerDay : 0.0;
}

void TZentavoActivity::SetDuration(TDateTime value)
{
    // Goes through SetEndTime so a changed end also clears the clock-shift mark.
    SetEndTime(IncDateTime(fStartTime, value));
}

// Pending when the modified state is not msUnchanged, or when a live entry of a cloud project has
// no server id yet.
bool TZentavoActivity::ToBeSent() const
{
    if (fModified != msUnchanged)
        return true;
    return fdbID <= 0 && !fDeleted && fProject->Cloud();
}

// Picks the singular or plural sentence by Count, naming the earliest moment the cloud accepts.
QString BeforeCloudTimeText(int Count)
{
    const QString earliest = DateToStr(CloudEarliestMoment);
    return Count == 1 ? Format("1 entry lies before %s, which the cloud cannot hold; it is kept here", {earliest})
                      : Format("%d entries lie before %s, which the cloud cannot hold; they are kept here",
                               {Count, earliest});
}

// Deleted entries never count; EndTime is used so a running entry is judged by its current end.
bool TZentavoActivity::BeforeCloudTime() const
{
    return !fDeleted
           && (DateTimeBefore(fStartTime, CloudEarliestMoment) || DateTimeBefore(EndTime(), CloudEarliestMoment));
}

// Marks both entry and project; only the first pending change, while LastError is 0, sets it to 1
// with the pending note, so an existing error is left standing.
void TZentavoActivity::SetModified()
{
    fModified = msModified;
    fProject->SetIsModified(true);
    Changed();
    if (fProject->LastError() == 0) {
        fProject->SetLastError(1);
        fProject->SetLastSyncInfo(QStringLiteral("Changes are pending..."));
    }
}

// Unlike the other setters this posts the model change without Changed, so the project's
// ActivitiesChanged is not called.
void TZentavoActivity::SetDescription(const QString& value)
{
    // Line breaks as the data file reads them back, so that the length read back is the length kept.
    FDescription = StoredLineBreaks(value);
    TruncateText(FDescription, MaxActivityDescription);
    NotifyModelChange(csActivity, caChanged, this, fProject);
}

// An empty name falls back to the default task when there is one; a known name takes the task
// list's spelling and type; an unknown name stays as tidied and keeps the current type.
void TZentavoActivity::SetTaskName(const QString& value)
{
    // An entry names its task as users read names: " travel " is the task "Travel".
    fTaskName = TaskNames::Tidy(value);
    const TZentavoTaskList* tasks = fProject->Tasks();
    if (fTaskName.isEmpty()) {
        if (const TZentavoTask* task = tasks->DefaultTask()) {
            fTaskName = task->Name();
            fTaskType = task->TaskType();
        }
    }
    if (const TZentavoTask* task = tasks->GetByName(fTaskName)) {
        fTaskName = task->Name();
        fTaskType = task->TaskType();
    }
    Changed();
}

void TZentavoActivity::SetPrice(double value)
{
    fPrice = value;
    Changed();
}

void TZentavoActivity::SetTaskType(TZentavoTaskType value)
{
    fTaskType = value;
    Changed();
}

// 0 marks the cache as not computed; SetStartTime and ReadValues reset it.
int TZentavoActivity::Week() const
{
    if (fWeek == 0)
        fWeek = WeekOfTheYear(fStartTime);
    return fWeek;
}

// A closed status is refused while the entry runs here or remotely: returns false and leaves
// status and type unchanged.
bool TZentavoActivity::TrySetStatus(const QString& NewStatus)
{
    const TZentavoStatusType type = RootStatuses(fProject)->GetStatusType(NewStatus);
    if (type == ptsClosed && ActiveState() != asInactive)
        return false;
    fStatus = NewStatus;
    fStatusType = type;
    Changed();
    return true;
}

// Ignored when the type is unchanged or the entry is running; otherwise the status name becomes
// the default name for the new type.
void TZentavoActivity::SetStatusType(TZentavoStatusType value)
{
    if (value == fStatusType || ActiveState() != asInactive)
        return;
    fStatusType = value;
    fStatus = RootStatuses(fProject)->GetDefaultStatusName(value);
    Changed();
}

void TZentavoActivity::SetDeleted(bool value)
{
    // Only the flag; Delete decides whether an entry is flagged or freed.
    fDeleted = value;
    Changed();
}

// A timer running here wins; otherwise the server id is looked up among the project's remotely
// running entries, and an entry without a server id is never remote.
TZentavoActiveState TZentavoActivity::ActiveState() const
{
    const TZentavo* root = fProject->Zentavo();
    if (root && root->ActiveActivity() == this)
        return asActive;
    if (fdbID != 0) {
        const TIntegerList* remote = fProject->ActiveRemoteActivities();
        if (remote->Count() > 0 && remote->Contains(fdbID))
            return asRemote;
    }
    return asInactive;
}

double TZentavoActivity::Euro() const
{
    return AmountOf(fTaskType, DurationHours(), fPrice);
}

// Rounds a price to whole cents through an integer count of hundredths.
double PriceAmount(double Price)
{
    return double(DecimalHundredths(Price)) / 100;
}

// Hours become whole milliseconds, so the amount is price times milliseconds over 3,600,000 in
// hundredths; 1.5 h becomes 5,400,000.
double HoursAmount(double Price, double Hours)
{
    // One rounding of the exact product: the double product (16815.884999... for 285.015 h x 59)
    // rounds a half cent down about half the time.
    return double(DecimalFractionHundredths(Price, Round64(Hours * 3600000), 3600000)) / 100;
}

// Fixed price bills the price alone, as does a budget task with zero hours; otherwise hours times
// price. Example: budget, 0 h, price 250 gives 250.00; budget, 2 h, price 50 gives 100.00. NaN or
// infinite results pass through unrounded, and an unlisted task type gives 0.
double TZentavoActivity::AmountOf(TZentavoTaskType TaskType, double Hours, double Price)
{
    const bool priceOnly = TaskType == ttFixPrice || (TaskType == ttBudget && Hours == 0);
    const double raw = priceOnly ? Price : Hours * Price;
    if (!std::isfinite(raw))
        return raw;
    switch (TaskType) {
    case ttStandard:
    case ttFixPrice:
    case ttBudget:
        return priceOnly ? PriceAmount(Price) : HoursAmount(Price, Hours);
    }
    return 0;
}

double TZentavoActivity::DisplayEuro() const
{
    // With price option poNone amounts are hidden as 0; the stored price is untouched.
    return fProject->CloudSettings()->PriceOption() == poNone ? 0 : Euro();
}

double TZentavoActivity::DisplayPrice() const
{
    return fProject->CloudSettings()->PriceOption() == poNone ? 0 : fPrice;
}

void TZentavoActivity::SetDisplayPrice(double value)
{
    // Writes only under poPrice; under any other option the value is ignored.
    if (fProject->CloudSettings()->PriceOption() == poPrice)
        SetPrice(value);
}

double TZentavoActivity::GetVAT() const
{
    return fProject->Tasks()->GetVAT(fTaskName);
}

// Folds the eight bytes of the 64-bit ID, lowest first, into a 32-bit value starting at 5381, each
// step h ^ (h << 5) ^ byte.
quint32 TZentavoActivity::IDHash() const
{
    quint32 h = 5381;
    const quint64 id = quint64(fID);
    for (int i = 0; i < 8; ++i) {
        const quint32 b = quint32((id >> (8 * i)) & 0xFF);
        h = h ^ (h << 5) ^ b;
    }
    return h;
}

int TZentavoActivity::GetPeriod(TZentavoPeriodType PeriodType) const
{
    // The cached week number is passed only for week periods; other period types get 0.
    return GetPeriodNumber(PeriodType, PeriodType == ptWeek ? Week() : 0, fStartTime);
}

// Copies the entry's content but not its ID, server id, project or refused flag; the invoice
// number only on request.
void TZentavoActivity::CopyActivity(const TZentavoActivity& Source, bool IncludeInvoice)
{
    fStartTime = Source.fStartTime;
    fEndTime = Source.fEndTime;
    fStartOffset = Source.fStartOffset;
    fClockShift = Source.fClockShift;
    fModified = Source.fModified;
    FDescription = Source.FDescription;
    fTaskName = Source.fTaskName;
    fPrice = Source.fPrice;
    fWeek = Source.fWeek;
    fStatus = Source.fStatus;
    // The type belongs to the name: a closed status must not read as open.
    fStatusType = Source.fStatusType;
    fKey = Source.fKey;
    fTaskType = Source.fTaskType;
    fDeleted = Source.fDeleted;
    fUserName = Source.fUserName;
    if (IncludeInvoice)
        fInvoiceNumber = Source.fInvoiceNumber;
    Changed();
}

void TZentavoActivity::Delete()
{
    // A running entry must be stopped first, so this throws.
    if (ActiveState() == asActive)
        throw Exception(QStringLiteral("Destroying activity while active!"));
    // Outside the cloud nothing has to be sent: the entry is freed at once and this must not be
    // touched afterwards.
    if (!fProject->Cloud()) {
        fProject->Activities()->Remove(this);  // frees this object
        return;
    }
    if (fRefused && fdbID <= 0) {
        // The service refused it and never held it: it exists only here, nothing goes out.
        TZentavoProject* project = fProject;
        project->Activities()->Remove(this);  // frees this object
        project->RefusedEntriesDeleted();
        return;
    }
    // The entry stays as a deleted, modified record so the deletion is sent; a second call changes
    // nothing.
    if (!fDeleted) {
        SetDeleted(true);
        SetModified();
    }
}

namespace {

// One day in seconds: the largest clock shift accepted from a file.
constexpr int MaxClockShift = 86400;

// The names an activity node's values are stored under, in the order of ActivityFieldNames.
enum TActivityField {
    afID, afdbID, afModified, afIsModified, afStartTime, afEndTime, afDescription, afTaskName, afPrice, afExPrice,
    afTaskType, afFixPrice, afKey, afStatusType, afStatus, afDeleted, afUserName, afInvoiceNumber, afRunning, afClockShift,
    afCount
};

// Must list exactly afCount names in the enum's order, since fields are looked up by enum index.
QStringList ActivityFieldNames()
{
    return {QStringLiteral("ID"),        QStringLiteral("dbID"),        QStringLiteral("Modified"),
            QStringLiteral("IsModified"), QStringLiteral("StartTime"),  QStringLiteral("EndTime"),
            QStringLiteral("Description"), QStringLiteral("TaskName"),   QStringLiteral("Price"),
            QStringLiteral("ExPrice"),   QStringLiteral("TaskType"),    QStringLiteral("FixPrice"),
            QStringLiteral("Key"),       QStringLiteral("StatusType"),  QStringLiteral("Status"),
            QStringLiteral("Deleted"),   QStringLiteral("UserName"),    QStringLiteral("InvoiceNumber"),
            QStringLiteral("Running"),   QStringLiteral("ClockShift")};
}

const QStringList& ActivityFields()
{
    // Built once, on first use; C++ makes that initialisation thread-safe.
    static const QStringList names = ActivityFieldNames();
    return names;
}

// The values of an activity node looked up by name.
struct TNamedActivityValues
{
    // Each read searches the node by field name.
    TTreeFilerNode* Filer;
    const QString& Name(int Field) const { return ActivityFields().at(Field); }
    bool Exists(int Field) const { return Filer->NodeExists(Name(Field)); }
    QString String(int Field, const QString& Default) const { return Filer->ReadString(Name(Field), Default); }
    int Integer(int Field, int Default) const { return Filer->ReadInteger(Name(Field), Default); }
    double Double(int Field, double Default) const { return Filer->ReadDouble(Name(Field), Default); }
    bool Bool(int Field, bool Default) const { return Filer->ReadBool(Name(Field), Default); }
};

// The same values found in one walk over the node (TTreeFilerFields): every child bears one of
// the names exactly, so a name exists, ignoring case, exactly where its field was found.
struct TFoundActivityValues
{
    // One slot per field, indexed by TActivityField; null where the node had no such child.
    const TTreeFilerNode* const* Found;
    TTreeFilerFields& Fields;
    bool Exists(int Field) const { return Found[Field] != nullptr; }
    QString String(int Field, const QString& Default) const { return Fields.String(Field, Found[Field], Default); }
    // A found child holds the value itself, so it is read under an empty name.
    int Integer(int Field, int Default) const { return Found[Field] ? Found[Field]->ReadInteger(QString(), Default) : Default; }
    double Double(int Field, double Default) const
    {
        return Found[Field] ? Found[Field]->ReadDouble(QString(), Default) : Default;
    }
    bool Bool(int Field, bool Default) const { return Found[Field] ? Found[Field]->ReadBool(QString(), Default) : Default; }
};

}  // namespace

TTreeFilerFields TZentavoActivity::FilerFields()
{
    return TTreeFilerFields(ActivityFields());
}

void TZentavoActivity::ReadFromFiler(TTreeFilerNode* Filer)
{
    ReadValues(TNamedActivityValues{Filer});
}

// The one-walk path is used only when Fields holds exactly afCount names and Find succeeds;
// otherwise every value is looked up by name and Running is read separately.
void TZentavoActivity::ReadFromFiler(TTreeFilerNode* Filer, TTreeFilerFields& Fields, bool& Running)
{
    const TTreeFilerNode* found[afCount];
    if (Fields.Count() == afCount && Fields.Find(Filer, found)) {
        const TFoundActivityValues values{found, Fields};
        ReadValues(values);
        Running = values.Bool(afRunning, false);
    } else {
        ReadFromFiler(Filer);
        Running = ReadRunning(Filer);
    }
}

// Works with either value source. A missing value defaults to the entry's current field, so
// reading onto a copied entry keeps what the file leaves out.
template <typename Source>
void TZentavoActivity::ReadValues(const Source& From)
{
    // An empty ID gets a fresh one from the root; non-numeric text throws EConvertError.
    const QString idText = From.String(afID, QString());
    if (idText.isEmpty()) {
        fID = fProject->Zentavo()->GenerateID();
    } else if (!TryStrToInt64(idText, fID)) {
        throw EConvertError(QLatin1Char('\'') + idText + QStringLiteral("' is not a valid integer value"));
    }
    fdbID = From.Integer(afdbID, 0);
    // Modified is preferred; otherwise the boolean IsModified maps true to msModified; with
    // neither, the state is left as it is.
    if (From.Exists(afModified))
        fModified = EnumFromFile(From.Integer(afModified, 0), 3, msUnchanged);
    else if (From.Bool(afIsModified, false))
        fModified = msModified;
    const TDateTime start = From.Double(afStartTime, fStartTime);
    const TDateTime end = From.Double(afEndTime, fEndTime);
    // A different start invalidates the cached UTC offset.
    if (start != fStartTime)
        fStartOffset.reset();
    // Without its own value the mark stays only on the readings it was made for.
    int shift = start == fStartTime && end == fEndTime ? fClockShift : 0;
    if (From.Exists(afClockShift)) {
        // No zone moves its clock by more than a day; anything else is damage and marks nothing.
        shift = From.Integer(afClockShift, 0);
        if (std::abs(shift) > MaxClockShift)
            shift = 0;
    }
    fStartTime = start;
    fEndTime = end;
    fClockShift = shift;
    // Through the setters, so the description is truncated and the task name tidied and resolved,
    // setting the task type.
    SetDescription(From.String(afDescription, FDescription));
    SetTaskName(From.String(afTaskName, fTaskName));
    // The sentinel tells an absent price from a stored 0; an absent price takes the task's price.
    fPrice = From.Double(afPrice, MissingPrice);
    if (fPrice == MissingPrice)
        fPrice = fProject->Tasks()->GetPrice(fTaskName);
    // The price first: a missing name costs a search through every value of the activity.
    if (std::fabs(fPrice) < 1e-9 && From.Exists(afExPrice))
        fPrice = From.Double(afExPrice, 0);
    // TaskType is preferred; otherwise the boolean FixPrice selects fixed price; with neither, the
    // type from the task name stays.
    if (From.Exists(afTaskType))
        fTaskType = EnumFromFile(From.Integer(afTaskType, 0), 3, fTaskType);
    else if (From.Bool(afFixPrice, false))
        fTaskType = ttFixPrice;
    fKey = From.String(afKey, fKey);
    const TZentavoStatusList* statuses = RootStatuses(fProject);
    // With StatusType the name is read beside it; without it, Status holds the type as an integer
    // and the name becomes that type's default.
    if (From.Exists(afStatusType)) {
        fStatusType = EnumFromFile(From.Integer(afStatusType, 0), 2, ptsOpen);
        fStatus = From.String(afStatus, statuses->GetDefaultStatusName(fStatusType));
    } else {
        fStatusType = EnumFromFile(From.Integer(afStatus, 0), 2, ptsOpen);
        fStatus = statuses->GetDefaultStatusName(fStatusType);
    }
    // An empty name falls back to the type's default name.
    if (fStatus.isEmpty())
        fStatus = statuses->GetDefaultStatusName(fStatusType);
    fDeleted = From.Bool(afDeleted, fDeleted);
    fUserName = From.String(afUserName, fUserName);
    fInvoiceNumber = From.String(afInvoiceNumber, fInvoiceNumber);
    // The start may have changed, so the week is recomputed on demand.
    fWeek = 0;
    Changed();
}

bool TZentavoActivity::ReadRunning(TTreeFilerNode* Filer)
{
    return Filer->ReadBool(QStringLiteral("Running"), false);
}

// Truncates the description in place. EndTime gives a running entry its current end, and the clock
// shift is stored as 0 while running because that end is still moving.
TZentavoActivity::TStoredValues TZentavoActivity::StoredValues()
{
    TruncateText(FDescription, MaxActivityDescription);
    TStoredValues v;
    v.ID = fID;
    v.dbID = fdbID;
    v.Modified = int(fModified);
    v.StartTime = fStartTime;
    v.EndTime = EndTime();
    v.Description = FDescription;
    v.TaskName = fTaskName;
    v.Price = fPrice;
    v.TaskType = int(fTaskType);
    v.Key = fKey;
    v.StatusType = int(fStatusType);
    v.Status = fStatus;
    v.Deleted = fDeleted;
    v.UserName = fUserName;
    v.InvoiceNumber = fInvoiceNumber;
    v.Running = ActiveState() == asActive;
    v.ClockShift = v.Running ? 0 : fClockShift;
    return v;
}

void TZentavoActivity::WriteToFiler(TTreeFilerNode* Filer)
{
    WriteToFiler(StoredValues(), Filer);
}

// Running and ClockShift are written only when set, since a reader treats their absence as false
// and 0; IsModified, ExPrice and FixPrice are only read, never written.
void TZentavoActivity::WriteToFiler(const TStoredValues& v, TTreeFilerNode* Filer)
{
    TFilerWriter w(Filer, 16);
    w.String(QStringLiteral("ID"), IdentifierText(v.ID));
    w.Integer(QStringLiteral("dbID"), v.dbID);
    w.Integer(QStringLiteral("Modified"), v.Modified);
    w.Double(QStringLiteral("StartTime"), v.StartTime);
    w.Double(QStringLiteral("EndTime"), v.EndTime);
    w.String(QStringLiteral("Description"), v.Description);
    w.String(QStringLiteral("TaskName"), v.TaskName);
    w.Double(QStringLiteral("Price"), v.Price);
    w.Integer(QStringLiteral("TaskType"), v.TaskType);
    w.String(QStringLiteral("Key"), v.Key);
    w.Integer(QStringLiteral("StatusType"), v.StatusType);
    w.String(QStringLiteral("Status"), v.Status);
    w.Bool(QStringLiteral("Deleted"), v.Deleted);
    w.String(QStringLiteral("UserName"), v.UserName);
    w.String(QStringLiteral("InvoiceNumber"), v.InvoiceNumber);
    if (v.Running)
        w.Bool(QStringLiteral("Running"), true);
    if (v.ClockShift != 0)
        w.Integer(QStringLiteral("ClockShift"), v.ClockShift);
}

// ---------------------------------------------------------------------------------------------
// TZentavoDeferredActivities

namespace {
// The collector installed on this thread; while it is set, list writes are captured instead of
// written.
thread_local TZentavoDeferredActivities* tDeferredActivities = nullptr;
}

// Installs itself only when none is installed, so a nested collector stays inactive and captures
// nothing.
TZentavoDeferredActivities::TZentavoDeferredActivities()
{
    if (!tDeferredActivities) {
        tDeferredActivities = this;
        fInstalled = true;
    }
}

TZentavoDeferredActivities::~TZentavoDeferredActivities()
{
    Release();
}

TZentavoDeferredActivities* TZentavoDeferredActivities::Current()
{
    return tDeferredActivities;
}

// Uninstalls only when it is still the current collector on this thread.
void TZentavoDeferredActivities::Release()
{
    if (fInstalled && tDeferredActivities == this)
        tDeferredActivities = nullptr;
    fInstalled = false;
}

namespace {
// At most one spare collector, shared between threads under this mutex.
std::mutex gSpareMutex;
std::shared_ptr<TZentavoDeferredActivities> gSpare;
}

// Without a spare a new collector is made, whose constructor installs it; a taken spare is
// installed here only when this thread has no collector yet.
std::shared_ptr<TZentavoDeferredActivities> TZentavoDeferredActivities::TakeSpare()
{
    std::shared_ptr<TZentavoDeferredActivities> spare;
    {
        std::lock_guard<std::mutex> lock(gSpareMutex);
        spare = std::move(gSpare);
    }
    if (!spare)
        return std::make_shared<TZentavoDeferredActivities>();
    if (!tDeferredActivities) {
        tDeferredActivities = spare.get();
        spare->fInstalled = true;
    }
    return spare;
}

// Uninstalls and empties the collector; clear keeps the vectors' capacity for the next save. Any
// spare already kept is replaced and released.
void TZentavoDeferredActivities::KeepSpare(std::shared_ptr<TZentavoDeferredActivities> Spare)
{
    if (!Spare)
        return;
    Spare->Release();
    Spare->fLists.clear();
    Spare->fValues.clear();
    std::lock_guard<std::mutex> lock(gSpareMutex);
    gSpare = std::move(Spare);
}

// Runs on a new thread, so the collector it constructs installs itself in that thread's slot;
// Release undoes that. Resizing to capacity fills the reserved room with values before KeepSpare
// clears them again. If no thread can start, a default future is returned, which is not valid().
std::future<void> TZentavoDeferredActivities::PrepareSpare(size_t Count)
{
    try {
        return std::async(std::launch::async, [Count] {
            std::shared_ptr<TZentavoDeferredActivities> spare;
            {
                std::lock_guard<std::mutex> lock(gSpareMutex);
                spare = std::move(gSpare);
            }
            if (!spare)
                spare = std::make_shared<TZentavoDeferredActivities>();
            // It collects nothing on this thread.
            spare->Release();
            spare->Reserve(Count);
            spare->fValues.resize(spare->fValues.capacity());
            KeepSpare(std::move(spare));
        });
    } catch (const std::system_error&) {
        // No thread to spare: the first save takes fresh storage.
        return {};
    }
}

// Only grows, adding an eighth plus 64 as slack: 800 reserves 964.
void TZentavoDeferredActivities::Reserve(size_t Count)
{
    if (Count > fValues.capacity())
        fValues.reserve(Count + Count / 8 + 64);
}

// Takes the values now, so later edits do not change what gets written; the node pointer must stay
// alive until WriteAll.
void TZentavoDeferredActivities::Add(TTreeFilerNode* Filer, const std::vector<TZentavoActivity*>& Items)
{
    fLists.push_back(TList{Filer, Items.size()});
    for (TZentavoActivity* a : Items)
        fValues.push_back(a->StoredValues());
}

// Values lie one list after another in Add order, and at is the offset of the current list's first
// value: lists of 3 and 2 use values 0..2, then 3..4.
void TZentavoDeferredActivities::WriteAll()
{
    size_t at = 0;
    for (const TList& list : fLists) {
        list.Filer->ReserveNodes(list.Filer->NodeCount() + int(list.Count));
        for (size_t i = 0; i < list.Count; ++i)
            TZentavoActivity::WriteToFiler(fValues[at + i], list.Filer->AddUnChecked(QStringLiteral("Activity"), int(i)));
        at += list.Count;
    }
    fLists.clear();
    // The texts go, the room stays for the next save.
    fValues.clear();
}

// ---------------------------------------------------------------------------------------------
// TZentavoActivityList

TZentavoActivity* TZentavoActivityList::Items(int index) const
{
    // Throws EListError for an index outside [0, Count).
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return fItems[size_t(index)];
}

// Searches from the end, so recently added entries are found fast; -1 when absent.
int TZentavoActivityList::IndexOf(const TZentavoActivity* item) const
{
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[size_t(i)] == item)
            return i;
    return -1;
}

void TZentavoActivityList::Add(TZentavoActivity* item)
{
    // An owning list must get its entries through AddActivity so they are owned and announced.
    if (OwnsObjects())
        throw EAssertionFailed(QStringLiteral("An owning activity list takes activities through AddActivity"));
    fItems.push_back(item);
}

void TZentavoActivityList::Delete(int index)
{
    // Called for its bounds check only; the entry is not freed.
    Items(index);
    fItems.erase(fItems.begin() + index);
}

int TZentavoActivityList::Remove(const TZentavoActivity* item)
{
    const int index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

void TZentavoActivityList::Clear()
{
    fItems.clear();
}

// Empty sets mean open and closed entries of standard and fixed-price tasks, so budget tasks count
// only when asked for. Duration is added only for standard and budget tasks; fixed-price entries
// add money only.
void TZentavoActivityList::Compute(double& TotalHours, double& TotalEuro, TZentavoPeriodType PeriodType, int Period,
                                   TZentavoStatusTypes StatusTypes, TZentavoTaskTypes TaskTypes) const
{
    TotalHours = 0;
    TotalEuro = 0;
    if (StatusTypes.IsEmpty())
        StatusTypes = {ptsOpen, ptsClosed};
    if (TaskTypes.IsEmpty())
        TaskTypes = {ttStandard, ttFixPrice};
    for (const TZentavoActivity* a : fItems) {
        if (a->Deleted() || !StatusTypes.Contains(a->StatusType()) || !TaskTypes.Contains(a->TaskType()))
            continue;
        if (a->GetPeriod(PeriodType) != Period)
            continue;
        if (a->TaskType() == ttStandard || a->TaskType() == ttBudget)
            TotalHours += a->Duration();
        TotalEuro += a->Euro();
    }
}

// Scans from the end for the latest-starting open standard entry of the cloud user or of no user.
// It stops after 30 entries once one is found, and after 150 in any case, so older entries may be
// missed.
TZentavoActivity* TZentavoActivityList::LastActive() const
{
    const QString& userName = CloudUserName();
    TZentavoActivity* kept = nullptr;
    int examined = 0;
    for (int i = Count() - 1; i >= 0; --i) {
        TZentavoActivity* a = fItems[size_t(i)];
        ++examined;
        if (!a->Deleted() && a->StatusType() == ptsOpen && a->TaskType() == ttStandard
            && (a->UserName().isEmpty() || a->UserName() == userName)) {
            if (!kept || DateTimeBefore(kept->StartTime(), a->StartTime()))
                kept = a;
        }
        if ((kept && examined > 30) || examined > 150)
            break;
    }
    return kept;
}

void TZentavoActivityList::Sort()
{
    // std::sort is not stable: entries with equal starts may swap.
    std::sort(fItems.begin(), fItems.end(),
              [](const TZentavoActivity* a, const TZentavoActivity* b) { return DateTimeBefore(a->StartTime(), b->StartTime()); });
}

// While a collector is installed on this thread, the entries are captured for a later WriteAll
// instead of being written now.
void TZentavoActivityList::WriteToFiler(TTreeFilerNode* Filer) const
{
    if (TZentavoDeferredActivities* deferred = TZentavoDeferredActivities::Current()) {
        deferred->Add(Filer, fItems);
        return;
    }
    // Each entry becomes a child named "Activity" with its index.
    Filer->ReserveNodes(Filer->NodeCount() + Count());
    for (int i = 0; i < Count(); ++i)
        fItems[size_t(i)]->WriteToFiler(Filer->AddUnChecked(QStringLiteral("Activity"), i));
}

// ---------------------------------------------------------------------------------------------
// TZentavoActivityListOwner

TZentavoActivityListOwner::~TZentavoActivityListOwner()
{
    // The activities forget the root's references to them as they go.
    std::vector<TZentavoActivity*> items;
    // fItems is emptied before freeing, so code run from an entry's destructor never finds freed
    // entries in this list.
    items.swap(fItems);
    for (TZentavoActivity* a : items)
        delete a;
}

// A new entry starts with the default open status. Readers pass false because the file supplies
// the ID, or ReadValues generates one.
TZentavoActivity* TZentavoActivityListOwner::Add(bool GenerateID)
{
    if (!fProject)
        throw EAssertionFailed(QStringLiteral("Add can only be used when project is assigned"));
    auto activity = std::make_unique<TZentavoActivity>(fProject);
    activity->TrySetStatus(RootStatuses(fProject)->GetDefaultStatusName(ptsOpen));
    if (GenerateID)
        activity->SetID(fProject->Zentavo()->GenerateID());
    return AddActivity(std::move(activity));
}

TZentavoActivity* TZentavoActivityListOwner::AddActivity(std::unique_ptr<TZentavoActivity> item)
{
    // Throws for an entry of another project; the unique_ptr then frees it.
    if (item->Project() != fProject)
        throw EAssertionFailed(QStringLiteral("The activity belongs to another project"));
    fItems.push_back(item.release());
    fProject->ActivitiesChanged();
    NotifyModelChange(csActivity, caAdded, fItems.back(), fProject);
    return fItems.back();
}

// -1 means no value. DefaultDuration is in minutes, so 60 gives 60 / 1440 ≈ 0.0417 days. Without a
// start, the entry ends now and starts one default duration earlier.
TZentavoActivity* TZentavoActivityListOwner::InsertActivity(const QString& Title, TDateTime StartTime, TDateTime Duration)
{
    TZentavoActivity* a = Add(true);
    const TDateTime defaultDuration = fProject->Zentavo()->DefaultDuration() / 1440.0;
    if (StartTime == -1) {
        a->SetStartTime(IncDateTime(Now(), -defaultDuration));
        a->SetEndTime(IncDateTime(a->StartTime(), defaultDuration));
    } else {
        a->SetStartTime(StartTime);
        a->SetEndTime(IncDateTime(StartTime, Duration == -1 ? defaultDuration : Duration));
    }
    a->SetDescription(Title);
    // After the times are set, the project's FindPrice is applied to the entry before it is marked
    // modified.
    fProject->FindPrice(QString(), a, true, false);
    a->SetModified();
    return a;
}

void TZentavoActivityListOwner::Notify(TZentavoActivity* item)
{
    // Views let go of the activity before it can be freed.
    NotifyModelChange(csActivity, caRemoving, item, fProject);
    if (TZentavo* root = fProject->Zentavo()) {
        // A running activity is stopped before it goes, so its time is not lost silently.
        if (root->ActiveActivity() == item)
            root->SetActiveActivity(nullptr);
        if (root->SleepActivity() == item)
            root->SetSleepActivity(nullptr);
    }
    fProject->ActivitiesChanged();
}

// Notifies first, then removes and frees the entry.
void TZentavoActivityListOwner::Delete(int index)
{
    TZentavoActivity* item = Items(index);
    Notify(item);
    // Notify may run change handlers that edit the list: look the item up again.
    const int at = IndexOf(item);
    if (at >= 0)
        fItems.erase(fItems.begin() + at);
    delete item;
}

void TZentavoActivityListOwner::Clear()
{
    FreeWhere([](const TZentavoActivity*) { return true; }, nullptr);
}

// Returns null when the entry is not in this list; otherwise the caller takes ownership after
// views and the root were told.
std::unique_ptr<TZentavoActivity> TZentavoActivityListOwner::Extract(const TZentavoActivity* item)
{
    if (IndexOf(item) < 0)
        return nullptr;
    TZentavoActivity* a = const_cast<TZentavoActivity*>(item);
    Notify(a);
    const int at = IndexOf(item);
    if (at >= 0)
        fItems.erase(fItems.begin() + at);
    return std::unique_ptr<TZentavoActivity>(a);
}

// Collects first, notifies every leaving entry, then removes by pointer through a sorted copy and
// binary search, and frees last. More than one leaving entry is announced first as caReplacing.
// AlsoFrom is a non-owning list cleared of the same pointers.
void TZentavoActivityListOwner::FreeWhere(const std::function<bool(const TZentavoActivity*)>& Condition,
                                          TZentavoActivityList* AlsoFrom)
{
    std::vector<TZentavoActivity*> leaving;
    for (TZentavoActivity* a : fItems)
        if (Condition(a))
            leaving.push_back(a);
    if (leaving.empty())
        return;
    if (leaving.size() > 1)
        NotifyModelChange(csActivity, caReplacing, nullptr, fProject);
    for (TZentavoActivity* a : leaving)
        Notify(a);
    const std::vector<TZentavoActivity*> sorted = [&] {
        auto v = leaving;
        std::sort(v.begin(), v.end());
        return v;
    }();
    auto gone = [&](const TZentavoActivity* a) { return std::binary_search(sorted.begin(), sorted.end(), a); };
    fItems.erase(std::remove_if(fItems.begin(), fItems.end(), gone), fItems.end());
    if (AlsoFrom)
        AlsoFrom->RemoveWhere(gone);
    for (TZentavoActivity* a : leaving)
        delete a;
}

void TZentavoActivityList::RemoveWhere(const std::function<bool(const TZentavoActivity*)>& Condition)
{
    fItems.erase(std::remove_if(fItems.begin(), fItems.end(), Condition), fItems.end());
}

void TZentavoActivityListOwner::Purge()
{
    FreeWhere([](const TZentavoActivity* a) { return a->Deleted(); }, nullptr);
}

void TZentavoActivityListOwner::Purge(TZentavoActivityList* List)
{
    FreeWhere([](const TZentavoActivity* a) { return a->Deleted(); }, List);
}

// Keeps only msModified entries; every other state is freed.
void TZentavoActivityListOwner::ClearUnmodified()
{
    FreeWhere([](const TZentavoActivity* a) { return a->Modified() != msModified; }, nullptr);
}

// Entries with unsent edits are never dropped; deleted entries without unsent edits always are.
void TZentavoActivityListOwner::ClearForServiceCopy(const std::function<bool(qint64)>& Answered)
{
    FreeWhere(
        [&](const TZentavoActivity* a) {
            if (a->Modified() == msModified)
                return false;
            if (a->Deleted())
                return true;
            // A timer running here stays the same entry: it takes the service's copy in place.
            if (Answered(a->ID()))
                return a->ActiveState() != asActive;
            // Not in the answer: gone at the service only when the service had it unchanged.
            return a->Modified() == msUnchanged && a->dbID() > 0;
        },
        nullptr);
}

// Clears the list, then turns each child node into an entry; one stored as running is handed back
// to the root as the running timer.
void TZentavoActivityListOwner::ReadFromFiler(TTreeFilerNode* Filer)
{
    Clear();
    TZentavo* root = fProject->Zentavo();
    TTreeFilerFields fields = TZentavoActivity::FilerFields();
    for (int i = 0; i < Filer->NodeCount(); ++i) {
        TTreeFilerNode* node = Filer->NodeByIndex(i);
        TZentavoActivity* a = Add(false);
        bool running = false;
        a->ReadFromFiler(node, fields, running);
        if (running)
            root->RestoreRunningActivity(a);
    }
}

// Merges entries by ID. Duplicate IDs in the list leave the later one in the index, since insert
// replaces.
void TZentavoActivityListOwner::SyncFromFiler(TTreeFilerNode* Filer)
{
    QHash<qint64, TZentavoActivity*> index;
    index.reserve(Count());
    for (TZentavoActivity* a : fItems)
        index.insert(a->ID(), a);

    // The "Activity[i]" children in index order; other children are not part of the exchange.
    static const QRegularExpression pattern(QStringLiteral("^Activity\\[(\\d{1,9})\\]$"));
    std::vector<std::pair<int, TTreeFilerNode*>> nodes;
    for (int i = 0; i < Filer->NodeCount(); ++i) {
        TTreeFilerNode* node = Filer->NodeByIndex(i);
        const QRegularExpressionMatch m = pattern.match(node->Name());
        if (m.hasMatch())
            nodes.emplace_back(m.captured(1).toInt(), node);
    }
    // A stable sort keeps file order for children that share an index.
    std::stable_sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    for (const auto& [unused, node] : nodes) {
        auto imported = std::make_unique<TZentavoActivity>(fProject);
        // An entry that names an activity of ours starts from it: a field the entry lacks
        // keeps the value it has here.
        qint64 id = 0;
        if (TryStrToInt64(node->ReadString(QStringLiteral("ID"), QString()), id))
            if (const TZentavoActivity* known = index.value(id))
                imported->CopyActivity(*known, true);
        // With no ID in the node, ReadValues generates one, so the entry is added as new.
        imported->ReadFromFiler(node);
        // A shared project sends what changed here; a server id of the file names a record of
        // another origin, so a new entry gets none.
        if (TZentavoActivity* existing = index.value(imported->ID())) {
            existing->Assign(*imported);
            if (fProject->Cloud())
                existing->SetModified();
        } else {
            imported->SetdbID(0);
            TZentavoActivity* a = AddActivity(std::move(imported));
            index.insert(a->ID(), a);
            if (fProject->Cloud())
                a->SetModified();
        }
    }
}
