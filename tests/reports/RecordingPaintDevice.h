/*
 * TRecordingPaintDevice owns a TRecordingPaintEngine and hands it to any QPainter opened on the
 * device. The engine's draw overrides append plain records to four public vectors, which tests
 * read after painting. Pen and brush are tracked through updateState, so each record holds the
 * colour in use when it was drawn. Each text also holds the painter's clip bounds at that moment.
 * Paths and polygons record nothing. The device reports a fixed page at 300 dpi.
 */
#pragma once

// A paint device that records what a painter draws on it: texts with their baseline position
// and font, filled rectangles, lines and images. Text positions are what the host computed,
// independent of how glyphs rasterise.

#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QTextItem>

#include <vector>

struct TRecordedText
{
    QString Text;
    QPointF Baseline;
    QFont Font;
    QColor Color;
    QRectF Clip;  // null without clipping
};

struct TRecordedRect
{
    QRectF Rect;
    QColor Color;
};

struct TRecordedLine
{
    QLineF Line;
    QColor Color;
    // The pen's widthF when the line was drawn; in Qt, 0 means a cosmetic pen.
    double Width = 0;
};

struct TRecordedImage
{
    QRectF Rect;
};

class TRecordingPaintEngine : public QPaintEngine
{
public:
    // Claiming every feature makes QPainter pass operations here directly, instead of emulating
    // unsupported ones through other draw calls.
    TRecordingPaintEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    // There is nothing to set up or flush, so begin and end always succeed.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyPen)
            fPen = state.pen();
        if (state.state() & DirtyBrush)
            fBrush = state.brush();
        if (state.state() & (DirtyClipRegion | DirtyClipPath | DirtyClipEnabled))
            fClip = painter()->hasClipping() ? painter()->clipBoundingRect() : QRectF();
    }
    void drawTextItem(const QPointF& p, const QTextItem& ti) override
    {
        // The clip is read from the painter when the text is drawn. A null rect means no clipping
        // was active.
        const QRectF clip = painter()->hasClipping() ? painter()->clipBoundingRect() : QRectF();
        // Text takes its colour from the current pen.
        Texts.push_back(TRecordedText{ti.text(), p, ti.font(), fPen.color(), clip});
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            Rects.push_back(TRecordedRect{rects[i], fBrush.color()});
    }
    void drawRects(const QRect* rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            Rects.push_back(TRecordedRect{QRectF(rects[i]), fBrush.color()});
    }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            Lines.push_back(TRecordedLine{lines[i], fPen.color(), fPen.widthF()});
    }
    void drawLines(const QLine* lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            Lines.push_back(TRecordedLine{QLineF(lines[i]), fPen.color(), fPen.widthF()});
    }
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    // For pixmaps and images only the target rectangle is kept, not the pixels.
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { Images.push_back(TRecordedImage{r}); }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        Images.push_back(TRecordedImage{r});
    }

    std::vector<TRecordedText> Texts;
    std::vector<TRecordedRect> Rects;
    std::vector<TRecordedLine> Lines;
    std::vector<TRecordedImage> Images;

private:
    QPen fPen;
    QBrush fBrush;
    QRectF fClip;
};

class TRecordingPaintDevice : public QPaintDevice
{
public:
    // The default size is 2480 by 3508 pixels at 300 dpi. In millimetres this gives 2480 * 254 /
    // 3000 = 209 (integer division) by 297.
    TRecordingPaintDevice(int Width = 2480, int Height = 3508) : fWidth(Width), fHeight(Height) {}
    ~TRecordingPaintDevice() override = default;

    // The function is const but returns the engine through the mutable member, so drawing can add
    // records.
    QPaintEngine* paintEngine() const override { return &fEngine; }
    TRecordingPaintEngine& Engine() { return fEngine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return fWidth;
        case PdmHeight: return fHeight;
        // Pixels divided by 300 dpi, times 25.4 mm per inch, written as * 254 / 3000 to stay in
        // integers.
        case PdmWidthMM: return fWidth * 254 / 3000;
        case PdmHeightMM: return fHeight * 254 / 3000;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 300;
        case PdmDevicePixelRatio: return 1;
        // With a ratio of 1, the scaled ratio equals Qt's scale factor itself.
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    mutable TRecordingPaintEngine fEngine;
    int fWidth;
    int fHeight;
};
