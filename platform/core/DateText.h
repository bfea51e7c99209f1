#pragma once

#include "platform/core/FormatSettings.h"
#include "platform/core/Types.h"

#include <QString>

// The classic date and time pattern (codes in any case):
//   c        short date, then a blank and the long time unless the time is exactly midnight
//   d dd     day (1-31, 01-31)        ddd dddd   short, long day name
//   ddddd    short date pattern       dddddd     long date pattern
//   m mm     month (1-12, 01-12)      mmm mmmm   short, long month name
//            "m"/"mm" right after "h"/"hh" (literals between allowed) are minutes
//   yy yyyy  two-digit, four-digit year          e ee  year
//   h hh     hour (12-hour clock when the pattern holds am/pm, a/p or ampm)
//   n nn     minutes    s ss  seconds    z zzz  milliseconds
//   t tt     short, long time pattern
//   am/pm a/p  "am"/"pm" ("a"/"p") written in the case of the code;  ampm  the settings' texts
//   /        the date separator    :  the time separator    "..." '...'  literal text
// Any other character is copied. An empty pattern means "c". A value outside the years 1 to 9999
// raises EConvertError.
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings = FormatSettings());
QString DateToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());      // short date
QString TimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());      // long time
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());  // "c"

// Reading dates: two or three numbers separated by the date separator, in the order of d, m
// and y in the short date pattern; a missing year is this year; a year of one or two digits is
// placed by TwoDigitYearCenturyWindow (0: this century). Times: hours, optional minutes and
// seconds after the time separator, optional fraction of a second after the decimal separator,
// and an AM or PM text (the settings' or "AM"/"PM", any case) before or after: 12 AM is
// midnight, 12 PM noon. A date and time is a date, then a time; failing that, a time alone.
// Blanks around the parts are allowed; nothing else may follow.
bool TryStrToDate(const QString& s, TDateTime& value, const TFormatSettings& settings = FormatSettings());
// A year typed with one or two digits, placed by TwoDigitYearCenturyWindow as reading dates does.
int WindowedYear(int year, const TFormatSettings& settings = FormatSettings());
bool TryStrToTime(const QString& s, TDateTime& value, const TFormatSettings& settings = FormatSettings());
bool TryStrToDateTime(const QString& s, TDateTime& value, const TFormatSettings& settings = FormatSettings());
// Raise EConvertError "'%s' is not a valid date" / "... time" / "... date and time".
TDateTime StrToDate(const QString& s, const TFormatSettings& settings = FormatSettings());
TDateTime StrToTime(const QString& s, const TFormatSettings& settings = FormatSettings());
TDateTime StrToDateTime(const QString& s, const TFormatSettings& settings = FormatSettings());
