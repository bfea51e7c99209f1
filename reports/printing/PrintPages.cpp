#include "reports/printing/PrintPages.h"

#include "reports/printing/PreviewControl.h"

#include <QPainter>
#include <QPrinter>

int PrintPreviewPages(const TPreviewControl& Preview, QPrinter& Printer)
{
    const int count = Preview.PageCount();
    int from = 1;
    int to = count;
    if (Printer.printRange() == QPrinter::PageRange && Printer.fromPage() > 0) {
        from = qMax(1, Printer.fromPage());
        to = Printer.toPage() > 0 ? qMin(count, Printer.toPage()) : count;
    }
    if (count == 0 || from > to)
        return 0;
    Printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&Printer))
        return -1;
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const TPreviewDeviceInfo& ref = Preview.DeviceInfo();
    // The reference page in the printer's pixels; fitted to the paper when that differs.
    const double inchW = double(ref.PhysicalWidth) / qMax(1, ref.LogPixelsX);
    const double inchH = double(ref.PhysicalHeight) / qMax(1, ref.LogPixelsY);
    const double w = Printer.width();
    const double h = Printer.height();
    const double natW = inchW * Printer.logicalDpiX();
    const double natH = inchH * Printer.logicalDpiY();
    const double fit = qMin(w / natW, h / natH);
    const double k = (fit > 0.99 && fit < 1.01) ? 1.0 : fit;
    const QRectF target(0, 0, natW * k, natH * k);
    int printed = 0;
    for (int page = from; page <= to; ++page) {
        if (printed > 0 && !Printer.newPage())
            break;
        Preview.DrawPage(painter, page - 1, target);
        ++printed;
    }
    painter.end();
    return printed;
}
