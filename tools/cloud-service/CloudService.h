#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class TestCertificates;
namespace httplib {
class Server;
struct Request;
struct Response;
}

// A local stand-in for the cloud service: speaks the service protocol (request forms, members,
// result codes, "&gz" answers) on 127.0.0.1, keeps accounts, groups, projects, tasks,
// activities and messages in memory or in a JSON file. Tests run it in-process; by hand it runs
// as zentavo-cloud-service.
class TCloudService
{
public:
    struct TLoggedRequest
    {
        QString Verb;     // "POST" or "GET"
        QString Method;   // the query's method name
        QString Query;    // the whole query ("Retrieve&gz")
        QString User;     // the Basic user name
        QByteArray Body;  // the raw body
    };

    // Tls false serves plain HTTP. DataFile empty keeps everything in memory; otherwise the
    // state is read from it and written back atomically by a writer of its own: a request is
    // answered once its change is on disk (requests arriving meanwhile share the write), seeding
    // changes within about a second, and the rest at the end.
    explicit TCloudService(bool Tls = true, const QString& DataFile = QString(),
                           std::shared_ptr<TestCertificates> Certificates = nullptr);
    ~TCloudService();
    TCloudService(const TCloudService&) = delete;
    TCloudService& operator=(const TCloudService&) = delete;

    // Listens on 127.0.0.1 (Port 0: a free one); raises when it cannot.
    void Start(int Port = 0);
    void Stop();
    int Port() const { return fPort; }
    // The service address a client uses: "https://127.0.0.1:PORT/api".
    QString URL() const;
    // The test authority's certificate (PEM) that a client checks the service against.
    QByteArray CAPem() const;
    // Lines for the program's settings.xml ("CloudURL", "CloudCAFile").
    QString SettingsLines(const QString& CAFile) const;

    // Hooks for tests. The request log (with every body) is kept only while this is on; the
    // service run by hand keeps none.
    void SetLogRequests(bool Value);
    QList<TLoggedRequest> Requests();
    void ClearRequests();
    // Waits until Count requests have arrived or TimeoutMs passed; true when they have.
    bool WaitForRequests(int Count, int TimeoutMs);
    // Answers Method with exactly these bytes (kept until cleared).
    void SetCannedAnswer(const QString& Method, const QByteArray& Raw);
    void ClearCannedAnswers();
    // While closed, every answer is held back after its request was logged.
    void CloseGate();
    // Opens the gate and lets every held answer go.
    void OpenGate();
    // Holds the answers to Method until the gate opens: before the request is handled, or after
    // it (the service has done it, the caller has not heard). HeldAnswers counts those waiting.
    void HoldAnswersOf(const QString& Method, bool AfterHandling);
    int HeldAnswers();
    void SetMaintenance(bool Value);
    void SetMinimumVersion(const QString& Version);
    void SetHttpAuth(const QString& User, const QString& Password);
    // Prints one line per request (method and user, never bodies) to standard output.
    void SetVerbose(bool Value) { fVerbose = Value; }

    // Seeding. Each returns the new id; a known e-mail raises.
    int AddGroup(const QString& Name, int MaxUsers = 10, int Color = 0xFFFFFF);
    int AddUser(const QString& Email, const QString& Password, int Role, int GroupID = 0,
                const QString& Name = QString());
    // A user whose account holds only the older hash of Password.
    int AddUserWithOldHash(const QString& Email, const QString& Password, int Role, int GroupID = 0);
    int AddProject(const QString& OwnerEmail, const QString& Name, int Color = 0);
    // Also tells the member (a "project added" message).
    void AddProjectMember(int ProjectID, const QString& Email, int Options);
    // As the project's owner does: tells the member, and the member's running entries there end
    // where they were last synchronised.
    void RemoveProjectMember(int ProjectID, const QString& Email);
    // The temporary password of the last reset of Email (there is no mail here).
    QString LastResetPassword(const QString& Email);
    // The state as the data file holds it.
    QJsonObject State();

    // One answer of the service.
    struct THandled
    {
        QByteArray Body;
        QString ContentType;
        int Status = 200;  // HTTP status
    };
    // Answers one request as the HTTP handler does, without the network: Verb "POST" or "GET",
    // Query the URL's query ("Retrieve&gz"), User and Password the Basic credentials.
    THandled Answer(const QString& Verb, const QString& Query, const QString& User, const QString& Password,
                    const QByteArray& Body);

private:
    void Handle(const httplib::Request& Req, httplib::Response& Res);
    QJsonValue Dispatch(const QString& Method, const QJsonObject& Req, const QString& AuthUser,
                        const QString& AuthPassword, bool Get);
    void Load();
    // Marks the state changed; the writer stores it.
    void Save();
    // The same, and waits until it is stored; false when it could not be.
    bool SaveAndWait(std::unique_lock<std::mutex>& Lock);
    void WriterLoop();
    // Writes a copy of the state with the lock released meanwhile; false when it failed.
    bool WriteState(std::unique_lock<std::mutex>& Lock);
    void StopWriter();
    void HoldHere(std::unique_lock<std::mutex>& Lock, const QString& Method, bool AfterHandling);
    int NextId();
    // A member joins (again) or leaves a project, told by a message.
    void PutMember(int ProjectID, int UserID, const QJsonObject& Right);
    void DropMember(int ProjectID, int UserID);
    // A member's running entries there end where the member last synchronised.
    void EndRunningEntries(int ProjectID, int UserID);
    // Takes the mark of a timer ended when its member lost the right off that member's entries;
    // with Resume they run again.
    void ClearStopMarks(int ProjectID, int UserID, bool Resume);
    // After a change of rights: Before, whether the member could write the project until then.
    void WriteRightChanged(int ProjectID, int UserID, bool Before);

    int CheckUser(const QString& Email, const QString& Hash, QJsonObject*& User);
    QJsonObject* FindUser(const QString& Email);
    QJsonObject* FindUserById(int ID);
    QJsonObject* FindGroup(int ID);
    QJsonObject* FindProject(int ID);
    QJsonObject* FindTask(int ID);
    QJsonObject* MemberOf(int ProjectID, int UserID);
    bool CanChange(int ProjectID, const QJsonObject& User);
    bool CanManage(int ProjectID, const QJsonObject& User);
    bool CanWriteEntry(int ProjectID, const QJsonObject& Activity, const QJsonObject& User);
    // An account set inactive or revoked is let in nowhere and writes nowhere.
    static bool AccountEnabled(const QJsonObject& User);
    // Whether storing Activity would take the identifier of another entry.
    bool ClaimsAnotherEntry(int ProjectID, const QJsonObject& Activity, const QJsonObject& User);
    // ID: the project a project message is about; 0 gives the message an id of its own.
    void AddMessage(int UserID, int Kind, const QString& Text, int ID = 0);
    QJsonArray TakeMessages(int UserID);
    QJsonArray TaskList(int ProjectID, int GroupID);
    QJsonObject StateLocked();
    QJsonObject TaskFromRequest(const QJsonObject& Task, QJsonObject Stored);
    QJsonObject UserListEntry(const QJsonObject& User);
    QJsonObject ProjectAnswer(QJsonObject& Project, const QJsonObject& User, int Mode);
    void StoreActivity(QJsonObject& Project, const QJsonObject& Activity, const QJsonObject& User);
    QJsonValue Retrieve(const QJsonObject& Req, QJsonObject& User);
    QJsonValue ListGroups(QJsonObject& User);
    QJsonValue UpdateUsers(const QJsonObject& Req, QJsonObject& User);
    QJsonValue UpdateGroups(const QJsonObject& Req, QJsonObject& User);
    int NewUser(const QString& Email, const QString& Name, const QString& Hash, const QString& OldHash, int Status,
                int Role, int GroupID);

    bool fTls;
    QString fDataFile;
    std::shared_ptr<TestCertificates> fCertificates;
    std::unique_ptr<httplib::Server> fServer;
    std::thread fThread;
    int fPort = 0;
    bool fVerbose = false;

    std::mutex fLock;  // guards everything below
    std::condition_variable fChanged;
    std::condition_variable fWriterWake;
    std::condition_variable fWritten;
    std::thread fWriter;
    bool fDirty = false;
    // Changes counted by Save(); the count of the last stored and of the last failed write.
    quint64 fChanges = 0;
    quint64 fStoredChanges = 0;
    quint64 fFailedChanges = 0;
    int fWaitingForWrite = 0;
    bool fStopWriter = false;
    bool fLogRequests = true;
    std::map<int, QJsonObject> fUsers;
    std::map<int, QJsonObject> fGroups;
    std::map<int, QJsonObject> fProjects;
    std::map<int, QJsonObject> fTasks;
    std::map<int, std::map<int, QJsonObject>> fMembers;     // project -> user -> right
    std::map<int, std::map<int, QJsonObject>> fActivities;  // project -> id -> activity
    QList<QJsonObject> fMessages;
    int fNextId = 1;
    QList<TLoggedRequest> fRequests;
    QMap<QString, QByteArray> fCanned;
    bool fGateClosed = false;
    QString fHoldMethod;
    bool fHoldAfterHandling = false;
    int fHeld = 0;
    bool fMaintenance = false;
    QString fMinimumVersion;
    QString fAuthUser;
    QString fAuthPassword;
    QMap<QString, QString> fResetPasswords;
};
