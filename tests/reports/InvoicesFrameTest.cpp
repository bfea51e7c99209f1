// The invoices page offscreen: list and filter, status workflow, entries and activities,
// deleting, clients, and an invoice made from tracked hours to a PDF file with InvoiceLindra.

#include "PrintFixture.h"

#include "grid/FloatGrid.h"
#include "model/Activities.h"
#include "model/Invoices.h"
#include "model/Tasks.h"
#include "platform/ShellOpen.h"
#include "platform/core/CountingTimer.h"
#include "reports/invoices/ZentavoCreateInvoice.h"
#include "reports/invoices/ZentavoInvoiceAddActivities.h"
#include "reports/invoices/ZentavoInvoicesFrameUnit.h"
#include "reports/invoices/ZentavoRecordInvoice.h"
#include "reports/printing/InvoiceRenderData.h"
#include "reports/printing/ZentavoPrint.h"
#include "controls/DTPEx.h"
#include "controls/SComboBox.h"
#include "platform/core/MathUtil.h"
#include "controls/TransparentButton.h"
#include "tests/grid/FakeGridDialogs.h"
#include "tests/reports/InvoicesPageFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <cmath>

namespace {

class InvoicesFrameTest : public InvoicesPageFixture
{
protected:
    TZentavoInvoice* AddInvoice(const QString& Number, TDateTime Date, TZentavoInvoiceStatus Status = isDraft,
                                const QString& Description = QString())
    {
        TZentavoInvoice* inv = root->Invoices()->AddNew(Number);
        inv->SetDate(Date);
        inv->SetStatus(Status);
        inv->SetDescription(Description);
        return inv;
    }
    // An invoice on Web's November work.
    TZentavoInvoice* WebInvoice(const QString& Number, TZentavoInvoiceStatus Status = isDraft)
    {
        TZentavoInvoice* inv = AddInvoice(Number, EncodeDate(2024, 12, 1), isDraft);
        inv->SetClientNumber(web->ClientNumber());
        for (int i : {0, 1})
            web->Activities()->Items(i)->SetInvoiceNumber(inv->Number());
        root->Invoices()->UpdateInvoiceItems(inv);
        inv->ComputeInvoiceEntries(true);
        inv->SetStatus(Status);
        return inv;
    }
    QStringList Listed() const
    {
        QStringList numbers;
        for (int i = 0; i < frame->lbInvoices->count(); ++i)
            numbers << frame->lbInvoices->item(i)->text().section(QLatin1Char(' '), 0, 0);
        return numbers;
    }
    // Writes a cell as the user would and commits it.
    void EditCell(TFloatGrid* g, const QString& Name, int Row, const QString& Text)
    {
        const int c = g->GetValueIndex(Name);
        ASSERT_TRUE(g->CellMayChange(c, Row)) << Name.toStdString();
        g->SetCellText(c, Row, Text, true);
        g->SetEditingCell(c, Row);
        g->CommitEditedCell();
    }
    void ChooseStatus(TZentavoInvoiceStatus Status)
    {
        frame->cbStatus->setCurrentIndex(int(Status));
        emit frame->cbStatus->activated(int(Status));
    }
};

TEST_F(InvoicesFrameTest, FilterSettingsDecideTheListAndTheHeader)
{
    // New invoices take the last one's settings: the purchase order is set when all exist.
    TZentavoInvoice* hosting = AddInvoice(QStringLiteral("X-1"), EncodeDate(2024, 12, 10), isRejected,
                                          QStringLiteral("Hosting"));
    AddInvoice(QStringLiteral("2024-002"), EncodeDateTime(2024, 12, 1, 15, 0, 0, 0), isPaid, QStringLiteral("Logo"));
    AddInvoice(QStringLiteral("2024-001"), EncodeDate(2024, 11, 1), isDraft, QStringLiteral("Website design"))
        ->SetClientNumber(web->ClientNumber());
    AddInvoice(QStringLiteral("2023-009"), EncodeDate(2023, 6, 1), isApproved, QStringLiteral("Old work"));
    AddInvoice(QStringLiteral("2024-003"), EncodeDate(2024, 12, 2), isSubmitted, QStringLiteral("Next"));
    hosting->SetPurchaseOrder(QStringLiteral("PO-77"));
    const int dec1 = int(EncodeDate(2024, 12, 1));
    const QString all = QStringLiteral("2023-009 2024-001 2024-002 2024-003 X-1");
    struct Case
    {
        QString Settings;
        QString Listed;
        bool Active;
    } cases[] = {
        {QString(), all, false},
        {QStringLiteral("Status=31;Text=number:2024"), QStringLiteral("2024-001 2024-002 2024-003"), true},
        {QStringLiteral("Status=31;Text=Description:Web"), QStringLiteral("2024-001"), true},
        {QStringLiteral("Status=31;Text=foo:bar"), all, true},
        {QStringLiteral("Status=31;Text=purchaseorder:po-7"), QStringLiteral("X-1"), true},
        {QStringLiteral("Status=31;Text=logo"), QStringLiteral("2024-002"), true},
        {QStringLiteral("Status=31;OlderOneYear=1"), QStringLiteral("2024-001 2024-002 2024-003 X-1"), true},
        {QStringLiteral("Status=3"), QStringLiteral("2024-001 2024-003"), true},
        {QStringLiteral("Status=7;OlderOneYear=1"), QStringLiteral("2024-001 2024-003"), true},
        // "To date" holds its whole day: the invoice at 15:00 is in, the one of the 2nd is not.
        {Format("Status=31;FormDate=%d;ToDate=%d", {dec1, dec1}), QStringLiteral("2024-002"), true},
        // No invoice selected: the reference client is "_", so no invoice has it.
        {QStringLiteral("Status=31;SameClients=1"), QString(), true},
    };
    for (const Case& c : cases)
    {
        frame = std::make_unique<TZTAVInvoicesFrame>();
        root->Invoices()->SetFilterSettings(c.Settings);
        frame->Initialize();
        EXPECT_EQ(Listed().join(QLatin1Char(' ')), c.Listed) << c.Settings.toStdString();
        EXPECT_EQ(frame->FilterLabel->text(), c.Active ? QStringLiteral(" Filters (Click to reset)")
                                                       : QStringLiteral(" Filters"))
            << c.Settings.toStdString();
        // The stored string is what the controls describe, or empty when nothing filters.
        EXPECT_EQ(root->Invoices()->FilterSettings(), c.Active ? c.Settings : QString()) << c.Settings.toStdString();
        // The last row is selected and shown.
        EXPECT_EQ(frame->Active() != nullptr, !c.Listed.isEmpty());
        if (frame->Active())
        {
            EXPECT_EQ(frame->edNumber->text(), Listed().last());
        }
    }
    // Clicking the active header resets the filter; the list follows after the debounce.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(frame->FilterLabel, &release);
    EXPECT_TRUE(root->Invoices()->FilterSettings().isEmpty());
    for (int i = 0; i < 3; ++i)
        frame->tmFilter->Tick();
    EXPECT_EQ(Listed().join(QLatin1Char(' ')), all);
    EXPECT_EQ(frame->FilterLabel->text(), QStringLiteral(" Filters"));
}

TEST_F(InvoicesFrameTest, SameClientFilterFollowsTheSelectedInvoice)
{
    AddInvoice(QStringLiteral("A-1"), EncodeDate(2024, 12, 1))->SetClientNumber(web->ClientNumber());
    AddInvoice(QStringLiteral("A-2"), EncodeDate(2024, 12, 1));
    AddInvoice(QStringLiteral("A-3"), EncodeDate(2024, 12, 1))->SetClientNumber(web->ClientNumber());
    root->Invoices()->SetFilterSettings(QString());
    frame->Initialize();
    frame->SelectInvoice(QStringLiteral("A-1"));
    frame->cbFilterClients->click();
    for (int i = 0; i < 3; ++i)
        frame->tmFilter->Tick();
    EXPECT_EQ(Listed(), (QStringList{"A-1", "A-3"}));
    EXPECT_EQ(frame->Active()->Number(), QStringLiteral("A-1"));
}

TEST_F(InvoicesFrameTest, SelectInvoiceWaitsForTheNextListFill)
{
    for (const char* n : {"A-1", "A-2"})
        AddInvoice(QString::fromLatin1(n), EncodeDate(2024, 12, 1));
    root->Invoices()->SetFilterSettings(QString());
    frame->Initialize();
    ASSERT_EQ(frame->Active()->Number(), QStringLiteral("A-2"));
    // Made elsewhere while the page was not showing.
    AddInvoice(QStringLiteral("A-0"), EncodeDate(2024, 12, 1));
    frame->SelectInvoice(QStringLiteral("A-0"));
    EXPECT_EQ(frame->Active()->Number(), QStringLiteral("A-2"));
    frame->Initialize();
    EXPECT_EQ(frame->Active()->Number(), QStringLiteral("A-0"));
    EXPECT_EQ(frame->edNumber->text(), QStringLiteral("A-0"));
    // Only once: the next showing keeps the user's choice.
    frame->SelectInvoice(QStringLiteral("A-1"));
    frame->Initialize();
    EXPECT_EQ(frame->Active()->Number(), QStringLiteral("A-1"));
}

TEST_F(InvoicesFrameTest, ShowingAgainAfterTheInvoicesWereReloaded)
{
    for (const char* n : {"A-1", "A-2", "A-3"})
        AddInvoice(QString::fromLatin1(n), EncodeDate(2024, 12, 1));
    root->Invoices()->SetFilterSettings(QString());
    frame->Initialize();
    frame->SelectInvoice(QStringLiteral("A-2"));
    // Another page reloads the data: every invoice object is new.
    root->Invoices()->Clear();
    for (const char* n : {"A-1", "A-2", "A-3"})
        AddInvoice(QString::fromLatin1(n), EncodeDate(2024, 12, 1));
    // The report page hands over a number before the page shows again.
    frame->SelectInvoice(QStringLiteral("A-3"));
    frame->Initialize();
    ASSERT_NE(frame->Active(), nullptr);
    EXPECT_EQ(frame->Active(), root->Invoices()->GetByName(QStringLiteral("A-3")));
    root->Invoices()->Clear();
    AddInvoice(QStringLiteral("B-1"), EncodeDate(2024, 12, 1));
    frame->Initialize();
    EXPECT_EQ(Listed(), QStringList{"B-1"});
    EXPECT_EQ(frame->edNumber->text(), QStringLiteral("B-1"));
}

TEST_F(InvoicesFrameTest, StatusWorkflow)
{
    TFakeGridDialogs dialogs;
    const TDateTime now = Now();
    struct Case
    {
        TZentavoInvoiceStatus From, To;
        bool Yes;                     // the record dialog's OK or the restore question's Yes
        bool ChangeActivity;          // a project activity differs from its copy
        TZentavoInvoiceStatus Result;
        bool FinalDateNow;
        int Asked;                    // 0 nothing, 1 record dialog, 2 confirmation, 3 warning
    } cases[] = {
        {isDraft, isPaid, true, false, isPaid, true, 1},
        {isDraft, isApproved, false, false, isDraft, false, 1},
        {isSubmitted, isRejected, true, false, isRejected, true, 1},
        {isDraft, isSubmitted, true, false, isSubmitted, true, 0},
        {isSubmitted, isDraft, true, false, isDraft, true, 2},
        {isSubmitted, isDraft, false, true, isSubmitted, false, 3},
        {isApproved, isPaid, true, false, isPaid, true, 0},
        {isPaid, isRejected, true, false, isRejected, true, 0},
        {isPaid, isDraft, true, false, isDraft, true, 2},
        {isPaid, isDraft, false, false, isPaid, false, 2},
        {isRejected, isSubmitted, true, true, isSubmitted, true, 0},
        {isApproved, isDraft, false, true, isApproved, false, 3},
    };
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        const std::string what = Format("%d -> %d yes %d", {int(c.From), int(c.To), int(c.Yes)}).toStdString();
        TZentavoInvoice* inv = WebInvoice(QStringLiteral("I-1"), c.From);
        inv->SetFinalDate(1);
        if (c.ChangeActivity)
            web->Activities()->Items(0)->SetPrice(61);
        root->Invoices()->SetFilterSettings(QString());
        frame->Initialize();
        ASSERT_EQ(frame->Active(), inv);
        dialogs.Asked.clear();
        dialogs.Defaults.clear();
        int executed = 0;
        dialogs.OnExecute = [&](QDialog& d) {
            ++executed;
            EXPECT_NE(dynamic_cast<TProjectInvoicesRecordDialog*>(&d), nullptr);
            return c.Yes ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        dialogs.Answer = c.Yes ? TGridDialogs::gaYes : TGridDialogs::gaNo;
        changes = 0;
        ChooseStatus(c.To);
        EXPECT_EQ(inv->Status(), c.Result) << what;
        EXPECT_EQ(frame->cbStatus->currentIndex(), int(c.Result)) << what;
        EXPECT_EQ(inv->FinalDate() == now, c.FinalDateNow) << what;
        // Every status change reaches the main window, so leaving the page saves it.
        EXPECT_EQ(changes > 0, c.Result != c.From) << what;
        EXPECT_EQ(executed, c.Asked == 1 ? 1 : 0) << what;
        if (c.Asked >= 2)
        {
            ASSERT_EQ(dialogs.Asked.size(), 1u) << what;
            if (c.Asked == 2)
                EXPECT_TRUE(dialogs.Asked[0].startsWith(QStringLiteral("You can safely restore the invoice")));
            else
                EXPECT_TRUE(dialogs.Asked[0].startsWith(QStringLiteral(
                    "Warning: your invoice will change! There are 0 missing activities and 1 changed activities.")))
                    << dialogs.Asked[0].toStdString();
            EXPECT_EQ(dialogs.Defaults[0], c.Asked == 3 ? TGridDialogs::gaNo : TGridDialogs::gaYes);
        }
        else
            EXPECT_TRUE(dialogs.Asked.empty()) << what;
        // Only a Draft can be edited.
        EXPECT_EQ(frame->edNumber->isEnabled(), inv->Status() == isDraft) << what;
        EXPECT_EQ(frame->dtDate->isEnabled(), inv->Status() == isDraft) << what;
        EXPECT_EQ(frame->btnAddEntry->isEnabled(), inv->Status() == isDraft) << what;
        EXPECT_TRUE(frame->btnPreview->isEnabled());
        EXPECT_EQ(frame->lbInvoices->currentItem()->text(), inv->PrettyText()) << what;
    }
}

// A finalised invoice's date is read-only like its other fields: the picker takes no key, wheel
// or calendar, and no other edit writes the picker's date into it.
TEST_F(InvoicesFrameTest, AFinalisedInvoiceKeepsItsDate)
{
    TFakeGridDialogs dialogs;
    const TZentavoInvoiceStatus statuses[] = {isSubmitted, isApproved, isPaid, isRejected};
    for (const TZentavoInvoiceStatus status : statuses)
        AddInvoice(QStringLiteral("S-%1").arg(int(status)), EncodeDate(2024, 12, 1), status);
    root->Invoices()->SetFilterSettings(QString());
    frame->Initialize();
    frame->show();
    for (const TZentavoInvoiceStatus status : statuses) {
        SCOPED_TRACE(int(status));
        frame->SelectInvoice(QStringLiteral("S-%1").arg(int(status)));
        TZentavoInvoice* inv = frame->Active();
        ASSERT_TRUE(inv && inv->Status() == status);
        EXPECT_FALSE(frame->dtDate->isEnabled());
        frame->dtDate->setFocus();
        for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_1}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_1 ? QStringLiteral("1") : QString());
            QApplication::sendEvent(frame->dtDate, &press);
        }
        const QPointF centre(frame->dtDate->width() / 2.0, frame->dtDate->height() / 2.0);
        QWheelEvent wheel(centre, frame->dtDate->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(frame->dtDate, &wheel);
        // Another edit of the page does not carry the picker's date into the invoice either.
        frame->InvoiceChanged(frame->cbClient);
        EXPECT_EQ(inv->Date(), EncodeDate(2024, 12, 1));
        EXPECT_EQ(Trunc(frame->dtDate->DateTime()), Trunc(EncodeDate(2024, 12, 1)));
    }
}

// A Submitted invoice is what was sent: when its activities change (a duration, a price, one
// removed) every reprint, also after a restart, is the first one, its details adding up to its
// lines. Restored to Draft after the warning that counts the changes, it bills them.
TEST_F(InvoicesFrameTest, ASubmittedInvoiceIsWhatWasSent)
{
    TFakeGridDialogs dialogs;
    const TDateTime day = EncodeDateTime(2024, 12, 3, 9, 0, 0, 0);
    TZentavoInvoice* inv = AddInvoice(QStringLiteral("S-1"), day);
    const struct
    {
        int Seconds;
        double Price;
    } work[] = {{4033, 75.125}, {8441, 75.125}, {2825, 75.125}, {5999, 99.999}};  // 1:07:13 ...
    QList<TZentavoActivity*> billed;
    for (int i = 0; i < 4; ++i)
    {
        billed << Add(web, day + i * Hour * 3, work[i].Seconds / 3600.0, QStringLiteral("Work"), work[i].Price);
        billed.back()->SetDescription(QStringLiteral("Task %1").arg(i));
        billed.back()->SetInvoiceNumber(inv->Number());
    }
    root->Invoices()->SetFilterSettings(QString());
    frame->Initialize();
    ASSERT_EQ(frame->Active(), inv);
    ChooseStatus(isSubmitted);
    ASSERT_EQ(inv->Status(), isSubmitted);

    // A reprint: the page shows the invoice again from the model, then fills the document.
    const auto print = [&] {
        frame->Initialize();
        auto node = TTreeFilerNode::Create();
        frame->FillRenderData(frame->Active(), node.get());
        // Details and lines add up to the net, in cents and hundredths of hours.
        const auto sum = [&](const QString& Rows, const QString& Key) {
            qint64 units = 0;
            for (int i = 0; i <= node->NodesMax(Rows); ++i)
                units += std::llround(node->GetNodes(Rows, i)->ReadDouble(Key, 0) * 100);
            return units;
        };
        EXPECT_EQ(sum(QStringLiteral("Activity"), QStringLiteral("Total")), sum(QStringLiteral("Summary"), QStringLiteral("Total")));
        EXPECT_EQ(sum(QStringLiteral("Summary"), QStringLiteral("Total")),
                  std::llround(node->ReadDouble(QStringLiteral("TotalExclVAT"), 0) * 100));
        EXPECT_EQ(sum(QStringLiteral("Activity"), QStringLiteral("Hours")), sum(QStringLiteral("Summary"), QStringLiteral("Hours")));
        QStringList xml;
        node->AssignTo(xml);
        return xml.join(QLatin1Char('\n'));
    };
    const QString first = print();
    ASSERT_TRUE(first.contains(QStringLiteral("Task 2")));

    billed[0]->SetDuration(billed[0]->Duration() + 1799.0 / 86400);
    billed[1]->SetPrice(80.5);
    billed[2]->Delete();
    EXPECT_EQ(print(), first);
    EXPECT_EQ(print(), first);
    // A restart: the data file is read again.
    auto stored = TTreeFilerNode::Create();
    root->Invoices()->WriteToFiler(stored.get());
    root->Invoices()->ReadFromFiler(stored.get());
    frame->SelectInvoice(QStringLiteral("S-1"));
    EXPECT_EQ(print(), first);

    inv = frame->Active();
    ASSERT_NE(inv, nullptr);
    dialogs.Answer = TGridDialogs::gaYes;
    ChooseStatus(isDraft);
    ASSERT_EQ(inv->Status(), isDraft);
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_TRUE(dialogs.Asked[0].startsWith(
        QStringLiteral("Warning: your invoice will change! There are 1 missing activities and 3 changed activities.")))
        << dialogs.Asked[0].toStdString();
    // The Draft bills its activities as they are now: each price's time rounded once.
    ASSERT_EQ(inv->Activities()->Count(), 3);
    const double hours75 = (work[0].Seconds + 1799) / 3600.0, hours80 = work[1].Seconds / 3600.0,
                 hours99 = work[3].Seconds / 3600.0;
    EXPECT_NEAR(inv->TotalExclVAT(),
                RoundMoney(RoundHours(hours75) * 75.125) + RoundMoney(RoundHours(hours80) * 80.5)
                    + RoundMoney(RoundHours(hours99) * 99.999),
                1e-9);
    const QString draft = print();
    EXPECT_NE(draft, first);
    EXPECT_FALSE(draft.contains(QStringLiteral("Task 2")));
}

TEST_F(InvoicesFrameTest, RestoringKeepsAClientThatIsNoLongerListed)
{
    TFakeGridDialogs dialogs;
    TZentavoInvoice* inv = WebInvoice(QStringLiteral("I-1"), isDraft);
    inv->UpdatePersistentClient();
    inv->SetStatus(isPaid);
    const QString number = inv->ClientNumber();
    ASSERT_FALSE(number.isEmpty());
    // The client goes from the list; the paid invoice keeps its copy.
    root->Clients()->Delete(root->Clients()->IndexOf(root->Clients()->GetClientByNumber(number)));
    ASSERT_EQ(root->Clients()->GetClientByNumber(number), nullptr);
    root->Invoices()->SetFilterSettings(QString());
    frame->Initialize();
    EXPECT_EQ(frame->cbClient->currentIndex(), -1);
    EXPECT_TRUE(frame->cbClient->placeholderText().startsWith(number + QStringLiteral(" - ACME")));
    dialogs.Answer = TGridDialogs::gaYes;
    ChooseStatus(isDraft);
    ASSERT_EQ(inv->Status(), isDraft);
    EXPECT_EQ(inv->ClientNumber(), number);
}

TEST_F(InvoicesFrameTest, EntriesTasksAndOverrides)
{
    TZentavoTask* consult = root->Tasks()->Add(QStringLiteral("Consult"));
    consult->SetPrice(90);
    consult->SetVAT(0.21);
    TZentavoInvoice* inv = WebInvoice(QStringLiteral("I-1"));
    root->Invoices()->SetFilterSettings(QString());
    frame->Initialize();
    EXPECT_EQ(frame->Tasks().ToStringList().first(), QStringLiteral("(none)"));
    EXPECT_TRUE(frame->Tasks().ToStringList().contains(QStringLiteral("Consult")));
    TFloatGrid* items = frame->fgInvoiceItems;
    TFloatGrid* acts = frame->fgActivities;
    ASSERT_EQ(inv->Items()->Count(), 1);  // one time line: Work at 60
    ASSERT_EQ(acts->RowCount(), 3);
    EXPECT_EQ(frame->lbTotalHours->text(), QStringLiteral("3.50"));
    EXPECT_EQ(frame->lbTotalExclVAT->text(), QStringLiteral("EUR 210.00"));
    // A time line's Amount and Unit are not the user's; its Price is, and reaches the copies.
    EXPECT_FALSE(items->CellMayChange(items->GetValueIndex(QStringLiteral("Amount")), 1));
    EXPECT_FALSE(items->CellMayChange(items->GetValueIndex(QStringLiteral("ItemUnit")), 1));
    EXPECT_EQ(items->GetValueAsString(QStringLiteral("ItemUnit"), 1), QStringLiteral("hours"));
    changes = 0;
    EditCell(items, QStringLiteral("Price"), 1, QStringLiteral("100"));
    EXPECT_GT(changes, 0);
    for (int r : {1, 2})
        EXPECT_DOUBLE_EQ(acts->GetValueAsDouble(QStringLiteral("Price"), r), 100);
    EXPECT_DOUBLE_EQ(inv->Activities()->GetItem(0)->Price(), 100);
    EXPECT_EQ(frame->lbTotalExclVAT->text(), QStringLiteral("EUR 350.00"));
    EditCell(items, QStringLiteral("VAT"), 1, QStringLiteral("9"));
    EXPECT_DOUBLE_EQ(inv->Activities()->GetItem(1)->VAT(), 0.09);
    EXPECT_DOUBLE_EQ(acts->GetValueAsDouble(QStringLiteral("VAT"), 2), 9);
    QFont font;
    acts->OnGetCellFont(acts, acts->GetValueIndex(QStringLiteral("Price")), 1, font);
    EXPECT_TRUE(font.bold());

    // An amount entry without task shows Show, Task and Description only.
    frame->btnAddEntryClick();
    ASSERT_EQ(inv->Items()->Count(), 2);
    const int row = 2;
    EXPECT_EQ(inv->Items()->GetItem(1)->ItemType(), iiuAmount);
    EXPECT_FALSE(items->CellMayChange(items->GetValueIndex(QStringLiteral("Amount")), row));
    EXPECT_TRUE(items->CellMayChange(items->GetValueIndex(QStringLiteral("Description")), row));
    // A global task fills the empty price and VAT.
    EditCell(items, QStringLiteral("Task"), row, QStringLiteral("Consult"));
    TZentavoInvoiceItem* entry = inv->Items()->GetItem(1);
    EXPECT_EQ(entry->Task(), QStringLiteral("Consult"));
    EXPECT_DOUBLE_EQ(entry->Price(), 90);
    EXPECT_DOUBLE_EQ(entry->VAT(), 0.21);
    EXPECT_DOUBLE_EQ(items->GetValueAsDouble(QStringLiteral("Price"), row), 90);
    EXPECT_DOUBLE_EQ(items->GetValueAsDouble(QStringLiteral("VAT"), row), 21);
    EditCell(items, QStringLiteral("Amount"), row, QStringLiteral("2"));
    EditCell(items, QStringLiteral("ItemUnit"), row, QStringLiteral("pieces"));
    EXPECT_EQ(entry->StoredItemUnit(), QStringLiteral("pieces"));
    EXPECT_DOUBLE_EQ(items->GetValueAsDouble(QStringLiteral("Total"), row), 180);
    EXPECT_EQ(frame->lbTotalExclVAT->text(), QStringLiteral("EUR 530.00"));
    // "(none)" is no task; the price stays as it was.
    EditCell(items, QStringLiteral("Task"), row, QStringLiteral("(none)"));
    EXPECT_TRUE(entry->Task().isEmpty());
    EXPECT_DOUBLE_EQ(entry->Price(), 90);

    // Delete entries: the selected rows, after the question.
    TFakeGridDialogs dialogs;
    items->SetSelection({0, 1, 7, 2});
    dialogs.Answer = TGridDialogs::gaNo;
    frame->btnDeleteEntryClick();
    EXPECT_EQ(inv->Items()->Count(), 2);
    dialogs.Answer = TGridDialogs::gaYes;
    items->SetSelection({0, 2, 7, 2});
    frame->btnDeleteEntryClick();
    EXPECT_EQ(dialogs.Asked.back(), QStringLiteral("Delete selected invoice entries?"));
    ASSERT_EQ(inv->Items()->Count(), 1);
    EXPECT_EQ(inv->Items()->GetItem(0)->ItemType(), iiuTime);
}

// Lines at three VAT rates whose unrounded sums are a cent off the printed ones: the invoices
// page, the record dialog and the render data show the same figures, and net + VAT = gross.
TEST_F(InvoicesFrameTest, FiguresAddUpToTheCentOnEveryScreen)
{
    TZentavoInvoice* inv = WebInvoice(QStringLiteral("I-1"));
    const double rates[] = {0.21, 0.09, 0.0};
    for (int i = 0; i < 30; ++i) {
        TZentavoInvoiceItem* line = inv->Items()->Add();
        line->SetItemType(iiuAmount);
        line->SetTask(QStringLiteral("Parts"));
        line->SetItemUnit(QStringLiteral("pcs"));
        line->SetAmount(1.0 / 3);
        line->SetPrice(i % 3 == 0 ? 100 : 7.77);
        line->SetVAT(rates[i % 3]);
    }
    root->Invoices()->SetFilterSettings(QString());
    frame->Initialize();
    const auto cents = [](const QString& Text) {
        bool ok = false;
        const qint64 v = std::llround(Text.section(QLatin1Char(' '), -1).toDouble(&ok) * 100);
        EXPECT_TRUE(ok) << Text.toStdString();
        return v;
    };
    const qint64 net = cents(frame->lbTotalExclVAT->text());
    const qint64 vat = cents(frame->lbTotalVAT->text());
    const qint64 gross = cents(frame->lbTotalIncVAT->text());
    // Web's 210.00 without VAT, 10 x 33.33 at 21 %, 10 x 2.59 at 9 % and at 0 %.
    EXPECT_EQ(net, 21000 + 33330 + 2590 + 2590);
    EXPECT_EQ(vat, 6999 + 233);
    EXPECT_EQ(net + vat, gross);

    TFakeGridDialogs dialogs;
    TProjectInvoicesRecordDialog record;
    dialogs.OnExecute = [&](QDialog&) {
        EXPECT_EQ(cents(record.Totals->lblExcl->text()), net);
        EXPECT_EQ(cents(record.Totals->lblVAT->text()), vat);
        EXPECT_EQ(cents(record.Totals->lblIncl->text()), gross);
        return int(QDialog::Rejected);
    };
    record.Execute(inv, isPaid);

    auto data = TTreeFilerNode::Create();
    FillInvoiceRenderData(data.get(), inv);
    EXPECT_EQ(std::llround(data->ReadDouble(QStringLiteral("TotalExclVAT"), 0) * 100), net);
    EXPECT_EQ(std::llround(data->ReadDouble(QStringLiteral("TotalVAT"), 0) * 100), vat);
    EXPECT_EQ(std::llround(data->ReadDouble(QStringLiteral("TotalIncVAT"), 0) * 100), gross);
    // The line totals the template prints sum to the net it prints.
    qint64 lines = 0;
    for (const QString& list : {QStringLiteral("Summary"), QStringLiteral("Item")})
        for (int i = 0; i <= data->GetNodesMax(list); ++i)
            lines += std::llround(data->GetNodes(list, i)->ReadDouble(QStringLiteral("Total"), 0) * 100);
    EXPECT_EQ(lines, net);
}

// Prices with three decimals and durations with seconds: the create dialog, the page's grids
// and its total hours show the hours and prices the document prints, which multiply to the
// amounts shown.
TEST_F(InvoicesFrameTest, PricesAndHoursShowAsTheDocumentPrintsThem)
{
    struct Case
    {
        const char* Task;
        double Hours;
        double Price;
        const char* ShownHours;
        const char* ShownPrice;
        const char* ShownTotal;
    } const cases[] = {
        {"Analysis", 4 + 10.0 / 60 + 1.0 / 3600, 75.125, "4.17", "EUR 75.125", "EUR 313.27"},
        {"Build", 1 + 30.0 / 3600, 39.995, "1.01", "EUR 39.995", "EUR 40.39"},
        {"Care", 2, 80, "2.00", "EUR 80.00", "EUR 160.00"},
    };
    TZentavoProject* shop = AddProject(QStringLiteral("Shop"));
    shop->SetClientNumber(web->ClientNumber());
    TProjectInvoicesDialog create(root);
    for (const Case& c : cases)
        create.fActivities.Add(Add(shop, EncodeDateTime(2024, 11, 4, 9, 0, 0, 0), c.Hours, QString::fromUtf8(c.Task),
                                   c.Price));
    const auto shown = [](TFloatGrid* g, const QString& Name, int Row) {
        QString text;
        g->GetCellDisplayText(g->GetValueIndex(Name), Row, text, true);
        return text.trimmed();
    };
    // Rows of a grid by task, whatever order the lines take.
    const auto rowOf = [](TFloatGrid* g, const char* Task) {
        for (int r = 1; r < g->RowCount(); ++r)
            if (g->GetValueAsString(QStringLiteral("Task"), r) == QString::fromUtf8(Task))
                return r;
        return -1;
    };
    const auto expectShown = [&](TFloatGrid* g, const QString& HoursName) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(g->objectName().toStdString()) + " " + c.Task);
            const int r = rowOf(g, c.Task);
            ASSERT_GT(r, 0);
            EXPECT_EQ(shown(g, HoursName, r), QString::fromUtf8(c.ShownHours));
            EXPECT_EQ(shown(g, QStringLiteral("Price"), r), QString::fromUtf8(c.ShownPrice));
            EXPECT_EQ(shown(g, QStringLiteral("Total"), r), QString::fromUtf8(c.ShownTotal));
        }
    };
    TFakeGridDialogs dialogs;
    dialogs.OnExecute = [&](QDialog&) {
        expectShown(create.fgInvoiceItems, QStringLiteral("Amount"));
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(create.Execute());

    root->Invoices()->SetFilterSettings(QString());
    frame->Initialize();
    frame->SelectInvoice(create.fInvoiceNumber);
    ASSERT_EQ(frame->Active(), root->Invoices()->GetByName(create.fInvoiceNumber));
    expectShown(frame->fgActivities, QStringLiteral("Amount"));
    expectShown(frame->fgInvoiceItems, QStringLiteral("Amount"));
    // The billed hours, not the clock's 7:10:31.
    EXPECT_EQ(frame->lbTotalHours->text(), QStringLiteral("7.18"));
    EXPECT_EQ(frame->lbTotalExclVAT->text(), QStringLiteral("EUR 513.66"));
}

TEST_F(InvoicesFrameTest, ActivitiesAddAndDelete)
{
    TZentavoInvoice* inv = WebInvoice(QStringLiteral("I-1"));
    root->Invoices()->SetFilterSettings(QString());
    frame->Initialize();
    TFakeGridDialogs dialogs;
    TZentavoActivity* first = web->Activities()->Items(0);
    // Delete the first copy: its project activity is free again.
    frame->fgActivities->SetSelection({0, 1, 6, 1});
    frame->btnDeleteActivitiesClick();
    EXPECT_EQ(dialogs.Asked.back(), QStringLiteral("Delete selected activities from invoice?"));
    EXPECT_EQ(inv->Activities()->Count(), 1);
    EXPECT_TRUE(first->InvoiceNumber().isEmpty());
    EXPECT_EQ(frame->fgActivities->RowCount(), 2);
    EXPECT_EQ(frame->lbTotalHours->text(), QStringLiteral("2.00"));
    // Add it back through the dialog.
    int offered = 0;
    dialogs.OnExecute = [&](QDialog& d) {
        auto* form = dynamic_cast<TAddInvoiceActivitiesForm*>(&d);
        EXPECT_NE(form, nullptr);
        if (!form)
            return int(QDialog::Rejected);
        emit form->cbProject->activated(form->cbProject->currentIndex());
        offered = form->clbActivities->count();
        for (int i = 0; i < offered; ++i)
            form->clbActivities->item(i)->setCheckState(Qt::Checked);
        return int(QDialog::Accepted);
    };
    changes = 0;
    frame->btnAddActivitiesClick();
    ASSERT_GT(offered, 0);
    EXPECT_EQ(inv->Activities()->Count(), 1 + offered);
    EXPECT_EQ(first->InvoiceNumber(), QStringLiteral("I-1"));
    EXPECT_EQ(frame->fgActivities->RowCount(), 2 + offered);
    EXPECT_GT(changes, 0);
}

TEST_F(InvoicesFrameTest, DeletingInvoices)
{
    TFakeGridDialogs dialogs;
    for (const char* n : {"A-1", "A-2", "A-3", "A-4"})
        AddInvoice(QString::fromLatin1(n), EncodeDate(2024, 12, 1));
    root->Invoices()->GetByName(QStringLiteral("A-4"))->SetStatus(isPaid);
    root->Invoices()->SetFilterSettings(QString());
    frame->Initialize();
    // Finalized: refused.
    ASSERT_EQ(frame->Active()->Number(), QStringLiteral("A-4"));
    frame->btnDeleteInvoiceClick();
    EXPECT_EQ(dialogs.Asked.back(), QStringLiteral("Cannot delete finalized invoices"));
    EXPECT_EQ(root->Invoices()->Count(), 4);
    // In the middle: the next row is selected. No keeps it.
    frame->SelectInvoice(QStringLiteral("A-2"));
    dialogs.Answer = TGridDialogs::gaNo;
    frame->btnDeleteInvoiceClick();
    EXPECT_EQ(dialogs.Asked.back(), QStringLiteral("Delete invoice A-2?"));
    EXPECT_EQ(root->Invoices()->Count(), 4);
    dialogs.Answer = TGridDialogs::gaYes;
    frame->btnDeleteInvoiceClick();
    EXPECT_EQ(Listed(), (QStringList{"A-1", "A-3", "A-4"}));
    EXPECT_EQ(frame->Active()->Number(), QStringLiteral("A-3"));
    EXPECT_EQ(frame->edNumber->text(), QStringLiteral("A-3"));
    // At the end: the new last row.
    root->Invoices()->GetByName(QStringLiteral("A-4"))->SetStatus(isSubmitted);
    frame->SelectInvoice(QStringLiteral("A-4"));
    frame->btnDeleteInvoiceClick();
    EXPECT_EQ(Listed(), (QStringList{"A-1", "A-3"}));
    EXPECT_EQ(frame->Active()->Number(), QStringLiteral("A-3"));
    // Add: after the question, the next number, selected and shown.
    dialogs.Answer = TGridDialogs::gaNo;
    frame->btnAddInvoiceClick();
    EXPECT_EQ(root->Invoices()->Count(), 2);
    dialogs.Answer = TGridDialogs::gaYes;
    frame->btnAddInvoiceClick();
    EXPECT_EQ(dialogs.Asked.back(), QStringLiteral("Start a new invoice?"));
    EXPECT_EQ(Listed(), (QStringList{"A-1", "A-3", "A-4"}));
    EXPECT_EQ(frame->edNumber->text(), QStringLiteral("A-4"));
    // The last ones go by the Delete key in the list: nothing is shown and the commands are off.
    for (int i = 0; i < 3; ++i)
    {
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(frame->lbInvoices, &del);
    }
    EXPECT_EQ(root->Invoices()->Count(), 0);
    EXPECT_EQ(frame->Active(), nullptr);
    EXPECT_FALSE(frame->btnDeleteInvoice->isEnabled());
    EXPECT_FALSE(frame->btnPreview->isEnabled());
    frame->btnPreviewClick();
    EXPECT_EQ(dialogs.Asked.back(), QStringLiteral("Please select an invoice first"));
}

TEST_F(InvoicesFrameTest, HeaderFieldsNumberMemoAndClient)
{
    TZentavoInvoice* inv = WebInvoice(QStringLiteral("I-1"));
    AddInvoice(QStringLiteral("I-12"), EncodeDate(2024, 11, 1));
    root->Invoices()->SetFilterSettings(QString());
    frame->Initialize();
    frame->SelectInvoice(QStringLiteral("I-1"));
    ASSERT_EQ(frame->Active(), inv);
    // The client list: an empty first row, then the clients; the invoice's is chosen.
    EXPECT_EQ(frame->cbClient->itemText(0), QStringLiteral("[Add new client...]"));
    EXPECT_EQ(frame->cbClient->currentText(), QStringLiteral("%1 - ACME (Jo)").arg(web->ClientNumber()));

    // The number is taken when editing ends: "I-12" on the way to "I-123" is no obstacle.
    changes = 0;
    frame->edNumber->setText(QStringLiteral("I-12"));
    emit frame->edNumber->textEdited(QStringLiteral("I-12"));
    EXPECT_EQ(inv->Number(), QStringLiteral("I-1"));
    frame->edNumber->setText(QStringLiteral("I-123"));
    emit frame->edNumber->editingFinished();
    EXPECT_EQ(inv->Number(), QStringLiteral("I-123"));
    EXPECT_EQ(web->Activities()->Items(0)->InvoiceNumber(), QStringLiteral("I-123"));
    EXPECT_EQ(frame->lbInvoices->currentItem()->text(), inv->PrettyText());
    EXPECT_GT(changes, 0);
    // A used number is refused and the edit shows the invoice's again.
    frame->edNumber->setText(QStringLiteral("i-12"));
    emit frame->edNumber->editingFinished();
    EXPECT_EQ(inv->Number(), QStringLiteral("I-123"));
    EXPECT_EQ(frame->edNumber->text(), QStringLiteral("I-123"));

    // Description and memo go into the invoice and count as changes.
    changes = 0;
    frame->edDescription->setText(QStringLiteral("Autumn"));
    emit frame->edDescription->textEdited(QStringLiteral("Autumn"));
    EXPECT_EQ(inv->Description(), QStringLiteral("Autumn"));
    frame->mmExtra->setPlainText(QStringLiteral("Paid by transfer"));
    EXPECT_EQ(inv->Memo(), QStringLiteral("Paid by transfer"));
    EXPECT_GE(changes, 2);

    // "[Add new client...]": a cancelled dialog leaves no client, an accepted one is chosen.
    frame->OnNewClient = [](QWidget*) -> TZentavoClient* { return nullptr; };
    frame->cbClient->setCurrentIndex(0);
    emit frame->cbClient->activated(0);
    EXPECT_TRUE(inv->ClientNumber().isEmpty());
    EXPECT_EQ(frame->cbClient->currentIndex(), -1);
    frame->OnNewClient = [this](QWidget*) {
        TZentavoClient* c = root->Clients()->AddNew();
        c->SetName(QStringLiteral("Globex"));
        return c;
    };
    frame->cbClient->setCurrentIndex(0);
    emit frame->cbClient->activated(0);
    const TZentavoClient* globex = root->Clients()->Items(root->Clients()->Count() - 1);
    EXPECT_EQ(inv->ClientNumber(), globex->Number());
    EXPECT_EQ(frame->cbClient->itemData(frame->cbClient->currentIndex()).toString(), globex->Number());
    // The newest client comes first after the empty row.
    EXPECT_EQ(frame->cbClient->itemData(1).toString(), globex->Number());
}

// The client box shows the client's whole address, its long lines wrapped, and grows with
// them: nothing is cut at its edge and nothing below it is covered, however narrow the page.
TEST_F(InvoicesFrameTest, TheClientBoxShowsTheWholeAddress)
{
    TZentavoInvoice* inv = WebInvoice(QStringLiteral("I-1"));
    TZentavoClient* client = inv->Client();
    ASSERT_NE(client, nullptr);
    client->SetName(QStringLiteral("Stichting Internationale Samenwerking voor Duurzame Grachtenpanden"));
    client->SetAddress(QStringLiteral("Keizersgracht 1234, Building C"));
    client->SetPostal(QStringLiteral("1017 AB"));
    client->SetCity(QStringLiteral("Amsterdam"));
    client->SetState(QStringLiteral("Noord-Holland"));
    root->Invoices()->SetFilterSettings(QString());
    frame->show();
    frame->Initialize();
    ASSERT_EQ(frame->Active(), inv);
    const QString shown = frame->cbClient->currentText();
    for (const QString& part : {client->Name(), client->Address(), QStringLiteral("1017 AB Amsterdam"),
                                QStringLiteral("Noord-Holland")})
        EXPECT_TRUE(shown.contains(part)) << part.toStdString();
    int previous = 0;
    for (const int width : {1600, 1000, 760})
    {
        frame->resize(width, 800);
        QApplication::processEvents();
        TSComboBox* box = frame->cbClient;
        // Four lines at least; more where a line wraps.
        EXPECT_GE(box->height(), box->heightForWidth(box->width())) << width;
        EXPECT_GE(box->height(), 4 * box->fontMetrics().lineSpacing()) << width;
        EXPECT_GE(box->height(), previous) << width;
        previous = box->height();
        EXPECT_LE(box->geometry().bottom(), frame->cbStatus->geometry().top()) << width;
        EXPECT_LE(box->geometry().right(), frame->pnlInvoiceHeader->width()) << width;
    }
    // A narrow page wraps the long name: the box is higher than on a wide one.
    frame->resize(1600, 800);
    QApplication::processEvents();
    EXPECT_GT(previous, frame->cbClient->height());
}

// Choosing a client of a long address on a Draft grows the client box at once, without a
// resize: the whole address shows and the fields below move down; a short one shrinks it again.
TEST_F(InvoicesFrameTest, TheClientBoxGrowsAsSoonAsAClientIsChosen)
{
    TZentavoInvoice* inv = WebInvoice(QStringLiteral("I-1"));
    inv->SetClientNumber(QString());
    TZentavoClient* client = root->Clients()->AddNew();
    client->SetName(QStringLiteral("Rijnmondhavenlogistiekbedrijf Zuid-Holland B.V."));
    client->SetAddress(QStringLiteral("Maasvlakteboulevard 1234, Havennummer 5678, Gebouw C"));
    client->SetPostal(QStringLiteral("3199 LZ"));
    client->SetCity(QStringLiteral("Maasvlakte Rotterdam"));
    client->SetState(QStringLiteral("Zuid-Holland"));
    root->Invoices()->SetFilterSettings(QString());
    frame->resize(1000, 800);
    frame->show();
    frame->Initialize();
    ASSERT_EQ(frame->Active(), inv);
    TSComboBox* box = frame->cbClient;
    const int empty = box->height();
    const auto choose = [&](const QString& Number) {
        const int row = box->findData(Number);
        ASSERT_GT(row, 0);
        box->setCurrentIndex(row);
        emit box->activated(row);
        QApplication::processEvents();
    };

    choose(client->Number());
    EXPECT_EQ(inv->ClientNumber(), client->Number());
    for (const QString& part : {client->Name(), client->Address(), QStringLiteral("3199 LZ Maasvlakte Rotterdam"),
                                QStringLiteral("Zuid-Holland")})
        EXPECT_TRUE(box->currentText().contains(part)) << part.toStdString();
    EXPECT_GE(box->height(), box->heightForWidth(box->width()));
    EXPECT_GE(box->height(), 4 * box->fontMetrics().lineSpacing());
    EXPECT_GT(box->height(), empty);
    EXPECT_LE(box->geometry().bottom(), frame->cbStatus->geometry().top());
    EXPECT_LE(frame->pnlInvoiceHeader->geometry().bottom(), frame->Label4->geometry().top());
    const int grown = box->height();

    choose(web->ClientNumber());
    EXPECT_LT(box->height(), grown);
    EXPECT_GE(box->height(), box->heightForWidth(box->width()));
    EXPECT_LE(box->geometry().bottom(), frame->cbStatus->geometry().top());
}

TEST_F(InvoicesFrameTest, WheelScrollsTheInvoiceArea)
{
    WebInvoice(QStringLiteral("I-1"));
    root->Invoices()->SetFilterSettings(QString());
    frame->resize(900, 300);
    frame->show();
    frame->Initialize();
    QScrollBar* bar = frame->ScrollBox1->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    auto wheel = [&](QWidget* Over, int Delta) {
        const QPoint local = Over->rect().center();
        QWheelEvent e(local, Over->mapToGlobal(local), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        bool handled = false;
        frame->HandleMouseWheel(&e, handled);
        return handled;
    };
    EXPECT_TRUE(wheel(frame->ScrollBox1->viewport(), -120));
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), 2 * bar->singleStep()));
    EXPECT_TRUE(wheel(frame->ScrollBox1->viewport(), 360));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(wheel(frame->lbInvoices, -120));
}

// From tracked hours to a PDF file: "Add", "Add activities", "Print or PDF" and "PDF..." with
// the real InvoiceLindra.
TEST_F(InvoicesFrameTest, HoursToPDFWithLindra)
{
    ASSERT_GE(PrintFixture::LindraIndex(), 0) << "InvoiceLindra.so missing in " ZENTAVO_TEMPLATES_DIR;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList opened;
    SetShellOpen([&](const QString& Target) {
        opened << Target;
        return true;
    });
    TFakeGridDialogs dialogs;
    root->Invoices()->SetFilterSettings(QString());
    root->Invoices()->SetCompany(QStringLiteral("Velvet Labs"));
    frame->show();
    frame->Initialize();
    frame->btnAddInvoiceClick();
    TZentavoInvoice* inv = frame->Active();
    ASSERT_NE(inv, nullptr);
    const QString number = inv->Number();
    dialogs.OnExecute = [&](QDialog& d) {
        auto* form = dynamic_cast<TAddInvoiceActivitiesForm*>(&d);
        if (!form)
            return int(QDialog::Rejected);
        form->cbProject->setCurrentIndex(form->cbProject->findText(QStringLiteral("Web")));
        emit form->cbProject->activated(form->cbProject->currentIndex());
        for (int i = 0; i < form->clbActivities->count(); ++i)
            form->clbActivities->item(i)->setCheckState(Qt::Checked);
        return int(QDialog::Accepted);
    };
    frame->btnAddActivitiesClick();
    ASSERT_GT(inv->Activities()->Count(), 0);
    frame->fTemplateDLL = QStringLiteral("Lindra");
    frame->btnPreviewClick();
    TPrintPreviewFrame* preview = frame->PrintPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(frame->ScrollBox1->isVisible());
    EXPECT_EQ(preview->cbTemplates->currentText(), QStringLiteral("Lindra"));
    EXPECT_EQ(preview->RenderData()->ReadString(QStringLiteral("Number"), QString()), number);
    ASSERT_NE(preview->Renderer(), nullptr);

    const QString file = dir.filePath(QStringLiteral("invoice.pdf"));
    dialogs.FileName = file;
    changes = 0;
    preview->btnPDF->click();
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.read(5), QByteArray("%PDF-"));
    EXPECT_TRUE(PrintFixture::Tool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).contains(number));
    // The invoice keeps the file, the link names it, the choice of template is kept.
    EXPECT_EQ(inv->LastPDFFileName(), file);
    EXPECT_FALSE(frame->lbPDFFileName->isHidden());
    EXPECT_EQ(frame->lbPDFFileName->text(),
              Format("%s in %s", {QStringLiteral("invoice.pdf"), QDir::toNativeSeparators(dir.path())}));
    EXPECT_EQ(frame->fTemplateDLL, QStringLiteral("Lindra"));
    EXPECT_TRUE(inv->PreviewFields().contains(QStringLiteral("TemplateDLL=Lindra")));
    EXPECT_GT(changes, 0);
    // The link opens the file through a file URL; a missing or non-PDF file is never handed on.
    opened.clear();
    frame->imPDFFileNameClick();
    EXPECT_EQ(opened, QStringList{QUrl::fromLocalFile(file).toString()});
    QFile(file).remove();
    frame->imPDFFileNameClick();
    inv->SetLastPDFFileName(dir.filePath(QStringLiteral("x.sh")));
    QFile script(inv->LastPDFFileName());
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.close();
    frame->imPDFFileNameClick();
    EXPECT_EQ(opened.size(), 1);
    // "Print or PDF" again hides the preview and shows the invoice.
    frame->btnPreviewClick();
    EXPECT_FALSE(preview->isVisible());
    EXPECT_TRUE(frame->ScrollBox1->isVisible());
    SetShellOpen(nullptr);
}

}  // namespace
