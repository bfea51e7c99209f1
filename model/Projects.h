#pragma once

#include "model/Activities.h"
#include "model/CloudSettings.h"
#include "model/ProjectData.h"
#include "model/Tasks.h"
#include "model/VelqorLists.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class TTreeFilerNode;
class TZentavo;
class TZentavoClient;
class TZentavoFilter;

enum TZentavoUserType : int { utOwner, utReadWrite, utReadOnly, utPersonal, utRestricted, utModerator };
enum TZentavoIndexOption : int { ioDBIndex, ioIDindex, ioIDIndexZeroDB };
enum TZentavoSortMode : int { smNone, smName, smTime };
enum TZentavoSyncMode : int { smFull, smChanges, smPost };

// Role codes of the signed-in user in a cloud project; none while the service grants no access.
constexpr int coNoAccess = 0;
constexpr int coOwner = 1;
constexpr int coReadWrite = 2;
constexpr int coReadOnly = 3;
constexpr int coPersonal = 4;
constexpr int coRestricted = 5;
constexpr int coModerator = 10;

// The 17 project colours, handed out in turn.
constexpr int ProjectColorCount = 17;
extern const TColor ProjectColors[ProjectColorCount];

// The glyph of a flag line without a known icon name.
constexpr char32_t DefaultFlagGlyph = 0xF024;

// A sorted index of activities by a decimal key; keys are unique.
class TZentavoActivityIndex
{
public:
    int Count() const { return int(fItems.size()); }
    // Raises EListError "Duplicates not allowed" for a key already present.
    void Add(const QString& Key, TZentavoActivity* Activity);
    // Null when the key is absent.
    TZentavoActivity* Find(const QString& Key) const;
    int IndexOf(const QString& Key) const;
    const QString& Strings(int index) const;
    TZentavoActivity* Objects(int index) const;

private:
    std::vector<std::pair<QString, TZentavoActivity*>> fItems;  // sorted by key
};

// One project: its activities, tasks, look and, for a shared project, its cloud state.
class TZentavoProject : public TProjectData
{
public:
    explicit TZentavoProject(TZentavo* Owner);
    ~TZentavoProject() override;

    TZentavo* Zentavo() const { return fZentavo; }

    // --- what the views ask
    QString Name() const override { return fName; }
    void SetName(const QString& value);
    int ID() const override { return fdbID; }
    QString GetTotalTimeStr(TZtavLayout Layout) override;
    // Start (now) or stop; a project the user may not time ignores the write.
    void SetActive(bool Value) override;
    bool Active() const override;
    TColor Color() const override { return fColor; }
    // Stores; a shared project tells the service too.
    void SetColor(TColor value);
    bool IsRemoteActive() override;
    // Task and description of the running activity while this project runs.
    void SetTask(const QString& Value) override;
    QString Task() const override;
    void SetText(const QString& Value) override;
    QString Text() const override;
    bool Archived() const override { return fArchived; }
    void SetArchived(bool Value) override;
    bool Cloud() const override { return fdbID > 0; }
    bool CloudEmpty() const override { return Cloud() && fSyncCode == -1; }
    const TProjectFlagList* GetFlags() override;
    QString GetAttrText() const override;
    const QImage* GetImage(bool Large) const override;
    void UpdateTaskAndPrice(const QString& NewTask) override;
    bool GetTaskList(QStringList& TaskList) const override;
    // Start or stop at an earlier time.
    void SetActivePast(bool Value, const TClockMoment& ChangeTime) override;
    bool IsRestricted() const override { return UserType() == utRestricted; }

    // --- timing
    // Chooses price, task type and perhaps the task name of Activity; False when nothing was
    // found (Activity unchanged).
    bool FindPrice(const QString& TaskName, TZentavoActivity* Activity, bool AllowFixPrice, bool ObtainTaskPrice);
    // Whether the signed-in user may start and stop this project.
    bool CanTime() const override;

    // --- tasks
    // The project's own tasks when it has any, else the global ones.
    TZentavoTaskList* Tasks() const;
    TZentavoTaskList* ProjectTasks() const { return fProjectTasks.get(); }
    bool HasProjectTasks() const { return !fProjectTasks->IsEmpty(); }
    // Own tasks := copies of the global tasks.
    void CopyProjectTasks();
    // The project's entries (not deleted) that name the task, as TaskNames reads names.
    int CountTaskEntries(const QString& TaskName) const;
    // Entries that name OldName, as TaskNames reads names, take NewName (as the project's list
    // spells it).
    void RenameTaskEntries(const QString& OldName, const QString& NewName);
    void ClearProjectTasks() { fProjectTasks->Clear(); }
    void SaveTasksToCloud();

    // --- activities
    TZentavoActivityListOwner* Activities() const { return fActivities.get(); }
    void CloseActivities();
    void MoveActivities(TZentavoActivityList* List, bool IsCopy);
    // Appends every activity without a filter, else the non-deleted ones the filter matches.
    // Raises "Cannot use OwnsObject" for an owning List. Defined with the filter (ReportItems.cpp).
    void GetFilteredList(TZentavoFilter* Filter, TZentavoActivityList* List);
    std::unique_ptr<TZentavoActivityIndex> CreateIndex(TZentavoIndexOption Option) const;
    // Days of the non-deleted open standard activities.
    double TotalTime() const;
    // Latest start among the last 25 activities (cached).
    TDateTime LastUpdate();
    bool HasInvoiceItems() const;
    // Called by the activities on every change: drops the cached totals and last update.
    void ActivitiesChanged();
    // Totals of Compute for the period, from a cache kept until the activities change.
    void CachedTotals(double& TotalHours, double& TotalEuro, TZentavoPeriodType PeriodType, int Period,
                      TZentavoStatusTypes StatusTypes, TZentavoTaskTypes TaskTypes);

    // --- identity and look
    // aNewName, or "aNewName (n)" with the first n no other project has.
    void SetUniqueName(const QString& aNewName);
    // A shared project is renamed at the service first.
    void ChangeName(const QString& NewName);
    const QString& ImageName() const { return fImageName; }
    // Loads the picture when the file exists.
    void SetImageName(const QString& value);
    void LoadImage();
    const QImage& Image() const { return fImage; }
    const QImage& ImageSmall() const { return fImageSmall; }
    TColor DefaultColor() const { return fDefaultColor; }
    const QString& Description() const { return fDescription; }
    void SetDescription(const QString& value);
    bool DescriptionChanged() const { return fDescriptionChanged; }
    void SetDescriptionChanged(bool value) { fDescriptionChanged = value; }
    const QString& Attributes() const { return fAttributes; }
    void SetAttributes(const QString& value);
    void GetAttributes(QStringList& List) const;
    bool HasAttributes(const QStringList& List, bool ListPrepared) const;
    const QString& Category() const { return fCategory; }
    void SetCategory(const QString& value) { fCategory = value; }
    // The name asked for at the service while the project is being made a cloud project; empty
    // once it is linked. Kept in the data file, so a start after a crash carries the step on.
    const QString& PendingCloudName() const { return fPendingCloudName; }
    void SetPendingCloudName(const QString& value) { fPendingCloudName = value; }
    int Index() const { return fIndex; }
    void SetIndex(int value) { fIndex = value; }
    bool IsModified() const { return fIsModified; }
    void SetIsModified(bool value) { fIsModified = value; }

    // --- client
    const QString& ClientNumber() const { return fClientNumber; }
    void SetClientNumber(const QString& value);
    TZentavoClient* Client() const;
    QString ClientName() const;
    // The cached client is about to go.
    void ClearClientCache() { fClientCache = nullptr; fClientCacheValid = false; }

    // --- cloud
    int dbID() const { return fdbID; }
    void SetdbID(int value) { fdbID = value; }
    int SyncCode() const { return fSyncCode; }
    void SetSyncCode(int value) { fSyncCode = value; }
    int CloudOptions() const { return fCloudOptions; }
    void SetCloudOptions(int value) { fCloudOptions = value; }
    TZentavoUserType UserType() const;
    bool IsProjectOwner() const;
    bool IsProjectEditor() const;
    bool IsProjectInvoicer() const;
    bool IsProjectModerator() const;
    bool IsInvoiceable() const;
    TZentavoCloudSettings* CloudSettings() const { return fCloudSettings.get(); }
    void SetCloudSettings(const TZentavoCloudSettings& value);
    // Server ids of activities running on another machine; ActiveRemoteChanged after edits.
    TIntegerList* ActiveRemoteActivities() const { return fActiveRemoteActivities.get(); }
    void ActiveRemoteChanged() { ActivitiesChanged(); }
    int LastError() const { return fLastError; }
    void SetLastError(int value) { fLastError = value; }
    const QString& LastSyncInfo() const { return fLastSyncInfo; }
    void SetLastSyncInfo(const QString& value) { fLastSyncInfo = value; }
    // The line after the service refused entries: Refused of them are kept here; NoAccess, the
    // service did not answer for the project at all (the member was removed, or it is gone).
    void TellRefused(int Refused, bool NoAccess);
    // The service answered "no access": nothing it holds may change here (the stored rights read
    // so until an answer grants them again), and the line tells it with the entries kept here.
    // A timer of the project running here stops at this moment and is kept as unsent work.
    void AccessLost();
    // The service answered that this user may read the project but no longer write it: a timer
    // of the project running here stops at this moment and is kept as unsent work. True when it
    // stopped one.
    bool WriteAccessLost();
    // When AccessLost or WriteAccessLost stopped the project's running entry (0: it stopped
    // none); until write access returns. Kept in the data file.
    TDateTime StoppedOnAccessLoss() const { return fStoppedOnAccessLoss; }
    // "the running entry was stopped at ..., when access ended" ("when write access ended"), or
    // empty.
    QString StoppedOnAccessLossText() const;
    // The entries the service refused that are still here.
    int RefusedCount() const;
    // False: the service grants access again.
    void SetNoAccess(bool value);
    // Tells the line again after refused entries were deleted here.
    void RefusedEntriesDeleted();
    int LastSyncTime() const { return fLastSyncTime; }
    void SetLastSyncTime(int value) { fLastSyncTime = value; }
    const QString& ImageHash() const { return fImageHash; }
    void SetImageHash(const QString& value) { fImageHash = value; }
    // A shared project becomes a local copy; False for a local project.
    bool MakeOffline();
    bool DeleteFromCloud();
    // The cloud object's result: 0 when the service answered.
    int Synchronize(TZentavoSyncMode Mode);

    // --- data file
    void WriteToFiler(TTreeFilerNode* Filer);
    // Own tasks first, so the activities find their prices and task names in them.
    void ReadFromFiler(TTreeFilerNode* Filer);

private:
    struct TTotalsCache
    {
        TZentavoPeriodType PeriodType;
        int Period;
        quint64 StatusBits;
        quint64 TaskBits;
        double Hours;  // of the activities that do not run
        double Euro;
        std::vector<TZentavoActivity*> Running;  // running here or elsewhere: summed live
    };
    void StartActivity(TDateTime StartTime, std::optional<int> StartOffset = std::nullopt);
    // Stops a timer of the project running here, as work the service never received.
    bool StopOnAccessLoss(bool WriteOnly);

    TZentavo* fZentavo;
    int fdbID = 0;
    int fSyncCode = 0;
    std::unique_ptr<TZentavoActivityListOwner> fActivities;
    TDateTime fLastUpdate = 0;
    QString fName;
    QString fImageName;
    QImage fImage;
    QImage fImageSmall;
    TColor fColor = clNone;
    TColor fDefaultColor = clNone;
    int fIndex = 0;
    bool fArchived = false;
    bool fIsModified = false;
    int fCloudOptions = 0;
    std::unique_ptr<TZentavoCloudSettings> fCloudSettings;
    std::unique_ptr<TIntegerList> fActiveRemoteActivities;
    int fLastError = 1;
    QString fLastSyncInfo;
    bool fNoAccess = false;  // the last answer held nothing of the project
    TDateTime fStoppedOnAccessLoss = 0;
    bool fStoppedOnWriteLoss = false;  // read access stayed
    std::unique_ptr<TZentavoTaskList> fProjectTasks;
    int fLastSyncTime = 0;
    QString fImageHash;
    QString fClientNumber;
    QString fDescription;
    bool fDescriptionChanged = false;
    QString fCategory;
    QString fPendingCloudName;
    std::unique_ptr<TProjectFlagList> fFlags;
    QString fAttributes;
    mutable TZentavoClient* fClientCache = nullptr;
    mutable bool fClientCacheValid = false;
    std::vector<TTotalsCache> fTotals;
};

// ChangeTime read as the running entry's start and end are: its start moved on by the real time
// between them, whatever the clock did meanwhile.
TDateTime PastStopReading(const TZentavoActivity* Running, const TClockMoment& ChangeTime);
// Where a running entry ends when its project stops, or another starts, at ChangeTime: there
// when that lies after its start (and not after now), else now, so it never loses its time.
TDateTime PastStopEnd(const TZentavoActivity* Running, const TClockMoment& ChangeTime);

// Parses one description line beginning with "!" into a flag.
std::unique_ptr<TProjectFlag> ParseProjectFlag(const QString& Line);

// A list of projects that does not own them (the floating window's order, selections).
class TZentavoProjectBaseList
{
public:
    using const_iterator = std::vector<TZentavoProject*>::const_iterator;

    TZentavoProjectBaseList() = default;
    TZentavoProjectBaseList(const TZentavoProjectBaseList&) = delete;
    TZentavoProjectBaseList& operator=(const TZentavoProjectBaseList&) = delete;
    virtual ~TZentavoProjectBaseList() = default;

    int Count() const { return int(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }
    TZentavoProject* GetProject(int idx) const;
    TZentavoProject* operator[](int idx) const { return GetProject(idx); }
    const_iterator begin() const { return fItems.cbegin(); }
    const_iterator end() const { return fItems.cend(); }
    int IndexOf(const TZentavoProject* Project) const;
    void Add(TZentavoProject* Project) { fItems.push_back(Project); }
    void Clear() { fItems.clear(); }

    // smName: natural order of the names; smTime: the most recently used first; smNone: as is.
    void SortBy(TZentavoSortMode Mode);

protected:
    std::vector<TZentavoProject*> fItems;
};

// The root's owning project list.
class TZentavoProjectList : public TZentavoProjectBaseList
{
public:
    explicit TZentavoProjectList(TZentavo* aZentavo) : fZentavo(aZentavo) {}
    ~TZentavoProjectList() override;

    TZentavo* Zentavo() const { return fZentavo; }

    // A new project with the next colour, appended.
    TZentavoProject* Add();
    // Moves the project at CurIndex to NewIndex (the others shift) and renumbers; raises
    // EListError for a bad position.
    void Move(int CurIndex, int NewIndex);
    // The colour the next project takes.
    TColor NextProjectColor() const;
    // Frees the project (a running activity of it is stopped first).
    void RemoveProject(TZentavoProject* Project, bool UpdateGUI);
    void RemoveProjects(const TZentavoProjectBaseList& List);
    // Frees every project.
    void Clear();
    // Takes a project out without freeing it.
    std::unique_ptr<TZentavoProject> Extract(TZentavoProject* Project);

    // None for 0.
    TZentavoProject* GetByID(int dbID) const;
    // Exact name.
    TZentavoProject* GetByName(const QString& name) const;
    // The account's attributes (marked) and every project's, sorted, distinct ignoring case.
    // Marked entries have true in Marked.
    void GetAllAttributes(QStringList& List, std::vector<bool>* Marked = nullptr) const;
    void Reindex();

    // Indexed "Project" children.
    void WriteToFiler(TTreeFilerNode* Filer) const;
    void ReadFromFiler(TTreeFilerNode* Filer);

private:
    void ProjectLeaving(TZentavoProject* Project);

    TZentavo* fZentavo;
};
