#pragma once

#include "platform/core/FormatSettings.h"
#include "platform/core/Types.h"

#include <QString>

// Date, time and duration texts of the table control. Cells hold day counts (days since
// 1899-12-30, the fraction is the time of day; durations in days). No widgets here: the grid,
// its editors and exports call these. Main thread only (the grid date formats are shared state).

// Whether date-time and duration cells show and edit seconds; the settings page and the data
// file loader set it from the program setting "IncludeSeconds".
extern bool GridIncludeSeconds;

// Prepares the two grid date formats from the process format settings: copies whose short and
// long date patterns are the short date with two-digit day and month and four-digit year, whose
// time patterns are "hh:mm" (or "hh:mm:ss"); when the date separator does not occur in that
// pattern, the one of today's short date text ("." before "/" before "-") replaces every "-",
// "." and "/" of it and becomes the date separator.
void InitGridDateFormats();
// The prepared record without or with seconds (prepared on first use).
const TFormatSettings& GridDateFormats(bool withSeconds);

// The grid's text for a "&" date code (the words are looked for in lower case): "date" and
// "time" give the grid short date, a blank and the time; "time" the time; "date" the date;
// "duration" (also "durationlong", "durationhours") FormatClockDuration; anything else "".
// The class's static TFloatGrid::DateTimeToStr forwards here (call it as ::DateTimeToStr from
// inside the class). Raises EConvertError for a value outside the years 1 to 9999.
QString DateTimeToStr(const QString& format, TDateTime value, bool includeSeconds);

// "hh:mm" or "hh:mm:ss" with hours beyond 24 (1.5 days gives "36:00"); a negative duration
// keeps its sign ("-01:30"). Raises EConvertError for a value that is not finite or 1e9 days or more.
QString FormatClockDuration(bool withSeconds, TDateTime value);

// Duration texts: "1:30" or "1.30" (hours and minutes), "0:30:90" (with seconds), "90m",
// "2h", or decimal hours in the user's number format ("1,5" with a decimal comma). Minutes
// above 60 fail; blank fields count as 0; a leading "-" makes the whole duration negative.
// Value is left unchanged when the text is not a duration.
bool ParseDuration(const QString& text, TDateTime& value);

// Reads Text by an explicit pattern (codes as FormatDateTime, compared in upper case) from a
// start of 1899-12-30 00:00; the pattern codes "c", "ddddd", "dddddd", "t" and "tt" bring in the
// process settings' patterns; the day and month names, AM/PM texts and separators are the
// process settings'. "m"/"mm" right after "h"/"hh" are minutes; AM/PM follow the clock (12 AM is
// midnight). Reading stops where pattern or text ends; a date or time that is invalid is left
// out (the other part is the value); false when neither is valid. A missing name, literal or
// separator fails and sets Value to 0.
bool StrToDateTimeByFormat(const QString& format, const QString& text, TDateTime& value);

// Reads the text of a "t" cell: English and Dutch month names ("mrt", "okt", "december") stand
// for their numbers, a leading "(n)" adds n days, a leading "-" makes a duration negative; read
// by the pattern, else by the process settings' date and time reading. Value is left unchanged
// when nothing reads.
bool TryParseCellDateTime(const QString& format, const QString& text, TDateTime& value);

// Writes a "t" or pattern cell: 1000 days or more by the whole pattern; smaller values by the
// pattern's time part (from its first "h", else after its first blank, else "hh:nn:ss") with
// whole days in front as "(1) 12:00" and a "-" before a negative duration. Raises
// EConvertError when the value cannot be written (outside the years 1 to 9999).
QString FormatCellDateTime(const QString& format, TDateTime value);
