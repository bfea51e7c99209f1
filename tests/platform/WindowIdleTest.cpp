/*
 * Checks the idle-time helpers and ForceForegroundWindow. TickDifference subtracts tick counts in
 * unsigned 32-bit arithmetic so a wrapped counter still gives the elapsed time, and an installed
 * input tracker resets the idle time on any key or mouse event the application sees.
 */
#include "platform/IdleTime.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <thread>

TEST(IdleTime, TickDifferenceAcrossTheWrap)
{
    EXPECT_EQ(TickDifference(5000, 2000), 3000u);
    // 100 minus 0xFFFFFF00 wraps modulo 2^32 to 100 + 256 = 356.
    EXPECT_EQ(TickDifference(100, 0xFFFFFF00u), 356u);
    EXPECT_EQ(TickDifference(0, 0), 0u);
}

TEST(IdleTime, InputEventRestartsTheIdleTime)
{
    // Under X11 the idle time comes from the session, which an event sent inside the process does
    // not reset.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "on X11 the idle time is the session's";
    InstallInputActivityTracker();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const quint32 before = GetIdleMilliseconds();
    EXPECT_GE(before, 30u);
    QWindow window;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(&window, &key);
    // The synthetic key press reaching the tracker must lower the reported idle time.
    EXPECT_LT(GetIdleMilliseconds(), before);
}

TEST(Window, ForceForegroundWindowRestoresAndActivates)
{
    EXPECT_FALSE(ForceForegroundWindow(nullptr));
    QWindow window;
    window.resize(100, 80);
    window.showMinimized();
    const bool active = ForceForegroundWindow(&window);
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);
    // Only the offscreen platform is sure to grant activation; elsewhere the result just has to
    // match isActive().
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        EXPECT_TRUE(active);
    }
    EXPECT_EQ(active, window.isActive());
}
