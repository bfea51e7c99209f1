#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
