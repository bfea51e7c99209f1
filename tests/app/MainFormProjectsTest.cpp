/*
 * Exercises the main window's project side: the project list and its deferred refill, the project
 * panel, the context menu, the tray's add action, the filter panel, and how the screens react when
 * the model is read again from a filer. Each test builds a TZentavoMainForm on scratch folders and
 * reaches into it through its accessors. The refill timer is a TCountingTimer, so tests step it
 * with Tick instead of waiting. Click sends a synthetic press and release straight to a widget,
 * which is how rows and menu items are hit at chosen points.
 */
#include "app/mainwindow/HourTable.h"
#include "app/mainwindow/MainForm.h"
#include "app/mainwindow/ProjectListBox.h"
#include "app/Startup.h"
#include "app/projects/ProjectPage.h"
#include "tests/grid/FakeGridDialogs.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "model/Activities.h"
#include "platform/core/DateTime.h"
#include "storage/TreeFiler.h"
#include "platform/core/CountingTimer.h"

#include "RecordingUI.h"
#include "ScratchFolders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>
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

// Press then release at Pos in the widget's own coordinates, with the global point mapped from it;
// sendEvent delivers synchronously, so the effects are visible on return.
void Click(QWidget* Target, const QPoint& Pos)
{
    QMouseEvent press(QEvent::MouseButtonPress, Pos, Target->mapToGlobal(Pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(Target, &press);
    // The release reports no buttons held, since the left button is up by then.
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
    // The loaded data holds at least one project, and the first one is the starting selection in
    // both the list and the hour table.
    ASSERT_GE(root->Projects()->Count(), 1);
    TZentavoProject* first = root->Projects()->GetProject(0);
    EXPECT_EQ(list->Selected(), first);
    EXPECT_EQ(form.HourTable()->SelectedProject(), first);

    // A new project appears one second (the fourth 250 ms tick) after the model's change.
    TZentavoProject* added = root->Projects()->Add();
    added->SetName("Zz added");
    // The model's change only starts the timer; the list keeps its old rows until the fourth tick.
    root->DoChange();
    TCountingTimer* timer = form.UpdateProjectsTimer();
    EXPECT_TRUE(timer->Enabled());
    EXPECT_EQ(timer->Interval(), 250);
    // Three ticks are 750 ms, one short of the refill.
    for (int i = 0; i < 3; ++i)
        timer->Tick();
    EXPECT_EQ(list->VisibleCount(), root->Projects()->Count() - 1);
    timer->Tick();
    // The timer stops itself once the refill has run.
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(list->VisibleCount(), root->Projects()->Count());

    // Selecting it shows it in the hour table; its play area starts it through the model.
    int row = -1;
    // Scans every row; the project added under a unique name has one row.
    for (int i = 0; i < list->Count(); ++i)
        if (list->Item(i).Project == added)
            row = i;
    ASSERT_GE(row, 0);
    // Scrolling the row to the top puts it in view, so ItemRect gives a point that lands on it.
    list->SetTopIndex(row);
    const int y = list->ItemRect(row).center().y();
    // At x 120 the click falls on the row's text and selects it; at x 30 it falls on the play
    // area, where a first click starts the project and a second stops it.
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
    // Enter filters at once, so no deferred refill is left pending.
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(list->VisibleCount(), 1);
    EXPECT_EQ(list->Selected(), added);
}

TEST_F(MainFormProjectsTest, ProjectPanelRenamesOnEnterAndDropsEditsOnLeaving)
{
    TZentavoMainForm form(Dir.filePath("data"), &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    form.show();
    TProjectPage* page = form.ProjectPage();
    ASSERT_NE(page, nullptr);
    TZentavoProject* p = form.SelectedProject();
    ASSERT_NE(p, nullptr);
    TProjectNameEdit* name = page->Panel->Edit1;
    EXPECT_EQ(name->text(), p->Name());

    name->setText("Renamed here");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(name, &enter);
    // An accepted key event is not passed on to the parent widgets.
    EXPECT_TRUE(enter.isAccepted()) << "Enter is swallowed";
    EXPECT_EQ(p->Name(), "Renamed here");
    EXPECT_EQ(form.SelectedProject(), p);

    name->setText("Not kept");
    // Losing focus without Enter throws the typed text away and puts the stored name back in the
    // field.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(name, &out);
    EXPECT_EQ(p->Name(), "Renamed here");
    EXPECT_EQ(name->text(), "Renamed here");
}

TEST_F(MainFormProjectsTest, ContextMenuFollowsTheProject)
{
    TZentavoMainForm form(Dir.filePath("data"), &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    form.show();
    TProjectPage* page = form.ProjectPage();
    TZentavoListBox* list = form.ProjectList();
    TZentavoProject* p = form.SelectedProject();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(list->OnPopup);
    // Calls the handler the list fires for a context request, with the project and a position.
    list->OnPopup(list, p, 5, 5);
    EXPECT_EQ(page->fPopupProject, p);
    EXPECT_TRUE(page->pmProjects->isVisible());
    QStringList captions;
    for (QAction* a : page->pmProjects->actions())
        if (!a->isSeparator())
            captions << a->text();
    // Captions are compared in order, separators skipped.
    EXPECT_EQ(captions, QStringList({"Create Report", "Make Invoice", "Move to archive", "Toggle timer in past",
                                     "Project Settings", "Change icon", "Delete project"}));
    // The menu is closed before the action runs, so each round starts from a closed menu.
    page->pmProjects->hide();

    // "Move to archive" archives; the caption turns round, and back from the archive the
    // project is selected again.
    page->actArchive->trigger();
    EXPECT_TRUE(p->Archived());
    list->OnPopup(list, p, 5, 5);
    EXPECT_EQ(page->actArchive->text(), "Move from archive");
    page->pmProjects->hide();
    // The caption was turned by reopening the popup; this trigger brings the project back and
    // selects it again.
    page->actArchive->trigger();
    EXPECT_FALSE(p->Archived());
    EXPECT_EQ(form.SelectedProject(), p);

    // The list's delete request asks first; No keeps the project.
    TFakeGridDialogs dialogs;
    // With No as the answer the confirmation declines the deletion.
    dialogs.Answer = TGridDialogs::gaNo;
    ASSERT_TRUE(list->OnProjectDelete);
    list->OnProjectDelete(list, p);
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_TRUE(dialogs.Asked[0].startsWith("Delete project"));
    // A non-negative index shows the project is still in the model.
    EXPECT_GE(GetZentavo()->Projects()->IndexOf(p), 0);
}

// "Move to archive" and "Move from archive" from a project's menu keep the user on that
// project: it stays selected and shown in the panel and the hour table, and a closed group it
// moves into opens, with its row in view.
TEST_F(MainFormProjectsTest, ArchivingFromTheMenuKeepsTheProjectSelectedAndShown)
{
    TZentavoMainForm form(Dir.filePath("data"), &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    form.show();
    TZentavo* root = GetZentavo();
    TProjectPage* page = form.ProjectPage();
    TZentavoListBox* list = form.ProjectList();
    // Delta is archived so the archive holds a project besides the one under test.
    for (const char* name : {"Alpha", "Beta", "Gamma", "Delta"})
        root->Projects()->Add()->SetName(name);
    TZentavoProject* target = root->Projects()->GetByName("Gamma");
    TZentavoProject* other = root->Projects()->GetByName("Delta");
    other->SetArchived(true);

    // Returns -1 when the project has no row, as when its group is closed.
    auto rowOf = [&](TZentavoProject* p) {
        for (int i = 0; i < list->Count(); ++i)
            if (list->Item(i).Project == p)
                return i;
        return -1;
    };
    // The menu as a mouse user opens it: a right click on the project's row, then the item.
    auto archiveItem = [&](TZentavoProject* p) {
        const int row = rowOf(p);
        // A fatal assertion inside this void lambda only returns from the lambda; the surrounding
        // case goes on.
        ASSERT_GE(row, 0);
        list->SetTopIndex(row);
        const QPoint at(120, list->ItemRect(row).center().y());
        // A right press on the row is what opens pmProjects for that row's project.
        QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &press);
        ASSERT_TRUE(page->pmProjects->isVisible());
        ASSERT_EQ(page->fPopupProject, p);
        // A click at the centre of the item's geometry runs actArchive as a user would, and the
        // menu closes.
        Click(page->pmProjects, page->pmProjects->actionGeometry(page->actArchive).center());
        EXPECT_FALSE(page->pmProjects->isVisible());
    };
    const struct
    {
        const char* what;
        bool archive;   // else back from the archive
        bool groupOpen; // the group the project moves into
    } cases[] = {{"archive, archive closed", true, false},
                 {"archive, archive open", true, true},
                 {"restore, projects closed", false, false},
                 {"restore, projects open", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts on the opposite side, so the action really moves the project.
        target->SetArchived(!c.archive);
        // The first header is the general group and the last the archive; the check below confirms
        // the destination has the expected type.
        TZentavoListBoxHeader* projects = list->Headers().Items(0);
        TZentavoListBoxHeader* archived = list->Headers().Items(list->Headers().Count() - 1);
        TZentavoListBoxHeader* from = c.archive ? projects : archived;
        TZentavoListBoxHeader* into = c.archive ? archived : projects;
        ASSERT_EQ(into->HeaderType, c.archive ? htArchived : htGeneral);
        // The source group is opened so the project has a row to right-click before the move.
        from->Open = true;
        into->Open = c.groupOpen;
        // Refills the list and selects the target, so every case starts with it selected.
        form.FillProjects(target);
        ASSERT_EQ(form.SelectedProject(), target);

        archiveItem(target);
        EXPECT_EQ(target->Archived(), c.archive);
        // The move opens a destination group that was closed, which is what puts the row in view.
        EXPECT_TRUE(into->Open);
        EXPECT_EQ(list->Selected(), target);
        const int row = rowOf(target);
        ASSERT_GE(row, 0);
        EXPECT_FALSE(list->ItemRect(row).isEmpty()) << "the row is in view";
        EXPECT_EQ(form.HourTable()->SelectedProject(), target);
        EXPECT_EQ(page->Panel->Edit1->text(), "Gamma");
        // The refill the model's change asks for keeps it.
        for (int i = 0; i < 4; ++i)
            form.UpdateProjectsTimer()->Tick();
        EXPECT_EQ(list->Selected(), target);
    }
    // Closing a group by hand still hides the selected project in it.
    list->Headers().Items(0)->Open = false;
    form.FillProjects(nullptr);
    EXPECT_LT(rowOf(target), 0);
}

TEST_F(MainFormProjectsTest, TrayAddProjectAndFilterPanel)
{
    TZentavoMainForm form(Dir.filePath("data"), &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    form.show();
    TProjectPage* page = form.ProjectPage();
    TZentavo* root = GetZentavo();
    QAction* add = nullptr;
    for (QAction* a : form.TrayMenu()->actions())
        if (a->text() == "Add project...")
            add = a;
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isEnabled());
    bool cloudOffered = true;
    // Stands in for the new-project question: Name and ID are outputs, and returning true accepts.
    // The tray's add passes EnableCloud false.
    page->AskNewProject = [&](QString& Name, int& ID, bool EnableCloud) {
        EXPECT_TRUE(Name.isEmpty()) << "the name is an output only";
        cloudOffered = EnableCloud;
        Name = "From the tray";
        ID = 0;
        return true;
    };
    // The count before is kept to check that exactly one project is added.
    const int before = root->Projects()->Count();
    add->trigger();
    EXPECT_FALSE(cloudOffered);
    ASSERT_EQ(root->Projects()->Count(), before + 1);
    TZentavoProject* added = root->Projects()->GetByName("From the tray");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(form.SelectedProject(), added);

    // The filter panel starts collapsed; a checked option filters after the deferred refill, and
    // the header resets it.
    TProjectFilterPanel* filters = page->Filters;
    EXPECT_TRUE(filters->Collapsed());
    // The toggle shows a single glyph character for each state.
    EXPECT_EQ(filters->btnToggle->text(), QString(QChar(TProjectFilterPanel::GlyphCollapsed)));
    filters->btnToggle->click();
    EXPECT_FALSE(filters->Collapsed());
    EXPECT_EQ(filters->btnToggle->text(), QString(QChar(TProjectFilterPanel::GlyphOpen)));
    EXPECT_EQ(filters->clbOptions->count(), 8);
    filters->clbOptions->item(0)->setCheckState(Qt::Checked);  // with open hours
    TCountingTimer* timer = form.UpdateProjectsTimer();
    // Checking an option only starts the refill timer; the list filters after four ticks.
    EXPECT_TRUE(timer->Enabled());
    for (int i = 0; i < 4; ++i)
        timer->Tick();
    EXPECT_EQ(filters->lblHeader->text(), " Filters (Click to reset)");
    // Fewer visible rows than projects shows the option hides at least one.
    EXPECT_LT(form.ProjectList()->VisibleCount(), root->Projects()->Count());
    // Clicking the header unchecks the options and again defers the refill.
    filters->lblHeader->OnClick();
    EXPECT_EQ(filters->clbOptions->item(0)->checkState(), Qt::Unchecked);
    for (int i = 0; i < 4; ++i)
        timer->Tick();
    EXPECT_EQ(filters->lblHeader->text(), " Filters");
    EXPECT_EQ(form.ProjectList()->VisibleCount(), root->Projects()->Count());
}

namespace {

// Adds an activity that starts two days before now and lasts Hours; dividing by 24 turns hours
// into TDateTime days, so 2.5 hours is about 0.104 of a day.
TZentavoActivity* AddOpenEntry(TZentavoProject* Project, double Hours)
{
    TZentavoActivity* a = Project->Activities()->Add(true);
    const TDateTime start = Now() - 2;
    a->SetStartTime(start);
    a->SetEndTime(start + Hours / 24);
    return a;
}

}  // namespace

TEST_F(MainFormProjectsTest, ScreensLetGoOfAReplacedModelAndShowTheNewOne)
{
    TZentavoMainForm form(Dir.filePath("data"), &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    form.show();
    TZentavo* root = GetZentavo();
    TZentavoProject* alpha = root->Projects()->Add();
    alpha->SetName("Alpha restored");
    alpha->SetDescription("Alpha notes");
    AddOpenEntry(alpha, 2.5);
    // The backup snapshot holds Alpha with its first notes and its 2.5 hour entry.
    auto backup = TTreeFilerNode::Create();
    root->WriteToFiler(backup.get());
    // After the backup: other notes, and a project that the backup lacks, shown in the panel.
    alpha->SetDescription("Later notes");
    TZentavoProject* later = root->Projects()->Add();
    later->SetName("Made after the backup");
    form.FillProjects(later);
    TZentavoListBox* list = form.ProjectList();
    TProjectPanel* panel = form.ProjectPage()->Panel;
    // Set by hand so the test can see the read clear it.
    form.ProjectPage()->fPopupProject = later;
    ASSERT_EQ(list->Selected(), later);
    ASSERT_EQ(panel->Edit1->text(), "Made after the backup");

    // Replacing the model (a restore reads the backup): nothing on screen keeps a project.
    form.HourTable()->SetSelectedProject(nullptr);
    // Right after the read the list is empty and neither the panel nor the popup holds a project.
    root->ReadFromFiler(backup.get());
    EXPECT_EQ(panel->Project(), nullptr);
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(form.ProjectPage()->fPopupProject, nullptr);
    // One event pass lets the deferred refill show the model as read.
    QCoreApplication::processEvents();
    // Then they show the model as read: the selection falls on a project that exists.
    TZentavoProject* shown = list->Selected();
    ASSERT_NE(shown, nullptr);
    EXPECT_GE(root->Projects()->IndexOf(shown), 0);
    EXPECT_EQ(panel->Project(), shown);
    EXPECT_EQ(panel->Edit1->text(), shown->Name());
    EXPECT_EQ(form.HourTable()->SelectedProject(), shown);
    // The project made after the backup must not come back with the read.
    for (int i = 0; i < list->Count(); ++i)
        EXPECT_NE(list->Item(i).Text, "Made after the backup");

    // As the program's reload does it (restore and relocation end in it), with its own refill
    // of the list: the project shown before is shown again as the file holds it, with its time
    // under the name.
    list->SetSelected(root->Projects()->GetByName("Alpha restored"));
    ASSERT_NE(list->Selected(), nullptr);
    // An edit made before the read, dropped by it: the notes go back to the backup's text.
    list->Selected()->SetDescription("Edited before the restore");
    form.HourTable()->SetSelectedProject(nullptr);
    root->ReadFromFiler(backup.get());
    form.FillProjects(nullptr);
    QCoreApplication::processEvents();
    ASSERT_NE(list->Selected(), nullptr);
    EXPECT_EQ(list->Selected()->Name(), "Alpha restored");
    EXPECT_EQ(panel->Project(), list->Selected());
    EXPECT_EQ(panel->mmProject->toPlainText(), "Alpha notes");
    EXPECT_EQ(form.HourTable()->SelectedProject(), list->Selected());
    // The 2.5 hour entry shows as "2 hours 30 min".
    EXPECT_EQ(panel->lblTime->text(), "2 hours 30 min");
}

TEST_F(MainFormProjectsTest, TheTimeUnderTheNameIsTheTablesTotalKeptCurrent)
{
    TZentavoMainForm form(Dir.filePath("data"), &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    form.show();
    TZentavo* root = GetZentavo();
    TZentavoProject* p = root->Projects()->Add();
    p->SetName("Timed");
    // Entries of 1.25 and 2 hours total 3.25 hours, shown as "3 hours 15 min".
    AddOpenEntry(p, 1.25);
    TZentavoActivity* second = AddOpenEntry(p, 2);
    form.FillProjects(p);
    form.ProjectList()->SetSelected(p);
    QLabel* time = form.ProjectPage()->Panel->lblTime;
    THourTable* table = form.HourTable();
    // One label carries the project's time: the table's own stays hidden.
    EXPECT_FALSE(table->lblProjectTime->isVisibleTo(&form));

    struct Step
    {
        const char* What;
        std::function<void()> Run;
        const char* Expected;
    };
    // The steps build on each other: stretching the second entry to 4 hours gives 1.25 + 4 = 5.25
    // hours, adding half an hour gives 5.75 hours, and no project clears the label.
    const std::vector<Step> steps{
        {"selected (the table fills)", [] {}, "3 hours 15 min"},
        {"a totals update", [&] { second->SetEndTime(second->StartTime() + 4.0 / 24); table->UpdateTotals(); },
         "5 hours 15 min"},
        {"a refill", [&] { AddOpenEntry(p, 0.5); table->RefreshTable(true); }, "5 hours 45 min"},
        {"no project", [&] { table->SetSelectedProject(nullptr); }, ""},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.What);
        s.Run();
        EXPECT_EQ(time->text(), QString::fromLatin1(s.Expected));
    }
}
