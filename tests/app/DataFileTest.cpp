#include "app/datafile/DataFile.h"

#include "FakeSaveTimer.h"
#include "ScratchFolders.h"

#include "platform/core/DateTime.h"
#include "storage/TreeFiler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QDateTime>

#include <cerrno>
#include <unistd.h>
#include <cstring>
#include <functional>
#include <mutex>

namespace {

class TFakeUI : public TDataFileUI
{
public:
    QList<TDataFileAnswer> Answers;  // taken in turn by AskRecovery and AskMissing
    QStringList Located;             // taken in turn by LocateFile
    QStringList Questions, Messages, LogLines;
    QList<int> Waits;
    int Terminated = 0;

    TDataFileAnswer AskRecovery(const QString& Text) override { return Answer(Text); }
    TDataFileAnswer AskMissing(const QString& Text) override { return Answer(Text); }
    void ShowMessage(const QString& Text) override { Messages << Text; }
    QString LocateFile(const QString& Title, const QString& Filter) override
    {
        EXPECT_EQ(Title, "Locate Zentavo file");
        EXPECT_EQ(Filter, "Zentavo files (*.xml)|*.xml|Zentavo Backups (*.bak)|*.bak");
        return Located.isEmpty() ? QString() : Located.takeFirst();
    }
    void ProcessMessages(int Milliseconds) override { Waits << Milliseconds; }
    void Terminate() override { ++Terminated; }
    void Log(const QString& Text) override { LogLines << Text; }

private:
    TDataFileAnswer Answer(const QString& Text)
    {
        Questions << Text;
        return Answers.isEmpty() ? dfaClose : Answers.takeFirst();
    }
};

// A data folder with a model of one number; the clock stands still unless moved.
class DataFileTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    TFakeUI UI;
    TZentavoDataFile File{UI};
    int Model = 0;       // what the "root object" holds
    int Interval = 0;    // backup interval
    bool Binary = false;  // settings file's BinFile
    int FirstRunCalls = 0;
    TDateTime Clock = EncodeDateTime(2026, 12, 12, 14, 30, 0, 0);

    void SetUp() override
    {
        TreeFilerUTF8Mode = true;
        SetNowFunction([this] { return Clock; });
        File.DataFolder = Dir.path();
        File.ProgramVersion = "1.0.0.1";
        File.ReadBinFile = [this] { return Binary; };
        File.StoreBinFile = [this] { Binary = true; };
        File.BackupInterval = [this] { return Interval; };
        File.WriteRoot = [this](TTreeFilerNode& Root) { Root.Node("Projects")->WriteInteger("Value", Model); };
        File.ReadRoot = [this](TTreeFilerNode& Root) {
            Model = Root.FindNode("Projects")->ReadInteger("Value", -1);
        };
        File.CreateFirstRunData = [this] { ++FirstRunCalls; };
    }
    void TearDown() override { SetNowFunction(nullptr); }

    QString Path(const QString& Name) const { return QDir(Dir.path()).filePath(Name); }
    bool Exists(const QString& Name) const { return QFile::exists(Path(Name)); }

    // The model value in a saved file; -1 when it cannot be read.
    int ValueIn(const QString& Name, const QString& Key = "Projects") const
    {
        auto root = TTreeFilerNode::Create();
        const QString f = Path(Name);
        const bool ok = IsXMLFile(f) ? root->LoadFromXML(f) : root->LoadFromBinary(f);
        const TTreeFilerNode* n = ok ? root->FindNode(Key) : nullptr;
        return n ? n->ReadInteger("Value", -1) : -1;
    }
    // Saves a data file holding Value (and the given version).
    void SaveValue(int Value)
    {
        Model = Value;
        ASSERT_TRUE(File.Save(psmSilent)) << UI.LogLines.join('\n').toStdString();
    }
    void Put(const QString& Name, const QByteArray& Data)
    {
        QFile f(Path(Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Data);
    }
    QStringList Files() const { return QDir(Dir.path()).entryList(QDir::Files, QDir::Name); }
};

}  // namespace

TEST(DataFileNames, Periods)
{
    const TDateTime t = EncodeDateTime(2027, 1, 1, 7, 5, 0, 0);  // Friday of ISO week 53 of 2026
    struct Case
    {
        int Interval;
        const char* Name;
    } cases[] = {{0, "/d/ZentavoData-20270101-07.bak"},
                 {1, "/d/ZentavoData-20270101.bak"},
                 {2, "/d/ZentavoData-2026-53.bak"},
                 {3, "/d/ZentavoData-2027-01.bak"},
                 {7, "/d/ZentavoData.bak"}};
    for (const Case& c : cases)
        EXPECT_EQ(TZentavoDataFile::PeriodicBackupName("/d/ZentavoData.xml", c.Interval, t), c.Name) << c.Interval;
    EXPECT_EQ(TZentavoDataFile::RotatingBackupName("/d/ZentavoData.bin", 2), "/d/ZentavoData-02.bak");
    EXPECT_EQ(TZentavoDataFile::RecoveryFileName("/d.x/ZentavoData.xml"), "/d.x/ZentavoData.recovery");
    EXPECT_EQ(TZentavoDataFile::RecoveryBackupName("/d/ZentavoData.xml", t), "/d/ZentavoData_recovery_backup_20270101_0705.bak");
    // Whatever the file claims, the name stays in the folder and names a version.
    const struct
    {
        QString Version, Name;
    } versions[] = {{"1.2.3.4", "1.2.3.4"},
                    {"Unknown", "Unknown"},
                    {"", "Unknown"},
                    {"/\\ ", "Unknown"},
                    {"1/../../etc/x 2", "1....etcx2"},
                    {"2.0\u00e9\u0661", "2.0"},
                    {QString(300, QChar('v')), QString(64, QChar('v'))}};
    for (const auto& v : versions)
        EXPECT_EQ(TZentavoDataFile::InstallBackupName("/d/ZentavoData.xml", v.Version, t),
                  "/d/ZentavoData_install_backup_" + v.Name + "_20270101.bak")
            << v.Version.toStdString();
}

TEST_F(DataFileTest, RotatingBackupsFollowTheArchiveNumber)
{
    File.ArchiveNr = 0;
    SaveValue(1);
    SaveValue(2);
    SaveValue(3);
    EXPECT_EQ(ValueIn("ZentavoData-01.bak"), 1);
    EXPECT_EQ(ValueIn("ZentavoData-02.bak"), 2);
    EXPECT_EQ(ValueIn("ZentavoData-00.bak"), 3);
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 3);
    EXPECT_EQ(ValueIn("ZentavoData.xml", "ArchiveNr"), -1);  // a plain value, not a node with "Value"
    auto root = TTreeFilerNode::Create();
    ASSERT_TRUE(root->LoadFromXML(Path("ZentavoData.xml")));
    EXPECT_EQ(root->ReadInteger("ArchiveNr", -1), 0);
    EXPECT_EQ(root->ReadString("ZTAVVersion", ""), "1.0.0.1");
    EXPECT_FALSE(Exists("ZentavoData.recovery"));
    EXPECT_TRUE(UI.Messages.isEmpty());
}

TEST_F(DataFileTest, PeriodicBackupsPerHourWithDisplacedCopies)
{
    Interval = 0;
    SaveValue(1);  // before this hour's first save
    SaveValue(2);  // first save of the hour: the file of 1 becomes the period backup
    SaveValue(3);  // second: period backup 2, displaced copy 1
    EXPECT_EQ(ValueIn("ZentavoData-20261212-14.bak"), 2);
    EXPECT_EQ(ValueIn("ZentavoData-20261212-14.$$$"), 1);
    // A third save of the hour: the displaced name is taken, so the period backup rotates.
    SaveValue(4);
    EXPECT_EQ(ValueIn("ZentavoData-20261212-14.bak"), 3);
    EXPECT_EQ(ValueIn("ZentavoData-20261212-14.$$$"), 1);
    Clock += 1.0 / 24;
    SaveValue(5);
    EXPECT_EQ(ValueIn("ZentavoData-20261212-15.bak"), 4);
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 5);
}

TEST_F(DataFileTest, StuckPeriodBackupSendsTheFileToANumberedName)
{
    Interval = 1;
    SaveValue(1);
    // The period backup and its displaced name are folders that cannot be moved or removed.
    QDir(Dir.path()).mkpath("ZentavoData-20261212.bak/x");
    QDir(Dir.path()).mkpath("ZentavoData-20261212.$$$/x");
    SaveValue(2);
    EXPECT_EQ(ValueIn("ZentavoData-202612121.$$$"), 1);
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 2);
}

TEST_F(DataFileTest, SaveFailuresKeepTheFilesAndAreReported)
{
    SaveValue(1);
    // The recovery copy cannot be replaced: the main file is not touched.
    QDir(Dir.path()).mkpath("ZentavoData.recovery/x");
    Model = 2;
    EXPECT_FALSE(File.Save(pmsMessageOnError));
    const QString recoveryFailed = "File did not save. Cannot write \"" + Path("ZentavoData.recovery") + "\": ";
    ASSERT_EQ(UI.Messages.size(), 1);
    EXPECT_TRUE(UI.Messages[0].startsWith(recoveryFailed)) << UI.Messages[0].toStdString();
    EXPECT_GT(UI.Messages[0].size(), recoveryFailed.size()) << "with the system's reason";
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 1);
    // Silent saves still leave a line in the debug panel.
    UI.LogLines.clear();
    EXPECT_FALSE(File.Save(psmSilent));
    EXPECT_EQ(UI.Messages.size(), 1);
    ASSERT_FALSE(UI.LogLines.isEmpty());
    EXPECT_EQ(UI.LogLines.last(), UI.Messages[0]);
    QDir(Path("ZentavoData.recovery")).removeRecursively();

    // A folder that cannot be written at all.
    Put("plain", "x");
    File.DataFolder = Path("plain");
    UI.Messages.clear();
    EXPECT_FALSE(File.Save(pmsMessageOnError));
    ASSERT_EQ(UI.Messages.size(), 1);
    EXPECT_TRUE(UI.Messages[0].startsWith("File did not save. Cannot write \"" + Path("plain/ZentavoData.recovery") + "\": "))
        << UI.Messages[0].toStdString();

    // Without projects nothing is written.
    File.DataFolder = Dir.path();
    File.WriteRoot = [](TTreeFilerNode& Root) { Root.WriteInteger("Other", 1); };
    EXPECT_FALSE(File.Save(pmsMessageOnError));
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 1);
}

// A save onto a full disk or into a read-only folder tells which file it could not write and the
// system's reason; the file saved before stays as it was.
TEST_F(DataFileTest, AFailedSaveNamesTheFileAndTheSystemsReason)
{
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        int code;
    } cases[] = {{"a full disk", ENOSPC}, {"a read-only folder", root ? EROFS : EACCES}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = Path(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        TScratchMount mount;
        // A full disk needs a file system of its own, and so does a read-only folder for root
        // (whom permissions do not stop): where none can be mounted, that case is left out.
        if (root ? !mount.Mount(folder, "256k") : c.code == ENOSPC)
            continue;
        File.DataFolder = folder;
        Model = 1;
        ASSERT_TRUE(File.Save(psmSilent));
        if (c.code == ENOSPC) {
            ASSERT_TRUE(mount.Fill());
        } else if (root) {
            ASSERT_TRUE(mount.Remount("ro"));
        } else {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        Model = 2;
        UI.Messages.clear();
        EXPECT_FALSE(File.Save(pmsMessageOnError));
        EXPECT_EQ(UI.Messages, QStringList{"File did not save. Cannot write \"" + QDir(folder).filePath("ZentavoData.recovery")
                                           + "\": " + QString::fromLocal8Bit(std::strerror(c.code))});
        EXPECT_EQ(File.LastSaveMessage(), UI.Messages.value(0));
        EXPECT_EQ(ValueIn(QString(c.name) + "/ZentavoData.xml"), 1);
        if (!root)
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// The data folder takes no save (its medium is full) and the first place to keep the data aside
// is on that medium too (the data folder is the settings folder): the data goes to the next
// place, and no empty folder stays behind in the data folder. Once the folder takes the data
// again, nothing of what was kept aside is left either.
TEST_F(DataFileTest, KeepingTheDataAsideLeavesNoEmptyFolderBehind)
{
    const QString data = Path("medium");
    const QString elsewhere = Path("elsewhere");
    ASSERT_TRUE(QDir().mkpath(data));
    TScratchMount mount;
    if (!mount.Mount(data, "256k"))
        GTEST_SKIP() << "a full medium needs a file system of its own (root)";
    File.DataFolder = data;
    File.AsideFolders = [&] { return QStringList{data, elsewhere}; };
    SaveValue(1);
    ASSERT_TRUE(mount.Fill());
    Model = 2;
    EXPECT_FALSE(File.Save(psmSilent));
    const QString aside = File.SaveAside();
    EXPECT_EQ(aside, QDir(TZentavoDataFile::AsideFolder(elsewhere, data)).filePath("ZentavoData.xml"));
    EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath("Unsaved"))) << "nothing empty in the data folder";

    // Room again: the next load offers what was kept, and its first save takes it in.
    ASSERT_TRUE(QFile::remove(QDir(data).filePath("filler")));
    Model = 0;
    UI.Answers = {dfaOK};
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(Model, 2);
    SaveValue(2);
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath("Unsaved")));
}

// A close cut short while it kept the data aside, at each step of that: whatever was kept whole
// (the data file, or the recovery copy written before it) is offered at the next start, from the
// data folder's own place and from the home's; a copy not whole and an empty folder go. Once the
// data folder takes the data, nothing of what was kept is left.
TEST_F(DataFileTest, DataKeptAsideByACloseCutShortIsOfferedWhenWhole)
{
    enum TLeft { lRecovery, lBoth, lData, lTemporary, lEmpty };
    const struct {
        const char* name;
        TLeft left;
    } cases[] = {
        {"the recovery copy only: cut short before the data file was written", lRecovery},
        {"both: cut short before the recovery copy was removed", lBoth},
        {"the data file: the keeping ended", lData},
        {"a temporary only: cut short while the recovery copy was written", lTemporary},
        {"an empty folder: cut short before anything was written", lEmpty},
    };
    int round = 0;
    for (const bool dataFolderPlace : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(dataFolderPlace ? "in the data folder's place" : "in the home's place");
            SCOPED_TRACE(c.name);
            const QString data = Path(QString("data%1").arg(round));
            const QString home = Path(QString("home%1").arg(round++));
            ASSERT_TRUE(QDir().mkpath(data));
            File.DataFolder = data;
            // The data folder is its own settings folder, as a portable copy's is.
            File.AsideFolders = [data, home] { return QStringList{data, home}; };
            SaveValue(1);
            const QString kept = TZentavoDataFile::AsideFolder(dataFolderPlace ? data : home, data);
            ASSERT_TRUE(QDir().mkpath(kept));
            const QString keptData = QDir(kept).filePath("ZentavoData.xml");
            const QString keptRecovery = QDir(kept).filePath("ZentavoData.recovery");
            Model = 7;
            if (c.left != lEmpty)
                ASSERT_TRUE(File.SaveTo(kept, psmSilent));
            if (c.left == lRecovery)
                ASSERT_TRUE(QFile::rename(keptData, keptRecovery));
            if (c.left == lBoth)
                ASSERT_TRUE(QFile::copy(keptData, keptRecovery));
            if (c.left == lTemporary) {
                ASSERT_TRUE(QFile::rename(keptData, keptRecovery + ".Xy12ab"));
                ASSERT_TRUE(QFile::resize(keptRecovery + ".Xy12ab", 20));
            }

            Model = 0;
            UI.Questions.clear();
            UI.Answers = {dfaOK};
            ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
            const bool whole = c.left == lRecovery || c.left == lBoth || c.left == lData;
            EXPECT_EQ(Model, whole ? 7 : 1);
            ASSERT_EQ(UI.Questions.size(), whole ? 1 : 0);
            if (whole) {
                EXPECT_TRUE(UI.Questions[0].contains("the data was kept in \"" + (c.left == lData ? keptData : keptRecovery) + "\""))
                    << UI.Questions[0].toStdString();
                SaveValue(7);
                EXPECT_EQ(ValueIn("data" + QString::number(round - 1) + "/ZentavoData.xml"), 7);
            }
            EXPECT_FALSE(QFileInfo::exists(QDir(data).filePath("Unsaved"))) << "nothing kept, nothing empty left";
            EXPECT_FALSE(QFileInfo::exists(QDir(home).filePath("Unsaved")));
        }
    }
}

// Copies kept in both places (a close that could not finish in the first kept the data in the
// second): the newest is offered, and both go once the data folder takes it.
TEST_F(DataFileTest, OfDataKeptInBothPlacesTheNewestIsOffered)
{
    const QString home = Path("home");
    File.AsideFolders = [&] { return QStringList{Dir.path(), home}; };
    SaveValue(1);
    const QString first = TZentavoDataFile::AsideFolder(Dir.path(), Dir.path());
    const QString second = TZentavoDataFile::AsideFolder(home, Dir.path());
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));
    Model = 5;
    ASSERT_TRUE(File.SaveTo(first, psmSilent));
    ASSERT_TRUE(QFile::rename(QDir(first).filePath("ZentavoData.xml"), QDir(first).filePath("ZentavoData.recovery")));
    {
        // The first place's copy is the older one.
        QFile older(QDir(first).filePath("ZentavoData.recovery"));
        ASSERT_TRUE(older.open(QIODevice::ReadWrite));
        ASSERT_TRUE(older.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    Model = 6;
    ASSERT_TRUE(File.SaveTo(second, psmSilent));
    Model = 0;
    UI.Answers = {dfaOK};
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(Model, 6);
    EXPECT_EQ(UI.Questions.size(), 1);
    SaveValue(6);
    EXPECT_FALSE(QFileInfo::exists(QDir(Dir.path()).filePath("Unsaved")));
    EXPECT_FALSE(QFileInfo::exists(QDir(home).filePath("Unsaved")));
}

// Data another user kept aside in a place both use (the shared data folder's) is never offered as
// this user's, and stays where that user will find it (root only: a second user).
TEST_F(DataFileTest, DataAnotherUserKeptAsideIsNeverOffered)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second user can be had by root only";
    File.AsideFolders = [&] { return QStringList{Dir.path()}; };
    SaveValue(1);
    const QString theirs = TZentavoDataFile::AsideFolder(Dir.path(), Dir.path());
    ASSERT_TRUE(QDir().mkpath(theirs));
    Model = 9;
    ASSERT_TRUE(File.SaveTo(theirs, psmSilent));
    for (const QString& path : {theirs, QDir(theirs).filePath("ZentavoData.xml")})
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    Model = 0;
    UI.Answers = {dfaOK};
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(Model, 1);
    EXPECT_EQ(UI.Questions, QStringList());
    SaveValue(2);
    EXPECT_TRUE(QFileInfo::exists(QDir(theirs).filePath("ZentavoData.xml"))) << "left for its user";
}

TEST_F(DataFileTest, XmlFailureSwitchesToTheBinaryForm)
{
    auto real = File.WriteTree;
    File.WriteTree = [real](const TTreeFilerNode& Root, bool Bin, QByteArray& Bytes) {
        return Bin && real(Root, Bin, Bytes);
    };
    Model = 7;
    EXPECT_TRUE(File.Save(pmsMessageOnError));
    EXPECT_EQ(UI.Messages, QStringList{"Write xml data to stream failed, switch to binary mode..."});
    EXPECT_TRUE(Binary);
    EXPECT_EQ(ValueIn("ZentavoData.bin"), 7);
    EXPECT_FALSE(Exists("ZentavoData.xml"));
    // A binary file is read whatever the settings say, and saved under the standard name.
    Binary = false;
    File.WriteTree = real;
    Model = 0;
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(Model, 7);
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 7);
}

TEST_F(DataFileTest, RecoveryQuestionAnswers)
{
    SaveValue(1);
    QFile::copy(Path("ZentavoData.xml"), Path("main.keep"));
    SaveValue(2);
    QFile::copy(Path("ZentavoData.xml"), Path("recovery.keep"));
    auto prepare = [&] {
        QFile::remove(Path("ZentavoData.xml"));
        QFile::remove(Path("ZentavoData.recovery"));
        QFile::copy(Path("main.keep"), Path("ZentavoData.xml"));
        QFile::copy(Path("recovery.keep"), Path("ZentavoData.recovery"));
        UI.Questions.clear();
        Model = 0;
    };

    prepare();
    UI.Answers = {dfaIgnore};
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(UI.Questions.size(), 1);
    EXPECT_TRUE(UI.Questions[0].startsWith("The application has been closed incorrectly."));
    EXPECT_EQ(Model, 1);
    EXPECT_TRUE(Exists("ZentavoData.recovery"));  // until the next save

    prepare();
    UI.Answers = {dfaOK};
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(Model, 2);
    EXPECT_EQ(ValueIn("ZentavoData_recovery_backup_20261212_1430.bak"), 1);
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 2);  // saved at once under the standard name
    EXPECT_FALSE(Exists("ZentavoData.recovery"));

    // A second recovery in the same minute keeps the first recovery backup.
    prepare();
    UI.Answers = {dfaOK};
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_TRUE(Exists("ZentavoData_recovery_backup_20261212_1430_1.bak"));

    prepare();
    UI.Answers = {dfaClose};
    EXPECT_FALSE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(UI.Terminated, 1);
    EXPECT_TRUE(File.LoadFailTerminated);
    EXPECT_EQ(Model, 0);
    EXPECT_FALSE(File.Save(pmsMessageOnError));
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 1);
    EXPECT_TRUE(Exists("ZentavoData.recovery"));
}

TEST_F(DataFileTest, UnreadableRecoveryCopyIsSetAside)
{
    SaveValue(1);
    Put("ZentavoData.recovery", "<?xml half a file");
    Model = 0;
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_TRUE(UI.Questions.isEmpty());
    EXPECT_EQ(Model, 1);
    EXPECT_FALSE(Exists("ZentavoData.recovery"));
    EXPECT_TRUE(Exists("ZentavoData_recovery_unreadable_20261212_1430.bak"));
}

TEST_F(DataFileTest, ReadRetriesThenGivesUp)
{
    SaveValue(5);
    auto real = File.ReadTree;
    int failures = 0;
    File.ReadTree = [&](const QString& F, TTreeFilerNode& Root) { return failures-- > 0 ? false : real(F, Root); };

    failures = 2;
    Model = 0;
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(Model, 5);
    EXPECT_EQ(UI.Waits, (QList<int>{2, 4}));

    failures = 4;
    UI.Waits.clear();
    Model = 0;
    EXPECT_FALSE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(UI.Waits, (QList<int>{2, 4, 8, 16}));
    ASSERT_EQ(UI.Messages.size(), 1);
    EXPECT_EQ(UI.Messages[0], "Cannot read the configuration \"" + Path("ZentavoData.xml") + "\".\r\nZentavo will be closed.");
    EXPECT_EQ(UI.Terminated, 1);
    EXPECT_EQ(Model, 0);
}

TEST_F(DataFileTest, ModelErrorWhileReadingEndsWithoutSaving)
{
    SaveValue(5);
    File.ReadRoot = [](TTreeFilerNode&) { throw Exception("broken project"); };
    EXPECT_FALSE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(UI.Terminated, 1);
    EXPECT_FALSE(File.Save(psmSilent));
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 5);
}

TEST_F(DataFileTest, MissingFileAnswers)
{
    // First run: an empty start without a question.
    ASSERT_TRUE(File.IsFirstRun());
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), true, false));
    EXPECT_TRUE(UI.Questions.isEmpty());
    EXPECT_EQ(FirstRunCalls, 1);
    EXPECT_FALSE(File.Loaded());
    // The first start's data is on disk before anything else happens, without a rotating backup.
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 0);
    EXPECT_FALSE(Files().join(' ').contains("-0"));
    EXPECT_TRUE(File.IsFirstRun());

    SaveValue(3);
    EXPECT_FALSE(File.IsFirstRun());
    QTemporaryDir elsewhere;
    const QString located = QDir(elsewhere.path()).filePath("old.xml");
    ASSERT_TRUE(QFile::rename(Path("ZentavoData.xml"), located));

    UI.Answers = {dfaIgnore};
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_TRUE(UI.Questions[0].startsWith("Cannot find the configuration \"" + Path("ZentavoData.xml") + "\""));
    EXPECT_EQ(FirstRunCalls, 2);

    QFile::remove(Path("ZentavoData.xml"));
    UI.Answers = {dfaRetry};
    UI.Located = {located};
    Model = 0;
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(Model, 3);
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 3);  // written under the standard name

    QFile::remove(Path("ZentavoData.xml"));
    UI.Answers = {dfaRetry};  // and no file chosen
    EXPECT_FALSE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(UI.Terminated, 1);
}

TEST_F(DataFileTest, InstallBackupAndKeptValues)
{
    auto root = TTreeFilerNode::Create();
    root->WriteString("ZTAVVersion", "0.9.1.7");
    root->Node("Projects")->WriteInteger("Value", 9);
    root->WriteInteger("Top", 40);
    root->WriteBool("Debug", true);
    root->Node("ColumnWidths")->WriteInteger("Description", 230);
    root->WriteInteger("ArchiveNr", 1);
    root->WriteBool("PopupVisible", false);
    root->WriteInteger("Layout", 1);
    root->Node("IntroHints")->WriteBool("Enabled", true);
    root->Node("IntroHints")->Node("Handled")->WriteString("Project", "1");
    ASSERT_TRUE(root->SaveToXML(Path("ZentavoData.xml"), false));

    TDataFileUIValues applied;
    File.GetUIValues = [] {
        TDataFileUIValues v;
        v.Left = 11;
        v.Layout = 1;
        return v;
    };
    File.ApplyUIValues = [&](const TDataFileUIValues& v, bool Loaded) {
        EXPECT_TRUE(Loaded);
        applied = v;
    };
    // The introduction tour reads its node after the root's tree.
    QStringList order;
    File.ReadRoot = [&, read = File.ReadRoot](TTreeFilerNode& Root) {
        order << "root";
        if (read)
            read(Root);
    };
    File.ReadIntroHints = [&](const TTreeFilerNode* Node) {
        order << "intro";
        ASSERT_NE(Node, nullptr);
        EXPECT_EQ(Node->FindNode("Handled")->ReadString("Project", ""), "1");
    };
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(order, (QStringList{"root", "intro"}));
    File.ReadIntroHints = nullptr;
    EXPECT_EQ(ValueIn("ZentavoData_install_backup_0.9.1.7_20261212.bak"), 9);
    EXPECT_EQ(applied.Top, 40);
    EXPECT_EQ(applied.Left, 11);  // not in the file: the window's own value
    EXPECT_TRUE(applied.Debug);
    EXPECT_EQ(applied.ColumnWidths, (QList<QPair<QString, int>>{{"Description", 230}}));
    EXPECT_FALSE(applied.PopupVisible);
    EXPECT_FALSE(File.fIsVisible);
    EXPECT_EQ(applied.Layout, 1);
    EXPECT_EQ(File.ArchiveNr, 1);

    // The tour writes its node last.
    File.GetUIValues = [&] { return applied; };
    File.WriteIntroHints = [](TTreeFilerNode& Node) { Node.Node("Handled")->WriteBool("Activity table", true); };
    SaveValue(10);
    auto saved = TTreeFilerNode::Create();
    ASSERT_TRUE(saved->LoadFromXML(Path("ZentavoData.xml")));
    EXPECT_TRUE(saved->FindNode("IntroHints")->FindNode("Handled")->ReadBool("Activity table", false));
    EXPECT_EQ(saved->NodeByIndex(saved->NodeCount() - 1)->Name(), "IntroHints");
    EXPECT_EQ(saved->FindNode("ColumnWidths")->ReadInteger("Description", 0), 230);
    EXPECT_EQ(saved->ReadString("ZTAVVersion", ""), "1.0.0.1");

    // Same version: no further install backup.
    QFile::remove(Path("ZentavoData_install_backup_0.9.1.7_20261212.bak"));
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_FALSE(Files().join(' ').contains("install_backup"));

    // A file that names no version is backed up as of an unknown one.
    root->DeleteNode("ZTAVVersion");
    ASSERT_TRUE(root->SaveToXML(Path("ZentavoData.xml"), false));
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(ValueIn("ZentavoData_install_backup_Unknown_20261212.bak"), 9) << Files().join(' ').toStdString();
}

TEST_F(DataFileTest, NoSaveAfterTheCloseSave)
{
    SaveValue(1);
    File.fSavedForClose = true;
    Model = 2;
    EXPECT_FALSE(File.Save(pmsMessageOnError));
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 1);
    EXPECT_TRUE(UI.Messages.isEmpty());
}

TEST_F(DataFileTest, DeferredInstallBackupHoldsTheOlderFile)
{
    auto older = TTreeFilerNode::Create();
    older->WriteString("ZTAVVersion", "0.9.1.7");
    older->Node("Projects")->WriteInteger("Value", 9);
    ASSERT_TRUE(older->SaveToXML(Path("ZentavoData.xml"), false));
    QFile original(Path("ZentavoData.xml"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray olderBytes = original.readAll();
    original.close();
    const QString backup = "ZentavoData_install_backup_0.9.1.7_20261212.bak";

    // Whatever touches the file first, the install backup comes before it.
    struct Case
    {
        const char* Name;
        std::function<void()> First;
        int SavedValue;  // in ZentavoData.xml afterwards; -1 for none
    } cases[] = {
        // The copy runs aside; its end is told to the main thread.
        {"finish",
         [&] {
             File.FinishLoad();
             QElapsedTimer waited;
             waited.start();
             while (File.LoadWorkPending() && waited.elapsed() < 60000)
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
             EXPECT_FALSE(File.LoadWorkPending());
         },
         9},
        // A save asked for while the copy runs waits for it.
        {"finish and save",
         [&] {
             File.FinishLoad();
             Model = 12;
             EXPECT_TRUE(File.Save(psmSilent));
         },
         12},
        {"save", [&] { Model = 10; EXPECT_TRUE(File.Save(psmSilent)); }, 10},
        {"backup", [&] { EXPECT_TRUE(File.Backup()); }, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        QDir(Dir.path()).removeRecursively();
        QDir().mkpath(Dir.path());
        Put("ZentavoData.xml", olderBytes);
        Model = 0;
        File.DeferLoadWork = true;
        ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
        File.DeferLoadWork = false;
        EXPECT_EQ(Model, 9);
        EXPECT_FALSE(Exists(backup));
        EXPECT_TRUE(File.LoadWorkPending());

        c.First();
        QFile copy(Path(backup));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), olderBytes);
        EXPECT_EQ(ValueIn("ZentavoData.xml"), c.SavedValue);
        // Once only: the next save leaves the backup as it is.
        QFile::remove(Path(backup));
        SaveValue(11);
        File.FinishLoad();
        EXPECT_FALSE(Exists(backup));
        EXPECT_FALSE(File.LoadWorkPending());
    }
}

TEST_F(DataFileTest, DeferredFirstSaveUnderTheStandardName)
{
    Binary = true;
    SaveValue(5);
    QFile binary(Path("ZentavoData.bin"));
    ASSERT_TRUE(binary.open(QIODevice::ReadOnly));
    const QByteArray binaryBytes = binary.readAll();
    binary.close();
    Binary = false;
    auto older = TTreeFilerNode::Create();
    older->WriteString("ZTAVVersion", "0.9.1.7");
    older->Node("Projects")->WriteInteger("Value", 6);

    // Read from the other form or from the recovery copy, the data is saved under the standard
    // name once the load is finished; a recovery copy from an older version is backed up before
    // that save removes it.
    struct Case
    {
        const char* Name;
        std::function<void()> Prepare;
        int Loaded;
        QString Backup;  // the install backup expected, if any
    } cases[] = {
        {"binary form", [&] { Put("ZentavoData.bin", binaryBytes); }, 5, QString()},
        {"recovery copy",
         [&] {
             SaveValue(4);
             ASSERT_TRUE(older->SaveToXML(Path("ZentavoData.recovery"), false));
             UI.Answers = {dfaOK};
         },
         6, "ZentavoData_install_backup_0.9.1.7_20261212.bak"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        QDir(Dir.path()).removeRecursively();
        QDir().mkpath(Dir.path());
        c.Prepare();
        Model = 0;
        File.DeferLoadWork = true;
        ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
        File.DeferLoadWork = false;
        EXPECT_EQ(Model, c.Loaded);
        EXPECT_FALSE(Exists("ZentavoData.xml"));
        EXPECT_TRUE(File.LoadWorkPending());

        File.FinishLoad();
        EXPECT_EQ(ValueIn("ZentavoData.xml"), c.Loaded);
        EXPECT_FALSE(Exists("ZentavoData.recovery"));
        if (!c.Backup.isEmpty())
        {
            EXPECT_EQ(ValueIn(c.Backup), c.Loaded);
        }
        EXPECT_FALSE(File.LoadWorkPending());
    }
}

TEST_F(DataFileTest, TreeReadAheadServesTheNextLoadOnly)
{
    SaveValue(3);
    auto real = File.ReadTree;
    std::mutex mutex;
    QStringList read;  // the files read, in order
    int failures = 0;
    File.ReadTree = [&](const QString& F, TTreeFilerNode& Root) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            read << QFileInfo(F).fileName();
            if (failures-- > 0)
                return false;
        }
        return real(F, Root);
    };
    const QStringList once{"ZentavoData.xml"};

    // Read ahead, the tree is not read a second time.
    File.PrefetchTree();
    Model = 0;
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(Model, 3);
    EXPECT_EQ(read, once);

    // A later load reads the file as it is then.
    SaveValue(4);
    read.clear();
    Model = 0;
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(Model, 4);
    EXPECT_EQ(read, once);

    // A failed read ahead is the first attempt; the retries read again.
    read.clear();
    failures = 1;
    File.PrefetchTree();
    Model = 0;
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(Model, 4);
    EXPECT_EQ(read, once + once);
    EXPECT_EQ(UI.Waits, QList<int>{2});

    // With a recovery copy waiting nothing is read ahead: the file is read after the question.
    ASSERT_TRUE(QFile::copy(Path("ZentavoData.xml"), Path("ZentavoData.recovery")));
    read.clear();
    File.PrefetchTree();
    UI.Answers = {dfaIgnore};
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    EXPECT_EQ(UI.Questions.size(), 1);
    EXPECT_EQ(read, (QStringList{"ZentavoData.recovery", "ZentavoData.xml"}));
}

namespace {

// Saving on change, on a notifier of its own and the fake timer.
class ChangeSaveTest : public DataFileTest
{
protected:
    void SetUp() override
    {
        DataFileTest::SetUp();
        SaveValue(1);
        auto timer = std::make_unique<TFakeSaveTimer>();
        Timer = timer.get();
        // The worker's result is taken by WaitForSave.
        File.PostToMain = [](std::function<void()>) {};
        File.WatchChanges(Notifier(), std::move(timer));
        Saves = File.SaveCount();
    }
    void Change(int Value)
    {
        Model = Value;
        Notifier().Notify(TZentavoModelChange{csProject, caChanged, nullptr, nullptr});
    }
    // Saves begun since the last look.
    int NewSaves()
    {
        const int n = File.SaveCount() - Saves;
        Saves = File.SaveCount();
        return n;
    }
    // Outlives the data file, which unsubscribes when it goes.
    static TZentavoModelNotifier& Notifier()
    {
        static TZentavoModelNotifier notifier;
        return notifier;
    }
    TFakeSaveTimer* Timer = nullptr;
    int Saves = 0;
};

}  // namespace

// The end of a paste or an import (whole or cancelled) is kept at once, without the pause that
// gathers edits.
TEST_F(ChangeSaveTest, TheEndOfAPasteIsSavedAtOnce)
{
    Model = 7;
    Notifier().BeginBatch();
    Notifier().Notify(TZentavoModelChange{csActivity, caAdded, nullptr, nullptr});
    Notifier().EndBatch(true);
    EXPECT_EQ(NewSaves(), 0);
    Timer->Advance(0);
    EXPECT_EQ(NewSaves(), 1);
    File.WaitForSave();
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 7);
}

TEST_F(ChangeSaveTest, SavedAShortDelayAfterTheLastChangeWithoutRotating)
{
    const QStringList before = Files();
    const int archive = File.ArchiveNr;
    Timer->Advance(60 * 60 * 1000);
    EXPECT_EQ(NewSaves(), 0) << "nothing changed, nothing saved";

    // Typing: each change puts the save off, up to the longest delay after the first one.
    Change(2);
    Timer->Advance(File.ChangeSaveDelayMs - 1);
    EXPECT_EQ(NewSaves(), 0);
    Change(3);
    Timer->Advance(File.ChangeSaveDelayMs - 1);
    EXPECT_EQ(NewSaves(), 0);
    Timer->Advance(1);
    EXPECT_EQ(NewSaves(), 1);
    File.WaitForSave();
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 3);
    EXPECT_FALSE(Exists("ZentavoData.recovery"));
    EXPECT_FALSE(File.ChangePending());

    // A stream of changes is saved at the latest after the longest delay.
    int value = 10;
    const int step = File.ChangeSaveDelayMs / 2;
    for (int waited = 0; waited < File.ChangeSaveMaxDelayMs; waited += step)
    {
        EXPECT_EQ(NewSaves(), 0) << waited;
        Change(++value);
        Timer->Advance(step);
    }
    EXPECT_EQ(NewSaves(), 1);
    File.WaitForSave();
    EXPECT_GE(ValueIn("ZentavoData.xml"), 11);

    // No rotating backup was written by these saves, and the stored number is the last one written.
    EXPECT_EQ(File.ArchiveNr, archive);
    for (const QString& name : Files())
    {
        if (name.contains(QRegularExpression("-0[0-2]\\.bak$")))
        {
            EXPECT_TRUE(before.contains(name)) << name.toStdString();
        }
    }
    auto saved = TTreeFilerNode::Create();
    ASSERT_TRUE(saved->LoadFromXML(Path("ZentavoData.xml")));
    EXPECT_EQ(saved->ReadInteger("ArchiveNr", -1), archive);
}

TEST_F(ChangeSaveTest, AChangeDuringASaveGetsOneMoreSave)
{
    Change(2);
    Timer->Advance(File.ChangeSaveDelayMs);
    ASSERT_EQ(NewSaves(), 1);
    ASSERT_TRUE(File.Saving());
    // The tree of the save under way was built before this change.
    Change(3);
    Timer->Advance(File.ChangeSaveDelayMs);
    EXPECT_EQ(NewSaves(), 0) << "two saves never run at once";
    File.WaitForSave();
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 2);
    Timer->Advance(0);
    EXPECT_EQ(NewSaves(), 1);
    File.WaitForSave();
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 3);
    Timer->Advance(60 * 60 * 1000);
    EXPECT_EQ(NewSaves(), 0);

    // A save of the whole state (Ctrl+S, the end) covers a change waiting for its save.
    Change(4);
    EXPECT_TRUE(File.Save(psmSilent));
    EXPECT_EQ(NewSaves(), 1);
    Timer->Advance(60 * 60 * 1000);
    EXPECT_EQ(NewSaves(), 0);
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 4);

    // The end waits for a save under way, then writes once more.
    Change(5);
    Timer->Advance(File.ChangeSaveDelayMs);
    ASSERT_TRUE(File.Saving());
    Model = 6;
    EXPECT_TRUE(File.Save(psmSilent));
    EXPECT_FALSE(File.Saving());
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 6);
    EXPECT_FALSE(Exists("ZentavoData.recovery"));
}

TEST_F(ChangeSaveTest, ALoadIsNoChangeAndChangesWhileLoadingWait)
{
    // The model read from the file tells its views; that is no change to save.
    File.ReadRoot = [this](TTreeFilerNode& Root) {
        Model = Root.FindNode("Projects")->ReadInteger("Value", -1);
        Notifier().Notify(TZentavoModelChange{csRoot, caChanged, nullptr, nullptr});
    };
    ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
    Timer->Advance(60 * 60 * 1000);
    EXPECT_EQ(NewSaves(), 0);

    // A save that comes due while a restore or relocation is under way follows it.
    Change(2);
    {
        TZentavoDataFile::TIgnoreChanges ignore(File);
        Change(3);
        Timer->Advance(File.ChangeSaveDelayMs);
        EXPECT_EQ(NewSaves(), 0);
    }
    Timer->Advance(File.ChangeSaveDelayMs);
    EXPECT_EQ(NewSaves(), 1);
    File.WaitForSave();
    EXPECT_EQ(ValueIn("ZentavoData.xml"), 3);

    // After the close-save nothing more is scheduled.
    File.fSavedForClose = true;
    Change(4);
    Timer->Advance(60 * 60 * 1000);
    EXPECT_EQ(NewSaves(), 0);
}

TEST_F(DataFileTest, InstallBackupOfARecoveredStartHoldsTheOlderBytes)
{
    // A crash of the older version left its recovery copy; the new version recovers it and
    // saves before the deferred load work has run.
    auto older = TTreeFilerNode::Create();
    older->WriteString("ZTAVVersion", "0.9.1.7");
    older->Node("Projects")->WriteInteger("Value", 6);
    const QString backup = "ZentavoData_install_backup_0.9.1.7_20261212.bak";
    struct Case
    {
        const char* Name;
        std::function<void()> First;
    } cases[] = {
        {"save", [&] { EXPECT_TRUE(File.Save(psmSilent)); }},
        {"save on a worker", [&] {
             File.PostToMain = [](std::function<void()>) {};
             EXPECT_TRUE(File.StartSave(false));
             File.WaitForSave();
         }},
        {"backup", [&] { EXPECT_TRUE(File.Backup()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        QDir(Dir.path()).removeRecursively();
        QDir().mkpath(Dir.path());
        SaveValue(4);
        ASSERT_TRUE(older->SaveToXML(Path("ZentavoData.recovery"), false));
        QFile recovery(Path("ZentavoData.recovery"));
        ASSERT_TRUE(recovery.open(QIODevice::ReadOnly));
        const QByteArray olderBytes = recovery.readAll();
        recovery.close();
        UI.Answers = {dfaOK};
        File.DeferLoadWork = true;
        ASSERT_TRUE(File.LoadProjectFile(File.StandardFileName(), false, false));
        File.DeferLoadWork = false;
        ASSERT_EQ(Model, 6);
        Model = 7;
        c.First();
        QFile copy(Path(backup));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), olderBytes);
        File.FinishLoad();
    }
}
