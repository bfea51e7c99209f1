/*
 * Drives TCountingTimer by calling Tick by hand, so that most checks need no real time. The action
 * runs on the count-th tick after Start, Tag holds the ticks counted so far, and the timer
 * disables itself once the action has run. A new Start resets the count, a hold callback delays
 * the action while it returns true, and a count of 0 runs it on every tick.
 */
#include "platform/core/CountingTimer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

TEST(CountingTimer, ActsOnItsTickAndStops)
{
    int fired = 0;
    TCountingTimer t(250, 4, [&] { ++fired; });
    t.Start();
    for (int i = 0; i < 3; ++i)
        t.Tick();
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(t.Tag(), 3);
    t.Tick();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(t.Tag(), 0);
    EXPECT_FALSE(t.Enabled());
}

TEST(CountingTimer, RepeatedStartsCoalesce)
{
    int fired = 0;
    TCountingTimer t(250, 4, [&] { ++fired; });
    for (int round = 0; round < 5; ++round) {
        t.Start();
        t.Tick();
        t.Tick();
    }
    EXPECT_EQ(fired, 0);
    t.Tick();
    t.Tick();
    EXPECT_EQ(fired, 1);
}

TEST(CountingTimer, HoldPostponesTheAction)
{
    int fired = 0;
    bool hold = true;
    TCountingTimer t(250, 2, [&] { ++fired; });
    t.SetHold([&] { return hold; });
    t.Start();
    for (int i = 0; i < 6; ++i)
        t.Tick();
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(t.Enabled());
    hold = false;
    t.Tick();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(t.Enabled());
}

TEST(CountingTimer, EveryTickWithoutCountAndRealTimerTicks)
{
    int fired = 0;
    TCountingTimer t(1, 0, [&] { ++fired; });
    t.SetTag(7);
    t.Tick();
    t.Tick();
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(t.Tag(), 7);

    int once = 0;
    TCountingTimer one(1, 1, [&] { ++once; });
    one.Start();
    QElapsedTimer clock;
    clock.start();
    // Processes events for up to 120 seconds until the real 1 ms timer fires once.
    while (once == 0 && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(one.Enabled());
}
