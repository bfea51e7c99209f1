#include "tools/cloud-service/CloudService.h"

#include "cloud/rest/CloudAuth.h"
#include "platform/core/Exception.h"
#include "tools/cloud-service/TestCertificates.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QVersionNumber>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

// Result codes of the service.
namespace {

// Dispatch returns these codes as a bare JSON number in place of an answer.
constexpr int rcUserExists = -100;
constexpr int rcInvalidPassword = -102;
constexpr int rcUserNotFound = -103;
constexpr int rcAccessDenied = -105;
constexpr int rcInvalidOperation = -106;
constexpr int rcOldClient = -107;
constexpr int rcMaintenance = -108;
constexpr int rcOldHash = -109;
constexpr int rcProjectGone = -201;
constexpr size_t kWorkers = 64;
constexpr std::chrono::seconds kClientTimeout{60};
// Changes within this time reach the state file in one write.
constexpr auto kWriteDelay = std::chrono::seconds(1);
// After a body this large the heap gives its memory back.
constexpr size_t kLargeBody = size_t(4) << 20;
// A member's rights on a project.
constexpr int coOwner = 1;
constexpr int coReadWrite = 2;
constexpr int coReadOnly = 3;
constexpr int coPersonal = 4;
constexpr int coRestricted = 5;
constexpr int coModerator = 10;
// Answers of the address check before a member is added.
constexpr int vcNoAccount = -2;
constexpr int vcOwner = -3;
constexpr int vcMember = 1;

// Larger roles carry more rights: checks such as myRole < roleAdmin depend on this order. Role 0
// writes nowhere, since CanChange needs a role above 0.
constexpr int roleReadonly = 0;
constexpr int roleRestricted = 5;
constexpr int roleNormal = 10;
constexpr int roleAdmin = 15;
constexpr int rolePowerAdmin = 20;
// Status values are bits: status 3 means active and required to set a new password.
constexpr int statusActive = 1;
constexpr int statusMustChange = 2;

// Marks a stored entry that ran when its author was removed from the project or lost the right to
// write there, until the author's program hears of it.
const QString kStoppedOnRemoval = QStringLiteral("stoppedOnRemoval");
// A member's last synchronisation of a project (Unix seconds): a running entry is known to then.
const QString kLastContact = QStringLiteral("lastContact");

// Message kinds.
constexpr int mkProjectAdded = 1;
constexpr int mkProjectRemoved = 3;
constexpr int mkUsersChanged = 10;
constexpr int mkGroupsChanged = 11;

// Members are matched without regard to case, as the program does.
QJsonValue Member(const QJsonObject& o, const QString& name)
{
    // An exact key is looked up first. Otherwise the first key that matches without regard to case
    // wins, in the object's key order.
    auto it = o.constFind(name);
    if (it != o.constEnd())
        return *it;
    for (auto i = o.constBegin(); i != o.constEnd(); ++i)
        if (i.key().compare(name, Qt::CaseInsensitive) == 0)
            return *i;
    // Undefined rather than null, so callers can tell a missing member from one sent as null.
    return QJsonValue(QJsonValue::Undefined);
}

// 0 for a right a member may be given, else the refusal: the owner's right is not given.
int RightRefused(qint64 Options)
{
    // For example, 1 (owner) gives rcAccessDenied, and 0 or 7 give rcInvalidOperation.
    if (Options == coReadWrite || Options == coReadOnly || Options == coPersonal || Options == coRestricted ||
        Options == coModerator)
        return 0;
    return Options == coOwner ? rcAccessDenied : rcInvalidOperation;
}

bool KnownRole(qint64 Role)
{
    return Role == roleReadonly || Role == roleRestricted || Role == roleNormal || Role == roleAdmin ||
           Role == rolePowerAdmin;
}

QString Str(const QJsonObject& o, const QString& name)
{
    return Member(o, name).toString();
}

qint64 Int(const QJsonObject& o, const QString& name, qint64 def = 0)
{
    const QJsonValue v = Member(o, name);
    // Whole numbers come back exactly. For 2.7, toInteger fails and the fallback truncates it to
    // 2.
    if (v.isDouble())
        return v.toInteger(qint64(v.toDouble()));
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isString()) {
        bool ok = false;
        // "42" gives 42; "4x" gives Def.
        const qint64 n = v.toString().toLongLong(&ok);
        return ok ? n : def;
    }
    return def;
}

qint64 UnixNow()
{
    return QDateTime::currentSecsSinceEpoch();
}

QByteArray AnswerBytes(const QJsonValue& v)
{
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    // A scalar: written as the single element of an array, then unwrapped.
    QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    // The number 5 becomes "[5]" and then "5"; the string a becomes "[\"a\"]" and then "\"a\"".
    return a.mid(1, a.size() - 2);
}

// zlib stream with header (RFC 1950): qCompress adds a four-byte length in front.
QByteArray Deflate(const QByteArray& data)
{
    // Dropping the four bytes leaves the zlib header, the deflated data and the checksum.
    return qCompress(data, 6).mid(4);
}

QString TempPassword()
{
    // Twelve characters drawn from the 55 letters and digits above; sizeof - 1 leaves out the
    // terminating NUL.
    static const char letters[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString s;
    for (int i = 0; i < 12; ++i)
        s.append(QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof(letters) - 1))]));
    return s;
}

QByteArray Base64Decode(const QString& text)
{
    return QByteArray::fromBase64(text.toLatin1());
}

} // namespace

// Load may throw before the writer thread exists, so a failed construction leaves no thread to
// join. Without a data file there is no writer thread at all.
TCloudService::TCloudService(bool Tls, const QString& DataFile, std::shared_ptr<TestCertificates> Certificates)
    : fTls(Tls), fDataFile(DataFile), fCertificates(std::move(Certificates)), fAuthUser(CloudDefaultAuthUser()),
      fAuthPassword(CloudDefaultAuthPassword())
{
    if (fTls && !fCertificates)
        fCertificates = TestCertificates::Generate();
    Load();
    if (!fDataFile.isEmpty())
        fWriter = std::thread([this] { WriterLoop(); });
}

TCloudService::~TCloudService()
{
    // The server stops while the writer still runs, so answers waiting in SaveAndWait still get
    // their write before the writer ends.
    Stop();
    StopWriter();
}

void TCloudService::Start(int Port)
{
    // A second Start on a running service does nothing.
    if (fServer)
        return;
    if (fTls) {
        X509* cert = fCertificates->ServerCertificate();
        EVP_PKEY* key = fCertificates->ServerKey();
        fServer = std::make_unique<httplib::SSLServer>(cert, key);
        X509_free(cert);
        EVP_PKEY_free(key);
    } else {
        fServer = std::make_unique<httplib::Server>();
    }
    if (!fServer->is_valid())
        throw Exception(QStringLiteral("The cloud service cannot be set up"));
    // One handler serves every path for GET and POST; the method is taken from the query string,
    // not from the path.
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
    fServer->Post(".*", handler);
    fServer->Get(".*", handler);
    // Bodies up to 64 MiB are accepted.
    fServer->set_payload_max_length(size_t(64) << 20);
    // A worker per client of a busy office (50 at once) and some to spare; the library's default
    // follows the processor count.
    fServer->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    // The library gives a client 5 seconds to send its request: on a machine under heavy load
    // (sanitized tests in parallel) a client is not scheduled that soon, and its call failed at
    // random. A client's own limits apply instead.
    fServer->set_read_timeout(kClientTimeout);
    fServer->set_write_timeout(kClientTimeout);
    // Port 0 lets the system choose a free port; fPort records it for URL.
    if (Port == 0)
        fPort = fServer->bind_to_any_port("127.0.0.1");
    else
        fPort = fServer->bind_to_port("127.0.0.1", Port) ? Port : -1;
    // Resetting fServer lets a later Start try again.
    if (fPort <= 0) {
        fServer.reset();
        throw Exception(QStringLiteral("The cloud service cannot listen on port ") + QString::number(Port));
    }
    // The loop polls every millisecond until the server runs, so a client may connect as soon as
    // Start returns.
    fThread = std::thread([this] { fServer->listen_after_bind(); });
    while (!fServer->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TCloudService::Stop()
{
    if (!fServer)
        return;
    // Requests waiting at the closed gate or at a hold would never finish, and the server's stop
    // would wait for them.
    OpenGate();
    fServer->stop();
    if (fThread.joinable())
        fThread.join();
    fServer.reset();
}

QString TCloudService::URL() const
{
    return QString::fromLatin1(fTls ? "https" : "http") + QStringLiteral("://127.0.0.1:") + QString::number(fPort) +
           QStringLiteral("/api");
}

QByteArray TCloudService::CAPem() const
{
    return fCertificates ? fCertificates->CAPem() : QByteArray();
}

QString TCloudService::SettingsLines(const QString& CAFile) const
{
    QString s = QStringLiteral("<CloudURL>") + URL().toHtmlEscaped() + QStringLiteral("</CloudURL>\n");
    if (!CAFile.isEmpty())
        s += QStringLiteral("<CloudCAFile>") + CAFile.toHtmlEscaped() + QStringLiteral("</CloudCAFile>\n");
    return s;
}

void TCloudService::SetLogRequests(bool Value)
{
    std::lock_guard lock(fLock);
    fLogRequests = Value;
    if (!Value)
        fRequests.clear();
}

QList<TCloudService::TLoggedRequest> TCloudService::Requests()
{
    std::lock_guard lock(fLock);
    return fRequests;
}

void TCloudService::ClearRequests()
{
    std::lock_guard lock(fLock);
    fRequests.clear();
}

bool TCloudService::WaitForRequests(int Count, int TimeoutMs)
{
    std::unique_lock lock(fLock);
    // Answer notifies fChanged for each logged request. The wait returns false if the log is still
    // short when the timeout expires.
    return fChanged.wait_for(lock, std::chrono::milliseconds(TimeoutMs), [&] { return fRequests.size() >= Count; });
}

void TCloudService::SetCannedAnswer(const QString& Method, const QByteArray& Raw)
{
    std::lock_guard lock(fLock);
    // A canned answer is returned for that method before the authentication check, skipping
    // Dispatch and storage.
    fCanned[Method] = Raw;
}

void TCloudService::ClearCannedAnswers()
{
    std::lock_guard lock(fLock);
    fCanned.clear();
}

void TCloudService::CloseGate()
{
    std::lock_guard lock(fLock);
    // While closed, each request waits in Answer after it has been logged.
    fGateClosed = true;
}

void TCloudService::OpenGate()
{
    {
        std::lock_guard lock(fLock);
        fGateClosed = false;
        // Held requests wait for fHoldMethod to become empty, so opening the gate releases them as
        // well.
        fHoldMethod.clear();
    }
    fChanged.notify_all();
}

void TCloudService::HoldAnswersOf(const QString& Method, bool AfterHandling)
{
    std::lock_guard lock(fLock);
    // Only one method is held at a time. AfterHandling false holds it before Dispatch, with
    // nothing changed yet; true holds it after its change is stored and before its answer goes
    // out.
    fHoldMethod = Method;
    fHoldAfterHandling = AfterHandling;
}

int TCloudService::HeldAnswers()
{
    std::lock_guard lock(fLock);
    return fHeld;
}

void TCloudService::HoldHere(std::unique_lock<std::mutex>& Lock, const QString& Method, bool AfterHandling)
{
    // Lock must hold fLock. The wait releases it, so other requests go on meanwhile.
    if (fHoldMethod.isEmpty() || Method != fHoldMethod || AfterHandling != fHoldAfterHandling)
        return;
    ++fHeld;
    fChanged.notify_all();
    // Only an empty fHoldMethod releases them: naming another method keeps earlier requests held.
    fChanged.wait(Lock, [this] { return fHoldMethod.isEmpty(); });
    --fHeld;
}

void TCloudService::SetMaintenance(bool Value)
{
    std::lock_guard lock(fLock);
    fMaintenance = Value;
}

void TCloudService::SetMinimumVersion(const QString& Version)
{
    std::lock_guard lock(fLock);
    fMinimumVersion = Version;
}

void TCloudService::SetHttpAuth(const QString& User, const QString& Password)
{
    std::lock_guard lock(fLock);
    fAuthUser = User;
    fAuthPassword = Password;
}

int TCloudService::NextId()
{
    // One counter numbers users, groups, projects, tasks, entries and messages; the caller holds
    // fLock. The counter is saved as nextId.
    return fNextId++;
}

// --- storage -------------------------------------------------------------------------------

QJsonObject TCloudService::State()
{
    std::lock_guard lock(fLock);
    return StateLocked();
}

QJsonObject TCloudService::StateLocked()
{
    // The records in ascending id order.
    const auto list = [](const std::map<int, QJsonObject>& m) {
        QJsonArray a;
        for (const auto& [id, o] : m)
            a.append(o);
        return a;
    };
    QJsonArray projects;
    for (const auto& [id, p] : fProjects) {
        QJsonObject o = p;
        QJsonArray members, activities;
        // The member's id lives only as the map key in memory, so it is written back as userID.
        // operator[] adds an empty entry for a project without members.
        for (const auto& [uid, m] : fMembers[id]) {
            QJsonObject e = m;
            e[QStringLiteral("userID")] = uid;
            members.append(e);
        }
        for (const auto& [aid, a] : fActivities[id])
            activities.append(a);
        o[QStringLiteral("members")] = members;
        o[QStringLiteral("activities")] = activities;
        projects.append(o);
    }
    QJsonArray messages;
    for (const auto& m : fMessages)
        messages.append(m);
    // The same shape that Load reads back.
    return QJsonObject{{QStringLiteral("nextId"), fNextId},
                       {QStringLiteral("users"), list(fUsers)},
                       {QStringLiteral("groups"), list(fGroups)},
                       {QStringLiteral("projects"), projects},
                       {QStringLiteral("tasks"), list(fTasks)},
                       {QStringLiteral("messages"), messages}};
}

void TCloudService::Load()
{
    if (fDataFile.isEmpty())
        return;
    QFile f(fDataFile);
    if (!f.exists())
        return;
    // A missing file starts an empty service. A file over 512 MiB is refused.
    if (!f.open(QIODevice::ReadOnly) || f.size() > (qint64(512) << 20))
        throw Exception(QStringLiteral("Cannot read ") + fDataFile);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (!doc.isObject())
        throw Exception(QStringLiteral("Cannot read ") + fDataFile + QStringLiteral(": ") + error.errorString());
    const QJsonObject s = doc.object();
    // Without nextId, numbering starts at 1.
    fNextId = int(Int(s, QStringLiteral("nextId"), 1));
    // Records are keyed by their ID field: one without it lands at 0, and a duplicate id replaces
    // the record read before it.
    for (const auto v : s[QStringLiteral("users")].toArray())
        fUsers[int(Int(v.toObject(), QStringLiteral("ID")))] = v.toObject();
    for (const auto v : s[QStringLiteral("groups")].toArray())
        fGroups[int(Int(v.toObject(), QStringLiteral("ID")))] = v.toObject();
    for (const auto v : s[QStringLiteral("tasks")].toArray())
        fTasks[int(Int(v.toObject(), QStringLiteral("id")))] = v.toObject();
    for (const auto v : s[QStringLiteral("messages")].toArray())
        fMessages.append(v.toObject());
    for (const auto v : s[QStringLiteral("projects")].toArray()) {
        QJsonObject p = v.toObject();
        const int id = int(Int(p, QStringLiteral("id")));
        // take moves members and entries out, so fProjects holds only the project's own fields,
        // the inverse of StateLocked.
        for (const auto m : p.take(QStringLiteral("members")).toArray()) {
            QJsonObject e = m.toObject();
            const int uid = int(Int(e, QStringLiteral("userID")));
            e.remove(QStringLiteral("userID"));
            fMembers[id][uid] = e;
        }
        for (const auto a : p.take(QStringLiteral("activities")).toArray())
            fActivities[id][int(Int(a.toObject(), QStringLiteral("id")))] = a.toObject();
        fProjects[id] = p;
    }
}

void TCloudService::Save()
{
    if (fDataFile.isEmpty())
        return;
    // Only marks the state and wakes the writer; the caller holds fLock. fChanges counts changes,
    // so a waiter can tell whether a written copy holds its own change.
    fDirty = true;
    ++fChanges;
    fWriterWake.notify_all();
}

bool TCloudService::SaveAndWait(std::unique_lock<std::mutex>& Lock)
{
    Save();
    if (fDataFile.isEmpty())
        return true;
    // A killed service keeps what it confirmed: the answer waits until the change is on disk.
    // Requests waiting together share one write.
    const quint64 mine = fChanges;
    ++fWaitingForWrite;
    fWriterWake.notify_all();
    // A write that started before this change captured a smaller count and does not count. A
    // stopping writer releases the request, which then reports failure unless its change was
    // already stored.
    fWritten.wait(Lock, [&] { return fStoredChanges >= mine || fFailedChanges >= mine || fStopWriter; });
    --fWaitingForWrite;
    // Reads wait as well, since Answer saves after every Dispatch.
    return fStoredChanges >= mine;
}

void TCloudService::WriterLoop()
{
    // The writer holds fLock except while WriteState writes the file.
    std::unique_lock lock(fLock);
    bool failed = false;
    while (!fStopWriter) {
        fWriterWake.wait(lock, [this] { return fStopWriter || fDirty; });
        if (fStopWriter)
            break;
        // Changes nobody waits for (seeding) gather for a second into one write; after a failed
        // write the next try waits as long.
        if (failed || fWaitingForWrite == 0)
            fWriterWake.wait_for(lock, kWriteDelay, [&] { return fStopWriter || (!failed && fWaitingForWrite > 0); });
        // A failed write leaves fDirty set, so the loop tries again after the delay.
        failed = !WriteState(lock);
    }
    // Changes that came in after the last write are written on the way out; the result goes to
    // nobody.
    if (fDirty)
        WriteState(lock);
}

bool TCloudService::WriteState(std::unique_lock<std::mutex>& Lock)
{
    // fDirty is cleared before unlocking, so a change made during the write sets it again and
    // leads to another write.
    fDirty = false;
    // This copy holds the changes counted up to here, and no later ones.
    const quint64 changes = fChanges;
    const QJsonObject state = StateLocked();
    Lock.unlock();
    // Requests go on while the copy is written. The file is synced before it replaces the old
    // one, and the folder after, so a confirmed change survives a kill or a power cut.
    QSaveFile f(fDataFile);
    const QByteArray data = QJsonDocument(state).toJson(QJsonDocument::Indented);
    bool ok = f.open(QIODevice::WriteOnly) && f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
              f.write(data) == data.size() && f.commit();
    if (ok) {
        // The folder is opened and synced so that the rename that replaced the file also reaches
        // the disk.
        const int folder = ::open(QFile::encodeName(QFileInfo(fDataFile).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
        // A file system that cannot sync a folder (EINVAL) renames in order all the same.
        ok = folder >= 0 && (::fsync(folder) == 0 || errno == EINVAL);
        if (folder >= 0)
            ::close(folder);
    }
    if (!ok)
        std::fprintf(stderr, "Cannot write %s\n", qPrintable(fDataFile));
    Lock.lock();
    if (ok) {
        // max keeps both counters from going back when writes finish in another order.
        fStoredChanges = std::max(fStoredChanges, changes);
    } else {
        fFailedChanges = std::max(fFailedChanges, changes);
        fDirty = true;
    }
    fWritten.notify_all();
    return ok;
}

void TCloudService::StopWriter()
{
    {
        std::lock_guard lock(fLock);
        fStopWriter = true;
    }
    fWriterWake.notify_all();
    fWritten.notify_all();
    if (fWriter.joinable())
        fWriter.join();
}

// --- look-ups ------------------------------------------------------------------------------

QJsonObject* TCloudService::FindUser(const QString& Email)
{
    // Compared without regard to case; the first match in id order wins.
    for (auto& [id, u] : fUsers)
        if (Str(u, QStringLiteral("email")).compare(Email, Qt::CaseInsensitive) == 0)
            return &u;
    return nullptr;
}

QJsonObject* TCloudService::FindUserById(int ID)
{
    auto it = fUsers.find(ID);
    return it == fUsers.end() ? nullptr : &it->second;
}

QJsonObject* TCloudService::FindGroup(int ID)
{
    auto it = fGroups.find(ID);
    return it == fGroups.end() ? nullptr : &it->second;
}

QJsonObject* TCloudService::FindProject(int ID)
{
    auto it = fProjects.find(ID);
    return it == fProjects.end() ? nullptr : &it->second;
}

QJsonObject* TCloudService::FindTask(int ID)
{
    auto it = fTasks.find(ID);
    return it == fTasks.end() ? nullptr : &it->second;
}

QJsonObject* TCloudService::MemberOf(int ProjectID, int UserID)
{
    auto p = fMembers.find(ProjectID);
    if (p == fMembers.end())
        return nullptr;
    auto m = p->second.find(UserID);
    return m == p->second.end() ? nullptr : &m->second;
}

// Read-only members see projects but change nothing; neither does anyone who is no member, nor an
// account set inactive or revoked.
bool TCloudService::CanChange(int ProjectID, const QJsonObject& User)
{
    // The project must exist, the user must be a member whose right is not read-only, the role
    // must be above 0 and the account enabled.
    const QJsonObject* m = MemberOf(ProjectID, int(Int(User, QStringLiteral("ID"))));
    return FindProject(ProjectID) && m && Int(*m, QStringLiteral("options")) != coReadOnly &&
           Int(User, QStringLiteral("role")) > 0 && AccountEnabled(User);
}

bool TCloudService::AccountEnabled(const QJsonObject& User)
{
    return (Int(User, QStringLiteral("status")) & statusActive) && Int(User, QStringLiteral("revoked")) != 1;
}

// An entry's identifier is its own for good: a new entry may not take one another author's entry
// holds, nor may an edit give a stored entry another one. Programs match entries by it.
bool TCloudService::ClaimsAnotherEntry(int ProjectID, const QJsonObject& Activity, const QJsonObject& User)
{
    // operator[] creates an empty list for a project without entries.
    const auto& activities = fActivities[ProjectID];
    const qint64 uid = Int(Activity, QStringLiteral("uid"));
    // For a stored id, only a change of a non-zero uid is refused. For a new id, a non-zero uid
    // that another author's entry holds is refused.
    if (auto it = activities.find(int(Int(Activity, QStringLiteral("id")))); it != activities.end()) {
        const qint64 kept = Int(it->second, QStringLiteral("uid"));
        // Stored uid 77: sending 78 is refused, while sending 0 passes, and StoreActivity then
        // keeps 77.
        return uid != 0 && kept != 0 && uid != kept;
    }
    if (uid == 0)
        return false;
    const qint64 me = Int(User, QStringLiteral("ID"));
    for (const auto& [aid, a] : activities)
        if (Int(a, QStringLiteral("uid")) == uid && Int(a, QStringLiteral("userID")) != me)
            return true;
    return false;
}

// Whether the member may store this entry: personal and restricted members write only their own.
bool TCloudService::CanWriteEntry(int ProjectID, const QJsonObject& Activity, const QJsonObject& User)
{
    if (!CanChange(ProjectID, User))
        return false;
    // CanChange has found this membership, so MemberOf is not null here.
    const qint64 options = Int(*MemberOf(ProjectID, int(Int(User, QStringLiteral("ID")))), QStringLiteral("options"));
    if (options != coPersonal && options != coRestricted)
        return true;
    const auto& activities = fActivities[ProjectID];
    auto it = activities.find(int(Int(Activity, QStringLiteral("id"))));
    // An unknown id counts as a new entry and is allowed; a stored one only if the caller is its
    // author.
    return it == activities.end() || Int(it->second, QStringLiteral("userID")) == Int(User, QStringLiteral("ID"));
}

// The owner and moderators manage the project: its members, name, colour, icon, price settings
// and task list.
bool TCloudService::CanManage(int ProjectID, const QJsonObject& User)
{
    if (!CanChange(ProjectID, User))
        return false;
    const qint64 options = Int(*MemberOf(ProjectID, int(Int(User, QStringLiteral("ID")))), QStringLiteral("options"));
    return options == coOwner || options == coModerator;
}

int TCloudService::CheckUser(const QString& Email, const QString& Hash, QJsonObject*& User)
{
    User = FindUser(Email);
    // An unknown address answers as a wrong password does: a sign-in tells nobody which
    // addresses have an account.
    if (!User)
        return rcInvalidPassword;
    const QString hash = Str(*User, QStringLiteral("hash"));
    // An account that holds only the old-format hash must first switch through updateHash.
    if (hash.isEmpty() && !Str(*User, QStringLiteral("hash0")).isEmpty())
        return rcOldHash;
    const QString temp = Str(*User, QStringLiteral("tempHash"));
    // The mailed password works until tempExpires, including that second, alongside the account's
    // own password.
    const bool byTemp = !temp.isEmpty() && temp == Hash && Int(*User, QStringLiteral("tempExpires")) >= UnixNow();
    if (!(!hash.isEmpty() && hash == Hash) && !byTemp)
        return rcInvalidPassword;
    // An account set inactive or revoked keeps its data but is let in nowhere.
    if (!AccountEnabled(*User))
        return rcAccessDenied;
    // The user came in with the mailed password: a password of its own must be set.
    if (byTemp)
        (*User)[QStringLiteral("status")] = int(Int(*User, QStringLiteral("status")) | statusMustChange);
    return 0;
}

void TCloudService::AddMessage(int UserID, int Kind, const QString& Text, int ID)
{
    // Id 0 takes a fresh id. Project messages use the project's id, by which PutMember finds an
    // unheard removal.
    fMessages.append(QJsonObject{{QStringLiteral("id"), ID != 0 ? ID : NextId()},
                                 {QStringLiteral("userID"), UserID},
                                 {QStringLiteral("time"), UnixNow()},
                                 {QStringLiteral("text"), Text},
                                 {QStringLiteral("kind"), Kind}});
}

QJsonArray TCloudService::TakeMessages(int UserID)
{
    QJsonArray out;
    // After takeAt the next message moves into position i, so i advances only when a message is
    // kept.
    for (int i = 0; i < fMessages.size();) {
        if (Int(fMessages[i], QStringLiteral("userID")) == UserID) {
            QJsonObject m = fMessages.takeAt(i);
            m.remove(QStringLiteral("userID"));
            out.append(m);
        } else {
            ++i;
        }
    }
    return out;
}

QJsonArray TCloudService::TaskList(int ProjectID, int GroupID)
{
    QJsonArray out;
    for (const auto& [id, t] : fTasks) {
        if (Int(t, QStringLiteral("projectID")) != ProjectID)
            continue;
        // Project 0 means the account's list, which belongs to a group; a project's list is not
        // filtered by group.
        if (ProjectID == 0 && Int(t, QStringLiteral("groupID")) != GroupID)
            continue;
        QJsonObject e = t;
        e.remove(QStringLiteral("projectID"));
        e.remove(QStringLiteral("groupID"));
        out.append(e);
    }
    return out;
}

QJsonObject TCloudService::TaskFromRequest(const QJsonObject& Task, QJsonObject Stored)
{
    // Missing values become empty or zero: name "", price 0, isdefault false, tasktype 0, vat 0.
    // The id, projectID and groupID of Stored stay.
    Stored[QStringLiteral("name")] = Str(Task, QStringLiteral("name"));
    Stored[QStringLiteral("price")] = Member(Task, QStringLiteral("price")).toDouble();
    Stored[QStringLiteral("isdefault")] = Member(Task, QStringLiteral("isdefault")).toBool();
    Stored[QStringLiteral("tasktype")] = Int(Task, QStringLiteral("tasktype"));
    Stored[QStringLiteral("vat")] = Member(Task, QStringLiteral("vat")).toDouble();
    return Stored;
}

QJsonObject TCloudService::UserListEntry(const QJsonObject& User)
{
    QJsonObject e;
    // Password hashes and temporary passwords are not listed.
    for (const char* key : {"ID", "email", "name", "status", "role", "lastlogin", "groupID", "norecords",
                            "notransactions", "datatransfer", "revoked"})
        e[QLatin1String(key)] = User.value(QLatin1String(key));
    return e;
}

int TCloudService::NewUser(const QString& Email, const QString& Name, const QString& Hash, const QString& OldHash,
                           int Status, int Role, int GroupID)
{
    // Addresses are compared without regard to case. Ids start at 1, so callers tell success from
    // rcUserExists by the sign.
    if (FindUser(Email))
        return rcUserExists;
    const int id = NextId();
    fUsers[id] = QJsonObject{{QStringLiteral("ID"), id},
                             {QStringLiteral("email"), Email},
                             {QStringLiteral("name"), Name.isEmpty() ? Email.section(QLatin1Char('@'), 0, 0) : Name},
                             {QStringLiteral("hash"), Hash},
                             {QStringLiteral("hash0"), OldHash},
                             {QStringLiteral("status"), Status},
                             {QStringLiteral("statusEx"), 0},
                             {QStringLiteral("role"), Role},
                             {QStringLiteral("groupID"), GroupID},
                             {QStringLiteral("lastlogin"), QString()},
                             {QStringLiteral("norecords"), 0},
                             {QStringLiteral("notransactions"), 0},
                             {QStringLiteral("datatransfer"), 0},
                             {QStringLiteral("revoked"), 0}};
    return id;
}

// --- seeding -------------------------------------------------------------------------------

int TCloudService::AddGroup(const QString& Name, int MaxUsers, int Color)
{
    std::lock_guard lock(fLock);
    const int id = NextId();
    fGroups[id] = QJsonObject{{QStringLiteral("ID"), id},
                              {QStringLiteral("Name"), Name},
                              {QStringLiteral("maxUsers"), MaxUsers},
                              {QStringLiteral("color"), Color},
                              {QStringLiteral("owner"), QString()}};
    Save();
    return id;
}

int TCloudService::AddUser(const QString& Email, const QString& Password, int Role, int GroupID, const QString& Name)
{
    std::lock_guard lock(fLock);
    // The seeding calls lock, change and Save, and do not wait for the write.
    const int id = NewUser(Email, Name, CloudPasswordHash(Password, 1), QString(), statusActive, Role, GroupID);
    if (id < 0)
        throw Exception(QStringLiteral("User already exists: ") + Email);
    Save();
    return id;
}

int TCloudService::AddUserWithOldHash(const QString& Email, const QString& Password, int Role, int GroupID)
{
    std::lock_guard lock(fLock);
    // Only the old-format hash is stored, so CheckUser answers rcOldHash until updateHash replaces
    // it.
    const int id = NewUser(Email, QString(), QString(), CloudPasswordHash(Password, 0), statusActive, Role, GroupID);
    if (id < 0)
        throw Exception(QStringLiteral("User already exists: ") + Email);
    Save();
    return id;
}

int TCloudService::AddProject(const QString& OwnerEmail, const QString& Name, int Color)
{
    std::lock_guard lock(fLock);
    QJsonObject* owner = FindUser(OwnerEmail);
    if (!owner)
        throw Exception(QStringLiteral("No such user: ") + OwnerEmail);
    const int id = NextId();
    fProjects[id] = QJsonObject{{QStringLiteral("id"), id},
                                {QStringLiteral("Name"), Name},
                                {QStringLiteral("color"), Color},
                                {QStringLiteral("synccode"), 1},
                                {QStringLiteral("info"), QString()},
                                {QStringLiteral("attr"), QString()},
                                {QStringLiteral("cloudsettings"), QString()},
                                {QStringLiteral("clientNumber"), QString()},
                                {QStringLiteral("imagehash"), QString()},
                                {QStringLiteral("lastactivity"), 0},
                                {QStringLiteral("ownerID"), Int(*owner, QStringLiteral("ID"))}};
    // The owner is also a member, with the owner's right.
    fMembers[id][int(Int(*owner, QStringLiteral("ID")))] =
        QJsonObject{{QStringLiteral("options"), coOwner}, {QStringLiteral("cloudsettings"), QString()}};
    Save();
    return id;
}

void TCloudService::AddProjectMember(int ProjectID, const QString& Email, int Options)
{
    std::lock_guard lock(fLock);
    QJsonObject* user = FindUser(Email);
    if (!user || !FindProject(ProjectID))
        throw Exception(QStringLiteral("No such user or project"));
    // PutMember instead of a plain insert, so an unheard removal message and the stop marks are
    // handled as for an added member.
    PutMember(ProjectID, int(Int(*user, QStringLiteral("ID"))),
              QJsonObject{{QStringLiteral("options"), Options}, {QStringLiteral("cloudsettings"), QString()}});
    Save();
}

void TCloudService::RemoveProjectMember(int ProjectID, const QString& Email)
{
    std::lock_guard lock(fLock);
    QJsonObject* user = FindUser(Email);
    if (!user || !FindProject(ProjectID) || !MemberOf(ProjectID, int(Int(*user, QStringLiteral("ID")))))
        throw Exception(QStringLiteral("No such member"));
    DropMember(ProjectID, int(Int(*user, QStringLiteral("ID"))));
    Save();
}

void TCloudService::PutMember(int ProjectID, int UserID, const QJsonObject& Right)
{
    // An existing right is replaced.
    fMembers[ProjectID][UserID] = Right;
    // Taken back before the member's program heard of the removal: for it nothing happened, and
    // its timers run on for everyone again. One that heard ended them itself and sends their end.
    bool unheard = false;
    // Three outcomes follow. A removal message still queued is dropped, and if the user can write
    // here now, the marked entries run again. Held read-only, they stay ended and marked. If no
    // such message was queued, the program heard of the removal, so the marks are cleared without
    // resuming and it is told of the addition.
    for (int i = 0; i < fMessages.size(); ++i) {
        const QJsonObject& m = fMessages[i];
        if (Int(m, QStringLiteral("userID")) == UserID && Int(m, QStringLiteral("kind")) == mkProjectRemoved
            && Int(m, QStringLiteral("id")) == ProjectID) {
            fMessages.removeAt(i);
            unheard = true;
            break;
        }
    }
    // Taken back read-only, they stay ended: the member's program can send no end.
    if (const QJsonObject* user = FindUserById(UserID); !unheard || (user && CanChange(ProjectID, *user)))
        ClearStopMarks(ProjectID, UserID, unheard);
    if (!unheard)
        AddMessage(UserID, mkProjectAdded,
                   QStringLiteral("You were added to the project ") + Str(*FindProject(ProjectID), QStringLiteral("Name")),
                   ProjectID);
}

void TCloudService::EndRunningEntries(int ProjectID, int UserID)
{
    const QJsonObject* m = MemberOf(ProjectID, UserID);
    // Without a member record or a last contact the limit is 0, and each entry keeps its own end
    // time.
    const qint64 contact = m ? Int(*m, kLastContact) : 0;
    for (auto& [aid, a] : fActivities[ProjectID])
        if (Int(a, QStringLiteral("userID")) == UserID && Member(a, QStringLiteral("active")).toBool()) {
            a[QStringLiteral("active")] = false;
            // End time 1000 with last contact 1500 gives 1500; an end time of 2000 stays 2000.
            a[QStringLiteral("endtime")] = std::max(Int(a, QStringLiteral("endtime")), contact);
            a[kStoppedOnRemoval] = true;
        }
}

void TCloudService::ClearStopMarks(int ProjectID, int UserID, bool Resume)
{
    // Only entries marked by EndRunningEntries are touched; Resume makes them run again.
    for (auto& [aid, a] : fActivities[ProjectID])
        if (Int(a, QStringLiteral("userID")) == UserID && a.contains(kStoppedOnRemoval)) {
            a.remove(kStoppedOnRemoval);
            if (Resume)
                a[QStringLiteral("active")] = true;
        }
}

void TCloudService::WriteRightChanged(int ProjectID, int UserID, bool Before)
{
    const QJsonObject* user = FindUserById(UserID);
    // Before is the right before the change. Losing it ends the running entries, regaining it
    // resumes the marked ones, and no change does nothing.
    const bool now = user && CanChange(ProjectID, *user);
    if (Before && !now) {
        EndRunningEntries(ProjectID, UserID);
        return;
    }
    if (Before || !now)
        return;
    // Given back before the member's program heard: for it nothing happened, its timers run on.
    ClearStopMarks(ProjectID, UserID, true);
}

void TCloudService::DropMember(int ProjectID, int UserID)
{
    // The member can no longer send the end of a running entry, so it would run on for everyone:
    // it ends where the member last synchronised.
    EndRunningEntries(ProjectID, UserID);
    // EndRunningEntries reads the member's last contact, so it runs before the membership goes.
    fMembers[ProjectID].erase(UserID);
    AddMessage(UserID, mkProjectRemoved,
               QStringLiteral("You were removed from the project ") + Str(*FindProject(ProjectID), QStringLiteral("Name")),
               ProjectID);
}

QString TCloudService::LastResetPassword(const QString& Email)
{
    std::lock_guard lock(fLock);
    // Kept under the lower-case address, as resetHash stores it.
    return fResetPasswords.value(Email.toLower());
}

// --- the exchange --------------------------------------------------------------------------

void TCloudService::Handle(const httplib::Request& Req, httplib::Response& Res)
{
    const std::string& target = Req.target;
    const auto q = target.find('?');
    // For example, "/api?Retrieve&gz" gives the query "Retrieve&gz".
    const QString query = q == std::string::npos ? QString() : QString::fromStdString(target.substr(q + 1));

    QString user, password;
    const std::string auth = Req.get_header_value("Authorization");
    // A missing or malformed header leaves user and password empty.
    if (auth.rfind("Basic ", 0) == 0) {
        const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(auth.substr(6)));
        const qsizetype colon = decoded.indexOf(':');
        if (colon >= 0) {
            user = QString::fromUtf8(decoded.left(colon));
            password = QString::fromUtf8(decoded.mid(colon + 1));
        }
    }
    // The body is read where it lies; nothing of it is kept after the answer but the test log.
    const QByteArray body = QByteArray::fromRawData(Req.body.data(), qsizetype(Req.body.size()));
    // The answer is computed from copies of the request's parts; Res takes its status, body and
    // type.
    THandled answer = Answer(QString::fromStdString(Req.method), query, user, password, body);
    Res.status = answer.Status;
    Res.set_content(answer.Body.constData(), size_t(answer.Body.size()), answer.ContentType.toStdString());
    const qsizetype answered = answer.Body.size();
    // The answer's buffers are freed first, so the trim below can return them too.
    answer = THandled();
    // After 4 MiB in or out, malloc_trim(0) hands free heap pages back to the system.
    if (Req.body.size() >= kLargeBody || answered >= qsizetype(kLargeBody))
        malloc_trim(0);
}

TCloudService::THandled TCloudService::Answer(const QString& Verb, const QString& Query, const QString& User,
                                              const QString& Password, const QByteArray& Body)
{
    // "listProjects&gz" asks for listProjects with a compressed answer.
    const bool gz = Query.endsWith(QLatin1String("&gz"));
    const QString method = gz ? Query.left(Query.size() - 3) : Query;
    const bool get = Verb == QLatin1String("GET");

    QJsonValue answer;
    {
        std::unique_lock lock(fLock);
        if (fLogRequests) {
            fRequests.append({Verb, method, Query, User, QByteArray(Body.constData(), Body.size())});
            fChanged.notify_all();
        }
        if (fVerbose)
            std::printf("%s %s (%s)\n", qPrintable(Verb), qPrintable(method), qPrintable(User));
        // The gate, then the hold, then canned answers, then authentication: a canned answer skips
        // the authentication check but not the gate.
        fChanged.wait(lock, [this] { return !fGateClosed; });
        HoldHere(lock, method, false);

        if (fCanned.contains(method))
            return {fCanned.value(method), QStringLiteral("application/json")};
        // GET skips this check; its account credentials come from the same header, through
        // CheckUser in Dispatch.
        if (!get && (User != fAuthUser || Password != fAuthPassword))
            return {QByteArrayLiteral("Not authorized!"), QStringLiteral("text/plain"), 401};
    }
    QJsonObject request;
    bool bodyOk = get;
    if (!get) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(Body, &error);
        // An empty body or JSON null passes as an empty request. "[1]" fails, as an array.
        bodyOk = error.error == QJsonParseError::NoError && (doc.isObject() || doc.isNull() || doc.isEmpty());
        request = doc.object();
        if (!bodyOk && Body == "null")
            bodyOk = true;
    }
    if (!bodyOk) {
        // A bad body gets the code as its answer, and nothing is changed.
        answer = rcInvalidOperation;
    } else {
        std::unique_lock lock(fLock);
        // Dispatch runs under fLock, so requests handle the state one at a time.
        answer = Dispatch(method, request, User, Password, get);
        // Nothing is confirmed that is not kept: a client whose change could not be stored hears
        // of a failure and sends it again.
        if (!SaveAndWait(lock))
            return {QByteArrayLiteral("The change could not be stored"), QStringLiteral("text/plain"), 500};
        // An after-handling hold comes only once the change is on disk.
        HoldHere(lock, method, true);
    }
    request = QJsonObject();
    QByteArray bytes = AnswerBytes(answer);
    answer = QJsonValue();
    if (gz)
        return {Deflate(bytes), QStringLiteral("application/octet-stream")};
    return {bytes, QStringLiteral("application/json")};
}

QJsonValue TCloudService::Dispatch(const QString& Method, const QJsonObject& Req, const QString& AuthUser,
                                   const QString& AuthPassword, bool Get)
{
    // Maintenance answers every method, even those that need no account.
    if (fMaintenance)
        return rcMaintenance;
    const auto is = [&](const char* name) { return Method == QLatin1String(name); };

    if (is("getURL"))
        return QStringLiteral("https://127.0.0.1:") + QString::number(fPort) + QStringLiteral("/web");
    if (is("resetHash")) {
        QJsonObject* user = FindUser(Str(Req, QStringLiteral("email")));
        // The same answer whether the address has an account or not; only an account gets mail.
        if (!user)
            return 0;
        // Anyone may ask, so the account itself stays as it is: its password works on, and it
        // must be changed only once its user signed in with the mailed one.
        const QString temp = TempPassword();
        (*user)[QStringLiteral("tempHash")] = CloudPasswordHash(temp, 1);
        (*user)[QStringLiteral("tempExpires")] = UnixNow() + 3600;
        // Kept for LastResetPassword. The mailed password lasts one hour, as set above.
        fResetPasswords[Str(*user, QStringLiteral("email")).toLower()] = temp;
        if (fVerbose)
            std::printf("Temporary password for %s (one hour): %s\n", qPrintable(Str(*user, QStringLiteral("email"))),
                        qPrintable(temp));
        return 0;
    }
    if (is("updateHash")) {
        QJsonObject* user = FindUser(Str(Req, QStringLiteral("email")));
        if (!user)
            return rcInvalidPassword;
        // hash16 is the password known so far, hash32 the new one, which must have 64 characters.
        const QString old = Str(Req, QStringLiteral("hash16"));
        const QString neu = Str(Req, QStringLiteral("hash32"));
        const bool tempOk = !Str(*user, QStringLiteral("tempHash")).isEmpty() &&
                            Str(*user, QStringLiteral("tempHash")) == old &&
                            Int(*user, QStringLiteral("tempExpires")) >= UnixNow();
        // The known password may be the current hash, the old-format hash or an unexpired mailed
        // one.
        const bool known = (!Str(*user, QStringLiteral("hash")).isEmpty() && Str(*user, QStringLiteral("hash")) == old) ||
                           (!Str(*user, QStringLiteral("hash0")).isEmpty() && Str(*user, QStringLiteral("hash0")) == old) ||
                           tempOk;
        if (!known || neu.size() != 64)
            return rcInvalidPassword;
        (*user)[QStringLiteral("hash")] = neu;
        (*user)[QStringLiteral("hash0")] = QString();
        (*user)[QStringLiteral("tempHash")] = QString();
        // "hash" now holds the new value. Setting the same password again with the old one keeps
        // the must-change flag; a new password or a mailed one clears it.
        if (tempOk || Str(*user, QStringLiteral("hash")) != old)
            (*user)[QStringLiteral("status")] = int(Int(*user, QStringLiteral("status")) & ~statusMustChange);
        return 0;
    }

    // Checked only when the request carries a version. Versions compare by number: 1.9 is below
    // 2.0, and 1.10 above 1.9.
    if (!fMinimumVersion.isEmpty() && Req.contains(QStringLiteral("version")) &&
        QVersionNumber::fromString(Str(Req, QStringLiteral("version"))) < QVersionNumber::fromString(fMinimumVersion))
        return rcOldClient;

    QJsonObject* user = nullptr;
    // GET signs in with the HTTP credentials, POST with the email and hash in the body.
    const int check = Get ? CheckUser(AuthUser, AuthPassword, user)
                          : CheckUser(Str(Req, QStringLiteral("email")), Str(Req, QStringLiteral("hash")), user);
    if (check != 0)
        return check;
    QJsonObject& me = *user;
    const int myId = int(Int(me, QStringLiteral("ID")));
    const int myRole = int(Int(me, QStringLiteral("role")));
    const int myGroup = int(Int(me, QStringLiteral("groupID")));
    // Missing projectid reads as 0, which the task methods take as the account's list.
    const int projectId = int(Int(Req, QStringLiteral("projectid")));

    if (is("ServerTime"))
        return QJsonObject{{QStringLiteral("time"), UnixNow()}};
    if (is("getUserName")) {
        me[QStringLiteral("lastlogin")] = QDateTime::currentDateTime().toString(Qt::ISODate);
        return QJsonObject{{QStringLiteral("name"), me.value(QStringLiteral("name"))},
                           {QStringLiteral("role"), myRole},
                           {QStringLiteral("status"), me.value(QStringLiteral("status"))},
                           {QStringLiteral("userID"), myId},
                           {QStringLiteral("statusEx"), me.value(QStringLiteral("statusEx"))}};
    }
    if (is("EchoJSON"))
        return QJsonObject{{QStringLiteral("return"), Member(Req, QStringLiteral("text"))}};
    if (is("benchmark")) {
        QJsonArray a;
        for (int i = 0; i < 1000; ++i)
            a.append(QJsonObject{{QStringLiteral("id"), i}, {QStringLiteral("text"), QStringLiteral("benchmark record")}});
        return a;
    }
    if (is("getMessages"))
        return TakeMessages(myId);
    if (is("getUserGroups")) {
        // A PowerAdmin sees every group, anyone else only their own.
        QJsonArray a;
        for (const auto& [id, g] : fGroups)
            if (myRole >= rolePowerAdmin || id == myGroup)
                a.append(QJsonObject{{QStringLiteral("ID"), id}, {QStringLiteral("Name"), g.value(QStringLiteral("Name"))}});
        return a;
    }
    if (is("listGroups"))
        return ListGroups(me);
    if (is("listUsersEx")) {
        if (myRole < roleAdmin)
            return rcAccessDenied;
        QJsonArray a;
        for (const auto& [id, u] : fUsers)
            if (myRole >= rolePowerAdmin || Int(u, QStringLiteral("groupID")) == myGroup)
                a.append(UserListEntry(u));
        return a;
    }
    if (is("listUsers")) {
        // The account's addresses are the administrators' to know.
        if (myRole < roleAdmin)
            return QJsonArray{QJsonObject{{QStringLiteral("resultcode"), rcAccessDenied}}};
        // The refusal comes as the single element of a list, in the shape of a list answer.
        QJsonArray a;
        // Only the caller's group is listed, even for a PowerAdmin.
        for (const auto& [id, u] : fUsers)
            if (Int(u, QStringLiteral("groupID")) == myGroup)
                a.append(QJsonObject{{QStringLiteral("resultcode"), 0},
                                     {QStringLiteral("Email"), u.value(QStringLiteral("email"))},
                                     {QStringLiteral("name"), u.value(QStringLiteral("name"))},
                                     {QStringLiteral("options"), 0},
                                     {QStringLiteral("CloudSettings"), QString()}});
        return a;
    }
    if (is("addGroup")) {
        if (myRole < rolePowerAdmin)
            return rcAccessDenied;
        const QString name = Str(Req, QStringLiteral("groupname")).trimmed();
        if (name.isEmpty())
            return rcInvalidOperation;
        const int id = NextId();
        fGroups[id] = QJsonObject{{QStringLiteral("ID"), id},
                                  {QStringLiteral("Name"), name},
                                  {QStringLiteral("maxUsers"), 10},
                                  {QStringLiteral("color"), 0xFFFFFF},
                                  {QStringLiteral("owner"), me.value(QStringLiteral("email"))}};
        return id;
    }
    if (is("addUser")) {
        if (myRole < roleAdmin)
            return rcAccessDenied;
        const QString email = Str(Req, QStringLiteral("useremail")).trimmed();
        if (email.isEmpty() || !email.contains(QLatin1Char('@')))
            return rcInvalidOperation;
        int group = int(Int(Req, QStringLiteral("userGroupID")));
        // Only a PowerAdmin picks the group, and 0 means the caller's own.
        if (myRole < rolePowerAdmin || group == 0)
            group = myGroup;
        // A role above the caller's is lowered to it: an Admin (15) asking for 20 creates 15.
        const int role = qMin(int(Int(Req, QStringLiteral("userRole"))), myRole);
        const int id = NewUser(email, Str(Req, QStringLiteral("username")), Str(Req, QStringLiteral("userhash")), QString(),
                               int(Int(Req, QStringLiteral("userstatus"))), role, group);
        // rcUserExists is negative, so a duplicate notifies nobody.
        if (id > 0)
            for (const auto& [uid, u] : fUsers)
                if (uid != id && Int(u, QStringLiteral("groupID")) == group)
                    AddMessage(uid, mkUsersChanged, QStringLiteral("Users changed"));
        return id;
    }
    if (is("updateUsers"))
        return UpdateUsers(Req, me);
    if (is("updateGroups"))
        return UpdateGroups(Req, me);

    // Projects.
    const auto reachable = [&](int id) { return FindProject(id) && MemberOf(id, myId); };
    if (is("listProjects")) {
        QJsonArray a;
        for (const auto& [id, p] : fProjects) {
            QJsonObject* m = MemberOf(id, myId);
            if (!m)
                continue;
            a.append(QJsonObject{{QStringLiteral("Name"), p.value(QStringLiteral("Name"))},
                                 {QStringLiteral("id"), id},
                                 {QStringLiteral("color"), p.value(QStringLiteral("color"))},
                                 {QStringLiteral("synccode"), p.value(QStringLiteral("synccode"))},
                                 {QStringLiteral("lastactivity"), p.value(QStringLiteral("lastactivity"))},
                                 {QStringLiteral("CloudSettings"), p.value(QStringLiteral("cloudsettings"))},
                                 {QStringLiteral("info"), p.value(QStringLiteral("info"))},
                                 {QStringLiteral("attr"), p.value(QStringLiteral("attr"))},
                                 {QStringLiteral("options"), m->value(QStringLiteral("options"))}});
        }
        return a;
    }
    if (is("listProjectsAndUsers")) {
        QJsonArray projects, users;
        for (const auto& [id, p] : fProjects)
            if (MemberOf(id, myId))
                projects.append(QJsonObject{{QStringLiteral("Name"), p.value(QStringLiteral("Name"))},
                                            {QStringLiteral("id"), id},
                                            {QStringLiteral("color"), p.value(QStringLiteral("color"))},
                                            {QStringLiteral("synccode"), p.value(QStringLiteral("synccode"))},
                                            {QStringLiteral("lastactivity"), p.value(QStringLiteral("lastactivity"))}});
        for (const auto& [id, u] : fUsers)
            if (Int(u, QStringLiteral("groupID")) == myGroup)
                users.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("Name"), u.value(QStringLiteral("name"))}});
        return QJsonObject{{QStringLiteral("Projects"), projects}, {QStringLiteral("Users"), users}};
    }
    if (is("addProject")) {
        const QString name = Str(Req, QStringLiteral("projectname")).trimmed();
        if (name.isEmpty() || myRole <= 0)
            return name.isEmpty() ? rcInvalidOperation : rcAccessDenied;
        // Every right is checked before anything is created, so a refusal leaves no project
        // behind.
        const QJsonArray members = Member(Req, QStringLiteral("users")).toArray();
        // The creator owns the project; nobody else is made its owner.
        for (const auto v : members)
            if (const int refused = RightRefused(Int(v.toObject(), QStringLiteral("options"))))
                return refused;
        const int id = NextId();
        fProjects[id] = QJsonObject{{QStringLiteral("id"), id},
                                    {QStringLiteral("Name"), name},
                                    {QStringLiteral("color"), Int(Req, QStringLiteral("projectcolor"))},
                                    {QStringLiteral("synccode"), 1},
                                    {QStringLiteral("info"), QString()},
                                    {QStringLiteral("attr"), QString()},
                                    {QStringLiteral("cloudsettings"), QString()},
                                    {QStringLiteral("clientNumber"), QString()},
                                    {QStringLiteral("imagehash"), QString()},
                                    {QStringLiteral("lastactivity"), 0},
                                    {QStringLiteral("ownerID"), myId}};
        fMembers[id][myId] = QJsonObject{{QStringLiteral("options"), coOwner}, {QStringLiteral("cloudsettings"), QString()}};
        for (const auto v : members) {
            const QJsonObject e = v.toObject();
            // The program names members by their server id; an e-mail address works as well.
            QJsonObject* u = Member(e, QStringLiteral("email")).isUndefined()
                                 ? FindUserById(int(Int(e, QStringLiteral("ID"))))
                                 : FindUser(Str(e, QStringLiteral("email")));
            // Unknown users and the caller are skipped. A user named twice keeps the later right
            // and gets two messages.
            if (!u || Int(*u, QStringLiteral("ID")) == myId)
                continue;
            const int uid = int(Int(*u, QStringLiteral("ID")));
            fMembers[id][uid] = QJsonObject{{QStringLiteral("options"), Int(e, QStringLiteral("options"))},
                                            {QStringLiteral("cloudsettings"), Str(e, QStringLiteral("cloudsettings"))}};
            AddMessage(uid, mkProjectAdded, QStringLiteral("You were added to the project ") + name, id);
        }
        return QJsonObject{{QStringLiteral("id"), id}};
    }
    if (is("validateProjectUser")) {
        if (!FindProject(projectId))
            return rcProjectGone;
        QJsonObject* m = MemberOf(projectId, myId);
        // The right comes back as a positive number, and read-only members get theirs too;
        // otherwise a negative code.
        return m ? int(Int(*m, QStringLiteral("options"))) : rcAccessDenied;
    }
    if (is("validateProjectUserEmail")) {
        // Only those who may add members learn which addresses have an account.
        if (!reachable(projectId) || !CanManage(projectId, me))
            return FindProject(projectId) ? rcAccessDenied : rcProjectGone;
        // 0: may be added; -2: no such account; -3: the owner; 1: already a member.
        QJsonObject* u = FindUser(Str(Req, QStringLiteral("useremail")));
        if (!u)
            return vcNoAccount;
        const int uid = int(Int(*u, QStringLiteral("ID")));
        if (Int(*FindProject(projectId), QStringLiteral("ownerID")) == uid)
            return vcOwner;
        return MemberOf(projectId, uid) ? vcMember : 0;
    }
    // Any member may list the members, whatever the member's right.
    if (is("listProjectUsers")) {
        if (!reachable(projectId))
            return rcAccessDenied;
        QJsonArray a;
        for (const auto& [uid, m] : fMembers[projectId])
            if (QJsonObject* u = FindUserById(uid))
                a.append(QJsonObject{{QStringLiteral("name"), u->value(QStringLiteral("name"))},
                                     {QStringLiteral("Email"), u->value(QStringLiteral("email"))},
                                     {QStringLiteral("options"), m.value(QStringLiteral("options"))},
                                     {QStringLiteral("CloudSettings"), m.value(QStringLiteral("cloudsettings"))}});
        return a;
    }
    if (is("readProject")) {
        if (!reachable(projectId))
            return rcAccessDenied;
        const QJsonObject& p = *FindProject(projectId);
        return QJsonObject{{QStringLiteral("Name"), p.value(QStringLiteral("Name"))},
                           {QStringLiteral("ImageHash"), p.value(QStringLiteral("imagehash"))}};
    }
    if (is("downloadProjectIcon")) {
        if (!reachable(projectId))
            return rcAccessDenied;
        return FindProject(projectId)->value(QStringLiteral("image")).toString();
    }
    if (is("listTasks")) {
        // The refusal comes as a task whose id is the code.
        if (projectId != 0 && !reachable(projectId))
            return QJsonArray{QJsonObject{{QStringLiteral("id"), rcAccessDenied}}};
        return TaskList(projectId, myGroup);
    }
    if (is("addTask")) {
        if (myRole <= 0)
            return rcAccessDenied;
        const int id = NextId();
        // Tasks added here always join the account's list of the caller's group.
        QJsonObject t{{QStringLiteral("id"), id}, {QStringLiteral("projectID"), 0}, {QStringLiteral("groupID"), myGroup}};
        fTasks[id] = TaskFromRequest(Member(Req, QStringLiteral("task")).toObject(), t);
        return id;
    }
    if (is("updateTask")) {
        const QJsonObject task = Member(Req, QStringLiteral("task")).toObject();
        QJsonObject* t = FindTask(int(Int(task, QStringLiteral("id"))));
        if (!t)
            return rcInvalidOperation;
        const int owner = int(Int(*t, QStringLiteral("projectID")));
        // A project's task is its managers'; an account task belongs to whoever is in its group.
        // Role 0 changes neither.
        if (myRole <= 0 || (owner ? !CanManage(owner, me) : Int(*t, QStringLiteral("groupID")) != myGroup))
            return rcAccessDenied;
        *t = TaskFromRequest(task, *t);
        return 0;
    }
    if (is("updateTasks")) {
        // A project's list is its managers', the account's its administrators'.
        if (projectId != 0 ? !CanManage(projectId, me) : myRole < roleAdmin)
            return rcAccessDenied;
        std::map<int, QJsonObject> kept;
        for (const auto v : Member(Req, QStringLiteral("tasks")).toArray()) {
            const QJsonObject task = v.toObject();
            int id = int(Int(task, QStringLiteral("id")));
            QJsonObject* old = FindTask(id);
            // An unknown id, or one from another list, gets a fresh id: sending id 5 of project 9
            // to project 3 creates a new task.
            if (!old || Int(*old, QStringLiteral("projectID")) != projectId)
                id = NextId();
            QJsonObject t{{QStringLiteral("id"), id}, {QStringLiteral("projectID"), projectId}, {QStringLiteral("groupID"), myGroup}};
            kept[id] = TaskFromRequest(task, t);
        }
        for (auto it = fTasks.begin(); it != fTasks.end();) {
            // The whole list is replaced; for project 0 only the caller's group's tasks go.
            const bool mine = Int(it->second, QStringLiteral("projectID")) == projectId &&
                              (projectId != 0 || Int(it->second, QStringLiteral("groupID")) == myGroup);
            it = mine ? fTasks.erase(it) : std::next(it);
        }
        for (auto& [id, t] : kept)
            fTasks[id] = t;
        return 0;
    }
    if (is("deleteTask")) {
        QJsonObject* t = FindTask(int(Int(Req, QStringLiteral("taskid"))));
        if (!t)
            return rcInvalidOperation;
        const int owner = int(Int(*t, QStringLiteral("projectID")));
        if (myRole <= 0 || (owner ? !CanManage(owner, me) : Int(*t, QStringLiteral("groupID")) != myGroup))
            return rcAccessDenied;
        fTasks.erase(int(Int(Req, QStringLiteral("taskid"))));
        return 0;
    }
    if (is("Retrieve"))
        return Retrieve(Req, me);

    // The rest change one project.
    static const QStringList projectSetters{QStringLiteral("setProjectName"), QStringLiteral("setProjectColor"),
                                            QStringLiteral("setProjectInfo"), QStringLiteral("setProjectAttr"),
                                            QStringLiteral("setProjectCloudSettings"), QStringLiteral("uploadProjectIcon"),
                                            QStringLiteral("deleteProject"), QStringLiteral("addProjectUser"),
                                            QStringLiteral("editProjectUser"), QStringLiteral("deleteProjectUser")};
    // Any other method name ends here with rcInvalidOperation.
    if (!projectSetters.contains(Method))
        return rcInvalidOperation;
    if (!FindProject(projectId))
        return rcProjectGone;
    QJsonObject& project = *FindProject(projectId);
    // The notes and attributes are every writer's; the project's removal its owner's; the rest
    // (members, name, colour, icon, price settings) its managers'.
    const bool notes = is("setProjectInfo") || is("setProjectAttr");
    // Project info and attributes need the write right; deleting needs a manager who is also the
    // owner; the rest need a manager.
    if (notes ? !CanChange(projectId, me)
              : is("deleteProject") ? !CanManage(projectId, me) || Int(project, QStringLiteral("ownerID")) != myId
                                    : !CanManage(projectId, me))
        return rcAccessDenied;
    // synccode rises by one with each change that reaches the end of Dispatch; refusals and
    // deleteProject return before it.
    const auto touch = [&] { project[QStringLiteral("synccode")] = Int(project, QStringLiteral("synccode")) + 1; };
    if (is("setProjectName")) {
        const QString name = Str(Req, QStringLiteral("projectname")).trimmed();
        if (name.isEmpty())
            return rcInvalidOperation;
        project[QStringLiteral("Name")] = name;
    } else if (is("setProjectColor")) {
        project[QStringLiteral("color")] = Int(Req, QStringLiteral("color"));
    } else if (is("setProjectInfo")) {
        project[QStringLiteral("info")] = Str(Req, QStringLiteral("info"));
    } else if (is("setProjectAttr")) {
        project[QStringLiteral("attr")] = Str(Req, QStringLiteral("attr"));
    } else if (is("setProjectCloudSettings")) {
        project[QStringLiteral("cloudsettings")] = Str(Req, QStringLiteral("cloudsettings"));
    } else if (is("uploadProjectIcon")) {
        const QString bytes = Str(Req, QStringLiteral("bytes"));
        project[QStringLiteral("image")] = bytes;
        // The hash is the MD5 hex of the decoded icon bytes.
        project[QStringLiteral("imagehash")] =
            QString::fromLatin1(QCryptographicHash::hash(Base64Decode(bytes), QCryptographicHash::Md5).toHex());
    } else if (is("deleteProject")) {
        const QString name = Str(project, QStringLiteral("Name"));
        // The caller is the owner and gets no message.
        for (const auto& [uid, m] : fMembers[projectId])
            if (uid != myId)
                AddMessage(uid, mkProjectRemoved, QStringLiteral("The project ") + name + QStringLiteral(" was removed"),
                           projectId);
        // The project's entries and tasks go with it; queued messages stay.
        fMembers.erase(projectId);
        fActivities.erase(projectId);
        fProjects.erase(projectId);
        for (auto it = fTasks.begin(); it != fTasks.end();)
            it = Int(it->second, QStringLiteral("projectID")) == projectId ? fTasks.erase(it) : std::next(it);
        return 0;
    } else {
        QJsonObject* u = FindUser(Str(Req, QStringLiteral("useremail")));
        if (!u)
            return rcUserNotFound;
        const int uid = int(Int(*u, QStringLiteral("ID")));
        // Adding the owner goes on to the membership check and gets rcUserExists, as the owner
        // becomes a member at creation.
        if (!is("addProjectUser") && uid == Int(project, QStringLiteral("ownerID")))
            return rcAccessDenied;  // the owner stays owner and member
        // The right is checked when adding and editing; removal sends none.
        if (!is("deleteProjectUser"))
            if (const int refused = RightRefused(Int(Req, QStringLiteral("options"))))
                return refused;
        if (is("addProjectUser")) {
            if (MemberOf(projectId, uid))
                return rcUserExists;
            PutMember(projectId, uid,
                      QJsonObject{{QStringLiteral("options"), Int(Req, QStringLiteral("options"))},
                                  {QStringLiteral("cloudsettings"), Str(Req, QStringLiteral("cloudsettings"))}});
        } else if (is("editProjectUser")) {
            QJsonObject* m = MemberOf(projectId, uid);
            if (!m)
                return rcUserNotFound;
            // The write right before the change, for WriteRightChanged.
            const bool wrote = CanChange(projectId, *u);
            (*m)[QStringLiteral("options")] = Int(Req, QStringLiteral("options"));
            (*m)[QStringLiteral("cloudsettings")] = Str(Req, QStringLiteral("cloudsettings"));
            WriteRightChanged(projectId, uid, wrote);
        } else {
            if (!MemberOf(projectId, uid))
                return rcUserNotFound;
            DropMember(projectId, uid);
        }
    }
    touch();
    return 0;
}

QJsonValue TCloudService::ListGroups(QJsonObject& User)
{
    const int role = int(Int(User, QStringLiteral("role")));
    const int group = int(Int(User, QStringLiteral("groupID")));
    if (role < roleAdmin)
        return rcAccessDenied;
    const auto groupEntry = [](const QJsonObject& g) {
        return QJsonObject{{QStringLiteral("ID"), g.value(QStringLiteral("ID"))},
                           {QStringLiteral("Name"), g.value(QStringLiteral("Name"))},
                           {QStringLiteral("maxUsers"), g.value(QStringLiteral("maxUsers"))},
                           {QStringLiteral("color"), g.value(QStringLiteral("color"))},
                           {QStringLiteral("owner"), g.value(QStringLiteral("owner"))}};
    };
    QJsonObject answer;
    QJsonArray users;
    if (role >= rolePowerAdmin) {
        QJsonArray groups;
        for (const auto& [id, g] : fGroups)
            groups.append(groupEntry(g));
        answer[QStringLiteral("Groups")] = groups;
        for (const auto& [id, u] : fUsers)
            users.append(UserListEntry(u));
    } else {
        // A missing group is answered with ID -1.
        if (QJsonObject* g = FindGroup(group))
            answer[QStringLiteral("Group")] = groupEntry(*g);
        else
            answer[QStringLiteral("Group")] = QJsonObject{{QStringLiteral("ID"), -1}};
        for (const auto& [id, u] : fUsers)
            if (Int(u, QStringLiteral("groupID")) == group)
                users.append(UserListEntry(u));
    }
    answer[QStringLiteral("Users")] = users;
    return answer;
}

QJsonValue TCloudService::UpdateUsers(const QJsonObject& Req, QJsonObject& User)
{
    const int role = int(Int(User, QStringLiteral("role")));
    const int me = int(Int(User, QStringLiteral("ID")));
    const int group = int(Int(User, QStringLiteral("groupID")));
    if (role < roleAdmin)
        return rcAccessDenied;
    // One change per user, as the page sends its changed rows.
    struct TChange
    {
        int ID;
        QString Name, Email, Hash;
        qint64 Status, Role, Group;
    };
    std::vector<TChange> changes;
    QSet<int> named;
    QSet<QString> newEmails;
    // Checked whole before anything changes.
    for (const auto v : Member(Req, QStringLiteral("users")).toArray()) {
        // Every row is checked before any changes, so the first refusal leaves every account as it
        // was.
        const QJsonObject e = v.toObject();
        const QJsonObject* u = FindUser(Str(e, QStringLiteral("email")));
        if (!u)
            return rcUserNotFound;
        const int id = int(Int(*u, QStringLiteral("ID")));
        // The same user twice in one request is refused.
        if (named.contains(id))
            return rcInvalidOperation;
        named.insert(id);
        if (role < rolePowerAdmin && Int(*u, QStringLiteral("groupID")) != group)
            return rcAccessDenied;
        const QString newEmail = Str(e, QStringLiteral("newemail")).trimmed();
        const QJsonValue groupValue = Member(e, QStringLiteral("groupID"));
        // An empty newemail keeps the address, and a missing or null groupID keeps the group.
        // Status and role are taken as sent, and a missing one reads as 0.
        TChange c{id,
                  Str(e, QStringLiteral("name")),
                  newEmail.isEmpty() ? Str(*u, QStringLiteral("email")) : newEmail,
                  Str(e, QStringLiteral("hash")),
                  Int(e, QStringLiteral("status")),
                  Int(e, QStringLiteral("role")),
                  groupValue.isUndefined() || groupValue.isNull() ? Int(*u, QStringLiteral("groupID"))
                                                                  : Int(e, QStringLiteral("groupID"))};
        const qint64 oldRole = Int(*u, QStringLiteral("role"));
        const qint64 oldGroup = Int(*u, QStringLiteral("groupID"));
        // With the caller an Admin (15): the caller's own account and one of role 10 change
        // freely, another 15 only by name, and a 20 not at all.
        const bool renamed = c.Name != Str(*u, QStringLiteral("name"));
        // What takes over or locks out an account: its password, address, status, role, group.
        const bool accountChanged = !c.Hash.isEmpty() || c.Email != Str(*u, QStringLiteral("email")) ||
                                    c.Status != Int(*u, QStringLiteral("status")) || c.Role != oldRole ||
                                    c.Group != oldGroup;
        // The caller's own account, and those below the caller's role, change freely; a peer's
        // only by its name; an account above the caller's role not at all. No role is given
        // above the caller's, and only a PowerAdmin moves users between groups.
        if (id != me && (((renamed || accountChanged) && oldRole > role) || (accountChanged && oldRole >= role)))
            return rcAccessDenied;
        if ((c.Role != oldRole && c.Role > role) || (c.Group != oldGroup && role < rolePowerAdmin))
            return rcAccessDenied;
        // Group 0 may be given without a group record.
        if ((c.Role != oldRole && !KnownRole(c.Role)) || (c.Group != oldGroup && c.Group != 0 && !FindGroup(int(c.Group))))
            return rcInvalidOperation;
        if (c.Email != Str(*u, QStringLiteral("email"))) {
            if (!c.Email.contains(QLatin1Char('@')))
                return rcInvalidOperation;
            const QJsonObject* holder = FindUser(c.Email);
            // A new address must be free among stored accounts and among the other new addresses
            // of this request, compared in lower case.
            if ((holder && holder != u) || newEmails.contains(c.Email.toLower()))
                return rcUserExists;
            newEmails.insert(c.Email.toLower());
        }
        // Rows that change nothing are left out.
        if (renamed || accountChanged)
            changes.push_back(c);
    }
    QSet<int> groups;
    for (const TChange& c : changes) {
        QJsonObject& u = *FindUserById(c.ID);
        // A role of 0 writes nowhere: the user's running entries end as for a read-only member.
        std::vector<std::pair<int, bool>> wrote;
        // The write right in each of the user's projects before the change, for WriteRightChanged
        // below.
        for (const auto& [pid, members] : fMembers)
            if (members.count(c.ID))
                wrote.emplace_back(pid, CanChange(pid, u));
        // Both the old and the new group are told.
        groups.insert(int(Int(u, QStringLiteral("groupID"))));
        u[QStringLiteral("email")] = c.Email;
        u[QStringLiteral("name")] = c.Name;
        u[QStringLiteral("status")] = c.Status;
        u[QStringLiteral("role")] = c.Role;
        u[QStringLiteral("groupID")] = c.Group;
        if (!c.Hash.isEmpty()) {
            u[QStringLiteral("hash")] = c.Hash;
            u[QStringLiteral("hash0")] = QString();
        }
        groups.insert(int(c.Group));
        for (const auto& [pid, before] : wrote)
            WriteRightChanged(pid, c.ID, before);
    }
    // Everyone in an affected group is told except the caller.
    for (const auto& [uid, u] : fUsers)
        if (uid != me && groups.contains(int(Int(u, QStringLiteral("groupID")))))
            AddMessage(uid, mkUsersChanged, QStringLiteral("Users changed"));
    return 0;
}

QJsonValue TCloudService::UpdateGroups(const QJsonObject& Req, QJsonObject& User)
{
    if (Int(User, QStringLiteral("role")) < rolePowerAdmin)
        return rcAccessDenied;
    const QJsonArray list = Member(Req, QStringLiteral("groups")).toArray();
    // Every id is checked first, so an unknown one changes nothing.
    for (const auto v : list)
        if (!FindGroup(int(Int(v.toObject(), QStringLiteral("ID")))))
            return rcInvalidOperation;
    for (const auto v : list) {
        const QJsonObject e = v.toObject();
        const int id = int(Int(e, QStringLiteral("ID")));
        QJsonObject& g = *FindGroup(id);
        // An empty name keeps the old one. A missing maxusers or color is stored as 0.
        if (!Str(e, QStringLiteral("name")).trimmed().isEmpty())
            g[QStringLiteral("Name")] = Str(e, QStringLiteral("name")).trimmed();
        g[QStringLiteral("maxUsers")] = Int(e, QStringLiteral("maxusers"));
        g[QStringLiteral("color")] = Int(e, QStringLiteral("color"));
        for (const auto& [uid, u] : fUsers)
            if (Int(u, QStringLiteral("groupID")) == id && uid != Int(User, QStringLiteral("ID")))
                AddMessage(uid, mkGroupsChanged, QStringLiteral("Groups changed"));
    }
    return 0;
}

void TCloudService::StoreActivity(QJsonObject& Project, const QJsonObject& Activity, const QJsonObject& User)
{
    const int projectId = int(Int(Project, QStringLiteral("id")));
    auto& activities = fActivities[projectId];
    int id = int(Int(Activity, QStringLiteral("id")));
    const qint64 uid = Int(Activity, QStringLiteral("uid"));
    // A missing id, a non-positive one or one not stored is not kept: a matching uid among the
    // caller's own entries gives the stored id, or else a fresh id is taken.
    if (id <= 0 || !activities.count(id)) {
        id = 0;
        // A resend after a lost answer carries the same uid: it updates the stored one. A uid is
        // only unique among one user's entries.
        const qint64 userId = Int(User, QStringLiteral("ID"));
        // Only the caller's own entries are searched, since another user may use the same uid.
        for (const auto& [aid, a] : activities)
            if (uid != 0 && Int(a, QStringLiteral("uid")) == uid && Int(a, QStringLiteral("userID")) == userId) {
                id = aid;
                break;
            }
        if (id == 0)
            id = NextId();
    }
    QJsonObject stored;
    for (const char* key : {"username", "starttime", "endtime", "description", "taskname", "price", "exprice", "status",
                            "statustype", "invoice", "tasktype", "deleted", "active"})
        stored[QLatin1String(key)] = Member(Activity, QLatin1String(key));
    // An entry keeps its identifier and the user who recorded it, whoever edits it; a new one is
    // the caller's.
    const auto kept = activities.find(id);
    const bool known = kept != activities.end();
    const qint64 keptUid = known ? Int(kept->second, QStringLiteral("uid")) : 0;
    stored[QStringLiteral("id")] = id;
    // A stored non-zero uid wins over the one sent.
    stored[QStringLiteral("uid")] = keptUid != 0 ? keptUid : uid;
    stored[QStringLiteral("project")] = projectId;
    stored[QStringLiteral("synccode")] = QJsonValue::Null;
    // The author's name and id stay with the stored entry when another member edits it.
    stored[QStringLiteral("username")] = known ? kept->second.value(QStringLiteral("username")) : User.value(QStringLiteral("name"));
    stored[QStringLiteral("userID")] = known ? kept->second.value(QStringLiteral("userID")) : User.value(QStringLiteral("ID"));
    activities[id] = stored;
    Project[QStringLiteral("lastactivity")] = UnixNow();
}

QJsonObject TCloudService::ProjectAnswer(QJsonObject& Project, const QJsonObject& User, int Mode)
{
    const int id = int(Int(Project, QStringLiteral("id")));
    QJsonObject* m = MemberOf(id, int(Int(User, QStringLiteral("ID"))));
    // The right the member has: an account whose role writes nowhere reads the project only.
    QJsonValue options = m ? m->value(QStringLiteral("options")) : QJsonValue(0);
    // A non-member gets right 0. A member who cannot write, for a read-only right, a role of 0 or
    // a disabled account, is told read-only.
    if (m && !CanChange(id, User))
        options = coReadOnly;
    QJsonObject a{{QStringLiteral("id"), id},
                  {QStringLiteral("options"), options},
                  {QStringLiteral("synccode"), Project.value(QStringLiteral("synccode"))},
                  {QStringLiteral("color"), Project.value(QStringLiteral("color"))},
                  {QStringLiteral("cloudsettings"), m ? m->value(QStringLiteral("cloudsettings")) : QJsonValue(QString())},
                  {QStringLiteral("info"), Project.value(QStringLiteral("info"))},
                  {QStringLiteral("attr"), Project.value(QStringLiteral("attr"))},
                  {QStringLiteral("clientNumber"), Project.value(QStringLiteral("clientNumber"))},
                  {QStringLiteral("name"), Project.value(QStringLiteral("Name"))}};
    if (!Str(Project, QStringLiteral("image")).isEmpty()) {
        a[QStringLiteral("image")] = Project.value(QStringLiteral("image"));
        a[QStringLiteral("imagehash")] = Project.value(QStringLiteral("imagehash"));
    }
    // "tasks" replaces the list it names in the program: a project without a list of its own
    // sends none, so the program goes on with the account's list.
    if (const QJsonArray tasks = TaskList(id, 0); !tasks.isEmpty())
        a[QStringLiteral("tasks")] = tasks;
    QJsonArray activities;
    for (const auto& [aid, act] : fActivities[id]) {
        // Mode 0 leaves deleted entries out; other modes send them.
        if (Mode == 0 && Member(act, QStringLiteral("deleted")).toBool())
            continue;
        // "userID" names the author as kept here: a program tells another author's entry from its
        // own by it, whatever name either carries.
        QJsonObject e = act;
        // The stop mark stays at the service.
        e.remove(kStoppedOnRemoval);
        activities.append(e);
    }
    a[QStringLiteral("activities")] = activities;
    return a;
}

QJsonValue TCloudService::Retrieve(const QJsonObject& Req, QJsonObject& User)
{
    const int mode = int(Int(Req, QStringLiteral("mode")));
    const int myId = int(Int(User, QStringLiteral("ID")));
    const QJsonArray projects = Member(Req, QStringLiteral("projects")).toArray();
    QJsonArray answers;
    // Entries sent without the right to write them: not stored, so the answer does not hold them.
    int refused = 0;
    for (const auto v : projects) {
        const QJsonObject p = v.toObject();
        const int id = int(Int(p, QStringLiteral("ID")));
        QJsonObject* project = FindProject(id);
        const QJsonArray sent = Member(p, QStringLiteral("activities")).toArray();
        // A gone project or a non-member gets an entry with a null id, and all its sent entries
        // count as refused.
        if (!project || !MemberOf(id, myId)) {
            refused += int(sent.size());
            answers.append(QJsonObject{{QStringLiteral("id"), QJsonValue::Null}});
            continue;
        }
        // The member's program hears here of a right taken: what ended for it stays ended.
        (*MemberOf(id, myId))[kLastContact] = UnixNow();
        // The program hears of the stop here, so the marks go without resuming its entries.
        ClearStopMarks(id, myId, false);
        // Project fields change only with the write right, the icon only for a manager.
        if (CanChange(id, User)) {
            // The icon is the project's managers', as by "uploadProjectIcon".
            if (p.contains(QStringLiteral("image")) && CanManage(id, User)) {
                const QString bytes = Str(p, QStringLiteral("image"));
                (*project)[QStringLiteral("image")] = bytes;
                (*project)[QStringLiteral("imagehash")] =
                    QString::fromLatin1(QCryptographicHash::hash(Base64Decode(bytes), QCryptographicHash::Md5).toHex());
            }
            // Only string values change fields; "description" is stored as the project's info.
            if (Member(p, QStringLiteral("attr")).isString())
                (*project)[QStringLiteral("attr")] = Str(p, QStringLiteral("attr"));
            if (Member(p, QStringLiteral("description")).isString())
                (*project)[QStringLiteral("info")] = Str(p, QStringLiteral("description"));
            if (Member(p, QStringLiteral("clientNumber")).isString())
                (*project)[QStringLiteral("clientNumber")] = Str(p, QStringLiteral("clientNumber"));
        }
        for (const auto a : sent) {
            // Each entry is judged alone: refused ones are counted while the others are stored.
            if (CanWriteEntry(id, a.toObject(), User) && !ClaimsAnotherEntry(id, a.toObject(), User))
                StoreActivity(*project, a.toObject(), User);
            else
                ++refused;
        }
        answers.append(ProjectAnswer(*project, User, mode));
    }
    // An upload-only request is answered with its code alone.
    if (mode == 2)
        return refused > 0 ? rcAccessDenied : 0;
    // Mode 2 gives rcAccessDenied if any entry was refused, even though the others were stored.
    QJsonObject answer{{QStringLiteral("Response"), 0}, {QStringLiteral("time"), UnixNow()},
                       {QStringLiteral("projects"), answers}};
    // Messages are taken, and so removed, with every answer except mode 2.
    const QJsonArray messages = TakeMessages(myId);
    if (!messages.isEmpty())
        answer[QStringLiteral("messages")] = messages;
    if (mode == 0) {
        answer[QStringLiteral("user")] = QJsonObject{{QStringLiteral("name"), User.value(QStringLiteral("name"))},
                                                     {QStringLiteral("role"), User.value(QStringLiteral("role"))},
                                                     {QStringLiteral("status"), User.value(QStringLiteral("status"))},
                                                     {QStringLiteral("userID"), myId},
                                                     {QStringLiteral("statusEx"), User.value(QStringLiteral("statusEx"))}};
        answer[QStringLiteral("urls")] = QJsonObject{
            {QStringLiteral("web"), QStringLiteral("https://127.0.0.1:") + QString::number(fPort) + QStringLiteral("/web")}};
        answer[QStringLiteral("globattr")] = QString();
        // Likewise an account without a task list at the service leaves the program's own.
        if (const QJsonArray tasks = TaskList(0, int(Int(User, QStringLiteral("groupID")))); !tasks.isEmpty())
            answer[QStringLiteral("tasks")] = tasks;
    }
    return answer;
}
