#include "controls/DialogFit.h"
#include "controls/DropDownFrameUnit.h"
#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

#include <functional>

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

// An edit that uses Escape itself (to undo its typing, say).
class TEscapeEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    int escapes = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
        {
            e->accept();
            return true;
        }
        return QLineEdit::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape)
            ++escapes;
        QLineEdit::keyPressEvent(e);
    }
};

// Enter in a control inside the panel is the control's (unless the panel closes on Return);
// Escape closes from any control, also from the one an action inside the frame left the focus on,
// unless that control uses Escape itself.
TEST_F(DropDownFrameTest, EnterInAControlIsTheControlsEscapeClosesFromAnyControl)
{
    auto next = [this] {
        tick += 2000;
        closes.clear();
    };
    auto escapeCancels = [this] {
        Key(Qt::Key_Escape);
        Flush();
        ASSERT_EQ(closes.size(), 1u);
        EXPECT_TRUE(closes[0].second);
    };
    QLineEdit* edit = nullptr;
    QWidget* frame = NewFrame(&edit);
    Open(frame, Standard());
    edit->setFocus();
    Flush();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    Key(Qt::Key_Return);
    Flush();
    EXPECT_TRUE(closes.empty());
    escapeCancels();

    // An action that shows nothing keeps the focus on its button: Escape still closes.
    next();
    frame = NewFrame();
    auto* button = new QPushButton(QStringLiteral("Connect"), frame);
    frame->layout()->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, frame, [frame] {
        DropDownFrameStartUpdate(frame);
        DropDownFrameStopUpdate(frame);
    });
    Open(frame, Standard());
    button->setFocus();
    Flush();
    button->click();
    Flush();
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_TRUE(closes.empty());
    escapeCancels();

    // A control that uses Escape gets it and the panel stays.
    next();
    frame = NewFrame();
    auto* own = new TEscapeEdit(frame);
    frame->layout()->addWidget(own);
    Open(frame, Standard());
    own->setFocus();
    Flush();
    Key(Qt::Key_Escape);
    Flush();
    EXPECT_TRUE(closes.empty());
    EXPECT_EQ(own->escapes, 1);
    TDropDownFrame::CloseFrame(frame);
    Flush();
    ASSERT_EQ(closes.size(), 1u);

    next();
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

// The program's drop-down buttons: a click opens the panel when CanClick allows it. Only the
// mouse click that took the focus away from an open panel (and so closed it) opens nothing.
TEST_F(DropDownFrameTest, OnlyTheClickThatClosedThePanelOpensNothing)
{
    auto* button = new QPushButton(QStringLiteral("Open"), host.get());
    host->layout()->addWidget(button);
    Flush();
    int opened = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
        if (!TDropDownFrame::CanClick(button))
            return;
        ++opened;
        TDropDownFrame::ExecuteEx(
            button, [this](QWidget* sender, bool cancelled) { closes.push_back({sender, cancelled}); }, NewFrame(),
            Standard());
    });
    QWindow* window = host->windowHandle();
    ASSERT_TRUE(window);
    const auto at = [&](QWidget* w) { return w->mapTo(host.get(), w->rect().center()); };
    const auto press = [&](QWidget* w) { QTest::mousePress(window, Qt::LeftButton, {}, at(w)); };
    const auto release = [&](QWidget* w) {
        QTest::mouseRelease(window, Qt::LeftButton, {}, at(w));
        Flush();
    };
    const auto click = [&](QWidget* w) {
        press(w);
        release(w);
    };
    // What the window manager does on a click into the host's window.
    const auto hostTakesFocus = [&] {
        host->activateWindow();
        Flush();
    };
    const auto isOpen = [] { return TDropDownFrame::OpenPanel() != nullptr; };

    struct Case
    {
        const char* Name;
        std::function<void()> Close;
        bool ClosingClickOnButton;
    };
    const std::vector<Case> cases{
        {"Escape", [&] { Key(Qt::Key_Escape); Flush(); }, false},
        {"a click outside",
         [&] {
             press(otherEdit);
             hostTakesFocus();
             release(otherEdit);
         },
         false},
        {"a click on the button, focus after the press",
         [&] {
             press(button);
             hostTakesFocus();
             release(button);
         },
         true},
        {"a click on the button, focus before the press",
         [&] {
             hostTakesFocus();
             press(button);
             release(button);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Always at once: no waiting between closing and opening.
        opened = 0;
        click(button);
        ASSERT_EQ(opened, 1);
        ASSERT_TRUE(isOpen());
        c.Close();
        EXPECT_FALSE(isOpen());
        // The closing click itself opened nothing.
        EXPECT_EQ(opened, 1);
        // Handled: keys and later clicks open again.
        EXPECT_TRUE(TDropDownFrame::CanClick(button));
        click(button);
        EXPECT_EQ(opened, 2);
        EXPECT_TRUE(isOpen());
        Key(Qt::Key_Escape);
        Flush();
        ASSERT_FALSE(isOpen());
    }

    // A panel that would open during the closing click shows nothing; one the caller does not
    // hand over goes back to its owner.
    click(button);
    ASSERT_TRUE(isOpen());
    press(button);
    hostTakesFocus();
    ASSERT_FALSE(TDropDownFrame::CanClick(button));
    QPointer<QWidget> owned = NewFrame();
    Open(owned, Standard());
    EXPECT_FALSE(owned);  // the panel would have owned it: freed
    QWidget keeper;
    QPointer<QWidget> kept = NewFrame();
    kept->setParent(&keeper);
    Open(kept, {ddFocusFrame});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->parentWidget(), &keeper);
    release(button);
    EXPECT_FALSE(isOpen());
}

// A dialog shown while a panel is open comes above it (a transient child in the panel's
// topmost layer) and takes the keyboard; the panel stays where it is. While the frame updates,
// the panel stays open and takes the focus back afterwards; otherwise it closes as the focus
// leaves it, and the dialog's own stacking comes back.
TEST_F(DropDownFrameTest, ADialogShownFromAPanelComesAboveItAndTakesTheKeyboard)
{
    struct Case
    {
        const char* Name;
        bool Updating;
        int Parent;  // 0 none ("Edit user"), 1 the host's window ("Select cloud projects..."), 2 a control of the frame
    };
    for (const Case c : {Case{"updating, no parent", true, 0}, Case{"updating, the main window", true, 1},
                         Case{"updating, inside the frame", true, 2}, Case{"not updating, the main window", false, 1}}) {
        SCOPED_TRACE(c.Name);
        closes.clear();
        QLineEdit* edit = nullptr;
        QWidget* frame = NewFrame(&edit);
        Open(frame, Standard());
        QPointer<TDropDownFrame> panel = TDropDownFrame::HostOf(frame);
        ASSERT_TRUE(panel);
        const QRect place = panel->geometry();
        if (c.Updating)
            DropDownFrameStartUpdate(frame);
        {
            QWidget* parent = c.Parent == 1 ? host.get() : c.Parent == 2 ? static_cast<QWidget*>(edit) : nullptr;
            QDialog dialog(parent);
            dialog.setWindowModality(Qt::ApplicationModal);
            dialog.resize(200, 100);
            auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
            ok->setDefault(true);
            dialog.show();
            Flush();
            ASSERT_TRUE(dialog.windowHandle());
            EXPECT_EQ(QGuiApplication::focusWindow(), dialog.windowHandle());
            EXPECT_TRUE(dialog.isActiveWindow());
            if (!c.Updating) {
                // Left for the dialog: closed, and the dialog stacks as it would without it.
                EXPECT_FALSE(panel);
                EXPECT_EQ(closes.size(), 1u);
                EXPECT_EQ(dialog.windowHandle()->transientParent(), host->windowHandle());
                EXPECT_FALSE(dialog.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
                continue;
            }
            ASSERT_TRUE(panel);
            EXPECT_EQ(dialog.windowHandle()->transientParent(), panel->windowHandle());
            EXPECT_TRUE(dialog.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
            EXPECT_TRUE(closes.empty());
            EXPECT_EQ(TDropDownFrame::HostOf(frame), panel);
            EXPECT_EQ(panel->geometry(), place);
        }
        DropDownFrameStopUpdate(frame);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 120000 && QGuiApplication::focusWindow() != panel->windowHandle())
            Flush();
        EXPECT_EQ(QGuiApplication::focusWindow(), panel->windowHandle());
        EXPECT_TRUE(closes.empty());
        Key(Qt::Key_Escape);
        Flush();
        EXPECT_EQ(closes.size(), 1u);
    }
}

// A dialog of a control inside the frame opens centred on the window the panel was opened from,
// not on the panel beside the control it hangs under; one placed on purpose stays there.
TEST_F(DropDownFrameTest, ADialogOfTheFrameIsCentredOnTheHostWindow)
{
    QLineEdit* edit = nullptr;
    QWidget* frame = NewFrame(&edit);
    Open(frame, Standard());
    ASSERT_TRUE(TDropDownFrame::HostOf(frame));
    DropDownFrameStartUpdate(frame);
    {
        QDialog dialog(edit);
        dialog.resize(200, 100);
        dialog.show();
        Flush();
        const QPoint centre = dialog.frameGeometry().center();
        const QPoint owner = host->frameGeometry().center();
        EXPECT_LE((centre - owner).manhattanLength(), 2) << centre.x() << "," << centre.y();
    }
    {
        // Widened to its title as it shows: centred at the width it shows at, whichever of the
        // two sees the dialog first (here the panel).
        InstallDialogFitting();
        QDialog titled(edit);
        titled.setWindowTitle(QStringLiteral("A title much wider than the one box below it"));
        auto* layout = new QVBoxLayout(&titled);
        layout->addWidget(new QLineEdit(&titled));
        titled.adjustSize();  // as showing it does before anyone sees it shown
        titled.winId();
        TDropDownFrame::HostOf(frame)->KeepAbove(&titled);
        titled.show();
        Flush();
        ASSERT_GT(titled.width(), layout->totalSizeHint().width() + 50);
        const QPoint centre = titled.frameGeometry().center();
        EXPECT_LE((centre - host->frameGeometry().center()).manhattanLength(), 2) << centre.x() << "," << centre.y();
    }
    {
        QDialog placed(edit);
        placed.resize(200, 100);
        placed.move(20, 30);
        placed.show();
        Flush();
        EXPECT_EQ(placed.pos(), QPoint(20, 30));
    }
    DropDownFrameStopUpdate(frame);
    Flush();
}

// Also when the action refills the frame after its dialog (an update inside the update): Escape
// still closes the panel afterwards.
TEST_F(DropDownFrameTest, UpdatingKeepsThePanelOpenThroughADialog)
{
    for (const bool refill : {false, true}) {
        SCOPED_TRACE(refill ? "refilled" : "plain");
        closes.clear();
        host->activateWindow();
        hostEdit->setFocus();
        Flush();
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
        if (refill) {
            DropDownFrameStartUpdate(frame);
            DropDownFrameStopUpdate(frame);
            EXPECT_TRUE(panel->Tag() & TDropDownFrame::TagDeactivated);
        }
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
    while (waited.elapsed() < 120000 && QGuiApplication::focusWindow() != panel->windowHandle())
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
