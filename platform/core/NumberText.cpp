/*
 * Converts between numbers and text. It parses integers in decimal or hexadecimal ("$" or "0x")
 * with range checks, writes digits, and handles the stored float text (15 significant digits,
 * always ".") and its parser. Display goes through FloatToStrF and the pattern-driven FormatFloat.
 * FormatFloat splits a pattern into positive, negative and zero sections, measures the chosen one
 * with AnalyseSection and writes it with RenderSection, falling back to the zero section when
 * every digit shown is zero. User input maps the locale separator to "." and reuses the
 * stored-text parser.
 */
#include "platform/core/NumberText.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Leading spaces and tabs are skipped but trailing ones are not; a sign, then a base prefix, then
// at least one digit must follow.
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
    // The largest magnitude allowed, computed without overflow: for the int range a negative text
    // may reach 2147483648, so "-2147483648" passes while "2147483648" fails.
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
        // A text whose digits pass 64 bits fails in either base.
        if (__builtin_mul_overflow(acc, quint64(base), &acc) || __builtin_add_overflow(acc, quint64(d), &acc))
            return false;
        // Hexadecimal texts may use the full unsigned range as a two's complement pattern.
        if (base == 10 && acc > limit)
            return false;
    }
    if (base == 16) {
        // For the int range a hex text may use 32 bits and is read as a two's complement pattern:
        // "$FFFFFFFF" gives -1, and "-$FFFFFFFF" gives 1.
        const quint64 width = maxValue == std::numeric_limits<qint64>::max() ? ~quint64(0) : quint64(0xFFFFFFFFu);
        if (acc > width)
            return false;
        qint64 v = maxValue == std::numeric_limits<qint64>::max() ? qint64(acc) : qint64(qint32(quint32(acc)));
        out = neg ? -v : v;
        return true;
    }
    // Negating in unsigned arithmetic lets the magnitude of the type's minimum come back as that
    // minimum.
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

char16_t* WriteDecimalDigits(char16_t* Out, quint64 Value, int MinDigits)
{
    // A 64-bit value has at most 20 decimal digits. Padding stops at 24, and no terminator is
    // written, so the caller's buffer must hold the padded digits.
    char16_t digits[24];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + Value % 10);
        Value /= 10;
    } while (Value != 0);
    for (int i = n; i < std::min(MinDigits, 24); ++i)
        *Out++ = u'0';
    while (n > 0)
        *Out++ = digits[--n];
    return Out;
}

char16_t* WriteInteger(char16_t* Out, qint64 Value)
{
    if (Value < 0)
        *Out++ = u'-';
    // Unsigned negation gives the magnitude even for qint64's minimum.
    return WriteDecimalDigits(Out, Value < 0 ? quint64(0) - quint64(Value) : quint64(Value));
}

QString IntToHex(quint64 value, int digits)
{
    // Built from the end of a stack buffer: stored files write an identifier per entry.
    char16_t buf[16];
    // Sixteen nibbles cover any 64-bit value, so the buffer never overflows.
    int start = 16;
    do {
        buf[--start] = u"0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value);
    // Zeros fill up to the requested width and a shorter width never cuts digits: 0x1F with 4
    // digits leaves start at 14, pads 2 and gives "001F".
    const int pad = digits > 16 - start ? digits - (16 - start) : 0;
    QString out(pad + 16 - start, Qt::Uninitialized);
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    std::fill(p, p + pad, u'0');
    std::copy(buf + start, buf + 16, p + pad);
    return out;
}

QString FloatToStoredText(double value)
{
    // The separator is always ".", whatever the locale, so StoredTextToFloat reads the text back.
    return FormatGeneralFloat(value, 15, 4, QLatin1Char('.'));
}

int FloatToStoredText(double value, char16_t* Out)
{
    static_assert(MaxStoredFloatText >= MaxGeneralFloatText);
    return FormatGeneralFloat(value, 15, 4, u'.', Out);
}

namespace {

// Length of the longest prefix of s[from..] that forms a number; 0 when none.
int NumberPrefix(QByteArrayView s, int from)
{
    // An optional sign, digits, and an optional fraction; at least one digit is needed. An
    // exponent counts only when digits follow it: "12.5e+3x" gives 7 and "1e" gives 1.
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

double ParsePrefix(QByteArrayView s, int from, int len)
{
    double v = 0;
    const char* b = s.data() + from;
    const char* e = b + len;
    // std::from_chars rejects a leading "+", so it is stepped over.
    if (*b == '+')
        ++b;
    auto res = std::from_chars(b, e, v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the nearest representable magnitude.
        const bool neg = *b == '-';
        bool tiny = false;
        for (const char* p = b; p < e; ++p)
            if (*p == 'e' || *p == 'E') {
                // NumberPrefix took an exponent only with digits after it, so the character after
                // the "e" is still inside the prefix. Example: "1e-400" gives 0 and "-1e400" gives
                // minus infinity.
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
    // Stored numbers are short: their Latin-1 bytes (as toLatin1 gives them) go on the stack.
    char buffer[64];
    QByteArray longText;
    QByteArrayView s;
    // Characters beyond Latin-1 become "?", which ends the number. Text after the number is
    // ignored ("12abc" gives 12), and text without a number gives 0.
    if (text.size() <= qsizetype(sizeof buffer)) {
        const QChar* c = text.constData();
        for (qsizetype k = 0; k < text.size(); ++k)
            buffer[k] = c[k].unicode() < 0x100 ? char(c[k].unicode()) : '?';
        s = QByteArrayView(buffer, text.size());
    } else {
        longText = text.toLatin1();
        s = longText;
    }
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
    // Unlike StoredTextToFloat, the whole trimmed text must be the number, so "12abc" fails.
    if (len == 0 || len != s.size())
        return false;
    value = ParsePrefix(s, 0, len);
    return true;
}

namespace {

// Fixed notation rounded once, at Decimals places or at Precision significant digits,
// whichever comes first; zeros fill up to Decimals.
QString FixedText(double value, int precision, int decimals, QChar decimalSeparator, QChar thousandSeparator)
{
    // Example: 123.456 at precision 5 with 4 decimals has 3 integer digits, so it is rounded at 2
    // places to "123.46" and filled to "123.4600".
    precision = qBound(1, precision, 18);
    decimals = qBound(0, decimals, 18);
    const TFloatDigits d = FloatToDigits(value, precision);
    if (d.Special)
        return d.Text;
    const bool zero = d.Text == QLatin1String("0");
    // More integer digits than the precision cannot be shown in fixed notation, so general
    // notation is used.
    if (!zero && d.Exponent > precision)
        return FormatGeneralFloat(value, precision, 0, decimalSeparator);
    const int places = zero ? decimals : qBound(0, precision - d.Exponent, decimals);
    QString text = FormatFixedFloat(value, places, decimalSeparator, thousandSeparator);
    if (places < decimals) {
        // No places means the fixed text has no separator yet, so it is added before the filling
        // zeros.
        if (places == 0)
            text += decimalSeparator;
        text += QString(decimals - places, QLatin1Char('0'));
    }
    return text;
}

// One section of a number pattern, measured.
struct TPatternSection
{
    QString Text;
    // "#,##0" has 4 integer places with its first "0" at index 3, so IntMinDigits is 1; "0.00##"
    // has 4 fraction places and FracMinDigits 2.
    int IntPlaces = 0;      // "0" and "#" before the decimal point
    int IntMinDigits = 0;   // places from the first "0" up to the decimal point
    int FracPlaces = 0;     // places after the decimal point
    int FracMinDigits = 0;  // places up to the last "0" after the decimal point
    bool Thousands = false;
    bool Scientific = false;
};

bool IsQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// Index just past the quoted literal that starts at i; an open quote runs to the end.
int SkipQuoted(const QString& s, int i)
{
    // Only the same quote character closes a literal.
    const int close = s.indexOf(s.at(i), i + 1);
    return close < 0 ? s.size() : close + 1;
}

bool IsExponentAt(const QString& s, int i)
{
    // "E" or "e" counts as an exponent only when a sign follows it; a bare one is a literal.
    return (s.at(i) == QLatin1Char('E') || s.at(i) == QLatin1Char('e')) && i + 1 < s.size() &&
           (s.at(i + 1) == QLatin1Char('+') || s.at(i + 1) == QLatin1Char('-'));
}

// A ";" inside quotes does not split: "0.00;(0.00);-" gives three sections.
QStringList SplitSections(const QString& pattern)
{
    QStringList sections;
    int start = 0;
    for (int i = 0; i < pattern.size();) {
        if (IsQuote(pattern.at(i))) {
            i = SkipQuoted(pattern, i);
        } else if (pattern.at(i) == QLatin1Char(';')) {
            sections << pattern.mid(start, i - start);
            start = ++i;
        } else {
            ++i;
        }
    }
    sections << pattern.mid(start);
    return sections;
}

TPatternSection AnalyseSection(const QString& text)
{
    TPatternSection p;
    p.Text = text;
    bool afterPoint = false;
    int firstIntZero = -1;
    for (int i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (IsQuote(c)) {
            i = SkipQuoted(text, i);
            continue;
        }
        // Characters after the exponent marker are not measured, so exponent zeros never count as
        // places.
        if (p.Scientific) {
            ++i;
            continue;
        }
        if (IsExponentAt(text, i)) {
            p.Scientific = true;
            i += 2;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                ++p.FracPlaces;
                if (c == QLatin1Char('0'))
                    p.FracMinDigits = p.FracPlaces;
            } else {
                if (c == QLatin1Char('0') && firstIntZero < 0)
                    firstIntZero = p.IntPlaces;
                ++p.IntPlaces;
            }
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            // A "," anywhere before an exponent turns on grouping.
            p.Thousands = true;
        }
        ++i;
    }
    p.IntMinDigits = firstIntZero < 0 ? 0 : p.IntPlaces - firstIntZero;
    return p;
}

bool AnyNonZeroDigit(const QString& digits)
{
    for (const QChar c : digits)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return true;
    return false;
}

// Writes a non-negative value by one section; false when every digit shown is zero.
bool RenderSection(const TPatternSection& p, double absValue, const TFormatSettings& fs, QString& out)
{
    QString intDigits;
    QString fracDigits;
    int exponent = 0;
    bool nonZero = false;
    if (p.Scientific) {
        const int intCount = qMax(1, p.IntPlaces);
        // Example: 1234.5 with "0.00E+00" takes 3 significant digits, "123" with a decimal
        // exponent of 4, leaves 1 digit before the point and writes "1.23E+03".
        const TFloatDigits d = FloatToDigits(absValue, qMin(18, intCount + p.FracPlaces));
        nonZero = d.Text != QLatin1String("0");
        QString digits = d.Text;
        if (digits.size() < intCount + p.FracPlaces)
            digits += QString(intCount + p.FracPlaces - digits.size(), QLatin1Char('0'));
        intDigits = digits.left(intCount);
        fracDigits = digits.mid(intCount, p.FracPlaces);
        exponent = nonZero ? d.Exponent - intCount : 0;
    } else {
        // Rounded at the fraction places. A lone "0" integer part is cleared so that "#" places
        // print nothing below 1: 0.5 with "#.00" gives ".50". IntMinDigits then puts zeros back.
        const QString fixed = FormatFixedFloat(absValue, qMin(p.FracPlaces, 18), QLatin1Char('.'));
        const int dot = fixed.indexOf(QLatin1Char('.'));
        intDigits = dot < 0 ? fixed : fixed.left(dot);
        fracDigits = dot < 0 ? QString() : fixed.mid(dot + 1);
        nonZero = AnyNonZeroDigit(fixed);
        if (intDigits == QLatin1String("0"))
            intDigits.clear();
        if (intDigits.size() < p.IntMinDigits)
            intDigits.prepend(QString(p.IntMinDigits - intDigits.size(), QLatin1Char('0')));
    }
    if (fracDigits.size() < p.FracMinDigits)
        fracDigits += QString(p.FracMinDigits - fracDigits.size(), QLatin1Char('0'));
    // Zeros past the required places are dropped: 1.5 with "0.00##" is "1.5000", then "1.50".
    while (fracDigits.size() > p.FracMinDigits && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);

    const int digitCount = intDigits.size();
    // Integer digits beyond the pattern's places all go out at its first place so that none are
    // lost: 12345 with "#0" writes "1234" there and "5" at the second. A negative value leaves the
    // leading places empty.
    const int spare = digitCount - p.IntPlaces;  // digits that go to the first place
    const bool group = p.Thousands && !p.Scientific && !fs.ThousandSeparator.isNull();
    auto putIntDigit = [&](int j) {
        out += intDigits.at(j);
        // A separator follows a digit when the digits left after it are a multiple of 3: "1234567"
        // gives "1,234,567".
        if (group && j < digitCount - 1 && (digitCount - 1 - j) % 3 == 0)
            out += fs.ThousandSeparator;
    };
    int intPlace = 0;
    int fracPlace = 0;
    bool afterPoint = false;
    bool exponentDone = false;
    const QString& text = p.Text;
    for (int i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (IsQuote(c)) {
            const int close = text.indexOf(c, i + 1);
            // A quoted literal is copied without its quotes; an unclosed one runs to the end.
            out += close < 0 ? text.mid(i + 1) : text.mid(i + 1, close - i - 1);
            i = close < 0 ? text.size() : close + 1;
            continue;
        }
        if (exponentDone) {
            out += c;
            ++i;
            continue;
        }
        if (p.Scientific && IsExponentAt(text, i)) {
            out += c;
            // A negative exponent always shows "-", but a "+" shows only when the pattern says
            // "E+". Exponent digits are padded to the zeros after the sign, at most 4.
            if (exponent < 0)
                out += QLatin1Char('-');
            else if (text.at(i + 1) == QLatin1Char('+'))
                out += QLatin1Char('+');
            i += 2;
            int zeros = 0;
            while (i < text.size() && text.at(i) == QLatin1Char('0')) {
                ++zeros;
                ++i;
            }
            out += QString::number(std::abs(exponent)).rightJustified(qMin(zeros, 4), QLatin1Char('0'));
            // Everything after the exponent is copied as literal text.
            exponentDone = true;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                if (fracPlace < fracDigits.size())
                    out += fracDigits.at(fracPlace);
                ++fracPlace;
            } else {
                if (intPlace == 0) {
                    for (int j = 0; j <= spare && j < digitCount; ++j)
                        putIntDigit(j);
                } else if (spare + intPlace >= 0 && spare + intPlace < digitCount) {
                    putIntDigit(spare + intPlace);
                }
                ++intPlace;
            }
        } else if (c == QLatin1Char('.') && !afterPoint) {
            // A pattern whose "." comes before any digit place writes all integer digits at the
            // point.
            if (p.IntPlaces == 0)
                for (int j = 0; j < digitCount; ++j)
                    putIntDigit(j);
            afterPoint = true;
            // The separator appears only when fraction digits remain: 3 with "0.##" gives "3".
            if (!fracDigits.isEmpty())
                out += fs.DecimalSeparator;
        } else if (c != QLatin1Char(',') && c != QLatin1Char('.')) {
            out += c;
        }
        ++i;
    }
    return nonZero;
}

}  // namespace

QString FloatToStr(double value, const TFormatSettings& settings)
{
    return FormatGeneralFloat(value, 15, 0, settings.DecimalSeparator);
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings)
{
    const QChar point = settings.DecimalSeparator;
    switch (format) {
    case ffExponent:
        // Exponent digits are held to 0 to 4.
        return FormatExponentFloat(value, precision, qBound(0, digits, 4), point);
    case ffFixed:
        // ffFixed passes no thousands separator; ffNumber groups with the locale's.
        return FixedText(value, precision, digits, point, QChar());
    case ffNumber:
        return FixedText(value, precision, digits, point, settings.ThousandSeparator);
    case ffCurrency: {
        // NaN and infinities give their plain text, without a currency sign.
        if (!std::isfinite(value))
            return FloatToDigits(value, 15).Text;
        // The magnitude is formatted, and the sign is left to ApplyCurrencyFormat.
        const QString amount = FixedText(std::fabs(value), precision, digits, point, settings.ThousandSeparator);
        return ApplyCurrencyFormat(amount, value < 0, settings);
    }
    case ffGeneral:
    default:
        return FormatGeneralFloat(value, qBound(1, precision, 18), qBound(0, digits, 4), point);
    }
}

QString FormatFloat(const QString& pattern, double value, const TFormatSettings& settings)
{
    if (pattern.isEmpty())
        return FloatToStr(value, settings);
    if (!std::isfinite(value))
        return FloatToDigits(value, 15).Text;
    const QStringList sections = SplitSections(pattern);
    const bool negative = value < 0;
    // The negative section is used only when present and non-empty; otherwise section 0 is used,
    // and a "-" is put before it.
    const int index = negative && sections.size() > 1 && !sections.at(1).isEmpty() ? 1 : 0;
    if (sections.at(index).isEmpty())
        return FloatToStr(value, settings);
    const TPatternSection section = AnalyseSection(sections.at(index));
    // Beyond 18 integer digits there are no digits left to place.
    if (!section.Scientific && FloatToDigits(value, 18).Exponent > 18)
        return FormatGeneralFloat(value, 15, 0, settings.DecimalSeparator);
    QString out;
    // When every digit shown is zero, a non-empty third section is written instead, or section 0
    // if the negative section was used. In that case no "-" is added, so -0.001 with "0.00" gives
    // "0.00".
    if (!RenderSection(section, std::fabs(value), settings, out)) {
        const int zeroIndex = sections.size() > 2 && !sections.at(2).isEmpty() ? 2 : 0;
        if (zeroIndex != index) {
            out.clear();
            RenderSection(AnalyseSection(sections.at(zeroIndex)), 0.0, settings, out);
        }
        return out;
    }
    if (negative && index == 0)
        out.prepend(QLatin1Char('-'));
    return out;
}

// Two fixed decimals.
QString AmountPattern()
{
    return QStringLiteral("0.00");
}

// At least two decimals, up to six.
QString PricePattern()
{
    return QStringLiteral("0.00####");
}

QString AmountToStr(double value, const TFormatSettings& settings)
{
    return FormatFloat(AmountPattern(), value, settings);
}

QString PriceToStr(double value, const TFormatSettings& settings)
{
    return FormatFloat(PricePattern(), value, settings);
}

bool TryStrToFloat(const QString& s, double& value, const TFormatSettings& settings)
{
    QString text = s.trimmed();
    // Texts longer than 1000 characters are refused before they are parsed.
    if (text.isEmpty() || text.size() > 1000)
        return false;
    const QChar point = settings.DecimalSeparator;
    // Under another decimal separator a "." is refused: "1.5" fails where the separator is ",".
    if (point != QLatin1Char('.')) {
        if (text.contains(QLatin1Char('.')))
            return false;
        text.replace(point, QLatin1Char('.'));
    }
    double v = 0;
    // Out-of-range input such as "1e400" parses to infinity and is refused here.
    if (!TryStoredTextToFloat(text, v) || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool IsEnterableNumber(double value)
{
    return std::isfinite(value) && std::fabs(value) < MaxEnteredNumber;
}

double StrToFloat(const QString& s, const TFormatSettings& settings)
{
    double v = 0;
    if (!TryStrToFloat(s, v, settings))
        throw EConvertError(QLatin1Char('\'') + s + QStringLiteral("' is not a valid floating point value"));
    return v;
}

double StrToFloatDef(const QString& s, double def, const TFormatSettings& settings)
{
    double v = 0;
    return TryStrToFloat(s, v, settings) ? v : def;
}

// Numbers are tried first, so any non-zero number counts as true and "0" as false. Otherwise only
// "True" or "False" in any case is accepted.
bool TryStrToBool(const QString& s, bool& value, const TFormatSettings& settings)
{
    double number = 0;
    if (TryStrToFloat(s, number, settings))
    {
        value = number != 0;
        return true;
    }
    const QString word = s.trimmed();
    if (word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
    {
        value = true;
        return true;
    }
    if (word.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
    {
        value = false;
        return true;
    }
    return false;
}
