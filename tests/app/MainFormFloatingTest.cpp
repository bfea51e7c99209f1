/*
 * Tests the floating window the main window owns, with the clock replaced by the fixture's clock
 * field so time moves only when a test adds to it. Each test builds the form over a scratch copy
 * of the sample data. Saved reloads the data file to check what a save wrote, TrayAction finds
 * tray menu entries by caption, and Click sends a left press and release. Commands coming from the
 * floating window and its questions are checked on the form, the model and the saved file.
 */
#include "app/mainwindow/MainForm.h"

#include "app/Startup.h"
#include "app/floating/FloatingWindow.h"
#include "ScratchFolders.h"
#include "controls/paint/DPIScaling.h"
#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "platform/core/DateTime.h"
#include "storage/TreeFiler.h"

#include "RecordingUI.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

namespace {

// The main window with its floating window, on a fake clock.
class MainFormFloatingTest : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    QString Data;
    TRecordingUI UI;
    // The fake now, returned through SetNowFunction; tests move it in fractions of a day.
    TDateTime clock = EncodeDateTime(2024, 11, 15, 9, 0, 0, 0);
    std::unique_ptr<TZentavoMainForm> form;
    TDesktopAlertFloatingWindow* fw = nullptr;

    void SetUp() override
    {
        ZentavoStartupSettings();
        FreeZentavo();
        SetNowFunction([this] { return clock; });
        Data = UseScratchFolders(Dir);
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZENTAVO_TEST_DATA) + "/app/ZentavoData.xml", DataFile()));
        QFile::setPermissions(DataFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        form = std::make_unique<TZentavoMainForm>(Data, &UI);
        ASSERT_FALSE(form->LoadFailTerminated());
        fw = form->FloatingWindow();
        ASSERT_NE(fw, nullptr);
    }
    void TearDown() override
    {
        form.reset();
        // Objects whose deletion the form deferred are destroyed here, before the model is freed
        // and the clock hook removed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FreeZentavo();
        SetNowFunction(nullptr);
        ResetFolderEnvironment();
    }
    QString DataFile() const { return QDir(Data).filePath("ZentavoData.xml"); }
    std::unique_ptr<TTreeFilerNode> Saved() const
    {
        auto root = TTreeFilerNode::Create();
        EXPECT_TRUE(root->LoadFromXML(DataFile()));
        return root;
    }
    QAction* TrayAction(const QString& Caption) const
    {
        // Returns nullptr when no tray menu action has that caption.
        for (QAction* a : form->TrayMenu()->actions())
            if (a->text() == Caption)
                return a;
        return nullptr;
    }
    static void Click(QWidget* w)
    {
        // A left press and release at (3,3) inside w, delivered directly rather than through the
        // event queue.
        const QPoint at(3, 3);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
};

}  // namespace

TEST_F(MainFormFloatingTest, BalloonAndIconShowTheWindowWhichStaysWithoutANotificationArea)
{
    EXPECT_FALSE(fw->Showing());
    // A reminder balloon (tag 0) clicked shows the floating window.
    form->BalloonHint("Running", "Zentavo", 1, 5000, 0);
    emit form->TrayIcon()->messageClicked();
    EXPECT_TRUE(fw->Showing());
    // The floating window uses the tray menu as its popup menu.
    EXPECT_EQ(fw->Form()->PopupMenu(), form->TrayMenu());
    // Offscreen there is no notification area: nothing could bring a hidden window back, so
    // neither the icon nor the minimise button hides it.
    ASSERT_FALSE(form->TrayAvailable());
    form->TrayIconClick();
    EXPECT_TRUE(fw->Showing());
    EXPECT_FALSE(fw->Form()->tbMinimize->isVisibleTo(fw->Form()));
    // Close hides it, and the icon shows it again.
    fw->Close(true);
    EXPECT_FALSE(fw->Showing());
    form->TrayIconClick();
    EXPECT_TRUE(fw->Showing());
}

TEST_F(MainFormFloatingTest, PopupVisibleAndLayoutAreSavedFromTheWindow)
{
    form->ShowFloatingWindow();
    ASSERT_TRUE(fw->Showing());
    // Compact layout narrows the window to 190 pixels scaled for DPI and moves the check mark in
    // the tray menu.
    TrayAction("Compact layout")->trigger();
    EXPECT_EQ(fw->Layout(), ptlCompact);
    EXPECT_EQ(fw->Form()->width(), ScaleDPI(190));
    EXPECT_TRUE(TrayAction("Compact layout")->isChecked());
    EXPECT_FALSE(TrayAction("Default layout")->isChecked());
    ASSERT_TRUE(form->Save(pmsMessageOnError));
    auto saved = Saved();
    EXPECT_TRUE(saved->ReadBool("PopupVisible", false));
    // The saved Layout is 1 for compact and 0 for default.
    EXPECT_EQ(saved->ReadInteger("Layout", -1), 1);

    TrayAction("Default layout")->trigger();
    fw->Close(true);
    ASSERT_TRUE(form->Save(pmsMessageOnError));
    saved = Saved();
    EXPECT_FALSE(saved->ReadBool("PopupVisible", true));
    EXPECT_EQ(saved->ReadInteger("Layout", -1), 0);
    EXPECT_EQ(fw->Layout(), ptlDefault);
}

TEST_F(MainFormFloatingTest, LongAbsenceAsksInTheWindowAndYesResumesFromTheStart)
{
    TZentavo* root = GetZentavo();
    TZentavoProject* p = root->Projects()->GetProject(0);
    // Starting the project creates a running entry, whose start is kept to compare after resuming.
    p->SetActive(true);
    TZentavoActivity* a = root->ActiveActivity();
    ASSERT_NE(a, nullptr);
    const TDateTime started = a->StartTime();
    // One hour later (1/24 day) the computer sleeps while the entry runs.
    clock += 1.0 / 24;
    root->Sleep();
    ASSERT_EQ(root->SleepActivity(), a);
    clock += 30.0 / 1440;  // away longer than the 5-minute default
    EXPECT_FALSE(fw->Showing());
    root->WakeUp();
    // The question shows the hidden window.
    ASSERT_TRUE(fw->Showing());
    ASSERT_EQ(fw->Projects()->Questions()->Count(), 1);
    TProjectQuestion* q = fw->Projects()->Questions()->GetQuestion(0);
    EXPECT_TRUE(q->HeaderText().startsWith("You were "));
    // The question waits for an answer with no countdown.
    EXPECT_FALSE(q->CountdownRunning());
    // Yes resumes the same entry from its original start and clears both the sleep entry and the
    // question.
    Click(q->YesButton());
    EXPECT_EQ(root->ActiveActivity(), a);
    EXPECT_EQ(a->StartTime(), started);
    EXPECT_EQ(root->SleepActivity(), nullptr);
    EXPECT_EQ(fw->Projects()->Questions()->Count(), 0);
}

TEST_F(MainFormFloatingTest, WindowCommandsReachTheMainWindow)
{
    TZentavo* root = GetZentavo();
    // A second project, so that its selection shows that the command reached the form.
    TZentavoProject* second = root->Projects()->Add();
    second->SetName("Second");
    form->ShowFloatingWindow();
    TJvFormDesktopAlert* window = fw->Form();
    ASSERT_TRUE(window->OnProperties);
    // OnProperties with a project shows the form on its project page with that project selected.
    // OnReport opens the report page even when the form is hidden.
    window->OnProperties(static_cast<TProjectData*>(second));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->PageType(), pptProject);
    EXPECT_EQ(form->SelectedProject(), second);
    form->hide();
    window->OnReport(static_cast<TProjectData*>(second));
    EXPECT_EQ(form->PageType(), pptReport);
    EXPECT_TRUE(form->isVisible());
    // Given the window instead of a project, OnProperties keeps the selection on second.
    window->OnProperties(window);
    EXPECT_EQ(form->PageType(), pptProject);
    EXPECT_EQ(form->SelectedProject(), second);
    // "Reset position" brings the window back to its corner.
    window->move(10, 10);
    TrayAction("Reset position")->trigger();
    EXPECT_EQ(window->geometry().bottomRight(), DesktopWorkArea().bottomRight());
    // Yes to the close question ends the program with the close-save.
    window->acCloseExecute();
    Click(fw->Projects()->Questions()->GetQuestion(0)->YesButton());
    EXPECT_TRUE(form->Terminating());
    EXPECT_TRUE(form->SavedForClose());
}
