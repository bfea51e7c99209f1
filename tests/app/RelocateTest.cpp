#include "app/settings/RelocateForm.h"

#include "../grid/FakeGridDialogs.h"
#include "MainFormServiceFixture.h"
#include "app/datafile/DataFolderLock.h"
#include "app/settings/SettingsFrame.h"
#include "model/Activities.h"
#include "model/Clients.h"
#include "model/Projects.h"
#include "model/Tasks.h"
#include "platform/core/SafeFile.h"
#include "storage/TreeFiler.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

void Touch(const QString& FileName, const QByteArray& Bytes = "x")
{
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

QByteArray Read(const QString& FileName)
{
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Relocate, OKRuleComparesResolvedFolders)
{
    QTemporaryDir dir;
    const QString current = dir.filePath("data");
    const QString other = dir.filePath("other");
    QDir().mkpath(current);
    QDir().mkpath(other);
    ASSERT_TRUE(QFile::link(current, dir.filePath("link")));
    Touch(dir.filePath("file"));
    const struct {
        const char* name;
        TRelocateChoice choice;
        QString folder;
        bool ok;
    } cases[] = {
        {"keep", rcNoChange, other, false},
        {"copy: other folder", rcCopyLocation, other, true},
        {"copy: new folder in an existing one", rcCopyLocation, dir.filePath("new"), true},
        {"copy: parent missing", rcCopyLocation, dir.filePath("missing/new"), false},
        {"copy: same folder", rcCopyLocation, current, false},
        {"copy: trailing separator", rcCopyLocation, current + "/", false},
        {"copy: through a link", rcCopyLocation, dir.filePath("link"), false},
        {"copy: with ..", rcCopyLocation, other + "/../data", false},
        {"copy: a file", rcCopyLocation, dir.filePath("file"), false},
        {"copy: empty", rcCopyLocation, "", false},
        {"use: existing other", rcUseLocation, other, true},
        {"use: missing", rcUseLocation, dir.filePath("new"), false},
        {"use: same through ..", rcUseLocation, other + "/../data/", false},
        {"use: link", rcUseLocation, dir.filePath("link"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelocateOKEnabled(c.choice, current, c.folder, c.folder), c.ok) << c.name;
}

TEST(Relocate, DialogEditsSelectTheirOptionAndDefaultActsAsAnEdit)
{
    QTemporaryDir dir;
    TRelocateFrom form;
    form.SetCurrentLocation(dir.path());
    EXPECT_TRUE(form.rbNoChange->isChecked()) << "filling the edits selects nothing";
    EXPECT_FALSE(form.btnOK->isEnabled());
    form.deUseNewLocation->setText(QDir::tempPath());
    EXPECT_TRUE(form.rbUseLocation->isChecked());
    EXPECT_TRUE(form.btnOK->isEnabled());
    form.rbNoChange->setChecked(true);
    EXPECT_FALSE(form.btnOK->isEnabled());
    form.deCopyNewLocation->setText(dir.path() + "/");
    EXPECT_TRUE(form.rbCopyLocation->isChecked());
    EXPECT_FALSE(form.btnOK->isEnabled());
}

// The data folder of the fixture data file, its lock held by the main window, and a target.
class RelocateFolders : public MainFormServiceTest
{
protected:
    void SetUp() override
    {
        MainFormServiceTest::SetUp();
        auto lock = std::make_unique<TDataFolderLock>();
        ASSERT_TRUE(lock->Lock(Data));
        form->SetFolderLock(std::move(lock));
        Touch(QDir(Data).filePath("ZentavoData-00.bak"), "backup");
        Touch(QDir(Data).filePath("settings.xml"), "<local/>");
        QDir(Data).mkpath("sub");
        Touch(QDir(Data).filePath("sub/inner.txt"));
        Target = Dir.filePath("moved");
        TTreeFilerNode settings;
        settings.WriteInteger(QStringLiteral("BinFile"), 0);
        ASSERT_TRUE(settings.SaveToXML(GetSettingsFileName(), false));
        SettingsBefore = Read(GetSettingsFileName());
    }

    QString Target;
    QByteArray SettingsBefore;
};

TEST_F(RelocateFolders, CopyMovesDataAndLockAndRecordsTheFolder)
{
    TFakeGridDialogs dialogs;
    TRelocateFrom dlg;
    dlg.SetCurrentLocation(Data);
    dlg.deCopyNewLocation->setText(Target);
    ASSERT_TRUE(dlg.btnOK->isEnabled());
    auto newLock = std::make_unique<TDataFolderLock>();
    ASSERT_TRUE(dlg.PerformRelocation(*newLock));
    EXPECT_TRUE(dialogs.Asked.empty());
    EXPECT_EQ(Read(QDir(Target).filePath("ZentavoData-00.bak")), "backup");
    EXPECT_EQ(Read(QDir(Target).filePath("ZentavoData.xml")), Read(QDir(Data).filePath("ZentavoData.xml")));
    EXPECT_FALSE(QFileInfo::exists(QDir(Target).filePath("settings.xml")));
    EXPECT_FALSE(QFileInfo::exists(QDir(Target).filePath("sub")));
    TTreeFilerNode settings;
    ASSERT_TRUE(settings.LoadFromXML(GetSettingsFileName(), false));
    EXPECT_EQ(settings.ReadString(QStringLiteral("DataFolder"), QString()), CanonicalFolder(Target));
    EXPECT_EQ(settings.ReadInteger(QStringLiteral("BinFile"), -1), 0) << "other values kept";
    EXPECT_EQ(CanonicalFolder(GetDataFolder()), CanonicalFolder(Target));

    // Until the reload the old folder stays ours; afterwards only the new one is.
    TDataFolderLock other;
    EXPECT_FALSE(other.Lock(Data));
    form->ReloadDataFile(std::move(newLock));
    ASSERT_FALSE(form->LoadFailTerminated());
    EXPECT_EQ(form->FolderLock()->Folder(), CanonicalFolder(Target));
    EXPECT_TRUE(other.Lock(Data));
    TDataFolderLock third;
    EXPECT_FALSE(third.Lock(Target));
    EXPECT_EQ(third.Error(), QStringLiteral("The data folder \"%1\" is in use by %2 (process %3) on %4.")
                                 .arg(Target, QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QSysInfo::machineHostName()));
}

// What a folder holds: names with their contents.
QMap<QString, QByteArray> Contents(const QString& Folder)
{
    QMap<QString, QByteArray> files;
    for (const QFileInfo& f : QDir(Folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        files.insert(f.fileName(), Read(f.filePath()));
    return files;
}

// The target holds a data file and a backup of another data set; each answer to the question
// about them, with a copy that works and one that fails on a file of the current folder.
TEST_F(RelocateFolders, ACopyOntoAnotherDataFileIsAnsweredAndNeverDestroysIt)
{
    const struct {
        const char* name;
        TGridDialogs::TAnswer answer;
        bool copyFails;
        bool moved;
        const char* message;  // the last thing told, empty for nothing
    } cases[] = {
        {"yes", TGridDialogs::gaYes, false, true, ""},
        {"no", TGridDialogs::gaNo, false, false, "Nothing was copied: "},
        {"cancel", TGridDialogs::gaCancel, false, false, ""},
        {"yes, then the copy fails", TGridDialogs::gaYes, true, false, "Could not copy data to new location"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = Dir.filePath(QString::fromLatin1(c.name).replace(' ', '_').remove(','));
        QDir().mkpath(target);
        Touch(QDir(target).filePath("ZentavoData.xml"), "their projects");
        Touch(QDir(target).filePath("ZentavoData-00.bak"), "their backup");
        Touch(QDir(target).filePath("notes.txt"), "their notes");
        const QString broken = QDir(Data).filePath("ZentavoData-02.bak");
        if (c.copyFails) {
            ASSERT_TRUE(QFile::link(Dir.filePath("nowhere"), broken));
        }
        const auto before = Contents(target);
        const QByteArray settingsBefore = Read(GetSettingsFileName());
        TRelocateFrom dlg;
        dlg.SetCurrentLocation(Data);
        dlg.deCopyNewLocation->setText(target);
        struct TAskingDialogs : TFakeGridDialogs
        {
            std::function<void()> Check;
            TAnswer AskYesNoCancel(QWidget* Parent, const QString& Text) override
            {
                Check();
                return TFakeGridDialogs::AskYesNoCancel(Parent, Text);
            }
        } asking;
        asking.Answer = c.answer;
        // The question comes before anything is written, with no progress dialog in front of it.
        asking.Check = [&] {
            QStringList expected = before.keys() + QStringList{"ZentavoData.lock"};
            expected.sort();
            EXPECT_EQ(Contents(target).keys(), expected);
            for (QWidget* w : QApplication::topLevelWidgets())
                EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible());
        };
        TDataFolderLock newLock;
        EXPECT_EQ(dlg.PerformRelocation(newLock), c.moved);
        QFile::remove(broken);
        ASSERT_FALSE(asking.Asked.empty());
        EXPECT_TRUE(asking.Asked.front().contains("ZentavoData-00.bak")) << asking.Asked.front().toStdString();
        const QString last = asking.Asked.back();
        if (*c.message)
            EXPECT_TRUE(last.startsWith(c.message)) << last.toStdString();
        else
            EXPECT_TRUE(last.endsWith("Replace it?")) << last.toStdString();
        if (c.moved) {
            EXPECT_EQ(Read(QDir(target).filePath("ZentavoData.xml")), Read(QDir(Data).filePath("ZentavoData.xml")));
            EXPECT_EQ(Read(QDir(target).filePath("notes.txt")), "their notes");
            // Each replaced file is kept under a backup name the backup list shows.
            QStringList kept;
            for (const auto& [name, bytes] : Contents(target).toStdMap())
                if (name.contains("_replaced_")) {
                    EXPECT_TRUE(name.endsWith(".bak")) << name.toStdString();
                    kept << QString::fromUtf8(bytes);
                }
            kept.sort();
            EXPECT_EQ(kept, (QStringList{"their backup", "their projects"}));
            EXPECT_TRUE(newLock.Locked());
        } else {
            EXPECT_EQ(Contents(target), before) << "the target is as it was";
            EXPECT_EQ(Read(GetSettingsFileName()), settingsBefore);
            EXPECT_FALSE(newLock.Locked());
            TDataFolderLock other;
            EXPECT_TRUE(other.Lock(target)) << "no lock left behind";
        }
    }
}

TEST_F(RelocateFolders, AFailedCopyIntoANewFolderLeavesNothingBehind)
{
    TFakeGridDialogs dialogs;
    ASSERT_TRUE(QFile::link(Dir.filePath("nowhere"), QDir(Data).filePath("ZentavoData-02.bak")));
    TRelocateFrom dlg;
    dlg.SetCurrentLocation(Data);
    dlg.deCopyNewLocation->setText(Target);
    TDataFolderLock newLock;
    EXPECT_FALSE(dlg.PerformRelocation(newLock));
    ASSERT_FALSE(dialogs.Asked.empty());
    EXPECT_EQ(dialogs.Asked.back().toStdString(), ("Could not copy data to new location\r\n\r\nCannot read \""
                                                    + QDir(Data).filePath("ZentavoData-02.bak") + "\": No such file or directory")
                                                       .toStdString());
    EXPECT_EQ(Read(GetSettingsFileName()), SettingsBefore);
    EXPECT_FALSE(newLock.Locked());
    EXPECT_FALSE(QFileInfo::exists(Target)) << "the folder made for the copy is gone with its files";
}

// "Cancel" on the progress while the files are copied: the target goes back to what it held.
TEST_F(RelocateFolders, CancellingTheProgressLeavesTheTargetAsItWas)
{
    TFakeGridDialogs dialogs;
    dialogs.Answer = TGridDialogs::gaYes;
    QDir().mkpath(Target);
    Touch(QDir(Target).filePath("ZentavoData.xml"), "their projects");
    Touch(QDir(Data).filePath("ZentavoData-01.bak"), QByteArray(24 << 20, 'b'));
    const auto before = Contents(Target);
    TRelocateFrom dlg;
    dlg.SetCurrentLocation(Data);
    dlg.deCopyNewLocation->setText(Target);
    bool cancelled = false;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible() && !cancelled) {
                cancelled = true;
                progress->cancel();
            }
    });
    cancel.start(1);
    TDataFolderLock newLock;
    EXPECT_FALSE(dlg.PerformRelocation(newLock));
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(dialogs.Asked.back().endsWith("Replace it?")) << "a cancel is not told as a failure";
    EXPECT_EQ(Contents(Target), before);
    EXPECT_EQ(Read(GetSettingsFileName()), SettingsBefore);
    EXPECT_FALSE(newLock.Locked());
}

TEST_F(RelocateFolders, ExistingFilesAreReplacedOnlyWhenConfirmed)
{
    TFakeGridDialogs dialogs;
    dialogs.Answer = TGridDialogs::gaNo;
    QDir().mkpath(Target);
    Touch(QDir(Target).filePath("ZentavoData-00.bak"), "theirs");
    TRelocateFrom dlg;
    dlg.SetCurrentLocation(Data);
    dlg.deCopyNewLocation->setText(Target);
    TDataFolderLock newLock;
    ASSERT_TRUE(dlg.PerformRelocation(newLock));
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_TRUE(dialogs.Asked[0].contains("ZentavoData-00.bak"));
    EXPECT_EQ(Read(QDir(Target).filePath("ZentavoData-00.bak")), "theirs");
    EXPECT_TRUE(QFileInfo::exists(QDir(Target).filePath("ZentavoData.xml")));
}

TEST_F(RelocateFolders, FolderInUseElsewhereChangesNothing)
{
    TFakeGridDialogs dialogs;
    QDir().mkpath(Target);
    Touch(QDir(Target).filePath("ZentavoData.xml"), "their projects");
    TDataFolderLock elsewhere;
    ASSERT_TRUE(elsewhere.Lock(Target));
    TRelocateFrom dlg;
    dlg.SetCurrentLocation(Data);
    dlg.deUseNewLocation->setText(Target);
    TDataFolderLock newLock;
    EXPECT_FALSE(dlg.PerformRelocation(newLock));
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_TRUE(dialogs.Asked[0].startsWith("The data folder \"")) << dialogs.Asked[0].toStdString();
    EXPECT_EQ(Read(GetSettingsFileName()), SettingsBefore);
    EXPECT_EQ(Read(QDir(Target).filePath("ZentavoData.xml")), "their projects");
}

// Tells like a message box: the event loop runs while the message shows. A progress dialog that
// shows then is noted.
struct TLookingDialogs : TFakeGridDialogs
{
    QStringList ShownWithMessage;
    std::function<void(const QString& FileName)> WhileAsked;
    TAnswer AskYesNoCancel(QWidget* Parent, const QString& Text) override
    {
        if (WhileAsked)
            WhileAsked(Text);
        return TFakeGridDialogs::AskYesNoCancel(Parent, Text);
    }
    void ShowMessage(QWidget* Parent, const QString& Text) override
    {
        TFakeGridDialogs::ShowMessage(Parent, Text);
        QElapsedTimer shown;
        shown.start();
        while (shown.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(w) && w->isVisible() && w != Parent)
                ShownWithMessage << w->windowTitle();
    }
};

// No progress dialog is left behind, shown or not.
bool ProgressLeft()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QProgressDialog*>(w))
            return true;
    return false;
}

// "Copy data to following location and work from there" into Target; whether it was done. A
// copy that is not done holds no lock.
bool CopyTo(const QString& Current, const QString& Target, const TRelocationHooks& Hooks = {})
{
    TRelocateFrom dlg;
    dlg.SetCurrentLocation(Current);
    dlg.deCopyNewLocation->setText(Target);
    TDataFolderLock newLock;
    const bool done = dlg.PerformRelocation(newLock, Hooks);
    EXPECT_EQ(newLock.Locked(), done);
    return done;
}

// The last thing told was the copy's failure with Reason, with no progress dialog shown or left.
void ExpectCopyFailure(const TLookingDialogs& Dialogs, const QString& Reason)
{
    ASSERT_FALSE(Dialogs.Asked.empty());
    EXPECT_EQ(Dialogs.Asked.back().toStdString(), ("Could not copy data to new location\r\n\r\n" + Reason).toStdString());
    EXPECT_TRUE(Dialogs.ShownWithMessage.isEmpty()) << Dialogs.ShownWithMessage.join(", ").toStdString();
    EXPECT_FALSE(ProgressLeft());
}

// The target becomes unwritable while the copy asks whether to replace a file there: the copy
// fails naming the file and the reason, over no progress dialog, changes nothing, and once the
// folder is writable again a retry works (the failed copy's own lock does not count).
TEST_F(RelocateFolders, ACopyWhoseTargetBecomesUnwritableDuringItsQuestionCanBeRetried)
{
    QDir().mkpath(Target);
    TScratchMount mount;
    const bool root = ::geteuid() == 0;
    if (root && !mount.Mount(Target, "16m"))
        GTEST_SKIP() << "root, and no file system can be mounted here";
    Touch(QDir(Target).filePath("ZentavoData-00.bak"), "their backup");
    const auto before = Contents(Target);
    TLookingDialogs dialogs;
    dialogs.Answer = TGridDialogs::gaYes;
    dialogs.WhileAsked = [&](const QString&) {
        if (root)
            ASSERT_TRUE(mount.MakeReadOnly());
        else
            QFile::setPermissions(Target, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    };
    EXPECT_FALSE(CopyTo(Data, Target));
    ExpectCopyFailure(dialogs, "Cannot keep \"" + QDir(Target).filePath("ZentavoData-00.bak")
                                   + "\" as a backup: " + ErrnoText(root ? EROFS : EACCES));
    EXPECT_EQ(Read(GetSettingsFileName()), SettingsBefore);
    auto after = Contents(Target);
    after.remove("ZentavoData.lock");  // what could not be removed from a read-only folder
    EXPECT_EQ(after, before);

    // Writable again: the retry is not kept out by the lock the failed copy left.
    if (root)
        ASSERT_TRUE(mount.MakeWritable());
    else
        QFile::setPermissions(Target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    dialogs.WhileAsked = nullptr;
    ASSERT_TRUE(CopyTo(Data, Target)) << dialogs.Asked.back().toStdString();
    EXPECT_EQ(Read(QDir(Target).filePath("ZentavoData.xml")), Read(QDir(Data).filePath("ZentavoData.xml")));
    EXPECT_FALSE(QFileInfo::exists(TDataFolderLock::LockFileName(Target))) << "released with the dialog's lock";
}

// The target's disk fills up during the copy: the message names the file and the system's
// reason, the target is as it was, and a retry with room works.
TEST_F(RelocateFolders, ACopyThatFillsTheDiskTellsWhyAndCanBeRetried)
{
    QDir().mkpath(Target);
    TScratchMount mount;
    if (!mount.Mount(Target, "512k"))
        GTEST_SKIP() << "a full disk needs a file system of its own (root)";
    Touch(QDir(Target).filePath("notes.txt"), "their notes");
    Touch(QDir(Data).filePath("ZentavoData-01.bak"), QByteArray(2 << 20, 'b'));
    const auto before = Contents(Target);
    TLookingDialogs dialogs;
    EXPECT_FALSE(CopyTo(Data, Target));
    ExpectCopyFailure(dialogs, "Cannot write \"" + QDir(Target).filePath("ZentavoData-01.bak") + "\": " + ErrnoText(ENOSPC));
    EXPECT_EQ(Contents(Target), before) << "the lock and every file as before";
    EXPECT_EQ(Read(GetSettingsFileName()), SettingsBefore);

    ASSERT_TRUE(mount.Remount("size=16m"));
    ASSERT_TRUE(CopyTo(Data, Target)) << dialogs.Asked.back().toStdString();
    EXPECT_EQ(Read(QDir(Target).filePath("ZentavoData-01.bak")).size(), 2 << 20);
    EXPECT_EQ(Read(QDir(Target).filePath("notes.txt")), "their notes");
}

// The model's own file does not fit where the copied files did: told with its reason, after the
// progress has gone.
TEST_F(RelocateFolders, AFailedWriteOfTheModelTellsWhyOverNoProgress)
{
    TLookingDialogs dialogs;
    TRelocationHooks hooks;
    hooks.WriteModel = [](const QString& Folder, const std::function<void()>& Pump, QString& Error) {
        Pump();
        Error = "Cannot write \"" + QDir(Folder).filePath("ZentavoData.xml") + "\": " + ErrnoText(ENOSPC);
        return false;
    };
    EXPECT_FALSE(CopyTo(Data, Target, hooks));
    ExpectCopyFailure(dialogs,
                      "Cannot write \"" + QDir(CanonicalFolder(Target)).filePath("ZentavoData.xml") + "\": " + ErrnoText(ENOSPC));
    EXPECT_FALSE(QFileInfo::exists(Target));
}

// A program that ended while its folder was read-only could not remove its lock: the next start
// is not shut out by it.
TEST(DataFolderLock, ALockThatCannotBeRemovedAfterItsProgramEndedHoldsNoOne)
{
    QTemporaryDir dir;
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 pid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    Touch(TDataFolderLock::LockFileName(dir.path()),
          QStringLiteral("%1\nZentavo\n%2\n").arg(pid).arg(QSysInfo::machineHostName()).toUtf8());
    // Read-only: by its permissions, or for root (whom they do not stop) by a read-only mount.
    const bool root = ::geteuid() == 0;
    if (root) {
        const auto mount = [](const QStringList& Args) { return QProcess::execute(QStringLiteral("mount"), Args) == 0; };
        if (!mount({"--bind", dir.path(), dir.path()}))
            GTEST_SKIP() << "root, and no read-only mount can be made here";
        if (!mount({"-o", "remount,ro,bind", dir.path()})) {
            QProcess::execute(QStringLiteral("umount"), {dir.path()});
            GTEST_SKIP() << "root, and no read-only mount can be made here";
        }
    } else {
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    TDataFolderLock lock;
    EXPECT_TRUE(lock.Lock(dir.path())) << lock.Error().toStdString();
    // Used unlocked, and the settings page can say why.
    EXPECT_FALSE(lock.Locked());
    EXPECT_EQ(lock.UnlockedReason(), "the data folder cannot hold its lock file (" + ErrnoText(root ? EROFS : EACCES) + ")");
    lock.Release();
    EXPECT_FALSE(lock.LockForWriting(dir.path())) << "but it is no folder to switch to";
    EXPECT_TRUE(lock.Error().startsWith("Zentavo cannot write to the folder")) << lock.Error().toStdString();
    if (root)
        QProcess::execute(QStringLiteral("umount"), {dir.path()});
    else
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The settings page's "Relocate" of the running main window; the model holds more than the
// fixture file: a project with an entry, a task, a client and a currency of its own.
class RelocateThroughThePage : public RelocateFolders
{
protected:
    void SetUp() override
    {
        RelocateFolders::SetUp();
        ASSERT_TRUE(WriteDataFolderSetting(GetSettingsFileName(), Data));
        ResetFolderCache();
        page = form->SettingsFrame();
        ASSERT_NE(page, nullptr);
        TZentavoProject* old = root->Projects()->Add();
        old->SetName(QStringLiteral("Old project"));
        old->Activities()->Add(true)->SetDescription(QStringLiteral("Old entry"));
        root->Tasks()->Add(QStringLiteral("Old task"))->SetPrice(12);
        root->Clients()->Add()->SetName(QStringLiteral("Old client"));
        root->SetCurrency(QStringLiteral("CHF"));
    }

    // Chooses the option and folder in the dialog and presses OK.
    void Choose(TRelocateChoice Choice, const QString& Folder)
    {
        dialogs.OnExecute = [Choice, Folder](QDialog& d) {
            auto& relocate = dynamic_cast<TRelocateFrom&>(d);
            (Choice == rcCopyLocation ? relocate.deCopyNewLocation : relocate.deUseNewLocation)->setText(Folder);
            return int(relocate.btnOK->isEnabled() ? QDialog::Accepted : QDialog::Rejected);
        };
    }

    static QStringList Names(TZentavoProjectList* List)
    {
        QStringList names;
        for (int i = 0; i < List->Count(); ++i)
            names << List->GetProject(i)->Name();
        return names;
    }
    static QStringList Names(TZentavoTaskList* List)
    {
        QStringList names;
        for (int i = 0; i < List->Count(); ++i)
            names << List->GetTask(i)->Name();
        return names;
    }

    TFakeGridDialogs dialogs;
    TZTAVSettingsFrame* page = nullptr;
};

// "Change the working folder to:": the model becomes exactly what the new folder holds, the
// first-run data for an empty one; nothing of the old data reaches the new folder's file.
TEST_F(RelocateThroughThePage, ANewWorkingFolderHoldsOnlyItsOwnData)
{
    const QByteArray other =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NODE>\n  <Projects>\n    <NODE Name=\"Project[0]\">\n"
        "      <Name>Elsewhere</Name>\n    </NODE>\n  </Projects>\n  <Tasks>\n    <NODE Name=\"Task[0]\">\n"
        "      <Name>Design</Name>\n      <Price>80</Price>\n    </NODE>\n  </Tasks>\n</NODE>\n";
    const struct {
        const char* name;
        QByteArray file;  // empty: no data file
        QStringList projects, tasks;
    } cases[] = {
        {"empty folder", {}, {"Demo Project"}, {"Work", "Travel", "Budget"}},
        {"another data file", other, {"Elsewhere"}, {"Design"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = Dir.filePath(QString::fromLatin1(c.name).replace(' ', '_'));
        QDir().mkpath(target);
        if (!c.file.isEmpty())
            Touch(QDir(target).filePath("ZentavoData.xml"), c.file);
        Choose(rcUseLocation, target);
        form->SetPageType(pptConfig);
        page->RelocateClick();
        ASSERT_FALSE(form->LoadFailTerminated());
        root = GetZentavo();
        EXPECT_EQ(QFileInfo(form->ProjectFileName()).path(), CanonicalFolder(target));
        EXPECT_EQ(Names(root->Projects()), c.projects);
        EXPECT_EQ(Names(root->Tasks()), c.tasks);
        EXPECT_EQ(root->Clients()->Count(), 0);
        EXPECT_NE(root->Currency(), "CHF") << "a setting the file lacks takes its default";
        ASSERT_TRUE(form->Save(psmSilent));
        const QByteArray written = Read(form->ProjectFileName());
        for (const char* old : {"Old project", "Old entry", "Old task", "Old client", "CHF", "Garden design"})
            EXPECT_FALSE(written.contains(old)) << old;
        EXPECT_TRUE(written.contains(c.projects.first().toUtf8()));
        EXPECT_TRUE(Read(QDir(Data).filePath("ZentavoData.xml")).contains("Old project")) << "the old folder keeps its data";
        // Back to the old folder for the next case.
        Choose(rcUseLocation, Data);
        page->RelocateClick();
        ASSERT_EQ(QFileInfo(form->ProjectFileName()).path(), CanonicalFolder(Data));
        root = GetZentavo();
        ASSERT_TRUE(Names(root->Projects()).contains("Old project"));
    }
}

// A working folder whose data file does not read is refused before anything changes: the
// program would otherwise end at the reload and at every start after it.
TEST_F(RelocateThroughThePage, AnUnreadableDataFileInTheNewFolderIsRefused)
{
    const QString target = Dir.filePath("damaged");
    QDir().mkpath(target);
    Touch(QDir(target).filePath("ZentavoData.xml"), "\x01\x02 not a data file");
    const QByteArray damaged = Read(QDir(target).filePath("ZentavoData.xml"));
    const QByteArray settings = Read(GetSettingsFileName());
    Choose(rcUseLocation, target);
    form->SetPageType(pptConfig);
    page->RelocateClick();
    EXPECT_FALSE(form->LoadFailTerminated());
    EXPECT_EQ(UI.Terminated, 0);
    ASSERT_FALSE(dialogs.Asked.empty());
    EXPECT_EQ(dialogs.Asked.back(), "Cannot read the configuration \"" + QDir(CanonicalFolder(target)).filePath("ZentavoData.xml") + "\".");
    EXPECT_EQ(Read(GetSettingsFileName()), settings);
    EXPECT_EQ(QFileInfo(form->ProjectFileName()).path(), CanonicalFolder(Data));
    EXPECT_TRUE(Names(GetZentavo()->Projects()).contains("Old project"));
    EXPECT_EQ(Read(QDir(target).filePath("ZentavoData.xml")), damaged);
    TDataFolderLock other;
    EXPECT_TRUE(other.Lock(target)) << "the refused folder is not kept locked";
}

// Answers the copy's "replace?" question after running the event loop with changes made
// meanwhile, as the timer, the floating window or a sync make them.
struct TChangingDialogs : TFakeGridDialogs
{
    std::function<void()> WhileAsked;
    TAnswer AskYesNoCancel(QWidget* Parent, const QString& Text) override
    {
        if (WhileAsked)
            WhileAsked();
        return TFakeGridDialogs::AskYesNoCancel(Parent, Text);
    }
};

// "Copy data to following location and work from there": whatever changes while the question is
// asked or the files are copied is in the new folder's file and in the model afterwards; no save
// moves a file under the copy, and saving goes on in the new folder.
TEST_F(RelocateThroughThePage, ChangesMadeWhileTheCopyRunsAreKept)
{
    TChangingDialogs changing;
    changing.Answer = TGridDialogs::gaYes;
    changing.OnExecute = [this](QDialog& d) { return dialogs.OnExecute(d); };
    const QString target = Dir.filePath("moved");
    QDir().mkpath(target);
    Touch(QDir(target).filePath("ZentavoData-00.bak"), "theirs");
    // A large backup keeps the copy going for a while.
    Touch(QDir(Data).filePath("ZentavoData-01.bak"), QByteArray(24 << 20, 'b'));
    Choose(rcCopyLocation, target);
    TZentavoDataFile& file = form->DataFile();
    file.ChangeSaveDelayMs = 5;
    file.ChangeSaveMaxDelayMs = 5;
    changing.WhileAsked = [&] {
        root->Projects()->GetProject(0)->Activities()->Add(true)->SetDescription(QStringLiteral("Typed while asked"));
    };
    // Changes while the progress shows, as the timer, the floating window or a sync make them.
    int typed = 0, savesWhileCopying = 0, savesBefore = -1;
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w);
                progress && progress->isVisible() && progress->labelText().startsWith("Copying")) {
                if (savesBefore < 0)
                    savesBefore = file.SaveCount();
                savesWhileCopying = file.SaveCount() - savesBefore;
                root->Projects()->GetProject(0)->Activities()->Add(true)->SetDescription(
                    QStringLiteral("Typed while copying %1").arg(typed++));
            }
    });
    typing.start(2);
    form->SetPageType(pptConfig);
    page->RelocateClick();
    typing.stop();
    ASSERT_FALSE(form->LoadFailTerminated());
    ASSERT_GT(typed, 0) << "the window was live while the files were copied";
    EXPECT_EQ(savesWhileCopying, 0) << "saves wait while the files are copied";
    EXPECT_EQ(QFileInfo(form->ProjectFileName()).path(), CanonicalFolder(target));
    EXPECT_EQ(form->FolderLock()->Folder(), CanonicalFolder(target));
    root->Projects()->GetProject(0)->SetName(QStringLiteral("Renamed after the move"));
    ASSERT_TRUE(WaitUntil([&] { return Read(QDir(target).filePath("ZentavoData.xml")).contains("Renamed after the move"); }));
    const QByteArray written = Read(QDir(target).filePath("ZentavoData.xml"));
    for (const QString& kept : {QStringLiteral("Typed while asked"), QStringLiteral("Typed while copying 0"),
                                QStringLiteral("Typed while copying %1").arg(typed - 1), QStringLiteral("Old entry")})
        EXPECT_TRUE(written.contains(kept.toUtf8())) << kept.toStdString();
    EXPECT_FALSE(Read(QDir(Data).filePath("ZentavoData.xml")).contains("Renamed after the move"));
}

// A copy that fails: what changed while it ran is saved in the current folder before the
// refusal is told, not once it is dismissed.
TEST_F(RelocateThroughThePage, ARefusedCopyReleasesTheHeldSavesBeforeItTellsAnything)
{
    struct TWaitingDialogs : TFakeGridDialogs
    {
        std::function<void()> WhileTold;
        void ShowMessage(QWidget* Parent, const QString& Text) override
        {
            TFakeGridDialogs::ShowMessage(Parent, Text);
            if (WhileTold)
                WhileTold();
        }
    } waiting;
    waiting.OnExecute = [this](QDialog& d) { return dialogs.OnExecute(d); };
    ASSERT_TRUE(QFile::link(Dir.filePath("nowhere"), QDir(Data).filePath("ZentavoData-02.bak")));
    Touch(QDir(Data).filePath("ZentavoData-01.bak"), QByteArray(8 << 20, 'b'));
    const QString target = Dir.filePath("refused");
    Choose(rcCopyLocation, target);
    TZentavoDataFile& file = form->DataFile();
    file.ChangeSaveDelayMs = 5;
    file.ChangeSaveMaxDelayMs = 5;
    bool typed = false;
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(w) && w->isVisible() && !typed) {
                typed = true;
                root->Projects()->GetProject(0)->SetName(QStringLiteral("Named while copying"));
            }
    });
    typing.start(1);
    bool savedWhileTold = false;
    waiting.WhileTold = [&] {
        EXPECT_FALSE(file.SavesHeld());
        savedWhileTold = WaitUntil([&] { return Read(QDir(Data).filePath("ZentavoData.xml")).contains("Named while copying"); });
    };
    form->SetPageType(pptConfig);
    page->RelocateClick();
    typing.stop();
    ASSERT_TRUE(typed);
    ASSERT_FALSE(waiting.Asked.empty());
    EXPECT_TRUE(waiting.Asked.back().startsWith("Could not copy data to new location\r\n\r\nCannot read \""))
        << waiting.Asked.back().toStdString();
    EXPECT_TRUE(savedWhileTold);
    EXPECT_EQ(QFileInfo(form->ProjectFileName()).path(), CanonicalFolder(Data));
    EXPECT_FALSE(QFileInfo::exists(target));
}

// Folders that cannot be written, even by root: one under a regular file, one in /proc.
TEST_F(RelocateThroughThePage, AFolderThatCannotBeWrittenIsRefusedBeforeAnythingChanges)
{
    if (!QFileInfo(QStringLiteral("/proc/self")).isDir())
        GTEST_SKIP() << "no /proc here";
    const QString readOnly = Dir.filePath("read-only");
    QDir().mkpath(readOnly);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const struct {
        const char* name;
        TRelocateChoice choice;
        QString folder;
        const char* message;
        bool asRoot;  // whether root is stopped too
    } cases[] = {
        {"use: /proc", rcUseLocation, QStringLiteral("/proc/self"), "Zentavo cannot write to the folder \"", true},
        {"copy: into /proc", rcCopyLocation, QStringLiteral("/proc/self/zentavo"), "Could not copy data to new location", true},
        {"use: no write permission", rcUseLocation, readOnly, "Zentavo cannot write to the folder \"", false},
        {"copy: no write permission", rcCopyLocation, readOnly, "Zentavo cannot write to the folder \"", false},
    };
    const QByteArray settings = Read(GetSettingsFileName());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.asRoot && ::geteuid() == 0)
            continue;  // permissions do not stop root
        dialogs.Asked.clear();
        // /proc's own entries change by themselves.
        const bool mine = !c.folder.startsWith("/proc/");
        const auto before = mine ? Contents(c.folder) : QMap<QString, QByteArray>();
        Choose(c.choice, c.folder);
        form->SetPageType(pptConfig);
        page->RelocateClick();
        ASSERT_FALSE(dialogs.Asked.empty());
        EXPECT_TRUE(dialogs.Asked.back().startsWith(c.message)) << dialogs.Asked.back().toStdString();
        EXPECT_EQ(Read(GetSettingsFileName()), settings);
        EXPECT_EQ(QFileInfo(form->ProjectFileName()).path(), CanonicalFolder(Data));
        EXPECT_EQ(form->FolderLock()->Folder(), Data);
        EXPECT_TRUE(Names(GetZentavo()->Projects()).contains("Old project"));
        if (mine) {
            EXPECT_EQ(Contents(c.folder), before);
        }
    }
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The data folder stops taking saves (its medium is gone): the user is told at once, saving is
// tried on, and both ways out work: a copy to another folder, or working from another folder
// with the data kept where the next use of the old folder offers it.
TEST_F(RelocateThroughThePage, WhileSavesFailTheUserIsToldAndCanMoveAway)
{
    TZentavoDataFile& file = form->DataFile();
    file.ChangeSaveDelayMs = 5;
    file.ChangeSaveMaxDelayMs = 5;
    form->SetFolderLock(nullptr);
    const QString away = Dir.filePath("data-away");
    ASSERT_TRUE(QDir().rename(Data, away));
    Touch(Data, "not a folder");
    root->Projects()->GetProject(0)->SetName(QStringLiteral("Named while saves fail"));
    ASSERT_TRUE(WaitUntil([&] { return form->SaveFailed(); }));
    ASSERT_EQ(UI.Messages.size(), 1);
    const QString failed = "File did not save. Cannot write \"" + QDir(Data).filePath("ZentavoData.recovery") + "\": "
                           + QString::fromLocal8Bit(std::strerror(ENOTDIR));
    EXPECT_TRUE(UI.Messages[0].startsWith(failed)) << UI.Messages[0].toStdString();
    EXPECT_TRUE(UI.Messages[0].contains(Data));
    form->SetPageType(pptConfig);
    // The settings page says the same as the message.
    EXPECT_EQ(page->lbSaveStatus->text(), UI.Messages[0].left(UI.Messages[0].indexOf('\r')));
    // A second failure in a row is not told again.
    root->Projects()->GetProject(0)->Activities()->Add(true)->SetDescription(QStringLiteral("Typed while saves fail"));
    const int saves = file.SaveCount();
    ASSERT_TRUE(WaitUntil([&] { return file.SaveCount() > saves && !file.Saving(); }));
    EXPECT_EQ(UI.Messages.size(), 1);

    // Working from another folder: the data goes aside and the user is told where.
    const QString other = Dir.filePath("other");
    QDir().mkpath(other);
    Choose(rcUseLocation, other);
    page->RelocateClick();
    ASSERT_EQ(QFileInfo(form->ProjectFileName()).path(), CanonicalFolder(other));
    ASSERT_FALSE(dialogs.Asked.empty());
    EXPECT_TRUE(dialogs.Asked.back().startsWith("The data could not be saved in \"")) << dialogs.Asked.back().toStdString();
    // The folder back: working from it again offers what was kept, and its first save takes it in.
    QFile::remove(Data);
    ASSERT_TRUE(QDir().rename(away, Data));
    UI.RecoveryAnswer = dfaOK;
    Choose(rcUseLocation, Data);
    page->RelocateClick();
    ASSERT_EQ(QFileInfo(form->ProjectFileName()).path(), CanonicalFolder(Data));
    ASSERT_EQ(UI.RecoveryQuestions.size(), 1);
    EXPECT_TRUE(UI.RecoveryQuestions[0].startsWith("Zentavo could not save its data in \"")) << UI.RecoveryQuestions[0].toStdString();
    root = GetZentavo();
    EXPECT_EQ(root->Projects()->GetProject(0)->Name(), "Named while saves fail");
    EXPECT_TRUE(Read(QDir(Data).filePath("ZentavoData.xml")).contains("Typed while saves fail"));
    EXPECT_FALSE(QFileInfo::exists(TZentavoDataFile::AsideFolder(file.AsideFolders().first(), Data)))
        << "what was kept aside is gone once the folder has it";

    // A copy away works too while saves fail.
    form->SetFolderLock(nullptr);
    ASSERT_TRUE(QDir().rename(Data, away));
    Touch(Data, "not a folder");
    root->Projects()->GetProject(0)->SetName(QStringLiteral("Named before the copy"));
    ASSERT_TRUE(WaitUntil([&] { return form->SaveFailed(); }));
    const QString moved = Dir.filePath("moved-away");
    Choose(rcCopyLocation, moved);
    page->RelocateClick();
    ASSERT_EQ(QFileInfo(form->ProjectFileName()).path(), CanonicalFolder(moved));
    EXPECT_TRUE(Read(QDir(moved).filePath("ZentavoData.xml")).contains("Named before the copy"));
    EXPECT_FALSE(form->SaveFailed());
    EXPECT_TRUE(page->lbSaveStatus->text().startsWith("Last saved on")) << page->lbSaveStatus->text().toStdString();
    root->Projects()->GetProject(0)->SetName(QStringLiteral("Saved again"));
    ASSERT_TRUE(WaitUntil([&] { return !form->SaveFailed() && Read(QDir(moved).filePath("ZentavoData.xml")).contains("Saved again"); }));
}

// The medium the data folder is on stops taking saves (full, pulled out) just as the user moves
// away from it. The save ahead of the relocation fails: when the relocation goes on and keeps
// every change, it says that, and no refusal of the save shows; when it cannot go on, the save's
// failure is told as any failed save is.
TEST_F(RelocateThroughThePage, ASaveFailingAheadOfARelocationIsToldAsWhatHappened)
{
    if (!QFileInfo(QStringLiteral("/proc/self")).isDir())
        GTEST_SKIP() << "no /proc here";
    TZentavoDataFile& file = form->DataFile();
    // No autosave of the change before the relocation's own save.
    file.ChangeSaveDelayMs = 600000;
    file.ChangeSaveMaxDelayMs = 600000;
    form->SetFolderLock(nullptr);
    const QString away = Dir.filePath("data-away");
    const struct {
        const char* name;
        QString target;
        bool relocates;
    } cases[] = {
        {"the copy cannot be made", QStringLiteral("/proc/self/zentavo"), false},
        {"copied away", Dir.filePath("moved-away"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UI.Messages.clear();
        dialogs.Asked.clear();
        ASSERT_TRUE(QDir().rename(Data, away));
        Touch(Data, "not a folder");
        root->Projects()->GetProject(0)->SetName(QStringLiteral("Named before ") + QString::fromLatin1(c.name));
        Choose(rcCopyLocation, c.target);
        page->RelocateClick();
        ASSERT_FALSE(dialogs.Asked.empty());
        if (c.relocates) {
            ASSERT_EQ(QFileInfo(form->ProjectFileName()).path(), CanonicalFolder(c.target));
            EXPECT_TRUE(Read(QDir(c.target).filePath("ZentavoData.xml")).contains("Named before copied away"));
            EXPECT_TRUE(UI.Messages.isEmpty()) << UI.Messages.join('\n').toStdString();
            EXPECT_EQ(dialogs.Asked.size(), 1u);
            const QString told = dialogs.Asked.back();
            EXPECT_TRUE(told.startsWith("The data could not be saved in \"" + Data + "\": " +
                                        QString::fromLocal8Bit(std::strerror(ENOTDIR)) + ". Everything was written to \"" +
                                        c.target + "\" instead, and Zentavo works from there now."))
                << told.toStdString();
            EXPECT_FALSE(form->SaveFailed());
        } else {
            EXPECT_EQ(QFileInfo(form->ProjectFileName()).path(), CanonicalFolder(Data));
            EXPECT_TRUE(dialogs.Asked.back().startsWith("Could not copy data to new location")) << dialogs.Asked.back().toStdString();
            ASSERT_EQ(UI.Messages.size(), 1);
            EXPECT_TRUE(UI.Messages[0].startsWith("File did not save. Cannot write \"" + QDir(Data).filePath("ZentavoData.recovery")))
                << UI.Messages[0].toStdString();
            EXPECT_TRUE(form->SaveFailed());
        }
        QFile::remove(Data);
        ASSERT_TRUE(QDir().rename(away, Data));
    }
}

}  // namespace
