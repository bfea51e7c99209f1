/*
 * Tests the project dialogs: TAddUserForm for adding or editing a cloud project member,
 * TProjectTaskEditDialog for a project's own task list, and TProjectAttrEditDialog for project
 * attributes. Modal runs are replaced by scripted steps. The fixture points the registry at a file
 * in a temporary folder, rebuilds the global Zentavo with two global tasks and two projects, and
 * installs ScriptedDialogs as the grid dialogs. Each modal Execute then takes the next step, which
 * inspects and edits the widgets and returns the result code. Questions take queued answers and
 * messages are recorded for assertions. TearDown restores the previous dialogs and frees the root.
 */
#include "app/projects/AddUserForm.h"
#include "app/projects/ProjectListsDialogs.h"
#include "grid/FloatGrid.h"
#include "grid/GridDialogs.h"
#include "model/Activities.h"
#include "model/CloudSettings.h"
#include "model/Projects.h"
#include "model/Tasks.h"
#include "model/Zentavo.h"
#include "platform/Registry.h"
#include "platform/core/DateTime.h"
#include "tests/common/TaskCounts.h"

#include "../grid/GridTyping.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <functional>
#include <map>

namespace {

// Answers each modal dialog with a script step and every question from a list.
class ScriptedDialogs : public TGridDialogs
{
public:
    // Steps are used in call order, so a dialog opened inside a step, such as the project chooser,
    // takes the next queued step. With no steps left, an unexpected dialog is cancelled.
    int Execute(QDialog& Dialog) override
    {
        if (steps.isEmpty())
            return QDialog::Rejected;
        return steps.takeFirst()(Dialog);
    }
    // The text is recorded and the caller's default answer is ignored; when the answers run out
    // the reply is gaNo.
    TAnswer AskYesNo(QWidget*, const QString& Text, TAnswer) override
    {
        questions << Text;
        return answers.isEmpty() ? gaNo : answers.takeFirst();
    }
    void ShowMessage(QWidget*, const QString& Text) override { messages << Text; }
    // Warnings share the message list, so tests cannot tell them apart from plain messages.
    void ShowWarning(QWidget*, const QString& Text) override { messages << Text; }

    QList<std::function<int(QDialog&)>> steps;
    QList<TAnswer> answers;
    QStringList questions;
    QStringList messages;
};

// Picks the project named Name in the project chooser.
std::function<int(QDialog&)> Choose(const QString& Name)
{
    // The step checks the chooser's title, picks Name in its first combo box and accepts. A
    // missing name only records a failure.
    return [Name](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Select Project");
        auto* list = d.findChild<QComboBox*>();
        const int i = list->findText(Name);
        EXPECT_GE(i, 0) << Name.toStdString();
        list->setCurrentIndex(i);
        return int(QDialog::Accepted);
    };
}

class ProjectDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Remembered dialog choices, such as the member rights, go to this file, so no test sees
        // another's settings.
        TRegistry::SetFileName(dir.filePath("registry.ini"));
        // The root is freed before GetZentavo so each test builds a fresh one.
        FreeZentavo();
        root = GetZentavo();
        root->Projects()->Clear();
        root->Tasks()->Clear();
        root->Tasks()->Add("Global A")->SetPrice(10);
        root->Tasks()->Add("Global B")->SetPrice(20);
        project = root->Projects()->Add();
        project->SetName("Mine");
        other = root->Projects()->Add();
        other->SetName("Other");
        // SetGridDialogs returns the dialogs it replaced, which TearDown puts back.
        previous = SetGridDialogs(&dialogs);
    }
    void TearDown() override
    {
        SetGridDialogs(previous);
        FreeZentavo();
    }

    // Writes an address book file; its path is handed to TAddUserForm in place of the missing
    // "none.ini".
    QString AddressBook(const QByteArray& Text)
    {
        const QString file = dir.filePath("users.ini");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(Text);
        return file;
    }

    QTemporaryDir dir;
    TZentavo* root = nullptr;
    TZentavoProject* project = nullptr;
    TZentavoProject* other = nullptr;
    ScriptedDialogs dialogs;
    TGridDialogs* previous = nullptr;
};

QColor LabelColor(QLabel* Label)
{
    // The window-text colour is what the tests compare to tell red failure text from green success
    // text.
    return Label->palette().color(QPalette::WindowText);
}

}  // namespace

TEST_F(ProjectDialogsTest, MemberDialogValidatesEachAnswer)
{
    TAddUserForm form(nullptr, dir.filePath("none.ini"));
    // Each code maps to one text below: -3 owner, -2 not in the cloud, 2 already a member, -105
    // access denied, and 0 can be added.
    QList<int> answers{-3, -2, 2, -105, 0};
    QStringList asked;
    form.OnValidateUserEmail = [&](int ProjectID, const QString& Email) {
        EXPECT_EQ(ProjectID, 42);
        asked << Email;
        return answers.takeFirst();
    };
    form.OnListUsers = [] { return QStringList{"x@y.org", "z@y.org"}; };
    dialogs.steps << [&](QDialog&) {
        // The address book file does not exist, so the list comes from OnListUsers.
        EXPECT_EQ(form.edUserEmail->count(), 2);  // no address book: the account's users
        EXPECT_FALSE(form.Button1->isEnabled());
        EXPECT_FALSE(form.SpeedButton1->isEnabled());
        form.edUserEmail->setEditText("p@y.org");
        EXPECT_TRUE(form.SpeedButton1->isEnabled());
        const QStringList texts{"User is the project owner", "User is not available in the cloud...",
                                "User is already part of project", "Access Denied"};
        for (const QString& t : texts) {
            form.SpeedButton1Click();
            EXPECT_EQ(form.Label4->text(), t);
            EXPECT_EQ(LabelColor(form.Label4), QColor(Qt::red));
            EXPECT_FALSE(form.Button1->isEnabled());
        }
        form.SpeedButton1Click();
        EXPECT_EQ(form.Label4->text(), "User exists and can be added to the project");
        EXPECT_EQ(LabelColor(form.Label4), QColor(0, 0x80, 0));
        EXPECT_TRUE(form.Button1->isEnabled());
        // Typing again asks for a new check.
        form.edUserEmail->setEditText("p@y.or");
        EXPECT_FALSE(form.Button1->isEnabled());
        EXPECT_EQ(form.Label4->text(), "Please press validate...");
        form.edUserEmail->setEditText("p@y.org");
        answers << 0;
        form.SpeedButton1Click();
        // The invoicer box is enabled for a moderator, yet the stored settings check below finds
        // Invoicer false.
        form.rbModerator->click();
        EXPECT_TRUE(form.cbInvoicer->isEnabled());
        form.cbInvoicer->setChecked(true);
        form.cbPriceOption->setCurrentIndex(1);
        return int(QDialog::Accepted);
    };
    QString settings, email;
    int level = 0;
    // The settings string is read back through TZentavoCloudSettings; level 10 goes with the
    // moderator choice.
    ASSERT_TRUE(form.Execute("Mine", 42, settings, level, email));
    EXPECT_EQ(email, "p@y.org");
    EXPECT_EQ(level, 10);
    TZentavoCloudSettings s;
    s.SetCloudSettings(settings);
    EXPECT_FALSE(s.Invoicer());  // adding a moderator
    EXPECT_EQ(s.PriceOption(), poNone);
    EXPECT_EQ(asked.size(), 6);
}

TEST_F(ProjectDialogsTest, MemberDialogGroupKeepsAddableAddresses)
{
    // "[Team]" is a group heading followed by its two addresses; the form offers the heading as
    // its first entry.
    const QString book = AddressBook("[Team]\r\nin@x.org\r\nnew@x.org\r\n");
    TAddUserForm form(nullptr, book);
    EXPECT_EQ(form.edUserEmail->itemText(0), "[Team]");
    form.OnValidateUserEmail = [](int, const QString& Email) { return Email == "in@x.org" ? 2 : 0; };
    form.OnListUsers = [] {
        ADD_FAILURE() << "the address book is used";
        return QStringList{};
    };
    dialogs.steps << [&](QDialog&) {
        form.edUserEmail->setEditText("[Team]");
        form.SpeedButton1Click();
        EXPECT_EQ(form.Label4->text(), "1 user in group can be added to the project, 1 users skipped");
        // After validating the group, the edit holds the one addable address, and that address is
        // what Execute returns.
        EXPECT_EQ(form.edUserEmail->currentText(), "new@x.org");
        EXPECT_TRUE(form.Button1->isEnabled());
        return int(QDialog::Accepted);
    };
    QString settings, email;
    int level = 0;
    ASSERT_TRUE(form.Execute("Mine", 1, settings, level, email));
    EXPECT_EQ(email, "new@x.org");
    EXPECT_EQ(level, 3);  // read only by default
}

TEST_F(ProjectDialogsTest, MemberDialogRemembersChoicesAndIgnoresBadValues)
{
    {
        // The form's destructor stores the chosen rights and price usage in the registry; the next
        // form reads them back.
        TAddUserForm form(nullptr, dir.filePath("none.ini"));
        form.rbRestricted->setChecked(true);
        form.cbPriceUsage->setCurrentIndex(1);
    }
    {
        TAddUserForm form(nullptr, dir.filePath("none.ini"));
        EXPECT_TRUE(form.rbRestricted->isChecked());
        EXPECT_EQ(form.cbPriceUsage->currentIndex(), 1);
        // Restricted rights map to the level value 5.
        EXPECT_EQ(form.CheckedRight(), 5);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Velqor\\Zentavo", true));
    // Values out of range (rights 9, price option -1, price usage 2) fall back to read-only and
    // index 0.
    reg.WriteInteger("AddUserRights", 9);
    reg.WriteInteger("AddUserPriceOption", -1);
    reg.WriteInteger("AddUserPriceUsage", 2);
    TAddUserForm form(nullptr, dir.filePath("none.ini"));
    EXPECT_TRUE(form.rbReadOnly->isChecked());
    EXPECT_EQ(form.cbPriceOption->currentIndex(), 0);
    EXPECT_EQ(form.cbPriceUsage->currentIndex(), 0);
}

TEST_F(ProjectDialogsTest, MemberDialogEditModeKeepsModeratorInvoicer)
{
    TAddUserForm form(nullptr, dir.filePath("none.ini"));
    dialogs.steps << [&](QDialog&) {
        // In edit mode validation is hidden and the address cannot change, so OK is enabled at
        // once.
        EXPECT_TRUE(form.SpeedButton1->isHidden());
        EXPECT_FALSE(form.edUserEmail->isEnabled());
        EXPECT_EQ(form.edUserEmail->currentText(), "m@x.org");
        EXPECT_TRUE(form.Button1->isEnabled());
        EXPECT_TRUE(form.rbModerator->isChecked());
        EXPECT_TRUE(form.cbInvoicer->isChecked());
        EXPECT_EQ(form.cbPriceUsage->currentIndex(), 1);
        return int(QDialog::Accepted);
    };
    // Invoicer=1 with level 10 must survive for a moderator, unlike adding a moderator, where
    // Invoicer ends false.
    QString settings = "PriceOption=0;PriceUsage=1;Invoicer=1";
    int level = 10;
    ASSERT_TRUE(form.ExecuteEdit("Mine", 5, settings, level, "m@x.org"));
    TZentavoCloudSettings s;
    s.SetCloudSettings(settings);
    EXPECT_TRUE(s.Invoicer());
    EXPECT_EQ(level, 10);
}

TEST_F(ProjectDialogsTest, TaskDialogOwnListEdits)
{
    // The project gets its own list copied from the two global tasks.
    project->CopyProjectTasks();
    TProjectTaskEditDialog dialog;
    dialogs.answers << TGridDialogs::gaNo;
    dialogs.steps << [&](QDialog&) {
        EXPECT_TRUE(dialog.rbProjectlTaskList->isChecked());
        // OK stays disabled until something in the list changes.
        EXPECT_FALSE(dialog.btnOK->isEnabled());
        // No to the switch back keeps the own list.
        dialog.rbGlobalTaskList->click();
        EXPECT_EQ(dialogs.questions.value(0), "This will clear the project task list, continue?");
        EXPECT_TRUE(dialog.rbProjectlTaskList->isChecked());
        EXPECT_TRUE(dialog.OwnList());
        EXPECT_TRUE(dialog.btnAddTask->isEnabled());

        dialog.btnAddTaskClick();
        TFloatGrid* g = dialog.pgTasks;
        // Row 0 is the header, rows 1 and 2 hold the copied tasks, and row 3 is the new one.
        EXPECT_EQ(g->RowCount(), 4);
        g->SetValueAsString("Name", 1, "Design");
        // The value is set directly, bypassing the user-edit path, so no name check runs; saving
        // then makes the duplicate unique as "Design (1)".
        g->SetValueAsString("Name", 2, "Design");
        g->SetValueAsString("Name", 3, "Build");
        // VAT is typed as a percentage and stored as a fraction: 21 becomes 0.21.
        g->SetValueAsDouble("VAT", 1, 21);
        g->SetValueAsBool("Default", 1, true);
        g->SetValueAsBool("Default", 2, true);
        // The user sets Default in the third row.
        g->SetCol(g->GetValueIndex("Default"));
        g->SetRow(3);
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(g, &space);
        // Ticking Default in one row clears it in every other row.
        EXPECT_FALSE(g->GetValueAsBool("Default", 1));
        EXPECT_FALSE(g->GetValueAsBool("Default", 2));
        EXPECT_TRUE(g->GetValueAsBool("Default", 3));
        EXPECT_TRUE(dialog.btnOK->isEnabled());
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(dialog.Execute(project));
    TZentavoTaskList* own = project->ProjectTasks();
    ASSERT_EQ(own->Count(), 3);
    EXPECT_EQ(own->GetTask(0)->Name(), "Design");
    EXPECT_EQ(own->GetTask(1)->Name(), "Design (1)");
    EXPECT_DOUBLE_EQ(own->GetTask(0)->VAT(), 0.21);
    EXPECT_TRUE(own->GetTask(2)->IsDefault());
    EXPECT_FALSE(own->GetTask(0)->IsDefault());
    EXPECT_EQ(root->Tasks()->Count(), 2);  // the global list is untouched
}

// Entries of the project by task name.
std::map<QString, int> EntriesByTask(const TZentavoProject* Project)
{
    // Counts a project's activities per task name, so tests can see which task each entry ended
    // under.
    std::map<QString, int> counts;
    for (const TZentavoActivity* a : *Project->Activities())
        ++counts[a->TaskName()];
    return counts;
}

TEST_F(ProjectDialogsTest, TaskDialogRenamesCarryEntriesAndRefuseNamesInAnyCase)
{
    // Grid rows are 1 Unused, 2 Work, 3 Travel, 4 Call; the six entries are 3 Work, 2 Travel and 1
    // Call.
    project->ProjectTasks()->Add("Unused");
    project->ProjectTasks()->Add("Work")->SetPrice(60);
    project->ProjectTasks()->Add("Travel")->SetPrice(40);
    project->ProjectTasks()->Add("Call")->SetPrice(30);
    for (const char* task : {"Work", "Work", "Work", "Travel", "Travel", "Call"})
        project->Activities()->InsertActivity("Entry", EncodeDateTime(2026, 3, 2, 9, 0, 0, 0), 1.0 / 24)
            ->SetTaskName(task);
    // An entry of another project on the global list keeps its task.
    other->Activities()->InsertActivity("Else", EncodeDateTime(2026, 3, 2, 9, 0, 0, 0), 1.0 / 24)->SetTaskName("Work");

    TProjectTaskEditDialog dialog;
    dialogs.steps << [&](QDialog&) {
        TFloatGrid* g = dialog.pgTasks;
        // A user's edit of a name cell, as the grid reports it.
        auto rename = [&](int Row, const QString& Name) {
            g->SetValueAsString("Name", Row, Name);
            g->SetEditingCell(g->GetValueIndex("Name"), Row);
            g->DoChanged(csUser);
            return g->GetValueAsString("Name", Row);
        };
        // Judged as the global list judges: another task's name in any case is refused.
        EXPECT_EQ(rename(2, "travel"), "Work");
        EXPECT_EQ(dialogs.messages.value(0),
                  "The task \"Work\" keeps its name: \"travel\" is already the name of the task \"Travel\" (task names "
                  "are the same in any letter case).");
        EXPECT_EQ(rename(2, "Development"), "Development");
        // Two tasks swap names: each keeps its own entries.
        EXPECT_EQ(rename(3, "Phone"), "Phone");
        EXPECT_EQ(rename(4, "Trip"), "Trip");
        // Travel became Phone and then Call, and Call became Trip. The swapped names carry their
        // entries: Call ends with Travel's 2 and Trip with Call's 1.
        EXPECT_EQ(rename(3, "Call"), "Call");
        // The renamed rows keep their tasks when a row above them goes and one is added.
        g->SetSelection({0, 1, 4, 1});
        dialog.btnDeleteTaskClick();
        dialog.btnAddTaskClick();
        EXPECT_EQ(rename(4, "Extra"), "Extra");
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(dialog.Execute(project));
    TZentavoTaskList* own = project->ProjectTasks();
    ASSERT_EQ(own->Count(), 4);
    EXPECT_EQ(own->GetTask(0)->Name(), "Development");
    EXPECT_EQ(own->GetTask(3)->Name(), "Extra");
    EXPECT_DOUBLE_EQ(own->GetTask(0)->Price(), 60);
    EXPECT_EQ(EntriesByTask(project), (std::map<QString, int>{{"Development", 3}, {"Call", 2}, {"Trip", 1}}));
    // The other project uses the global list, so its Work entry is not renamed.
    EXPECT_EQ(EntriesByTask(other), (std::map<QString, int>{{"Work", 1}}));
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(ProjectDialogsTest, TaskDialogNamesAreNeverBlankAndNeverReadAlike)
{
    // The entries spelled "Travel", "travel" and "TRAVEL" count as one task of 3 in the saved
    // counts.
    project->ProjectTasks()->Add("Work")->SetPrice(60);
    project->ProjectTasks()->Add("Travel")->SetPrice(40);
    for (const char* task : {"Travel", "travel", "TRAVEL", "Work", "Work"})
        project->Activities()->InsertActivity("Entry", EncodeDateTime(2026, 3, 2, 9, 0, 0, 0), 1.0 / 24)
            ->SetTaskName(task);
    other->Activities()->InsertActivity("Else", EncodeDateTime(2026, 3, 2, 9, 0, 0, 0), 1.0 / 24)->SetTaskName("Global B");
    const std::map<QString, int> before{{"Global B", 1}, {"Travel", 3}, {"Work", 2}};
    ASSERT_EQ(SavedTaskCounts(root), before);

    TProjectTaskEditDialog dialog;
    dialogs.steps << [&](QDialog&) {
        // The dialog is shown so that clicking OK can be seen to hide it, or to keep it open.
        dialog.show();
        TFloatGrid* g = dialog.pgTasks;
        const int name = g->GetValueIndex("Name");
        const struct
        {
            int row;
            const char* typed;
            const char* shown;
            const char* told;  // the message, or empty
        } cases[] = {
            {2, "", "Travel", "The task \"Travel\" keeps its name: a task name cannot be empty or blank."},
            {2, "   ", "Travel", "The task \"Travel\" keeps its name: a task name cannot be empty or blank."},
            {2, "Work ", "Travel",
             "The task \"Travel\" keeps its name: \"Work \" is already the name of the task \"Work\" (the blanks "
             "around a task name are no part of it)."},
            {2, " Trip ", "Trip", ""},
            // A row added and not yet named: a taken name is refused, blanks leave it as it is.
            {3, "Work ", "",
             "No task was added: \"Work \" is already the name of the task \"Work\" (the blanks around a task name "
             "are no part of it)."},
            {3, "  ", "", ""},
            {3, "TRIP", "", "No task was added: \"TRIP\" is already the name of the task \"Trip\" (task names are the "
                            "same in any letter case)."},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
            // The row is added only the first time; refused or blank names leave it empty for the
            // next case.
            if (c.row == 3 && g->RowCount() == 3) {
                dialog.btnAddTask->click();
                EXPECT_EQ(g->RowCount(), 4);
            }
            dialogs.messages.clear();
            RetypeCell(g, name, c.row, c.typed);
            EXPECT_EQ(g->GetValueAsString("Name", c.row), c.shown);
            EXPECT_EQ(dialogs.messages, QString(c.told).isEmpty() ? QStringList() : QStringList{c.told});
        }
        // OK with the row still unnamed: told, and the dialog stays.
        dialogs.messages.clear();
        dialog.btnOK->click();
        // OK with an unnamed row is refused with a message, and the dialog stays open.
        EXPECT_EQ(dialogs.messages, QStringList{"Every task needs a name: row 3 has none. Give it a name, or delete the row."});
        EXPECT_TRUE(dialog.isVisible());
        RetypeCell(g, name, 3, " Lunch ");
        EXPECT_EQ(g->GetValueAsString("Name", 3), "Lunch");
        dialog.btnOK->click();
        EXPECT_FALSE(dialog.isVisible());
        // OK hid the dialog, so its result is Accepted and Execute returns true.
        return dialog.result();
    };
    ASSERT_TRUE(dialog.Execute(project));
    TZentavoTaskList* own = project->ProjectTasks();
    ASSERT_EQ(own->Count(), 3);
    EXPECT_EQ(own->GetTask(0)->Name(), "Work");
    EXPECT_EQ(own->GetTask(1)->Name(), "Trip");
    EXPECT_DOUBLE_EQ(own->GetTask(1)->Price(), 40);
    EXPECT_EQ(own->GetTask(2)->Name(), "Lunch");
    // The rename from Travel to Trip carried all three differently spelled entries.
    EXPECT_EQ(SavedTaskCounts(root), (std::map<QString, int>{{"Global B", 1}, {"Trip", 3}, {"Work", 2}}));
}

TEST_F(ProjectDialogsTest, TaskDialogCancelChangesNothing)
{
    other->CopyProjectTasks();
    // The other project's first task gets a server id and a name, so the import can be checked for
    // both.
    other->ProjectTasks()->GetTask(0)->SetdbID(99);
    other->ProjectTasks()->GetTask(0)->SetName("Imported");

    // Switch to an own list, import, cancel: the project keeps the global list.
    {
        TProjectTaskEditDialog dialog;
        dialogs.steps << [&](QDialog&) {
            EXPECT_TRUE(dialog.rbGlobalTaskList->isChecked());
            EXPECT_FALSE(dialog.pgTasks->isEnabled());
            dialog.rbProjectlTaskList->click();
            EXPECT_TRUE(dialog.btnImport->isEnabled());
            // Import opens the project chooser, which takes the next queued step.
            dialog.btnImportClick();
            EXPECT_EQ(dialog.pgTasks->GetValueAsString("Name", 1), "Imported");
            return int(QDialog::Rejected);
        };
        // The chooser runs inside the dialog's step: it takes the next entry.
        dialogs.steps << Choose("Other");
        EXPECT_FALSE(dialog.Execute(project));
    }
    // Cancel discards both the switch to an own list and the import.
    EXPECT_FALSE(project->HasProjectTasks());

    // The same with OK: copies without server ids.
    TProjectTaskEditDialog dialog;
    dialogs.steps << [&](QDialog&) {
        dialog.rbProjectlTaskList->click();
        dialog.btnImportClick();
        return int(QDialog::Accepted);
    };
    dialogs.steps << Choose("Other");
    ASSERT_TRUE(dialog.Execute(project));
    ASSERT_TRUE(project->HasProjectTasks());
    EXPECT_EQ(project->ProjectTasks()->GetTask(0)->Name(), "Imported");
    // Imported tasks lose their server id, while the source list keeps 99.
    EXPECT_EQ(project->ProjectTasks()->GetTask(0)->dbID(), 0);
    EXPECT_EQ(other->ProjectTasks()->GetTask(0)->dbID(), 99);
}

TEST_F(ProjectDialogsTest, TaskDialogYesReturnsToGlobalList)
{
    project->CopyProjectTasks();
    TProjectTaskEditDialog dialog;
    dialogs.answers << TGridDialogs::gaYes;
    dialogs.steps << [&](QDialog&) {
        dialog.rbGlobalTaskList->click();
        EXPECT_FALSE(dialog.pgTasks->isEnabled());
        EXPECT_TRUE(dialog.btnOK->isEnabled());
        // The project changes only after Execute returns Accepted.
        EXPECT_TRUE(project->HasProjectTasks());  // only OK stores it
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(dialog.Execute(project));
    EXPECT_FALSE(project->HasProjectTasks());
}

TEST_F(ProjectDialogsTest, AttributeDialogJoinsRowsAndKeepsPlainTags)
{
    {
        TProjectAttrEditDialog dialog;
        dialogs.steps << [&](QDialog&) {
            EXPECT_EQ(dialog.fgAttr->RowCount(), 2);  // one empty row
            EXPECT_FALSE(dialog.btnOK->isEnabled());
            // Rows are joined as name=value with ";" between them.
            dialog.fgAttr->SetValueAsString("Name", 1, "a");
            dialog.fgAttr->SetValueAsString("Value", 1, "1");
            dialog.btnAddClick();
            dialog.fgAttr->SetValueAsString("Name", 2, "b");
            dialog.fgAttr->SetValueAsString("Value", 2, "2");
            EXPECT_TRUE(dialog.btnOK->isEnabled());
            return int(QDialog::Accepted);
        };
        ASSERT_TRUE(dialog.Execute(project));
        EXPECT_EQ(project->Attributes(), "a=1;b=2");
    }
    {
        // Tags without "=" appear as names in the grid and are saved back without a value.
        other->SetAttributes("urgent;done");
        TProjectAttrEditDialog dialog;
        dialogs.steps << [&](QDialog&) {
            EXPECT_EQ(dialog.fgAttr->GetValueAsString("Name", 1), "urgent");
            EXPECT_EQ(dialog.fgAttr->GetValueAsString("Name", 2), "done");
            return int(QDialog::Accepted);
        };
        ASSERT_TRUE(dialog.Execute(other));
        EXPECT_EQ(other->Attributes(), "urgent;done");
    }
    {
        // Import into the dialog; Cancel keeps the project's own text.
        TProjectAttrEditDialog dialog;
        dialogs.steps << [&](QDialog&) {
            // Import fills the grid from the chosen project and leaves the project itself
            // unchanged until OK.
            dialog.btnImportClick();
            EXPECT_EQ(dialog.fgAttr->GetValueAsString("Name", 1), "urgent");
            EXPECT_EQ(project->Attributes(), "a=1;b=2");
            return int(QDialog::Rejected);
        };
        dialogs.steps << Choose("Other");
        EXPECT_FALSE(dialog.Execute(project));
        EXPECT_EQ(project->Attributes(), "a=1;b=2");
    }
    // A project without attributes, OK without edits: nothing stored.
    TZentavoProject* empty = root->Projects()->Add();
    TProjectAttrEditDialog dialog;
    dialogs.steps << [](QDialog&) { return int(QDialog::Accepted); };
    // A project with no attributes and no edits still stores an empty text.
    ASSERT_TRUE(dialog.Execute(empty));
    EXPECT_EQ(empty->Attributes(), "");
}
