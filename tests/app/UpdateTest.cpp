// The update check: version folding, file names, the check against index and PAD files on a local
// HTTPS server, the result step and the check thread's end.

#include "app/services/Update.h"
#include "app/services/UpdateForm.h"
#include "platform/Window.h"
#include "app/services/VelqorDownload.h"

#include "../common/TestHttpsServer.h"
#include "grid/GridDialogs.h"
#include "platform/ShellOpen.h"
#include "storage/TreeFiler.h"
#include "tools/cloud-service/TestCertificates.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Reads a fixture from the test data's update folder and puts the given server root in place of
// each @SERVER@, so the index and PAD links point back at this test's local HTTPS server. A file
// that cannot be opened is recorded as a test failure, and the empty read is still returned.
QByteArray Fixture(const QString& Name, const QString& Server)
{
    QFile f(QStringLiteral(ZENTAVO_TEST_DATA) + "/update/" + Name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Name.toStdString();
    return f.readAll().replace("@SERVER@", Server.toUtf8());
}

// Returns "<missing>" when the file cannot be opened, so a comparison with the expected bytes
// fails visibly instead of matching an empty read.
QByteArray ReadFile(const QString& Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Counts the process's threads as the entries under /proc/self/task, one per thread. This only
// works on Linux.
int ThreadCount()
{
    return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

TEST(UpdateRules, VersionFolding)
{
    // Each dot-separated part is folded in as a base-1000 digit: 1*10^9 + 2*10^6 + 3*10^3 + 4 =
    // 1002003004.
    EXPECT_EQ(FoldVersion("1.2.3.4"), 1002003004u);
    // Versions are not padded to a common length, so fewer parts give a smaller number even when
    // the parts themselves are larger.
    EXPECT_LT(FoldVersion("1.2"), FoldVersion("1.1.0"));  // 1002 < 1001000
    // A part that is not a number counts as zero: 0*1000 + 5 = 5.
    EXPECT_EQ(FoldVersion("x.5"), 5u);
    EXPECT_EQ(FoldVersion(""), 0u);
    // Eight parts run past 64 bits: they wrap as unsigned numbers do, never undefined.
    quint64 expected = 0;
    // Builds the expected value with the same base-1000 rule in quint64, whose multiplication
    // wraps modulo 2^64 once the eighth part is folded in.
    for (int part = 1; part <= 8; ++part)
        expected = expected * 1000 + quint64(part);
    EXPECT_EQ(FoldVersion("1.2.3.4.5.6.7.8"), expected);
    // The version built into the binary and the build's ZENTAVO_VERSION must fold to the same
    // number.
    EXPECT_EQ(FoldVersion(FileVersionInfo().BuildNr), FoldVersion(ZENTAVO_VERSION));
}

TEST(UpdateRules, TextsAndNames)
{
    // Texts are looked up by numeric id. 12017 holds a %s that the form fills with the application
    // title, giving captions such as "Zentavo updater".
    EXPECT_EQ(UpdateText(12005), "Current application version:");
    EXPECT_EQ(UpdateText(12017), "%s updater");
    const struct {
        const char* url;
        const char* name;
    } names[] = {
        {"https://h/download/zentavo_1.6.0_amd64.deb", "zentavo_1.6.0_amd64.deb"},
        {"https://h/download/Zentavo-1.6.tar.gz?x=1", "Zentavo-1.6.tar.gz"},
        {"https://h/download/", "setup"},
        {"https://h/.hidden", "setup"},
        {"https://h/a%20b.deb", "setup"},
        {"https://h/caf%C3%A9.deb", "setup"},
    };
    // The last path segment, without any query, becomes the file name. An empty segment, a name
    // starting with a dot, or one holding percent escapes falls back to "setup".
    for (const auto& n : names)
        EXPECT_EQ(InstallerFileName(n.url), n.name) << n.url;

    QTemporaryDir dir;
    const QString setup = dir.filePath("setup.deb");
    // Free, or deletable: the name itself (an old file is removed).
    EXPECT_EQ(FreeUpdateFileName(setup), setup);
    QFile old(setup);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    // An existing plain file of that name is deleted, and the name itself is returned.
    EXPECT_EQ(FreeUpdateFileName(setup), setup);
    EXPECT_FALSE(QFileInfo::exists(setup));
    // Undeletable (a folder of that name): the first free "name (n).ext".
    ASSERT_TRUE(QDir().mkpath(setup));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("setup (1).deb")));
    EXPECT_EQ(FreeUpdateFileName(setup), dir.filePath("setup (2).deb"));
}

class UpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // XDG_CACHE_HOME is pointed into the temporary folder so that UpdateFolder lands there
        // (checked in ChannelsPickTheNewestPad). TearDown puts back the saved value.
        oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath("cache")));
        certificates = TestCertificates::Generate();
        server = std::make_unique<TTestHttpsServer>(certificates);
        server->Start();
        const QString ca = dir.filePath("ca.pem");
        QFile f(ca);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(certificates->CAPem());
        f.close();
        // The downloader is given the generated CA as a PEM file, so the local server's
        // certificate validates.
        TVelqorDownload::SetCAFile(ca);
        TVelqorDownload::SetTransportCode(TVelqorDownload::tcURLMoniker, false);
        // The root address is what replaces @SERVER@ in every fixture.
        const QString root = server->URL("");
        server->AddFile("/software.xml", Fixture("software.xml", root));
        server->AddFile("/pad/zentavo.xml", Fixture("zentavo.xml", root));
        server->AddFile("/pad/zentavo-beta.xml", Fixture("zentavo-beta.xml", root));
        update = std::make_unique<TUpdate>();
        update->SoftwareURL = server->URL("/software.xml");
        // The key selects this program's entry in the index. MissingIndexOrPadMeansNoInternet
        // shows that another key finds no PAD.
        update->SoftwareKey = "ZTAV1";
        // The config file in the temporary folder holds the message ids that StoreConfig and
        // StoredConfig work on.
        update->ConfigFile = dir.filePath("Updater.xml");
        update->SetEXEVersion("1.5.0.0");
        // The program's title until a result step renames it.
        SetApplicationTitle(QStringLiteral("Zentavo"));
    }
    void TearDown() override
    {
        SetApplicationTitle(QString());
        // The update object is destroyed before the server, so any check it still runs ends while
        // the server is up.
        update.reset();
        server.reset();
        TVelqorDownload::SetCAFile(QString());
        TVelqorDownload::SetTransportCode(TVelqorDownload::tcNone, false);
        qputenv("XDG_CACHE_HOME", oldCache);
    }

    bool Check(TUpdateOptions Options = {})
    {
        // Runs a check on the calling thread with an abort callback that never aborts. The tests
        // read the result as whether a dialog is due: false when up to date, true with
        // uoShowAlways.
        return TCheckUpdateThread::Check(*update, Options, [] { return false; });
    }
    // Requests() gathers every path the server was asked for during the test, across all checks.
    bool Requested(const QString& Path) const { return server->Requests().contains(Path); }
    void StoreConfig(const QString& Name, int Value)
    {
        // Loads the existing file before writing, so values stored earlier are kept.
        auto config = TTreeFilerNode::Create();
        config->LoadFromXML(update->ConfigFile);
        config->WriteInteger(Name, Value);
        ASSERT_TRUE(config->SaveToXML(update->ConfigFile, false));
    }
    int StoredConfig(const QString& Name)
    {
        auto config = TTreeFilerNode::Create();
        config->LoadFromXML(update->ConfigFile);
        // A missing value reads as 0. This is what "not yet shown" looks like in
        // MessagesAreShownOnceTheirDialogOpened.
        return config->ReadInteger(Name, 0);
    }

    QTemporaryDir dir;
    QByteArray oldCache;
    std::shared_ptr<TestCertificates> certificates;
    std::unique_ptr<TTestHttpsServer> server;
    std::unique_ptr<TUpdate> update;
};

TEST_F(UpdateCheck, ChannelsPickTheNewestPad)
{
    const struct {
        TUpdateUserType type;
        const char* version;
        bool betaAsked, alphaAsked;
    } cases[] = {
        {utFull, "1.6.0.0", false, false},
        {utMinor, "1.7.0.0", true, false},
        {utAlpha, "1.7.0.0", true, true},  // the alpha PAD is missing: skipped
    };
    for (const auto& c : cases) {
        update->UserType = c.type;
        ASSERT_TRUE(Check()) << c.type;
        EXPECT_EQ(update->UpdateResult, urNewVersionAvailable) << c.type;
        EXPECT_EQ(update->PADVersion(), c.version) << c.type;
        EXPECT_EQ(Requested("/pad/zentavo-beta.xml"), c.betaAsked) << c.type;
        EXPECT_EQ(Requested("/pad/zentavo-alpha.xml"), c.alphaAsked) << c.type;
    }
    // The main PAD address stays the one recorded even when the beta PAD supplied the newer
    // version.
    EXPECT_EQ(update->MainPADURL, server->URL("/pad/zentavo.xml"));
    // The beta PAD carries its own change text.
    EXPECT_EQ(update->ChangeText(), "- Beta change one- Beta change two");
    // The files of the check stay in the private update folder.
    const QString folder = UpdateFolder();
    EXPECT_TRUE(folder.startsWith(dir.filePath("cache")));
    // The mask 0x0077 covers the read, write and execute bits of group and others in
    // QFile::Permissions.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0);  // nothing for group and others
    // A file downloaded during the check is left in the folder under this name.
    EXPECT_TRUE(QFileInfo::exists(folder + "/$$$1.xml"));
}

TEST_F(UpdateCheck, ResultsAndPhpAddresses)
{
    ASSERT_TRUE(Check());
    // The program name comes from the PAD, not from the application title.
    EXPECT_EQ(update->ProgramName, "Zentavo");
    // Equal and older server versions: no dialog unless asked for (the messages are seen already).
    StoreConfig("LastMessageID", 3);
    StoreConfig("LastExeMessageID", 7);
    update->SetEXEVersion("1.6.0.0");
    // Same version as the server: urNone, and no dialog is due.
    EXPECT_FALSE(Check());
    EXPECT_EQ(update->UpdateResult, urNone);
    update->SetEXEVersion("1.6.0.1");
    EXPECT_FALSE(Check());
    // The running program is newer than the server's version: urExeIsNewer, and still no dialog.
    EXPECT_EQ(update->UpdateResult, urExeIsNewer);
    // uoShowAlways forces the dialog. The message fields stay empty because both messages are
    // already seen.
    EXPECT_TRUE(Check(TUpdateOptions{uoShowAlways}));
    EXPECT_TRUE(update->MessageStr.isEmpty());
    EXPECT_TRUE(update->MessageCaption.isEmpty());

    // ".php" in place of the PAD's extension.
    server->AddFile("/pad/zentavo.php", Fixture("zentavo.xml", server->URL("")));
    // With UsePHPDownload the check asks for the PAD with ".php" in place of its extension, which
    // is why that path is served first.
    update->UsePHPDownload = true;
    update->SetEXEVersion("1.5.0.0");
    ASSERT_TRUE(Check());
    EXPECT_TRUE(Requested("/pad/zentavo.php"));
}

TEST_F(UpdateCheck, MissingIndexOrPadMeansNoInternet)
{
    update->SoftwareURL = server->URL("/nothing.xml");
    // A missing index gives urErrorNoInternet and no dialog, even with uoShowAlways.
    EXPECT_FALSE(Check(TUpdateOptions{uoShowAlways}));
    EXPECT_EQ(update->UpdateResult, urErrorNoInternet);
    update->SoftwareURL = server->URL("/software.xml");
    update->SoftwareKey = "OtherProgram";  // its PAD does not exist
    // An index entry whose PAD does not exist counts as the same error.
    EXPECT_FALSE(Check(TUpdateOptions{uoShowAlways}));
    EXPECT_EQ(update->UpdateResult, urErrorNoInternet);
}

TEST_F(UpdateCheck, MessagesAreShownOnceTheirDialogOpened)
{
    int dialogs = 0;
    // Counts how often the dialog opens.
    update->OnShowDialog = [&](TUpdate&, TUpdateOptions) { return ++dialogs; };
    update->SetEXEVersion("1.6.0.0");  // up to date: only messages open the dialog
    // A message with an id above the stored one.
    ASSERT_TRUE(Check());
    EXPECT_EQ(update->MessageID, 3);
    // The backslash-n arrives literally from the PAD. The form turns it into a line break (see
    // LinesMemoAndMessage).
    EXPECT_EQ(update->MessageStr, "Service down on Sunday.\\nBack on Monday.");
    EXPECT_EQ(update->MessageCaption, "Maintenance");
    EXPECT_EQ(update->MessageURL, "Read more");
    EXPECT_EQ(update->SupportURL, "https://www.zentavo.com/news");
    // Not yet shown: a second check finds it again.
    ASSERT_TRUE(Check());
    // A synchronous Check alone stores no message id. The id is stored only once the dialog has
    // opened.
    EXPECT_EQ(StoredConfig("LastMessageID"), 0);

    // The announcement event is for new versions only: a message alone opens the dialog.
    int announced = 0;
    update->OnUpdateAvailable = [&](void*, const QString&, const QString&, bool&) { ++announced; };
    update->UpdateResult = urNone;
    update->SetEXEVersion("1.6.0.0");
    ASSERT_TRUE(Check());
    // Execute runs the check in the background. WaitForCheck waits for that thread only; the
    // result step runs when CheckSynchronize is pumped, so the loop pumps until the dialog opens.
    update->Execute({});
    ASSERT_TRUE(update->WaitForCheck(180000));
    QDeadlineTimer deadline(180000);
    while (dialogs == 0 && !deadline.hasExpired())
        CheckSynchronize(50);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(announced, 0);
    // Opening the dialog has stored message 3 as seen.
    EXPECT_EQ(StoredConfig("LastMessageID"), 3);

    // Then the message for this program version, once.
    update->SetEXEVersion("1.5.0.0");
    ASSERT_TRUE(Check());
    EXPECT_EQ(update->MessageID, 7);
    EXPECT_EQ(update->MessageStr, "Version 1.5 loses reminders: please update.");
    EXPECT_EQ(update->MessageCaption, "Important message from support");
    EXPECT_EQ(update->MessageURL, "Support");
}

TEST_F(UpdateCheck, NewVersionIsAnnouncedAndTheAnswerDecides)
{
    int dialogs = 0;
    QString info, hint;
    bool open = false;
    update->OnShowDialog = [&](TUpdate&, TUpdateOptions) { return ++dialogs; };
    // Receives the update as sender, the announcement line as Info and the change text as Hint.
    // Setting Open decides whether the dialog follows.
    update->OnUpdateAvailable = [&](void* Sender, const QString& Info, const QString& Hint, bool& Open) {
        EXPECT_EQ(Sender, update.get());
        info = Info;
        hint = Hint;
        Open = open;
    };
    // Both messages are marked seen, so only the new version can open the dialog.
    StoreConfig("LastMessageID", 3);
    StoreConfig("LastExeMessageID", 7);
    // A false answer gives the announcement without a dialog. A true answer opens it once.
    for (const bool answer : {false, true}) {
        open = answer;
        update->Execute({});
        ASSERT_TRUE(update->WaitForCheck(180000));
        QDeadlineTimer deadline(60000);
        while (info.isEmpty() && !deadline.hasExpired())
            CheckSynchronize(50);
        EXPECT_EQ(info, "An update to Zentavo version 1.6.0.0 is available.");
        EXPECT_EQ(hint, "Time tracking for projects.- Reports.- Invoices.");
        EXPECT_EQ(dialogs, answer ? 1 : 0);
        // Cleared so the next round waits for its own announcement.
        info.clear();
    }
}

TEST_F(UpdateCheck, ChangeTextOrderAndNoCheckDuringTheResultStep)
{
    ASSERT_TRUE(Check());
    // PADInfo exposes the live PAD tree, so the writes below change what ChangeText returns.
    TTreeFilerNode* pad = update->PADInfo();
    EXPECT_EQ(update->ChangeText(), "Time tracking for projects.- Reports.- Invoices.");
    pad->WriteString("KelvoChanges", "kelvo");
    // KelvoChanges takes the place of the default change text.
    EXPECT_EQ(update->ChangeText(), "kelvo");
    pad->WriteString("VelqorChanges", "velqor");
    // VelqorChanges takes precedence over KelvoChanges.
    EXPECT_EQ(update->ChangeText(), "velqor");

    // While the dialog shows this PAD, a new check would replace it: none starts. The result
    // step names the application "Updated", and the dialog's caption follows.
    int dialogs = 0;
    bool checkingInside = true;
    QString caption;
    // Inside the dialog, the handler reads the caption of a freshly built form, calls Execute
    // again and records whether that started a check.
    update->OnShowDialog = [&](TUpdate& Update, TUpdateOptions) {
        ++dialogs;
        caption = TUpdateForm(Update).windowTitle();
        Update.Execute(TUpdateOptions{uoShowAlways});
        checkingInside = Update.Checking();
        return 0;
    };
    // Counts index requests before the outer Execute, so the check below can tell the outer check
    // from any inner one.
    const int indexRequests = int(server->Requests().count("/software.xml"));
    update->Execute(TUpdateOptions{uoShowAlways});
    QDeadlineTimer deadline(180000);
    while (dialogs == 0 && !deadline.hasExpired())
        CheckSynchronize(50);
    EXPECT_EQ(dialogs, 1);
    // Text 12017 filled with the application title, which the result step has set to "Updated".
    EXPECT_EQ(caption, "Updated updater");
    EXPECT_EQ(ApplicationTitle(), "Updated");
    // The check whose result is shown has ended, and the Execute inside started none: its
    // index would have been asked for once more.
    EXPECT_FALSE(checkingInside);
    EXPECT_FALSE(update->ResultStepRunning());
    ASSERT_TRUE(update->WaitForCheck(180000));
    // Exactly one more index request, the outer check's, shows that the Execute inside the dialog
    // fetched nothing.
    EXPECT_EQ(server->Requests().count("/software.xml"), indexRequests + 1);
}

TEST_F(UpdateCheck, ANewExecuteOrTheEndStopsASlowCheck)
{
    // One whole check first, so that threads the libraries keep for the whole process already
    // run when the count is taken.
    ASSERT_TRUE(Check());
    // A body of 400 s: a check that is waited out instead of stopped shows far beyond the
    // limits below, which leave room for a busy machine.
    QByteArray slow(200000, 'x');
    // 200000 bytes in chunks of 100 make 2000 chunks. At 200 ms apart that gives the 400 s named
    // above.
    server->AddChunked("/slow.xml", slow, 100, 200);
    update->SoftwareURL = server->URL("/slow.xml");
    // Counted before the slow check starts, so only threads that check adds can exceed it.
    const int threadsBefore = ThreadCount();
    update->Execute({});
    QDeadlineTimer started(120000);
    // Waits until the slow request has really reached the server, so the second Execute meets a
    // running check.
    while (!server->Requests().contains("/slow.xml") && !started.hasExpired())
        QThread::msleep(10);
    ASSERT_TRUE(server->Requests().contains("/slow.xml"));
    QElapsedTimer t;
    t.start();
    update->Execute({});  // ends the first check first
    EXPECT_LT(t.elapsed(), 120000);
    update.reset();  // ends the second
    EXPECT_LT(t.elapsed(), 240000);
    // No check thread is left once the update object is gone.
    EXPECT_EQ(TCheckUpdateThread::LiveThreads(), 0);
    // The test server's own connection threads end a moment after the client has gone.
    QDeadlineTimer settled(60000);
    while (ThreadCount() > threadsBefore && !settled.hasExpired())
        QThread::msleep(10);
    EXPECT_LE(ThreadCount(), threadsBefore);
}

// Stands in for the grid's message boxes and keeps each shown text, in order.
class RecordingDialogs : public TGridDialogs
{
public:
    void ShowMessage(QWidget*, const QString& Text) override { messages << Text; }
    QStringList messages;
};

class UpdateDialog : public UpdateCheck
{
protected:
    void SetUp() override
    {
        UpdateCheck::SetUp();
        // The dialogs being replaced are kept so TearDown can restore them.
        previous = SetGridDialogs(&dialogs);
        // Records each target the form would open in the shell and reports success, so nothing is
        // launched.
        SetShellOpen([this](const QString& Target) {
            opened << Target;
            return true;
        });
        installer = QByteArray(300000, 'p');
        // Served at the download address the PAD names, as LinesMemoAndMessage shows.
        server->AddFile("/download/zentavo_1.6.0_amd64.deb", installer);
        update->OnComplete = [this](void* Sender) {
            ++completed;
            EXPECT_NE(Sender, nullptr);
        };
        // One check up front, so each test's form has PAD data to show.
        ASSERT_TRUE(Check());
    }
    void TearDown() override
    {
        SetShellOpen(nullptr);
        SetGridDialogs(previous);
        UpdateCheck::TearDown();
    }

    RecordingDialogs dialogs;
    TGridDialogs* previous = nullptr;
    QStringList opened;
    QByteArray installer;
    int completed = 0;
};

TEST_F(UpdateDialog, LinesMemoAndMessage)
{
    {
        TUpdateForm form(*update);
        EXPECT_EQ(form.windowTitle(), "Zentavo updater");
        EXPECT_EQ(form.LineText(0), "An update to Zentavo version 1.6.0.0 is available.");
        EXPECT_EQ(form.LineText(1), "Current version is 1.5.0.0");
        EXPECT_EQ(form.LineText(2), "It is recommended to install the new update");
        // The memo puts each "- " item of the change text on its own line.
        EXPECT_EQ(form.MemoText(), "Current application version:1.5.0.0\nLatest version:1.6.0.0 - Minor Update\n\n"
                                   "Faster reports\n\nTime tracking for projects.\n- Reports.\n- Invoices.");
        EXPECT_TRUE(form.MessageVisible());
        // The literal backslash-n from the PAD is shown as a real line break.
        EXPECT_EQ(form.MessageText(), "Service down on Sunday.\nBack on Monday.");
        EXPECT_EQ(form.SupportAddress(), "https://www.zentavo.com/news");
        EXPECT_EQ(form.DownloadAddress(), server->URL("/download/zentavo_1.6.0_amd64.deb"));
        EXPECT_FALSE(form.DetailsOpen());
        form.SetDetailsOpen(true);
        EXPECT_TRUE(form.DetailsOpen());
    }
    // Up to date with message 3 seen: the form shows the up-to-date lines and no message.
    update->SetEXEVersion("1.6.0.0");
    StoreConfig("LastMessageID", 3);
    ASSERT_TRUE(Check(TUpdateOptions{uoShowAlways}));
    TUpdateForm form(*update);
    EXPECT_EQ(form.LineText(0), "Your version is already up to date...");
    EXPECT_EQ(form.LineText(1), "Current version is 1.6.0.0, latest version on server is 1.6.0.0");
    EXPECT_EQ(form.LineText(2), "It is recommended to leave the current installation intact");
    EXPECT_FALSE(form.MessageVisible());
    // Without a message the support address is the product's information page.
    EXPECT_EQ(form.SupportAddress(), "https://www.zentavo.com/info");
}

TEST_F(UpdateDialog, ServerTextsArePlainAndOnlyWebLinksOpen)
{
    // The server texts carry markup, which must not be rendered.
    update->MessageStr = "<b>bold</b>";
    update->MessageURL = "<a href='x'>link</a>";
    const struct {
        const char* address;
        bool opens;
    } cases[] = {{"https://www.zentavo.com/news", true}, {"http://www.zentavo.com/", true},
                 {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"/usr/bin/xterm", false}};
    for (const auto& c : cases) {
        update->SupportURL = c.address;
        TUpdateForm form(*update);
        EXPECT_EQ(form.MessageText(), "<b>bold</b>");
        const auto* link = form.findChild<QLabel*>("lblMessageLink");
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->textFormat(), Qt::PlainText);
        opened.clear();
        form.show();
        // A left-button release sent straight to the link label stands in for a click on it.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(const_cast<QLabel*>(link), &release);
        EXPECT_EQ(opened, c.opens ? QStringList{c.address} : QStringList()) << c.address;
    }
}

TEST_F(UpdateDialog, InstallSavesTheFileAndStartsNothing)
{
    // Progress is counted in tenths of a percent: 505 is shown as "50%".
    EXPECT_EQ(UpdateProgressCaption(505), "50% completed.");
    TUpdateForm form(*update);
    std::vector<int> seen;
    update->OnProgress = [&](void*, int Progress) { seen.push_back(Progress); };
    ASSERT_TRUE(form.Install(TUpdateOptions{uoInstallSilent}));
    // The installer is saved in the private update folder under the name taken from its download
    // address.
    const QString saved = QDir(UpdateFolder()).filePath("zentavo_1.6.0_amd64.deb");
    EXPECT_EQ(update->UpdateFileName, saved);
    EXPECT_EQ(update->UpdateResult, urNewVersionInstall);
    EXPECT_EQ(ReadFile(saved), installer);
    // The saved installer carries no execute bits.
    EXPECT_EQ(QFileInfo(saved).permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther), 0);
    EXPECT_EQ(dialogs.messages, QStringList{"The update was saved as " + saved
                                            + ". Install it with your system's package tools, then restart Zentavo."});
    // Instead of starting the installer, the form opens the folder holding it.
    EXPECT_EQ(opened, QStringList{UpdateFolder()});
    EXPECT_EQ(completed, 1);
    ASSERT_FALSE(seen.empty());
    // The last progress report is 1000, that is 100%.
    EXPECT_EQ(seen.back(), 1000);
    EXPECT_FALSE(form.ProgressVisible());
}

TEST_F(UpdateDialog, AbortAndFailureAreTold)
{
    TUpdateForm form(*update);
    bool shown = false;
    QString caption;
    // The first progress report presses Abort, after checking that the progress display is up.
    update->OnProgress = [&](void*, int) {
        shown = form.ProgressVisible();
        caption = form.ProgressText();
        form.PressAbort();
    };
    EXPECT_FALSE(form.Install({}));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(caption.endsWith("% completed.")) << caption.toStdString();
    EXPECT_EQ(dialogs.messages, QStringList{"Download of update is aborted..."});
    update->OnProgress = nullptr;
    // The download address now answers 404 in place of the file.
    server->AddStatus("/download/zentavo_1.6.0_amd64.deb", 404);
    EXPECT_FALSE(form.Install({}));
    EXPECT_EQ(dialogs.messages.last(), "Update cannot be downloaded...");
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(opened.isEmpty());
    // Neither the aborted nor the failed download leaves a file behind.
    EXPECT_EQ(QDir(UpdateFolder()).entryList({"zentavo*"}, QDir::Files), QStringList());
}

}  // namespace
