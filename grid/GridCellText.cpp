// Display texts of cells, shared by the grid and by code that has no grid.
#include "grid/GridCellText.h"

#include "grid/GridDateTime.h"
#include "grid/GridFormat.h"
#include "grid/GridStrings.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/NumberText.h"

#include <cmath>

namespace {

// Gives one '*' per character of the text, capped at twelve, so a longer secret shows only as
// twelve stars: 5 characters give "*****", 20 give "************".
QString Stars(const QString& text)
{
    return QString(std::min<qsizetype>(text.size(), 12), QLatin1Char('*'));
}

// The literal texts a number pattern writes before and after its digits.
void PatternAffixes(QString pattern, QString& Prefix, QString& Suffix)
{
    // Both outputs are cleared first, so a pattern with no digit codes returns empty affixes.
    Prefix.clear();
    Suffix.clear();
    // Only the first section counts, so the positive-number section decides the affixes: "£
    // #,##0.00;(#,##0.00)" is read as "£ #,##0.00".
    const qsizetype section = pattern.indexOf(QLatin1Char(';'));
    if (section >= 0)
        pattern.truncate(section);
    // The span from the first to the last '0' or '#' is the number. What lies outside it is
    // literal text.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < pattern.size(); ++i)
        if (pattern[i] == QLatin1Char('0') || pattern[i] == QLatin1Char('#'))
        {
            if (first < 0)
                first = i;
            last = i;
        }
    if (first < 0)
        return;
    // Quote marks and outer blanks are dropped, so a quoted "£ " before the digits gives the
    // prefix "£".
    auto literal = [](QString t) {
        t.remove(QLatin1Char('"'));
        t.remove(QLatin1Char('\''));
        return t.trimmed();
    };
    // For "£ #,##0.00" first is 2, so the prefix is "£". For "0.0%" last is 2, so the tail and
    // suffix are "%".
    Prefix = literal(pattern.left(first));
    // The decimal point and thousand marks belong to the digits, not to the text around them.
    while (!Prefix.isEmpty() && (Prefix.endsWith(QLatin1Char('.')) || Prefix.endsWith(QLatin1Char(','))))
        Prefix.chop(1);
    QString tail = pattern.mid(last + 1);
    const qsizetype e = tail.indexOf(QLatin1Char('E'), Qt::CaseInsensitive);
    if (e >= 0)
        tail.clear();  // a scientific pattern's tail is its exponent
    Suffix = literal(tail);
}

// Digits grouped by Separator in threes ("1,234,567.5"), the separators taken out.
bool UngroupThousands(const QString& Text, const TFormatSettings& Settings, QString& Out)
{
    // Returns false without touching Out when there is no usable mark: the separator is null,
    // equals the decimal separator, or does not occur in the text.
    const QChar sep = Settings.ThousandSeparator;
    if (sep.isNull() || sep == Settings.DecimalSeparator || !Text.contains(sep))
        return false;
    // The integer part ends at the decimal separator or, without one, at the end of the text.
    qsizetype end = Text.indexOf(Settings.DecimalSeparator);
    if (end < 0)
        end = Text.size();
    if (Text.indexOf(sep, end) >= 0)
        return false;  // no marks among the decimals
    qsizetype start = 0;
    // A leading sign stays out of the groups and is put back in front afterwards.
    if (start < end && (Text[start] == QLatin1Char('-') || Text[start] == QLatin1Char('+')))
        ++start;
    // With ',' as the thousand mark and '.' as the decimal mark, "-1,234,567.5" gives start 1, end
    // 10 and the groups "1", "234" and "567".
    const QStringList groups = Text.mid(start, end - start).split(sep);
    for (qsizetype i = 0; i < groups.size(); ++i)
    {
        const QString& g = groups[i];
        // The first group holds one to three digits and each later group exactly three, so "12,34"
        // and ",123" fail.
        if (g.isEmpty() || g.size() > 3 || (i > 0 && g.size() != 3))
            return false;
        for (QChar ch : g)
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                return false;
    }
    // The sign, the joined digits and the decimal part: "-1,234,567.5" becomes "-1234567.5".
    Out = Text.left(start) + groups.join(QString()) + Text.mid(end);
    return true;
}

}  // namespace

bool ReadCellNumberText(const QString& Text, const QString& Format, double& Value, const TFormatSettings& Settings)
{
    // A plain number is read first. The format's affixes are only tried when that fails.
    const QString text = Text.trimmed();
    if (TryStrToFloat(text, Value, Settings))
        return true;
    QString fmt = StripFormatPrefix(StripUnitPrefix(Format));
    // Formats starting with '&' or 'g' accept only what the plain read above took, and so does an
    // empty text.
    if (fmt.startsWith(QLatin1Char('&')) || fmt.startsWith(QLatin1Char('g'), Qt::CaseInsensitive) || text.isEmpty())
        return false;
    // The leading '.' is dropped as CellDisplayText drops it, so the affixes match the shown text.
    if (fmt.startsWith(QLatin1Char('.')))
        fmt.remove(0, 1);
    QString prefix, suffix;
    PatternAffixes(fmt, prefix, suffix);
    QString s = text;
    QString sign;
    // A minus may stand before the prefix ("-£ 5") or after it ("£ -5"), but not in both places; a
    // second sign is refused below.
    if (s.startsWith(QLatin1Char('-')))
    {
        sign = QStringLiteral("-");
        s = s.mid(1).trimmed();
    }
    // Prefix and suffix match regardless of case.
    if (!prefix.isEmpty() && s.startsWith(prefix, Qt::CaseInsensitive))
        s = s.mid(prefix.size()).trimmed();
    if (!suffix.isEmpty() && s.endsWith(suffix, Qt::CaseInsensitive))
        s = s.left(s.size() - suffix.size()).trimmed();
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+')))
    {
        if (!sign.isEmpty())
            return false;
        sign = s.left(1) == QLatin1String("-") ? QStringLiteral("-") : QString();
        s = s.mid(1).trimmed();
    }
    if (s.isEmpty() || s[0].isSpace())
        return false;
    // The sign goes back in front, so the reader sees "-1234.50" and not "1234.50".
    s = sign + s;
    if (TryStrToFloat(s, Value, Settings))
        return true;
    // Last try with the thousand marks taken out: "£ 1,234.50" for "£ #,##0.00" loses "£", and if
    // "1,234.50" does not read, "1234.50" gives 1234.5.
    QString plain;
    return UngroupThousands(s, Settings, plain) && TryStrToFloat(plain, Value, Settings);
}

QString GridNumberText(double v)
{
    // Whole numbers below 1e15 read the same in the general format; the short way is much faster.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return FloatToStr(v);
}

QString CellDisplayText(const QString& raw, QString fmt, const QString& suffix, const TCellTextContext& Context)
{
    QString Text;
    // A secret never shows its text.
    if (IsSecretFormat(fmt))
    {
        Text = Stars(raw);
        return Text;
    }
    // A three-character head of '&', any character and ':' is removed before the format is read.
    if (fmt.size() >= 3 && fmt[0] == QLatin1Char('&') && fmt[2] == QLatin1Char(':'))
        fmt.remove(0, 3);
    // A leading 'r', 'd' or '#' is dropped only when more follows, so a lone "r" reaches the
    // raw-text branch below.
    if (fmt.size() >= 2)
    {
        const QChar c = fmt[0].toLower();
        if (c == QLatin1Char('r') || c == QLatin1Char('d') || c == QLatin1Char('#'))
            fmt.remove(0, 1);
    }
    // Taken after the heads are stripped; the name checks below compare this, so they ignore case.
    const QString lower = fmt.toLower();

    if (fmt.startsWith(QLatin1String("$[")))
    {
        Text = raw;
        return Text;
    }
    if (fmt.startsWith(QLatin1Char('[')))
    {
        const QStringList items = InlineListItems(fmt);
        // Raw is an index into the inline items. Empty raw means item 0, and a non-number becomes
        // -1. An index out of range, a bad number or an empty item shows "(no value)".
        int idx = 0;
        if (!raw.isEmpty() && !TryStrToInt(raw, idx))
            idx = -1;
        Text = idx >= 0 && idx < items.size() && !items[idx].isEmpty() ? items[idx] : QStringLiteral("(no value)");
        return Text;
    }
    if (lower == QLatin1String("listcheckbox"))
    {
        const TGridStrings* items = Context.Strings;
        if (!items)
        {
            Text = raw;
            return Text;
        }
        // Bit i of the number selects item i, for bits 0 to 30 only. Raw "5" shows items 0 and 2
        // joined by a comma; unreadable raw selects nothing.
        const int mask = StrToIntDef(raw, 0);
        QStringList names;
        for (int i = 0; i < std::min(items->Count(), 31); ++i)
            if (mask & (1 << i))
                names << items->Strings(i);
        Text = names.join(QLatin1Char(','));
        return Text;
    }
    if (lower == QLatin1String("lookupedit"))
    {
        Text = raw;
        return Text;
    }
    // The three kinds differ in what raw holds: an object value looked up by IndexOfObject, an
    // item index, or the item's own text.
    if (lower == QLatin1String("lookuplist object") || lower == QLatin1String("lookuplist index") ||
        lower == QLatin1String("lookuplist string"))
    {
        const TGridStrings* items = Context.Strings;
        if (!items)
        {
            Text = QStringLiteral("(no value)");
            return Text;
        }
        int found = -1;
        int n = 0;
        if (lower == QLatin1String("lookuplist object"))
        {
            if (TryStrToInt(raw, n))
                found = items->IndexOfObject(n);
        }
        else if (lower == QLatin1String("lookuplist index"))
        {
            if (TryStrToInt(raw, n) && n >= 0 && n < items->Count())
                found = n;
        }
        else
        {
            for (int i = 0; i < items->Count() && found < 0; ++i)
                if (items->Strings(i) == raw)
                    found = i;
            // A nonempty text that is not in the list shows in brackets, so the value is not lost.
            // Empty raw falls through to "(none)".
            if (found < 0 && !raw.isEmpty())
            {
                Text = QStringLiteral("[") + raw + QStringLiteral("]");
                return Text;
            }
        }
        Text = found >= 0 ? items->Strings(found) : QStringLiteral("(none)");
        return Text;
    }
    // "x", "h" and every format starting with 's' show no text.
    if (lower == QLatin1String("x") || lower.startsWith(QLatin1Char('s')) || lower == QLatin1String("h"))
    {
        Text.clear();
        return Text;
    }
    if (fmt.startsWith(QLatin1Char('"')))
    {
        // A quoted format shows the text between its first and last characters and ignores raw:
        // the format "n/a" in quotes shows n/a.
        Text = fmt.mid(1, fmt.size() - 2);
        return Text;
    }
    if (fmt.startsWith(QLatin1Char('_')))
    {
        Text = fmt.mid(1);
        return Text;
    }
    if (lower.startsWith(QLatin1Char('b')))
    {
        // Raw "0" and any text that does not read as a whole number show "False".
        Text = StrToIntDef(raw, 0) == 0 ? QStringLiteral("False") : QStringLiteral("True");
        return Text;
    }
    if (lower.startsWith(QLatin1Char('t')))
    {
        // A bare "t" uses the context's default pattern. Raw that does not read under the pattern
        // is shown as it is.
        const QString pattern = fmt.size() > 1 ? fmt.mid(1) : Context.DefaultDateTimeFormat;
        TDateTime v = 0;
        if (raw.isEmpty())
            Text.clear();
        else if (TryParseCellDateTime(pattern, raw, v))
            Text = FormatCellDateTime(pattern, v);
        else
            Text = raw;
        return Text;
    }
    if (lower == QLatin1String("i"))
    {
        int n = 0;
        // Raw that reads as an int is written back in plain decimal form; anything else shows
        // unchanged.
        Text = TryStrToInt(raw, n) ? QString::number(n) : raw;
        return Text;
    }
    // Text-like formats, and every format that IsNumericFormat rejects, show raw unchanged.
    if (IsTextFormat(fmt) || lower == QLatin1String("r") || lower.startsWith(QLatin1Char('p')) ||
        lower.startsWith(QLatin1Char('c')) || lower == QLatin1String("f") || !IsNumericFormat(fmt))
    {
        Text = raw;
        return Text;
    }

    double v = 0;
    // Empty raw leaves v at 0, so numeric formats show zero, while '&' formats show nothing below.
    // A non-numeric raw is shown as it is.
    if (!raw.isEmpty() && !TryStrToFloat(raw, v))
    {
        Text = raw;
        return Text;
    }
    // The unit conversion runs before both the date branch and the number branch.
    if (Context.Convert)
        v = Context.Convert(v);

    if (fmt.startsWith(QLatin1Char('&')))
    {
        if (raw.isEmpty())
        {
            Text.clear();
            return Text;
        }
        const QString rest = fmt.mid(1);
        const QString restLower = rest.toLower();
        try
        {
            // The rest counts as a moment if it mentions date or time, and as a duration if it
            // mentions only duration. Otherwise it is a date pattern.
            const bool moment = restLower.contains(QLatin1String("date")) || restLower.contains(QLatin1String("time"));
            // A duration is no moment: it may span the whole calendar.
            const bool duration = !moment && restLower.contains(QLatin1String("duration"));
            if (duration ? !(std::fabs(v) < MaxCalendarDuration) : !IsCalendarDateTime(v))
                Text = QStringLiteral("Invalid");
            else if (moment || duration)
            {
                // Seconds are worked out only to decide whether to show them. Exporting with
                // KeepSeconds, a value 90 seconds long gives 90 % 60 = 30, so seconds show.
                const qint64 seconds = duration ? DurationSeconds(v) : WholeSeconds(v);
                Text = ::DateTimeToStr(fmt, v, GridIncludeSeconds || (Context.KeepSeconds && seconds % 60 != 0));
            }
            else
                Text = FormatCellDateTime(rest.isEmpty() ? Context.DefaultDateTimeFormat : rest, v);
        }
        catch (const Exception&)
        {
            // A failure raised as Exception while formatting shows "Invalid" instead of a text.
            Text = QStringLiteral("Invalid");
        }
        return Text;
    }
    if (lower.startsWith(QLatin1Char('g')))
    {
        double whole = 0;
        // A whole value uses "0.0", so 3 shows "3.0". A fraction uses the general format with 7
        // significant digits.
        Text = std::fabs(std::modf(v, &whole)) <= 1e-20 ? FormatFloat(QStringLiteral("0.0"), v)
                                                        : FloatToStrF(v, ffGeneral, 7, 2);
    }
    else
    {
        // The text before the first '0' is copied as it stands and the rest goes to FormatFloat:
        // for "£ 0.00" and 12.5 this gives "£ " and "12.50".
        QString pattern = fmt;
        if (pattern.startsWith(QLatin1Char('.')))
            pattern.remove(0, 1);
        const int zero = pattern.indexOf(QLatin1Char('0'));
        if (zero > 0)
            Text = pattern.left(zero) + FormatFloat(pattern.mid(zero), v);
        else
            Text = FormatFloat(pattern, v);
    }
    // This runs after every number branch, including the empty raw read as 0.
    if (v == 0 && (Context.DisplayNullAsMinus || suffix == QLatin1String(";-")))
        Text = QStringLiteral("-");
    return Text;
}
