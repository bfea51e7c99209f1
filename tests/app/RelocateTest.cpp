#include "app/settings/RelocateForm.h"

#include "../grid/FakeGridDialogs.h"
#include "MainFormServiceFixture.h"
#include "app/datafile/DataFolderLock.h"
#include "storage/TreeFiler.h"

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

}  // namespace
