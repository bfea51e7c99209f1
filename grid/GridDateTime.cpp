/*
 * Converts between TDateTime values and the texts grid cells show and accept for dates, times and
 * durations. The grid's own format settings are derived once from the system settings, as two sets
 * that differ only in whether times carry seconds, and DateTimeToStr writes moment and duration
 * cells with them. Reading goes from TryParseCellDateTime through ReadCellText, which swaps month
 * names for numbers and takes off a "(n)" day count. ReadCellText then tries
 * StrToDateTimeByFormat, a token reader over the upper-cased pattern, before the general reader.
 * FormatCellDateTime writes values from 1000 days on as dates and smaller ones as signed "(days)
 * time" spans; durations have their own clock-form writer and reader.
 */
#include "grid/GridDateTime.h"

#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

// Read by CellDisplayText: while true, every moment and duration cell shows seconds.
bool GridIncludeSeconds = false;

namespace {

// Cache of the two grid setting sets. Ready stays false until InitGridDateFormats has filled them.
struct TGridDateFormats
{
    bool Ready = false;
    TFormatSettings WithoutSeconds;
    TFormatSettings WithSeconds;
};

TGridDateFormats& Formats()
{
    // A function-local static, so the cache exists on first use whatever order statics start in.
    static TGridDateFormats formats;
    return formats;
}

// ---- Reading by pattern ----

enum TTokenKind {
    tkDay, tkDayName, tkMonth, tkMonthName, tkYear, tkHour, tkMinute, tkSecond, tkMSec,
    tkAmPm, tkAP, tkAmPmText, tkDateSeparator, tkTimeSeparator, tkLiteral,
    // The order matters: ExpandPattern treats every kind from tkShortDate on as a whole-pattern
    // code.
    tkShortDate, tkLongDate, tkShortTime, tkLongTime, tkDateTime
};

struct TToken
{
    TTokenKind Kind;
    int Count = 1;
    // Set only for tkLiteral.
    QString Text;  // literals (upper case)
};

bool IsSeparatorChar(QChar c)
{
    // These characters match themselves. '/' and ':' are not among them, because they stand for
    // the settings' separators.
    static const QString separators = QStringLiteral("\t\n\r @.,`~!#$%^&*()_-=+\\|]}[{?;");
    return separators.contains(c);
}

// Splits an upper-case pattern into tokens. False when it meets a character or letter run that
// is not a code; Tokens then holds what came before it.
bool Tokenize(const QString& p, std::vector<TToken>& tokens)
{
    const int n = p.size();
    bool afterHour = false;
    int i = 0;
    while (i < n) {
        const QChar c = p.at(i);
        // Quoted text becomes one literal. An unclosed quote takes the rest of the pattern.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int close = p.indexOf(c, i + 1);
            tokens.push_back({tkLiteral, 1, close < 0 ? p.mid(i + 1) : p.mid(i + 1, close - i - 1)});
            i = close < 0 ? n : close + 1;
            continue;
        }
        if (c == QLatin1Char('A')) {
            // "AM/PM" is checked before "A/P" and "AMPM"; any other 'A' ends tokenizing with
            // false.
            if (QStringView(p).mid(i).startsWith(u"AM/PM")) {
                tokens.push_back({tkAmPm, 1, QString()});
                i += 5;
            } else if (QStringView(p).mid(i).startsWith(u"A/P")) {
                tokens.push_back({tkAP, 1, QString()});
                i += 3;
            } else if (QStringView(p).mid(i).startsWith(u"AMPM")) {
                tokens.push_back({tkAmPmText, 1, QString()});
                i += 4;
            } else {
                return false;
            }
            continue;
        }
        if (c == QLatin1Char('/') || c == QLatin1Char(':')) {
            tokens.push_back({c == QLatin1Char('/') ? tkDateSeparator : tkTimeSeparator, 1, QString()});
            ++i;
            continue;
        }
        if (IsSeparatorChar(c)) {
            tokens.push_back({tkLiteral, 1, QString(c)});
            ++i;
            continue;
        }
        // The length of a run of one letter picks the code: "DD" is day, "DDD" day name, "DDDDD"
        // short date, "DDDDDD" long date.
        int count = 1;
        while (i + count < n && p.at(i + count) == c)
            ++count;
        TTokenKind kind;
        switch (c.unicode()) {
        case 'D':
            if (count > 6)
                return false;
            kind = count <= 2 ? tkDay : count <= 4 ? tkDayName : count == 5 ? tkShortDate : tkLongDate;
            break;
        case 'M':
            if (count > 4)
                return false;
            // As when writing: "m"/"mm" right after the hours are minutes.
            kind = count <= 2 ? (afterHour ? tkMinute : tkMonth) : tkMonthName;
            break;
        case 'Y':
            // Year runs of 1, 2 or 4 letters are accepted.
            if (count == 3 || count > 4)
                return false;
            kind = tkYear;
            break;
        case 'H':
        case 'N':
        case 'S':
            if (count > 2)
                return false;
            kind = c == QLatin1Char('H') ? tkHour : c == QLatin1Char('N') ? tkMinute : tkSecond;
            break;
        case 'Z':
            if (count == 2 || count > 3)
                return false;
            kind = tkMSec;
            break;
        case 'C':
            if (count > 1)
                return false;
            kind = tkDateTime;
            break;
        case 'T':
            if (count > 2)
                return false;
            kind = count == 1 ? tkShortTime : tkLongTime;
            break;
        default:
            return false;
        }
        // Separator and literal tokens skip this line, so in "HH:MM" the ':' keeps afterHour set
        // and "MM" reads as minutes.
        afterHour = kind == tkHour;
        tokens.push_back({kind, count, QString()});
        i += count;
    }
    return true;
}

// Tokens of the given pattern with the settings' patterns brought in. False when such a pattern
// holds something that is not a code; an unknown part of the given pattern just ends it.
bool ExpandPattern(const QString& format, const TFormatSettings& fs, std::vector<TToken>& out)
{
    std::vector<TToken> given;
    // The result is ignored, so an unknown part of the pattern ends it with the tokens read so
    // far.
    Tokenize(format.toUpper(), given);
    for (const TToken& t : given) {
        QString inner;
        switch (t.Kind) {
        // "C" expands to the short date, a blank and the long time.
        case tkDateTime: inner = fs.ShortDateFormat + QLatin1Char(' ') + fs.LongTimeFormat; break;
        case tkShortDate: inner = fs.ShortDateFormat; break;
        case tkLongDate: inner = fs.LongDateFormat; break;
        case tkShortTime: inner = fs.ShortTimeFormat; break;
        case tkLongTime: inner = fs.LongTimeFormat; break;
        default:
            out.push_back(t);
            continue;
        }
        std::vector<TToken> sub;
        if (!Tokenize(inner.toUpper(), sub))
            return false;
        for (const TToken& s : sub) {
            // A settings pattern that itself holds a whole-pattern code fails, so expansion is one
            // level deep.
            if (s.Kind >= tkShortDate)
                return false;
            out.push_back(s);
        }
    }
    return true;
}

// Index in Names of the first name the text at Pos starts with (upper case), or -1.
int MatchName(const QString& text, int pos, const QStringList& names, int& length)
{
    for (int i = 0; i < names.size(); ++i) {
        const QString name = names.at(i).toUpper();
        // The first name in list order that the text starts with wins. Empty names are skipped and
        // names are upper-cased to match the upper-cased text.
        if (!name.isEmpty() && QStringView(text).mid(pos).startsWith(name)) {
            length = name.size();
            return i;
        }
    }
    return -1;
}

int ReadDigits(const QString& text, int& pos, int maxDigits)
{
    int value = 0;
    // Up to maxDigits digits are read. With no digit, pos stays put and 0 comes back, so a missing
    // field reads as 0 instead of failing.
    for (int d = 0; d < maxDigits && pos < text.size() && text.at(pos) >= QLatin1Char('0') &&
                    text.at(pos) <= QLatin1Char('9');
         ++d, ++pos)
        value = value * 10 + (text.at(pos).unicode() - '0');
    return value;
}

bool StartsAt(const QString& text, int& pos, const QString& word)
{
    // An empty word never matches, so an empty AM/PM string or separator makes its token fail.
    if (word.isEmpty() || !QStringView(text).mid(pos).startsWith(word))
        return false;
    pos += word.size();
    return true;
}

// ---- Texts of "t" cells ----

// English and Dutch month names, short and long, by the word in lower case.
const QHash<QString, int>& MonthWords()
{
    static const QHash<QString, int> words = [] {
        QHash<QString, int> w;
        const char* names[] = {
            "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec",
            "jan", "feb", "mrt", "apr", "mei", "jun", "jul", "aug", "sep", "okt", "nov", "dec",
            "january", "february", "march", "april", "may", "june", "july", "august", "september", "october",
            "november", "december",
            "januari", "februari", "maart", "april", "mei", "juni", "juli", "augustus", "september", "oktober",
            "november", "december",
        };
        // i % 12 + 1 turns a place in the list into a month: "mrt" at index 14 gives 3. Names in
        // both languages map to the same month.
        for (int i = 0; i < int(std::size(names)); ++i)
            w.insert(QString::fromLatin1(names[i]), i % 12 + 1);
        return w;
    }();
    return words;
}

// Month names as whole words become two-digit numbers ("3 mrt 2024" -> "3 03 2024"); parts of
// longer words stay as they are.
QString ReplaceMonthNames(const QString& text)
{
    QString out;
    out.reserve(text.size());
    int i = 0;
    while (i < text.size()) {
        if (!text.at(i).isLetter()) {
            out += text.at(i++);
            continue;
        }
        // Whole runs of letters are looked up, so "marching" stays as it is although it starts
        // with "mar".
        int end = i;
        while (end < text.size() && text.at(end).isLetter())
            ++end;
        const QString word = text.mid(i, end - i);
        const auto it = MonthWords().constFind(word.toLower());
        if (it != MonthWords().constEnd())
            out += QString::number(it.value()).rightJustified(2, QLatin1Char('0'));
        else
            out += word;
        i = end;
    }
    return out;
}

// Takes a leading "(n)" day count off the text.
QString TakeDayCount(const QString& text, int& days)
{
    days = 0;
    if (!text.startsWith(QLatin1Char('(')))
        return text;
    const int close = text.indexOf(QLatin1Char(')'));
    if (close < 0)
        return text;
    // "(2) 04:30" gives days 2 and the text "04:30". A missing ')' leaves the text whole, and an
    // unreadable count reads as 0.
    days = StrToIntDef(text.mid(1, close - 1).trimmed(), 0);
    return text.mid(close + 1).trimmed();
}

bool ReadCellText(const QString& format, const QString& text, TDateTime& value)
{
    int days = 0;
    // The first try uses the text with month names turned into numbers.
    const QString rest = TakeDayCount(ReplaceMonthNames(text), days);
    TDateTime v = 0;
    bool ok = StrToDateTimeByFormat(format, rest, v);
    if (!ok) {
        // Patterns with month names ("dd mmm yyyy") read the names as written.
        int originalDays = 0;
        // The second try uses the text as written, with its own day count taken off again.
        const QString original = TakeDayCount(text, originalDays);
        ok = StrToDateTimeByFormat(format, original, v);
    }
    if (!ok)
        ok = TryStrToDateTime(rest, v);
    if (!ok)
        return false;
    // The day count is added after reading, so "(2) 04:30" gives 2 + 0.1875 = 2.1875.
    value = v + days;
    return true;
}

// A whole number of a duration field: decimal digits only, blank counts as 0.
bool DurationField(const QString& text, int& value)
{
    const QString t = text.trimmed();
    value = 0;
    // Nine digits at most keep value * 10 within int range: 999999999 fits. A blank field reads as
    // 0.
    if (t.size() > 9)
        return false;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        value = value * 10 + (c.unicode() - '0');
    }
    return true;
}

}  // namespace

void InitGridDateFormats()
{
    const TFormatSettings& sys = FormatSettings();
    // Each part is first shrunk to one letter, then grown to dd, MM and yyyy. All replacements
    // ignore case, so "d/M/yy" becomes "d/M/y", then "dd/MM/yyyy".
    QString pattern = sys.ShortDateFormat;
    const auto ci = Qt::CaseInsensitive;
    pattern.replace(QStringLiteral("dd"), QStringLiteral("d"), ci);
    pattern.replace(QStringLiteral("MM"), QStringLiteral("M"), ci);
    pattern.replace(QStringLiteral("yyyy"), QStringLiteral("y"), ci);
    pattern.replace(QStringLiteral("yyy"), QStringLiteral("y"), ci);
    pattern.replace(QStringLiteral("yy"), QStringLiteral("y"), ci);
    pattern.replace(QStringLiteral("d"), QStringLiteral("dd"), ci);
    pattern.replace(QStringLiteral("M"), QStringLiteral("MM"), ci);
    pattern.replace(QStringLiteral("y"), QStringLiteral("yyyy"), ci);
    QChar separator = sys.DateSeparator;
    // If the separator is not in the pattern, today's date is written with the system pattern and
    // the first of '.', '/' or '-' found there replaces the pattern's separators. If writing
    // fails, today stays empty and nothing changes.
    if (!pattern.contains(separator)) {
        QString today;
        try {
            today = FormatDateTime(sys.ShortDateFormat, Date(), sys);
        } catch (const EConvertError&) {
        }
        QChar found;
        for (const QChar c : {QLatin1Char('.'), QLatin1Char('/'), QLatin1Char('-')})
            if (found.isNull() && today.contains(c))
                found = c;
        if (!found.isNull()) {
            for (QChar& c : pattern)
                if (c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('/'))
                    c = found;
            separator = found;
        }
    }
    TGridDateFormats& f = Formats();
    // Both sets start as the system settings. Only the date patterns, the date separator and the
    // time patterns are replaced, with 24-hour hh:mm and, in WithSeconds, hh:mm:ss.
    f.WithoutSeconds = sys;
    f.WithoutSeconds.ShortDateFormat = pattern;
    f.WithoutSeconds.LongDateFormat = pattern;
    f.WithoutSeconds.DateSeparator = separator;
    f.WithoutSeconds.ShortTimeFormat = QStringLiteral("hh:mm");
    f.WithoutSeconds.LongTimeFormat = QStringLiteral("hh:mm");
    f.WithSeconds = f.WithoutSeconds;
    f.WithSeconds.ShortTimeFormat = QStringLiteral("hh:mm:ss");
    f.WithSeconds.LongTimeFormat = QStringLiteral("hh:mm:ss");
    // Ready is set last, after both sets are filled.
    f.Ready = true;
}

const TFormatSettings& GridDateFormats(bool withSeconds)
{
    TGridDateFormats& f = Formats();
    // The cache is built lazily. Calling InitGridDateFormats again rebuilds both sets from the
    // current system settings.
    if (!f.Ready)
        InitGridDateFormats();
    return withSeconds ? f.WithSeconds : f.WithoutSeconds;
}

QString DateTimeToStr(const QString& format, TDateTime value, bool includeSeconds)
{
    const TFormatSettings& fs = GridDateFormats(includeSeconds);
    // The format is matched as a code word, ignoring case. "date" or "time" picks those parts,
    // "duration" the clock form, and any other code gives an empty text.
    const QString code = format.toLower();
    const bool date = code.contains(QLatin1String("date"));
    const bool time = code.contains(QLatin1String("time"));
    // A moment shows at its whole second, as durations count it, so both columns agree.
    if (date || time)
        value = RoundToWholeSecond(value);
    if (date && time)
        return FormatDateTime(fs.ShortDateFormat, value, fs) + QLatin1Char(' ') +
               FormatDateTime(fs.ShortTimeFormat, value, fs);
    if (time)
        return FormatDateTime(fs.ShortTimeFormat, value, fs);
    if (date)
        return FormatDateTime(fs.ShortDateFormat, value, fs);
    if (code.contains(QLatin1String("duration")))
        return FormatClockDuration(includeSeconds, value);
    return QString();
}

QString FormatClockDuration(bool withSeconds, TDateTime value)
{
    // Non-finite values, and values of 1e9 days or more, throw EConvertError.
    if (!std::isfinite(value) || std::fabs(value) >= 1e9)
        throw EConvertError(QStringLiteral("Invalid duration value"));
    // Work on the size and put the sign in front: -1.5 days is -36:00, not -12:00. Whole
    // seconds as every duration text reads them, so that a total reads the same everywhere.
    const qint64 s = DurationSeconds(std::fabs(value));
    // -1.5 days gives s = 129600, hours 36 and minutes 0, so "36:00" becomes "-36:00".
    const qint64 hours = s / 3600;
    const qint64 minutes = s / 60 % 60;
    const qint64 seconds = s % 60;
    QString text = withSeconds ? Format("%.2d:%.2d:%.2d", {hours, minutes, seconds})
                               : Format("%.2d:%.2d", {hours, minutes});
    // When every shown field is zero, no minus is added, so a tiny negative value shows "00:00".
    if (value < 0 && (hours != 0 || minutes != 0 || (withSeconds && seconds != 0)))
        text.prepend(QLatin1Char('-'));
    return text;
}

bool ParseDuration(const QString& text, TDateTime& value)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t = t.mid(1).trimmed();
    }
    // A second sign is refused, as in "--5" or "-+5"; texts over 64 characters are too.
    if (t.isEmpty() || t.size() > 64 || t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')))
        return false;
    // A text without a digit (":" of an emptied editor) is no duration, not zero.
    if (std::none_of(t.begin(), t.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return false;
    // ':' is the separator when present; otherwise '.' is used. So "1.5" reads as 1 hour and 5
    // minutes, not 1.5 hours.
    int separator = t.indexOf(QLatin1Char(':'));
    if (separator < 0)
        separator = t.indexOf(QLatin1Char('.'));
    double days = 0;
    if (separator < 0) {
        // A trailing unit takes a whole number: "90m" is 90/1440 days and "2h" is 2/24. Otherwise
        // the whole text is a number of hours, so "3" gives 3/24.
        const QChar unit = t.back().toLower();
        int whole = 0;
        double hours = 0;
        if (unit == QLatin1Char('m') && t.size() > 1 && DurationField(t.chopped(1), whole))
            days = whole / 1440.0;
        else if (unit == QLatin1Char('h') && t.size() > 1 && DurationField(t.chopped(1), whole))
            days = whole / 24.0;
        else if (TryStrToFloat(t, hours))
            days = hours / 24.0;
        else
            return false;
    } else {
        // Seconds are optional and follow a second ':', as in "1:30:15".
        const int second = t.indexOf(QLatin1Char(':'), separator + 1);
        int hours = 0, minutes = 0, seconds = 0;
        const QString minuteText = second < 0 ? t.mid(separator + 1) : t.mid(separator + 1, second - separator - 1);
        if (!DurationField(t.left(separator), hours) || !DurationField(minuteText, minutes))
            return false;
        if (second >= 0 && !DurationField(t.mid(second + 1), seconds))
            return false;
        // Minutes up to 60 pass, so "1:60" reads as 2 hours. Hours and seconds need only be
        // digits.
        if (minutes > 60)
            return false;
        // For example, "1:30:15" gives 1/24 + 30/1440 + 15/86400 days.
        days = hours / 24.0 + minutes / 1440.0 + seconds / 86400.0;
    }
    value = negative ? -days : days;
    return true;
}

bool StrToDateTimeByFormat(const QString& format, const QString& text, TDateTime& value)
{
    // The pattern reads with the system settings, not the grid's own sets.
    const TFormatSettings& fs = FormatSettings();
    std::vector<TToken> tokens;
    if (!ExpandPattern(format, fs, tokens)) {
        value = 0;
        return false;
    }
    const QString t = text.toUpper();
    // These defaults stand for every field the pattern or the text does not give.
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
    int half = -1;  // 0 AM, 1 PM
    int pos = 0;
    bool ok = true;
    for (const TToken& token : tokens) {
        // Once the text is used up, the remaining tokens are skipped and keep their defaults, so
        // "14:05" against "hh:nn:ss" reads with seconds 0.
        if (pos >= t.size() || !ok)
            break;
        int length = 0;
        switch (token.Kind) {
        case tkDay: day = ReadDigits(t, pos, 2); break;
        case tkMonth: month = ReadDigits(t, pos, 2); break;
        case tkHour: hour = ReadDigits(t, pos, 2); break;
        case tkMinute: minute = ReadDigits(t, pos, 2); break;
        case tkSecond: second = ReadDigits(t, pos, 2); break;
        case tkMSec: msec = ReadDigits(t, pos, 3); break;
        case tkYear:
            year = ReadDigits(t, pos, 4);
            // Short years below 50 become 20xx and the rest 19xx: 24 gives 2024 and 87 gives 1987.
            if (year < 1000)
                year += year < 50 ? 2000 : 1900;
            break;
        case tkDayName:
            // A day name must match but sets no field.
            ok = MatchName(t, pos, token.Count == 3 ? fs.ShortDayNames : fs.LongDayNames, length) >= 0;
            pos += length;
            break;
        case tkMonthName: {
            const int m = MatchName(t, pos, token.Count == 3 ? fs.ShortMonthNames : fs.LongMonthNames, length);
            ok = m >= 0;
            if (ok)
                month = m + 1;
            pos += length;
            break;
        }
        case tkAmPm:
            // -2 marks a failed match and ends the reading.
            half = StartsAt(t, pos, QStringLiteral("PM")) ? 1 : StartsAt(t, pos, QStringLiteral("AM")) ? 0 : -2;
            ok = half >= 0;
            break;
        case tkAP:
            half = StartsAt(t, pos, QStringLiteral("P")) ? 1 : StartsAt(t, pos, QStringLiteral("A")) ? 0 : -2;
            ok = half >= 0;
            break;
        case tkAmPmText:
            half = StartsAt(t, pos, fs.TimePMString.toUpper()) ? 1 : StartsAt(t, pos, fs.TimeAMString.toUpper()) ? 0 : -2;
            ok = half >= 0;
            break;
        case tkDateSeparator:
            // The separators come from the system settings, upper-cased to match the text.
            ok = StartsAt(t, pos, QString(fs.DateSeparator).toUpper());
            break;
        case tkTimeSeparator:
            ok = StartsAt(t, pos, QString(fs.TimeSeparator).toUpper());
            break;
        case tkLiteral:
            // An empty literal, from an empty quoted pair, matches without moving pos.
            ok = token.Text.isEmpty() || StartsAt(t, pos, token.Text);
            break;
        default:
            break;
        }
    }
    if (!ok) {
        value = 0;
        return false;
    }
    // AM/PM follow the clock, wherever they stand in the pattern: 12 AM is midnight, 12 PM noon.
    if (half == 1 && hour < 12)
        hour += 12;
    else if (half == 0 && hour == 12)
        hour = 0;
    TDateTime date = 0, time = 0;
    // When only one half encodes, it alone is the value. When neither does, the call fails and
    // value keeps what it had.
    const bool dateOk = TryEncodeDate(year, month, day, date);
    const bool timeOk = TryEncodeTime(hour, minute, second, msec, time);
    if (dateOk && timeOk)
        value = date >= 0 ? date + time : date - time;
    else if (dateOk)
        value = date;
    else if (timeOk)
        value = time;
    else
        return false;
    return true;
}

bool TryParseCellDateTime(const QString& format, const QString& text, TDateTime& value)
{
    // Texts over 256 characters are refused before any reading.
    if (text.size() > 256)
        return false;
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('-'))) {
        // A negative duration as FormatCellDateTime writes it; dates never start so.
        TDateTime v = 0;
        // A value of 1000 days or more after the minus is a date, not a negative span, so it is
        // refused. The same 1000-day split is used by FormatCellDateTime.
        if (!ReadCellText(format, t.mid(1).trimmed(), v) || v >= 1000)
            return false;
        value = -v;
        return true;
    }
    return ReadCellText(format, t, value);
}

QString FormatCellDateTime(const QString& format, TDateTime value)
{
    // Values from 1000 days on are written as dates with the whole pattern.
    if (value >= 1000)
        return FormatDateTime(format, value);
    if (!std::isfinite(value) || value <= -1e9)
        throw EConvertError(QStringLiteral("Invalid date and time value"));
    QString timePart;
    // The time part starts at the first 'h', else after the first blank, else it is "hh:nn:ss":
    // "dd-mm-yyyy hh:nn" gives "hh:nn".
    const int h = format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    if (h >= 0) {
        timePart = format.mid(h);
    } else {
        const int blank = format.indexOf(QLatin1Char(' '));
        timePart = blank >= 0 ? format.mid(blank + 1) : QStringLiteral("hh:nn:ss");
    }
    const double size = std::fabs(value);
    // The size is written, and its whole days go in front: -2.25 with "hh:nn" gives "06:00", then
    // "(2) 06:00", then "-(2) 06:00".
    QString text = FormatDateTime(timePart, size);
    const qint64 days = qint64(DateOf(size));
    if (days >= 1)
        text = Format("(%d) %s", {days, text});
    // The minus is added only when the size rounds to at least one millisecond, so a value of
    // about zero shows no sign.
    if (value < 0 && std::llround(size * MSecsPerDay) > 0)
        text.prepend(QLatin1Char('-'));
    return text;
}
