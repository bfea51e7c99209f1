/*
 * Reads the grid's cell format codes. Helpers strip the leading marks a code may carry ("#"
 * button, "r", "d" disabled, a three-character "&?:" unit prefix), sort a code into text,
 * string-valued, secret, list, numeric or date kinds, and split out its parts. Some classifiers
 * look past one leading mark through StripFormatPrefix, while IsTextFormat and IsListFormat test
 * the code as given. Unit conversions come as "*n", "/n", "+n", "-n" or a name from a fixed table.
 * Value-name entries, limits and inline lists are split on "=", "," and brackets.
 */
#include "grid/GridFormat.h"

#include "platform/core/NumberText.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

// The three old list codes are matched case-insensitively; any other code comes back unchanged,
// its case kept.
QString NormalizeLegacyFormatCode(const QString& code)
{
    const QString l = code.toLower();
    if (l == QLatin1String("list"))
        return QStringLiteral("lookuplist object");
    if (l == QLatin1String("listsimple"))
        return QStringLiteral("lookuplist index");
    if (l == QLatin1String("$list"))
        return QStringLiteral("lookupedit");
    return code;
}

// "h" is tested before the "s" check. "s40" gives 40, a rest that does not read as a number ("sx")
// gives 2, and any code not starting with "s" or "S" gives -1.
int FormatCodeSize(const QString& code)
{
    if (code.isEmpty())
        return -1;
    if (code.compare(QLatin1String("h"), Qt::CaseInsensitive) == 0)
        return 15;
    if (code[0].toLower() != QLatin1Char('s'))
        return -1;
    int n = 0;
    if (!TryStrToInt(code.mid(1, 100), n))
        return 2;
    return n;
}

// A one-character code is kept whole, so "r", "d" or "#" alone stays a code of its own. Only one
// leading mark is removed.
QString StripFormatPrefix(const QString& code)
{
    if (code.size() < 2)
        return code;
    const QChar c = code[0].toLower();
    if (c == QLatin1Char('r') || c == QLatin1Char('d') || c == QLatin1Char('#'))
        return code.mid(1);
    return code;
}

// "&a:.2" gives ".2"; a code without ":" as its third character is returned as is.
QString StripUnitPrefix(const QString& code)
{
    if (code.size() >= 3 && code[0] == QLatin1Char('&') && code[2] == QLatin1Char(':'))
        return code.mid(3);
    return code;
}

// Marks come off only in the order "#", "r", "d": "#rdx" gives "x" with button and disabled set,
// but "d#x" gives "#x", only disabled. Each removal leaves at least one character. Null
// out-pointers are skipped.
QString StripPainterPrefixes(const QString& code, bool* HasButton, bool* Disabled)
{
    QString f = code;
    bool button = false;
    bool disabled = false;
    if (f.size() >= 2 && f[0] == QLatin1Char('#'))
    {
        button = true;
        f.remove(0, 1);
    }
    if (f.size() >= 2 && f[0].toLower() == QLatin1Char('r'))
        f.remove(0, 1);
    if (f.size() >= 2 && f[0].toLower() == QLatin1Char('d'))
    {
        disabled = true;
        f.remove(0, 1);
    }
    if (HasButton)
        *HasButton = button;
    if (Disabled)
        *Disabled = disabled;
    return f;
}

// Exact, case-sensitive matches; only "$[" is a prefix test.
bool IsTextFormat(const QString& code)
{
    return code == QLatin1String("$") || code == QLatin1String("$\\") || code == QLatin1String("$p") ||
           code.startsWith(QLatin1String("$["));
}

// The code is lowered after one mark is dropped. Any "t" code counts here as well as in
// IsDateFormat.
bool IsStringValuedFormat(const QString& code)
{
    const QString f = StripFormatPrefix(code).toLower();
    return f.startsWith(QLatin1String("$[")) || f == QLatin1String("lookuplist string") || f == QLatin1String("$list") ||
           f == QLatin1String("lookupedit") || f == QLatin1String("$") || f == QLatin1String("$\\") ||
           f == QLatin1String("$p") || f.startsWith(QLatin1Char('t'));
}

// Any run of "#", "r", "R", "d", "D" is dropped, always leaving one character. "#r*" and "&a:d*"
// are secret, "**" is not.
bool IsSecretFormat(const QString& code)
{
    QString f = StripUnitPrefix(code);
    while (f.size() >= 2 && QStringLiteral("#rRdD").contains(f[0]))
        f.remove(0, 1);
    return f == QLatin1String("*");
}

// Only "lookup" is matched without case; the brackets must lead the code.
bool IsListFormat(const QString& code)
{
    return code.startsWith(QLatin1Char('[')) || code.startsWith(QLatin1String("$[")) ||
           code.contains(QLatin1String("lookup"), Qt::CaseInsensitive);
}

// Empty and "." codes are numeric before the list and text checks run. Whatever no rule excludes
// counts as numeric: "r.2" is true, "s10" and "x" are false.
bool IsNumericFormat(const QString& code)
{
    const QString f = StripFormatPrefix(code).toLower();
    if (f.startsWith(QLatin1Char('.')))
        return true;
    if (f.isEmpty())
        return true;
    if (IsListFormat(f) || IsTextFormat(f))
        return false;
    const QChar c = f[0];
    if (c == QLatin1Char('s') || c == QLatin1Char('"') || c == QLatin1Char('_') || c == QLatin1Char('t') ||
        c == QLatin1Char('p') || c == QLatin1Char('c'))
        return false;
    return f != QLatin1String("x") && f != QLatin1String("h") && f != QLatin1String("b") && f != QLatin1String("*") &&
           f != QLatin1String("r") && f != QLatin1String("f");
}

// "d&date" reads as "&date" and is a date code.
bool IsDateFormat(const QString& code)
{
    const QString f = StripFormatPrefix(code);
    return f.startsWith(QLatin1Char('t'), Qt::CaseInsensitive) || f.startsWith(QLatin1Char('&'));
}

// Rows are name, multiplier, offset, built once on first call. ParseUnitConversion compares names
// exactly, so case must match.
const std::vector<TUnitConversion>& UnitConversions()
{
    static const std::vector<TUnitConversion> table = {
        {QStringLiteral("mm"), 1000, 0},
        {QStringLiteral("\u00B5m"), 1000000, 0},
        {QStringLiteral("m/min"), 60, 0},
        {QStringLiteral("/min"), 60, 0},
        {QStringLiteral("m/h"), 3600, 0},
        {QStringLiteral("/h"), 3600, 0},
        {QStringLiteral("min"), 1.0 / 60, 0},
        {QStringLiteral("h"), 1.0 / 3600, 0},
        {QStringLiteral("\u00B0C"), 1, -273},
        {QStringLiteral("kw"), 0.001, 0},
        {QStringLiteral("mw"), 0.000001, 0},
        {QStringLiteral("gw"), 1e-9, 0},
        {QStringLiteral("%"), 100, 0},
        {QStringLiteral("mpa"), 0.000001, 0},
        {QStringLiteral("kpa"), 0.001, 0},
        {QStringLiteral("nm\u00B3/h"), 3600, 0},
        {QStringLiteral("m\u00B3/h"), 3600, 0},
    };
    return table;
}

bool ParseUnitConversion(const QString& text, double& Multiplier, double& Offset)
{
    // Set first so the early failures leave a neutral conversion.
    Multiplier = 1;
    Offset = 0;
    if (text.isEmpty())
        return false;
    double v = 0;
    const QChar c = text[0];
    if (c == QLatin1Char('*'))
    {
        if (!TryStrToFloat(text.mid(1), v))
            return false;
        Multiplier = v;
    }
    else if (c == QLatin1Char('/'))
    {
        if (!TryStrToFloat(text.mid(1), v))
            return false;
        // "/4" gives 0.25. "/0" keeps 0 here, then fails the check below, which resets it to 1.
        Multiplier = std::fabs(v) > 1e-9 ? 1 / v : v;
    }
    else if (c == QLatin1Char('+') || c == QLatin1Char('-'))
    {
        // The sign is read as part of the number: "-273" is an offset of -273 with multiplier 1.
        if (TryStrToFloat(text, v))
            Offset = v;
        return true;
    }
    else
    {
        for (const TUnitConversion& u : UnitConversions())
            if (u.Name == text)
            {
                Multiplier = u.Multiplier;
                Offset = u.Offset;
                return true;
            }
        return false;
    }
    // A multiplier of (nearly) zero cannot be turned back into a stored value.
    if (!std::isfinite(Multiplier) || std::fabs(Multiplier) <= 1e-300)
    {
        Multiplier = 1;
        return false;
    }
    return true;
}

// "temp=20,*10" gives Key "temp", Default "20", Conversion "*10". Only the first "=" and the first
// comma after it split, so the conversion keeps any later commas.
TValueNameEntry ParseValueNameEntry(const QString& entry)
{
    TValueNameEntry e;
    const int eq = entry.indexOf(QLatin1Char('='));
    if (eq < 0)
    {
        e.Key = entry;
        return e;
    }
    e.Key = entry.left(eq);
    e.HasDefault = true;
    const QString rest = entry.mid(eq + 1);
    const int comma = rest.indexOf(QLatin1Char(','));
    if (comma < 0)
        e.Default = rest;
    else
    {
        e.Default = rest.left(comma);
        e.Conversion = rest.mid(comma + 1);
    }
    return e;
}

// Only whole numbers with an optional sign and exponent read: "12", "-3", "1e5". "1.5", "" and "*"
// do not.
bool ParseLimitText(const QString& text, double& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char('*')))
        return false;
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d+([eE][+-]?\\d+)?$"));
    if (!re.match(t).hasMatch())
        return false;
    bool ok = false;
    value = t.toDouble(&ok);
    return ok && std::isfinite(value);
}

// "0,100" sets both, ",100" only Max. "5" sets neither, as a comma is required.
void ParseLimits(const QString& entry, bool& HasMin, double& Min, bool& HasMax, double& Max)
{
    HasMin = HasMax = false;
    const int comma = entry.indexOf(QLatin1Char(','));
    if (comma < 0)
        return;
    HasMin = ParseLimitText(entry.left(comma), Min);
    HasMax = ParseLimitText(entry.mid(comma + 1), Max);
}

// "[a,b]#" gives a and b after the trailing "#" is dropped. A missing "]" runs to the end. "[]"
// gives one empty item.
QStringList InlineListItems(const QString& code)
{
    QString f = code;
    if (f.endsWith(QLatin1Char('#')))
        f.chop(1);
    const int open = f.indexOf(QLatin1Char('['));
    if (open < 0)
        return {};
    int close = f.lastIndexOf(QLatin1Char(']'));
    if (close < open)
        close = f.size();
    return f.mid(open + 1, close - open - 1).split(QLatin1Char(','));
}

// Month-first only when both letters appear with "m" before "d": "MM/dd/yyyy" gives "mm/dd/yy
// hh:nn:ss" with the given separators. Otherwise day-first, also when a letter is missing.
QString DefaultDateTimeFormatFor(const QString& shortDateFormat, QChar dateSeparator, QChar timeSeparator)
{
    const QString l = shortDateFormat.toLower();
    const int m = l.indexOf(QLatin1Char('m'));
    const int d = l.indexOf(QLatin1Char('d'));
    const QString ds(dateSeparator);
    const QString ts(timeSeparator);
    if (m >= 0 && d >= 0 && m < d)
        return Format(QStringLiteral("mm%sdd%syy hh%snn%sss"), {ds, ds, ts, ts});
    return Format(QStringLiteral("dd%smm%syy hh%snn%sss"), {ds, ds, ts, ts});
}
