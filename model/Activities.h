#pragma once

#include "model/Tasks.h"
#include "model/ZentavoHelpers.h"
#include "platform/core/Types.h"

#include <QString>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class TTreeFilerNode;
class TTreeFilerFields;
class TZentavoProject;

enum TZentavoActivityModified : int { msUnchanged, msModified, msPending };
enum TZentavoActiveState : int { asInactive, asActive, asRemote };

using TZentavoStatusTypes = TSet<TZentavoStatusType>;
using TZentavoTaskTypes = TSet<TZentavoTaskType>;

// Longest description kept; longer texts are cut when set or written.
constexpr int MaxActivityDescription = 4096;
// The service counts times in seconds from 1970-01-01 and cannot hold an earlier one.
constexpr double CloudEarliestMoment = 25569.0;
// What is told of Count entries that stay here for it ("1 entry lies before ...").
QString BeforeCloudTimeText(int Count);

// Money as documents bill it and every screen and export shows it: the exact value rounded once
// to the cent, halves away from zero. A price (or a sum of fixed prices) is the decimal it stands
// for; hours count as the time they stand for, to the millisecond (hours of whole seconds, such
// as 1/3 h, are no finite decimal).
double PriceAmount(double Price);
double HoursAmount(double Price, double Hours);

// One timed work entry of a project.
class TZentavoActivity
{
public:
    // Raises "A project is required for an activity" without a project.
    explicit TZentavoActivity(TZentavoProject* aProject);
    TZentavoActivity(const TZentavoActivity&) = delete;
    TZentavoActivity& operator=(const TZentavoActivity&) = delete;
    // Never raises: a running or held activity drops the root's reference to it first.
    ~TZentavoActivity();

    // User hash in the high 32 bits, counter in the low 32 bits.
    qint64 ID() const { return fID; }
    void SetID(qint64 value) { fID = value; }
    // Server id; 0 while the service does not know the activity.
    int dbID() const { return fdbID; }
    void SetdbID(int value);
    TZentavoProject* Project() const { return fProject; }

    TDateTime StartTime() const { return fStartTime; }
    void SetStartTime(TDateTime value);
    // The running end while the activity runs here, now while it runs elsewhere, else the
    // stored end.
    TDateTime EndTime() const;
    // The reading of its start moved on by the time that passed since then: now, unless the
    // clock was put forward or back meanwhile. A timer's entry thus spans the time it ran.
    TDateTime RunningEnd() const;
    // The clock's offset from UTC (seconds) when it started: known exactly for a timer started
    // now, else the zone's at the start's reading. A new start forgets it.
    int StartOffset() const;
    void SetStartOffset(int Seconds) { fStartOffset = Seconds; }
    // A typed end: the entry no longer stands for a timer the program watched.
    void SetEndTime(TDateTime value);
    // The end of its timer (read as RunningEnd reads it), remembering whether the clock was put
    // forward or back while it ran.
    void SetTimedEnd(TDateTime value);
    // By how much the clock moved (seconds, negative when put back) while the program timed the
    // entry; 0 where it did not, and for entries typed by hand.
    int ClockShift() const { return fClockShift; }
    // The stored end, whatever the running state.
    TDateTime StoredEndTime() const { return fEndTime; }
    // Days; 0 when start or end is unset or the end lies before the start.
    TDateTime Duration() const;
    // End := start + value.
    void SetDuration(TDateTime value);
    double DurationHours() const { return Duration() * 24; }

    TZentavoActivityModified Modified() const { return fModified; }
    // Marks the activity changed locally and tells its project.
    void SetModified();
    // Plain store of the sync state (synchronisation and reading).
    void SetModifiedState(TZentavoActivityModified value) { fModified = value; }
    // The next synchronisation of its (cloud) project must send it: changed here, sent and not
    // yet confirmed, or never held by the service (no server id: read from a data file, made
    // offline, or recorded while the project was local).
    bool ToBeSent() const;
    // Its start or end lies before what the service's times can carry: it is not sent, and stays
    // here as it is until the user moves it on.
    bool BeforeCloudTime() const;
    // The service refused it at the last synchronisation (no write access there): it stays here,
    // unsent, and is offered again. Not kept in the data file; each synchronisation decides anew.
    bool Refused() const { return fRefused; }
    void SetRefused(bool value) { fRefused = value; }

    const QString& Description() const { return FDescription; }
    // Cut to 4096 characters, never inside a surrogate pair.
    void SetDescription(const QString& value);
    const QString& TaskName() const { return fTaskName; }
    // Normalises to a task of the project's tasks, without the blanks around the name; an empty
    // or blank name takes the default task.
    void SetTaskName(const QString& value);
    double Price() const { return fPrice; }
    void SetPrice(double value);
    TZentavoTaskType TaskType() const { return fTaskType; }
    void SetTaskType(TZentavoTaskType value);
    // ISO week of the start, cached.
    int Week() const;
    const QString& Status() const { return fStatus; }
    void SetStatus(const QString& value) { TrySetStatus(value); }
    // False, changing nothing, for a closed status on a running or remote activity.
    bool TrySetStatus(const QString& NewStatus);
    TZentavoStatusType StatusType() const { return fStatusType; }
    // Only on an inactive activity: the type and that type's default status name.
    void SetStatusType(TZentavoStatusType value);
    const QString& Key() const { return fKey; }
    void SetKey(const QString& value) { fKey = value; Changed(); }
    bool Deleted() const { return fDeleted; }
    void SetDeleted(bool value);
    // Empty for this user.
    const QString& UserName() const { return fUserName; }
    void SetUserName(const QString& value) { fUserName = value; Changed(); }
    const QString& InvoiceNumber() const { return fInvoiceNumber; }
    void SetInvoiceNumber(const QString& value) { fInvoiceNumber = value; Changed(); }

    TZentavoActiveState ActiveState() const;
    // Hours x price, the fixed price, or for a budget its price at 0 hours; in cents, rounded
    // once from the exact value (HoursAmount, PriceAmount).
    double Euro() const;
    // The amount an activity of that task type, hours and price comes to (as Euro()). A product
    // that is no finite number comes back as it is, for the range checks of editors and readers.
    static double AmountOf(TZentavoTaskType TaskType, double Hours, double Price);
    // 0 while the project hides prices.
    double DisplayEuro() const;
    double DisplayPrice() const;
    // Changes the price only while the project shows editable prices.
    void SetDisplayPrice(double value);
    double GetVAT() const;
    quint32 IDHash() const;
    int GetPeriod(TZentavoPeriodType PeriodType) const;

    // Everything but identifier, server id, project and status type; the invoice number only
    // with IncludeInvoice.
    void CopyActivity(const TZentavoActivity& Source, bool IncludeInvoice);
    void Assign(const TZentavoActivity& Source) { CopyActivity(Source, true); }

    // Local project: removed from the project and freed (this object is gone afterwards).
    // Cloud project: marked deleted and modified. Raises "Destroying activity while active!"
    // for the running activity.
    void Delete();

    // The node's values; "Running" is left to the list (ReadRunning).
    void ReadFromFiler(TTreeFilerNode* Filer);
    // The same for the activities of one tree read one after another: Fields (made by
    // FilerFields(), one for the whole tree) finds the values in one walk over the node.
    // Running receives whether the node was written while the activity ran.
    void ReadFromFiler(TTreeFilerNode* Filer, TTreeFilerFields& Fields, bool& Running);
    static TTreeFilerFields FilerFields();
    // "Running" is written for the root's active activity only.
    void WriteToFiler(TTreeFilerNode* Filer);
    // What the data file holds of the activity at one moment; its texts are shared with the
    // activity, so taking them is cheap and they may be written on another thread.
    struct TStoredValues
    {
        qint64 ID = 0;
        int dbID = 0;
        int Modified = 0;
        TDateTime StartTime = 0, EndTime = 0;
        QString Description, TaskName;
        double Price = 0;
        int TaskType = 0;
        QString Key;
        int StatusType = 0;
        QString Status;
        bool Deleted = false;
        QString UserName, InvoiceNumber;
        bool Running = false;
        int ClockShift = 0;
    };
    // Cuts an over-long description first, as writing does.
    TStoredValues StoredValues();
    static void WriteToFiler(const TStoredValues& Values, TTreeFilerNode* Filer);
    // Whether the node was written while the activity ran.
    static bool ReadRunning(TTreeFilerNode* Filer);

private:
    template <typename Source>
    void ReadValues(const Source& From);
    void Changed();

    qint64 fID = 0;
    int fdbID = 0;
    TZentavoProject* fProject;
    TDateTime fStartTime = 0;
    TDateTime fEndTime = 0;
    TZentavoActivityModified fModified = msUnchanged;
    QString FDescription;
    QString fTaskName;
    double fPrice = 0;
    mutable int fWeek = 0;
    mutable std::optional<int> fStartOffset;
    int fClockShift = 0;
    QString fStatus;
    TZentavoStatusType fStatusType = ptsOpen;
    QString fKey;
    TZentavoTaskType fTaskType = ttStandard;
    bool fDeleted = false;
    bool fRefused = false;
    QString fUserName;
    QString fInvoiceNumber;
};

// A list of activities; this base does not own them (filters, reports, exports).
class TZentavoActivityList
{
public:
    using const_iterator = std::vector<TZentavoActivity*>::const_iterator;

    TZentavoActivityList() = default;
    TZentavoActivityList(const TZentavoActivityList&) = delete;
    TZentavoActivityList& operator=(const TZentavoActivityList&) = delete;
    virtual ~TZentavoActivityList() = default;

    virtual bool OwnsObjects() const { return false; }

    int Count() const { return int(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }
    // Raises EListError for a bad position.
    TZentavoActivity* Items(int index) const;
    TZentavoActivity* operator[](int index) const { return Items(index); }
    TZentavoActivity* Last() const { return Items(Count() - 1); }
    const_iterator begin() const { return fItems.cbegin(); }
    const_iterator end() const { return fItems.cend(); }
    // Searched from the end, where recent activities are.
    int IndexOf(const TZentavoActivity* item) const;

    // Appends without taking ownership (a non-owning list only).
    void Add(TZentavoActivity* item);
    // Takes the item out of the list; an owning list frees it.
    virtual void Delete(int index);
    // Delete at the item's position; -1 when it is not in the list.
    int Remove(const TZentavoActivity* item);
    virtual void Clear();

    // Days (TotalHours) and amount of the non-deleted activities of the period with those status
    // and task types; empty sets mean both statuses and standard plus fixed-price tasks.
    void Compute(double& TotalHours, double& TotalEuro, TZentavoPeriodType PeriodType, int Period,
                 TZentavoStatusTypes StatusTypes, TZentavoTaskTypes TaskTypes) const;
    void Compute(double& TotalHours, double& TotalEuro, TZentavoStatusTypes StatusTypes,
                 TZentavoTaskTypes TaskTypes) const
    {
        Compute(TotalHours, TotalEuro, ptpNone, 0, StatusTypes, TaskTypes);
    }

    // The open standard activity of this user a new activity takes its task and text from;
    // examines at most 151 entries from the end.
    TZentavoActivity* LastActive() const;
    // By start time, ascending.
    void Sort();

    // An indexed "Activity" child per entry.
    void WriteToFiler(TTreeFilerNode* Filer) const;

    // Takes every activity out that meets Condition (without freeing).
    void RemoveWhere(const std::function<bool(const TZentavoActivity*)>& Condition);

protected:
    std::vector<TZentavoActivity*> fItems;
};

// While one is installed on a thread (a save's tree build), the activity lists written there
// keep their entries' values instead of writing them, and WriteAll writes them into their nodes
// later, on any thread, once the tree has been handed over: the save's main thread then holds
// for the copy of the values only. WriteAll does not touch the model.
class TZentavoDeferredActivities
{
public:
    TZentavoDeferredActivities();
    ~TZentavoDeferredActivities();
    TZentavoDeferredActivities(const TZentavoDeferredActivities&) = delete;
    TZentavoDeferredActivities& operator=(const TZentavoDeferredActivities&) = delete;
    // The one collecting on this thread, or none.
    static TZentavoDeferredActivities* Current();
    // Collects no more: what is written afterwards on this thread is written at once.
    void Release();
    void Add(TTreeFilerNode* Filer, const std::vector<TZentavoActivity*>& Items);
    // Room for Count entries in all, and for some more: storage asked for afresh is pages the
    // main thread touches for the first time, thousands of them, while an entry added (a timer
    // started) would otherwise ask for it at every save.
    void Reserve(size_t Count);
    void WriteAll();

    // One kept between saves: its storage is reused instead of asked for afresh each time.
    static std::shared_ptr<TZentavoDeferredActivities> TakeSpare();
    static void KeepSpare(std::shared_ptr<TZentavoDeferredActivities> Spare);
    // Makes the kept one ready for Count entries on a thread of its own, its storage written
    // once there: the first save after a load then finds its pages in place instead of touching
    // them for the first time on the main thread. The future's end waits for that thread.
    static std::future<void> PrepareSpare(size_t Count);

private:
    struct TList
    {
        TTreeFilerNode* Filer;
        size_t Count;
    };
    std::vector<TList> fLists;
    // The values of every list, one after the other.
    std::vector<TZentavoActivity::TStoredValues> fValues;
    bool fInstalled = false;
};

// The owning activity list of a project.
class TZentavoActivityListOwner : public TZentavoActivityList
{
public:
    explicit TZentavoActivityListOwner(TZentavoProject* aProject) : fProject(aProject) {}
    // Frees the activities; a running one is stopped first.
    ~TZentavoActivityListOwner() override;

    bool OwnsObjects() const override { return true; }
    TZentavoProject* Project() const { return fProject; }

    // A new activity of the project with the default open status, appended; a new identifier
    // when asked.
    TZentavoActivity* Add(bool GenerateID);
    // Appends an activity of this list's project; the list owns it from now on.
    TZentavoActivity* AddActivity(std::unique_ptr<TZentavoActivity> item);
    // A new entry from StartTime lasting Duration; -1 for StartTime means "ending now", -1 for
    // Duration the default duration.
    TZentavoActivity* InsertActivity(const QString& Title, TDateTime StartTime, TDateTime Duration);

    void Delete(int index) override;
    void Clear() override;
    // Takes the item out without freeing it; null when it is not in the list.
    std::unique_ptr<TZentavoActivity> Extract(const TZentavoActivity* item);

    // Frees the activities marked deleted (also taking them out of List).
    void Purge();
    void Purge(TZentavoActivityList* List);
    // Frees every activity that is not msModified.
    void ClearUnmodified();
    // Before a full answer of the service refills the list: frees what the service holds or has
    // dropped (unchanged entries it knows, deleted ones, and those whose identifier is among
    // Answered), and keeps everything it may not hold yet (changed here, or sent or never sent
    // and missing from the answer) for the next synchronisation, and the timer running here when
    // the answer holds it.
    void ClearForServiceCopy(const std::function<bool(qint64)>& Answered);

    // Replaces the list by every child of Filer; an entry written while running becomes the
    // root's running (cloud) or held (local) activity.
    void ReadFromFiler(TTreeFilerNode* Filer);
    // Merge import of the "Activity[i]" children: known identifiers are updated in place, new
    // ones appended without a server id; in a shared project both are marked modified.
    // Imported entries never start running.
    void SyncFromFiler(TTreeFilerNode* Filer);

private:
    // Before an item leaves the list: the root stops or forgets it.
    void Notify(TZentavoActivity* item);
    // Frees every activity meeting Condition in one pass (also taking them out of AlsoFrom).
    void FreeWhere(const std::function<bool(const TZentavoActivity*)>& Condition, TZentavoActivityList* AlsoFrom);

    TZentavoProject* fProject;
};
