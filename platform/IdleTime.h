#pragma once

#include <QtGlobal>

// Milliseconds since the user's last input: the X session's idle time (XScreenSaver extension)
// where the program runs on X11, else the time since the last input event this program received.
quint32 GetIdleMilliseconds();

// Records the program's input events for the fallback; GetIdleMilliseconds installs it on first
// use, the program may install it at start-up to count from there.
void InstallInputActivityTracker();

// Milliseconds from Last to Now on a 32-bit tick counter that may have wrapped in between.
constexpr quint32 TickDifference(quint32 Now, quint32 Last)
{
    return Now - Last;
}
