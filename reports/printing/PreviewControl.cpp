/*
 * Draws a print preview: template pages are recorded once as QPictures sized in the pixels of a
 * reference device, then painted scaled side by side in a scroll area. TPreviewDeviceInfo
 * describes that device, either from a printer or as a fixed 300 dpi A4 default. BuildPages
 * records the pages using PageRect and PrintRect, which come from the device info and the page
 * offsets. ScalePercent turns the scale mode into a percentage, and ScreenPageSize turns that into
 * screen pixels. UpdateScrollBars and paintEvent share that size to lay out the row, and each
 * change of device, scale, pages or size updates the scroll bars and repaints.
 */
#include "reports/printing/PreviewControl.h"

#include "reports/printing/TemplatePageRenderer.h"

#include <QPageLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>

#include <cmath>

namespace {

// The gap is kept in screen pixels, so it stays the same at every zoom.
constexpr int Gap = 12;  // screen pixels around and between pages

}  // namespace

TPreviewDeviceInfo TPreviewDeviceInfo::DesignTime()
{
    return TPreviewDeviceInfo();
}

// Measures the paper and the printable page in device pixels. The offsets are where the printable
// page starts on the paper.
TPreviewDeviceInfo TPreviewDeviceInfo::OfPrinter(QPrinter& Printer)
{
    TPreviewDeviceInfo d;
    d.LogPixelsX = Printer.logicalDpiX();
    d.LogPixelsY = Printer.logicalDpiY();
    const QRect paper = Printer.paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = Printer.pageRect(QPrinter::DevicePixel).toRect();
    d.PhysicalWidth = paper.width();
    d.PhysicalHeight = paper.height();
    d.PageWidth = page.width();
    d.PageHeight = page.height();
    d.OffsetLeft = page.left() - paper.left();
    d.OffsetTop = page.top() - paper.top();
    // A printer that reports no resolution or no paper size yields the design-time device instead
    // of zeros.
    if (d.LogPixelsX <= 0 || d.LogPixelsY <= 0 || d.PhysicalWidth <= 0 || d.PhysicalHeight <= 0)
        return DesignTime();
    return d;
}

TPreviewDeviceInfo TPreviewDeviceInfo::DefaultPrinter()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return DesignTime();
    // Uses a high-resolution printer object so that the measures are in the printer's full device
    // pixels.
    QPrinter printer(info, QPrinter::HighResolution);
    return OfPrinter(printer);
}

TPreviewControl::TPreviewControl(QWidget* Parent)
    : QAbstractScrollArea(Parent)
{
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

void TPreviewControl::SetDeviceInfo(const TPreviewDeviceInfo& Value)
{
    fDevice = Value;
    UpdateScrollBars();
    viewport()->update();
}

void TPreviewControl::SetPageOffsets(int Left, int Top, int Right, int Bottom)
{
    // Only changes the rectangles: the offsets take effect on pages recorded by the next
    // BuildPages.
    fOffsets = QMargins(Left, Top, Right, Bottom);
}

QRect TPreviewControl::PageRect() const
{
    return QRect(0, 0, fDevice.PhysicalWidth, fDevice.PhysicalHeight);
}

QRect TPreviewControl::PrintRect() const
{
    return PageRect().marginsRemoved(fOffsets);
}

// For each page the renderer starts, a new picture is appended with a painter recording into it,
// and the target gets the reference page and print rectangles. Resetting the painter ends that
// picture's recording.
int TPreviewControl::BuildPages(TTemplatePageRenderer& Renderer)
{
    Clear();
    std::unique_ptr<QPainter> painter;
    const int pages = Renderer.RenderPages(
        [&](int, TTemplatePageRenderer::TPageTarget& T) {
            fPages.emplace_back();
            painter = std::make_unique<QPainter>(&fPages.back());
            painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            T.Canvas = painter.get();
            T.PageRect = PageRect();
            T.PrintRect = PrintRect();
            return true;
        },
        [&](int, bool) { painter.reset(); });
    // Ends recording of a last page whose painter is still open after rendering.
    painter.reset();
    UpdateScrollBars();
    viewport()->update();
    return pages;
}

void TPreviewControl::Clear()
{
    fPages.clear();
    UpdateScrollBars();
    viewport()->update();
}

void TPreviewControl::DrawPage(QPainter& Painter, int Index, const QRectF& Target) const
{
    if (Index < 0 || Index >= PageCount() || fDevice.PhysicalWidth <= 0 || fDevice.PhysicalHeight <= 0)
        return;
    Painter.save();
    Painter.translate(Target.topLeft());
    // Scales from reference device pixels to Target, so a 2480-pixel-wide page into a 400-pixel
    // target is drawn at about 0.16.
    Painter.scale(Target.width() / fDevice.PhysicalWidth, Target.height() / fDevice.PhysicalHeight);
    Painter.setClipRect(PageRect());
    Painter.drawPicture(0, 0, fPages[size_t(Index)]);
    Painter.restore();
}

void TPreviewControl::SetNotice(const QString& Value)
{
    fNotice = Value;
    viewport()->update();
}

void TPreviewControl::SetScaleMode(PrintPreview::TScaleMode Mode, int Percent)
{
    fScaleMode = Mode;
    // The percentage is clamped to between 1 and 1000.
    fPercent = qBound(1, Percent, 1000);
    UpdateScrollBars();
    viewport()->update();
}

QSizeF TPreviewControl::ScreenPageSize(double Percent) const
{
    // Converts device pixels to screen pixels by the ratio of the two resolutions. For example, a
    // 96 dpi screen and a 300 dpi device give 0.32, so a 2480-pixel page is 793.6 pixels at 100
    // percent. qMax guards against a zero resolution.
    const double sx = double(logicalDpiX()) / qMax(1, fDevice.LogPixelsX);
    const double sy = double(logicalDpiY()) / qMax(1, fDevice.LogPixelsY);
    return QSizeF(fDevice.PhysicalWidth * sx * Percent / 100.0, fDevice.PhysicalHeight * sy * Percent / 100.0);
}

double TPreviewControl::ScalePercent() const
{
    using PrintPreview::TScaleMode;
    const QSizeF real = ScreenPageSize(100);
    if (real.isEmpty())
        return 100;
    const double w = qMax(1, viewport()->width() - 2 * Gap);
    const double h = qMax(1, viewport()->height() - 2 * Gap);
    switch (fScaleMode) {
    // Fits the whole page within the view less the gaps, and never goes below 1 percent.
    case TScaleMode::FullPage: return qMax(1.0, 100.0 * qMin(w / real.width(), h / real.height()));
    case TScaleMode::PageWidth: return qMax(1.0, 100.0 * w / real.width());
    case TScaleMode::Auto: {
        // The whole row when it fits at a readable size, otherwise whole pages.
        const int n = qMax(1, PageCount());
        // With a 976 by 576 usable view and 793.6 by 1122.24 pages, two pages give min(964 /
        // 1587.2, 576 / 1122.24), about 51 percent, so the row is kept. Ten pages give about 11
        // percent, which is under 25, so the result falls back to one full page, about 51 percent.
        const double row = 100.0 * qMin((w - (n - 1) * Gap) / (n * real.width()), h / real.height());
        return row >= 25 ? row : qMax(1.0, 100.0 * qMin(w / real.width(), h / real.height()));
    }
    case TScaleMode::Fixed: break;
    }
    return fPercent;
}

void TPreviewControl::UpdateScrollBars()
{
    const QSizeF page = ScreenPageSize(ScalePercent());
    const int n = qMax(1, PageCount());
    // The row is n pages wide plus n + 1 gaps; two 407-pixel pages make 814 + 36 = 850 pixels. An
    // empty preview is sized as if it had one page.
    const int total = int(std::ceil(n * page.width() + (n + 1) * Gap));
    const int height = int(std::ceil(page.height() + 2 * Gap));
    horizontalScrollBar()->setRange(0, qMax(0, total - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    // One arrow step scrolls a tenth of a page horizontally and a twentieth vertically.
    horizontalScrollBar()->setSingleStep(qMax(1, int(page.width() / 10)));
    verticalScrollBar()->setRange(0, qMax(0, height - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(qMax(1, int(page.height() / 20)));
}

void TPreviewControl::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    // The view size changes the fitting scale modes and the scroll ranges, so the scroll bars are
    // recomputed after the base handling.
    UpdateScrollBars();
}

void TPreviewControl::paintEvent(QPaintEvent* Event)
{
    QPainter p(viewport());
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const QSizeF page = ScreenPageSize(ScalePercent());
    const int n = PageCount();
    // The notice replaces the pages only while there are none; with pages present it is not drawn.
    if (n == 0 && !fNotice.isEmpty()) {
        p.setPen(viewport()->palette().color(QPalette::BrightText));
        p.drawText(viewport()->rect().adjusted(Gap * 2, Gap * 2, -Gap * 2, -Gap * 2),
                   Qt::AlignCenter | Qt::TextWordWrap, fNotice);
        return;
    }
    const double rowWidth = n * page.width() + (n + 1) * Gap;
    // A row narrower than the view is centred.
    double x = rowWidth < viewport()->width() ? (viewport()->width() - rowWidth) / 2 : -horizontalScrollBar()->value();
    x += Gap;
    // The page row is centred vertically when it is shorter than the view, and otherwise scrolls
    // from the top gap.
    const double y = Gap - verticalScrollBar()->value() +
                     qMax(0.0, (viewport()->height() - page.height() - 2 * Gap) / 2);
    for (int i = 0; i < n; ++i, x += page.width() + Gap) {
        const QRectF target(x, y, page.width(), page.height());
        // Only pages that overlap the repainted area are drawn.
        if (!target.intersects(Event->rect()))
            continue;
        // A translucent copy offset by 3 pixels makes the drop shadow; the white fill underneath
        // gives pages without a background their paper colour.
        p.fillRect(target.translated(3, 3), QColor(0, 0, 0, 90));
        p.fillRect(target, Qt::white);
        DrawPage(p, i, target);
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.setBrush(Qt::NoBrush);
        p.drawRect(target);
    }
}
