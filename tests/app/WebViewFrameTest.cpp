#include "app/services/WebViewFrame.h"
#include "tests/common/RecordingBrowser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

TEST(WebViewFrame, LinkLinesOfTheNotes)
{
    struct Case {
        const char* notes;
        std::vector<std::pair<QString, QString>> links;
    };
    const Case cases[] = {
        {"Plain notes\r\n[Docs=https://docs.example.com]\r\n[Tracker=https://t.example.com/a=b|ann:pw]\r\n",
         {{"Docs", "https://docs.example.com"}, {"Tracker", "https://t.example.com/a=b|ann:pw"}}},
        // No closing bracket is fine; no "=" or no leading "[" is no link.
        {"[Wiki=https://w.example.com\n[just text]\n x [A=b]\n", {{"Wiki", "https://w.example.com"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notes);
        std::vector<std::pair<QString, QString>> got;
        for (const TWebLink& l : ParseWebLinks(c.notes))
            got.emplace_back(l.Caption, l.URL);
        EXPECT_EQ(got, c.links);
    }
    QString url, login;
    SplitWebLogin("https://x.example.com|ann:p|w", url, login);
    EXPECT_EQ(url, "https://x.example.com");
    EXPECT_EQ(login, "ann:p|w");
}

TEST(WebViewFrame, ButtonsRightToLeftKeptForTheSameTextAndOpenedInTheBrowser)
{
    TRecordingBrowser browser("chromium %U");
    QList<QStringList>& opened = browser.Opened;

    TWebViewFrame frame;
    frame.resize(600, 40);
    frame.Interpret("[Docs=https://docs.example.com]\n[Tracker=https://t.example.com/|ann:p#w]");
    ASSERT_EQ(frame.Buttons.size(), 2);
    QPushButton* docs = frame.Buttons[0];
    QPushButton* tracker = frame.Buttons[1];
    EXPECT_EQ(docs->geometry().right() + 1, 600 - 5);
    EXPECT_EQ(tracker->geometry().right() + 1, docs->geometry().left());
    // The hint never shows the password.
    EXPECT_EQ(tracker->toolTip(), "https://t.example.com/");

    frame.Interpret("[Docs=https://docs.example.com]\n[Tracker=https://t.example.com/|ann:p#w]");
    EXPECT_EQ(frame.Buttons[0], docs);

    tracker->click();
    docs->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QStringList{"https://ann:p%23w@t.example.com/"});
    EXPECT_EQ(opened[1], QStringList{"https://docs.example.com"});
    EXPECT_TRUE(docs->styleSheet().contains("yellow"));
    EXPECT_FALSE(tracker->styleSheet().contains("yellow"));

    bool closed = false;
    frame.OnClose = [&] { closed = !frame.isVisible(); };
    frame.show();
    frame.CloseButton()->click();
    EXPECT_TRUE(closed);

    frame.Interpret("");
    EXPECT_TRUE(frame.Buttons.isEmpty());
}

}  // namespace

#include "app/Startup.h"
#include "app/mainwindow/HourTable.h"
#include "app/mainwindow/MainForm.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "platform/Registry.h"

#include "RecordingUI.h"
#include "ScratchFolders.h"

namespace {

// The header's web-view button shows the selected project's link bar in the activity bar's place
// until "Close" or another project.
TEST(WebViewFrame, TakesTheActivityBarsPlaceForTheSelectedProject)
{
    QTemporaryDir dir;
    ZentavoStartupSettings();
    FreeZentavo();
    UseScratchFolders(dir);
    const QString savedRegistry = TRegistry::FileName();
    TRegistry::SetFileName(dir.filePath("Registry.ini"));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Velqor", true));
    reg.WriteBool("ZentavoWebView", true);
    {
        TRecordingUI ui;
        TZentavoMainForm form(dir.filePath("data"), &ui);
        ASSERT_FALSE(form.LoadFailTerminated());
        form.resize(1200, 800);
        form.show();
        TZentavo* root = GetZentavo();
        TZentavoProject* a = root->Projects()->Add();
        a->SetName("Alpha");
        a->SetDescription("Notes\r\n[Board=https://board.example.com]");
        TZentavoProject* b = root->Projects()->Add();
        b->SetName("Beta");
        form.FillProjects(a);
        THourTable* table = form.HourTable();
        ASSERT_TRUE(table->btnAdd->isVisible());

        form.btnWebViewClick();
        TWebViewFrame* view = form.WebView();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isVisible());
        EXPECT_FALSE(table->btnAdd->isVisible());
        ASSERT_EQ(view->Buttons.size(), 1);
        EXPECT_EQ(view->Buttons[0]->text(), "Board");
        EXPECT_EQ(view->fProjectName, "Alpha");

        view->CloseButton()->click();
        EXPECT_FALSE(view->isVisible());
        EXPECT_TRUE(table->btnAdd->isVisible());

        form.btnWebViewClick();
        form.FillProjects(b);
        EXPECT_FALSE(view->isVisible());
        EXPECT_TRUE(table->btnAdd->isVisible());
    }
    FreeZentavo();
    ResetFolderEnvironment();
    TRegistry::SetFileName(savedRegistry);
}

}  // namespace
