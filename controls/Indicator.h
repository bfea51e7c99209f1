#pragma once

#include <QImage>
#include <QWidget>

#include "platform/Colors.h"

class QTimer;

// 16 x 16 spinning busy sign.
class TIndicator : public QWidget
{
    Q_OBJECT

public:
    static constexpr int FrameCount = 12;

    explicit TIndicator(QWidget* Parent = nullptr);

    bool Active() const { return fActive; }
    void SetActive(bool Value);
    int Speed() const { return fSpeed; }
    // Frames per second; below 1 acts as 1.
    void SetSpeed(int Value);
    int FrameIndex() const { return fFrame; }
    QTimer* Timer() const { return fTimer; }

    // Paints the parent under the indicator into the background when a grab is needed.
    void GrabBackGround();
    // A plain background instead of the parent's picture.
    void FillBackGround(TColor Color);
    // The frames "INDICATOR0" to "INDICATORB", loaded once.
    static const QImage& Frame(int Index);
    // One timer tick: the next frame, wrapping after the last.
    void NextFrame();
    // What the indicator shows now.
    QImage Rendered() const;

    QSize sizeHint() const override { return QSize(16, 16); }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    bool fActive = false;
    int fSpeed = 10;
    int fFrame = 0;
    bool fNeedGrab = true;
    bool fGrabbing = false;
    QImage fBackground;
    QTimer* fTimer;
};
