/*
 * Checks date and time text against the format settings: the codes of FormatDateTime, the patterns
 * and separators a TFormatSettings carries, and the readers TryStrToDate, TryStrToTime and
 * TryStrToDateTime together with their raising forms. The fixture fixes the clock so that dates
 * with no year, or with a two-digit year, resolve the same way on every run. TearDown removes that
 * clock and reinstalls the invariant settings, because both are process-wide. Settings made from a
 * locale are checked by writing a moment and reading it back with the same settings.
 */
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// A fixed "today" (2026-12-12) so missing and two-digit years are predictable.
class DateTextTest : public ::testing::Test
{
protected:
    // Installed before each test so that anything that asks for today gets this moment; TearDown
    // passes an empty function to return to the real clock.
    void SetUp() override { SetNowFunction([] { return EncodeDateTime(2026, 12, 12, 10, 0, 0, 0); }); }
    void TearDown() override
    {
        SetNowFunction({});
        SetFormatSettings(TFormatSettings::Invariant());
    }
};

// Day first, "-" between date parts, "." between time parts, 24-hour clock.
TFormatSettings DutchLikeSettings()
{
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char('.');
    fs.DateSeparator = QLatin1Char('-');
    fs.TimeSeparator = QLatin1Char('.');
    // Single d and M write no leading zeros, so DateToStr gives 5-3-2024.
    fs.ShortDateFormat = QStringLiteral("d-M-yyyy");
    // A ':' in these patterns is written as TimeSeparator, so the long time of 14:07:09 comes out
    // as 14.07.09.
    fs.LongTimeFormat = QStringLiteral("HH:mm:ss");
    fs.ShortTimeFormat = QStringLiteral("HH:mm");
    return fs;
}

TEST_F(DateTextTest, FormatCodes)
{
    const TFormatSettings fs = TFormatSettings::Invariant();
    const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);  // a Tuesday
    // The codes ignore case (MMMM D, YYYY); m right after an h code means minutes, otherwise it
    // means month (hh mm gives 14 07, yyyy mm gives 2024 03). am/pm and a/p switch to a 12-hour
    // clock and keep the case written. c and an empty format give the short date plus the long
    // time, quoted text is copied as written, and text that is not a code, such as [x], passes
    // through.
    const struct
    {
        const char* format;
        const char* expected;
    } cases[] = {
        {"d/m/yyyy", "5/3/2024"},
        {"dd-mm-yy", "05-03-24"},
        {"ddd dddd", "Tue Tuesday"},
        {"mmm mmmm", "Mar March"},
        {"MMMM D, YYYY", "March 5, 2024"},
        {"h:m", "14:7"},
        {"hh:mm", "14:07"},
        {"hh mm", "14 07"},
        {"yyyy mm", "2024 03"},
        {"hh:nn:ss.zzz", "14:07:09.045"},
        {"s z", "9 45"},
        {"h:mm am/pm", "2:07 pm"},
        {"h:mm AM/PM", "2:07 PM"},
        {"hh a/p", "02 p"},
        {"hh:nn ampm", "02:07 PM"},
        {"c", "3/5/2024 2:07:09 PM"},
        {"", "3/5/2024 2:07:09 PM"},
        {"ddddd", "3/5/2024"},
        {"dddddd", "Tuesday, March 5, 2024"},
        {"t", "2:07 PM"},
        {"tt", "2:07:09 PM"},
        {"\"Week\" d", "Week 5"},
        {"yyyy'm'", "2024m"},
        {"e", "2024"},
        {"[x] yyyy", "[x] 2024"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), v, fs), QString::fromUtf8(c.expected)) << c.format;

    EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5), fs), "3/5/2024");  // midnight: no time
    // On the 12-hour clock, hour 0 shows as 12 AM and hour 12 as 12 PM.
    EXPECT_EQ(FormatDateTime("h:nn AM/PM", EncodeTime(0, 30, 0, 0), fs), "12:30 AM");
    EXPECT_EQ(FormatDateTime("h:nn AM/PM", EncodeTime(12, 0, 0, 0), fs), "12:00 PM");
    // -1.25 lies one day and a quarter before day 0: the date is 29 December 1899, and the
    // fraction .25 reads as 06:00.
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", -1.25, fs), "29/12/1899 06:00");
}

TEST_F(DateTextTest, SeparatorsAndPatternsOfTheSettings)
{
    const TFormatSettings fs = DutchLikeSettings();
    const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
    // The '/' and ':' in a format stand for the settings' DateSeparator and TimeSeparator, so
    // these settings turn them into '-' and '.'.
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", v, fs), "05-03-2024 14.07");
    EXPECT_EQ(DateToStr(v, fs), "5-3-2024");
    EXPECT_EQ(TimeToStr(v, fs), "14.07.09");
    EXPECT_EQ(DateTimeToStr(v, fs), "5-3-2024 14.07.09");
    // The overloads without settings read the installed ones.
    SetFormatSettings(fs);
    EXPECT_EQ(DateToStr(v), "5-3-2024");
}

TEST_F(DateTextTest, ValuesOutsideTheCalendarRaise)
{
    // A day past year 9999 or before year 1, and NaN, raise EConvertError, while both ends of that
    // range still format.
    EXPECT_THROW(FormatDateTime("yyyy", 3e6), EConvertError);
    EXPECT_THROW(FormatDateTime("yyyy", -700000), EConvertError);
    EXPECT_THROW(FormatDateTime("yyyy", std::numeric_limits<double>::quiet_NaN()), EConvertError);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", EncodeDate(9999, 12, 31)), "9999-12-31");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", EncodeDate(1, 1, 1)), "0001-01-01");
}

TEST_F(DateTextTest, ReadingDates)
{
    TFormatSettings dmy = DutchLikeSettings();
    TFormatSettings ymd = TFormatSettings::Invariant();
    ymd.ShortDateFormat = QStringLiteral("yyyy-MM-dd");
    ymd.DateSeparator = QLatin1Char('-');
    const TFormatSettings mdy = TFormatSettings::Invariant();
    // Fields are read in the order of the short date pattern, which is month first for the
    // invariant set. Spaces around the numbers are allowed, and a missing year takes the fixed
    // year 2026. A wrong separator, trailing text, a month or day out of range, or an empty text
    // fails.
    const struct
    {
        const TFormatSettings* fs;
        const char* text;
        int y, m, d;  // y 0: must fail
    } cases[] = {
        {&mdy, "3/5/2024", 2024, 3, 5},
        {&mdy, " 3 / 5 / 2024 ", 2024, 3, 5},
        {&mdy, "3/5", 2026, 3, 5},       // this year
        {&mdy, "3/5/24", 2024, 3, 5},    // window of 50 years back from 2026: 1976..2075
        {&mdy, "3/5/75", 2075, 3, 5},
        {&mdy, "3/5/76", 1976, 3, 5},
        {&mdy, "3/5/0024", 24, 3, 5},    // four digits are taken as written
        {&mdy, "13/5/2024", 0, 0, 0},
        {&mdy, "2/30/2024", 0, 0, 0},
        {&mdy, "3-5-2024", 0, 0, 0},
        {&mdy, "3/5/2024 x", 0, 0, 0},
        {&mdy, "", 0, 0, 0},
        {&mdy, "3/", 0, 0, 0},
        {&dmy, "05-03-2024", 2024, 3, 5},
        {&dmy, "5-3", 2026, 3, 5},
        {&ymd, "2024-03-05", 2024, 3, 5},
    };
    for (const auto& c : cases) {
        TDateTime v = -1;
        const bool ok = TryStrToDate(c.text, v, *c.fs);
        EXPECT_EQ(ok, c.y != 0) << c.text;
        if (ok && c.y != 0) {
            EXPECT_DOUBLE_EQ(v, EncodeDate(c.y, c.m, c.d)) << c.text;
        }
    }
    // With window 0, a two-digit year is placed in the century of the fixed year 2026, so 99
    // becomes 2099.
    dmy.TwoDigitYearCenturyWindow = 0;
    EXPECT_DOUBLE_EQ(StrToDate("5-3-99", dmy), EncodeDate(2099, 3, 5));
}

TEST_F(DateTextTest, ReadingTimes)
{
    const TFormatSettings fs = TFormatSettings::Invariant();
    const struct
    {
        const char* text;
        bool ok;
        int h, n, s, ms;
    } cases[] = {
        {"14:07", true, 14, 7, 0, 0},
        {"14", true, 14, 0, 0, 0},
        {"1:2:3", true, 1, 2, 3, 0},
        {"14:07:09.5", true, 14, 7, 9, 500},
        {"14:07:09.045", true, 14, 7, 9, 45},
        {"2:07 PM", true, 14, 7, 0, 0},
        {"2:07 pm", true, 14, 7, 0, 0},
        {"12 AM", true, 0, 0, 0, 0},       // midnight
        {"12:30 AM", true, 0, 30, 0, 0},
        {"12 PM", true, 12, 0, 0, 0},      // noon
        {"PM 2:00", true, 14, 0, 0, 0},
        {"13 PM", false, 0, 0, 0, 0},
        {"0 AM", false, 0, 0, 0, 0},
        {"24:00", false, 0, 0, 0, 0},
        {"10:60", false, 0, 0, 0, 0},
        {"10:", false, 0, 0, 0, 0},
        {"ten", false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        TDateTime v = -1;
        EXPECT_EQ(TryStrToTime(c.text, v, fs), c.ok) << c.text;
        if (c.ok) {
            // Times are fractions of a day, where 1 ms is about 1.16e-8, so 1e-12 still tells
            // single milliseconds apart.
            EXPECT_NEAR(v, EncodeTime(c.h, c.n, c.s, c.ms), 1e-12) << c.text;
        }
    }
}

TEST_F(DateTextTest, ReadingDateAndTime)
{
    const TFormatSettings fs = TFormatSettings::Invariant();
    // A date alone, a time alone, or both separated by a space are accepted; a time alone lands on
    // day 0.
    EXPECT_DOUBLE_EQ(StrToDateTime("3/5/2024 14:07", fs), EncodeDateTime(2024, 3, 5, 14, 7, 0, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime("3/5/2024", fs), EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(StrToDateTime("14:07", fs), EncodeTime(14, 7, 0, 0));
    // Combines a time with a date before 1899-12-30, where the value is negative.
    EXPECT_DOUBLE_EQ(StrToDateTime("3/5/1899 6:00", fs), EncodeDateTime(1899, 3, 5, 6, 0, 0, 0));
    try {
        StrToDateTime("3/5/2024 25:00", fs);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        // The message quotes the rejected text in full.
        EXPECT_EQ(e.Message(), "'3/5/2024 25:00' is not a valid date and time");
    }
    EXPECT_THROW(StrToDate("x", fs), EConvertError);
    EXPECT_THROW(StrToTime("x", fs), EConvertError);
    TDateTime v = 0;
    // A 1000-digit text must be rejected, not read as a number of days.
    EXPECT_FALSE(TryStrToDateTime(QString(1000, QLatin1Char('1')), v, fs));
}

TEST_F(DateTextTest, LocaleTextsReadBack)
{
    const TDateTime v = EncodeDateTime(2024, 11, 23, 21, 5, 30, 0);
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::English, QLocale::UnitedKingdom),
                                  QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Dutch, QLocale::Netherlands),
                                  QLocale(QLocale::French, QLocale::France)}) {
        const TFormatSettings fs = TFormatSettings::FromLocale(locale);
        const QString text = DateTimeToStr(v, fs);
        TDateTime back = 0;
        ASSERT_TRUE(TryStrToDateTime(text, back, fs)) << locale.name().toStdString() << " " << text.toStdString();
        // Read back to within 1e-9 of a day, which is under 0.1 ms.
        EXPECT_NEAR(back, v, 1e-9) << locale.name().toStdString() << " " << text.toStdString();
        // The list separator follows the decimal separator: ';' where the decimal separator is
        // ',', otherwise ','.
        EXPECT_EQ(fs.ListSeparator, fs.DecimalSeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(','));
    }
}

// The conventions installed at start-up, by locale: the date order of the short date, the time
// of the status texts and the currency (the C locale names none: the program's "€").
TEST_F(DateTextTest, ConventionsOfTheUsersLocale)
{
    struct Case {
        QLocale locale;
        const char* shortDate;
        const char* time;
        const char* currency;
    };
    // The US row has a two-digit year and a 12-hour time. Each short date must read back as 13
    // December 2026 with the same settings, and for two-digit years that relies on the fixture's
    // fixed clock.
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "13/12/2026", "05:28:48", "£"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "12/13/26", "5:28:48 AM", "$"},
        {QLocale(QLocale::German, QLocale::Germany), "13.12.26", "05:28:48", "€"},
        {QLocale::c(), "13-12-2026", "05:28:48", "€"},
    };
    const TDateTime v = EncodeDateTime(2026, 12, 13, 5, 28, 48, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const TFormatSettings fs = TFormatSettings::FromLocale(c.locale);
        EXPECT_EQ(DateToStr(v, fs), QString::fromUtf8(c.shortDate));
        EXPECT_EQ(TimeToStr(v, fs), QString::fromUtf8(c.time));
        EXPECT_EQ(fs.CurrencyString, QString::fromUtf8(c.currency));
        TDateTime back = 0;
        EXPECT_TRUE(TryStrToDate(DateToStr(v, fs), back, fs));
        EXPECT_EQ(back, EncodeDate(2026, 12, 13));
    }
}

}  // namespace
