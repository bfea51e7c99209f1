/*
 * Prints the pages of a template preview on a printer, in the geometry the preview recorded in
 * TPreviewLayout. PrintPreviewPages works out the page range, then renders the template again from
 * the start: pages before the range go to a throwaway picture, and pages in the range go to the
 * printer, scaled from reference pixels. It returns the number of pages printed, 0 when there is
 * nothing to print and -1 when the printer cannot be started.
 */
#include "reports/printing/PrintPages.h"

#include "reports/printing/TemplatePageRenderer.h"

#include <QPainter>
#include <QPicture>
#include <QPrinter>

int PrintPreviewPages(const TPreviewLayout& Layout, TTemplatePageRenderer& Renderer, QPrinter& Printer)
{
    const int count = Layout.PageCount;
    int from = 1;
    int to = count;
    // With five preview pages and a range of 2 to 9, from is 2 and to is 5. A from page of 0 means
    // all pages.
    if (Printer.printRange() == QPrinter::PageRange && Printer.fromPage() > 0) {
        from = qMax(1, Printer.fromPage());
        to = Printer.toPage() > 0 ? qMin(count, Printer.toPage()) : count;
    }
    if (count == 0 || from > to)
        return 0;
    // Full-page mode puts the origin at the paper's corner, matching the reference page rectangle,
    // which starts at the paper edge.
    Printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&Printer))
        return -1;
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const TPreviewDeviceInfo& ref = Layout.Device;
    // The reference page in the printer's pixels, fitted to the paper when that differs.
    const double natX = double(Printer.logicalDpiX()) / qMax(1, ref.LogPixelsX);
    const double natY = double(Printer.logicalDpiY()) / qMax(1, ref.LogPixelsY);
    // natX is the ratio of printer dpi to reference dpi, so a 600 dpi printer with a 300 dpi
    // reference gives 2. fit is the factor that squeezes the reference page onto the printer's
    // paper.
    const double fit = qMin(Printer.width() / (ref.PhysicalWidth * natX), Printer.height() / (ref.PhysicalHeight * natY));
    // A fit within 1 percent of 1, such as 0.995, counts as an exact match and leaves the page
    // unscaled. Otherwise, for example at 0.94, the page is shrunk by that factor.
    const double k = (fit > 0.99 && fit < 1.01) ? 1.0 : fit;

    // Pages before the range are drawn on a scratch picture: the template lays out in order.
    QPicture scratch;
    QPainter scratchPainter;
    int printed = 0;
    bool failed = false;
    Renderer.RenderPages(
        [&](int PageIndex, TTemplatePageRenderer::TPageTarget& T) {
            const int page = PageIndex + 1;
            // Returns false for pages past the range or after a failed new page.
            if (page > to || failed)
                return false;
            T.PageRect = Layout.PageRect;
            T.PrintRect = Layout.PrintRect;
            if (page < from) {
                if (scratchPainter.isActive())
                    scratchPainter.end();
                // Each skipped page gets a fresh picture, so drawing from earlier pages does not
                // pile up.
                scratch = QPicture();
                scratchPainter.begin(&scratch);
                T.Canvas = &scratchPainter;
                return true;
            }
            // The first printed page uses the page the printer begins with; later ones each ask
            // for a new page.
            if (printed > 0 && !Printer.newPage()) {
                failed = true;
                return false;
            }
            // The transform is rebuilt for every page, so nothing left by the previous page's
            // drawing carries over.
            painter.resetTransform();
            painter.scale(natX * k, natY * k);
            painter.setClipRect(Layout.PageRect);
            T.Canvas = &painter;
            ++printed;
            return true;
        });
    if (scratchPainter.isActive())
        scratchPainter.end();
    painter.end();
    return printed;
}
