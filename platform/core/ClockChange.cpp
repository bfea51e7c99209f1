/*
 * Converts between readings of the local wall clock and real moments, so spans stay right when
 * summer time moves the clock. A moment is a reading plus its offset in seconds. MomentUtcMs turns
 * it into UTC milliseconds, and the other functions do their arithmetic there and ask the zone for
 * the offset at the result. The zone and the offset for now can both be replaced, and they are
 * guarded by one mutex that their four accessors share.
 */
#include "platform/core/ClockChange.h"

#include "platform/core/DateTime.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace {

std::mutex gZoneMutex;
std::optional<QTimeZone> gZone;
std::function<int()> gOffset;

int OffsetAtUtcMs(const QTimeZone& Zone, qint64 UtcMs)
{
    return Zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(UtcMs, Qt::UTC));
}

}  // namespace

QTimeZone LocalZone()
{
    std::lock_guard<std::mutex> lock(gZoneMutex);
    return gZone ? *gZone : QTimeZone::systemTimeZone();
}

void SetLocalZone(std::optional<QTimeZone> Zone)
{
    std::lock_guard<std::mutex> lock(gZoneMutex);
    gZone = std::move(Zone);
}

int NowUtcOffset()
{
    // The function is copied under the lock and called after it is released, so an offset function
    // that itself takes this non-recursive mutex does not deadlock.
    std::function<int()> offset;
    bool systemZone = false;
    {
        std::lock_guard<std::mutex> lock(gZoneMutex);
        offset = gOffset;
        systemZone = !gZone;
    }
    if (offset)
        return offset();
    if (systemZone && !NowReplaced())
        return QDateTime::currentDateTime().offsetFromUtc();
    return LocalUtcOffsetAt(Now());
}

void SetNowUtcOffsetFunction(std::function<int()> Offset)
{
    std::lock_guard<std::mutex> lock(gZoneMutex);
    gOffset = std::move(Offset);
}

namespace {

// The offsets a reading may have: both where the clock showed it twice, and for one it skipped
// the two around the gap; otherwise the one.
std::pair<int, int> OffsetsOf(const QTimeZone& Zone, TDateTime Local)
{
    const qint64 naive = DateTimeToMilliSecondsSince1970(Local);
    // The offsets in force around the reading: a change of the clock lies between them.
    constexpr qint64 Around = 14 * 3600 * qint64(1000);
    // No zone is more than 14 hours from UTC, so these two instants fall before and after any
    // instant the reading could stand for.
    const int before = OffsetAtUtcMs(Zone, naive - Around);
    const int after = OffsetAtUtcMs(Zone, naive + Around);
    // An offset fits when the UTC instant it gives the reading really has that offset in the zone.
    const bool beforeFits = OffsetAtUtcMs(Zone, naive - qint64(before) * 1000) == before;
    const bool afterFits = OffsetAtUtcMs(Zone, naive - qint64(after) * 1000) == after;
    if (beforeFits != afterFits) {
        const int only = beforeFits ? before : after;
        return {only, only};
    }
    // Both offsets fit in a repeated hour and neither fits in a skipped one. A reading of 02:30
    // fits both when +7200 falls to +3600 over that hour, and neither when +3600 rises to +7200;
    // either way the pair is (3600, 7200).
    return {std::min(before, after), std::max(before, after)};
}

}  // namespace

int LocalUtcOffsetAt(TDateTime Local)
{
    const QTimeZone zone = LocalZone();
    if (!zone.isValid())
        return 0;
    return OffsetsOf(zone, Local).first;
}

TDateTime WallReadingAfter(TDateTime Local, int LocalOffset, double Days)
{
    return MomentAfter({Local, LocalOffset}, Days).Reading;
}

TClockMoment NowMoment()
{
    return {Now(), NowUtcOffset()};
}

qint64 MomentUtcMs(const TClockMoment& Moment)
{
    return DateTimeToMilliSecondsSince1970(Moment.Reading) - qint64(Moment.Offset) * 1000;
}

bool MomentBefore(const TClockMoment& A, const TClockMoment& B)
{
    return MomentUtcMs(A) < MomentUtcMs(B);
}

TClockMoment MomentAfter(const TClockMoment& Moment, double Days)
{
    const QTimeZone zone = LocalZone();
    const qint64 span = qint64(std::llround(Days * MSecsPerDay));
    const qint64 utc = MomentUtcMs(Moment) + span;
    const int offset = zone.isValid() ? OffsetAtUtcMs(zone, utc) : Moment.Offset;
    // The reading moves by the real span plus the change of offset, so one day across a rise from
    // +3600 to +7200 moves it by 25 hours.
    return {IncDateTime(Moment.Reading, double(span + qint64(offset - Moment.Offset) * 1000) / MSecsPerDay), offset};
}

TDateTime ReadingSince(TDateTime Start, int StartOffset, const TClockMoment& Moment)
{
    // The same clock: the reading itself, to the last bit.
    if (Moment.Offset == StartOffset)
        return Moment.Reading;
    // A timer started at 01:00 at +7200 reads 03:30 at the moment shown as 02:30 at +3600, because
    // 2.5 real hours passed.
    const qint64 span = MomentUtcMs(Moment) - MomentUtcMs({Start, StartOffset});
    return IncDateTime(Start, double(span) / MSecsPerDay);
}

int ClockMovedWithin(TDateTime Start, int StartOffset, TDateTime End)
{
    const QTimeZone zone = LocalZone();
    if (!zone.isValid())
        return 0;
    const qint64 span = DateTimeToMilliSeconds(End) - DateTimeToMilliSeconds(Start);
    return OffsetAtUtcMs(zone, MomentUtcMs({Start, StartOffset}) + span) - StartOffset;
}

TReadingMoments MomentsOfReading(TDateTime Reading)
{
    TReadingMoments r;
    const QTimeZone zone = LocalZone();
    const int fallback = NowUtcOffset();
    const std::pair<int, int> offsets = zone.isValid() ? OffsetsOf(zone, Reading) : std::pair{fallback, fallback};
    // The larger offset names the earlier moment.
    for (const int offset : {offsets.second, offsets.first}) {
        const TClockMoment m{Reading, offset};
        // A candidate counts only where the zone really shows that offset, so a skipped reading
        // yields none. Equal offsets, as when there is no valid zone, are stored once.
        const bool shown = !zone.isValid() || OffsetAtUtcMs(zone, MomentUtcMs(m)) == offset;
        if (shown && (r.Count == 0 || !(r.Moments[0] == m)))
            r.Moments[r.Count++] = m;
    }
    return r;
}
