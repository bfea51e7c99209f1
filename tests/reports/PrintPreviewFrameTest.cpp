// The print preview frame offscreen, over a templates folder holding the real InvoiceLindra and
// a small report template.

#include "PrintFixture.h"

#include "controls/ColorPickerButton.h"
#include "grid/GridDialogs.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"
#include "platform/core/Format.h"
#include "platform/core/CountingTimer.h"
#include "reports/printing/PreviewControl.h"
#include "reports/printing/PrintPreviewLogic.h"
#include "reports/printing/ZentavoPrint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace PrintFixture;

namespace {

// Replaces the grid dialogs while the object lives and restores the previous ones in its
// destructor. SaveFileName checks the title and filter, records the offered name, runs Behind,
// then answers with Answer; returning false when Answer is empty means cancelled. The filter index
// argument is left unchanged.
struct TSaveDialogs : TGridDialogs
{
    QString Answer;          // the chosen file; empty cancels
    QString Offered;         // the name the dialog was opened with
    QStringList Messages;
    std::function<void()> Behind;  // runs while the dialog is open
    TGridDialogs* Previous = nullptr;
    TSaveDialogs() { Previous = SetGridDialogs(this); }
    ~TSaveDialogs() override { SetGridDialogs(Previous); }
    void ShowMessage(QWidget*, const QString& Text) override { Messages << Text; }
    bool SaveFileName(QWidget*, const QString& Title, const QStringList& Filters, QString& Name, int&) override
    {
        EXPECT_EQ(Title, QStringLiteral("Save PDF file..."));
        EXPECT_EQ(Filters, QStringList{QStringLiteral("Portable Document Files (*.pdf)")});
        Offered = Name;
        if (Behind)
            Behind();
        Name = Answer;
        return !Answer.isEmpty();
    }
};

// Reads the Pages line from pdfinfo. It returns -1 when there is no match, which includes the case
// where the tool is missing and returns empty text.
int PdfPages(const QString& File)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Tool(QStringLiteral("pdfinfo"), {File}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Each test gets a fresh temporary folder holding the registry file and a Templates folder with
// exactly one invoice template and one report template.
class PrintPreviewFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        // The registry goes to the temporary file, so choices stay within one test but persist
        // across frames inside it.
        TRegistry::SetFileName(fDir.filePath(QStringLiteral("Registry.ini")));
        const QString templates = fDir.filePath(QStringLiteral("Templates"));
        ASSERT_TRUE(QDir().mkpath(templates));
        // Called for its side effects (fonts, tree mode) before the folder is switched to the
        // copy.
        ASSERT_GE(LindraIndex(), 0);  // fonts and tree mode as the program sets them
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZENTAVO_TEMPLATES_DIR "/InvoiceLindra.so"),
                                templates + QStringLiteral("/InvoiceLindra.so")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZENTAVO_TEST_TEMPLATES "/print/ReportItems.so"),
                                templates + QStringLiteral("/ReportItems.so")));
        // Any loaded template library is unloaded before the folder changes, and again in
        // TearDown.
        TZentavoTemplate::UnloadLibrary();
        TZentavoTemplate::SetTemplatesFolder(templates);
        TZentavoTemplate::RefreshDLLList();
        // The shell opener records each target instead of launching a program, and reports
        // success.
        SetShellOpen([this](const QString& Target) {
            Opened << Target;
            return true;
        });
    }
    void TearDown() override
    {
        // An empty function puts back the default opener.
        SetShellOpen({});
        TZentavoTemplate::UnloadLibrary();
        TRegistry::SetFileName(QString());
    }

    // Builds an invoice frame at 1200 × 800 with InvoiceTree's data, counting every OnFieldChanged
    // call in FieldChanged.
    std::unique_ptr<TPrintPreviewFrame> InvoiceFrame()
    {
        auto f = std::make_unique<TPrintPreviewFrame>();
        f->resize(1200, 800);
        f->SetRendererType(rtInvoice);
        InvoiceTree()->CopyTo(f->RenderData());
        f->OnFieldChanged = [this](TPrintPreviewFrame*) { ++FieldChanged; };
        return f;
    }
    // Builds a report frame with Labels Items nodes labelled "Row 0", "Row 1" and so on.
    std::unique_ptr<TPrintPreviewFrame> ReportFrame(int Labels)
    {
        auto f = std::make_unique<TPrintPreviewFrame>();
        f->resize(1200, 800);
        f->SetRendererType(rtReport);
        for (int i = 0; i < Labels; ++i)
            f->RenderData()->AddUnChecked(QStringLiteral("Items"), i)->WriteString(QStringLiteral("Label"),
                                                                               QStringLiteral("Row %1").arg(i));
        f->OnFieldChanged = [this](TPrintPreviewFrame*) { ++FieldChanged; };
        return f;
    }

    QTemporaryDir fDir;
    QStringList Opened;
    int FieldChanged = 0;
};

}  // namespace

// The scale list has 11 entries and starts on Full Page. Each renderer type refills the template
// list with its single template, selects it, and shows the invoice settings only for invoices.
// Returning to rtInvoice checks that the list is refilled, not appended to.
TEST_F(PrintPreviewFrameTest, RendererTypeFillsTheListAndShowsTheInvoiceSettings)
{
    TPrintPreviewFrame f;
    EXPECT_EQ(f.cbScaleMode->currentText(), QStringLiteral("Full Page"));
    EXPECT_EQ(f.cbScaleMode->count(), 11);
    struct { TZentavoTemplateType Type; const char* Name; bool Settings; } cases[] = {
        {rtInvoice, "Lindra", true}, {rtReport, "Items", false}, {rtInvoice, "Lindra", true}};
    for (const auto& c : cases) {
        f.SetRendererType(c.Type);
        ASSERT_EQ(f.cbTemplates->count(), 1);
        EXPECT_EQ(f.cbTemplates->itemText(0), QString::fromLatin1(c.Name));
        EXPECT_EQ(f.cbTemplates->currentIndex(), 0);
        EXPECT_EQ(f.InvoiceSettings(), c.Settings);
    }
}

TEST_F(PrintPreviewFrameTest, ColorFieldIsPreselectedAndWrittenAsField0)
{
    auto f = InvoiceFrame();
    // UpdatePreview loads the template and builds one edit per template field.
    f->UpdatePreview();
    ASSERT_NE(f->Renderer(), nullptr);
    EXPECT_EQ(f->FieldEditNames(), QStringList{QStringLiteral("Color")});
    ASSERT_EQ(f->FieldEdits().size(), 1u);
    EXPECT_FALSE(f->pnlFields->isHidden());
    // The template's default value is written both to render data as Field0 and to Fields under
    // the field's name.
    EXPECT_EQ(f->RenderData()->ReadString(QStringLiteral("Field0"), QString()), QStringLiteral("15780518"));
    EXPECT_EQ(PrintPreview::ValueOf(f->Fields(), QStringLiteral("Color")), QStringLiteral("15780518"));
    EXPECT_EQ(PrintPreview::ValueOf(f->Fields(), PrintPreview::KeyTemplateDLL), QStringLiteral("Lindra"));
    EXPECT_EQ(f->Preview->PageCount(), 1);
    // The field is the colour picker, preselected; a picked colour rebuilds with it.
    auto* picker = dynamic_cast<TColorPickerButton*>(f->FieldEdits()[0]);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->SelectionColor(), TColor(15780518));
    EXPECT_EQ(picker->CustomText(), QStringLiteral("Custom"));
    EXPECT_EQ(picker->DefaultText(), QStringLiteral("Standard"));
    EXPECT_TRUE(picker->ShowSystemColors());
    picker->SetSelectionColor(TColor(65280));
    // The preview rebuilds on the eleventh timer tick after a change, as the next test shows.
    for (int i = 0; i < 11; ++i)
        f->Timer1->Tick();
    EXPECT_EQ(f->RenderData()->ReadString(QStringLiteral("Field0"), QString()), QStringLiteral("65280"));
    EXPECT_EQ(PrintPreview::ValueOf(f->Fields(), QStringLiteral("Color")), QStringLiteral("65280"));
    // A stored colour wins over the template's default.
    f->SetFieldsText(QStringLiteral("Color=255;TemplateDLL=Lindra"));
    f->UpdatePreview();
    EXPECT_EQ(f->RenderData()->ReadString(QStringLiteral("Field0"), QString()), QStringLiteral("255"));
}

TEST_F(PrintPreviewFrameTest, TypingRebuildsOnceAtTheEleventhTick)
{
    auto f = ReportFrame(5);
    f->UpdatePreview();
    ASSERT_EQ(f->FieldEdits().size(), 1u);
    auto* edit = qobject_cast<QLineEdit*>(f->FieldEdits()[0]);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("Items report"));
    // UpdatePreview has already built once, so rebuilds are counted from here.
    const int rebuilds = f->RebuildCount();
    edit->setText(QStringLiteral("Q"));
    for (int i = 0; i < 5; ++i)
        f->Timer1->Tick();
    edit->setText(QStringLiteral("Q4"));  // restarts the count
    for (int i = 0; i < 10; ++i)
        f->Timer1->Tick();
    // Ten ticks after the last edit there is still no rebuild and the owner has not been told.
    EXPECT_EQ(f->RebuildCount(), rebuilds);
    EXPECT_EQ(FieldChanged, 0);
    EXPECT_TRUE(f->Timer1->Enabled());
    // The eleventh tick rebuilds once, notifies the owner once and stops the timer.
    f->Timer1->Tick();
    EXPECT_EQ(f->RebuildCount(), rebuilds + 1);
    EXPECT_EQ(FieldChanged, 1);
    EXPECT_FALSE(f->Timer1->Enabled());
    EXPECT_EQ(f->RenderData()->ReadString(QStringLiteral("Field0"), QString()), QStringLiteral("Q4"));
    EXPECT_EQ(PrintPreview::ValueOf(f->Fields(), QStringLiteral("Title")), QStringLiteral("Q4"));
}

TEST_F(PrintPreviewFrameTest, NoPrinterReferenceIsTheDesignTimePage)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "a printer is installed; its own page is the reference";
    auto f = ReportFrame(1);
    f->UpdatePreview();
    const QRect r = f->Preview->PrintRect();
    // The page is 2480 × 3507, A4 at 300 dpi, with a 150 margin on each side: 2480 − 150 = 2330
    // and 3507 − 150 = 3357.
    EXPECT_EQ(r.left(), 150);
    EXPECT_EQ(r.top(), 150);
    EXPECT_EQ(r.left() + r.width(), 2330);
    EXPECT_EQ(r.top() + r.height(), 3357);
    EXPECT_EQ(f->Preview->PageRect(), QRect(0, 0, 2480, 3507));
}

// The three blocks share one registry file, so later frames see what earlier ones wrote.
TEST_F(PrintPreviewFrameTest, ChoicesGoToFieldsRegistryAndTree)
{
    {
        auto f = InvoiceFrame();
        f->UpdatePreview();
        f->cbUSAddress->click();
        f->cbLayout->setCurrentIndex(2);
        EXPECT_EQ(PrintPreview::ValueOf(f->Fields(), PrintPreview::KeyUSAddressSettings), QStringLiteral("False"));
        EXPECT_EQ(PrintPreview::ValueOf(f->Fields(), PrintPreview::KeyInvoiceLayout), QStringLiteral("2"));
        EXPECT_TRUE(f->RenderData()->ReadBool(QStringLiteral("USAddress"), false));
        EXPECT_EQ(f->RenderData()->ReadInteger(QStringLiteral("InvoiceLayout"), -1), 2);
        EXPECT_TRUE(RegReadBool(TPrintPreviewFrame::RegistryKey, QStringLiteral("USAddress")));
    }
    {
        // The registry's choices come back in a new frame; a stored document's win over them.
        auto f = InvoiceFrame();
        EXPECT_TRUE(f->cbUSAddress->isChecked());
        EXPECT_EQ(f->cbLayout->currentIndex(), 2);
        // No template is named Gone, so Lindra stays selected.
        f->SetFieldsText(QStringLiteral("USAddressSettings=True;InvoiceLayout=1;VATOptions=9;TemplateDLL=Gone"));
        f->UpdatePreview();
        EXPECT_FALSE(f->cbUSAddress->isChecked());
        EXPECT_EQ(f->cbLayout->currentIndex(), 1);
        EXPECT_EQ(f->cbVATOptions->currentIndex(), 0);  // 9 is no choice
        EXPECT_EQ(f->cbTemplates->currentText(), QStringLiteral("Lindra"));
    }
    {
        // A registry value outside the list keeps the design-time choice.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(TPrintPreviewFrame::RegistryKey, true));
        // Layout 7 is outside the list and is ignored, leaving index 0; VAT option 2 is valid and
        // is applied.
        reg.WriteInteger(QStringLiteral("InvoiceLayout"), 7);
        reg.WriteInteger(QStringLiteral("VATOptions"), 2);
        auto f = InvoiceFrame();
        EXPECT_EQ(f->cbLayout->currentIndex(), 0);
        EXPECT_EQ(f->cbVATOptions->currentIndex(), 2);
    }
}

TEST_F(PrintPreviewFrameTest, PDFExportOffersTheInvoiceNameAndOpensOnlyWhenTicked)
{
    TSaveDialogs dialogs;
    auto f = InvoiceFrame();
    f->UpdatePreview();
    dialogs.Answer = fDir.filePath(QStringLiteral("first"));
    // The offered name is built from the invoice number and the client name.
    f->btnPDFClick();
    EXPECT_TRUE(QFileInfo(dialogs.Offered).fileName() == QStringLiteral("Invoice 2026-042 (Crème Brûlée Café).pdf"))
        << dialogs.Offered.toStdString();
    // ".pdf" is added to an answer that has no extension.
    const QString first = fDir.filePath(QStringLiteral("first.pdf"));
    EXPECT_EQ(f->PDFFileName(), first);
    EXPECT_EQ(PdfPages(first), 1);
    // A saved PDF notifies the owner once, and the ticked box opens the file.
    EXPECT_EQ(FieldChanged, 1);
    EXPECT_EQ(Opened, QStringList{first});
    EXPECT_TRUE(dialogs.Messages.isEmpty());

    // Unticking the box is a choice the owner keeps.
    f->cbOpenPDF->setChecked(false);
    EXPECT_EQ(FieldChanged, 2);
    // The offered name is trimmed and the slash becomes a dash: " 2026/042 " is offered as
    // "2026-042.pdf".
    f->SetFileName(QStringLiteral(" 2026/042 "));
    // The ".txt" extension is replaced with ".pdf".
    dialogs.Answer = fDir.filePath(QStringLiteral("second.txt"));
    f->btnPDFClick();
    EXPECT_EQ(QFileInfo(dialogs.Offered).fileName(), QStringLiteral("2026-042.pdf"));
    EXPECT_EQ(f->PDFFileName(), fDir.filePath(QStringLiteral("second.pdf")));
    EXPECT_EQ(Opened.size(), 1);
    EXPECT_EQ(FieldChanged, 3);

    // Cancelled: nothing changes.
    dialogs.Answer.clear();
    f->btnPDFClick();
    EXPECT_EQ(FieldChanged, 3);

    // No program opens PDF files here: the PDF is saved and the user is told.
    SetShellOpen([](const QString&) { return false; });
    f->cbOpenPDF->setChecked(true);
    dialogs.Answer = fDir.filePath(QStringLiteral("third.pdf"));
    f->btnPDFClick();
    EXPECT_TRUE(QFileInfo::exists(dialogs.Answer));
    EXPECT_EQ(dialogs.Messages,
              QStringList{"The PDF file \"" + dialogs.Answer + "\" was saved, but no program could open it."});
}

TEST_F(PrintPreviewFrameTest, PDFThatCannotBeWrittenIsReported)
{
    TSaveDialogs dialogs;
    auto f = InvoiceFrame();
    f->UpdatePreview();
    dialogs.Answer = fDir.filePath(QStringLiteral("ok.pdf"));
    f->btnPDFClick();
    const QString kept = f->PDFFileName();
    ASSERT_FALSE(kept.isEmpty());
    dialogs.Answer = fDir.filePath(QStringLiteral("missing/folder/x.pdf"));
    // A folder that does not exist makes the save fail. The user is told, the previous PDF name is
    // kept, the owner is not notified again and nothing new is opened.
    f->btnPDFClick();
    ASSERT_EQ(dialogs.Messages.size(), 1);
    EXPECT_TRUE(dialogs.Messages[0].contains(QStringLiteral("could not be saved"))) << dialogs.Messages[0].toStdString();
    EXPECT_EQ(f->PDFFileName(), kept);
    EXPECT_EQ(FieldChanged, 1);
    EXPECT_EQ(Opened.size(), 1);
}

TEST_F(PrintPreviewFrameTest, PrintingReplaysThePagesAndTheRange)
{
    TPDFPrintDialogs printing;
    auto f = ReportFrame(100);  // 40 rows a page: three pages
    f->UpdatePreview();
    ASSERT_EQ(f->Preview->PageCount(), 3);
    printing.File = fDir.filePath(QStringLiteral("all.pdf"));
    // The dialog is offered the preview's page count.
    f->btnPrintClick();
    EXPECT_EQ(printing.OfferedPages, 3);
    EXPECT_EQ(PdfPages(printing.File), 3);
    const QString text = Tool(QStringLiteral("pdftotext"), {printing.File, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Row 0")));
    EXPECT_TRUE(text.contains(QStringLiteral("Row 99")));

    printing.File = fDir.filePath(QStringLiteral("second.pdf"));
    // Printing page 2 alone gives a one-page PDF with rows 40 to 79.
    printing.From = printing.To = 2;
    f->btnPrintClick();
    EXPECT_EQ(PdfPages(printing.File), 1);
    const QString second = Tool(QStringLiteral("pdftotext"), {printing.File, QStringLiteral("-")});
    EXPECT_TRUE(second.contains(QStringLiteral("Row 40")));
    EXPECT_FALSE(second.contains(QStringLiteral("Row 0\n")));
    EXPECT_FALSE(second.contains(QStringLiteral("Row 80")));
}

// The lay-out and "Open PDF after export" are the user's choices: the owner hears of them at
// once, and "PDF..." and "Print..." put out the document shown when they were clicked, even when
// the owner refreshes the preview from older choices and other data behind their dialog.
TEST_F(PrintPreviewFrameTest, TheDocumentShownIsTheOneSavedOrPrinted)
{
    TSaveDialogs saving;
    TPDFPrintDialogs printing;
    // Layout 0 holds the summary only, 1 the details only, and 2 both.
    const struct
    {
        int Layout;
        bool OpenPDF, Print;
        bool Details, Summary;  // what the document holds
    } cases[] = {
        {1, false, false, true, false}, {0, true, false, false, true},  {2, false, false, true, true},
        {1, true, true, true, false},   {0, false, true, false, true},  {2, true, true, true, true},
    };
    for (const auto& c : cases) {
        const std::string what = Format("layout %d open %d print %d", {c.Layout, int(c.OpenPDF), int(c.Print)}).toStdString();
        auto f = InvoiceFrame();
        f->show();
        // Each frame starts with the opposite of the wanted box state and a different stored
        // layout, e.g. layout 1 is stored as 2, so both user actions change something.
        f->SetOpenPDF(!c.OpenPDF);
        f->SetFieldsText(QStringLiteral("InvoiceLayout=%1").arg((c.Layout + 1) % 3));
        f->UpdatePreview();
        const QString stored = f->FieldsText();
        FieldChanged = 0;
        f->cbLayout->setCurrentIndex(c.Layout);
        // The click lands at x = 6, on the check box's indicator.
        QTest::mouseClick(f->cbOpenPDF, Qt::LeftButton, {}, QPoint(6, f->cbOpenPDF->height() / 2));
        ASSERT_EQ(f->cbOpenPDF->isChecked(), c.OpenPDF) << what;
        // Two notifications: one for the layout change and one for the box.
        EXPECT_EQ(FieldChanged, 2) << what;
        EXPECT_EQ(PrintPreview::ValueOf(f->Fields(), PrintPreview::KeyInvoiceLayout), QString::number(c.Layout)) << what;

        // Behind the dialog the owner fills the preview with another invoice and older choices.
        const auto behind = [&] {
            auto other = InvoiceTree();
            other->WriteString(QStringLiteral("Number"), QStringLiteral("2026-999"));
            other->CopyTo(f->RenderData());
            f->SetFieldsText(stored);
            f->SetOpenPDF(!c.OpenPDF);
            f->UpdatePreview();
        };
        const QString file = fDir.filePath(Format("case%d%d%d.pdf", {c.Layout, int(c.OpenPDF), int(c.Print)}));
        Opened.clear();
        if (c.Print) {
            printing.File = file;
            printing.Behind = behind;
            f->btnPrint->click();
        } else {
            saving.Answer = file;
            saving.Behind = behind;
            f->btnPDF->click();
            // The PDF is opened only when the box was ticked at the click.
            EXPECT_EQ(Opened, c.OpenPDF ? QStringList{file} : QStringList()) << what;
        }
        const QString text = Tool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QStringLiteral("2026-042"))) << what;
        EXPECT_FALSE(text.contains(QStringLiteral("2026-999"))) << what;
        // "Act 1" appears only with the details, and "Development" only with the summary.
        EXPECT_EQ(text.contains(QStringLiteral("Act 1")), c.Details) << what;
        EXPECT_EQ(text.contains(QStringLiteral("Development")), c.Summary) << what;
    }
}
