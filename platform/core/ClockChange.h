#pragma once
// Times are kept as readings of the local clock. Where the clock is put forward or back (summer
// time), the readings alone no longer tell how much time passed; the offset from UTC at each
// moment does.

#include "platform/core/Types.h"

#include <QTimeZone>

#include <functional>
#include <optional>

// The zone local readings belong to: the system's unless a test replaces it (nullopt restores).
QTimeZone LocalZone();
void SetLocalZone(std::optional<QTimeZone> Zone);

// The clock's offset from UTC now, in seconds; Now() and this together tell the moment. Tests
// that replace Now() replace this too, or get the zone's offset at their Now().
int NowUtcOffset();
void SetNowUtcOffsetFunction(std::function<int()> Offset);

// The zone's offset (seconds) at a local reading. A reading the clock showed twice (the hour
// repeated when the clock goes back) and one it skipped take the smaller offset: a span measured
// from it is never made longer than the time that passed.
int LocalUtcOffsetAt(TDateTime Local);

// What the wall clock read Days of real time after the moment read as Local with the offset
// LocalOffset (seconds).
TDateTime WallReadingAfter(TDateTime Local, int LocalOffset, double Days);

// A change of the clock within an entry from Start to End (stored readings; the end of a timer is
// its start moved on by the time that passed): by how much the clock moved (seconds, positive
// when put forward) and what the wall clock read at the end. Nothing without one.
struct TClockShift
{
    int Seconds = 0;
    TDateTime WallEnd = 0;
};
std::optional<TClockShift> ClockChangeWithin(TDateTime Start, TDateTime End);
