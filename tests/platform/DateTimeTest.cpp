#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>

TEST(DateTime, EncodeDecode)
{
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDate(2024, 2, 29), 45351.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 2, 29, 18, 0, 0, 0), 45351.75);
    int y, m, d, h, n, s, ms;
    DecodeDateTime(45351.75, y, m, d, h, n, s, ms);
    EXPECT_EQ(std::make_tuple(y, m, d, h, n, s, ms), std::make_tuple(2024, 2, 29, 18, 0, 0, 0));
    // A negative value's fraction is still the time of day.
    DecodeDateTime(-1.25, y, m, d, h, n, s, ms);
    EXPECT_EQ(std::make_tuple(y, m, d, h), std::make_tuple(1899, 12, 29, 6));
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(DateTime, RoundsToTheMillisecond)
{
    int h, n, s, ms;
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
    EXPECT_EQ(std::make_tuple(h, n, s, ms), std::make_tuple(23, 59, 59, 999));
    // Just under midnight by less than half a millisecond is the next day.
    EXPECT_DOUBLE_EQ(DateOf(45351.0 - 1e-10), 45351.0);
}

TEST(DateTime, IsoWeeks)
{
    struct Case
    {
        int y, m, d, week, isoYear;
    } cases[] = {
        {2024, 12, 30, 1, 2025}, {2021, 1, 1, 53, 2020}, {2020, 12, 31, 53, 2020}, {2023, 1, 2, 1, 2023}, {2026, 12, 12, 50, 2026},
    };
    for (const auto& c : cases) {
        int isoYear = 0;
        EXPECT_EQ(WeekOfTheYear(EncodeDate(c.y, c.m, c.d), isoYear), c.week);
        EXPECT_EQ(isoYear, c.isoYear);
    }
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 13)), 1);  // Sunday
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2026, 12, 13)), 7);
    EXPECT_DOUBLE_EQ(StartOfTheWeek(EncodeDate(2026, 12, 13) + 0.5), EncodeDate(2026, 12, 7));
}

TEST(DateTime, ReplaceableClock)
{
    SetNowFunction([] { return 45000.5; });
    EXPECT_DOUBLE_EQ(Now(), 45000.5);
    EXPECT_DOUBLE_EQ(Date(), 45000.0);
    SetNowFunction({});
    EXPECT_GT(Now(), 46000.0);
}

TEST(DateTime, ReplaceableTickCount)
{
    const qint64 a = GetTickCount64();
    const qint64 b = GetTickCount64();
    EXPECT_GE(b, a);
    qint64 fake = (qint64(1) << 33) + 5;  // beyond 32 bits: no wrap after 49 days
    SetTickCountFunction([&fake] { return fake; });
    EXPECT_EQ(GetTickCount64(), (qint64(1) << 33) + 5);
    fake += 1000;
    EXPECT_EQ(GetTickCount64(), (qint64(1) << 33) + 1005);
    SetTickCountFunction({});
    EXPECT_GE(GetTickCount64(), b);
    EXPECT_LT(GetTickCount64(), (qint64(1) << 62));
}

TEST(DateTime, MonthsAndBetween)
{
    EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 1, 31), 1), EncodeDate(2024, 2, 29));
    EXPECT_EQ(SecondsBetween(EncodeTime(10, 0, 0, 0), EncodeTime(10, 1, 1, 500)), 61);
    EXPECT_EQ(MinutesBetween(EncodeTime(10, 0, 0, 0), EncodeTime(9, 0, 0, 0)), 60);
    const QDateTime q(QDate(2026, 12, 12), QTime(13, 30));
    EXPECT_EQ(DateTimeToQDateTime(QDateTimeToDateTime(q)), q);
}

// The calendar the program reads: a moment inside it formats, and its stored text reads back
// inside it; every duration text takes its whole seconds from one rounding.
TEST(DateTime, CalendarBoundsAndDurationSeconds)
{
    const struct
    {
        double Value;
        bool Inside;
    } cases[] = {
        {EncodeDate(1, 1, 1), true},
        {EncodeDate(1, 1, 1) - 0.5, true},  // noon of the first day: negative values count back
        {EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), true},
        {EncodeDate(9999, 12, 31) + 1, false},
        {2958466.0 - 1e-9, false},  // its 15-digit text would read as 1 January 10000
        {-693594.0, false},
        {1e300, false},
        {-1e300, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCalendarDateTime(c.Value), c.Inside) << c.Value;

    EXPECT_EQ(DurationSeconds(1.0 / 24), 3600);
    EXPECT_EQ(DurationSeconds(59.6 / SecsPerDay), 60);
    EXPECT_EQ(DurationSeconds(100 - 2e-8), 8640000);
    EXPECT_EQ(DurationSeconds(MaxCalendarDuration), qint64(MaxCalendarDuration) * 86400);
    EXPECT_GT(DurationSeconds(1e300), 0);
    EXPECT_LT(DurationSeconds(-1e300), 0);
    EXPECT_EQ(DurationSeconds(std::numeric_limits<double>::quiet_NaN()), 0);
}

// Before 1899-12-30 the stored value is the date minus the time: spans, sums, order and the
// joining of a date with a time count the moments the values name.
TEST(DateTime, MomentsBeforeTheEpochCountAsTheyRead)
{
    struct Case
    {
        TDateTime Start, End;
        double Hours;
    };
    const Case cases[] = {
        {EncodeDateTime(1, 1, 2, 10, 0, 0, 0), EncodeDateTime(1, 1, 2, 11, 0, 0, 0), 1},
        {EncodeDateTime(1850, 1, 1, 23, 30, 0, 0), EncodeDateTime(1850, 1, 2, 0, 30, 0, 0), 1},
        {EncodeDateTime(1899, 12, 29, 23, 0, 0, 0), EncodeDateTime(1899, 12, 30, 1, 0, 0, 0), 2},
        {EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), EncodeDateTime(1899, 12, 31, 6, 0, 0, 0), 48},
        {EncodeDateTime(2024, 3, 5, 8, 0, 0, 0), EncodeDateTime(2024, 3, 5, 9, 30, 0, 0), 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DateTimeToQDateTime(c.Start).toString(Qt::ISODate).toStdString());
        EXPECT_NEAR(DateTimeSpan(c.Start, c.End) * 24, c.Hours, 1e-6);
        EXPECT_NEAR(DateTimeSpan(c.End, c.Start) * 24, -c.Hours, 1e-6);
        EXPECT_EQ(MilliSecondsBetween(c.Start, c.End), qint64(std::llround(c.Hours * 3600000)));
        EXPECT_NEAR(IncDateTime(c.Start, c.Hours / 24), c.End, 1e-7);
        EXPECT_NEAR(IncDateTime(c.End, -c.Hours / 24), c.Start, 1e-7);
        EXPECT_EQ(CompareDateTime(c.Start, c.End), -1);
        EXPECT_EQ(CompareDateTime(c.End, c.Start), 1);
        EXPECT_EQ(CompareDateTime(c.Start, c.Start), 0);
        EXPECT_TRUE(DateTimeBefore(c.Start, c.End));
        EXPECT_FALSE(DateTimeBefore(c.End, c.Start));
        // The date of one and the time of the other, whatever their signs.
        int y, m, d, h, n, s, ms;
        DecodeDateTime(ComposeDateTime(c.End, c.Start), y, m, d, h, n, s, ms);
        int ey, em, ed, sh, sn, ss, sms;
        DecodeDate(c.End, ey, em, ed);
        DecodeTime(c.Start, sh, sn, ss, sms);
        EXPECT_EQ(std::tie(y, m, d, h, n), std::tie(ey, em, ed, sh, sn));
    }
    // A day on from 29 December 06:00 is 30 December 06:00, two days on 31 December 06:00.
    const TDateTime morning = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    EXPECT_NEAR(IncDay(morning, 1), EncodeDateTime(1899, 12, 30, 6, 0, 0, 0), 1e-9);
    EXPECT_NEAR(IncDay(morning, 2), EncodeDateTime(1899, 12, 31, 6, 0, 0, 0), 1e-9);
    // From 1899-12-30 on the arithmetic is the plain one, to the bit.
    const TDateTime modern = 45000.123456789;
    EXPECT_EQ(DateTimeToDays(modern), modern);
    EXPECT_EQ(DaysToDateTime(modern), modern);
    EXPECT_EQ(ComposeDateTime(45000, 0.123456789), 45000.123456789);
}

namespace {

constexpr qint64 MsPerDay = 86400000;
// 1899-12-30 as a Julian day number.
constexpr qint64 EpochJulianDay = 2415019;

struct TCalendarMoment
{
    int Year, Month, Day, Hour, Minute, Second, MilliSecond;
    bool operator==(const TCalendarMoment&) const = default;
};

std::string Text(const TCalendarMoment& m)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", m.Year, m.Month, m.Day, m.Hour, m.Minute, m.Second,
                             m.MilliSecond)
        .toStdString();
}

// The plain calendar's reading of a count of milliseconds since 1899-12-30 00:00.
TCalendarMoment CalendarMoment(qint64 ms)
{
    qint64 day = ms / MsPerDay, rest = ms % MsPerDay;
    if (rest < 0) {
        rest += MsPerDay;
        --day;
    }
    const QDate date = QDate::fromJulianDay(EpochJulianDay + day);
    return {date.year(), date.month(), date.day(), int(rest / 3600000), int(rest / 60000 % 60), int(rest / 1000 % 60),
            int(rest % 1000)};
}

qint64 CalendarMilliSeconds(const QDate& date)
{
    return (date.toJulianDay() - EpochJulianDay) * MsPerDay;
}

TDateTime Encoded(const TCalendarMoment& m)
{
    return EncodeDateTime(m.Year, m.Month, m.Day, m.Hour, m.Minute, m.Second, m.MilliSecond);
}

TCalendarMoment Decoded(TDateTime value)
{
    TCalendarMoment m{};
    DecodeDateTime(value, m.Year, m.Month, m.Day, m.Hour, m.Minute, m.Second, m.MilliSecond);
    return m;
}

// The first way the moment Ms fails to read back as the calendar names it, or nothing: encoded,
// to a count of days and back, through the 15 digits of a stored file, one millisecond on from
// the one before, and a span on from the moment FromMs (the span taken from the two moments
// and the span counted by the calendar).
std::string FirstMisreading(qint64 Ms, qint64 FromMs)
{
    const TCalendarMoment want = CalendarMoment(Ms);
    const TDateTime value = Encoded(want);
    const TDateTime previous = Encoded(CalendarMoment(Ms - 1));
    const TDateTime from = Encoded(CalendarMoment(FromMs));
    const struct
    {
        const char* Way;
        TDateTime Got;
    } readings[] = {
        {"encoded", value},
        {"to days and back", DaysToDateTime(DateTimeToDays(value))},
        {"stored text", StoredTextToFloat(FloatToStoredText(value))},
        {"plus 1 ms", IncDateTime(previous, 1 / MSecsPerDay)},
        {"plus the span between", IncDateTime(from, DateTimeSpan(from, value))},
        {"plus the calendar's span", IncDateTime(from, double(Ms - FromMs) / MSecsPerDay)},
    };
    for (const auto& r : readings) {
        if (Decoded(r.Got) != want)
            return Text(want) + " " + r.Way + " reads " + Text(Decoded(r.Got));
        if (DateOf(r.Got) != EncodeDate(want.Year, want.Month, want.Day))
            return Text(want) + " " + r.Way + ": DateOf is another day";
        if (DateTimeToMilliSeconds(r.Got) != Ms)
            return Text(want) + " " + r.Way + ": counts " + std::to_string(DateTimeToMilliSeconds(r.Got) - Ms)
                   + " ms off";
    }
    if (MilliSecondsBetween(from, value) != std::abs(Ms - FromMs))
        return Text(want) + ": " + std::to_string(MilliSecondsBetween(from, value)) + " ms from " + Text(CalendarMoment(FromMs))
               + ", not " + std::to_string(std::abs(Ms - FromMs));
    if (std::fabs(DateTimeSpan(from, value) * MSecsPerDay - double(Ms - FromMs)) > 0.1)
        return Text(want) + ": the span from " + Text(CalendarMoment(FromMs)) + " is off";
    return {};
}

}  // namespace

// Every midnight from 1899-12-20 to 1900-01-05, to the millisecond around it, from moments on
// both sides of 1899-12-30.
TEST(DateTime, MomentsAroundTheMidnightsNear1899ReadAsTheCalendarSays)
{
    const qint64 offsets[] = {-86399999, -3600000, -1000, -2, -1, 0, 1, 2, 999, 43200000};
    int checked = 0, wrong = 0;
    std::string first;
    for (QDate day(1899, 12, 20); day <= QDate(1900, 1, 5); day = day.addDays(1)) {
        const qint64 midnight = CalendarMilliSeconds(day);
        for (const qint64 offset : offsets) {
            const qint64 ms = midnight + offset;
            const qint64 froms[] = {ms - 1, ms - 25 * 3600000, ms + 2 * MsPerDay + 123,
                                    CalendarMilliSeconds(QDate(1899, 12, 25)) + 43200000,
                                    CalendarMilliSeconds(QDate(1900, 1, 2)) + 43200000};
            for (const qint64 from : froms) {
                ++checked;
                const std::string misreading = FirstMisreading(ms, from);
                if (!misreading.empty() && wrong++ == 0)
                    first = misreading;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << checked << "; first: " << first;

    // The two readings the calendar was known to lose.
    const TDateTime lastMs = EncodeDateTime(1899, 12, 29, 23, 59, 59, 999);
    EXPECT_EQ(IncDateTime(lastMs, 1 / MSecsPerDay), 0.0);
    int y, m, d;
    DecodeDate(IncDateTime(lastMs, 1 / MSecsPerDay), y, m, d);
    EXPECT_EQ(std::tie(y, m, d), std::make_tuple(1899, 12, 30));
}

// Entries ending at the midnights of 27, 28, 29 and 30 December 1899 and 1 January 1900,
// started every half minute of the day before: the end, the start plus the duration (in whole
// seconds as a day fraction, or as the span between the two), reads that midnight.
TEST(DateTime, EntriesEndingAtAMidnightNear1899EndThere)
{
    for (const QDate day : {QDate(1899, 12, 27), QDate(1899, 12, 28), QDate(1899, 12, 29), QDate(1899, 12, 30), QDate(1900, 1, 1)}) {
        const qint64 midnight = CalendarMilliSeconds(day);
        const TDateTime end = Encoded(CalendarMoment(midnight));
        int wrong = 0;
        for (qint64 start = midnight - MsPerDay; start < midnight; start += 30000) {
            const TDateTime s = Encoded(CalendarMoment(start));
            const double seconds = double((midnight - start) / 1000);
            for (const double duration : {seconds / SecsPerDay, seconds * OneSecond, DateTimeSpan(s, end)}) {
                const TDateTime got = IncDateTime(s, duration);
                if (Decoded(got) != CalendarMoment(midnight) || DateTimeToMilliSeconds(got) != midnight)
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "of 3 x 2880 ending " << day.toString(Qt::ISODate).toStdString();
    }
}

// A sample of the whole calendar (years 1 to 9999) to the millisecond, with the moments at and
// just before the midnights of the days it meets, and spans between random pairs.
TEST(DateTime, MomentsAcrossTheCalendarReadAsTheCalendarSays)
{
    const qint64 first = CalendarMilliSeconds(QDate(1, 1, 1)) + 1;
    const qint64 last = CalendarMilliSeconds(QDate(9999, 12, 31)) + MsPerDay - 1;
    std::mt19937_64 random(75);
    std::uniform_int_distribution<qint64> moment(first + MsPerDay, last);
    int checked = 0, wrong = 0;
    std::string firstMisreading;
    for (int i = 0; i < 20000; ++i) {
        const qint64 ms = moment(random);
        const qint64 midnight = ms - ((ms % MsPerDay) + MsPerDay) % MsPerDay;
        const qint64 from = moment(random);
        for (const qint64 m : {ms, midnight, midnight - 1}) {
            ++checked;
            const std::string misreading = FirstMisreading(m, from);
            if (!misreading.empty() && wrong++ == 0)
                firstMisreading = misreading;
        }
    }
    EXPECT_EQ(wrong, 0) << "of " << checked << "; first: " << firstMisreading;
}

// A stored value a hair below a midnight reads as that midnight, whatever its sign: the time of
// day rounds up to 24:00, and 24:00 is the next day's start also before 1899-12-30.
TEST(DateTime, AValueAHairBelowAMidnightReadsAsThatMidnight)
{
    for (const QDate day : {QDate(1461, 4, 24), QDate(1899, 12, 28), QDate(1899, 12, 29), QDate(1899, 12, 30),
                            QDate(1899, 12, 31), QDate(2024, 3, 1), QDate(9999, 12, 31)}) {
        const TDateTime before = EncodeDate(day.addDays(-1).year(), day.addDays(-1).month(), day.addDays(-1).day());
        const TDateTime midnight = EncodeDate(day.year(), day.month(), day.day());
        // The least a value that size can lie below, and more.
        const double least = 8 * (std::nextafter(std::fabs(before) + 1, 1e300) - (std::fabs(before) + 1));
        for (const double hair : {least, 1e-10 + least, 0.4 / MSecsPerDay}) {
            const TDateTime value = before < 0 ? before - (1 - hair) : before + (1 - hair);
            SCOPED_TRACE(day.toString(Qt::ISODate).toStdString() + " less " + std::to_string(hair));
            EXPECT_EQ(Decoded(value), CalendarMoment(CalendarMilliSeconds(day)));
            EXPECT_EQ(DateOf(value), midnight);
            EXPECT_EQ(TimeOf(value), 0.0);
            EXPECT_EQ(DateTimeToMilliSeconds(value), CalendarMilliSeconds(day));
            EXPECT_EQ(DateTimeToQDateTime(value), QDateTime(day, QTime(0, 0)));
            EXPECT_NEAR(DateTimeToDays(value), DateTimeToDays(midnight), 0.5 / MSecsPerDay);
            TDateTime d = 0, t = 0;
            SplitDateTime(value, d, t);
            EXPECT_EQ(d, midnight);
            EXPECT_EQ(t, 0.0);
            EXPECT_EQ(Decoded(ComposeDateTime(value, 0.5)), CalendarMoment(CalendarMilliSeconds(day) + MsPerDay / 2));
        }
    }
    // A day and its time of day split as the table shows them, and compose back to the bit.
    for (const TDateTime value : {EncodeDateTime(1850, 1, 1, 23, 30, 0, 0), EncodeDateTime(1899, 12, 29, 0, 0, 0, 1),
                                  -1.25, 45000.123456789}) {
        TDateTime d = 0, t = 0;
        SplitDateTime(value, d, t);
        EXPECT_EQ(ComposeDateTime(d, t), value);
        EXPECT_EQ(DateOf(value), d);
    }
}

// A moment at a half second counts the same whole seconds before and after a save: from its
// whole millisecond, halves to the later second on either side of 1970.
TEST(DateTime, HalfSecondsCountTheSameWholeSecondsThroughAStoredText)
{
    const struct
    {
        TDateTime Moment;
        qint64 Seconds;
    } cases[] = {
        {EncodeDateTime(1970, 1, 1, 0, 0, 1, 500), 2},
        {EncodeDateTime(1969, 12, 31, 23, 59, 58, 500), -1},
        {EncodeDateTime(1969, 12, 31, 23, 59, 58, 499), -2},
        {EncodeDateTime(1970, 1, 1, 0, 0, 0, 499), 0},
        {EncodeDateTime(2026, 12, 14, 9, 41, 50, 500), 1797241311},
        {EncodeDateTime(1899, 12, 29, 23, 59, 59, 500), -2209161600},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WholeSeconds(c.Moment), c.Seconds) << c.Moment;
        EXPECT_EQ(WholeSeconds(StoredTextToFloat(FloatToStoredText(c.Moment))), c.Seconds) << c.Moment;
    }
    // Half seconds over the calendar: the stored text's moment counts the same seconds.
    std::mt19937_64 random(500);
    std::uniform_int_distribution<qint64> second(CalendarMilliSeconds(QDate(1, 1, 2)) / 1000,
                                                 CalendarMilliSeconds(QDate(9999, 12, 31)) / 1000);
    constexpr qint64 From1970 = qint64(25569) * 86400;
    int wrong = 0;
    for (int i = 0; i < 20000; ++i) {
        const qint64 s = second(random);
        const TDateTime moment = Encoded(CalendarMoment(s * 1000 + 500));
        const qint64 want = s - From1970 + 1;
        if (WholeSeconds(moment) != want || WholeSeconds(StoredTextToFloat(FloatToStoredText(moment))) != want)
            ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "of 20000";
}

// A span counts the same whole seconds whatever its date, across 1970 and 1899-12-30 too.
TEST(DateTime, SpanOfHalfSecondMomentsCountsTheSameOnEveryDate)
{
    const TDateTime starts[] = {EncodeDateTime(1969, 12, 31, 23, 59, 59, 500), EncodeDateTime(1970, 1, 1, 0, 0, 0, 500),
                                EncodeDateTime(1969, 12, 31, 23, 59, 58, 500), EncodeDateTime(1899, 12, 29, 23, 59, 59, 500),
                                EncodeDateTime(1650, 6, 1, 12, 0, 0, 500), EncodeDateTime(2026, 12, 14, 9, 0, 0, 500)};
    for (const TDateTime start : starts)
        for (const qint64 span : {qint64(1), qint64(2), qint64(3600)}) {
            const TDateTime end = Encoded(CalendarMoment(DateTimeToMilliSeconds(start) + span * 1000));
            EXPECT_EQ(WholeSeconds(end) - WholeSeconds(start), span) << start << " + " << span;
        }
}
