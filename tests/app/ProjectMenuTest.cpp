/*
 * Drives the project menu frame end to end against an in-process cloud test service. Each test
 * signs in as one of four service users, opens the frame on a local project and calls its click
 * handlers. MenuDialogs replaces the program's dialogs with scripted answers and records every
 * question, message and input caption, so tests compare the exact texts shown. The fixture links a
 * local "Shared" project to a service project whose owner has a moderator and a reader, and
 * helpers read back listed entries, service members and request counts. The "Make cloud" tests
 * compare entries kept here, after a data file round trip and on the service as sorted text lines.
 */
#include "../cloud/CloudTestService.h"

#include "app/projects/CloudLink.h"
#include "app/projects/ProjectMenu.h"
#include "app/projects/ProjectMenuRules.h"
#include "cloud/sync/ZentavoCloud.h"
#include "controls/paint/IconsUnit.h"
#include "grid/GridDialogs.h"
#include "model/CloudSettings.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "storage/TreeFiler.h"
#include "tests/common/LoopbackListener.h"
#include "tests/common/TestHttpsServer.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include <functional>

namespace {

const QString kOwner = QStringLiteral("owner@example.com");
const QString kModerator = QStringLiteral("mod@example.com");
const QString kReader = QStringLiteral("reader@example.com");
const QString kOutsider = QStringLiteral("out@example.com");
const QString kPassword = QStringLiteral("secret-pass");

class MenuDialogs : public TGridDialogs
{
public:
    TAnswer AskYesNo(QWidget*, const QString& Text, TAnswer) override
    {
        questions << Text;
        return answers.isEmpty() ? gaNo : answers.takeFirst();
    }
    TAnswer AskOkCancel(QWidget*, const QString& Text) override
    {
        questions << Text;
        return answers.isEmpty() ? gaCancel : answers.takeFirst();
    }
    void ShowMessage(QWidget*, const QString& Text) override { messages << Text; }
    bool InputQuery(QWidget*, const QString& Caption, const QString&, QString& Value) override
    {
        captions << Caption;
        if (inputs.isEmpty())
            return false;
        Value = inputs.takeFirst();
        return true;
    }
    // A step gets the real dialog and may fill its widgets before returning the result code.
    int Execute(QDialog& Dialog) override
    {
        if (steps.isEmpty())
            return QDialog::Rejected;
        return steps.takeFirst()(Dialog);
    }

    QList<TAnswer> answers;
    QStringList inputs;
    QList<std::function<int(QDialog&)>> steps;
    QStringList questions;
    QStringList messages;
    QStringList captions;
};

class ProjectMenuTest : public CloudServiceTest
{
protected:
    // The cloud URL, authentication, version and data folder are set before the cloud link is
    // installed. The model singleton is freed and cleared so each test starts without projects.
    void SetUp() override
    {
        CloudServiceTest::SetUp();
        SetCloudURL(service->URL());
        SetCloudAuthOverride(QString(), QString());
        SetCloudVersion(QStringLiteral("2.0.0"));
        SetCloudDataFolder(dir.path());
        InstallCloudLink();
        // The program's icon library, built beside the tests.
        SetIconListLibraryFileName(QCoreApplication::applicationDirPath() + QStringLiteral("/Zentavo.icl"));
        // A library an earlier test loaded from the default name is dropped, so this one is read.
        FreeIconListLibrary();
        FreeZentavo();
        root = GetZentavo();
        root->Projects()->Clear();
        service->AddUser(kOwner, kPassword, 1, 0, QStringLiteral("Olga"));
        service->AddUser(kModerator, kPassword, 1, 0, QStringLiteral("Mo"));
        service->AddUser(kReader, kPassword, 1, 0, QStringLiteral("Rita"));
        service->AddUser(kOutsider, kPassword, 1, 0, QStringLiteral("Otto"));
        shared = service->AddProject(kOwner, QStringLiteral("Shared"));
        // The moderator gets right 10 and the reader right 3. The owner then marks the moderator
        // as invoicer through the client itself, which the caption checks expect to see.
        service->AddProjectMember(shared, kModerator, 10);
        service->AddProjectMember(shared, kReader, 3);
        SignIn(kOwner);
        {
            TZentavoCloud cloud;
            ASSERT_EQ(cloud.EditProjectUser(shared, kModerator, 10, QStringLiteral("Invoicer=1"), false), 0);
        }
        // The local project is linked to the service project only by carrying its id.
        project = root->Projects()->Add();
        project->SetName(QStringLiteral("Shared"));
        project->SetdbID(shared);
        // The previous dialogs are kept so TearDown can put them back.
        previous = SetGridDialogs(&dialogs);
    }
    void TearDown() override
    {
        // The frame goes first, while the model its project pointer refers to still exists. The
        // icon library name is cleared so later tests load their own.
        menu.reset();
        SetGridDialogs(previous);
        CloudServiceTest::TearDown();
        FreeZentavo();
        ClearCloudAccount();
        SetCloudDataFolder(QString());
        FreeIconListLibrary();
        SetIconListLibraryFileName(QString());
    }

    // Validate must return 0 for the sign-in to count. Tests call this again to switch the
    // signed-in right before reopening the frame.
    void SignIn(const QString& Email)
    {
        root->SetCloudEmail(Email);
        root->SetCloudPassword(kPassword);
        root->SetCloudConnectionMode(cmConnected);
        ASSERT_EQ(TZentavoCloud::Validate(Email, kPassword), 0);
    }

    // Each call replaces the frame. Update requests are collected as kinds so tests can check
    // which refresh the frame asked for.
    TProjectMenuFrame* Open(TZentavoProject* Project)
    {
        menu = std::make_unique<TProjectMenuFrame>();
        menu->fProject = Project;
        menu->fOnRequireUpdate = [this](QObject*, int Kind) { kinds << Kind; };
        menu->Fill();
        return menu.get();
    }

    QStringList Entries() const
    {
        QStringList list;
        for (int i = 0; i < menu->JvImageListBox1->count(); ++i)
            list << menu->JvImageListBox1->item(i)->text();
        return list;
    }

    // Every row whose text contains the address is selected in turn, so the last match wins.
    void Select(const QString& Email)
    {
        for (int i = 0; i < menu->JvImageListBox1->count(); ++i)
            if (menu->JvImageListBox1->item(i)->text().contains(Email))
                menu->JvImageListBox1->setCurrentRow(i);
    }

    // Members are read from the service, not from the frame, as "email/right" strings sorted for a
    // stable comparison.
    QStringList ServiceMembers()
    {
        TZentavoProjectUserList users;
        TZentavoCloud cloud;
        EXPECT_EQ(cloud.ListProjectUser(shared, users), 0);
        QStringList list;
        for (const TZentavoProjectUser* u : users)
            list << u->Email() + QLatin1Char('/') + QString::number(u->Options());
        list.sort();
        return list;
    }

    // Counts recorded service requests by method name, for example how many "Retrieve" or
    // "addProjectUser" calls a click caused.
    int Count(const QString& Method)
    {
        int n = 0;
        for (const auto& r : service->Requests())
            n += r.Method == Method;
        return n;
    }

    TZentavo* root = nullptr;
    TZentavoProject* project = nullptr;
    int shared = 0;
    MenuDialogs dialogs;
    TGridDialogs* previous = nullptr;
    std::unique_ptr<TProjectMenuFrame> menu;
    QList<int> kinds;
};

}  // namespace

TEST_F(ProjectMenuTest, FillFollowsTheSignedInRight)
{
    struct Case
    {
        QString Email;
        int Option;
        bool Manage, DeleteProject, AddTag, MayEditReader;
    };
    // The owner may do everything, a moderator everything but delete the project, and a reader
    // nothing. All three see the same three entries.
    const Case cases[] = {
        {kOwner, 1, true, true, true, true},
        {kModerator, 10, true, false, true, true},
        {kReader, 3, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Email.toStdString());
        SignIn(c.Email);
        Open(project);
        EXPECT_EQ(menu->fProjectOption, c.Option);
        EXPECT_FALSE(menu->pnCloudOptions->isHidden());
        EXPECT_TRUE(menu->btnMakeCloudProject->isHidden());
        EXPECT_TRUE(menu->lbError->isHidden());
        EXPECT_EQ(Entries(), (QStringList{"Olga (owner@example.com) - (Owner)",
                                          "Mo (mod@example.com) - (Moderator) - Invoicer",
                                          "Rita (reader@example.com) - (Read only)"}));
        EXPECT_FALSE(menu->JvImageListBox1->item(0)->icon().isNull());
        EXPECT_EQ(menu->btnAddUser->isEnabled(), c.Manage);
        EXPECT_EQ(menu->cbPriceOption->isEnabled(), c.Manage);
        EXPECT_EQ(menu->btnEditTasks->isEnabled(), c.Manage);
        EXPECT_EQ(menu->btnEditIcon->isEnabled(), c.Manage);
        EXPECT_EQ(menu->btnDeleteProject->isEnabled(), c.DeleteProject);
        EXPECT_EQ(menu->Addnewtag1->isEnabled(), c.AddTag);
        EXPECT_FALSE(menu->btnEditUser->isEnabled());
        // The owner's entry stays locked; others only for an owner or a moderator.
        Select(kOwner);
        EXPECT_FALSE(menu->btnEditUser->isEnabled());
        EXPECT_FALSE(menu->btnDeleteUser->isEnabled());
        Select(kReader);
        EXPECT_EQ(menu->btnEditUser->isEnabled(), c.MayEditReader);
        EXPECT_EQ(menu->btnDeleteUser->isEnabled(), c.MayEditReader);
    }
}

TEST_F(ProjectMenuTest, RefusedListingShowsTheErrorAndKeepsMembersLocked)
{
    // The outsider is no member, so the listing is refused and the error label shows the service's
    // text instead of entries.
    SignIn(kOutsider);
    Open(project);
    EXPECT_FALSE(menu->lbError->isHidden());
    EXPECT_EQ(menu->lbError->text(), "Access Denied");
    EXPECT_EQ(menu->JvImageListBox1->count(), 0);
    for (QPushButton* b : {menu->btnAddUser, menu->btnEditUser, menu->btnDeleteUser, menu->btnDeleteProject})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_FALSE(menu->cbPriceOption->isEnabled());
}

TEST_F(ProjectMenuTest, AddingStopsAtTheFirstFailure)
{
    Open(project);
    QString settingsSeen;
    // The dialog hook gets the project's name and id and returns the addresses separated by ';',
    // the settings text and the right.
    menu->OnAddUserDialog = [&](const QString& Name, int ID, QString& Email, QString& Settings, int& Level) {
        EXPECT_EQ(Name, "Shared");
        EXPECT_EQ(ID, shared);
        // The first address is unknown to the service. Its failure is reported and the outsider
        // after it is never sent, as the single addProjectUser request shows.
        Email = QStringLiteral("nobody@example.com;") + kOutsider;
        Settings = QStringLiteral("PriceOption=1;PriceUsage=0;Invoicer=0");
        Level = 2;
        return true;
    };
    menu->btnAddUserClick();
    EXPECT_EQ(dialogs.messages, QStringList{TZentavoCloud::CodeStr(-103)});
    EXPECT_EQ(Count("addProjectUser"), 1);
    EXPECT_FALSE(ServiceMembers().join(' ').contains(kOutsider));

    dialogs.messages.clear();
    menu->OnAddUserDialog = [&](const QString&, int, QString& Email, QString& Settings, int& Level) {
        // A trailing ';' leaves an empty part that raises no message. After adding, the frame
        // fills again and lists the new member.
        Email = kOutsider + QStringLiteral(";");
        Settings = QStringLiteral("PriceOption=1;PriceUsage=0;Invoicer=0");
        Level = 2;
        return true;
    };
    menu->btnAddUserClick();
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(ServiceMembers().contains(kOutsider + "/2"));
    EXPECT_TRUE(Entries().contains("Otto (out@example.com) - (Read and write)"));  // filled again
}

TEST_F(ProjectMenuTest, EditAndDeleteMembers)
{
    Open(project);
    menu->btnEditUserClick();
    // Without a selection the edit handler only shows a message.
    EXPECT_EQ(dialogs.messages, QStringList{"Please select a user first."});

    Select(kReader);
    // The edit hook starts from the member's address and current right (3) and returns the new
    // right and settings.
    menu->OnEditUserDialog = [&](const QString&, int, const QString& Email, QString& Settings, int& Level) {
        EXPECT_EQ(Email, kReader);
        EXPECT_EQ(Level, 3);
        Level = 2;
        Settings = QStringLiteral("PriceOption=0;PriceUsage=0;Invoicer=1");
        return true;
    };
    menu->btnEditUserClick();
    EXPECT_TRUE(Entries().contains("Rita (reader@example.com) - (Read and write) - Invoicer"));

    Select(kReader);
    // Cancel on the confirmation leaves the member on the service with the right just edited.
    dialogs.answers << TGridDialogs::gaCancel;
    menu->btnDeleteUserClick();
    EXPECT_EQ(dialogs.questions.last(),
              "Are you sure to remove user \"Rita\" (reader@example.com) from this project?");
    EXPECT_TRUE(ServiceMembers().contains(kReader + "/2"));
    Select(kReader);
    // Yes removes the member from the service, and the refilled list shows the two left.
    dialogs.answers << TGridDialogs::gaYes;
    menu->btnDeleteUserClick();
    EXPECT_FALSE(ServiceMembers().join(' ').contains(kReader));
    EXPECT_EQ(Entries().size(), 2);
}

TEST_F(ProjectMenuTest, MakeCloudAsksForAFreeName)
{
    TZentavoProject* local = root->Projects()->Add();
    // The local name matches the cloud's "Shared" only in another letter case, which is enough to
    // count as taken.
    local->SetName(QStringLiteral("shared"));  // the cloud's "Shared" in other case
    TZentavoProject* taken = root->Projects()->Add();
    taken->SetName(QStringLiteral("Taken"));
    Open(local);
    EXPECT_TRUE(menu->pnCloudOptions->isHidden());
    EXPECT_FALSE(menu->btnMakeCloudProject->isHidden());

    // Cancel of the name question ends it.
    dialogs.answers << TGridDialogs::gaYes;
    // No input is queued, so the name question is cancelled and the project stays local under its
    // name.
    menu->btnMakeCloudProjectClick();
    EXPECT_EQ(dialogs.questions.last(), "Are you sure to add project \"shared\" to the cloud?");
    EXPECT_EQ(dialogs.captions, QStringList{"Cloud project with name \"shared\" already exists"});
    EXPECT_EQ(local->dbID(), 0);
    EXPECT_EQ(local->Name(), "shared");

    // "taken" is another local project's name: asked again. The service refuses the project:
    // reported; the project keeps the name the user typed.
    dialogs.captions.clear();
    dialogs.answers << TGridDialogs::gaYes;
    // "taken" matches the local "Taken" project and is asked about again under its own caption.
    // "Fresh" is free, and then the canned -105 refuses the add.
    dialogs.inputs << "taken" << "Fresh";
    service->SetCannedAnswer(QStringLiteral("addProject"), QByteArray("-105"));
    menu->btnMakeCloudProjectClick();
    EXPECT_EQ(dialogs.captions, (QStringList{"Cloud project with name \"shared\" already exists",
                                             "Cloud project with name \"taken\" already exists"}));
    EXPECT_EQ(dialogs.messages.last(), "Error adding project to cloud\nAccess Denied");
    EXPECT_EQ(local->dbID(), 0);
    EXPECT_EQ(local->Name(), "Fresh");
    // No update is requested when the add fails.
    EXPECT_TRUE(kinds.isEmpty());
    service->ClearCannedAnswers();

    // Accepted: the server's id, a full synchronisation, update kind 1.
    dialogs.captions.clear();
    dialogs.answers << TGridDialogs::gaYes;
    // "Fresh" is free now, so no name question is asked. The new id differs from Shared's, update
    // kind 1 is requested and at least one Retrieve follows.
    menu->btnMakeCloudProjectClick();
    EXPECT_TRUE(dialogs.captions.isEmpty());
    EXPECT_GT(local->dbID(), 0);
    EXPECT_NE(local->dbID(), shared);
    EXPECT_EQ(kinds, QList<int>{1});
    EXPECT_EQ(dialogs.messages.last(), "Project \"Fresh\" added sucessfully to the cloud ");
    EXPECT_GE(Count("Retrieve"), 1);
    QStringList names;
    QList<int> ids;
    TZentavoCloud cloud;
    ASSERT_EQ(cloud.ListProjectNames(names, ids), 0);
    EXPECT_TRUE(names.contains("Fresh"));
}

// "Make cloud" that cannot reach the service, or loses its answer, says why in the transport's
// words; a lost answer says the project is linked later, and the next answered attempt links it
// to the project the service added, once.
TEST_F(ProjectMenuTest, MakeCloudFailuresSayWhyAndWhatComesNext)
{
    TZentavoProject* local = root->Projects()->Add();
    local->SetName(QStringLiteral("Abroad"));
    // A port nobody listens at any more: connections are refused.
    int closedPort = 0;
    {
        // The listener is destroyed at the end of the block, leaving its port refusing
        // connections.
        TLoopbackListener once;
        closedPort = once.Port();
    }
    TTestHttpsServer cutting(Certificates());
    // The second server registers a cut on /api with 4096 filler bytes, giving the connection-lost
    // case; it is stopped after both cases.
    cutting.AddCut(QStringLiteral("/api"), QByteArray(4096, 'x'));
    cutting.Start();
    const struct {
        const char* name;
        QString url;
        const char* message;
    } cases[] = {
        {"service down", QStringLiteral("https://127.0.0.1:%1/api").arg(closedPort),
         "Getting project list failed...\nNo network connection or server not available"},
        {"connection lost", cutting.URL(QStringLiteral("/api")),
         "Getting project list failed...\nThe connection to the cloud service was lost during the transfer, please "
         "try again"},
    };
    // Both failures happen while listing project names, before any add, so the project is neither
    // linked nor left with a pending name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetCloudURL(c.url);
        Open(local);
        dialogs.answers << TGridDialogs::gaYes;
        menu->btnMakeCloudProjectClick();
        EXPECT_EQ(dialogs.messages.last().toStdString(), c.message);
        EXPECT_EQ(local->dbID(), 0);
        EXPECT_EQ(local->PendingCloudName(), "");
    }
    cutting.Stop();
    SetCloudURL(service->URL());

    // The service adds the project; its answer never comes back.
    SetRestTimeouts(30, 1);
    service->HoldAnswersOf(QStringLiteral("addProject"), true);
    Open(local);
    dialogs.answers << TGridDialogs::gaYes;
    menu->btnMakeCloudProjectClick();
    service->OpenGate();
    SetRestTimeouts(30, 60);
    EXPECT_EQ(dialogs.messages.last().toStdString(),
              "Error adding project to cloud\nThe cloud service did not answer in time, please try again later\nThe "
              "project will be linked to the cloud when the service answers.");
    EXPECT_EQ(local->dbID(), 0);
    // The name asked for is kept as pending, so ContinuePending can find the project the service
    // did add and link it instead of adding a second one.
    EXPECT_EQ(local->PendingCloudName(), "Abroad");
    EXPECT_EQ(CloudLink::ContinuePending(*root), QStringList{"Abroad"});
    QStringList names;
    QList<int> ids;
    TZentavoCloud cloud;
    ASSERT_EQ(cloud.ListProjectNames(names, ids), 0);
    // A single "Abroad" on the service shows the project was linked rather than added again.
    ASSERT_EQ(names.count("Abroad"), 1);
    EXPECT_EQ(local->dbID(), ids.at(names.indexOf("Abroad")));
}

namespace {

// One line per entry: what it records, in a fixed order.
QStringList EntryLines(const TZentavoProject& Project)
{
    // Times are turned from days to whole seconds, and price and amount are fixed to two decimals,
    // so lines compare exactly. Sorting removes any dependence on entry order.
    QStringList lines;
    for (const TZentavoActivity* a : *Project.Activities())
        lines << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(a->Description())
                     .arg(qRound64(a->StartTime() * 86400))
                     .arg(qRound64(a->StoredEndTime() * 86400))
                     .arg(a->Price(), 0, 'f', 2)
                     .arg(a->Euro(), 0, 'f', 2);
    lines.sort();
    return lines;
}

QStringList ServiceEntryLines(TCloudService& Service, int ProjectID)
{
    QStringList lines;
    // Reads the service's raw state and skips deleted entries. Times pass through the same day
    // conversion as EntryLines, so both sides round alike.
    for (const auto v : Service.State().value(QStringLiteral("projects")).toArray()) {
        const QJsonObject p = v.toObject();
        if (p.value(QStringLiteral("id")).toInt() != ProjectID)
            continue;
        for (const auto e : p.value(QStringLiteral("activities")).toArray()) {
            const QJsonObject a = e.toObject();
            if (a.value(QStringLiteral("deleted")).toBool())
                continue;
            const qint64 start = a.value(QStringLiteral("starttime")).toInteger();
            const qint64 end = a.value(QStringLiteral("endtime")).toInteger();
            const double price = a.value(QStringLiteral("price")).toDouble();
            // The amount is recomputed as hours times price, so 3600 seconds at price 50 gives
            // 50.00, to compare with the local Euro value.
            lines << QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(a.value(QStringLiteral("description")).toString())
                         .arg(qRound64(UnixTimeToDateTime(start) * 86400))
                         .arg(qRound64(UnixTimeToDateTime(end) * 86400))
                         .arg(price, 0, 'f', 2)
                         .arg(double(end - start) / 3600 * price, 0, 'f', 2);
        }
    }
    lines.sort();
    return lines;
}

// The model written to a data file and read back, as after a restart.
void ThroughDataFile(TZentavo* Root)
{
    // Writes the whole model to XML in memory and reads it back into the same root; tests look
    // projects up by name again afterwards.
    TTreeFilerNode saved;
    Root->WriteToFiler(&saved);
    QByteArray bytes;
    QBuffer out(&bytes);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(saved.SaveToXML(out));
    out.close();
    TTreeFilerNode read;
    QBuffer in(&bytes);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    ASSERT_TRUE(read.LoadFromXML(in));
    Root->ReadFromFiler(&read);
}

}  // namespace

// "Make cloud" keeps every entry of a local project and brings it to the service, whatever the
// entries' sync state: as a data file gives them, and after "Make offline".
TEST_F(ProjectMenuTest, MakeCloudKeepsEveryEntryHereInTheDataFileAndOnTheService)
{
    TZentavoProject* local = root->Projects()->Add();
    local->SetName(QStringLiteral("Year"));
    // 250 entries 125280 seconds (34.8 hours) apart span about 362 days. Durations run from 30 to
    // 200 minutes, and prices cycle 45, 50, 55, 60.
    for (int i = 0; i < 250; ++i) {
        TZentavoActivity* a = local->Activities()->Add(true);
        // Whole seconds, as the service keeps them; a year from 1 January 2026, 09:00.
        const qint64 start = 1767258000 + qint64(i) * 125280;
        a->SetStartTime(UnixTimeToDateTime(start));
        a->SetEndTime(UnixTimeToDateTime(start + (30 + 17 * (i % 11)) * 60));
        a->SetDescription(QStringLiteral("Entry %1").arg(i));
        a->SetPrice(45 + 5 * (i % 4));
    }
    ThroughDataFile(root);
    local = root->Projects()->GetByName(QStringLiteral("Year"));
    ASSERT_TRUE(local);
    // After the round trip no entry is marked modified or has a server id, so nothing flags them
    // for sending; the test checks that Make cloud sends them all anyway.
    for (const TZentavoActivity* a : *local->Activities()) {
        ASSERT_EQ(a->Modified(), msUnchanged);
        ASSERT_EQ(a->dbID(), 0);
    }
    const QStringList entries = EntryLines(*local);
    ASSERT_EQ(entries.size(), 250);

    // The second pass repeats Make cloud on the project that Make offline turned local again at
    // the end of the first.
    for (const char* step : {"from the data file", "after Make offline"}) {
        SCOPED_TRACE(step);
        Open(local);
        dialogs.answers << TGridDialogs::gaYes;
        menu->btnMakeCloudProjectClick();
        // Make offline may have renamed the project, so the name is read after each click and used
        // to find the project after the next round trip.
        const QString name = local->Name();
        EXPECT_EQ(dialogs.messages.last(), Format("Project \"%s\" added sucessfully to the cloud ", {name}));
        ASSERT_GT(local->dbID(), 0);
        EXPECT_EQ(EntryLines(*local), entries);
        for (const TZentavoActivity* a : *local->Activities()) {
            EXPECT_GT(a->dbID(), 0);
            EXPECT_FALSE(a->ToBeSent());
        }
        EXPECT_EQ(ServiceEntryLines(*service, local->dbID()), entries);
        // A second round trip checks that the linked project's entries survive the data file.
        ThroughDataFile(root);
        local = root->Projects()->GetByName(name);
        ASSERT_TRUE(local);
        EXPECT_EQ(EntryLines(*local), entries);

        // The cloud copy becomes local again: its entries lose their server ids.
        Open(local);
        // Make offline clears the project's id while all 250 entries stay.
        menu->btnMakeOfflineClick();
        ASSERT_EQ(local->dbID(), 0);
        EXPECT_EQ(EntryLines(*local), entries);
    }
}

// An entry before 1970, which the service cannot hold, stays here as it is; the rest goes, and
// the message says which stays and why.
TEST_F(ProjectMenuTest, MakeCloudKeepsAnEntryBefore1970HereAndSaysSo)
{
    TZentavoProject* local = root->Projects()->Add();
    local->SetName(QStringLiteral("Old"));
    // Both entries last 1/24 of a day, one hour; only the second lies in the range the service
    // accepts.
    const TDateTime early = EncodeDateTime(1850, 1, 1, 9, 0, 0, 0);
    for (TDateTime start : {early, UnixTimeToDateTime(1767258000)}) {
        TZentavoActivity* a = local->Activities()->Add(true);
        a->SetStartTime(start);
        a->SetEndTime(start + 1.0 / 24);
    }
    Open(local);
    dialogs.answers << TGridDialogs::gaYes;
    menu->btnMakeCloudProjectClick();
    ASSERT_GT(local->dbID(), 0);
    // The success message gains a line from BeforeCloudTimeText for one kept entry, and the sync
    // info ends with the same text.
    EXPECT_EQ(dialogs.messages.last(), "Project \"Old\" added sucessfully to the cloud \n" + BeforeCloudTimeText(1) + ".");
    EXPECT_EQ(ServiceEntryLines(*service, local->dbID()).size(), 1);
    EXPECT_EQ(local->Activities()->Items(0)->StartTime(), early);
    EXPECT_EQ(local->Activities()->Items(0)->dbID(), 0);
    EXPECT_GT(local->Activities()->Items(1)->dbID(), 0);
    EXPECT_TRUE(local->LastSyncInfo().endsWith(BeforeCloudTimeText(1))) << local->LastSyncInfo().toStdString();
}

// A first synchronisation that fails is not reported as a success; nothing is lost, and the
// next synchronisation brings every entry to the service.
TEST_F(ProjectMenuTest, MakeCloudWithAFailedFirstSyncSaysSoAndKeepsTheEntries)
{
    TZentavoProject* local = root->Projects()->Add();
    local->SetName(QStringLiteral("Later"));
    for (int i = 0; i < 3; ++i) {
        TZentavoActivity* a = local->Activities()->Add(true);
        a->SetStartTime(UnixTimeToDateTime(1767258000 + i * 86400));
        a->SetEndTime(UnixTimeToDateTime(1767258000 + i * 86400 + 3600));
        a->SetDescription(QStringLiteral("Kept %1").arg(i));
        a->SetPrice(50);
    }
    const QStringList entries = EntryLines(*local);
    Open(local);
    dialogs.answers << TGridDialogs::gaYes;
    // Compressed, as the service answers "Retrieve".
    service->SetCannedAnswer(QStringLiteral("Retrieve"), qCompress(QByteArray("-105")).mid(4));
    menu->btnMakeCloudProjectClick();
    service->ClearCannedAnswers();
    ASSERT_GT(local->dbID(), 0);
    EXPECT_EQ(dialogs.messages.last().toStdString(),
              "Project \"Later\" was added to the cloud, but its activities could not be sent (Access Denied). They "
              "stay here and are sent with the next synchronization.");
    // The project is still linked and update kind 1 is requested, but all three entries stay
    // unsent.
    EXPECT_EQ(kinds, QList<int>{1});
    EXPECT_EQ(EntryLines(*local), entries);
    EXPECT_TRUE(ServiceEntryLines(*service, local->dbID()).isEmpty());
    EXPECT_EQ(ProjectMenu::UnsentActivities(*local), 3);
    // The owner is not locked out of the project until a synchronisation succeeds.
    EXPECT_TRUE(local->IsProjectOwner());
    // LastSyncTime stays 0 after the failed sync, and a full Synchronize then sends all three
    // entries.
    EXPECT_EQ(local->LastSyncTime(), 0);

    ASSERT_EQ(local->Synchronize(smFull), 0);
    EXPECT_EQ(EntryLines(*local), entries);
    EXPECT_EQ(ServiceEntryLines(*service, local->dbID()), entries);
    EXPECT_EQ(ProjectMenu::UnsentActivities(*local), 0);
}

// Each step of "Make cloud" is on disk before the next relies on it: the name asked for before
// the service adds the project, the link before the first entry is sent. A save that fails sends
// nothing.
TEST_F(ProjectMenuTest, MakeCloudSavesEachStepBeforeTheNext)
{
    TZentavoProject* local = root->Projects()->Add();
    local->SetName(QStringLiteral("Steps"));
    TZentavoActivity* a = local->Activities()->Add(true);
    // Times are in days, so the entry runs from a quarter to half of one day, six hours.
    a->SetStartTime(46000.25);
    a->SetEndTime(46000.5);
    struct TSaved
    {
        int Adds, Retrieves, ID;
        QString Pending;
    };
    QList<TSaved> saves;
    bool saveWorks = false;
    // Each save records how many add and Retrieve requests the service has seen, the project's id
    // and its pending name, then succeeds or fails as saveWorks says.
    root->OnSaveNow = [&] {
        saves << TSaved{Count("addProject"), Count("Retrieve"), local->dbID(), local->PendingCloudName()};
        return saveWorks;
    };
    Open(local);
    dialogs.answers << TGridDialogs::gaYes;
    // The first save fails: a message is shown, no addProject request is sent, and no pending name
    // is left behind.
    menu->btnMakeCloudProjectClick();
    EXPECT_EQ(dialogs.messages.last(), "The data file could not be saved");
    EXPECT_EQ(Count("addProject"), 0);
    EXPECT_EQ(local->PendingCloudName(), "");

    saves.clear();
    saveWorks = true;
    dialogs.answers << TGridDialogs::gaYes;
    menu->btnMakeCloudProjectClick();
    root->OnSaveNow = nullptr;
    ASSERT_GT(local->dbID(), 0);
    // Three saves come in order: the pending name before any add, with no id; after the add, the
    // id set and the pending name cleared before any Retrieve; the last after one Retrieve.
    ASSERT_EQ(saves.size(), 3);
    EXPECT_EQ(saves[0].Adds, 0);
    EXPECT_EQ(saves[0].Pending, "Steps");
    EXPECT_EQ(saves[0].ID, 0);
    EXPECT_EQ(saves[1].Adds, 1);
    EXPECT_EQ(saves[1].Retrieves, 0);
    EXPECT_EQ(saves[1].ID, local->dbID());
    EXPECT_EQ(saves[1].Pending, "");
    EXPECT_EQ(saves[2].Retrieves, 1);
}

// A start after a crash that cut "Make cloud" short carries it on: a project the service already
// added under the name asked for is linked, not added again; one it never got is added.
TEST_F(ProjectMenuTest, AnInterruptedMakeCloudIsCarriedOnOnce)
{
    // The service already holds "Lost answer", as if its add succeeded but the answer never came;
    // "Never sent" exists only here. Both carry a pending name.
    const int lost = service->AddProject(kOwner, QStringLiteral("Lost answer"));
    TZentavoProject* added = root->Projects()->Add();
    added->SetName(QStringLiteral("Lost answer"));
    added->SetPendingCloudName(QStringLiteral("Lost answer"));
    TZentavoProject* never = root->Projects()->Add();
    never->SetName(QStringLiteral("Never sent"));
    never->SetPendingCloudName(QStringLiteral("Never sent"));
    for (TZentavoProject* p : {added, never}) {
        TZentavoActivity* a = p->Activities()->Add(true);
        a->SetStartTime(46000.25);
        a->SetEndTime(46000.5);
        a->SetDescription(p->Name());
    }
    // Through the data file, as a start reads it.
    ThroughDataFile(root);
    added = root->Projects()->GetByName(QStringLiteral("Lost answer"));
    never = root->Projects()->GetByName(QStringLiteral("Never sent"));
    ASSERT_TRUE(added && never);
    EXPECT_EQ(added->PendingCloudName(), "Lost answer");

    // One by the menu (no name question: it has one), one by the start's carrying on.
    Open(added);
    dialogs.answers << TGridDialogs::gaYes;
    menu->btnMakeCloudProjectClick();
    EXPECT_TRUE(dialogs.captions.isEmpty());
    EXPECT_EQ(added->dbID(), lost);
    // ContinuePending handles only projects still pending, so the menu-linked one is not repeated
    // and a second call finds nothing.
    EXPECT_EQ(CloudLink::ContinuePending(*root), QStringList{"Never sent"});
    EXPECT_GT(never->dbID(), 0);
    EXPECT_TRUE(CloudLink::ContinuePending(*root).isEmpty());
    // Both projects end with no pending name and owner rights, with every entry on the service and
    // none left unsent.
    for (TZentavoProject* p : {added, never}) {
        EXPECT_EQ(p->PendingCloudName(), "");
        EXPECT_TRUE(p->IsProjectOwner());
        EXPECT_EQ(ServiceEntryLines(*service, p->dbID()), EntryLines(*p));
        EXPECT_EQ(ProjectMenu::UnsentActivities(*p), 0);
    }
    QStringList names;
    QList<int> ids;
    TZentavoCloud cloud;
    ASSERT_EQ(cloud.ListProjectNames(names, ids), 0);
    EXPECT_EQ(names.count("Lost answer"), 1);
    EXPECT_EQ(names.count("Never sent"), 1);
}

TEST_F(ProjectMenuTest, MakeOfflineDeleteAndRefresh)
{
    Open(project);
    // Reset sends a Retrieve, asks for update kind 0 and disables its own button.
    menu->btnResetClick();
    EXPECT_FALSE(menu->btnReset->isEnabled());
    EXPECT_EQ(kinds, QList<int>{0});
    EXPECT_GE(Count("Retrieve"), 1);

    // A moderator may not delete the project.
    SignIn(kModerator);
    Open(project);
    kinds.clear();
    dialogs.answers << TGridDialogs::gaYes;
    // The confirmation is answered Yes, but the service refuses a moderator, so no update is asked
    // and the link stays.
    menu->btnDeleteProjectClick();
    EXPECT_EQ(dialogs.messages.last(), "Could not remove project \"Shared\" from the cloud...");
    EXPECT_TRUE(kinds.isEmpty());
    EXPECT_EQ(project->dbID(), shared);

    SignIn(kOwner);
    Open(project);
    // No keeps the link. Yes deletes the project on the service, unlinks it here, hides the cloud
    // panel and asks for update kind 1.
    dialogs.answers << TGridDialogs::gaNo;
    menu->btnDeleteProjectClick();
    EXPECT_EQ(dialogs.questions.last(),
              "Are you sure to delete project \"Shared\" from the cloud and all its data (cannot be undone)?");
    EXPECT_EQ(project->dbID(), shared);
    dialogs.answers << TGridDialogs::gaYes;
    menu->btnDeleteProjectClick();
    EXPECT_EQ(dialogs.messages.last(),
              "Project \"Shared\" removed sucessfully from the cloud and the local copy project is kept");
    EXPECT_EQ(kinds, QList<int>{1});
    EXPECT_TRUE(menu->pnCloudOptions->isHidden());
    EXPECT_EQ(project->dbID(), 0);
    EXPECT_TRUE(service->State().value(QStringLiteral("projects")).toArray().isEmpty());

    // Make offline: a copy of another cloud project stays here.
    const int second = service->AddProject(kOwner, QStringLiteral("Second"));
    TZentavoProject* p = root->Projects()->Add();
    p->SetName(QStringLiteral("Second"));
    p->SetdbID(second);
    Open(p);
    kinds.clear();
    // Making a linked project offline adds " (offline copy)" to its name, clears its id and asks
    // for update kind 1.
    menu->btnMakeOfflineClick();
    EXPECT_EQ(kinds, QList<int>{1});
    EXPECT_EQ(p->dbID(), 0);
    EXPECT_EQ(p->Name(), "Second (offline copy)");
    EXPECT_TRUE(menu->pnCloudOptions->isHidden());
}

TEST_F(ProjectMenuTest, TagMenuRebuildsAndWritesInMenuOrder)
{
    // The local project carries "urgent", and the linked one carries "done;billable" in unsorted
    // order.
    TZentavoProject* local = root->Projects()->Add();
    local->SetName(QStringLiteral("Local"));
    local->SetAttributes(QStringLiteral("urgent"));
    project->SetAttributes(QStringLiteral("done;billable"));
    Open(local);
    // The tag menu holds the add item, a separator with empty text, then the tags found in both
    // projects in sorted order.
    menu->Fill();  // opened twice: each attribute once
    QStringList captions;
    for (QAction* a : menu->pmTags->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Add new tag...", "", "billable", "done", "urgent"}));

    // The index counts tag items only, so 0 is "billable". Attributes are written in menu order,
    // not click order.
    menu->TagItemClick(0);  // billable on
    EXPECT_EQ(local->Attributes(), "billable;urgent");
    menu->TagItemClick(2);  // urgent off
    EXPECT_EQ(local->Attributes(), "billable");

    // Builds a dialog step that checks the title, types the given text into the dialog's line edit
    // and accepts.
    auto answer = [](const QString& Text) {
        return [Text](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Add attribute");
            d.findChild<QLineEdit*>()->setText(Text);
            return int(QDialog::Accepted);
        };
    };
    dialogs.steps << answer("done");
    menu->Addnewtag1Click();  // an existing caption adds nothing
    EXPECT_EQ(menu->pmTags->actions().size(), 5);
    EXPECT_EQ(local->Attributes(), "billable");
    dialogs.steps << answer("review");
    menu->Addnewtag1Click();
    EXPECT_EQ(menu->pmTags->actions().size(), 6);
    EXPECT_EQ(local->Attributes(), "billable;review");
    // A tag with "&" is shown as written, not as a shortcut mark.
    dialogs.steps << answer("R&D");
    menu->Addnewtag1Click();
    // Qt reads a single '&' in an action text as a shortcut mark, so the caption doubles it while
    // the stored attribute keeps one.
    EXPECT_EQ(menu->pmTags->actions().last()->text(), "R&&D");
    EXPECT_EQ(local->Attributes(), "billable;review;R&D");
    menu->Fill();
    QStringList shown;
    for (QAction* a : menu->pmTags->actions())
        shown << a->text();
    EXPECT_TRUE(shown.contains("R&&D")) << shown.join("|").toStdString();

    // A reader sees the tags but may change only the account-wide ones (none here).
    SignIn(kReader);
    Open(project);
    EXPECT_FALSE(menu->Addnewtag1->isEnabled());
    // The first two actions are the add item and the separator, so only tag items are checked.
    for (QAction* a : menu->pmTags->actions().mid(2))
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // Clicking a disabled tag leaves the project's attributes as they were.
    menu->TagItemClick(0);
    EXPECT_EQ(project->Attributes(), "done;billable");
}

TEST_F(ProjectMenuTest, PriceAndCategoryChangesAskForUpdates)
{
    TZentavoProject* other = root->Projects()->Add();
    other->SetCategory(QStringLiteral("Work"));
    Open(project);
    // The category combo lists the one category another project has, "Work".
    EXPECT_EQ(menu->cbCategory->count(), 1);
    // Index 1 stores poNone and sends exactly one setProjectCloudSettings request.
    menu->cbPriceOption->setCurrentIndex(1);
    EXPECT_EQ(project->CloudSettings()->PriceOption(), poNone);
    EXPECT_EQ(Count("setProjectCloudSettings"), 1);
    menu->cbCategory->setEditText(QStringLiteral("Home"));
    // A new category text is stored and adds update kind 2 after the earlier 0; calling again with
    // the same text asks for nothing.
    menu->cbCategoryChange();
    EXPECT_EQ(project->Category(), "Home");
    EXPECT_EQ(kinds, (QList<int>{0, 2}));
    menu->cbCategoryChange();  // unchanged: nothing asked
    EXPECT_EQ(kinds.size(), 2);
}
