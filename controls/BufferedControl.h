#pragma once

#include <QImage>
#include <QWidget>

// A widget that paints only from an owned double buffer: a change marks the buffer stale and
// the next paint redraws it. The buffer has the widget's device-pixel ratio and is addressed in
// logical pixels.
class TBufferedControl : public QWidget
{
    Q_OBJECT
public:
    explicit TBufferedControl(QWidget* parent = nullptr);
    ~TBufferedControl() override;

    bool RequiresUpdate() const { return fRequiresUpdate; }
    const QImage& Buffer() const { return fBuffer; }
    // Redraws the buffer, then paints at once.
    void FullRefresh();

protected:
    // Draws the whole buffer and clears RequiresUpdate.
    virtual void Redraw() = 0;
    // Marks the buffer stale and schedules a paint.
    void Invalidate();
    // Sizes the buffer to the widget and clears it; false (and no buffer) for an empty widget.
    bool PrepareBuffer();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Font, palette and style changes mark the buffer stale.
    void changeEvent(QEvent* event) override;

    QImage fBuffer;
    bool fRequiresUpdate = true;
};
