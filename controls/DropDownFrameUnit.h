#pragma once

#include "platform/core/Types.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QWindow;

enum TDropDownFrameOption : int {
    ddFreeOnClose,
    ddAdjustLeft,
    ddFocusFrame,
    ddNoCloseOnHostFocus,
    ddCloseOnReturnPressed
};
using TDropDownFrameOptions = TSet<TDropDownFrameOption>;

// Sender: the hosted frame.
using TDropDownFrameOnClose = std::function<void(QWidget* Sender, bool Cancelled)>;

// Shows a frame as a drop-down panel under a control, like a combo box's list: a borderless,
// topmost tool window (not a Qt popup: the frame may open dialogs while it suspends closing)
// that closes when the focus leaves it, on Escape (from any of its controls that does not use the
// key itself), on Enter (unless a control inside has the focus), or when the frame asks, and then
// tells the caller whether the choice was cancelled. The mouse click that closed a panel by
// taking the focus away (on its host button, say) opens nothing (CanClick); any later click
// does. A dialog shown while a panel is open comes above the panel and takes the keyboard.
// Times come from GetTickCount64().
class TDropDownFrame : public QWidget
{
    Q_OBJECT
public:
    // The three ways to open; each returns True, also when it shows nothing.
    static bool Execute(QWidget* Caller, TDropDownFrameOnClose OnCloseUp, QWidget* Frame, bool FreeOnClose,
                        bool AdjustLeft, bool FocusFrame);
    static bool ExecuteEx(QWidget* Caller, TDropDownFrameOnClose OnCloseUp, QWidget* Frame,
                          TDropDownFrameOptions Options);
    // The host is a window of its own (no widget): the panel has no owner.
    static bool ExecuteEx2(QWindow* CallerHandle, TDropDownFrameOnClose OnCloseUp, QWidget* Frame,
                           TDropDownFrameOptions Options);
    // False only while the mouse click that closed the last drop-down is being handled.
    static bool CanClick(QWidget* Caller);
    // Asks the panel hosting Frame to close (queued).
    static void CloseFrame(QWidget* Frame);
    // While updating, closing waits: a close request or a deactivation is remembered and
    // handled at StopUpdate.
    static void StartUpdate(QWidget* Frame);
    static void StopUpdate(QWidget* Frame);

    // The panel hosting Frame, or null.
    static TDropDownFrame* HostOf(QWidget* Frame);

    // Where the panel goes for a host at HostRect (global) on Monitor: the returned rectangle
    // may be narrower or shorter than Panel when the monitor cuts it.
    static QRect Placement(const QRect& HostRect, const QSize& Panel, const QRect& Monitor, bool AdjustLeft);
    // The monitor of Monitors nearest to Point (containing it, else the closest).
    static QRect NearestMonitor(const QPoint& Point, const QList<QRect>& Monitors);

    ~TDropDownFrame() override;

    // The open panel a dialog shown now comes above; null when none is open.
    static TDropDownFrame* OpenPanel();
    // Puts a top-level Dialog that is about to be shown above the panel (its transient child,
    // in the panel's layer) and gives it the keyboard; undone when the panel closes.
    void KeepAbove(QWidget* Dialog);

    QWidget* Frame() const { return fFrame; }
    bool Cancelled() const { return fCancelled; }
    // Tag bits while the frame suspends closing.
    static constexpr int TagUpdating = 0x8000;
    static constexpr int TagCloseRequested = 0x4000;
    static constexpr int TagDeactivated = 0x10000;
    int Tag() const { return fTag; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    TDropDownFrame(QWidget* Owner, QWindow* HostWindow, TDropDownFrameOnClose OnCloseUp, QWidget* Frame,
                   TDropDownFrameOptions Options);
    static bool Open(QWidget* Caller, QWindow* CallerHandle, TDropDownFrameOnClose OnCloseUp, QWidget* Frame,
                     TDropDownFrameOptions Options);
    void PlaceAndShow(bool FocusFrame);
    void WatchChildren(QObject* Object);
    // The deactivation rules; Real is a focus change to another window (keys are not); Escaped is
    // Escape pressed where no control inside the panel wants it, which closes from anywhere.
    void Deactivate(bool Real, bool Escaped = false);
    // A close request: refused (and remembered) while the frame is updating.
    Q_INVOKABLE void RequestClose();
    void DoClose();
    bool HostHasFocus() const;
    bool FocusInsideFrame() const;
    bool BelongsToPanel(QWindow* Window) const;
    void FocusWindowChanged(QWindow* Window);
    void EndRegaining();
    void FocusChanged(QWidget* Old, QWidget* Now);
    // Gives the dialogs put above the panel their own stacking back.
    void ReleaseDialogs();

    QPointer<QWidget> fFrame;
    QPointer<QWidget> fFrameOwner;  // the frame's parent before it was hosted
    QPointer<QWidget> fHostControl;
    QPointer<QWindow> fHostControlHandle;
    TDropDownFrameOnClose fOnCloseUp;
    bool fFreeOnClose = false;
    bool fNoCloseOnHostFocus = false;
    bool fCloseOnReturnPressed = false;
    bool fAdjustLeft = false;
    bool fHeldByHost = false;
    bool fCancelled = true;
    bool fClosing = false;
    bool fWasActive = false;
    // A dialog shown while updating has closed: for a short while the focus passing through no
    // window or the host's window is the window system handing it back, not the user leaving.
    bool fRegaining = false;
    int fRegainRound = 0;
    int fTag = 0;
    // Updates nest (an action that refills the frame): only the outermost end acts on the tag.
    int fUpdateDepth = 0;
    // The focus went to another window: the click that did it (if any) opens nothing.
    bool fLeft = false;
    // Mouse presses counted before the panel opened (the opening click's among them).
    quint64 fPressesBefore = 0;
    QList<QMetaObject::Connection> fConnections;
    struct TKeptDialog
    {
        QPointer<QWidget> Dialog;
        QPointer<QWindow> TransientParent;  // before
        bool StaysOnTop = false;            // before
    };
    QList<TKeptDialog> fKeptDialogs;
};

// For frames' own code.
void DropDownFrameClose(QWidget* Frame);
void DropDownFrameStartUpdate(QWidget* Frame);
void DropDownFrameStopUpdate(QWidget* Frame);
