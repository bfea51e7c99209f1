/*
 * Checks the desktop alert parts one at a time against recording fakes. It covers the placement
 * function for every position, with and without forms and screen lists, and the location and
 * colour setters with their change events. It also covers stacks that line windows up from a
 * work-area corner, and the fade and centre-grow handlers stepped by hand with Tick. A small alert
 * subclass ties window, style handler, stack and location together. FakeWindow logs alpha values,
 * grow regions, shows and closes, while TestAlert supplies a fixed environment and counts layouts,
 * so results depend only on the rectangles each test gives.
 */
#include "app/floating/DesktopAlert.h"

#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A window that records what placement, stack and animation do to it.
struct FakeWindow : TJvDesktopAlertWindow
{
    // Starts at 270 by 76, the same size PlaceDesktopAlert gives when the location sets no width
    // or height, so stack offsets in these tests come out in multiples of 76.
    QRect Bounds{0, 0, 270, 76};
    bool Shown = true;
    bool MouseOver = false;
    std::vector<int> Alphas;
    std::vector<QRect> Regions;
    int Shows = 0;
    int Closes = 0;
    std::function<void()> OnClosed;

    QRect BoundsRect() const override { return Bounds; }
    void SetBoundsRect(const QRect& b) override { Bounds = b; }
    bool Showing() const override { return Shown; }
    void SetNewOrigin(int l, int t) override
    {
        // A window under the mouse refuses to move, so the stack tests can see a pointed-at window
        // keep its place.
        if (!MouseOver)
            Bounds.moveTo(l, t);
    }
    bool MouseUnderWindow() const override { return MouseOver; }
    void ShowWindowNoActivate() override
    {
        Shown = true;
        ++Shows;
    }
    void CloseWindow() override
    {
        Shown = false;
        ++Closes;
        // Calls back into the alert within the same call, so a close shows up in the alert's
        // OnClose count before CloseWindow returns.
        if (OnClosed)
            OnClosed();
    }
    // Every value is appended, repeats included, so the fade test can compare the whole sequence
    // of steps.
    void SetAlphaBlend(int a) override { Alphas.push_back(a); }
    void SetGrowRegion(const QRect& r) override { Regions.push_back(r); }
};

class TestAlert : public TJvCustomDesktopAlert
{
public:
    explicit TestAlert(FakeWindow* w)
    {
        // Window, style and close hook are all set before any test touches the alert; asFade makes
        // StyleHandler a fade handler from the start.
        SetWindow(w);
        SetAlertStyle(asFade);
        // Feeds the fake's close into the alert's WindowClosed, standing in for the real window's
        // close notification.
        w->OnClosed = [this] { WindowClosed(); };
    }
    // Each test declares the window before the alert, so the window still exists while this runs.
    ~TestAlert() override { DetachWindow(); }
    // A 1600 by 1000 work area with no forms and no screen list; bottom right then lands at
    // 1600-270, 1000-76 = 1330, 924.
    TDesktopAlertEnvironment Env{QRect(0, 0, 1600, 1000), {}, {}, {}, {}};
    int LaidOut = 0;

protected:
    TDesktopAlertEnvironment Environment() const override { return Env; }
    // Counting layouts lets a test tell Execute, which lays out, from UpdatePosition, which only
    // places.
    void LayOutWindow() override { ++LaidOut; }
};

// The shared stack is process-wide: every test leaves it as it found it.
struct GlobalStackGuard
{
    // Read at construction, before the test changes anything; the destructor writes it back even
    // when a failed assertion ends the test early.
    TJvDesktopAlertPosition Saved = GlobalStack()->Position();
    ~GlobalStackGuard() { GlobalStack()->SetPosition(Saved); }
};

// Not at the origin, so every expected point shows whether the 100, 50 offset was applied.
const QRect WorkArea(100, 50, 1000, 700);  // right 1100, bottom 750

} // namespace

TEST(DesktopAlertPlacement, EveryPositionWithAndWithoutItsForm)
{
    const QRect mainForm(10, 20, 400, 300);
    const QRect activeForm(500, 100, 300, 200);
    const QRect ownerForm(0, 0, 500, 500);
    struct Case
    {
        TJvDesktopAlertPosition Position;
        bool WithForms;
        QPoint Expected;
    };
    // Expected points follow from WorkArea and the 270 by 76 size. Top right is 1100-270 = 830,
    // bottom is 750-76 = 674, and desktop centre is 100+(1000-270)/2 = 465, 50+(700-76)/2 = 362.
    // Form positions use the form's rectangle instead, e.g. main-form centre 10+(400-270)/2 = 75,
    // 20+(300-76)/2 = 132. Without forms, centre positions fall back to the desktop centre and
    // corner positions to the matching work-area corner.
    const Case cases[] = {
        {dapTopLeft, true, {100, 50}},
        {dapTopRight, true, {830, 50}},
        {dapBottomLeft, true, {100, 674}},
        {dapBottomRight, true, {830, 674}},
        {dapCustom, true, {100, 50}},  // kept whole on the work area
        {dapDesktopCenter, true, {465, 362}},
        {dapMainFormCenter, true, {75, 132}},
        {dapMainFormCenter, false, {465, 362}},
        {dapOwnerFormCenter, true, {115, 212}},
        {dapActiveFormCenter, true, {515, 162}},
        {dapActiveFormCenter, false, {465, 362}},
        {dapMainFormTopLeft, true, {10, 20}},
        {dapMainFormTopRight, true, {140, 20}},
        {dapMainFormBottomLeft, true, {10, 244}},
        {dapMainFormBottomRight, true, {140, 244}},
        {dapMainFormBottomRight, false, {830, 674}},
        {dapOwnerFormTopLeft, true, {0, 0}},
        {dapOwnerFormTopRight, true, {230, 0}},
        {dapOwnerFormBottomLeft, true, {0, 424}},
        {dapOwnerFormBottomRight, false, {830, 674}},
        {dapActiveFormTopLeft, true, {500, 100}},
        {dapActiveFormTopRight, false, {830, 50}},
        {dapActiveFormBottomLeft, true, {500, 224}},
        {dapActiveFormBottomRight, true, {530, 224}},
    };
    for (const Case& c : cases)
    {
        TJvDesktopAlertLocation location;
        location.SetPosition(c.Position);
        // Every case gets Left 5 and Top 7. Only dapCustom uses them, and there they lie outside
        // the work area, so the point is pushed in to 100, 50.
        location.SetLeft(5);
        location.SetTop(7);
        // The screen list stays empty, so the custom case is kept on the work area alone.
        TDesktopAlertEnvironment env{WorkArea, {}, {}, {}, {}};
        if (c.WithForms)
            env = {WorkArea, mainForm, activeForm, ownerForm, {}};
        const QRect r = PlaceDesktopAlert(location, env);
        EXPECT_EQ(r.topLeft(), c.Expected) << "position " << int(c.Position) << " forms " << c.WithForms;
        EXPECT_EQ(r.size(), QSize(270, 76)) << "position " << int(c.Position);
    }
}

// A custom place comes back with the whole window on a screen: one dropped over an edge, one
// stored on a larger screen; a place on a second screen stays there.
TEST(DesktopAlertPlacement, CustomPlaceKeepsTheWindowOnTheScreens)
{
    const QRect screen(0, 0, 1600, 1000);
    const QRect second(1600, 200, 1280, 800);
    struct Case
    {
        QPoint Stored;
        QList<QRect> Screens;
        QPoint Expected;
    };
    // The first screen ends at 1600, 1000, so the farthest top-left on it is 1600-270, 1000-76 =
    // 1330, 924. The second ends at 2880, 1000, giving 2610, 924 for the last case. A point
    // already wholly on either screen comes back unchanged.
    const Case cases[] = {
        {{320, 240}, {screen}, {320, 240}},
        {{1410, 960}, {screen}, {1330, 924}},
        {{2500, 1300}, {screen}, {1330, 924}},
        {{-200, -30}, {screen}, {0, 0}},
        {{2000, 500}, {screen, second}, {2000, 500}},
        {{2800, 990}, {screen, second}, {2610, 924}},
    };
    for (const Case& c : cases)
    {
        TJvDesktopAlertLocation location;
        location.SetPosition(dapCustom);
        location.SetLeft(c.Stored.x());
        location.SetTop(c.Stored.y());
        // The first screen doubles as the work area; the full list lets a place on the second
        // screen stand.
        TDesktopAlertEnvironment env{c.Screens.first(), {}, {}, {}, c.Screens};
        const QRect r = PlaceDesktopAlert(location, env);
        EXPECT_EQ(r.topLeft(), c.Expected) << c.Stored.x() << "," << c.Stored.y();
        EXPECT_EQ(r.size(), QSize(270, 76));
    }
}

TEST(DesktopAlertPlacement, SizeFromTheLocationAndZeroAsDefault)
{
    TJvDesktopAlertLocation location;
    location.SetWidth(190);
    location.SetHeight(0);
    // A default location places at the bottom right. Width 190 gives x = 1100-190 = 910, and the
    // zero height falls back to 76.
    EXPECT_EQ(PlaceDesktopAlert(location, {WorkArea, {}, {}, {}, {}}), QRect(910, 674, 190, 76));
    location.SetWidth(0);
    location.SetHeight(300);
    // With width 0 and height 300, the width falls back to 270, so x = 830 and y = 750-300 = 450.
    EXPECT_EQ(PlaceDesktopAlert(location, {WorkArea, {}, {}, {}, {}}), QRect(830, 450, 270, 300));
}

TEST(DesktopAlertLocation, SettersReportChangesPositionAlways)
{
    TJvDesktopAlertLocation location;
    int changes = 0;
    location.OnChange = [&](void*) { ++changes; };
    // Setting a value equal to the current one raises no OnChange, so zero must be the starting
    // top and width.
    location.SetTop(0);
    location.SetWidth(0);
    EXPECT_EQ(changes, 0);
    location.SetTop(4);
    location.SetLeft(4);
    location.SetHeight(4);
    location.SetWidth(4);
    EXPECT_EQ(changes, 4);
    // Position is the exception: setting the same position still raises OnChange, which
    // AlwaysResetPosition reports.
    location.SetPosition(location.Position());
    EXPECT_EQ(changes, 5);
    EXPECT_TRUE(location.AlwaysResetPosition());

    TJvDesktopAlertColors colors, other;
    int colourChanges = 0;
    colors.OnChange = [&](void*) { ++colourChanges; };
    // The value equals the starting frame colour, so no change is raised.
    colors.SetFrame(0x943000);
    EXPECT_EQ(colourChanges, 0);
    other.SetFrame(1);
    other.SetCaptionTo(2);
    // Assign copies the colours and raises one OnChange for the whole copy, not one per field.
    // Colours not set on the source arrive with their starting values.
    colors.Assign(other);
    EXPECT_EQ(colourChanges, 1);
    EXPECT_EQ(colors.Frame(), 1u);
    EXPECT_EQ(colors.CaptionTo(), 2u);
    EXPECT_EQ(colors.WindowFrom(), 0xFFE7CEu);
}

TEST(DesktopAlertStack, CornersStackFromTheWorkAreaEdges)
{
    struct Case
    {
        TJvDesktopAlertPosition Position;
        QPoint First, Second;
    };
    // The first window goes into the corner and the second stacks next to it from the same edges.
    // Bottom right puts a at 830, 674 and b, 200 by 100, at 1100-200 = 900 and 674-100 = 574. The
    // hidden window takes no slot and is not moved, and dapCustom moves nothing.
    const Case cases[] = {
        {dapTopLeft, {100, 50}, {100, 126}},
        {dapTopRight, {830, 50}, {900, 126}},
        {dapBottomLeft, {100, 674}, {100, 574}},
        {dapBottomRight, {830, 674}, {900, 574}},
        {dapCustom, {3, 4}, {5, 6}},
    };
    for (const Case& c : cases)
    {
        FakeWindow a, b, hidden;
        a.Bounds = {3, 4, 270, 76};
        b.Bounds = {5, 6, 200, 100};
        hidden.Shown = false;
        hidden.Bounds = {7, 8, 10, 10};
        TJvDesktopAlertStack stack;
        stack.WorkArea = [] { return WorkArea; };
        stack.SetPosition(c.Position);
        stack.Add(&a);
        stack.Add(&hidden);
        stack.Add(&b);
        EXPECT_EQ(a.Bounds.topLeft(), c.First) << int(c.Position);
        EXPECT_EQ(b.Bounds.topLeft(), c.Second) << int(c.Position);
        EXPECT_EQ(hidden.Bounds.topLeft(), QPoint(7, 8));
    }
}

TEST(DesktopAlertStack, RemoveLetsLaterWindowsMoveUpUnlessUnderTheCursor)
{
    FakeWindow a, b, c, d;
    TJvDesktopAlertStack stack;
    stack.WorkArea = [] { return WorkArea; };
    for (FakeWindow* w : {&a, &b, &c, &d})
        stack.Add(w);
    ASSERT_EQ(stack.Count(), 4);
    // Each window is 76 high and the default corner is bottom right, so slot i has its top at
    // 750-(i+1)*76; the fourth is at 446.
    EXPECT_EQ(d.Bounds.top(), 750 - 4 * 76);

    // c is under the cursor: it keeps its slot and its place; d moves into the empty slot.
    c.MouseOver = true;
    // When b's slot empties, d moves down into it, while c, under the cursor, stays in slot 2. The
    // order becomes a, d, c.
    stack.Remove(&b);
    ASSERT_EQ(stack.Count(), 3);
    EXPECT_EQ(stack.Items(0), &a);
    EXPECT_EQ(stack.Items(1), &d);
    EXPECT_EQ(stack.Items(2), &c);
    EXPECT_EQ(d.Bounds.top(), 750 - 2 * 76);
    EXPECT_EQ(c.Bounds.top(), 750 - 3 * 76);

    // The last window leaves: no empty slots stay at the end.
    c.MouseOver = false;
    // Removing the last item trims the list rather than leaving a gap at the end.
    stack.Remove(&c);
    EXPECT_EQ(stack.Count(), 2);
    stack.Remove(&a);
    ASSERT_EQ(stack.Count(), 1);
    EXPECT_EQ(stack.Items(0), &d);
    EXPECT_EQ(d.Bounds.top(), 750 - 76);
    stack.Remove(&a);  // not in the stack
    EXPECT_EQ(stack.Count(), 1);
    stack.Remove(&d);
    EXPECT_EQ(stack.Count(), 0);
}

TEST(DesktopAlertStyle, FadeStepsAndAbort)
{
    FakeWindow w;
    w.Shown = false;
    TJvFadeAlertStyleHandler fade(&w);
    // Starting values: a fade-in tick every 25 ms, a fade-out tick every 50 ms and 1400 ms on
    // display.
    EXPECT_EQ(fade.StartInterval(), 25);
    EXPECT_EQ(fade.EndInterval(), 50);
    EXPECT_EQ(fade.DisplayDuration(), 1400);
    fade.DoStartAnimation();
    EXPECT_EQ(w.Shows, 1);
    EXPECT_EQ(fade.Status(), hsStartAnim);
    EXPECT_TRUE(fade.Active());
    // The mouse entering during the fade-in interrupts nothing.
    fade.AbortAnimation();
    EXPECT_TRUE(fade.Active());
    for (int i = 0; i < 10; ++i)
        fade.Tick();
    // Twelve values for one start and ten ticks. Each step is 255*k/10 rounded down, e.g. 76.5
    // becomes 76. The fade-out table below is 255 minus these values.
    const std::vector<int> fadeIn{0, 0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255};
    EXPECT_EQ(w.Alphas, fadeIn);
    EXPECT_EQ(fade.Status(), hsDisplay);
    fade.AbortAnimation();
    EXPECT_TRUE(fade.Active()) << "the display time is no animation to abort";
    // With time driven by hand, one tick ends the display phase and the handler goes idle.
    fade.Tick();
    EXPECT_EQ(fade.Status(), hsIdle);
    EXPECT_FALSE(fade.Active());

    w.Alphas.clear();
    fade.DoEndAnimation();
    EXPECT_EQ(fade.Status(), hsEndAnim);
    for (int i = 0; i < 10; ++i)
        fade.Tick();
    const std::vector<int> fadeOut{255, 230, 204, 179, 153, 128, 102, 77, 51, 26, 0, 0};
    EXPECT_EQ(w.Alphas, fadeOut);
    // The final step closes the window exactly once.
    EXPECT_EQ(w.Closes, 1);
    EXPECT_FALSE(fade.Active());

    // The mouse entering during a fade-out stops it with the window opaque.
    w.Alphas.clear();
    fade.DoEndAnimation();
    fade.Tick();
    fade.Tick();
    // After two fade-out ticks, the abort restores full opacity and stops. Status stays hsEndAnim
    // and no further close happens.
    fade.AbortAnimation();
    EXPECT_FALSE(fade.Active());
    EXPECT_EQ(w.Alphas.back(), 255);
    EXPECT_EQ(fade.Status(), hsEndAnim);
    EXPECT_EQ(w.Closes, 1);
}

TEST(DesktopAlertStyle, DisplayDurationZeroStaysAfterTheFadeIn)
{
    FakeWindow w;
    TJvFadeAlertStyleHandler fade(&w);
    // Zero steps are raised to one, so a single tick finishes the fade-in at 255. With no display
    // time the handler then stops in hsStartAnim instead of moving on to a close.
    fade.SetDisplayDuration(0);
    fade.SetStartSteps(0);
    fade.SetEndSteps(0);
    EXPECT_EQ(fade.StartSteps(), 1);
    EXPECT_EQ(fade.EndSteps(), 1);
    fade.DoStartAnimation();
    fade.Tick();
    EXPECT_EQ(fade.Status(), hsStartAnim);
    EXPECT_FALSE(fade.Active());
    EXPECT_EQ(w.Alphas.back(), 255);
}

TEST(DesktopAlertStyle, CentreGrowRegionsAndClamping)
{
    FakeWindow w;
    w.Bounds = {0, 0, 270, 76};
    TJvCenterGrowAlertStyleHandler grow(&w);
    // Both percentages are clamped to 0..100 when set.
    grow.SetMinGrowthPercentage(-5);
    grow.SetMaxGrowthPercentage(150);
    EXPECT_EQ(grow.MinGrowthPercentage(), 0.0);
    EXPECT_EQ(grow.MaxGrowthPercentage(), 100.0);
    grow.SetMinGrowthPercentage(25);
    EXPECT_EQ(grow.MinGrowthPercentage(), 25.0);
    // Halves go to the even neighbour: 67.5 -> 68, 2.5 -> 2.
    EXPECT_EQ(TJvCenterGrowAlertStyleHandler::GrowRegion(270, 76, 25), QRect(101, 28, 68, 19));
    EXPECT_EQ(TJvCenterGrowAlertStyleHandler::GrowRegion(5, 5, 50), QRect(1, 1, 2, 2));
    EXPECT_EQ(TJvCenterGrowAlertStyleHandler::GrowRegion(270, 76, 100), QRect(0, 0, 270, 76));
    grow.SetMinGrowthPercentage(0);
    grow.DoStartAnimation();
    // With a 0% minimum, the start region is the empty rectangle at the window's centre, 135, 38.
    EXPECT_EQ(w.Regions.front(), QRect(135, 38, 0, 0));
    for (int i = 0; i < 10; ++i)
        grow.Tick();
    EXPECT_EQ(w.Regions.back(), QRect(0, 0, 270, 76));
    // The first tick repeats the minimum, and each tick after that adds 10% until the full window
    // is reached.
    EXPECT_EQ(w.Regions[1], TJvCenterGrowAlertStyleHandler::GrowRegion(270, 76, 0));
    EXPECT_EQ(w.Regions[2], TJvCenterGrowAlertStyleHandler::GrowRegion(270, 76, 10));
}

TEST(DesktopAlert, OptionsLoseMoveAnywhereWithMove)
{
    FakeWindow w;
    TestAlert alert(&w);
    EXPECT_EQ(alert.Options(), AllDesktopAlertOptions);
    // Removing daoCanMove takes daoCanMoveAnywhere with it; adding daoCanMove back does not
    // restore it.
    alert.SetOptions(AllDesktopAlertOptions - TJvDesktopAlertOptions{daoCanMove});
    EXPECT_FALSE(alert.Options().Contains(daoCanMoveAnywhere));
    EXPECT_TRUE(alert.Options().Contains(daoCanClose));
    alert.SetOptions(alert.Options() + TJvDesktopAlertOptions{daoCanMove});
    EXPECT_TRUE(alert.Options().Contains(daoCanMove));
    EXPECT_FALSE(alert.Options().Contains(daoCanMoveAnywhere));
    // An unknown style throws and leaves the current style in place.
    EXPECT_THROW(alert.SetAlertStyle(TJvAlertStyle(7)), Exception);
    EXPECT_EQ(alert.AlertStyle(), asFade);
    alert.SetAlertStyle(asCenterGrow);
    // Changing the style replaces the handler with one of the matching class.
    EXPECT_NE(dynamic_cast<TJvCenterGrowAlertStyleHandler*>(alert.StyleHandler()), nullptr);
}

TEST(DesktopAlert, PositionFollowsTheStackInUse)
{
    GlobalStackGuard guard;
    FakeWindow w;
    TestAlert alert(&w);
    // The shared stack takes the location's position.
    alert.Location()->SetPosition(dapTopLeft);
    EXPECT_EQ(GlobalStack()->Position(), dapTopLeft);
    // An own stack gives its position to the location.
    TJvDesktopAlertStack own;
    own.SetPosition(dapBottomLeft);
    // Attaching an own stack copies its position into the location, and the stack's position wins
    // over later location changes.
    alert.SetAlertStack(&own);
    EXPECT_EQ(alert.Location()->Position(), dapBottomLeft);
    alert.Location()->SetPosition(dapTopRight);
    EXPECT_EQ(alert.Location()->Position(), dapBottomLeft);
    alert.SetAlertStack(nullptr);
    EXPECT_EQ(alert.AlertStack(), nullptr);
}

TEST(DesktopAlert, ExecuteClosesLaysOutAndPlacesCustomSurvivesAHide)
{
    GlobalStackGuard guard;
    FakeWindow w;
    w.Shown = true;
    w.Bounds = {40, 60, 270, 76};
    TestAlert alert(&w);
    alert.Location()->SetPosition(dapCustom);
    int closes = 0;
    alert.OnClose = [&](void*) { ++closes; };
    // The window was showing, so Execute closes it once, fires OnClose once, lays out once and
    // keeps the custom place at 40, 60.
    EXPECT_TRUE(alert.Execute());
    EXPECT_EQ(w.Closes, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(alert.LaidOut, 1);
    EXPECT_EQ(w.Bounds, QRect(40, 60, 270, 76));

    // The user drags it; closing keeps the new place for the next show.
    w.Shown = true;
    w.Bounds.moveTo(300, 200);
    // An immediate close while custom copies the window's current top-left into the location.
    alert.Close(true);
    EXPECT_EQ(alert.Location()->Left(), 300);
    EXPECT_EQ(alert.Location()->Top(), 200);
    alert.Execute();
    EXPECT_EQ(w.Bounds.topLeft(), QPoint(300, 200));

    // Not custom: a hide does not touch the stored place.
    alert.Location()->SetPosition(dapBottomRight);
    w.Shown = true;
    alert.Close(true);
    EXPECT_EQ(alert.Location()->Left(), 300);
    // Placement uses TestAlert's 1600 by 1000 environment, giving 1330, 924. No layout happens, so
    // LaidOut counts only the two Execute calls.
    alert.UpdatePosition();
    EXPECT_EQ(w.Bounds.topLeft(), QPoint(1330, 924));
    EXPECT_EQ(alert.LaidOut, 2);

    // Without Immediate the hide animation runs.
    w.Shown = true;
    // Without Immediate, Close starts the end animation instead of closing at once.
    alert.Close(false);
    EXPECT_EQ(alert.StyleHandler()->Status(), hsEndAnim);
}
