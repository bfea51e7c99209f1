#pragma once

#include "reports/printing/PrintPreviewLogic.h"

#include <QAbstractScrollArea>
#include <QPicture>
#include <QRect>

#include <vector>

class QPaintDevice;
class QPrinter;
class TTemplatePageRenderer;

// The device pages are laid out for: resolution, physical page and the printable part.
struct TPreviewDeviceInfo
{
    int LogPixelsX = 300;
    int LogPixelsY = 300;
    int PhysicalWidth = 2480;
    int PhysicalHeight = 3507;
    int PageWidth = 2400;  // printable
    int PageHeight = 3281;
    int OffsetLeft = 40;
    int OffsetTop = 40;

    // 300 dpi A4, the reference when no printer is installed.
    static TPreviewDeviceInfo DesignTime();
    // The printer's page in its device pixels.
    static TPreviewDeviceInfo OfPrinter(QPrinter& Printer);
    // The default printer's, or DesignTime() when there is none.
    static TPreviewDeviceInfo DefaultPrinter();
};

// How the preview laid its pages out: what printing reproduces.
struct TPreviewLayout
{
    TPreviewDeviceInfo Device;
    QRect PageRect;
    QRect PrintRect;
    int PageCount = 0;
};

// Shows recorded pages in one row at a chosen scale. Pages are recorded once as pictures on the
// reference device's page and painted scaled, so zooming never renders again; printing replays
// the same pictures.
class TPreviewControl : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TPreviewControl(QWidget* Parent = nullptr);

    const TPreviewDeviceInfo& DeviceInfo() const { return fDevice; }
    void SetDeviceInfo(const TPreviewDeviceInfo& Value);
    // Margins around the print area in reference device pixels.
    void SetPageOffsets(int Left, int Top, int Right, int Bottom);
    // The whole physical page and the part inside the page offsets, in reference device pixels.
    QRect PageRect() const;
    QRect PrintRect() const;
    TPreviewLayout Layout() const { return {fDevice, PageRect(), PrintRect(), PageCount()}; }

    // Records every page Renderer draws; returns the number of pages.
    int BuildPages(TTemplatePageRenderer& Renderer);
    void Clear();
    int PageCount() const { return int(fPages.size()); }
    const QPicture& Page(int Index) const { return fPages.at(size_t(Index)); }
    // Paints page Index into Target (device units of Painter's device), scaled to fit it.
    void DrawPage(QPainter& Painter, int Index, const QRectF& Target) const;

    // A text shown in place of pages while there are none (why nothing can be shown).
    const QString& Notice() const { return fNotice; }
    void SetNotice(const QString& Value);

    void SetScaleMode(PrintPreview::TScaleMode Mode, int Percent = 100);
    PrintPreview::TScaleMode ScaleMode() const { return fScaleMode; }
    // The scale in use in percent (real size on screen at 100).
    double ScalePercent() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    QSizeF ScreenPageSize(double Percent) const;
    void UpdateScrollBars();

    TPreviewDeviceInfo fDevice;
    QMargins fOffsets;
    std::vector<QPicture> fPages;
    PrintPreview::TScaleMode fScaleMode = PrintPreview::TScaleMode::Fixed;
    int fPercent = 40;
    QString fNotice;
};
