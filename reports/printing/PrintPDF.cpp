/*
 * Renders a template straight into an A4 PDF file through QPdfWriter and a QSaveFile, so the
 * target file is replaced only on a successful commit. The template is initialized first, then the
 * writer is set up with its creator, resolution, margins and an XMP packet. The template's
 * fall-back font is held for the whole rendering. Any failure fills TPDFResult::Error and returns,
 * with Ok left false.
 */
#include "reports/printing/PrintPDF.h"

#include "reports/printing/PrintPreviewLogic.h"
#include "reports/printing/ZentavoPrintTemplates.h"

#include <QDateTime>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace {

// Qt has no author setter; the author goes into the document's XMP packet.
QByteArray XmpMetadata()
{
    // The creation time is given in ISO form together with the local offset from UTC.
    const QString now = QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                            .toString(Qt::ISODate);
    return QStringLiteral(
               "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
               " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
               "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
               " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
               "   <dc:creator><rdf:Seq><rdf:li>Zentavo</rdf:li></rdf:Seq></dc:creator>\n"
               "   <xmp:CreatorTool>Zentavo</xmp:CreatorTool>\n"
               "   <xmp:CreateDate>%1</xmp:CreateDate>\n"
               "   <pdf:Producer>Zentavo</pdf:Producer>\n"
               "  </rdf:Description>\n"
               " </rdf:RDF>\n"
               "</x:xmpmeta>\n"
               "<?xpacket end=\"w\"?>")
        .arg(now)
        .toUtf8();
}

// Keeps the fall-back family only while this export runs.
struct TFallBackScope
{
    explicit TFallBackScope(const QString& Family) { TemplateHost::SetFallBackFamily(Family); }
    // The family is cleared in the destructor, so it also ends on every early return.
    ~TFallBackScope() { TemplateHost::SetFallBackFamily(QString()); }
};

}  // namespace

TPDFResult WriteTemplatePDF(TZentavoTemplate& Renderer, const QString& FileName)
{
    TPDFResult result;
    // A template that cannot be initialized stops the export before the target file is opened.
    if (!Renderer.InitializeTemplate()) {
        result.Error = QStringLiteral("The template \"%1\" could not be loaded.").arg(Renderer.TemplateName());
        return result;
    }
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) {
        result.Error = file.errorString();
        return result;
    }
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Zentavo"));
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setDocumentXmpMetadata(XmpMetadata());
        QPainter painter;
        if (!painter.begin(&writer)) {
            // Cancelling makes the save file discard its temporary output, so the existing file is
            // kept.
            file.cancelWriting();
            result.Error = QStringLiteral("The PDF document could not be started.");
            return result;
        }
        const TFallBackScope fallBack(Renderer.FallBackFont());
        result.Pages = Renderer.RenderPages([&](int PageIndex, TTemplatePageRenderer::TPageTarget& T) {
            // The writer already holds the first page, so only later pages ask for a new one; a
            // refused new page returns false for that page.
            if (PageIndex > 0 && !writer.newPage())
                return false;
            // The page and print rectangles are derived from the writer's size in its own units.
            const PrintPreview::TPDFRects r = PrintPreview::PDFRects(writer.width(), writer.height());
            T.Canvas = &painter;
            T.PageRect = r.PageRect;
            T.PrintRect = r.PrintRect;
            return true;
        });
        // Truncated is read from the renderer right after rendering.
        result.Truncated = Renderer.Truncated();
        painter.end();
    }
    // A write error or a failed commit leaves the old file in place and reports the file's error
    // text.
    if (file.error() != QFileDevice::NoError || !file.commit()) {
        result.Error = file.errorString();
        return result;
    }
    result.Ok = true;
    return result;
}
