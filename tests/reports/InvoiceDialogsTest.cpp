/*
 * Tests the invoice dialogs, the rules behind them and the invoice options frame against a
 * ReportFixture root with the projects web and docs. Each dialog runs through TFakeGridDialogs:
 * its OnExecute lambda is handed the dialog, reads and sets the dialog's widgets, and returns the
 * dialog result that the dialog's Execute then acts on. Questions the frame asks are recorded in
 * Asked and answered with Answer. Some tests run several cases and call TearDown and SetUp before
 * each case, so every case starts from the same root.
 */
#include "model/Invoices.h"
#include "platform/core/Format.h"
#include "reports/invoices/InvoiceDialogRules.h"
#include "reports/invoices/ZentavoInvoiceAddActivities.h"
#include "reports/invoices/ZentavoInvoiceMenuFrameUnit.h"
#include "reports/invoices/ZentavoRecordInvoice.h"
#include "tests/grid/FakeGridDialogs.h"
#include "tests/reports/ReportFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include <cmath>
#include <map>
#include <vector>

using namespace InvoiceDialogs;

namespace {

// A click on the check box of a row, as the user makes it.
void ClickCheckBox(QListWidget* List, int Row)
{
    // The option is filled in the way the view paints the item, so the style places the check
    // indicator where the list actually draws it.
    QStyleOptionViewItem opt;
    opt.initFrom(List->viewport());
    opt.rect = List->visualItemRect(List->item(Row));
    opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    opt.text = List->item(Row)->text();
    // visualItemRect is in viewport coordinates, so the click at the indicator's centre goes to
    // the viewport and toggles the row as a user's click would.
    const QPoint at = List->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, List).center();
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, at);
}

// The cents of an amount shown as "EUR 12.34".
qint64 ShownCents(const QString& Text)
{
    // Takes the last space-separated part and rounds, so "EUR 12.34" gives 1234 even when 12.34 *
    // 100 comes out as 1233.999....
    return std::llround(Text.section(QLatin1Char(' '), -1).toDouble() * 100);
}

class InvoiceDialogsTest : public ReportFixture
{
protected:
    // An invoice on Web's November work.
    TZentavoInvoice* MakeInvoice()
    {
        // The invoice is found by number on the activities. So activities 0 and 1 get the number
        // first, and only then are the items and entries built; the invoice starts with two
        // copies.
        TZentavoInvoice* inv = root->Invoices()->AddNew(QStringLiteral("I-1"));
        inv->SetClientNumber(web->ClientNumber());
        for (int i : {0, 1})
            web->Activities()->Items(i)->SetInvoiceNumber(inv->Number());
        root->Invoices()->UpdateInvoiceItems(inv);
        inv->ComputeInvoiceEntries(true);
        return inv;
    }
};

// Only closed statuses are listed, in their order, with the default closed one moved to the front;
// a default that is open does not change the order.
TEST_F(InvoiceDialogsTest, RecordStatusListPutsTheDefaultClosedFirst)
{
    root->Statuses()->Add(QStringLiteral("Billed"))->SetStatusType(ptsClosed);
    // The root starts with "Closed".
    EXPECT_EQ(RecordStatusNames(*root->Statuses()), (QStringList{"Closed", "Done", "Billed"}));
    root->Statuses()->GetByName(QStringLiteral("Billed"))->SetIsDefault(true);
    EXPECT_EQ(RecordStatusNames(*root->Statuses()), (QStringList{"Billed", "Closed", "Done"}));
    // A default open status is no candidate.
    root->Statuses()->GetByName(QStringLiteral("Open"))->SetIsDefault(true);
    EXPECT_EQ(RecordStatusNames(*root->Statuses()), (QStringList{"Billed", "Closed", "Done"}));
}

TEST_F(InvoiceDialogsTest, RecordOptionsAndCancel)
{
    // The fake is kept across cases. Only the fixture is rebuilt, because case 1 deletes
    // activities that later cases need.
    TFakeGridDialogs dialogs;
    struct Case
    {
        int Choice;  // 0 set status, 1 delete, 2 nothing, -1 cancel
    } cases[] = {{-1}, {0}, {1}, {2}};
    for (const Case& c : cases)
    {
        // Restarts the fixture so each choice starts from two open activities on a draft invoice.
        TearDown();
        SetUp();
        // A default closed status listed after "Done".
        root->Statuses()->Add(QStringLiteral("Billed"))->SetStatusType(ptsClosed);
        root->Statuses()->GetByName(QStringLiteral("Billed"))->SetIsDefault(true);
        TZentavoInvoice* inv = MakeInvoice();
        TZentavoActivity* a = web->Activities()->Items(0);
        const int before = web->Activities()->Count();
        root->Clients()->GetClientByNumber(web->ClientNumber())->SetName(QStringLiteral("ACME Ltd"));
        // The dialog is declared before the lambda, which captures it by reference and inspects it
        // while it is executing.
        TProjectInvoicesRecordDialog dlg;
        dialogs.OnExecute = [&](QDialog&) {
            EXPECT_EQ(dlg.Label1->text(), QStringLiteral("Record invoice \"I-1\""));
            // The net of the two copies MakeInvoice puts on the invoice.
            EXPECT_EQ(dlg.Totals->lblExcl->text(), QStringLiteral("EUR 210.00"));
            EXPECT_EQ(dlg.cbTargetStatus->currentText(), QStringLiteral("Billed"));
            EXPECT_TRUE(dlg.rbSetStatus->isChecked());
            if (c.Choice == 1)
                dlg.rbDeleteActivities->setChecked(true);
            if (c.Choice == 2)
                dlg.rbNoAction->setChecked(true);
            return c.Choice < 0 ? int(QDialog::Rejected) : int(QDialog::Accepted);
        };
        // Execute is true only on Accepted. The status passed in is applied, and a final date is
        // set, only then; a cancel leaves the invoice a draft.
        EXPECT_EQ(dlg.Execute(inv, isPaid), c.Choice >= 0);
        EXPECT_EQ(inv->Status(), c.Choice < 0 ? isDraft : isPaid) << c.Choice;
        EXPECT_EQ(inv->FinalDate() != 0, c.Choice >= 0);
        // Deleting removes both invoiced activities. Otherwise activity 0 takes the default closed
        // status "Billed" when the status is set, and stays "Open" for no action or a cancel.
        if (c.Choice == 1)
            EXPECT_EQ(web->Activities()->Count(), before - 2);  // both invoiced activities went
        else
            EXPECT_EQ(a->Status(), c.Choice == 0 ? QStringLiteral("Billed") : QStringLiteral("Open")) << c.Choice;
        // On accept the invoice holds a client with the name the client had when the invoice was
        // recorded.
        EXPECT_EQ(inv->PersistentClient() && inv->PersistentClient()->Name() == QStringLiteral("ACME Ltd"),
                  c.Choice >= 0);
    }
}

TEST_F(InvoiceDialogsTest, RecordWithoutClosedStatusLeavesActivities)
{
    // With no closed status left there is nothing to set: the option is disabled and no action is
    // preselected.
    root->Statuses()->Delete(QStringLiteral("Done"));
    root->Statuses()->Delete(QStringLiteral("Closed"));
    TZentavoInvoice* inv = MakeInvoice();
    TFakeGridDialogs dialogs;
    TProjectInvoicesRecordDialog dlg;
    dialogs.OnExecute = [&](QDialog&) {
        EXPECT_FALSE(dlg.rbSetStatus->isEnabled());
        EXPECT_TRUE(dlg.rbNoAction->isChecked());
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(dlg.Execute(inv, isApproved));
    EXPECT_EQ(web->Activities()->Items(0)->Status(), QStringLiteral("Open"));
}

TEST_F(InvoiceDialogsTest, AddActivitiesRowsTotalsAndStamping)
{
    TZentavoInvoice* inv = MakeInvoice();
    TFakeGridDialogs dialogs;
    TAddInvoiceActivitiesForm form;
    dialogs.OnExecute = [&](QDialog&) {
        // Web is remembered from the copies; every project of the owner is listed.
        EXPECT_EQ(form.cbProject->itemText(0), QStringLiteral("Please select a project..."));
        // The project of the invoice's copies is preselected, but its rows only fill once
        // activated is emitted, which programmatic selection does not do.
        EXPECT_EQ(form.cbProject->currentText(), QStringLiteral("Web"));
        EXPECT_EQ(form.clbActivities->count(), 0);
        QStringList projects;
        for (int i = 1; i < form.cbProject->count(); ++i)
            projects << form.cbProject->itemText(i);
        EXPECT_EQ(projects, (QStringList{"Web", "App", "Docs"}));
        emit form.cbProject->activated(form.cbProject->currentIndex());
        // Activities 0 and 1 are already on the invoice, so only 2 and 3 are offered.
        EXPECT_EQ(form.clbActivities->count(), 2);  // Design and the budget; November work is invoiced
        form.clbActivities->item(0)->setCheckState(Qt::Checked);
        EXPECT_EQ(form.Totals->lblExcl->text(), QStringLiteral("EUR 80.00"));
        EXPECT_EQ(form.Totals->lblIncl->text(), QStringLiteral("EUR 80.00"));
        return int(QDialog::Accepted);
    };
    // Only the checked activity (Items(2)) is stamped with the invoice number and copied, giving
    // the invoice three copies; the unchecked one stays unbilled.
    ASSERT_TRUE(form.Execute(inv));
    EXPECT_EQ(web->Activities()->Items(2)->InvoiceNumber(), QStringLiteral("I-1"));
    EXPECT_TRUE(web->Activities()->Items(3)->InvoiceNumber().isEmpty());
    EXPECT_EQ(inv->Activities()->Count(), 3);

    // Nothing checked: False, and an invoice without copies opens on the prompt row.
    TZentavoInvoice* empty = root->Invoices()->AddNew(QStringLiteral("I-2"));
    // An invoice without copies has no project to remember, so the prompt row stays selected. With
    // nothing checked, Execute is false even though the dialog was accepted.
    TAddInvoiceActivitiesForm second;
    dialogs.OnExecute = [&](QDialog&) {
        EXPECT_EQ(second.cbProject->currentIndex(), 0);
        return int(QDialog::Accepted);
    };
    EXPECT_FALSE(second.Execute(empty));
}

// The block shows what the checked activities add to the invoice as it bills them: joining a
// line, their time is rounded once with the line's.
TEST_F(InvoiceDialogsTest, SelectionTotalsAreWhatTheInvoiceGrowsBy)
{
    root->Tasks()->Add(QStringLiteral("Design"))->SetVAT(0.2);
    TZentavoInvoice* inv = root->Invoices()->AddNew(QStringLiteral("I-3"));
    const TDateTime day = EncodeDateTime(2024, 12, 9, 9, 0, 0, 0);
    // 20 min at 100 bills 0.33 h: a net of 33.00.
    Add(docs, day, 20.0 / 60, QStringLiteral("Design"), 100)->SetInvoiceNumber(inv->Number());
    root->Invoices()->UpdateInvoiceItems(inv);
    inv->ComputeInvoiceEntries(true);
    ASSERT_NEAR(inv->TotalExclVAT(), 33, 1e-9);
    const double net = inv->TotalExclVAT(), vat = inv->TotalVAT();

    // 20 min and 1 s more: the line bills 0.67 h, 34.00 more than the 0.33 h it billed.
    const QList<TZentavoActivity*> checked{Add(docs, day + 0.1, 20.0 / 60, QStringLiteral("Design"), 100),
                                           Add(docs, day + 0.2, 1.0 / 3600, QStringLiteral("Design"), 100)};
    // An empty selection adds nothing.
    EXPECT_EQ(SelectionTotals(*inv, {}).ExclVAT, 0);
    // The preview prices the line as it would become, minus what it bills now: 67.00 - 33.00 =
    // 34.00, with VAT 34 x 0.2 = 6.80.
    const TTotals t = SelectionTotals(*inv, checked);
    EXPECT_NEAR(t.ExclVAT, 34, 1e-9);
    EXPECT_NEAR(t.VAT, 6.8, 1e-9);
    EXPECT_NEAR(t.IncVAT(), 40.8, 1e-9);
    ASSERT_EQ(AddActivities(*inv, checked), 2);
    // Recomputing without rebuilding the items shows the invoice grew by exactly the preview.
    inv->ComputeInvoiceEntries(false);
    EXPECT_NEAR(inv->TotalExclVAT(), net + t.ExclVAT, 1e-9);
    EXPECT_NEAR(inv->TotalVAT(), vat + t.VAT, 1e-9);
}

// Each row of "Add activities" shows what the invoice bills for its activity: the checked rows
// add up to the total shown, which is what the invoice grows by, for durations with seconds and
// prices with three decimals, joining a line the invoice has and making new ones.
TEST_F(InvoiceDialogsTest, AddActivitiesRowsAddUpToTheTotal)
{
    TZentavoInvoice* inv = root->Invoices()->AddNew(QStringLiteral("I-5"));
    const TDateTime day = EncodeDateTime(2024, 12, 9, 9, 0, 0, 0);
    // The existing line entry: 1 h at 75.125.
    Add(docs, day, 1, QStringLiteral("Work"), 75.125)->SetInvoiceNumber(inv->Number());
    root->Invoices()->UpdateInvoiceItems(inv);
    inv->ComputeInvoiceEntries(true);
    const double before = inv->TotalExclVAT();
    const struct
    {
        int Seconds;
        double Price;
    } listed[] = {{4033, 75.125}, {1201, 75.125}, {10799, 39.995}, {31, 75.125}, {5437, 62.333}};
    for (int i = 0; i < 5; ++i)
        Add(docs, day + (i + 1) * 0.1, listed[i].Seconds / 3600.0, QStringLiteral("Work"), listed[i].Price);
    // Clicks on the check boxes of these rows, in turn; after each, what the rows show.
    const QList<int> clicks = {0, 2, 1, 4, 3, 2};
    // Holds the last total shown, to compare with the invoice after Execute.
    qint64 shown = 0;
    TFakeGridDialogs dialogs;
    TAddInvoiceActivitiesForm form;
    dialogs.OnExecute = [&](QDialog&) {
        // Showing the form lays the list out, so item rects and click points are real.
        form.show();
        // setCurrentIndex does not emit activated, so it is emitted by hand to fill the rows.
        form.cbProject->setCurrentIndex(form.cbProject->findText(QStringLiteral("Docs")));
        emit form.cbProject->activated(form.cbProject->currentIndex());
        QListWidget* list = form.clbActivities;
        EXPECT_EQ(list->count(), 5);
        // 1:07:13 at 75.125 on its own bills 1.12 h: 84.14.
        EXPECT_EQ(form.RowAmountText(0), QStringLiteral("EUR 84.14"));
        for (int row : clicks)
        {
            const Qt::CheckState was = list->item(row)->checkState();
            ClickCheckBox(list, row);
            // An unchanged state means the click missed the check box.
            EXPECT_NE(list->item(row)->checkState(), was) << "row " << row;
            qint64 rows = 0;
            for (int r = 0; r < list->count(); ++r)
                if (list->item(r)->checkState() == Qt::Checked)
                    rows += ShownCents(form.RowAmountText(r));
            shown = ShownCents(form.Totals->lblExcl->text());
            // The rows share the line's rounding, so their cents must sum to the total shown, with
            // no cent lost or gained.
            EXPECT_EQ(rows, shown) << "after a click on row " << row;
        }
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(form.Execute(inv));
    inv->ComputeInvoiceEntries(false);
    // After accepting, the invoice grows by the last total the form showed, to the cent.
    EXPECT_EQ(std::llround((inv->TotalExclVAT() - before) * 100), shown);
    EXPECT_EQ(inv->Activities()->Count(), 5);
}

// A ticked row of "Add activities" shows the detail the invoice then holds for its activity,
// wherever the added activities fall among the invoice's copies of the same line (one project,
// task and price): the line's hours and cents are shared in the invoice's order, and the rows
// follow that order, not the order they were ticked in.
TEST_F(InvoiceDialogsTest, AddActivitiesRowsShowTheDetailsTheInvoiceHolds)
{
    // Seven entries of one line, in date order as the project holds them.
    const int seconds[] = {4033, 10441, 1201, 7213, 5437, 3599, 2417};
    const struct
    {
        const char* Name;
        std::vector<int> Existing;  // entries the invoice bills already
        std::vector<int> Ticked;    // entries ticked, in the order of the clicks
    } cases[] = {
        {"before", {4, 5}, {2, 0, 1}},
        {"between", {0, 6}, {3, 2, 4}},
        {"after", {0, 1}, {6, 4, 5}},
        {"around", {2, 4}, {6, 0, 3}},
        {"all but one", {3}, {0, 1, 2, 4, 5, 6}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        // A project of its own, so the seven entries are the only ones in the line.
        TZentavoProject* harbour = AddProject(QStringLiteral("Harbour"));
        TZentavoInvoice* inv = root->Invoices()->AddNew(QStringLiteral("I-7"));
        std::vector<TZentavoActivity*> entries;
        for (int i = 0; i < 7; ++i)
            entries.push_back(Add(harbour, EncodeDateTime(2024, 11, 4 + i, 9, 0, 0, 0), seconds[i] / 3600.0,
                                  QStringLiteral("Work"), 62.333));
        for (int i : c.Existing)
            entries[size_t(i)]->SetInvoiceNumber(inv->Number());
        root->Invoices()->UpdateInvoiceItems(inv);
        inv->ComputeInvoiceEntries(true);

        // Cents shown per ticked activity.
        std::map<const TZentavoActivity*, qint64> shown;
        TFakeGridDialogs dialogs;
        TAddInvoiceActivitiesForm form;
        dialogs.OnExecute = [&](QDialog&) {
            form.show();
            form.cbProject->setCurrentIndex(form.cbProject->findText(QStringLiteral("Harbour")));
            emit form.cbProject->activated(form.cbProject->currentIndex());
            QListWidget* list = form.clbActivities;
            EXPECT_EQ(list->count(), int(7 - c.Existing.size()));
            // Rows are found by the activity pointer in UserRole, since the list follows date
            // order, not the order of the ticks.
            const auto rowOf = [&](const TZentavoActivity* a) {
                for (int r = 0; r < list->count(); ++r)
                    if (list->item(r)->data(Qt::UserRole).value<void*>() == a)
                        return r;
                return -1;
            };
            for (int i : c.Ticked)
                ClickCheckBox(list, rowOf(entries[size_t(i)]));
            // Read only after every tick, because each tick can change the share shown on rows
            // ticked before it.
            for (int i : c.Ticked)
                shown[entries[size_t(i)]] = ShownCents(form.RowAmountText(rowOf(entries[size_t(i)])));
            return int(QDialog::Accepted);
        };
        ASSERT_TRUE(form.Execute(inv));
        // As the invoices page shows it and the document prints it.
        inv->ComputeInvoiceEntries(false);
        inv->UpdateActivityPrices();
        // The figures are indexed like inv->Activities(), so entry k pairs with copy k.
        const std::vector<TInvoiceActivityFigures> details = inv->ActivityFigures();
        ASSERT_EQ(inv->Activities()->Count(), int(c.Existing.size() + c.Ticked.size()));
        size_t compared = 0;
        for (int k = 0; k < inv->Activities()->Count(); ++k)
        {
            // FindSource leads each copy back to its project activity, the key of shown; copies
            // the invoice already had are skipped.
            const TZentavoActivity* source = inv->Activities()->Items(k)->FindSource();
            ASSERT_NE(source, nullptr);
            if (!shown.count(source))
                continue;
            ++compared;
            EXPECT_EQ(shown[source], std::llround(details[size_t(k)].Total * 100)) << "detail " << k;
        }
        // Each ticked activity was matched to exactly one detail.
        EXPECT_EQ(compared, c.Ticked.size());
    }
}

TEST_F(InvoiceDialogsTest, DuePeriodParsing)
{
    const struct
    {
        const char* Text;
        bool Ok;
        int Days;
    } cases[] = {
        {"10 days", true, 10},  {"10x", true, 10},      {"7 days (one week)", true, 7}, {"days", false, 5},
        {"", false, 5},         {"0 days", false, 5},   {" 10", false, 5},              {"2147483647", true, 2147483647},
        {"2147483648", false, 5}, {"99999999999999999999", false, 5},
    };
    for (const auto& c : cases)
    {
        // Starting at 5 shows that a failed parse leaves the value as it was.
        int days = 5;
        EXPECT_EQ(ParseDuePeriod(QString::fromLatin1(c.Text), days), c.Ok) << c.Text;
        EXPECT_EQ(days, c.Days) << c.Text;
    }
}

TEST_F(InvoiceDialogsTest, OptionsFrameStatesEditsAndGrouping)
{
    TZentavoInvoice* inv = MakeInvoice();
    TInvoiceMenuFrame frame;
    frame.fInvoice = inv;
    const struct
    {
        TZentavoInvoiceStatus Status;
        bool Due, Order, Grouping;
    } states[] = {{isDraft, true, true, true},
                  {isSubmitted, true, true, false},
                  {isApproved, true, false, false},
                  {isPaid, false, false, false},
                  {isRejected, false, false, false}};
    for (const auto& s : states)
    {
        inv->SetStatus(s.Status);
        frame.Fill();
        EXPECT_EQ(frame.cbInvoiceDuePeriod->isEnabled(), s.Due) << int(s.Status);
        EXPECT_EQ(frame.edPurchaseOrder->isEnabled(), s.Order) << int(s.Status);
        EXPECT_EQ(frame.cbGrouping->isEnabled(), s.Grouping) << int(s.Status);
    }
    inv->SetStatus(isDraft);
    // The open list marks the invoice's period: "14 days (two weeks)", none for 10 days.
    for (const auto& [days, row] : {std::pair{14, 1}, std::pair{10, -1}, std::pair{28, 3}})
    {
        inv->SetDuePeriod(days);
        frame.Fill();
        EXPECT_EQ(frame.cbInvoiceDuePeriod->currentText(), Format("%d days", {days}));
        EXPECT_EQ(frame.cbInvoiceDuePeriod->currentIndex(), row) << days;
    }
    inv->SetDuePeriod(14);
    frame.Fill();
    EXPECT_EQ(frame.cbInvoiceDuePeriod->currentText(), QStringLiteral("14 days"));

    // "10 workdays" parses its leading 10; "soon" fails, so the period stays 10.
    frame.cbInvoiceDuePeriod->setEditText(QStringLiteral("10 workdays"));
    frame.cbInvoiceDuePeriodChange();
    EXPECT_EQ(inv->DuePeriod(), 10);
    frame.cbInvoiceDuePeriod->setEditText(QStringLiteral("soon"));
    frame.cbInvoiceDuePeriodChange();
    EXPECT_EQ(inv->DuePeriod(), 10);
    frame.edPurchaseOrder->setText(QStringLiteral("PO-9"));
    frame.edPurchaseOrderChange();
    EXPECT_EQ(inv->PurchaseOrder(), QStringLiteral("PO-9"));

    TFakeGridDialogs dialogs;
    int updates = 0;
    frame.OnRequireUpdate = [&] { ++updates; };
    // An edited item makes the frame ask before regrouping. The answer No puts the combo back on
    // row 0 and keeps the grouping and the edit, with no update request.
    inv->Items()->GetItem(0)->SetDescription(QStringLiteral("edited"));
    dialogs.Answer = TGridDialogs::gaNo;
    frame.cbGrouping->setCurrentIndex(2);
    frame.cbGroupingChange();
    EXPECT_EQ(dialogs.Asked, std::vector<QString>{
                                 "This will update your invoice items from activities and loose your modifications, continue?"});
    EXPECT_EQ(inv->Grouping(), iaTask);
    EXPECT_EQ(frame.cbGrouping->currentIndex(), 0);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(inv->Items()->GetItem(0)->Description(), QStringLiteral("edited"));
    // Yes applies iaPriceOnly, asks the owner once to update, and rebuilds the items, which drops
    // the edit.
    dialogs.Answer = TGridDialogs::gaYes;
    frame.cbGrouping->setCurrentIndex(2);
    frame.cbGroupingChange();
    EXPECT_EQ(inv->Grouping(), iaPriceOnly);
    EXPECT_EQ(updates, 1);
    EXPECT_NE(inv->Items()->GetItem(0)->Description(), QStringLiteral("edited"));
}

}  // namespace
