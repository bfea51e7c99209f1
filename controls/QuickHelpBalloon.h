#pragma once

#include "platform/Colors.h"
#include "platform/core/Types.h"

#include <QByteArray>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QTimer;
class QVariantAnimation;
#include "platform/ImageList.h"
class TQuickHelpBalloonHint;

// Hints drawn as balloons: a rounded box with a stem pointing at a spot, an optional icon, a
// header, a word-wrapped message, a close button and a row of links. One component serves every
// control hint of the program (UseBalloonAsApplicationHint), others are shown on demand.

enum TJvIconKind : int { ikCustom, ikNone, ikApplication, ikError, ikInformation, ikQuestion, ikWarning };
enum TJvBalloonOption : int {
    boUseDefaultHeader,
    boUseDefaultIcon,
    boUseDefaultImageIndex,
    boShowCloseBtn,
    boCustomAnimation,
    boPlaySound
};
using TJvBalloonOptions = TSet<TJvBalloonOption>;
enum TJvApplicationHintOption : int { ahShowHeaderInHint, ahShowIconInHint, ahPlaySound };
using TJvApplicationHintOptions = TSet<TJvApplicationHintOption>;
// Where the balloon lies relative to the point its stem touches.
enum TJvBalloonPosition : int { bpAuto, bpLeftDown, bpRightDown, bpLeftUp, bpRightUp };
enum TJvAnimationStyle : int {
    atNone,
    atSlide,
    atRoll,
    atRollHorNeg,
    atRollHorPos,
    atRollVerNeg,
    atRollVerPos,
    atSlideHorNeg,
    atSlideHorPos,
    atSlideVerNeg,
    atSlideVerPos,
    atCenter,
    atBlend
};

using THintQueryEvent = std::function<void(QObject* Sender, int LinkIndex, bool& CloseHint)>;
using TBalloonNotifyEvent = std::function<void(QObject* Sender)>;
using TBalloonCloseBtnEvent = std::function<void(QObject* Sender, bool& CanClose)>;
using TBalloonMouseEvent = std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TBalloonMouseMoveEvent = std::function<void(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;

// What a component keeps while its balloon is up.
struct THintData
{
    QPointer<QWidget> RAnchorWindow;     // form, or null
    QPoint RAnchorPosition;              // in the anchor's client coordinates, or on the screen
    QPoint RStemPointPosition;
    int RSwitchHeight = 0;               // kept clear above the anchor point by upward balloons
    QByteArray RUTF8Header;
    QByteArray RUTF8Hint;
    TJvIconKind RIconKind = ikNone;
    int RImageIndex = -1;
    int RVisibleTime = 0;                // milliseconds; 0 or less: no time-out
    bool RShowCloseBtn = false;
    TJvAnimationStyle RAnimationStyle = atNone;
    int RAnimationTime = 0;
};

// ---- unit state ---------------------------------------------------------------------------

struct TBalloonFont
{
    QFont Font;
    TColor Color = clInfoText;
};
// The message font (the hint font without bold) and the header font; the main window replaces
// both at its creation.
TBalloonFont& BalloonMessageFont();
TBalloonFont& BalloonHeaderFont();
// The wrapping width of header and message; 0 means half the screen width.
extern int BalloonMaxWidth;
// The help switch: while off, only application hints whose text begins with "!" show.
bool BalloonHelpSwitch();
void SetBalloonHelpSwitch(bool Value);
// The application's hint hide pause (ms); every measurement sets it to 100 ms per character.
extern int ApplicationHintHidePause;
// The component whose balloon was shown last, or null.
TQuickHelpBalloonHint* CurrentBalloon();

// ---- hint texts -------------------------------------------------------------------------------

struct THintText
{
    QString Message;
    QString Header;   // empty without "~"
    bool HasHeader = false;
};
// A leading "!" removed, then split at the first "~": message before it, header after it.
THintText SplitHintText(const QString& Hint);
// Whether an application hint shows: always with a leading "!", otherwise only while the help
// switch is on; never when empty.
bool HintAllowed(const QString& Hint, bool HelpSwitch);

// The one entry point for hints a control shows by itself (table cells, list flags): a balloon
// while balloons are the application's hints, else the platform's tooltip; gated by the help
// switch either way. Rect (in Widget's coordinates) is where the mouse may stay; an empty Hint
// hides the hint on screen. HidePause (ms) above 0 replaces the pause the hint's length gives.
void ShowApplicationHint(const QPoint& GlobalPos, const QString& Hint, QWidget* Widget, const QRect& Rect = QRect(),
                         int HidePause = -1);
void HideApplicationHint();

// ---- balloon windows ------------------------------------------------------------------------

// The application hint window: holds the layout and paints header, icon and message.
class TQuickHelpBalloonWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TQuickHelpBalloonWindow(QWidget* Parent = nullptr, Qt::WindowFlags Flags = Qt::ToolTip | Qt::FramelessWindowHint);
    ~TQuickHelpBalloonWindow() override;

    virtual void AssignMessageFont(const TBalloonFont& Font);
    virtual void AssignHeaderFont(const TBalloonFont& Font);
    virtual void MeasureHeader(int MaxWidth, int& Width, int& Height);
    virtual void MeasureMessage(int MaxWidth, int& Width, int& Height);
    virtual void InitFromData(const THintData& Data);
    // The window's size for Hint (message "~" header) laid out at the origin; the stem and box
    // rectangles follow. Sets the application's hint hide pause.
    QRect CalcHintRectUTF8(int MaxWidth, const QByteArray& Hint, const THintData& Data);
    virtual QRect CalcHintRectW(int MaxWidth, const QString& Hint, const THintData& Data);
    QRect CalcHintRect(int MaxWidth, const QString& Hint, const THintData& Data) { return CalcHintRectW(MaxWidth, Hint, Data); }

    // Shows an application hint at AnchorPosition (screen): fitted, shaped and unactivated.
    void ActivateHint(const QPoint& AnchorPosition, const QString& Hint);

    // Resolves bpAuto and flips the balloon so it stays inside WorkArea; Rect is the window at
    // the anchor for the current position and is moved with each change.
    void FitPosition(QRect& Rect, const QPoint& Anchor, const QRect& WorkArea);
    // Window top-left for a stem touching Anchor in the current position.
    QPoint PositionOffset(const QSize& Size) const;
    QRect PlacedRect(const QPoint& Anchor, const QSize& Size) const;
    // The shape: rounded box and stem triangle.
    QRegion BalloonRegion() const;

    QPoint StemPointPosition() const;
    TJvBalloonPosition CurrentPosition() const { return FCurrentPosition; }
    void SetCurrentPosition(TJvBalloonPosition Value) { FCurrentPosition = Value; }
    int SwitchHeight() const { return FSwitchHeight; }
    int TipHeight() const { return FTipHeight; }
    int TipWidth() const { return FTipWidth; }
    QPoint IconPos() const { return FIconPos; }
    QRect RoundRect() const { return FRoundRect; }
    QRect StemRect() const { return FStemRect; }
    QRect HeaderRect() const { return FHeaderRect; }
    QRect MsgRect() const { return FMsgRect; }
    QRect LinkRect() const { return FLinkRect; }
    QRect CloseBtnRect() const { return FCloseBtnRect; }
    QString HeaderText() const { return FHeader; }
    QString MessageText() const { return FMsg; }
    bool ShowHeader() const { return FShowHeader; }
    bool ShowIcon() const { return FShowIcon; }
    bool IsMultiLineMsg() const { return FIsMultiLineMsg; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    // Box and stem for the resolved position: down positions put the stem on top, left
    // positions at the box's right side.
    virtual void ApplyPosition();
    void PaintBackground(QPainter& Painter);
    virtual QSize CloseButtonSize() const { return QSize(0, 0); }
    virtual bool LinksShown() const { return false; }
    // Width of the laid-out link row.
    virtual int LinkRowWidth() const;
    virtual void DrawIcon(QPainter& Painter);

    TJvBalloonPosition FCurrentPosition = bpLeftDown;
    int FSwitchHeight = 0;
    bool FShowIcon = false;
    bool FShowHeader = false;
    QString FHeader;
    QString FMsg;
    bool FIsMultiLineMsg = false;
    int FTipHeight = 12;
    int FTipWidth = 12;
    int FTipDelta = 16;
    QSize FImageSize;
    QPoint FIconPos;
    QRect FRoundRect, FStemRect, FHeaderRect, FMsgRect, FLinkRect, FCloseBtnRect;
    bool FUseRegion = true;
    TJvIconKind FIconKind = ikNone;
    int FImageIndex = -1;
    TBalloonFont FMessageFont;
    TBalloonFont FHeaderFont;
    // The header is painted (an application hint without "~" keeps its room but paints none).
    bool fPaintHeader = true;

private:
    // The measured layout with the stem below the box; positions are applied to a copy.
    struct TBaseLayout
    {
        QPoint Icon;
        QRect Round, Stem, Header, Msg, Link, Close;
    } fBase;
};

// The component's window: links and close button, mouse handling, the anchor form.
class TQuickHelpBalloonWindowEx : public TQuickHelpBalloonWindow
{
    Q_OBJECT
public:
    explicit TQuickHelpBalloonWindowEx(TQuickHelpBalloonHint* Owner);
    ~TQuickHelpBalloonWindowEx() override;

    void InitFromData(const THintData& Data) override;
    // Copies the captions, resets the close button, fits and shows the window (animated) for a
    // rectangle placed at the anchor.
    void ShowBalloon(const QRect& Rect, const QPoint& Anchor, QWidget* AnchorForm, TJvAnimationStyle Style, int Time);
    void FadeOut(int Time);

    enum TButtonState : int { bsNormal, bsHot, bsPushed, bsPushedHot };
    const QStringList& LinkText() const { return fLinkText; }
    const std::vector<QRect>& LinkRects() const { return fLinkRects; }
    // The " | " rectangles before each link after the first.
    const std::vector<QRect>& SeparatorRects() const { return fSeparatorRects; }
    TButtonState CloseState() const { return FCloseState; }
    std::vector<TButtonState> LinkStates() const { return fLinkState; }
    bool IsAnchored() const { return FIsAnchored; }
    void SetAnchored(bool Value) { FIsAnchored = Value; }
    TJvAnimationStyle AnimationStyle() const { return FAnimationStyle; }
    int AnimationTime() const { return FAnimationTime; }

protected:
    void ApplyPosition() override;
    QSize CloseButtonSize() const override;
    bool LinksShown() const override { return FShowLinks; }
    int LinkRowWidth() const override;
    QSize ImageSizeFor(TJvIconKind Kind, int Index) const;
    void DrawIcon(QPainter& Painter) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    // The program's widget at a screen point, the balloon left out.
    QWidget* WidgetBelow(const QPoint& Global) const;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    void LayoutLinks();
    int LinkAt(const QPoint& Pos) const;

    TQuickHelpBalloonHint* fOwner;
    bool FShowLinks = false;
    bool FShowCloseBtn = false;
    TButtonState FCloseState = bsNormal;
    bool FIsAnchored = false;
    TJvAnimationStyle FAnimationStyle = atNone;
    int FAnimationTime = 0;
    QStringList fLinkText;
    std::vector<QRect> fLinkRects;
    std::vector<QRect> fSeparatorRects;
    std::vector<TButtonState> fLinkState;
    int fPressedLink = -1;
    bool fClosePressed = false;
    bool fBodyPressed = false;
    QVariantAnimation* fFade = nullptr;
    bool fFadingOut = false;
};

// ---- the component ------------------------------------------------------------------------

class TQuickHelpBalloonHint : public QObject
{
    Q_OBJECT
public:
    explicit TQuickHelpBalloonHint(QObject* Owner = nullptr);
    ~TQuickHelpBalloonHint() override;

    // Anchored at the bottom centre of ACtrl in its form; nothing without a control.
    void ActivateHint(QWidget* ACtrl, const QString& AHint, int VisibleTime = 0, const QString& AHeader = QString());
    void ActivateHint(QWidget* ACtrl, const QString& AHint, int AImageIndex, int VisibleTime, const QString& AHeader);
    void ActivateHint(QWidget* ACtrl, const QString& AHint, TJvIconKind AIconKind, int VisibleTime, const QString& AHeader);
    // Anchored at a point of a form's client area (or of the screen without a form).
    void ActivateHintPos(QWidget* AAnchorWindow, const QPoint& AAnchorPosition, const QString& AHeader,
                         const QString& AHint, int VisibleTime = 0, TJvIconKind AIconKind = ikInformation,
                         int AImageIndex = -1);
    // Anchored at the middle of a screen rectangle's bottom edge.
    void ActivateHintRect(const QRect& ARect, const QString& AHeader, const QString& AHint, int VisibleTime = 0,
                          TJvIconKind AIconKind = ikInformation, int AImageIndex = -1);
    void CancelHint();

    const QStringList& Links() const { return fLinks; }
    void SetLinks(const QStringList& Value) { fLinks = Value; }
    TJvBalloonOptions Options() const { return fOptions; }
    void SetOptions(TJvBalloonOptions Value) { fOptions = Value; }
    TJvApplicationHintOptions ApplicationHintOptions() const { return fApplicationHintOptions; }
    void SetApplicationHintOptions(TJvApplicationHintOptions Value) { fApplicationHintOptions = Value; }
    TJvIconKind DefaultIcon() const { return fDefaultIcon; }
    void SetDefaultIcon(TJvIconKind Value) { fDefaultIcon = Value; }
    int DefaultImageIndex() const { return fDefaultImageIndex; }
    void SetDefaultImageIndex(int Value) { fDefaultImageIndex = Value; }
    QString DefaultHeader() const { return fDefaultHeader; }
    void SetDefaultHeader(const QString& Value) { fDefaultHeader = Value; }
    TJvBalloonPosition DefaultBalloonPosition() const { return fDefaultBalloonPosition; }
    void SetDefaultBalloonPosition(TJvBalloonPosition Value) { fDefaultBalloonPosition = Value; }
    TJvAnimationStyle CustomAnimationStyle() const { return fCustomAnimationStyle; }
    void SetCustomAnimationStyle(TJvAnimationStyle Value) { fCustomAnimationStyle = Value; }
    int CustomAnimationTime() const { return fCustomAnimationTime; }
    void SetCustomAnimationTime(int Value) { fCustomAnimationTime = Value; }
    TImageList* Images() const { return fImages; }
    void SetImages(TImageList* Value) { fImages = Value; }
    bool UseBalloonAsApplicationHint() const;
    void SetUseBalloonAsApplicationHint(bool Value);
    bool Active() const { return fActive; }
    // A balloon that only tells: a hint window that clicks go through to what lies below, whole
    // (a double click stays one); any press of a mouse button or a key in the program closes it
    // and still does what it does.
    bool TransparentForMouse() const { return fTransparentForMouse; }
    void SetTransparentForMouse(bool Value);

    TQuickHelpBalloonWindowEx* BalloonWindow() const { return fWindow; }
    QTimer* VisibleTimer() const { return fTimer; }
    const THintData& Data() const { return fData; }

    TBalloonNotifyEvent OnBalloonClick;
    TBalloonNotifyEvent OnClose;
    TBalloonCloseBtnEvent OnCloseBtnClick;
    TBalloonNotifyEvent OnHintTimeOut;
    TBalloonNotifyEvent OnDblClick;
    TBalloonMouseEvent OnMouseDown;
    TBalloonMouseMoveEvent OnMouseMove;
    TBalloonMouseEvent OnMouseUp;
    THintQueryEvent OnHintBtnClick;

    // From the window.
    void DoCloseBtnClick();
    void DoLinkClick(int Index);
    void DoBalloonClick();
    void DoDblClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void InternalActivateHint(QWidget* ACtrl, const QString& AHint, TJvIconKind AIconKind, int AImageIndex,
                              int VisibleTime, const QString& AHeader);
    void InternalActivateHintPos();
    void HookAnchor();
    void UnhookAnchor();
    void TimerExpired();
    void AnchorMoved();

    QStringList fLinks;
    TJvBalloonOptions fOptions{boShowCloseBtn};
    TJvApplicationHintOptions fApplicationHintOptions{ahShowHeaderInHint, ahShowIconInHint};
    TJvIconKind fDefaultIcon = ikInformation;
    int fDefaultImageIndex = -1;
    QString fDefaultHeader;
    TJvBalloonPosition fDefaultBalloonPosition = bpAuto;
    TJvAnimationStyle fCustomAnimationStyle = atBlend;
    int fCustomAnimationTime = 100;
    QPointer<TImageList> fImages;
    bool fActive = false;
    bool fTransparentForMouse = false;
    bool fKeysClose = false;
    THintData fData;
    QPointer<TQuickHelpBalloonWindowEx> fWindow;
    QTimer* fTimer = nullptr;
    QPointer<QWidget> fHookedForm;
    QPoint fFormPos;  // the anchor form's position when the balloon was placed
    bool fRegistered = false;
    friend class TGlobalCtrl;
};

// ---- the controller ---------------------------------------------------------------------------

// One per process: the registered components, the default images and the application-hint
// switch. Created on first use, freed when the application object ends.
class TGlobalCtrl : public QObject
{
    Q_OBJECT
public:
    static TGlobalCtrl* Instance();

    void Add(TQuickHelpBalloonHint* Ctrl);
    void Remove(TQuickHelpBalloonHint* Ctrl);
    // The first registered component, or a private one created on demand.
    TQuickHelpBalloonHint* MainCtrl();
    TColor BkColor() const { return fBkColor; }
    void SetBkColor(TColor Value) { fBkColor = Value; }
    bool UseBalloonAsApplicationHint() const { return fUseBalloonAsApplicationHint; }
    void SetUseBalloonAsApplicationHint(bool Value);
    QSize HintImageSize(TJvIconKind IconKind, int ImageIndex);
    QSize HintImageSize();
    // Images of ikCustom come from Images when given, else from MainCtrl's list.
    void DrawHintImage(QPainter& Canvas, int X, int Y, TJvIconKind IconKind, int ImageIndex, TColor BkColor,
                       TImageList* Images = nullptr);
    void DrawHintImage(QPainter& Canvas, int X, int Y, TColor BkColor);
    // No event sounds on this platform: does nothing.
    void PlaySound(TJvIconKind IconKind);
    TImageList* DefaultImages() const { return fDefaultImages.get(); }

    // The application hint window, created on demand.
    TQuickHelpBalloonWindow* HintWindow();
    void ShowHint(const QPoint& GlobalPos, const QString& Hint, QWidget* Widget, const QRect& Rect,
                  int HidePause = -1);
    void HideHint();
    bool HintShowing() const;
    QTimer* HintHideTimer() const { return fHideTimer; }

    int ComponentCount() const { return int(fCtrls.size()); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TGlobalCtrl();
    ~TGlobalCtrl() override;
    static void Free();

    std::vector<TQuickHelpBalloonHint*> fCtrls;
    std::unique_ptr<TImageList> fDefaultImages;
    std::unique_ptr<TQuickHelpBalloonHint> fPrivateMainCtrl;
    bool fCreatingPrivate = false;
    QString fHintText;
    TColor fBkColor = clInfoBk;
    bool fUseBalloonAsApplicationHint = false;
    QPointer<TQuickHelpBalloonWindow> fHintWindow;
    QTimer* fHideTimer = nullptr;
    QPointer<QWidget> fHintWidget;
    QRect fHintRect;  // global; the mouse leaving it hides the hint
};
