/*
 * Drives a QTimer whose timeouts call Tick. Tick counts up to FireAt, and there it stops the timer
 * and runs the action unless the hold answers true, in which case the count stays at FireAt and
 * the hold is asked again on each later tick.
 */
#include "platform/core/CountingTimer.h"

TCountingTimer::TCountingTimer(int IntervalMs, int FireAt, std::function<void()> Action, QObject* Parent)
    : QObject(Parent), fFireAt(FireAt), fAction(std::move(Action))
{
    fTimer.setInterval(IntervalMs);
    connect(&fTimer, &QTimer::timeout, this, &TCountingTimer::Tick);
}

void TCountingTimer::Start()
{
    fTag = 0;
    fTimer.start();
}

void TCountingTimer::Stop()
{
    fTimer.stop();
}

void TCountingTimer::SetEnabled(bool Value)
{
    // Enabling the timer again keeps the count, unlike Start().
    if (Value == fTimer.isActive())
        return;
    if (Value)
        fTimer.start();
    else
        fTimer.stop();
}

void TCountingTimer::Tick()
{
    if (fFireAt <= 0) {
        if (fAction)
            fAction();
        return;
    }
    if (fTag < fFireAt)
        ++fTag;
    if (fTag < fFireAt || (fHold && fHold()))
        return;
    // The timer is stopped and the count reset before the action runs, so the action may call
    // Start() to begin a fresh count.
    fTimer.stop();
    fTag = 0;
    if (fAction)
        fAction();
}
