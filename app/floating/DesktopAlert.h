#pragma once

#include "model/Zentavo.h"  // TJvDesktopAlertPosition
#include "platform/Colors.h"
#include "platform/core/Types.h"

#include <QPointer>
#include <QList>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Placement, stacking and show/hide animation of the floating project window, without widgets:
// the window is reached through TJvDesktopAlertWindow, which the real window implements and tests
// fake. All coordinates are screen pixels.

enum TJvDesktopAlertOption : int { daoCanClick, daoCanMove, daoCanMoveAnywhere, daoCanClose };
using TJvDesktopAlertOptions = TSet<TJvDesktopAlertOption>;
constexpr TJvDesktopAlertOptions AllDesktopAlertOptions{daoCanClick, daoCanMove, daoCanMoveAnywhere, daoCanClose};

enum TJvAlertStyle : int { asFade, asCenterGrow };
enum TJvStyleHandlerStatus : int { hsIdle, hsStartAnim, hsEndAnim, hsDisplay };

using TJvNotifyEvent = std::function<void(void* Sender)>;

// A persistent whose setters report changes.
class TJvDesktopAlertChangePersistent
{
public:
    virtual ~TJvDesktopAlertChangePersistent() = default;
    TJvNotifyEvent OnChange;

protected:
    void Changed()
    {
        if (OnChange)
            OnChange(this);
    }
};

class TJvDesktopAlertColors : public TJvDesktopAlertChangePersistent
{
public:
    TColor Frame() const { return fFrame; }
    void SetFrame(TColor v) { SetColor(fFrame, v); }
    TColor WindowFrom() const { return fWindowFrom; }
    void SetWindowFrom(TColor v) { SetColor(fWindowFrom, v); }
    TColor WindowTo() const { return fWindowTo; }
    void SetWindowTo(TColor v) { SetColor(fWindowTo, v); }
    TColor CaptionFrom() const { return fCaptionFrom; }
    void SetCaptionFrom(TColor v) { SetColor(fCaptionFrom, v); }
    TColor CaptionTo() const { return fCaptionTo; }
    void SetCaptionTo(TColor v) { SetColor(fCaptionTo, v); }
    // Copies all five and reports one change.
    void Assign(const TJvDesktopAlertColors& Source);

private:
    void SetColor(TColor& field, TColor v)
    {
        if (field == v)
            return;
        field = v;
        Changed();
    }
    TColor fFrame = 0x943000;
    TColor fWindowFrom = 0xFFE7CE;
    TColor fWindowTo = 0xE7A67B;
    TColor fCaptionFrom = 0xD68652;
    TColor fCaptionTo = 0x944110;
};

class TJvDesktopAlertLocation : public TJvDesktopAlertChangePersistent
{
public:
    TJvDesktopAlertPosition Position() const { return fPosition; }
    // Reports a change even when the value stays.
    void SetPosition(TJvDesktopAlertPosition v)
    {
        fPosition = v;
        Changed();
    }
    int Top() const { return fTop; }
    void SetTop(int v) { SetInt(fTop, v); }
    int Left() const { return fLeft; }
    void SetLeft(int v) { SetInt(fLeft, v); }
    // 0: the window's default size.
    int Width() const { return fWidth; }
    void SetWidth(int v) { SetInt(fWidth, v); }
    int Height() const { return fHeight; }
    void SetHeight(int v) { SetInt(fHeight, v); }
    bool AlwaysResetPosition() const { return fAlwaysResetPosition; }
    void SetAlwaysResetPosition(bool v) { fAlwaysResetPosition = v; }

private:
    void SetInt(int& field, int v)
    {
        if (field == v)
            return;
        field = v;
        Changed();
    }
    TJvDesktopAlertPosition fPosition = dapBottomRight;
    int fTop = 0;
    int fLeft = 0;
    int fWidth = 0;
    int fHeight = 0;
    bool fAlwaysResetPosition = true;
};

class TJvDesktopAlertButtonItem
{
public:
    int ImageIndex = -1;
    TJvNotifyEvent OnClick;
    int Tag = 0;
    void Assign(const TJvDesktopAlertButtonItem& Source)
    {
        ImageIndex = Source.ImageIndex;
        OnClick = Source.OnClick;
        Tag = Source.Tag;
    }
};

class TJvDesktopAlertButtons
{
public:
    TJvDesktopAlertButtonItem* Add();
    int Count() const { return int(fItems.size()); }
    TJvDesktopAlertButtonItem* Items(int Index) const { return fItems.at(size_t(Index)).get(); }
    void Clear() { fItems.clear(); }
    void Assign(const TJvDesktopAlertButtons& Source);

private:
    std::vector<std::unique_ptr<TJvDesktopAlertButtonItem>> fItems;
};

// What placement, stack and animation need of the window.
class TJvDesktopAlertWindow
{
public:
    virtual ~TJvDesktopAlertWindow() = default;
    // Screen bounds, right and bottom exclusive.
    virtual QRect BoundsRect() const = 0;
    virtual void SetBoundsRect(const QRect& Bounds) = 0;
    virtual bool Showing() const = 0;
    // Moves unless the window is there already or the cursor is over it; no user move is
    // reported.
    virtual void SetNewOrigin(int Left, int Top) = 0;
    // The cursor lies over the window.
    virtual bool MouseUnderWindow() const = 0;
    // Only floating project windows leave the stack through Remove.
    virtual bool IsFloatingProjectWindow() const { return true; }
    // Whether BoundsRect tells where the window really is (not so where the compositor places
    // windows itself).
    virtual bool PositionKnown() const { return true; }
    virtual void ShowWindowNoActivate() = 0;
    virtual void CloseWindow() = 0;
    // 0 (transparent) to 255 (opaque).
    virtual void SetAlphaBlend(int Alpha) = 0;
    // The visible part of the window, in its own coordinates.
    virtual void SetGrowRegion(const QRect& Region) = 0;
};

// Where the window goes; the optional form rectangles are there when such a form exists.
struct TDesktopAlertEnvironment
{
    QRect WorkArea;
    std::optional<QRect> MainForm;
    std::optional<QRect> ActiveForm;
    std::optional<QRect> OwnerForm;
    // The work areas of all screens, the primary first; empty: WorkArea alone. A custom place
    // keeps the whole window on them.
    QList<QRect> Screens;
};

// The window's bounds for the location (steps 1 to 5 of the placement).
QRect PlaceDesktopAlert(const TJvDesktopAlertLocation& Location, const TDesktopAlertEnvironment& Env);

// The windows shown along one corner of the work area.
class TJvDesktopAlertStack
{
public:
    TJvDesktopAlertStack() = default;
    virtual ~TJvDesktopAlertStack() = default;

    virtual void UpdatePositions();
    // Appends and updates the positions.
    virtual void Add(TJvDesktopAlertWindow* AForm);
    // Empties the window's slot and lets later windows move up, except one under the cursor.
    virtual void Remove(TJvDesktopAlertWindow* AForm);

    TJvDesktopAlertWindow* Items(int Index) const { return fItems.at(size_t(Index)); }
    int Count() const { return int(fItems.size()); }
    TJvDesktopAlertPosition Position() const { return fPosition; }
    void SetPosition(TJvDesktopAlertPosition Value) { fPosition = Value; }

    // The work area the stack lines up in; tests replace it.
    std::function<QRect()> WorkArea;

private:
    std::vector<TJvDesktopAlertWindow*> fItems;  // null for an empty slot
    TJvDesktopAlertPosition fPosition = dapBottomRight;
};

// The process's shared stack, created on first use.
TJvDesktopAlertStack* GlobalStack();
// The primary screen's work area (the whole screen where there is no work area).
QRect DesktopWorkArea();
// The work areas of all screens, the primary first.
QList<QRect> DesktopScreens();

// The show and hide animation of a window.
class TJvCustomDesktopAlertStyleHandler
{
public:
    explicit TJvCustomDesktopAlertStyleHandler(TJvDesktopAlertWindow* OwnerForm);
    virtual ~TJvCustomDesktopAlertStyleHandler();
    TJvCustomDesktopAlertStyleHandler(const TJvCustomDesktopAlertStyleHandler&) = delete;
    TJvCustomDesktopAlertStyleHandler& operator=(const TJvCustomDesktopAlertStyleHandler&) = delete;

    TJvDesktopAlertWindow* OwnerForm() const { return fOwnerForm; }
    int StartSteps() const { return fStartSteps; }
    virtual void SetStartSteps(int Value) { fStartSteps = Value == 0 ? 1 : Value; }
    int EndSteps() const { return fEndSteps; }
    virtual void SetEndSteps(int Value) { fEndSteps = Value == 0 ? 1 : Value; }
    int StartInterval() const { return fStartInterval; }
    virtual void SetStartInterval(int Value) { fStartInterval = Value; }
    int EndInterval() const { return fEndInterval; }
    virtual void SetEndInterval(int Value) { fEndInterval = Value; }
    int DisplayDuration() const { return fDisplayDuration; }
    void SetDisplayDuration(int Value) { fDisplayDuration = Value; }
    int CurrentStep() const { return fCurrentStep; }
    TJvStyleHandlerStatus Status() const { return fStatus; }
    bool Active() const { return fTimer.isActive(); }

    virtual void StartAnimationTick();
    virtual void EndAnimationTick();
    virtual void DisplayTick();
    virtual void BeforeStartAnimation();
    virtual void AfterStartAnimation() = 0;
    virtual void BeforeEndAnimation() = 0;
    virtual void AfterEndAnimation();

    void DoStartAnimation();
    void DoEndAnimation();
    void DoDisplay();
    virtual void AbortAnimation();

    // The tick the timer runs now (tests call it in place of the timer).
    void Tick();

protected:
    void SetStatus(TJvStyleHandlerStatus Value) { fStatus = Value; }
    void StopTimer() { fTimer.stop(); }

private:
    enum class TTick { None, Start, End, Display };
    TJvDesktopAlertWindow* fOwnerForm;
    QTimer fTimer;
    TTick fTick = TTick::None;
    int fStartSteps = 10;
    int fEndSteps = 10;
    int fStartInterval = 25;
    int fEndInterval = 50;
    int fDisplayDuration = 1400;
    int fCurrentStep = 0;
    TJvStyleHandlerStatus fStatus = hsIdle;
};

class TJvFadeAlertStyleHandler : public TJvCustomDesktopAlertStyleHandler
{
public:
    using TJvCustomDesktopAlertStyleHandler::TJvCustomDesktopAlertStyleHandler;
    int MinAlphaBlendValue() const { return fMinAlpha; }
    void SetMinAlphaBlendValue(int Value) { fMinAlpha = qBound(0, Value, 255); }
    int MaxAlphaBlendValue() const { return fMaxAlpha; }
    void SetMaxAlphaBlendValue(int Value) { fMaxAlpha = qBound(0, Value, 255); }

    void StartAnimationTick() override;
    void EndAnimationTick() override;
    void BeforeStartAnimation() override;
    void AfterStartAnimation() override;
    void BeforeEndAnimation() override;
    void AfterEndAnimation() override;
    void AbortAnimation() override;

private:
    void SetAlpha(int Value);
    int fMinAlpha = 0;
    int fMaxAlpha = 255;
};

class TJvCenterGrowAlertStyleHandler : public TJvCustomDesktopAlertStyleHandler
{
public:
    using TJvCustomDesktopAlertStyleHandler::TJvCustomDesktopAlertStyleHandler;
    double MinGrowthPercentage() const { return fMin; }
    void SetMinGrowthPercentage(double Value) { fMin = qBound(0.0, Value, 100.0); }
    double MaxGrowthPercentage() const { return fMax; }
    void SetMaxGrowthPercentage(double Value) { fMax = qBound(0.0, Value, 100.0); }

    // The visible rectangle of a window of that size at P percent.
    static QRect GrowRegion(int Width, int Height, double P);

    void StartAnimationTick() override;
    void EndAnimationTick() override;
    void BeforeStartAnimation() override;
    void AfterStartAnimation() override;
    void BeforeEndAnimation() override;
    void AfterEndAnimation() override;
    void AbortAnimation() override;

private:
    void SetGrowth(double P);
    double fMin = 0.0;
    double fMax = 100.0;
};

// Placement, options, colours and animation of one alert window.
class TJvCustomDesktopAlert
{
public:
    TJvCustomDesktopAlert();
    virtual ~TJvCustomDesktopAlert();
    TJvCustomDesktopAlert(const TJvCustomDesktopAlert&) = delete;
    TJvCustomDesktopAlert& operator=(const TJvCustomDesktopAlert&) = delete;

    // Null while the shared stack is in use.
    TJvDesktopAlertStack* AlertStack() const { return fAlertStack; }
    void SetAlertStack(TJvDesktopAlertStack* Value);
    TJvDesktopAlertStack* StackInUse() const { return fAlertStack ? fAlertStack : GlobalStack(); }
    TJvDesktopAlertColors* Colors() const { return fColors.get(); }
    void SetColors(const TJvDesktopAlertColors& Value) { fColors->Assign(Value); }
    TJvDesktopAlertLocation* Location() const { return fLocation.get(); }
    TJvDesktopAlertOptions Options() const { return fOptions; }
    void SetOptions(TJvDesktopAlertOptions Value);
    bool AutoFocus() const { return fAutoFocus; }
    void SetAutoFocus(bool Value) { fAutoFocus = Value; }
    bool AutoFree() const { return fAutoFree; }
    void SetAutoFree(bool Value) { fAutoFree = Value; }
    TJvAlertStyle AlertStyle() const { return fAlertStyle; }
    // Raises for a style that does not exist.
    void SetAlertStyle(TJvAlertStyle Value);
    TJvCustomDesktopAlertStyleHandler* StyleHandler() const { return fStyleHandler.get(); }

    // Places the window; true.
    virtual bool Execute();
    // Places the window again without closing or laying it out; true.
    bool UpdatePosition();
    // Closes at once, or starts the hide animation.
    void Close(bool Immediate);
    bool Showing() const;

    TJvNotifyEvent OnClose;

    // The window closed (its close event).
    void WindowClosed();

    TJvDesktopAlertWindow* Window() const { return fWindow; }

protected:
    void SetWindow(TJvDesktopAlertWindow* Value) { fWindow = Value; }
    // Where the window may go now; the widget alert asks the screen and its forms.
    virtual TDesktopAlertEnvironment Environment() const;
    // Lays the window's contents out before it is placed.
    virtual void LayOutWindow() {}
    // The window's move options and colours follow the alert (placement step 6).
    virtual void ApplyToWindow() {}
    // The window frees itself later (AutoFree).
    virtual void ReleaseWindowLater() {}
    // Places without the closing and lay-out of Execute.
    void Place();
    // The destructor's part that needs the window; the owner of the window calls it first.
    void DetachWindow();
    bool fDestroying = false;

private:
    void SyncPosition();

    TJvDesktopAlertStack* fAlertStack = nullptr;
    std::unique_ptr<TJvDesktopAlertColors> fColors;
    std::unique_ptr<TJvDesktopAlertLocation> fLocation;
    TJvDesktopAlertOptions fOptions = AllDesktopAlertOptions;
    bool fAutoFocus = false;
    bool fAutoFree = false;
    TJvAlertStyle fAlertStyle = asFade;
    std::unique_ptr<TJvCustomDesktopAlertStyleHandler> fStyleHandler;
    TJvDesktopAlertWindow* fWindow = nullptr;
};
