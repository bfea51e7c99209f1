// PDF output of a template rendering, read back with the poppler tools.

#include "PrintFixture.h"

#include "reports/printing/PrintPDF.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

using namespace PrintFixture;

// Renders the sample invoice through Lindra to one PDF page. It then checks the page count, the A4
// size (595 × 842 points), the creator in the info and XMP metadata, the order of the text, the
// words as written, and that every font is embedded.
TEST(PrintPDF, InvoiceThroughLindra)
{
    const int index = LindraIndex();
    // ASSERT stops the test here when the Lindra template is not built.
    ASSERT_GE(index, 0);
    auto data = InvoiceTree();
    data->WriteInteger(QStringLiteral("InvoiceLayout"), 0);  // summary only: one page
    // Words a font would set with "ti", "fi", "fl" and "ffi" ligatures; the task wraps in its
    // column.
    const QStringList words = {"Description", "Consulting", "fifty", "flights", "office", "Meet &", "Greet"};
    // Summary node 0 is the one InvoiceTree wrote; its description and task are replaced.
    data->GetNodes(QStringLiteral("Summary"), 0)->WriteString(QStringLiteral("Description"), QStringLiteral("Consulting: fifty flights, office"));
    data->GetNodes(QStringLiteral("Summary"), 0)->WriteString(QStringLiteral("Task"), QStringLiteral("Meet & Greet"));
    TZentavoTemplate renderer(index, data.get());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Invoice 2026-042.pdf"));
    // TPDFResult reports success, an error text, the page count and whether output was truncated.
    const TPDFResult r = WriteTemplatePDF(renderer, file);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Pages, 1);
    EXPECT_FALSE(r.Truncated);

    const QString info = Tool(QStringLiteral("pdfinfo"), {file});
    // The regexes end at the newline so a page count such as 10 cannot match.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("595 x 842 pts"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+Zentavo\\n")))) << info.toStdString();
    const QString meta = Tool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), file});
    EXPECT_TRUE(meta.contains(QStringLiteral("<dc:creator><rdf:Seq><rdf:li>Zentavo</rdf:li>"))) << meta.toStdString();

    const QString text = Tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // pdftotext -layout keeps reading order, so the index positions check that the client follows
    // the number and that the total including VAT follows the total excluding VAT.
    const qsizetype number = text.indexOf(QStringLiteral("2026-042"));
    const qsizetype client = text.indexOf(QStringLiteral("Crème Brûlée Café"));
    const qsizetype excl = text.indexOf(QStringLiteral("360.00"));
    const qsizetype inc = text.indexOf(QStringLiteral("435.60"));
    EXPECT_GE(number, 0) << text.toStdString();
    EXPECT_GT(client, number) << text.toStdString();
    EXPECT_GT(inc, excl) << text.toStdString();
    EXPECT_GE(excl, 0) << text.toStdString();
    // The text layer holds the words as written.
    for (const QString& word : words)
        EXPECT_TRUE(text.contains(word)) << word.toStdString() << "\n" << text.toStdString();

    // Every font is embedded.
    const QStringList fonts = Tool(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // pdffonts prints two header lines, so the font rows start at index 2 and at least one is
    // required.
    ASSERT_GT(fonts.size(), 2);
    for (qsizetype i = 2; i < fonts.size(); ++i)
        EXPECT_TRUE(fonts[i].contains(QRegularExpression(QStringLiteral("\\s+yes\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$"))))
            << fonts[i].toStdString();
}

// A three-page invoice with a two-line payment block: each payment line is a line of its own
// at the foot of every page. ZENTAVO_KEEP_PDF=<file> keeps the PDF to look at.
TEST(PrintPDF, ThreePagesWithATwoLinePaymentBlock)
{
    const int index = LindraIndex();
    ASSERT_GE(index, 0);
    // 75 activities with the details-only layout fill three pages.
    auto data = InvoiceTree(75);
    data->WriteInteger(QStringLiteral("InvoiceLayout"), 1);  // details only
    // The CRLF splits the payment information into two lines.
    data->WriteString(QStringLiteral("PaymentInformation"), QStringLiteral("Due within 14 days\r\nBIC COBADEFFXXX"));
    TZentavoTemplate renderer(index, data.get());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Invoice 2026-042.pdf"));
    const TPDFResult r = WriteTemplatePDF(renderer, file);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Pages, 3);
    if (qEnvironmentVariableIsSet("ZENTAVO_KEEP_PDF"))
        QFile::copy(file, qEnvironmentVariable("ZENTAVO_KEEP_PDF"));
    for (int page = 1; page <= r.Pages; ++page) {
        SCOPED_TRACE(page);
        // -f and -l limit the extraction to one page.
        const QString text = Tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"),
                                                                QString::number(page), QStringLiteral("-l"),
                                                                QString::number(page), file, QStringLiteral("-")});
        const QStringList lines = text.split(QLatin1Char('\n'));
        int due = -1, bic = -1;
        for (int i = 0; i < lines.size(); ++i) {
            // The lines are trimmed because -layout pads them with spaces.
            if (lines[i].trimmed() == QStringLiteral("Due within 14 days"))
                due = i;
            if (lines[i].trimmed() == QStringLiteral("BIC COBADEFFXXX"))
                bic = i;
        }
        EXPECT_GE(due, 0) << text.toStdString();
        // The second payment line must sit on the line right below the first.
        EXPECT_EQ(bic, due + 1) << text.toStdString();
    }
}

TEST(PrintPDF, UnwritableFolderFailsAndLeavesNothing)
{
    const int index = LindraIndex();
    ASSERT_GE(index, 0);
    auto data = InvoiceTree();
    TZentavoTemplate renderer(index, data.get());
    QTemporaryDir dir;
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    // The owner keeps read and execute but loses write on the folder.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString file = locked + QStringLiteral("/x.pdf");
    const TPDFResult r = WriteTemplatePDF(renderer, file);
    // Write access is given back before the checks so QTemporaryDir can remove the folder.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root may write into a read-only folder; everyone else is refused.
    if (getuid() != 0) {
        EXPECT_FALSE(r.Ok);
        EXPECT_FALSE(r.Error.isEmpty());
        EXPECT_FALSE(QFile::exists(file));
    }
    // A file name inside a missing folder fails the same way, for root too.
    const TPDFResult missing = WriteTemplatePDF(renderer, dir.filePath(QStringLiteral("no/such/x.pdf")));
    EXPECT_FALSE(missing.Ok);
    EXPECT_FALSE(missing.Error.isEmpty());
}
