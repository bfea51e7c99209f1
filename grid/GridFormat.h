#pragma once

#include <QString>

#include <vector>

// The format-code language of the table control, without any widget: what a code means,
// which prefixes it carries, the unit conversions and the limits.

// Rewrites the legacy codes ("list", "listsimple", "$list", any case); others unchanged.
QString NormalizeLegacyFormatCode(const QString& code);

// Width in pixels for a sizing code: "s" + N sizes to N (2 when N is not a whole number), "h"
// to 15; -1 for every other code.
int FormatCodeSize(const QString& code);

// Drops one leading "r", "d" or "#" (any case) from a code of at least two characters.
QString StripFormatPrefix(const QString& code);
// Drops a unit prefix ("&h:", "&m:", "&s:": "&" with ":" as third character).
QString StripUnitPrefix(const QString& code);
// The painter's prefix removal: "#", then "r", then "d". HasButton tells whether "#" was there.
QString StripPainterPrefixes(const QString& code, bool* HasButton = nullptr, bool* Disabled = nullptr);

// Text codes (compared exactly): "$", "$\", "$p" and codes starting with "$[".
bool IsTextFormat(const QString& code);
// After one prefix, lower case: "$[...", "lookuplist string", "$list", "lookupedit", "$", "$\",
// "$p" and codes starting with "t".
bool IsStringValuedFormat(const QString& code);
// A secret cell: "*" behind any combination of prefixes. Its text never leaves the grid.
bool IsSecretFormat(const QString& code);
// Lists: codes starting with "[" or "$[" or containing "lookup".
bool IsListFormat(const QString& code);
// Numbers after one prefix: patterns, "i", "g", "listcheckbox", "&" codes, "." + pattern.
bool IsNumericFormat(const QString& code);
// Date codes after one prefix: starting with "t" or "&".
bool IsDateFormat(const QString& code);

// The display-unit conversion: shown = stored * Multiplier + Offset.
struct TUnitConversion
{
    QString Name;
    double Multiplier = 1;
    double Offset = 0;
};
const std::vector<TUnitConversion>& UnitConversions();

// The conversion text after the "," of a value-name entry: "*N", "/N", "+N"/"-N" or a unit name.
// A multiplier of 0 (or one too small to divide by) is refused: the result is then 1, 0 and
// the answer false.
bool ParseUnitConversion(const QString& text, double& Multiplier, double& Offset);

// Parts of a ValueNames entry "Key=Default,Conversion".
struct TValueNameEntry
{
    QString Key;
    bool HasDefault = false;  // the entry has "="
    QString Default;          // up to the first "," after "="
    QString Conversion;       // after that ","; empty when none
};
TValueNameEntry ParseValueNameEntry(const QString& entry);

// One side of a Limits entry: a whole number with an optional exponent, no decimal separator.
// Empty text, a leading "*" and anything else unreadable mean no limit (false).
bool ParseLimitText(const QString& text, double& value);
// Splits "min,max"; answers false for both when the entry has no ",".
void ParseLimits(const QString& entry, bool& HasMin, double& Min, bool& HasMax, double& Max);

// The caption or item list text of a bracketed inline list "[a,b,c]" (a trailing "#" allowed).
QStringList InlineListItems(const QString& code);

// The standard date-time pattern for a locale's short date format and separators.
QString DefaultDateTimeFormatFor(const QString& shortDateFormat, QChar dateSeparator, QChar timeSeparator);
