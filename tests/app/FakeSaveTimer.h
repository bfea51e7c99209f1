#pragma once

#include "app/datafile/DataFile.h"

// The change saves' clock and timer, moved by hand.
class TFakeSaveTimer : public TSaveTimer
{
public:
    qint64 Clock = 0;
    qint64 Due = -1;
    void Start(int Milliseconds) override { Due = Clock + Milliseconds; }
    void Stop() override { Due = -1; }
    bool Active() const override { return Due >= 0; }
    qint64 NowMs() const override { return Clock; }
    // Moves the clock on, firing the timer when it comes due on the way.
    void Advance(qint64 Milliseconds)
    {
        const qint64 target = Clock + Milliseconds;
        while (Due >= 0 && Due <= target)
        {
            Clock = Due;
            Due = -1;
            if (OnTimeout)
                OnTimeout();
        }
        Clock = target;
    }
};
