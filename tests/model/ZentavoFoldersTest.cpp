/*
 * Tests how folders follow from a folder environment: whether the program counts as installed,
 * where settings and data live, the binary-file flag in settings.xml, and swapping the data file
 * extension. The Folders fixture points the environment at a temporary tree with its own prefixes,
 * config folder and documents folder, and resets it after each test. Results are cached, so tests
 * that rewrite settings call ResetFolderCache before expecting new values.
 */
#include "model/ZentavoFolders.h"

#include "storage/TreeFiler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class Folders : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(fRoot.isValid()); }
    void TearDown() override { ResetFolderEnvironment(); }

    QString Path(const QString& relative) const { return fRoot.path() + "/" + relative; }

    // A program at Program; Prefix is the install prefix of this fake system.
    void UseProgram(const QString& program)
    {
        // The usr and opt folders of the temporary tree are the only install prefixes here.
        TFolderEnvironment env;
        env.ProgramFileName = Path(program);
        env.InstallPrefixes = {Path("usr"), Path("opt")};
        env.AppDataFolder = Path("home/.config");
        env.DocumentsFolder = Path("home/Documents");
        SetFolderEnvironment(env);
    }

    // A null dataFolder leaves DataFolder out and a negative binFile leaves BinFile out, while an
    // empty non-null folder is written as an empty value. ServiceURL is always written, so that
    // later checks can see other values survive.
    void WriteSettings(const QString& folder, const QString& dataFolder, int binFile)
    {
        TTreeFilerNode settings;
        if (!dataFolder.isNull())
            settings.WriteString("DataFolder", dataFolder);
        if (binFile >= 0)
            settings.WriteInteger("BinFile", binFile);
        settings.WriteString("ServiceURL", "https://example.invalid/api");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(settings.SaveToXML(folder + "/settings.xml", false));
    }

    QTemporaryDir fRoot;
};

}  // namespace

// An installed program keeps settings in a subfolder of the config folder and data in a subfolder
// of Documents, creating each one if needed. The file is the xml one because no BinFile is set,
// and an unknown CSIDL gives an empty string.
TEST_F(Folders, InstalledCopy)
{
    UseProgram("opt/zentavo/Zentavo");
    EXPECT_TRUE(IsInstalledProgram());
    EXPECT_EQ(GetSettingsFolder(), Path("home/.config/Zentavo"));
    EXPECT_TRUE(QFileInfo(GetSettingsFolder()).isDir());
    EXPECT_EQ(GetDefaultDataFolder(), Path("home/Documents/Zentavo"));
    // Every missing level of the default data folder is created.
    EXPECT_EQ(GetDataFolder(), Path("home/Documents/Zentavo"));
    EXPECT_TRUE(QFileInfo(Path("home/Documents/Zentavo")).isDir());
    EXPECT_FALSE(GetBinaryDataFile(false));
    EXPECT_EQ(GetProjectFileName(), Path("home/Documents/Zentavo/ZentavoData.xml"));
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), Path("home/.config"));
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), Path("home/Documents"));
    EXPECT_EQ(GetSpecialFolder(0x7777), "");
}

TEST_F(Folders, PortableCopy)
{
    // Prefixes match whole folders: optional is not opt and usrlocal is not usr. Each program is
    // therefore portable and keeps settings and data in Data beside it.
    for (const char* program : {"tools/Zentavo", "optional/Zentavo", "usrlocal/bin/Zentavo"}) {
        UseProgram(program);
        const QString data = QFileInfo(Path(program)).absolutePath() + "/Data";
        EXPECT_FALSE(IsInstalledProgram()) << program;
        EXPECT_EQ(GetSettingsFolder(), data);
        EXPECT_EQ(GetDataFolder(), data);
        EXPECT_EQ(GetProjectFileName(), data + "/ZentavoData.xml");
    }
}

// The system's own prefixes: /usr, /usr/local, /opt and the user's ~/.local hold installed
// copies; anything else, including a path that only begins like a prefix, is portable.
TEST(InstalledOrPortable, ProgramPaths)
{
    const QString home = QDir::homePath();
    struct Case
    {
        QString program;
        bool installed;
    } cases[] = {
        {"/usr/bin/Zentavo", true},
        {"/usr/local/lib/zentavo/Zentavo", true},
        {"/opt/zentavo/Zentavo", true},
        {home + "/.local/lib/zentavo/Zentavo", true},
        {home + "/src/zentavo/build/bin/Zentavo", false},
        {home + "/.localx/lib/zentavo/Zentavo", false},
        {home + "/Zentavo", false},
        {"/usrx/bin/Zentavo", false},
        {"/optional/Zentavo", false},
        {"/tmp/Zentavo", false},
    };
    for (const Case& c : cases) {
        // System() supplies the real prefixes and home; only the program path changes from case to
        // case.
        TFolderEnvironment env = TFolderEnvironment::System();
        env.ProgramFileName = c.program;
        SetFolderEnvironment(env);
        EXPECT_EQ(IsInstalledProgram(), c.installed) << c.program.toStdString();
    }
    ResetFolderEnvironment();
}

// The program's own path comes with links resolved, so a home folder reached through a link
// still counts as the user's.
TEST(InstalledOrPortable, HomeThroughALink)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir().mkpath(root.filePath("real/.local/lib/zentavo")));
    ASSERT_TRUE(QFile::link(root.filePath("real"), root.filePath("home")));
    // HOME points through the link only while System() reads it, then is put back.
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(root.filePath("home")));
    TFolderEnvironment env = TFolderEnvironment::System();
    qputenv("HOME", oldHome);
    // The program path is given in resolved form, so the .local check must use the resolved home.
    env.ProgramFileName = QFileInfo(root.filePath("real")).canonicalFilePath() + "/.local/lib/zentavo/Zentavo";
    SetFolderEnvironment(env);
    EXPECT_TRUE(IsInstalledProgram());
    env.ProgramFileName = QFileInfo(root.filePath("real")).canonicalFilePath() + "/zentavo/Zentavo";
    SetFolderEnvironment(env);
    EXPECT_FALSE(IsInstalledProgram());
    ResetFolderEnvironment();
}

// A plain file named home blocks the creation of home/Documents, so GetDataFolder throws
// EInOutError instead of returning a path.
TEST_F(Folders, DataFolderThatCannotBeCreated)
{
    QFile blocker(Path("home"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folders would go
    blocker.close();
    TFolderEnvironment env;
    env.ProgramFileName = Path("usr/bin/Zentavo");
    env.InstallPrefixes = {Path("usr")};
    env.AppDataFolder = Path("config");
    env.DocumentsFolder = Path("home/Documents");
    SetFolderEnvironment(env);
    EXPECT_THROW(GetDataFolder(), EInOutError);
}

TEST_F(Folders, SettingsFileMovesTheDataFolder)
{
    UseProgram("usr/bin/Zentavo");
    // A DataFolder from settings is used as given, and BinFile 1 selects the bin project file.
    WriteSettings(Path("home/.config/Zentavo"), Path("shared/team"), 1);
    EXPECT_EQ(GetDataFolder(), Path("shared/team"));
    EXPECT_FALSE(QFileInfo::exists(Path("shared/team")));  // used as it is
    EXPECT_TRUE(GetBinaryDataFile(false));
    EXPECT_EQ(GetProjectFileName(), Path("shared/team/ZentavoData.bin"));

    // The folder stays cached until the cache is reset.
    WriteSettings(Path("home/.config/Zentavo"), Path("shared/other"), 0);
    EXPECT_EQ(GetDataFolder(), Path("shared/team"));
    EXPECT_TRUE(GetBinaryDataFile(false));
    // True rereads the file and sees the new 0, while false keeps the cached 1.
    EXPECT_FALSE(GetBinaryDataFile(true));
    ResetFolderCache();
    EXPECT_EQ(GetDataFolder(), Path("shared/other"));

    // An empty DataFolder means the default.
    WriteSettings(Path("home/.config/Zentavo"), "", -1);
    ResetFolderCache();
    EXPECT_EQ(GetDataFolder(), Path("home/Documents/Zentavo"));
}

TEST_F(Folders, BinaryFlagInTheSettingsFile)
{
    // In a portable copy settings.xml sits in tools/Data. Until it exists the flag reads false and
    // stays unread, so the first call after writing reads the 1.
    UseProgram("tools/Zentavo");
    // Without settings.xml the flag is not read yet and the answer is False.
    EXPECT_FALSE(GetBinaryDataFile(false));
    WriteSettings(Path("tools/Data"), Path("elsewhere"), 1);
    EXPECT_TRUE(GetBinaryDataFile(false));  // still unread, so read now

    // SetBinaryDataFile rewrites only BinFile and keeps the other stored values.
    EXPECT_TRUE(SetBinaryDataFile(false));
    EXPECT_FALSE(GetBinaryDataFile(true));
    TTreeFilerNode settings;
    ASSERT_TRUE(settings.LoadFromXML(Path("tools/Data/settings.xml"), false));
    EXPECT_EQ(settings.ReadInteger("BinFile", -1), 0);
    EXPECT_EQ(settings.ReadString("DataFolder", ""), Path("elsewhere"));  // other values kept
    EXPECT_EQ(settings.ReadString("ServiceURL", ""), "https://example.invalid/api");

    // A settings file that cannot be read is not overwritten.
    QFile broken(Path("tools/Data/settings.xml"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("<?xml version=\"1.0\"?><NODE><DataFolder>x</DataFolder><!DOCTYPE");
    broken.close();
    // The broken file cannot be parsed, so the call returns false and leaves the file untouched,
    // yet the new choice holds in memory.
    EXPECT_FALSE(SetBinaryDataFile(true));
    EXPECT_TRUE(GetBinaryDataFile(false));  // the choice holds for this run
    ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
    EXPECT_TRUE(broken.readAll().endsWith("<!DOCTYPE"));
}

// Only a lower-case .xml or .bin at the very end is swapped; any other name gives an empty string.
TEST(SwapDataFileExt, Extensions)
{
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"/data/ZentavoData.xml", "/data/ZentavoData.bin"},
        {"/data/ZentavoData.bin", "/data/ZentavoData.xml"},
        {"/data/ZentavoData.XML", ""},
        {"/data/ZentavoData.xml.bak", ""},
        {"/data.xml/ZentavoData", ""},
        {"ZentavoData", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SwapDataFileExt(c.in), c.out) << c.in;
}
