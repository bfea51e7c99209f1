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

// A moment as the clock showed it: its reading and the clock's offset from UTC then (seconds).
// A reading alone does not tell the moment where the clock showed it twice.
struct TClockMoment
{
    TDateTime Reading = 0;
    int Offset = 0;
    bool operator==(const TClockMoment&) const = default;
};

// Now as the clock shows it (Now() with NowUtcOffset()).
TClockMoment NowMoment();
// Milliseconds since 1970-01-01 UTC.
qint64 MomentUtcMs(const TClockMoment& Moment);
// Whether A comes before B in real time.
bool MomentBefore(const TClockMoment& A, const TClockMoment& B);
// The moment Days of real time after Moment (before it for a negative Days), as the clock read it.
TClockMoment MomentAfter(const TClockMoment& Moment, double Days);
// The reading of a timer started at Start (read with StartOffset) when Moment comes: Start moved
// on by the real time between them, whatever the clock did meanwhile.
TDateTime ReadingSince(TDateTime Start, int StartOffset, const TClockMoment& Moment);
// By how much the clock moved (seconds, positive when put forward) between the moment read as
// Start with StartOffset and the moment its timer's end End stands for (End as ReadingSince
// gives it).
int ClockMovedWithin(TDateTime Start, int StartOffset, TDateTime End);

// The moments a typed reading names: none where the clock skipped it (put forward), one, or two
// where the clock showed it twice (put back), the earlier first.
struct TReadingMoments
{
    int Count = 0;
    TClockMoment Moments[2];
};
TReadingMoments MomentsOfReading(TDateTime Reading);

