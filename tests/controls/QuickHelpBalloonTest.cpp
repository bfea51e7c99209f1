/*
 * Tests the balloon hint component: how hint text splits at "~" and when "!" lets it past the help
 * switch, the layout numbers that CalcHintRectW, PositionOffset, PlacedRect and FitPosition
 * produce, and how a shown balloon reacts to clicks, timers and its form. The layout tests build a
 * TQuickHelpBalloonWindowEx over a bare TQuickHelpBalloonHint. They call CalcHintRectW first, then
 * InitFromData, SetCurrentPosition and FitPosition, and read the rectangles back from the window.
 * The behaviour tests use BalloonFixture's shown form, send mouse events synchronously, and pump
 * the event loop until a condition holds, counting handler calls. BalloonMaxWidth, the message
 * font and the help switch are global, and the tests that change them set them back.
 */
#include "controls/QuickHelpBalloon.h"

#include "platform/ImageList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace {

// Runs the event loop in slices of at most 10 ms until the time is up. The condition is checked
// only after a slice, so at least one round runs even if it already holds. Callers pass very long
// limits together with a condition, so the condition normally ends the wait and the limit only
// bounds a hang.
void Pump(int Milliseconds, const std::function<bool()>& Until = nullptr)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < Milliseconds)
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (Until && Until())
            return;
    }
}

// Positions are local to the window, and the global position is mapped from them. sendEvent
// delivers at once, so the handlers have run when this returns. With Release false only the press
// is sent, so a test can release somewhere else.
void Click(QWidget* Window, const QPoint& Pos, bool Release = true)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(Pos), QPointF(Window->mapToGlobal(Pos)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window, &press);
    if (!Release)
        return;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(Pos), QPointF(Window->mapToGlobal(Pos)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Window, &release);
}

// QRect::right() and bottom() are one less than x + width and y + height. These helpers return the
// coordinate just past the rectangle, and the layout expectations are written against that edge.
int Right(const QRect& r)
{
    return r.x() + r.width();
}
int Bottom(const QRect& r)
{
    return r.y() + r.height();
}

// A shown form and one component with the tour's look.
class BalloonFixture : public ::testing::Test
{
protected:
    // Top-level form at (200, 200), 600 by 400; the balloons anchor at its local point (100, 100),
    // well inside it.
    QWidget Form;
    TQuickHelpBalloonHint Hint;
    // Counts OnClose calls, so a test can tell how many balloons actually ended and not just how
    // often cancelling was asked for.
    int Closes = 0;

    void SetUp() override
    {
        // A fixed maximum width keeps the measured layout the same from run to run; TearDown puts
        // the global back to 0.
        BalloonMaxWidth = 300;
        Form.setGeometry(200, 200, 600, 400);
        Form.show();
        Hint.OnClose = [this](QObject*) { ++Closes; };
    }
    void TearDown() override { BalloonMaxWidth = 0; }

    TQuickHelpBalloonWindowEx* Window() { return Hint.BalloonWindow(); }
    // Sets the hint up the way the intro tour does: two links, a close button and no animation,
    // opening right and down from form point (100, 100). VisibleTime -1 keeps the balloon up until
    // it is closed, while a positive value starts the hint's VisibleTimer, as
    // TimesOutOrStaysUntilClosed checks.
    void ShowTourBalloon(int VisibleTime = -1)
    {
        Hint.SetLinks({"<< Prev", "Next >>"});
        Hint.SetOptions({boShowCloseBtn, boCustomAnimation});
        Hint.SetCustomAnimationStyle(atNone);
        Hint.SetDefaultBalloonPosition(bpRightDown);
        Hint.ActivateHintPos(&Form, QPoint(100, 100), "Header", "A message for the balloon", VisibleTime,
                             ikInformation, -1);
    }
};

}  // namespace

// Only the first "~" splits: what comes before it is the message and the rest, further tildes
// included, is the header. HasHeader is true whenever a "~" is present, even with an empty side. A
// single leading "!" is dropped, and ";" is plain text.
TEST(QuickHelpBalloonText, SplitsAtTheTildeOnly)
{
    struct Case
    {
        QString Hint, Message, Header;
        bool HasHeader;
    };
    const Case cases[] = {
        {"Press here to delete the active project. The action cannot be undone.~Delete project",
         "Press here to delete the active project. The action cannot be undone.", "Delete project", true},
        {"!Overdue~Flag", "Overdue", "Flag", true},
        {"!Only a message", "Only a message", "", false},
        // ";" is ordinary text: descriptions and attribute lists hold it.
        {"Design; review; ship", "Design; review; ship", "", false},
        {"a;b~c", "a;b", "c", true},
        {"~Header only", "", "Header only", true},
        {"Message only~", "Message only", "", true},
        {"a~b~c", "a", "b~c", true},
        {"!!twice", "!twice", "", false},
        {"", "", "", false},
    };
    for (const Case& c : cases)
    {
        // Each case is checked on all three fields, with the input hint in the failure message so
        // a failing row can be found.
        const THintText t = SplitHintText(c.Hint);
        EXPECT_EQ(t.Message, c.Message) << c.Hint.toStdString();
        EXPECT_EQ(t.Header, c.Header) << c.Hint.toStdString();
        EXPECT_EQ(t.HasHeader, c.HasHeader) << c.Hint.toStdString();
    }
}

// A hint with no "!" shows only while the help switch is on; a "!" hint shows either way; an empty
// hint never shows.
TEST(QuickHelpBalloonText, HelpSwitchGatesHintsWithoutExclamationMark)
{
    struct Case
    {
        QString Hint;
        bool Switch, Shown;
    };
    const Case cases[] = {
        {"Cell text", false, false}, {"Cell text", true, true}, {"!Flag", false, true},
        {"!Flag", true, true},       {"", true, false},         {"", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HintAllowed(c.Hint, c.Switch), c.Shown) << c.Hint.toStdString() << " " << c.Switch;
}

TEST(QuickHelpBalloonText, ApplicationHintsFollowTheSwitchAndShowTheirText)
{
    // The component set up for application hints supplies the default header and icon; the
    // balloons themselves are shown by the TGlobalCtrl singleton.
    TQuickHelpBalloonHint main;
    main.SetDefaultHeader("Zentavo");
    main.SetDefaultIcon(ikInformation);
    main.SetUseBalloonAsApplicationHint(true);
    TGlobalCtrl* ctrl = TGlobalCtrl::Instance();
    QWidget w;
    w.setGeometry(100, 100, 200, 100);
    w.show();

    // Switch off: the plain hint is dropped, but the "!" hint still shows, split at its "~".
    SetBalloonHelpSwitch(false);
    ShowApplicationHint(QPoint(150, 150), "Cell text", &w);
    EXPECT_FALSE(ctrl->HintShowing());
    ShowApplicationHint(QPoint(150, 150), "!Overdue invoice~Flag", &w);
    ASSERT_TRUE(ctrl->HintShowing());
    EXPECT_EQ(ctrl->HintWindow()->MessageText(), "Overdue invoice");
    EXPECT_EQ(ctrl->HintWindow()->HeaderText(), "Flag");

    SetBalloonHelpSwitch(true);
    // "Cell text" has 9 characters, so the hide timer below runs for 9 × 100 = 900 ms.
    ShowApplicationHint(QPoint(150, 150), "Cell text", &w);
    ASSERT_TRUE(ctrl->HintShowing());
    EXPECT_EQ(ctrl->HintWindow()->MessageText(), "Cell text");
    // Without "~" the default header keeps its room.
    EXPECT_EQ(ctrl->HintWindow()->HeaderText(), "Zentavo");
    // The balloon hides after 100 ms per character.
    EXPECT_EQ(ctrl->HintHideTimer()->interval(), 900);
    EXPECT_TRUE(ctrl->HintHideTimer()->isActive());
    // An empty hint takes a showing balloon down rather than opening an empty one.
    ShowApplicationHint(QPoint(150, 150), QString(), &w);
    EXPECT_FALSE(ctrl->HintShowing());

    // A control's own hint arrives as a tooltip event.
    w.setToolTip("Starts the timer~Play");
    // The widget's tooltip goes through the same split, so "Play" after the "~" becomes the
    // header.
    QHelpEvent tip(QEvent::ToolTip, QPoint(10, 10), w.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&w, &tip);
    ASSERT_TRUE(ctrl->HintShowing());
    EXPECT_EQ(ctrl->HintWindow()->HeaderText(), "Play");
    // Pressing a key or a mouse button anywhere hides it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(w.mapToGlobal(QPoint(5, 5))), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The press is sent to the hint's own widget, not to the balloon, and still hides it.
    QApplication::sendEvent(&w, &press);
    EXPECT_FALSE(ctrl->HintShowing());

    // Puts the global switch and application-hint mode back for the tests that follow.
    SetBalloonHelpSwitch(false);
    main.SetUseBalloonAsApplicationHint(false);
}

// ApplicationHintHidePause is set as a side effect of measuring. The 50 characters give 5000 ms.
// "Message~Title" gives 1300 ms, which is 13 characters, so the whole string is counted, tilde and
// header included, and not only the message.
TEST(QuickHelpBalloonText, MeasuringSetsTheHidePauseByCharacters)
{
    TQuickHelpBalloonHint hint;
    TQuickHelpBalloonWindowEx window(&hint);
    THintData data;
    window.CalcHintRectW(300, QString(50, QLatin1Char('x')), data);
    EXPECT_EQ(ApplicationHintHidePause, 5000);
    window.CalcHintRectW(300, "Message~Title", data);
    EXPECT_EQ(ApplicationHintHidePause, 1300);
}

TEST(QuickHelpBalloonLayout, StemsOffsetsLinksAndCloseButton)
{
    TQuickHelpBalloonHint hint;
    TQuickHelpBalloonWindowEx window(&hint);
    THintData data;
    // No icon, so the texts start at the left margin with no icon width before them.
    data.RIconKind = ikNone;

    // Stem: 12 without a header, 19 with a header and one line, 21 with several lines.
    window.CalcHintRectW(300, "One line", data);
    EXPECT_EQ(window.TipHeight(), 12);
    // Without a header the header rectangle is empty and the message starts at (12, 12).
    EXPECT_EQ(window.HeaderRect().size(), QSize(0, 0));
    EXPECT_EQ(window.MsgRect().topLeft(), QPoint(12, 12));
    data.RUTF8Header = "Header";
    const QRect one = window.CalcHintRectW(300, "One line", data);
    EXPECT_EQ(window.TipHeight(), 19);
    EXPECT_EQ(window.TipWidth(), 19);
    // "\r\n" gives a second line, so the result is taller and the stem grows from 19 to 21.
    EXPECT_GT(window.CalcHintRectW(300, "Two\r\nlines", data).height(), one.height());
    EXPECT_EQ(window.TipHeight(), 21);
    // A trailing line break is no second line.
    window.CalcHintRectW(300, "One line\r\n", data);
    EXPECT_EQ(window.TipHeight(), 19);

    // Offsets: header at (12, 9), message 3 below it, box 13 and 10 beyond the text.
    const QRect r = window.CalcHintRectW(300, "The message", data);
    EXPECT_EQ(window.HeaderRect().topLeft(), QPoint(12, 9));
    EXPECT_EQ(window.MsgRect().topLeft(), QPoint(12, Bottom(window.HeaderRect()) + 3));
    // With the stem below, the box starts at the origin; it is 13 pixels wider than the widest
    // text and 10 pixels taller than the message.
    EXPECT_EQ(window.RoundRect(), QRect(0, 0, std::max(Right(window.HeaderRect()), Right(window.MsgRect())) + 13,
                                        Bottom(window.MsgRect()) + 10));
    // The 19 by 19 stem starts 16 pixels from the box's left edge and overlaps the box's last row
    // by one pixel.
    EXPECT_EQ(window.StemRect(), QRect(16, Bottom(window.RoundRect()) - 1, 19, 19));
    // The full size adds 18 to the box height: the 19-pixel stem minus the one overlapping row.
    EXPECT_EQ(r.size(), QSize(window.RoundRect().width(), window.RoundRect().height() + 18));
    // Word wrap at the maximum width.
    window.CalcHintRectW(120, "A message long enough to be wrapped onto a few lines of text", data);
    EXPECT_LE(window.MsgRect().width(), 120);
    // More than two lines of the message font, so the text did wrap and did not just shrink.
    EXPECT_GT(window.MsgRect().height(), 2 * QFontMetrics(BalloonMessageFont().Font).height());

    // An icon moves the texts right by its width + 5.
    data.RIconKind = ikInformation;
    window.CalcHintRectW(300, "The message", data);
    // The default icon is 16 pixels wide, so both texts move from x = 12 to 12 + 16 + 5 = 33.
    EXPECT_EQ(window.IconPos(), QPoint(12, 12));
    EXPECT_EQ(window.HeaderRect().x(), 12 + 16 + 5);
    EXPECT_EQ(window.MsgRect().x(), 12 + 16 + 5);

    // Links: two shown with one " | ", the empty caption takes no place; close button.
    hint.SetLinks({"<< Prev", "Next >>", ""});
    data.RIconKind = ikNone;
    window.CalcHintRectW(300, "The message", data);
    // The message width without the close button, kept for the comparison at the end.
    const int msgWidth = window.MsgRect().width();
    data.RShowCloseBtn = true;
    // InitFromData copies RShowCloseBtn into the window, and the next measurement leaves room for
    // the button.
    window.InitFromData(data);
    QRect placed = window.CalcHintRectW(300, "The message", data);
    window.SetCurrentPosition(bpRightUp);
    // RightUp at (800, 800) in a 1600-pixel area fits without a flip, so the box stays above the
    // anchor at the origin; the link and separator rectangles are read after this placement.
    window.FitPosition(placed, QPoint(800, 800), QRect(0, 0, 1600, 1600));
    ASSERT_EQ(window.LinkRects().size(), 3u);
    const QRect prev = window.LinkRects()[0], next = window.LinkRects()[1];
    EXPECT_TRUE(prev.isValid());
    EXPECT_TRUE(next.isValid());
    // The third caption is empty: its rectangle is invalid and no separator is drawn for it, which
    // leaves one separator between the two shown links.
    EXPECT_FALSE(window.LinkRects()[2].isValid());
    ASSERT_EQ(window.SeparatorRects().size(), 1u);
    EXPECT_EQ(Right(window.SeparatorRects()[0]), next.x());
    EXPECT_EQ(prev.x(), window.MsgRect().x());
    EXPECT_EQ(prev.y(), Bottom(window.MsgRect()) + 3);
    // The links keep the box's 13-pixel right margin.
    EXPECT_LE(Right(next), Right(window.RoundRect()) - 13);
    const QRect close = window.CloseBtnRect();
    // The close button sits 6 pixels below the box's top and 6 pixels inside its right edge.
    EXPECT_EQ(close.y(), 6);
    EXPECT_EQ(Right(close), Right(window.RoundRect()) - 6);
    EXPECT_EQ(window.MsgRect().width(), msgWidth + close.width()) << "the texts widen by the button";
}

// Links stand 10 pixels apart with the " | " ending where the next one starts; a separator wider
// than that widens the gap to its own width, so that it never lies over the link before it.
TEST(QuickHelpBalloonLayout, LinksStandTenPixelsApartUnlessTheSeparatorIsWider)
{
    // The message font is global, so it is saved here and restored after the loop.
    const QFont saved = BalloonMessageFont().Font;
    struct Case
    {
        int PixelSize;
        bool Literal;
    };
    // Literal is true where " | " is at most 10 pixels wide in that font size. Then the gap
    // between the links is exactly 10; otherwise it is the separator's width.
    for (const Case c : {Case{9, true}, Case{11, true}, Case{16, false}, Case{60, false}})
    {
        QFont f(QStringLiteral("Liberation Sans"));
        f.setPixelSize(c.PixelSize);
        BalloonMessageFont().Font = f;
        const QFontMetrics fm(f);
        // Checks the font's width first, so a machine without the font, or with other metrics,
        // fails here and not in the wrong branch of the gap check.
        ASSERT_EQ(fm.horizontalAdvance(" | ") <= 10, c.Literal) << "case font " << c.PixelSize;

        TQuickHelpBalloonHint hint;
        hint.SetLinks({"<< Prev", "Next >>"});
        TQuickHelpBalloonWindowEx window(&hint);
        THintData data;
        data.RIconKind = ikNone;
        window.InitFromData(data);
        QRect placed = window.CalcHintRectW(600, "The message", data);
        window.SetCurrentPosition(bpRightUp);
        window.FitPosition(placed, QPoint(800, 800), QRect(0, 0, 1600, 1600));
        ASSERT_EQ(window.LinkRects().size(), 2u);
        ASSERT_EQ(window.SeparatorRects().size(), 1u);
        const QRect prev = window.LinkRects()[0], next = window.LinkRects()[1], bar = window.SeparatorRects()[0];
        EXPECT_EQ(Right(bar), next.x()) << c.PixelSize;
        // Gap = max(10, width of " | "); for example a 14-pixel separator gives a 14-pixel gap.
        EXPECT_EQ(next.x() - Right(prev), c.Literal ? 10 : fm.horizontalAdvance(" | ")) << c.PixelSize;
        EXPECT_GE(bar.x(), Right(prev)) << c.PixelSize << ": the separator stays clear of the link before it";
    }
    BalloonMessageFont().Font = saved;
}

TEST(QuickHelpBalloonLayout, PositionOffsetsAndDownLayout)
{
    TQuickHelpBalloonHint hint;
    TQuickHelpBalloonWindowEx window(&hint);
    THintData data;
    data.RIconKind = ikNone;
    data.RUTF8Header = "Header";
    // A switch height of 25 is added to the upward offsets, so an upward balloon clears that much
    // above the anchor.
    data.RSwitchHeight = 25;
    // The size is measured with a header, the same size that the offset cases below are computed
    // from.
    const QSize s = window.CalcHintRectW(300, "Message", data).size();
    window.InitFromData(data);
    struct Case
    {
        TJvBalloonPosition Position;
        QPoint Offset;
    };
    // Left positions shift by 16 - width so that the stem point, 16 pixels inside the right edge,
    // lands on the anchor; for a width of 150 that is -134. Right positions shift by -16. Up
    // positions also rise by the height plus the switch height, and bpAuto before fitting gives
    // the same offset as bpLeftDown.
    const Case cases[] = {
        {bpAuto, QPoint(16 - s.width(), 0)},
        {bpLeftDown, QPoint(16 - s.width(), 0)},
        {bpRightDown, QPoint(-16, 0)},
        {bpLeftUp, QPoint(16 - s.width(), -s.height() - 25)},
        {bpRightUp, QPoint(-16, -s.height() - 25)},
    };
    for (const Case& c : cases)
    {
        window.SetCurrentPosition(c.Position);
        EXPECT_EQ(window.PositionOffset(s), c.Offset) << c.Position;
    }
    // Down: the stem on top and the box below it; left: the stem at the box's right side.
    QRect r = window.PlacedRect(QPoint(800, 400), s);
    window.SetCurrentPosition(bpLeftDown);
    window.FitPosition(r, QPoint(800, 400), QRect(0, 0, 1600, 1600));
    EXPECT_EQ(window.CurrentPosition(), bpLeftDown);
    // Downward, the stem is on top at y = 0 and the box starts one pixel above the stem's end, so
    // every text offset grows by TipHeight - 1.
    EXPECT_EQ(window.StemRect().y(), 0);
    EXPECT_EQ(window.RoundRect().y(), window.TipHeight() - 1);
    EXPECT_EQ(window.HeaderRect().y(), 9 + window.TipHeight() - 1);
    // Leftward, the stem's right edge is 16 pixels inside the box's right edge, matching the 16 in
    // the offsets above.
    EXPECT_EQ(Right(window.StemRect()), Right(window.RoundRect()) - 16);
    EXPECT_EQ(r.topLeft() + QPoint(Right(window.StemRect()), 0), QPoint(800, 400)) << "the stem touches the anchor";
}

TEST(QuickHelpBalloonLayout, AutoPositionPerQuadrantAndFlipsOnWorkAreas)
{
    TQuickHelpBalloonHint hint;
    TQuickHelpBalloonWindowEx window(&hint);
    THintData data;
    data.RIconKind = ikNone;
    const QSize s = window.CalcHintRectW(300, "Message", data).size();
    window.InitFromData(data);
    // Starts from a given position, places the balloon at the anchor and lets FitPosition adjust
    // it. It then checks that the rectangle equals a fresh placement for the chosen position and
    // returns that position.
    auto fit = [&](TJvBalloonPosition Start, QPoint Anchor, QRect WorkArea) {
        window.SetCurrentPosition(Start);
        QRect r = window.PlacedRect(Anchor, s);
        window.FitPosition(r, Anchor, WorkArea);
        EXPECT_EQ(r, window.PlacedRect(Anchor, s)) << "re-anchored";
        return window.CurrentPosition();
    };
    const QRect screen(0, 0, 1920, 1080);
    // The balloon opens towards the work area's centre.
    EXPECT_EQ(fit(bpAuto, QPoint(400, 300), screen), bpRightDown);
    EXPECT_EQ(fit(bpAuto, QPoint(1500, 300), screen), bpLeftDown);
    EXPECT_EQ(fit(bpAuto, QPoint(400, 800), screen), bpRightUp);
    EXPECT_EQ(fit(bpAuto, QPoint(1500, 800), screen), bpLeftUp);
    EXPECT_EQ(fit(bpAuto, QPoint(960, 540), screen), bpLeftUp) << "the centre counts as below and right";
    // Near the bottom-right corner: up and to the left.
    EXPECT_EQ(fit(bpRightDown, QPoint(1900, 1070), screen), bpLeftUp);
    EXPECT_EQ(fit(bpLeftUp, QPoint(5, 5), screen), bpRightDown);

    // A second monitor at (1920, 30): edges against edges.
    const QRect second(1920, 30, 1920, 1050);
    EXPECT_EQ(fit(bpRightDown, QPoint(2500, 100), second), bpRightDown) << "fits: no flip";
    EXPECT_EQ(fit(bpLeftUp, QPoint(3000, 900), second), bpLeftUp);
    EXPECT_EQ(fit(bpLeftDown, QPoint(1930, 100), second), bpRightDown);
    EXPECT_EQ(fit(bpRightUp, QPoint(2500, 40), second), bpRightDown) << "the top panel";
    EXPECT_EQ(fit(bpRightDown, QPoint(3830, 1070), second), bpLeftUp);
}

// Cancelling a hint that is not up fires no OnClose. A double cancel fires only one. The window
// may stay visible for a while after cancelling, so the test pumps until it hides.
TEST_F(BalloonFixture, CancellingAnInactiveBalloonFiresNoClose)
{
    Hint.CancelHint();
    EXPECT_EQ(Closes, 0);
    ShowTourBalloon();
    EXPECT_TRUE(Hint.Active());
    EXPECT_EQ(CurrentBalloon(), &Hint);
    Hint.CancelHint();
    Hint.CancelHint();
    EXPECT_EQ(Closes, 1);
    EXPECT_EQ(CurrentBalloon(), nullptr);
    Pump(120000, [&] { return !Window()->isVisible(); });
    EXPECT_FALSE(Window()->isVisible());
}

TEST_F(BalloonFixture, TimesOutOrStaysUntilClosed)
{
    int timeouts = 0;
    Hint.OnHintTimeOut = [&](QObject*) { ++timeouts; };
    // With -1 no timer runs, and the balloon is still up after 150 ms of events.
    ShowTourBalloon(-1);
    EXPECT_FALSE(Hint.VisibleTimer()->isActive());
    Pump(150);
    EXPECT_TRUE(Hint.Active());
    EXPECT_TRUE(Window()->isVisible());

    // With 50 ms the timer fires once: OnHintTimeOut and OnClose are each called one more time.
    ShowTourBalloon(50);
    EXPECT_EQ(Closes, 1) << "a new activation cancels the balloon that is up";
    EXPECT_TRUE(Hint.VisibleTimer()->isActive());
    Pump(120000, [&] { return !Hint.Active(); });
    EXPECT_FALSE(Hint.Active());
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(Closes, 2);
}

TEST_F(BalloonFixture, CloseButtonAsksAndLinksReportTheirIndex)
{
    bool allow = false;
    int asked = 0, clicks = 0;
    std::vector<int> links;
    // OnCloseBtnClick decides through CanClose; here it refuses until allow is set.
    Hint.OnCloseBtnClick = [&](QObject*, bool& CanClose) {
        ++asked;
        CanClose = allow;
    };
    Hint.OnBalloonClick = [&](QObject*) { ++clicks; };
    bool keep = true;
    // The link handler keeps the balloon by clearing CloseHint while keep is true; left alone, the
    // link click closes the balloon.
    Hint.OnHintBtnClick = [&](QObject* Sender, int Index, bool& CloseHint) {
        EXPECT_EQ(Sender, &Hint);
        links.push_back(Index);
        if (keep)
            CloseHint = false;
    };
    ShowTourBalloon();
    TQuickHelpBalloonWindowEx* w = Window();
    ASSERT_TRUE(w->CloseBtnRect().isValid());
    Click(w, w->CloseBtnRect().center());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Hint.Active()) << "CanClose false keeps it";

    // A link release is no balloon click; CloseHint cleared keeps the balloon.
    Click(w, w->LinkRects()[1].center());
    EXPECT_EQ(links, std::vector<int>{1});
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(Hint.Active());
    keep = false;
    Click(w, w->LinkRects()[0].center());
    EXPECT_EQ(links, (std::vector<int>{1, 0}));
    EXPECT_FALSE(Hint.Active());
    EXPECT_EQ(Closes, 1);

    // A press on a link released elsewhere does nothing.
    ShowTourBalloon();
    // The press lands on a link and the release on the message, so neither a link nor a balloon
    // click is reported.
    Click(w, w->LinkRects()[1].center(), false);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(w->MsgRect().center()),
                        QPointF(w->mapToGlobal(w->MsgRect().center())), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    EXPECT_EQ(links.size(), 2u);
    EXPECT_EQ(clicks, 0);
    // The body is a click; the close button, when allowed, closes.
    Click(w, w->MsgRect().center());
    EXPECT_EQ(clicks, 1);
    allow = true;
    Click(w, w->CloseBtnRect().center());
    EXPECT_FALSE(Hint.Active());
    EXPECT_EQ(Closes, 2);
}

// A handler that opens a window may run the deferred deletes that free the balloon it came from.
TEST_F(BalloonFixture, AHandlerThatEndsTheBalloonIsNotFollowedByIt)
{
    for (const bool link : {true, false})
    {
        // The component is on the heap so the handlers can delete it from inside its own click.
        // The QPointer then shows it is gone, and the test shows the click returns without using
        // it afterwards.
        auto* hint = new TQuickHelpBalloonHint;
        QPointer<TQuickHelpBalloonHint> alive(hint);
        hint->OnHintBtnClick = [hint](QObject*, int, bool&) { delete hint; };
        hint->OnCloseBtnClick = [hint](QObject*, bool&) { delete hint; };
        hint->SetLinks({"<< Prev", "Next >>"});
        hint->SetOptions({boShowCloseBtn});
        hint->SetDefaultBalloonPosition(bpRightDown);
        hint->ActivateHintPos(&Form, QPoint(100, 100), "Header", "A message", -1, ikInformation, -1);
        TQuickHelpBalloonWindowEx* w = hint->BalloonWindow();
        // Index 1 is the second link; the other pass clicks the close button, whose handler also
        // deletes.
        Click(w, link ? w->LinkRects()[1].center() : w->CloseBtnRect().center());
        EXPECT_TRUE(alive.isNull()) << (link ? "link" : "close button");
    }
}

TEST_F(BalloonFixture, FollowsItsFormAndEndsWithIt)
{
    ShowTourBalloon();
    ASSERT_TRUE(Window()->isVisible());
    // The window is a child of the form, and the stem points at the form's local point (100, 100)
    // mapped to the screen.
    EXPECT_EQ(Window()->parentWidget(), &Form) << "above its form, not above other programs";
    const QPoint stem = Window()->StemPointPosition();
    EXPECT_EQ(stem, Form.mapToGlobal(QPoint(100, 100)));

    // Moving the form 40 right and 30 down moves the stem point by the same amount once events
    // have run.
    Form.move(Form.pos() + QPoint(40, 30));
    Pump(50);
    EXPECT_EQ(Window()->StemPointPosition(), stem + QPoint(40, 30));

    // Resizing that keeps the anchor inside changes nothing; resizing it away cancels.
    Form.resize(300, 300);
    Pump(20);
    EXPECT_TRUE(Hint.Active());
    // At a width of 80 the anchor's x of 100 lies outside the form, so the balloon is cancelled
    // and OnClose fires.
    Form.resize(80, 300);
    Pump(20);
    EXPECT_FALSE(Hint.Active());
    EXPECT_EQ(Closes, 1);

    Form.resize(600, 400);
    ShowTourBalloon();
    // Closing the form ends its balloon at once, before any event loop runs.
    Form.close();
    EXPECT_FALSE(Hint.Active());
    EXPECT_EQ(Closes, 2);
}

TEST_F(BalloonFixture, ControlAnchorsAndScreenRectangles)
{
    QWidget* button = new QWidget(&Form);
    button->setGeometry(50, 60, 100, 30);
    button->show();
    Hint.SetDefaultBalloonPosition(bpRightUp);
    Hint.SetOptions({});
    // For a control the anchor is its bottom centre in form coordinates: the button at (50, 60),
    // 100 by 30, gives (100, 90). The switch height is the control's height, 30.
    Hint.ActivateHint(button, "Message", ikWarning, 0, "Header");
    EXPECT_EQ(Hint.Data().RAnchorPosition, QPoint(100, 90));
    EXPECT_EQ(Hint.Data().RSwitchHeight, 30);
    // Upward: the stem stops the control's height above the anchor.
    EXPECT_EQ(Window()->StemPointPosition(), Form.mapToGlobal(QPoint(100, 60)));
    // No control: nothing is shown.
    Hint.ActivateHint(nullptr, "Nothing");
    EXPECT_FALSE(Hint.Active());

    // A screen rectangle anchors at its centre, (500 + 20, 500 + 10) = (520, 520). With no anchor
    // window, the balloon is a parentless stay-on-top window.
    Hint.ActivateHintRect(QRect(500, 500, 40, 20), "Header", "Message");
    EXPECT_EQ(Hint.Data().RAnchorPosition, QPoint(520, 520));
    EXPECT_EQ(Hint.Data().RAnchorWindow, nullptr);
    EXPECT_TRUE(Window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(Window()->parentWidget(), nullptr);
    Hint.CancelHint();
}

TEST(QuickHelpBalloonCtrl, ImagesSizesAndTheSwitchFollowComponents)
{
    TGlobalCtrl* ctrl = TGlobalCtrl::Instance();
    // TGlobalCtrl is a singleton, so components left by other tests may already exist; the checks
    // that need this to be the first component run only when the count starts at 0.
    const int before = ctrl->ComponentCount();
    TImageList large(32, 32);
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    large.Add(img);
    {
        auto first = std::make_unique<TQuickHelpBalloonHint>();
        if (before == 0)
        {
            EXPECT_EQ(ctrl->MainCtrl(), first.get());
            first->SetImages(&large);
            // An image list of 32-pixel images gives 32 by 32 for a valid index and falls back to
            // 16 by 16 for an index out of range; ikNone gives an empty size.
            EXPECT_EQ(ctrl->HintImageSize(ikCustom, 0), QSize(32, 32));
            EXPECT_EQ(ctrl->HintImageSize(ikCustom, 1), QSize(16, 16)) << "index out of range";
        }
        EXPECT_EQ(ctrl->HintImageSize(ikNone, 0), QSize(0, 0));
        EXPECT_EQ(ctrl->HintImageSize(ikWarning, -1), QSize(16, 16));
        EXPECT_EQ(ctrl->DefaultImages()->Count(), 5);
        first->SetUseBalloonAsApplicationHint(true);
        EXPECT_TRUE(ctrl->UseBalloonAsApplicationHint());
    }
    // The last component gone switches application balloons off.
    if (before == 0)
    {
        EXPECT_FALSE(ctrl->UseBalloonAsApplicationHint());
    }
    // Destroying the component takes the count back to where it started.
    EXPECT_EQ(ctrl->ComponentCount(), before);
}
