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
    const int before = OffsetAtUtcMs(Zone, naive - Around);
    const int after = OffsetAtUtcMs(Zone, naive + Around);
    const bool beforeFits = OffsetAtUtcMs(Zone, naive - qint64(before) * 1000) == before;
    const bool afterFits = OffsetAtUtcMs(Zone, naive - qint64(after) * 1000) == after;
    if (beforeFits != afterFits) {
        const int only = beforeFits ? before : after;
        return {only, only};
    }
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

std::optional<TClockShift> ClockChangeWithin(TDateTime Start, TDateTime End)
{
    const QTimeZone zone = LocalZone();
    if (!zone.isValid() || !zone.hasTransitions() || !DateTimeBefore(Start, End))
        return std::nullopt;
    const qint64 earliest = DateTimeToMilliSecondsSince1970(Start) - qint64(OffsetsOf(zone, Start).second) * 1000;
    const qint64 latest = DateTimeToMilliSecondsSince1970(End) - qint64(OffsetsOf(zone, End).first) * 1000;
    const QTimeZone::OffsetData change =
        zone.nextTransition(QDateTime::fromMSecsSinceEpoch(earliest, Qt::UTC));
    if (!change.atUtc.isValid() || change.atUtc.toMSecsSinceEpoch() > latest)
        return std::nullopt;
    const qint64 at = change.atUtc.toMSecsSinceEpoch();
    const int shift = change.offsetFromUtc - OffsetAtUtcMs(zone, at - 1);
    if (shift == 0)
        return std::nullopt;
    TClockShift result;
    result.Seconds = shift;
    result.WallEnd = IncDateTime(End, double(shift) / 86400.0);
    return result;
}

TDateTime WallReadingAfter(TDateTime Local, int LocalOffset, double Days)
{
    const QTimeZone zone = LocalZone();
    const qint64 span = qint64(std::llround(Days * MSecsPerDay));
    const qint64 utc = DateTimeToMilliSecondsSince1970(Local) - qint64(LocalOffset) * 1000 + span;
    const int offset = zone.isValid() ? OffsetAtUtcMs(zone, utc) : LocalOffset;
    return IncDateTime(Local, double(span + qint64(offset - LocalOffset) * 1000) / MSecsPerDay);
}
