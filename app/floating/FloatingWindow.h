#pragma once

#include "platform/core/PostedCall.h"
#include "app/floating/DesktopAlert.h"
#include "app/floating/ProjectButtons.h"
#include "model/ModelChange.h"
#include "model/Zentavo.h"
#include "platform/ImageList.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class TJvDesktopAlert;

enum TJvDesktopAlertButtonType : int {
    abtArrowLeft,
    abtArrowRight,
    abtClose,
    abtMaximize,
    abtMinimize,
    abtDropDown,
    abtDropDownChevron,
    abtRestore,
    abtImage
};

// The small tool button of the floating window: an image (with an optional caption), or a
// symbol drawn from the icon font for the other types.
class TJvDesktopAlertButton : public QWidget
{
    Q_OBJECT
public:
    explicit TJvDesktopAlertButton(QWidget* Parent = nullptr);

    TJvDesktopAlertButtonType ToolType() const { return fToolType; }
    void SetToolType(TJvDesktopAlertButtonType Value);
    TImageList* Images() const { return fImages; }
    void SetImages(TImageList* Value);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int Value);
    QString Caption() const { return fCaption; }
    void SetCaption(const QString& Value);
    QMenu* DropDownMenu() const { return fDropDownMenu; }
    void SetDropDownMenu(QMenu* Value) { fDropDownMenu = Value; }
    bool Pushed() const { return fPushed; }
    bool MouseOver() const { return fMouseOver; }
    int Tag = 0;

    std::function<void(TJvDesktopAlertButton* Sender)> OnClick;
    // The second click event of the optional button row.
    std::function<void(TJvDesktopAlertButton* Sender)> InternalClick;

    // The icon-font character drawn for a symbol type (0 for abtImage and the chevron).
    static char32_t SymbolGlyph(TJvDesktopAlertButtonType Type);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    TJvDesktopAlertButtonType fToolType = abtImage;
    QPointer<TImageList> fImages;
    int fImageIndex = -1;
    QString fCaption;
    QPointer<QMenu> fDropDownMenu;
    bool fPushed = false;
    bool fMouseOver = false;
};

using TJvWindowEvent = std::function<void(void* Sender)>;

// The floating project window: header with product name and totals, the project rows, the
// "Administer" and minimise buttons, the hamburger menu and the close question.
class TJvFormDesktopAlert : public QWidget, public TJvDesktopAlertWindow
{
    Q_OBJECT
public:
    explicit TJvFormDesktopAlert(TJvDesktopAlert* AOwner);
    ~TJvFormDesktopAlert() override;

    TJvDesktopAlert* Alert() const { return fAlert; }
    TProjectButtons* Projects() const { return fProjects.get(); }

    TJvWindowEvent OnProperties;  // Sender: this window or a project
    TJvWindowEvent OnExport;
    TJvWindowEvent OnReport;
    TJvWindowEvent OnTerminate;
    TJvWindowEvent OnUserMove;
    TJvWindowEvent OnMouseEnter;
    TJvWindowEvent OnMouseLeave;
    TJvWindowEvent OnShowing;
    TJvWindowEvent OnShow;
    TJvWindowEvent OnShown;
    TJvWindowEvent OnClose;
    // "Add activity..." was answered with Start (Sender: the project).
    std::function<void(TProjectData* Project, const TAddActivityChoice& Choice)> OnAddActivity;

    bool Closeable = true;
    bool Moveable = true;
    bool MoveAnywhere = true;
    bool ClickableMessage = true;
    bool AllowFocus() const { return fAllowFocus; }
    void SetAllowFocus(bool Value);
    bool MouseInControl = false;
    TColor WindowColorFrom = 0, WindowColorTo = 0, CaptionColorFrom = 0, CaptionColorTo = 0, FrameColor = 0;

    TImageList* IconImageList() const { return fIconImageList; }
    void SetIconImageList(TImageList* Value);
    int IconImageIndex() const { return fIconImageIndex; }
    void SetIconImageIndex(int Value);

    // Empties the cached totals line and repaints.
    void RefreshHeader();
    QString TotalText() const { return fTotalText; }
    // Shows without activation and runs the show handling.
    void ShowNoActivate();
    void SetNewLeft(int Value) { SetNewOrigin(Value, y()); }
    void SetNewTop(int Value) { SetNewOrigin(x(), Value); }
    void DoButtonClick(TJvDesktopAlertButton* Sender);
    void OnHamburgerClick();
    void acCloseExecute();
    // Resizes to Width keeping the right edge.
    void KeepRightEdge(int Width);
    // The info edit takes the keyboard: the window may take the focus until EndTyping.
    void BeginTyping(QWidget* Editor);
    void EndTyping();
    // The cursor test of MouseTimer (tests call it).
    void MouseTimerTick();
    // Whether a left press at Point (client coordinates) drags the window: its top three pixel
    // rows when it is moveable, any spot without a control under it when it moves from anywhere.
    bool MovesWindowAt(const QPoint& Point) const;
    // Whether the last drag went through the window manager's own move.
    bool SystemMoveStarted() const { return fSystemMove; }

    QMenu* PopupMenu() const { return fPopupMenu; }
    void SetPopupMenu(QMenu* Value) { fPopupMenu = Value; }
    QRect HamburgerRect() const { return fHamburgerRect; }
    TMenuAnchor HamburgerAnchor() const;
    TJvDesktopAlertButton* tbMinimize = nullptr;
    TJvDesktopAlertButton* tbProperties = nullptr;
    TJvDesktopAlertButton* tbDropDown = nullptr;
    QWidget* PopupCtrl = nullptr;
    QWidget* Test = nullptr;
    QAction* acClose = nullptr;
    QLabel* lblHeader = nullptr;
    QLabel* lblText = nullptr;
    QTimer MouseTimer;
    // Runs shortly after the user's last move: a window dropped over a screen edge comes back
    // whole onto the screen.
    QTimer DropTimer;
    void KeepDroppedOnScreen();
    bool ShowHandled() const { return fShowHandled; }
    // The window that had the activation before this one showed.
    void SetPreviousActive(QWidget* Value) { fPreviousActive = Value; }

    // TJvDesktopAlertWindow
    QRect BoundsRect() const override;
    void SetBoundsRect(const QRect& Bounds) override;
    bool Showing() const override { return isVisible(); }
    void SetNewOrigin(int Left, int Top) override;
    bool MouseUnderWindow() const override;
    bool PositionKnown() const override;
    void ShowWindowNoActivate() override;
    void CloseWindow() override;
    void SetAlphaBlend(int Alpha) override;
    void SetGrowRegion(const QRect& Region) override;

    // The platform places windows itself (Wayland): positions are neither set nor read.
    static bool CompositorPlacesWindows();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    void LayOutChildren();
    void ButtonClick(TJvDesktopAlertButton* Sender);
    void ApplyFocusFlags();
    void StopAnimation();
    void MouseEntered();
    void MouseLeft();
    void CreateTour();

    TJvDesktopAlert* fAlert;
    std::unique_ptr<TProjectButtons> fProjects;
    bool fAllowFocus = false;
    bool fTyping = false;
    QPointer<TImageList> fIconImageList;
    int fIconImageIndex = 0;
    QString fTotalText;
    QRect fHamburgerRect;
    qint64 fLastActiveProjectUpdate = 0;
    QPointer<QMenu> fPopupMenu;
    QPoint fProgrammaticPos{INT_MIN, INT_MIN};
    bool fManualDrag = false;
    bool fSystemMove = false;
    QPoint fDragOffset;
    bool fShowHandled = false;
    QPointer<QWidget> fPreviousActive;
};

// The component that owns, places, shows and animates the floating project window.
class TJvDesktopAlert : public TJvCustomDesktopAlert
{
public:
    TJvDesktopAlert();
    ~TJvDesktopAlert() override;

    TJvFormDesktopAlert* Form() const { return fForm; }
    TProjectButtons* Projects() const { return fForm ? fForm->Projects() : nullptr; }
    TImageList* Images() const { return fImages; }
    void SetImages(TImageList* Value) { fImages = Value; }
    TJvDesktopAlertButtons* Buttons() const { return fButtons.get(); }
    int ToolButtonCount() const { return int(fToolButtons.size()); }

    TJvWindowEvent OnShowing;
    TJvWindowEvent OnShow;
    TJvWindowEvent OnShown;
    TJvWindowEvent OnMouseEnter;
    TJvWindowEvent OnMouseLeave;
    TJvWindowEvent OnMessageClick;

    // The window's two labels stay empty: these read them, the setters change nothing.
    QString HeaderText() const;
    QString MessageText() const;
    void SetHeaderText(const QString&) {}
    void SetMessageText(const QString&) {}

    bool Execute() override;
    // The bounds of the main window while it shows (main-form positions); tests and the main
    // window set it.
    std::function<std::optional<QRect>()> MainFormBounds;

protected:
    TDesktopAlertEnvironment Environment() const override;
    void LayOutWindow() override;
    void ApplyToWindow() override;
    void ReleaseWindowLater() override;

private:
    std::unique_ptr<TJvDesktopAlertButtons> fButtons;
    QPointer<TImageList> fImages;
    TJvFormDesktopAlert* fForm = nullptr;
    std::vector<QPointer<TJvDesktopAlertButton>> fToolButtons;
};

// The floating window as the root object sees it.
class TDesktopAlertFloatingWindow : public IZentavoFloatingWindow
{
public:
    // The alert with the root's settings: the icon store's small images, all options but
    // daoCanClick, no display time limit, no position reset, the root as totals provider. The
    // rows follow the root's model changes.
    explicit TDesktopAlertFloatingWindow(TZentavo* Root);
    ~TDesktopAlertFloatingWindow() override;

    TJvDesktopAlert* Alert() const { return fAlert.get(); }
    TJvFormDesktopAlert* Form() const { return fAlert->Form(); }
    TProjectButtons* Projects() const { return fAlert->Projects(); }
    // Asked to show itself when a question arrives while it is hidden.
    std::function<void()> OnShowRequest;

    void Execute() override;
    bool Showing() const override;
    void ClearPopupMenu() override;
    void SetProjects(const TZentavoProjectBaseList& Projects) override;
    void RemoveProject(TZentavoProject* Project) override;
    void Realign() override;
    void RepaintButtons() override;
    void RefreshHeader() override;
    void AddQuestion(const QString& Header, const QString& Text, int QuestionType,
                     TQuestionAnswerEvent OnAnswer) override;
    void SetPosition(TJvDesktopAlertPosition Position, int Left, int Top, bool CanMove) override;
    void SetImages24(TImageList* Images) override;
    void Close(bool Immediate) override;
    int Layout() const override;
    void SetLayout(int Layout) override;
    void UpdatePosition() override;
    bool CurrentPosition(int& Left, int& Top) const override;
    bool TimeWindowPosition(int& Left, int& Top) const override;
    void SetTimeWindowPosition(int Left, int Top) override;
    void ShowIconFrame(int Frame) override;

    // A model change: rows of projects about to be freed let go of them at once; the rows and
    // the header are rebuilt from the model once the change is done (one posted call for many
    // changes).
    void ModelChange(const TZentavoModelChange& Change);
    // The posted rebuild (tests call it to skip the event loop).
    void RebuildFromModel();
    bool RebuildPending() const { return fRebuild.Pending(); }

private:
    TZentavo* fRoot;
    std::unique_ptr<TJvDesktopAlert> fAlert;
    std::unique_ptr<QMenu> fProjectPopup;
    TZentavoModelNotifier::TSubscription fSubscription;
    // Posted on the window's own menu, which lives as long as this view.
    TCoalescedCall fRebuild{fProjectPopup.get(), [this] { RebuildFromModel(); }};
    bool fRowsStale = false;
};
