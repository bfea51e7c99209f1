/*
 * Helpers shared by the print tests. InvoiceTree builds the data tree an invoice template reads.
 * LindraIndex sets process-wide state (font substitutions, UTF-8 tree mode, the templates folder
 * and its list) and finds the Lindra invoice template, so tests call it before rendering.
 * TPDFPrintDialogs replaces the print dialog so that printing writes a PDF file. Tool runs a
 * command-line program such as poppler's pdfinfo, pdftotext or pdffonts and returns its standard
 * output.
 */
#pragma once

// A small invoice tree for the print tests, the real InvoiceLindra's index, and the poppler
// tools that read written PDF files.

#include "platform/FontSubstitution.h"
#include "reports/printing/ZentavoPrint.h"
#include "reports/printing/ZentavoPrintTemplates.h"
#include "storage/TreeFiler.h"

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace PrintFixture {

// Each activity has 1.5 hours at 80, totalling 120. The totals are fixed values that agree with
// the default three activities: 3 × 1.5 = 4.5 hours, 4.5 × 80 = 360, 360 × 0.21 = 75.6 VAT, and
// 360 + 75.6 = 435.6 in all.
inline std::unique_ptr<TTreeFilerNode> InvoiceTree(int Activities = 3)
{
    auto d = TTreeFilerNode::Create();
    d->WriteString(QStringLiteral("Number"), QStringLiteral("2026-042"));
    d->WriteString(QStringLiteral("ClientName"), QStringLiteral("Crème Brûlée Café"));
    d->WriteString(QStringLiteral("ClientAddress"), QStringLiteral("12 Elm Street"));
    d->WriteString(QStringLiteral("ClientAddress2"), QStringLiteral("62701 Springfield"));
    // The data carries both address forms, the plain one and the US one.
    d->WriteString(QStringLiteral("ClientAddress2US"), QStringLiteral("Springfield, IL   62701"));
    d->WriteDouble(QStringLiteral("Date"), 46000);
    d->WriteString(QStringLiteral("Currency"), QStringLiteral("€"));
    // Layout 2 prints both details and summary; tests set 0 for the summary only and 1 for the
    // details only.
    d->WriteInteger(QStringLiteral("InvoiceLayout"), 2);
    d->WriteInteger(QStringLiteral("VATOptions"), 0);
    for (int i = 0; i < Activities; ++i) {
        // Activity nodes are indexed 0 to Activities − 1.
        TTreeFilerNode* a = d->AddUnChecked(QStringLiteral("Activity"), i);
        a->WriteString(QStringLiteral("Date"), QStringLiteral("04-11-2026"));
        a->WriteString(QStringLiteral("Description"), QStringLiteral("Act %1").arg(i));
        a->WriteString(QStringLiteral("Task"), QStringLiteral("Work"));
        a->WriteDouble(QStringLiteral("Hours"), 1.5);
        a->WriteDouble(QStringLiteral("Price"), 80);
        a->WriteDouble(QStringLiteral("VAT"), 0.21);
        a->WriteDouble(QStringLiteral("Total"), 120);
    }
    TTreeFilerNode* s = d->AddUnChecked(QStringLiteral("Summary"), 0);
    s->WriteString(QStringLiteral("Description"), QStringLiteral("Development"));
    s->WriteString(QStringLiteral("Task"), QStringLiteral("Work"));
    s->WriteDouble(QStringLiteral("Hours"), 4.5);
    s->WriteDouble(QStringLiteral("Price"), 80);
    s->WriteDouble(QStringLiteral("VAT"), 0.21);
    s->WriteDouble(QStringLiteral("Total"), 360);
    d->WriteDouble(QStringLiteral("TotalExclVAT"), 360);
    d->WriteDouble(QStringLiteral("TotalVAT"), 75.6);
    d->WriteDouble(QStringLiteral("TotalIncVAT"), 435.6);
    d->WriteDouble(QStringLiteral("TotalHours"), 4.5);
    d->WriteDouble(QStringLiteral("TotalEuroHours"), 360);
    d->WriteString(QStringLiteral("Company"), QStringLiteral("Velvet Labs"));
    return d;
}

// Points the host at the built InvoiceLindra and returns its index, -1 when it is missing.
inline int LindraIndex()
{
    InstallFontSubstitutions();
    TreeFilerUTF8Mode = true;
    // ZENTAVO_TEMPLATES_DIR comes from the build as a string literal.
    TZentavoTemplate::SetTemplatesFolder(QStringLiteral(ZENTAVO_TEMPLATES_DIR));
    TZentavoTemplate::RefreshDLLList();
    QList<TZentavoTemplateItem> items;
    // Lists the invoice templates and matches on DisplayName, not on file name.
    TZentavoTemplate::GetTemplates(rtInvoice, items);
    for (const auto& i : items)
        if (i.DisplayName == QStringLiteral("Lindra"))
            return i.Index;
    return -1;
}

// Answers the print dialog with a PDF-file printer and an optional page range; Behind runs
// while the dialog would be open. Installed for the lifetime of the object.
struct TPDFPrintDialogs : TPrintDialogs
{
    QString File;
    // From greater than 0 prints the range From to To; 0 prints every page.
    int From = 0, To = 0;
    // Stays at -1 until Print is called.
    int OfferedPages = -1;
    std::function<void()> Behind;
    TPrintDialogs* Previous = nullptr;
    // Installs itself and keeps the previous dialogs; the destructor puts them back, so each
    // instance must be destroyed in the reverse order of creation.
    TPDFPrintDialogs() { Previous = SetPrintDialogs(this); }
    ~TPDFPrintDialogs() override { SetPrintDialogs(Previous); }
    // Records the page count and runs Behind before configuring the printer, so a test can change
    // the frame while the dialog stands open. Returning true accepts the dialog.
    bool Print(QWidget*, QPrinter& Printer, int PageCount) override
    {
        OfferedPages = PageCount;
        if (Behind)
            Behind();
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(File);
        if (From > 0) {
            Printer.setPrintRange(QPrinter::PageRange);
            Printer.setFromTo(From, To);
        }
        return true;
    }
    bool PageSetup(QWidget*, QPrinter&) override { return true; }
};

// Runs a poppler tool; a missing tool fails the test (it is part of the set-up).
inline QString Tool(const QString& Name, const QStringList& Args)
{
    // Searches PATH for the program.
    const QString exe = QStandardPaths::findExecutable(Name);
    EXPECT_FALSE(exe.isEmpty()) << Name.toStdString() << " is missing: run scripts/setup.sh";
    // Returns empty text on failure, so the caller's own checks fail as well.
    if (exe.isEmpty())
        return QString();
    QProcess p;
    p.start(exe, Args);
    // Waits at most 30 seconds; a non-zero exit fails the test and prints the tool's standard
    // error.
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace PrintFixture
