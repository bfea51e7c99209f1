// A click on the project panel's cloud status glyph: an open cell editor is committed first, the
// selected project is synchronised in full, and a click that cannot synchronise says why.

#include "MainFormServiceFixture.h"

#include "app/datafile/DataFile.h"
#include "app/mainwindow/HourTable.h"
#include "app/projects/ProjectMenu.h"
#include "app/projects/ProjectPage.h"
#include "app/projects/ProjectPanel.h"
#include "controls/Indicator.h"
#include "controls/VelqorTransparentButton.h"
#include "grid/GridDialogs.h"
#include "grid/FloatGrid.h"
#include "model/Activities.h"
#include "platform/core/DateTime.h"
#include "tests/common/KeyInput.h"
#include "tests/common/LoopbackListener.h"
#include "tests/common/TestHttpsServer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// Sends each character of Text to w as one key event: a space goes as Key_Space, and any other
// character goes with Key_A as its key code and the character itself as the event's text. What the
// widget inserts comes from that text.
void Type(QWidget* w, const QString& Text)
{
    for (QChar ch : Text)
        SendKey(w, ch == u' ' ? Qt::Key_Space : Qt::Key_A, Qt::NoModifier, QString(ch));
}

// The fixture builds one project that is linked to the test service and has one entry,
// synchronises it in full, shows the form with that project selected and empties the service's
// request log. Each test then sees only the requests it causes itself.
class StatusGlyphTest : public MainFormServiceTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first because it creates service, root and form, which every step
        // below uses.
        MainFormServiceTest::SetUp();
        // Registers the project on the service under the owner's account. The ID it returns is
        // what links the local project below and what GlyphSyncs and ServiceTexts match on.
        shared = service->AddProject(QStringLiteral("a@example.com"), QStringLiteral("Shared"));
        project = root->Projects()->Add();
        project->SetName(QStringLiteral("Shared"));
        project->SetdbID(shared);
        // The entry gets fixed times and a description. SetModified marks it as a change, so the
        // full synchronisation below uploads it and the service holds exactly one entry, "Drawn".
        TZentavoActivity* a = project->Activities()->Add(true);
        a->SetStartTime(46000.25);
        a->SetEndTime(46000.5);
        a->SetDescription(QStringLiteral("Drawn"));
        a->SetModified();
        {
            // The cloud object lives in its own block so it is gone before the form is shown. A
            // result of 0 is the success the assertion requires.
            TZentavoCloud cloud;
            ASSERT_EQ(cloud.Synchronize({project}, smFull), 0);
        }
        form->show();
        // Refills the project list with this project selected. The assertion after it checks that
        // the selection took.
        form->FillProjects(project);
        ASSERT_EQ(form->SelectedProject(), project);
        page = form->ProjectPage();
        table = form->HourTable();
        // Row 0 of the grid is its heading, so two rows means the one entry is shown.
        ASSERT_TRUE(WaitUntil([&] { return table->pgHourTable->RowCount() == 2; }));
        // Clears the log of the setup's own synchronisation. Counts made by GlyphSyncs and Count
        // then start from zero in every test.
        service->ClearRequests();
    }

    // Clicks the status glyph by sending a press and a release to it at its centre through
    // sendEvent, which delivers each event at once. If the assertion fails, only this helper
    // returns.
    void ClickGlyph()
    {
        QLabel* glyph = page->Panel->lbStatus;
        // A hidden glyph could not be clicked by a user, so the click is refused if the label is
        // not shown.
        ASSERT_TRUE(glyph->isVisible());
        const QPoint at = glyph->rect().center();
        // The press names LeftButton both as the button and as the held buttons. The release below
        // holds no button any more, so its buttons are NoButton.
        QMouseEvent press(QEvent::MouseButtonPress, at, glyph->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(glyph, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, glyph->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(glyph, &release);
    }

    // Opens the text editor on the entry's description and types Text into it.
    void TypeDescription(const QString& Text, bool Commit)
    {
        TFloatGrid* g = table->pgHourTable;
        // Focuses the Description column on row 1, the first entry row under the heading. F2 then
        // opens the in-place editor.
        g->FocusCell(g->GetValueIndex(QStringLiteral("Description")), 1);
        SendKey(g, Qt::Key_F2);
        ASSERT_TRUE(g->EditorMode());
        // Ctrl+A selects the text already in the editor, so the typing replaces "Drawn" instead of
        // adding to it.
        SendKey(g->InplaceEditor(), Qt::Key_A, Qt::ControlModifier);
        Type(g->InplaceEditor(), Text);
        // Without Commit the editor stays open with the typed text, which is the case where the
        // click itself has to commit it.
        if (Commit)
            SendKey(g->InplaceEditor(), Qt::Key_Return);
    }

    // The full synchronisations of the project that reached the service.
    int GlyphSyncs()
    {
        // Counts the Retrieve requests whose JSON body asks for mode smFull and names exactly one
        // project, the shared one. Each match adds the bool 1 to n, so a changes-only or
        // many-project request is not counted.
        int n = 0;
        for (const auto& r : service->Requests()) {
            const QJsonObject body = QJsonDocument::fromJson(r.Body).object();
            const QJsonArray projects = body.value(QStringLiteral("projects")).toArray();
            n += r.Method == QStringLiteral("Retrieve") && body.value(QStringLiteral("mode")).toInt() == smFull
                 && projects.size() == 1 && projects[0].toObject().value(QStringLiteral("ID")).toInt() == shared;
        }
        return n;
    }

    // Collects the descriptions the service holds for the shared project, in the order its state
    // lists them. An empty list means the service holds no entry for it.
    QStringList ServiceTexts()
    {
        QStringList texts;
        for (const auto v : service->State().value(QStringLiteral("projects")).toArray())
            if (v.toObject().value(QStringLiteral("id")).toInt() == shared)
                for (const auto a : v.toObject().value(QStringLiteral("activities")).toArray())
                    texts << a.toObject().value(QStringLiteral("description")).toString();
        return texts;
    }

    // The status line is lbCloudStatus, a separate label from the glyph lbStatus that is clicked.
    QString StatusText() { return page->Panel->lbCloudStatus->text(); }

    // Stays 0 until SetUp stores the service's project ID.
    int shared = 0;
    TZentavoProject* project = nullptr;
    TProjectPage* page = nullptr;
    THourTable* table = nullptr;
};

// With the editor still open, right after a committed edit, and while another synchronisation
// is under way: the text typed is kept, stored and sent, and the project is synchronised.
TEST_F(StatusGlyphTest, AClickCommitsTheOpenEditorAndSyncsTheProject)
{
    const struct {
        const char* name;
        bool commit;
        bool duringSync;
    } cases[] = {
        {"editor open", false, false},
        {"right after an edit", true, false},
        {"editor open during a sync", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case types its own text, ending in the last word of its name ("open", "edit",
        // "sync"). Text left over from an earlier case therefore cannot pass a later check.
        const QString text = QStringLiteral("Ben design ") + QString::fromLatin1(c.name).section(u' ', -1);
        // Counts completions of the background synchronisation. The duringSync case waits for
        // exactly one.
        int running = 0;
        if (c.duringSync) {
            // CloseGate keeps the service from answering, so the changes-only synchronisation
            // started below is still under way when the glyph is clicked.
            service->CloseGate();
            SetLastFullSyncTime(Now());  // a periodic synchronisation of changes
            TZentavoCloudSynchronize::Create({}, smChanges, form.get(), [&](void*) { ++running; });
            // Waits until that request has reached the service, so the click really comes while a
            // synchronisation is in flight.
            ASSERT_TRUE(WaitUntil([&] { return !service->Requests().isEmpty(); }));
        }
        // The request log keeps the synchronisations of earlier cases, so success is measured as
        // exactly one more full synchronisation than this count.
        const int before = GlyphSyncs();
        TypeDescription(text, c.commit);
        ClickGlyph();
        // The click must have closed the editor, whether or not Return had already committed it.
        EXPECT_FALSE(table->pgHourTable->EditorMode());
        ASSERT_EQ(project->Activities()->Count(), 1);
        EXPECT_EQ(project->Activities()->Items(0)->Description(), text) << "stored before the sync";
        // "Synchronizing" shows at once, before any answer, including when the gate holds the
        // earlier request.
        EXPECT_EQ(StatusText(), QStringLiteral("Synchronizing"));
        if (c.duringSync) {
            // The predicate is never true, so this only lets events run for the given time while
            // the gate is still closed, before the held request is released.
            WaitUntil([] { return false; }, 300);
            service->OpenGate();
            ASSERT_TRUE(WaitUntil([&] { return running == 1; }));
        }
        // Done means one more full synchronisation of the project and the indicator off. The
        // indicator alone could be off before the request was sent.
        ASSERT_TRUE(WaitUntil([&] { return GlyphSyncs() == before + 1 && !page->SyncIndicatorActive(); }));
        // The service holds only the typed text: the one entry was changed, not added beside
        // "Drawn".
        EXPECT_EQ(ServiceTexts(), QStringList{text});
        ASSERT_EQ(project->Activities()->Count(), 1);
        EXPECT_EQ(project->Activities()->Items(0)->Description(), text);
        // msUnchanged after the synchronisation means nothing of the entry is left to send.
        EXPECT_EQ(project->Activities()->Items(0)->Modified(), msUnchanged);
        EXPECT_TRUE(StatusText().contains(QStringLiteral("(last sync: "))) << StatusText().toStdString();
        // The grid is filled again after the synchronisation, still with one entry row under the
        // heading.
        ASSERT_TRUE(WaitUntil([&] { return table->pgHourTable->RowCount() == 2; }));
        EXPECT_EQ(table->pgHourTable->GetValueAsString(QStringLiteral("Description"), 1), text);
    }
}

// A click that cannot synchronise says why in the status line, and keeps saying it while
// nothing has changed; a synchronisation that fails says so too.
TEST_F(StatusGlyphTest, AClickThatCannotSyncSaysWhy)
{
    const struct {
        TZentavoConnectionMode mode;
        const char* text;
    } cases[] = {
        {cmDisconnected, "Not synchronized: Zentavo is not connected to cloud, please connect in the cloud menu"},
        {cmDisconnectedByError, "Not synchronized: the cloud sign-in failed, please connect again in the cloud menu"},
    };
    for (const auto& c : cases) {
        // Each disconnected mode is set first and the line refreshed. The click must then replace
        // the line with the reason that mode gives.
        root->SetCloudConnectionMode(c.mode);
        page->ShowCloudStatus();
        ClickGlyph();
        EXPECT_EQ(StatusText(), QString::fromLatin1(c.text));
        // The periodic refresh of the line keeps it.
        page->ShowCloudStatus();
        EXPECT_EQ(StatusText(), QString::fromLatin1(c.text));
    }
    // Lets events run for a while, so that a request started by either click would have reached
    // the service before the zero count is checked.
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(Count(QStringLiteral("Retrieve")), 0);

    // Once connected again, the refreshed line must no longer give the disconnected reason.
    root->SetCloudConnectionMode(cmConnected);
    page->ShowCloudStatus();
    EXPECT_FALSE(StatusText().startsWith(QStringLiteral("Not synchronized"))) << StatusText().toStdString();

    // In maintenance the service still receives the Retrieve, so the count becomes 1. The failure
    // text must outlast the periodic refresh below.
    service->SetMaintenance(true);
    ClickGlyph();
    ASSERT_TRUE(WaitUntil([&] { return Count(QStringLiteral("Retrieve")) == 1 && !page->SyncIndicatorActive(); }));
    EXPECT_EQ(StatusText(), QStringLiteral("Synchronization failed: Cloud server in maintenance, please try later..."));
    page->ShowCloudStatus();
    EXPECT_EQ(StatusText(), QStringLiteral("Synchronization failed: Cloud server in maintenance, please try later..."));
    // With maintenance over, a second click makes the second Retrieve, and the line tells the last
    // synchronisation again.
    service->SetMaintenance(false);
    ClickGlyph();
    ASSERT_TRUE(WaitUntil([&] { return Count(QStringLiteral("Retrieve")) == 2 && !page->SyncIndicatorActive(); }));
    EXPECT_TRUE(StatusText().contains(QStringLiteral("(last sync: "))) << StatusText().toStdString();
}

// Answers every question with Yes and records the messages.
class YesDialogs : public TGridDialogs
{
public:
    // Every yes/no question gets gaYes whatever its default, so the "Make cloud" confirmation goes
    // ahead without a dialog.
    TAnswer AskYesNo(QWidget*, const QString&, TAnswer) override { return gaYes; }
    // Messages are recorded instead of shown, so the test never blocks on a modal box and can
    // check their text.
    void ShowMessage(QWidget*, const QString& Text) override { messages << Text; }
    QStringList messages;
};

// A timed sync that fails shows on every project it was for and on the header's cloud, in the
// failure's words; the status line tells the last answered request ("Make cloud" of another
// project), and the next timed sync that succeeds clears every sign.
TEST_F(StatusGlyphTest, AFailedTimedSyncIsToldUntilOneSucceeds)
{
    // A second cloud project with no entries. It shows that a failure lands on every project the
    // timed synchronisation covered, not only on the selected one.
    TZentavoProject* other = root->Projects()->Add();
    other->SetName(QStringLiteral("Other"));
    other->SetdbID(service->AddProject(QStringLiteral("a@example.com"), QStringLiteral("Other")));
    TVqTransparentButton* cloud = form->CloudButton();
    ASSERT_TRUE(cloud);
    YesDialogs dialogs;
    // SetGridDialogs returns the dialogs it replaces. The destructor puts them back at scope exit,
    // also when an ASSERT returns early.
    struct TRestore
    {
        TGridDialogs* Previous;
        ~TRestore() { SetGridDialogs(Previous); }
    } restore{SetGridDialogs(&dialogs)};
    // Runs a changes-only synchronisation with an empty project list and hands its response to
    // CloudSyncDone, as the timer does. It returns whether the callback came before WaitUntil gave
    // up, so callers can assert on it.
    const auto timedSync = [&] {
        bool done = false;
        TZentavoCloudSynchronize::Create({}, smChanges, form.get(), [&](void* Sender) {
            form->CloudSyncDone(static_cast<TZentavoCloudSynchronize*>(Sender)->Response());
            done = true;
        });
        return WaitUntil([&] { return done; });
    };
    // Refills the project list with Project selected, then refreshes the status line for that
    // project.
    const auto select = [&](TZentavoProject* Project) {
        form->FillProjects(Project);
        page->ShowCloudStatus(Project);
    };
    int closedPort = 0;
    {
        // The listener is destroyed at the end of the block, so closedPort is a loopback port
        // where nothing listens any more, and a connection to it fails.
        TLoopbackListener once;
        closedPort = once.Port();
    }
    const struct {
        const char* name;
        std::function<void()> fail;
        const char* words;
    } cases[] = {
        {"a maintenance page",
         [&] {
             // For Retrieve the service answers with an HTML page instead of its usual body. The
             // program reports this with the words "Unknown network error".
             service->SetCannedAnswer(QStringLiteral("Retrieve"),
                                      "<html><head><title>503 Service Unavailable</title></head><body>"
                                      "<h1>Service Unavailable</h1><p>Back soon.</p></body></html>");
         },
         "Unknown network error"},
        {"an unreachable service",
         [&] { SetCloudURL(QStringLiteral("https://127.0.0.1:%1/api").arg(closedPort)); },
         "No network connection or server not available"},
    };
    // Numbers the local projects made in each case, so each round's "Make cloud" uses a new name.
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString failed = QStringLiteral("Synchronization failed: ") + QString::fromUtf8(c.words);
        // A successful timed synchronisation first, so each case starts from "Project is up to
        // date." and the failure signs come only from c.fail().
        ASSERT_TRUE(timedSync());
        select(project);
        ASSERT_TRUE(StatusText().startsWith(QStringLiteral("Project is up to date."))) << StatusText().toStdString();
        c.fail();
        ASSERT_TRUE(timedSync());
        // Right after the failure the line tells the connection error in the failure's own words.
        // The header cloud turns red and its tooltip carries the full failure line.
        EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Connection: ") + QString::fromUtf8(c.words)))
            << StatusText().toStdString();
        EXPECT_EQ(cloud->GlyphFontColor(), clRed);
        EXPECT_EQ(cloud->toolTip(), failed);
        // Both projects carry the failure text and a negative error code, "other" included
        // although it has no entries.
        for (TZentavoProject* p : {project, other}) {
            EXPECT_EQ(p->LastSyncInfo(), failed);
            EXPECT_LT(p->LastError(), 0);
        }

        // The service answers again: "Make cloud" of a local project succeeds.
        service->ClearCannedAnswers();
        // Points back at the working service, which the unreachable case had replaced with the
        // closed port.
        SetCloudURL(service->URL());
        TZentavoProject* local = root->Projects()->Add();
        local->SetName(QStringLiteral("Local %1").arg(++round));
        TZentavoActivity* a = local->Activities()->Add(true);
        a->SetStartTime(46002.25);
        a->SetEndTime(46002.5);
        form->FillProjects(local);
        // Opens the settings menu of the local project. The "Make cloud" click is confirmed by
        // YesDialogs, and the project counts as linked once its dbID is positive.
        TProjectMenuFrame* menu = form->ProjectSettings(local);
        ASSERT_TRUE(menu);
        menu->btnMakeCloudProject->click();
        ASSERT_GT(local->dbID(), 0);
        // The message must match the program's text exactly, including its trailing space.
        EXPECT_EQ(dialogs.messages.last(), QStringLiteral("Project \"%1\" added sucessfully to the cloud ").arg(local->Name()));
        select(local);
        EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Project is up to date."))) << StatusText().toStdString();
        // After that success the header cloud has left red for the colour the last check of the
        // case also expects.
        EXPECT_EQ(cloud->GlyphFontColor(), TColor(0x00FFB66C));
        // The projects of the failed sync still say so until a sync of them succeeds.
        select(project);
        // The shared project still shows the exact failure line, because no synchronisation of it
        // has succeeded since.
        EXPECT_EQ(StatusText(), failed);
        // This successful timed synchronisation clears the sign on all three projects and returns
        // the header's colour and tooltip.
        ASSERT_TRUE(timedSync());
        for (TZentavoProject* p : {project, other, local}) {
            select(p);
            EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Project is up to date."))) << StatusText().toStdString();
        }
        EXPECT_EQ(cloud->GlyphFontColor(), TColor(0x00FFB66C));
        EXPECT_EQ(cloud->toolTip(), QStringLiteral("Connection to Zentavo Cloud"));
    }
}

// What the status line and a click on the glyph say in each state the program can be in: each
// tells what happened (the service cannot be reached, the connection was lost, the service did
// not answer in time, or it refused the sign-in) and what waits.
enum TStatusState { ssUnreachableAtStart, ssConnectionLost, ssTimedOut, ssSignInRefused, ssEditWaiting,
                    // Each state is produced by its own branch of the switch in
                    // TheLineAndTheGlyphSayWhatHappened.
                    ssRemovedMember, ssPendingLink };
// One row of the parameter table. Name also becomes the generated test's name, and Mode is the
// connection mode the state must leave behind.
struct TStatusCase
{
    const char* Name;
    TStatusState State;
    const char* Line;   // the status line begins so
    const char* Glyph;  // and so after a click on the glyph
    TZentavoConnectionMode Mode;
};

// Adds a startup-style synchronisation and a deliberately broken or silent service to the glyph
// fixture. TearDown undoes both.
class StatusStateTest : public StatusGlyphTest, public ::testing::WithParamInterface<TStatusCase>
{
protected:
    void TearDown() override
    {
        // Puts back the REST timeouts that ssTimedOut lowers to 1 and 1. It then stops the broken
        // server and closes the silent listener before the base fixture tears down.
        SetRestTimeouts(30, 60);
        if (server)
            server->Stop();
        silent.reset();
        StatusGlyphTest::TearDown();
    }

    // The synchronisation the program starts with, reported as at a start.
    void StartupSync()
    {
        // Like a timed synchronisation, but the response goes to StartupSyncDone, so the result is
        // reported as at a start.
        bool done = false;
        TZentavoCloudSynchronize::Create({}, smChanges, form.get(), [&](void* Sender) {
            form->StartupSyncDone(static_cast<TZentavoCloudSynchronize*>(Sender)->Response());
            done = true;
        });
        ASSERT_TRUE(WaitUntil([&] { return done; }));
    }

    // The service's address answered by a server that breaks each exchange its own way.
    void BrokenService(const std::function<void(TTestHttpsServer&)>& Route)
    {
        // The routes are added before Start, and only then is the program pointed at the server's
        // "/api" address.
        server = std::make_unique<TTestHttpsServer>(Certificates());
        Route(*server);
        server->Start();
        SetCloudURL(server->URL(QStringLiteral("/api")));
    }

    // Adds a changed entry on a different time from the setup's entry and returns it.
    TZentavoActivity* NewEntry(const QString& Text)
    {
        TZentavoActivity* a = project->Activities()->Add(true);
        a->SetStartTime(46001.25);
        a->SetEndTime(46001.5);
        a->SetDescription(Text);
        a->SetModified();
        return a;
    }

    std::unique_ptr<TTestHttpsServer> server;
    // A port whose connections the system takes and nobody serves.
    std::unique_ptr<TLoopbackListener> silent;
};

TEST_P(StatusStateTest, TheLineAndTheGlyphSayWhatHappened)
{
    const TStatusCase& c = GetParam();
    TZentavoProject* shown = project;
    switch (c.State) {
    case ssUnreachableAtStart:
        // With the service stopped, the startup synchronisation cannot connect at all.
        service->Stop();
        StartupSync();
        break;
    case ssConnectionLost:
        // The "/api" route is set up with AddCut and 4096 bytes of 'x', which must yield the words
        // for a connection lost during the transfer.
        BrokenService([](TTestHttpsServer& s) { s.AddCut(QStringLiteral("/api"), QByteArray(4096, 'x')); });
        StartupSync();
        break;
    case ssTimedOut:
        // A frozen service: the system takes the connection, the service never answers.
        SetRestTimeouts(1, 1);
        silent = std::make_unique<TLoopbackListener>();
        SetCloudURL(QStringLiteral("https://127.0.0.1:") + QString::number(silent->Port()) + QStringLiteral("/api"));
        StartupSync();
        break;
    case ssSignInRefused:
        // A wrong password makes the service refuse the sign-in. The table expects
        // cmDisconnectedByError afterwards, and no Retrieve on a click.
        root->SetCloudPassword(QStringLiteral("not the password"));
        StartupSync();
        break;
    case ssEditWaiting: {
        TZentavoActivity* a = project->Activities()->Items(0);
        a->SetDescription(QStringLiteral("sent"));
        a->SetModified();
        // The first change is sent while the gate is closed. The entry is changed again while that
        // request is held, so the answer confirms one change and leaves one waiting.
        service->CloseGate();
        bool done = false;
        TZentavoCloudSynchronize::Create({}, smChanges, form.get(), [&](void* Sender) {
            form->CloudSyncDone(static_cast<TZentavoCloudSynchronize*>(Sender)->Response());
            done = true;
        });
        ASSERT_TRUE(WaitUntil([&] { return !service->Requests().isEmpty(); }));
        // The edit lands after the request reached the service and before it was answered.
        a->SetDescription(QStringLiteral("edited meanwhile"));
        a->SetModified();
        service->OpenGate();
        ASSERT_TRUE(WaitUntil([&] { return done; }));
        break;
    }
    case ssRemovedMember:
        // The service answers nothing for the project: the member was removed from it.
        NewEntry(QStringLiteral("kept here"));
        // qCompress puts a four-byte length header before the zlib data, and mid(4) drops it. The
        // canned answer is thus a bare compressed body whose project has a null id.
        service->SetCannedAnswer(QStringLiteral("Retrieve"),
                                 qCompress(QByteArray("{\"Response\":0,\"time\":5,\"projects\":[{\"id\":null}]}")).mid(4));
        StartupSync();
        break;
    case ssPendingLink:
        // "Make cloud" asked the service for the name, then the program ended.
        shown = root->Projects()->Add();
        shown->SetName(QStringLiteral("Plan"));
        shown->SetPendingCloudName(QStringLiteral("Plan"));
        form->FillProjects(shown);
        ASSERT_EQ(form->SelectedProject(), shown);
        break;
    }
    EXPECT_EQ(root->CloudConnectionMode(), c.Mode);
    page->ShowCloudStatus();
    EXPECT_TRUE(page->Panel->lbStatus->isVisible());
    EXPECT_TRUE(StatusText().startsWith(QString::fromUtf8(c.Line))) << StatusText().toStdString();
    // Baseline for the states where the click must send no Retrieve.
    const int before = Count(QStringLiteral("Retrieve"));
    ClickGlyph();
    // The indicator may never turn on when nothing is sent, so this waits only for it to be off.
    ASSERT_TRUE(WaitUntil([&] { return !page->SyncIndicatorActive(); }));
    EXPECT_TRUE(StatusText().startsWith(QString::fromUtf8(c.Glyph))) << StatusText().toStdString();
    if (c.State == ssPendingLink || c.State == ssSignInRefused) {
        EXPECT_EQ(Count(QStringLiteral("Retrieve")), before) << "nothing is asked of the service";
    }
    if (c.State == ssRemovedMember) {
        // Two entries: the setup's one and the one the service did not take.
        EXPECT_EQ(project->Activities()->Count(), 2) << "the refused entry is kept";
    }
}

// The name function turns each row's Name into the instantiated test's name.
INSTANTIATE_TEST_SUITE_P(
    States, StatusStateTest,
    ::testing::Values(
        TStatusCase{"UnreachableAtStart", ssUnreachableAtStart,
                    "Connection: No network connection or server not available - ",
                    "Synchronization failed: No network connection or server not available", cmConnected},
        TStatusCase{"ConnectionLost", ssConnectionLost,
                    "Connection: The connection to the cloud service was lost during the transfer, please try again - ",
                    "Synchronization failed: The connection to the cloud service was lost during the transfer, please "
                    "try again",
                    cmConnected},
        TStatusCase{"TimedOut", ssTimedOut,
                    "Connection: The cloud service did not answer in time, please try again later - ",
                    "Synchronization failed: The cloud service did not answer in time, please try again later",
                    cmConnected},
        TStatusCase{"SignInRefused", ssSignInRefused,
                    "No cloud access: the service refused the sign-in, please connect again in the cloud menu",
                    "Not synchronized: the cloud sign-in failed, please connect again in the cloud menu",
                    cmDisconnectedByError},
        TStatusCase{"EditWaiting", ssEditWaiting, "1 change synchronized, 1 change waits to be sent (last sync: ",
                    "Project is up to date. ", cmConnected},
        TStatusCase{"RemovedMember", ssRemovedMember,
                    "Project: Access Denied - Error: Project not found on server or no access; 1 entry is kept here",
                    "Project: Access Denied - Error: Project not found on server or no access; 1 entry is kept here",
                    cmConnected},
        TStatusCase{"PendingLink", ssPendingLink, "The project waits to be linked to the cloud",
                    "Not synchronized: the project waits to be linked to the cloud; this is carried on when the "
                    "service answers",
                    cmConnected}),
    [](const ::testing::TestParamInfo<TStatusCase>& Info) { return std::string(Info.param.Name); });

// A member who may not write (made read-only, or removed from the project) deletes a mixed
// selection: only the entry the service refused goes, the question counts it and tells why the
// others stay, nothing is queued for what the service holds. The data file keeps it so through a
// kill and a start; once access is given back, the service still holds every entry it held.
struct TMemberCase
{
    const char* Name;
    bool Removed;
    const char* Line;       // the status line after the timed sync
    const char* LineAfter;  // and after the refused entry was deleted
};

// Joins the glyph fixture with the member parameter. It adds nothing of its own.
class NoWriteMemberTest : public StatusGlyphTest, public ::testing::WithParamInterface<TMemberCase>
{
};

TEST_P(NoWriteMemberTest, DeletesOnlyWhatTheServiceRefusedAndKeepsWhatItHolds)
{
    const TMemberCase& c = GetParam();
    // A second user joins the shared project with read-write rights. signIn switches the program
    // to that user and checks that the service accepts the credentials.
    const QString email = QStringLiteral("m@example.com");
    service->AddUser(email, QStringLiteral("secretM"), 1, 0, QStringLiteral("Mia"));
    service->AddProjectMember(shared, email, coReadWrite);
    const auto signIn = [&] {
        root->SetCloudEmail(email);
        root->SetCloudPassword(QStringLiteral("secretM"));
        root->SetCloudConnectionMode(cmConnected);
        ASSERT_EQ(TZentavoCloud::Validate(email, QStringLiteral("secretM")), 0);
    };
    signIn();
    const auto newEntry = [&](const QString& Text) {
        TZentavoActivity* a = project->Activities()->Add(true);
        a->SetStartTime(46001.25);
        a->SetEndTime(46001.5);
        a->SetDescription(Text);
        a->SetModified();
    };
    // Two more entries are sent while the member may still write, so the service holds three
    // entries.
    newEntry(QStringLiteral("held 1"));
    newEntry(QStringLiteral("held 2"));
    {
        TZentavoCloud cloud;
        ASSERT_EQ(cloud.Synchronize({project}, smFull), 0);
    }
    const QStringList held{QStringLiteral("Drawn"), QStringLiteral("held 1"), QStringLiteral("held 2")};
    const auto serviceTexts = [&] {
        QStringList texts = ServiceTexts();
        texts.sort();
        return texts;
    };
    ASSERT_EQ(serviceTexts(), held);
    // A client signed in as the project's owner takes the member's rights away, through the
    // service and not through the program.
    TZentavoCloud owner(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
    if (c.Removed)
        ASSERT_EQ(owner.DeleteProjectUser(shared, email), 0);
    else
        ASSERT_EQ(owner.EditProjectUser(shared, email, coReadOnly, QString(), false), 0);

    // Unaware of it, she records one more; the timed sync tells her.
    newEntry(QStringLiteral("refused"));
    bool done = false;
    // The timed synchronisation sends "refused". In both cases the answer leaves the member
    // read-only with one refused entry.
    TZentavoCloudSynchronize::Create({}, smChanges, form.get(), [&](void* Sender) {
        form->CloudSyncDone(static_cast<TZentavoCloudSynchronize*>(Sender)->Response());
        done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    EXPECT_EQ(project->UserType(), utReadOnly);
    EXPECT_EQ(project->RefusedCount(), 1);
    // The shown project follows the rights the answer left.
    ASSERT_TRUE(WaitUntil([&] { return table->pgHourTable->RowCount() == 5; }));
    EXPECT_EQ(StatusText(), QString::fromUtf8(c.Line));
    // Read-only disables adding and closing. Delete stays on because the refused entry may still
    // be removed.
    EXPECT_FALSE(table->btnAdd->isEnabled());
    EXPECT_FALSE(table->btnClose->isEnabled());
    EXPECT_TRUE(table->btnDelete->isEnabled());

    QStringList questions;
    // Questions are recorded and answered yes, so the deletion goes ahead without a dialog.
    table->Ask = [&](const QString& Text) {
        questions << Text;
        return true;
    };
    TFloatGrid* g = table->pgHourTable;
    // Clicks the row heading in column 0 of Row on the grid's viewport. Row 0 is the corner
    // heading, which selects every row.
    const auto clickRowHead = [&](int Row) {
        const QPoint at = g->CellRect(0, Row).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, g->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(g->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, g->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(g->viewport(), &release);
    };
    // A held row alone: nothing goes, nothing is asked, and she is told why.
    QStringList refusals;
    table->ShowRefusal = [&](const QString& Text) { refusals << Text; };
    // Row 1 holds an entry the service holds, not the refused one.
    clickRowHead(1);
    ASSERT_EQ(g->Selection().Top, 1);
    ASSERT_EQ(g->Selection().Bottom, 1);
    ASSERT_FALSE(table->RowActivity(1)->Refused());
    // With only a held row selected, the refusal is shown, no question is asked and all four
    // entries remain.
    table->btnDelete->click();
    EXPECT_EQ(refusals, QStringList{QStringLiteral(
                            "The selected entry stays: the service holds it and you have no right to change it in "
                            "this project.")});
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(project->Activities()->Count(), 4);
    // Every row chosen (the corner head): only the refused one may go.
    clickRowHead(0);
    ASSERT_EQ(g->Selection().Top, 1);
    ASSERT_EQ(g->Selection().Bottom, 4);
    service->ClearRequests();
    table->btnDelete->click();
    // The question counts the three held entries that stay.
    EXPECT_EQ(questions, QStringList{QStringLiteral(
                             "Delete the entry the service refused? It exists only on this computer and cannot be "
                             "restored. The other 3 selected entries stay: the service holds them and you have no "
                             "right to change them in this project.")});
    QStringList here;
    // The remaining entries are neither deleted nor marked to be sent, so nothing for the
    // service's entries waits to go out.
    for (TZentavoActivity* a : *project->Activities()) {
        here << a->Description();
        EXPECT_FALSE(a->Deleted()) << a->Description().toStdString();
        EXPECT_FALSE(a->ToBeSent()) << a->Description().toStdString();
    }
    here.sort();
    EXPECT_EQ(here, held);
    // Delete turns off once no refused entry is left.
    EXPECT_FALSE(table->btnDelete->isEnabled());
    page->ShowCloudStatus();
    EXPECT_TRUE(StatusText().startsWith(QString::fromUtf8(c.LineAfter))) << StatusText().toStdString();

    // Written, then the program is killed: what the next start reads is the file.
    ASSERT_TRUE(form->Save(psmSilent));
    QFile file(form->ProjectFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray onDisk = file.readAll();
    file.close();
    // Destroys the form and frees the root. The saved bytes are then written back, so the start
    // below reads exactly what was saved, whatever the shutdown wrote.
    form.reset();
    FreeZentavo();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(onDisk);
    file.close();
    TRecordingUI ui;
    // A fresh data-file loader reads the standard file into a new root. Its recorded log lines are
    // printed if loading fails.
    TZentavoDataFile data(ui);
    data.DataFolder = Data;
    data.ProgramVersion = ZENTAVO_VERSION;
    data.ReadRoot = [](TTreeFilerNode& Root) { GetZentavo()->ReadFromFiler(&Root); };
    ASSERT_TRUE(data.LoadProjectFile(data.StandardFileName(), false, false)) << ui.LogLines.join('\n').toStdString();
    // The old root was freed, so the root and the project are looked up again; the project is
    // found by the service's ID.
    root = GetZentavo();
    project = root->Projects()->GetByID(shared);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->UserType(), utReadOnly) << "the service's no stays through a start";
    // Three entries after the start: the refused one stays deleted.
    EXPECT_EQ(project->Activities()->Count(), 3);

    // Access given back: the next sync leaves the service holding every entry it held.
    if (c.Removed)
        ASSERT_EQ(owner.AddProjectUser(shared, email, coReadWrite, QString(), false), 0);
    else
        ASSERT_EQ(owner.EditProjectUser(shared, email, coReadWrite, QString(), false), 0);
    // Signs the member in again, because the owner's actions did not change the program's own
    // credentials.
    signIn();
    {
        TZentavoCloud cloud;
        ASSERT_EQ(cloud.Synchronize({project}, smFull), 0);
    }
    EXPECT_EQ(project->UserType(), utReadWrite);
    EXPECT_EQ(serviceTexts(), held);
    // The service marks none of the project's entries as deleted, so the local deletion sent
    // nothing for them.
    for (const auto v : service->State().value(QStringLiteral("projects")).toArray())
        if (v.toObject().value(QStringLiteral("id")).toInt() == shared)
            for (const auto a : v.toObject().value(QStringLiteral("activities")).toArray())
                EXPECT_FALSE(a.toObject().value(QStringLiteral("deleted")).toBool());
    here.clear();
    for (TZentavoActivity* a : *project->Activities())
        here << a->Description();
    here.sort();
    EXPECT_EQ(here, held);
}

// One instantiation per way of losing write access, named by the row's Name.
INSTANTIATE_TEST_SUITE_P(
    Members, NoWriteMemberTest,
    ::testing::Values(
        TMemberCase{"ReadOnly", false,
                    "Project: Access Denied - 1 entry refused by the service (no write access); it is kept here",
                    "Project is up to date. The refused entries were deleted here"},
        TMemberCase{"Removed", true,
                    "Project: Access Denied - Error: Project not found on server or no access; 1 entry is kept here",
                    "Project: Access Denied - Error: Project not found on server or no access"}),
    [](const ::testing::TestParamInfo<TMemberCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
