#pragma once

#include "platform/core/Types.h"

#include <QDateTime>

#include <functional>

// Date arithmetic on TDateTime (days since 1899-12-30, fraction = time of day).
// Negative values count back from 1899-12-30; their fraction is still the time of day.

constexpr double MSecsPerDay = 86400000.0;
constexpr double SecsPerDay = 86400.0;
constexpr double OneHour = 1.0 / 24.0;
constexpr double OneMinute = 1.0 / 1440.0;
constexpr double OneSecond = 1.0 / 86400.0;

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
// Raise EConvertError on an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);

void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec);

TDateTime DateOf(TDateTime value);  // midnight of the same day
TDateTime TimeOf(TDateTime value);  // the time of day alone
int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int DayOf(TDateTime value);
// 1 = Sunday .. 7 = Saturday
int DayOfWeek(TDateTime value);
// ISO 8601: 1 = Monday .. 7 = Sunday
int DayOfTheWeek(TDateTime value);
int DayOfTheYear(TDateTime value);
// ISO 8601 week (1..53) and the ISO week-numbering year it belongs to.
int WeekOfTheYear(TDateTime value, int& isoYear);
int WeekOfTheYear(TDateTime value);
TDateTime StartOfTheWeek(TDateTime value);  // Monday 00:00
TDateTime IncMonth(TDateTime value, int months = 1);
TDateTime IncDay(TDateTime value, int days = 1);

// Before 1899-12-30 the stored value is the date minus the time, so it does not count forward
// through the day. All arithmetic on moments goes through these, never through raw subtraction
// or comparison of two stored values. From 1899-12-30 on they equal plain arithmetic.
// The moment as a plain count of days (the time of day counting forward), and back.
double DateTimeToDays(TDateTime value);
TDateTime DaysToDateTime(double days);
// The signed span from Start to End, in days.
double DateTimeSpan(TDateTime Start, TDateTime End);
// The moment Days (a signed span) after Value.
TDateTime IncDateTime(TDateTime Value, double Days);
// -1, 0 or 1 as A lies before, at or after B.
int CompareDateTime(TDateTime A, TDateTime B);
bool DateTimeBefore(TDateTime A, TDateTime B);
// The day ADate reads as, at the time of day of ATime.
TDateTime ComposeDateTime(TDateTime ADate, TDateTime ATime);
// The day Value reads as and its time of day as stored (0 when it reads as the next midnight):
// ComposeDateTime(Day, Time) gives Value back.
void SplitDateTime(TDateTime Value, TDateTime& Day, TDateTime& Time);

// The calendar the program reads and writes: the years 1 to 9999. A moment outside it does not
// format, and its stored text (15 significant digits) would not read back inside it.
constexpr double MinCalendarDateTime = -693594.0;  // exclusive: 1 January 1 starts just above
constexpr double MaxCalendarDateTime = 2958466.0;  // exclusive: 1 January 10000
bool IsCalendarDateTime(TDateTime value);
// The longest duration two moments of the calendar can span, in days.
constexpr double MaxCalendarDuration = MaxCalendarDateTime - MinCalendarDateTime;

// A duration in days as whole seconds, rounded to the nearest: the one reading of every
// duration text, so that a total reads the same in every place (hours and minutes are cut from
// it, never rounded apart). Values beyond any stored total saturate instead of overflowing.
qint64 DurationSeconds(double days);

// A moment as whole milliseconds since 1899-12-30 00:00 (the time of day counting forward, also
// before that day), rounded to the nearest: the count spans and whole seconds are taken from.
qint64 DateTimeToMilliSeconds(TDateTime value);
// The same counted from 1970-01-01 00:00: the reading's milliseconds since 1970 as if it were UTC.
qint64 DateTimeToMilliSecondsSince1970(TDateTime value);

// A moment as the whole seconds since 1970-01-01 that the cloud service keeps of it (from its
// whole millisecond, halves away from zero; no time-zone shift; before 1970 negative). Durations count in these seconds, so
// an entry lasts, and bills, the same here, at the service and for every member of a project.
qint64 WholeSeconds(TDateTime value);
// The moment at that whole second: what a time shown in whole seconds reads, so that the times
// shown and the durations between them agree.
TDateTime RoundToWholeSecond(TDateTime value);

// Whole units between two moments (each to its whole millisecond), ignoring sign, cut toward zero.
qint64 MilliSecondsBetween(TDateTime a, TDateTime b);
qint64 SecondsBetween(TDateTime a, TDateTime b);
qint64 MinutesBetween(TDateTime a, TDateTime b);

// Conversion to and from Qt (local time); an invalid QDateTime gives 0.
TDateTime QDateTimeToDateTime(const QDateTime& dt);
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateToDateTime(const QDate& d);
QDate DateTimeToQDate(TDateTime value);

// Unix time (seconds since 1970-01-01, UTC) to and from the local TDateTime.
TDateTime UnixToDateTime(qint64 unixSeconds);
qint64 DateTimeToUnix(TDateTime value);

// The one clock of the program. Tests replace it with SetNowFunction(); an empty function
// restores the system clock.
TDateTime Now();
TDateTime Date();
void SetNowFunction(std::function<TDateTime()> now);
// Whether a test replaced the clock.
bool NowReplaced();

// A 64-bit millisecond tick count that only moves forward (a steady clock, not the time of
// day), for measuring short intervals such as "1000 ms since the last close". Tests replace it
// with SetTickCountFunction(); an empty function restores the steady clock.
qint64 GetTickCount64();
void SetTickCountFunction(std::function<qint64()> tickCount);
