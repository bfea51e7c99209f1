/*
 * Tests the price change: ApplyPriceChange resets activity prices to their task's global price
 * within the ticked projects and statuses and returns how many entries it changed.
 * PriceChangeProjects lists the projects offered, and QueryPriceChange shows
 * TQueryPriceChangeDialog and applies the options on OK. The fixture builds three tasks of
 * different types, two statuses and one project. Every entry starts unchanged, so a test can see
 * which entries a run marked modified. Dialog tests install fake grid dialogs whose OnExecute
 * callback inspects and drives the dialog, then returns the result Execute would have given.
 */
#include "app/settings/PriceChange.h"
#include "app/settings/PriceChangeDialog.h"

#include "../grid/FakeGridDialogs.h"
#include "../model/RootFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace {

class PriceChangeTest : public RootTest
{
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        root->SetCurrency(QStringLiteral("$"));
        AddTask("Work", 50, ttStandard);
        AddTask("Fix", 100, ttFixPrice);
        AddTask("Budget", 1000, ttBudget);
        // The statuses are cleared so exactly these two exist; the dialog test counts two status
        // rows, with "Open" in row 0 ticked and "Closed" in row 1 not.
        root->Statuses()->Clear();
        root->Statuses()->Add(QStringLiteral("Open"))->SetStatusType(ptsOpen);
        root->Statuses()->Add(QStringLiteral("Closed"))->SetStatusType(ptsClosed);
        project = AddProject(QStringLiteral("Alpha"));
    }

    void AddTask(const char* Name, double Price, TZentavoTaskType Type)
    {
        TZentavoTask* t = root->Tasks()->Add(QString::fromLatin1(Name));
        t->SetPrice(Price);
        t->SetTaskType(Type);
    }

    TZentavoActivity* Entry(TZentavoProject* p, const QString& Task, double Price, const QString& Status = "Open")
    {
        TZentavoActivity* a = AddEntry(p, clock - 1, 1, Task, Price);
        // The type is taken from the global task list by name, so the entry's type follows its
        // task's type.
        a->SetTaskType(root->Tasks()->GetTaskType(Task));
        a->SetPrice(Price);
        a->SetStatus(Status);
        // Setup edits would otherwise count as changes, and the tests compare Modified() after a
        // run.
        a->SetModifiedState(msUnchanged);
        return a;
    }

    // An empty task name selects all tasks. SkipInvoiced keeps its default, which the first test
    // shows skips invoiced entries.
    TPriceChangeOptions Options(const QString& Task = QString())
    {
        TPriceChangeOptions o;
        o.TaskName = Task;
        o.Projects = {project};
        o.Statuses = {QStringLiteral("Open")};
        return o;
    }

    TZentavoProject* project = nullptr;
};

TEST_F(PriceChangeTest, AllTasksRepricesStandardTasksOfTickedStatusesOnly)
{
    // Four cases change, which is the count expected: "standard task", "other case" (so statuses
    // match in any case), "deleted entries too" and "just over". For 50.00009 the gap to 50 is
    // 0.00009, under 0.0001, so the price stays; for 50.0002 the gap is 0.0002 and the price is
    // reset. Fixed-price, budget and unknown tasks keep their prices.
    const struct {
        const char* name;
        QString task;
        double price;
        QString status;
        QString invoice;
        bool deleted;
        double expected;
    } cases[] = {
        {"standard task", "Work", 40, "Open", "", false, 50},
        {"status ticked, other case", "Work", 40, "open", "", false, 50},
        {"deleted entries too", "Work", 40, "Open", "", true, 50},
        {"within 0.0001", "Work", 50.00009, "Open", "", false, 50.00009},
        {"just over 0.0001", "Work", 50.0002, "Open", "", false, 50},
        {"fixed price kept", "Fix", 10, "Open", "", false, 10},
        {"budget kept", "Budget", 10, "Open", "", false, 10},
        {"task no longer listed", "Gone", 10, "Open", "", false, 10},
        {"status not ticked", "Work", 40, "Closed", "", false, 40},
        {"invoiced skipped", "Work", 40, "Open", "2024-001", false, 40},
    };
    std::vector<TZentavoActivity*> entries;
    for (const auto& c : cases) {
        TZentavoActivity* a = Entry(project, c.task, c.price, c.status);
        a->SetInvoiceNumber(c.invoice);
        if (c.deleted)
            a->SetDeleted(true);
        // Setting the invoice number or the deleted flag may mark the entry changed, so the state
        // is reset again.
        a->SetModifiedState(msUnchanged);
        entries.push_back(a);
    }
    EXPECT_EQ(ApplyPriceChange(*root, Options()), 4);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_DOUBLE_EQ(entries[i]->Price(), cases[i].expected) << cases[i].name;
        // An entry must be marked modified exactly when its price changed.
        EXPECT_EQ(entries[i]->Modified(), cases[i].expected != cases[i].price ? msModified : msUnchanged)
            << cases[i].name;
    }
    // Without skipping, the invoiced entry follows too.
    TPriceChangeOptions all = Options();
    all.SkipInvoiced = false;
    // Only the invoiced entry is still at 40; the other four already hold 50, so the count is 1.
    EXPECT_EQ(ApplyPriceChange(*root, all), 1);
    EXPECT_DOUBLE_EQ(entries.back()->Price(), 50);
}

// When one task is named, its type no longer matters: the fixed-price task "Fix" goes to its
// global price of 100.
TEST_F(PriceChangeTest, OneTaskUsesTheGlobalPriceWhateverTheType)
{
    TZentavoActivity* work = Entry(project, "Work", 40);
    TZentavoActivity* fix = Entry(project, "Fix", 10);
    TZentavoActivity* lower = Entry(project, "work", 40);  // the name must match exactly
    EXPECT_EQ(ApplyPriceChange(*root, Options("Fix")), 1);
    EXPECT_DOUBLE_EQ(fix->Price(), 100);
    EXPECT_DOUBLE_EQ(work->Price(), 40);
    EXPECT_DOUBLE_EQ(lower->Price(), 40);
    // A task name with no entries changes nothing, and the count is 0.
    EXPECT_EQ(ApplyPriceChange(*root, Options("Nothing")), 0);
}

TEST_F(PriceChangeTest, ProjectsAreTheTickedOnesEvenWithOneName)
{
    TZentavoProject* twin = AddProject(QStringLiteral("Alpha"));
    TZentavoProject* own = AddProject(QStringLiteral("Own tasks"));
    own->CopyProjectTasks();
    ASSERT_TRUE(own->HasProjectTasks());
    // "Own tasks" has its own task list and is left out; the two projects named "Alpha" are both
    // listed and are told apart only by pointer.
    const std::vector<TZentavoProject*> listed = PriceChangeProjects(*root);
    EXPECT_EQ(listed, (std::vector<TZentavoProject*>{project, twin}));

    TZentavoActivity* a = Entry(project, "Work", 40);
    TZentavoActivity* b = Entry(twin, "Work", 40);
    TPriceChangeOptions o = Options();
    o.Projects = {twin};
    EXPECT_EQ(ApplyPriceChange(*root, o), 1);
    EXPECT_DOUBLE_EQ(a->Price(), 40);
    EXPECT_DOUBLE_EQ(b->Price(), 50);

    // A project freed meanwhile is passed over.
    o.Projects = {project, twin};
    // o still holds the twin's pointer, yet only entry a is repriced, so the count is 1.
    root->Projects()->RemoveProject(twin, false);
    EXPECT_EQ(ApplyPriceChange(*root, o), 1);
    EXPECT_DOUBLE_EQ(a->Price(), 50);
}

// Without a currency the question has no double blank before the price.
TEST_F(PriceChangeTest, QuestionWithoutACurrency)
{
    TFakeGridDialogs dialogs;
    root->SetCurrency(QString());
    AddProject(QStringLiteral("Alpha"));
    QString question;
    dialogs.OnExecute = [&](QDialog& d) {
        question = static_cast<TQueryPriceChangeDialog&>(d).lbQuestion->text();
        // Rejecting applies nothing; the step only captures the question text.
        return int(QDialog::Rejected);
    };
    QueryPriceChange(QStringLiteral("Work"));
    EXPECT_EQ(question, QStringLiteral("Update task prices in project activities to the default price for task 'Work' of 50.00?"));
}

TEST_F(PriceChangeTest, DialogQuestionListsAndOK)
{
    TFakeGridDialogs dialogs;
    root->SetCurrency(QStringLiteral("%s€"));  // a currency is text, never a format
    AddProject(QStringLiteral("Alpha"));
    TZentavoActivity* a = Entry(project, "Work", 40);
    int shown = 0;
    dialogs.OnExecute = [&](QDialog& d) {
        ++shown;
        auto& dlg = static_cast<TQueryPriceChangeDialog&>(d);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Change activity price..."));
        EXPECT_EQ(dlg.lbQuestion->text(),
                  QStringLiteral("Update task prices in project activities to the default price for task 'Work' of "
                                 "%s€ 50.00?"));
        EXPECT_TRUE(dlg.lbNote->isHidden());
        // Before "change" is picked, "leave" is selected, and OK and the project list are
        // disabled.
        EXPECT_TRUE(dlg.rbLeave->isChecked());
        EXPECT_FALSE(dlg.btnOK->isEnabled());
        EXPECT_FALSE(dlg.clbProjects->isEnabled());
        // Two projects: the fixture's and the one added in this test.
        EXPECT_EQ(dlg.clbProjects->count(), 2);
        EXPECT_EQ(dlg.clbStatus->count(), 2);
        EXPECT_EQ(dlg.clbStatus->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(dlg.clbStatus->item(1)->checkState(), Qt::Unchecked);
        EXPECT_TRUE(dlg.cbSkipInvoiced->isChecked());
        dlg.rbChange->setChecked(true);
        EXPECT_TRUE(dlg.btnOK->isEnabled());
        EXPECT_TRUE(dlg.clbProjects->isEnabled());
        // Unticking skip-invoiced raises the question recorded in dialogs.Asked below.
        dlg.cbSkipInvoiced->click();
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(QueryPriceChange(QStringLiteral("Work")));
    EXPECT_EQ(shown, 1);
    EXPECT_DOUBLE_EQ(a->Price(), 50);
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0],
              QStringLiteral("Important: Unchecking this option will result in differences in invoice and project data"));

    // An unknown task shows nothing; Cancel applies nothing.
    EXPECT_FALSE(QueryPriceChange(QStringLiteral("Unknown")));
    EXPECT_EQ(shown, 1);
    a->SetPrice(40);
    dialogs.OnExecute = [&](QDialog& d) {
        auto& dlg = static_cast<TQueryPriceChangeDialog&>(d);
        // With no task name the question speaks of default prices in general, and the note is
        // shown.
        EXPECT_EQ(dlg.lbQuestion->text(), QStringLiteral("Update task prices in project activities to the default prices?"));
        EXPECT_FALSE(dlg.lbNote->isHidden());
        dlg.rbChange->setChecked(true);
        return int(QDialog::Rejected);
    };
    // Cancel returns false, and the price set back to 40 stays.
    EXPECT_FALSE(QueryPriceChange(QString()));
    EXPECT_DOUBLE_EQ(a->Price(), 40);
}

}  // namespace
