/*
 * Writes TDateTime values as text by the classic pattern codes and reads date and time text back,
 * both guided by a TFormatSettings. FormatDateTime decodes the value once into TDateParts, and
 * AppendFormat then walks the pattern and recurses into the patterns that codes such as c, t and
 * ddddd name. Reading runs a TScanner over the text: ScanDate and ScanTime consume the parts from
 * left to right, the Try functions require that only blanks remain, and the Str functions turn a
 * failure into EConvertError.
 */
#include "platform/core/DateText.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"

#include <cmath>

namespace {

struct TDateParts
{
    int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0;
    int WeekDay = 1;  // 1 = Sunday
};

bool IsQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

bool MatchAt(const QString& s, int i, QLatin1StringView word)
{
    return i + word.size() <= s.size() && QStringView(s).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// Scans the whole pattern, so an am/pm placed after the hours still puts them on the 12-hour
// clock. Quoted text is skipped, and an unclosed quote ends the search.
bool UsesTwelveHourClock(const QString& fmt)
{
    for (int i = 0; i < fmt.size(); ++i) {
        if (IsQuote(fmt.at(i))) {
            const int close = fmt.indexOf(fmt.at(i), i + 1);
            if (close < 0)
                return false;
            i = close;
        } else if (MatchAt(fmt, i, QLatin1StringView("am/pm")) || MatchAt(fmt, i, QLatin1StringView("a/p")) ||
                   MatchAt(fmt, i, QLatin1StringView("ampm"))) {
            return true;
        }
    }
    return false;
}

void AppendNumber(QString& out, int value, int digits)
{
    // rightJustified pads but never cuts, so 123 written with 2 digits stays 123.
    out += QString::number(value).rightJustified(digits, QLatin1Char('0'));
}

QString NameAt(const QStringList& names, int index)
{
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

void AppendFormat(QString& out, const QString& fmt, const TDateParts& t, const TFormatSettings& fs, int level)
{
    // Patterns may name other patterns (c, ddddd, t ...); two levels are enough and stop loops.
    if (level > 2)
        return;
    const bool twelve = UsesTwelveHourClock(fmt);
    const int n = fmt.size();
    QChar lastToken = QLatin1Char(' ');
    int i = 0;
    while (i < n) {
        const QChar c = fmt.at(i);
        if (IsQuote(c)) {
            const int close = fmt.indexOf(c, i + 1);
            // The quotes are dropped and the text between them is copied as is; an unclosed quote
            // copies the rest of the pattern.
            out += close < 0 ? fmt.mid(i + 1) : fmt.mid(i + 1, close - i - 1);
            i = close < 0 ? n : close + 1;
            continue;
        }
        const bool letter = c.unicode() < 128 && c.isLetter();
        QChar token = letter ? c.toUpper() : c;
        if (letter) {
            // An m run after an h run means minutes. lastToken changes only on letters, so in
            // hh:mm the colon leaves H as the last token.
            if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
                token = QLatin1Char('N');
            lastToken = token;
        }
        // A letter takes its whole run regardless of case, so dddd is one code with count 4; every
        // other character counts as 1.
        int count = 1;
        if (letter)
            while (i + count < n && fmt.at(i + count).toUpper() == c.toUpper())
                ++count;
        switch (token.unicode()) {
        case 'Y':
            // One or two y keep only year % 100, so 1905 gives 05; three or more give the year
            // padded to four digits.
            if (count <= 2)
                AppendNumber(out, t.Year % 100, 2);
            else
                AppendNumber(out, t.Year, 4);
            break;
        case 'E':
            AppendNumber(out, t.Year, count == 1 ? 1 : 2);
            break;
        case 'M':
            // m and mm pad to their count; mmm gives the short month name and four or more give
            // the long one, indexed from 0 for January.
            if (count <= 2)
                AppendNumber(out, t.Month, count);
            else
                out += NameAt(count == 3 ? fs.ShortMonthNames : fs.LongMonthNames, t.Month - 1);
            break;
        case 'D':
            // Day names are looked up at WeekDay - 1, so Sunday is entry 0. Five d expand the
            // short date pattern, and six or more expand the long one.
            if (count <= 2)
                AppendNumber(out, t.Day, count);
            else if (count <= 4)
                out += NameAt(count == 3 ? fs.ShortDayNames : fs.LongDayNames, t.WeekDay - 1);
            else
                AppendFormat(out, count == 5 ? fs.ShortDateFormat : fs.LongDateFormat, t, fs, level + 1);
            break;
        case 'H': {
            int hour = t.Hour;
            if (twelve) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            AppendNumber(out, hour, count == 1 ? 1 : 2);
            break;
        }
        case 'N':
            AppendNumber(out, t.Min, count == 1 ? 1 : 2);
            break;
        case 'S':
            AppendNumber(out, t.Sec, count == 1 ? 1 : 2);
            break;
        case 'Z':
            // z, zz and zzz pad to one, two and three digits, so 5 ms gives 5, 05 or 005.
            AppendNumber(out, t.MSec, qMin(count, 3));
            break;
        case 'T':
            AppendFormat(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, t, fs, level + 1);
            break;
        case 'C':
            AppendFormat(out, fs.ShortDateFormat, t, fs, level + 1);
            // Only a time of exactly midnight, to the millisecond, leaves out the blank and the
            // time.
            if (t.Hour != 0 || t.Min != 0 || t.Sec != 0 || t.MSec != 0) {
                out += QLatin1Char(' ');
                AppendFormat(out, fs.LongTimeFormat, t, fs, level + 1);
            }
            break;
        case 'A':
            // The run length is reset here because each form sets how many characters it used; a
            // lone a is copied as one character.
            count = 1;
            if (MatchAt(fmt, i, QLatin1StringView("am/pm"))) {
                // The two letters are cut from the pattern itself, taking the first pair when the
                // hour is below 12.
                out += t.Hour < 12 ? fmt.mid(i, 2) : fmt.mid(i + 3, 2);
                count = 5;
            } else if (MatchAt(fmt, i, QLatin1StringView("a/p"))) {
                out += t.Hour < 12 ? fmt.at(i) : fmt.at(i + 2);
                count = 3;
            } else if (MatchAt(fmt, i, QLatin1StringView("ampm"))) {
                out += t.Hour < 12 ? fs.TimeAMString : fs.TimePMString;
                count = 4;
            } else {
                out += c;
            }
            break;
        case '/':
            out += fs.DateSeparator;
            break;
        case ':':
            out += fs.TimeSeparator;
            break;
        default:
            // Letters without a meaning and every other character are copied one by one.
            out += c;
            count = 1;
            break;
        }
        i += count;
    }
}

// Reads the parts of a date or time text from left to right.
class TScanner
{
public:
    // Holds a reference, so the text must outlive the scanner, as it does inside the Try
    // functions.
    explicit TScanner(const QString& s) : fText(s) {}

    int Pos = 0;

    void SkipBlanks()
    {
        while (Pos < fText.size() && fText.at(Pos).isSpace())
            ++Pos;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return Pos >= fText.size();
    }
    // Decimal digits (at most 9); Length tells how many.
    bool Number(int& value, int& length)
    {
        SkipBlanks();
        value = 0;
        length = 0;
        while (Pos < fText.size() && fText.at(Pos) >= QLatin1Char('0') && fText.at(Pos) <= QLatin1Char('9')) {
            // A tenth digit fails the read; nine digits always fit, since 999999999 is below the
            // int limit.
            if (length == 9)
                return false;
            value = value * 10 + (fText.at(Pos).unicode() - '0');
            ++length;
            ++Pos;
        }
        return length > 0;
    }
    bool Number(int& value)
    {
        int length = 0;
        return Number(value, length);
    }
    bool Char(QChar ch)
    {
        // A blank separator needs at least one blank, and any run of blanks matches it.
        if (ch.isSpace()) {
            const int start = Pos;
            SkipBlanks();
            return Pos > start;
        }
        SkipBlanks();
        if (Pos < fText.size() && fText.at(Pos) == ch) {
            ++Pos;
            return true;
        }
        return false;
    }
    bool Word(const QString& word)
    {
        if (word.isEmpty())
            return false;
        SkipBlanks();
        if (QStringView(fText).mid(Pos).startsWith(word, Qt::CaseInsensitive)) {
            Pos += word.size();
            return true;
        }
        return false;
    }
    // The fraction of a second right after the decimal separator, in milliseconds.
    bool Fraction(QChar point, int& msec)
    {
        // No blanks are skipped before the point, and a missing point is not a failure.
        if (Pos >= fText.size() || fText.at(Pos) != point)
            return true;
        ++Pos;
        double scale = 100;
        double ms = 0;
        int digits = 0;
        while (Pos < fText.size() && fText.at(Pos) >= QLatin1Char('0') && fText.at(Pos) <= QLatin1Char('9')) {
            ms += (fText.at(Pos).unicode() - '0') * scale;
            scale /= 10;
            ++digits;
            ++Pos;
        }
        // The digits weigh 100, 10, 1, 0.1 and so on in milliseconds, and the sum is rounded and
        // capped, so .5 gives 500 and .9996 gives 999. A point with no digits after it fails.
        msec = qMin(999, int(std::lround(ms)));
        return digits > 0;
    }

private:
    const QString& fText;
};

enum TDateOrder { doMDY, doDMY, doYMD };

TDateOrder DateOrder(const QString& shortDate)
{
    // The first d, m, or y/e outside quotes decides the order: dd/mm/yyyy reads the day first and
    // yyyy-mm-dd the year first. With no such letter, the month comes first.
    for (int i = 0; i < shortDate.size(); ++i) {
        const QChar c = shortDate.at(i).toLower();
        if (IsQuote(c)) {
            const int close = shortDate.indexOf(shortDate.at(i), i + 1);
            if (close < 0)
                break;
            i = close;
        } else if (c == QLatin1Char('d')) {
            return doDMY;
        } else if (c == QLatin1Char('m')) {
            return doMDY;
        } else if (c == QLatin1Char('y') || c == QLatin1Char('e')) {
            return doYMD;
        }
    }
    return doMDY;
}

bool ScanDate(TScanner& sc, const TFormatSettings& fs, TDateTime& value)
{
    const TDateOrder order = DateOrder(fs.ShortDateFormat);
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2))
        return false;
    int year = 0, month = 0, day = 0, yearLength = 0;
    if (sc.Char(fs.DateSeparator)) {
        if (!sc.Number(n3, l3))
            return false;
        switch (order) {
        case doDMY: day = n1; month = n2; year = n3; yearLength = l3; break;
        case doYMD: year = n1; yearLength = l1; month = n2; day = n3; break;
        default: month = n1; day = n2; year = n3; yearLength = l3; break;
        }
    } else {
        // With only two numbers the year is this year, taken as typed in full so it is not
        // windowed, and a year-first order reads the two numbers as month and day.
        year = YearOf(Now());
        yearLength = 4;
        if (order == doDMY) {
            day = n1;
            month = n2;
        } else {
            month = n1;
            day = n2;
        }
    }
    // Only a year typed with at most two digits is windowed, so 0099 keeps the year 99.
    if (year <= 99 && yearLength <= 2)
        year = WindowedYear(year, fs);
    return TryEncodeDate(year, month, day, value);
}

bool ScanAmPm(TScanner& sc, const TFormatSettings& fs, int& baseHour)
{
    if (sc.Word(fs.TimeAMString) || sc.Word(QStringLiteral("AM")))
        baseHour = 0;
    else if (sc.Word(fs.TimePMString) || sc.Word(QStringLiteral("PM")))
        baseHour = 12;
    else
        return false;
    return true;
}

bool ScanTime(TScanner& sc, const TFormatSettings& fs, TDateTime& value)
{
    int baseHour = -1;
    // An AM or PM text may come before the hour; if it does not, it is looked for after the last
    // part.
    ScanAmPm(sc, fs, baseHour);
    int hour = 0, min = 0, sec = 0, msec = 0;
    if (!sc.Number(hour))
        return false;
    if (sc.Char(fs.TimeSeparator)) {
        if (!sc.Number(min))
            return false;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(sec) || !sc.Fraction(fs.DecimalSeparator, msec))
                return false;
        }
    }
    if (baseHour < 0)
        ScanAmPm(sc, fs, baseHour);
    if (baseHour >= 0) {
        // With AM or PM the hour must be 1 to 12. hour % 12 plus the base then maps 12 AM to 0, 12
        // PM to 12 and 1 PM to 13.
        if (hour == 0 || hour > 12)
            return false;
        hour = hour % 12 + baseHour;
    }
    return TryEncodeTime(hour, min, sec, msec, value);
}

constexpr int kMaxDateText = 256;

[[noreturn]] void Invalid(const QString& s, const char* what)
{
    throw EConvertError(QLatin1Char('\'') + s + QStringLiteral("' is not a valid ") + QLatin1String(what));
}

}  // namespace

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings)
{
    if (!IsCalendarDateTime(value))
        throw EConvertError(QStringLiteral("Invalid date and time value"));
    TDateParts t;
    DecodeDateTime(value, t.Year, t.Month, t.Day, t.Hour, t.Min, t.Sec, t.MSec);
    // DecodeDate gives year 0 for a day outside Qt's calendar, and that case is rejected here too.
    if (t.Year < 1)
        throw EConvertError(QStringLiteral("Invalid date and time value"));
    t.WeekDay = DayOfWeek(value);
    QString out;
    AppendFormat(out, format.isEmpty() ? QStringLiteral("c") : format, t, settings, 0);
    return out;
}

QString DateToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(QStringLiteral("ddddd"), value, settings);
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(QStringLiteral("tt"), value, settings);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(QStringLiteral("c"), value, settings);
}

int WindowedYear(int year, const TFormatSettings& settings)
{
    const int window = settings.TwoDigitYearCenturyWindow;
    const int start = YearOf(Now()) - window;
    // The year goes into the century of the window's start, and one century later if it falls
    // before the start. With window 50 and this year 2030, the start is 1980, so 85 gives 1985 and
    // 25 gives 2025.
    year += start / 100 * 100;
    if (window > 0 && year < start)
        year += 100;
    return year;
}

bool TryStrToDate(const QString& s, TDateTime& value, const TFormatSettings& settings)
{
    if (s.size() > kMaxDateText)
        return false;
    TScanner sc(s);
    TDateTime d = 0;
    // value is written only on success, so a failure leaves it as it was.
    if (!ScanDate(sc, settings, d) || !sc.AtEnd())
        return false;
    value = d;
    return true;
}

bool TryStrToTime(const QString& s, TDateTime& value, const TFormatSettings& settings)
{
    if (s.size() > kMaxDateText)
        return false;
    TScanner sc(s);
    TDateTime t = 0;
    if (!ScanTime(sc, settings, t) || !sc.AtEnd())
        return false;
    value = t;
    return true;
}

bool TryStrToDateTime(const QString& s, TDateTime& value, const TFormatSettings& settings)
{
    if (s.size() > kMaxDateText)
        return false;
    TScanner sc(s);
    TDateTime d = 0;
    TDateTime t = 0;
    // A date may end the text or be followed by a time. Anything else makes the whole text be read
    // again as a time alone.
    if (ScanDate(sc, settings, d) && (sc.AtEnd() || (ScanTime(sc, settings, t) && sc.AtEnd()))) {
        // Before day 0 the time of day is stored as an absolute fraction, so it is subtracted.
        value = d >= 0 ? d + t : d - t;
        return true;
    }
    return TryStrToTime(s, value, settings);
}

TDateTime StrToDate(const QString& s, const TFormatSettings& settings)
{
    TDateTime v = 0;
    if (!TryStrToDate(s, v, settings))
        Invalid(s, "date");
    return v;
}

TDateTime StrToTime(const QString& s, const TFormatSettings& settings)
{
    TDateTime v = 0;
    if (!TryStrToTime(s, v, settings))
        Invalid(s, "time");
    return v;
}

TDateTime StrToDateTime(const QString& s, const TFormatSettings& settings)
{
    TDateTime v = 0;
    if (!TryStrToDateTime(s, v, settings))
        Invalid(s, "date and time");
    return v;
}
