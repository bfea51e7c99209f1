#include "app/mainwindow/HourTable.h"
#include "app/mainwindow/MainForm.h"
#include "app/mainwindow/ProjectListBox.h"
#include "app/Startup.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "platform/core/CountingTimer.h"

#include "RecordingUI.h"
#include "ScratchFolders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>

namespace {

class MainFormProjectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZentavoStartupSettings();
        FreeZentavo();
        UseScratchFolders(Dir);
    }
    void TearDown() override
    {
        FreeZentavo();
        ResetFolderEnvironment();
    }

    QTemporaryDir Dir;
    TRecordingUI UI;
};

void Click(QWidget* Target, const QPoint& Pos)
{
    QMouseEvent press(QEvent::MouseButtonPress, Pos, Target->mapToGlobal(Pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(Target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, Pos, Target->mapToGlobal(Pos), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(Target, &release);
}

}  // namespace

TEST_F(MainFormProjectsTest, ListSelectsStartsAndRefillsAfterChanges)
{
    TZentavoMainForm form(Dir.filePath("data"), &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    form.show();
    TZentavo* root = GetZentavo();
    TZentavoListBox* list = form.ProjectList();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(root->Projects()->Count(), 1);
    TZentavoProject* first = root->Projects()->GetProject(0);
    EXPECT_EQ(list->Selected(), first);
    EXPECT_EQ(form.HourTable()->SelectedProject(), first);

    // A new project appears one second (the fourth 250 ms tick) after the model's change.
    TZentavoProject* added = root->Projects()->Add();
    added->SetName("Zz added");
    root->DoChange();
    TCountingTimer* timer = form.UpdateProjectsTimer();
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 250);
    for (int i = 0; i < 3; ++i)
        timer->Tick();
    EXPECT_EQ(list->VisibleCount(), root->Projects()->Count() - 1);
    timer->Tick();
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(list->VisibleCount(), root->Projects()->Count());

    // Selecting it shows it in the hour table; its play area starts it through the model.
    int row = -1;
    for (int i = 0; i < list->Count(); ++i)
        if (list->Item(i).Project == added)
            row = i;
    ASSERT_GE(row, 0);
    list->SetTopIndex(row);
    const int y = list->ItemRect(row).center().y();
    Click(list->viewport(), QPoint(120, y));
    EXPECT_EQ(form.SelectedProject(), added);
    EXPECT_EQ(form.HourTable()->SelectedProject(), added);
    Click(list->viewport(), QPoint(30, y));
    EXPECT_EQ(root->ActiveProject(), added);
    Click(list->viewport(), QPoint(30, y));
    EXPECT_EQ(root->ActiveProject(), nullptr);

    // The search box: Enter refills at once with the search language.
    form.FindProjectsEdit()->setText("\"zz");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form.FindProjectsEdit(), &enter);
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(list->VisibleCount(), 1);
    EXPECT_EQ(list->Selected(), added);
}
