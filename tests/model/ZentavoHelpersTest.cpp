#include "model/ZentavoHelpers.h"

#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

// Runs a test with the invariant (English) format settings.
class InvariantSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fSaved = FormatSettings();
        SetFormatSettings(TFormatSettings::Invariant());
    }
    void TearDown() override { SetFormatSettings(fSaved); }
    TFormatSettings fSaved;
};

}  // namespace

TEST(NaturalCompareText, Order)
{
    struct Case
    {
        const char* a;
        const char* b;
        int result;
    } cases[] = {
        {"file2", "file10", -1}, {"item9", "item10", -1}, {"Abc", "aBC", 0},  {"A2", "a2", 0},
        {"10ab", "10ba", -1},    {"x", "xy", -1},         {"ab", "abc", -1},  {"2ab", "2b", -1},
        {"a1b", "a1c", -1},      {"", "", 0},             {"", "a", -1},      {"b", "a", 1},
        {"a01", "a1", 0},        {"a2", "a10", -1},       {"1.10", "1.9", 1}, {"z", "10", 1},
        // Runs longer than a 64-bit number still compare by value.
        {"n99999999999999999999999", "n100000000000000000000000", -1},
        {"INV-2024-7", "inv-2024-12", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NaturalCompareText(c.a, c.b), c.result) << c.a << " vs " << c.b;
        EXPECT_EQ(NaturalCompareText(c.b, c.a), -c.result) << c.b << " vs " << c.a;
    }
    QStringList list{"b10", "b9", "a"};
    EXPECT_EQ(NaturalSortCompare(list, 0, 1), 1);
    EXPECT_EQ(NaturalSortCompare(list, 2, 1), -1);
}

TEST(ModelHelpers, TruncateAndSplit)
{
    QString s = "Timesheet";
    TruncateText(s, 4);
    EXPECT_EQ(s, "Time");
    TruncateText(s, 10);
    EXPECT_EQ(s, "Time");
    QString emoji = QString("ab") + QString::fromUcs4(U"\U0001F600");
    TruncateText(emoji, 3);  // never half a surrogate pair
    EXPECT_EQ(emoji, "ab");

    EXPECT_EQ(SplitByChar("a;b;;c", ';'), (QStringList{"a", "b", "", "c"}));
    EXPECT_EQ(SplitByChar("a;", ';'), (QStringList{"a", ""}));
    EXPECT_EQ(SplitByChar("", ';'), QStringList{""});
}

TEST(ModelHelpers, Durations)
{
    struct Case
    {
        double seconds;
        bool minutesOnly, isShort;
        const char* text;
    } cases[] = {
        {59 * 60 + 29, true, false, "59 min"},
        {59 * 60 + 29, true, true, "59 m"},
        {3599.6, true, false, "1 hours 0 min"},  // rounds to the second
        {3600, true, false, "1 hours 0 min"},
        {3600, false, true, "1 h 0 m"},
        {59 * 60, false, false, "0 hours 59 min"},
        {30 * 3600 + 5 * 60, true, true, "30 h 5 m"},
        {0, true, false, "0 min"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDuration(c.minutesOnly, c.isShort, c.seconds / SecsPerDay), c.text) << c.seconds;

    EXPECT_EQ(FormatDurationClock(false, 25.5 / 24), "25:30");
    EXPECT_EQ(FormatDurationClock(true, (3600 + 2 * 60 + 3.4) / SecsPerDay), "01:02:03");
    EXPECT_EQ(FormatDurationClock(true, 0), "00:00:00");
    EXPECT_EQ(FormatDurationClock(true, 100.0), "2400:00:00");

    // A total a hair under 2400 hours and the longest entry of the calendar read alike in every
    // text, without an overflow; a value beyond anything stored saturates instead of wrapping.
    EXPECT_EQ(FormatDuration(false, false, 100 - 2e-8), "2400 hours 0 min");
    EXPECT_EQ(FormatDurationClock(false, 100 - 2e-8), "2400:00");
    EXPECT_EQ(FormatDuration(false, false, MaxCalendarDuration - 1.0 / 1440), "87649439 hours 59 min");
    EXPECT_EQ(FormatDurationClock(false, MaxCalendarDuration - 1.0 / 1440), "87649439:59");
    EXPECT_FALSE(FormatDuration(false, false, 1e300).startsWith("-"));
}

TEST_F(InvariantSettings, FormatDateTimeDef)
{
    EXPECT_EQ(FormatDateTimeDef("yyyy-mm-dd", "-", 0), "-");
    EXPECT_EQ(FormatDateTimeDef("yyyy-mm-dd", "-", 30000), "-");
    EXPECT_EQ(FormatDateTimeDef("yyyy-mm-dd", "-", EncodeDate(2024, 11, 15)), "2024-11-15");
    EXPECT_EQ(FormatDateTimeDef("yyyy-mm-dd", "-", 30001), "1982-02-19");
}

TEST(PeriodNumbers, AroundNewYear)
{
    struct Case
    {
        int y, m, d;
        TZentavoPeriodType type;
        int number;
    } cases[] = {
        {2024, 11, 15, ptMonth, 202411},  {2024, 11, 15, ptQuarter, 202404}, {2024, 11, 15, ptYear, 2024},
        {2024, 11, 15, ptWeek, 202446},   {2024, 12, 30, ptWeek, 202501},    {2024, 12, 29, ptWeek, 202452},
        {2021, 1, 1, ptWeek, 202053},     {2021, 1, 4, ptWeek, 202101},      {2020, 12, 31, ptWeek, 202053},
        {2026, 1, 1, ptWeek, 202601},     {2027, 1, 1, ptWeek, 202653},      {2024, 12, 31, ptQuarter, 202404},
        {2025, 1, 1, ptQuarter, 202501},  {2025, 1, 1, ptMonth, 202501},     {2024, 12, 31, ptYear, 2024},
        {2024, 11, 15, ptpNone, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetPeriodNumber(c.type, 0, EncodeDate(c.y, c.m, c.d) + 0.75), c.number)
            << c.y << "-" << c.m << "-" << c.d << " type " << int(c.type);

    const TDateTime day = EncodeDateTime(2024, 11, 15, 23, 59, 0, 0);
    EXPECT_EQ(GetPeriodNumber(ptDay, 0, day), 45611);
    // A cached week number is used with the week's ISO year.
    EXPECT_EQ(GetPeriodNumber(ptWeek, 1, EncodeDate(2024, 12, 31)), 202501);
}

TEST_F(InvariantSettings, PeriodTexts)
{
    struct Case
    {
        int period;
        TZentavoPeriodType type;
        const char* longText;
        const char* shortText;
    } cases[] = {
        {202501, ptWeek, "2025 week 1", "2025 wk1"},
        {202053, ptWeek, "2020 week 53", "2020 wk53"},
        {202412, ptMonth, "December 2024", "2024 Dec"},
        {202501, ptMonth, "January 2025", "2025 Jan"},
        {202404, ptQuarter, "2024 Quarter 4", "2024 Q4"},
        {2025, ptYear, "2025", "2025"},
        {0, ptpNone, "(all)", "(all)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PeriodToStr(c.period, c.type, true), c.longText);
        EXPECT_EQ(PeriodToStr(c.period, c.type, false), c.shortText);
    }
    const int day = GetPeriodNumber(ptDay, 0, EncodeDate(2025, 1, 1));
    EXPECT_EQ(PeriodToStr(day, ptDay, true), "Wednesday, January 1, 2025");
}
