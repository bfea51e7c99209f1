/*
 * Tests the cloud side of the main window: first the pure timer step function, then a fixture that
 * builds a TZentavoMainForm over a scratch copy of the sample data and records every balloon the
 * form raises. The form tests call handlers directly (HandleCloudError, tmCloudTimer,
 * CheckCloudMessages, StartupSyncDone, SaveForClose). They then check the model through root, the
 * cloud button's tooltip and the recorded balloons. Cloud messages are queued on
 * root->CloudMessages() before CheckCloudMessages consumes them. The last test runs a local TLS
 * cloud service with the REST worker and restores the URL and CA file afterwards.
 */
#include "app/mainwindow/MainForm.h"

#include "../model/RootFixture.h"
#include "app/Startup.h"
#include "RecordingUI.h"
#include "ScratchFolders.h"
#include "cloud/sync/ZentavoCloud.h"
#include "cloud/ui/CloudMenu.h"
#include "controls/VelqorTransparentButton.h"
#include "cloud/rest/RestQueue.h"
#include "model/Activities.h"
#include "platform/core/CountingTimer.h"
#include "platform/core/DateText.h"
#include "model/ZentavoFolders.h"
#include "tools/cloud-service/CloudService.h"
#include "tools/cloud-service/TestCertificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// With a two-minute interval a sync is due every interval times six ticks, here 12, so 30 ticks
// sync at 12 and 24 only; one second idle and a last edit a minute ago keep every other condition
// from postponing it.
TEST(CloudTimerStep, SyncEveryIntervalTimesSixTicks)
{
    TCloudTimerInput in;
    in.MinimumSyncInterval = 2;
    in.Connected = true;
    in.IdleMs = 1000;
    in.MsSinceEdit = 60000;
    TCloudTimerState state;
    std::vector<int> syncs;
    for (int tick = 1; tick <= 30; ++tick)
        if (CloudTimerStep(state, in) == ctaSync)
            syncs.push_back(tick);
    EXPECT_EQ(syncs, (std::vector<int>{12, 24}));
}

// Each row starts one tick before a one-minute sync is due and changes one input. Idle 900001 ms
// is just over 15 minutes, and an edit 10 s ago postpones while one 20 s ago does not. Interval 0
// is manual sync, which only reminds unless Forced.
TEST(CloudTimerStep, ConditionsPostponeAndManualSyncNeverTicks)
{
    const struct {
        const char* name;
        int interval;
        bool forced, editing, connected;
        qint64 idle, sinceEdit;
        int expected;
    } cases[] = {
        {"due", 1, false, false, true, 0, 20000, ctaSync},
        {"editing", 1, false, true, true, 0, 20000, ctaNothing},
        {"idle 15 min", 1, false, false, true, 900001, 20000, ctaNothing},
        {"not connected", 1, false, false, false, 0, 20000, ctaNothing},
        {"edited 10 s ago", 1, false, false, true, 0, 10000, ctaNothing},
        {"manual sync", 0, false, false, true, 0, 20000, ctaRemind},
        {"manual sync forced", 0, true, false, true, 0, 20000, ctaSync},
    };
    for (const auto& c : cases) {
        TCloudTimerState state;
        state.Tag = 5;  // the sixth tick of a one-minute interval
        TCloudTimerInput in;
        in.MinimumSyncInterval = c.interval;
        in.Forced = c.forced;
        in.Editing = c.editing;
        in.Connected = c.connected;
        in.IdleMs = c.idle;
        in.MsSinceEdit = c.sinceEdit;
        EXPECT_EQ(CloudTimerStep(state, in), c.expected) << c.name;
        // A sync restarts the count, while a postponed tick still advances Tag so the following
        // tick is due again.
        if (c.expected == ctaSync) {
            EXPECT_EQ(state.Tag, 0) << c.name;
        }
        if (c.expected == ctaNothing) {
            EXPECT_EQ(state.Tag, 6) << c.name << ": the next tick tries again";
        }
    }
}

// One recorded call of the form's OnBalloonHint, its arguments in call order.
struct TBalloon
{
    QString Text, Title;
    int Flags, TimeOut, Tag;
};

class MainFormCloudTest : public RootTest
{
protected:
    // Copies the sample data into a scratch folder and makes it owner read-write so the form can
    // save over it. Balloons go to the vector instead of the tray.
    void SetUp() override
    {
        RootTest::SetUp();
        ZentavoStartupSettings();
        Data = UseScratchFolders(Dir);
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZENTAVO_TEST_DATA) + "/app/ZentavoData.xml",
                                QDir(Data).filePath("ZentavoData.xml")));
        QFile::setPermissions(QDir(Data).filePath("ZentavoData.xml"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        form = std::make_unique<TZentavoMainForm>(Data, &UI);
        ASSERT_FALSE(form->LoadFailTerminated());
        form->OnBalloonHint = [this](const QString& Text, const QString& Title, int Flags, int TimeOut, int Tag) {
            balloons.push_back({Text, Title, Flags, TimeOut, Tag});
        };
    }
    void TearDown() override
    {
        form.reset();
        ResetFolderEnvironment();
        RootTest::TearDown();
    }

    QTemporaryDir Dir;
    QString Data;
    TRecordingUI UI;
    std::unique_ptr<TZentavoMainForm> form;
    std::vector<TBalloon> balloons;
};

// Two -3 errors leave the tooltip as it was, and a third error, even with another code (-5), greys
// the button. None of these raises a balloon, and code 0 sets the counter back to -1.
TEST_F(MainFormCloudTest, ThreeNetworkErrorsGreyTheButton)
{
    for (int i = 0; i < 2; ++i) {
        form->HandleCloudError(-3, QString());
        EXPECT_NE(form->CloudButton()->toolTip(), QStringLiteral("Zentavo Cloud connection unavailable"));
    }
    form->HandleCloudError(-5, QString());
    EXPECT_EQ(form->CloudButton()->toolTip(), QStringLiteral("Zentavo Cloud connection unavailable"));
    EXPECT_TRUE(balloons.empty());
    // A success resets the count.
    form->HandleCloudError(0, QString());
    EXPECT_EQ(form->fCloudErrorCounter, -1);
}

// A repeated error code shows its balloon once, with the message appended and tag 2; a different
// code (-108) shows a new one.
TEST_F(MainFormCloudTest, NewErrorCodesShowOneBalloon)
{
    form->HandleCloudError(-102, QStringLiteral("x"));
    form->HandleCloudError(-102, QStringLiteral("x"));
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].Text, QStringLiteral("Invalid password x"));
    EXPECT_EQ(balloons[0].Title, QStringLiteral("Zentavo"));
    EXPECT_EQ(balloons[0].Tag, 2);
    form->HandleCloudError(-108, QString());
    EXPECT_EQ(balloons.size(), 2u);
}

// While disconnected, the timer reminds with a tag 4 balloon, and the next tick stays quiet. A
// disconnect by error gets the wording about credentials.
TEST_F(MainFormCloudTest, RemindersWhileNotConnected)
{
    root->SetCloudConnectionMode(cmDisconnected);
    root->SetMinimumSyncInterval(1);
    form->tmCloudTimer(false);
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].Text,
              QStringLiteral("Zentavo is not connected to cloud, please connect to synchonize your data."));
    EXPECT_EQ(balloons[0].Tag, 4);
    form->tmCloudTimer(false);
    EXPECT_EQ(balloons.size(), 1u) << "once a day";
    root->SetCloudConnectionMode(cmDisconnectedByError);
    // With the last reminder time at zero, the next tick reminds again.
    form->LastConnectionReminderTime = 0;
    form->tmCloudTimer(false);
    ASSERT_EQ(balloons.size(), 2u);
    EXPECT_EQ(balloons[1].Text, QStringLiteral("Zentavo is not connected to cloud, please check your credentials and "
                                               "restore the connection."));
}

// A project the service took away goes, unless it holds entries the service never received (they
// would be lost): it stays, and its line says why.
TEST_F(MainFormCloudTest, MessagesOfKindThreeRemoveTheProject)
{
    // Every existing entry gets a server id, so only the entry added below counts as never
    // received.
    TZentavoProject* p = root->Projects()->GetProject(0);
    p->SetdbID(4711);
    int serverID = 100;
    for (TZentavoActivity* a : *p->Activities())
        a->SetdbID(++serverID);
    // Added without a server id: a quarter-day entry the service has not received.
    TZentavoActivity* unsent = p->Activities()->Add(true);
    unsent->SetStartTime(46000.25);
    unsent->SetEndTime(46000.5);
    const int before = root->Projects()->Count();
    root->CloudMessages()->Add(3, 4711, 0, QStringLiteral("Project removed"));
    form->CheckCloudMessages();
    ASSERT_EQ(root->Projects()->Count(), before);
    EXPECT_EQ(p->LastSyncInfo(), QStringLiteral("Project holds entries the cloud never received, so this project is "
                                                "not removed. Please delete them or make the project available "
                                                "offline"));
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_TRUE(balloons[0].Text.endsWith(p->LastSyncInfo()));

    // Once the service holds every entry, the project goes.
    unsent->SetdbID(++serverID);
    root->CloudMessages()->Add(3, 4711, 0, QStringLiteral("Project removed"));
    form->CheckCloudMessages();
    // Now the project is removed, the message is consumed, and the balloon carries the cloud
    // message title and tag 3.
    EXPECT_EQ(root->Projects()->Count(), before - 1);
    EXPECT_EQ(root->CloudMessages()->Count(), 0);
    ASSERT_EQ(balloons.size(), 2u);
    EXPECT_EQ(balloons[1].Title, QStringLiteral("Zentavo Cloud message"));
    EXPECT_EQ(balloons[1].Tag, 3);
}

// The notice arrives while a timer of that project runs here (no synchronisation has told it
// yet): the timer stops at that moment and is work the service never received, so the project
// stays, and its line and the balloon say when the timer stopped.
TEST_F(MainFormCloudTest, MessagesOfKindThreeStopATimerOfTheProjectAndKeepItsTime)
{
    TZentavoProject* p = root->Projects()->GetProject(0);
    p->SetdbID(4711);
    p->SetCloudOptions(coReadWrite);
    int serverID = 100;
    for (TZentavoActivity* a : *p->Activities())
        a->SetdbID(++serverID);
    // Starting the project creates the running entry that the notice must stop.
    p->SetActive(true);
    TZentavoActivity* running = root->ActiveActivity();
    ASSERT_NE(running, nullptr);
    // As after the synchronisation that sent it running.
    running->SetdbID(++serverID);
    // Marked unchanged, so that only the stop caused by the notice makes it unsent again.
    running->SetModifiedState(msUnchanged);
    // The clock moves on before the notice arrives, and lost is the moment the entry must end at.
    Advance(25 * 60);
    const TDateTime lost = clock;
    const int before = root->Projects()->Count();
    root->CloudMessages()->Add(3, 4711, 0, QStringLiteral("You were removed from the project"));
    form->CheckCloudMessages();
    ASSERT_EQ(root->Projects()->Count(), before);
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_DOUBLE_EQ(running->StoredEndTime(), lost);
    EXPECT_TRUE(running->ToBeSent());
    // Moving the clock further leaves EndTime at lost: the entry stays stopped.
    Advance(3600);
    EXPECT_DOUBLE_EQ(running->EndTime(), lost);
    EXPECT_EQ(p->LastSyncInfo(), QStringLiteral("The running entry was stopped at ") + DateTimeToStr(lost) +
                                     QStringLiteral(", when access ended. Project holds entries the cloud never "
                                                    "received, so this project is not removed. Please delete them or "
                                                    "make the project available offline"));
    ASSERT_EQ(balloons.size(), 1u);
    // The balloon is the message text, a CRLF, then the project's line.
    EXPECT_EQ(balloons[0].Text, QStringLiteral("You were removed from the project\r\n") + p->LastSyncInfo());
}

TEST_F(MainFormCloudTest, EndingWithTheCloudMenuOpenLeavesTheEventLoop)
{
    // With EndLeavesEventLoop set, EndProgram has to quit the exec below, so exec returning 0
    // shows that ending went through.
    form->EndLeavesEventLoop = true;
    form->show();
    QPointer<TCloudMenuFrame> menu = form->ShowCloudMenu();
    ASSERT_NE(menu, nullptr);
    // The open menu holds typed, unsaved text when the program ends.
    menu->edCloudPassword->setText(QStringLiteral("typed"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(menu && menu->window()->isVisible());
    // The drop-down refuses a close it did not ask for; the end of the program must not wait for it.
    QTimer guard;
    // After two minutes without an end, the loop exits with 1, so a hang fails the test instead of
    // blocking it.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(120000);
    // Queued so that EndProgram runs inside exec while the menu's window is up.
    QTimer::singleShot(0, form.get(), [this] { form->EndProgram(true); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(form->SavedForClose());
}

TEST_F(MainFormCloudTest, TheNotConnectedBalloonOpensTheCloudMenuOnTheProjectPage)
{
    // Starting from the report page shows that the click switches pages.
    form->SetPageType(pptReport);
    form->BalloonHint(QStringLiteral("Zentavo is not connected to cloud, please connect to synchonize your data."),
                      QStringLiteral("Zentavo Cloud"), 1, 0, 4);
    // A click on the tag 4 balloon brings the window to the project page.
    form->BalloonClicked();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->PageType(), pptProject);
    // The menu opens once the window holds its activation, so that activation cannot close it.
    QTRY_VERIFY_WITH_TIMEOUT(form->CloudMenu() != nullptr, 60000);
    QPointer<TCloudMenuFrame> menu = form->CloudMenu();
    QCoreApplication::processEvents();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->window()->isVisible());
}

TEST_F(MainFormCloudTest, ConnectionChangeSavesFirstWhenAsked)
{
    const QString file = QDir(Data).filePath("ZentavoData.xml");
    // Reads the file on disk, so it sees the rename only after a save has written it.
    const auto saved = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains("Renamed before the change");
    };
    root->Projects()->GetProject(0)->SetName(QStringLiteral("Renamed before the change"));
    // False changes the connection without saving the rename, and true saves first.
    form->CloudConnectionChanged(false);
    EXPECT_FALSE(saved());
    form->CloudConnectionChanged(true);
    EXPECT_TRUE(saved());
}

TEST_F(MainFormCloudTest, MessagesOfKindOneFetchTheNewProject)
{
    SetCloudURL(QStringLiteral("https://127.0.0.1:1/api"));  // nothing listens there
    const int before = root->Projects()->Count();
    // Kind 1 adds project 5150, and kind 10 only shows its text as a balloon.
    root->CloudMessages()->Add(1, 5150, 0, QStringLiteral("Project added"));
    root->CloudMessages()->Add(10, 0, 0, QStringLiteral("Users changed"));
    form->CheckCloudMessages();
    // Added under its server id; its first sync fails here (no service) and is only logged.
    ASSERT_EQ(root->Projects()->Count(), before + 1);
    EXPECT_NE(root->Projects()->GetByID(5150), nullptr);
    // A second notice of the same project adds nothing.
    root->CloudMessages()->Add(1, 5150, 0, QStringLiteral("Project added"));
    form->CheckCloudMessages();
    EXPECT_EQ(root->Projects()->Count(), before + 1);
    // Three balloons in all, the second carrying the kind 10 text.
    ASSERT_EQ(balloons.size(), 3u);
    EXPECT_EQ(balloons[1].Text, QStringLiteral("Users changed"));
    // The built-in URL is set back for later tests.
    SetCloudURL(CloudBuiltInURL());
}

TEST_F(MainFormCloudTest, StartupSyncAskingForANewPasswordCompletes)
{
    root->SetCloudEmail(QStringLiteral("a@example.com"));
    root->SetCloudPassword(QStringLiteral("old"));
    root->SetCloudConnectionMode(cmConnected);
    SetCloudAccount(QStringLiteral("A"), 1, 2, 7, 0);  // status bit 2: a new password is due
    // Both answers to the password question. Accepted stores the new password and stays connected;
    // refused keeps the old one and ends in cmDisconnectedByError.
    for (const bool changed : {false, true}) {
        QStringList asked;
        form->OnPasswordChangeRequired = [&](const QString& Email, QString& NewPassword) {
            asked << Email;
            NewPassword = QStringLiteral("new");
            return changed;
        };
        root->SetCloudConnectionMode(cmConnected);
        // Stopped first, so that Enabled afterwards shows whether StartupSyncDone restarted the
        // message check.
        form->tmCheckCloudMessages->Stop();
        form->StartupSyncDone(0);
        EXPECT_EQ(asked, QStringList{QStringLiteral("a@example.com")}) << changed;
        EXPECT_EQ(root->CloudPassword(), changed ? QStringLiteral("new") : QStringLiteral("old"));
        EXPECT_EQ(root->CloudConnectionMode(), changed ? cmConnected : cmDisconnectedByError);
        // Completed: the message check runs on.
        EXPECT_EQ(form->tmCheckCloudMessages->Enabled(), changed);
    }
    // Clears the service account set above for later tests.
    ClearCloudAccount();
}

TEST_F(MainFormCloudTest, CloseSavePushesUnsentEntries)
{
    InitRestTransport();
    // Every cloud call runs on the worker, as in the program.
    CreateRestQueue();
    TZTAVRestThread::StartWorker();
    // A local service with generated certificates; its CA goes to a file that the REST layer is
    // told to use.
    TCloudService service(true, QString(), TestCertificates::Generate());
    service.Start(0);
    const QString ca = Dir.filePath(QStringLiteral("ca.pem"));
    QFile caFile(ca);
    ASSERT_TRUE(caFile.open(QIODevice::WriteOnly));
    caFile.write(service.CAPem());
    caFile.close();
    SetRestCAFile(ca);
    SetCloudURL(service.URL());
    SetCloudAuthOverride(QString(), QString());
    service.AddUser(QStringLiteral("a@example.com"), QStringLiteral("secretA"), 1);
    // The user's project on the service, linked to the local project below by its id.
    const int shared = service.AddProject(QStringLiteral("a@example.com"), QStringLiteral("Shared"));
    root->SetCloudEmail(QStringLiteral("a@example.com"));
    root->SetCloudPassword(QStringLiteral("secretA"));
    root->SetCloudConnectionMode(cmConnected);
    TZentavoProject* p = root->Projects()->Add();
    p->SetName(QStringLiteral("Shared"));
    p->SetdbID(shared);
    TZentavoActivity* a = p->Activities()->Add(true);
    // One entry from 0.1 to 0.05 days before now (2.4 h to 1.2 h), marked modified so it is
    // pending.
    a->SetStartTime(clock - 0.1);
    a->SetEndTime(clock - 0.05);
    a->SetDescription(QStringLiteral("last words"));
    a->SetModified();

    // The close-save pushes it: across all projects the service then holds exactly that
    // description, and nothing is pending locally.
    EXPECT_TRUE(form->SaveForClose(true));
    QStringList held;
    for (const auto v : service.State().value(QStringLiteral("projects")).toArray())
        for (const auto e : v.toObject().value(QStringLiteral("activities")).toArray())
            held << e.toObject().value(QStringLiteral("description")).toString();
    EXPECT_EQ(held, QStringList{QStringLiteral("last words")});
    EXPECT_FALSE(root->HasPendingCloudModifications());
    // The worker ends before the queue is freed, then the service stops, and the CA file and URL
    // are reset.
    TZTAVRestThread::SafeTerminate(true, true);
    FreeRestQueue();
    service.Stop();
    SetRestCAFile(QString());
    SetCloudURL(CloudBuiltInURL());
}

}  // namespace
