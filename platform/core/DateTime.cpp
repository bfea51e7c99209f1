#include "platform/core/DateTime.h"

#include "platform/core/Exception.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

namespace {

// 1899-12-30 as a Julian day number.
constexpr qint64 kEpochJulianDay = 2415019;

std::mutex gClockMutex;
std::function<TDateTime()> gNow;
std::function<qint64()> gTickCount;

// A fraction of a day that reads, to the millisecond, as 24:00: the next day's midnight.
bool ReadsAsNextDay(double frac)
{
    return frac * MSecsPerDay >= MSecsPerDay - 0.5;
}

// Split a TDateTime into its day and the milliseconds of the day, rounded to the nearest: the
// time part of a negative value is its absolute fraction. A time that rounds to 24:00 is the
// next day's midnight, before 1899-12-30 too, since the date counts forward there as well.
void Split(TDateTime value, qint64& days, qint64& msecOfDay)
{
    double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    qint64 ms = qint64(std::llround(frac * MSecsPerDay));
    if (ms >= qint64(MSecsPerDay)) {
        ms -= qint64(MSecsPerDay);
        whole += 1;
    }
    days = qint64(whole);
    msecOfDay = ms;
}

TDateTime Combine(qint64 days, qint64 msecOfDay)
{
    const double t = double(msecOfDay) / MSecsPerDay;
    return days >= 0 ? double(days) + t : double(days) - t;
}

}  // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0));
}

int DaysInAMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return (month == 2 && IsLeapYear(year)) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    result = double(QDate(year, month, day).toJulianDay() - kEpochJulianDay);
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
        return false;
    result = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r = 0;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r = 0;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    const TDateTime d = EncodeDate(year, month, day);
    const TDateTime t = EncodeTime(hour, min, sec, msec);
    return d >= 0 ? d + t : d - t;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    qint64 days = 0, ms = 0;
    Split(value, days, ms);
    QDate d = QDate::fromJulianDay(days + kEpochJulianDay);
    if (!d.isValid()) {
        year = month = day = 0;
        return;
    }
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    qint64 days = 0, ms = 0;
    Split(value, days, ms);
    hour = int(ms / 3600000);
    min = int(ms / 60000 % 60);
    sec = int(ms / 1000 % 60);
    msec = int(ms % 1000);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec)
{
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
}

TDateTime DateOf(TDateTime value)
{
    qint64 days = 0, ms = 0;
    Split(value, days, ms);
    return double(days);
}

TDateTime TimeOf(TDateTime value)
{
    qint64 days = 0, ms = 0;
    Split(value, days, ms);
    return double(ms) / MSecsPerDay;
}

int YearOf(TDateTime value) { int y, m, d; DecodeDate(value, y, m, d); return y; }
int MonthOf(TDateTime value) { int y, m, d; DecodeDate(value, y, m, d); return m; }
int DayOf(TDateTime value) { int y, m, d; DecodeDate(value, y, m, d); return d; }

int DayOfWeek(TDateTime value)
{
    return DayOfTheWeek(value) % 7 + 1;
}

int DayOfTheWeek(TDateTime value)
{
    qint64 days = 0, ms = 0;
    Split(value, days, ms);
    return QDate::fromJulianDay(days + kEpochJulianDay).dayOfWeek();
}

int DayOfTheYear(TDateTime value)
{
    qint64 days = 0, ms = 0;
    Split(value, days, ms);
    return QDate::fromJulianDay(days + kEpochJulianDay).dayOfYear();
}

int WeekOfTheYear(TDateTime value, int& isoYear)
{
    qint64 days = 0, ms = 0;
    Split(value, days, ms);
    return QDate::fromJulianDay(days + kEpochJulianDay).weekNumber(&isoYear);
}

int WeekOfTheYear(TDateTime value)
{
    int y = 0;
    return WeekOfTheYear(value, y);
}

TDateTime StartOfTheWeek(TDateTime value)
{
    return DateOf(value) - (DayOfTheWeek(value) - 1);
}

TDateTime IncMonth(TDateTime value, int months)
{
    qint64 days = 0, ms = 0;
    Split(value, days, ms);
    QDate d = QDate::fromJulianDay(days + kEpochJulianDay).addMonths(months);
    return Combine(d.toJulianDay() - kEpochJulianDay, ms);
}

TDateTime IncDay(TDateTime value, int days)
{
    return IncDateTime(value, days);
}

double DateTimeToDays(TDateTime value)
{
    if (!(value < 0))
        return value;
    // whole - (value - whole): the date plus the time of day.
    const double whole = std::trunc(value);
    return 2 * whole - value;
}

TDateTime DaysToDateTime(double days)
{
    if (!(days < 0))
        return days;
    double day = std::floor(days);
    double time = days - day;
    // A hair below a midnight is that midnight: stored as the day before minus almost a whole
    // day, it would lie within a digit of the midnight two days earlier.
    if (ReadsAsNextDay(time)) {
        day += 1;
        time = 0;
    }
    return day < 0 ? day - time : day + time;
}

double DateTimeSpan(TDateTime Start, TDateTime End)
{
    return DateTimeToDays(End) - DateTimeToDays(Start);
}

TDateTime IncDateTime(TDateTime Value, double Days)
{
    return DaysToDateTime(DateTimeToDays(Value) + Days);
}

int CompareDateTime(TDateTime A, TDateTime B)
{
    const double a = DateTimeToDays(A), b = DateTimeToDays(B);
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool DateTimeBefore(TDateTime A, TDateTime B)
{
    return DateTimeToDays(A) < DateTimeToDays(B);
}

TDateTime ComposeDateTime(TDateTime ADate, TDateTime ATime)
{
    qint64 days = 0, ms = 0;
    Split(ADate, days, ms);
    double time = std::fabs(ATime - std::trunc(ATime));
    if (ReadsAsNextDay(time)) {
        ++days;
        time = 0;
    }
    const double day = double(days);
    return day < 0 ? day - time : day + time;
}

void SplitDateTime(TDateTime Value, TDateTime& Day, TDateTime& Time)
{
    double day = std::trunc(Value);
    double time = std::fabs(Value - day);
    if (ReadsAsNextDay(time)) {
        day += 1;
        time = 0;
    }
    Day = day + 0.0;  // no negative zero
    Time = time;
}

bool IsCalendarDateTime(TDateTime value)
{
    // The margin keeps the 15-digit text of a stored value inside the bounds too.
    constexpr double margin = 5e-9;
    return std::isfinite(value) && value > MinCalendarDateTime + margin && value < MaxCalendarDateTime - margin;
}

qint64 DurationSeconds(double days)
{
    // 2^53 seconds: far beyond any sum of stored durations, still exact in a double.
    constexpr double limit = 9007199254740992.0;
    if (std::isnan(days))
        return 0;
    const double s = std::round(days * SecsPerDay);
    return qint64(std::clamp(s, -limit, limit));
}

qint64 DateTimeToMilliSeconds(TDateTime value)
{
    if (std::isnan(value))
        return 0;
    // Far beyond any date the program can hold: kept in range rather than converted undefined.
    constexpr double limit = 1e10;
    qint64 days = 0, ms = 0;
    Split(std::clamp(value, -limit, limit), days, ms);
    return days * qint64(MSecsPerDay) + ms;
}

qint64 DateTimeToMilliSecondsSince1970(TDateTime value)
{
    return DateTimeToMilliSeconds(value) - qint64(25569) * qint64(MSecsPerDay);
}

qint64 WholeSeconds(TDateTime value)
{
    if (std::isnan(value))
        return 0;
    // From the whole millisecond, which a stored value's 15 digits give back exactly, so a moment
    // at a half second rounds the same way before and after a save. Halves go to the later second
    // on every date, so the two ends of a span round alike and a duration never depends on its date.
    const qint64 ms = DateTimeToMilliSecondsSince1970(value);
    qint64 seconds = ms / 1000, rest = ms % 1000;
    if (rest < 0)
    {
        --seconds;
        rest += 1000;
    }
    return rest >= 500 ? seconds + 1 : seconds;
}

TDateTime RoundToWholeSecond(TDateTime value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e7)
        return value;
    const qint64 since1899 = WholeSeconds(value) + qint64(25569) * qint64(SecsPerDay);
    return DaysToDateTime(double(since1899) / SecsPerDay);
}

qint64 MilliSecondsBetween(TDateTime a, TDateTime b)
{
    const qint64 span = DateTimeToMilliSeconds(b) - DateTimeToMilliSeconds(a);
    return span < 0 ? -span : span;
}

qint64 SecondsBetween(TDateTime a, TDateTime b)
{
    return MilliSecondsBetween(a, b) / 1000;
}

qint64 MinutesBetween(TDateTime a, TDateTime b)
{
    return MilliSecondsBetween(a, b) / 60000;
}

TDateTime QDateTimeToDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    const QDate d = dt.date();
    const QTime t = dt.time();
    return Combine(d.toJulianDay() - kEpochJulianDay, t.msecsSinceStartOfDay());
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    qint64 days = 0, ms = 0;
    Split(value, days, ms);
    return QDateTime(QDate::fromJulianDay(days + kEpochJulianDay), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

TDateTime QDateToDateTime(const QDate& d)
{
    return d.isValid() ? double(d.toJulianDay() - kEpochJulianDay) : 0.0;
}

QDate DateTimeToQDate(TDateTime value)
{
    qint64 days = 0, ms = 0;
    Split(value, days, ms);
    return QDate::fromJulianDay(days + kEpochJulianDay);
}

TDateTime UnixToDateTime(qint64 unixSeconds)
{
    return QDateTimeToDateTime(QDateTime::fromSecsSinceEpoch(unixSeconds).toLocalTime());
}

qint64 DateTimeToUnix(TDateTime value)
{
    return DateTimeToQDateTime(value).toSecsSinceEpoch();
}

TDateTime Now()
{
    {
        std::lock_guard<std::mutex> lock(gClockMutex);
        if (gNow)
            return gNow();
    }
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime Date()
{
    return DateOf(Now());
}

void SetNowFunction(std::function<TDateTime()> now)
{
    std::lock_guard<std::mutex> lock(gClockMutex);
    gNow = std::move(now);
}

bool NowReplaced()
{
    std::lock_guard<std::mutex> lock(gClockMutex);
    return bool(gNow);
}

qint64 GetTickCount64()
{
    {
        std::lock_guard<std::mutex> lock(gClockMutex);
        if (gTickCount)
            return gTickCount();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SetTickCountFunction(std::function<qint64()> tickCount)
{
    std::lock_guard<std::mutex> lock(gClockMutex);
    gTickCount = std::move(tickCount);
}
