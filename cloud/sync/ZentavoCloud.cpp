/*
 * Keeps the process-wide cloud settings and account, converts entries and tasks to and from JSON,
 * and runs service calls either directly through the REST client of a cloud object or as requests
 * queued for the worker thread. A synchronisation builds one request from the chosen projects and
 * their unsent entries, sends it, and merges the answer back into the model: account data, tasks,
 * project fields, icons, entries, messages and each project's result line. The queued
 * synchronisation splits this into three steps. PerformBefore builds the request on the main
 * thread, Perform exchanges it on the worker using copied credentials, and PerformAfter merges the
 * answer on the main thread. Sent entries are recorded by pointer and identifier and looked up
 * again after the wait, because the model may change during it. A queued request checks against
 * the live-form registry whether the object that asked for it still exists.
 */
#include "cloud/sync/ZentavoCloud.h"

#include "cloud/rest/CloudAuth.h"
#include "controls/paint/LoadFileImage.h"
#include "model/Activities.h"
#include "model/CloudSettings.h"
#include "model/Tasks.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "platform/core/Base64.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/SafeFile.h"
#include "platform/core/SecureWipe.h"
#include "storage/TreeFiler.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>

#include <atomic>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// The default service address. LoadCloudSettings falls back to it, and SetCloudURL compares
// against it to decide whether the address counts as overridden.
const QString kBuiltInURL = QStringLiteral("https://cloud.zentavo.com/api");
// A wrong HTTP pair that makes every call fail with -5 (debug switch).
const QString kSimulateUser = QStringLiteral("XQZ");
// SetupClient checks the simulate switch each time a client is set up, so switching it affects
// only clients created afterwards, including those the worker creates.
const QString kSimulatePassword = QStringLiteral("QZX");

// An icon larger than this is no project icon.
constexpr qsizetype MaxIconBase64 = 4 * 1024 * 1024;
// SaveIconCache refuses a PNG wider or taller than this. An image of 1024 by 1024 pixels is
// accepted; one 1025 pixels wide is refused.
constexpr int MaxIconSide = 1024;

// One process-wide instance. URL and the HTTP pair are written under SettingsLock and read under
// it by CurrentURL and SetupClient. Simulate and SyncHandle are atomic. The other fields are read
// and written without a lock.
struct TCloudState
{
    // Starts at the built-in address, so a client created before LoadCloudSettings runs still has
    // an address.
    QString URL = kBuiltInURL;
    // Set only by SetCloudURL, to whether the stored address differs from the built-in one.
    bool URLOverridden = false;
    // Together with AuthP, this is the HTTP pair that SetupClient hands to the client's Auth. Both
    // are empty unless the settings file supplies them.
    QString AuthU;
    QString AuthP;
    QString Name;
    int Role = 0;
    int Status = 0;
    int ServerUserID = 0;
    int StatusEx = 0;
    QString DataFolder;
    QString Version;
    // Atomic because SetupClient reads it inside CreateRest, which the worker's Perform steps also
    // call.
    std::atomic<bool> Simulate{false};
    // Zero until the first full synchronisation. A changes-mode run over all projects therefore
    // becomes a full one the first time, since Now() minus 0 exceeds 0.75.
    TDateTime LastFullSync = 0;
    int LastSyncResult = 0;
    // GetNewSyncHandle returns the current value and then increments it, so the first handle is
    // 1000 and the next is 1001.
    std::atomic<int> SyncHandle{1000};
};

// A function-local static is built on the first call, and the language makes that initialisation
// thread-safe. Every accessor below shares this one object.
TCloudState& State()
{
    static TCloudState state;
    return state;
}

// The worker reads the address and the HTTP pair while the main thread may set them.
std::mutex& SettingsLock()
{
    static std::mutex lock;
    return lock;
}

// Guards the live-form registry. IsLiveForm is called on the main thread and also on the worker,
// in the Perform step of the projects-and-users request.
std::mutex& LiveLock()
{
    static std::mutex lock;
    return lock;
}

// The addresses of registered forms. An address registered twice appears twice, and
// UnregisterLiveForm removes every copy.
std::vector<const void*>& LiveForms()
{
    static std::vector<const void*> forms;
    return forms;
}

// Detaching first gives this string its own buffer. The overwrite then changes no other QString
// that shared the data through implicit sharing.
void WipeString(QString& Text)
{
    if (!Text.isEmpty() && !Text.isDetached())
        Text.detach();
    // WipeMemory takes a byte count: an 8-character string wipes 8 × sizeof(QChar) = 16 bytes.
    if (!Text.isEmpty())
        WipeMemory(Text.data(), size_t(Text.size()) * sizeof(QChar));
    Text.clear();
}

// Null when no model root exists. Every caller checks the result, because the root may be gone
// after a wait on the service.
TZentavo* Root()
{
    return ZentavoExists() ? GetZentavo() : nullptr;
}

// While the answer is stored, the model's setters must not send the service's own values back
// to it: they only talk to the service while the connection is up.
class TServiceValuesScope
{
public:
    // Records the current mode and switches to disconnected only from connected. Any other mode is
    // left as it is, and nothing is restored for it later.
    explicit TServiceValuesScope(TZentavo* Root) : fRoot(Root)
    {
        if (fRoot) {
            fMode = fRoot->CloudConnectionMode();
            if (fMode == cmConnected)
                fRoot->SetCloudConnectionMode(cmDisconnected);
        }
    }
    // Restores connected only when the mode is still disconnected. A mode the setters changed to
    // something else inside the scope stays as they left it.
    ~TServiceValuesScope()
    {
        if (fRoot && fMode == cmConnected && fRoot->CloudConnectionMode() == cmDisconnected)
            fRoot->SetCloudConnectionMode(fMode);
    }

private:
    TZentavo* fRoot;
    TZentavoConnectionMode fMode = cmNoCloud;
};

// Sets the version before the authentication. In simulate mode the fixed pair is used and the
// settings lock is never taken.
void SetupClient(TZTAVRestClient& Client)
{
    Client.SetVersion(CloudVersion());
    if (SimulateErrors()) {
        Client.Auth(kSimulateUser, kSimulatePassword);
        return;
    }
    std::lock_guard lock(SettingsLock());
    Client.Auth(State().AuthU, State().AuthP);
}

// Returns a copy taken under the lock, so a client built on the worker gets a whole string even
// while the main thread calls SetCloudURL.
QString CurrentURL()
{
    std::lock_guard lock(SettingsLock());
    return State().URL;
}

// Runs a service call; -1 for any exception of the program.
template <typename F>
int Guard(F&& Call)
{
    // Catches only Exception, returning -1; any other exception type passes through to the caller.
    // Whatever the callable returns is returned unchanged, so service codes reach the caller as
    // they are.
    try {
        return Call();
    } catch (const Exception&) {
        return -1;
    }
}

// The task type is clamped to 0..2: a stored 7 becomes 2 and a stored -3 becomes 0. Missing keys
// take the defaults given.
void ReadTask(TJSON* Node, TZentavoTask& Task)
{
    Task.SetName(Node->ReadString(QStringLiteral("name"), QString()));
    Task.SetdbID(Node->ReadInteger(QStringLiteral("id"), 0));
    Task.SetPrice(Node->ReadDouble(QStringLiteral("price"), 0));
    Task.SetTaskType(TZentavoTaskType(std::clamp(Node->ReadInteger(QStringLiteral("tasktype"), 0), 0, 2)));
    Task.SetIsDefault(Node->ReadBoolean(QStringLiteral("isdefault"), false));
    Task.SetVAT(Node->ReadDouble(QStringLiteral("vat"), 0));
}

// Replaces the list by the answer's tasks; the count of tasks read.
int FillTasks(TZentavoTaskList& List, TJSON* Tasks)
{
    // Clears the list first, so an empty array empties it. Items that are not objects are skipped
    // and not counted: for an answer of [object, 5, object] the result is 2.
    List.Clear();
    int n = 0;
    for (int i = 0; i < Tasks->Count(); ++i) {
        TJSON* t = Tasks->GetItem(i);
        if (Kind(t) != vkObject)
            continue;
        TZentavoTask* task = List.Add(t->ReadString(QStringLiteral("name"), QString()));
        ReadTask(t, *task);
        ++n;
    }
    return n;
}

// Returns an empty array when the project has no image. The file name's extension decides whether
// transparency is kept.
QByteArray ProjectImagePng(const TZentavoProject& Project)
{
    if (Project.Image().isNull())
        return {};
    // Icons and PNG pictures keep their transparency; any other picture is drawn on white.
    const QString lower = Project.ImageName().toLower();
    const bool transparent = lower.endsWith(QStringLiteral(".ico")) || lower.endsWith(QStringLiteral(".png"));
    return GraphicToPng(Project.Image(), transparent, clWhite);
}

using TSentActivity = TZentavoCloudSynchronize::TSent;

// Adds one object per project. It carries the server id and the image hash and attributes. The PNG
// image is added only when the hash is "new", the description only when changed, and the client
// number only when non-empty. Every entry that is to be sent, is not before cloud time and
// converts is appended and recorded in Sent. It is then marked pending, so it is not picked up
// twice while the exchange runs.
void WriteProject(TZentavoProject* Project, TJSON* Array, bool Queued, std::vector<TSentActivity>& Sent)
{
    TJSON* p = Array->Add(TJSON::CreateAs(vkObject));
    p->WriteInteger(QStringLiteral("ID"), Project->dbID());
    if (Project->ImageHash() == QStringLiteral("new") && !Project->Image().isNull())
        p->WriteString(QStringLiteral("image"), QString::fromLatin1(ProjectImagePng(*Project).toBase64()));
    p->WriteString(QStringLiteral("imagehash"), Project->ImageHash());
    p->WriteString(QStringLiteral("attr"), Project->Attributes());
    auto description = [&] {
        if (Project->DescriptionChanged())
            p->WriteString(QStringLiteral("description"), Project->Description());
    };
    auto client = [&] {
        if (!Project->ClientNumber().isEmpty())
            p->WriteString(QStringLiteral("clientNumber"), Project->ClientNumber());
    };
    // The queued and direct requests differ here only in the order of these two keys in the
    // project object.
    if (Queued) {
        client();
        description();
    } else {
        description();
        client();
    }
    // Created on the first entry that qualifies, so a project with nothing to send carries no
    // "activities" key at all.
    TJSON* activities = nullptr;
    for (TZentavoActivity* a : *Project->Activities()) {
        // An earlier time would reach the service as 1970 and come back so: such an entry stays.
        if (!a->ToBeSent() || a->BeforeCloudTime())
            continue;
        auto node = TJSON::CreateAs(vkObject);
        // An entry whose conversion threw is dropped from this request. It is neither recorded in
        // Sent nor marked pending, so it remains to be sent.
        if (!ActivityToJSON(a, node.get()))
            continue;
        if (!activities) {
            auto array = TJSON::CreateAs(vkArray);
            array->SetName(QStringLiteral("activities"));
            activities = p->Add(std::move(array));
        }
        activities->Add(std::move(node));
        // Both the pointer and the identifier are kept, because the entry may be freed or replaced
        // during the wait. LiveSent uses them to accept only the same entry afterwards.
        Sent.push_back({Project->dbID(), a, a->ID()});
        a->SetModifiedState(msPending);
    }
}

// Chooses the projects and the mode by the 0.75-day rule; gives the projects' server ids.
std::vector<int> ChooseProjects(const std::vector<TZentavoProject*>& Given, TZentavoSyncMode& Mode)
{
    // An explicit list wins outright. The mode is not changed and the last full time is not
    // touched. Otherwise a full run stamps the time, a changes run becomes full under the 0.75-day
    // rule, and every project with a positive server id is chosen. Projects known only locally are
    // not chosen. Any other mode passes through unchanged.
    std::vector<int> ids;
    if (!Given.empty()) {
        for (TZentavoProject* p : Given)
            ids.push_back(p->dbID());
        return ids;
    }
    if (Mode == smFull) {
        SetLastFullSyncTime(Now());
    } else if (Mode == smChanges && Now() - LastFullSyncTime() > 0.75) {
        Mode = smFull;
        SetLastFullSyncTime(Now());
    }
    if (TZentavo* root = Root())
        for (TZentavoProject* p : *root->Projects())
            if (p->dbID() > 0)
                ids.push_back(p->dbID());
    return ids;
}

// Ids that no longer name a project are skipped. The "projects" array appears only when at least
// one project is found, but "mode" is always written. The ChooseProjects mode, possibly upgraded,
// is what the service sees.
void BuildRequest(const std::vector<int>& ProjectIDs, TZentavoSyncMode Mode, bool Queued, TJSON* Request,
                  std::vector<TSentActivity>& Sent)
{
    TZentavo* root = Root();
    TJSON* projects = nullptr;
    for (int id : ProjectIDs) {
        TZentavoProject* p = root ? root->Projects()->GetByID(id) : nullptr;
        if (!p)
            continue;
        if (!projects) {
            auto array = TJSON::CreateAs(vkArray);
            array->SetName(QStringLiteral("projects"));
            projects = Request->Add(std::move(array));
        }
        WriteProject(p, projects, Queued, Sent);
    }
    Request->WriteInteger(QStringLiteral("mode"), int(Mode));
}

// The sent activities that still exist, as a list the model can settle.
std::unique_ptr<TZentavoActivityList> LiveSent(const std::vector<TSentActivity>& Sent)
{
    // Builds, once per project, the set of entry pointers the project holds now. A sent pointer
    // counts only if it is still in that set and still carries the identifier it had when sent.
    // The order of Sent is kept. With no root the list is empty.
    auto list = std::make_unique<TZentavoActivityList>();
    TZentavo* root = Root();
    if (!root)
        return list;
    std::unordered_map<int, std::unordered_set<const TZentavoActivity*>> byProject;
    for (const TSentActivity& s : Sent) {
        auto it = byProject.find(s.ProjectID);
        if (it == byProject.end()) {
            std::unordered_set<const TZentavoActivity*> present;
            if (TZentavoProject* p = root->Projects()->GetByID(s.ProjectID))
                for (TZentavoActivity* a : *p->Activities())
                    present.insert(a);
            it = byProject.emplace(s.ProjectID, std::move(present)).first;
        }
        // Membership is tested before the pointer is read. A freed entry is therefore never
        // dereferenced, only compared as an address.
        if (it->second.count(s.Pointer) == 0)
            continue;
        auto* a = const_cast<TZentavoActivity*>(s.Pointer);
        // A new entry that reuses a freed entry's address but has another identifier fails this
        // test and is not settled as sent.
        if (a->ID() == s.UID)
            list->Add(a);
    }
    return list;
}

QString ProjectAnswerName(TJSON* Node)
{
    return Node->ReadString(QStringLiteral("name"), QString());
}

bool SameName(const QString& A, const QString& B)
{
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// Whether the entry here and the answer's entry have one author as the service keeps it: its
// account ("userID") where the answer names it, otherwise the name the entry was recorded under.
// An entry here without a name is this user's and was never confirmed.
bool SameAuthor(const TZentavoActivity* Local, TJSON* Node)
{
    // Decides by account id when both ids are known. When the answer names this account, a local
    // entry matches if it is this user's or its name equals the answer's name. When the answer
    // names another account, the entry must be someone else's and carry that name. Without ids, an
    // empty author, or an unknown own name with a local entry of this user, matches. Otherwise
    // names are compared case-insensitively.
    const QString author = Node->ReadString(QStringLiteral("username"), QString());
    const bool localMine = Local->UserName().isEmpty() || SameName(Local->UserName(), CloudUserName());
    const int authorID = Node->ReadInteger(QStringLiteral("userID"), 0);
    // The id from the last sign-in is preferred. The root's stored id covers the time before any
    // sign-in in this run.
    int me = CloudServerUserID();
    if (me <= 0)
        if (TZentavo* root = Root())
            me = root->CloudUserID();
    if (authorID > 0 && me > 0) {
        // Names are no proof here: a colleague may carry this user's name, and this user's
        // entries keep the name they were recorded under.
        if (authorID == me)
            return localMine || SameName(Local->UserName(), author);
        // Example: own id 7, answer id 9 with username "X", local entry named "x" while the own
        // name is "Y": not this user's, and the names are equal, so it matches. The same entry
        // with an empty name is this user's and does not match.
        return !localMine && SameName(Local->UserName(), author);
    }
    // An answer that names no author, or before the account's name is known, the identifier
    // alone tells.
    if (author.isEmpty() || (localMine && CloudUserName().isEmpty()))
        return true;
    return SameName(localMine ? CloudUserName() : Local->UserName(), author);
}

// The project's entries, found by the answer's entries. An answer's entry stands for the entry
// here with its identifier ("uid") and author; one without an identifier, for the entry with its
// server id. An entry of another author never replaces one here: its identifier is taken.
class TLocalEntries
{
public:
    // Indexes every entry by identifier (when non-zero) and by server id (when positive). A later
    // entry with the same key replaces the earlier one in the index.
    explicit TLocalEntries(TZentavoProject* Project)
    {
        fByUID.reserve(size_t(Project->Activities()->Count()));
        fByID.reserve(size_t(Project->Activities()->Count()));
        for (TZentavoActivity* a : *Project->Activities())
            Note(a);
    }

    // Nullptr when the entry is new here; Taken tells one that must not be added either.
    TZentavoActivity* Find(TJSON* Node, bool& Taken) const
    {
        // The identifier is tried first. The server id is used when the answer's identifier is
        // zero or unknown here. For example, an answer with uid 55 unknown and id 12 known matches
        // the entry with server id 12.
        Taken = false;
        const qint64 uid = Node->ReadInt64(QStringLiteral("uid"), 0);
        TZentavoActivity* found = nullptr;
        if (auto it = fByUID.find(uid); uid != 0 && it != fByUID.end())
            found = it->second;
        else if (const int id = Node->ReadInteger(QStringLiteral("id"), 0); id > 0)
            if (auto byID = fByID.find(id); byID != fByID.end())
                found = byID->second;
        // A match by key whose author differs is reported as taken. The caller then neither
        // updates it nor adds a new entry for it.
        if (found && !SameAuthor(found, Node)) {
            Taken = true;
            return nullptr;
        }
        return found;
    }

    // After Entry took the answer's values: Before and BeforeID were its identifier and server id.
    void Update(TZentavoActivity* Entry, qint64 Before, int BeforeID)
    {
        // An old key is removed only when it changed and still points at this entry, so another
        // entry that now owns the key keeps its place. For example, an entry with server id 0 that
        // learns id 40 erases nothing, because 0 was never indexed, and Note adds 40.
        if (auto it = fByUID.find(Before); Before != Entry->ID() && it != fByUID.end() && it->second == Entry)
            fByUID.erase(it);
        if (auto it = fByID.find(BeforeID); BeforeID != Entry->dbID() && it != fByID.end() && it->second == Entry)
            fByID.erase(it);
        Note(Entry);
    }

    // A zero identifier and a non-positive server id are not indexed, so a match never happens on
    // either.
    void Note(TZentavoActivity* Entry)
    {
        if (Entry->ID() != 0)
            fByUID[Entry->ID()] = Entry;
        if (Entry->dbID() > 0)
            fByID[Entry->dbID()] = Entry;
    }

private:
    std::unordered_map<qint64, TZentavoActivity*> fByUID;
    std::unordered_map<int, TZentavoActivity*> fByID;
};

// The identifiers of the entries here that the answer's entries stand for.
std::unordered_set<qint64> AnsweredEntries(TZentavoProject* Project, TJSON* Activities)
{
    // A value that is not an array gives an empty set. The set holds the local identifiers the
    // answer matched. An entry found by server id counts with its own identifier, while taken and
    // new entries add nothing.
    std::unordered_set<qint64> answered;
    if (Kind(Activities) != vkArray)
        return answered;
    const TLocalEntries entries(Project);
    bool taken = false;
    for (int k = 0; k < Activities->Count(); ++k)
        if (TJSON* an = Activities->GetItem(k); Kind(an) == vkObject)
            if (const TZentavoActivity* a = entries.Find(an, taken))
                answered.insert(a->ID());
    return answered;
}

// A full answer replaces the project's entries the service holds. What it may not hold yet stays
// for the next synchronisation; an entry changed here meanwhile keeps its change and only learns
// its server id.
void ReplaceActivities(TZentavoProject* Project, TJSON* Activities)
{
    // Computed before anything is removed, so the matching sees every local entry. The predicate
    // tells ClearForServiceCopy which identifiers the answer stands for.
    const std::unordered_set<qint64> answered = AnsweredEntries(Project, Activities);
    Project->Activities()->ClearForServiceCopy([&](qint64 ID) { return answered.count(ID) != 0; });
    // The answer tells every entry that runs elsewhere now; one it no longer runs must not run on here.
    Project->ActiveRemoteActivities()->Clear();
    // Built after the clearing, so it indexes only the entries that are left.
    TLocalEntries kept(Project);
    for (int k = 0; k < Activities->Count(); ++k) {
        TJSON* an = Activities->GetItem(k);
        if (Kind(an) != vkObject)
            continue;
        bool taken = false;
        // An entry that is not modified locally takes all of the answer's values. A modified one
        // only learns a new positive server id, and its keys are reindexed either way.
        if (TZentavoActivity* a = kept.Find(an, taken)) {
            const qint64 before = a->ID();
            const int beforeID = a->dbID();
            // The timer running here stays the same entry and takes what the service holds.
            if (a->Modified() != msModified)
                ActivityFromJSON(an, a);
            else if (const int id = an->ReadInteger(QStringLiteral("id"), 0); id > 0 && id != a->dbID())
                a->SetdbID(id);
            kept.Update(a, before, beforeID);
            continue;
        }
        // An entry of another author whose keys collide with one here is skipped entirely: it
        // neither replaces the entry here nor is added.
        if (taken)
            continue;
        // The new entry is indexed at once, so a second answer entry with the same identifier
        // finds it rather than being added twice.
        TZentavoActivity* added = Project->Activities()->Add(false);
        ActivityFromJSON(an, added);
        kept.Note(added);
    }
    Project->ActiveRemoteChanged();
}

// The project is read-only for this user: what is kept here as unsent (sent now, or refused
// before) stays with its own times; the service's older copy does not overwrite it.
void KeepUnsent(TZentavoProject* Project, const std::vector<qint64>& Sent)
{
    // Marks each entry that was refused earlier or sent this round as modified and refused. This
    // runs before the entries are merged, and both merges leave the values of a modified entry in
    // place.
    const std::unordered_set<qint64> sent(Sent.begin(), Sent.end());
    for (TZentavoActivity* a : *Project->Activities())
        if (a->Refused() || sent.count(a->ID()) != 0) {
            a->SetModifiedState(msModified);
            a->SetRefused(true);
        }
}

// Whether a member with these options may write entries of the project.
bool MayWriteEntries(int Options)
{
    // Only these five options allow writing. Every other value, coReadOnly among them, denies it.
    switch (Options) {
    case coOwner:
    case coReadWrite:
    case coPersonal:
    case coRestricted:
    case coModerator: return true;
    default: return false;
    }
}

// The entries of the project that were sent but that the answer does not hold: they stay to be
// sent again, in every mode. Refused (no write access) marks them for the user. Their number.
int SettleUnconfirmed(TZentavoProject* Project, TJSON* Activities, const std::vector<qint64>& Sent, bool MayWrite)
{
    // Without sent entries nothing is touched. Activities may be null, as noAccess passes it. The
    // answered set is then empty and every sent entry counts as missing.
    if (Sent.empty())
        return 0;
    const std::unordered_set<qint64> answered = AnsweredEntries(Project, Activities);
    std::unordered_set<qint64> missing;
    for (qint64 uid : Sent)
        if (answered.count(uid) == 0)
            missing.insert(uid);
    int n = 0;
    // Each missing entry gets its refusal set from the access: with write access an earlier
    // refusal is cleared. For example, sent {1, 2, 3} with an answer holding only 1 gives 2.
    for (TZentavoActivity* a : *Project->Activities()) {
        if (missing.count(a->ID()) == 0)
            continue;
        a->SetRefused(!MayWrite);
        ++n;
    }
    return n;
}

// The project's line after a synchronisation: what came, what the service did not take, and
// what was changed here meanwhile and goes out next.
void TellSyncResult(TZentavoProject* Project, int Changes, int Unconfirmed, bool MayWrite)
{
    // Without write access, unconfirmed entries are reported as refused, and the rest of the line
    // is not built.
    if (Unconfirmed > 0 && !MayWrite) {
        Project->TellRefused(Unconfirmed, false);
        return;
    }
    Project->SetNoAccess(false);
    // Example: 3 changes, 1 unconfirmed entry and 2 waiting changes give "3 changes synchronized,
    // 1 entry not confirmed by the service; it is sent again, 2 changes wait to be sent".
    QString info = Changes == 0   ? QStringLiteral("No changes")
                   : Changes == 1 ? QStringLiteral("1 change synchronized")
                                  : Format("%d changes synchronized", {Changes});
    if (Unconfirmed == 1)
        info += QStringLiteral(", 1 entry not confirmed by the service; it is sent again");
    else if (Unconfirmed > 1)
        info += Format(", %d entries not confirmed by the service; they are sent again", {Unconfirmed});
    // Edited during the exchange: not sent this time, so not up to date.
    int waiting = 0, early = 0;
    for (const TZentavoActivity* a : *Project->Activities()) {
        // An entry to be sent that is before cloud time is counted as early first, so it is never
        // counted as waiting as well.
        if (a->ToBeSent() && a->BeforeCloudTime())
            ++early;
        else if (a->Modified() == msModified)
            ++waiting;
    }
    if (waiting == 1)
        info += QStringLiteral(", 1 change waits to be sent");
    else if (waiting > 1)
        info += Format(", %d changes wait to be sent", {waiting});
    if (early > 0)
        info += QStringLiteral(", ") + BeforeCloudTimeText(early);
    // The error is 1 whenever anything is still outstanding, and 0 only when the line reports
    // nothing pending.
    Project->SetLastError(Unconfirmed > 0 || waiting > 0 || early > 0 ? 1 : 0);
    Project->SetLastSyncInfo(info);
}

// What became of a synchronisation of these projects. A failure is told on each of them until a
// synchronisation of it is answered (the merge tells that one's line anew).
void NoteSyncOutcome(const std::vector<int>& ProjectIDs, int Code)
{
    // Only negative codes are kept as the last result; zero and positive codes store 0. Only
    // failures are written to the projects. A success leaves each project's line to the merge.
    SetLastSyncResult(Code < 0 ? Code : 0);
    TZentavo* root = Root();
    if (Code >= 0 || !root)
        return;
    for (int id : ProjectIDs)
        if (TZentavoProject* p = root->Projects()->GetByID(id)) {
            p->SetLastError(Code);
            p->SetLastSyncInfo(SyncFailureText(Code));
        }
}

// Merges an object answer; the number of records merged.
int MergeAnswer(TJSON* Answer, TZentavoSyncMode Mode, bool Queued, const std::vector<int>& SentProjects,
                TZentavoActivityList* SentActivities, int SyncHandle, bool* Learned = nullptr)
{
    TZentavo* root = Root();
    // Compared with the running entry after the merge to tell whether the merge stopped the timer.
    const TZentavoActivity* runningBefore = root ? root->ActiveActivity() : nullptr;
    int records = 0;
    // What each project sent, by entry identifier (the list's entries may be freed by the merge).
    std::unordered_map<int, std::vector<qint64>> sentByProject;
    // Keyed by project server id and taken before the merge, because the merge may free entries of
    // the list.
    if (SentActivities)
        for (TZentavoActivity* a : *SentActivities)
            sentByProject[a->Project()->dbID()].push_back(a->ID());
    std::unordered_set<int> answeredProjects;
    // Marks the project as answered, so the sweep at the end does not repeat this. It settles
    // every sent entry as unconfirmed and refused, then hands the loss of access to the project.
    const auto noAccess = [&](TZentavoProject* Project) {
        answeredProjects.insert(Project->dbID());
        SettleUnconfirmed(Project, nullptr, sentByProject[Project->dbID()], false);
        // Every refused entry is kept, also those of earlier rounds not sent this time.
        Project->AccessLost();
    };
    // Account data, service URLs and global attributes come only with a full answer. In a full
    // answer without "globattr", the global attributes become empty.
    if (Mode == smFull) {
        TJSON* user = Answer->Find(QStringLiteral("user"));
        if (Kind(user) == vkObject) {
            // The account id is also copied to the root, so SameAuthor can use it after a restart,
            // before any sign-in.
            SetCloudAccount(user->ReadString(QStringLiteral("name"), QString()), user->ReadInteger(QStringLiteral("role"), 0),
                            user->ReadInteger(QStringLiteral("status"), 0), user->ReadInteger(QStringLiteral("userID"), 0),
                            user->ReadInteger(QStringLiteral("statusEx"), 0));
            if (root)
                root->SetCloudUserID(CloudServerUserID());
        }
        TJSON* urls = Answer->Find(QStringLiteral("urls"));
        if (Kind(urls) == vkObject) {
            // Each member of the "urls" object becomes a "name=value" line, and the whole list
            // replaces the previous one.
            QStringList lines;
            for (int i = 0; i < urls->Count(); ++i)
                lines << urls->GetItem(i)->Name() + u'=' + urls->GetItem(i)->AsString();
            CloudURLs() = lines;
        }
        SetCloudGlobalAttributes(Answer->ReadString(QStringLiteral("globattr"), QString()));
    }
    // The global task list is replaced only when the answer has a tasks array. Its count adds to
    // the records.
    TJSON* tasks = Answer->Find(QStringLiteral("tasks"));
    if (root && Kind(tasks) == vkArray)
        records += FillTasks(*root->Tasks(), tasks);

    TJSON* projects = Answer->Find(QStringLiteral("projects"));
    const int time = Answer->ReadInteger(QStringLiteral("time"), 0);
    if (root && Kind(projects) == vkArray) {
        for (int i = 0; i < projects->Count(); ++i) {
            TJSON* pa = projects->GetItem(i);
            if (Kind(pa) != vkObject)
                continue;
            TJSON* idNode = pa->Find(QStringLiteral("id"));
            TZentavoProject* project = nullptr;
            // A direct answer is matched by position to the ids sent. Surplus answers end the
            // loop, and a project removed during the wait is skipped. A null id means no access.
            // An id that differs from the position's project throws, which ends the merge and
            // leaves the exception to the caller of MergeAnswer.
            if (!Queued) {
                if (i >= int(SentProjects.size()))
                    break;
                project = root->Projects()->GetByID(SentProjects[size_t(i)]);
                if (!project)
                    continue;  // removed during the wait
                if (Kind(idNode) == vkNull) {
                    noAccess(project);
                    continue;
                }
                if (idNode->AsInteger() != project->dbID())
                    throw Exception(QStringLiteral("Unexpected response"));
            } else {
                // A queued answer is matched by its id. A null id can be attributed only when the
                // answer has exactly one item per project sent.
                if (Kind(idNode) == vkNull) {
                    // The answer follows the request's order: an answer for each project sent
                    // tells which one the service grants no access to.
                    if (projects->Count() == int(SentProjects.size()))
                        if (TZentavoProject* p = root->Projects()->GetByID(SentProjects[size_t(i)]))
                            noAccess(p);
                    continue;
                }
                project = root->Projects()->GetByID(idNode->AsInteger());
                if (!project)
                    continue;
            }
            answeredProjects.insert(project->dbID());
            // Keeps the setters below quiet for the rest of this project's iteration.
            TServiceValuesScope quiet(root);
            // A missing key keeps the current options. This holds for each field read here, except
            // where a value is read only when present.
            project->SetCloudOptions(pa->ReadInteger(QStringLiteral("options"), project->CloudOptions()));
            const bool mayWrite = MayWriteEntries(project->CloudOptions());
            // Said so by the service: it answers the member's read access and takes no write.
            const bool readOnly = pa->HasValue(QStringLiteral("options")) && project->CloudOptions() == coReadOnly;
            if (readOnly) {
                // Write access ended: a timer running here stops now, and the service took
                // nothing of what was sent.
                project->WriteAccessLost();
                // Runs before the entries below are merged: entries marked modified here keep
                // their local values in either merge.
                KeepUnsent(project, sentByProject[project->dbID()]);
            }
            project->SetSyncCode(pa->ReadInteger(QStringLiteral("synccode"), project->SyncCode()));
            project->SetColor(TColor(pa->ReadInteger(QStringLiteral("color"), int(project->Color()))));
            TZentavoCloudSettings settings;
            settings.SetCloudSettings(pa->ReadString(QStringLiteral("cloudsettings"), project->CloudSettings()->CloudSettings()));
            project->SetCloudSettings(settings);
            project->SetDescription(pa->ReadString(QStringLiteral("info"), project->Description()));
            // Cleared so that the next WriteProject does not send the service's own description
            // back.
            project->SetDescriptionChanged(false);
            if (pa->HasValue(QStringLiteral("attr")))
                project->SetAttributes(pa->ReadString(QStringLiteral("attr")));
            // A queued answer with an empty client number keeps the local one. A direct answer
            // applies the number even when it is empty.
            if (pa->HasValue(QStringLiteral("clientNumber"))) {
                const QString number = pa->ReadString(QStringLiteral("clientNumber"));
                if (!Queued || !number.isEmpty())
                    project->SetClientNumber(number);
            }
            const QString name = ProjectAnswerName(pa);
            // Only a non-empty name that differs is applied, through SetUniqueName.
            if (!name.isEmpty() && name != project->Name())
                project->SetUniqueName(name);
            project->SetLastSyncTime(time);

            if (pa->HasValue(QStringLiteral("image"))) {
                const QString hash = pa->ReadString(QStringLiteral("imagehash"), QString());
                // A hash of "local", set after the upload was refused with -105, keeps the local
                // icon. An equal hash skips the download.
                if (hash != project->ImageHash() && project->ImageHash() != QStringLiteral("local")) {
                    try {
                        const QString file = SaveIconCache(project->Name(), pa->ReadString(QStringLiteral("image")));
                        // An empty name means the icon was refused and nothing changes. The hash
                        // stays as it was, so a later answer that carries the image tries again.
                        if (!file.isEmpty()) {
                            project->SetImageName(file);
                            project->SetImageHash(hash);
                        }
                    } catch (const Exception&) {
                        // A broken icon leaves the old one; the data merge goes on.
                    }
                }
            }
            TJSON* ptasks = pa->Find(QStringLiteral("tasks"));
            if (Kind(ptasks) == vkArray)
                records += FillTasks(*project->ProjectTasks(), ptasks);

            TJSON* activities = pa->Find(QStringLiteral("activities"));
            int n = 0;
            if (Kind(activities) == vkArray) {
                // The count includes items that are not objects. It goes into the records and into
                // the project's line.
                n = activities->Count();
                records += n;
                if (Mode == smChanges) {
                    // A changes answer is merged entry by entry and a full one replaces the
                    // entries. What the list passed to Purge means is decided by the project's
                    // entry list.
                    MergeActivities(project, activities, SyncHandle);
                    project->Activities()->Purge(SentActivities);
                } else {
                    ReplaceActivities(project, activities);
                }
            }
            // Each answered project counts as one record on top of its entries and tasks.
            ++records;
            // For a read-only project, every refused entry counts, including those from earlier
            // rounds. Otherwise only the sent entries the answer lacks count.
            const int unconfirmed = readOnly
                ? project->RefusedCount()
                : SettleUnconfirmed(project, activities, sentByProject[project->dbID()], mayWrite);
            TellSyncResult(project, n, unconfirmed, mayWrite);
            project->ActivitiesChanged();
        }
    }
    // A project the answer does not speak of took nothing of what was sent to it.
    if (root)
        for (int id : SentProjects)
            if (answeredProjects.count(id) == 0 && sentByProject.count(id) != 0)
                if (TZentavoProject* project = root->Projects()->GetByID(id))
                    noAccess(project);
    TJSON* messages = Answer->Find(QStringLiteral("messages"));
    // A timer stopped here and the service's messages are learned only once.
    if (Learned)
        *Learned = (root && root->ActiveActivity() != runningBefore)
                   || (root && Kind(messages) == vkArray && messages->Count() > 0);
    // Messages are appended to the root's list with their Unix times converted. Items that are not
    // objects are skipped.
    if (root && Kind(messages) == vkArray) {
        for (int i = 0; i < messages->Count(); ++i) {
            TJSON* m = messages->GetItem(i);
            if (Kind(m) != vkObject)
                continue;
            root->CloudMessages()->Add(m->ReadInteger(QStringLiteral("kind"), 0), m->ReadInteger(QStringLiteral("id"), 0),
                                       UnixTimeToDateTime(m->ReadInt64(QStringLiteral("time"), 0)),
                                       m->ReadString(QStringLiteral("text"), QString()));
        }
    }
    return records;
}

}  // namespace

// --- process-wide state

QString CloudBuiltInURL()
{
    return kBuiltInURL;
}

// Reads the settings from beside the program's executable.
void LoadCloudSettings()
{
    LoadCloudSettings(QCoreApplication::applicationDirPath());
}

// The first file found wins: site.xml in the program folder, else the settings file. If neither
// exists or neither loads, every value takes its default. A missing key also takes its default.
// All values are applied even then, so loading again resets an address or pair set earlier.
void LoadCloudSettings(const QString& ProgramFolder)
{
    QString url = kBuiltInURL;
    QString authU, authP, name, ca;
    QString fileName = QDir(ProgramFolder).filePath(QStringLiteral("site.xml"));
    if (!QFileInfo::exists(fileName))
        fileName = GetSettingsFileName();
    if (QFileInfo::exists(fileName)) {
        TTreeFilerNode settings;
        if (settings.LoadFromXML(fileName, false)) {
            url = settings.ReadString(QStringLiteral("CloudURL"), url);
            authU = settings.ReadString(QStringLiteral("CloudAuthU"), QString());
            authP = settings.ReadString(QStringLiteral("CloudAuthP"), QString());
            name = settings.ReadString(QStringLiteral("CloudName"), QString());
            ca = settings.ReadString(QStringLiteral("CloudCAFile"), QString());
        }
    }
    // Empty: the system's authorities.
    SetRestCAFile(ca);
    SetCloudURL(url);
    SetCloudAuthOverride(authU, authP);
    State().Name = name;
}

// Returns a reference to the stored string without taking the lock. Clients are built with the
// copy from CurrentURL instead.
const QString& CloudURL()
{
    return State().URL;
}

bool CloudURLOverridden()
{
    return State().URLOverridden;
}

const QString& CloudServiceName()
{
    return State().Name;
}

// Setting the built-in address again clears the override flag.
void SetCloudURL(const QString& URL)
{
    std::lock_guard lock(SettingsLock());
    State().URL = URL;
    State().URLOverridden = URL != kBuiltInURL;
}

// Empty strings give a client an empty pair through SetupClient.
void SetCloudAuthOverride(const QString& User, const QString& Password)
{
    std::lock_guard lock(SettingsLock());
    State().AuthU = User;
    State().AuthP = Password;
}

int CloudUserRole() { return State().Role; }
int CloudUserStatus() { return State().Status; }
int CloudServerUserID() { return State().ServerUserID; }
int CloudStatusEx() { return State().StatusEx; }

// The name goes through SetCloudUserName. The role, status, id and extended status are stored
// here.
void SetCloudAccount(const QString& Name, int Role, int Status, int UserID, int StatusEx)
{
    SetCloudUserName(Name);
    State().Role = Role;
    State().Status = Status;
    State().ServerUserID = UserID;
    State().StatusEx = StatusEx;
}

void SetCloudAccount(const TCloudAccount& Account)
{
    SetCloudAccount(Account.Name, Account.Role, Account.Status, Account.UserID, Account.StatusEx);
}

// Zeroes everything, so CanShowUserManagement becomes false and SameAuthor falls back to the
// root's stored id.
void ClearCloudAccount()
{
    SetCloudAccount(QString(), 0, 0, 0, 0);
}

const QString& CloudDataFolder() { return State().DataFolder; }
void SetCloudDataFolder(const QString& Folder) { State().DataFolder = Folder; }
const QString& CloudVersion() { return State().Version; }
void SetCloudVersion(const QString& Version) { State().Version = Version; }
bool SimulateErrors() { return State().Simulate.load(); }
void SetSimulateErrors(bool Value) { State().Simulate.store(Value); }
TDateTime LastFullSyncTime() { return State().LastFullSync; }
void SetLastFullSyncTime(TDateTime Value) { State().LastFullSync = Value; }
int LastSyncResult() { return State().LastSyncResult; }
void SetLastSyncResult(int Code) { State().LastSyncResult = Code; }

QString SyncFailureText(int Code)
{
    return QStringLiteral("Synchronization failed: ") + TZentavoCloud::CodeStr(Code);
}

// --- unit functions

bool CheckCloudResult(void* Sender, int Code)
{
    // Reports every non-zero code, positive ones included, to the root's error handler when one is
    // set. The return value is true only for 0.
    if (Code != 0)
        if (TZentavo* root = Root(); root && root->OnCloudError)
            root->OnCloudError(Sender, Code, TZentavoCloud::CodeStr(Code));
    return Code == 0;
}

void RegisterLiveForm(const void* Form)
{
    std::lock_guard lock(LiveLock());
    LiveForms().push_back(Form);
}

void UnregisterLiveForm(const void* Form)
{
    std::lock_guard lock(LiveLock());
    auto& forms = LiveForms();
    forms.erase(std::remove(forms.begin(), forms.end(), Form), forms.end());
}

// A null address is never live, even if null was registered.
bool IsLiveForm(const void* Object)
{
    std::lock_guard lock(LiveLock());
    const auto& forms = LiveForms();
    return Object && std::find(forms.begin(), forms.end(), Object) != forms.end();
}

qint64 DateTimeToUnixTime(TDateTime Time)
{
    // The seconds are computed only to reject values. A time that is not finite, or at or before
    // Unix second 0 (day 25569.0), gives 0. Day 25568 gives negative seconds and so 0.
    const double seconds = (Time - 25569.0) * 86400.0;
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    // The same seconds every duration counts in.
    return WholeSeconds(Time);
}

TDateTime UnixTimeToDateTime(qint64 Seconds)
{
    // The inverse scale: 0 seconds gives day 25569.0, and 86400 seconds gives 25570.0.
    return double(Seconds) / 86400.0 + 25569.0;
}

// Throws when no data folder is set. Every character other than a letter, a digit, "-" or "_"
// becomes "_": "My Project/1" becomes "My_Project_1", and the file is "Cache_My_Project_1.png".
QString IconCacheFileName(const QString& ProjectName)
{
    if (CloudDataFolder().isEmpty())
        throw Exception(QStringLiteral("No data folder"));
    QString name = ProjectName;
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() || c == u'-' || c == u'_'))
            c = u'_';
    return QDir(CloudDataFolder()).filePath(Format("Cache_%s.png", {name}));
}

QString SaveIconCache(const QString& ProjectName, const QString& Base64Text)
{
    // Computed first, so a missing data folder throws even for empty text.
    const QString fileName = IconCacheFileName(ProjectName);
    // An empty or empty-decoding text, one longer than 4 MiB, or a picture that is not a readable
    // PNG within the side limit gives an empty name, and nothing is written.
    if (Base64Text.isEmpty() || Base64Text.size() > MaxIconBase64)
        return QString();
    const QByteArray bytes = QByteArray::fromBase64(Base64Text.toLatin1());
    if (bytes.isEmpty())
        return QString();
    // Only a PNG of icon size reaches the data folder.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid() || size.width() > MaxIconSide || size.height() > MaxIconSide)
        return QString();
    // Written atomically, so a reader of the cache file never sees a half-written icon.
    WriteFileAtomic(fileName, bytes);
    return fileName;
}

// Writes every field the service expects. The username is the current cloud user name, which
// NameUploads may overwrite later. Times before Unix second 0 go out as 0, "exprice" is always 0
// and "synccode" is null. If a getter throws, the result is false with the node partly filled, and
// WriteProject then drops the node.
bool ActivityToJSON(TZentavoActivity* Activity, TJSON* Node)
{
    try {
        Node->WriteInteger(QStringLiteral("id"), Activity->dbID());
        Node->WriteString(QStringLiteral("username"), CloudUserName());
        Node->WriteInt64(QStringLiteral("uid"), Activity->ID());
        Node->WriteInteger(QStringLiteral("project"), Activity->Project()->dbID());
        Node->WriteInt64(QStringLiteral("starttime"), DateTimeToUnixTime(Activity->StartTime()));
        Node->WriteInt64(QStringLiteral("endtime"), DateTimeToUnixTime(Activity->EndTime()));
        Node->WriteString(QStringLiteral("description"), Activity->Description());
        Node->WriteString(QStringLiteral("taskname"), Activity->TaskName());
        Node->WriteDouble(QStringLiteral("price"), Activity->Price());
        Node->WriteDouble(QStringLiteral("exprice"), 0);
        Node->WriteString(QStringLiteral("status"), Activity->Status());
        Node->WriteInteger(QStringLiteral("statustype"), int(Activity->StatusType()));
        Node->WriteString(QStringLiteral("invoice"), Activity->InvoiceNumber());
        Node->WriteInteger(QStringLiteral("tasktype"), int(Activity->TaskType()));
        Node->WriteBoolean(QStringLiteral("deleted"), Activity->Deleted());
        Node->WriteBoolean(QStringLiteral("active"), Activity->ActiveState() == asActive);
        Node->WriteNull(QStringLiteral("synccode"));
        return true;
    } catch (const Exception&) {
        return false;
    }
}

// Missing keys take defaults: the identifier keeps its current value, times become day 25569 and
// texts become empty. Every value is applied, and at the end the entry is unmodified, so it is not
// sent back.
void ActivityFromJSON(TJSON* Node, TZentavoActivity* Activity)
{
    TZentavo* root = Root();
    Activity->SetdbID(Node->ReadInteger(QStringLiteral("id"), 0));
    // Read with the current identifier as default, so an answer without "uid" keeps the entry's
    // own.
    Activity->SetID(Node->ReadInt64(QStringLiteral("uid"), Activity->ID()));
    // The service may hold identifiers of this user this copy never saved (another copy, or
    // ones sent before a crash): new ones start past them.
    if (root)
        root->NoteIDInUse(Activity->ID());
    Activity->SetStartTime(UnixTimeToDateTime(Node->ReadInt64(QStringLiteral("starttime"), 0)));
    Activity->SetEndTime(UnixTimeToDateTime(Node->ReadInt64(QStringLiteral("endtime"), 0)));
    Activity->SetDescription(Node->ReadString(QStringLiteral("description"), QString()));
    Activity->SetTaskName(Node->ReadString(QStringLiteral("taskname"), QString()));
    Activity->SetPrice(Node->ReadDouble(QStringLiteral("price"), 0));
    const bool active = Node->ReadBoolean(QStringLiteral("active"), false);
    const QString userName = Node->ReadString(QStringLiteral("username"), QString());
    Activity->SetUserName(userName);
    // A closed status is refused while the entry runs, so stop it first when the service says so.
    if (!active && root && root->ActiveActivity() == Activity)
        root->ResetActiveCloudActivity(Activity);
    // The status read is set again after the status type whenever it is non-empty, so the final
    // status is the one read. The status type is clamped to 0..1.
    Activity->SetStatus(Node->ReadString(QStringLiteral("status"), Activity->Status()));
    const QString status = Activity->Status();
    Activity->SetStatusType(TZentavoStatusType(std::clamp(Node->ReadInteger(QStringLiteral("statustype"), 0), 0, 1)));
    if (!status.isEmpty())
        Activity->SetStatus(status);
    Activity->SetInvoiceNumber(Node->ReadString(QStringLiteral("invoice"), QString()));
    Activity->SetTaskType(TZentavoTaskType(std::clamp(Node->ReadInteger(QStringLiteral("tasktype"), 0), 0, 2)));
    Activity->SetDeleted(Node->ReadBoolean(QStringLiteral("deleted"), false));
    // An entry taken from the service counts as accepted, so an earlier refusal is cleared.
    Activity->SetRefused(false);
    // A timer runs here only when it was started here: an entry running elsewhere, this user's
    // too, shows as running there, and no timer here stops for it.
    if (active && !(root && root->ActiveActivity() == Activity)) {
        TIntegerList* remote = Activity->Project()->ActiveRemoteActivities();
        // The server id is added only once, so the running list holds no duplicates.
        if (remote->IndexOf(Activity->dbID()) < 0)
            remote->Add(Activity->dbID());
        Activity->Project()->ActiveRemoteChanged();
    }
    Activity->SetModifiedState(msUnchanged);
}

// SyncHandle is not used, and the result is always 0.
int MergeActivities(TZentavoProject* Project, TJSON* Activities, int /*SyncHandle*/)
{
    // An entry is the same entry by its own identifier and author, whatever server id the answer
    // gives it (one the service did not know when it was sent, or one it numbered anew).
    TLocalEntries entries(Project);
    // Emptied before the loop, because ActivityFromJSON adds each entry the answer reports as
    // running.
    Project->ActiveRemoteActivities()->Clear();
    for (int i = 0; i < Activities->Count(); ++i) {
        TJSON* node = Activities->GetItem(i);
        if (Kind(node) != vkObject)
            continue;
        bool taken = false;
        TZentavoActivity* a = entries.Find(node, taken);
        if (taken)
            continue;
        // New entries start from keys 0 and 0, which Update never erases, so they are only added
        // to the index.
        const qint64 before = a ? a->ID() : 0;
        const int beforeID = a ? a->dbID() : 0;
        // A new entry is added empty and filled by ActivityFromJSON below, like an unmodified
        // existing one.
        if (!a) {
            a = Project->Activities()->Add(false);
        } else if (a->Modified() == msModified) {
            // The local change wins and goes out next time, to the entry the service holds.
            if (const int id = node->ReadInteger(QStringLiteral("id"), 0); id > 0 && a->dbID() != id)
                a->SetdbID(id);
            entries.Update(a, before, beforeID);
            continue;
        }
        ActivityFromJSON(node, a);
        entries.Update(a, before, beforeID);
    }
    Project->ActiveRemoteChanged();
    return 0;
}

int MergeSyncAnswer(TJSON* Answer, TZentavoSyncMode Mode, bool Queued, const std::vector<int>& ProjectIDs,
                    TZentavoActivityList* SentActivities)
{
    // Takes a fresh handle and passes no flag for learned results, so callers of this entry point
    // do not learn whether the answer stopped a timer or brought messages.
    return MergeAnswer(Answer, Mode, Queued, ProjectIDs, SentActivities, TZentavoCloud::GetNewSyncHandle());
}

// Uses the same keys ReadTask reads, so a task sent and read back keeps its values.
void TaskToJSON(const TZentavoTask& Task, TJSON* Node)
{
    Node->WriteString(QStringLiteral("name"), Task.Name());
    Node->WriteInteger(QStringLiteral("id"), Task.dbID());
    Node->WriteDouble(QStringLiteral("price"), Task.Price());
    Node->WriteInteger(QStringLiteral("tasktype"), int(Task.TaskType()));
    Node->WriteBoolean(QStringLiteral("isdefault"), Task.IsDefault());
    Node->WriteDouble(QStringLiteral("vat"), Task.VAT());
}

std::unique_ptr<TJSON> CreateTaskJSON(const TZentavoTask& Task)
{
    auto node = TJSON::CreateAs(vkObject);
    TaskToJSON(Task, node.get());
    return node;
}

// Records, for example, "X - records: 12"; with 0 records only the text is kept.
void SetPerformance(const QString& Performance, int Records)
{
    if (TZentavo* root = Root())
        root->SetCloudPerformance(Records == 0 ? Performance : Format("%s - records: %d", {Performance, Records}));
}

// Builds a queued-style request without credentials and returns the number of entries written. As
// in a real send, each written entry is marked pending.
int BuildSyncRequest(const std::vector<TZentavoProject*>& Projects, TZentavoSyncMode Mode, TJSON* Request)
{
    std::vector<int> ids;
    for (TZentavoProject* p : Projects)
        ids.push_back(p->dbID());
    std::vector<TSentActivity> sent;
    BuildRequest(ids, Mode, true, Request, sent);
    return int(sent.size());
}

// --- the cloud object

std::unique_ptr<TZTAVRestClient> TZentavoCloud::CreateRest(const QString& Email, const QString& Password,
                                                           bool ThreadCall)
{
    // The password is hashed with version 1 before it reaches the client, and the address is read
    // under the settings lock.
    auto rest = std::make_unique<TZTAVRestClient>(CurrentURL(), Email, Hash(Password, 1), ThreadCall);
    SetupClient(*rest);
    return rest;
}

// Without a root, the client is built with an empty e-mail and the hash of an empty password.
std::unique_ptr<TZTAVRestClient> TZentavoCloud::CreateRest(bool ThreadCall)
{
    TZentavo* root = Root();
    return CreateRest(root ? root->CloudEmail() : QString(), root ? root->CloudPassword() : QString(), ThreadCall);
}

TZentavoCloud::TZentavoCloud() : fRest(CreateRest(false)) {}

TZentavoCloud::TZentavoCloud(const QString& aUserName, const QString& aPassword)
    : fRest(CreateRest(aUserName, aPassword, false))
{
}

TZentavoCloud::~TZentavoCloud() = default;

QString TZentavoCloud::Hash(const QString& Password, int Version)
{
    return CloudPasswordHash(Password, Version);
}

namespace {

// The client takes the account fields in the order name, role, extended status, id, status, which
// differs from the order used by SetCloudAccount.
int FetchAccount(TZTAVRestClient& Rest, TCloudAccount& Account)
{
    return Rest.getUserName(Account.Name, Account.Role, Account.StatusEx, Account.UserID, Account.Status);
}

// The account is stored only on success; on failure it is left as it was.
int SignIn(TZTAVRestClient& Rest)
{
    TCloudAccount account;
    const int result = FetchAccount(Rest, account);
    if (result == 0)
        SetCloudAccount(account);
    return result;
}

// Every entry goes out with the signed-in user's name. After a start that name is known only
// once the stored account has signed in (a sign-in, or the answer of a full synchronisation), so
// a request built before then is named here, after its exchange signed in first.
void NameUploads(TJSON* Request, const QString& Name)
{
    // Overwrites the username of every entry object in every project object. Items of other kinds
    // are skipped.
    TJSON* projects = Request->Find(QStringLiteral("projects"));
    if (Kind(projects) != vkArray)
        return;
    for (int i = 0; i < projects->Count(); ++i) {
        TJSON* activities = Kind(projects->GetItem(i)) == vkObject
                                ? projects->GetItem(i)->Find(QStringLiteral("activities"))
                                : nullptr;
        if (Kind(activities) != vkArray)
            continue;
        for (int k = 0; k < activities->Count(); ++k)
            if (Kind(activities->GetItem(k)) == vkObject)
                activities->GetItem(k)->WriteString(QStringLiteral("username"), Name);
    }
}

}  // namespace

// Tries the version-1 hash first. On -109 it asks the client to replace the version-0 hash with
// the version-1 hash and signs in once more. Any other result is returned unchanged.
int TZentavoCloud::Validate(const QString& aUserName, const QString& aPassWord)
{
    TZentavoCloud cloud(aUserName, aPassWord);
    const int result = SignIn(*cloud.fRest);
    if (result != -109)
        return result;
    cloud.fRest->updateHash(aUserName, Hash(aPassWord, 0), Hash(aPassWord, 1));
    return SignIn(*cloud.fRest);
}

// Signs in with the old password. On success, the version-1 hash is replaced by the new version-1
// hash. On -109, the version-0 hash is replaced by it. Any other result returns -102 at once. The
// result of updateHash is not checked: the sign-in with the new password decides what is returned.
int TZentavoCloud::ChangePassword(const QString& aUserName, const QString& aOldPassWord, const QString& aNewPassword)
{
    {
        TZentavoCloud cloud(aUserName, aOldPassWord);
        QString name;
        int role = 0, statusEx = 0, userID = 0, status = 0;
        const int result = cloud.fRest->getUserName(name, role, statusEx, userID, status);
        if (result == 0)
            cloud.fRest->updateHash(aUserName, Hash(aOldPassWord, 1), Hash(aNewPassword, 1));
        else if (result == -109)
            cloud.fRest->updateHash(aUserName, Hash(aOldPassWord, 0), Hash(aNewPassword, 1));
        else
            return -102;
    }
    TZentavoCloud cloud(aUserName, aNewPassword);
    return SignIn(*cloud.fRest);
}

int TZentavoCloud::ResetPassword(const QString& email)
{
    // The client is built with the hash of an empty password; the reset call needs only the
    // e-mail.
    TZentavoCloud cloud(email, QString());
    return cloud.fRest->ResetPassword(email);
}

QString TZentavoCloud::CodeStr(int Code)
{
    switch (Code) {
    case 0: return QStringLiteral("Ok");
    case -1: return QStringLiteral("Unknown error, please try again later...");
    case -2: return QStringLiteral("No network connection or server not available");
    case -3: return QStringLiteral("Unknown network error");
    case -4: return QStringLiteral("Cloud URL is not valid. This might be due to maintenance, please try again later.");
    case -5: return QStringLiteral("Connection Denied error");
    case rcConnectionLost:
        return QStringLiteral("The connection to the cloud service was lost during the transfer, please try again");
    case rcServiceTimedOut: return QStringLiteral("The cloud service did not answer in time, please try again later");
    case -100: return QStringLiteral("User already exists");
    case -102: return QStringLiteral("Invalid password");
    case -103: return QStringLiteral("User not found");
    case -104: return QStringLiteral("Session not found");
    case -105: return QStringLiteral("Access Denied");
    case -106: return QStringLiteral("Invalid operation");
    case -107:
        return QStringLiteral(
            "This client is no longer supported by the cloud. Make sure that you are using the latest client.");
    case -108: return QStringLiteral("Cloud server in maintenance, please try later...");
    case -201: return QStringLiteral("Project is no longer available in the cloud");
    default: break;
    }
    // Unknown codes below -999 read as server errors (-1500 gives "Server error: -1500"). Any
    // other unknown code, -150 or 3 for example, reads as invalid.
    if (Code < -999)
        return QStringLiteral("Server error: ") + QString::number(Code);
    return QStringLiteral("Invalid error code: ") + QString::number(Code);
}

bool TZentavoCloud::IsSignInRefusal(int Code)
{
    switch (Code) {
    case -5:
    case -102:
    case -103:
    case -104:
    case -105:  // an account set inactive or revoked
    case -107: return true;
    default: return false;
    }
}

// Unlike CheckCloudResult, only negative codes are reported, and no sender is passed.
void TZentavoCloud::Check(int Errorcode)
{
    if (Errorcode < 0)
        if (TZentavo* root = Root(); root && root->OnCloudError)
            root->OnCloudError(nullptr, Errorcode, CodeStr(Errorcode));
}

bool TZentavoCloud::CanShowUserManagement()
{
    // Requires a role of at least 15, so a cleared account (role 0) never qualifies.
    return CloudUserRole() >= 15;
}

int TZentavoCloud::GetNewSyncHandle()
{
    // The value before the increment; concurrent callers each get a different handle.
    return State().SyncHandle.fetch_add(1);
}

// Read without the queue's lock, so the value may already be out of date when used.
int TZentavoCloud::ThreadQueueCount()
{
    return TZTAVRestThread::QueueCount();
}

int TZentavoCloud::SetProjectName(int ProjectID, const QString& ProjectName)
{
    return Guard([&] { return fRest->setProjectName(ProjectID, ProjectName); });
}

int TZentavoCloud::SetProjectColor(TZentavoProject& Project)
{
    return SetProjectColor(Project.dbID(), int(Project.Color()));
}

int TZentavoCloud::SetProjectColor(int ProjectID, int Color)
{
    return Guard([&] { return fRest->setProjectColor(ProjectID, Color); });
}

int TZentavoCloud::SetProjectCloudAttr(TZentavoProject& Project)
{
    return Guard([&] { return fRest->setProjectAttr(Project.dbID(), Project.Attributes()); });
}

int TZentavoCloud::SetProjectCloudInfo(TZentavoProject& Project)
{
    return Guard([&] { return fRest->setProjectInfo(Project.dbID(), Project.Description()); });
}

int TZentavoCloud::SetProjectCloudSettings(TZentavoProject& Project)
{
    return Guard([&] { return fRest->setProjectCloudSettings(Project.dbID(), Project.CloudSettings()->CloudSettings()); });
}

int TZentavoCloud::DeleteProject(int ProjectID)
{
    return Guard([&] { return fRest->deleteProject(ProjectID); });
}

// The id is set to -1 only after the call returns. If the call throws, the id is left untouched
// and the result is -1. An object answer returns 0 even without an "id" key, and the id is then
// -1.
int TZentavoCloud::AddProject(const QString& RemoteProjectName, int ProjectColor, TJSON* Users, int& ProjectID)
{
    return Guard([&] {
        auto answer = fRest->addProject(RemoteProjectName, ProjectColor, Users);
        ProjectID = -1;
        if (answer->Kind() == vkObject) {
            ProjectID = answer->ReadInteger(QStringLiteral("id"), -1);
            return 0;
        }
        return answer->AsInteger();
    });
}

int TZentavoCloud::AddProjectUser(int ProjectID, const QString& UserName, int Option, const QString& UserSettings,
                                  bool InformUsers)
{
    return Guard([&] { return fRest->addProjectUser(ProjectID, UserName, Option, UserSettings, InformUsers); });
}

int TZentavoCloud::EditProjectUser(int ProjectID, const QString& UserName, int Option, const QString& UserSettings,
                                   bool InformUsers)
{
    return Guard([&] { return fRest->editProjectUser(ProjectID, UserName, Option, UserSettings, InformUsers); });
}

int TZentavoCloud::DeleteProjectUser(int ProjectID, const QString& UserName)
{
    return Guard([&] { return fRest->deleteProjectUser(ProjectID, UserName); });
}

int TZentavoCloud::ValidateUser(int ProjectID)
{
    return Guard([&] { return fRest->validateProjectUser(ProjectID); });
}

int TZentavoCloud::ValidateUserEmail(int ProjectID, const QString& Email)
{
    return Guard([&] { return fRest->validateProjectUserEmail(ProjectID, Email); });
}

// Any exception type gives -1 here, not only Exception. A positive result is the task's new server
// id and is stored. Zero and negative results are returned unchanged.
int TZentavoCloud::AddTask(TZentavoTask& aTask)
{
    try {
        auto node = CreateTaskJSON(aTask);
        const int result = fRest->addTask(node.get());
        if (result > 0)
            aTask.SetdbID(result);
        return result;
    } catch (...) {
        return -1;
    }
}

int TZentavoCloud::UpdateTask(int ProjectID, TZentavoTask& aTask)
{
    return Guard([&] {
        auto node = CreateTaskJSON(aTask);
        return fRest->updateTask(ProjectID, node.get());
    });
}

// Sends every task of the list in one array.
int TZentavoCloud::UpdateTasks(int ProjectID, TZentavoTaskList& aTaskList)
{
    return Guard([&] {
        auto array = TJSON::CreateAs(vkArray);
        for (TZentavoTask* t : aTaskList)
            TaskToJSON(*t, array->Add(TJSON::CreateAs(vkObject)));
        return fRest->updateTasks(ProjectID, array.get());
    });
}

int TZentavoCloud::DeleteTask(int taskID)
{
    return Guard([&] { return fRest->deleteTask(taskID); });
}

int TZentavoCloud::AddUser(const QString& email, const QString& username, const QString& password, int userStatus,
                           int userGroupID, int userRole)
{
    return Guard([&] {
        // An empty password is sent empty, not hashed. Any other password is sent as its version-1
        // hash.
        return fRest->addUser(email, username, password.isEmpty() ? QString() : Hash(password, 1), userStatus,
                              userGroupID, userRole);
    });
}

int TZentavoCloud::AddGroup(const QString& Name)
{
    return Guard([&] { return fRest->AddGroup(Name); });
}

int TZentavoCloud::UpdateUsers(TJSON* Users)
{
    return Guard([&] { return fRest->updateUsers(Users); });
}

int TZentavoCloud::UpdateGroups(TJSON* Groups)
{
    return Guard([&] { return fRest->updateGroups(Groups); });
}

// Null on an Exception; other exception types pass through.
std::unique_ptr<TJSON> TZentavoCloud::ListGroups()
{
    try {
        return fRest->listGroups();
    } catch (const Exception&) {
        return nullptr;
    }
}

std::unique_ptr<TJSON> TZentavoCloud::listUsersEx()
{
    try {
        return fRest->listUsersEx();
    } catch (const Exception&) {
        return nullptr;
    }
}

// The list is cleared only after the call returns, so a throwing call leaves it as it was. An
// integer answer is returned as the code. The service's keys differ in case here: "name", "Email",
// "CloudSettings".
int TZentavoCloud::ListProjectUser(int ProjectID, TZentavoProjectUserList& Users)
{
    return Guard([&] {
        auto answer = fRest->listProjectUsers(ProjectID);
        Users.Clear();
        if (answer->Kind() == vkInteger)
            return answer->AsInteger();
        for (int i = 0; i < answer->Count(); ++i) {
            TJSON* u = answer->GetItem(i);
            if (Kind(u) != vkObject)
                continue;
            TZentavoProjectUser* user = Users.Add();
            user->SetName(u->ReadString(QStringLiteral("name"), QString()));
            user->SetEmail(u->ReadString(QStringLiteral("Email"), QString()));
            user->SetOptions(u->ReadInteger(QStringLiteral("options"), 0));
            user->SetCloudSettings(u->ReadString(QStringLiteral("CloudSettings"), QString()));
        }
        return 0;
    });
}

// A non-array or empty answer gives -1 with the list cleared. Users are deduplicated by
// lower-cased e-mail, and the first wins. The result is the first item's "resultcode": -1 when it
// is missing or the first item is not an object, even though the list is filled.
int TZentavoCloud::listUsers(TZentavoProjectUserList& Users)
{
    return Guard([&] {
        auto answer = fRest->listUsers();
        Users.Clear();
        if (answer->Kind() != vkArray || answer->Count() == 0)
            return -1;
        QSet<QString> seen;
        for (int i = 0; i < answer->Count(); ++i) {
            TJSON* u = answer->GetItem(i);
            if (Kind(u) != vkObject)
                continue;
            const QString email = u->ReadString(QStringLiteral("Email"), QString());
            if (seen.contains(email.toLower()))
                continue;
            seen.insert(email.toLower());
            TZentavoProjectUser* user = Users.Add();
            user->SetEmail(email);
            user->SetName(u->ReadString(QStringLiteral("name"), QString()));
            user->SetOptions(u->ReadInteger(QStringLiteral("options"), 0));
            user->SetCloudSettings(u->ReadString(QStringLiteral("CloudSettings"), QString()));
        }
        TJSON* first = answer->GetItem(0);
        // An answer without a result code is no valid list.
        return Kind(first) == vkObject ? first->ReadInteger(QStringLiteral("resultcode"), -1) : -1;
    });
}

// Appends to the given lists without clearing them first. An integer answer is returned as the
// code.
int TZentavoCloud::ListProjectNames(QStringList& Names, QList<int>& IDs)
{
    return Guard([&] {
        auto answer = fRest->listProjects();
        if (answer->Kind() == vkInteger)
            return answer->AsInteger();
        for (int i = 0; i < answer->Count(); ++i) {
            TJSON* p = answer->GetItem(i);
            Names << p->ReadString(QStringLiteral("Name"), QString());
            IDs << p->ReadInteger(QStringLiteral("id"), 0);
        }
        return 0;
    });
}

// Null on an integer answer or an Exception; otherwise one entry for each object item.
std::unique_ptr<TZentavoProjectInfoList> TZentavoCloud::ListProjectInfo()
{
    try {
        auto answer = fRest->listProjects();
        if (answer->Kind() == vkInteger)
            return nullptr;
        auto list = std::make_unique<TZentavoProjectInfoList>();
        for (int i = 0; i < answer->Count(); ++i) {
            TJSON* p = answer->GetItem(i);
            if (Kind(p) != vkObject)
                continue;
            auto info = std::make_unique<TZentavoProjectInfo>();
            info->Name = p->ReadString(QStringLiteral("Name"), QString());
            info->dbID = p->ReadInteger(QStringLiteral("id"), 0);
            info->Color = p->ReadInteger(QStringLiteral("color"), 0);
            info->SyncCode = p->ReadInteger(QStringLiteral("synccode"), 0);
            info->Lastactivity = p->ReadInteger(QStringLiteral("lastactivity"), 0);
            list->Add(std::move(info));
        }
        return list;
    } catch (const Exception&) {
        return nullptr;
    }
}

// Needs a root. For each answered project known here by a positive id, the listed fields are
// copied, with current values as defaults. This list capitalises "Color" and "CloudSettings". Then
// the project's tasks are fetched. The result is the last failure seen, and a later success does
// not reset it: if project A fails with -1 and project B succeeds, the result is -1.
int TZentavoCloud::UpdateCloudProjects()
{
    TZentavo* root = Root();
    if (!root)
        return -1;
    std::unique_ptr<TJSON> answer;
    try {
        answer = fRest->listProjects();
    } catch (const Exception&) {
        return -1;
    }
    int result = 0;
    for (int i = 0; i < answer->Count(); ++i) {
        TJSON* e = answer->GetItem(i);
        if (Kind(e) != vkObject)
            continue;
        const int id = e->ReadInteger(QStringLiteral("id"), 0);
        TZentavoProject* p = id > 0 ? root->Projects()->GetByID(id) : nullptr;
        if (!p)
            continue;
        {
            TServiceValuesScope quiet(root);
            p->SetColor(TColor(e->ReadInteger(QStringLiteral("Color"), int(p->Color()))));
            TZentavoCloudSettings settings;
            settings.SetCloudSettings(
                e->ReadString(QStringLiteral("CloudSettings"), p->CloudSettings()->CloudSettings()));
            p->SetCloudSettings(settings);
            p->SetDescription(e->ReadString(QStringLiteral("info"), p->Description()));
            p->SetDescriptionChanged(false);
            p->SetAttributes(e->ReadString(QStringLiteral("attr"), p->Attributes()));
            p->SetCloudOptions(e->ReadInteger(QStringLiteral("options"), p->CloudOptions()));
            p->SetSyncCode(e->ReadInteger(QStringLiteral("synccode"), p->SyncCode()));
        }
        try {
            auto tasks = fRest->listTasks(id);
            // A non-array or empty task answer sets -1 and leaves the project's tasks as they
            // were.
            if (tasks->Kind() != vkArray || tasks->Count() == 0) {
                result = -1;
                continue;
            }
            TJSON* first = tasks->GetItem(0);
            // A first item with a negative id carries a code instead of a task, and that code
            // becomes the result.
            if (Kind(first) == vkObject && first->ReadInteger(QStringLiteral("id"), 0) < 0) {
                result = first->ReadInteger(QStringLiteral("id"), 0);
                continue;
            }
            // The project may be gone after the wait.
            p = root->Projects()->GetByID(id);
            if (p)
                FillTasks(*p->ProjectTasks(), tasks.get());
        } catch (const Exception&) {
            result = -1;
        }
    }
    return result;
}

int TZentavoCloud::UploadProjectIcon(TZentavoProject& Project)
{
    // The id is taken before the call, because the project is looked up again afterwards rather
    // than trusting the reference.
    const int id = Project.dbID();
    const QByteArray png = ProjectImagePng(Project);
    const int result = Guard([&] { return fRest->uploadProjectIcon(id, QString::fromLatin1(png.toBase64())); });
    if (TZentavo* root = Root())
        if (TZentavoProject* p = root->Projects()->GetByID(id)) {
            // Success clears the hash. -105 sets "local", and MergeAnswer then never replaces the
            // local icon with a downloaded one. Other codes leave the hash as it was.
            if (result == 0)
                p->SetImageHash(QString());
            else if (result == -105)
                p->SetImageHash(QStringLiteral("local"));
        }
    return result;
}

int TZentavoCloud::DownloadProjectIcon(TZentavoProject& Project)
{
    // Throws before any call and outside Guard, so the caller gets the exception rather than a
    // code.
    if (CloudDataFolder().isEmpty())
        throw Exception(QStringLiteral("No data folder"));
    const int id = Project.dbID();
    return Guard([&] {
        const QString text = fRest->downloadProjectIcon(id);
        auto answer = fRest->readProject(id);
        TZentavo* root = Root();
        TZentavoProject* p = root ? root->Projects()->GetByID(id) : nullptr;
        // A project removed during the wait gives -1 after both calls have been made.
        if (!p)
            return -1;
        const QString file = SaveIconCache(p->Name(), text);
        if (!file.isEmpty()) {
            p->SetImageName(file);
            if (answer->Kind() == vkObject)
                p->SetImageHash(answer->ReadString(QStringLiteral("ImageHash"), p->ImageHash()));
        }
        // 0 even when the icon was refused and nothing changed.
        return 0;
    });
}

int TZentavoCloud::GetMessages(TZentavoMessageList& Messages)
{
    return Guard([&] {
        auto answer = fRest->getMessages();
        // Cleared only after the call returns. An integer answer is returned as the code.
        Messages.Clear();
        if (answer->Kind() == vkInteger)
            return answer->AsInteger();
        for (int i = 0; i < answer->Count(); ++i) {
            TJSON* m = answer->GetItem(i);
            if (Kind(m) != vkObject)
                continue;
            Messages.Add(m->ReadInteger(QStringLiteral("kind"), 0), m->ReadInteger(QStringLiteral("id"), 0),
                         UnixTimeToDateTime(m->ReadInt64(QStringLiteral("time"), 0)),
                         m->ReadString(QStringLiteral("text"), QString()));
        }
        return 0;
    });
}

TDateTime TZentavoCloud::ServerTime()
{
    try {
        // 0 on an Exception, which converts to day 0 rather than a Unix time.
        return UnixTimeToDateTime(fRest->ServerTime());
    } catch (const Exception&) {
        return 0;
    }
}

QString TZentavoCloud::GetURL()
{
    try {
        return fRest->getURL();
    } catch (const Exception&) {
        return QString();
    }
}

QString TZentavoCloud::Echo(const QString& Text)
{
    // Not guarded: an exception from the client reaches the caller.
    auto answer = fRest->Echo(Text);
    return answer->Kind() == vkObject ? answer->ReadString(QStringLiteral("return"), QString()) : QString();
}

int TZentavoCloud::Benchmark(bool Compression)
{
    return Guard([&] {
        auto answer = fRest->Benchmark(Compression);
        if (answer->Kind() == vkInteger)
            return int(answer->AsInteger());
        // The number of items answered is both the result and the record count written with the
        // performance text.
        const int records = answer->Count();
        SetPerformance(fRest->Performance(), records);
        return records;
    });
}

int TZentavoCloud::Synchronize(TZentavoProject& Project, TZentavoSyncMode Mode)
{
    return Synchronize(std::vector<TZentavoProject*>{&Project}, Mode);
}

int TZentavoCloud::Synchronize(std::vector<TZentavoProject*> Projects, TZentavoSyncMode Mode)
{
    // ChooseProjects may turn a changes run into a full one, and the request carries the resulting
    // mode.
    const std::vector<int> ids = ChooseProjects(Projects, Mode);
    auto request = TJSON::CreateAs(vkObject);
    // Credentials go into the request first; the project data and mode follow.
    fRest->AddCredentials(request.get());
    std::vector<TSentActivity> sent;
    BuildRequest(ids, Mode, false, request.get(), sent);
    // The ids actually sent, in answer order.
    std::vector<int> sentIDs;
    // Built with the same lookup BuildRequest used, so the ids line up with the answer's positions
    // when MergeAnswer matches a direct answer.
    if (TZentavo* root = Root())
        for (int id : ids)
            if (root->Projects()->GetByID(id))
                sentIDs.push_back(id);
    if (!sent.empty() && CloudUserName().isEmpty()) {
        // Unsent since the start: the entries stay pending until they can carry the name.
        int signedIn = SignIn(*fRest);
        // A sign-in that succeeds but gives no name counts as -1, so no entry goes out unnamed.
        if (signedIn == 0 && CloudUserName().isEmpty())
            signedIn = -1;
        // On failure the entries keep their pending state from WriteProject. The outcome is
        // written to every project sent.
        if (signedIn != 0) {
            NoteSyncOutcome(sentIDs, signedIn);
            return signedIn;
        }
        NameUploads(request.get(), CloudUserName());
    }
    auto answer = fRest->Retrieve(request.get());
    // Nothing the wait may have freed is used: the sent entries are looked up again.
    auto live = LiveSent(sent);
    // A non-object answer is a code. In post mode, 0 means the sent entries were taken, and the
    // live ones leave the modified list.
    if (answer->Kind() != vkObject) {
        const int result = answer->AsInteger();
        if (result == 0 && Mode == smPost)
            if (TZentavo* root = Root())
                root->RemoveModifiedActivities(live.get());
        NoteSyncOutcome(sentIDs, result);
        return result;
    }
    bool learned = false;
    // In this direct form, an answer whose project ids do not match the order sent throws from the
    // merge to the caller.
    const int records = MergeAnswer(answer.get(), Mode, false, sentIDs, live.get(), GetNewSyncHandle(), &learned);
    NoteSyncOutcome(sentIDs, 0);
    if (TZentavo* root = Root(); root && learned)
        root->SaveNow();
    SetPerformance(fRest->Performance(), records);
    return 0;
}

// --- queued synchronisation

void TZentavoCloudSynchronize::Create(std::vector<TZentavoProject*> Projects, TZentavoSyncMode Mode, const void* Obj,
                                      TZentavoCloudDone OnDone)
{
    // Keeps server ids, not pointers, because projects may be freed before PerformBefore runs.
    std::unique_ptr<TZentavoCloudSynchronize> s(new TZentavoCloudSynchronize());
    for (TZentavoProject* p : Projects)
        s->fProjects.push_back(p->dbID());
    // Remembers that the caller named projects, so that PerformBefore cancels when none of them is
    // left instead of synchronising all of them.
    s->fExplicit = !Projects.empty();
    s->fMode = Mode;
    s->fObj = Obj;
    s->fOnDone = std::move(OnDone);
    s->fJSI = TJSON::CreateAs(vkObject);
    s->fDoPerformBefore = true;
    s->fDoPerformAfter = true;
    // From here the queue owns the request and frees it after its last step.
    TZTAVRestThread::Enqueue(std::move(s));
}

TZentavoCloudSynchronize::~TZentavoCloudSynchronize()
{
    // Wiped here too, because cancelled or failed runs may not reach the wipes in Perform.
    WipeString(fPassword);
}

void TZentavoCloudSynchronize::PerformBefore()
{
    // A request whose form closed meanwhile builds nothing (the model may be gone at the end).
    if (!IsLiveForm(fObj)) {
        fCancelled = true;
        return;
    }
    TZentavo* root = Root();
    if (!root) {
        fCancelled = true;
        return;
    }
    std::vector<TZentavoProject*> given;
    if (fExplicit)
        for (int id : fProjects)
            if (TZentavoProject* p = root->Projects()->GetByID(id))
                given.push_back(p);
    if (fExplicit && given.empty()) {
        fCancelled = true;
        return;
    }
    // Replaces the stored ids with the ones chosen now: the named projects still present, or every
    // project with a server id. A changes run may become full.
    fProjects = ChooseProjects(given, fMode);
    fActualSyncHandle = TZentavoCloud::GetNewSyncHandle();
    // Copied on the main thread, because the worker builds its own client from these copies.
    fEmail = root->CloudEmail();
    fPassword = root->CloudPassword();
    fVersion = CloudVersion();
    TZTAVRestClient::Debug(this, QStringLiteral("Start Synchronization."));
    // Builds the request now, on the main thread, marking the sent entries pending. This is also
    // the point at which the need to sign in first is decided.
    BuildRequest(fProjects, fMode, true, fJSI.get(), fSent);
    fSignInFirst = !fSent.empty() && CloudUserName().isEmpty();
}

void TZentavoCloudSynchronize::Perform()
{
    // A cancelled request does nothing here, and its PerformAfter returns at once.
    if (fCancelled)
        return;
    auto rest = TZentavoCloud::CreateRest(fEmail, fPassword, true);
    if (fSignInFirst) {
        auto account = std::make_unique<TCloudAccount>();
        int result = FetchAccount(*rest, *account);
        // On -109 the stored hash is moved from version 0 to version 1 and the account is fetched
        // once more.
        if (result == -109) {
            rest->updateHash(rest->Email(), TZentavoCloud::Hash(fPassword, 0), TZentavoCloud::Hash(fPassword, 1));
            result = FetchAccount(*rest, *account);
        }
        if (result == 0 && account->Name.isEmpty())
            result = -1;
        // A failed sign-in wipes the password, keeps the code for PerformAfter and throws. Nothing
        // is sent.
        if (result != 0) {
            // Nothing goes out unnamed; the entries stay pending for the next synchronisation.
            WipeString(fPassword);
            fResponse = result;
            throw TZTAVException(Format("Error: %d", {fResponse}));
        }
        NameUploads(fJSI.get(), account->Name);
        // Kept for PerformAfter, which applies it to the program on the main thread.
        fAccount = std::move(account);
    }
    // Credentials are added after the naming, right before the request is sent.
    rest->AddCredentials(fJSI.get());
    fJSO = rest->Retrieve(fJSI.get());
    // Retried once, after the hash update, only for a plain -109 integer answer that is not an
    // error answer.
    if (fJSO->Kind() == vkInteger && fJSO->AsInteger() == -109 && !IsErrorJSON(fJSO.get())) {
        fJSO.reset();
        rest->updateHash(rest->Email(), TZentavoCloud::Hash(fPassword, 0), TZentavoCloud::Hash(fPassword, 1));
        fJSO = rest->Retrieve(fJSI.get());
    }
    // The password is no longer needed once the exchange is over, whatever its result.
    WipeString(fPassword);
    if (IsErrorJSON(fJSO.get())) {
        fResponse = fJSO->AsInteger();
        throw TZTAVException(Format("Error: %d", {fResponse}));
    }
    fPerformance = rest->Performance();
}

void TZentavoCloudSynchronize::PerformAfter(bool Failed)
{
    // A cancelled request ends without its callback.
    if (fCancelled)
        return;
    TZTAVRestClient::Debug(this, Failed ? QStringLiteral("Synchronization failed.")
                                        : QStringLiteral("Synchronization  completed."));
    // The sign-in ahead of the exchange holds for the program, whatever became of the request.
    if (fAccount)
        SetCloudAccount(*fAccount);
    // The account is applied before this check, but without a live form or a root no project is
    // touched and no callback runs.
    if (!IsLiveForm(fObj) || !Root())
        return;
    if (Failed) {
        // A failure without a code from Perform is reported as -1.
        if (fResponse == 0)
            fResponse = -1;
        NoteSyncOutcome(fProjects, fResponse);
        if (fOnDone)
            fOnDone(this);
        return;
    }
    auto live = LiveSent(fSent);
    if (!fJSO || fJSO->Kind() != vkObject) {
        // A missing answer counts as -1. In post mode, 0 removes the live sent entries and returns
        // without calling the callback.
        fResponse = fJSO ? fJSO->AsInteger() : -1;
        NoteSyncOutcome(fProjects, fResponse);
        if (fResponse == 0 && fMode == smPost) {
            Root()->RemoveModifiedActivities(live.get());
            return;
        }
        if (fOnDone)
            fOnDone(this);
        return;
    }
    // The result code comes from the answer's "Response" key, with 0 when it is missing.
    fResponse = fJSO->ReadInteger(QStringLiteral("Response"), 0);
    int records = 0;
    // The merge stopped the timer running here or took messages of the service: things the
    // service tells once, so the data file should hold them before the result shows.
    bool learned = false;
    try {
        records = MergeAnswer(fJSO.get(), fMode, true, fProjects, live.get(), fActualSyncHandle, &learned);
        // Recorded only when the merge completes; an exception leaves the last result as it was.
        SetLastSyncResult(fResponse < 0 ? fResponse : 0);
    } catch (const Exception& e) {
        TZTAVRestClient::Debug(this, e.Message());
        if (fResponse == 0)
            fResponse = -1;
    }
    SetPerformance(fPerformance, records);
    if (TZentavo* root = Root()) {
        TZTAVRestClient::Debug(this, QStringLiteral("_ ") + root->CloudPerformance());
        // Told once by the service: on disk before the synchronisation counts as done.
        if (learned)
            root->SaveNow();
    }
    if (fOnDone)
        fOnDone(this);
}

// --- projects and users

void TZentavoCloudListProjectsAndUsers::Create(const void* Obj,
                                               std::function<void(TZentavoCloudListProjectsAndUsers*)> OnDone)
{
    // Both steps need the credentials, so they are copied now, and only the after step runs on the
    // main thread.
    std::unique_ptr<TZentavoCloudListProjectsAndUsers> s(new TZentavoCloudListProjectsAndUsers());
    s->fObj = Obj;
    s->fOnDone = std::move(OnDone);
    s->fProjects = std::make_unique<TZentavoProjectInfoList>();
    // Copied here on the main thread: the worker never reads the root object.
    if (TZentavo* root = Root()) {
        s->fEmail = root->CloudEmail();
        s->fPassword = root->CloudPassword();
    }
    s->fDoPerformAfter = true;
    TZTAVRestThread::Enqueue(std::move(s));
}

TZentavoCloudListProjectsAndUsers::~TZentavoCloudListProjectsAndUsers()
{
    WipeString(fPassword);
}

// Checked on the worker, which is why the form registry takes a lock. If the form has closed,
// nothing is fetched.
void TZentavoCloudListProjectsAndUsers::Perform()
{
    if (!IsLiveForm(fObj))
        return;
    auto rest = TZentavoCloud::CreateRest(fEmail, fPassword, true);
    // Wiped right after the client has its hash.
    WipeString(fPassword);
    auto answer = rest->listProjectsAndUsers();
    // An integer answer is a code. An error answer throws, so PerformAfter runs as failed; any
    // other code returns normally with the code kept.
    if (answer->Kind() == vkInteger) {
        fResponse = answer->AsInteger();
        if (IsErrorJSON(answer.get()))
            throw TZTAVException(Format("Error: %d", {fResponse}));
        return;
    }
    fResponse = 0;
    TJSON* projects = answer->Find(QStringLiteral("Projects"));
    // A missing "Projects" or "Users" member leaves the matching list empty.
    for (int i = 0; projects && i < projects->Count(); ++i) {
        TJSON* p = projects->GetItem(i);
        if (Kind(p) != vkObject)
            continue;
        auto info = std::make_unique<TZentavoProjectInfo>();
        info->Name = p->ReadString(QStringLiteral("Name"), QString());
        info->dbID = p->ReadInteger(QStringLiteral("id"), 0);
        info->Color = p->ReadInteger(QStringLiteral("color"), 0);
        info->SyncCode = p->ReadInteger(QStringLiteral("synccode"), 0);
        info->Lastactivity = p->ReadInteger(QStringLiteral("lastactivity"), 0);
        fProjects->Add(std::move(info));
    }
    TJSON* users = answer->Find(QStringLiteral("Users"));
    for (int i = 0; users && i < users->Count(); ++i) {
        TJSON* u = users->GetItem(i);
        if (Kind(u) != vkObject)
            continue;
        fUsers << u->ReadString(QStringLiteral("Name"), QString());
        fUserIDs << u->ReadInteger(QStringLiteral("id"), 0);
    }
}

void TZentavoCloudListProjectsAndUsers::PerformAfter(bool Failed)
{
    // A failed call writes both debug lines.
    if (Failed)
        TZTAVRestClient::Debug(this, QStringLiteral("Call projectlist failed..."));
    TZTAVRestClient::Debug(this, QStringLiteral("Call projectlist Done."));
    if (!IsLiveForm(fObj))
        return;
    // A failure always reports -1 to the callback, whatever code Perform kept.
    if (Failed)
        fResponse = -1;
    if (fOnDone)
        fOnDone(this);
}

void InstallCloudLink()
{
    // Each cloud object made by the factory uses the root's stored e-mail and password.
    SetCloudLinkFactory([] { return std::make_unique<TZentavoCloud>(); });
}
