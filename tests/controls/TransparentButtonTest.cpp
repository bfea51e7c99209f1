/*
 * Tests TVqTransparentButton: the colour animation thread, glyph colour per button state, the
 * hot-track font, glyph and caption layout for the nine text alignments, frame painting, and click
 * toggling inside a group. GlyphButton builds an opaque 60×60 frameless button on black with a
 * 30-pixel glyph, so the pixel at the glyph's centre shows the glyph colour that was painted.
 * Deleted animation objects only go away once deferred deletes are delivered, so tests flush them
 * before checking their QPointer.
 */
#include "controls/VelqorTransparentButton.h"
#include "platform/core/MathUtil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>

#include <functional>
#include <memory>

using namespace TransparentButton;

namespace {

const QString kSquare = QString(QChar(0xF0C8));  // FontAwesome's filled square

// Repacks the grabbed pixel's channels with RGB so it compares directly with TColor values.
TColor Pixel(const QImage& img, QPoint p)
{
    const QRgb c = img.pixel(p);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

std::unique_ptr<TVqTransparentButton> GlyphButton()
{
    auto b = std::make_unique<TVqTransparentButton>();
    QFont glyph(QStringLiteral("FontAwesome"));
    glyph.setPixelSize(30);
    b->SetGlyphFont(glyph);
    b->SetGlyphFontChar(kSquare);
    b->SetGlyphFontColor(RGB(0x20, 0x80, 0xF0));
    b->SetTransparent(false);
    b->SetFrameStyle(fsNone);
    b->SetColor(clBlack);
    b->resize(60, 60);
    return b;
}

// Deferred deletions run only when their events are delivered; without this a QPointer to a
// finished animation would still be set.
void DeliverDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(VqTransparentButton, AnimationColoursFollowTheCosineCurve)
{
    // Expected values worked out by hand: k = Round((0.5 - 0.5 cos(2 pi e / 250)) * 250) is
    // 0, 123, 250 and 127; each channel mixes To and white by rounded multiply-divides.
    struct Case
    {
        TColor glyph;
        int e;
        TColor expected;
    } cases[] = {
        {0xFFB66C, 0, 0xFFB66C}, {0xFFB66C, 62, 0xFFD9B4}, {0xFFB66C, 125, 0xFFFFFF}, {0xFFB66C, 187, 0xFFDCB7},
        {clRed, 0, clRed},       {clRed, 62, 0x7D7DFF},    {clRed, 125, clWhite},     {clRed, 187, 0x8282FF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TVqTransparentButtonColorAniThread::StepColor(clWhite, c.glyph, c.e), c.expected)
            << std::hex << c.glyph << " e=" << std::dec << c.e;
}

TEST(VqTransparentButton, AnimateStartsOneAnimationAndStopsCleanly)
{
    auto b = GlyphButton();
    b->StopAnimate();  // nothing running: nothing happens
    EXPECT_FALSE(b->Animating());
    EXPECT_EQ(b->AniColor(), clNone);

    b->Animate();
    QPointer<TVqTransparentButtonColorAniThread> first = b->AniThread();
    ASSERT_TRUE(first);
    b->Animate();
    // A second Animate while one runs reuses the same thread, which fades between white and the
    // glyph colour.
    EXPECT_EQ(b->AniThread(), first.data());
    EXPECT_EQ(first->FromColor, clWhite);
    EXPECT_EQ(first->ToColor, RGB(0x20, 0x80, 0xF0));

    // Steps drive the button's colour: the glyph colour first, white half way.
    first->Step();
    EXPECT_EQ(b->AniColor(), RGB(0x20, 0x80, 0xF0));
    EXPECT_EQ(b->CurrentGlyphColor(), RGB(0x20, 0x80, 0xF0));
    // The first step shows e = 0, the glyph colour; 124 more steps and one more make the 126th
    // step, e = 125, which is pure white.
    for (int i = 1; i < 125; ++i)
        first->Step();
    first->Step();
    EXPECT_EQ(b->AniColor(), clWhite);
    EXPECT_EQ(Pixel(b->grab().toImage(), b->GlyphRect().center()), clWhite);

    // Stopping clears the animation colour, schedules the thread for deletion, and the glyph
    // paints in its own colour again.
    b->StopAnimate();
    EXPECT_FALSE(b->Animating());
    EXPECT_EQ(b->AniColor(), clNone);
    DeliverDeletes();
    EXPECT_FALSE(first);
    EXPECT_EQ(Pixel(b->grab().toImage(), b->GlyphRect().center()), RGB(0x20, 0x80, 0xF0));
}

TEST(VqTransparentButton, DestroyedWhileAnimatingEndsTheAnimation)
{
    auto b = GlyphButton();
    b->Animate();
    QPointer<TVqTransparentButtonColorAniThread> thread = b->AniThread();
    b.reset();
    DeliverDeletes();
    EXPECT_FALSE(thread);

    // A step after its button went away ends the animation instead of touching it.
    auto other = GlyphButton();
    // With Button cleared, a step terminates the thread, which then goes away on its own; the
    // other button's colour is never set.
    auto* orphan = new TVqTransparentButtonColorAniThread(other.get(), clWhite, clRed);
    QPointer<TVqTransparentButtonColorAniThread> watch(orphan);
    orphan->Button = nullptr;
    orphan->Step();
    EXPECT_TRUE(orphan->Terminated());
    DeliverDeletes();
    EXPECT_FALSE(watch);
    EXPECT_EQ(other->AniColor(), clNone);
}

TEST(VqTransparentButton, GlyphColourPerState)
{
    const TColor glyph = RGB(0x20, 0x80, 0xF0), hot = RGB(0xFF, 0xD8, 0xB0), down = 0x0000FFFF;
    struct Case
    {
        const char* name;
        bool hotTrack, over, isDown, enabled, animating;
        TColor downColor;
        TColor expected;
    } cases[] = {
        {"normal", true, false, false, true, false, down, glyph},
        {"over without hot track", false, true, false, true, false, down, glyph},
        {"hot", true, true, false, true, false, down, hot},
        {"down", true, false, true, true, false, down, down},
        {"down, no down colour", true, false, true, true, false, clNone, hot},
        {"hot and down", true, true, true, true, false, down, hot},
        {"animating", true, true, true, true, true, down, clWhite},
        {"disabled while animating", true, false, false, false, true, down, clNone},
    };
    for (const Case& c : cases)
    {
        auto b = GlyphButton();
        b->SetHotTrack(c.hotTrack);
        b->SetHotTrackFontOptions({});  // the hot-track font keeps its own colour
        b->SetHotTrackFontColor(hot);
        b->SetGlyphDownColor(c.downColor);
        b->SetMouseOver(c.over);
        b->SetDown(c.isDown);
        b->setEnabled(c.enabled);
        if (c.animating)
            b->SetAniColor(clWhite);
        EXPECT_EQ(b->CurrentGlyphColor(), c.expected) << c.name;
        // What is painted: the glyph's solid centre (moved by the press offset when down).
        const QImage img = b->grab().toImage();
        QPoint centre = b->GlyphRect().center();
        // A down button draws its glyph shifted by one pixel, so the sampled centre is moved to
        // match.
        if (c.isDown)
            centre += QPoint(1, 1);
        const TColor painted = Pixel(img, centre);
        if (c.expected == clNone)
            EXPECT_EQ(painted, ColorToRGB(clBtnShadow)) << c.name;
        else
            EXPECT_EQ(painted, c.expected) << c.name;
    }
}

TEST(VqTransparentButton, HotTrackFontFollowsTheFontUnlessColourIsPreserved)
{
    TVqTransparentButton b;
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSize(15);
    f.setBold(true);
    b.setFont(f);
    b.SetFontColor(clWhite);
    b.SetHotTrackFontColor(clYellow);
    // The hot-track font takes size and weight from the widget font. Its colour is
    // HotTrackFontColor unless hoFollowFont with hoPreserveColor is set, in which case FontColor
    // is used.
    EXPECT_EQ(b.EffectiveHotTrackFont().pointSize(), 15);
    EXPECT_TRUE(b.EffectiveHotTrackFont().bold());
    EXPECT_EQ(b.EffectiveHotTrackFontColor(), clYellow);
    b.SetHotTrackFontOptions({hoFollowFont, hoPreserveColor});
    EXPECT_EQ(b.EffectiveHotTrackFontColor(), clWhite);
}

TEST(VqTransparentButton, CaptionPlacementForTheNineAlignments)
{
    auto b = GlyphButton();
    b->resize(200, 120);
    b->SetCaption(QStringLiteral("Settings"));
    b->SetSpacing(3);
    const QFontMetrics fm(b->font());
    const QRect m = fm.boundingRect(QRect(0, 0, 200, 120), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                                    QStringLiteral("Settings"));
    const int tw = m.width(), th = m.height(), W = 200, H = 120, s = 3;
    // The glyph width is its advance scaled by 11/10, and its height is the glyph font's line
    // height.
    const int gw = MulDiv(QFontMetrics(b->GlyphFont()).horizontalAdvance(kSquare), 11, 10);
    const int gh = QFontMetrics(b->GlyphFont()).height();
    struct Case
    {
        TJvTextAlign align;
        QPoint glyphTopLeft;
        // Top captions put the glyph at the bottom (H − gh − s) and bottom captions put it at the
        // top (s). Left and right captions centre the glyph vertically at x = s. With H = 120 and
        // s = 3, a bottom caption sits at 3 + gh + 3.
        std::function<QPoint(const QRect& r)> caption;  // R: the glyph rectangle moved right
    } cases[] = {
        {ttaTopLeft, {(W - gw) / 2, H - gh - s}, [&](const QRect& r) { return QPoint(s, r.top() - th - s); }},
        {ttaTop, {(W - gw) / 2, H - gh - s}, [&](const QRect& r) { return QPoint(W / 2 - tw / 2, r.top() - th - s); }},
        {ttaTopRight, {(W - gw) / 2, H - gh - s}, [&](const QRect& r) { return QPoint(W - tw - s, r.top() - th - s); }},
        {ttaRight, {s, (H - gh) / 2}, [&](const QRect&) { return QPoint(W - tw - s, H / 2 - th / 2); }},
        {ttaBottomRight, {(W - gw) / 2, s}, [&](const QRect& r) { return QPoint(W - tw - s, r.top() + gh + s); }},
        {ttaBottom, {(W - gw) / 2, s}, [&](const QRect& r) { return QPoint(W / 2 - tw / 2, r.top() + gh + s); }},
        {ttaBottomLeft, {(W - gw) / 2, s}, [&](const QRect& r) { return QPoint(s, r.top() + gh + s); }},
        // The caption starts gw + Spacing right of the glyph and sits a pixel above centre.
        {ttaLeft, {s, (H - gh) / 2}, [&](const QRect&) { return QPoint(s + gw + s, (H - th) / 2 - 1); }},
        {ttaCenter, {(W - gw) / 2, (H - gh) / 2}, [&](const QRect&) { return QPoint(W / 2 - tw / 2, H / 2 - th / 2); }},
    };
    for (const Case& c : cases)
    {
        b->SetTextAlign(c.align);
        // Each case starts from up, so the earlier case's down state does not shift the
        // rectangles.
        b->SetDown(false);
        const QRect glyph = b->GlyphRect();
        EXPECT_EQ(glyph.topLeft(), c.glyphTopLeft) << int(c.align);
        EXPECT_EQ(glyph.size(), QSize(gw, gh));
        const QRect r = glyph.translated(gw + s, 0);
        EXPECT_EQ(b->CaptionRect().topLeft(), c.caption(r)) << int(c.align);
        EXPECT_EQ(b->CaptionRect().size(), QSize(tw, th));
        // Down with ShowPressed moves the caption by PressOffset.
        b->SetPressOffset(2);
        // Down with ShowPressed shifts the caption by PressOffset on both axes; turning
        // ShowPressed off removes the shift, and it is restored for the next case.
        b->SetDown(true);
        EXPECT_EQ(b->CaptionRect().topLeft(), c.caption(r) + QPoint(2, 2)) << int(c.align);
        b->SetShowPressed(false);
        EXPECT_EQ(b->CaptionRect().topLeft(), c.caption(r)) << int(c.align);
        b->SetShowPressed(true);
    }
    // A glyph offset moves only the glyph.
    b->SetTextAlign(ttaCenter);
    b->SetGlyphTopOffset(4);
    EXPECT_EQ(b->GlyphRect().top(), (H - gh) / 2 + 4);
}

TEST(VqTransparentButton, FrameLookFollowsHotAndPressedStates)
{
    auto b = GlyphButton();
    // Without a glyph, the sampled point (30, 10) shows the frame fill alone.
    b->SetGlyphFontChar(QString());
    b->SetFrameStyle(fsExplorer);
    b->SetColor(RGB(0x80, 0x80, 0x80));
    b->SetHotTrack(true);
    const QPoint inside(30, 10);
    const QImage normal = b->grab().toImage();
    EXPECT_EQ(Pixel(normal, inside), RGB(0x80, 0x80, 0x80));
    b->SetMouseOver(true);
    const QImage hot = b->grab().toImage();
    // Hot darkens the fill by 8 and lights the top-left edge; pressed darkens it by 15 and swaps
    // which edge gets highlight and shadow.
    EXPECT_EQ(Pixel(hot, inside), ChangeLuminance(RGB(0x80, 0x80, 0x80), -8));
    EXPECT_EQ(Pixel(hot, QPoint(0, 0)), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(Pixel(hot, QPoint(59, 59)), ColorToRGB(clBtnShadow));
    b->SetPressed(true);
    const QImage pressed = b->grab().toImage();
    EXPECT_EQ(Pixel(pressed, inside), ChangeLuminance(RGB(0x80, 0x80, 0x80), -15));
    EXPECT_EQ(Pixel(pressed, QPoint(0, 0)), ColorToRGB(clBtnShadow));
    EXPECT_EQ(Pixel(pressed, QPoint(59, 59)), ColorToRGB(clBtnHighlight));
}

TEST(VqTransparentButton, ClickTogglesDownInAGroupThatAllowsAllUp)
{
    QWidget parent;
    auto* a = new TVqTransparentButton(&parent);
    auto* b = new TVqTransparentButton(&parent);
    for (auto* x : {a, b})
    {
        x->SetGroupIndex(1);
        x->SetAllowAllUp(true);
        x->resize(20, 20);
    }
    int clicks = 0;
    a->OnClick = [&](QWidget* sender) {
        EXPECT_EQ(sender, a);
        ++clicks;
    };
    // Sends a press and a release synchronously at a widget-local point, with global coordinates
    // from the button.
    auto click = [](TVqTransparentButton* x, QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, x->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(x, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, x->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(x, &release);
    };
    click(a, QPoint(5, 5));
    EXPECT_TRUE(a->Down());
    // Pressing b raises a because they share group 1; pressing the down button again raises it,
    // which AllowAllUp permits.
    click(b, QPoint(5, 5));
    EXPECT_TRUE(b->Down());
    EXPECT_FALSE(a->Down());
    click(b, QPoint(5, 5));
    EXPECT_FALSE(b->Down());
    // (50, 50) lies outside the 20×20 button, so the release neither clicks nor sets Down; only
    // the first click on a is counted.
    click(a, QPoint(50, 50));  // released outside: no click
    EXPECT_FALSE(a->Down());
    EXPECT_EQ(clicks, 1);
}
