#pragma once

#include "cloud/rest/RestClient.h"
#include "cloud/rest/RestQueue.h"
#include "model/CloudInterface.h"
#include "model/Projects.h"
#include "model/SmallRecords.h"
#include "platform/core/Types.h"

#include <QString>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TZentavoActivity;
class TZentavoActivityList;
class TZentavoProjectUserList;

// The cloud object: one REST client per object, one operation per service method answering a
// result code (never raising, -1 for an exception), plus sign-in, hashing, result texts and the
// process-wide account state.
class TZentavoCloud : public IZentavoCloudLink
{
public:
    // A client with the root object's e-mail address and password.
    TZentavoCloud();
    TZentavoCloud(const QString& aUserName, const QString& aPassword);
    ~TZentavoCloud() override;

    TZTAVRestClient* Rest() const { return fRest.get(); }

    // A client set up like the constructor's; ThreadCall marks one used on the worker.
    static std::unique_ptr<TZTAVRestClient> CreateRest(bool ThreadCall);
    static std::unique_ptr<TZTAVRestClient> CreateRest(const QString& Email, const QString& Password, bool ThreadCall);

    static QString Hash(const QString& Password, int Version);
    // Sign-in; repairs an account that still holds the older hash (-109) once.
    static int Validate(const QString& aUserName, const QString& aPassWord);
    static int ChangePassword(const QString& aUserName, const QString& aOldPassWord, const QString& aNewPassword);
    static int ResetPassword(const QString& email);
    static QString CodeStr(int Code);
    // The service answered and refused the account (or this program): a sign-in failure, unlike
    // a service that did not answer.
    static bool IsSignInRefusal(int Code);
    // A negative code goes to the root's cloud-error event.
    static void Check(int Errorcode);
    static bool CanShowUserManagement();
    static int GetNewSyncHandle();
    static int ThreadQueueCount();

    // --- service operations
    int SetProjectName(int ProjectID, const QString& ProjectName) override;
    int SetProjectColor(TZentavoProject& Project) override;
    int SetProjectColor(int ProjectID, int Color);
    int SetProjectCloudAttr(TZentavoProject& Project) override;
    int SetProjectCloudInfo(TZentavoProject& Project);
    int SetProjectCloudSettings(TZentavoProject& Project);
    int DeleteProject(int ProjectID) override;
    int AddProject(const QString& RemoteProjectName, int ProjectColor, TJSON* Users, int& ProjectID);
    int AddProjectUser(int ProjectID, const QString& UserName, int Option, const QString& UserSettings,
                       bool InformUsers);
    int EditProjectUser(int ProjectID, const QString& UserName, int Option, const QString& UserSettings,
                        bool InformUsers);
    int DeleteProjectUser(int ProjectID, const QString& UserName);
    int ValidateUser(int ProjectID);
    int ValidateUserEmail(int ProjectID, const QString& Email);
    int AddTask(TZentavoTask& aTask) override;
    int UpdateTask(int ProjectID, TZentavoTask& aTask) override;
    int UpdateTasks(int ProjectID, TZentavoTaskList& aTaskList) override;
    int DeleteTask(int taskID) override;
    int AddUser(const QString& email, const QString& username, const QString& password, int userStatus,
                int userGroupID, int userRole);
    int AddGroup(const QString& Name);
    int UpdateUsers(TJSON* Users);
    int UpdateGroups(TJSON* Groups);
    std::unique_ptr<TJSON> ListGroups();
    std::unique_ptr<TJSON> listUsersEx();
    int ListProjectUser(int ProjectID, TZentavoProjectUserList& Users);
    int listUsers(TZentavoProjectUserList& Users);
    int ListProjectNames(QStringList& Names, QList<int>& IDs);
    std::unique_ptr<TZentavoProjectInfoList> ListProjectInfo();
    int UpdateCloudProjects();
    int UploadProjectIcon(TZentavoProject& Project);
    int DownloadProjectIcon(TZentavoProject& Project);
    int GetMessages(TZentavoMessageList& Messages);
    TDateTime ServerTime();
    QString GetURL();
    QString Echo(const QString& Text);
    // Fetches the service's test answer and stores the transfer statistics as the cloud
    // performance text; the number of records answered, or the service's code.
    int Benchmark(bool Compression);

    // Blocking synchronisation; an empty array means every cloud project. Raises on an
    // unexpected answer.
    int Synchronize(std::vector<TZentavoProject*> Projects, TZentavoSyncMode Mode);
    int Synchronize(TZentavoProject& Project, TZentavoSyncMode Mode) override;

private:
    std::unique_ptr<TZTAVRestClient> fRest;
};

// --- process-wide state

// Reads the service address and its overrides: "site.xml" beside the program, else settings.xml.
void LoadCloudSettings();
void LoadCloudSettings(const QString& ProgramFolder);
const QString& CloudURL();
bool CloudURLOverridden();
const QString& CloudServiceName();
QString CloudBuiltInURL();
// Used by tests and the settings reader.
void SetCloudURL(const QString& URL);
void SetCloudAuthOverride(const QString& User, const QString& Password);

int CloudUserRole();
int CloudUserStatus();
int CloudServerUserID();
int CloudStatusEx();
void SetCloudAccount(const QString& Name, int Role, int Status, int UserID, int StatusEx);
// What "getUserName" tells of the account a client signs in with.
struct TCloudAccount
{
    QString Name;
    int Role = 0;
    int Status = 0;
    int UserID = 0;
    int StatusEx = 0;
};
void SetCloudAccount(const TCloudAccount& Account);
// Forgets the signed-in account's data.
void ClearCloudAccount();

const QString& CloudDataFolder();
void SetCloudDataFolder(const QString& Folder);
const QString& CloudVersion();
void SetCloudVersion(const QString& Version);
bool SimulateErrors();
void SetSimulateErrors(bool Value);
TDateTime LastFullSyncTime();
void SetLastFullSyncTime(TDateTime Value);
// The outcome of the latest synchronisation of either form: 0 when it was answered, else the
// code it failed with (0 before the first). Each project it was for tells a failure too, in its
// last sync information, until a synchronisation of it succeeds.
int LastSyncResult();
void SetLastSyncResult(int Code);
// How a failed synchronisation is told: "Synchronization failed: " and the code's text.
QString SyncFailureText(int Code);

// --- unit functions

// Any non-zero code goes to the root's cloud-error event; true for 0.
bool CheckCloudResult(void* Sender, int Code);
void RegisterLiveForm(const void* Form);
void UnregisterLiveForm(const void* Form);
bool IsLiveForm(const void* Object);

// Unix seconds of the program's local date-time values (no zone conversion); 0 before 1970.
qint64 DateTimeToUnixTime(TDateTime Time);
TDateTime UnixTimeToDateTime(qint64 Seconds);

// "Cache_<name>.png" in the data folder; the name keeps letters, digits, "-" and "_".
QString IconCacheFileName(const QString& ProjectName);
// Writes the decoded icon (bounded, checked to be a PNG of sane size). Raises "No data folder".
// Returns the file written, or empty when nothing was written.
QString SaveIconCache(const QString& ProjectName, const QString& Base64Text);

bool ActivityToJSON(TZentavoActivity* Activity, TJSON* Node);
void ActivityFromJSON(TJSON* Node, TZentavoActivity* Activity);
int MergeActivities(TZentavoProject* Project, TJSON* Activities, int SyncHandle);
// Merges an object answer of "Retrieve" into the root's projects: the blocking form (Queued false)
// takes the answer's projects in the order of ProjectIDs, the queued form finds them by "id" (and
// one without, the service granting no access, by its place when every project sent is answered).
// SentActivities are the sent entries still present. Raises "Unexpected response" when the
// blocking form's answer does not fit; answers the number of records merged.
int MergeSyncAnswer(TJSON* Answer, TZentavoSyncMode Mode, bool Queued, const std::vector<int>& ProjectIDs,
                    TZentavoActivityList* SentActivities);
void TaskToJSON(const TZentavoTask& Task, TJSON* Node);
std::unique_ptr<TJSON> CreateTaskJSON(const TZentavoTask& Task);
void SetPerformance(const QString& Performance, int Records);
// The request of a synchronisation of these projects (the queued form's order), marking the sent
// activities pending; answers how many were sent.
int BuildSyncRequest(const std::vector<TZentavoProject*>& Projects, TZentavoSyncMode Mode, TJSON* Request);

using TZentavoCloudDone = std::function<void(void* Sender)>;

// A queued synchronisation: the request is built and the answer merged on the main thread, the
// exchange runs on the worker. The worker owns and frees it.
class TZentavoCloudSynchronize : public TZTAVRestObj
{
public:
    // Queues itself.
    static void Create(std::vector<TZentavoProject*> Projects, TZentavoSyncMode Mode, const void* Obj,
                       TZentavoCloudDone OnDone);
    ~TZentavoCloudSynchronize() override;

    int Response() const { return fResponse; }
    TZentavoSyncMode Mode() const { return fMode; }
    void PerformBefore() override;
    void Perform() override;
    void PerformAfter(bool Failed) override;

private:
    TZentavoCloudSynchronize() = default;

    TZentavoCloudDone fOnDone;
    int fResponse = 0;
    int fActualSyncHandle = 0;
    const void* fObj = nullptr;
public:
    // A sent activity, checked against its project's list before it is used again.
    struct TSent
    {
        int ProjectID;
        const TZentavoActivity* Pointer;
        qint64 UID;
    };

private:
    std::vector<TSent> fSent;
    std::vector<int> fProjects;  // server ids: a project removed meanwhile is simply not found
    bool fExplicit = false;
    bool fCancelled = false;
    TZentavoSyncMode fMode = smChanges;
    std::unique_ptr<TJSON> fJSI;
    std::unique_ptr<TJSON> fJSO;
    QString fPerformance;
    QString fEmail;
    QString fPassword;
    QString fVersion;
    // Entries go out before the account's name is known: the exchange signs in first.
    bool fSignInFirst = false;
    std::unique_ptr<TCloudAccount> fAccount;
};

// The account's projects and users, fetched on the worker.
class TZentavoCloudListProjectsAndUsers : public TZTAVRestObj
{
public:
    static void Create(const void* Obj, std::function<void(TZentavoCloudListProjectsAndUsers*)> OnDone);
    ~TZentavoCloudListProjectsAndUsers() override;

    int Response() const { return fResponse; }
    TZentavoProjectInfoList* Projects() const { return fProjects.get(); }
    const QStringList& Users() const { return fUsers; }
    const QList<int>& UserIDs() const { return fUserIDs; }
    std::unique_ptr<TZentavoProjectInfoList> ExtractProjects() { return std::move(fProjects); }

    void Perform() override;
    void PerformAfter(bool Failed) override;

private:
    TZentavoCloudListProjectsAndUsers() = default;

    std::function<void(TZentavoCloudListProjectsAndUsers*)> fOnDone;
    int fResponse = 0;
    const void* fObj = nullptr;
    std::unique_ptr<TZentavoProjectInfoList> fProjects;
    QStringList fUsers;
    QList<int> fUserIDs;
    QString fEmail;
    QString fPassword;
    QString fVersion;
};

// Installs the cloud object as the model's cloud link.
void InstallCloudLink();

// A failure of a queued exchange.
class TZTAVException : public Exception
{
public:
    using Exception::Exception;
};
