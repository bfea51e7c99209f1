/*
 * Places, stacks and animates desktop alert windows. PlaceDesktopAlert turns a location and an
 * environment (work area, screens, optional form rectangles) into the window's rectangle. The
 * stack keeps shown windows in slots and lays them out from one corner of the work area. Style
 * handlers drive one QTimer through a start animation, a display time and an end animation; the
 * fade and centre-grow kinds set alpha or a grow region at each step. TJvCustomDesktopAlert owns
 * colours, location and handler: Execute lays out, places and applies to its window, and
 * WindowClosed stores a custom place and takes the window off the stack.
 */
#include "app/floating/DesktopAlert.h"

#include "app/mainwindow/MainFormLogic.h"
#include "platform/core/Exception.h"
#include "platform/core/MathUtil.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

// ---- colours, buttons --------------------------------------------------------------------------

void TJvDesktopAlertColors::Assign(const TJvDesktopAlertColors& Source)
{
    // All five colours are copied before one Changed, so listeners hear a single notification.
    fFrame = Source.fFrame;
    fWindowFrom = Source.fWindowFrom;
    fWindowTo = Source.fWindowTo;
    fCaptionFrom = Source.fCaptionFrom;
    fCaptionTo = Source.fCaptionTo;
    Changed();
}

TJvDesktopAlertButtonItem* TJvDesktopAlertButtons::Add()
{
    fItems.push_back(std::make_unique<TJvDesktopAlertButtonItem>());
    return fItems.back().get();
}

void TJvDesktopAlertButtons::Assign(const TJvDesktopAlertButtons& Source)
{
    // Without this guard clear() would empty the source before its items were copied.
    if (&Source == this)
        return;
    fItems.clear();
    for (const auto& item : Source.fItems)
        Add()->Assign(*item);
}

// ---- placement ---------------------------------------------------------------------------------

namespace {

// Relies on the enum's order: each form group's positions lie in one contiguous run.
bool Between(TJvDesktopAlertPosition p, TJvDesktopAlertPosition from, TJvDesktopAlertPosition to)
{
    return p >= from && p <= to;
}

// The form-relative corners fold onto the four corners of R.
TJvDesktopAlertPosition FoldCorner(TJvDesktopAlertPosition p)
{
    switch (p)
    {
    case dapMainFormTopLeft:
    case dapOwnerFormTopLeft:
    case dapActiveFormTopLeft:
        return dapTopLeft;
    case dapMainFormTopRight:
    case dapOwnerFormTopRight:
    case dapActiveFormTopRight:
        return dapTopRight;
    case dapMainFormBottomLeft:
    case dapOwnerFormBottomLeft:
    case dapActiveFormBottomLeft:
        return dapBottomLeft;
    case dapMainFormBottomRight:
    case dapOwnerFormBottomRight:
    case dapActiveFormBottomRight:
        return dapBottomRight;
    default:
        return p;
    }
}

QPoint Centred(const QRect& r, int width, int height)
{
    // Integer halves: a 1000x800 area at (0,0) and a 270x76 alert give the origin (365, 362).
    return {r.left() + (r.width() - width) / 2, r.top() + (r.height() - height) / 2};
}

} // namespace

QRect PlaceDesktopAlert(const TJvDesktopAlertLocation& Location, const TDesktopAlertEnvironment& Env)
{
    QRect r = Env.WorkArea;
    const TJvDesktopAlertPosition position = Location.Position();
    // A form-relative position uses that form's rectangle only when the environment supplies it;
    // otherwise the work area stands in.
    if (Between(position, dapMainFormTopLeft, dapMainFormBottomRight) && Env.MainForm)
        r = *Env.MainForm;
    else if (Between(position, dapActiveFormTopLeft, dapActiveFormBottomRight) && Env.ActiveForm)
        r = *Env.ActiveForm;
    else if (Between(position, dapOwnerFormTopLeft, dapOwnerFormBottomRight) && Env.OwnerForm)
        r = *Env.OwnerForm;

    // A zero width or height means the default 270x76.
    const int width = Location.Width() != 0 ? Location.Width() : 270;
    const int height = Location.Height() != 0 ? Location.Height() : 76;
    // One past QRect::right(), so right - width puts the alert flush with the edge.
    const int right = r.left() + r.width();
    const int bottom = r.top() + r.height();
    QPoint origin = r.topLeft();
    switch (FoldCorner(position))
    {
    case dapTopLeft:
        break;
    case dapTopRight:
        origin = {right - width, r.top()};
        break;
    case dapBottomLeft:
        origin = {r.left(), bottom - height};
        break;
    case dapBottomRight:
        origin = {right - width, bottom - height};
        break;
    case dapCustom:
        // A place stored on a larger screen, or dropped over an edge, comes back whole.
        origin = FitToDesktop(QRect(QPoint(Location.Left(), Location.Top()), QSize(width, height)),
                               Env.Screens.isEmpty() ? QList<QRect>{Env.WorkArea} : Env.Screens)
                     .topLeft();
        break;
    case dapDesktopCenter:
    case dapMainFormCenter:
    case dapOwnerFormCenter:
    case dapActiveFormCenter:
        origin = Centred(r, width, height);
        // A centre position on a known form centres on that form's rectangle directly.
        if (position == dapActiveFormCenter && Env.ActiveForm)
            origin = Centred(*Env.ActiveForm, width, height);
        else if (position == dapMainFormCenter && Env.MainForm)
            origin = Centred(*Env.MainForm, width, height);
        else if (position == dapOwnerFormCenter && Env.OwnerForm)
            origin = Centred(*Env.OwnerForm, width, height);
        break;
    default:
        break;
    }
    return {origin, QSize(width, height)};
}

QList<QRect> DesktopScreens()
{
    QList<QRect> screens;
    // The primary screen's area comes first in the list, then every other screen's.
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        screens << primary->availableGeometry();
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary)
            screens << s->availableGeometry();
    return screens;
}

QRect DesktopWorkArea()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
    {
        const QRect area = screen->availableGeometry();
        // An empty available area falls back to the full geometry; with no screen at all a
        // 1024x768 area is assumed.
        return area.isEmpty() ? screen->geometry() : area;
    }
    return {0, 0, 1024, 768};
}

// ---- stack -------------------------------------------------------------------------------------

TJvDesktopAlertStack* GlobalStack()
{
    // Built on the first call and kept until the program ends.
    static std::unique_ptr<TJvDesktopAlertStack> stack;
    if (!stack)
        stack = std::make_unique<TJvDesktopAlertStack>();
    return stack.get();
}

void TJvDesktopAlertStack::Add(TJvDesktopAlertWindow* AForm)
{
    // A window shown again without having been closed keeps its slot.
    if (std::find(fItems.begin(), fItems.end(), AForm) == fItems.end())
        fItems.push_back(AForm);
    UpdatePositions();
}

void TJvDesktopAlertStack::Remove(TJvDesktopAlertWindow* AForm)
{
    // Only windows that report IsFloatingProjectWindow are taken off; others keep their slots.
    if (!AForm || !AForm->IsFloatingProjectWindow())
        return;
    const auto found = std::find(fItems.begin(), fItems.end(), AForm);
    if (found == fItems.end())
        return;
    *found = nullptr;
    for (size_t i = size_t(found - fItems.begin()) + 1; i < fItems.size(); ++i)
    {
        TJvDesktopAlertWindow* window = fItems[i];
        if (!window || window->MouseUnderWindow())
            continue;
        // The nearest empty slot before it, even past a window held under the cursor.
        for (size_t slot = i; slot-- > 0;)
            if (!fItems[slot])
            {
                fItems[slot] = window;
                fItems[i] = nullptr;
                break;
            }
    }
    // Trailing empty slots are dropped so the list ends with a window.
    while (!fItems.empty() && !fItems.back())
        fItems.pop_back();
    UpdatePositions();
}

void TJvDesktopAlertStack::UpdatePositions()
{
    const QRect r = WorkArea ? WorkArea() : DesktopWorkArea();
    const int right = r.left() + r.width();
    // Top corners lay out downward from the top edge, bottom corners upward from the bottom edge;
    // empty slots and hidden windows take no space.
    int y = fPosition == dapTopLeft || fPosition == dapTopRight ? r.top() : r.top() + r.height();
    for (TJvDesktopAlertWindow* window : fItems)
    {
        if (!window || !window->Showing())
            continue;
        const QRect b = window->BoundsRect();
        switch (fPosition)
        {
        case dapTopLeft:
            window->SetNewOrigin(r.left(), y);
            y += b.height();
            break;
        case dapTopRight:
            window->SetNewOrigin(right - b.width(), y);
            y += b.height();
            break;
        case dapBottomLeft:
            y -= b.height();
            window->SetNewOrigin(r.left(), y);
            break;
        case dapBottomRight:
            y -= b.height();
            window->SetNewOrigin(right - b.width(), y);
            break;
        default:
            // A stack in any other position moves no window.
            return;
        }
    }
}

// ---- animation ---------------------------------------------------------------------------------

TJvCustomDesktopAlertStyleHandler::TJvCustomDesktopAlertStyleHandler(TJvDesktopAlertWindow* OwnerForm)
    : fOwnerForm(OwnerForm)
{
    // Connected without a context object, which is why the destructor stops and disconnects the
    // timer.
    QObject::connect(&fTimer, &QTimer::timeout, [this] { Tick(); });
}

TJvCustomDesktopAlertStyleHandler::~TJvCustomDesktopAlertStyleHandler()
{
    fTimer.stop();
    fTimer.disconnect();
}

void TJvCustomDesktopAlertStyleHandler::Tick()
{
    switch (fTick)
    {
    case TTick::Start:
        StartAnimationTick();
        break;
    case TTick::End:
        EndAnimationTick();
        break;
    case TTick::Display:
        DisplayTick();
        break;
    case TTick::None:
        break;
    }
}

void TJvCustomDesktopAlertStyleHandler::StartAnimationTick()
{
    // The step is counted before the test, so the start phase takes fStartSteps ticks before the
    // display phase begins.
    ++fCurrentStep;
    if (fCurrentStep >= fStartSteps)
    {
        fTimer.stop();
        AfterStartAnimation();
        DoDisplay();
    }
}

void TJvCustomDesktopAlertStyleHandler::EndAnimationTick()
{
    ++fCurrentStep;
    if (fCurrentStep >= fEndSteps)
    {
        fTimer.stop();
        AfterEndAnimation();
    }
}

// The display time has run out once; the handler goes idle and leaves the window as it is.
void TJvCustomDesktopAlertStyleHandler::DisplayTick()
{
    fTimer.stop();
    fStatus = hsIdle;
}

void TJvCustomDesktopAlertStyleHandler::BeforeStartAnimation()
{
    if (fOwnerForm)
        fOwnerForm->ShowWindowNoActivate();
}

void TJvCustomDesktopAlertStyleHandler::AfterEndAnimation()
{
    if (fOwnerForm)
        fOwnerForm->CloseWindow();
}

void TJvCustomDesktopAlertStyleHandler::DoStartAnimation()
{
    // With zero steps nothing happens, not even BeforeStartAnimation.
    if (fStartSteps == 0)
        return;
    fTimer.stop();
    fTick = TTick::Start;
    fTimer.setInterval(fStartInterval);
    fCurrentStep = 0;
    BeforeStartAnimation();
    fStatus = hsStartAnim;
    fTimer.start();
}

void TJvCustomDesktopAlertStyleHandler::DoEndAnimation()
{
    if (fEndSteps == 0)
        return;
    fTimer.stop();
    fTick = TTick::End;
    fTimer.setInterval(fEndInterval);
    fCurrentStep = 0;
    BeforeEndAnimation();
    fStatus = hsEndAnim;
    fTimer.start();
}

void TJvCustomDesktopAlertStyleHandler::DoDisplay()
{
    // A zero duration starts no display timer and leaves the status as it was.
    if (fDisplayDuration == 0)
        return;
    fTimer.stop();
    fTick = TTick::Display;
    fTimer.setInterval(fDisplayDuration);
    fCurrentStep = 0;
    fStatus = hsDisplay;
    fTimer.start();
}

// Finishes the running phase at once, as if its last tick had come.
void TJvCustomDesktopAlertStyleHandler::AbortAnimation()
{
    fTimer.stop();
    if (fStatus == hsStartAnim)
        AfterStartAnimation();
    else if (fStatus == hsEndAnim)
        AfterEndAnimation();
}

void TJvFadeAlertStyleHandler::SetAlpha(int Value)
{
    if (OwnerForm())
        OwnerForm()->SetAlphaBlend(Value);
}

void TJvFadeAlertStyleHandler::StartAnimationTick()
{
    // Alpha is taken before the base counts the step: with alpha 0 to 255 over 10 steps the ticks
    // give 0, 25, …, 229, then AfterStartAnimation sets 255.
    SetAlpha(fMinAlpha + (fMaxAlpha - fMinAlpha) * CurrentStep() / StartSteps());
    TJvCustomDesktopAlertStyleHandler::StartAnimationTick();
}

void TJvFadeAlertStyleHandler::EndAnimationTick()
{
    TJvCustomDesktopAlertStyleHandler::EndAnimationTick();
    // The step is counted first, so the first tick already fades (255 to 230 in the example); on
    // the last tick the base closes the window before this alpha is set.
    SetAlpha(fMaxAlpha - (fMaxAlpha - fMinAlpha) * CurrentStep() / EndSteps());
}

void TJvFadeAlertStyleHandler::BeforeStartAnimation()
{
    SetAlpha(fMinAlpha);
    TJvCustomDesktopAlertStyleHandler::BeforeStartAnimation();
}

void TJvFadeAlertStyleHandler::AfterStartAnimation()
{
    SetAlpha(fMaxAlpha);
}

void TJvFadeAlertStyleHandler::BeforeEndAnimation()
{
    SetAlpha(fMaxAlpha);
}

void TJvFadeAlertStyleHandler::AfterEndAnimation()
{
    SetAlpha(fMinAlpha);
    TJvCustomDesktopAlertStyleHandler::AfterEndAnimation();
}

void TJvFadeAlertStyleHandler::AbortAnimation()
{
    // A fade-in is never cut short; a fade-out stops with the window opaque again.
    if (Status() == hsStartAnim || Status() == hsDisplay)
        return;
    // Reached during an end animation or when idle: the fade stops and the window is opaque again.
    StopTimer();
    SetAlpha(fMaxAlpha);
}

QRect TJvCenterGrowAlertStyleHandler::GrowRegion(int Width, int Height, double P)
{
    // P is a percentage of the window; 270x76 at 50 gives the centred region (67, 19, 135, 38).
    const int w = Round(Width * P / 100.0);
    const int h = Round(Height * P / 100.0);
    return {(Width - w) / 2, (Height - h) / 2, w, h};
}

void TJvCenterGrowAlertStyleHandler::SetGrowth(double P)
{
    if (TJvDesktopAlertWindow* form = OwnerForm())
    {
        const QRect b = form->BoundsRect();
        form->SetGrowRegion(GrowRegion(b.width(), b.height(), P));
    }
}

void TJvCenterGrowAlertStyleHandler::StartAnimationTick()
{
    SetGrowth(fMin + (fMax - fMin) * CurrentStep() / StartSteps());
    TJvCustomDesktopAlertStyleHandler::StartAnimationTick();
}

void TJvCenterGrowAlertStyleHandler::EndAnimationTick()
{
    TJvCustomDesktopAlertStyleHandler::EndAnimationTick();
    SetGrowth(fMax - (fMax - fMin) * CurrentStep() / EndSteps());
}

void TJvCenterGrowAlertStyleHandler::BeforeStartAnimation()
{
    SetGrowth(fMin);
    TJvCustomDesktopAlertStyleHandler::BeforeStartAnimation();
}

void TJvCenterGrowAlertStyleHandler::AfterStartAnimation()
{
    SetGrowth(fMax);
}

void TJvCenterGrowAlertStyleHandler::BeforeEndAnimation()
{
    SetGrowth(fMax);
}

void TJvCenterGrowAlertStyleHandler::AfterEndAnimation()
{
    SetGrowth(fMin);
    TJvCustomDesktopAlertStyleHandler::AfterEndAnimation();
}

void TJvCenterGrowAlertStyleHandler::AbortAnimation()
{
    // As with the fade, a grow-in or the display is left running; otherwise the window is shown
    // whole.
    if (Status() == hsStartAnim || Status() == hsDisplay)
        return;
    StopTimer();
    SetGrowth(fMax);
}

// ---- the alert ---------------------------------------------------------------------------------

TJvCustomDesktopAlert::TJvCustomDesktopAlert()
    : fColors(std::make_unique<TJvDesktopAlertColors>()), fLocation(std::make_unique<TJvDesktopAlertLocation>())
{
    // Any change to the location is reconciled with the stack's position.
    fLocation->OnChange = [this](void*) { SyncPosition(); };
    SetAlertStyle(asFade);
    fOptions = AllDesktopAlertOptions;
}

TJvCustomDesktopAlert::~TJvCustomDesktopAlert()
{
    DetachWindow();
    fStyleHandler.reset();
}

void TJvCustomDesktopAlert::DetachWindow()
{
    // Set first, so a WindowClosed reached during teardown returns at once.
    fDestroying = true;
    if (!fWindow)
        return;
    if (fWindow->Showing())
        fWindow->CloseWindow();
    // The window leaves the stack before the animation is aborted, so the other windows close up
    // over its slot.
    StackInUse()->Remove(fWindow);
    if (fStyleHandler)
        fStyleHandler->AbortAnimation();
    fStyleHandler.reset();
    fWindow = nullptr;
}

void TJvCustomDesktopAlert::SetAlertStack(TJvDesktopAlertStack* Value)
{
    fAlertStack = Value;
    fLocation->SetPosition(StackInUse()->Position());
}

void TJvCustomDesktopAlert::SyncPosition()
{
    TJvDesktopAlertStack* stack = StackInUse();
    // The global stack follows this alert's position; a stack of its own imposes its position on
    // the alert.
    if (stack->Position() == fLocation->Position())
        return;
    if (stack == GlobalStack())
        stack->SetPosition(fLocation->Position());
    else
        fLocation->SetPosition(stack->Position());
}

void TJvCustomDesktopAlert::SetOptions(TJvDesktopAlertOptions Value)
{
    if (Value == fOptions)
        return;
    // Moving anywhere is only kept together with moving at all.
    if (!Value.Contains(daoCanMove))
        Value.Exclude(daoCanMoveAnywhere);
    fOptions = Value;
}

void TJvCustomDesktopAlert::SetAlertStyle(TJvAlertStyle Value)
{
    switch (Value)
    {
    case asFade:
        fStyleHandler = std::make_unique<TJvFadeAlertStyleHandler>(fWindow);
        break;
    case asCenterGrow:
        fStyleHandler = std::make_unique<TJvCenterGrowAlertStyleHandler>(fWindow);
        break;
    default:
        // An unknown style throws with the previous style and handler still in place.
        throw Exception(QString());
    }
    fAlertStyle = Value;
}

TDesktopAlertEnvironment TJvCustomDesktopAlert::Environment() const
{
    // Only the work area and screens are filled in here.
    TDesktopAlertEnvironment env;
    env.WorkArea = DesktopWorkArea();
    env.Screens = DesktopScreens();
    return env;
}

void TJvCustomDesktopAlert::Place()
{
    if (fWindow)
        fWindow->SetBoundsRect(PlaceDesktopAlert(*fLocation, Environment()));
}

bool TJvCustomDesktopAlert::Execute()
{
    // Showing again closes the shown window first; Execute always returns true.
    if (Showing())
        fWindow->CloseWindow();
    LayOutWindow();
    Place();
    ApplyToWindow();
    return true;
}

bool TJvCustomDesktopAlert::UpdatePosition()
{
    Place();
    return true;
}

void TJvCustomDesktopAlert::Close(bool Immediate)
{
    if (!Showing())
        return;
    // Without a handler a non-immediate close does nothing.
    if (Immediate)
        fWindow->CloseWindow();
    else if (fStyleHandler)
        fStyleHandler->DoEndAnimation();
}

bool TJvCustomDesktopAlert::Showing() const
{
    return fWindow && fWindow->Showing();
}

void TJvCustomDesktopAlert::WindowClosed()
{
    if (fDestroying || !fWindow)
        return;
    // A custom place is stored on closing, so the next Execute shows the alert where the user left
    // it.
    if (fLocation->Position() == dapCustom && fWindow->PositionKnown())
    {
        const QRect b = fWindow->BoundsRect();
        fLocation->SetTop(b.top());
        fLocation->SetLeft(b.left());
    }
    if (OnClose)
        OnClose(this);
    StackInUse()->Remove(fWindow);
    // With auto-free the window is released later and forgotten, so later calls find no window.
    if (fAutoFree)
    {
        ReleaseWindowLater();
        fWindow = nullptr;
    }
}
