/*
 * Checks the free functions that read grid column format codes: the kind predicates, prefix and
 * unit stripping, cell sizes, legacy names, inline lists, entry limits, unit conversions,
 * value-name entries and the default date-time pattern. Most tests are tables run in a loop, with
 * SCOPED_TRACE naming the code that failed. The unit test switches to the invariant format
 * settings first, so that numbers such as 2.5 parse with a dot.
 */
#include "grid/GridFormat.h"
#include "platform/core/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

// Expected answers of the four predicates for one code. They are not exclusive: "&date" is both
// numeric and date, and "t..." is string-valued and date.
struct CodeCase
{
    const char* code;
    bool numeric;
    bool stringValued;
    bool text;
    bool date;
};

TEST(GridFormatCodes, KindsOfCodes)
{
    // The rows show that "lookuplist string" yields strings while "lookuplist index" does not, and
    // that a bracketed list without "$" belongs to no kind.
    const CodeCase cases[] = {
        {"0.00", true, false, false, false},
        {"\u20AC 0.00", true, false, false, false},
        {".pattern", true, false, false, false},
        {"r0.00", true, false, false, false},
        {"d0.00", true, false, false, false},
        {"#0.00", true, false, false, false},
        {"i", true, false, false, false},
        {"g", true, false, false, false},
        {"listcheckbox", true, false, false, false},
        {"&date", true, false, false, true},
        {"&h:0.0", true, false, false, true},
        {"r&datetime", true, false, false, true},
        {"tdd-mm-yyyy", false, true, false, true},
        {"t", false, true, false, true},
        {"$", false, true, true, false},
        {"$\\", false, true, true, false},
        {"$p", false, true, true, false},
        {"$[a,b]", false, true, true, false},
        {"r$", false, true, false, false},  // text codes are compared exactly
        {"lookuplist string", false, true, false, false},
        {"lookuplist index", false, false, false, false},
        {"lookupedit", false, true, false, false},
        {"[Open,Closed]", false, false, false, false},
        {"b", false, false, false, false},
        {"rb", false, false, false, false},
        {"x", false, false, false, false},
        {"s10", false, false, false, false},
        {"h", false, false, false, false},
        {"\"Total\"", false, false, false, false},
        {"_const", false, false, false, false},
        {"*", false, false, false, false},
        {"r", false, false, false, false},
        {"pGo", false, false, false, false},
        {"c", false, false, false, false},
        {"f", false, false, false, false},
    };
    for (const CodeCase& c : cases)
    {
        // The literals are UTF-8, so the euro and degree signs must be decoded with fromUtf8 and
        // not as Latin-1.
        const QString code = QString::fromUtf8(c.code);
        SCOPED_TRACE(c.code);
        EXPECT_EQ(IsNumericFormat(code), c.numeric);
        EXPECT_EQ(IsStringValuedFormat(code), c.stringValued);
        EXPECT_EQ(IsTextFormat(code), c.text);
        EXPECT_EQ(IsDateFormat(code), c.date);
    }
}

TEST(GridFormatCodes, PrefixesAndSizes)
{
    EXPECT_EQ(StripFormatPrefix("r"), "r");  // one character is never a prefix
    // The prefix letter is matched case-insensitively, and only one character is removed.
    EXPECT_EQ(StripFormatPrefix("Rb"), "b");
    // Only the leading "#" goes; the "#" after the list is part of the rest.
    EXPECT_EQ(StripFormatPrefix("#[a,b]#"), "[a,b]#");
    // A unit prefix runs from "&" to the colon; "&date" has no colon and comes back unchanged.
    EXPECT_EQ(StripUnitPrefix("&h:0.0h"), "0.0h");
    EXPECT_EQ(StripUnitPrefix("&date"), "&date");

    // Both flags are outputs. The second call, on "r0.00", sets them back to false, which shows
    // that each call assigns them rather than only raising them.
    bool button = false, disabled = false;
    EXPECT_EQ(StripPainterPrefixes("#rd0.00", &button, &disabled), "0.00");
    EXPECT_TRUE(button);
    EXPECT_TRUE(disabled);
    EXPECT_EQ(StripPainterPrefixes("r0.00", &button, &disabled), "0.00");
    EXPECT_FALSE(button);
    EXPECT_FALSE(disabled);

    // The "*" is found behind any mix of the r, # and d painter prefixes.
    EXPECT_TRUE(IsSecretFormat("*"));
    EXPECT_TRUE(IsSecretFormat("r*"));
    EXPECT_TRUE(IsSecretFormat("#d*"));
    EXPECT_FALSE(IsSecretFormat("$"));

    // A bare "s" or an "s" followed by a non-number gives 2, an uppercase "S" is accepted, "h"
    // gives 15, and any other code gives -1.
    EXPECT_EQ(FormatCodeSize("s"), 2);
    EXPECT_EQ(FormatCodeSize("s10"), 10);
    EXPECT_EQ(FormatCodeSize("sx"), 2);
    EXPECT_EQ(FormatCodeSize("S7"), 7);
    EXPECT_EQ(FormatCodeSize("h"), 15);
    EXPECT_EQ(FormatCodeSize("0.00"), -1);

    // Legacy names are matched case-insensitively; a current name such as "listcheckbox" is
    // returned unchanged.
    EXPECT_EQ(NormalizeLegacyFormatCode("LIST"), "lookuplist object");
    EXPECT_EQ(NormalizeLegacyFormatCode("listsimple"), "lookuplist index");
    EXPECT_EQ(NormalizeLegacyFormatCode("$List"), "lookupedit");
    EXPECT_EQ(NormalizeLegacyFormatCode("listcheckbox"), "listcheckbox");

    // The brackets, a trailing "#" and a leading "$" are stripped, and empty items keep their
    // place.
    EXPECT_EQ(InlineListItems("[Standard,Fix Price,Budget]#"), (QStringList{"Standard", "Fix Price", "Budget"}));
    EXPECT_EQ(InlineListItems("$[a,,c]"), (QStringList{"a", "", "c"}));
}

TEST(GridFormatCodes, Limits)
{
    struct Case
    {
        const char* entry;
        bool hasMin;
        double min;
        bool hasMax;
        double max;
    } cases[] = {
        {"0,100", true, 0, true, 100},
        {"5,*", true, 5, false, 0},
        {"*,10", false, 0, true, 10},
        {",10", false, 0, true, 10},
        {"100", false, 0, false, 0},
        {"1.5,2", false, 0, true, 2},  // fractions mean no limit
        {"-1E3,1e2", true, -1000, true, 100},
        {"abc,def", false, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entry);
        // The flags start true and the values at -1, so each case proves that the parser writes
        // false for a missing limit.
        bool hasMin = true, hasMax = true;
        double mn = -1, mx = -1;
        ParseLimits(c.entry, hasMin, mn, hasMax, mx);
        EXPECT_EQ(hasMin, c.hasMin);
        EXPECT_EQ(hasMax, c.hasMax);
        // A value is checked only when its limit exists, because nothing is expected for an absent
        // one.
        if (c.hasMin)
        {
            EXPECT_DOUBLE_EQ(mn, c.min);
        }
        if (c.hasMax)
        {
            EXPECT_DOUBLE_EQ(mx, c.max);
        }
    }
}

TEST(GridFormatCodes, UnitConversions)
{
    SetFormatSettings(TFormatSettings::Invariant());
    struct Case
    {
        const char* text;
        bool ok;
        double mult;
        double offset;
    } cases[] = {
        {"mm", true, 1000, 0},
        {"\u00B0C", true, 1, -273},
        {"min", true, 1.0 / 60, 0},
        {"%", true, 100, 0},
        {"*2.5", true, 2.5, 0},
        {"*x", false, 1, 0},
        {"*0", false, 1, 0},  // refused: could not be turned back
        {"/4", true, 0.25, 0},
        {"/0", false, 1, 0},
        {"+3", true, 1, 3},
        {"-1.5", true, 1, -1.5},
        {"MM", false, 1, 0},  // names are compared exactly
        {"", false, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Starting at -9 shows that a refused text still leaves the identity conversion, factor 1
        // and offset 0.
        double m = -9, o = -9;
        EXPECT_EQ(ParseUnitConversion(QString::fromUtf8(c.text), m, o), c.ok);
        EXPECT_DOUBLE_EQ(m, c.mult);
        EXPECT_DOUBLE_EQ(o, c.offset);
    }
    // The named conversion table holds 17 entries.
    EXPECT_EQ(UnitConversions().size(), 17u);
}

TEST(GridFormatCodes, ValueNameEntriesAndDefaultPattern)
{
    // The key runs to "=", the default up to the comma, and the conversion name follows the comma.
    TValueNameEntry e = ParseValueNameEntry("Length=5,mm");
    EXPECT_EQ(e.Key, "Length");
    EXPECT_TRUE(e.HasDefault);
    EXPECT_EQ(e.Default, "5");
    EXPECT_EQ(e.Conversion, "mm");
    e = ParseValueNameEntry("Name");
    EXPECT_EQ(e.Key, "Name");
    EXPECT_FALSE(e.HasDefault);
    // An "=" with nothing after it still counts as a default, the empty one.
    e = ParseValueNameEntry("Note=");
    EXPECT_TRUE(e.HasDefault);
    EXPECT_EQ(e.Default, "");

    // The date and time separators are passed separately. A day-first pattern stays day-first,
    // while both a month-first and a year-first pattern give month-first output, always with
    // two-digit years.
    EXPECT_EQ(DefaultDateTimeFormatFor("dd-MM-yyyy", '-', ':'), "dd-mm-yy hh:nn:ss");
    EXPECT_EQ(DefaultDateTimeFormatFor("M/d/yyyy", '/', ':'), "mm/dd/yy hh:nn:ss");
    EXPECT_EQ(DefaultDateTimeFormatFor("yyyy.MM.dd", '.', '.'), "mm.dd.yy hh.nn.ss");
}

}  // namespace
