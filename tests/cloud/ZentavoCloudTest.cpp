/*
 * Exercises the cloud client against a local test service: code texts and checks, time conversion,
 * password hashing, icon cache names and where the service address is read from, then, through the
 * CloudSync fixture, sign-in, blocking and queued synchronisation and the merge of answers. Each
 * fixture test starts with a fresh root object signed in as A, two accounts and a project shared
 * between them. The service records every request, so tests read the bodies sent and the entries
 * it holds. Canned answers replace real ones, and a gate holds requests so local entries can
 * change while an exchange is under way.
 */
#include "CloudTestService.h"

#include "cloud/sync/ZentavoCloud.h"
#include "model/Activities.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "platform/core/AnsiCodePage.h"
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QDateTime>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <map>

namespace {

TEST(CloudCodes, CodeStrTable)
{
    // Known codes map to fixed texts; -1000 and below read as server errors, and any other unknown
    // code, negative or positive, as invalid.
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "Ok"},
        {-1, "Unknown error, please try again later..."},
        {-2, "No network connection or server not available"},
        {-5, "Connection Denied error"},
        {rcConnectionLost, "The connection to the cloud service was lost during the transfer, please try again"},
        {rcServiceTimedOut, "The cloud service did not answer in time, please try again later"},
        {-107, "This client is no longer supported by the cloud. Make sure that you are using the latest client."},
        {-201, "Project is no longer available in the cloud"},
        {-1500, "Server error: -1500"},
        {-1000, "Server error: -1000"},
        {-999, "Invalid error code: -999"},
        {-150, "Invalid error code: -150"},
        {-109, "Invalid error code: -109"},
        {7, "Invalid error code: 7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TZentavoCloud::CodeStr(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(CloudCodes, CheckAndCheckCloudResult)
{
    FreeZentavo();
    TZentavo* root = GetZentavo();
    QList<int> reported;
    QList<void*> senders;
    // Collects each report with its sender and checks that its text is the code's own text from
    // CodeStr.
    root->OnCloudError = [&](void* Sender, int Code, const QString& Text) {
        reported << Code;
        senders << Sender;
        EXPECT_EQ(Text, TZentavoCloud::CodeStr(Code));
    };
    int tag = 0;
    const struct {
        int code;
        bool checkReports;
        bool resultOk;
    } cases[] = {{0, false, true}, {3, false, false}, {-3, true, false}, {-1500, true, false}};
    for (const auto& c : cases) {
        // Cleared before each call so each call's reports are judged alone: Check reports only
        // negative codes, while CheckCloudResult reports any nonzero code, even 3, and returns
        // true only for 0.
        reported.clear();
        TZentavoCloud::Check(c.code);
        EXPECT_EQ(!reported.isEmpty(), c.checkReports) << c.code;
        reported.clear();
        EXPECT_EQ(CheckCloudResult(&tag, c.code), c.resultOk) << c.code;
        EXPECT_EQ(reported.isEmpty(), c.code == 0) << c.code;
        if (!reported.isEmpty()) {
            EXPECT_EQ(senders.last(), &tag);
        }
    }
    FreeZentavo();
}

TEST(CloudCodes, UnixTimeTable)
{
    // TDateTime counts days, and 25569.0 is the day that gives 0 seconds. Half a day more gives
    // 43200; an earlier day such as 20000 gives 0 rather than a negative count; 0.6 of a second
    // comes out as 1.
    const struct {
        TDateTime time;
        qint64 seconds;
    } cases[] = {
        {25569.5, 43200},
        {25569.0, 0},
        {20000.0, 0},
        {25569.0 + 1.0 / 86400 * 0.6, 1},
        // 2040-01-01: beyond 32 bits of seconds.
        {51133.0, qint64(51133 - 25569) * 86400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeToUnixTime(c.time), c.seconds) << c.time;
    // Far beyond the calendar: kept in range, later than any date the program holds.
    const qint64 far = DateTimeToUnixTime(1e300);
    EXPECT_GT(far, DateTimeToUnixTime(EncodeDate(9999, 12, 31)));
    // The reverse conversion gives back the exact day values for these half-day and whole-day
    // counts.
    EXPECT_DOUBLE_EQ(UnixTimeToDateTime(43200), 25569.5);
    EXPECT_DOUBLE_EQ(UnixTimeToDateTime(qint64(51133 - 25569) * 86400), 51133.0);
}

TEST(CloudCodes, HashUsesTheAnsiCodePage)
{
    // The password holds a euro sign, outside Latin-1; the expected bytes use its single code-page
    // byte 0x80, with fixed text before and after the password. Mode 1 hashes them with SHA-256,
    // mode 0 with MD5, both as lowercase hex; 64 hex digits are the 32 bytes of SHA-256.
    const QString password = QStringLiteral("p\u00e4ss\u20acw\u00f6rd");
    QByteArray bytes("z4817203956p\xe4ss\x80w\xf6rdquillmarrow");
    EXPECT_EQ(TZentavoCloud::Hash(password, 1),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(TZentavoCloud::Hash(password, 0),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(TZentavoCloud::Hash(password, 1).size(), 64);
}

TEST(CloudCodes, IconCacheNameStaysInTheDataFolder)
{
    // Spaces, dots and slashes in a project name each become '_', so '../../etc/x' cannot leave
    // the data folder: its six leading characters give six underscores after 'Cache_'; '-' and '_'
    // stay as they are.
    SetCloudDataFolder(QStringLiteral("/data"));
    EXPECT_EQ(IconCacheFileName(QStringLiteral("My Project")), QStringLiteral("/data/Cache_My_Project.png"));
    EXPECT_EQ(IconCacheFileName(QStringLiteral("../../etc/x")), QStringLiteral("/data/Cache_______etc_x.png"));
    EXPECT_EQ(IconCacheFileName(QStringLiteral("a-b_c")), QStringLiteral("/data/Cache_a-b_c.png"));
    SetCloudDataFolder(QString());
    // With no data folder set there is nowhere to put the file, so the call throws.
    EXPECT_THROW(IconCacheFileName(QStringLiteral("x")), Exception);
}

TEST(CloudSettings, ServiceAddressFromSiteXmlElseSettingsXml)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("program"));
    TFolderEnvironment env;
    env.ProgramFileName = program + QStringLiteral("/Zentavo");  // portable: settings in program/Data
    env.AppDataFolder = dir.filePath(QStringLiteral("config"));
    env.DocumentsFolder = dir.filePath(QStringLiteral("documents"));
    SetFolderEnvironment(env);
    const QString site = program + QStringLiteral("/site.xml");
    // The program folder lies in the temporary directory, and the settings file resolves to
    // Data/settings.xml beside the program.
    const QString settings = GetSettingsFileName();
    ASSERT_EQ(settings, program + QStringLiteral("/Data/settings.xml"));
    // Writes a Settings document holding the given elements, or deletes the file when Values is
    // null, so each case sets up both files from scratch.
    const auto write = [](const QString& FileName, const QString& Values) {
        QFile f(FileName);
        if (Values.isNull()) {
            f.remove();
            return;
        }
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings>\n" + Values + "</Settings>\n").toUtf8());
    };
    // Whenever site.xml exists, settings.xml is ignored entirely: a site.xml with an address
    // overrides it, while one with only a name, or one that does not parse, leaves the built-in
    // address and no override. Only without site.xml do settings.xml's address, name, auth user
    // and CA file apply.
    const struct {
        const char* name;
        QString site, settings;  // null: no such file
        QString url, serviceName, authU, caFile;
        bool overridden;
    } cases[] = {
        {"no file", QString(), QString(), CloudBuiltInURL(), "", "", "", false},
        {"settings.xml", QString(),
         "<CloudURL>https://127.0.0.1:4431/api</CloudURL><CloudName>Local</CloudName>"
         "<CloudAuthU>u</CloudAuthU><CloudAuthP>p</CloudAuthP><CloudCAFile>/ca/test.pem</CloudCAFile>",
         "https://127.0.0.1:4431/api", "Local", "u", "/ca/test.pem", true},
        {"site.xml wins", "<CloudURL>https://site.example/api</CloudURL>",
         "<CloudURL>https://127.0.0.1:4431/api</CloudURL><CloudName>Local</CloudName>", "https://site.example/api", "",
         "", "", true},
        {"site.xml with only a name", "<CloudName>Office</CloudName>", "<CloudURL>https://127.0.0.1:4431/api</CloudURL>",
         CloudBuiltInURL(), "Office", "", "", false},
        {"unreadable site.xml", "<CloudURL>", "<CloudURL>https://127.0.0.1:4431/api</CloudURL>", CloudBuiltInURL(), "",
         "", "", false},
    };
    // The default auth user is read with no override set; it is the value expected when a case
    // gives none.
    SetCloudAuthOverride(QString(), QString());
    const QString defaultAuthUser = TZentavoCloud::CreateRest(false)->CloudAuthU();
    for (const auto& c : cases) {
        write(site, c.site);
        write(settings, c.settings);
        // Reloaded for every case, since both files changed.
        LoadCloudSettings(program);
        EXPECT_EQ(CloudURL(), c.url) << c.name;
        EXPECT_EQ(CloudURLOverridden(), c.overridden) << c.name;
        EXPECT_EQ(CloudServiceName(), c.serviceName) << c.name;
        EXPECT_EQ(RestCAFile(), c.caFile) << c.name;
        EXPECT_EQ(TZentavoCloud::CreateRest(false)->CloudAuthU(), c.authU.isEmpty() ? defaultAuthUser : c.authU) << c.name;
    }
    // Both files are removed and reloaded so later tests start from the built-in address.
    write(site, QString());
    write(settings, QString());
    LoadCloudSettings(program);
    ResetFolderEnvironment();
}

// The service, the worker and a fresh root object signed in as A.
class CloudSync : public CloudServiceTest
{
protected:
    // Order matters: the client is pointed at the service and the data folder is set before any
    // exchange, the root object is rebuilt so no projects survive from another test, and both
    // users and the shared project exist before SignIn validates A. Registering the form lets
    // queued syncs call back to it.
    void SetUp() override
    {
        CloudServiceTest::SetUp();
        SetCloudURL(service->URL());
        SetCloudAuthOverride(QString(), QString());
        SetCloudVersion(QStringLiteral("2.0.0"));
        SetCloudDataFolder(dir.path());
        FreeZentavo();
        root = GetZentavo();
        root->Projects()->Clear();
        userA = service->AddUser(QStringLiteral("a@example.com"), QStringLiteral("secretA"), 1, 0, QStringLiteral("Anna"));
        userB = service->AddUser(QStringLiteral("b@example.com"), QStringLiteral("secretB"), 1, 0, QStringLiteral("Ben"));
        shared = service->AddProject(QStringLiteral("a@example.com"), QStringLiteral("Shared"));
        service->AddProjectMember(shared, QStringLiteral("b@example.com"), 1);
        SignIn(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
        RegisterLiveForm(&form);
    }

    // A queued synchronisation of the changes, waited for to its end.
    bool SyncChanges()
    {
        // Create returns at once; WaitUntil waits for the callback and gives false if it never
        // runs.
        int done = 0;
        TZentavoCloudSynchronize::Create({}, smChanges, &form, [&](void*) { ++done; });
        return WaitUntil([&] { return done > 0; });
    }

    void TearDown() override
    {
        // Settings that outlive the fixture (account, data folder, sync times, result and clock)
        // are reset here so they do not carry into the next test.
        UnregisterLiveForm(&form);
        CloudServiceTest::TearDown();
        FreeZentavo();
        ClearCloudAccount();
        SetCloudDataFolder(QString());
        SetLastFullSyncTime(0);
        SetLastSyncResult(0);
        SetNowFunction(nullptr);
    }

    // Stores the credentials and connected mode on the root, then validates them against the
    // service; anything but 0 stops the test.
    void SignIn(const QString& Email, const QString& Password)
    {
        root->SetCloudEmail(Email);
        root->SetCloudPassword(Password);
        root->SetCloudConnectionMode(cmConnected);
        ASSERT_EQ(TZentavoCloud::Validate(Email, Password), 0);
    }

    // Makes a local project bound to the given server id; it is always named 'Shared', whatever
    // the id.
    TZentavoProject* CloudProject(int ID)
    {
        TZentavoProject* p = root->Projects()->Add();
        p->SetName(QStringLiteral("Shared"));
        p->SetdbID(ID);
        return p;
    }

    // Adds an entry on a fixed day, from 46000.25 to 46000.5 (six hours), and marks it modified so
    // the next synchronisation sends it.
    TZentavoActivity* NewEntry(TZentavoProject* p, const QString& Text)
    {
        TZentavoActivity* a = p->Activities()->Add(true);
        a->SetStartTime(46000.25);
        a->SetEndTime(46000.5);
        a->SetDescription(Text);
        a->SetModified();
        return a;
    }

    // Walks the recorded requests from the newest back and parses the body of the first with this
    // method; an empty object if there is none.
    QJsonObject LastBody(const QString& Method)
    {
        const auto requests = service->Requests();
        for (int i = requests.size() - 1; i >= 0; --i)
            if (requests[i].Method == Method)
                return QJsonDocument::fromJson(requests[i].Body).object();
        return {};
    }

    int Count(const QString& Method)
    {
        int n = 0;
        for (const auto& r : service->Requests())
            n += r.Method == Method;
        return n;
    }

    // Reads the service's state and returns the activities of the project with this id, or an
    // empty array.
    QJsonArray ServiceActivities(int ProjectID)
    {
        for (const auto v : service->State().value(QStringLiteral("projects")).toArray())
            if (v.toObject().value(QStringLiteral("id")).toInt() == ProjectID)
                return v.toObject().value(QStringLiteral("activities")).toArray();
        return {};
    }

    // A canned answer of "Retrieve", compressed as the service sends it.
    void CannedRetrieve(const QByteArray& Json)
    {
        // qCompress puts a four-byte length before the zlib data; mid(4) drops it, leaving the
        // stream as the service sends it.
        service->SetCannedAnswer(QStringLiteral("Retrieve"), qCompress(Json).mid(4));
    }

    // Only the address of form matters: queued tasks report to it while it is registered.
    TZentavo* root = nullptr;
    int userA = 0, userB = 0, shared = 0;
    int form = 0;
};

TEST_F(CloudSync, ValidateRepairsAnOlderHashOnce)
{
    service->AddUserWithOldHash(QStringLiteral("old@example.com"), QStringLiteral("pw\u00e9"), 1);
    service->ClearRequests();
    // The stored hash is of an older kind: the sign-in repairs it with one updateHash and asks for
    // the user name again, so getUserName is counted twice.
    EXPECT_EQ(TZentavoCloud::Validate(QStringLiteral("old@example.com"), QStringLiteral("pw\u00e9")), 0);
    EXPECT_EQ(Count(QStringLiteral("updateHash")), 1);
    EXPECT_EQ(Count(QStringLiteral("getUserName")), 2);
    // Repaired: the next sign-in needs no repair.
    service->ClearRequests();
    EXPECT_EQ(TZentavoCloud::Validate(QStringLiteral("old@example.com"), QStringLiteral("pw\u00e9")), 0);
    EXPECT_EQ(Count(QStringLiteral("updateHash")), 0);
    // A wrong password is answered with -102.
    EXPECT_EQ(TZentavoCloud::Validate(QStringLiteral("a@example.com"), QStringLiteral("wrong")), -102);
}

TEST_F(CloudSync, ChangePassword)
{
    service->ClearRequests();
    // The wrong old password is refused with -102 before any hash is written; with the right one
    // the new password, holding a non-ASCII letter, signs in and the old one no longer does.
    EXPECT_EQ(TZentavoCloud::ChangePassword(QStringLiteral("a@example.com"), QStringLiteral("wrong"),
                                            QStringLiteral("new")),
              -102);
    EXPECT_EQ(Count(QStringLiteral("updateHash")), 0);
    EXPECT_EQ(TZentavoCloud::ChangePassword(QStringLiteral("a@example.com"), QStringLiteral("secretA"),
                                            QStringLiteral("n\u00ebw")),
              0);
    EXPECT_EQ(TZentavoCloud::Validate(QStringLiteral("a@example.com"), QStringLiteral("n\u00ebw")), 0);
    EXPECT_EQ(TZentavoCloud::Validate(QStringLiteral("a@example.com"), QStringLiteral("secretA")), -102);
}

TEST_F(CloudSync, SignInSetsTheAccountAndCodesComeBack)
{
    // The SetUp sign-in stored A's name and server id.
    EXPECT_EQ(CloudUserName(), QStringLiteral("Anna"));
    EXPECT_EQ(CloudServerUserID(), userA);
    EXPECT_FALSE(TZentavoCloud::CanShowUserManagement());
    TZentavoCloud cloud;
    // Deleting a project the service does not know fails with the same negative code each time.
    EXPECT_EQ(cloud.DeleteProject(999999), cloud.DeleteProject(999999));
    EXPECT_LT(cloud.DeleteProject(999999), 0);
    // A client made while simulated errors are on gets -5 from its calls.
    SetSimulateErrors(true);
    TZentavoCloud failing;
    EXPECT_EQ(failing.SetProjectName(shared, QStringLiteral("x")), -5);
    SetSimulateErrors(false);
}

TEST_F(CloudSync, BenchmarkStoresTheTransferFigures)
{
    TZentavoCloud cloud;
    root->SetCloudPerformance(QString());
    // Benchmark returns the number of records it moved, 1000 here, and stores a performance line
    // ending with that count; while the service is in maintenance it gives -108.
    EXPECT_EQ(cloud.Benchmark(true), 1000);
    EXPECT_TRUE(root->CloudPerformance().endsWith(QStringLiteral(" - records: 1000"))) << root->CloudPerformance().toStdString();
    service->SetMaintenance(true);
    EXPECT_EQ(cloud.Benchmark(false), -108);
    service->SetMaintenance(false);
}

// Identifiers of this user that the service holds and this copy never saved (sent before a
// crash, or by another copy of the account) move the counter past them.
TEST_F(CloudSync, AnAnswerWithAHigherCounterOfThisUserMovesTheCounter)
{
    TZentavoProject* p = CloudProject(shared);
    // Entry ids of this user are the user hash in the upper 32 bits and a counter in the lower:
    // mine is counter 500 of this user, others counter 90000 under another hash.
    root->SetUserHash(0x0ABC0001);
    root->SetLastID(10);
    const qint64 mine = (qint64(0x0ABC0001) << 32) | 500;
    const qint64 others = (qint64(0x0DEF0002) << 32) | 90000;
    CannedRetrieve(QString(R"({"time":1,"projects":[{"id":%1,"name":"Shared","activities":[)"
                           R"({"id":1,"uid":%2,"username":"Anna","starttime":1,"endtime":2,"description":"a"},)"
                           R"({"id":2,"uid":%3,"username":"Ben","starttime":1,"endtime":2,"description":"b"}]}]})")
                       .arg(shared)
                       .arg(mine)
                       .arg(others)
                       .toUtf8());
    TZentavoCloud cloud;
    EXPECT_EQ(cloud.Synchronize({p}, smFull), 0);
    service->ClearCannedAnswers();
    ASSERT_EQ(p->Activities()->Count(), 2);
    // Only this user's 500 moves LastID up from 10; the other's 90000 is ignored, so the next new
    // entry gets counter 501.
    EXPECT_EQ(root->LastID(), 500u);
    EXPECT_EQ(quint64(p->Activities()->InsertActivity(QStringLiteral("New..."), -1, -1)->ID()),
              (quint64(0x0ABC0001) << 32) | 501);
}

// A new entry of a cloud project takes its task and price from the task list as in a local
// project: a service without an account task list of its own leaves the program's.
TEST_F(CloudSync, NewEntriesOfACloudProjectFindTheirTaskAfterAFullSync)
{
    root->Tasks()->Clear();
    // The program's task list holds only 'Work' at 59; the full sync leaves it with one task.
    TZentavoTask* work = root->Tasks()->Add(QStringLiteral("Work"));
    work->SetPrice(59);
    TZentavoProject* p = CloudProject(shared);
    TZentavoProject* local = root->Projects()->Add();
    local->SetName(QStringLiteral("Local"));
    TZentavoCloud cloud;
    EXPECT_EQ(cloud.Synchronize({}, smFull), 0);
    ASSERT_EQ(root->Tasks()->Count(), 1);
    // In both projects, one entry given 'Work' and its price makes the next new entry take that
    // task and price.
    for (TZentavoProject* project : {p, local}) {
        SCOPED_TRACE(project->Name().toStdString());
        TZentavoActivity* earlier = project->Activities()->InsertActivity(QStringLiteral("First"), -1, -1);
        earlier->SetTaskName(QStringLiteral("Work"));
        project->FindPrice(QStringLiteral("Work"), earlier, true, false);
        TZentavoActivity* a = project->Activities()->InsertActivity(QStringLiteral("New..."), -1, -1);
        EXPECT_EQ(a->TaskName(), QStringLiteral("Work"));
        EXPECT_DOUBLE_EQ(a->Price(), 59);
    }
}

TEST_F(CloudSync, RequestWithoutCloudProjectsCarriesOnlyTheMode)
{
    TZentavoCloud cloud;
    service->ClearRequests();
    // No cloud project is held and none is given, so there is nothing to name in the request.
    EXPECT_EQ(cloud.Synchronize({}, smChanges), 0);
    const QJsonObject body = LastBody(QStringLiteral("Retrieve"));
    EXPECT_FALSE(body.contains(QStringLiteral("projects")));
    EXPECT_TRUE(body.contains(QStringLiteral("mode")));
    EXPECT_EQ(body.keys().size(), 4);  // email, hash, version, mode
}

TEST_F(CloudSync, FullSyncAfterThreeQuartersOfADay)
{
    // The clock is fixed so the age of the last full sync is exact: 19 hours, beyond the 18 hours
    // of three quarters of a day, so this changes request with no project list goes out as mode 0
    // and records now as the full sync time.
    TDateTime now = 46000.0;
    SetNowFunction([&] { return now; });
    CloudProject(shared);
    SetLastFullSyncTime(now - 19.0 / 24);
    TZentavoCloud cloud;
    EXPECT_EQ(cloud.Synchronize({}, smChanges), 0);
    EXPECT_EQ(LastBody(QStringLiteral("Retrieve")).value(QStringLiteral("mode")).toInt(), 0);
    EXPECT_DOUBLE_EQ(LastFullSyncTime(), now);
    // An explicit array keeps the mode.
    now += 1;
    // A day later a full sync is due again, yet with a project given the request stays mode 1 and
    // the full sync time does not move.
    EXPECT_EQ(cloud.Synchronize({root->Projects()->GetByID(shared)}, smChanges), 0);
    EXPECT_EQ(LastBody(QStringLiteral("Retrieve")).value(QStringLiteral("mode")).toInt(), 1);
    EXPECT_DOUBLE_EQ(LastFullSyncTime(), now - 1);
}

TEST_F(CloudSync, BlockingSyncSendsAndSettlesEntries)
{
    TZentavoProject* p = CloudProject(shared);
    TZentavoActivity* a = NewEntry(p, QStringLiteral("first"));
    const qint64 uid = a->ID();
    TZentavoCloud cloud;
    // The sent entry carries its description, the account name and its start as Unix seconds; it
    // has never been confirmed, so its sync code is null.
    EXPECT_EQ(cloud.Synchronize({p}, smChanges), 0);
    const QJsonObject body = LastBody(QStringLiteral("Retrieve"));
    const QJsonObject sentProject = body.value(QStringLiteral("projects")).toArray().at(0).toObject();
    EXPECT_EQ(sentProject.value(QStringLiteral("ID")).toInt(), shared);
    const QJsonObject sent = sentProject.value(QStringLiteral("activities")).toArray().at(0).toObject();
    EXPECT_EQ(sent.value(QStringLiteral("description")).toString(), QStringLiteral("first"));
    EXPECT_EQ(sent.value(QStringLiteral("username")).toString(), QStringLiteral("Anna"));
    EXPECT_EQ(sent.value(QStringLiteral("starttime")).toInteger(), DateTimeToUnixTime(46000.25));
    EXPECT_TRUE(sent.value(QStringLiteral("synccode")).isNull());
    // The answer carried the entry back with its server id: exactly one local entry remains.
    ASSERT_EQ(p->Activities()->Count(), 1);
    TZentavoActivity* merged = p->Activities()->Items(0);
    EXPECT_EQ(merged->ID(), uid);
    EXPECT_GT(merged->dbID(), 0);
    EXPECT_EQ(merged->Modified(), msUnchanged);
    // The project's line counts the entries sent, one here, in the singular.
    EXPECT_EQ(p->LastSyncInfo(), QStringLiteral("1 change synchronized"));
    EXPECT_EQ(ServiceActivities(shared).size(), 1);
    // What came from the service is not sent back to it.
    EXPECT_EQ(Count(QStringLiteral("setProjectColor")) + Count(QStringLiteral("setProjectAttr")), 0);
}

// The service counts in seconds from 1970: an entry that starts or ends earlier would come back
// moved to 1970, so it stays here as it is, told on the project's line, until it is moved on.
TEST_F(CloudSync, EntriesBefore1970StayHereAndAreTold)
{
    TZentavoProject* p = CloudProject(shared);
    struct Case
    {
        const char* Text;
        TDateTime Start, End;
        bool Sent;
    };
    // CloudEarliestMoment is the earliest moment the service holds: an entry that starts before
    // it, even one ending after it, is not sent, while one starting at it is.
    const Case cases[] = {
        {"1850", EncodeDateTime(1850, 3, 1, 9, 0, 0, 0), EncodeDateTime(1850, 3, 1, 10, 0, 0, 0), false},
        {"across", EncodeDateTime(1969, 12, 31, 23, 0, 0, 0), EncodeDateTime(1970, 1, 1, 1, 0, 0, 0), false},
        {"first second", CloudEarliestMoment, EncodeDateTime(1970, 1, 1, 1, 0, 0, 0), true},
        {"today", 46000.25, 46000.5, true},
    };
    for (const Case& c : cases) {
        TZentavoActivity* a = NewEntry(p, QString::fromLatin1(c.Text));
        a->SetStartTime(c.Start);
        a->SetEndTime(c.End);
    }
    TZentavoCloud cloud;
    EXPECT_EQ(cloud.Synchronize({p}, smChanges), 0);
    QStringList sent;
    for (const QJsonValue& v : LastBody(QStringLiteral("Retrieve"))
                                   .value(QStringLiteral("projects")).toArray().at(0).toObject()
                                   .value(QStringLiteral("activities")).toArray())
        sent << v.toObject().value(QStringLiteral("description")).toString();
    sent.sort();
    // Only the two entries from that moment on went out.
    EXPECT_EQ(sent, (QStringList{QStringLiteral("first second"), QStringLiteral("today")}));
    ASSERT_EQ(p->Activities()->Count(), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TZentavoActivity* a = nullptr;
        for (TZentavoActivity* e : *p->Activities())
            if (e->Description() == QLatin1String(c.Text))
                a = e;
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->StartTime(), c.Start);
        EXPECT_EQ(a->StoredEndTime(), c.End);
        EXPECT_EQ(a->dbID() > 0, c.Sent);
        // Kept entries keep their times, get no server id and stay modified, so a later sync tries
        // them again.
        EXPECT_EQ(a->Modified(), c.Sent ? msUnchanged : msModified);
    }
    EXPECT_EQ(p->LastSyncInfo(), QStringLiteral("2 changes synchronized, 2 entries lie before ") + DateToStr(CloudEarliestMoment)
                                     + QStringLiteral(", which the cloud cannot hold; they are kept here"));
    // The exchange itself succeeded, yet LastError is 1 because the line tells of entries left
    // behind.
    EXPECT_EQ(p->LastError(), 1);

    // Moved into what the service holds, the entry goes out; a deleted one goes to be deleted.
    for (TZentavoActivity* e : *p->Activities()) {
        if (e->Description() == QLatin1String("1850")) {
            e->SetStartTime(EncodeDateTime(1990, 3, 1, 9, 0, 0, 0));
            e->SetEndTime(EncodeDateTime(1990, 3, 1, 10, 0, 0, 0));
            e->SetModified();
        } else if (e->Description() == QLatin1String("across")) {
            e->SetDeleted(true);
            e->SetModified();
        }
    }
    // Once one is moved into 1990 and the other deleted, both go out and the project reports no
    // error; every entry still listed is settled with a server id.
    EXPECT_EQ(cloud.Synchronize({p}, smChanges), 0);
    EXPECT_EQ(p->LastError(), 0) << p->LastSyncInfo().toStdString();
    for (TZentavoActivity* e : *p->Activities()) {
        SCOPED_TRACE(e->Description().toStdString());
        EXPECT_EQ(e->Modified(), msUnchanged);
        EXPECT_GT(e->dbID(), 0);
    }
}

TEST_F(CloudSync, UnknownProjectAndUnexpectedAnswer)
{
    TZentavoProject* p = CloudProject(987654);
    TZentavoCloud cloud;
    // A project id the service does not know fails nothing in the call; only the project's line
    // tells it.
    EXPECT_EQ(cloud.Synchronize({p}, smChanges), 0);
    EXPECT_EQ(p->LastSyncInfo(), QStringLiteral("Error: Project not found on server or no access"));
    // An answer naming a project the request never asked for, 12345 instead of 987654, makes
    // Synchronize throw.
    CannedRetrieve(QByteArray("{\"Response\":0,\"time\":5,\"projects\":[{\"id\":12345}]}"));
    try {
        cloud.Synchronize({p}, smChanges);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unexpected response"));
    }
}

TEST_F(CloudSync, MergeKeepsLocalEditsAndSeesOtherUsersRunning)
{
    TZentavoProject* p = CloudProject(shared);
    TZentavoActivity* mine = NewEntry(p, QStringLiteral("mine"));
    TZentavoCloud cloud;
    ASSERT_EQ(cloud.Synchronize({p}, smChanges), 0);
    mine = p->Activities()->Items(0);
    // The first sync gave the entry its server id; the local text is then changed so it differs
    // from what the service holds.
    const int mineID = mine->dbID();
    mine->SetDescription(QStringLiteral("edited locally"));
    mine->SetModified();
    // An answer with the old text of our entry and B's running entry.
    const QByteArray answer = QStringLiteral(
        "{\"Response\":0,\"time\":77,\"projects\":[{\"id\":%1,\"name\":\"Shared\",\"activities\":["
        "{\"id\":%2,\"uid\":%3,\"starttime\":100,\"endtime\":200,\"description\":\"old\",\"username\":\"Anna\",\"active\":false},"
        "{\"id\":9001,\"uid\":5,\"starttime\":100,\"endtime\":0,\"description\":\"Ben works\",\"username\":\"Ben\",\"active\":true}"
        "]}]}").arg(shared).arg(mineID).arg(mine->ID()).toUtf8();
    CannedRetrieve(answer);
    // A full sync just done keeps the queued request incremental.
    SetLastFullSyncTime(Now());
    service->ClearRequests();
    // The gate holds the request at the service so the entry can be edited while the exchange is
    // under way.
    service->CloseGate();
    int done = 0;
    TZentavoCloudSynchronize::Create({}, smChanges, &form, [&](void*) { ++done; });
    ASSERT_TRUE(WaitUntil([&] { return !service->Requests().isEmpty(); }));
    // Once sent, the entry is pending until an answer settles it.
    EXPECT_EQ(mine->Modified(), msPending);
    // Edited again while the exchange is under way.
    mine->SetDescription(QStringLiteral("edited again"));
    // Editing during the exchange makes it modified again; the merge keeps that state and this
    // text instead of settling it or taking the answer's old text, so it is sent next time.
    mine->SetModified();
    service->OpenGate();
    ASSERT_TRUE(WaitUntil([&] { return done > 0; }));
    ASSERT_EQ(p->Activities()->Count(), 2);
    EXPECT_EQ(mine->Description(), QStringLiteral("edited again"));
    EXPECT_EQ(mine->Modified(), msModified);
    // B's entry, active with end 0, is added and listed as a remote running entry, but it does not
    // become this program's running entry; the answer's time 77 becomes the project's last sync
    // time.
    EXPECT_GE(p->ActiveRemoteActivities()->IndexOf(9001), 0);
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_EQ(p->LastSyncTime(), 77);
}

TEST_F(CloudSync, MergeTakesIconsTasksMessagesAndStopsOwnEntryEndedElsewhere)
{
    TZentavoProject* p = CloudProject(shared);
    TZentavoActivity* running = NewEntry(p, QStringLiteral("running here"));
    // The running entry is A's own with server id 501; the answer brings 501 ended with a status,
    // as when another device stopped it.
    running->SetdbID(501);
    running->SetEndTime(0);
    running->SetModifiedState(msUnchanged);
    root->SetActiveActivity(running);
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Builds an answer around the given base64 image, with its first eight characters as the image
    // hash, and merges it straight in as a changes answer for the shared project.
    const auto merge = [&](const QString& Image) {
        auto answer = TJSON::Create();
        answer->SetUtf8(QStringLiteral(
            "{\"Response\":0,\"time\":90,\"tasks\":[{\"id\":3,\"name\":\"Design\",\"price\":80}],"
            "\"projects\":[{\"id\":%1,\"name\":\"Shared\",\"imagehash\":\"%2\",\"image\":\"%3\","
            "\"tasks\":[{\"id\":4,\"name\":\"Build\",\"price\":12.5}],"
            "\"activities\":[{\"id\":501,\"uid\":%4,\"starttime\":1700000000,\"endtime\":1700003600,"
            "\"description\":\"stopped elsewhere\",\"status\":\"Done\",\"statustype\":1,\"username\":\"Anna\",\"active\":false}]}],"
            "\"messages\":[{\"kind\":1,\"id\":77,\"time\":1700000000,\"text\":\"Project added\"}]}")
                            .arg(shared)
                            .arg(Image.left(8))
                            .arg(Image)
                            .arg(running->ID())
                            .toUtf8());
        TZentavoActivityList sent;
        return MergeSyncAnswer(answer.get(), smChanges, true, {shared}, &sent);
    };
    EXPECT_GT(merge(QString::fromLatin1(png.toBase64())), 0);
    // Our entry, ended on another device, is stopped here before its closed status is taken.
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_EQ(running->Description(), QStringLiteral("stopped elsewhere"));
    EXPECT_EQ(running->Status(), QStringLiteral("Done"));
    EXPECT_EQ(running->EndTime(), UnixTimeToDateTime(1700003600));
    // Account tasks replace the program's list, project tasks go on the project with their prices,
    // messages are kept with id and text, and the picture is decoded into the cache file named
    // after the project.
    ASSERT_EQ(root->Tasks()->Count(), 1);
    EXPECT_EQ(root->Tasks()->Items(0)->Name(), QStringLiteral("Design"));
    ASSERT_EQ(p->ProjectTasks()->Count(), 1);
    EXPECT_DOUBLE_EQ(p->ProjectTasks()->Items(0)->Price(), 12.5);
    ASSERT_EQ(root->CloudMessages()->Count(), 1);
    EXPECT_EQ(root->CloudMessages()->Items(0)->ID, 77);
    EXPECT_EQ(root->CloudMessages()->Items(0)->Text, QStringLiteral("Project added"));
    const QString icon = IconCacheFileName(QStringLiteral("Shared"));
    EXPECT_EQ(p->ImageName(), icon);
    EXPECT_EQ(QImage(icon).size(), QSize(16, 16));
    // A new hash with bytes that are no picture leaves the cached icon as it was.
    merge(QStringLiteral("bm90IGEgcGljdHVyZQ=="));
    EXPECT_EQ(p->ImageName(), icon);
    // The new hash is not taken either, so it still names the first picture's data.
    EXPECT_EQ(p->ImageHash(), QString::fromLatin1(png.toBase64()).left(8));
    EXPECT_EQ(QImage(icon).size(), QSize(16, 16));
}

// The merge finds an entry by its own identifier whatever server id the answer gives it: an
// answer naming a known identifier under another server id updates that entry, never adds a
// second copy; only an answer without an identifier is found by its server id.
TEST_F(CloudSync, MergeFindsEntriesByIdentifier)
{
    // The answer's identifier is this entry's, another's (uid + 1000) or none ('0'). With this
    // entry's identifier the one entry is updated and takes the answer's server id whatever it
    // had; an edit made here keeps its text but still takes the server id; another identifier is
    // added beside it.
    enum TUid { uSame, uOther, uNone };
    const struct {
        const char* name;
        TZentavoSyncMode mode;
        int localID;    // the entry's server id here
        bool editedHere;
        int answerID;   // the answer's server id
        TUid answerUID;
        int copies;     // entries of the project afterwards
        int id;         // the server id the entry then carries
        const char* text;
    } cases[] = {
        {"unknown to the service when sent", smChanges, 0, false, 900, uSame, 1, 900, "answered"},
        {"known, under another server id", smChanges, 501, false, 777, uSame, 1, 777, "answered"},
        {"known, under another server id, full", smFull, 501, false, 777, uSame, 1, 777, "answered"},
        {"known, edited here, under another server id", smChanges, 501, true, 777, uSame, 1, 777, "here"},
        {"known, edited here, another server id, full", smFull, 501, true, 777, uSame, 1, 777, "here"},
        {"same server id, no identifier", smChanges, 501, false, 501, uNone, 1, 501, "answered"},
        {"another user's entry", smChanges, 501, false, 502, uOther, 2, 501, "here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root->Projects()->Clear();
        TZentavoProject* p = CloudProject(shared);
        TZentavoActivity* a = NewEntry(p, QStringLiteral("here"));
        const qint64 uid = a->ID();
        a->SetdbID(c.localID);
        // Unedited entries are unchanged when they have a server id, otherwise pending, as if sent
        // and awaiting this answer.
        if (!c.editedHere)
            a->SetModifiedState(c.localID > 0 ? msUnchanged : msPending);
        const QString answerUID = c.answerUID == uSame ? QString::number(uid)
            : c.answerUID == uOther                    ? QString::number(uid + 1000)
                                                       : QStringLiteral("0");
        auto answer = TJSON::Create();
        answer->SetUtf8(QStringLiteral("{\"Response\":0,\"time\":90,\"projects\":[{\"id\":%1,\"name\":\"Shared\","
                                       "\"activities\":[{\"id\":%2,\"uid\":%3,\"starttime\":1700000000,"
                                       "\"endtime\":1700003600,\"description\":\"answered\",\"username\":\"Anna\"}]}]}")
                            .arg(shared)
                            .arg(c.answerID)
                            .arg(answerUID)
                            .toUtf8());
        TZentavoActivityList sent;
        MergeSyncAnswer(answer.get(), c.mode, true, {shared}, &sent);
        ASSERT_EQ(p->Activities()->Count(), c.copies);
        TZentavoActivity* entry = nullptr;
        // The entry is found by its identifier, or by server id when the answer gave no
        // identifier.
        for (TZentavoActivity* e : *p->Activities())
            if (e->ID() == uid || (c.answerUID == uNone && e->dbID() == c.answerID))
                entry = e;
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->dbID(), c.id);
        EXPECT_EQ(entry->Description(), QString::fromLatin1(c.text));
    }
}

// An answer's entry replaces the one here only when it is the same entry: the same identifier
// and the same author as the service keeps it. Another author's entry with this identifier
// neither replaces the entry here, nor stops its timer, nor is added beside it, in either merge;
// names prove nothing where the service names the author's account.
TEST_F(CloudSync, AnotherAuthorsEntryWithTheSameIdentifierReplacesNothing)
{
    const struct {
        const char* name;
        int author;            // "userID" of the answer's entry; 0: none given
        const char* userName;  // its "username"
        bool same;             // the answer's entry is the entry here
    } cases[] = {
        {"this user's account", 1, "Anna", true},
        {"this user's account, recorded under an older name", 1, "Anna Old", true},
        {"a colleague's account", 2, "Ben", false},
        {"a colleague's account carrying this user's name", 2, "Anna", false},
        {"no account given, this user's name", 0, "anna", true},
        {"no account given, a colleague's name", 0, "Ben", false},
    };
    for (const TZentavoSyncMode mode : {smChanges, smFull})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (mode == smFull ? ", full" : ", changes"));
            root->Projects()->Clear();
            TZentavoProject* p = CloudProject(shared);
            TZentavoActivity* mine = NewEntry(p, QStringLiteral("here"));
            mine->SetdbID(501);
            mine->SetEndTime(0);
            mine->SetModifiedState(msUnchanged);
            root->SetActiveActivity(mine);
            const qint64 uid = mine->ID();
            // The service's id for the signed-in account; an author of 1 is written as this id, 2
            // as the next one.
            const int me = CloudServerUserID();
            ASSERT_GT(me, 0);
            // Builds one answer entry under this entry's identifier; an author of 0 leaves userID
            // out, so only the name decides, and 'anna' still matches 'Anna'.
            const auto element = [&](int ID, int Author, const QString& Name, const QString& Text, bool Active) {
                const QString account = Author == 0 ? QString() : QStringLiteral("\"userID\":%1,").arg(Author == 1 ? me : me + 1);
                return QStringLiteral("{\"id\":%1,\"uid\":%2,%3\"starttime\":1700000000,\"endtime\":1700003600,"
                                      "\"description\":\"%4\",\"username\":\"%5\",\"active\":%6}")
                    .arg(ID)
                    .arg(uid)
                    .arg(account, Text, Name, Active ? QStringLiteral("true") : QStringLiteral("false"));
            };
            // Ended elsewhere by this user; or the colleague's entry beside this user's own, as a
            // service that took it would answer.
            const QString entries = c.same ? element(501, c.author, QString::fromLatin1(c.userName), QStringLiteral("answered"), false)
                                           : element(501, c.author == 0 ? 0 : 1, QStringLiteral("Anna"), QStringLiteral("here"), true) +
                                                 QLatin1Char(',') +
                                                 element(777, c.author, QString::fromLatin1(c.userName), QStringLiteral("answered"), false);
            auto answer = TJSON::Create();
            answer->SetUtf8(QStringLiteral("{\"Response\":0,\"time\":90,\"projects\":[{\"id\":%1,\"name\":\"Shared\","
                                           "\"activities\":[%2]}]}")
                                .arg(shared)
                                .arg(entries)
                                .toUtf8());
            TZentavoActivityList sent;
            MergeSyncAnswer(answer.get(), mode, true, {shared}, &sent);
            // Exactly one entry remains in each case: either the same entry was updated in place
            // or the colleague's copy was dropped.
            ASSERT_EQ(p->Activities()->Count(), 1);
            TZentavoActivity* entry = p->Activities()->Items(0);
            EXPECT_EQ(entry->ID(), uid);
            if (c.same) {
                EXPECT_EQ(root->ActiveActivity(), nullptr);
                EXPECT_EQ(entry->Description(), QStringLiteral("answered"));
            } else {
                EXPECT_EQ(entry, mine);
                EXPECT_EQ(root->ActiveActivity(), mine);
                EXPECT_EQ(entry->Description(), QStringLiteral("here"));
                EXPECT_EQ(entry->dbID(), 501);
                // The colleague's entry is not taken in as a remote running one either.
                EXPECT_EQ(p->ActiveRemoteActivities()->Count(), 0);
            }
            // Cleared so the next case starts with no running entry.
            root->SetActiveActivity(nullptr);
        }
}

// A colleague who uploads a new entry with the identifier of this user's running entry is refused
// by the service; the owner's timer runs on through both merges and stays one entry.
TEST_F(CloudSync, AColleaguesForgedEntryLeavesTheOwnersTimerRunning)
{
    TZentavoProject* p = CloudProject(shared);
    // The first sync fetches the project; starting it then makes the running entry, which the
    // second sync uploads.
    ASSERT_TRUE(SyncChanges());
    p->SetActive(true);
    TZentavoActivity* running = root->ActiveActivity();
    ASSERT_NE(running, nullptr);
    ASSERT_TRUE(SyncChanges());
    ASSERT_EQ(ServiceActivities(shared).size(), 1);

    auto ben = Client(QStringLiteral("b@example.com"), QStringLiteral("secretB"));
    // B, outside the program, uploads an entry with the identifier of A's running entry and no
    // server id.
    const QJsonObject forged{{"id", 0}, {"username", "Ben"}, {"uid", running->ID()}, {"project", shared},
                             {"starttime", 1700000000}, {"endtime", 1700003600}, {"description", "forged"},
                             {"taskname", ""}, {"price", 0}, {"exprice", 0}, {"status", ""}, {"statustype", 0},
                             {"invoice", ""}, {"tasktype", 0}, {"deleted", false}, {"active", false},
                             {"synccode", QJsonValue()}};
    const QJsonObject body{{"projects", QJsonArray{QJsonObject{{"ID", shared}, {"activities", QJsonArray{forged}}}}},
                           {"mode", 2}};
    auto req = TJSON::CreateFromString(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    ben->AddCredentials(req.get());
    // The service refuses it with -105 and keeps only A's entry, still running.
    EXPECT_EQ(ben->Retrieve(req.get())->AsInteger(), -105);
    const QJsonArray held = ServiceActivities(shared);
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held[0].toObject().value(QStringLiteral("userID")).toInt(), userA);
    EXPECT_TRUE(held[0].toObject().value(QStringLiteral("active")).toBool());

    // Both an incremental and a forced full sync leave A's timer on the same single entry with its
    // own text.
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full);
        if (full)
            SetLastFullSyncTime(0);
        ASSERT_TRUE(SyncChanges());
        EXPECT_EQ(root->ActiveActivity(), running);
        ASSERT_EQ(p->Activities()->Count(), 1);
        EXPECT_EQ(p->Activities()->Items(0), running);
        EXPECT_NE(running->Description(), QStringLiteral("forged"));
    }
}

TEST_F(CloudSync, QueuedSyncRepairsAnOlderHashOnce)
{
    // Nothing is held to send, so no sign-in goes ahead: Retrieve is sent twice around a single
    // updateHash, and the callback still gets 0.
    service->AddUserWithOldHash(QStringLiteral("old@example.com"), QStringLiteral("pw"), 1);
    root->SetCloudEmail(QStringLiteral("old@example.com"));
    root->SetCloudPassword(QStringLiteral("pw"));
    service->ClearRequests();
    int done = 0, response = 99;
    TZentavoCloudSynchronize::Create({}, smChanges, &form, [&](void* Sender) {
        ++done;
        response = static_cast<TZentavoCloudSynchronize*>(Sender)->Response();
    });
    ASSERT_TRUE(WaitUntil([&] { return done > 0; }));
    EXPECT_EQ(response, 0);
    EXPECT_EQ(Count(QStringLiteral("updateHash")), 1);
    EXPECT_EQ(Count(QStringLiteral("Retrieve")), 2);
}

// A full synchronisation sends what the service never held, even unchanged (read from a data
// file, made offline), and frees only what the service holds; an entry it did not confirm waits.
TEST_F(CloudSync, FullSyncSendsWhatTheServiceNeverHeldAndFreesOnlyWhatItHolds)
{
    TZentavoProject* p = CloudProject(shared);
    NewEntry(p, QStringLiteral("held"));
    TZentavoCloud cloud;
    ASSERT_EQ(cloud.Synchronize({p}, smChanges), 0);
    ASSERT_EQ(p->Activities()->Count(), 1);
    const int heldID = p->Activities()->Items(0)->dbID();
    // Two entries as a data file gives them: no server id, unchanged.
    for (const QString& text : {QStringLiteral("from file 1"), QStringLiteral("from file 2")})
        NewEntry(p, text)->SetModifiedState(msUnchanged);
    service->ClearRequests();
    // The full sync also sends entries without a server id that are not marked modified.
    ASSERT_EQ(cloud.Synchronize({p}, smFull), 0);
    const QJsonArray sent = LastBody(QStringLiteral("Retrieve"))
                                .value(QStringLiteral("projects")).toArray().at(0).toObject()
                                .value(QStringLiteral("activities")).toArray();
    // Only the two entries without a server id went out; 'held' was unchanged and already
    // confirmed.
    EXPECT_EQ(sent.size(), 2);
    QStringList texts;
    for (TZentavoActivity* a : *p->Activities()) {
        texts << a->Description();
        EXPECT_GT(a->dbID(), 0);
        EXPECT_EQ(a->Modified(), msUnchanged);
        // All three are confirmed by the answer, so none is left to be sent.
        EXPECT_FALSE(a->ToBeSent());
    }
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"from file 1", "from file 2", "held"}));
    EXPECT_EQ(ServiceActivities(shared).size(), 3);

    // An answer that holds neither the held entry (removed at the service) nor a new one sent
    // with it: the held one goes, the new one stays and is sent again.
    TZentavoActivity* fresh = NewEntry(p, QStringLiteral("unconfirmed"));
    const qint64 freshUID = fresh->ID();
    QStringList others;
    // The canned answer lists every entry with a server id except 'held', so 'held' looks removed
    // at the service and 'unconfirmed' is absent from the answer.
    for (TZentavoActivity* a : *p->Activities())
        if (a->dbID() > 0 && a->dbID() != heldID)
            others << QStringLiteral("{\"id\":%1,\"uid\":%2,\"starttime\":100,\"endtime\":200,\"description\":\"%3\","
                                     "\"username\":\"Anna\",\"active\":false}")
                          .arg(a->dbID()).arg(a->ID()).arg(a->Description());
    CannedRetrieve(QStringLiteral("{\"Response\":0,\"time\":5,\"projects\":[{\"id\":%1,\"name\":\"Shared\","
                                  "\"activities\":[%2]}]}")
                       .arg(shared).arg(others.join(u','))
                       .toUtf8());
    ASSERT_EQ(cloud.Synchronize({p}, smFull), 0);
    service->ClearCannedAnswers();
    texts.clear();
    for (TZentavoActivity* a : *p->Activities())
        texts << a->Description();
    texts.sort();
    // A full answer without 'held' frees it here; 'unconfirmed' is kept and waits to be sent.
    EXPECT_EQ(texts, (QStringList{"from file 1", "from file 2", "unconfirmed"}));
    TZentavoActivity* waiting = nullptr;
    for (TZentavoActivity* a : *p->Activities())
        if (a->ID() == freshUID)
            waiting = a;
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waiting->ToBeSent());
    // A real exchange sends 'unconfirmed' and brings 'held' back from the service, four entries in
    // all.
    ASSERT_EQ(cloud.Synchronize({p}, smFull), 0);
    EXPECT_EQ(p->Activities()->Count(), 4);  // the service still holds "held"
    EXPECT_EQ(ServiceActivities(shared).size(), 4);
    for (TZentavoActivity* a : *p->Activities())
        EXPECT_FALSE(a->ToBeSent()) << a->Description().toStdString();
}

// An answer that holds an entry edited here during its first exchange keeps the edit, once, in
// either merge: the answer's copy is the same entry (found by its identifier, the local one has no
// server id yet), and the edit goes out next.
TEST_F(CloudSync, AnEntryEditedDuringItsFirstExchangeStaysOneInEitherMerge)
{
    for (const TZentavoSyncMode mode : {smFull, smChanges}) {
        SCOPED_TRACE(int(mode));
        root->Projects()->Clear();
        TZentavoProject* p = CloudProject(shared);
        TZentavoActivity* a = NewEntry(p, QStringLiteral("sent"));
        const qint64 uid = a->ID();
        // A full sync just done keeps the smChanges case incremental; smFull is asked for
        // explicitly.
        SetLastFullSyncTime(Now());
        int done = 0;
        service->ClearRequests();
        service->CloseGate();
        TZentavoCloudSynchronize::Create({}, mode, &form, [&](void*) { ++done; });
        ASSERT_TRUE(WaitUntil([&] { return !service->Requests().isEmpty(); }));
        a->SetDescription(QStringLiteral("edited meanwhile"));
        a->SetModified();
        service->OpenGate();
        ASSERT_TRUE(WaitUntil([&] { return done > 0; }));
        // The service's other entries (of the round before) come too; this one is there once.
        const auto copies = [&] {
            QList<TZentavoActivity*> found;
            for (TZentavoActivity* e : *p->Activities())
                if (e->ID() == uid)
                    found << e;
            return found;
        };
        ASSERT_EQ(copies(), QList<TZentavoActivity*>{a});
        EXPECT_EQ(a->Description(), QStringLiteral("edited meanwhile"));
        EXPECT_EQ(a->Modified(), msModified);
        EXPECT_GT(a->dbID(), 0);  // learnt from the answer: the next upload updates that entry
        TZentavoCloud cloud;
        // The following upload updates the service's copy under that server id, so the service too
        // holds one copy, with the edited text.
        ASSERT_EQ(cloud.Synchronize({p}, smChanges), 0);
        ASSERT_EQ(copies(), QList<TZentavoActivity*>{a});
        EXPECT_FALSE(a->ToBeSent());
        QStringList atService;
        for (const auto v : ServiceActivities(shared))
            if (v.toObject().value(QStringLiteral("uid")).toInteger() == uid)
                atService << v.toObject().value(QStringLiteral("description")).toString();
        EXPECT_EQ(atService, QStringList{QStringLiteral("edited meanwhile")});
    }
}

// Answers that leave out a sent entry, in both merges: the entry stays, is sent again and the
// project says so; an answer that refuses the project marks it refused.
TEST_F(CloudSync, AnAnswerThatLeavesOutASentEntryKeepsItInEveryMode)
{
    struct Case
    {
        const char* Name;
        TZentavoSyncMode Mode;
        const char* Project;  // the project answer; %1 is the server id
        bool Refused;
    };
    // The modes are crossed with answers that list only another user's entry, list no entries,
    // give options 3 (read only) or an id of null (no access). A left-out entry stays to be sent;
    // a refusal also marks it refused and sets -105, otherwise LastError is 1 and the line says it
    // is sent again.
    const Case cases[] = {
        {"changes, other entries only", smChanges,
         "{\"id\":%1,\"options\":1,\"name\":\"Shared\",\"activities\":[{\"id\":777,\"uid\":5,\"username\":\"Ben\"}]}", false},
        {"full, other entries only", smFull,
         "{\"id\":%1,\"options\":1,\"name\":\"Shared\",\"activities\":[{\"id\":777,\"uid\":5,\"username\":\"Ben\"}]}", false},
        {"changes, no entries", smChanges, "{\"id\":%1,\"options\":1,\"name\":\"Shared\"}", false},
        {"full, no entries", smFull, "{\"id\":%1,\"options\":1,\"name\":\"Shared\"}", false},
        {"changes, read only", smChanges, "{\"id\":%1,\"options\":3,\"name\":\"Shared\",\"activities\":[]}", true},
        {"full, read only", smFull, "{\"id\":%1,\"options\":3,\"name\":\"Shared\",\"activities\":[]}", true},
        {"changes, no access", smChanges, "{\"id\":null}", true},
        {"full, no access", smFull, "{\"id\":null}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        root->Projects()->Clear();
        TZentavoProject* p = CloudProject(shared);
        const qint64 uid = NewEntry(p, QStringLiteral("left out"))->ID();
        // The server id goes into the project answer first, then the project into the canned
        // response.
        CannedRetrieve(QStringLiteral("{\"Response\":0,\"time\":5,\"projects\":[%1]}")
                           .arg(QString::fromLatin1(c.Project).arg(shared))
                           .toUtf8());
        SetLastFullSyncTime(Now());
        int done = 0;
        TZentavoCloudSynchronize::Create({}, c.Mode, &form, [&](void*) { ++done; });
        ASSERT_TRUE(WaitUntil([&] { return done > 0; }));
        service->ClearCannedAnswers();
        TZentavoActivity* kept = nullptr;
        for (TZentavoActivity* a : *p->Activities())
            if (a->ID() == uid)
                kept = a;
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->ToBeSent());
        EXPECT_EQ(kept->Refused(), c.Refused);
        if (c.Refused) {
            EXPECT_EQ(p->LastError(), -105);
        } else {
            EXPECT_EQ(p->LastError(), 1);
            EXPECT_TRUE(p->LastSyncInfo().endsWith("1 entry not confirmed by the service; it is sent again"))
                << p->LastSyncInfo().toStdString();
        }
        // The next answer that holds it settles it.
        TZentavoCloud cloud;
        ASSERT_EQ(cloud.Synchronize({p}, smChanges), 0);
        EXPECT_FALSE(kept->ToBeSent());
        EXPECT_FALSE(kept->Refused());
        EXPECT_EQ(p->LastError(), 0);
        // Settling leaves a single copy under the entry's identifier.
        EXPECT_EQ(std::count_if(p->Activities()->begin(), p->Activities()->end(),
                                [&](const TZentavoActivity* a) { return a->ID() == uid; }),
                  1);
    }
}

// A read-only member and one removed from the project write entries: the service refuses them,
// the program keeps them, marked, and tells the refusal instead of success.
TEST_F(CloudSync, WritesWithoutWriteRightsAreRefusedAndTold)
{
    service->AddUser(QStringLiteral("r@example.com"), QStringLiteral("secretR"), 1, 0, QStringLiteral("Rita"));
    // R joins with 3, a read-only member; then A removes B from the project.
    service->AddProjectMember(shared, QStringLiteral("r@example.com"), 3);
    {
        TZentavoCloud owner;
        ASSERT_EQ(owner.DeleteProjectUser(shared, QStringLiteral("b@example.com")), 0);
    }
    for (const auto& [email, password] : {std::pair{"r@example.com", "secretR"}, std::pair{"b@example.com", "secretB"}}) {
        SCOPED_TRACE(email);
        root->Projects()->Clear();
        SignIn(QString::fromLatin1(email), QString::fromLatin1(password));
        TZentavoProject* p = CloudProject(shared);
        TZentavoActivity* a = NewEntry(p, QStringLiteral("not mine to write"));
        TZentavoCloud cloud;
        // The post mode returns the refusal itself as its result; the entry stays to be sent.
        EXPECT_EQ(cloud.Synchronize({p}, smPost), -105);
        EXPECT_TRUE(a->ToBeSent());
        // An incremental sync returns 0 overall, yet marks the entry refused and the project -105,
        // and the service still holds nothing.
        EXPECT_EQ(cloud.Synchronize({p}, smChanges), 0);
        EXPECT_EQ(ServiceActivities(shared).size(), 0);
        ASSERT_EQ(p->Activities()->Count(), 1);
        EXPECT_EQ(p->Activities()->Items(0), a);
        EXPECT_TRUE(a->ToBeSent());
        EXPECT_TRUE(a->Refused());
        EXPECT_EQ(p->LastError(), -105);
    }
}

// Timers record times with fractions of a second; the service keeps whole seconds. Going to the
// cloud changes nothing the project bills: every duration and the total read the same before the
// first synchronisation, after it, and at the service.
TEST_F(CloudSync, AProjectMadeCloudBillsWhatItBilledBefore)
{
    TZentavoProject* p = root->Projects()->Add();
    p->SetName(QStringLiteral("Timed"));
    // Fractions on either side of a half second, at start and end.
    const double fractions[][2] = {{0.1, 0.2}, {0.49, 0.51}, {0.51, 0.49}, {0.9, 0.1}, {0.999, 0.001}, {0.3, 0.8}};
    // Each entry starts 0.05 days (72 minutes) after the last and ends about 0.03 days (43.2
    // minutes) later; both ends are floored to whole seconds before their fraction is added back.
    TDateTime start = 46000.3 + 0.123 / 86400;
    for (const auto& f : fractions) {
        TZentavoActivity* a = p->Activities()->Add(true);
        start += 0.05;
        a->SetStartTime(std::floor(start * 86400) / 86400 + f[0] / 86400);
        a->SetEndTime(std::floor((start + 0.03) * 86400) / 86400 + f[1] / 86400);
        a->SetPrice(97.5);
    }
    // Collects each entry's duration in whole seconds by identifier, and the sum of their amounts
    // at the price of 97.5.
    const auto figures = [&] {
        std::map<qint64, qint64> seconds;
        double euro = 0;
        for (TZentavoActivity* a : *p->Activities()) {
            seconds[a->ID()] = DurationSeconds(a->Duration());
            euro += a->Euro();
        }
        return std::pair{seconds, euro};
    };
    const auto before = figures();
    TZentavoCloud cloud;
    int id = 0;
    // The local project becomes a cloud project owned by A, and a full sync uploads all six
    // entries.
    ASSERT_EQ(cloud.AddProject(QStringLiteral("Timed"), 0, nullptr, id), 0);
    p->SetdbID(id);
    p->SetCloudOptions(coOwner);
    ASSERT_EQ(cloud.Synchronize({p}, smFull), 0);
    const auto after = figures();
    EXPECT_EQ(after.first, before.first);
    EXPECT_EQ(after.second, before.second);
    std::map<qint64, qint64> atService;
    for (const auto v : ServiceActivities(id)) {
        const QJsonObject a = v.toObject();
        atService[a.value(QStringLiteral("uid")).toInteger()] =
            a.value(QStringLiteral("endtime")).toInteger() - a.value(QStringLiteral("starttime")).toInteger();
    }
    // The service's end minus start equals each local whole-second duration, so it bills the same.
    EXPECT_EQ(atService, before.first);
}

// A member removed from a project, with nothing to send: the timed (queued) sync learns it from
// the answer's place for the project, and her stored rights no longer let her change anything
// the service holds, until an answer grants them again.
TEST_F(CloudSync, AQueuedSyncTellsAProjectTheServiceGrantsNoAccessTo)
{
    SignIn(QStringLiteral("b@example.com"), QStringLiteral("secretB"));
    // B also owns a project of her own, to show that losing access to one project leaves the other
    // as it was.
    TZentavoProject* mine = CloudProject(service->AddProject(QStringLiteral("b@example.com"), QStringLiteral("Mine")));
    TZentavoProject* p = CloudProject(shared);
    ASSERT_TRUE(SyncChanges());
    ASSERT_TRUE(p->IsProjectEditor());
    {
        TZentavoCloud owner(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
        ASSERT_EQ(owner.DeleteProjectUser(shared, QStringLiteral("b@example.com")), 0);
    }
    ASSERT_TRUE(SyncChanges());
    // The answer tells no access: the stored options turn to no access, the user becomes
    // read-only, and timing is no longer allowed.
    EXPECT_EQ(p->CloudOptions(), coNoAccess);
    EXPECT_EQ(p->UserType(), utReadOnly);
    EXPECT_FALSE(p->CanTime());
    EXPECT_EQ(p->LastError(), -105);
    EXPECT_EQ(p->LastSyncInfo(), QStringLiteral("Error: Project not found on server or no access"));
    EXPECT_EQ(mine->UserType(), utOwner);
    EXPECT_EQ(mine->LastError(), 0);
    {
        TZentavoCloud owner(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
        // Added back with read-write rights, the next sync restores them and clears the error.
        ASSERT_EQ(owner.AddProjectUser(shared, QStringLiteral("b@example.com"), coReadWrite, QString(), false), 0);
    }
    ASSERT_TRUE(SyncChanges());
    EXPECT_EQ(p->UserType(), utReadWrite);
    EXPECT_EQ(p->LastError(), 0);
}

// A member removed while her timer runs: the timed sync that learns it stops the timer at that
// moment and keeps the entry as work the service never received, told on the project's line;
// nothing the service holds changes. Taken back, the entry goes up with the time kept here.
TEST_F(CloudSync, ARemovedMembersRunningTimerStopsWhenAccessEndsAndIsKept)
{
    TDateTime now = 46000.375;
    SetNowFunction([&] { return now; });
    SignIn(QStringLiteral("b@example.com"), QStringLiteral("secretB"));
    TZentavoProject* p = CloudProject(shared);
    const auto atService = [&] {
        const QJsonArray entries = ServiceActivities(shared);
        return entries.size() == 1 ? entries[0].toObject() : QJsonObject();
    };
    ASSERT_TRUE(SyncChanges());
    ASSERT_TRUE(p->CanTime());
    p->SetActive(true);
    TZentavoActivity* running = root->ActiveActivity();
    ASSERT_NE(running, nullptr);
    // Ten minutes on, the sync makes the service hold the running entry, ending at now.
    now += 10.0 / 1440;
    ASSERT_TRUE(SyncChanges());
    const QJsonObject synced = atService();
    ASSERT_TRUE(synced.value(QStringLiteral("active")).toBool());
    ASSERT_EQ(synced.value(QStringLiteral("endtime")).toInteger(), DateTimeToUnixTime(now));
    // The service's time of B's last exchange before the removal.
    const qint64 contact = p->LastSyncTime();
    {
        TZentavoCloud owner(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
        ASSERT_EQ(owner.DeleteProjectUser(shared, QStringLiteral("b@example.com")), 0);
    }
    now += 20.0 / 1440;
    const TDateTime lost = now;
    // The sync twenty minutes after the removal learns it: the timer stops at that moment, and the
    // entry stays modified, to be sent, and refused.
    ASSERT_TRUE(SyncChanges());
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    ASSERT_EQ(p->Activities()->Count(), 1);
    ASSERT_EQ(p->Activities()->Items(0), running);
    EXPECT_DOUBLE_EQ(running->StoredEndTime(), lost);
    EXPECT_EQ(running->Modified(), msModified);
    EXPECT_TRUE(running->ToBeSent());
    EXPECT_TRUE(running->Refused());
    EXPECT_DOUBLE_EQ(p->StoppedOnAccessLoss(), lost);
    const QString told = QStringLiteral("Error: Project not found on server or no access; the running entry was "
                                        "stopped at ") + DateTimeToStr(lost) +
                         QStringLiteral(", when access ended; 1 entry is kept here");
    EXPECT_EQ(p->LastSyncInfo(), told);
    EXPECT_EQ(p->LastError(), -105);
    // Its end no longer follows the clock, and the next syncs keep it and say so again.
    now += 1.0 / 24;
    EXPECT_DOUBLE_EQ(running->EndTime(), lost);
    ASSERT_TRUE(SyncChanges());
    ASSERT_EQ(p->Activities()->Count(), 1);
    EXPECT_DOUBLE_EQ(running->EndTime(), lost);
    EXPECT_TRUE(running->Refused());
    EXPECT_EQ(p->LastSyncInfo(), told);
    // The service's clock: it knows the entry to her last synchronisation.
    EXPECT_EQ(atService().value(QStringLiteral("endtime")).toInteger(),
              std::max(DateTimeToUnixTime(lost - 20.0 / 1440), contact));
    EXPECT_FALSE(atService().value(QStringLiteral("active")).toBool());

    {
        TZentavoCloud owner(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
        ASSERT_EQ(owner.AddProjectUser(shared, QStringLiteral("b@example.com"), coReadWrite, QString(), false), 0);
    }
    // Taken back with read-write rights, the entry goes up with the end kept here, and the stop
    // time is cleared.
    ASSERT_TRUE(SyncChanges());
    EXPECT_EQ(atService().value(QStringLiteral("endtime")).toInteger(), DateTimeToUnixTime(lost));
    EXPECT_FALSE(atService().value(QStringLiteral("active")).toBool());
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_FALSE(running->ToBeSent());
    EXPECT_DOUBLE_EQ(p->StoppedOnAccessLoss(), 0);
    EXPECT_EQ(p->LastError(), 0);
}

// A member made read-only while her timer runs: the lead's copy ends at once where she last
// synchronised; her next sync stops the timer at that moment and keeps it, with its own times, as
// work the service never received, told on the line. Later syncs keep it, start nothing here and
// leave another project's timer running; with write access back it goes up, billed to the stop.
TEST_F(CloudSync, AMemberMadeReadOnlyWhileATimerRunsHasItStoppedAndKept)
{
    TDateTime now = 46000.375;
    SetNowFunction([&] { return now; });
    SignIn(QStringLiteral("b@example.com"), QStringLiteral("secretB"));
    TZentavoProject* p = CloudProject(shared);
    TZentavoProject* local = root->Projects()->Add();
    local->SetName(QStringLiteral("Local"));
    const auto atService = [&] {
        const QJsonArray entries = ServiceActivities(shared);
        return entries.size() == 1 ? entries[0].toObject() : QJsonObject();
    };
    // A, as owner, sets B's rights on the shared project.
    const auto lead = [&](int Options) {
        TZentavoCloud owner(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
        return owner.EditProjectUser(shared, QStringLiteral("b@example.com"), Options, QString(), false);
    };
    ASSERT_TRUE(SyncChanges());
    p->SetActive(true);
    TZentavoActivity* running = root->ActiveActivity();
    ASSERT_NE(running, nullptr);
    const TDateTime started = running->StartTime();
    now += 10.0 / 1440;
    ASSERT_TRUE(SyncChanges());
    ASSERT_TRUE(atService().value(QStringLiteral("active")).toBool());
    const qint64 contact = p->LastSyncTime();

    // The service ends B's running copy as soon as she is made read-only, at the later of now and
    // her last contact.
    ASSERT_EQ(lead(coReadOnly), 0);
    EXPECT_FALSE(atService().value(QStringLiteral("active")).toBool());
    const qint64 leadsEnd = atService().value(QStringLiteral("endtime")).toInteger();
    EXPECT_EQ(leadsEnd, std::max(DateTimeToUnixTime(now), contact));

    now += 20.0 / 1440;
    const TDateTime lost = now;
    ASSERT_TRUE(SyncChanges());
    EXPECT_EQ(p->UserType(), utReadOnly);
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    ASSERT_EQ(p->Activities()->Count(), 1);
    ASSERT_EQ(p->Activities()->Items(0), running);
    EXPECT_DOUBLE_EQ(running->StartTime(), started);
    EXPECT_DOUBLE_EQ(running->StoredEndTime(), lost);
    EXPECT_TRUE(running->ToBeSent());
    EXPECT_TRUE(running->Refused());
    const QString told = QStringLiteral("1 entry refused by the service (no write access); it is kept here; the running "
                                        "entry was stopped at ") + DateTimeToStr(lost) +
                         QStringLiteral(", when write access ended");
    EXPECT_EQ(p->LastSyncInfo(), told);
    EXPECT_EQ(p->LastError(), -105);

    // A local project's timer runs through the later syncs: neither mode stops it or restarts the
    // kept entry, and the service's end stays where the lead set it.
    local->SetActive(true);
    TZentavoActivity* other = root->ActiveActivity();
    ASSERT_NE(other, nullptr);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full);
        now += 5.0 / 1440;
        if (full)
            SetLastFullSyncTime(0);
        ASSERT_TRUE(SyncChanges());
        EXPECT_EQ(root->ActiveActivity(), other);
        ASSERT_EQ(p->Activities()->Count(), 1);
        EXPECT_EQ(p->Activities()->Items(0), running);
        EXPECT_EQ(running->ActiveState(), asInactive);
        EXPECT_DOUBLE_EQ(running->StoredEndTime(), lost);
        EXPECT_EQ(p->LastSyncInfo(), told);
        EXPECT_EQ(atService().value(QStringLiteral("endtime")).toInteger(), leadsEnd);
    }
    local->SetActive(false);

    ASSERT_EQ(lead(coReadWrite), 0);
    ASSERT_TRUE(SyncChanges());
    EXPECT_EQ(atService().value(QStringLiteral("endtime")).toInteger(), DateTimeToUnixTime(lost));
    EXPECT_EQ(atService().value(QStringLiteral("starttime")).toInteger(), DateTimeToUnixTime(started));
    EXPECT_FALSE(atService().value(QStringLiteral("active")).toBool());
    EXPECT_FALSE(running->ToBeSent());
    EXPECT_EQ(p->LastError(), 0);
    EXPECT_EQ(root->ActiveActivity(), nullptr);

    // A timer running where the user may no longer time still stops; none starts there.
    p->SetCloudOptions(coReadOnly);
    TZentavoActivity* again = NewEntry(p, QStringLiteral("again"));
    root->SetActiveActivity(again);
    p->SetActive(false);
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    p->SetActive(true);
    EXPECT_EQ(root->ActiveActivity(), nullptr);
}

// Removed while her timer runs and taken back read-only: the entry kept here stays kept, with its
// own times, through incremental and full syncs; the service's older copy does not replace it.
TEST_F(CloudSync, AKeptEntryStaysKeptWhenAccessReturnsReadOnly)
{
    TDateTime now = 46000.375;
    SetNowFunction([&] { return now; });
    SignIn(QStringLiteral("b@example.com"), QStringLiteral("secretB"));
    TZentavoProject* p = CloudProject(shared);
    const auto servicesEnd = [&] {
        const QJsonArray entries = ServiceActivities(shared);
        return entries.size() == 1 ? entries[0].toObject().value(QStringLiteral("endtime")).toInteger() : -1;
    };
    ASSERT_TRUE(SyncChanges());
    p->SetActive(true);
    TZentavoActivity* running = root->ActiveActivity();
    const TDateTime started = running->StartTime();
    now += 10.0 / 1440;
    ASSERT_TRUE(SyncChanges());
    {
        TZentavoCloud owner(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
        ASSERT_EQ(owner.DeleteProjectUser(shared, QStringLiteral("b@example.com")), 0);
    }
    // The removal is learnt two minutes later, which becomes the kept end.
    now += 2.0 / 1440;
    const TDateTime lost = now;
    ASSERT_TRUE(SyncChanges());
    ASSERT_TRUE(running->Refused());
    ASSERT_DOUBLE_EQ(running->StoredEndTime(), lost);
    const qint64 ended = servicesEnd();
    {
        TZentavoCloud owner(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
        // Back, but read-only: the kept entry cannot go up, so each sync tells it again and the
        // service's end stays as it was.
        ASSERT_EQ(owner.AddProjectUser(shared, QStringLiteral("b@example.com"), coReadOnly, QString(), false), 0);
    }
    const QString told = QStringLiteral("1 entry refused by the service (no write access); it is kept here; the running "
                                        "entry was stopped at ") + DateTimeToStr(lost) +
                         QStringLiteral(", when access ended");
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full);
        now += 5.0 / 1440;
        if (full)
            SetLastFullSyncTime(0);
        ASSERT_TRUE(SyncChanges());
        EXPECT_EQ(p->UserType(), utReadOnly);
        ASSERT_EQ(p->Activities()->Count(), 1);
        ASSERT_EQ(p->Activities()->Items(0), running);
        EXPECT_DOUBLE_EQ(running->StartTime(), started);
        EXPECT_DOUBLE_EQ(running->StoredEndTime(), lost);
        EXPECT_TRUE(running->Refused());
        EXPECT_TRUE(running->ToBeSent());
        EXPECT_EQ(p->LastSyncInfo(), told);
        EXPECT_EQ(p->LastError(), -105);
        EXPECT_EQ(servicesEnd(), ended);
        EXPECT_EQ(root->ActiveActivity(), nullptr);
    }
}

// The lead's copy of a removed member's running entry, sent at its start and then only synced,
// stops at the member's last synchronisation, in an incremental and in a full synchronisation, and
// its duration stays as the clock moves on.
TEST_F(CloudSync, ARemovedMembersRunningEntryStopsAtTheMembersLastSyncForTheLead)
{
    // The start is the day value 46000.375 in Unix seconds; B's client gives the end half an hour
    // (1800 seconds) later.
    const qint64 start = DateTimeToUnixTime(46000.375), synced = start + 1800;
    auto ben = Client(QStringLiteral("b@example.com"), QStringLiteral("secretB"));
    // B's entry, uploaded as running under a fixed identifier.
    const QJsonObject entry{{"id", 0}, {"username", "Ben"}, {"uid", Q_INT64_C(0x7000000000000001)},
                            {"project", shared}, {"starttime", start}, {"endtime", synced},
                            {"description", "Ben works"}, {"taskname", ""}, {"price", 10}, {"exprice", 0},
                            {"status", ""}, {"statustype", 0}, {"invoice", ""}, {"tasktype", 0},
                            {"deleted", false}, {"active", true}, {"synccode", QJsonValue()}};
    const QJsonObject body{{"projects", QJsonArray{QJsonObject{{"ID", shared}, {"activities", QJsonArray{entry}}}}},
                           {"mode", 1}};
    auto request = TJSON::CreateFromString(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    ben->AddCredentials(request.get());
    const qint64 uploaded = ben->Retrieve(request.get())->ReadInt64(QStringLiteral("time"));
    ASSERT_EQ(ServiceActivities(shared).size(), 1);
    // A second later Ben's program syncs without a change.
    while (QDateTime::currentSecsSinceEpoch() <= uploaded)
        QThread::msleep(20);
    // B's second request names the project with no entries; its answer's time becomes B's last
    // contact.
    const QJsonObject again{{"projects", QJsonArray{QJsonObject{{"ID", shared}}}}, {"mode", 1}};
    request = TJSON::CreateFromString(QString::fromUtf8(QJsonDocument(again).toJson(QJsonDocument::Compact)));
    ben->AddCredentials(request.get());
    const qint64 contact = ben->Retrieve(request.get())->ReadInt64(QStringLiteral("time"));
    ASSERT_GT(contact, uploaded);

    for (const TZentavoSyncMode mode : {smChanges, smFull}) {
        SCOPED_TRACE(int(mode));
        TDateTime now = 46000.5;
        SetNowFunction([&] { return now; });
        root->Projects()->Clear();
        TZentavoProject* p = CloudProject(shared);
        TZentavoCloud cloud;
        // A full sync first brings the entry in as running elsewhere; its end follows the lead's
        // clock.
        ASSERT_EQ(cloud.Synchronize({p}, smFull), 0);
        ASSERT_EQ(p->Activities()->Count(), 1);
        TZentavoActivity* a = p->Activities()->Items(0);
        ASSERT_EQ(a->ActiveState(), asRemote);
        EXPECT_DOUBLE_EQ(a->EndTime(), now) << "runs on the lead's screen";
        // After B is removed, either mode ends the entry at B's last contact, and its duration no
        // longer grows when the clock moves a day on.
        service->RemoveProjectMember(shared, QStringLiteral("b@example.com"));
        ASSERT_EQ(cloud.Synchronize({p}, mode), 0);
        ASSERT_EQ(p->Activities()->Count(), 1);
        a = p->Activities()->Items(0);
        EXPECT_EQ(a->ActiveState(), asInactive);
        EXPECT_DOUBLE_EQ(a->EndTime(), UnixTimeToDateTime(contact));
        const TDateTime duration = a->Duration();
        now += 1;
        EXPECT_DOUBLE_EQ(a->Duration(), duration);
        EXPECT_DOUBLE_EQ(a->EndTime(), UnixTimeToDateTime(contact));
        // B is added back so the next mode starts from the same state.
        service->AddProjectMember(shared, QStringLiteral("b@example.com"), coReadWrite);
    }
}

// A synchronisation that fails, queued or blocking, is told on each project it was for, in the
// failure's words, until one of it succeeds.
TEST_F(CloudSync, AFailedSyncIsToldOnTheProjectsItWasFor)
{
    TZentavoProject* p = CloudProject(shared);
    TZentavoProject* other = CloudProject(service->AddProject(QStringLiteral("a@example.com"), QStringLiteral("Other")));
    // An HTML error page as the Retrieve answer is no usable answer: the sync fails with -3, told
    // as an unknown network error.
    const QByteArray page("<html><body><h1>503 Service Unavailable</h1></body></html>");
    const QString failed = QStringLiteral("Synchronization failed: Unknown network error");
    service->SetCannedAnswer(QStringLiteral("Retrieve"), page);
    ASSERT_TRUE(SyncChanges());
    EXPECT_EQ(LastSyncResult(), -3);
    for (TZentavoProject* x : {p, other}) {
        EXPECT_EQ(x->LastError(), -3);
        EXPECT_EQ(x->LastSyncInfo(), failed);
    }
    service->ClearCannedAnswers();
    ASSERT_TRUE(SyncChanges());
    EXPECT_EQ(LastSyncResult(), 0);
    for (TZentavoProject* x : {p, other})
        EXPECT_EQ(x->LastError(), 0);

    // The blocking form of one project: only that one says so.
    service->SetCannedAnswer(QStringLiteral("Retrieve"), page);
    TZentavoCloud cloud;
    // A failing blocking sync of one project returns -3 and tells it only on that project; the
    // other keeps its last success.
    EXPECT_EQ(cloud.Synchronize({p}, smChanges), -3);
    EXPECT_EQ(p->LastSyncInfo(), failed);
    EXPECT_EQ(other->LastError(), 0);
    service->ClearCannedAnswers();
    EXPECT_EQ(cloud.Synchronize({p}, smChanges), 0);
    EXPECT_EQ(p->LastError(), 0);
    EXPECT_EQ(LastSyncResult(), 0);
}

TEST_F(CloudSync, PostAnsweredZeroSettlesTheSentEntries)
{
    // A single modified entry without a server id is posted.
    TZentavoProject* p = CloudProject(shared);
    NewEntry(p, QStringLiteral("posted"));
    TZentavoCloud cloud;
    EXPECT_EQ(cloud.Synchronize({p}, smPost), 0);
    // The entry had no server id: settled by removal; the service holds it.
    EXPECT_EQ(p->Activities()->Count(), 0);
    EXPECT_EQ(ServiceActivities(shared).size(), 1);
}

TEST_F(CloudSync, QueuedSyncMergesAndReportsOnce)
{
    // The callback runs once with result 0; the merge settled the entry with a server id, and the
    // exchange left a performance line on the root.
    TZentavoProject* p = CloudProject(shared);
    NewEntry(p, QStringLiteral("queued"));
    int done = 0, response = 99;
    TZentavoCloudSynchronize::Create({}, smChanges, &form, [&](void* Sender) {
        ++done;
        response = static_cast<TZentavoCloudSynchronize*>(Sender)->Response();
    });
    ASSERT_TRUE(WaitUntil([&] { return done > 0; }));
    EXPECT_EQ(response, 0);
    ASSERT_EQ(p->Activities()->Count(), 1);
    EXPECT_GT(p->Activities()->Items(0)->dbID(), 0);
    EXPECT_EQ(p->Activities()->Items(0)->Modified(), msUnchanged);
    EXPECT_FALSE(root->CloudPerformance().isEmpty());
}

// After a start the account's name is known only once it has signed in (a sign-in, or the answer
// of a full synchronisation). Entries sent before then, in either form, sign in first and go out
// with the stored account's name; a user who edits another's entry sends it under their own.
TEST_F(CloudSync, EntriesSentBeforeTheSignInCarryTheStoredAccountsName)
{
    TZentavoProject* p = CloudProject(shared);
    // Runs one sync in the chosen form: blocking through TZentavoCloud, or queued, waiting for the
    // callback and returning its result.
    const auto sync = [&](bool Queued, TZentavoSyncMode Mode) {
        if (!Queued) {
            TZentavoCloud cloud;
            return cloud.Synchronize({}, Mode);
        }
        int done = 0, response = 99;
        TZentavoCloudSynchronize::Create({}, Mode, &form, [&](void* Sender) {
            ++done;
            response = static_cast<TZentavoCloudSynchronize*>(Sender)->Response();
        });
        EXPECT_TRUE(WaitUntil([&] { return done > 0; }));
        return response;
    };
    // The username of every activity in the last Retrieve body, '(none)' where it has none.
    const auto sentNames = [&] {
        QStringList names;
        for (const auto v : LastBody(QStringLiteral("Retrieve")).value(QStringLiteral("projects")).toArray())
            for (const auto a : v.toObject().value(QStringLiteral("activities")).toArray())
                names << a.toObject().value(QStringLiteral("username")).toString(QStringLiteral("(none)"));
        return names;
    };
    const struct {
        const char* name;
        bool queued;
        TZentavoSyncMode mode;
    } cases[] = {
        {"start-up sync", true, smChanges},
        {"glyph click", true, smFull},
        {"blocking", false, smChanges},
        {"close-save", false, smPost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgetting the account and the full sync time makes each case start as after a program
        // start.
        ClearCloudAccount();
        SetLastFullSyncTime(0);
        NewEntry(p, QString::fromLatin1(c.name));
        NewEntry(p, QString::fromLatin1(c.name) + QStringLiteral(" 2"));
        service->ClearRequests();
        EXPECT_EQ(sync(c.queued, c.mode), 0);
        // Both entries carry A's name, fetched by a single getUserName ahead of the upload.
        EXPECT_EQ(sentNames(), (QStringList{QStringLiteral("Anna"), QStringLiteral("Anna")}));
        EXPECT_EQ(Count(QStringLiteral("getUserName")), 1);
        EXPECT_EQ(CloudUserName(), QStringLiteral("Anna"));
        // Known now: the next upload needs no sign-in.
        NewEntry(p, QString::fromLatin1(c.name) + QStringLiteral(" 3"));
        service->ClearRequests();
        EXPECT_EQ(sync(c.queued, c.mode), 0);
        EXPECT_EQ(sentNames(), QStringList{QStringLiteral("Anna")});
        EXPECT_EQ(Count(QStringLiteral("getUserName")), 0);
    }
    for (const auto v : ServiceActivities(shared))
        EXPECT_EQ(v.toObject().value(QStringLiteral("username")).toString(), QStringLiteral("Anna"))
            << v.toObject().value(QStringLiteral("description")).toString().toStdString();
    // Four cases of three entries each: twelve at the service, all under A's name.
    EXPECT_EQ(ServiceActivities(shared).size(), 12);

    // Nothing to send: no sign-in ahead of the exchange.
    ClearCloudAccount();
    service->ClearRequests();
    EXPECT_EQ(sync(true, smChanges), 0);
    EXPECT_EQ(Count(QStringLiteral("getUserName")), 0);

    // Ben edits one of Anna's entries on this copy: it goes out under his name.
    SignIn(QStringLiteral("b@example.com"), QStringLiteral("secretB"));
    ClearCloudAccount();
    ASSERT_EQ(sync(false, smFull), 0);
    ASSERT_GT(p->Activities()->Count(), 0);
    TZentavoActivity* annas = p->Activities()->Items(0);
    annas->SetDescription(QStringLiteral("checked by Ben"));
    annas->SetModified();
    ClearCloudAccount();
    service->ClearRequests();
    EXPECT_EQ(sync(true, smChanges), 0);
    EXPECT_EQ(sentNames(), QStringList{QStringLiteral("Ben")});
    // The service keeps Anna as its author, and so does Ben's copy once the answer is merged.
    for (const auto v : ServiceActivities(shared))
        if (v.toObject().value(QStringLiteral("description")).toString() == QStringLiteral("checked by Ben"))
            EXPECT_EQ(v.toObject().value(QStringLiteral("username")).toString(), QStringLiteral("Anna"));
    EXPECT_EQ(annas->Description(), QStringLiteral("checked by Ben"));
    // The merged answer restores A as the author, while B's edited text stays.
    EXPECT_EQ(annas->UserName(), QStringLiteral("Anna"));
}

// A sign-in that fails sends nothing: the entries wait, pending, for a later synchronisation.
TEST_F(CloudSync, AFailedSignInAheadOfAnUploadSendsNothing)
{
    TZentavoProject* p = CloudProject(shared);
    TZentavoActivity* a = NewEntry(p, QStringLiteral("waits"));
    ClearCloudAccount();
    // With a wrong password the sign-in ahead of the upload fails with -102 in the queued and the
    // post form alike: no Retrieve goes out and the entry stays pending.
    root->SetCloudPassword(QStringLiteral("wrong"));
    service->ClearRequests();
    int done = 0, response = 0;
    TZentavoCloudSynchronize::Create({}, smChanges, &form, [&](void* Sender) {
        ++done;
        response = static_cast<TZentavoCloudSynchronize*>(Sender)->Response();
    });
    ASSERT_TRUE(WaitUntil([&] { return done > 0; }));
    EXPECT_EQ(response, -102);
    {
        TZentavoCloud cloud;
        EXPECT_EQ(cloud.Synchronize({p}, smPost), -102);
    }
    EXPECT_EQ(Count(QStringLiteral("Retrieve")), 0);
    EXPECT_EQ(a->Modified(), msPending);
    EXPECT_TRUE(CloudUserName().isEmpty());
    EXPECT_TRUE(ServiceActivities(shared).isEmpty());

    // With the right password the next queued sync signs in and uploads the entry under A's name.
    root->SetCloudPassword(QStringLiteral("secretA"));
    done = 0;
    TZentavoCloudSynchronize::Create({}, smChanges, &form, [&](void* Sender) {
        ++done;
        response = static_cast<TZentavoCloudSynchronize*>(Sender)->Response();
    });
    ASSERT_TRUE(WaitUntil([&] { return done > 0; }));
    EXPECT_EQ(response, 0);
    ASSERT_EQ(ServiceActivities(shared).size(), 1);
    EXPECT_EQ(ServiceActivities(shared)[0].toObject().value(QStringLiteral("username")).toString(),
              QStringLiteral("Anna"));
}

TEST_F(CloudSync, QueuedSyncOfAClosedFormMergesNothing)
{
    TZentavoProject* p = CloudProject(shared);
    TZentavoActivity* a = NewEntry(p, QStringLiteral("later"));
    int done = 0;
    service->ClearRequests();
    service->CloseGate();
    // Unregistering the form while the request is held means the answer reaches no one: the
    // callback never runs and nothing is merged.
    TZentavoCloudSynchronize::Create({}, smChanges, &form, [&](void*) { ++done; });
    ASSERT_TRUE(WaitUntil([&] { return !service->Requests().isEmpty(); }));
    UnregisterLiveForm(&form);
    service->OpenGate();
    // Waits until the worker queue is empty and its state reads 1, then waits a further 200 on a
    // condition that never holds, so a late callback would still be seen.
    ASSERT_TRUE(WaitUntil([&] { return TZTAVRestThread::QueueCount() == 0 && TZTAVRestThread::State() == 1; }));
    WaitUntil([] { return false; }, 200);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(a->Modified(), msPending);  // sent again next time
    RegisterLiveForm(&form);
}

TEST_F(CloudSync, EntryDeletedDuringTheExchangeIsSkipped)
{
    TZentavoProject* p = CloudProject(shared);
    // Both entries are sent; one is freed here before the answer arrives.
    NewEntry(p, QStringLiteral("gone"));
    NewEntry(p, QStringLiteral("kept"));
    int done = 0;
    SetLastFullSyncTime(Now());
    service->ClearRequests();
    service->CloseGate();
    TZentavoCloudSynchronize::Create({}, smChanges, &form, [&](void*) { ++done; });
    ASSERT_TRUE(WaitUntil([&] { return !service->Requests().isEmpty(); }));
    // Freed while the request is on its way (ASan catches any later use).
    p->Activities()->Delete(0);
    service->OpenGate();
    ASSERT_TRUE(WaitUntil([&] { return done > 0; }));
    // The service answers both sent entries with their server ids; the local copies without one
    // are settled, the freed one is skipped.
    QStringList texts;
    for (TZentavoActivity* a : *p->Activities()) {
        texts << a->Description();
        EXPECT_GT(a->dbID(), 0);
        EXPECT_EQ(a->Modified(), msUnchanged);
    }
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("gone"), QStringLiteral("kept")}));
}

TEST_F(CloudSync, TransportErrorFailsTheQueuedSync)
{
    CloudProject(shared);
    // With the service stopped, the queued sync still calls back, with a negative result.
    service->Stop();
    int done = 0, response = 0;
    TZentavoCloudSynchronize::Create({}, smChanges, &form, [&](void* Sender) {
        ++done;
        response = static_cast<TZentavoCloudSynchronize*>(Sender)->Response();
    });
    ASSERT_TRUE(WaitUntil([&] { return done > 0; }));
    EXPECT_LT(response, 0);
}

TEST_F(CloudSync, ListProjectsAndUsers)
{
    int done = 0;
    std::unique_ptr<TZentavoProjectInfoList> projects;
    // The queued listing calls back with result 0, and ExtractProjects hands its project list to
    // the test, which must find the shared project.
    TZentavoCloudListProjectsAndUsers::Create(&form, [&](TZentavoCloudListProjectsAndUsers* L) {
        ++done;
        EXPECT_EQ(L->Response(), 0);
        projects = L->ExtractProjects();
    });
    ASSERT_TRUE(WaitUntil([&] { return done > 0; }));
    ASSERT_TRUE(projects);
    EXPECT_GE(projects->IndexOfID(shared), 0);
}

TEST_F(CloudSync, ListUsersWithoutResultCodeIsAnError)
{
    TZentavoCloud cloud;
    TZentavoProjectUserList users;
    // Without a resultcode the listUsers answer fails with -1; with one on the first element, the
    // two elements yield a single user.
    service->SetCannedAnswer(QStringLiteral("listUsers"), QByteArray("[{\"Email\":\"x@y\",\"name\":\"X\"}]"));
    EXPECT_EQ(cloud.listUsers(users), -1);
    service->SetCannedAnswer(QStringLiteral("listUsers"),
                             QByteArray("[{\"Email\":\"x@y\",\"name\":\"X\",\"resultcode\":0},{\"Email\":\"X@Y\"}]"));
    EXPECT_EQ(cloud.listUsers(users), 0);
    EXPECT_EQ(users.Count(), 1);
}

}  // namespace

// Icons and PNG pictures go up with their transparency; other pictures are drawn on white.
TEST_F(CloudSync, UploadedIconKeepsTheTransparencyOfIconsAndPngOnly)
{
    // Transparent 16x16 with one red pixel in the middle, so a corner pixel shows whether alpha
    // survived the upload.
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    picture.setPixelColor(8, 8, Qt::red);
    const struct
    {
        const char* file;
        bool transparent;
    } cases[] = {{"logo.png", true}, {"logo.ico", true}, {"logo.bmp", false}};
    TZentavoProject* p = CloudProject(shared);
    for (const auto& c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(picture.save(file)) << c.file;
        p->SetImageName(file);
        ASSERT_FALSE(p->Image().isNull()) << c.file;
        TZentavoCloud cloud;
        ASSERT_EQ(cloud.UploadProjectIcon(*p), 0) << c.file;
        QString sent;
        // The uploaded picture is read back from the service's state as base64 PNG.
        for (const auto v : service->State().value(QStringLiteral("projects")).toArray())
            if (v.toObject().value(QStringLiteral("id")).toInt() == shared)
                sent = v.toObject().value(QStringLiteral("image")).toString();
        QImage uploaded;
        ASSERT_TRUE(uploaded.loadFromData(QByteArray::fromBase64(sent.toLatin1()), "PNG")) << c.file;
        EXPECT_EQ(uploaded.hasAlphaChannel(), c.transparent) << c.file;
        EXPECT_EQ(qAlpha(uploaded.pixel(0, 0)), c.transparent ? 0 : 255) << c.file;
    }
}
