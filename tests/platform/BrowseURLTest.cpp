#include "platform/BrowseURL.h"
#include "platform/ShellOpen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace {

void WriteFile(const QString& Name, const QByteArray& Text)
{
    QDir().mkpath(QFileInfo(Name).absolutePath());
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Text);
}

// A private XDG world: its own config and data folders, a launcher and a shell opener that record.
class BrowseURLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"})
            fSaved << qMakePair(QByteArray(name), qgetenv(name));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(fDir.filePath("config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(fDir.filePath("etc")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(fDir.filePath("data")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(fDir.filePath("share")));
        qunsetenv("XDG_CURRENT_DESKTOP");
        SetProgramLauncher([this](const QString& Program, const QStringList& Arguments) {
            fPrograms << Program;
            fArguments << Arguments;
            return true;
        });
        SetShellOpen([this](const QString& Target) {
            fShell << Target;
            return true;
        });
    }
    void TearDown() override
    {
        SetProgramLauncher(nullptr);
        SetShellOpen(nullptr);
        for (const auto& [name, value] : fSaved)
            value.isNull() ? qunsetenv(name.constData()) : qputenv(name.constData(), value);
    }
    void InstallBrowser(const QString& Id, const QByteArray& Exec, const QString& Mime = "x-scheme-handler/https")
    {
        WriteFile(fDir.filePath("share/applications/" + Id),
                  "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + Exec + "\n");
        WriteFile(fDir.filePath("config/mimeapps.list"),
                  "[Default Applications]\n" + Mime.toUtf8() + "=missing.desktop;" + Id.toUtf8() + ";\n");
    }

    QTemporaryDir fDir;
    QList<QPair<QByteArray, QByteArray>> fSaved;
    QStringList fPrograms;
    QList<QStringList> fArguments;
    QStringList fShell;
};

TEST_F(BrowseURLTest, BrowsersGetTheirOptionsAndTheLogin)
{
    struct Case {
        const char* id;
        const char* exec;
        const char* login;
        bool newWindow;
        QStringList args;
    };
    const char* url = "https://example.com/a?b=1&c=2#x";
    const Case cases[] = {
        {"google-chrome.desktop", "/usr/bin/google-chrome-stable %U", "", false, {url}},
        {"google-chrome.desktop", "/usr/bin/google-chrome-stable %U", "ann:p#ss!", true,
         {"--new-window", "https://ann:p%23ss%21@example.com/a?b=1&c=2#x"}},
        {"chromium.desktop", "chromium %U", "b@x.org:a/b?:c", false, {"https://b%40x.org:a%2Fb%3F%3Ac@example.com/a?b=1&c=2#x"}},
        // A login without ":" is no login.
        {"chromium.desktop", "chromium %U", "justuser", false, {url}},
        {"firefox-esr.desktop", "/usr/lib/firefox-esr/firefox-esr %u", "ann:pass", true, {"--new-window", url}},
        {"microsoft-edge.desktop", "/usr/bin/microsoft-edge-stable %U", "ann:pass", true, {"--new-window", url}},
        {"org.mozilla.firefox.desktop", "flatpak run --branch=stable org.mozilla.firefox @@u %u @@", "", true,
         {"run", "--branch=stable", "org.mozilla.firefox", "@@u", "--new-window", url, "@@"}},
        {"other.desktop", "\"/opt/My Browser/browse\" --profile \"a \\\\\\\\b\" %u", "ann:pass", true,
         {"--profile", "a \\b", url}},
        // No field code: the address goes last.
        {"other.desktop", "netsurf", "", false, {url}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        fPrograms.clear();
        fArguments.clear();
        InstallBrowser(c.id, c.exec);
        EXPECT_TRUE(BrowseURLWithLogin(url, c.login, c.newWindow));
        ASSERT_EQ(fArguments.size(), 1);
        EXPECT_EQ(fArguments[0], c.args);
    }
    EXPECT_EQ(fPrograms.last(), "netsurf");
    InstallBrowser("other.desktop", "\"/opt/My Browser/browse\" %u");
    EXPECT_EQ(GetDefaultBrowser(), "/opt/My Browser/browse");
    EXPECT_TRUE(fShell.isEmpty());
}

TEST_F(BrowseURLTest, OnlyWebAddressesAndFilesReachTheBrowser)
{
    InstallBrowser("firefox.desktop", "firefox %u", "text/html");
    EXPECT_TRUE(BrowseURL("/tmp/report 1.html", false));
    EXPECT_TRUE(BrowseURL("file:///tmp/x.html", false));
    ASSERT_EQ(fArguments.size(), 2);
    EXPECT_EQ(fArguments[0], QStringList{"file:///tmp/report%201.html"});
    EXPECT_EQ(fArguments[1], QStringList{"file:///tmp/x.html"});

    // An exported file handed over in double quotes opens without them.
    const struct {
        const char* given;
        const char* opened;
    } quoted[] = {
        {"\"/tmp/export.html\"", "file:///tmp/export.html"},
        {" \"/tmp/my reports/export.html\" ", "file:///tmp/my%20reports/export.html"},
        {"\"file:///tmp/x.html\"", "file:///tmp/x.html"},
    };
    for (const auto& c : quoted) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(BrowsableAddress(c.given), c.opened);
    }
    EXPECT_TRUE(BrowseURL("\"/tmp/export.html\"", false));
    EXPECT_EQ(fArguments.takeLast(), QStringList{"file:///tmp/export.html"});

    for (const char* refused : {"\"\"", "\"", "\"-x.html\"", "\"https://example.com/\"", "\"relative.html\"",
                                "\"/tmp/a.html", "", "  ", "-new-instance", "--remote-debugging-port=1", "javascript:alert(1)",
                                "ftp://example.com/", "data:text/html,x", "https://", "relative/file.html"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(BrowseURL(refused, true));
        EXPECT_FALSE(OpenWithHtmlHandler(refused));
    }
    EXPECT_EQ(fArguments.size(), 2);

    // Mail goes to the shell, whatever the browser.
    EXPECT_TRUE(BrowseURLWithLogin("MAILTO:ann@example.com", "a:b", true));
    EXPECT_EQ(fShell, QStringList{"MAILTO:ann@example.com"});
    EXPECT_EQ(fArguments.size(), 2);

    EXPECT_TRUE(OpenWithHtmlHandler("https://www.zentavo.com/bugreport/?detail-report=a%26b"));
    EXPECT_EQ(fArguments.last(), QStringList{"https://www.zentavo.com/bugreport/?detail-report=a%26b"});
}

TEST_F(BrowseURLTest, WithoutAHandlerTheShellOpens)
{
    EXPECT_EQ(GetDefaultBrowser(), "");
    EXPECT_TRUE(BrowseURL("https://example.com/", true));
    EXPECT_EQ(fShell, QStringList{"https://example.com/"});
    EXPECT_FALSE(OpenWithHtmlHandler("https://example.com/"));
    EXPECT_TRUE(fPrograms.isEmpty());
    // A listed handler whose desktop file is broken is passed over.
    InstallBrowser("broken.desktop", "\"unbalanced %u");
    EXPECT_EQ(GetDefaultBrowser(), "");
}

TEST_F(BrowseURLTest, AssociationsAreReadInTheDesktopsOrder)
{
    WriteFile(fDir.filePath("share/applications/a.desktop"), "[Desktop Entry]\nExec=aaa %u\n");
    WriteFile(fDir.filePath("share/applications/b.desktop"), "[Desktop Entry]\nExec=bbb %u\n");
    WriteFile(fDir.filePath("share/applications/vendor/c.desktop"), "[Desktop Entry]\nExec=ccc %u\n");
    // The cache is the last resort.
    WriteFile(fDir.filePath("share/applications/mimeinfo.cache"), "[MIME Cache]\ntext/html=b.desktop;\n");
    EXPECT_EQ(GetDefaultBrowser(), "bbb");
    // The system list is read after the user's; a nested desktop file is found by its ID.
    WriteFile(fDir.filePath("etc/mimeapps.list"), "[Default Applications]\nx-scheme-handler/https=a.desktop\n");
    EXPECT_EQ(GetDefaultBrowser(), "aaa");
    WriteFile(fDir.filePath("config/mimeapps.list"),
              "# mine\n[Added Associations]\nx-scheme-handler/https=b.desktop;\n"
              "[Default Applications]\nx-scheme-handler/https = vendor-c.desktop\n");
    EXPECT_EQ(GetDefaultBrowser(), "ccc");
    qputenv("XDG_CURRENT_DESKTOP", "X-Cinnamon:GNOME");
    WriteFile(fDir.filePath("config/gnome-mimeapps.list"), "[Default Applications]\nx-scheme-handler/https=b.desktop\n");
    EXPECT_EQ(GetDefaultBrowser(), "bbb");
}

TEST(BrowseURL, EscapeURLLogin)
{
    const std::pair<const char*, const char*> cases[] = {
        {"*#%<> []-!", "%2A%23%25%3C%3E%20%5B%5D%2D%21"},
        {"user:pa:ss", "user:pa%3Ass"},
        {"a.b_c~d", "a.b_c~d"},
        {"j\xc3\xb6rg:\xe2\x82\xac", "j%C3%B6rg:%E2%82%AC"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(EscapeURLLogin(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(BrowseURL, DesktopExecLines)
{
    struct Case {
        QByteArray file;
        bool ok;
        QStringList argv;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nExec=firefox %u\n", true, {"firefox", "%u"}},
        {"[Desktop Action new]\nExec=wrong\n[Desktop Entry]\nExec[de]=x\nExec=  a\\sb  \"c d\" \n", true, {"a", "b", "c d"}},
        {"[Desktop Entry]\nExec=\"x\\\\\\\\\\\"y\" \"\" z\n", true, {"x\\\"y", "", "z"}},
        {"[Desktop Entry]\nExec=\"open\n", false, {}},
        {"[Desktop Entry]\nName=none\n", false, {}},
        {"Exec=outside\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.constData());
        QStringList argv;
        EXPECT_EQ(SplitDesktopExec(ReadDesktopExec(c.file), argv), c.ok);
        if (c.ok) {
            EXPECT_EQ(argv, c.argv);
        }
    }
    QStringList argv;
    EXPECT_FALSE(SplitDesktopExec(QString(100000, QLatin1Char('a')), argv));
    EXPECT_FALSE(SplitDesktopExec(QString("a ").repeated(2000), argv));

    EXPECT_EQ(ExpandDesktopArguments({"--name=%c", "%i", "-x%%y", "%F"}, "file:///t/a%20b.html"),
              (QStringList{"--name=", "-x%y", "/t/a b.html"}));
}

// One real start: the desktop's handler is a small recorder that must get the address whole.
TEST_F(BrowseURLTest, RealLaunchPassesTheAddressAsOneArgument)
{
    SetProgramLauncher(nullptr);
    const QString recorder = fDir.filePath("bin/recorder");
    const QString out = fDir.filePath("out.txt");
    WriteFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"" + out.toUtf8() + "\"\n");
    QFile::setPermissions(recorder, QFile::permissions(recorder) | QFile::ExeOwner);
    InstallBrowser("rec.desktop", "\"" + recorder.toUtf8() + "\" --flag %u");
    const QString url = "https://example.com/a b?x=1&y=$(touch /tmp/zentavo-pwned);#z";
    ASSERT_TRUE(BrowseURL(url, false));
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(out) && t.elapsed() < 120000)
        QThread::msleep(20);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "2\n--flag\n" + url + "\n");
    EXPECT_FALSE(QFile::exists("/tmp/zentavo-pwned"));
}

}  // namespace
