#include "platform/SessionEnd.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>

TEST(SessionEnd, SignalsArriveOnTheEventLoop)
{
    QList<int> seen;
    {
        TSignalNotifier notifier;
        ASSERT_TRUE(notifier.IsInstalled());
        // Only one notifier owns the signals.
        TSignalNotifier second;
        EXPECT_FALSE(second.IsInstalled());
        notifier.OnSignal = [&](int s) { seen << s; };
        ::raise(SIGTERM);
        ::raise(SIGINT);
        EXPECT_TRUE(seen.isEmpty());  // never inside the signal handler
        QElapsedTimer t;
        t.start();
        while (seen.size() < 2 && t.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(seen, (QList<int>{SIGTERM, SIGINT}));
    // Afterwards the default actions are back and a new notifier can take over.
    TSignalNotifier again;
    EXPECT_TRUE(again.IsInstalled());
}
