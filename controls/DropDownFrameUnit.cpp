#include "controls/DropDownFrameUnit.h"

#include "controls/DialogFit.h"
#include "platform/Colors.h"
#include "platform/core/DateTime.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace {

// How long a mouse press and the focus change it causes may lie apart.
constexpr qint64 kClosingPressMs = 500;
// How long the focus may wander after a dialog of the frame closed before the usual rules apply.
constexpr int kRegainMs = 500;

// Mouse presses, counted once each where a window receives them.
quint64 gPressSerial = 0;
qint64 gPressTick = 0;
QPointer<QWindow> gPressWindow;
// The press that closed the last panel (0: none), and while none was seen yet, until when the
// next press is that one (-1: not waiting).
quint64 gClosingPress = 0;
qint64 gClosingPressDue = -1;

// The panels open now, the newest last.
QList<QPointer<TDropDownFrame>>& OpenPanels()
{
    static QList<QPointer<TDropDownFrame>> panels;
    return panels;
}

bool IsDialogWindow(QWidget* Widget)
{
    if (!Widget->isWindow() || qobject_cast<TDropDownFrame*>(Widget))
        return false;
    const Qt::WindowType type = Widget->windowType();
    return type == Qt::Dialog || type == Qt::Sheet || Widget->isModal() || qobject_cast<QDialog*>(Widget);
}

// Watches the whole program while drop-downs are used: mouse presses (for CanClick) and dialogs
// being shown (for the open panel).
class TDropDownWatcher : public QObject
{
public:
    using QObject::QObject;

    static void Install()
    {
        static QPointer<TDropDownWatcher> watcher;
        if (!watcher && qApp)
        {
            watcher = new TDropDownWatcher(qApp);
            qApp->installEventFilter(watcher);
        }
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        switch (Event->type())
        {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (Watched->isWindowType())
                Pressed(static_cast<QWindow*>(Watched));
            break;
        case QEvent::MouseButtonRelease:
            // Once the closing click has been handled, later clicks and keys open again.
            if (Watched->isWindowType() && gClosingPress != 0 && gClosingPress == gPressSerial)
            {
                const quint64 serial = gClosingPress;
                QTimer::singleShot(0, this, [serial] {
                    if (gClosingPress == serial)
                        gClosingPress = 0;
                });
            }
            break;
        case QEvent::Show:
            if (Watched->isWidgetType() && IsDialogWindow(static_cast<QWidget*>(Watched)))
                if (TDropDownFrame* panel = TDropDownFrame::OpenPanel())
                    panel->KeepAbove(static_cast<QWidget*>(Watched));
            break;
        default: break;
        }
        return false;
    }

private:
    static void Pressed(QWindow* Window)
    {
        ++gPressSerial;
        gPressTick = GetTickCount64();
        gPressWindow = Window;
        if (gClosingPressDue >= 0)
        {
            if (gPressTick <= gClosingPressDue)
                gClosingPress = gPressSerial;
            gClosingPressDue = -1;
        }
    }
};

// Whether Widget takes Key itself (as an edit takes the keys it types), asked the way shortcuts ask.
bool ClaimsKey(QWidget* Widget, const QKeyEvent& Key)
{
    QKeyEvent probe(QEvent::ShortcutOverride, Key.key(), Key.modifiers(), Key.text());
    probe.ignore();
    QCoreApplication::sendEvent(Widget, &probe);
    return probe.isAccepted();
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
    TDropDownWatcher::Install();
    if (!CanClick(Caller))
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
    ReleaseDialogs();
    OpenPanels().removeAll(this);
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
    OpenPanels().removeAll(nullptr);
    OpenPanels().append(this);
    fPressesBefore = gPressSerial;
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

void TDropDownFrame::Deactivate(bool Real, bool Escaped)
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
    if (Real || Escaped || fCloseOnReturnPressed || !FocusInsideFrame())
    {
        fLeft = Real;
        RequestClose();
    }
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
    OpenPanels().removeAll(this);
    ReleaseDialogs();
    // A panel left for another window: the mouse press that did it (seen just now, or arriving
    // right after the focus change) must not reopen it. A key or the frame closing it swallows
    // nothing.
    const qint64 now = GetTickCount64();
    gClosingPress = 0;
    gClosingPressDue = -1;
    if (fLeft)
    {
        if (gPressSerial > fPressesBefore && now - gPressTick <= kClosingPressMs && gPressWindow != windowHandle() &&
            !BelongsToPanel(gPressWindow))
            gClosingPress = gPressSerial;
        else
            gClosingPressDue = now + kClosingPressMs;
    }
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
        auto* keyEvent = static_cast<QKeyEvent*>(Event);
        const int key = keyEvent->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
        {
            fCancelled = key == Qt::Key_Escape;
            // Enter in a control inside is the control's; Escape leaves from any control (the one
            // an action left the focus on, say) unless that control uses the key itself.
            Deactivate(false, key == Qt::Key_Escape && !(target && ClaimsKey(target, *keyEvent)));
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
    return gClosingPress == 0 || gClosingPress != gPressSerial;
}

TDropDownFrame* TDropDownFrame::OpenPanel()
{
    const QList<QPointer<TDropDownFrame>>& panels = OpenPanels();
    for (auto it = panels.rbegin(); it != panels.rend(); ++it)
        if (*it && !(*it)->fClosing && (*it)->isVisible())
            return *it;
    return nullptr;
}

void TDropDownFrame::KeepAbove(QWidget* Dialog)
{
    QWindow* window = Dialog ? Dialog->windowHandle() : nullptr;
    if (!window || Dialog == this || !windowHandle())
        return;
    for (const TKeptDialog& k : fKeptDialogs)
        if (k.Dialog == Dialog)
            return;
    // A dialog of the panel's frame centres on the panel, beside the control it hangs under:
    // it belongs centred on the window the panel was opened from. One placed on purpose stays.
    QWidget* parent = Dialog->parentWidget();
    if (fHostControl && parent && parent->window() == this && !Dialog->testAttribute(Qt::WA_Moved))
    {
        // Centred at the size it shows at, with its frame: before the window manager has framed
        // it, the frame its owner has.
        if (auto* dialog = qobject_cast<QDialog*>(Dialog))
            FitDialogOnce(*dialog);
        const auto margins = [](const QWidget* Window) {
            const QRect f = Window->frameGeometry();
            const QRect c = Window->geometry();
            return QMargins(c.left() - f.left(), c.top() - f.top(), f.right() - c.right(), f.bottom() - c.bottom());
        };
        const bool framed = !margins(Dialog).isNull();
        const QMargins frame = framed ? margins(Dialog) : margins(fHostControl->window());
        const QRect owner = fHostControl->window()->frameGeometry();
        QRect placed(QPoint(), Dialog->size().grownBy(frame));
        placed.moveCenter(owner.center());
        if (const QScreen* screen = fHostControl->window()->screen())
        {
            const QRect area = screen->availableGeometry();
            const int right = std::max(area.left(), area.right() + 1 - placed.width());
            const int bottom = std::max(area.top(), area.bottom() + 1 - placed.height());
            placed.moveTopLeft({std::clamp(placed.left(), area.left(), right), std::clamp(placed.top(), area.top(), bottom)});
        }
        // Placed now, before the dialog's own show handling would centre it on the panel. A move
        // places a framed window's frame, and the client area of one not framed yet.
        Dialog->move(framed ? placed.topLeft() : placed.topLeft() + QPoint(frame.left(), frame.top()));
    }
    // Before the window system maps it: a transient child of the panel in the panel's layer.
    fKeptDialogs.append({Dialog, window->transientParent(), window->flags().testFlag(Qt::WindowStaysOnTopHint)});
    if (window->transientParent() != windowHandle())
        window->setTransientParent(windowHandle());
    window->setFlags(window->flags() | Qt::WindowStaysOnTopHint);
    QPointer<QWidget> dialog(Dialog);
    QTimer::singleShot(0, Dialog, [dialog] {
        if (dialog && dialog->isVisible())
        {
            dialog->raise();
            dialog->activateWindow();
        }
    });
}

void TDropDownFrame::ReleaseDialogs()
{
    const QList<TKeptDialog> kept = std::move(fKeptDialogs);
    fKeptDialogs.clear();
    for (const TKeptDialog& k : kept)
    {
        QWindow* window = k.Dialog ? k.Dialog->windowHandle() : nullptr;
        if (!window)
            continue;
        if (window->transientParent() == windowHandle())
            window->setTransientParent(k.TransientParent);
        if (!k.StaysOnTop)
            window->setFlags(window->flags() & ~Qt::WindowStaysOnTopHint);
    }
}

void TDropDownFrame::CloseFrame(QWidget* Frame)
{
    if (TDropDownFrame* panel = HostOf(Frame))
        QMetaObject::invokeMethod(panel, "RequestClose", Qt::QueuedConnection);
}

void TDropDownFrame::StartUpdate(QWidget* Frame)
{
    if (TDropDownFrame* panel = HostOf(Frame)) {
        // An inner update keeps what the outer one noted (a dialog that took the focus).
        if (panel->fUpdateDepth++ == 0)
            panel->fTag = TagUpdating;
    }
}

void TDropDownFrame::StopUpdate(QWidget* Frame)
{
    TDropDownFrame* panel = HostOf(Frame);
    if (!panel || (panel->fUpdateDepth > 0 && --panel->fUpdateDepth > 0))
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
