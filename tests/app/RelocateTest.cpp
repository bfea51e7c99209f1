#include "app/settings/RelocateForm.h"

#include "../grid/FakeGridDialogs.h"
#include "MainFormServiceFixture.h"
#include "app/datafile/DataFolderLock.h"
#include "app/settings/SettingsFrame.h"
#include "model/Activities.h"
#include "model/Clients.h"
#include "model/Projects.h"
#include "model/Tasks.h"
#include "storage/TreeFiler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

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
    EXPECT_EQ(third.Error(), "The data folder \"" + Target + "\" is in use by Zentavo on " + QSysInfo::machineHostName() + ".");
}

TEST_F(RelocateFolders, FailingCopyLeavesSettingsAndFreesTheNewFolder)
{
    TFakeGridDialogs dialogs;
    dialogs.Answer = TGridDialogs::gaYes;
    // A folder where the data file should go: the copy of that file fails.
    QDir().mkpath(QDir(Target).filePath("ZentavoData.xml"));
    TRelocateFrom dlg;
    dlg.SetCurrentLocation(Data);
    dlg.deCopyNewLocation->setText(Target);
    TDataFolderLock newLock;
    EXPECT_FALSE(dlg.PerformRelocation(newLock));
    ASSERT_FALSE(dialogs.Asked.empty());
    EXPECT_EQ(dialogs.Asked.back(), QStringLiteral("Could not copy data to new location"));
    EXPECT_EQ(Read(GetSettingsFileName()), SettingsBefore);
    EXPECT_FALSE(newLock.Locked());
    TDataFolderLock other;
    EXPECT_TRUE(other.Lock(Target));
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
    EXPECT_FALSE(QFileInfo::exists(QDir(Target).filePath("ZentavoData.xml")));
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

// "Copy data to following location and work from there": whatever changes while the files are
// copied is in the new folder's file and in the model afterwards; no save moves a file under the
// copy, and saving goes on in the new folder.
TEST_F(RelocateThroughThePage, ChangesMadeWhileTheCopyRunsAreKept)
{
    TChangingDialogs changing;
    changing.Answer = TGridDialogs::gaYes;
    changing.OnExecute = [this](QDialog& d) { return dialogs.OnExecute(d); };
    const QString target = Dir.filePath("moved");
    QDir().mkpath(target);
    Touch(QDir(target).filePath("ZentavoData-00.bak"), "theirs");
    Choose(rcCopyLocation, target);
    TZentavoDataFile& file = form->DataFile();
    file.ChangeSaveDelayMs = 5;
    file.ChangeSaveMaxDelayMs = 5;
    int savesDuringCopy = -1;
    changing.WhileAsked = [&] {
        TZentavoProject* p = root->Projects()->GetProject(0);
        for (int i = 0; i < 3; ++i) {
            p->Activities()->Add(true)->SetDescription(QStringLiteral("Typed while copying %1").arg(i));
            const int before = file.SaveCount();
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 30)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            savesDuringCopy = std::max(savesDuringCopy, file.SaveCount() - before);
        }
        root->Projects()->GetProject(0)->SetName(QStringLiteral("Renamed while copying"));
    };
    form->SetPageType(pptConfig);
    page->RelocateClick();
    ASSERT_FALSE(form->LoadFailTerminated());
    EXPECT_EQ(savesDuringCopy, 0) << "saves wait while the files are copied";
    EXPECT_EQ(QFileInfo(form->ProjectFileName()).path(), CanonicalFolder(target));
    EXPECT_EQ(form->FolderLock()->Folder(), CanonicalFolder(target));
    const QByteArray written = Read(QDir(target).filePath("ZentavoData.xml"));
    for (const char* kept : {"Typed while copying 0", "Typed while copying 2", "Renamed while copying", "Old entry"}) {
        EXPECT_TRUE(written.contains(kept)) << kept;
        bool inModel = false;
        for (TZentavoProject* p : *GetZentavo()->Projects()) {
            inModel = inModel || p->Name() == kept;
            for (TZentavoActivity* a : *p->Activities())
                inModel = inModel || a->Description() == kept;
        }
        EXPECT_TRUE(inModel) << kept;
    }
    // A change now is saved in the new folder.
    root->Projects()->GetProject(0)->SetName(QStringLiteral("After the move"));
    ASSERT_TRUE(WaitUntil([&] { return Read(QDir(target).filePath("ZentavoData.xml")).contains("After the move"); }));
    EXPECT_FALSE(Read(QDir(Data).filePath("ZentavoData.xml")).contains("After the move"));
}

}  // namespace
