/*
 * Holds the project model, activity index and project lists. A project owns its activity list, its
 * own tasks and its cloud settings. It works out the user's rights from its cloud options and
 * times work through the owner's single active activity. It finds prices from tasks or earlier
 * entries, caches period totals and parses flags from its description. Changes that views show are
 * announced through NotifyModelChange, with the project as both object and project. The project
 * list owns its projects; a project that leaves it goes through ProjectLeaving, which notifies
 * views and clears the owner's references to it before the project is freed.
 */
#include "model/Projects.h"
#include "model/ModelChange.h"

#include "controls/paint/LoadFileImage.h"
#include "model/Clients.h"
#include "model/CloudInterface.h"
#include "model/Zentavo.h"
#include "model/ZentavoHelpers.h"
#include "platform/core/ClockChange.h"
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"

#include <QFileInfo>
#include <QPainter>
#include <QSet>

#include <algorithm>

// Cycled through by NextProjectColor.
const TColor ProjectColors[ProjectColorCount] = {
    0x0008DB, 0xAB15D6, 0xE723BB, 0xC21D6C, 0xF34F22, 0xCDB41F, 0x6AE86B, 0x0CEFEA, 0x2B89FA,
    0xD615AB, 0xBB23E7, 0x6C1DC2, 0x224FF3, 0x1FB4CD, 0x6BE86A, 0xEAEF0C, 0xFA892B,
};

namespace {

// Cached totals kept per project; a handful of period and filter combinations are in use.
constexpr size_t MaxTotalsCacheEntries = 8;

struct TFlagIcon
{
    const char* Name;
    char32_t Glyph;
};

// Flag names are compared lower case, as ParseProjectFlag passes them.
constexpr TFlagIcon FlagIcons[] = {
    {"coffee", 0xF0F4}, {"bed", 0xF236},      {"bell", 0xF0F3},  {"bookmark", 0xF02E}, {"box", 0xF466},
    {"calendar", 0xF133}, {"star", 0xF005},   {"money", 0xF0D6}, {"horn", 0xF0A1},     {"handshake", 0xF2B5},
    {"key", 0xF084},    {"shop", 0xF07A},     {"like", 0xF164},
};

// The flag colour of a description line: a colour name, else a hexadecimal red-green-blue number.
TColor FlagColor(const QString& Part)
{
    TColor color = clNone;
    // A colour name comes first: "red" is looked up as "clred".
    if (IdentToColor(QStringLiteral("cl") + Part, color))
        return color;
    qint64 value = 0;
    // An empty part, a part that does not parse, or a value below 0 or above 0xFFFFFFFF gives
    // clNone.
    if (Part.isEmpty() || !TryStrToInt64(QStringLiteral("$") + Part, value) || value < 0 || value > 0xFFFFFFFFLL)
        return clNone;
    const quint32 rgb = quint32(value);
    // The lowest and third bytes swap, while the second and top bytes stay. Example: FF8000
    // becomes 0x0080FF.
    return (rgb & 0xFF00FF00u) | ((rgb & 0xFF) << 16) | ((rgb >> 16) & 0xFF);
}

char32_t FlagGlyph(const QString& Name)
{
    for (const TFlagIcon& icon : FlagIcons)
        if (Name == QLatin1String(icon.Name))
            return icon.Glyph;
    qint64 value = 0;
    // Otherwise a hexadecimal code point below 0x10000 is used. Example: "f0f4" is read as
    // "$F0F4". An unknown name gives DefaultFlagGlyph.
    if (!Name.isEmpty() && TryStrToInt64(QStringLiteral("$") + Name.toUpper(), value) && value >= 0 && value < 0x10000)
        return char32_t(value);
    return DefaultFlagGlyph;
}

// Average colour of a picture drawn on white, each pixel weighed by its coverage.
TColor AverageColor(const QImage& Picture)
{
    // The sampled area is fixed at 32×32, the size LoadImage makes fImage; anything beyond it is
    // ignored.
    QImage canvas(32, 32, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, Picture);
    }
    const QImage source = Picture.convertToFormat(QImage::Format_ARGB32);
    quint64 r = 0, g = 0, b = 0, weights = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb c = canvas.pixel(x, y);
            // The colour comes from the picture drawn over white, and the weight from the
            // picture's own alpha. A half-transparent pixel therefore counts half, with its colour
            // already blended toward white.
            const int w = x < source.width() && y < source.height() ? qAlpha(source.pixel(x, y)) : 0;
            r += quint64(qRed(c)) * w;
            g += quint64(qGreen(c)) * w;
            b += quint64(qBlue(c)) * w;
            weights += quint64(w);
        }
    }
    // A fully transparent picture gives white.
    if (weights == 0)
        return RGB(255, 255, 255);
    return RGB(int(r / weights), int(g / weights), int(b / weights));
}

}  // namespace

std::unique_ptr<TProjectFlag> ParseProjectFlag(const QString& Line)
{
    // mid(1) drops the leading '!'. Example: "!red;coffee;Call back" gives a red colour, the
    // coffee glyph and the text "Call back". With one ';', as in "!red;Call", the part before it
    // is the colour and the glyph stays the default. Without any ';', the whole rest is the text.
    QString rest = Line.mid(1).trimmed();
    TColor color = clNone;
    int sep = rest.indexOf(QLatin1Char(';'));
    if (sep >= 0) {
        color = FlagColor(rest.left(sep));
        rest = rest.mid(sep + 1);
    }
    char32_t glyph = DefaultFlagGlyph;
    sep = rest.indexOf(QLatin1Char(';'));
    if (sep >= 0) {
        glyph = FlagGlyph(rest.left(sep).trimmed().toLower());
        rest = rest.mid(sep + 1);
    }
    return std::make_unique<TProjectFlag>(glyph, color, rest);
}

// ---------------------------------------------------------------------------------------------
// TZentavoActivityIndex

void TZentavoActivityIndex::Add(const QString& Key, TZentavoActivity* Activity)
{
    // Items stay sorted by key, which is compared case-sensitively. A duplicate key throws, and
    // the index is left unchanged.
    auto at = std::lower_bound(fItems.begin(), fItems.end(), Key,
                               [](const auto& item, const QString& key) { return item.first < key; });
    if (at != fItems.end() && at->first == Key)
        throw EListError(QStringLiteral("String list does not allow duplicates"));
    fItems.emplace(at, Key, Activity);
}

int TZentavoActivityIndex::IndexOf(const QString& Key) const
{
    auto at = std::lower_bound(fItems.begin(), fItems.end(), Key,
                               [](const auto& item, const QString& key) { return item.first < key; });
    // The position of the key, or -1 when it is absent.
    return at != fItems.end() && at->first == Key ? int(at - fItems.begin()) : -1;
}

TZentavoActivity* TZentavoActivityIndex::Find(const QString& Key) const
{
    const int i = IndexOf(Key);
    return i >= 0 ? fItems[size_t(i)].second : nullptr;
}

const QString& TZentavoActivityIndex::Strings(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return fItems[size_t(index)].first;
}

TZentavoActivity* TZentavoActivityIndex::Objects(int index) const
{
    // This call only checks bounds: an index outside the list throws before the item is read.
    Strings(index);
    return fItems[size_t(index)].second;
}

// ---------------------------------------------------------------------------------------------
// TZentavoProject

TZentavoProject::TZentavoProject(TZentavo* Owner)
    : fZentavo(Owner),
      fActivities(std::make_unique<TZentavoActivityListOwner>(this)),
      fCloudSettings(std::make_unique<TZentavoCloudSettings>()),
      fActiveRemoteActivities(std::make_unique<TIntegerList>()),
      fLastSyncInfo(QStringLiteral("Not yet synchronized")),
      fProjectTasks(std::make_unique<TZentavoTaskList>(Owner, true))
{
}

TZentavoProject::~TZentavoProject()
{
    // The activities go first: they still ask this project while they leave.
    fActivities.reset();
}

void TZentavoProject::SetName(const QString& value)
{
    fName = value;
    // The project is both the object and the project, so EndBatch counts this change as belonging
    // to the project.
    NotifyModelChange(csProject, caChanged, this, this);
}

bool TZentavoProject::Active() const
{
    // A project with no owner is never active.
    const TZentavoActivity* active = fZentavo ? fZentavo->ActiveActivity() : nullptr;
    return active && active->Project() == this;
}

TZentavoUserType TZentavoProject::UserType() const
{
    // A local project always counts as owned. Options the switch does not list, coNoAccess among
    // them, give read-only.
    if (!Cloud())
        return utOwner;
    switch (fCloudOptions) {
    case coOwner:
        return utOwner;
    case coReadWrite:
        return utReadWrite;
    case coPersonal:
        return utPersonal;
    case coRestricted:
        return utRestricted;
    case coModerator:
        return utModerator;
    default:
        return utReadOnly;
    }
}

bool TZentavoProject::IsProjectOwner() const
{
    return UserType() == utOwner;
}

bool TZentavoProject::IsProjectEditor() const
{
    const TZentavoUserType type = UserType();
    // Read-only and restricted users are the only ones who cannot edit.
    return type == utOwner || type == utReadWrite || type == utPersonal || type == utModerator;
}

bool TZentavoProject::IsProjectInvoicer() const
{
    switch (UserType()) {
    case utOwner:
        return true;
    case utReadWrite:
    case utModerator:
        // Read-write users and moderators may invoice only when the cloud settings' Invoicer flag
        // is set.
        return fCloudSettings->Invoicer();
    default:
        return false;
    }
}

bool TZentavoProject::IsProjectModerator() const
{
    return UserType() == utModerator;
}

bool TZentavoProject::IsInvoiceable() const
{
    // Any non-owner with the Invoicer flag passes here, whatever their user type; after that, the
    // project must use prices.
    if (UserType() != utOwner && !fCloudSettings->Invoicer())
        return false;
    return fCloudSettings->PriceOption() == poPrice;
}

bool TZentavoProject::CanTime() const
{
    // A user who cannot edit may still time when IsRestricted holds.
    return IsProjectEditor() || IsRestricted();
}

void TZentavoProject::SetCloudSettings(const TZentavoCloudSettings& value)
{
    fCloudSettings->SetCloudSettings(value.CloudSettings());
    // The cached totals and last update are dropped before views hear of the change.
    ActivitiesChanged();
    NotifyModelChange(csProject, caChanged, this, this);
}

// --- timing

void TZentavoProject::StartActivity(TDateTime StartTime, std::optional<int> StartOffset)
{
    // The previous entry is taken before the new one is added, so the new entry copies that
    // entry's task and description.
    TZentavoActivity* last = fActivities->LastActive();
    TZentavoActivity* a = fActivities->Add(true);
    a->SetStartTime(StartTime);
    if (StartOffset)
        a->SetStartOffset(*StartOffset);
    if (last) {
        a->SetTaskName(last->TaskName());
        a->SetDescription(last->Description());
    } else {
        if (!Tasks()->IsEmpty())
            a->SetTaskName(Tasks()->First()->Name());
        a->SetDescription(DefaultActivityDescription());
    }
    // With an empty name, FindPrice may also replace the task name copied above with its own
    // candidate.
    FindPrice(QString(), a, false, false);
    a->SetModified();
    // Active() reads this, so from here on the project counts as running.
    fZentavo->SetActiveActivity(a);
}

void TZentavoProject::TellRefused(int Refused, bool NoAccess)
{
    fNoAccess = NoAccess;
    QString info;
    if (NoAccess) {
        info = QStringLiteral("Error: Project not found on server or no access");
        if (fStoppedOnAccessLoss != 0)
            info += QStringLiteral("; ") + StoppedOnAccessLossText();
        if (Refused == 1)
            info += QStringLiteral("; 1 entry is kept here");
        else if (Refused > 1)
            info += Format("; %d entries are kept here", {Refused});
    } else {
        // Without lost access, the refused count itself forms the message.
        info = Refused == 1
            ? QStringLiteral("1 entry refused by the service (no write access); it is kept here")
            : Format("%d entries refused by the service (no write access); they are kept here", {Refused});
        if (fStoppedOnAccessLoss != 0)
            info += QStringLiteral("; ") + StoppedOnAccessLossText();
    }
    // RefusedEntriesDeleted acts only while this code stands.
    if (Refused > 0 || NoAccess)
        SetLastError(-105);
    SetLastSyncInfo(info);
}

bool TZentavoProject::StopOnAccessLoss(bool WriteOnly)
{
    // The service will take nothing more of a timer running here: what it ran since the last
    // synchronisation is work the service never received. It ends now and stays as such.
    TZentavoActivity* running = fZentavo->ActiveActivity();
    // Only a timer of this project is stopped.
    if (!running || running->Project() != this)
        return false;
    fZentavo->SetActiveActivity(nullptr);
    running->SetModified();
    running->SetRefused(true);
    // A nonzero value records the stop; StoppedOnAccessLossText and TellRefused check it against
    // zero.
    fStoppedOnAccessLoss = running->StoredEndTime();
    fStoppedOnWriteLoss = WriteOnly;
    return true;
}

bool TZentavoProject::WriteAccessLost()
{
    // Views hear of the change only when a timer was actually stopped.
    if (!StopOnAccessLoss(true))
        return false;
    ActivitiesChanged();
    NotifyModelChange(csProject, caChanged, this, this);
    return true;
}

void TZentavoProject::AccessLost()
{
    // The stop and the message happen on every call, but the notification goes out only on the
    // first loss.
    const bool changed = fCloudOptions != coNoAccess;
    fCloudOptions = coNoAccess;
    StopOnAccessLoss(false);
    TellRefused(RefusedCount(), true);
    ActivitiesChanged();
    // The rights reach the disk: a start after a crash still keeps what the service holds.
    if (changed)
        NotifyModelChange(csProject, caChanged, this, this);
}

QString TZentavoProject::StoppedOnAccessLossText() const
{
    if (fStoppedOnAccessLoss == 0)
        return QString();
    return Format(fStoppedOnWriteLoss ? "the running entry was stopped at %s, when write access ended"
                                      : "the running entry was stopped at %s, when access ended",
                  {DateTimeToStr(fStoppedOnAccessLoss)});
}

void TZentavoProject::SetNoAccess(bool value)
{
    fNoAccess = value;
    if (!value) {
        // Once access returns, the stop record is cleared, so messages no longer mention it.
        fStoppedOnAccessLoss = 0;
        fStoppedOnWriteLoss = false;
    }
}

int TZentavoProject::RefusedCount() const
{
    return int(std::count_if(fActivities->begin(), fActivities->end(),
                             [](const TZentavoActivity* a) { return a->Refused(); }));
}

void TZentavoProject::RefusedEntriesDeleted()
{
    if (fLastError != -105)
        return;
    const int refused = RefusedCount();
    if (refused > 0 || fNoAccess) {
        TellRefused(refused, fNoAccess);
        return;
    }
    const bool waiting = std::any_of(fActivities->begin(), fActivities->end(),
                                     [](const TZentavoActivity* a) { return a->ToBeSent(); });
    // Example: every refused entry is gone, access is intact and two entries are ToBeSent. That
    // gives error 1 and "Changes are pending...".
    SetLastError(waiting ? 1 : 0);
    SetLastSyncInfo(waiting ? QStringLiteral("Changes are pending...")
                            : QStringLiteral("The refused entries were deleted here"));
}

void TZentavoProject::SetActive(bool Value)
{
    // A timer running here can always be stopped, whatever the rights say now.
    if (!CanTime() && (Value || !Active()))
        return;
    if (Value) {
        // The clock's offset now, so the entry spans the time that passes even across a change.
        const int offset = NowUtcOffset();
        StartActivity(Now(), offset);
    } else if (Active()) {
        TZentavoActivity* a = fZentavo->ActiveActivity();
        fZentavo->SetActiveActivity(nullptr);
        // The time timed, to the millisecond: 0.5 s is shorter than a minimum of 1 s, although
        // its whole seconds may count one.
        const qint64 ms = a->StartTime() == 0 ? 0
                                               : DateTimeToMilliSeconds(a->EndTime()) - DateTimeToMilliSeconds(a->StartTime());
        if (ms < qint64(fZentavo->MinimumDuration()) * 1000)
            a->Delete();
    }
    // DoChange runs even when there was nothing to stop.
    fZentavo->DoChange();
}

void TZentavoProject::SetActivePast(bool Value, const TClockMoment& ChangeTime)
{
    if (!CanTime() && (Value || !Active()))
        return;
    if (Value) {
        // What ran before keeps the time it recorded: it ends at the new start where that comes
        // after its own start, else now (the new entry then overlaps it; callers say so first).
        if (TZentavoActivity* previous = fZentavo->ActiveActivity()) {
            // The end is set before the entry is released from being active.
            previous->SetTimedEnd(PastStopEnd(previous, ChangeTime));
            previous->SetModified();
            fZentavo->ReleaseActiveActivity();
        }
        // The start's own offset: a reading the clock showed twice names one moment only.
        StartActivity(ChangeTime.Reading, ChangeTime.Offset);
    } else if (Active()) {
        // A stop at or before the entry's start would take all its time: it ends now instead.
        // Letting the entry go is the user's choice, asked before (see TimerSwitch).
        TZentavoActivity* a = fZentavo->ActiveActivity();
        a->SetTimedEnd(PastStopEnd(a, ChangeTime));
        a->SetModified();
        fZentavo->ReleaseActiveActivity();
    }
    fZentavo->DoChange();
}

TDateTime PastStopReading(const TZentavoActivity* Running, const TClockMoment& ChangeTime)
{
    // The change time is read in the entry's own start offset.
    return ReadingSince(Running->StartTime(), Running->StartOffset(), ChangeTime);
}

TDateTime PastStopEnd(const TZentavoActivity* Running, const TClockMoment& ChangeTime)
{
    const TDateTime end = Running->RunningEnd();
    const TDateTime at = PastStopReading(Running, ChangeTime);
    // Example: an entry started at 9:00 with a running end of 10:00. A reading of 9:30 ends it at
    // 9:30; a reading of 8:50 is not after the start, so it ends at 10:00.
    if (!DateTimeBefore(Running->StartTime(), at))
        return end;
    return DateTimeBefore(end, at) ? end : at;
}

QString TZentavoProject::Task() const
{
    // The task is empty when the project is not running.
    return Active() ? fZentavo->ActiveActivity()->TaskName() : QString();
}

void TZentavoProject::SetTask(const QString& Value)
{
    // These setters act only on the running entry and do nothing otherwise.
    if (!Active())
        return;
    TZentavoActivity* a = fZentavo->ActiveActivity();
    a->SetTaskName(Value);
    a->SetModified();
    fZentavo->DoChange();
}

QString TZentavoProject::Text() const
{
    return Active() ? fZentavo->ActiveActivity()->Description() : QString();
}

void TZentavoProject::SetText(const QString& Value)
{
    if (!Active())
        return;
    TZentavoActivity* a = fZentavo->ActiveActivity();
    a->SetDescription(Value);
    a->SetModified();
    fZentavo->DoChange();
}

void TZentavoProject::UpdateTaskAndPrice(const QString& NewTask)
{
    if (!Active())
        return;
    TZentavoActivity* a = fZentavo->ActiveActivity();
    a->SetTaskName(NewTask);
    // The price and type follow the new task's entry, or else the last entry with the same name.
    FindPrice(NewTask, a, false, false);
    a->SetModified();
    fZentavo->DoChange();
}

int TZentavoProject::CountTaskEntries(const QString& TaskName) const
{
    int count = 0;
    // Deleted entries are not counted.
    for (const TZentavoActivity* a : *fActivities)
        if (!a->Deleted() && TaskNames::Same(a->TaskName(), TaskName))
            ++count;
    return count;
}

void TZentavoProject::RenameTaskEntries(const QString& OldName, const QString& NewName)
{
    // Notifications raised by the renames are gathered and told once, when the batch goes out of
    // scope. Deleted entries are renamed too.
    TZentavoChangeBatch batch;
    for (TZentavoActivity* a : *fActivities)
        if (TaskNames::Same(a->TaskName(), OldName) && a->TaskName() != NewName)
            a->SetTaskName(NewName);
}

bool TZentavoProject::FindPrice(const QString& TaskName, TZentavoActivity* Activity, bool AllowFixPrice,
                                bool ObtainTaskPrice)
{
    // With task prices in use, earlier entries are never searched.
    if (fCloudSettings->UseTaskPrice())
        ObtainTaskPrice = true;
    const bool nameGiven = !TaskName.isEmpty();
    QString taskName = TaskName;
    double price = Activity->Price();
    TZentavoTaskType taskType = Activity->TaskType();
    QString candidateName = TaskName;
    bool found = false;

    const TZentavoTaskList* tasks = Tasks();
    // The named task is looked up first, then the default task; either one counts as found.
    const TZentavoTask* task = nameGiven ? tasks->GetByName(TaskName) : nullptr;
    if (!task)
        task = tasks->DefaultTask();
    const bool taskFound = task != nullptr;
    if (task) {
        price = task->Price();
        taskType = task->TaskType();
        found = true;
    }

    // With no name given and StartDefaultTask on, the default task sets the price, the type and
    // the name. The search below then looks for that name.
    if (fZentavo->StartDefaultTask() && !nameGiven) {
        if (const TZentavoTask* def = tasks->DefaultTask()) {
            price = def->Price();
            taskType = def->TaskType();
            taskName = candidateName = def->Name();
        }
    }

    if (!ObtainTaskPrice) {
        // The search runs from the last entry down and stops at the first match.
        for (int i = fActivities->Count() - 1; i >= 0; --i) {
            const TZentavoActivity* a = fActivities->Items(i);
            if (a == Activity || a->Deleted())
                continue;
            if (!taskName.isEmpty()) {
                if (a->TaskName() != taskName)
                    continue;
                price = a->Price();
                // A task found in the list keeps its type; only the price is taken from the entry.
                if (!taskFound)
                    taskType = a->TaskType();
            } else {
                // Fixed-price and budget entries are skipped unless AllowFixPrice is set.
                if (!AllowFixPrice && (a->TaskType() == ttFixPrice || a->TaskType() == ttBudget))
                    continue;
                candidateName = a->TaskName();
                taskType = a->TaskType();
                price = a->Price();
            }
            found = true;
            break;
        }
    }

    // If nothing is found, the activity is left as it was.
    if (!found)
        return false;
    Activity->SetPrice(price);
    Activity->SetTaskType(taskType);
    // Example: "Design" given with StartDefaultTask off keeps its name, and only the price and
    // type change.
    if (!nameGiven || fZentavo->StartDefaultTask())
        Activity->SetTaskName(candidateName);
    return true;
}

// --- tasks

TZentavoTaskList* TZentavoProject::Tasks() const
{
    // The project uses its own tasks when it has any, and the global list otherwise.
    return fProjectTasks->IsEmpty() ? fZentavo->Tasks() : fProjectTasks.get();
}

bool TZentavoProject::GetTaskList(QStringList& TaskList) const
{
    for (const TZentavoTask* task : *Tasks())
        TaskList.append(task->Name());
    // This always succeeds and appends to whatever TaskList already holds.
    return true;
}

void TZentavoProject::CopyProjectTasks()
{
    // Any project tasks already there are replaced by copies of the global ones.
    fProjectTasks->Clear();
    for (const TZentavoTask* task : *fZentavo->Tasks())
        fProjectTasks->Add(task->Name())->Assign(*task);
}

void TZentavoProject::SaveTasksToCloud()
{
    // Only the owner of a cloud project sends the tasks.
    if (IsProjectOwner() && Cloud())
        CreateCloudLink()->UpdateTasks(fdbID, *fProjectTasks);
}

// --- activities

void TZentavoProject::CloseActivities()
{
    const QString closed = fZentavo->Statuses()->GetDefaultStatusName(ptsClosed);
    for (TZentavoActivity* a : *fActivities) {
        if (a->StatusType() != ptsOpen)
            continue;
        // The running activity stays open: a closed status is refused while it runs.
        if (a->TrySetStatus(closed))
            a->SetModified();
    }
}

void TZentavoProject::MoveActivities(TZentavoActivityList* List, bool IsCopy)
{
    // A snapshot is taken because List can shrink through Remove and Delete inside the loop.
    const std::vector<TZentavoActivity*> sources(List->begin(), List->end());
    for (TZentavoActivity* source : sources) {
        // A moved running activity stops first, so the copy carries its end and nothing runs on.
        if (!IsCopy && fZentavo->ActiveActivity() == source)
            fZentavo->SetActiveActivity(nullptr);
        TZentavoActivity* a = fActivities->Add(true);
        a->CopyActivity(*source, !IsCopy);
        a->SetModified();
        if (!IsCopy) {
            // A selection forgets the entry; a project's own list loses it through Delete.
            if (!List->OwnsObjects())
                List->Remove(source);
            source->Delete();
        }
    }
}

std::unique_ptr<TZentavoActivityIndex> TZentavoProject::CreateIndex(TZentavoIndexOption Option) const
{
    // ioDBIndex keys entries with a positive dbID by that dbID. ioIDindex keys every entry by ID.
    // ioIDIndexZeroDB keys only entries whose dbID is 0. A duplicate key throws from Add.
    auto index = std::make_unique<TZentavoActivityIndex>();
    for (TZentavoActivity* a : *fActivities) {
        switch (Option) {
        case ioDBIndex:
            if (a->dbID() > 0)
                index->Add(QString::number(a->dbID()), a);
            break;
        case ioIDindex:
            index->Add(QString::number(a->ID()), a);
            break;
        case ioIDIndexZeroDB:
            if (a->dbID() == 0)
                index->Add(QString::number(a->ID()), a);
            break;
        }
    }
    return index;
}

double TZentavoProject::TotalTime() const
{
    double total = 0;
    for (const TZentavoActivity* a : *fActivities)
        if (!a->Deleted() && a->StatusType() == ptsOpen && a->TaskType() == ttStandard)
            total += a->Duration();
    return total;
}

TDateTime TZentavoProject::LastUpdate()
{
    // Zero means not computed. Only the last 25 entries are scanned, and a result of 0 is computed
    // again on the next call.
    if (fLastUpdate < 1e-9) {
        TDateTime latest = 0;
        const int first = std::max(0, fActivities->Count() - 25);
        for (int i = fActivities->Count() - 1; i >= first; --i)
            if (DateTimeBefore(latest, fActivities->Items(i)->StartTime()))
                latest = fActivities->Items(i)->StartTime();
        fLastUpdate = latest;
    }
    return fLastUpdate;
}

bool TZentavoProject::IsRemoteActive()
{
    // The check returns early when no remote ids are known. Otherwise it scans back until an entry
    // starts more than seven days ago.
    if (fActiveRemoteActivities->Count() == 0)
        return false;
    const TDateTime weekAgo = Now() - 7;
    for (int i = fActivities->Count() - 1; i >= 0; --i) {
        const TZentavoActivity* a = fActivities->Items(i);
        if (a->ActiveState() == asRemote)
            return true;
        if (DateTimeBefore(a->StartTime(), weekAgo))
            break;
    }
    return false;
}

bool TZentavoProject::HasInvoiceItems() const
{
    const IZentavoInvoiceLinks* invoices = fZentavo->InvoiceLinks();
    if (!invoices)
        return false;
    // Each invoice number is asked about once.
    QSet<QString> numbers;
    for (const TZentavoActivity* a : *fActivities)
        if (!a->InvoiceNumber().isEmpty())
            numbers.insert(a->InvoiceNumber());
    for (const QString& number : numbers)
        if (invoices->IsOpenInvoice(number))
            return true;
    return false;
}

void TZentavoProject::SetArchived(bool Value)
{
    fArchived = Value;
    NotifyModelChange(csProject, caChanged, this, this);
}

void TZentavoProject::ActivitiesChanged()
{
    // Both caches are cleared and filled again on next use.
    fLastUpdate = 0;
    fTotals.clear();
}

void TZentavoProject::CachedTotals(double& TotalHours, double& TotalEuro, TZentavoPeriodType PeriodType, int Period,
                                   TZentavoStatusTypes StatusTypes, TZentavoTaskTypes TaskTypes)
{
    // An empty set means open and closed statuses, or standard and fixed-price tasks.
    if (StatusTypes.IsEmpty())
        StatusTypes = {ptsOpen, ptsClosed};
    if (TaskTypes.IsEmpty())
        TaskTypes = {ttStandard, ttFixPrice};
    auto counts = [&](const TZentavoActivity* a) {
        return !a->Deleted() && StatusTypes.Contains(a->StatusType()) && TaskTypes.Contains(a->TaskType())
            && a->GetPeriod(PeriodType) == Period;
    };
    auto add = [](double& hours, double& euro, const TZentavoActivity* a) {
        // Hours come from standard and budget entries, money from every counted entry.
        if (a->TaskType() == ttStandard || a->TaskType() == ttBudget)
            hours += a->Duration();
        euro += a->Euro();
    };

    TTotalsCache* cache = nullptr;
    for (TTotalsCache& c : fTotals) {
        if (c.PeriodType == PeriodType && c.Period == Period && c.StatusBits == StatusTypes.Bits()
            && c.TaskBits == TaskTypes.Bits()) {
            cache = &c;
            break;
        }
    }
    if (!cache) {
        // At the cap, the whole cache is dropped rather than a single entry.
        if (fTotals.size() >= MaxTotalsCacheEntries)
            fTotals.clear();
        TTotalsCache c{PeriodType, Period, StatusTypes.Bits(), TaskTypes.Bits(), 0, 0, {}};
        for (const TZentavoActivity* a : *fActivities) {
            if (!counts(a))
                continue;
            // Running entries grow with the clock: they are summed at each call.
            if (a->ActiveState() != asInactive)
                c.Running.push_back(const_cast<TZentavoActivity*>(a));
            else
                add(c.Hours, c.Euro, a);
        }
        fTotals.push_back(std::move(c));
        // The pointer is used at once, before fTotals can grow or be cleared.
        cache = &fTotals.back();
    }
    TotalHours = cache->Hours;
    TotalEuro = cache->Euro;
    for (const TZentavoActivity* a : cache->Running)
        add(TotalHours, TotalEuro, a);
}

QString TZentavoProject::GetTotalTimeStr(TZtavLayout Layout)
{
    const TZentavoPeriodType periodType = fZentavo->ReportPeriod();
    double hours = 0, euro = 0;
    // The current period of the owner's report period type; only open standard and fixed-price
    // entries count.
    CachedTotals(hours, euro, periodType, GetPeriodNumber(periodType, 0, Now()), {ptsOpen}, {ttStandard, ttFixPrice});
    switch (Layout) {
    case ptlCompact:
        return FormatDurationClock(false, hours);
    case ptlNone: {
        QString text = FormatDuration(false, true, hours);
        // In the large layout, the amount appears in parentheses when ShowProjectPrices is on.
        if (fZentavo->ShowProjectPrices())
            text += QStringLiteral(" (") + fZentavo->CurrencyText(euro) + QStringLiteral(")");
        return text;
    }
    case ptlDefault:
        break;
    }
    return FormatDuration(false, true, hours);
}

// --- identity and look

void TZentavoProject::SetUniqueName(const QString& aNewName)
{
    auto taken = [&](const QString& name) {
        for (const TZentavoProject* p : *fZentavo->Projects())
            if (p != this && p->Name() == name)
                return true;
        return false;
    };
    QString name = aNewName;
    // Example: if "Site" is taken, "Site (1)" is tried next, then "Site (2)", each built from the
    // requested name.
    for (int n = 1; taken(name); ++n)
        name = Format("%s (%d)", {aNewName, n});
    SetName(name);
}

void TZentavoProject::ChangeName(const QString& NewName)
{
    if (!Cloud()) {
        SetUniqueName(NewName);
        return;
    }
    // A cloud project is renamed here only when the service returns 0.
    if (CreateCloudLink()->SetProjectName(fdbID, NewName) == 0)
        SetUniqueName(NewName);
}

void TZentavoProject::SetColor(TColor value)
{
    fColor = value;
    // Views are notified before the cloud update is sent.
    NotifyModelChange(csProject, caChanged, this, this);
    if (Cloud() && fZentavo->CloudConnectionAllowed())
        CreateCloudLink()->SetProjectColor(*this);
}

void TZentavoProject::SetImageName(const QString& value)
{
    fImageName = value;
    // The image is loaded before the notification, so views repaint with it.
    LoadImage();
    NotifyModelChange(csProject, caChanged, this, this);
}

void TZentavoProject::LoadImage()
{
    fImage = QImage();
    fImageSmall = QImage();
    // A missing file leaves both images null and fDefaultColor at its last value.
    if (fImageName.isEmpty() || !QFileInfo::exists(fImageName))
        return;
    bool transparent = false;
    fImage = LoadSquareBitmap(fImageName, transparent, 32);
    fImageSmall = LoadSquareBitmap(fImageName, transparent, 16);
    if (!fImage.isNull())
        fDefaultColor = AverageColor(fImage);
}

const QImage* TZentavoProject::GetImage(bool Large) const
{
    const QImage& image = Large ? fImage : fImageSmall;
    // A null return lets Draw fall back to the default glyph.
    return image.isNull() ? nullptr : &image;
}

void TZentavoProject::SetDescription(const QString& value)
{
    fDescription = value;
    fDescriptionChanged = true;
    // The flags are rebuilt from the new text on the next GetFlags.
    fFlags.reset();
    NotifyModelChange(csProject, caChanged, this, this);
}

const TProjectFlagList* TZentavoProject::GetFlags()
{
    if (!fFlags) {
        fFlags = std::make_unique<TProjectFlagList>();
        // A line with a trailing carriage return from CRLF loses it. Lines starting with '!'
        // become flags, in order; a leading space keeps a line from becoming a flag.
        for (QString line : fDescription.split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (line.startsWith(QLatin1Char('!')))
                fFlags->Add(ParseProjectFlag(line));
        }
    }
    return fFlags.get();
}

void TZentavoProject::SetAttributes(const QString& value)
{
    fFlags.reset();
    fAttributes = value;
    NotifyModelChange(csProject, caChanged, this, this);
    if (Cloud() && fZentavo->CloudConnectionAllowed())
        CreateCloudLink()->SetProjectCloudAttr(*this);
}

void TZentavoProject::GetAttributes(QStringList& List) const
{
    // Example: "a; b;;c" gives a, b and c.
    for (const QString& part : fAttributes.split(QLatin1Char(';'))) {
        const QString attribute = part.trimmed();
        if (!attribute.isEmpty())
            List.append(attribute);
    }
}

QString TZentavoProject::GetAttrText() const
{
    QString text = fAttributes;
    // Example: "a;b" becomes "a, b".
    return text.replace(QLatin1Char(';'), QStringLiteral(", "));
}

bool TZentavoProject::HasAttributes(const QStringList& List, bool ListPrepared) const
{
    if (List.isEmpty())
        return true;
    if (fAttributes.isEmpty())
        return false;
    // Both sides are wrapped in ';', so only whole entries match. Example: ";web;design;" contains
    // ";web;" but not ";we;". ListPrepared means the entries are already wrapped.
    const QString all = QLatin1Char(';') + fAttributes + QLatin1Char(';');
    for (const QString& entry : List) {
        const QString key = ListPrepared ? entry : QLatin1Char(';') + entry + QLatin1Char(';');
        if (all.contains(key))
            return true;
    }
    return false;
}

// --- client

void TZentavoProject::SetClientNumber(const QString& value)
{
    fClientNumber = value;
    // The cached client is invalidated, so the next Client call looks it up by the new number.
    ClearClientCache();
    NotifyModelChange(csProject, caChanged, this, this);
}

TZentavoClient* TZentavoProject::Client() const
{
    if (fClientNumber.isEmpty())
        return nullptr;
    // A null result is cached too and kept until ClearClientCache.
    if (!fClientCacheValid) {
        fClientCache = fZentavo->Clients()->GetClientByNumber(fClientNumber);
        fClientCacheValid = true;
    }
    return fClientCache;
}

QString TZentavoProject::ClientName() const
{
    const TZentavoClient* client = Client();
    return client ? client->Name() : QString();
}

// --- cloud

bool TZentavoProject::MakeOffline()
{
    if (!Cloud())
        return false;
    // The copy becomes local: its dbID and every entry's dbID become 0, and the entries are marked
    // unchanged.
    fdbID = 0;
    fName += QStringLiteral(" (offline copy)");
    fActivities->Purge();
    for (TZentavoActivity* a : *fActivities) {
        a->SetdbID(0);
        a->SetModifiedState(msUnchanged);
    }
    fActiveRemoteActivities->Clear();
    ActivitiesChanged();
    return true;
}

bool TZentavoProject::DeleteFromCloud()
{
    if (!Cloud() || !fZentavo->CloudConnectionAllowed())
        return false;
    // The project becomes local only after the service reports 0.
    if (CreateCloudLink()->DeleteProject(fdbID) != 0)
        return false;
    MakeOffline();
    return true;
}

int TZentavoProject::Synchronize(TZentavoSyncMode Mode)
{
    return CreateCloudLink()->Synchronize(*this, Mode);
}

// ---------------------------------------------------------------------------------------------
// TZentavoProjectBaseList

TZentavoProject* TZentavoProjectBaseList::GetProject(int idx) const
{
    if (idx < 0 || idx >= Count())
        throw EListError(Format("List index out of bounds (%d)", {idx}));
    return fItems[size_t(idx)];
}

int TZentavoProjectBaseList::IndexOf(const TZentavoProject* Project) const
{
    auto it = std::find(fItems.begin(), fItems.end(), Project);
    return it == fItems.end() ? -1 : int(it - fItems.begin());
}

void TZentavoProjectBaseList::SortBy(TZentavoSortMode Mode)
{
    switch (Mode) {
    case smName:
        std::sort(fItems.begin(), fItems.end(), [](const TZentavoProject* a, const TZentavoProject* b) {
            // std::sort is not stable, so projects with equal names may swap places.
            return NaturalCompareText(a->Name(), b->Name()) < 0;
        });
        break;
    case smTime: {
        // LastUpdate fills its cache on first use: take each value once.
        std::vector<std::pair<TDateTime, TZentavoProject*>> keyed;
        keyed.reserve(fItems.size());
        for (TZentavoProject* p : fItems)
            keyed.emplace_back(p->LastUpdate(), p);
        // The newest project comes first.
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t i = 0; i < keyed.size(); ++i)
            fItems[i] = keyed[i].second;
        break;
    }
    case smNone:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// TZentavoProjectList

TZentavoProjectList::~TZentavoProjectList()
{
    // The list is already empty while each project is deleted.
    std::vector<TZentavoProject*> items;
    items.swap(fItems);
    for (TZentavoProject* p : items)
        delete p;
}

TColor TZentavoProjectList::NextProjectColor() const
{
    // Colours repeat after ProjectColorCount projects.
    return ProjectColors[Count() % ProjectColorCount];
}

TZentavoProject* TZentavoProjectList::Add()
{
    auto project = std::make_unique<TZentavoProject>(fZentavo);
    // The colour and index are set before the project joins the list; caAdded follows the
    // insertion.
    project->SetColor(NextProjectColor());
    project->SetIndex(Count());
    // The list owns the raw pointer and deletes it in RemoveProject or in its destructor.
    fItems.push_back(project.release());
    NotifyModelChange(csProject, caAdded, fItems.back(), fItems.back());
    return fItems.back();
}

void TZentavoProjectList::ProjectLeaving(TZentavoProject* Project)
{
    // Views let go of the project and its activities before it can be freed.
    NotifyModelChange(csProject, caRemoving, Project, Project);
    // Views are notified even when the list has no owner.
    if (!fZentavo)
        return;
    if (fZentavo->LastActiveProject() == Project)
        fZentavo->SetLastActiveProject(nullptr);
    const TZentavoActivity* active = fZentavo->ActiveActivity();
    if (active && active->Project() == Project)
        fZentavo->SetActiveActivity(nullptr);
    const TZentavoActivity* sleeping = fZentavo->SleepActivity();
    if (sleeping && sleeping->Project() == Project)
        fZentavo->SetSleepActivity(nullptr);
    if (IZentavoFloatingWindow* window = fZentavo->FloatingWindow())
        window->RemoveProject(Project);
    if (IZentavoInvoiceLinks* invoices = fZentavo->InvoiceLinks())
        invoices->ReleaseProject(Project);
}

void TZentavoProjectList::RemoveProject(TZentavoProject* Project, bool UpdateGUI)
{
    // A project not in the list is ignored.
    if (IndexOf(Project) < 0)
        return;
    ProjectLeaving(Project);
    // The position is looked up again after the notification's handlers have run.
    const int at = IndexOf(Project);
    if (at >= 0) {
        fItems.erase(fItems.begin() + at);
        delete Project;
    }
    // Indices are renumbered to match the new positions.
    Reindex();
    if (UpdateGUI && fZentavo && fZentavo->FloatingWindow())
        fZentavo->FloatingWindow()->Realign();
}

void TZentavoProjectList::RemoveProjects(const TZentavoProjectBaseList& List)
{
    // A snapshot lets List be this list itself.
    const std::vector<TZentavoProject*> projects(List.begin(), List.end());
    for (TZentavoProject* p : projects)
        RemoveProject(p, false);
    if (fZentavo && fZentavo->FloatingWindow())
        fZentavo->FloatingWindow()->Realign();
}

void TZentavoProjectList::Clear()
{
    // Removing from the back sends each project through RemoveProject, so views hear of every one.
    while (!fItems.empty())
        RemoveProject(fItems.back(), false);
}

std::unique_ptr<TZentavoProject> TZentavoProjectList::Extract(TZentavoProject* Project)
{
    if (IndexOf(Project) < 0)
        return nullptr;
    ProjectLeaving(Project);
    const int at = IndexOf(Project);
    if (at >= 0)
        fItems.erase(fItems.begin() + at);
    Reindex();
    // The caller takes ownership, and the project is not deleted here.
    return std::unique_ptr<TZentavoProject>(Project);
}

TZentavoProject* TZentavoProjectList::GetByID(int dbID) const
{
    // A dbID of 0 never matches.
    if (dbID == 0)
        return nullptr;
    for (TZentavoProject* p : fItems)
        if (p->dbID() == dbID)
            return p;
    return nullptr;
}

TZentavoProject* TZentavoProjectList::GetByName(const QString& name) const
{
    // The first exact, case-sensitive match wins.
    for (TZentavoProject* p : fItems)
        if (p->Name() == name)
            return p;
    return nullptr;
}

void TZentavoProjectList::GetAllAttributes(QStringList& List, std::vector<bool>* Marked) const
{
    std::vector<std::pair<QString, bool>> found;
    QSet<QString> seen;
    auto take = [&](const QString& part, bool marked) {
        if (part.isEmpty())
            return;
        // Duplicates are dropped without regard to case. The first spelling wins, and global
        // attributes come first, marked true. Parts are not trimmed.
        const QString key = part.toCaseFolded();
        if (seen.contains(key))
            return;
        seen.insert(key);
        found.emplace_back(part, marked);
    };
    const QString global = CloudGlobalAttributes().trimmed();
    if (!global.isEmpty())
        for (const QString& part : global.split(QLatin1Char(';')))
            take(part, true);
    for (const TZentavoProject* p : fItems)
        if (!p->Attributes().isEmpty())
            for (const QString& part : p->Attributes().split(QLatin1Char(';')))
                take(part, false);
    // The list is sorted without regard to case.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    List.clear();
    if (Marked)
        Marked->clear();
    for (const auto& [name, marked] : found) {
        List.append(name);
        if (Marked)
            Marked->push_back(marked);
    }
}

void TZentavoProjectList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex < 0 || CurIndex >= Count())
        throw EListError(Format("List index out of bounds (%d)", {CurIndex}));
    if (NewIndex < 0 || NewIndex >= Count())
        throw EListError(Format("List index out of bounds (%d)", {NewIndex}));
    auto first = fItems.begin();
    // Example: Move(1, 3) turns [A, B, C, D] into [A, C, D, B], and Move(3, 1) turns it into [A,
    // D, B, C].
    if (CurIndex < NewIndex)
        std::rotate(first + CurIndex, first + CurIndex + 1, first + NewIndex + 1);
    else if (CurIndex > NewIndex)
        std::rotate(first + NewIndex, first + CurIndex, first + CurIndex + 1);
    Reindex();
}

void TZentavoProjectList::Reindex()
{
    // Each project's index equals its position.
    for (int i = 0; i < Count(); ++i)
        fItems[size_t(i)]->SetIndex(i);
}
