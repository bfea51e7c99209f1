// The invoices page under the mouse: a click on a row shows that invoice (also with the print
// preview open, whose PDF then is that invoice's), a click into the list's empty area keeps the
// invoice the edits reach, the status filter opens without changing, and a recorded status the
// filter hides keeps the invoice shown.

#include "PrintFixture.h"

#include "controls/CheckComboBox.h"
#include "controls/TransparentButton.h"
#include "controls/SComboBox.h"
#include "model/Invoices.h"
#include "platform/core/CountingTimer.h"
#include "reports/invoices/FilterPanel.h"
#include "reports/invoices/ZentavoInvoicesFrameUnit.h"
#include "reports/invoices/ZentavoRecordInvoice.h"
#include "platform/ShellOpen.h"
#include "reports/printing/PrintPreviewLogic.h"
#include "reports/printing/ZentavoPrint.h"
#include "tests/grid/FakeGridDialogs.h"
#include "tests/reports/InvoicesPageFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

namespace {

class InvoicesPageMouseTest : public InvoicesPageFixture
{
protected:
    // Three invoices; the first bills Web's November work.
    void AddInvoices()
    {
        TZentavoInvoice* first = root->Invoices()->AddNew(QStringLiteral("I-1"));
        first->SetDate(EncodeDate(2024, 12, 1));
        first->SetClientNumber(web->ClientNumber());
        for (int i : {0, 1})
            web->Activities()->Items(i)->SetInvoiceNumber(first->Number());
        root->Invoices()->UpdateInvoiceItems(first);
        first->ComputeInvoiceEntries(true);
        first->SetDescription(QStringLiteral("November"));
        for (const char* n : {"I-2", "I-3"})
        {
            TZentavoInvoice* inv = root->Invoices()->AddNew(QString::fromLatin1(n));
            inv->SetDate(EncodeDate(2024, 12, 10));
            inv->SetDescription(QStringLiteral("Work ") + QString::fromLatin1(n));
        }
        root->Invoices()->GetByName(QStringLiteral("I-2"))->SetStatus(isSubmitted);
    }
    void ShowPage(const QString& FilterSettings = QString())
    {
        root->Invoices()->SetFilterSettings(FilterSettings);
        frame->show();
        frame->Initialize();
        QApplication::processEvents();
    }
    TZentavoInvoice* RowInvoice(int Row) const
    {
        return root->Invoices()->GetByName(
            frame->lbInvoices->item(Row)->text().section(QLatin1Char(' '), 0, 0));
    }
    // The first row's invoice in the print preview, with InvoiceLindra; null without it.
    TPrintPreviewFrame* PreviewFirstRow()
    {
        EXPECT_GE(PrintFixture::LindraIndex(), 0) << "InvoiceLindra.so missing in " ZENTAVO_TEMPLATES_DIR;
        frame->fTemplateDLL = QStringLiteral("Lindra");
        ClickRow(0);
        frame->btnPreviewClick();
        TPrintPreviewFrame* preview = frame->PrintPreview();
        return preview && preview->isVisible() && preview->Renderer() ? preview : nullptr;
    }
    // A press and a release on the row, as a user clicks.
    void ClickRow(int Row, Qt::MouseButton Button = Qt::LeftButton)
    {
        QListWidget* list = frame->lbInvoices;
        const QPoint at = list->visualItemRect(list->item(Row)).center();
        QTest::mousePress(list->viewport(), Button, {}, at);
        QTest::mouseRelease(list->viewport(), Button, {}, at);
    }
    void ClickBelowTheRows()
    {
        QListWidget* list = frame->lbInvoices;
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        const QPoint at(last.left() + 10, list->viewport()->height() - 5);
        ASSERT_GT(at.y(), last.bottom() + 5) << "no empty area under the rows";
        ASSERT_EQ(list->itemAt(at), nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // What the panel shows is the list's chosen invoice, with its buttons.
    void ExpectShown(const TZentavoInvoice* Invoice, const std::string& What)
    {
        ASSERT_NE(frame->lbInvoices->currentItem(), nullptr) << What;
        EXPECT_TRUE(frame->lbInvoices->currentItem()->isSelected()) << What;
        EXPECT_EQ(frame->lbInvoices->selectedItems().size(), 1) << What;
        EXPECT_EQ(frame->Active(), Invoice) << What;
        EXPECT_FALSE(frame->Panel1->isHidden()) << What;
        EXPECT_EQ(frame->edNumber->text(), Invoice->Number()) << What;
        EXPECT_EQ(frame->edDescription->text(), Invoice->Description()) << What;
        EXPECT_EQ(frame->cbStatus->currentIndex(), int(Invoice->Status())) << What;
        EXPECT_TRUE(frame->btnDeleteInvoice->isEnabled()) << What;
        EXPECT_TRUE(frame->btnPreview->isEnabled()) << What;
        EXPECT_EQ(frame->edDescription->isEnabled(), Invoice->Status() == isDraft) << What;
        EXPECT_EQ(frame->btnAddEntry->isEnabled(), Invoice->Status() == isDraft) << What;
        // The memo takes typing only for a Draft, and looks so.
        const bool draft = Invoice->Status() == isDraft;
        EXPECT_EQ(frame->mmExtra->isReadOnly(), !draft) << What;
        EXPECT_EQ(frame->mmExtra->palette().color(QPalette::Base)
                      == QApplication::palette(frame->mmExtra).color(QPalette::Active, QPalette::Base),
                  draft)
            << What;
    }
};

TEST_F(InvoicesPageMouseTest, AClickOnEachRowShowsThatInvoice)
{
    AddInvoices();
    ShowPage();
    ASSERT_EQ(frame->lbInvoices->count(), 3);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton})
        for (int row : {0, 1, 1, 2, 0, 0})
        {
            ClickRow(row, button);
            ExpectShown(RowInvoice(row), Format("button %d row %d", {int(button), row}).toStdString());
        }
}

// With the preview open a click shows the clicked invoice in it: its render data, the PDF name
// offered, the document written and the link all belong to that invoice.
TEST_F(InvoicesPageMouseTest, ThePreviewAndItsPDFFollowTheClickedInvoice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TFakeGridDialogs dialogs;
    AddInvoices();
    root->Invoices()->SetOpenPDF(false);
    ShowPage();
    TPrintPreviewFrame* preview = PreviewFirstRow();
    ASSERT_NE(preview, nullptr);
    for (int row : {1, 2, 0, 2})
    {
        const std::string what = Format("row %d", {row}).toStdString();
        TZentavoInvoice* inv = RowInvoice(row);
        ClickRow(row);
        ASSERT_TRUE(preview->isVisible()) << what;
        ExpectShown(inv, what);
        EXPECT_EQ(preview->RenderData()->ReadString(QStringLiteral("Number"), QString()), inv->Number()) << what;
        EXPECT_EQ(preview->FileName(), inv->ComputeFileName()) << what;
        ASSERT_NE(preview->Renderer(), nullptr) << what;

        const QString file = dir.filePath(inv->Number() + QStringLiteral(".pdf"));
        dialogs.FileName = file;
        preview->btnPDF->click();
        EXPECT_TRUE(QFileInfo(dialogs.OfferedFileName).fileName().startsWith(inv->ComputeFileName()))
            << what << " offered " << dialogs.OfferedFileName.toStdString();
        const QString text = PrintFixture::Tool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(inv->Number())) << what;
        for (int other = 0; other < 3; ++other)
        {
            if (other == row)
                continue;
            EXPECT_FALSE(text.contains(RowInvoice(other)->Number())) << what;
        }
        EXPECT_EQ(inv->LastPDFFileName(), file) << what;
        EXPECT_EQ(frame->lbPDFFileName->text(),
                  Format("%s in %s", {QFileInfo(file).fileName(), QDir::toNativeSeparators(dir.path())}))
            << what;
    }
    // Each invoice links its own document only.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(RowInvoice(row)->LastPDFFileName(), dir.filePath(RowInvoice(row)->Number() + QStringLiteral(".pdf")));
}

// A click under the rows leaves the chosen invoice chosen and highlighted: a description typed
// and a status chosen afterwards reach it.
TEST_F(InvoicesPageMouseTest, AClickIntoTheEmptyAreaKeepsTheInvoiceTheEditsReach)
{
    TFakeGridDialogs dialogs;
    AddInvoices();
    ShowPage();
    ClickRow(2);
    TZentavoInvoice* inv = RowInvoice(2);
    ClickBelowTheRows();
    ExpectShown(inv, "after the click below the rows");

    changes = 0;
    frame->edDescription->setFocus();
    frame->edDescription->selectAll();
    QTest::keyClicks(frame->edDescription, QStringLiteral("Typed"));
    EXPECT_EQ(inv->Description(), QStringLiteral("Typed"));
    EXPECT_GT(changes, 0);
    EXPECT_EQ(frame->lbInvoices->currentItem()->text(), inv->PrettyText());

    // A status that needs the record dialog opens it for this invoice.
    ClickBelowTheRows();
    const TZentavoInvoice* recorded = nullptr;
    dialogs.OnExecute = [&](QDialog& d) {
        if (dynamic_cast<TProjectInvoicesRecordDialog*>(&d))
            recorded = frame->Active();
        return int(QDialog::Accepted);
    };
    frame->cbStatus->setCurrentIndex(isApproved);
    emit frame->cbStatus->activated(isApproved);
    EXPECT_EQ(recorded, inv);
    EXPECT_EQ(inv->Status(), isApproved);
    ExpectShown(inv, "after recording");
}

// "Record invoice" to a status the default filter (Draft, Submitted, Approved) hides: the
// invoice stays shown and chosen, marked as filtered out, through every refill; the click that
// picks another takes it from the list, whatever the status.
TEST_F(InvoicesPageMouseTest, ARecordedInvoiceTheFilterHidesStaysUntilAnotherIsPicked)
{
    TFakeGridDialogs dialogs;
    dialogs.OnExecute = [](QDialog&) { return int(QDialog::Accepted); };
    AddInvoices();
    ShowPage(QStringLiteral("Status=7;OlderOneYear=1"));
    for (const TZentavoInvoiceStatus status : {isPaid, isRejected})
    {
        const std::string what = InvoiceStatusName(status).toStdString();
        ASSERT_EQ(frame->lbInvoices->count(), 3) << what;
        ClickRow(0);
        TZentavoInvoice* inv = RowInvoice(0);
        frame->cbStatus->setCurrentIndex(status);
        emit frame->cbStatus->activated(status);
        ASSERT_EQ(inv->Status(), status) << what;
        ExpectShown(inv, what + " recorded");
        const auto marked = [&] {
            const QListWidgetItem* item = frame->lbInvoices->currentItem();
            return item->font().italic() && !item->toolTip().isEmpty();
        };
        EXPECT_TRUE(marked()) << what;

        // The model's refill, a refill of the list and showing the page again keep it.
        QApplication::processEvents();
        frame->RefillFromModel();
        ExpectShown(inv, what + " after the model's refill");
        frame->FillInvoiceList();
        ExpectShown(inv, what + " after a list fill");
        frame->Initialize();
        ExpectShown(inv, what + " after showing the page again");
        EXPECT_TRUE(marked()) << what;
        ASSERT_EQ(frame->lbInvoices->count(), 3) << what;

        ClickRow(1);
        ASSERT_EQ(frame->lbInvoices->count(), 2) << what;
        ExpectShown(root->Invoices()->GetByName(QStringLiteral("I-2")), what + " another one picked");
        EXPECT_FALSE(frame->lbInvoices->currentItem()->font().italic()) << what;
        for (int row = 0; row < frame->lbInvoices->count(); ++row)
            EXPECT_NE(RowInvoice(row), inv) << what;
        // The next round starts from the invoice as it was.
        inv->SetStatus(isDraft);
        frame->FillInvoiceList();
    }
}

// The preview's lay-out and "Open PDF after export" stay as the user set them when the page is
// refilled behind the save or print dialog, and the document put out is the one shown.
TEST_F(InvoicesPageMouseTest, ThePreviewKeepsItsChoicesAndPutsOutWhatItShows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AddInvoices();
    web->Activities()->Items(0)->SetDescription(QStringLiteral("Homepage layout"));
    web->Activities()->Items(1)->SetDescription(QStringLiteral("Contact form"));
    ShowPage();
    TPrintPreviewFrame* preview = PreviewFirstRow();
    ASSERT_NE(preview, nullptr);
    TZentavoInvoice* inv = RowInvoice(0);
    ASSERT_EQ(preview->cbLayout->currentIndex(), 0);
    ASSERT_TRUE(preview->cbOpenPDF->isChecked());
    preview->cbLayout->setCurrentIndex(1);  // "Details only"
    QTest::mouseClick(preview->cbOpenPDF, Qt::LeftButton, {}, QPoint(6, preview->cbOpenPDF->height() / 2));
    ASSERT_FALSE(preview->cbOpenPDF->isChecked());

    // What a model change does while the dialog is open: the list is filled again.
    struct TRefillingDialogs : TFakeGridDialogs
    {
        TZTAVInvoicesFrame* Page = nullptr;
        bool SaveFileName(QWidget* Parent, const QString& Title, const QStringList& Filters, QString& Name,
                          int& Index) override
        {
            Page->FillInvoiceList();
            return TFakeGridDialogs::SaveFileName(Parent, Title, Filters, Name, Index);
        }
    } saving;
    saving.Page = frame.get();
    PrintFixture::TPDFPrintDialogs printing;
    printing.Behind = [&] { frame->FillInvoiceList(); };
    QStringList opened;
    SetShellOpen([&](const QString& Target) {
        opened << Target;
        return true;
    });
    saving.FileName = dir.filePath(QStringLiteral("saved.pdf"));
    printing.File = dir.filePath(QStringLiteral("printed.pdf"));
    preview->btnPDF->click();
    preview->btnPrint->click();
    SetShellOpen(nullptr);
    for (const QString& file : {saving.FileName, printing.File})
    {
        const QString text = PrintFixture::Tool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QStringLiteral("Homepage layout"))) << file.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Contact form"))) << file.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Web (Work)"))) << file.toStdString();
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(preview->cbLayout->currentIndex(), 1);
    EXPECT_FALSE(preview->cbOpenPDF->isChecked());
    // The invoice and the list keep the choices for the next time.
    EXPECT_EQ(PrintPreview::ValueOf(PrintPreview::FromDelimitedText(inv->PreviewFields()), PrintPreview::KeyInvoiceLayout),
              QStringLiteral("1"));
    EXPECT_FALSE(root->Invoices()->OpenPDF());
}

// A visit to another page leaves the preview as it was, filling the invoice area, and on the way
// back it shows the invoice as it now stands (its client renamed on the clients page meanwhile).
TEST_F(InvoicesPageMouseTest, ThePreviewSurvivesAnotherPageAndFollowsTheInvoice)
{
    AddInvoices();
    ShowPage();
    TPrintPreviewFrame* preview = PreviewFirstRow();
    ASSERT_NE(preview, nullptr);
    TZentavoInvoice* inv = RowInvoice(0);
    ASSERT_NE(inv->Client(), nullptr);
    ASSERT_TRUE(frame->ScrollBox1->isHidden());

    frame->hide();
    inv->Client()->SetName(QStringLiteral("Renamed Ltd"));
    frame->Initialize();  // what the main window does when the page comes back
    frame->show();
    QApplication::processEvents();
    EXPECT_TRUE(frame->ScrollBox1->isHidden());
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->RenderData()->ReadString(QStringLiteral("ClientName"), QString()), QStringLiteral("Renamed Ltd"));

    // Closed by the user, the preview gives its place back to the invoice.
    frame->btnPreviewClick();
    EXPECT_FALSE(preview->isVisible());
    EXPECT_TRUE(frame->ScrollBox1->isVisible());
}

// A new filter the user sets hides the invoice shown like any other.
TEST_F(InvoicesPageMouseTest, ANewFilterIsObeyed)
{
    AddInvoices();
    ShowPage();
    ClickRow(1);
    ASSERT_EQ(frame->Active()->Number(), QStringLiteral("I-2"));
    frame->clbFilterStatus->SetChecked(isSubmitted, false);
    for (int i = 0; i < 3; ++i)
        frame->tmFilter->Tick();
    EXPECT_EQ(frame->lbInvoices->count(), 2);
    ASSERT_NE(frame->Active(), nullptr);
    EXPECT_EQ(frame->Active()->Number(), QStringLiteral("I-3"));
    ExpectShown(frame->Active(), "the last row after the filter");
}

// The click that opens "Filter on status" changes no status, on the page and in the overview.
TEST_F(InvoicesPageMouseTest, OpeningTheStatusFilterChangesNothing)
{
    AddInvoices();
    ShowPage();
    frame->pnlFilters->SetExpanded(true);
    QApplication::processEvents();
    TCheckComboBox* box = frame->clbFilterStatus;
    ASSERT_TRUE(box->isVisible());
    const QStringList before = box->CheckedItems();
    ASSERT_TRUE(box->Checked(0));
    QTest::mousePress(box, Qt::LeftButton, {}, box->rect().center());
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(view->isVisible());
    // The release of that click lands on a row of the list now open.
    const QPoint on = view->visualRect(view->model()->index(0, 0)).center();
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, on);
    EXPECT_EQ(box->CheckedItems(), before);
    EXPECT_FALSE(frame->tmFilter->Enabled());
    // A press and release on "Draft" unchecks it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, on);
    EXPECT_FALSE(box->Checked(0));
    box->hidePopup();
}

}  // namespace
