/*
 * Tests the settings page of the running main window and the free functions behind it: the tables
 * that map stored setting values to combo box entries, and backup listing and restoring. The
 * fixture builds on MainFormServiceTest, takes the form's settings frame, adds three tasks priced
 * 50, and lets TFakeGridDialogs answer the page's dialogs. The fake records each question in Asked
 * and replies through Answer, InputValue or OnExecute. Most tests first switch to the config page
 * with SetPageType(pptConfig), then drive cells or controls and check both the grid and the model,
 * sometimes through a save and reload of the data file.
 */
#include "app/mainwindow/HourTable.h"
#include "app/projects/ProjectListsRules.h"
#include "app/settings/BackupRestore.h"
#include "app/settings/RelocateForm.h"
#include "app/settings/SettingsFrame.h"
#include "app/settings/SettingsValues.h"

#include "../grid/FakeGridDialogs.h"
#include "MainFormServiceFixture.h"
#include "controls/ColorPickerButton.h"
#include "controls/KelvoRollUp.h"
#include "controls/VelqorTransparentButton.h"
#include "grid/FloatGrid.h"
#include "grid/GridDateTime.h"
#include "model/Activities.h"
#include "model/Invoices.h"
#include "model/Projects.h"
#include "storage/TreeFiler.h"
#include "tests/common/TaskCounts.h"
#include "../grid/GridTyping.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <map>

namespace {

// Each row pairs an index function with its choice list: the stored value is turned into an index,
// and the entry text at that index is compared. Pairs such as 7/8, 45/46 and 600/601 sit on both
// sides of the point where a value moves to the next entry. Negative and out-of-range values land
// on a fallback entry; for example, minimum 7201 shows "5 Seconds", as -5 does.
TEST(SettingsValues, StoredValuesMapToTheirEntriesAtTheEdges)
{
    const struct {
        const char* name;
        int (*index)(int);
        const TSettingsChoice& (*choice)();
        int value;
        QString shown;
    } cases[] = {
        {"reminder 0", ReminderIntervalIndex, ReminderIntervalChoice, 0, "Disabled (default)"},
        {"reminder negative", ReminderIntervalIndex, ReminderIntervalChoice, -3, "Disabled (default)"},
        {"reminder 7", ReminderIntervalIndex, ReminderIntervalChoice, 7, "5 minutes"},
        {"reminder 8", ReminderIntervalIndex, ReminderIntervalChoice, 8, "10 minutes "},
        {"reminder 240", ReminderIntervalIndex, ReminderIntervalChoice, 240, "4 hours"},
        {"duration negative", DefaultDurationIndex, DefaultDurationChoice, -1, "60 minutes (1 hour)"},
        {"duration 45", DefaultDurationIndex, DefaultDurationChoice, 45, "30 minutes"},
        {"duration 46", DefaultDurationIndex, DefaultDurationChoice, 46, "60 minutes (1 hour)"},
        {"minimum 0", MinimumDurationIndex, MinimumDurationChoice, 0, "0 Seconds"},
        {"minimum 600", MinimumDurationIndex, MinimumDurationChoice, 600, "10 minutes"},
        {"minimum 7200", MinimumDurationIndex, MinimumDurationChoice, 7200, "60 minutes (1 hour)"},
        {"minimum 7201", MinimumDurationIndex, MinimumDurationChoice, 7201, "5 Seconds"},
        {"minimum negative", MinimumDurationIndex, MinimumDurationChoice, -5, "5 Seconds"},
        {"idle 600", IdleReminderTimeOutIndex, IdleReminderTimeOutChoice, 600, "8 hours"},
        {"idle 601", IdleReminderTimeOutIndex, IdleReminderTimeOutChoice, 601, "12 hours"},
        {"idle 1000", IdleReminderTimeOutIndex, IdleReminderTimeOutChoice, 1000, "12 hours"},
        {"idle 1001", IdleReminderTimeOutIndex, IdleReminderTimeOutChoice, 1001, "24 hours"},
        {"idle negative", IdleReminderTimeOutIndex, IdleReminderTimeOutChoice, -1, "24 hours"},
        {"sync 0", MinimumSyncIntervalIndex, MinimumSyncIntervalChoice, 0, "Manual sync"},
        {"sync 7", MinimumSyncIntervalIndex, MinimumSyncIntervalChoice, 7, "5 minutes"},
        {"sync 8", MinimumSyncIntervalIndex, MinimumSyncIntervalChoice, 8, "10 minutes"},
        {"sync 21", MinimumSyncIntervalIndex, MinimumSyncIntervalChoice, 21, "1 minutes (default)"},
        {"sync negative", MinimumSyncIntervalIndex, MinimumSyncIntervalChoice, -1, "1 minutes (default)"},
    };
    // QList::value returns an empty string for an index outside the list, so a bad index fails the
    // comparison instead of reading past the end.
    for (const auto& c : cases)
        EXPECT_EQ(c.choice().Texts.value(c.index(c.value)), c.shown) << c.name;
    // "(auto)" in any letter case and text that is no number both read as size 0, and 0 is shown
    // as "(Auto)". The font name "(Standaard)" stands for the empty name in both directions.
    EXPECT_EQ(GridFontSizeFromText("(auto)"), 0);
    EXPECT_EQ(GridFontSizeFromText("(AUTO)"), 0);
    EXPECT_EQ(GridFontSizeFromText("14"), 14);
    EXPECT_EQ(GridFontSizeFromText("big"), 0);
    EXPECT_EQ(GridFontSizeText(0), "(Auto)");
    EXPECT_EQ(GridFontNameFromText("(Standaard)"), "");
    EXPECT_EQ(GridFontNameText(""), "(Standaard)");
    // The due period's entry text yields its day count, and 30 days is shown as "30 Days".
    EXPECT_EQ(DuePeriodFromText("21 days (three weeks)"), 21);
    EXPECT_EQ(DuePeriodText(30), "30 Days");
}

// A fatal ASSERT in this void helper returns only from the helper, so the calling test goes on
// after a failed open.
void Write(const QString& FileName, const QByteArray& Bytes)
{
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// A missing file reads as an empty array, so it compares unequal to any content these tests write.
QByteArray Read(const QString& FileName)
{
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "broken.bak" fails the reads check, so restoring it fails with an error, leaves the data file as
// it was and creates no ZentavoData.bak. The first good restore keeps the current data as
// ZentavoData.bak. The second finds that name taken and keeps the data it replaces ("first") under
// ZentavoData_1.bak. The chosen backups stay where they were.
TEST(BackupRestore, TwoRestoresInARowLoseNoFileAndBadBackupsMoveNothing)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("ZentavoData.xml");
    Write(data, "current");
    Write(dir.filePath("ZentavoData-00.bak"), "first");
    Write(dir.filePath("ZentavoData-01.bak"), "second");
    Write(dir.filePath("broken.bak"), "junk");
    // Decides whether a file counts as a readable data file: here any file whose content does not
    // start with "junk".
    auto reads = [](const QString& File) { return !Read(File).startsWith("junk"); };
    // ListBackups gives names without ".bak", with "broken" ahead of the capitalised names, so the
    // order is not plain byte order.
    EXPECT_EQ(ListBackups(dir.path()), (QStringList{"broken", "ZentavoData-00", "ZentavoData-01"}));

    QString error;
    // A failed restore must fill the error text, which the next line checks.
    EXPECT_FALSE(RestoreBackup(data, dir.filePath("broken.bak"), reads, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Read(data), "current");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("ZentavoData.bak")));

    // The current "current" moves aside to ZentavoData.bak because that name is still free.
    ASSERT_TRUE(RestoreBackup(data, dir.filePath("ZentavoData-00.bak"), reads, &error));
    EXPECT_EQ(Read(data), "first");
    EXPECT_EQ(Read(dir.filePath("ZentavoData.bak")), "current");
    // ZentavoData.bak is now taken, so the data being replaced ("first") needs another free name.
    ASSERT_TRUE(RestoreBackup(data, dir.filePath("ZentavoData-01.bak"), reads, &error));
    EXPECT_EQ(Read(data), "second");
    EXPECT_EQ(Read(dir.filePath("ZentavoData.bak")), "current") << "the taken name is never replaced";
    EXPECT_EQ(Read(dir.filePath("ZentavoData_1.bak")), "first");
    EXPECT_EQ(Read(dir.filePath("ZentavoData-00.bak")), "first");
}

// The page of the running main window, answered by fake dialogs.
class SettingsPageTest : public MainFormServiceTest
{
protected:
    // After SetUp, grid row r of fgTasks holds task r-1, because row 0 is the header, and at least
    // three tasks exist. This is why the tests use rows 1 and 2 and GetTask(row - 1).
    void SetUp() override
    {
        MainFormServiceTest::SetUp();
        page = form->SettingsFrame();
        ASSERT_NE(page, nullptr);
        for (const char* name : {"Work", "Travel", "Support"})
            root->Tasks()->Add(QString::fromLatin1(name))->SetPrice(50);
    }

    // Column index of a grid value by its name, as the grid's own cell calls take it.
    int Col(TFloatGrid* Grid, const char* Name) { return Grid->GetValueIndex(QString::fromLatin1(Name)); }
    // A user's edit of a cell, as the grid reports it.
    void Edit(TFloatGrid* Grid, const char* Name, int Row, const QString& Text)
    {
        // The new text goes into the cell, the cell is marked as the one being edited, and
        // DoChanged(csUser) reports the change as the user's. The page's change handler then sees
        // the same state as after a real edit.
        Grid->SetValueAsString(QString::fromLatin1(Name), Row, Text);
        Grid->SetEditingCell(Col(Grid, Name), Row);
        Grid->DoChanged(csUser);
    }
    void EditBool(TFloatGrid* Grid, const char* Name, int Row, bool Value)
    {
        // The same three steps as Edit, for a check-box column.
        Grid->SetValueAsBool(QString::fromLatin1(Name), Row, Value);
        Grid->SetEditingCell(Col(Grid, Name), Row);
        Grid->DoChanged(csUser);
    }

    // Goes through RetypeCell instead of Edit, so the text passes through the in-place editor as
    // typing would; the grid must be on screen for that.
    void TypeName(int Row, const QString& Text) { RetypeCell(page->fgTasks, Col(page->fgTasks, "Name"), Row, Text); }
    // Returns -1 when no task row shows the name; rows start at 1, past the header.
    int TaskRow(const QString& Name)
    {
        for (int r = 1; r < page->fgTasks->RowCount(); ++r)
            if (page->fgTasks->GetValueAsString("Name", r) == Name)
                return r;
        return -1;
    }
    // Entries by task name as the data file holds them after a save.
    std::map<QString, int> SavedTaskCounts()
    {
        // Saves first and then loads the file at Data into a fresh tree, so the counts show what
        // is on disk rather than what is in memory.
        EXPECT_TRUE(form->Save(pmsMessageOnError));
        auto tree = TTreeFilerNode::Create();
        EXPECT_TRUE(tree->LoadFromXML(QDir(Data).filePath("ZentavoData.xml")));
        return TaskNameCounts(tree.get());
    }

    // Its Asked list gathers every question or message the page shows during a test.
    TFakeGridDialogs dialogs;
    TZTAVSettingsFrame* page = nullptr;
};

TEST_F(SettingsPageTest, FillingShowsTheStoredValuesAndWritesNothing)
{
    // These stored values fall outside any entry or on an edge: 7201, 7 and -4 are shown through
    // fallback entries, but the model must keep them exactly as stored.
    root->SetMinimumDuration(7201);
    root->SetReminderInterval(7);
    root->SetIdleReminderTimeOut(-4);
    root->SetGridFontSize(0);
    root->SetGridFontName(QStringLiteral("Arial"));
    root->Tasks()->GetTask(0)->SetVAT(0.21);
    int changes = 0;
    // Filling the page must fire no task change and queue no task for the cloud; the counter and
    // TasksToUpdate check both.
    page->OnTaskChanged = [&](QObject*) { ++changes; };
    form->SetPageType(pptConfig);
    EXPECT_EQ(page->cbMinimumDuration->currentText(), "5 Seconds");
    EXPECT_EQ(page->cbReminder->currentText(), "5 minutes");
    EXPECT_EQ(page->cbIdleTimeOut->currentText(), "24 hours");
    EXPECT_EQ(page->cbGridFontSize->currentText(), "(Auto)");
    EXPECT_EQ(page->cbGridFontName->currentText(), "Arial");
    // VAT is stored as the fraction 0.21 and shown as the percentage 21.
    EXPECT_DOUBLE_EQ(page->fgTasks->GetValueAsDouble("VAT", 1), 21);
    EXPECT_EQ(root->MinimumDuration(), 7201);
    EXPECT_EQ(root->ReminderInterval(), 7);
    EXPECT_EQ(root->IdleReminderTimeOut(), -4);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(page->TasksToUpdate().isEmpty());

    // A user's choice is stored.
    page->cbGridFontSize->setCurrentText("(auto)");
    EXPECT_EQ(root->StoredGridFontSize(), 0);
    // Picking an entry writes straight to the model, with no separate save step on the page.
    page->cbGridFontSize->setCurrentText("14");
    EXPECT_EQ(root->StoredGridFontSize(), 14);
    // Entry 6 of the minimum duration list is 600 seconds, which is the "minimum 600" row of the
    // table above.
    page->cbMinimumDuration->setCurrentIndex(6);
    EXPECT_EQ(root->MinimumDuration(), 600);
    page->cbShowSeconds->setChecked(!GridIncludeSeconds);
    EXPECT_EQ(GridIncludeSeconds, page->cbShowSeconds->isChecked());
    // GridIncludeSeconds is a global, so it is set back to false after the toggle.
    GridIncludeSeconds = false;
    page->cbUpdateVersion->setCurrentIndex(2);
    // The update version combo stores its index on the form's UpdateUser.
    EXPECT_EQ(form->UpdateUser, 2);
}

// The grid font chosen on the page reaches the hour table when the project page shows again.
TEST_F(SettingsPageTest, GridFontReachesTheHourTableOnTheProjectPage)
{
    TFloatGrid* table = form->HourTable()->pgHourTable;
    const int defaultSize = TZentavo::DefaultGridFontSize;
    ASSERT_GT(defaultSize, 0);
    // For "(auto)" with "(Standaard)", the table gets family Calibri at DefaultGridFontSize. Each
    // case leaves for the project page because the font is checked only after that page shows
    // again.
    const struct
    {
        const char* size;
        const char* name;
        const char* family;
        int pointSize;
    } cases[] = {
        {"16", "Arial", "Arial", 16},
        {"9", "Segoe UI", "Segoe UI", 9},
        {"(auto)", "(Standaard)", "Calibri", defaultSize},
    };
    for (const auto& c : cases) {
        form->SetPageType(pptConfig);
        page->cbGridFontSize->setCurrentText(c.size);
        page->cbGridFontName->setCurrentText(c.name);
        form->SetPageType(pptProject);
        EXPECT_EQ(table->font().family(), c.family) << c.size << " " << c.name;
        EXPECT_EQ(table->font().pointSize(), c.pointSize) << c.size << " " << c.name;
    }
}

// Every colour picker of the program: flat, spacing 8, system colours, "Standard" and "Custom".
TEST_F(SettingsPageTest, ColourPickersShareTheirLookInEveryUse)
{
    // The users page is shown first so its frame can be looked up through PageFrame.
    form->SetPageType(pptUsers);
    const struct
    {
        const char* use;
        QWidget* page;
        const char* name;
    } cases[] = {
        {"project", form.get(), "cpColor"},
        {"settings", page, nullptr},
        {"users", form->PageFrame(pptUsers), "ColorPicker"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.page, nullptr) << c.use;
        // The settings case has no object name and uses the page's cpInactiveColor directly.
        TColorPickerButton* picker = c.name ? c.page->findChild<TColorPickerButton*>(c.name) : page->cpInactiveColor;
        ASSERT_NE(picker, nullptr) << c.use;
        EXPECT_TRUE(picker->Flat()) << c.use;
        EXPECT_TRUE(picker->ShowSystemColors()) << c.use;
        EXPECT_EQ(picker->PopupSpacing(), 8) << c.use;
        EXPECT_EQ(picker->DefaultText(), "Standard") << c.use;
        EXPECT_EQ(picker->CustomText(), "Custom") << c.use;
    }
}

// Prices and VAT typed into the task list: what the data file and the cloud cannot carry back
// is refused at the cell and the task keeps its value.
TEST_F(SettingsPageTest, TaskPricesAndVatStayWithinWhatIsCarried)
{
    form->SetPageType(pptConfig);
    TZentavoTask* task = root->Tasks()->GetTask(0);
    task->SetPrice(50);
    task->SetVAT(0.21);
    page->UpdateTaskList();
    TFloatGrid* g = page->fgTasks;
    // The text editor opens only in a grid on screen.
    form->show();
    // The grid and every widget above it are made visible, so the grid counts as on screen.
    for (QWidget* w = g; w; w = w->parentWidget())
        w->setVisible(true);
    QStringList refused;
    // Collects each refusal reason; one refused value must give exactly one reason.
    g->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { refused << Reason; };
    struct Case {
        const char* column;
        const char* typed;
        double price, vat;
        bool refusedIt;
    } cases[] = {
        {"Price", "1E308", 50, 0.21, true},
        {"Price", "1e15", 50, 0.21, true},
        {"VAT", "1E308", 50, 0.21, true},
        {"Price", "75.5", 75.5, 0.21, false},
        {"VAT", "19", 75.5, 0.19, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.typed);
        refused.clear();
        g->FocusCell(Col(g, c.column), 1);
        // F2 on the focused cell opens the in-place editor, which the next line requires.
        QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QApplication::sendEvent(g, &f2);
        ASSERT_TRUE(g->EditorMode());
        QLineEdit* ed = g->InplaceEditor();
        ed->selectAll();
        ed->del();
        ed->insert(QString::fromLatin1(c.typed));
        // textEdited is emitted explicitly, so code that listens for user edits sees the inserted
        // text.
        emit ed->textEdited(ed->text());
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Return commits the editor text, which is then accepted into the task or refused.
        QApplication::sendEvent(ed, &enter);
        EXPECT_DOUBLE_EQ(task->Price(), c.price);
        EXPECT_DOUBLE_EQ(task->VAT(), c.vat);
        EXPECT_EQ(refused.size(), c.refusedIt ? 1 : 0) << refused.join("|").toStdString();
    }
    // Cleared so the handler, which captures the local refused list, cannot run after the test
    // ends.
    g->OnValueRefused = nullptr;
}

TEST_F(SettingsPageTest, TaskEditsRenamesDefaultsVatAndTheLastTask)
{
    form->SetPageType(pptConfig);
    TZentavoTaskList* tasks = root->Tasks();
    ASSERT_GE(tasks->Count(), 2);
    const QString first = tasks->GetTask(0)->Name();
    const QString second = tasks->GetTask(1)->Name();
    // A name another task has is refused and put back.
    Edit(page->fgTasks, "Name", 1, second);
    EXPECT_EQ(tasks->GetTask(0)->Name(), first);
    EXPECT_EQ(page->fgTasks->GetValueAsString("Name", 1), first);
    // VAT is typed as a percentage and stored as a fraction: 21 becomes 0.21.
    Edit(page->fgTasks, "VAT", 1, "21");
    EXPECT_DOUBLE_EQ(tasks->GetTask(0)->VAT(), 0.21);
    // Checking "Default" on row 2 clears it on row 1, so at most one task is the default.
    EditBool(page->fgTasks, "Default", 1, true);
    EditBool(page->fgTasks, "Default", 2, true);
    EXPECT_FALSE(tasks->GetTask(0)->IsDefault());
    EXPECT_TRUE(tasks->GetTask(1)->IsDefault());
    EXPECT_FALSE(page->fgTasks->GetValueAsBool("Default", 1));
    EditBool(page->fgTasks, "Default", 2, false);
    for (int i = 0; i < tasks->Count(); ++i)
        EXPECT_FALSE(tasks->GetTask(i)->IsDefault()) << "unchecking keeps no default";
    // Both tasks touched above, by VAT and by the default flags, are queued for the cloud.
    EXPECT_EQ(page->TasksToUpdate().size(), 2);

    // The price column follows the currency.
    root->SetCurrency(QStringLiteral("$"));
    page->UpdateTaskList();
    EXPECT_EQ(page->fgTasks->GetFormat(Col(page->fgTasks, "Price"), 1), root->CurrencyGridFormat());

    // Deleting down to one task: the last one stays.
    dialogs.Answer = TGridDialogs::gaYes;
    // With the answer Yes, each click removes row 1 until a single task is left.
    while (tasks->Count() > 1) {
        page->fgTasks->SetRow(1);
        page->DeleteTaskClick();
    }
    page->fgTasks->SetRow(1);
    // The question count is taken before the last click, to show that this click adds no question.
    const size_t asked = dialogs.Asked.size();
    page->DeleteTaskClick();
    EXPECT_EQ(tasks->Count(), 1);
    EXPECT_EQ(dialogs.Asked.size(), asked) << "nothing is even asked";
}

TEST_F(SettingsPageTest, TaskNamesInAnyCaseAreRefusedWithAMessageAndDeletesCountTheEntries)
{
    // One project holds three entries of task "Meeting", so the delete question further down can
    // count them.
    form->SetPageType(pptConfig);
    TZentavoTaskList* tasks = root->Tasks();
    tasks->Add("Meeting");
    TZentavoProject* p = root->Projects()->Add();
    p->SetName("Renames");
    for (int i = 0; i < 3; ++i)
        p->Activities()->InsertActivity("Talk", -1, -1)->SetTaskName("Meeting");
    page->UpdateTaskList();
    auto rowOf = [&](const QString& Name) {
        for (int r = 1; r < page->fgTasks->RowCount(); ++r)
            if (page->fgTasks->GetValueAsString("Name", r) == Name)
                return r;
        return -1;
    };
    auto entries = [&](const QString& Task) {
        int n = 0;
        for (const TZentavoActivity* a : *p->Activities())
            n += a->TaskName() == Task;
        return n;
    };
    const int row = rowOf("Meeting");
    ASSERT_GT(row, 0);
    // "Travel" is taken in three letter cases. The message mentions letter case only when the
    // typed text differs from "Travel" in case, and each refusal leaves the cell, the entries and
    // the other task as they were.
    for (const char* taken : {"travel", "TRAVEL", "Travel"}) {
        dialogs.Asked.clear();
        Edit(page->fgTasks, "Name", row, taken);
        EXPECT_EQ(page->fgTasks->GetValueAsString("Name", row), "Meeting") << taken;
        ASSERT_EQ(dialogs.Asked.size(), 1u) << taken;
        EXPECT_EQ(dialogs.Asked[0], TaskNames::TakenText(taken, "Travel", "Meeting"));
        EXPECT_EQ(dialogs.Asked[0].contains("in any letter case"), QString(taken) != "Travel") << taken;
        EXPECT_EQ(entries("Meeting"), 3) << taken;
        EXPECT_EQ(tasks->GetByName("Travel")->Name(), "Travel");
    }
    // A rename to a free name moves all three entries to the new name.
    Edit(page->fgTasks, "Name", row, "Conference");
    EXPECT_EQ(entries("Conference"), 3);

    // The question says how many entries use the task and what becomes of them.
    dialogs.Asked.clear();
    // With the answer No, the task stays, and the question text alone is checked.
    dialogs.Answer = TGridDialogs::gaNo;
    page->fgTasks->SetRow(row);
    page->DeleteTaskClick();
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0],
              "Remove task 'Conference'?\r\n\r\n3 entries use this task. They keep the task name 'Conference' and "
              "their prices, and show the name in brackets, \"[Conference]\", until they are given another task.");
    EXPECT_TRUE(tasks->HasItemByName("Conference"));
    // Two entries are removed to get the singular wording. With none left, the question carries no
    // entry count at all.
    p->Activities()->Delete(0);
    p->Activities()->Delete(0);
    page->DeleteTaskClick();
    EXPECT_TRUE(dialogs.Asked.back().contains("1 entry uses this task. It keeps"));
    p->Activities()->Delete(0);
    page->DeleteTaskClick();
    EXPECT_EQ(dialogs.Asked.back(), "Remove task 'Conference'?");
}

TEST_F(SettingsPageTest, TaskNamesTypedOrAddedAreNeverBlankAndNeverReadAlike)
{
    form->SetPageType(pptConfig);
    TZentavoTaskList* tasks = root->Tasks();
    TZentavoProject* p = root->Projects()->Add();
    p->SetName("Year");
    // Six entries: four spell "Travel" in some letter case and two are "Work". The saved counts
    // group all four under the task name "Travel", which gives Travel 4 and Work 2.
    for (const char* task : {"Travel", "travel", "TRAVEL", "Travel", "Work", "Work"})
        p->Activities()->InsertActivity("Entry", -1, -1)->SetTaskName(task);
    page->UpdateTaskList();
    // The text editor opens only in a grid on screen.
    form->show();
    for (QWidget* w = page->fgTasks; w; w = w->parentWidget())
        w->setVisible(true);
    const int row = TaskRow("Travel");
    ASSERT_GT(row, 0);
    const int count = tasks->Count();
    const std::map<QString, int> before{{"Travel", 4}, {"Work", 2}};
    ASSERT_EQ(SavedTaskCounts(), before);

    struct Case
    {
        const char* typed;
        const char* shown;  // the cell and the task afterwards
        const char* told;   // the message, or empty
        std::map<QString, int> saved;
    };
    // The rows run in order on the same row, each starting from the name the row before left.
    // "Travel  " is accepted quietly as "Travel". " Trip " is stored trimmed and takes the four
    // entries along. "TRIP" changes only its own task's case and is accepted.
    const Case cases[] = {
        {"", "Travel", "The task \"Travel\" keeps its name: a task name cannot be empty or blank.", before},
        {"   ", "Travel", "The task \"Travel\" keeps its name: a task name cannot be empty or blank.", before},
        {"Work ", "Travel",
         "The task \"Travel\" keeps its name: \"Work \" is already the name of the task \"Work\" (the blanks around "
         "a task name are no part of it).",
         before},
        {" work", "Travel",
         "The task \"Travel\" keeps its name: \" work\" is already the name of the task \"Work\" (task names are the "
         "same in any letter case and without the blanks around them).",
         before},
        {"Travel  ", "Travel", "", before},
        {" Trip ", "Trip", "", {{"Trip", 4}, {"Work", 2}}},
        {"TRIP", "TRIP", "", {{"TRIP", 4}, {"Work", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        dialogs.Asked.clear();
        TypeName(row, c.typed);
        EXPECT_EQ(page->fgTasks->GetValueAsString("Name", row), c.shown);
        EXPECT_EQ(tasks->GetTask(row - 1)->Name(), c.shown);
        // An empty told text means no message at all.
        EXPECT_EQ(dialogs.Asked, (QString(c.told).isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.told}));
        EXPECT_EQ(tasks->Count(), count);
        EXPECT_EQ(SavedTaskCounts(), c.saved);
    }

    // Add judges the name the same way: refused with its reason, or stored without its blanks.
    const struct
    {
        const char* given;
        const char* told;
    } adds[] = {
        {"", "No task was added: a task name cannot be empty or blank."},
        {"  ", "No task was added: a task name cannot be empty or blank."},
        {"Work", "No task was added: \"Work\" is already the name of the task \"Work\"."},
        {"Work ",
         "No task was added: \"Work \" is already the name of the task \"Work\" (the blanks around a task name are no "
         "part of it)."},
        {"trip", "No task was added: \"trip\" is already the name of the task \"TRIP\" (task names are the same in "
                 "any letter case)."},
    };
    for (const auto& a : adds) {
        SCOPED_TRACE(std::string("added \"") + a.given + "\"");
        dialogs.Asked.clear();
        dialogs.InputValue = a.given;
        // Each refused add shows two dialogs: the input question and then the refusal, so Asked[1]
        // is the refusal. The task count and grid rows stay the same; the grid has count + 1 rows
        // with the header.
        page->btnAddTask->click();
        ASSERT_EQ(dialogs.Asked.size(), 2u);
        EXPECT_EQ(dialogs.Asked[1], a.told);
        EXPECT_EQ(tasks->Count(), count);
        EXPECT_EQ(page->fgTasks->RowCount(), count + 1);
    }
    dialogs.Asked.clear();
    // " Lunch " is stored trimmed as the last task. No entry uses it, so the saved counts do not
    // change.
    dialogs.InputValue = " Lunch ";
    page->btnAddTask->click();
    EXPECT_EQ(dialogs.Asked.size(), 1u) << "only the question";
    ASSERT_EQ(tasks->Count(), count + 1);
    EXPECT_EQ(tasks->Last()->Name(), "Lunch");
    EXPECT_EQ(TaskRow("Lunch"), count + 1);
    EXPECT_EQ(SavedTaskCounts(), (std::map<QString, int>{{"TRIP", 4}, {"Work", 2}}));
}

TEST_F(SettingsPageTest, StatusesKeepTheirDefaults)
{
    form->SetPageType(pptConfig);
    TZentavoStatusList* list = root->Statuses();
    int def = -1;
    for (int i = 0; i < list->Count(); ++i)
        if (list->GetStatus(i)->IsDefault())
            def = i;
    ASSERT_GE(def, 0);
    // Grid row def + 1 holds the default status, after the header.
    page->fgStatus->SetRow(def + 1);
    page->DeleteStatusClick();
    // Deleting the default status is refused with a message.
    EXPECT_EQ(dialogs.Asked, std::vector<QString>{"Cannot remove a default status"});
    EditBool(page->fgStatus, "Default", def + 1, false);
    EXPECT_TRUE(list->GetStatus(def)->IsDefault()) << "a default moves only by choosing another";
    EXPECT_TRUE(page->fgStatus->GetValueAsBool("Default", def + 1));
}

TEST_F(SettingsPageTest, SaveShowsTheResultForTwoSeconds)
{
    form->SetPageType(pptConfig);
    // Runs once with a save that succeeds and once with one that fails.
    for (const bool ok : {true, false}) {
        page->OnSaveSettings = [ok](QObject*, bool& Succeeded) { Succeeded = ok; };
        page->SaveClick();
        EXPECT_EQ(page->btnSave->text(), ok ? "Saved" : "Failed");
        EXPECT_FALSE(page->btnSave->isEnabled());
        EXPECT_EQ(page->tmSave->interval(), 2000);
        // Waits out the 2000 ms timer, which enables the button again and puts its caption back to
        // "Save".
        ASSERT_TRUE(WaitUntil([&] { return page->btnSave->isEnabled(); }));
        EXPECT_EQ(page->btnSave->text(), "Save");
    }
    EXPECT_TRUE(page->lbSaveStatus->text().startsWith("Duration: "));
}

TEST_F(SettingsPageTest, UseInvoicesShowsTheInvoiceControls)
{
    ASSERT_NE(root->Invoices(), nullptr);
    form->SetPageType(pptConfig);
    const bool was = page->cbUseInvoices->isChecked();
    // Toggling the check box sets invoice use in the model and on the form. The invoices page
    // button is hidden exactly when use is now off.
    page->cbUseInvoices->setChecked(!was);
    EXPECT_EQ(root->Invoices()->Use(), !was);
    EXPECT_EQ(form->UseInvoices(), !was);
    EXPECT_EQ(form->PageButton(pptInvoices)->isHidden(), was);
    page->edCompany->setText(QStringLiteral("Velqor BV"));
    EXPECT_EQ(root->Invoices()->Company(), "Velqor BV");
}

// Lines typed into "Payment information:" stay lines in the model, through the data file and back
// into the edit.
TEST_F(SettingsPageTest, PaymentInformationKeepsItsLines)
{
    ASSERT_NE(root->Invoices(), nullptr);
    // The reload reads the folder settings.xml names: this one.
    ASSERT_TRUE(WriteDataFolderSetting(GetSettingsFileName(), Data));
    ResetFolderCache();
    form->SetPageType(pptConfig);
    for (const QString& typed : {QStringLiteral("Due within [due] days\nThank you for your business!"),
                                 QStringLiteral("IBAN DE00 1234|BIC COBADEFFXXX\nDue within [due] days\nThank you")}) {
        SCOPED_TRACE(typed.toStdString());
        page->mmPaymentInformation->setPlainText(typed);
        // The model stores line breaks as CRLF, while the edit shows them as LF.
        const QString stored = QString(typed).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        EXPECT_EQ(root->Invoices()->PaymentInformation(), stored);
        ASSERT_TRUE(form->Save(pmsMessageOnError));
        // The reload replaces the model, so root is fetched again before it is used.
        form->ReloadDataFile();
        root = GetZentavo();
        EXPECT_EQ(root->Invoices()->PaymentInformation(), stored);
        form->SetPageType(pptConfig);
        // ConfigToGUI fills the page again from the reloaded model.
        page->ConfigToGUI();
        EXPECT_EQ(page->mmPaymentInformation->toPlainText(), typed);
    }
}

TEST_F(SettingsPageTest, UpdateCloudAddsOrUpdatesByServerId)
{
    form->SetPageType(pptConfig);
    TZentavoTaskList* tasks = root->Tasks();
    Edit(page->fgTasks, "Price", 1, "77");
    Edit(page->fgTasks, "Price", 2, "88");
    ASSERT_EQ(page->TasksToUpdate().size(), 2);
    // The REST queue is drained before the requests are cleared, so requests from earlier work are
    // not counted.
    WaitUntil([] { return TZTAVRestThread::QueueCount() == 0; });
    service->ClearRequests();
    // Leaving the page sends them: the first is new to the service, the second then updated.
    form->SetPageType(pptProject);
    EXPECT_EQ(Count("addTask"), 2);
    // After addTask the task carries a server id above 0, so its next edit is sent as updateTask.
    EXPECT_GT(tasks->GetTask(0)->dbID(), 0);
    EXPECT_TRUE(page->TasksToUpdate().isEmpty());
    form->SetPageType(pptConfig);
    Edit(page->fgTasks, "Price", 1, "78");
    service->ClearRequests();
    page->UpdateCloud();
    EXPECT_EQ(Count("updateTask"), 1);
    EXPECT_EQ(Count("addTask"), 0);
}

TEST_F(SettingsPageTest, ASynchronisationReplacingTheTaskListAfterAnEditTouchesNoFreedTask)
{
    form->SetPageType(pptConfig);
    Edit(page->fgTasks, "Price", 1, "77");
    ASSERT_EQ(page->TasksToUpdate().size(), 1);
    // What a synchronisation does to the account-wide list: freed, then read anew.
    root->Tasks()->Clear();
    root->Tasks()->Add(QStringLiteral("From the service"))->SetdbID(4711);
    service->ClearRequests();
    page->UpdateCloud();
    // The tasks queued before the list was replaced are dropped: neither an add nor an update is
    // sent.
    EXPECT_EQ(Count("addTask") + Count("updateTask"), 0);
    // An edit of a row whose task is gone refills the grid instead of touching anything.
    Edit(page->fgTasks, "Price", 2, "5");
    EXPECT_EQ(page->fgTasks->GetValueAsString("Name", 1), "From the service");
}

TEST_F(SettingsPageTest, ReachedFromTheHeaderButtonWithItsSections)
{
    QWidget* button = form->SettingsButton();
    const QPointF at(button->width() / 2.0, button->height() / 2.0);
    // A press followed by a release at the button's centre makes a left click.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, button->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &e);
    }
    EXPECT_EQ(form->PageType(), pptConfig);
    EXPECT_EQ(form->PageFrame(pptConfig), page);
    QStringList captions;
    for (TSettingsSection* s : {page->secGeneral, page->secCloud, page->secTasks, page->secStatus, page->secBackups,
                                page->secInvoices})
        captions << s->Header()->Caption();
    EXPECT_EQ(captions, (QStringList{"General", "Cloud", "Tasks", "Status", "Backups", "Invoices"}));
    EXPECT_EQ(page->secCloud->Header()->Images(0), nullptr) << "the cloud section has no images";
    // Clearing the credentials disconnects.
    page->ClearCloudClick();
    EXPECT_EQ(root->CloudConnectionMode(), cmNoCloud);
    EXPECT_TRUE(root->CloudEmail().isEmpty());
}

TEST_F(SettingsPageTest, RelocateCopiesSavesReloadsAndMovesTheLock)
{
    // settings.xml names Data as the data folder, so GetDataFolder resolves to it once the cache
    // is reset.
    ASSERT_TRUE(WriteDataFolderSetting(GetSettingsFileName(), Data));
    ResetFolderCache();
    ASSERT_EQ(GetDataFolder(), Data);
    // The form owns the lock from here on, and the relocate must hand it to the new folder.
    auto lock = std::make_unique<TDataFolderLock>();
    ASSERT_TRUE(lock->Lock(Data));
    form->SetFolderLock(std::move(lock));
    const QString target = Dir.filePath("moved");
    // Plays the user of the relocate dialog: it checks the current folder, enters the target and
    // accepts.
    dialogs.OnExecute = [&](QDialog& d) {
        auto& relocate = dynamic_cast<TRelocateFrom&>(d);
        EXPECT_EQ(relocate.CurrentLocation(), Data);
        relocate.deCopyNewLocation->setText(target);
        EXPECT_TRUE(relocate.btnOK->isEnabled());
        return int(QDialog::Accepted);
    };
    form->SetPageType(pptConfig);
    page->RelocateClick();
    EXPECT_TRUE(QFileInfo::exists(QDir(target).filePath("ZentavoData.xml")));
    // The folder lock, the project file and the cloud data folder are all compared in canonical
    // form.
    EXPECT_EQ(form->FolderLock()->Folder(), CanonicalFolder(target));
    EXPECT_EQ(QFileInfo(form->ProjectFileName()).path(), CanonicalFolder(target));
    EXPECT_TRUE(page->edDataFile->text().contains("moved"));
    EXPECT_EQ(CloudDataFolder(), CanonicalFolder(target)) << "icon caches go to the new folder";
    TDataFolderLock other;
    EXPECT_TRUE(other.Lock(Data)) << "the old folder is free once the new one is loaded";
    // The form now holds the lock on the new folder, so a second lock there fails.
    EXPECT_FALSE(TDataFolderLock().Lock(target));
}

TEST_F(SettingsPageTest, RestoreThroughThePageReloadsOnlyListedBackups)
{
    form->SetPageType(pptConfig);
    const QString file = form->ProjectFileName();
    // A copy of the current data file becomes the only listed backup, ZentavoData-00.
    ASSERT_TRUE(QFile::copy(file, QDir(Data).filePath("ZentavoData-00.bak")));
    page->UpdateBackupList();
    ASSERT_EQ(page->fgBackups->GetValueAsString("Filename", 1), "ZentavoData-00");
    int reloads = 0;
    page->OnLoadSettings = [&](QObject*) { ++reloads; };
    page->fgBackups->SetRow(1);
    // Gone meanwhile: nothing is asked or touched.
    QFile::rename(QDir(Data).filePath("ZentavoData-00.bak"), QDir(Data).filePath("elsewhere.tmp"));
    page->RestoreClick();
    EXPECT_TRUE(dialogs.Asked.empty());
    QFile::rename(QDir(Data).filePath("elsewhere.tmp"), QDir(Data).filePath("ZentavoData-00.bak"));
    auto text = [](const QString& Name) {
        QFile f(Name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // A change not yet on disk: the restore saves it first and keeps that file. That save
    // writes no rotating backup: the one due next is the chosen backup, which stays as it was.
    const QString chosen = text(QDir(Data).filePath("ZentavoData-00.bak"));
    // ArchiveNr is set to 2, and the check at the end shows that the restore's save leaves it
    // unchanged.
    form->DataFile().ArchiveNr = 2;
    GetZentavo()->SetCurrency("CHF");
    page->RestoreClick();
    ASSERT_EQ(dialogs.Asked, std::vector<QString>{"Would you like to restore \"ZentavoData-00\"?"});
    EXPECT_EQ(reloads, 1);
    // The unsaved CHF change was saved before the restore and kept as ZentavoData.bak.
    EXPECT_TRUE(text(QDir(Data).filePath("ZentavoData.bak")).contains("CHF"));
    EXPECT_EQ(text(QDir(Data).filePath("ZentavoData-00.bak")), chosen);
    // The data file now holds exactly the chosen backup's text.
    EXPECT_EQ(text(file), chosen);
    EXPECT_EQ(form->DataFile().ArchiveNr, 2);
}

}  // namespace
