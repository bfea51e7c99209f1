#pragma once

#include "cloud/json/JSON.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// One exchange with the cloud service over HTTPS (libcurl), and the service's methods.
// Failures of the exchange come back as a TZTAVErrorJSON holding a negative code; only an attempt
// to run two exchanges at once raises.

// The result of a failed exchange: an integer node whose value is the negative result code.
class TZTAVErrorJSON : public TJSON
{
public:
    static std::unique_ptr<TJSON> Create(int Code);
};

// True when Node is the result of a failed exchange rather than an integer the service sent.
bool IsErrorJSON(const TJSON* Node);

// What became of an exchange the service did not answer, from the transport's view. The service
// itself never sends -6 or -7; it may send -2.
constexpr int rcServiceUnreachable = -2;  // nobody answered at the address: refused, not resolved, no route
constexpr int rcConnectionLost = -6;      // the connection broke while the request ran
constexpr int rcServiceTimedOut = -7;     // the service did not answer in time
// True when Code says no answer came back (the service may or may not have done what was asked).
bool IsNoAnswerCode(int Code);

// How many exchanges the service has answered so far in this process (an answer read and parsed
// whole, whatever it says). A failure told before the latest answer no longer tells the state.
quint64 RestAnsweredExchanges();

// Limits on what the service may send: the raw answer and the inflated one.
constexpr qint64 MaxRestAnswerBytes = qint64(256) << 20;
constexpr qint64 MaxRestInflatedBytes = qint64(1) << 30;

// Sets up libcurl once for the process; start-up calls it before any thread runs.
void InitRestTransport();
// The PEM file of authorities a service certificate is checked against; empty: the system store.
void SetRestCAFile(const QString& FileName);
QString RestCAFile();
// Seconds a connection may take to be made (30), and an exchange may pass without a byte (60),
// before it ends as timed out; tests shorten them.
void SetRestTimeouts(int ConnectSeconds, int StallSeconds);

// Splits an http(s) URL; Port is the one written in the URL, else 443 or 80 by the scheme (any
// case). Path keeps the query. Raises "Invalid URL:%s" for any other scheme.
void CrackURL(const QString& URL, QString& Host, QString& Path, int& Port, QString& Scheme);
// Removes every "<...>" tag; a "<" without a closing ">" drops the rest.
QString StripTags(const QString& Text);
// The result code of a finished transfer (libcurl's code): 0, one of the codes above, else -1.
// A failed TLS handshake is a lost connection when the system error (OsErrno) or libcurl's
// text (Detail) says the connection broke, and -1 otherwise.
int RestCurlResult(int CurlCode, long OsErrno = 0, const char* Detail = nullptr);
// One HTTP request: POST with Body, GET without. Answer receives what arrived. 0 on success,
// else the result code of the failure (RestCurlResult).
int HttpRequest(const QString& URL, const QString& UserName, const QString& Password, QByteArray& Answer,
                const QByteArray* Body);

// Inflates a zlib (RFC 1950) stream; raises on broken data or when it grows beyond Limit.
QByteArray InflateZlib(const QByteArray& Data, qint64 Limit = MaxRestInflatedBytes);

using TRestDebugHook = std::function<void(void* Sender, const QString& Text)>;

class TZTAVRestClient
{
public:
    TZTAVRestClient(const QString& url, bool ThreadCall);
    TZTAVRestClient(const QString& url, const QString& Email, const QString& Hash, bool ThreadCall);
    virtual ~TZTAVRestClient() = default;

    const QString& URL() const { return fURL; }
    const QString& Email() const { return fEmail; }
    const QString& Hash() const { return fHash; }
    const QString& Version() const { return fVersion; }
    void SetVersion(const QString& Value) { fVersion = Value; }
    const QString& CloudAuthU() const { return fCloudAuthU; }
    quint32 StatDuration() const { return fStatDuration; }
    qint64 StatBytes() const { return fStatBytes; }
    bool ThreadCall() const { return fThreadCall; }

    // Replaces the HTTP pair, only when both texts are given.
    void Auth(const QString& AuthU, const QString& AuthP);
    // Writes "email", "hash" and (when known) "version".
    void AddCredentials(TJSON* Params) const;

    // The exchange itself, on the calling thread. The caller keeps Params and owns the result.
    std::unique_ptr<TJSON> Call(const QString& Method, TJSON* Params, bool Compression);
    // Call on the worker, the main thread waiting (or directly for a client of the worker).
    std::unique_ptr<TJSON> CallAndWait(const QString& Method, TJSON* Params, bool Compression);

    static int CheckResponse(const QByteArray& Answer);
    QString Performance() const;

    static void Debug(void* Sender, const QString& Text);
    static void SetDebugHook(TRestDebugHook Hook);

    // Service methods answered with an integer.
    int addProjectUser(int ProjectID, const QString& UserEmail, int Options, const QString& CloudSettings, bool Inform);
    int editProjectUser(int ProjectID, const QString& UserEmail, int Options, const QString& CloudSettings, bool Inform);
    int deleteProject(int ProjectID);
    int deleteProjectUser(int ProjectID, const QString& UserEmail);
    int deleteTask(int TaskID);
    int addTask(TJSON* Task);
    int AddGroup(const QString& GroupName);
    int addUser(const QString& UserEmail, const QString& UserName, const QString& UserHash, int UserStatus,
                int UserGroupID, int UserRole);
    int updateHash(const QString& Email, const QString& Hash16, const QString& Hash32);
    int ResetPassword(const QString& Email);
    int setProjectCloudSettings(int ProjectID, const QString& CloudSettings);
    int setProjectColor(int ProjectID, int Color);
    int setProjectInfo(int ProjectID, const QString& Info);
    int setProjectAttr(int ProjectID, const QString& Attr);
    int setProjectName(int ProjectID, const QString& ProjectName);
    int updateTask(int ProjectID, TJSON* Task);
    int updateTasks(int ProjectID, TJSON* Tasks);
    int updateUsers(TJSON* Users);
    int updateGroups(TJSON* Groups);
    int uploadProjectIcon(int ProjectID, const QString& Base64Bytes);
    int validateProjectUser(int ProjectID);
    int validateProjectUserEmail(int ProjectID, const QString& UserEmail);

    // Service methods answered with a text.
    QString downloadProjectIcon(int ProjectID);
    QString getURL();

    // Service methods whose answer tree goes to the caller.
    std::unique_ptr<TJSON> readProject(int ProjectID);
    std::unique_ptr<TJSON> Echo(const QString& Text);
    std::unique_ptr<TJSON> addProject(const QString& ProjectName, int ProjectColor, TJSON* Users);
    std::unique_ptr<TJSON> getMessages();
    std::unique_ptr<TJSON> getUserGroups();
    std::unique_ptr<TJSON> listGroups();
    std::unique_ptr<TJSON> listUsersEx();
    std::unique_ptr<TJSON> listProjects();
    std::unique_ptr<TJSON> listProjectsAndUsers();
    std::unique_ptr<TJSON> Benchmark(bool Compression);
    std::unique_ptr<TJSON> listProjectUsers(int ProjectID);
    std::unique_ptr<TJSON> listTasks(int ProjectID);
    std::unique_ptr<TJSON> listUsers();
    // Sends the synchronisation request as the caller built it (credentials included).
    std::unique_ptr<TJSON> Retrieve(TJSON* Params);

    int getUserName(QString& UserName, int& Role, int& StatusEx, int& UserID, int& Status);
    int ServerTime();

private:
    std::unique_ptr<TJSON> NewRequest(bool Common) const;
    int CallInteger(const QString& Method, TJSON* Params);

    QString fURL;
    QString fEmail;
    QString fHash;
    QString fVersion;
    QString fCloudAuthU;
    QString fCloudAuthP;
    quint32 fStatDuration = 0;
    qint64 fStatBytes = 0;
    bool fThreadCall = false;
};
