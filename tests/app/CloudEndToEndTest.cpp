// Two portable copies of the program against the local cloud service: an entry made by one
// account reaches the other through a shared project, the start-up sync merges it, and the end by
// SIGTERM saves it. Every wait polls what can be seen (the service's state and request log, the
// process) against a deadline.

#include "ProgramProcess.h"
#include "RecordingUI.h"

#include "app/datafile/DataFile.h"
#include "cloud/sync/ZentavoCloud.h"
#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "storage/TreeFiler.h"
#include "tools/cloud-service/CloudService.h"
#include "tools/cloud-service/TestCertificates.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The sanitized program starts slowly on a busy machine (half a minute at load 40 on 8 cores).
constexpr int kDeadlineMs = 600000;

// A copy of the program with its own folders; its data lives in Data beside it.
struct TProgramCopy
{
    QString Folder;  // holds Zentavo, Zentavo.icl and Data/
    QProcessEnvironment Env;

    QString DataFolder() const { return Folder + "/Data"; }
};

// One entry of a data file: the project's server id and the entry's text.
struct TEntry
{
    int ProjectID;
    QString Description;
};

// The identity of the installation a data file belongs to; a zero user hash lets the copy
// draw its own. With IDsAtLoad the new entries carry no identifier: the copy gives them
// theirs when it reads the file, as it does for entries made while it runs.
struct TIdentity
{
    quint32 UserHash = 0;
    quint32 LastID = 0;
    bool IDsAtLoad = false;
};

class CloudEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TreeFilerUTF8Mode = true;
        ASSERT_TRUE(dir.isValid());
        service = std::make_unique<TCloudService>(true, QString(), TestCertificates::Generate());
        service->Start(0);
        caFile = dir.filePath("ca.pem");
        ASSERT_TRUE(WriteText(caFile, service->CAPem()));
        service->AddUser("anna@example.com", "Anna-pass1", 1, 0, "Anna");
        service->AddUser("ben@example.com", "Ben-pass1", 1, 0, "Ben");
    }

    void TearDown() override
    {
        service->Stop();
        FreeZentavo();
    }

    // Links (or copies) the built program into a folder of its own. SiteXml puts the service
    // address beside the program, else into the copy's settings.xml.
    TProgramCopy MakeCopy(const QString& Name, bool SiteXml)
    {
        TProgramCopy copy;
        copy.Folder = dir.filePath(Name + "/program");
        EXPECT_TRUE(QDir().mkpath(copy.Folder + "/Data"));
        const QString built = QString(ZENTAVO_BUILD_DIR) + "/bin/";
        for (const QString file : {"Zentavo", "Zentavo.icl"}) {
            const QByteArray from = QFile::encodeName(built + file), to = QFile::encodeName(copy.Folder + "/" + file);
            if (::link(from.constData(), to.constData()) != 0) {
                EXPECT_TRUE(QFile::copy(built + file, copy.Folder + "/" + file)) << file.toStdString();
            }
        }
        const QByteArray settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings>\n"
                                    + service->SettingsLines(caFile).toUtf8() + "</Settings>\n";
        EXPECT_TRUE(WriteText(SiteXml ? copy.Folder + "/site.xml" : copy.DataFolder() + "/settings.xml", settings));
        // No test reaches the internet: an empty "UpdateURL" turns the automatic update check off.
        const QString settingsXml = copy.DataFolder() + "/settings.xml";
        QByteArray own = SiteXml ? QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Settings>\n</Settings>\n")
                                 : settings;
        own.replace("</Settings>", "<UpdateURL></UpdateURL>\n</Settings>");
        EXPECT_TRUE(WriteText(settingsXml, own));
        copy.Env = ScratchHome(dir.filePath(Name));
        return copy;
    }

    // Removes the identifiers of the entries below Node.
    static void DropEntryIDs(TTreeFilerNode* Node)
    {
        if (Node->Name().startsWith("Activity["))
            Node->DeleteNode(QStringLiteral("ID"));
        for (int i = 0; i < Node->NodeCount(); ++i)
            DropEntryIDs(Node->NodeByIndex(i));
    }

    // A data file signed in to Email with the given cloud projects and new (unsent) entries.
    // Running, when given, is an entry that runs since an hour ago.
    void WriteDataFile(const TProgramCopy& Copy, const QString& Email, const QString& Password,
                       const QMap<int, QString>& Projects, const QList<TEntry>& Entries,
                       const TIdentity& Identity = {}, const std::optional<TEntry>& Running = std::nullopt)
    {
        FreeZentavo();
        TZentavo* root = GetZentavo();
        // Every installation draws an identity of its own: two accounts' entries never share an
        // identifier (the service refuses one another author holds).
        root->SetUserHash(Identity.UserHash != 0 ? Identity.UserHash : TZentavo::UserHashOf(Email.toUtf8()) | 0x1000000);
        if (Identity.UserHash != 0)
            root->SetLastID(Identity.LastID);
        root->Projects()->Clear();
        root->SetCloudEmail(Email);
        root->SetCloudPassword(Password);
        root->SetCloudConnectionMode(cmConnected);
        for (auto it = Projects.begin(); it != Projects.end(); ++it) {
            TZentavoProject* p = root->Projects()->Add();
            p->SetName(it.value());
            p->SetdbID(it.key());
        }
        double start = 46000.375;
        for (const TEntry& e : Entries) {
            TZentavoActivity* a = root->Projects()->GetByID(e.ProjectID)->Activities()->Add(true);
            a->SetStartTime(start);
            a->SetEndTime(start + 0.0625);
            a->SetDescription(e.Description);
            a->SetModified();
            start += 1;
        }
        if (Running) {
            TZentavoProject* p = root->Projects()->GetByID(Running->ProjectID);
            p->SetCloudOptions(coReadWrite);
            TZentavoActivity* a = p->Activities()->Add(true);
            a->SetStartTime(Now() - 1.0 / 24);
            a->SetDescription(Running->Description);
            a->SetModified();
            root->SetActiveActivity(a);
        }
        TRecordingUI ui;
        TZentavoDataFile file(ui);
        file.DataFolder = Copy.DataFolder();
        file.ProgramVersion = ZENTAVO_VERSION;
        file.WriteRoot = [&](TTreeFilerNode& Root) {
            GetZentavo()->WriteToFiler(&Root);
            if (Identity.IDsAtLoad)
                DropEntryIDs(&Root);
        };
        ASSERT_TRUE(file.Save(psmSilent)) << ui.LogLines.join('\n').toStdString();
        FreeZentavo();
    }

    // A data file signed in to Anna's account with one local project of Count entries.
    void WriteLocalProject(const QString& DataFolder, const QString& Name, int Count)
    {
        FreeZentavo();
        TZentavo* root = GetZentavo();
        root->Projects()->Clear();
        root->SetCloudEmail("anna@example.com");
        root->SetCloudPassword("Anna-pass1");
        root->SetCloudConnectionMode(cmConnected);
        TZentavoProject* p = root->Projects()->Add();
        p->SetName(Name);
        for (int i = 0; i < Count; ++i) {
            TZentavoActivity* a = p->Activities()->Add(true);
            a->SetStartTime(46000.375 + i);
            a->SetEndTime(46000.375 + i + 0.0625);
            a->SetDescription(QString("Entry %1").arg(i));
        }
        TRecordingUI ui;
        TZentavoDataFile file(ui);
        file.DataFolder = DataFolder;
        file.ProgramVersion = ZENTAVO_VERSION;
        file.WriteRoot = [](TTreeFilerNode& Root) { GetZentavo()->WriteToFiler(&Root); };
        ASSERT_TRUE(file.Save(psmSilent)) << ui.LogLines.join('\n').toStdString();
        FreeZentavo();
    }

    // The identifiers of the entries the service holds in a project.
    QList<qint64> ServiceIDs(int ProjectID)
    {
        QList<qint64> ids;
        for (const auto v : service->State().value("projects").toArray())
            if (v.toObject().value("id").toInt() == ProjectID)
                for (const auto a : v.toObject().value("activities").toArray())
                    ids << a.toObject().value("uid").toInteger();
        return ids;
    }

    static void Start(QProcess& Program, const TProgramCopy& Copy)
    {
        Program.setProcessEnvironment(Copy.Env);
        Program.setProcessChannelMode(QProcess::MergedChannels);
        Program.start(Copy.Folder + "/Zentavo", {});
    }

    // Starts the copy, waits until Done holds and kills it (SIGKILL): nothing is saved.
    void RunAndKill(const TProgramCopy& Copy, const std::function<bool()>& Done, const char* Waiting)
    {
        QProcess program;
        Start(program, Copy);
        ASSERT_TRUE(program.waitForStarted(30000));
        QDeadlineTimer deadline(kDeadlineMs);
        bool done = false;
        while (program.state() == QProcess::Running && !deadline.hasExpired() && !(done = Done()))
            program.waitForReadyRead(50);
        program.kill();
        program.waitForFinished(30000);
        ASSERT_TRUE(done) << "still waiting for " << Waiting << "\n" << program.readAll().toStdString();
    }

    // Reads the copy's data file into the model, as the program does at a start.
    void LoadDataFile(const TProgramCopy& Copy)
    {
        FreeZentavo();
        TRecordingUI ui;
        TZentavoDataFile file(ui);
        file.DataFolder = Copy.DataFolder();
        file.ProgramVersion = ZENTAVO_VERSION;
        file.ReadRoot = [](TTreeFilerNode& Root) { GetZentavo()->ReadFromFiler(&Root); };
        EXPECT_TRUE(file.LoadProjectFile(file.StandardFileName(), false, false)) << ui.LogLines.join('\n').toStdString();
    }

    // The entries of the copy's data file by project server id; sent ones carry a server id.
    QMap<int, QStringList> ReadDataFile(const TProgramCopy& Copy, bool& AllSent)
    {
        LoadDataFile(Copy);
        QMap<int, QStringList> entries;
        AllSent = true;
        for (TZentavoProject* p : *GetZentavo()->Projects()) {
            QStringList& texts = entries[p->dbID()];
            for (TZentavoActivity* a : *p->Activities()) {
                texts << a->Description();
                AllSent = AllSent && a->dbID() > 0 && a->Modified() == msUnchanged;
            }
            texts.sort();
        }
        FreeZentavo();
        return entries;
    }

    // Who recorded each entry of a project, by its text: in the copy's data file, at the service.
    QMap<QString, QString> FileAuthors(const TProgramCopy& Copy, int ProjectID)
    {
        LoadDataFile(Copy);
        QMap<QString, QString> authors;
        if (TZentavoProject* p = GetZentavo()->Projects()->GetByID(ProjectID))
            for (TZentavoActivity* a : *p->Activities())
                authors[a->Description()] = a->UserName();
        FreeZentavo();
        return authors;
    }

    QMap<QString, QString> ServiceAuthors(int ProjectID)
    {
        QMap<QString, QString> authors;
        for (const auto v : service->State().value("projects").toArray())
            if (v.toObject().value("id").toInt() == ProjectID)
                for (const auto a : v.toObject().value("activities").toArray())
                    authors[a.toObject().value("description").toString()] = a.toObject().value("username").toString();
        return authors;
    }

    // The entries the service holds in a project.
    QStringList ServiceEntries(int ProjectID)
    {
        QStringList texts;
        for (const auto v : service->State().value("projects").toArray())
            if (v.toObject().value("id").toInt() == ProjectID)
                for (const auto a : v.toObject().value("activities").toArray())
                    texts << a.toObject().value("description").toString();
        texts.sort();
        return texts;
    }

    // The entry with this text at the service.
    QJsonObject ServiceEntry(int ProjectID, const QString& Description)
    {
        for (const auto v : service->State().value("projects").toArray())
            if (v.toObject().value("id").toInt() == ProjectID)
                for (const auto a : v.toObject().value("activities").toArray())
                    if (a.toObject().value("description").toString() == Description)
                        return a.toObject();
        return {};
    }

    // How often Email has asked for a synchronisation of exactly this project.
    int RetrievesOf(const QString& Email, int ProjectID)
    {
        int n = 0;
        for (const auto& r : service->Requests()) {
            if (r.Method != "Retrieve")
                continue;
            const QJsonObject body = QJsonDocument::fromJson(r.Body).object();
            const QJsonArray projects = body.value("projects").toArray();
            if (body.value("email").toString() == Email && projects.size() == 1
                && projects[0].toObject().value("ID").toInt() == ProjectID)
                ++n;
        }
        return n;
    }
    bool RetrieveOf(const QString& Email, int ProjectID) { return RetrievesOf(Email, ProjectID) > 0; }

    // The service's time of Email's last synchronisation of a project (0 when none).
    qint64 LastContact(int ProjectID, const QString& Email)
    {
        const QJsonObject state = service->State();
        int user = 0;
        for (const auto u : state.value("users").toArray())
            if (u.toObject().value("email").toString() == Email)
                user = u.toObject().value("ID").toInt();
        for (const auto v : state.value("projects").toArray())
            if (v.toObject().value("id").toInt() == ProjectID)
                for (const auto m : v.toObject().value("members").toArray())
                    if (m.toObject().value("userID").toInt() == user)
                        return m.toObject().value("lastContact").toInteger();
        return 0;
    }

    // Waits until the clock has passed the Unix second Seconds.
    static void PassSecond(qint64 Seconds)
    {
        QDeadlineTimer tick(kDeadlineMs);
        while (DateTimeToUnixTime(Now()) <= Seconds + 1 && !tick.hasExpired())
            QThread::msleep(50);
    }

    // Starts the copy, waits until Done holds, ends it by SIGTERM and expects a clean exit.
    void Run(const TProgramCopy& Copy, const std::function<bool()>& Done, const char* Waiting)
    {
        QProcess program;
        Start(program, Copy);
        ASSERT_TRUE(program.waitForStarted(30000));
        QDeadlineTimer deadline(kDeadlineMs);
        bool done = false;
        while (program.state() == QProcess::Running && !deadline.hasExpired()) {
            if (CatchesSigterm(program.processId()) && (done = Done()))
                break;
            program.waitForReadyRead(50);
        }
        if (!done) {
            program.kill();
            program.waitForFinished(30000);
            FAIL() << "still waiting for " << Waiting << "\n" << program.readAll().toStdString();
        }
        ::kill(pid_t(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(kDeadlineMs)) << "SIGTERM did not end the program";
        const std::string output = program.readAll().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(program.exitCode(), 0) << output;
    }

    QTemporaryDir dir;
    QString caFile;
    std::unique_ptr<TCloudService> service;
};

TEST_F(CloudEndToEnd, EntriesTravelBetweenTwoAccountsThroughASharedProject)
{
    const int plan = service->AddProject("anna@example.com", "Plan");
    service->AddProjectMember(plan, "ben@example.com", 0);
    const TProgramCopy anna = MakeCopy("anna", true);
    const TProgramCopy ben = MakeCopy("ben", false);
    bool allSent = false;

    // Anna starts with a new entry; her start-up sync hands it to the service.
    WriteDataFile(anna, "anna@example.com", "Anna-pass1", {{plan, "Plan"}}, {{plan, "Drawn by Anna"}});
    Run(anna, [&] { return ServiceEntries(plan) == QStringList{"Drawn by Anna"}; }, "Anna's entry at the service");
    EXPECT_EQ(ReadDataFile(anna, allSent).value(plan), QStringList{"Drawn by Anna"});
    EXPECT_TRUE(allSent) << "the saved entry is settled with its server id";

    // Ben starts with the plan and an entry of his own while a second shared project waits for
    // him. Its "Retrieve" is sent after the start-up merge took the answer's messages.
    const int garden = service->AddProject("anna@example.com", "Garden");
    service->AddProjectMember(garden, "ben@example.com", 0);
    WriteDataFile(ben, "ben@example.com", "Ben-pass1", {{plan, "Plan"}}, {{plan, "Checked by Ben"}});
    Run(ben, [&] { return RetrieveOf("ben@example.com", garden); }, "Ben's sync of the second project");
    const QMap<int, QStringList> benSaw = ReadDataFile(ben, allSent);
    EXPECT_EQ(benSaw.value(plan), (QStringList{"Checked by Ben", "Drawn by Anna"}));
    EXPECT_TRUE(benSaw.contains(garden));
    EXPECT_TRUE(allSent);
    EXPECT_EQ(ServiceEntries(plan), (QStringList{"Checked by Ben", "Drawn by Anna"}));

    // Back the same way: Anna's next start merges Ben's entry.
    const int shed = service->AddProject("ben@example.com", "Shed");
    service->AddProjectMember(shed, "anna@example.com", 0);
    Run(anna, [&] { return RetrieveOf("anna@example.com", shed); }, "Anna's sync of the third project");
    const QMap<int, QStringList> annaSaw = ReadDataFile(anna, allSent);
    EXPECT_EQ(annaSaw.value(plan), (QStringList{"Checked by Ben", "Drawn by Anna"}));
    EXPECT_TRUE(annaSaw.contains(shed));
    EXPECT_TRUE(allSent);
}

// Anna's copy is killed after its sync handed an entry to the service and before it saved; the
// next start makes another entry. Its identifier is new: the service keeps both, and Ben gets
// both.
TEST_F(CloudEndToEnd, AKilledCopyNeverGivesAnIdentifierTwice)
{
    const int plan = service->AddProject("anna@example.com", "Plan");
    service->AddProjectMember(plan, "ben@example.com", 0);
    const TProgramCopy anna = MakeCopy("anna", true);
    const TProgramCopy ben = MakeCopy("ben", false);
    const TIdentity annasCopy{0x5A5A0001, 100, true};

    WriteDataFile(anna, "anna@example.com", "Anna-pass1", {{plan, "Plan"}}, {{plan, "Before the crash"}}, annasCopy);
    RunAndKill(anna, [&] { return ServiceEntries(plan) == QStringList{"Before the crash"}; },
               "Anna's first entry at the service");

    // The state of the killed run is lost: the file is as before, with the entry made next.
    WriteDataFile(anna, "anna@example.com", "Anna-pass1", {{plan, "Plan"}}, {{plan, "After the restart"}}, annasCopy);
    Run(anna, [&] { return ServiceEntries(plan).contains("After the restart"); }, "Anna's second entry at the service");
    EXPECT_EQ(ServiceEntries(plan), (QStringList{"After the restart", "Before the crash"}))
        << "the second entry replaced the first";
    const QList<qint64> ids = ServiceIDs(plan);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_NE(ids[0], ids[1]);
    for (const qint64 id : ids)
        EXPECT_EQ(quint64(id) >> 32, annasCopy.UserHash);

    // Ben's copy holds both of Anna's entries after his sync.
    const int garden = service->AddProject("anna@example.com", "Garden");
    service->AddProjectMember(garden, "ben@example.com", 0);
    WriteDataFile(ben, "ben@example.com", "Ben-pass1", {{plan, "Plan"}}, {});
    Run(ben, [&] { return RetrieveOf("ben@example.com", garden); }, "Ben's sync of the second project");
    bool allSent = false;
    EXPECT_EQ(ReadDataFile(ben, allSent).value(plan), (QStringList{"After the restart", "Before the crash"}));
}

// Anna's entries were made and her copy was killed before its sync could send them. The next
// start sends them before the account's name has come back from the service: they carry it all
// the same, at the service and in Ben's copy.
TEST_F(CloudEndToEnd, EntriesOfAKilledCopyKeepTheirAuthor)
{
    const int plan = service->AddProject("anna@example.com", "Plan");
    service->AddProjectMember(plan, "ben@example.com", 2);
    const TProgramCopy anna = MakeCopy("anna", true);
    const TProgramCopy ben = MakeCopy("ben", false);
    const QStringList made{"Drawing", "Estimate", "Site visit"};
    WriteDataFile(anna, "anna@example.com", "Anna-pass1", {{plan, "Plan"}},
                  {{plan, made[0]}, {plan, made[1]}, {plan, made[2]}});

    // Killed while its first request waits at the service, unanswered.
    service->CloseGate();
    RunAndKill(anna, [&] { return !service->Requests().isEmpty(); }, "Anna's first request");
    service->OpenGate();

    Run(anna, [&] { return ServiceEntries(plan) == made; }, "Anna's entries at the service");
    const QMap<QString, QString> atService = ServiceAuthors(plan);
    for (const QString& text : made)
        EXPECT_EQ(atService.value(text), QString("Anna")) << text.toStdString();
    const QMap<QString, QString> inAnnas = FileAuthors(anna, plan);
    for (const QString& text : made)
        EXPECT_EQ(inAnnas.value(text), QString("Anna")) << text.toStdString();

    // Ben's copy shows them as Anna's.
    const int garden = service->AddProject("anna@example.com", "Garden");
    service->AddProjectMember(garden, "ben@example.com", 2);
    WriteDataFile(ben, "ben@example.com", "Ben-pass1", {{plan, "Plan"}}, {});
    Run(ben, [&] { return RetrieveOf("ben@example.com", garden); }, "Ben's sync of the second project");
    const QMap<QString, QString> inBens = FileAuthors(ben, plan);
    EXPECT_EQ(inBens.keys(), made);
    for (const QString& text : made)
        EXPECT_EQ(inBens.value(text), QString("Anna")) << text.toStdString();
}

// A moment at which "Make cloud" is killed.
struct TMakeCloudMoment
{
    const char* Name;
    const char* Method;  // the answer held while the copy is killed; empty: killed once done
    bool AfterHandling;
};

void PrintTo(const TMakeCloudMoment& Moment, std::ostream* Out)
{
    *Out << Moment.Name;
}

const TMakeCloudMoment kMakeCloudMoments[] = {
    // A request held before it is handled is handled once the copy is dead.
    {"the request adding the project waits at the service", "addProject", false},
    {"the project is added, its answer not yet back", "addProject", true},
    {"the first synchronisation waits at the service", "Retrieve", false},
    {"the entries are at the service, the answer not yet back", "Retrieve", true},
    {"the answer is stored", "", false},
};

// One test per moment: each starts two sanitized copies, and together they took longer than
// a test may on a busy machine.
class CloudEndToEndMakeCloud : public CloudEndToEnd, public ::testing::WithParamInterface<TMakeCloudMoment>
{
};

// "Make cloud" of a local project killed at each of its steps, then a start as after a crash: the
// start carries the step on, the service holds the project once and each entry once, and the data
// file links the project with every entry settled.
TEST_P(CloudEndToEndMakeCloud, KilledAtAnyStepReachesTheServiceOnce)
{
    constexpr int kEntries = 60;
    const TMakeCloudMoment& moment = GetParam();
    const QString method = QString::fromLatin1(moment.Method);
    const QString root = dir.filePath(QStringLiteral("make"));
    const QString data = root + "/Data";
    const QString name = QStringLiteral("Big");
    ASSERT_TRUE(QDir().mkpath(data));
    WriteLocalProject(data, name, kEntries);
    const QStringList args{root, data, service->URL(), caFile, name};

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(ZENTAVO_SAVE_CHILD, QStringList{"makecloud"} + args);
    ASSERT_TRUE(child.waitForStarted(30000));
    QByteArray output;
    QDeadlineTimer deadline(kDeadlineMs);
    const auto waitFor = [&](const std::function<bool()>& Done) {
        while (child.state() == QProcess::Running && !deadline.hasExpired() && !Done()) {
            child.waitForReadyRead(50);
            output += child.readAll();
        }
        return Done();
    };
    ASSERT_TRUE(waitFor([&] { return output.contains("READY\n"); })) << output.toStdString();
    if (!method.isEmpty())
        service->HoldAnswersOf(method, moment.AfterHandling);
    ASSERT_TRUE(WriteText(root + "/go", "go"));
    const bool reached = waitFor([&] {
        return method.isEmpty() ? output.contains("DONE\n") : service->HeldAnswers() > 0;
    });
    child.kill();
    child.waitForFinished(30000);
    service->OpenGate();
    ASSERT_TRUE(reached) << output.toStdString();

    QProcess resume;
    resume.setProcessChannelMode(QProcess::MergedChannels);
    resume.start(ZENTAVO_SAVE_CHILD, QStringList{"resume"} + args);
    ASSERT_TRUE(resume.waitForFinished(kDeadlineMs));
    const QString said = QString::fromUtf8(resume.readAll());
    const QRegularExpressionMatch settled = QRegularExpression("SETTLED (\\d+) (\\d+)").match(said);
    ASSERT_TRUE(settled.hasMatch()) << said.toStdString();
    const int id = settled.captured(1).toInt();
    EXPECT_EQ(settled.captured(2).toInt(), kEntries);

    // At the service: one project of that name, the linked one, holding each entry once.
    QList<int> named;
    for (const auto v : service->State().value("projects").toArray())
        if (v.toObject().value("Name").toString() == name)
            named << v.toObject().value("id").toInt();
    EXPECT_EQ(named, QList<int>{id});
    const QList<qint64> uids = ServiceIDs(id);
    EXPECT_EQ(uids.size(), kEntries);
    EXPECT_EQ(QSet<qint64>(uids.begin(), uids.end()).size(), kEntries);

    // On disk: linked to it, every entry once and settled.
    TProgramCopy copy;
    copy.Folder = root;
    bool allSent = false;
    const QMap<int, QStringList> entries = ReadDataFile(copy, allSent);
    EXPECT_EQ(entries.keys(), QList<int>{id});
    const QStringList texts = entries.value(id);
    EXPECT_EQ(texts.size(), kEntries);
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), kEntries);
    EXPECT_TRUE(allSent);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, CloudEndToEndMakeCloud, ::testing::ValuesIn(kMakeCloudMoments));

}  // namespace

namespace {

// Ben is removed from the plan while his timer runs there. His next start learns it: the timer
// stops at that moment and the plan stays with the entry, as work the service never received.
// The service ends the entry where Ben last synchronised it, and Anna's copy holds it so: its
// end no longer follows the clock.
TEST_F(CloudEndToEnd, ARemovedMembersRunningTimerIsKeptHereAndEndsForTheLead)
{
    const int plan = service->AddProject("anna@example.com", "Plan");
    service->AddProjectMember(plan, "ben@example.com", coReadWrite);
    const TProgramCopy anna = MakeCopy("anna", true);
    const TProgramCopy ben = MakeCopy("ben", false);

    WriteDataFile(ben, "ben@example.com", "Ben-pass1", {{plan, "Plan"}}, {}, {}, TEntry{plan, "Timed by Ben"});
    Run(ben, [&] { return ServiceEntry(plan, "Timed by Ben").value("active").toBool(); },
        "Ben's running entry at the service");
    // Known to run until Ben's last synchronisation (his close sent it too).
    const qint64 synced = std::max(ServiceEntry(plan, "Timed by Ben").value("endtime").toInteger(),
                                   LastContact(plan, "ben@example.com"));
    ASSERT_GT(synced, 0);

    service->RemoveProjectMember(plan, "ben@example.com");
    EXPECT_FALSE(ServiceEntry(plan, "Timed by Ben").value("active").toBool());
    EXPECT_EQ(ServiceEntry(plan, "Timed by Ben").value("endtime").toInteger(), synced);
    // Added after the removal, so its notice is handled after the removal's.
    const int shed = service->AddProject("anna@example.com", "Shed");
    service->AddProjectMember(shed, "ben@example.com", coReadWrite);
    // The stop must lie after the last synchronisation: the clock moves on first.
    PassSecond(synced);
    const TDateTime started = Now();
    Run(ben, [&] { return RetrieveOf("ben@example.com", shed); }, "Ben's sync of the project added after the removal");
    const TDateTime ended = Now();
    LoadDataFile(ben);
    TZentavoProject* p = GetZentavo()->Projects()->GetByID(plan);
    ASSERT_NE(p, nullptr) << "the plan stays while it holds Ben's time";
    ASSERT_EQ(p->Activities()->Count(), 1);
    TZentavoActivity* a = p->Activities()->Items(0);
    EXPECT_EQ(a->Description(), "Timed by Ben");
    EXPECT_EQ(GetZentavo()->ActiveActivity(), nullptr) << "stopped";
    EXPECT_TRUE(a->ToBeSent()) << "kept as unsent work (the close-save offered it, the service refused it)";
    EXPECT_GE(a->EndTime(), started - 1.0 / 86400);
    EXPECT_LE(a->EndTime(), ended);
    EXPECT_GT(DateTimeToUnixTime(a->EndTime()), synced) << "the time since the last synchronisation is kept";
    EXPECT_EQ(p->CloudOptions(), coNoAccess);
    FreeZentavo();
    EXPECT_EQ(ServiceEntry(plan, "Timed by Ben").value("endtime").toInteger(), synced);

    // Anna's start merges Ben's entry, ended; her copy saves its end, not the time of the save.
    WriteDataFile(anna, "anna@example.com", "Anna-pass1", {{plan, "Plan"}}, {});
    const int desk = service->AddProject("ben@example.com", "Desk");
    service->AddProjectMember(desk, "anna@example.com", coReadWrite);
    Run(anna, [&] { return RetrieveOf("anna@example.com", desk); }, "Anna's sync of the project added last");
    LoadDataFile(anna);
    p = GetZentavo()->Projects()->GetByID(plan);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Activities()->Count(), 1);
    EXPECT_EQ(DateTimeToUnixTime(p->Activities()->Items(0)->EndTime()), synced);
    FreeZentavo();
}

// Ben is removed while his timer runs, and his copy is killed right after the sync that learns
// it, at the next request. The stop and the removal's notice were on disk before anything followed
// that sync: the next start neither runs the timer again nor moves its stop, and tells the notice.
TEST_F(CloudEndToEnd, AKillRightAfterTheSyncThatLearnsARemovalKeepsTheStopAndTheNotice)
{
    const int plan = service->AddProject("anna@example.com", "Plan");
    service->AddProjectMember(plan, "ben@example.com", coReadWrite);
    const TProgramCopy ben = MakeCopy("ben", false);
    WriteDataFile(ben, "ben@example.com", "Ben-pass1", {{plan, "Plan"}}, {}, {}, TEntry{plan, "Timed by Ben"});
    Run(ben, [&] { return ServiceEntry(plan, "Timed by Ben").value("active").toBool(); },
        "Ben's running entry at the service");
    const qint64 synced = ServiceEntry(plan, "Timed by Ben").value("endtime").toInteger();

    service->RemoveProjectMember(plan, "ben@example.com");
    // Its notice comes after the removal's, and its handling sends the next request.
    const int shed = service->AddProject("anna@example.com", "Shed");
    service->AddProjectMember(shed, "ben@example.com", coReadWrite);
    PassSecond(std::max(synced, LastContact(plan, "ben@example.com")));
    const TDateTime started = Now();
    RunAndKill(ben, [&] { return RetrieveOf("ben@example.com", shed); }, "Ben's sync of the project added after the removal");
    const TDateTime killed = Now();

    LoadDataFile(ben);
    TZentavo* root = GetZentavo();
    TZentavoProject* p = root->Projects()->GetByID(plan);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Activities()->Count(), 1);
    EXPECT_EQ(root->ActiveActivity(), nullptr) << "the stop was saved";
    const TDateTime stop = p->Activities()->Items(0)->EndTime();
    EXPECT_GE(stop, started - 1.0 / 86400);
    EXPECT_LE(stop, killed);
    EXPECT_DOUBLE_EQ(p->StoppedOnAccessLoss(), stop);
    bool notice = false;
    for (const TZentavoMessage* m : *root->CloudMessages())
        notice = notice || (m->Kind == 3 && m->ID == plan);
    EXPECT_TRUE(notice) << "the removal's notice waits in the file";
    FreeZentavo();

    // The next start handles the notices again (the added project is synchronised once more).
    Run(ben, [&] { return RetrievesOf("ben@example.com", shed) >= 2; }, "the notices after the restart");
    LoadDataFile(ben);
    root = GetZentavo();
    p = root->Projects()->GetByID(plan);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Activities()->Count(), 1);
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_DOUBLE_EQ(p->Activities()->Items(0)->EndTime(), stop) << "the stop stays where the sync put it";
    EXPECT_DOUBLE_EQ(p->StoppedOnAccessLoss(), stop);
    EXPECT_EQ(root->CloudMessages()->Count(), 0) << "shown";
    EXPECT_NE(root->Projects()->GetByID(shed), nullptr);
    FreeZentavo();
}

}  // namespace
