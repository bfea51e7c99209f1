/*
 * Tests TKelvoRollUp, a header control that opens and closes the widget containing it by changing
 * that widget's height. AddSection builds each case: a container in the host's vertical layout,
 * with a 32 px header at the top and a label whose bottom edge the caller sets, starting at the
 * closed height 37. SetIsOpen has no effect until Loaded is called. Animated changes run on a
 * timer and are awaited with WaitFor. An exchange panel pairs two headers so that opening one
 * closes the other.
 */
#include "controls/KelvoRollUp.h"
#include "platform/ImageList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A host with a vertical layout, one container holding a 32-pixel header and a control whose
// bottom edge lies at ContentBottom.
struct Section
{
    QWidget* Container;
    TKelvoRollUp* Header;
    QLabel* Content;
};

// The content starts at y 40, so its height is ContentBottom - 40, for example 77 for 117.
Section AddSection(QWidget& Host, int ContentBottom, TRollUpAlign Align = raTop)
{
    auto* c = new QWidget(&Host);
    Host.layout()->addWidget(c);
    auto* h = new TKelvoRollUp(c);
    h->setGeometry(0, 0, 200, 32);
    auto* content = new QLabel(QStringLiteral("content"), c);
    content->setGeometry(10, 40, 150, ContentBottom - 40);
    // 37 is the closed height the tests expect after closing.
    c->setFixedHeight(37);
    SetRollUpAlign(c, Align);
    return {c, h, content};
}

// Pumps events in slices of up to 5 ms until Done holds or two minutes pass. It returns Done's
// final answer, so a timeout fails the ASSERT.
bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!Done() && t.elapsed() < TimeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return Done();
}

TEST(KelvoRollUp, StepsEveryTenPixelsAndTheTarget)
{
    // Steps go to the next multiple of ten in the direction of travel, then every ten, and end on
    // the target; equal ends give only the target.
    const struct {
        int from, to;
        std::vector<int> steps;
    } cases[] = {
        {37, 120, {40, 50, 60, 70, 80, 90, 100, 110, 120}},
        {40, 63, {50, 60, 63}},
        {120, 37, {110, 100, 90, 80, 70, 60, 50, 40, 37}},
        {125, 118, {120, 118}},
        {50, 50, {50}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RollUpSteps(c.from, c.to), c.steps) << c.from << " -> " << c.to;
}

TEST(KelvoRollUp, OpensToTheLowestChildAndClosesToHeaderPlusMargin)
{
    QWidget host;
    new QVBoxLayout(&host);
    Section s = AddSection(host, 117);
    EXPECT_FALSE(s.Header->IsOpen());
    s.Header->SetIsOpen(true);
    EXPECT_EQ(s.Container->height(), 37) << "ignored until loaded";
    s.Header->Loaded();
    // Loaded does not apply the earlier request, and the header reports closed for the 37 px
    // container.
    EXPECT_FALSE(s.Header->IsOpen());
    int changes = 0;
    s.Header->OnOpenChanged = [&](TKelvoRollUp*) { ++changes; };
    s.Header->SetIsOpen(true);
    // The open height is the lowest visible child's bottom plus 3: 117 + 3 = 120.
    EXPECT_EQ(s.Container->height(), 120);
    EXPECT_TRUE(s.Header->IsOpen());
    EXPECT_EQ(s.Content->height(), 77) << "the content keeps its size";
    s.Header->SetIsOpen(false);
    EXPECT_EQ(s.Container->height(), 37);
    EXPECT_FALSE(s.Header->IsOpen());
    EXPECT_EQ(s.Content->height(), 77) << "closing clips, never squeezes";
    // OnOpenChanged fired once for each change of state.
    EXPECT_EQ(changes, 2);

    // All controls hidden: the header's own bottom + 3.
    s.Content->hide();
    s.Header->SetIsOpen(true);
    EXPECT_EQ(s.Container->height(), 35);

    // Without a container the default is reported.
    TKelvoRollUp lone;
    lone.SetDefaultIsOpen(true);
    EXPECT_TRUE(lone.IsOpen());
}

TEST(KelvoRollUp, AnimationResizesEveryTenPixelsFiveMillisecondsApart)
{
    QWidget host;
    new QVBoxLayout(&host);
    Section s = AddSection(host, 117);
    s.Header->Loaded();
    s.Header->SetAnimate(true);
    std::vector<int> heights;
    s.Header->OnAnimationStep = [&](int h) { heights.push_back(h); };
    s.Header->SetIsOpen(true);
    // The timer fires every 5 ms, and each tick applies the next height from RollUpSteps(37, 120).
    EXPECT_EQ(s.Header->AnimationTimer()->interval(), 5);
    EXPECT_TRUE(s.Header->Animating()) << "runs on a timer, not inside the call";
    ASSERT_TRUE(WaitFor([&] { return !s.Header->Animating(); }));
    EXPECT_EQ(heights, (std::vector<int>{40, 50, 60, 70, 80, 90, 100, 110, 120}));
    EXPECT_EQ(s.Container->height(), 120);
    heights.clear();
    s.Header->SetIsOpen(false);
    ASSERT_TRUE(WaitFor([&] { return !s.Header->Animating(); }));
    EXPECT_EQ(heights, (std::vector<int>{110, 100, 90, 80, 70, 60, 50, 40, 37}));
}

TEST(KelvoRollUp, ClientAlignedContainerIsNotShrunk)
{
    QWidget host;
    new QVBoxLayout(&host);
    host.resize(300, 400);
    Section top = AddSection(host, 60);
    Section client = AddSection(host, 117, raClient);
    top.Header->Loaded();
    client.Header->Loaded();
    host.show();
    QApplication::processEvents();
    // The layout gives the raClient container the remaining height, well over the 120 it would
    // open to.
    const int before = client.Container->height();
    ASSERT_GT(before, 120);
    client.Header->SetIsOpen(false);
    QApplication::processEvents();
    EXPECT_EQ(client.Container->height(), before);
    // Closing leaves a raClient container at its height, so the header stays open and shows the
    // close image.
    EXPECT_TRUE(client.Header->IsOpen()) << "the image follows the real height";
    EXPECT_EQ(client.Header->ImageIndex(0), client.Header->CloseImageIndex());
}

TEST(KelvoRollUp, PairingBothWaysAndExchange)
{
    QWidget host;
    new QVBoxLayout(&host);
    host.resize(300, 500);
    Section a = AddSection(host, 100);
    Section b = AddSection(host, 100);
    // Setting one side's exchange panel also points the partner back at it.
    a.Header->SetExchangePanel(b.Header);
    EXPECT_EQ(b.Header->ExchangePanel(), a.Header);
    a.Header->Loaded();
    b.Header->Loaded();
    std::vector<std::pair<TKelvoRollUp*, TKelvoRollUp*>> fired;  // receiver, sender
    a.Header->OnOpenChanged = [&](TKelvoRollUp* s) { fired.push_back({a.Header, s}); };
    b.Header->OnOpenChanged = [&](TKelvoRollUp* s) { fired.push_back({b.Header, s}); };
    host.show();

    // Opening a makes its container raClient and keeps b at raTop and closed. Both OnOpenChanged
    // handlers fire with a as the sender, a's first.
    a.Header->SetIsOpen(true);
    EXPECT_EQ(RollUpAlign(a.Container), raClient);
    EXPECT_EQ(RollUpAlign(b.Container), raTop);
    EXPECT_EQ(b.Container->height(), 37);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], std::make_pair(a.Header, a.Header));
    EXPECT_EQ(fired[1], std::make_pair(b.Header, a.Header));

    // Closing a hands raClient to b, whose container then fills the space.
    a.Header->SetIsOpen(false);
    EXPECT_EQ(RollUpAlign(a.Container), raTop);
    EXPECT_EQ(a.Container->height(), 37);
    EXPECT_EQ(RollUpAlign(b.Container), raClient);

    // Clearing one side clears the other; a freed partner leaves no dangling pointer.
    b.Header->SetExchangePanel(nullptr);
    EXPECT_EQ(a.Header->ExchangePanel(), nullptr);
    a.Header->SetExchangePanel(b.Header);
    // Deleting b's container deletes b's header, and a's exchange pointer is cleared.
    delete b.Container;
    EXPECT_EQ(a.Header->ExchangePanel(), nullptr);
}

TEST(KelvoRollUp, ImageClickTogglesUnlessDisabledAndShowsTheStateImage)
{
    QWidget host;
    new QVBoxLayout(&host);
    Section s = AddSection(host, 100);
    TImageList images(16, 16);
    for (int i = 0; i < 2; ++i) {
        QImage img(16, 16, QImage::Format_ARGB32);
        img.fill(i == 0 ? Qt::red : Qt::blue);
        images.Add(img);
    }
    // Image 0 (red) is the close image and image 1 (blue) the open image.
    s.Header->SetImages(0, &images);
    s.Header->SetCloseImageIndex(0);
    s.Header->SetOpenImageIndex(1);
    s.Header->Loaded();
    host.show();
    s.Header->DoDraw();
    // While closed, the header shows the open image; after opening it shows the close image.
    EXPECT_EQ(s.Header->ImageIndex(0), 1);
    int clicks = 0;
    s.Header->OnImageClick = [&](TAeroPanel*, int) { ++clicks; };
    const QPoint at = s.Header->ImageRect(0).center();
    ASSERT_FALSE(s.Header->ImageRect(0).isEmpty());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), s.Header->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.Header, &press);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(s.Header->IsOpen());
    EXPECT_EQ(s.Header->ImageIndex(0), 0);
    // With roll-up disabled, a click still reaches OnImageClick but no longer changes the state.
    s.Header->SetRollUpEnabled(false);
    QApplication::sendEvent(s.Header, &press);
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(s.Header->IsOpen());
}

}  // namespace
