/*
 * Drives the main window's "Edit project settings" button and checks the drop-down menu it opens
 * for the selected project, then that the menu's category and icon actions reach the model. The
 * fixture gives each test fresh scratch folders and a freed model, and installs PictureDialogs as
 * the grid dialogs so the picture choice is answered without a user. TearDown restores the earlier
 * dialogs before freeing the model. Settle pumps events so the menu's close and any deferred work
 * finish before the checks run.
 */
#include "app/mainwindow/HourTable.h"
#include "app/mainwindow/MainForm.h"
#include "app/mainwindow/ProjectListBox.h"
#include "app/projects/ProjectMenu.h"
#include "app/Startup.h"
#include "controls/DropDownFrameUnit.h"
#include "grid/GridDialogs.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"

#include "RecordingUI.h"
#include "ScratchFolders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

class PictureDialogs : public TGridDialogs
{
public:
    // Counts each call and hands back the preset answer; an empty answer reports a cancelled
    // choice.
    bool OpenFileName(QWidget*, const QString&, const QStringList&, QString& FileName) override
    {
        ++asked;
        FileName = answer;
        return !answer.isEmpty();
    }
    int asked = 0;
    QString answer;
};

class MainFormProjectMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZentavoStartupSettings();
        FreeZentavo();
        UseScratchFolders(Dir);
        // The dialogs installed before are kept so TearDown can put them back.
        previous = SetGridDialogs(&dialogs);
    }
    void TearDown() override
    {
        SetGridDialogs(previous);
        FreeZentavo();
        ResetFolderEnvironment();
    }

    QTemporaryDir Dir;
    TRecordingUI UI;
    PictureDialogs dialogs;
    TGridDialogs* previous = nullptr;
};

// Lets the drop-down's close and the deferred work run.
void Settle()
{
    // Several passes let work that earlier events posted run as well.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

}  // namespace

TEST_F(MainFormProjectMenuTest, EditProjectSettingsOpensTheSelectedProjectsMenu)
{
    TZentavoMainForm form(Dir.filePath("data"), &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    form.show();
    TZentavo* root = GetZentavo();
    // The loaded data may hold a single project; one is added and the list refilled so that index
    // 1 exists and is listed.
    if (root->Projects()->Count() < 2) {
        root->Projects()->Add()->SetName("Second");
        form.FillProjects(nullptr);
    }
    TZentavoProject* second = root->Projects()->GetProject(1);
    form.ProjectList()->SetSelected(second);
    QPushButton* button = form.ProjectSettingsButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Edit project settings");
    ASSERT_TRUE(button->isEnabled());

    button->click();
    QPointer<TProjectMenuFrame> menu = form.ProjectMenu();
    ASSERT_NE(menu, nullptr);
    // The menu is bound to the project that was selected, not to the first one.
    EXPECT_EQ(menu->fProject, second);
    EXPECT_NE(TDropDownFrame::HostOf(menu), nullptr);
    EXPECT_TRUE(menu->pnCloudOptions->isHidden());  // a local project
    // A second click while it is open opens nothing.
    EXPECT_EQ(form.ProjectSettings(second), nullptr);

    // Category: the list is refilled; the menu stays.
    menu->cbCategory->setEditText("Clients");
    menu->cbCategoryChange();
    EXPECT_EQ(second->Category(), "Clients");

    // "Edit icon...": the menu closes, then the picture choice runs.
    dialogs.answer = Dir.filePath("missing.png");
    menu->btnEditIconClick();
    Settle();
    // A QPointer nulls itself when the frame is deleted, so this shows the menu was destroyed, not
    // just hidden.
    EXPECT_TRUE(menu.isNull());
    // Exactly one picture question was asked, after the menu had gone.
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(second->ImageName(), Dir.filePath("missing.png"));
    EXPECT_EQ(second->ImageHash(), "new");
    EXPECT_EQ(form.ProjectMenu(), nullptr);
}

TEST_F(MainFormProjectMenuTest, NoProjectNoMenu)
{
    TZentavoMainForm form(Dir.filePath("data"), &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    form.show();
    EXPECT_EQ(form.ProjectSettings(nullptr), nullptr);
    // A project the list does not hold (removed meanwhile) opens nothing either.
    TZentavoProject gone(GetZentavo());
    EXPECT_EQ(form.ProjectSettings(&gone), nullptr);
    EXPECT_EQ(form.ProjectMenu(), nullptr);
}
