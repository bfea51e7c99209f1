#include "app/mainwindow/MainForm.h"

#include "../model/RootFixture.h"
#include "app/Startup.h"
#include "RecordingUI.h"
#include "ScratchFolders.h"
#include "cloud/sync/ZentavoCloud.h"
#include "controls/VelqorTransparentButton.h"
#include "model/ZentavoFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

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
        if (c.expected == ctaSync) {
            EXPECT_EQ(state.Tag, 0) << c.name;
        }
        if (c.expected == ctaNothing) {
            EXPECT_EQ(state.Tag, 6) << c.name << ": the next tick tries again";
        }
    }
}

struct TBalloon
{
    QString Text, Title;
    int Flags, TimeOut, Tag;
};

class MainFormCloudTest : public RootTest
{
protected:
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
    form->LastConnectionReminderTime = 0;
    form->tmCloudTimer(false);
    ASSERT_EQ(balloons.size(), 2u);
    EXPECT_EQ(balloons[1].Text, QStringLiteral("Zentavo is not connected to cloud, please check your credentials and "
                                               "restore the connection."));
}

TEST_F(MainFormCloudTest, MessagesOfKindThreeRemoveTheProject)
{
    TZentavoProject* p = root->Projects()->GetProject(0);
    p->SetdbID(4711);
    const int before = root->Projects()->Count();
    root->CloudMessages()->Add(3, 4711, 0, QStringLiteral("Project removed"));
    form->CheckCloudMessages();
    EXPECT_EQ(root->Projects()->Count(), before - 1);
    EXPECT_EQ(root->CloudMessages()->Count(), 0);
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].Title, QStringLiteral("Zentavo Cloud message"));
    EXPECT_EQ(balloons[0].Tag, 3);
}

}  // namespace
