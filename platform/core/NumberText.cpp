#include "platform/core/NumberText.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include <charconv>
#include <limits>

namespace {

bool ParseInt(const QString& s, qint64 minValue, qint64 maxValue, qint64& out)
{
    int i = 0;
    const int n = s.size();
    while (i < n && (s.at(i) == QLatin1Char(' ') || s.at(i) == QLatin1Char('\t')))
        ++i;
    bool neg = false;
    if (i < n && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) {
        neg = s.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < n && s.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && s.at(i) == QLatin1Char('0') && (s.at(i + 1) == QLatin1Char('x') || s.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return false;
    quint64 acc = 0;
    const quint64 limit = neg ? quint64(-(minValue + 1)) + 1 : quint64(maxValue);
    for (; i < n; ++i) {
        const QChar c = s.at(i);
        int d;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            d = c.unicode() - '0';
        else if (base == 16 && c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            d = c.unicode() - 'a' + 10;
        else if (base == 16 && c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            d = c.unicode() - 'A' + 10;
        else
            return false;
        if (acc > (std::numeric_limits<quint64>::max() - d) / base)
            return false;
        acc = acc * base + d;
        // Hexadecimal texts may use the full unsigned range as a two's complement pattern.
        if (base == 10 && acc > limit)
            return false;
    }
    if (base == 16) {
        const quint64 width = maxValue == std::numeric_limits<qint64>::max() ? ~quint64(0) : quint64(0xFFFFFFFFu);
        if (acc > width)
            return false;
        qint64 v = maxValue == std::numeric_limits<qint64>::max() ? qint64(acc) : qint64(qint32(quint32(acc)));
        out = neg ? -v : v;
        return true;
    }
    out = neg ? qint64(0 - acc) : qint64(acc);
    return true;
}

}  // namespace

bool TryStrToInt(const QString& s, int& value)
{
    qint64 v = 0;
    if (!ParseInt(s, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), v))
        return false;
    value = int(v);
    return true;
}

bool TryStrToInt64(const QString& s, qint64& value)
{
    return ParseInt(s, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), value);
}

int StrToIntDef(const QString& s, int def)
{
    int v = 0;
    return TryStrToInt(s, v) ? v : def;
}

qint64 StrToInt64Def(const QString& s, qint64 def)
{
    qint64 v = 0;
    return TryStrToInt64(s, v) ? v : def;
}

int StrToInt(const QString& s)
{
    int v = 0;
    if (!TryStrToInt(s, v))
        throw EConvertError(QLatin1Char('\'') + s + QStringLiteral("' is not a valid integer value"));
    return v;
}

QString IntToStr(qint64 value)
{
    return QString::number(value);
}

QString IntToHex(quint64 value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

QString FloatToStoredText(double value)
{
    return FormatGeneralFloat(value, 15, 4, QLatin1Char('.'));
}

namespace {

// Length of the longest prefix of s[from..] that forms a number; 0 when none.
int NumberPrefix(const QByteArray& s, int from)
{
    int i = from;
    const int n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    int digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        int j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            ++j;
        int expDigits = 0;
        while (j < n && s[j] >= '0' && s[j] <= '9') {
            ++j;
            ++expDigits;
        }
        if (expDigits > 0)
            i = j;
    }
    return i - from;
}

double ParsePrefix(const QByteArray& s, int from, int len)
{
    double v = 0;
    const char* b = s.constData() + from;
    const char* e = b + len;
    if (*b == '+')
        ++b;
    auto res = std::from_chars(b, e, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the nearest representable magnitude.
        const bool neg = *b == '-';
        bool tiny = false;
        for (const char* p = b; p < e; ++p)
            if (*p == 'e' || *p == 'E') {
                tiny = p[1] == '-';
                break;
            }
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return neg ? -v : v;
    }
    return v;
}

}  // namespace

double StoredTextToFloat(const QString& text)
{
    const QByteArray s = text.toLatin1();
    int i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    const int len = NumberPrefix(s, i);
    if (len == 0)
        return 0;
    return ParsePrefix(s, i, len);
}

bool TryStoredTextToFloat(const QString& text, double& value)
{
    const QByteArray s = text.trimmed().toLatin1();
    if (s.isEmpty())
        return false;
    const int len = NumberPrefix(s, 0);
    if (len == 0 || len != s.size())
        return false;
    value = ParsePrefix(s, 0, len);
    return true;
}
