/*
 * Shows a 16 x 16 busy sign. A timer steps a frame index through twelve resource images, and each
 * paint draws the current frame over a background image. The background is either a picture of the
 * parent, taken on the first activation, or a solid colour from FillBackGround. The resource is
 * registered once per process before any frame is loaded.
 */
#include "controls/Indicator.h"

#include <QPainter>
#include <QTimer>

#include <array>
#include <mutex>

// Outside any namespace: the macro declares the resource's own init function.
static void InitControlsResources()
{
    Q_INIT_RESOURCE(controls);
}

static void InitResources()
{
    static std::once_flag once;
    // call_once keeps repeated constructions and Frame calls from registering the resource again,
    // even when they come from several threads.
    std::call_once(once, [] { InitControlsResources(); });
}

TIndicator::TIndicator(QWidget* Parent)
    : QWidget(Parent)
{
    InitResources();
    setFixedSize(16, 16);
    fBackground = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
    fBackground.fill(Qt::transparent);
    fTimer = new QTimer(this);
    // With the default fSpeed of 10, the timer fires every 100 ms.
    fTimer->setInterval(1000 / fSpeed);
    connect(fTimer, &QTimer::timeout, this, &TIndicator::NextFrame);
}

const QImage& TIndicator::Frame(int Index)
{
    InitResources();
    // The images are loaded on the first call and kept for the life of the process.
    static const std::array<QImage, FrameCount> frames = [] {
        std::array<QImage, FrameCount> list;
        const QString digits = QStringLiteral("0123456789AB");
        for (int i = 0; i < FrameCount; ++i)
            list[static_cast<size_t>(i)] = QImage(QStringLiteral(":/indicator/INDICATOR%1.png").arg(digits[i]));
        return list;
    }();
    // The double modulo also wraps negative indexes: -1 gives ((-1 % 12) + 12) % 12 = 11, and 13
    // gives 1.
    return frames[static_cast<size_t>(((Index % FrameCount) + FrameCount) % FrameCount)];
}

void TIndicator::SetActive(bool Value)
{
    // The grab happens only on a change from inactive to active. Because GrabBackGround clears
    // fNeedGrab, the parent is pictured at most once.
    if (Value && !fActive)
        GrabBackGround();
    fActive = Value;
    if (Value)
        fTimer->start();
    else
        fTimer->stop();
    update();
}

void TIndicator::SetSpeed(int Value)
{
    fSpeed = Value;
    // fSpeed keeps the raw value, but the interval never divides by less than 1: 0 or -5 give 1000
    // ms, and 3 gives 333 ms.
    fTimer->setInterval(1000 / std::max(1, Value));
}

void TIndicator::GrabBackGround()
{
    QWidget* parent = parentWidget();
    if (!fNeedGrab || !parent)
        return;
    // While this flag is set, any paint of this widget reached during the parent's render returns
    // at once.
    fGrabbing = true;
    QImage grab(16, 16, QImage::Format_ARGB32_Premultiplied);
    grab.fill(Qt::transparent);
    {
        QPainter p(&grab);
        // The parent alone: this indicator is hidden from its own picture.
        parent->render(&p, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    }
    fBackground = grab;
    fGrabbing = false;
    // Later activations reuse this picture. FillBackGround clears the flag as well, so a chosen
    // colour is never replaced by a grab.
    fNeedGrab = false;
}

void TIndicator::FillBackGround(TColor Color)
{
    fBackground.fill(ColorToQColor(Color));
    fNeedGrab = false;
    update();
}

void TIndicator::NextFrame()
{
    // With FrameCount 12, frame 11 is followed by frame 0.
    fFrame = (fFrame + 1) % FrameCount;
    update();
}

QImage TIndicator::Rendered() const
{
    // The frame is drawn onto a copy, so fBackground stays clean for the next tick.
    QImage buffer = fBackground;
    if (fActive) {
        QPainter p(&buffer);
        p.drawImage(0, 0, Frame(fFrame));
    }
    return buffer;
}

void TIndicator::paintEvent(QPaintEvent*)
{
    // The grab happens on activation, never from inside a paint (the parent may be painting).
    if (fGrabbing)
        return;
    QPainter p(this);
    p.drawImage(0, 0, Rendered());
}
