// The report page inside the main window on a fixture data file: reached through "Reports",
// built, exported, printed to PDF through the test report template, and an invoice made from it
// that the invoices page then shows.
#include "app/Startup.h"
#include "app/mainwindow/MainForm.h"
#include "grid/GridDialogs.h"
#include "model/Invoices.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"
#include "platform/core/CountingTimer.h"
#include "reports/invoices/ZentavoInvoicesFrameUnit.h"
#include "reports/printing/PreviewControl.h"
#include "reports/printing/ZentavoPrint.h"
#include "reports/report/ReportPageRules.h"
#include "reports/report/ZentavoReportFrame.h"
#include "storage/TreeFiler.h"

#include "RecordingUI.h"
#include "ScratchFolders.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Answers the report page's questions without a user.
class PageDialogs : public TGridDialogs
{
public:
    // Installs itself as the grid dialogs for its lifetime and restores the previous ones when
    // destroyed.
    PageDialogs() { fPrevious = SetGridDialogs(this); }
    ~PageDialogs() override { SetGridDialogs(fPrevious); }
    void ShowMessage(QWidget*, const QString& Text) override { Messages << Text; }
    // Answers with SaveAs; an empty SaveAs stands for a cancelled save.
    bool SaveFileName(QWidget*, const QString&, const QStringList&, QString& Name, int&) override
    {
        Name = SaveAs;
        return !SaveAs.isEmpty();
    }
    // Every dialog run through Execute is accepted at once, without being shown.
    int Execute(QDialog&) override { return QDialog::Accepted; }

    QStringList Messages;
    QString SaveAs;

private:
    TGridDialogs* fPrevious = nullptr;
};

class MainFormReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZentavoStartupSettings();
        FreeZentavo();
        // Data is the scratch data folder the form loads from.
        Data = UseScratchFolders(Dir);
        // Settings go to an INI file inside the temporary folder.
        TRegistry::SetFileName(Dir.filePath(QStringLiteral("Registry.ini")));
        const QString templates = Dir.filePath(QStringLiteral("Templates"));
        QDir().mkpath(templates);
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZENTAVO_TEST_TEMPLATES "/print/ReportItems.so"),
                                templates + QStringLiteral("/ReportItems.so")));
        // Unloads any loaded template library, points the templates at the scratch folder and
        // rescans it, so the copied test library is the one found.
        TZentavoTemplate::UnloadLibrary();
        TZentavoTemplate::SetTemplatesFolder(templates);
        TZentavoTemplate::RefreshDLLList();
        // Shell opens are recorded in Opened instead of being carried out.
        SetShellOpen([this](const QString& Target) {
            Opened << Target;
            return true;
        });
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZENTAVO_TEST_DATA "/model/DataFile.xml"),
                                QDir(Data).filePath(QStringLiteral("ZentavoData.xml"))));
        // QFile::copy keeps the source file's permissions, which may be read-only; owner read and
        // write let the form save the data file.
        QFile::setPermissions(QDir(Data).filePath(QStringLiteral("ZentavoData.xml")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    void TearDown() override
    {
        // An empty function undoes the recording hook.
        SetShellOpen({});
        TZentavoTemplate::UnloadLibrary();
        TZentavoTemplate::SetTemplatesFolder(QString());
        TRegistry::SetFileName(QString());
        FreeZentavo();
        ResetFolderEnvironment();
    }

    QTemporaryDir Dir;
    QString Data;
    TRecordingUI UI;
    QStringList Opened;
};

QListWidgetItem* Row(QListWidget* list, const QString& text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    // The first exact match, or null when no row has that text.
    return found.isEmpty() ? nullptr : found.first();
}

TEST_F(MainFormReportTest, ReportsButtonShowsThePageThatBuildsExportsPrintsAndInvoices)
{
    PageDialogs dialogs;
    TZentavoMainForm form(Data, &UI);
    ASSERT_FALSE(form.LoadFailTerminated());
    form.show();
    auto* reports = qobject_cast<QAbstractButton*>(form.PageButton(pptReport));
    ASSERT_NE(reports, nullptr);
    reports->click();
    ASSERT_EQ(form.PageType(), pptReport);
    auto* page = form.findChild<TReportFrame*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(form.PageFrame(pptReport), page);
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(page->pnlNavigation->width(), form.NavigationWidth());
    EXPECT_FALSE(page->btnAddToInvoice->isHidden());  // the fixture uses invoices

    // The rebuild follows the debounce.
    ASSERT_TRUE(page->tmUpdate->Enabled());
    // Four ticks run the debounced rebuild.
    for (int i = 0; i < 4; ++i)
        page->tmUpdate->Tick();
    ASSERT_FALSE(page->Objects().empty());

    // Only "Website & Shop", invoiceable activities only.
    page->clbProjects->item(0)->setCheckState(Qt::Unchecked);
    Row(page->clbProjects, QStringLiteral("Website & Shop"))->setCheckState(Qt::Checked);
    page->clbOptions->item(page->idxShowInvoiceable)->setCheckState(Qt::Checked);
    // Builds at once instead of waiting for the debounce.
    page->BuildReports();
    const QString csv = Dir.filePath(QStringLiteral("report"));
    // The export lands at the base name with ".csv" appended, as the open below expects.
    page->ExportReport(ReportExportFileName(csv, rekCSV), rekCSV);
    QFile exported(csv + QStringLiteral(".csv"));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(exported.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Layout – Zürich")));
    EXPECT_FALSE(text.contains(QStringLiteral("Hosting")));  // invoiced already

    // Print: the preview over the report, the test template, a PDF file.
    page->JvTransparentButton1->click();
    TPrintPreviewFrame* preview = page->PrintPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->Renderer(), nullptr);
    EXPECT_EQ(preview->Preview->PageCount(), 1);
    dialogs.SaveAs = Dir.filePath(QStringLiteral("report.pdf"));
    preview->btnPDFClick();
    QFile pdf(dialogs.SaveAs);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file begins with these five bytes.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    page->JvTransparentButton1->click();  // back to the report

    // "Make invoice": the dialog stamps the report's activities; the invoices page shows the invoice.
    const int before = GetZentavo()->Invoices()->Count();
    // On failure the page's messages are printed, joined by '|'.
    ASSERT_TRUE(page->btnAddToInvoiceClick()) << dialogs.Messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(GetZentavo()->Invoices()->Count(), before + 1);
    EXPECT_EQ(form.PageType(), pptReport);  // the report page stays
    const TZentavoProject* shop = GetZentavo()->Projects()->GetByName(QStringLiteral("Website & Shop"));
    // The shop's first activity carries the number the invoice dialog stamped on it.
    const QString number = shop->Activities()->Items(0)->InvoiceNumber();
    EXPECT_FALSE(number.isEmpty());
    qobject_cast<QAbstractButton*>(form.PageButton(pptInvoices))->click();
    auto* invoices = form.findChild<TZTAVInvoicesFrame*>();
    ASSERT_NE(invoices, nullptr);
    ASSERT_NE(invoices->Active(), nullptr);
    EXPECT_EQ(invoices->Active()->Number(), number);
}

}  // namespace
