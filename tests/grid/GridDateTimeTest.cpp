/*
 * Tests the grid's date and time helpers under fixed format settings and a pinned clock. It covers
 * how the grid derives its own date and time patterns from the short date format, how date codes
 * and clock durations become text, and how duration texts, patterned texts and cell texts are read
 * back. Every settings change goes through Use, which sets the process settings and then rebuilds
 * the grid formats from them. SetUp and TearDown both put back the invariant settings, so no test
 * sees another's settings or clock.
 */
#include "grid/GridDateTime.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

// One reading case: the pattern, the text read by it, whether the read must succeed, and the value
// the output variable must hold afterwards, checked on failure too.
struct ReadCase
{
    const char* pattern;
    const char* text;
    bool ok;
    // A day count with the time of day as its fraction, the form TDateTime values take in these
    // tests.
    double expected;
};

// Process settings and "today" (2026-12-12) are fixed per test; the grid formats follow them.
class GridDateTimeTest : public ::testing::Test
{
protected:
    // The clock is pinned so that any result that depends on Now is the same on every run.
    void SetUp() override
    {
        SetNowFunction([] { return EncodeDateTime(2026, 12, 12, 10, 0, 0, 0); });
        Use(TFormatSettings::Invariant());
    }
    void TearDown() override
    {
        // An empty function is handed back so that later tests do not see the pinned clock.
        SetNowFunction({});
        Use(TFormatSettings::Invariant());
    }
    static void Use(const TFormatSettings& fs)
    {
        // The settings come first: InitGridDateFormats builds the grid formats from the settings
        // in force, so calling it before SetFormatSettings would leave them built from the
        // previous settings.
        SetFormatSettings(fs);
        InitGridDateFormats();
    }
    // Day first, "-" between date parts, decimal comma.
    static TFormatSettings Dutch()
    {
        // Starting from the invariant settings keeps every field not set below at its invariant
        // value.
        TFormatSettings fs = TFormatSettings::Invariant();
        fs.DecimalSeparator = QLatin1Char(',');
        fs.ThousandSeparator = QLatin1Char('.');
        fs.DateSeparator = QLatin1Char('-');
        fs.ShortDateFormat = QStringLiteral("d-M-yy");
        fs.ShortTimeFormat = QStringLiteral("H:mm");
        fs.LongTimeFormat = QStringLiteral("H:mm:ss");
        return fs;
    }
};

// The grid pattern always has two-digit day and month and a four-digit year, the same for short
// and long date, whatever the short date gave: "d/m/yyyy" becomes "dd/MM/yyyy", with lowercase m
// taken as the month, and "d/M/yy" with separator "." becomes "dd.MM.yyyy".
TEST_F(GridDateTimeTest, GridDateFormatsNormaliseTheShortDate)
{
    const struct
    {
        const char* shortDate;
        char separator;
        const char* pattern;
        char gridSeparator;
    } cases[] = {
        {"d-M-yy", '-', "dd-MM-yyyy", '-'},
        {"M/d/yyyy", '/', "MM/dd/yyyy", '/'},
        {"dd.MM.yy", '.', "dd.MM.yyyy", '.'},
        {"yyyy-MM-dd", '-', "yyyy-MM-dd", '-'},
        {"d/m/yyyy", '/', "dd/MM/yyyy", '/'},
        // "/" stands for the separator: today's text shows "-", which the pattern then takes.
        {"M/d/yyyy", '-', "MM-dd-yyyy", '-'},
        {"d/M/yy", '.', "dd.MM.yyyy", '.'},
    };
    for (const auto& c : cases) {
        TFormatSettings fs = TFormatSettings::Invariant();
        fs.ShortDateFormat = QString::fromLatin1(c.shortDate);
        fs.DateSeparator = QLatin1Char(c.separator);
        Use(fs);
        // Seconds change only the time formats; the date part must be the same in both.
        for (bool seconds : {false, true}) {
            const TFormatSettings& g = GridDateFormats(seconds);
            EXPECT_EQ(g.ShortDateFormat, QString::fromLatin1(c.pattern)) << c.shortDate;
            EXPECT_EQ(g.LongDateFormat, QString::fromLatin1(c.pattern)) << c.shortDate;
            EXPECT_EQ(g.DateSeparator, QLatin1Char(c.gridSeparator)) << c.shortDate;
            // hh:mm without seconds and hh:mm:ss with them, for both the short and the long time.
            EXPECT_EQ(g.ShortTimeFormat, seconds ? "hh:mm:ss" : "hh:mm");
            EXPECT_EQ(g.LongTimeFormat, seconds ? "hh:mm:ss" : "hh:mm");
        }
    }
}

// Date codes are matched without regard to case, so "&DateTime" gives what "&datetime" gives.
// Duration codes take the value in days: 1.5 days is "36:00", and -0.25 is "-06:00". A pattern
// code such as "&dd-mm-yyyy" gives an empty text here.
TEST_F(GridDateTimeTest, TextsOfDateCodes)
{
    Use(Dutch());
    // A leap day, with a time whose minutes and seconds both need a leading zero.
    const TDateTime v = EncodeDateTime(2024, 2, 29, 18, 5, 7, 0);
    const struct
    {
        const char* code;
        bool seconds;
        double value;
        const char* expected;
    } cases[] = {
        {"&datetime", false, v, "29-02-2024 18:05"},
        {"&datetime", true, v, "29-02-2024 18:05:07"},
        {"&DateTime", false, v, "29-02-2024 18:05"},
        {"&date", true, v, "29-02-2024"},
        {"&time", false, v, "18:05"},
        {"&time", true, v, "18:05:07"},
        {"&duration", false, 1.5, "36:00"},
        {"&durationlong", true, 1.5, "36:00:00"},
        {"&durationhours", false, -0.25, "-06:00"},
        {"&dd-mm-yyyy", false, v, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTimeToStr(c.code, c.value, c.seconds), QString::fromLatin1(c.expected)) << c.code;
    // 1e7 days lies beyond the calendar, so the conversion throws instead of returning a text.
    EXPECT_THROW(DateTimeToStr("&date", 1e7, false), EConvertError);
}

// Hours are not wrapped at 24, so 100/24 days shows as "100:00". The value is rounded to whole
// seconds, and the seconds are then dropped when not shown. So 59 min 59 s gives "00:59", not
// "01:00", and 2400 h less 1.7 ms gives "2400:00".
TEST_F(GridDateTimeTest, ClockDurations)
{
    const struct
    {
        bool seconds;
        double value;
        const char* expected;
    } cases[] = {
        {false, 1.5, "36:00"},
        {false, 100.0 / 24, "100:00"},
        {false, 2.75, "66:00"},
        {false, 0, "00:00"},
        {true, 1.0 / 24 + 1.0 / 1440 + 1.0 / 86400, "01:01:01"},
        {true, 1.0 / 86400 * 59.9996, "00:01:00"},  // to the nearest second
        {true, 1.0 / 86400 * 59.6, "00:01:00"},
        {false, 100 - 2e-8, "2400:00"},             // a sum a hair under: as the label reads it
        {false, MaxCalendarDuration - 1.0 / 1440, "87649439:59"},  // the longest entry, whole
        {false, 59.0 / 1440 + 59.0 / 86400, "00:59"},
        {false, -1.5, "-36:00"},                     // the sign covers days and hours alike
        {false, -0.25, "-06:00"},
        {true, -1.0 / 86400, "-00:00:01"},
        {false, -1.0 / 86400, "00:00"},              // nothing to show, no sign
        {false, 1000.0, "24000:00"},
    };
    // The value is streamed with each failure so the case can be found.
    for (const auto& c : cases)
        EXPECT_EQ(FormatClockDuration(c.seconds, c.value), QString::fromLatin1(c.expected)) << c.value;
    // 1e300 days has no clock text at all and throws EConvertError.
    EXPECT_THROW(FormatClockDuration(false, 1e300), EConvertError);
}

// Each text is read under dot and under comma decimal settings. A bare number is hours ("3" is 180
// min), and "h.mm" reads like "h:mm" ("1.30" is 90 min, "1.5" is 1 h 5 min). "1,5" reads only with
// the comma, as 1.5 hours. Minutes up to 60 are taken ("1:60" is 120 min), while 61 is refused.
// Seconds may run past 59 ("0:30:90" is 31.5 min).
TEST_F(GridDateTimeTest, DurationTexts)
{
    // A minute as a fraction of a day, the unit the expected values are scaled by.
    const double minute = 1.0 / 1440;
    const struct
    {
        const char* text;
        bool dotOk;
        double dotMinutes;
        bool commaOk;
        double commaMinutes;
    } cases[] = {
        {"1:30", true, 90, true, 90},
        {"1.30", true, 90, true, 90},
        {"90m", true, 90, true, 90},
        {"90M", true, 90, true, 90},
        {"2h", true, 120, true, 120},
        {"3", true, 180, true, 180},
        {"1,5", false, 0, true, 90},
        {"1.5", true, 65, true, 65},
        {"1:60", true, 120, true, 120},
        {"1:61", false, 0, false, 0},
        {"0:30:90", true, 31.5, true, 31.5},
        {" 01:30 ", true, 90, true, 90},
        {"  :30", true, 30, true, 30},
        {"100:00", true, 6000, true, 6000},
        {"-1:30", true, -90, true, -90},
        {"-90m", true, -90, true, -90},
        {"1:-30", false, 0, false, 0},
        {"--1", false, 0, false, 0},
        {"1:3x", false, 0, false, 0},
        {"xm", false, 0, false, 0},
        {"m", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"abc", false, 0, false, 0},
    };
    TFormatSettings comma = TFormatSettings::Invariant();
    comma.DecimalSeparator = QLatin1Char(',');
    for (const auto& c : cases) {
        for (bool useComma : {false, true}) {
            Use(useComma ? comma : TFormatSettings::Invariant());
            // Seeded with 42 so that a refused text is seen to leave the variable unchanged.
            TDateTime v = 42;
            const bool ok = ParseDuration(QString::fromLatin1(c.text), v);
            EXPECT_EQ(ok, useComma ? c.commaOk : c.dotOk) << c.text << (useComma ? " comma" : " dot");
            // On success the minutes are scaled to days; on failure the seed must still be there.
            EXPECT_NEAR(v, ok ? (useComma ? c.commaMinutes : c.dotMinutes) * minute : 42, 1e-12) << c.text;
        }
    }
}

// Pattern letters are read without regard to case. A two-digit year of 24 gives 2024 and one of 75
// gives 1975. A text that stops short is read as far as it goes, and a missing year is 1899. An
// unknown letter ends the pattern. An invalid time part is dropped and the date kept, an invalid
// date part is dropped and the time kept, and when neither part is valid the read fails with the
// variable unchanged.
TEST_F(GridDateTimeTest, ReadingByPattern)
{
    // An hour as a fraction of a day.
    const double hour = 1.0 / 24;
    const ReadCase cases[] = {
        {"DD-MM-YY", "05-03-24", true, EncodeDate(2024, 3, 5)},
        {"DD-MM-YY", "05-03-75", true, EncodeDate(1975, 3, 5)},
        {"dd-mm-yyyy", "5-3-2024", true, EncodeDate(2024, 3, 5)},
        {"DD-MM-YYYY", "05-03", true, EncodeDate(1899, 3, 5)},          // read as far as the text goes
        {"HH AM/PM", "11 PM", true, 23 * hour},
        {"HH AM/PM", "12 AM", true, 0},                                  // midnight
        {"HH AM/PM", "12 PM", true, 12 * hour},                          // noon
        {"hh:nn a/p", "7:15 p", true, 19.25 * hour},
        {"AMPM H:NN", "PM 2:30", true, 14.5 * hour},
        {"HH AM/PM", "11 XM", false, 0},
        {"dd-mm-yyyy hh:mm", "05-03-2024 14:30", true, EncodeDateTime(2024, 3, 5, 14, 30, 0, 0)},
        {"hh:nn:ss.zzz", "10:00:00.250", true, EncodeTime(10, 0, 0, 250)},
        {"dd/mm/yyyy", "05/03/2024", true, EncodeDate(2024, 3, 5)},
        {"dd mmm yyyy", "05 mar 2024", true, EncodeDate(2024, 3, 5)},
        {"dddd d mmmm yyyy", "Tuesday 5 March 2024", true, EncodeDate(2024, 3, 5)},
        {"ddd d mmm", "Xyz 5 Mar", false, 0},
        {"c", "3/5/2024 2:07:09 PM", true, EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)},
        {"ddddd t", "3/5/2024 2:07 AM", true, EncodeDateTime(2024, 3, 5, 2, 7, 0, 0)},
        {"'Week' dd", "week 05", true, EncodeDate(1899, 12, 5)},
        {"\"at\" hh", "on 05", false, 0},
        {"DD-MM", "05.03", false, 0},
        {"DD-MM-YYYYX", "05-03-2024X", true, EncodeDate(2024, 3, 5)},   // "X" ends the pattern
        {"YYY-MM", "2024-03", true, 0},                                  // "YYY" ends it at once
        {"DD-MM-YYYY HH:NN", "05-03-2024 25:00", true, EncodeDate(2024, 3, 5)},  // time left out
        {"DD-MM HH:NN", "31-02 10:00", true, 10 * hour},                 // date left out
        {"DD-MM-YYYY HH", "31-02-2024 25", false, 42},                    // nothing valid: unchanged
        {"DD-MM-YYYY HH:NN", "05-03-1899 06:00", true, EncodeDateTime(1899, 3, 5, 6, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        // The seed shows whether the read wrote 0 or left the variable alone.
        TDateTime v = 42;
        const bool ok = StrToDateTimeByFormat(QString::fromLatin1(c.pattern), QString::fromLatin1(c.text), v);
        EXPECT_EQ(ok, c.ok) << c.pattern << " / " << c.text;
        // A failed read sets 0, except when it only found nothing valid.
        EXPECT_NEAR(v, c.expected, 1e-9) << c.pattern << " / " << c.text;
    }
}

// "ddddd" expands to the settings' short date, and there the unknown letter g makes the read fail
// and write 0. The same pattern given directly is only cut short at the g.
TEST_F(GridDateTimeTest, SettingsPatternWithAStrangeCodeFails)
{
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.ShortDateFormat = QStringLiteral("d.M.yyyy g");
    Use(fs);
    TDateTime v = 42;
    EXPECT_FALSE(StrToDateTimeByFormat("ddddd", "5.3.2024", v));
    EXPECT_EQ(v, 0);
    // The given pattern just ends at such a letter.
    EXPECT_TRUE(StrToDateTimeByFormat("d.m.yyyy g", "5.3.2024", v));
    EXPECT_DOUBLE_EQ(v, EncodeDate(2024, 3, 5));
}

// Cell texts accept month words where the pattern has mm ("mrt", "OKT", "maart"), with whole words
// only. A "(n)" prefix adds n days, so "(1) 12:00" is 1.5, while an unreadable prefix such as
// "(x)" adds nothing. A leading minus negates the whole value. A text in the settings' own date
// form is accepted when the pattern does not fit: "3/5/2024" under M/d/yyyy is 5 March.
TEST_F(GridDateTimeTest, CellTexts)
{
    const ReadCase cases[] = {
        {"dd mm yyyy", "3 mrt 2024", true, EncodeDate(2024, 3, 3)},
        {"dd mm yyyy", "3 OKT 2024", true, EncodeDate(2024, 10, 3)},
        {"dd mm yyyy", "3 may 2024", true, EncodeDate(2024, 5, 3)},
        {"dd mm yyyy", "3 december 2024", true, EncodeDate(2024, 12, 3)},   // whole words only
        {"dd mm yyyy", "3 maart 2024", true, EncodeDate(2024, 3, 3)},
        {"dd mmm yyyy", "05 Mar 2024", true, EncodeDate(2024, 3, 5)},      // names the pattern reads itself
        {"hh:nn", "(1) 12:00", true, 1.5},
        {"hh:nn", "(12)  06:00", true, 12.25},
        {"hh:nn", "(x) 06:00", true, 0.25},
        {"hh:nn", "-(1) 12:00", true, -1.5},
        {"hh:nn", "-06:00", true, -0.25},
        {"dd-mm-yyyy", "3/5/2024", true, EncodeDate(2024, 3, 5)},         // the settings' own reading
        {"hh:nn", "nonsense", false, 42},
        {"dd-mm-yyyy", "-05-03-2024", false, 42},
    };
    for (const auto& c : cases) {
        TDateTime v = 42;
        // Refused texts must leave the seed 42; accepted ones must give the expected day count.
        EXPECT_EQ(TryParseCellDateTime(QString::fromLatin1(c.pattern), QString::fromUtf8(c.text), v), c.ok)
            << c.pattern << " / " << c.text;
        EXPECT_NEAR(v, c.expected, 1e-9) << c.pattern << " / " << c.text;
    }
}

// A value below one day under a pattern with time shows only its time. A pattern with no hours
// shows the time in full, or, in "yyyy mm dd", the part after the first blank. A time-only pattern
// puts the whole days in "(n)", and 1 - 1e-10 rounds to "(1) 00:00" rather than to a 24:00 of day
// 0.
TEST_F(GridDateTimeTest, WritingCellsAndReadingThemBack)
{
    const struct
    {
        const char* pattern;
        double value;
        const char* expected;
    } cases[] = {
        {"hh:nn", 1.5, "(1) 12:00"},
        {"dd-mm-yyyy hh:nn", EncodeDateTime(2024, 2, 29, 18, 0, 0, 0), "29-02-2024 18:00"},
        {"dd-mm-yyyy hh:nn", 0.25, "06:00"},
        {"dd-mm-yyyy", 0.5, "12:00:00"},
        {"yyyy mm dd", 0.5, "12 30"},  // no hours: the part after the first blank
        {"HH:NN:SS", 2.0 + 1.0 / 86400, "(2) 00:00:01"},
        {"hh:nn", -1.5, "-(1) 12:00"},
        {"hh:nn", 1.0 - 1e-10, "(1) 00:00"},  // rounds into the next day consistently
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCellDateTime(QString::fromLatin1(c.pattern), c.value), QString::fromLatin1(c.expected))
            << c.pattern << " " << c.value;
    // The values include a negative day count and a full date-time, and each must read back within
    // 1e-9 from its own text.
    for (double v : {1.5, 0.25, -2.75, 3.0 + 1.0 / 24, EncodeDateTime(2025, 7, 1, 9, 30, 0, 0)}) {
        TDateTime back = 0;
        ASSERT_TRUE(TryParseCellDateTime("dd-mm-yyyy hh:nn", FormatCellDateTime("dd-mm-yyyy hh:nn", v), back)) << v;
        EXPECT_NEAR(back, v, 1e-9);
    }
    // 1e7 days has no year to show and throws.
    EXPECT_THROW(FormatCellDateTime("yyyy", 1e7), EConvertError);
}

}  // namespace
