#include "controls/DropDownFrameUnit.h"
#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

void Flush()
{
    for (int i = 0; i < 5; ++i)
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void Key(int key)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_TRUE(target);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// A frame as screens build them: a box with an edit field.
QWidget* NewFrame(QLineEdit** edit = nullptr)
{
    auto* frame = new QWidget;
    frame->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(frame);
    auto* e = new QLineEdit(frame);
    layout->addWidget(e);
    frame->resize(220, 90);
    if (edit)
        *edit = e;
    return frame;
}

class DropDownFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Far from every earlier close, so that each test may open at once.
        static qint64 base = 0;
        base += 100000;
        tick = base;
        SetTickCountFunction([this] { return tick; });
        host = std::make_unique<QWidget>();
        host->setGeometry(100, 100, 400, 300);
        auto* layout = new QVBoxLayout(host.get());
        hostEdit = new QLineEdit(host.get());
        otherEdit = new QLineEdit(host.get());
        layout->addWidget(hostEdit);
        layout->addWidget(otherEdit);
        host->show();
        host->activateWindow();
        hostEdit->setFocus();
        Flush();
    }
    void TearDown() override
    {
        host.reset();
        Flush();
        SetTickCountFunction({});
    }

    // Opens Frame under the host's edit field and records the close events.
    void Open(QWidget* frame, TDropDownFrameOptions options)
    {
        EXPECT_TRUE(TDropDownFrame::ExecuteEx(
            hostEdit, [this](QWidget* sender, bool cancelled) { closes.push_back({sender, cancelled}); }, frame,
            options));
        Flush();
    }
    TDropDownFrameOptions Standard() const { return {ddFreeOnClose, ddAdjustLeft, ddFocusFrame}; }

    qint64 tick = 0;
    std::unique_ptr<QWidget> host;
    QLineEdit* hostEdit = nullptr;
    QLineEdit* otherEdit = nullptr;
    std::vector<std::pair<QWidget*, bool>> closes;
};

} // namespace

TEST(DropDownFramePlacement, Table)
{
    const QRect mon(0, 0, 1600, 1000);
    struct Case
    {
        const char* name;
        QRect host;
        QSize panel;
        bool adjustLeft;
        QRect expected;
    } cases[] = {
        {"below, left edges", {100, 100, 80, 20}, {200, 150}, false, {98, 117, 200, 150}},
        {"below, right edges", {400, 100, 80, 20}, {200, 150}, true, {282, 117, 200, 150}},
        {"right edges, kept on the monitor", {10, 100, 80, 20}, {200, 150}, true, {0, 117, 200, 150}},
        {"moved left at the monitor's right", {1500, 100, 80, 20}, {200, 150}, false, {1400, 117, 200, 150}},
        {"above when roomier", {100, 900, 80, 20}, {200, 300}, false, {98, 600, 200, 300}},
        {"below and cut when roomier below", {100, 300, 80, 20}, {200, 800}, false, {98, 317, 200, 683}},
        {"above and cut at the top", {100, 700, 80, 20}, {200, 900}, false, {98, 0, 200, 700}},
        {"fits exactly below", {100, 677, 80, 20}, {200, 306}, false, {98, 694, 200, 306}},
        {"wider than the monitor", {100, 100, 80, 20}, {2000, 100}, false, {0, 117, 1600, 100}},
        {"wider than the monitor, right edges", {1500, 100, 80, 20}, {2000, 100}, true, {0, 117, 1600, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDropDownFrame::Placement(c.host, c.panel, mon, c.adjustLeft), c.expected) << c.name;

    // A second monitor right of the first, and one left of it with negative coordinates.
    const QList<QRect> monitors{mon, QRect(1600, 0, 1280, 1024), QRect(-1280, 0, 1280, 1024)};
    const QRect host(2800, 900, 60, 20);
    const QRect second = TDropDownFrame::NearestMonitor(host.topLeft(), monitors);
    EXPECT_EQ(second, QRect(1600, 0, 1280, 1024));
    EXPECT_EQ(TDropDownFrame::Placement(host, QSize(200, 100), second, false), QRect(2680, 917, 200, 100));
    const QRect left = TDropDownFrame::NearestMonitor(QPoint(-1250, 10), monitors);
    EXPECT_EQ(TDropDownFrame::Placement(QRect(-1250, 10, 40, 20), QSize(200, 100), left, true),
              QRect(-1280, 27, 200, 100));
    // A point in the gap below the shorter monitor belongs to the nearest one.
    EXPECT_EQ(TDropDownFrame::NearestMonitor(QPoint(100, 1010), monitors), mon);
    EXPECT_EQ(TDropDownFrame::NearestMonitor(QPoint(3000, 50), monitors), second);
}

TEST_F(DropDownFrameTest, OpensUnderTheHostAndEscapeCancels)
{
    QWidget* frame = NewFrame();
    Open(frame, Standard());
    TDropDownFrame* panel = TDropDownFrame::HostOf(frame);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowType(), Qt::Tool);  // not a popup: it may open dialogs
    EXPECT_EQ(panel->size(), QSize(220, 90));
    const QPoint hostBottomRight = hostEdit->mapToGlobal(QPoint(hostEdit->width(), hostEdit->height()));
    EXPECT_EQ(panel->geometry().right() + 1, hostBottomRight.x() + 2);
    EXPECT_EQ(panel->geometry().top(), hostBottomRight.y() - 3);
    EXPECT_EQ(QApplication::focusWidget(), frame);

    QPointer<QWidget> watch(frame);
    Key(Qt::Key_Escape);
    Flush();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].first, frame);
    EXPECT_TRUE(closes[0].second);
    EXPECT_FALSE(watch);  // freed with the panel
}

TEST_F(DropDownFrameTest, EnterOnTheFrameChoosesAndTheFrameGoesBackToItsOwner)
{
    QWidget owner;
    QWidget* frame = NewFrame();
    frame->setParent(&owner);
    Open(frame, {ddAdjustLeft, ddFocusFrame});
    ASSERT_EQ(frame->parentWidget()->objectName(), QStringLiteral("DropDownFrame"));
    Key(Qt::Key_Return);
    Flush();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_FALSE(closes[0].second);
    EXPECT_EQ(frame->parentWidget(), &owner);
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(DropDownFrameTest, KeysInAnEditCloseOnlyWithCloseOnReturnPressed)
{
    QLineEdit* edit = nullptr;
    QWidget* frame = NewFrame(&edit);
    Open(frame, Standard());
    edit->setFocus();
    Flush();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    Key(Qt::Key_Return);
    Key(Qt::Key_Escape);
    Flush();
    EXPECT_TRUE(closes.empty());
    EXPECT_TRUE(TDropDownFrame::HostOf(frame));
    TDropDownFrame::CloseFrame(frame);
    Flush();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_TRUE(closes[0].second);  // the last key was Escape

    tick += 2000;
    closes.clear();
    frame = NewFrame(&edit);
    Open(frame, {ddFreeOnClose, ddFocusFrame, ddCloseOnReturnPressed});
    edit->setFocus();
    Flush();
    Key(Qt::Key_Return);
    Flush();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_FALSE(closes[0].second);
}

TEST_F(DropDownFrameTest, AnotherWindowActivatedClosesCancelledAndOnlyOnce)
{
    QLineEdit* edit = nullptr;
    QWidget owner;
    QWidget* frame = NewFrame(&edit);
    frame->setParent(&owner);
    Open(frame, {ddFocusFrame});
    edit->setFocus();  // even with the focus on a control of the frame
    Flush();
    QWidget other;
    other.setGeometry(700, 500, 100, 50);
    other.show();
    other.activateWindow();
    Flush();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_TRUE(closes[0].second);
    // Nothing more reaches the caller.
    host->activateWindow();
    Flush();
    TDropDownFrame::CloseFrame(frame);
    Flush();
    EXPECT_EQ(closes.size(), 1u);
}

TEST_F(DropDownFrameTest, ReopeningWithinASecondShowsNothingAndClickWaits251ms)
{
    QWidget* frame = NewFrame();
    Open(frame, Standard());
    Key(Qt::Key_Escape);
    Flush();
    ASSERT_EQ(closes.size(), 1u);

    tick += 250;
    EXPECT_FALSE(TDropDownFrame::CanClick(hostEdit));
    tick += 1;
    EXPECT_TRUE(TDropDownFrame::CanClick(hostEdit));

    tick += 249;  // 500 ms after the close
    QPointer<QWidget> owned = NewFrame();
    Open(owned, Standard());
    EXPECT_FALSE(TDropDownFrame::HostOf(owned));
    EXPECT_FALSE(owned);  // the panel would have owned it: freed
    QWidget keeper;
    QPointer<QWidget> kept = NewFrame();
    kept->setParent(&keeper);
    Open(kept, {ddFocusFrame});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->parentWidget(), &keeper);
    EXPECT_EQ(closes.size(), 1u);  // no close event for what never opened

    tick += 500;  // 1000 ms after the close
    QWidget* frame2 = NewFrame();
    Open(frame2, Standard());
    EXPECT_TRUE(TDropDownFrame::HostOf(frame2));
    TDropDownFrame::CloseFrame(frame2);
    Flush();
}

TEST_F(DropDownFrameTest, UpdatingKeepsThePanelOpenThroughADialog)
{
    QWidget* frame = NewFrame();
    Open(frame, Standard());
    TDropDownFrame* panel = TDropDownFrame::HostOf(frame);
    ASSERT_TRUE(panel);

    DropDownFrameStartUpdate(frame);
    EXPECT_EQ(panel->Tag(), TDropDownFrame::TagUpdating);
    {
        QWidget dialog(frame, Qt::Dialog);
        dialog.setGeometry(300, 300, 120, 60);
        dialog.show();
        dialog.activateWindow();
        Flush();
        EXPECT_TRUE(closes.empty());
        EXPECT_TRUE(panel->Tag() & TDropDownFrame::TagDeactivated);
    }
    host->activateWindow();  // where the focus goes when the dialog closes
    Flush();
    EXPECT_TRUE(closes.empty());
    DropDownFrameStopUpdate(frame);
    Flush();
    EXPECT_TRUE(closes.empty());
    EXPECT_EQ(panel->Tag(), 0);
    EXPECT_EQ(QApplication::focusWidget(), frame);
    EXPECT_TRUE(panel->isVisible());
    Key(Qt::Key_Escape);
    Flush();
    EXPECT_EQ(closes.size(), 1u);
}

// A message box returns from its own loop before the window system has moved the focus on: the
// focus passes through no window and the host's window after the update ended.
TEST_F(DropDownFrameTest, FocusOfADialogClosedJustBeforeStopUpdateKeepsThePanel)
{
    QLineEdit* edit = nullptr;
    QWidget* frame = NewFrame(&edit);
    Open(frame, Standard());
    TDropDownFrame* panel = TDropDownFrame::HostOf(frame);
    ASSERT_TRUE(panel);
    edit->setText("typed@example.com");

    DropDownFrameStartUpdate(frame);
    {
        QWidget dialog(frame, Qt::Dialog);
        dialog.setGeometry(300, 300, 120, 60);
        dialog.show();
        dialog.activateWindow();
        Flush();
        ASSERT_TRUE(panel->Tag() & TDropDownFrame::TagDeactivated);
        dialog.hide();
    }
    host->activateWindow();  // queued by the window system while the box closed
    DropDownFrameStopUpdate(frame);
    host->activateWindow();  // or only after the panel asked for the focus again
    Flush();
    EXPECT_TRUE(closes.empty());
    ASSERT_EQ(TDropDownFrame::HostOf(frame), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(edit->text(), "typed@example.com");

    // The panel takes the focus back; from then on the usual rules hold: another window closes it.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 2000 && QGuiApplication::focusWindow() != panel->windowHandle())
        Flush();
    EXPECT_EQ(QGuiApplication::focusWindow(), panel->windowHandle());
    EXPECT_TRUE(closes.empty());
    QWidget elsewhere(nullptr, Qt::Window);
    elsewhere.setGeometry(700, 500, 100, 50);
    elsewhere.show();
    elsewhere.activateWindow();
    Flush();
    EXPECT_EQ(closes.size(), 1u);
}

TEST_F(DropDownFrameTest, CloseRequestedWhileUpdatingHappensAtStopUpdate)
{
    QWidget* frame = NewFrame();
    Open(frame, Standard());
    DropDownFrameStartUpdate(frame);
    DropDownFrameClose(frame);
    Flush();
    EXPECT_TRUE(closes.empty());
    ASSERT_TRUE(TDropDownFrame::HostOf(frame));
    EXPECT_TRUE(TDropDownFrame::HostOf(frame)->Tag() & TDropDownFrame::TagCloseRequested);
    DropDownFrameStopUpdate(frame);
    Flush();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_TRUE(closes[0].second);
}

TEST_F(DropDownFrameTest, NoCloseOnHostFocusStaysWhileTheHostHasTheFocus)
{
    QWidget* frame = NewFrame();
    Open(frame, {ddFreeOnClose, ddFocusFrame, ddNoCloseOnHostFocus});
    ASSERT_TRUE(TDropDownFrame::HostOf(frame));
    host->activateWindow();  // back to the host's edit field
    Flush();
    EXPECT_TRUE(closes.empty());
    EXPECT_EQ(QApplication::focusWidget(), hostEdit);
    otherEdit->setFocus();  // the focus moves on
    Flush();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_TRUE(closes[0].second);

    // Without the option the host's window taking the focus closes it.
    tick += 2000;
    closes.clear();
    hostEdit->setFocus();
    frame = NewFrame();
    Open(frame, Standard());
    host->activateWindow();
    Flush();
    EXPECT_EQ(closes.size(), 1u);
}

TEST_F(DropDownFrameTest, WindowHostGetsAnOwnerlessPanel)
{
    QWindow* handle = host->windowHandle();
    ASSERT_TRUE(handle);
    QWidget* frame = NewFrame();
    TDropDownFrame::ExecuteEx2(
        handle, [this](QWidget* s, bool c) { closes.push_back({s, c}); }, frame, Standard());
    Flush();
    TDropDownFrame* panel = TDropDownFrame::HostOf(frame);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->parentWidget(), nullptr);
    ASSERT_TRUE(panel->windowHandle());
    EXPECT_EQ(panel->windowHandle()->transientParent(), handle);
    EXPECT_EQ(panel->geometry().top(), handle->geometry().bottom() + 1 - 3);
    Key(Qt::Key_Return);
    Flush();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_FALSE(closes[0].second);
}
