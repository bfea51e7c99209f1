// The installed program: cmake --install into a scratch home, the desktop entry, the icons and a
// start that keeps its data in the user's folders; and the script that takes a portable copy's
// data along to the installed one.

#include "ProgramProcess.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

QByteArray ReadText(const QString& FileName)
{
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace

TEST(Install, ScratchPrefixEntryIconsAndDataInTheUsersFolders)
{
    // A blank in the path: the desktop entry must quote its Exec line.
    QTemporaryDir root(QDir::tempPath() + "/zentavo install-XXXXXX");
    ASSERT_TRUE(root.isValid());
    const QProcessEnvironment env = ScratchHome(root.path());
    const QString home = env.value("HOME");
    const QString prefix = home + "/.local";

    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(ZENTAVO_CMAKE_COMMAND, {"--install", ZENTAVO_BUILD_DIR, "--prefix", prefix});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

    // The program with its icon library and Templates/ together, reached through the link.
    const QString programFolder = prefix + "/lib/zentavo";
    EXPECT_TRUE(QFileInfo(programFolder + "/Zentavo").isExecutable());
    EXPECT_TRUE(QFileInfo(programFolder + "/Zentavo.icl").isFile());
    EXPECT_TRUE(QFileInfo(programFolder + "/Templates").isDir());
    // Every plug-in built beside the program is installed beside it too.
    const QStringList plugins = QDir(QString(ZENTAVO_BUILD_DIR) + "/bin/Templates").entryList({"*.so"}, QDir::Files);
    for (const QString& plugin : plugins)
        EXPECT_TRUE(QFileInfo(programFolder + "/Templates/" + plugin).isFile()) << plugin.toStdString();
    EXPECT_FALSE(QFileInfo::exists(prefix + "/bin/Templates"));
    const QFileInfo link(prefix + "/bin/zentavo");
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), QFileInfo(programFolder + "/Zentavo").canonicalFilePath());

    // The desktop entry is valid and names what is installed.
    const QString entryFile = prefix + "/share/applications/zentavo.desktop";
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start("desktop-file-validate", {entryFile});
    ASSERT_TRUE(validate.waitForFinished(30000)) << "desktop-file-validate (desktop-file-utils) is missing";
    const QByteArray findings = validate.readAll();
    EXPECT_EQ(validate.exitCode(), 0) << findings.toStdString();
    EXPECT_TRUE(findings.trimmed().isEmpty()) << findings.toStdString();
    QSettings entry(entryFile, QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    EXPECT_EQ(entry.value("Name").toString(), "Zentavo");
    EXPECT_EQ(entry.value("GenericName").toString(), "Time tracking");
    EXPECT_EQ(entry.value("StartupWMClass").toString(), "Zentavo");  // the application name
    EXPECT_EQ(entry.value("Icon").toString(), "zentavo");
    EXPECT_EQ(entry.value("TryExec").toString(), prefix + "/bin/zentavo");
    const QByteArray entryText = ReadText(entryFile);
    EXPECT_TRUE(entryText.contains("\nExec=\"" + QFile::encodeName(prefix) + "/bin/zentavo\"\n")) << entryText.toStdString();
    EXPECT_TRUE(entryText.contains("\nCategories=Office;ProjectManagement;\n"));
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString icon = QString("%1/share/icons/hicolor/%2x%2/apps/zentavo.png").arg(prefix).arg(size);
        const QImage image(icon);
        EXPECT_EQ(image.size(), QSize(size, size)) << icon.toStdString();
        EXPECT_TRUE(image.hasAlphaChannel()) << icon.toStdString();
    }

    // Started through the link with the scratch home, the program keeps its data in the
    // documents folder and its settings in the configuration folder, nothing beside itself.
    // No test reaches the internet: an empty "UpdateURL" turns the automatic update check off.
    ASSERT_TRUE(WriteText(home + "/.config/Zentavo/settings.xml",
                          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NODE>\n  <UpdateURL></UpdateURL>\n</NODE>\n"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(prefix + "/bin/zentavo", {});
    ASSERT_TRUE(program.waitForStarted(30000));
    QDeadlineTimer ready(120000);
    while (!CatchesSigterm(program.processId()) && program.state() == QProcess::Running && !ready.hasExpired())
        QThread::msleep(50);
    ASSERT_TRUE(CatchesSigterm(program.processId())) << program.readAll().toStdString();
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(120000));
    const std::string output = program.readAll().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(program.exitCode(), 0) << output;
    EXPECT_TRUE(QFileInfo(home + "/Papers/Zentavo/ZentavoData.xml").isFile()) << output;
    EXPECT_TRUE(QFileInfo(home + "/.config/Zentavo").isDir());
    EXPECT_FALSE(QFileInfo::exists(programFolder + "/Data"));
    EXPECT_FALSE(QFileInfo::exists(prefix + "/bin/Data"));
}

// The portable copy's data goes along to an installed copy that has none yet, and only then.
TEST(Install, PortableDataTakenAlong)
{
    struct Case
    {
        const char* what;
        bool portableData;      // the portable folder holds a data file
        bool installedData;     // the installed data folder holds one already
        bool running;           // the portable copy still runs
        const char* movedTo;    // the portable settings.xml names a data folder of its own
        int exitCode;
        bool copied;
    } cases[] = {
        {"first installed start", true, false, false, nullptr, 0, true},
        {"installed copy has data", true, true, false, nullptr, 0, false},
        {"portable copy never saved", false, false, false, nullptr, 0, false},
        {"portable copy still runs", true, false, true, nullptr, 1, false},
        {"portable data elsewhere", true, false, false, "/srv/team & co", 0, false},
    };
    const QString script = QString(ZENTAVO_SOURCE_DIR) + "/scripts/migrate-portable-data.sh";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QProcessEnvironment env = ScratchHome(root.path());
        const QString home = env.value("HOME");
        const QString portable = root.filePath("build/bin/Data");
        const QString data = home + "/Papers/Zentavo";
        QByteArray settings = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NODE>\n  <BinFile>0</BinFile>\n";
        if (c.movedTo)
            settings += QByteArray("  <DataFolder>") + QByteArray(c.movedTo).replace("&", "&amp;") + "</DataFolder>\n";
        settings += "</NODE>\n";
        ASSERT_TRUE(WriteText(portable + "/settings.xml", settings));
        ASSERT_TRUE(WriteText(portable + "/ZentavoData-01.bak", "backup"));
        if (c.portableData) {
            ASSERT_TRUE(WriteText(portable + "/ZentavoData.xml", "portable hours"));
        }
        ASSERT_TRUE(WriteText(portable + "/ZentavoData.lock",
                              QByteArray::number(c.running ? qint64(::getpid()) : qint64(999999999)) + "\nZentavo\nhost\n"));
        if (c.installedData) {
            ASSERT_TRUE(WriteText(data + "/ZentavoData.xml", "installed hours"));
        }

        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start("bash", {script, portable});
        ASSERT_TRUE(run.waitForFinished(120000));
        const std::string output = run.readAll().toStdString();
        EXPECT_EQ(run.exitCode(), c.exitCode) << output;

        EXPECT_EQ(QFileInfo::exists(data + "/ZentavoData.xml"), c.copied || c.installedData) << output;
        if (c.copied) {
            EXPECT_EQ(ReadText(data + "/ZentavoData.xml"), "portable hours");
            EXPECT_EQ(ReadText(data + "/ZentavoData-01.bak"), "backup");
            EXPECT_EQ(ReadText(home + "/.config/Zentavo/settings.xml"), settings);
            EXPECT_FALSE(QFileInfo::exists(data + "/settings.xml"));
            EXPECT_FALSE(QFileInfo::exists(data + "/ZentavoData.lock"));
            EXPECT_NE(output.find("copied the data"), std::string::npos) << output;
        } else {
            EXPECT_FALSE(QFileInfo::exists(data + "/ZentavoData-01.bak"));
        }
        if (c.installedData) {
            EXPECT_EQ(ReadText(data + "/ZentavoData.xml"), "installed hours");
        }
        // The installed copy uses the folder the portable one had moved its data to.
        if (c.movedTo) {
            EXPECT_EQ(ReadText(home + "/.config/Zentavo/settings.xml"), settings);
            EXPECT_NE(output.find(c.movedTo), std::string::npos) << output;
        }
        // The portable copy stays as it was.
        EXPECT_EQ(ReadText(portable + "/settings.xml"), settings);
        EXPECT_EQ(QFileInfo::exists(portable + "/ZentavoData.xml"), c.portableData);
    }
}
