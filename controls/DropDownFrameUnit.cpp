#include "controls/DropDownFrameUnit.h"

#include "platform/Colors.h"
#include "platform/core/DateTime.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <limits>

namespace {

constexpr qint64 kReopenBlockMs = 1000;
constexpr qint64 kClickBlockMs = 251;
// How long the focus may wander after a dialog of the frame closed before the usual rules apply.
constexpr int kRegainMs = 500;

bool gClosedOnce = false;
qint64 gLastCloseTick = 0;

qint64 SinceLastClose()
{
    return gClosedOnce ? GetTickCount64() - gLastCloseTick : std::numeric_limits<qint64>::max();
}

QList<QRect> MonitorRects()
{
    QList<QRect> rects;
    for (QScreen* screen : QGuiApplication::screens())
        rects.append(screen->geometry());
    return rects;
}

} // namespace

// ---- opening -----------------------------------------------------------------------------------

bool TDropDownFrame::Execute(QWidget* Caller, TDropDownFrameOnClose OnCloseUp, QWidget* Frame, bool FreeOnClose,
                             bool AdjustLeft, bool FocusFrame)
{
    TDropDownFrameOptions options;
    if (FreeOnClose)
        options.Include(ddFreeOnClose);
    if (AdjustLeft)
        options.Include(ddAdjustLeft);
    if (FocusFrame)
        options.Include(ddFocusFrame);
    return Open(Caller, nullptr, std::move(OnCloseUp), Frame, options);
}

bool TDropDownFrame::ExecuteEx(QWidget* Caller, TDropDownFrameOnClose OnCloseUp, QWidget* Frame,
                               TDropDownFrameOptions Options)
{
    return Open(Caller, nullptr, std::move(OnCloseUp), Frame, Options);
}

bool TDropDownFrame::ExecuteEx2(QWindow* CallerHandle, TDropDownFrameOnClose OnCloseUp, QWidget* Frame,
                                TDropDownFrameOptions Options)
{
    return Open(nullptr, CallerHandle, std::move(OnCloseUp), Frame, Options);
}

bool TDropDownFrame::Open(QWidget* Caller, QWindow* CallerHandle, TDropDownFrameOnClose OnCloseUp, QWidget* Frame,
                          TDropDownFrameOptions Options)
{
    if (!Frame)
        return true;
    if (SinceLastClose() < kReopenBlockMs)
    {
        // The panel would have owned the frame from the call on.
        if (Options.Contains(ddFreeOnClose))
            Frame->deleteLater();
        return true;
    }
    auto* panel = new TDropDownFrame(Caller, CallerHandle, std::move(OnCloseUp), Frame, Options);
    panel->PlaceAndShow(Options.Contains(ddFocusFrame));
    return true;
}

TDropDownFrame::TDropDownFrame(QWidget* Owner, QWindow* HostWindow, TDropDownFrameOnClose OnCloseUp,
                               QWidget* Frame, TDropDownFrameOptions Options)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), fFrame(Frame),
      fFrameOwner(Frame->parentWidget()), fHostControl(Owner), fHostControlHandle(HostWindow),
      fOnCloseUp(std::move(OnCloseUp)), fFreeOnClose(Options.Contains(ddFreeOnClose)),
      fNoCloseOnHostFocus(Options.Contains(ddNoCloseOnHostFocus)),
      fCloseOnReturnPressed(Options.Contains(ddCloseOnReturnPressed)), fAdjustLeft(Options.Contains(ddAdjustLeft))
{
    setObjectName(QStringLiteral("DropDownFrame"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorToQColor(ColorToRGB(clBtnFace)));
    setPalette(pal);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);

    // The client area takes the frame's size; the frame sits at (0, 0).
    const QSize size = Frame->testAttribute(Qt::WA_Resized) ? Frame->size() : Frame->sizeHint();
    Frame->setParent(this);
    Frame->setGeometry(0, 0, size.width(), size.height());
    Frame->show();
    resize(size);
    WatchChildren(this);

    if (HostWindow)
    {
        create();
        if (windowHandle())
            windowHandle()->setTransientParent(HostWindow);
    }
}

TDropDownFrame::~TDropDownFrame()
{
    for (const auto& c : fConnections)
        disconnect(c);
    // Destroyed without a close (its owner went away): a frame it does not own goes back.
    if (fFrame && !fFreeOnClose)
    {
        fFrame->hide();
        fFrame->setParent(fFrameOwner);
    }
}

void TDropDownFrame::WatchChildren(QObject* Object)
{
    Object->installEventFilter(this);
    for (QObject* child : Object->children())
        if (child->isWidgetType())
            WatchChildren(child);
}

QRect TDropDownFrame::NearestMonitor(const QPoint& Point, const QList<QRect>& Monitors)
{
    QRect best;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const QRect& m : Monitors)
    {
        if (m.contains(Point))
            return m;
        const qint64 dx = Point.x() < m.left() ? m.left() - Point.x() : std::max(0, Point.x() - m.right());
        const qint64 dy = Point.y() < m.top() ? m.top() - Point.y() : std::max(0, Point.y() - m.bottom());
        const qint64 d = dx * dx + dy * dy;
        if (d < bestDistance)
        {
            bestDistance = d;
            best = m;
        }
    }
    return best;
}

QRect TDropDownFrame::Placement(const QRect& HostRect, const QSize& Panel, const QRect& Monitor, bool AdjustLeft)
{
    const int hx = HostRect.x(), hy = HostRect.y(), hw = HostRect.width(), hh = HostRect.height();
    const int monLeft = Monitor.x(), monTop = Monitor.y();
    const int monRight = Monitor.x() + Monitor.width(), monBottom = Monitor.y() + Monitor.height();
    int w = std::min(Panel.width(), Monitor.width());
    int h = Panel.height();
    int left;
    if (AdjustLeft)
        left = std::max(hx + hw - w + 2, monLeft);
    else
    {
        left = hx - 2;
        if (left + w > monRight)
            left = monRight - w;
    }
    int top = hy + hh - 3;
    if (top + h > monBottom && monBottom - (hy + hh) < hy - monTop)
        top = hy - h;
    if (top < monTop)
    {
        h -= monTop - top;
        top = monTop;
    }
    if (top + h > monBottom)
        h = monBottom - top;
    return QRect(left, top, w, std::max(0, h));
}

void TDropDownFrame::PlaceAndShow(bool FocusFrame)
{
    QRect host;
    if (fHostControl)
        host = QRect(fHostControl->mapToGlobal(QPoint(0, 0)), fHostControl->size());
    else if (fHostControlHandle)
        host = fHostControlHandle->geometry();
    const QRect monitor = NearestMonitor(host.topLeft(), MonitorRects());
    setGeometry(monitor.isNull() ? QRect(host.left() - 2, host.bottom() - 2, width(), height())
                                 : Placement(host, size(), monitor, fAdjustLeft));
    fConnections.append(connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
                                &TDropDownFrame::FocusWindowChanged));
    fConnections.append(connect(qApp, &QApplication::focusChanged, this, &TDropDownFrame::FocusChanged));
    show();
    raise();
    if (FocusFrame)
    {
        activateWindow();
        if (fFrame)
            fFrame->setFocus(Qt::PopupFocusReason);
    }
}

// ---- closing -----------------------------------------------------------------------------------

bool TDropDownFrame::HostHasFocus() const
{
    QWindow* focus = QGuiApplication::focusWindow();
    if (fHostControl)
    {
        QWidget* top = fHostControl->window();
        if (!focus || focus != top->windowHandle())
            return false;
        // The window's focus widget: the one that has or gets the focus when it activates.
        QWidget* f = top->focusWidget();
        return f && (f == fHostControl || fHostControl->isAncestorOf(f));
    }
    return fHostControlHandle && focus == fHostControlHandle;
}

bool TDropDownFrame::FocusInsideFrame() const
{
    // The panel and the frame itself do not count: they hold the focus after opening.
    QWidget* f = QApplication::focusWidget();
    return fFrame && f && f != fFrame && fFrame->isAncestorOf(f);
}

bool TDropDownFrame::BelongsToPanel(QWindow* Window) const
{
    // Popups of the frame's own controls (combo lists, menus) are part of the panel.
    if (!Window || (Window->type() != Qt::Popup && Window->type() != Qt::ToolTip))
        return false;
    for (QWindow* w = Window; w; w = w->transientParent())
        if (w == windowHandle())
            return true;
    QWidget* popup = QApplication::activePopupWidget();
    return popup && popup->windowHandle() == Window && isAncestorOf(popup);
}

void TDropDownFrame::Deactivate(bool Real)
{
    if (fClosing)
        return;
    if (fTag & TagUpdating)
    {
        fTag |= TagDeactivated;
        return;
    }
    fHeldByHost = false;
    if (fNoCloseOnHostFocus && HostHasFocus())
    {
        fHeldByHost = true;
        return;
    }
    if (Real || fCloseOnReturnPressed || !FocusInsideFrame())
        RequestClose();
}

void TDropDownFrame::FocusWindowChanged(QWindow* Window)
{
    if (fClosing)
        return;
    if (Window && Window == windowHandle())
    {
        fWasActive = true;
        fHeldByHost = false;
        return;
    }
    if (BelongsToPanel(Window))
        return;
    if (fRegaining)
    {
        // The closed dialog's focus arrives after StopUpdate, before or after the panel's own
        // activation: through no window or the host's. The end of the regaining sorts it out.
        QWindow* host = fHostControl ? fHostControl->window()->windowHandle() : fHostControlHandle.data();
        if (!Window || Window == host)
            return;
        fRegaining = false;
    }
    // Before the panel was first activated the host's window still has the focus.
    if (!fWasActive && Window)
    {
        QWindow* host = fHostControl ? fHostControl->window()->windowHandle() : fHostControlHandle.data();
        if (Window == host)
            return;
    }
    Deactivate(true);
}

void TDropDownFrame::EndRegaining()
{
    if (!fRegaining || fClosing)
        return;
    fRegaining = false;
    QWindow* focus = QGuiApplication::focusWindow();
    if (focus == windowHandle() || BelongsToPanel(focus))
        return;
    // Left with the host's window or none: the panel takes the focus back, as it had it before
    // the dialog.
    QWindow* host = fHostControl ? fHostControl->window()->windowHandle() : fHostControlHandle.data();
    if (!focus || focus == host)
    {
        raise();
        activateWindow();
        if (fFrame)
            fFrame->setFocus(Qt::OtherFocusReason);
        return;
    }
    Deactivate(true);
}

void TDropDownFrame::FocusChanged(QWidget*, QWidget* Now)
{
    // Kept open because the host had the focus: the focus moving on elsewhere closes.
    if (fClosing || !fHeldByHost || (Now && (Now == this || isAncestorOf(Now))))
        return;
    if (!HostHasFocus())
        Deactivate(true);
}

void TDropDownFrame::RequestClose()
{
    if (fClosing)
        return;
    if (fTag & TagUpdating)
    {
        fTag |= TagCloseRequested;
        return;
    }
    DoClose();
}

void TDropDownFrame::DoClose()
{
    fClosing = true;
    for (const auto& c : fConnections)
        disconnect(c);
    fConnections.clear();
    hide();
    QPointer<TDropDownFrame> self(this);
    TDropDownFrameOnClose onCloseUp = std::move(fOnCloseUp);
    fOnCloseUp = nullptr;
    if (onCloseUp)
        onCloseUp(fFrame, fCancelled);
    if (!self)
        return;
    gClosedOnce = true;
    gLastCloseTick = GetTickCount64();
    // The frame leaves the panel; one the panel does not own goes back to its owner.
    if (fFrame && !fFreeOnClose)
    {
        std::function<void(QObject*)> unwatch = [&](QObject* o) {
            o->removeEventFilter(this);
            for (QObject* c : o->children())
                if (c->isWidgetType())
                    unwatch(c);
        };
        unwatch(fFrame);
        fFrame->hide();
        fFrame->setParent(fFrameOwner);
        fFrame = nullptr;
    }
    deleteLater();
}

void TDropDownFrame::closeEvent(QCloseEvent* Event)
{
    // Closed by the window system: the same rules as any close request.
    Event->ignore();
    RequestClose();
}

bool TDropDownFrame::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::ChildAdded)
    {
        QObject* child = static_cast<QChildEvent*>(Event)->child();
        if (child->isWidgetType())
            WatchChildren(child);
    }
    else if (Event->type() == QEvent::KeyPress && !fClosing && !QApplication::activePopupWidget())
    {
        // Key preview: acted on once, where the key arrives first (the focus widget).
        QWidget* target = QApplication::focusWidget();
        if (Watched != (target ? static_cast<QObject*>(target) : static_cast<QObject*>(this)))
            return false;
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
        {
            fCancelled = key == Qt::Key_Escape;
            Deactivate(false);
            return fClosing;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---- class operations --------------------------------------------------------------------------

TDropDownFrame* TDropDownFrame::HostOf(QWidget* Frame)
{
    return Frame ? qobject_cast<TDropDownFrame*>(Frame->parentWidget()) : nullptr;
}

bool TDropDownFrame::CanClick(QWidget*)
{
    return SinceLastClose() >= kClickBlockMs;
}

void TDropDownFrame::CloseFrame(QWidget* Frame)
{
    if (TDropDownFrame* panel = HostOf(Frame))
        QMetaObject::invokeMethod(panel, "RequestClose", Qt::QueuedConnection);
}

void TDropDownFrame::StartUpdate(QWidget* Frame)
{
    if (TDropDownFrame* panel = HostOf(Frame))
        panel->fTag = TagUpdating;
}

void TDropDownFrame::StopUpdate(QWidget* Frame)
{
    TDropDownFrame* panel = HostOf(Frame);
    if (!panel)
        return;
    const int tag = panel->fTag;
    panel->fTag = 0;
    if (tag & TagCloseRequested)
        CloseFrame(Frame);
    else if (tag & TagDeactivated)
    {
        // The focus comes back: to the frame, else the panel, else the panel closes.
        QWidget* target = Frame->isVisible() && Frame->isEnabled() ? Frame
            : panel->isVisible() && panel->isEnabled()            ? static_cast<QWidget*>(panel)
                                                                   : nullptr;
        if (!target)
        {
            CloseFrame(Frame);
            return;
        }
        panel->fRegaining = true;
        // A window system that keeps the focus elsewhere still gets the usual rules back.
        const int round = ++panel->fRegainRound;
        QTimer::singleShot(kRegainMs, panel, [panel, round] {
            if (round == panel->fRegainRound)
                panel->EndRegaining();
        });
        panel->raise();
        panel->activateWindow();
        target->setFocus(Qt::OtherFocusReason);
    }
}

void DropDownFrameClose(QWidget* Frame)
{
    TDropDownFrame::CloseFrame(Frame);
}

void DropDownFrameStartUpdate(QWidget* Frame)
{
    TDropDownFrame::StartUpdate(Frame);
}

void DropDownFrameStopUpdate(QWidget* Frame)
{
    TDropDownFrame::StopUpdate(Frame);
}
