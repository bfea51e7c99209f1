#include "app/mainwindow/MainForm.h"

#include "../model/RootFixture.h"
#include "app/mainwindow/HourTable.h"
#include "app/mainwindow/ProjectListBox.h"
#include "app/Startup.h"
#include "FakeSaveTimer.h"
#include "RecordingUI.h"
#include "ScratchFolders.h"
#include "app/settings/SettingsFrame.h"
#include "model/Activities.h"
#include "model/Invoices.h"
#include "model/Projects.h"
#include "model/ZentavoFolders.h"
#include "platform/PowerNotifier.h"
#include "platform/SessionEnd.h"
#include "platform/core/CountingTimer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <csignal>

namespace {

struct TBalloon
{
    QString Text, Title;
    int Flags, TimeOut, Tag;
};

// The main window on the fixture's data file, on the fake clock, with a counted save and the
// balloons recorded.
class MainFormTimersTest : public RootTest
{
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        clock = EncodeDateTime(2024, 11, 15, 12, 0, 0, 0);
        ZentavoStartupSettings();
        Data = UseScratchFolders(Dir);
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZENTAVO_TEST_DATA) + "/app/ZentavoData.xml", DataFile()));
        QFile::setPermissions(DataFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        form = std::make_unique<TZentavoMainForm>(Data, &UI);
        ASSERT_FALSE(form->LoadFailTerminated());
        auto write = form->DataFile().WriteRootDeferred;
        form->DataFile().WriteRootDeferred = [this, write](TTreeFilerNode& Root) {
            ++saves;
            return write(Root);
        };
        form->OnBalloonHint = [this](const QString& Text, const QString& Title, int Flags, int TimeOut, int Tag) {
            balloons.push_back({Text, Title, Flags, TimeOut, Tag});
        };
        auto window = std::make_unique<FakeFloatingWindow>();
        floating = window.get();
        root->SetFloatingWindow(std::move(window));
        project = root->Projects()->GetProject(0);
        form->HourTable()->SetSelectedProject(project);
    }
    void TearDown() override
    {
        form.reset();
        ResetFolderEnvironment();
        RootTest::TearDown();
    }
    QString DataFile() const { return QDir(Data).filePath("ZentavoData.xml"); }
    // The start-up tick, then the refresher's ticks, each 30 s on.
    void Startup() { form->tmStartup->Tick(); }
    void Refresh(double seconds = 30)
    {
        Advance(seconds);
        form->tmRefresher->Tick();
        // The hourly save writes on a worker: its result is in once it is done.
        form->DataFile().WaitForSave();
    }
    bool Logged(const QString& Text) const
    {
        for (const QString& line : form->DebugLines())
            if (line.contains(Text))
                return true;
        return false;
    }

    QTemporaryDir Dir;
    QString Data;
    TRecordingUI UI;
    std::unique_ptr<TZentavoMainForm> form;
    FakeFloatingWindow* floating = nullptr;
    TZentavoProject* project = nullptr;
    int saves = 0;
    std::vector<TBalloon> balloons;
};

}  // namespace

TEST_F(MainFormTimersTest, StartupEnablesTheRefresherAndWakesAHeldActivity)
{
    // An activity held from the last run, stopped a minute ago.
    TZentavoActivity* held = AddEntry(project, clock - 2 * Hour, 2 - 1.0 / 60);
    root->SetSleepActivity(held);
    EXPECT_TRUE(form->tmStartup->Enabled());
    EXPECT_EQ(form->tmStartup->Interval(), 100);
    EXPECT_FALSE(form->tmRefresher->Enabled());
    EXPECT_EQ(form->tmRefresher->Interval(), 30000);
    Startup();
    EXPECT_FALSE(form->tmStartup->Enabled());
    EXPECT_TRUE(form->tmRefresher->Enabled());
    EXPECT_EQ(root->ActiveActivity(), held);
    EXPECT_EQ(root->SleepActivity(), nullptr);
}

TEST_F(MainFormTimersTest, AutosavesHourlyAndRetriesAFailedSaveAtTheNextRefresh)
{
    Startup();
    Refresh();
    EXPECT_EQ(saves, 0);  // the load has just set the save time
    Refresh(59 * 60);
    EXPECT_EQ(saves, 0);
    Refresh(60);
    EXPECT_EQ(saves, 1);
    Refresh();
    EXPECT_EQ(saves, 1);

    // The recovery copy's name is taken by a folder: every write fails.
    const QString blocker = QDir(Data).filePath("ZentavoData.recovery");
    ASSERT_TRUE(QDir().mkpath(blocker + "/x"));
    Refresh(3600);
    EXPECT_EQ(saves, 2);
    EXPECT_TRUE(form->SaveFailed());
    EXPECT_TRUE(Logged("Autosave failed; it is tried again at the next refresh"));
    Refresh();
    EXPECT_EQ(saves, 3);
    // Told at once, and once while the failures go on.
    ASSERT_EQ(UI.Messages.size(), 1);
    EXPECT_TRUE(UI.Messages[0].startsWith("File did not save. Cannot write \"" + blocker + "\": ")) << UI.Messages[0].toStdString();

    ASSERT_TRUE(QDir(blocker).removeRecursively());
    Refresh();
    EXPECT_EQ(saves, 4);
    EXPECT_FALSE(form->SaveFailed());
    EXPECT_TRUE(QFile::exists(DataFile()));
    Refresh();
    EXPECT_EQ(saves, 4);
}

TEST_F(MainFormTimersTest, EveryKindOfChangeIsSavedShortlyAfterwardsWithoutRotation)
{
    auto fake = std::make_unique<TFakeSaveTimer>();
    TFakeSaveTimer* timer = fake.get();
    TZentavoDataFile& file = form->DataFile();
    file.PostToMain = [](std::function<void()>) {};
    file.WatchChanges(ModelNotifier(), std::move(fake));
    TZentavoInvoice* invoice = root->Invoices()->AddNew("INV-42");
    timer->Advance(file.ChangeSaveDelayMs);
    file.WaitForSave();
    const int archive = file.ArchiveNr;
    auto savedFile = [this] {
        QFile f(DataFile());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    };

    struct Case
    {
        const char* Name;
        std::function<void()> Change;
        QString Saved;  // a text the file holds afterwards
    } cases[] = {
        {"timer start", [&] { project->SetActive(true); }, "Running"},
        {"description typed into the floating window", [&] { project->SetText("Planting tulips"); }, "Planting tulips"},
        {"table edit", [&] { project->Activities()->Last()->SetDuration(2.0 / 24); }, QString()},
        {"project added", [&] { root->Projects()->Add()->SetName("Orchard"); }, "Orchard"},
        {"invoice status", [&] { invoice->SetStatus(isSubmitted); }, QString()},
        {"settings page", [&] { form->SettingsFrame()->cbCurrency->setEditText("CHF"); }, "CHF"},
        {"timer stop", [&] { project->SetActive(false); }, QString()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const int before = saves;
        c.Change();
        timer->Advance(file.ChangeSaveDelayMs - 1);
        EXPECT_EQ(saves, before);
        timer->Advance(1);
        EXPECT_EQ(saves, before + 1);
        file.WaitForSave();
        EXPECT_FALSE(form->SaveFailed());
        if (!c.Saved.isEmpty())
        {
            EXPECT_TRUE(savedFile().contains(c.Saved));
        }
        // Nothing changed since: nothing more is saved.
        timer->Advance(60 * 60 * 1000);
        EXPECT_EQ(saves, before + 1);
    }
    EXPECT_EQ(file.ArchiveNr, archive);
    EXPECT_FALSE(QFile::exists(QDir(Data).filePath(QStringLiteral("ZentavoData-0%1.bak").arg((archive + 1) % 3))));
}

TEST_F(MainFormTimersTest, ReminderAfterItsIntervalOnlyWhileTheFloatingWindowIsHidden)
{
    Startup();
    root->SetReminderInterval(0);
    Refresh(5 * 3600);
    EXPECT_TRUE(balloons.empty());

    root->SetReminderInterval(10);
    form->fLastBaloonHint = clock;
    Refresh(9 * 60);
    EXPECT_TRUE(balloons.empty());
    Refresh(61);
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].Text, "Zentavo");
    EXPECT_EQ(balloons[0].Title, "No project is running");
    EXPECT_EQ(balloons[0].Flags, 1);
    EXPECT_EQ(balloons[0].TimeOut, 5000);
    EXPECT_EQ(balloons[0].Tag, 0);

    // While the floating window shows, the reminder's time passes without a balloon.
    floating->showing = true;
    Refresh(11 * 60);
    EXPECT_EQ(balloons.size(), 1u);
    floating->showing = false;
    Refresh(5 * 60);
    EXPECT_EQ(balloons.size(), 1u);
    Refresh(6 * 60);
    EXPECT_EQ(balloons.size(), 2u);
}

TEST_F(MainFormTimersTest, ReminderTextUnderAndOverAnHour)
{
    EXPECT_EQ(form->ReminderText(), "No project is running");
    TZentavoProject* p = AddProject("Garden");
    p->SetActive(true);
    root->ActiveActivity()->SetDescription("Planting");
    struct Case
    {
        double Seconds;
        const char* Text;
    };
    const Case cases[] = {
        {20, "Running: Garden (Planting)\r\n0 min"},
        {59 * 60 + 30, "Running: Garden (Planting)\r\n59 min"},
        {60 * 60 + 20, "Running: Garden (Planting)\r\n1 hours 0 min"},
        {125 * 60 + 20, "Running: Garden (Planting)\r\n2 hours 5 min"},
    };
    const TDateTime start = clock;
    for (const Case& c : cases)
    {
        clock = start + c.Seconds * Second;
        EXPECT_EQ(form->ReminderText(), c.Text) << c.Seconds;
    }
    // The reminder carries it as its title.
    root->SetReminderInterval(1);
    Startup();
    Refresh(120);
    ASSERT_FALSE(balloons.empty());
    EXPECT_EQ(balloons.back().Title, form->ReminderText());
}

TEST_F(MainFormTimersTest, RefresherFollowsTheRunningRow)
{
    project->SetActive(true);
    form->HourTable()->RefreshTable(true);
    Startup();
    const double before = form->HourTable()->TableTotals().TotalHoursOpen;
    const int listed = form->ProjectList()->Count();
    AddProject("Added");
    Refresh(30 * 60);
    EXPECT_NEAR(form->HourTable()->TableTotals().TotalHoursOpen - before, 30 * Minute, 1e-9);
    // The project list is refilled too.
    EXPECT_GT(form->ProjectList()->Count(), listed);
}

// An edit in the hour table reaches the floating window and the project list at once.
TEST_F(MainFormTimersTest, HourTableEditsRefreshTheProjectViews)
{
    TZentavoActivity* a = AddEntry(project, clock - Hour, 0.5);
    form->FillProjects(project);
    form->RefreshTable(true);
    THourTable* table = form->HourTable();
    ASSERT_EQ(table->SelectedProject(), project);
    int row = -1;
    for (int r = 1; r < table->pgHourTable->RowCount(); ++r)
        if (table->RowActivity(r) == a)
            row = r;
    ASSERT_GE(row, 1);
    const int repainted = floating->repainted;
    const int realigned = floating->realigned;
    TFloatGrid* g = table->pgHourTable;
    const int c = g->GetValueIndex("Description");
    g->SetCellText(c, row, "Changed", true);
    g->SetEditingCell(c, row);
    g->CommitEditedCell();
    EXPECT_EQ(a->Description(), "Changed");
    EXPECT_GT(floating->repainted + floating->realigned, repainted + realigned);
}

TEST_F(MainFormTimersTest, DeferredProjectRefreshesCoalesce)
{
    const int before = floating->realigned;
    form->RefreshProjects(false);
    for (int i = 0; i < 3; ++i)
        form->tmUpdateGUI->Tick();
    form->RefreshProjects(false);
    for (int i = 0; i < 3; ++i)
        form->tmUpdateGUI->Tick();
    EXPECT_EQ(floating->realigned, before);
    form->tmUpdateGUI->Tick();
    EXPECT_EQ(floating->realigned, before + 1);
    EXPECT_FALSE(form->tmUpdateGUI->Enabled());

    // A change of the model asks for both refreshes, deferred.
    AddEntry(project, clock - Hour, 0.5);
    const size_t rows = form->HourTable()->RowList().size();
    root->DoChange();
    EXPECT_TRUE(form->tmUpdateGUI->Enabled());
    EXPECT_TRUE(form->HourTable()->tmUpdateTable->Enabled());
    EXPECT_EQ(form->HourTable()->RowList().size(), rows);
    for (int i = 0; i < 4; ++i)
        form->HourTable()->tmUpdateTable->Tick();
    EXPECT_EQ(form->HourTable()->RowList().size(), rows + 1);
}

TEST_F(MainFormTimersTest, SleepAndWakeThroughThePowerNotices)
{
    TPowerNotifier* power = form->PowerNotifier();
    ASSERT_NE(power, nullptr);
    if (!power->Connected()) {
        EXPECT_TRUE(Logged(power->Status()));
    }

    // Back within the idle reminder time: the activity runs on.
    project->SetActive(true);
    TZentavoActivity* a = root->ActiveActivity();
    ASSERT_NE(a, nullptr);
    Advance(600);
    power->PrepareForSleep(true);
    EXPECT_EQ(saves, 1);  // closed at the suspend, also in the file
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_EQ(root->SleepActivity(), a);
    EXPECT_EQ(form->TrayHint(), "No project is running");
    Advance(4 * 60 + 59);
    power->PrepareForSleep(false);
    EXPECT_EQ(root->ActiveActivity(), a);
    EXPECT_TRUE(floating->questions.empty());

    // Away longer: the activity stays closed at the suspend until the question is answered.
    power->PrepareForSleep(true);
    const TDateTime slept = clock;
    Advance(20 * 60);
    power->PrepareForSleep(false);
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    ASSERT_EQ(floating->questions.size(), 1u);
    EXPECT_EQ(floating->questions[0].Header, "You were 20 min away!");
    EXPECT_NEAR(a->StoredEndTime(), slept, 1e-9);
    floating->questions[0].OnAnswer(true, 1);
    EXPECT_EQ(root->ActiveActivity(), a);
    EXPECT_TRUE(Logged("Suspend"));
    EXPECT_TRUE(Logged("Resume"));
}

// A timer ran for minutes with nothing else changing, then the program was killed: the next
// start keeps the time to within a minute of the kill, and asks from there.
TEST_F(MainFormTimersTest, AKilledTimerKeepsItsTimeToWithinAMinute)
{
    Startup();
    Advance(7);  // a start the data file's 15 digits do not hold exactly
    project->SetActive(true);
    TZentavoActivity* a = root->ActiveActivity();
    const qint64 id = a->ID();
    const TDateTime started = a->StartTime();
    Advance(3);
    ASSERT_TRUE(form->Save(psmSilent));  // the save that follows the start
    saves = 0;
    // 20 minutes and a few seconds of refreshes, and nothing else.
    for (int i = 0; i < 40; ++i)
        Refresh();
    Advance(17);
    EXPECT_EQ(saves, 0);
    const TDateTime killed = clock;

    // What a kill leaves on the disk; the window's own end must not write anything more.
    const QStringList names{"ZentavoData.xml", "ZentavoData.running"};
    QMap<QString, QByteArray> disk;
    for (const QString& name : names) {
        QFile f(QDir(Data).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        disk[name] = f.readAll();
    }
    form.reset();
    for (const QString& name : names) {
        QFile f(QDir(Data).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(disk[name]);
    }
    QFile::remove(QDir(Data).filePath("ZentavoData.recovery"));

    // The next start, 5 minutes after the kill.
    FreeZentavo();
    root = GetZentavo();
    Advance(5 * 60);
    form = std::make_unique<TZentavoMainForm>(Data, &UI);
    ASSERT_FALSE(form->LoadFailTerminated());
    auto window = std::make_unique<FakeFloatingWindow>();
    floating = window.get();
    root->SetFloatingWindow(std::move(window));
    TZentavoActivity* held = root->SleepActivity();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->ID(), id);
    EXPECT_EQ(DateTimeToMilliSeconds(held->StartTime()), DateTimeToMilliSeconds(started));
    EXPECT_LE(held->StoredEndTime(), killed);
    EXPECT_GE(held->StoredEndTime(), killed - Minute);
    Startup();
    ASSERT_EQ(floating->questions.size(), 1u);
    EXPECT_EQ(floating->questions[0].Header, "You were 5 min away!");
    // No: the entry keeps what it ran before the kill.
    floating->questions[0].OnAnswer(false, 1);
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_GE(held->Duration(), 19 * Minute);
}

// Each way the session can end, fired first, then every other one: one save.
class SessionEndTest : public MainFormTimersTest, public ::testing::WithParamInterface<int>
{
protected:
    void Fire(int Path)
    {
        switch (Path)
        {
        case 0: form->QueryEndSession(); break;
        case 1: form->SessionEnd(); break;
        case 2: ASSERT_TRUE(form->SignalNotifier()->IsInstalled()); ::raise(SIGTERM); break;
        case 3: ASSERT_TRUE(form->SignalNotifier()->IsInstalled()); ::raise(SIGHUP); break;
        case 4: form->CloseSaveRequest(); break;
        case 5: form->EndProgram(false); break;
        }
        // The signal's pipe and the queued close-save request are read by the event loop.
        QElapsedTimer t;
        t.start();
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (saves == 0 && t.elapsed() < 120000);
    }
};

TEST_P(SessionEndTest, SavesExactlyOnce)
{
    Startup();
    project->SetActive(true);
    Fire(GetParam());
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(form->SavedForClose());
    EXPECT_TRUE(form->Terminating());
    for (int other = 0; other < 6; ++other)
        if (other != GetParam())
            Fire(other);
    Refresh(2 * 3600);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(QFile::exists(DataFile()));
    EXPECT_FALSE(QFile::exists(QDir(Data).filePath("ZentavoData.recovery")));
}

INSTANTIATE_TEST_SUITE_P(EveryPath, SessionEndTest, ::testing::Range(0, 6));
