#pragma once

#include "platform/Colors.h"

#include <QImage>
#include <QObject>

#include <vector>

class QPainter;

// How TImageList::Draw combines an image with the list's colours.
enum TDrawingStyle : int {
    dsFocus,       // blended 25 % with the blend colour
    dsSelected,    // blended 50 % with the blend colour
    dsNormal,      // drawn over the background colour (when one is set)
    dsTransparent  // drawn with its own transparency only
};

// A list of images of one fixed size, all sharing an index space, standing in for the
// platform's image lists. Images keep their alpha; masked adds turn one colour transparent.
// Views hold a QPointer to a list they do not own and listen to changed() to repaint.
class TImageList : public QObject
{
    Q_OBJECT
public:
    TImageList(int width, int height, QObject* parent = nullptr);
    ~TImageList() override;

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    int Count() const { return int(fImages.size()); }

    // Background colour for dsNormal; clNone keeps the image transparent.
    TColor BkColor() const { return fBkColor; }
    void SetBkColor(TColor color);
    // Colour of the blended looks; clDefault is the highlight colour, and clNone blends with
    // what lies below (the image drawn half transparent).
    TColor BlendColor() const { return fBlendColor; }
    void SetBlendColor(TColor color);
    TDrawingStyle DrawingStyle() const { return fDrawingStyle; }
    void SetDrawingStyle(TDrawingStyle style);

    // Adds an image (scaled to the list's size when it differs) and returns its index.
    // A non-null Mask makes its black pixels opaque and its other pixels transparent.
    int Add(const QImage& image, const QImage& mask = QImage());
    // Adds an image with every pixel of MaskColor made transparent.
    int AddMasked(const QImage& image, TColor maskColor);
    void Replace(int index, const QImage& image);
    void Delete(int index);
    void Clear();

    // The image at Index as ARGB32 premultiplied; a null image for an index out of range.
    QImage Image(int index) const;

    // Draws image Index at (X, Y) in the list's drawing style; a disabled image is blended 50 %
    // with the blend colour whatever the style. An index out of range draws nothing.
    void Draw(QPainter& painter, int x, int y, int index, bool enabled = true) const;
    void Draw(QPainter& painter, int x, int y, int index, TDrawingStyle style, bool enabled) const;
    // The image as Draw would paint it over a transparent ground.
    QImage DrawnImage(int index, bool enabled = true) const;
    QImage DrawnImage(int index, TDrawingStyle style, bool enabled) const;

signals:
    void changed();

private:
    QImage Fit(const QImage& image) const;

    int fWidth;
    int fHeight;
    TColor fBkColor = clNone;
    TColor fBlendColor = clDefault;
    TDrawingStyle fDrawingStyle = dsNormal;
    std::vector<QImage> fImages;
};
