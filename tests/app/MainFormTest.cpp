#include "app/mainwindow/MainForm.h"
#include "app/mainwindow/HourTable.h"
#include "grid/FloatGrid.h"

#include "app/Startup.h"
#include "controls/VelqorTransparentButton.h"
#include "model/Invoices.h"
#include "model/ProjectData.h"
#include "reports/invoices/ZentavoInvoicesFrameUnit.h"
#include "controls/SComboBox.h"
#include "ScratchFolders.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "storage/TreeFiler.h"

#include "RecordingUI.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QScreen>
#include <QWindow>

namespace {

class MainFormTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    QString Data;
    TRecordingUI UI;

    void SetUp() override
    {
        ZentavoStartupSettings();
        FreeZentavo();
        Data = UseScratchFolders(Dir);
    }
    void TearDown() override
    {
        FreeZentavo();
        ResetFolderEnvironment();
    }

    void CopyFixture()
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZENTAVO_TEST_DATA) + "/app/ZentavoData.xml", DataFile()));
        QFile::setPermissions(DataFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QString DataFile() const { return QDir(Data).filePath("ZentavoData.xml"); }
    std::unique_ptr<TTreeFilerNode> Saved() const
    {
        auto root = TTreeFilerNode::Create();
        EXPECT_TRUE(root->LoadFromXML(DataFile()));
        return root;
    }
};

}  // namespace

TEST_F(MainFormTest, StartupWorkFollowsOnceTheWindowIsOnScreen)
{
    CopyFixture();
    TZentavoMainForm form(Data, &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    ASSERT_TRUE(form.DataFile().LoadWorkPending());
    form.ShowAndSelect();
    form.FinishStartupOnceShown();
    EXPECT_TRUE(form.DataFile().LoadWorkPending());
    QElapsedTimer waited;
    waited.start();
    while (form.DataFile().LoadWorkPending() && waited.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(form.DataFile().LoadWorkPending());
    ASSERT_NE(form.windowHandle(), nullptr);
    EXPECT_TRUE(form.windowHandle()->isExposed());
    EXPECT_TRUE(QFile::exists(QDir(Data).filePath("ZentavoData_install_backup_0.9.0.3_" +
                                                  FormatDateTime("yyyymmdd", Now()) + ".bak")));
}

TEST_F(MainFormTest, LoadsTheFixtureAndSwitchesPages)
{
    CopyFixture();
    TZentavoMainForm form(Data, &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    EXPECT_EQ(TZentavoMainForm::MainForm(), &form);
    EXPECT_TRUE(UI.Messages.isEmpty());
    // The install backup follows once the window shows.
    const QString installBackup =
        QDir(Data).filePath("ZentavoData_install_backup_0.9.0.3_" + FormatDateTime("yyyymmdd", Now()) + ".bak");
    EXPECT_FALSE(QFile::exists(installBackup));
    form.FinishStartup();
    // It is copied aside; a save waits for it.
    form.DataFile().WaitForSave();
    EXPECT_TRUE(QFile::exists(installBackup));
    EXPECT_TRUE(form.DebugVisible());
    EXPECT_EQ(form.ProjectGrouping, 1);
    EXPECT_FALSE(form.DataFile().fIsVisible);
    EXPECT_EQ(form.PageType(), pptProject);
    ASSERT_EQ(GetZentavo()->Projects()->Count(), 1);
    EXPECT_EQ((*GetZentavo()->Projects())[0]->Name(), "Garden design");

    // The icon's menu with the loaded layout checked.
    ASSERT_NE(form.TrayMenu(), nullptr);
    QStringList items;
    for (QAction* a : form.TrayMenu()->actions())
        if (!a->isSeparator())
            items << a->text() + (a->isChecked() ? "*" : "");
    EXPECT_EQ(items, (QStringList{"Add project...", "Administer...", "Reset position", "Default layout",
                                  "Compact layout*", "Check updates", "Close Zentavo"}));
    const QString shots = qEnvironmentVariable("ZENTAVO_SCREENSHOT_DIR");
    if (!shots.isEmpty())
    {
        form.show();
        form.grab().save(shots + "/main-window.png");
        form.TrayMenu()->popup(QPoint(100, 100));
        form.TrayMenu()->grab().save(shots + "/tray-menu.png");
        form.TrayMenu()->hide();
    }

    EXPECT_FALSE(form.UsersPageExists());
    form.SetPageType(pptUsers);
    EXPECT_TRUE(form.UsersPageExists());
    EXPECT_NE(form.PageFrame(pptUsers), nullptr);

    // Leaving the invoices page after a change saves once; without a change it does not.
    form.SetPageType(pptInvoices);
    form.fInvoiceChanged = true;
    form.SetPageType(pptReport);
    EXPECT_EQ(Saved()->ReadInteger("ArchiveNr", -1), 0);
    form.SetPageType(pptProject);
    EXPECT_EQ(Saved()->ReadInteger("ArchiveNr", -1), 0);
    EXPECT_FALSE(QFile::exists(QDir(Data).filePath("ZentavoData-01.bak")));

    // An update notice shows the bar once per text.
    EXPECT_FALSE(form.UpdateBarVisible());
    form.UpdateAvailable("Version 2.0 is out.", false);
    EXPECT_TRUE(form.UpdateBarVisible());
    EXPECT_EQ(form.UpdateBarText(), "Version 2.0 is out. Install the new version?|Update Zentavo.");
    form.UpdateAvailable("Version 2.0 is out.", true);
    EXPECT_EQ(form.UpdateBarText(), "Version 2.0 is out. Install the new version?|Update Zentavo.");

    form.DebugLog("first");
    form.DebugLog("_ continued");
    ASSERT_FALSE(form.DebugLines().isEmpty());
    EXPECT_TRUE(form.DebugLines().last().endsWith(" - first continued"));
}

TEST_F(MainFormTest, ClosingWithoutANotificationAreaHidesAndTheEndSavesOnce)
{
    CopyFixture();
    TZentavoMainForm form(Data, &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    ASSERT_FALSE(form.TrayAvailable());  // offscreen has no notification area
    // The floating window brings the main window back: closing only hides it.
    ASSERT_NE(form.FloatingWindow(), nullptr);
    form.show();
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Terminating());
    EXPECT_FALSE(form.SavedForClose());
    form.EndProgram(false);
    EXPECT_TRUE(form.SavedForClose());
    EXPECT_TRUE(form.Terminating());
    auto saved = Saved();
    EXPECT_EQ(saved->ReadInteger("ArchiveNr", -1), 0);
    EXPECT_EQ(saved->ReadString("ZTAVVersion", ""), ZENTAVO_VERSION);
    // The model's tree and the introduction state come back.
    EXPECT_EQ(saved->FindNode("Projects")->FindNode("Project[0]")->ReadString("Name", ""), "Garden design");
    EXPECT_TRUE(saved->FindNode("IntroHints")->ReadBool("Enabled", false));
    EXPECT_EQ(saved->ReadString("InvoiceTemplateDLL", ""), "invoice_standard.so");
    EXPECT_FALSE(saved->ReadBool("PopupVisible", true));
    // The close-save is final.
    EXPECT_FALSE(form.Save(pmsMessageOnError));
    form.EndProgram(true);
    EXPECT_EQ(Saved()->ReadInteger("ArchiveNr", -1), 0);
}

TEST_F(MainFormTest, AFailedCloseSaveIsToldOnlyWhenTheUserCloses)
{
    TZentavoMainForm form(Data, &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    // A first run starts with the demo data.
    EXPECT_EQ(GetZentavo()->Projects()->Count(), 1);
    // The data file's name is taken by a folder: every write fails.
    QDir(Data).mkpath("ZentavoData.recovery/x");
    // Something to save: a close with nothing changed writes nothing.
    GetZentavo()->Projects()->GetProject(0)->SetName("Demo Project, renamed");
    EXPECT_FALSE(form.SaveForClose(true));
    EXPECT_TRUE(UI.Messages.isEmpty());
    // The data went where the next start offers it.
    const QString aside = QDir(TZentavoDataFile::AsideFolder(GetSettingsFolder(), Data)).filePath("ZentavoData.xml");
    EXPECT_TRUE(QFileInfo::exists(aside));
    EXPECT_FALSE(form.SaveForClose(false));
    ASSERT_EQ(UI.Messages.size(), 1);
    // The file that could not be written and why, then where the data went.
    EXPECT_TRUE(UI.Messages[0].startsWith("File did not save. Cannot write \"" + QDir(Data).filePath("ZentavoData.recovery") + "\": "))
        << UI.Messages[0].toStdString();
    EXPECT_TRUE(UI.Messages[0].endsWith("\r\n\r\nThe data was kept in \"" + aside + "\"; the next start offers it."))
        << UI.Messages[0].toStdString();
}

// A run that changed nothing since its last save writes nothing at its end, so a data folder that
// takes no save (a full medium) sets nothing aside and the next start asks nothing; a change is
// still kept aside.
TEST_F(MainFormTest, ACloseWithNothingChangedWritesNothing)
{
    CopyFixture();
    TZentavoMainForm form(Data, &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    // The file as this version writes it.
    ASSERT_TRUE(form.Save(pmsMessageOnError));
    const QDateTime written = QFileInfo(DataFile()).lastModified();
    // The data file's name is taken by a folder: every write fails.
    ASSERT_TRUE(QDir(Data).mkpath("ZentavoData.recovery/x"));
    const QString aside = QDir(TZentavoDataFile::AsideFolder(GetSettingsFolder(), Data)).filePath("ZentavoData.xml");
    EXPECT_TRUE(form.SaveForClose(false));
    EXPECT_TRUE(UI.Messages.isEmpty()) << UI.Messages.join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(aside));
    EXPECT_EQ(QFileInfo(DataFile()).lastModified(), written);

    GetZentavo()->Projects()->GetProject(0)->SetName("Garden design, renamed");
    EXPECT_FALSE(form.SaveForClose(true));
    EXPECT_TRUE(QFileInfo::exists(aside));
}

TEST_F(MainFormTest, UnreadableFileEndsCreation)
{
    QFile f(DataFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?><NODE><Projects>");
    f.close();
    TZentavoMainForm form(Data, &UI);
    EXPECT_TRUE(form.LoadFailTerminated());
    EXPECT_EQ(UI.Terminated, 1);
    ASSERT_EQ(UI.Messages.size(), 1);
    EXPECT_TRUE(UI.Messages[0].startsWith("Cannot read the configuration"));
    EXPECT_EQ(form.TrayMenu(), nullptr);  // nothing connected
    form.EndProgram(false);
    EXPECT_FALSE(QFile::exists(QDir(Data).filePath("ZentavoData.recovery")));
}

TEST_F(MainFormTest, IconFollowsTheRunningProject)
{
    TZentavoMainForm form(Data, &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    TZentavo* root = GetZentavo();
    EXPECT_EQ(form.TrayHint(), "No project is running");
    EXPECT_EQ(form.TrayColour(), root->InactiveTimerColor());

    TZentavoProject* p = root->Projects()->Add();
    p->SetName("Garden");
    p->SetColor(0x0000C0);
    p->SetActive(true);
    EXPECT_EQ(form.TrayHint(), "Running: Garden (New...)\n0 min");
    EXPECT_TRUE(form.Animating());
    EXPECT_EQ(form.TrayColour(), TColor(0x0000C0));

    p->SetActive(false);
    EXPECT_EQ(form.TrayHint(), "No project is running");
    EXPECT_FALSE(form.Animating());
    EXPECT_EQ(form.TrayColour(), root->InactiveTimerColor());
    EXPECT_EQ(form.TrayFrame(), 0);
}

TEST_F(MainFormTest, HeaderIconFontButtonsAndFontsWhereSegoeIsMissing)
{
    CopyFixture();
    TZentavoMainForm form(Data, &UI);
    ASSERT_FALSE(form.LoadFailTerminated());

    QList<ushort> glyphs;
    for (TVqTransparentButton* b : form.findChildren<TVqTransparentButton*>())
    {
        EXPECT_EQ(b->GlyphFont().family(), QStringLiteral("FontAwesome"));
        glyphs << b->GlyphFontChar().at(0).unicode();
    }
    std::sort(glyphs.begin(), glyphs.end());
    EXPECT_EQ(glyphs, (QList<ushort>{0xF013, 0xF059, 0xF0AC, 0xF0C0, 0xF0C2, 0xF188}));

    // The help button stays down when clicked, its glyph then yellow.
    TVqTransparentButton* help = form.HelpButton();
    EXPECT_EQ(help->GlyphDownColor(), TColor(0x0000FFFF));
    const bool wasDown = help->Down();
    const QPoint at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, help->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(help, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, help->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(help, &release);
    EXPECT_NE(help->Down(), wasDown);
    help->SetMouseOver(false);
    EXPECT_EQ(help->CurrentGlyphColor(), help->Down() ? TColor(0x0000FFFF) : clWhite);

    // The settings button is the settings page's button: yellow while it shows.
    form.SetPageType(pptConfig);
    EXPECT_EQ(form.SettingsButton()->GlyphFontColor(), TColor(0x0000FFFF));
    form.SetPageType(pptProject);
    EXPECT_EQ(form.SettingsButton()->GlyphFontColor(), clWhite);

    form.CloudButton()->Animate();
    EXPECT_TRUE(form.CloudButton()->Animating());
    form.CloudButton()->StopAnimate();
    EXPECT_FALSE(form.CloudButton()->Animating());

    // Showing the window swaps "Segoe UI Light" for the chosen family's light face.
    // Every page is built now: a label of the project page stands for such a caption.
    auto* caption = new QLabel(QStringLiteral("Caption"), form.PageFrame(pptProject));
    caption->setFont(QFont(QStringLiteral("Segoe UI Light")));
    form.show();
    const TZtavFontType type = GetZentavo()->FontType();
    if (type == ftSegoe)
        EXPECT_EQ(caption->font().family(), QStringLiteral("Segoe UI Light"));
    else
        EXPECT_EQ(caption->font().family(), QString::fromLatin1(LightFontNames[type]));
    form.hide();
}

// A grid font stored in the data file is the hour table's from the start on.
TEST_F(MainFormTest, StoredGridFontIsTheHourTablesAfterAStart)
{
    CopyFixture();
    const struct
    {
        int size;
        const char* name;
    } cases[] = {{16, "Arial"}, {10, "Segoe UI"}};
    for (const auto& c : cases) {
        auto form = std::make_unique<TZentavoMainForm>(Data, &UI);
        ASSERT_FALSE(form->LoadFailTerminated());
        GetZentavo()->SetGridFontSize(c.size);
        GetZentavo()->SetGridFontName(c.name);
        ASSERT_TRUE(form->Save(psmSilent));
        form.reset();
        FreeZentavo();
        form = std::make_unique<TZentavoMainForm>(Data, &UI);
        ASSERT_FALSE(form->LoadFailTerminated());
        const QFont font = form->HourTable()->pgHourTable->font();
        EXPECT_EQ(font.family(), c.name) << c.size;
        EXPECT_EQ(font.pointSize(), c.size) << c.name;
        form.reset();
        FreeZentavo();
    }
}

// A column widened with the mouse reaches the data file with the save that follows a change,
// and comes back at the next start.
TEST_F(MainFormTest, ColumnWidthsSetWithTheMouseComeBackAtTheNextStart)
{
    CopyFixture();
    int task = -1;
    int width = 0;
    {
        TZentavoMainForm form(Data, &UI);
        ASSERT_FALSE(form.LoadFailTerminated());
        form.DataFile().ChangeSaveDelayMs = 10;
        form.ShowAndSelect();
        TFloatGrid* g = form.HourTable()->pgHourTable;
        task = g->GetValueIndex("Task");
        const QRect header = g->CellRect(task, 0);
        ASSERT_FALSE(header.isEmpty());
        width = g->ColWidths(task) + 50;
        const QPoint border(header.right() + 1, header.center().y());
        for (const auto& [type, at] : {std::pair{QEvent::MouseButtonPress, border},
                                       std::pair{QEvent::MouseMove, border + QPoint(50, 0)},
                                       std::pair{QEvent::MouseButtonRelease, border + QPoint(50, 0)}}) {
            QMouseEvent e(type, QPointF(at), g->viewport()->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(g->viewport(), &e);
        }
        ASSERT_EQ(g->ColWidths(task), width);
        EXPECT_TRUE(form.DataFile().ChangePending());
        QElapsedTimer waited;
        waited.start();
        while ((form.DataFile().ChangePending() || form.DataFile().Saving()) && waited.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        form.DataFile().WaitForSave();
        const auto saved = Saved();
        const TTreeFilerNode* widths = saved->FindNode("ColumnWidths");
        ASSERT_NE(widths, nullptr);
        EXPECT_EQ(widths->ReadInteger("Task", 0), width);
        form.hide();
    }
    FreeZentavo();
    TZentavoMainForm again(Data, &UI);
    ASSERT_FALSE(again.LoadFailTerminated());
    EXPECT_EQ(again.HourTable()->pgHourTable->ColWidths(task), width);
}

// The window's frame is put on a screen: a first start centres it on the primary screen (as
// far as it fits), a stored frame is kept while it lies on a screen and saved as it was read,
// and one whose title bar lies above the screen, or whose monitor is gone, comes onto it.
TEST_F(MainFormTest, TheWindowFrameIsOnAScreenAtEveryStart)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        TZentavoMainForm first(Data, &UI);
        ASSERT_FALSE(first.LoadFailTerminated());
        const QRect frame(first.pos(), first.frameGeometry().size());
        EXPECT_TRUE(screen.contains(frame.topLeft()));
        const QSize room = screen.size() - frame.size();
        const QPoint expected(screen.left() + std::max(0, room.width()) / 2, screen.top() + std::max(0, room.height()) / 2);
        EXPECT_LE((frame.topLeft() - expected).manhattanLength(), 2);
        ASSERT_TRUE(first.Save(psmSilent));
    }
    FreeZentavo();
    // Stored sizes are below the window's minimum, so that the frames fit the test screen.
    const QSize stored(600, 400);
    const struct
    {
        const char* what;
        int left, top;
        QPoint expected;
    } cases[] = {
        {"on the screen", screen.left() + 40, screen.top() + 30, {screen.left() + 40, screen.top() + 30}},
        {"title bar above the screen", screen.left() + 40, screen.top() - 12, {screen.left() + 40, screen.top()}},
        {"monitor gone", screen.right() + 500, screen.top() + 30, {screen.right() + 1 - stored.width(), screen.top() + 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = TTreeFilerNode::Create();
        ASSERT_TRUE(file->LoadFromXML(DataFile()));
        file->WriteInteger("Left", c.left);
        file->WriteInteger("Top", c.top);
        file->WriteInteger("Width", stored.width());
        file->WriteInteger("Height", stored.height());
        ASSERT_TRUE(file->SaveToXML(DataFile(), false));
        {
            TZentavoMainForm form(Data, &UI);
            ASSERT_FALSE(form.LoadFailTerminated());
            EXPECT_EQ(form.pos(), c.expected);
            EXPECT_EQ(form.size(), stored.expandedTo(form.minimumSize()));
            ASSERT_TRUE(form.Save(psmSilent));
            EXPECT_EQ(Saved()->ReadInteger("Left", 0), c.expected.x());
            EXPECT_EQ(Saved()->ReadInteger("Top", 0), c.expected.y());
        }
        FreeZentavo();
    }
}

TEST_F(MainFormTest, InvoicesPageChangesAreSavedWhenLeavingIt)
{
    CopyFixture();
    TZentavoMainForm form(Data, &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    TZentavoInvoiceList* invoices = GetZentavo()->Invoices();
    TZentavoInvoice* inv = invoices->AddNew(QStringLiteral("T-1"));
    invoices->SetFilterSettings(QString());
    form.SetPageType(pptInvoices);
    auto* page = form.findChild<TZTAVInvoicesFrame*>();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->Active(), inv);
    // Submitting is a status change made under the page's own update guard.
    page->cbStatus->setCurrentIndex(isSubmitted);
    emit page->cbStatus->activated(isSubmitted);
    ASSERT_EQ(inv->Status(), isSubmitted);
    form.SetPageType(pptProject);
    auto saved = Saved();
    const TTreeFilerNode* node = saved->FindNode("Invoices");
    ASSERT_NE(node, nullptr);
    node = node->FindNode("Invoice[0]");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->ReadString("Number", ""), "T-1");
    EXPECT_EQ(node->ReadInteger("Status", -1), int(isSubmitted));
}
