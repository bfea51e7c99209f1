/*
 * Tests creating invoices from activities: collecting activities by scope and date range,
 * computing invoice items per kind in TCreateInvoiceModel, applying the model (new invoice or
 * existing draft, stamping activities with the invoice number), and the options and create
 * dialogs. The fixture builds on ReportFixture's root and projects (web, docs, app) and adds two
 * more projects for web's client, one of them archived. It points TRegistry at a file in a
 * temporary directory before each test and restores the old file name afterwards, so dialog
 * settings read and written here stay in that file. Dialogs run through TFakeGridDialogs, whose
 * OnExecute plays the modal dialog and whose Asked records messages.
 */
#include "grid/FloatGrid.h"
#include "model/Invoices.h"
#include "model/ReportItems.h"
#include "platform/core/DateTime.h"
#include "controls/DTPEx.h"
#include "platform/Registry.h"
#include "platform/core/DateText.h"
#include "reports/invoices/CreateInvoiceRules.h"
#include "reports/invoices/ZentavoCreateInvoice.h"
#include "reports/invoices/ZentavoCreateInvoiceOptionsDialog.h"
#include "tests/grid/FakeGridDialogs.h"
#include "tests/reports/ReportFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace CreateInvoice;

namespace {

class CreateInvoiceTest : public ReportFixture
{
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        // An invalid temporary directory stops the test before the registry is redirected.
        ASSERT_TRUE(dir.isValid());
        savedRegistry = TRegistry::FileName();
        // The registry file starts absent; one test checks that it is still not created.
        TRegistry::SetFileName(dir.filePath(QStringLiteral("Registry.ini")));
        // "Docs" is invoiceable like "Web"; a second client project and an archived one.
        other = AddProject(QStringLiteral("Other"));
        other->SetClientNumber(web->ClientNumber());
        // A 2-hour Work activity for the second project of web's client.
        Add(other, EncodeDateTime(2024, 11, 8, 9, 0, 0, 0), 2, QStringLiteral("Work"), 70);
        archived = AddProject(QStringLiteral("Old"));
        archived->SetClientNumber(web->ClientNumber());
        Add(archived, EncodeDateTime(2024, 11, 8, 9, 0, 0, 0), 2, QStringLiteral("Work"), 70);
        // Archived after its activity is added; no scope ever collects that activity.
        archived->SetArchived(true);
    }
    void TearDown() override
    {
        TRegistry::SetFileName(savedRegistry);
        ReportFixture::TearDown();
    }

    // Formats each activity as project/task/hours, so order and duplicates show in one list.
    static QStringList Names(const TZentavoActivityList& list)
    {
        QStringList names;
        for (const TZentavoActivity* a : list)
            names << a->Project()->Name() + "/" + a->TaskName() + "/" + QString::number(a->DurationHours());
        return names;
    }

    QTemporaryDir dir;
    QString savedRegistry;
    TZentavoProject* other = nullptr;
    TZentavoProject* archived = nullptr;
};

TEST_F(CreateInvoiceTest, ScopesCollectOpenUninvoicedActivitiesOnce)
{
    // Marking Items(0) as invoiced keeps it out of every collected set.
    web->Activities()->Items(0)->SetInvoiceNumber(QStringLiteral("7"));
    struct Case
    {
        TInvoiceScope Scope;
        QStringList Expected;
    } cases[] = {
        {isProject, {"Web/Work/2", "Web/Design/1", "Web/Budget/10"}},
        {isClient, {"Web/Work/2", "Web/Design/1", "Web/Budget/10", "Other/Work/2"}},
        // "App" hides its prices (not invoiceable); "Docs" holds only closed work.
        {isAll, {"Web/Work/2", "Web/Design/1", "Web/Budget/10", "Other/Work/2"}},
    };
    for (const Case& c : cases)
    {
        TZentavoActivityList list;
        // Items(1) is added twice beforehand; it comes out once and first, so collection keeps
        // existing entries and drops duplicates.
        list.Add(web->Activities()->Items(1));
        list.Add(web->Activities()->Items(1));
        // An empty TDateRange sets no bounds.
        CollectActivities(web, c.Scope, TDateRange{}, list);
        EXPECT_EQ(Names(list), c.Expected) << int(c.Scope);
    }
    TZentavoActivityList selected;
    selected.Add(web->Activities()->Items(0));
    // With isSelected the list stays as given: Items(0) remains although it is invoiced and lies
    // before the range's 2030 start.
    CollectActivities(web, isSelected, MakeRange(true, EncodeDate(2030, 1, 1), false, 0, false), selected);
    EXPECT_EQ(selected.Count(), 1);
}

TEST_F(CreateInvoiceTest, DateRangeWithAndWithoutPartial)
{
    // Starts at 23:00 on the 10th and runs 2 hours, so it ends on the 11th.
    TZentavoActivity* late = Add(docs, EncodeDateTime(2024, 11, 10, 23, 0, 0, 0), 2, QStringLiteral("Work"), 20);
    const TDateTime first = EncodeDate(2024, 11, 1), tenth = EncodeDate(2024, 11, 10);
    // Without Partial an activity must lie wholly inside the range; with Partial an overlap is
    // enough.
    EXPECT_FALSE(InRange(*late, MakeRange(true, first, true, tenth, false)));
    EXPECT_TRUE(InRange(*late, MakeRange(true, first, true, tenth, true)));
    // The 4th 9:00 - 10:30 against ranges.
    const TZentavoActivity& a = *web->Activities()->Items(0);
    struct Case
    {
        bool FromSet;
        TDateTime From;
        bool ToSet;
        TDateTime To;
        bool Partial;
        bool In;
    } cases[] = {
        {false, 0, false, 0, false, true},
        {true, EncodeDate(2024, 11, 4), true, EncodeDate(2024, 11, 4), false, true},
        {true, EncodeDate(2024, 11, 5), false, 0, false, false},
        {true, EncodeDate(2024, 11, 5), false, 0, true, false},
        {false, 0, true, EncodeDate(2024, 11, 3), true, false},
        {false, 0, true, EncodeDate(2024, 11, 3), false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InRange(a, MakeRange(c.FromSet, c.From, c.ToSet, c.To, c.Partial)), c.In) << c.From << " " << c.To;
    // A running activity ends now (20 Dec 12:00): not inside a range ending the 19th.
    TZentavoActivity* running = Add(docs, EncodeDateTime(2024, 12, 19, 22, 0, 0, 0), 0, QStringLiteral("Work"), 20);
    root->SetActiveActivity(running);
    EXPECT_FALSE(InRange(*running, MakeRange(false, 0, true, EncodeDate(2024, 12, 19), false)));
    EXPECT_TRUE(InRange(*running, MakeRange(false, 0, true, EncodeDate(2024, 12, 19), true)));
    // Clears the running activity so later checks see fixed end times.
    root->SetActiveActivity(nullptr);

    // Days before 1900 bound the range as the calendar reads them, here and in the report's filter.
    TZentavoActivity* old = docs->Activities()->Add(true);
    old->SetStartTime(EncodeDateTime(1850, 1, 1, 9, 0, 0, 0));
    old->SetEndTime(EncodeDateTime(1850, 1, 1, 10, 0, 0, 0));
    const Case early[] = {
        {true, EncodeDate(1850, 1, 2), false, 0, false, false},
        {false, 0, true, EncodeDate(1849, 12, 31), false, false},
        {true, EncodeDate(1849, 12, 31), true, EncodeDate(1850, 1, 1), false, true},
        {true, EncodeDate(1850, 1, 1), true, EncodeDate(1850, 1, 1), false, true},
    };
    for (const Case& c : early) {
        SCOPED_TRACE(c.From);
        SCOPED_TRACE(c.To);
        EXPECT_EQ(InRange(*old, MakeRange(c.FromSet, c.From, c.ToSet, c.To, c.Partial)), c.In);
        TZentavoFilter filter;
        if (c.FromSet)
            filter.SetStartTime(c.From);
        // The filter's end is the day after To minus one second, the last second of To; for
        // 1850-01-01 that is 1850-01-01 23:59:59, matching InRange's whole-day bound.
        if (c.ToSet)
            filter.SetEndTime(IncDateTime(IncDateTime(c.To, 1), -1.0 / SecsPerDay));
        EXPECT_EQ(filter.Match(*old), c.In);
    }
}

TEST_F(CreateInvoiceTest, ComputeItemsPerKindAndCheckBox)
{
    // The model gets all four of web's activities, budget included.
    TCreateInvoiceModel model(root);
    for (TZentavoActivity* a : *web->Activities())
        model.Activities().Add(a);
    struct Case
    {
        TZentavoInvoiceKind Kind;
        bool Include;
        QStringList Tasks;
        double Total;
    } cases[] = {
        // An activities invoice leaves the budget out; overspend subtracts it; a budget
        // invoice shows the other lines only with the check box (they bill nothing there).
        {ptikActivities, false, {"Design", "Work"}, 80 + 210},
        {ptikBudget, false, {"Budget"}, 500},
        {ptikBudget, true, {"Budget", "Design", "Work"}, 500},
        {ptikOverspend, false, {"Budget", "Design", "Work"}, 80 + 210 - 500},
    };
    for (const Case& c : cases)
    {
        model.SetKind(c.Kind);
        model.SetIncludeSelected(c.Include);
        model.ComputeItems();
        QStringList tasks;
        for (const TZentavoInvoiceItem* item : model.InvoiceItems())
            if (model.ShowsItem(*item))
                tasks << item->Task();
        EXPECT_EQ(tasks, c.Tasks) << int(c.Kind);
        // Work is 3.5 h at 60 = 210 and Design 80; the budget line is 500.
        EXPECT_NEAR(model.Preview().TotalExclVAT(), c.Total, 1e-6) << int(c.Kind) << c.Include;
    }
    model.SetKind(ptikActivities);
    model.ComputeItems();
    // Item 1 is the Work line, merging Items(0) (1.5 h) and Items(1) (2 h) into 3.5 h.
    const TZentavoInvoiceItem* work = model.InvoiceItems().GetItem(1);
    EXPECT_EQ(work->Description(), QStringLiteral("Web (Work)"));
    EXPECT_NEAR(work->Amount(), 3.5, 1e-6);
    EXPECT_DOUBLE_EQ(work->Price(), 60);
    EXPECT_EQ(work->ItemUnit(), QStringLiteral("hours"));
    model.SetKind(ptikBudget);
    model.ComputeItems();
    // The budget line keeps its budget task type.
    EXPECT_EQ(model.InvoiceItems().GetItem(0)->TaskType(), ttBudget);
}

TEST_F(CreateInvoiceTest, StampingPerKind)
{
    for (TZentavoInvoiceKind kind : {ptikActivities, ptikBudget, ptikOverspend})
        for (bool include : {false, true})
        {
            // Clears invoice numbers so each pass starts with nothing invoiced.
            for (TZentavoActivity* a : *web->Activities())
                a->SetInvoiceNumber(QString());
            TCreateInvoiceModel model(root);
            for (TZentavoActivity* a : *web->Activities())
                model.Activities().Add(a);
            model.SetKind(kind);
            model.SetIncludeSelected(include);
            // A null existing invoice makes Apply create one under the new number.
            TZentavoInvoice* invoice = model.Apply(root->Invoices()->ComputeNewInvoiceNumber(), nullptr);
            int stamped = 0;
            bool budgetStamped = false;
            for (const TZentavoActivity* a : *web->Activities())
                if (a->InvoiceNumber() == invoice->Number())
                {
                    ++stamped;
                    budgetStamped |= a->TaskType() == ttBudget;
                    // Each stamped activity is marked modified.
                    EXPECT_NE(a->Modified(), msUnchanged);
                }
            EXPECT_EQ(budgetStamped, kind != ptikActivities) << int(kind) << include;
            // An activities invoice stamps the three non-budget activities; budget and overspend
            // invoices stamp all four, whatever the check box says.
            EXPECT_EQ(stamped, kind == ptikActivities ? 3 : 4) << int(kind) << include;
            EXPECT_EQ(invoice->InvoiceKind(), kind);
        }
}

TEST_F(CreateInvoiceTest, OverspendInvoiceBillsOverspend)
{
    // A budget of 500 and 700 of hours: the overspend invoice bills 200.
    TZentavoProject* p = AddProject(QStringLiteral("Fixed"));
    Add(p, EncodeDateTime(2024, 11, 1, 8, 0, 0, 0), 0, QStringLiteral("Budget"), 500)->SetTaskType(ttBudget);
    Add(p, EncodeDateTime(2024, 11, 2, 8, 0, 0, 0), 7, QStringLiteral("Work"), 100);
    TCreateInvoiceModel model(root);
    for (TZentavoActivity* a : *p->Activities())
        model.Activities().Add(a);
    model.SetKind(ptikOverspend);
    model.ComputeItems();
    // Overspend previews 700 of hours minus the 500 budget = 200.
    EXPECT_NEAR(model.Preview().TotalExclVAT(), 200, 1e-6);
    TZentavoInvoice* invoice = model.Apply(QString(), nullptr);
    // Rebuilt from the stamped activities, the stored invoice totals the same as the preview.
    root->Invoices()->UpdateInvoiceItems(invoice);
    invoice->ComputeInvoiceEntries(true);
    EXPECT_NEAR(invoice->TotalExclVAT(), 200, 1e-6);
}

TEST_F(CreateInvoiceTest, NewOrExistingDraftAndClient)
{
    TZentavoInvoice* withClient = root->Invoices()->AddNew(QStringLiteral("100"));
    TZentavoClient* beta = root->Clients()->AddNew();
    withClient->SetClientNumber(beta->Number());
    TZentavoInvoice* noClient = root->Invoices()->AddNew(QStringLiteral("101"));
    TZentavoInvoice* sent = root->Invoices()->AddNew(QStringLiteral("102"));
    sent->SetStatus(isSubmitted);

    TCreateInvoiceModel model(root);
    // The activity without a client does not decide the model's client; web's does.
    model.Activities().Add(docs->Activities()->Items(0));  // no client
    model.Activities().Add(web->Activities()->Items(0));
    EXPECT_EQ(model.Client(), web->ClientNumber());
    const QList<TZentavoInvoice*> drafts = model.DraftInvoices();
    // Only drafts are offered, in creation order, whatever their client; the submitted invoice is
    // left out.
    EXPECT_EQ(drafts, (QList<TZentavoInvoice*>{withClient, noClient}));
    // A draft's text is its number, its date and the client text in parentheses, empty when it has
    // no client.
    EXPECT_EQ(TCreateInvoiceModel::DraftText(*noClient),
              QStringLiteral("101 ") + DateToStr(noClient->Date()) + QStringLiteral(" ()"));

    // Adding to a draft returns that draft and keeps its own client.
    EXPECT_EQ(model.Apply(QString(), withClient), withClient);
    EXPECT_EQ(withClient->ClientNumber(), beta->Number());
    // A draft without a client takes the model's client.
    model.Apply(QString(), noClient);
    EXPECT_EQ(noClient->ClientNumber(), web->ClientNumber());
    TZentavoInvoice* created = model.Apply(QStringLiteral("200"), nullptr);
    EXPECT_EQ(created->Number(), QStringLiteral("200"));
    EXPECT_EQ(created->ClientNumber(), web->ClientNumber());
}

TEST_F(CreateInvoiceTest, DuplicateNumberRefused)
{
    root->Invoices()->AddNew(QStringLiteral("INV-5"));
    app->Activities()->Items(0)->SetInvoiceNumber(QStringLiteral("Old-1"));
    TCreateInvoiceModel model(root);
    model.Activities().Add(web->Activities()->Items(0));
    // Numbers compare ignoring case, against invoices and against invoice numbers on activities of
    // any project; the message repeats what was typed.
    EXPECT_EQ(model.CheckNewNumber(QStringLiteral("inv-5")), QStringLiteral("Invoice number inv-5 already exists."));
    EXPECT_EQ(model.CheckNewNumber(QStringLiteral("OLD-1")), QStringLiteral("Invoice number OLD-1 already exists."));
    EXPECT_EQ(model.CheckNewNumber(QStringLiteral("INV-6")), QString());
    const int count = root->Invoices()->Count();
    // A refused Apply throws and leaves invoices and activities unchanged.
    EXPECT_THROW(model.Apply(QStringLiteral("INV-5"), nullptr), Exception);
    EXPECT_EQ(root->Invoices()->Count(), count);
    EXPECT_TRUE(web->Activities()->Items(0)->InvoiceNumber().isEmpty());
}

TEST_F(CreateInvoiceTest, OptionsDialogTextsAndScopes)
{
    TFakeGridDialogs dialogs;
    TZentavoActivityList empty;
    int runs = 0;
    dialogs.OnExecute = [&](QDialog&) { ++runs; return int(QDialog::Accepted); };
    // An empty list returns false without showing the dialog.
    EXPECT_FALSE(TCreateInvoiceOptionsDialog::Execute(empty, true));
    EXPECT_EQ(runs, 0);

    TZentavoActivityList list;
    list.Add(web->Activities()->Items(0));
    list.Add(web->Activities()->Items(1));
    dialogs.OnExecute = [&](QDialog& d) {
        auto& dlg = static_cast<TCreateInvoiceOptionsDialog&>(d);
        // The first option shows the activity count and is checked when the second argument is
        // true.
        EXPECT_EQ(dlg.rbSelectedActivities->text(), QStringLiteral("Selected activities (2 activities)"));
        EXPECT_TRUE(dlg.rbSelectedActivities->isChecked());
        EXPECT_EQ(dlg.rbAllProjectActivities->text(), QStringLiteral("This project: Web"));
        EXPECT_EQ(dlg.rbAllClientActivities->text(),
                  QStringLiteral("This client: ") + root->Clients()->GetClientByNumber(web->ClientNumber())->DisplayText());
        // The From date starts unchecked, so no lower bound is set.
        EXPECT_FALSE(dlg.dtFrom->Checked());
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(TCreateInvoiceOptionsDialog::Execute(list, true));
    // Accepted with the selected scope leaves the list as it was.
    EXPECT_EQ(list.Count(), 2);

    dialogs.OnExecute = [&](QDialog& d) {
        auto& dlg = static_cast<TCreateInvoiceOptionsDialog&>(d);
        // With false the selected option is disabled and the project scope is checked.
        EXPECT_FALSE(dlg.rbSelectedActivities->isEnabled());
        EXPECT_TRUE(dlg.rbAllProjectActivities->isChecked());
        dlg.rbAllClientActivities->setChecked(true);
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(TCreateInvoiceOptionsDialog::Execute(list, false));
    // Rejected leaves the list untouched even though the client scope was chosen.
    EXPECT_EQ(list.Count(), 2);

    dialogs.OnExecute = [&](QDialog& d) {
        static_cast<TCreateInvoiceOptionsDialog&>(d).rbAllClientActivities->setChecked(true);
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(TCreateInvoiceOptionsDialog::Execute(list, false));
    // The client scope gives web's four activities and Other's one; the archived project's is not
    // collected.
    EXPECT_EQ(list.Count(), 5);

    TZentavoActivityList noClient;
    noClient.Add(docs->Activities()->Items(0));
    dialogs.OnExecute = [&](QDialog& d) {
        // The client scope is disabled when the activity's project has no client.
        EXPECT_FALSE(static_cast<TCreateInvoiceOptionsDialog&>(d).rbAllClientActivities->isEnabled());
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(TCreateInvoiceOptionsDialog::Execute(noClient, false));
}

TEST_F(CreateInvoiceTest, CreateDialogWithoutBudgetLeavesRegistryAlone)
{
    TFakeGridDialogs dialogs;
    TProjectInvoicesDialog dlg(root);
    dlg.fActivities.Add(web->Activities()->Items(0));
    dlg.fActivities.Add(web->Activities()->Items(1));
    dialogs.OnExecute = [&](QDialog&) {
        // Panel1 stays hidden when no selected activity is a budget one.
        EXPECT_TRUE(dlg.Panel1->isHidden());
        // Row 1 is the first item; both selected Work activities merge into one 3.5 h line.
        EXPECT_EQ(dlg.fgInvoiceItems->GetValueAsString(QStringLiteral("Task"), 1), QStringLiteral("Work"));
        EXPECT_EQ(dlg.fgInvoiceItems->GetValueAsString(QStringLiteral("Description"), 1), QStringLiteral("Web (Work)"));
        EXPECT_NEAR(dlg.fgInvoiceItems->GetValueAsDouble(QStringLiteral("Amount"), 1), 3.5, 1e-6);
        EXPECT_EQ(dlg.fgInvoiceItems->GetValueAsString(QStringLiteral("ItemUnit"), 1), QStringLiteral("hours"));
        EXPECT_NEAR(dlg.fgInvoiceItems->GetValueAsDouble(QStringLiteral("Total"), 1), 210, 1e-6);
        EXPECT_EQ(dlg.lblTotalExcl->text(), QStringLiteral("EUR 210.00"));
        // Adding to an existing invoice is disabled while no draft exists.
        EXPECT_FALSE(dlg.rbAddToExistingInvoice->isEnabled());
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(dlg.Execute());
    // Accepting stamps the activities with the new number and creates the invoice for web's
    // client.
    EXPECT_EQ(web->Activities()->Items(0)->InvoiceNumber(), dlg.fInvoiceNumber);
    EXPECT_EQ(root->Invoices()->GetByName(dlg.fInvoiceNumber)->ClientNumber(), web->ClientNumber());
    // Without a budget activity nothing is written to the registry, so its file is never created.
    EXPECT_FALSE(QFile::exists(TRegistry::FileName()));
}

TEST_F(CreateInvoiceTest, CreateDialogBudgetKindFromAndToRegistry)
{
    // Writing another value creates the file and key before the out-of-range kind is stored.
    RegWriteString(QStringLiteral("Software\\Velqor\\Zentavo"), QStringLiteral("Other"), QStringLiteral("x"));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Velqor\\Zentavo"), true));
    reg.WriteInteger(QStringLiteral("InvoiceType"), 7);  // out of range: activities
    TFakeGridDialogs dialogs;
    {
        TProjectInvoicesDialog dlg(root);
        for (TZentavoActivity* a : *web->Activities())
            dlg.fActivities.Add(a);
        dialogs.OnExecute = [&](QDialog&) {
            EXPECT_FALSE(dlg.Panel1->isHidden());
            EXPECT_TRUE(dlg.rbInvoiceActivities->isChecked());
            EXPECT_FALSE(dlg.cbBudgetIncludeSelectedActivities->isEnabled());
            dlg.rbInvoiceBudget->setChecked(true);
            EXPECT_TRUE(dlg.cbBudgetIncludeSelectedActivities->isEnabled());
            // The row count includes row 0 above the items: 2 is the budget line alone, 4 adds
            // Design and Work.
            EXPECT_EQ(dlg.fgInvoiceItems->RowCount(), 2);  // only the budget
            dlg.cbBudgetIncludeSelectedActivities->setChecked(true);
            EXPECT_EQ(dlg.fgInvoiceItems->RowCount(), 4);
            return int(QDialog::Rejected);
        };
        EXPECT_FALSE(dlg.Execute());
        // Rejecting stores nothing and stamps nothing, so the out-of-range 7 remains.
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("InvoiceType")), 7);
        EXPECT_TRUE(web->Activities()->Items(0)->InvoiceNumber().isEmpty());
    }
    {
        TProjectInvoicesDialog dlg(root);
        for (TZentavoActivity* a : *web->Activities())
            dlg.fActivities.Add(a);
        dialogs.OnExecute = [&](QDialog&) {
            dlg.rbInvoiceBudget->setChecked(true);
            dlg.cbBudgetIncludeSelectedActivities->setChecked(true);
            return int(QDialog::Accepted);
        };
        ASSERT_TRUE(dlg.Execute());
        // Accepting stores kind 1 for budget and the include flag.
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("InvoiceType")), 1);
        EXPECT_TRUE(reg.ReadBool(QStringLiteral("InvoiceBudgetSelection")));
    }
    // The next run starts from the stored kind; already invoiced activities are refused.
    {
        TProjectInvoicesDialog dlg(root);
        for (TZentavoActivity* a : *web->Activities())
            dlg.fActivities.Add(a);
        int runs = 0;
        dialogs.Asked.clear();
        dialogs.OnExecute = [&](QDialog&) { ++runs; return int(QDialog::Accepted); };
        // The second run stamped these activities, so the dialog refuses them with a message
        // before it opens.
        EXPECT_FALSE(dlg.Execute());
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(dialogs.Asked, std::vector<QString>{"Your selection contains activities that are already invoiced."});
    }
    // An uninvoiced budget activity lets the dialog open again.
    TZentavoActivity* fresh = Add(web, EncodeDateTime(2024, 12, 3, 9, 0, 0, 0), 1, QStringLiteral("Budget"), 10);
    fresh->SetTaskType(ttBudget);
    TProjectInvoicesDialog dlg(root);
    dlg.fActivities.Add(fresh);
    dialogs.OnExecute = [&](QDialog&) {
        // The dialog starts from the stored kind and include flag.
        EXPECT_TRUE(dlg.rbInvoiceBudget->isChecked());
        EXPECT_TRUE(dlg.cbBudgetIncludeSelectedActivities->isChecked());
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(dlg.Execute());
}

TEST_F(CreateInvoiceTest, CreateDialogRefusesUsedNumberAndStaysOpen)
{
    root->Invoices()->AddNew(QStringLiteral("A-1"));
    TFakeGridDialogs dialogs;
    TProjectInvoicesDialog dlg(root);
    dlg.fActivities.Add(web->Activities()->Items(0));
    bool stayedOpen = false;
    dialogs.OnExecute = [&](QDialog&) {
        dlg.Edit1->setText(QStringLiteral("a-1"));
        // -1 marks the result; the refused Accept leaves it, showing the dialog stayed open after
        // the case-insensitive duplicate.
        dlg.setResult(-1);
        dlg.done(QDialog::Accepted);
        stayedOpen = dlg.result() == -1;
        // A free number then lets the dialog accept.
        dlg.Edit1->setText(QStringLiteral("A-2"));
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(dlg.Execute());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(dialogs.Asked, std::vector<QString>{"Invoice number a-1 already exists."});
    EXPECT_EQ(dlg.fInvoiceNumber, QStringLiteral("A-2"));
}

TEST_F(CreateInvoiceTest, CreateDialogAddsToChosenDraft)
{
    // D-1 bills 20 minutes of work at 60 with a line description of the user's.
    TZentavoInvoice* first = root->Invoices()->AddNew(QStringLiteral("D-1"));
    Add(docs, EncodeDateTime(2024, 12, 9, 9, 0, 0, 0), 20.0 / 60, QStringLiteral("Work"), 60)->SetInvoiceNumber(QStringLiteral("D-1"));
    root->Invoices()->UpdateInvoiceItems(first);
    first->ComputeInvoiceEntries(true);
    // The user's line description must survive adding more work to the draft.
    first->Items()->Items(0)->SetDescription(QStringLiteral("Writing"));
    // The amount is rounded to 0.33 h before pricing: 0.33 × 60 = 19.80.
    ASSERT_NEAR(first->TotalExclVAT(), 19.80, 1e-9);
    TZentavoInvoice* last = root->Invoices()->AddNew(QStringLiteral("D-2"));
    TFakeGridDialogs dialogs;
    TProjectInvoicesDialog dlg(root);
    TZentavoActivity* more = Add(docs, EncodeDateTime(2024, 12, 10, 9, 0, 0, 0), 20.0 / 60, QStringLiteral("Work"), 60);
    dlg.fActivities.Add(more);
    dialogs.OnExecute = [&](QDialog&) {
        // Both drafts are offered and the last one, D-2, is preselected; D-3 is suggested as a new
        // number.
        EXPECT_EQ(dlg.cbInvoices->count(), 2);
        EXPECT_EQ(dlg.cbInvoices->currentIndex(), 1);
        EXPECT_EQ(dlg.Edit1->text(), QStringLiteral("D-3"));
        EXPECT_EQ(dlg.lblTotalExcl->text(), QStringLiteral("EUR 19.80"));
        dlg.rbAddToExistingInvoice->setChecked(true);
        // Choosing D-1 shows the merged summary: 40 minutes round to 0.67 h, and 0.67 × 60 =
        // 40.20.
        dlg.cbInvoices->setCurrentIndex(0);
        // The summary shows D-1 as OK leaves it: one line of 40 minutes, 0.67 h.
        EXPECT_EQ(dlg.fgInvoiceItems->RowCount(), 2);
        EXPECT_EQ(dlg.fgInvoiceItems->GetValueAsString(QStringLiteral("Description"), 1), QStringLiteral("Writing"));
        EXPECT_NEAR(dlg.fgInvoiceItems->GetValueAsDouble(QStringLiteral("Amount"), 1), 0.67, 1e-9);
        EXPECT_EQ(dlg.lblTotalExcl->text(), QStringLiteral("EUR 40.20"));
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.fInvoiceNumber, first->Number());
    EXPECT_EQ(more->InvoiceNumber(), QStringLiteral("D-1"));
    // Adding to a draft creates no invoice.
    EXPECT_EQ(root->Invoices()->Count(), 2);
    root->Invoices()->UpdateInvoiceItems(first);
    first->ComputeInvoiceEntries(false);
    EXPECT_NEAR(first->TotalExclVAT(), 40.20, 1e-9);
    (void)last;
}

}  // namespace

namespace {

// What a button shows for its text: "&&" is one "&", a single "&" only marks a shortcut.
QString Shown(const QString& Caption)
{
    // For example "R&&D" gives "R&D", "&File" gives "File", and a trailing single "&" is dropped.
    QString shown;
    for (int i = 0; i < Caption.size(); ++i)
    {
        // An "&" followed by a character is skipped and that character kept, so "&&" leaves one
        // "&"; a final lone "&" is dropped.
        if (Caption[i] == QLatin1Char('&') && i + 1 < Caption.size())
            ++i;
        else if (Caption[i] == QLatin1Char('&'))
            continue;
        shown += Caption[i];
    }
    return shown;
}

}  // namespace

// Names with "&" read as written on the dialog's radio buttons, not as shortcut marks.
TEST_F(CreateInvoiceTest, OptionsDialogShowsNamesWithAmpersandAsWritten)
{
    TFakeGridDialogs dialogs;
    // Single "&" in names would become shortcut marks unless the dialog doubles them.
    web->SetName(QStringLiteral("R&D & Web"));
    TZentavoClient* client = root->Clients()->GetClientByNumber(web->ClientNumber());
    client->SetName(QStringLiteral("Müller & Söhne GmbH"));
    TZentavoActivityList list;
    list.Add(web->Activities()->Items(0));
    QString project, clientText;
    dialogs.OnExecute = [&](QDialog& d) {
        auto& dlg = static_cast<TCreateInvoiceOptionsDialog&>(d);
        project = Shown(dlg.rbAllProjectActivities->text());
        clientText = Shown(dlg.rbAllClientActivities->text());
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(TCreateInvoiceOptionsDialog::Execute(list, true));
    EXPECT_EQ(project, QStringLiteral("This project: R&D & Web"));
    EXPECT_EQ(clientText, QStringLiteral("This client: ") + client->DisplayText());
    // Checks the name inside the client text keeps its "&" and its non-ASCII letters.
    EXPECT_TRUE(clientText.contains(QStringLiteral("Müller & Söhne GmbH"))) << clientText.toStdString();
}
