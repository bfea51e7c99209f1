/*
 * Turns numbers and argument lists into text following the classic Format conventions, taking
 * separators and currency layout from FormatSettings(). SignificantDigits is the shared core: it
 * asks std::to_chars for 18 correctly rounded digits, then rounds half away from zero to the
 * wanted precision. FloatToDigits, FloatToDecimal and FormatGeneralFloat build on it, and the
 * fixed and exponent formatters build on FloatToDigits. Format parses each
 * %[index:][-][width][.prec]type specifier and takes arguments in order unless an index moves the
 * position. Any malformed specifier or mismatched argument raises EConvertError through
 * FormatError.
 */
#include "platform/core/Format.h"

#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

[[noreturn]] void FormatError(const QString& fmt)
{
    // Built by concatenation: the format is never used as a format here.
    throw EConvertError(QStringLiteral("Format '") + fmt + QStringLiteral("' invalid or incompatible with argument"));
}

// A separator goes before each position whose count of remaining digits is a multiple of three.
// For "1234567" (n = 7) that is before i = 1 and i = 4, giving 1,234,567. A null separator, as %f
// passes, leaves the digits ungrouped.
QString GroupThousands(const QString& intDigits, QChar sep)
{
    if (sep.isNull() || intDigits.size() <= 3)
        return intDigits;
    QString out;
    const int n = intDigits.size();
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += sep;
        out += intDigits.at(i);
    }
    return out;
}

// Lets a negative amount that rounded to zero take the positive currency layout instead of showing
// a minus sign or parentheses.
bool HasNonZeroDigit(const QString& text)
{
    for (const QChar c : text)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
            return true;
    return false;
}

}  // namespace

namespace {

// The digits of a finite, non-zero |value| without trailing zeros into Digits (room for 18);
// returns their count and sets Exponent (value = 0.<digits> * 10^Exponent). Works on a stack
// buffer: stored files format every time and price this way.
int SignificantDigits(double value, int precision, char* Digits, int& Exponent)
{
    // Precision is clamped to 1..18, the most digits the 18-digit decimal form below can supply.
    if (precision < 1)
        precision = 1;
    if (precision > 18)
        precision = 18;
    // 18 correctly rounded significant digits, then round half away from zero to the precision,
    // as the classic formatter does on its 18-digit decimal form.
    char buf[64];
    // Scientific notation with 17 decimals yields 18 significant digits, for example
    // "1.23450000000000003e+02".
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 17);
    *res.ptr = 0;
    // buf: d.ddddddddddddddddde[+-]xx
    int n = 0;
    const char* p = buf;
    // Copies the digits and skips the decimal point, which stops at the 'e'.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            Digits[n++] = *p;
    // The exponent: a sign and two or three digits.
    ++p;
    const bool negativeExponent = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int e = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        e = e * 10 + (*p - '0');
    // Adding one turns d.ddd×10^e into 0.dddd×10^(e+1). For 123.45 the text exponent is 2, so
    // Exponent becomes 3.
    Exponent = (negativeExponent ? -e : e) + 1;
    // Rounds half away from zero on the first dropped digit, with carries running leftward. For
    // 9.96 at precision 2, digits "99" round up, both become '0', and the all-nines case then
    // gives "10" with Exponent raised from 1 to 2.
    if (n > precision) {
        const bool up = Digits[precision] >= '5';
        n = precision;
        if (up) {
            int i = precision - 1;
            while (i >= 0) {
                if (Digits[i] == '9') {
                    Digits[i] = '0';
                    --i;
                } else {
                    Digits[i] = char(Digits[i] + 1);
                    break;
                }
            }
            if (i < 0) {
                // All nines: 1 followed by zeros, one place higher.
                Digits[0] = '1';
                ++Exponent;
            }
        }
    }
    // Trailing zeros are trimmed while keeping at least one digit, so 10 ends as "1" with Exponent
    // 2.
    while (n > 1 && Digits[n - 1] == '0')
        --n;
    return n;
}

}  // namespace

TFloatDigits FloatToDigits(double value, int precision)
{
    TFloatDigits r;
    if (std::isnan(value)) {
        r.Special = true;
        r.Text = QStringLiteral("NAN");
        return r;
    }
    if (std::isinf(value)) {
        r.Special = true;
        r.Negative = value < 0;
        r.Text = r.Negative ? QStringLiteral("-INF") : QStringLiteral("INF");
        return r;
    }
    // Negative zero does not count as negative, so -0.0 formats as "0".
    r.Negative = std::signbit(value) && value != 0.0;
    if (value == 0.0) {
        r.Text = QStringLiteral("0");
        return r;
    }
    char digits[20];
    const int n = SignificantDigits(value, precision, digits, r.Exponent);
    r.Text = QString::fromLatin1(digits, n);
    return r;
}

// The result has the form Mantissa×10^Exponent. For 12.5, the digits are "125" with e = 2 and n =
// 3, giving Mantissa 125 and Exponent -1. At most 18 digits always fit a qint64. A non-finite
// value returns false with both outputs 0, and zero returns true with both outputs 0.
bool FloatToDecimal(double value, int precision, qint64& Mantissa, int& Exponent)
{
    Mantissa = 0;
    Exponent = 0;
    if (!std::isfinite(value))
        return false;
    if (value == 0.0)
        return true;
    char digits[20];
    int e = 0;
    const int n = SignificantDigits(value, std::min(precision, 18), digits, e);
    qint64 m = 0;
    for (int i = 0; i < n; ++i)
        m = m * 10 + (digits[i] - '0');
    Mantissa = value < 0 ? -m : m;
    Exponent = e - n;
    return true;
}

// Writes into Out without allocating. The QString overload passes a buffer of MaxGeneralFloatText
// characters. An out-of-range precision falls back to 15, and expDigits is clamped to 0..8 as the
// minimum number of exponent digits.
int FormatGeneralFloat(double value, int precision, int expDigits, char16_t decimalSeparator, char16_t* Out)
{
    if (precision < 1 || precision > 18)
        precision = 15;
    expDigits = std::clamp(expDigits, 0, 8);
    int len = 0;
    if (std::isnan(value) || std::isinf(value)) {
        const QString text = FloatToDigits(value, precision).Text;
        for (QChar c : text)
            Out[len++] = c.unicode();
        return len;
    }
    if (value == 0.0) {
        Out[0] = u'0';
        return 1;
    }
    char digits[20];
    int exponent = 0;
    const int n = SignificantDigits(value, precision, digits, exponent);
    if (std::signbit(value))
        Out[len++] = u'-';
    // Chooses scientific form when the integer digits exceed the precision or the value is below
    // 0.0001. For 0.0001, Exponent is -3, so it prints as 0.0001. For 0.00001, Exponent is -4, so
    // it prints as 1E-5.
    if (exponent > precision || exponent < -3) {
        Out[len++] = char16_t(digits[0]);
        if (n > 1) {
            Out[len++] = decimalSeparator;
            for (int i = 1; i < n; ++i)
                Out[len++] = char16_t(digits[i]);
        }
        Out[len++] = u'E';
        int e = exponent - 1;
        if (e < 0) {
            Out[len++] = u'-';
            e = -e;
        }
        // The exponent digits are produced in reverse into es, then written back in order after
        // any zero padding up to expDigits.
        char16_t es[12];
        int k = 0;
        do {
            es[k++] = char16_t(u'0' + e % 10);
            e /= 10;
        } while (e);
        for (int i = k; i < expDigits; ++i)
            Out[len++] = u'0';
        while (k > 0)
            Out[len++] = es[--k];
        return len;
    }
    // For a value below 1, the output is "0", the separator, -exponent zeros, then the digits. For
    // example, digits "5" with Exponent -1 give 0.05.
    if (exponent <= 0) {
        Out[len++] = u'0';
        Out[len++] = decimalSeparator;
        for (int i = 0; i < -exponent; ++i)
            Out[len++] = u'0';
        for (int i = 0; i < n; ++i)
            Out[len++] = char16_t(digits[i]);
    } else {
        // The separator is placed after the first exponent digits, but only when digits remain
        // after it. Missing integer places become zeros, so digits "12" with Exponent 4 print as
        // 1200.
        for (int i = 0; i < n; ++i) {
            if (i == exponent)
                Out[len++] = decimalSeparator;
            Out[len++] = char16_t(digits[i]);
        }
        for (int i = n; i < exponent; ++i)
            Out[len++] = u'0';
    }
    return len;
}

QString FormatGeneralFloat(double value, int precision, int expDigits, QChar decimalSeparator)
{
    char16_t out[MaxGeneralFloatText];
    const int len = FormatGeneralFloat(value, precision, expDigits, decimalSeparator.unicode(), out);
    return QString(reinterpret_cast<const QChar*>(out), len);
}

QString FormatFixedFloat(double value, int decimals, QChar decimalSeparator, QChar thousandSeparator)
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 18)
        decimals = 18;
    // Digits needed: integer digits plus decimals; find the exponent first.
    TFloatDigits probe = FloatToDigits(value, 18);
    if (probe.Special)
        return probe.Text;
    int precision = probe.Exponent + decimals;
    QString intPart;
    QString fracPart;
    bool negative = probe.Negative;
    // The first kept decimal place lies before the first significant digit. Only precision 0 can
    // round up: 0.006 with 2 decimals gives 0.01. Precision -1, as for 0.0006, gives 0.00 with the
    // minus sign dropped.
    if (precision <= 0) {
        // Rounds to zero, or to one unit in the last place when the first dropped digit is >= 5.
        const bool up = precision == 0 && probe.Text != QLatin1String("0") && probe.Text.at(0) >= QLatin1Char('5');
        intPart = QStringLiteral("0");
        fracPart = QString(decimals, QLatin1Char('0'));
        if (up) {
            if (decimals == 0)
                intPart = QStringLiteral("1");
            else
                fracPart[decimals - 1] = QLatin1Char('1');
        } else {
            negative = false;
        }
    } else {
        // The exponent is taken from this rounding, not from the probe, so a carry lands in the
        // integer part. For example, 9.996 to 2 decimals gives digits "1" with Exponent 2, which
        // reads 10.00.
        TFloatDigits d = FloatToDigits(value, precision > 18 ? 18 : precision);
        QString digits = d.Text;
        int exponent = d.Exponent;
        // Only a zero value gives the digits "0"; setting the exponent to 1 makes it the integer
        // part.
        if (digits == QLatin1String("0"))
            exponent = 1;
        // Pad to cover all integer digits and decimals.
        const int need = exponent + decimals;
        if (digits.size() < need)
            digits += QString(need - digits.size(), QLatin1Char('0'));
        // A value below 1 that still reaches the kept decimals has zeros put before its digits.
        // For example, 0.05 with 3 decimals becomes "0" + "50", which reads 0.050.
        if (exponent <= 0) {
            intPart = QStringLiteral("0");
            fracPart = QString(-exponent, QLatin1Char('0')) + digits;
            fracPart.truncate(decimals);
        } else {
            intPart = digits.left(exponent);
            fracPart = digits.mid(exponent, decimals);
        }
        if (fracPart.size() < decimals)
            fracPart += QString(decimals - fracPart.size(), QLatin1Char('0'));
        // A result made only of zeros loses its minus sign.
        bool allZero = true;
        for (QChar c : intPart + fracPart)
            if (c != QLatin1Char('0'))
                allZero = false;
        if (allZero)
            negative = false;
    }
    QString out;
    if (negative)
        out += QLatin1Char('-');
    out += GroupThousands(intPart, thousandSeparator);
    if (decimals > 0) {
        out += decimalSeparator;
        out += fracPart;
    }
    return out;
}

// Always shows p significant digits, padding with zeros, and an exponent sign with at least
// expDigits digits. For 1234.5 at precision 3 with 3 exponent digits, the output is 1.23E+003.
// Zero reads 0.00E+000.
QString FormatExponentFloat(double value, int precision, int expDigits, QChar decimalSeparator)
{
    const int p = precision < 1 ? 1 : (precision > 18 ? 18 : precision);
    const TFloatDigits d = FloatToDigits(value, p);
    if (d.Special)
        return d.Text;
    QString digits = d.Text;
    const bool zero = digits == QLatin1String("0");
    if (digits.size() < p)
        digits += QString(p - digits.size(), QLatin1Char('0'));
    const int e = zero ? 0 : d.Exponent - 1;
    QString text = d.Negative ? QStringLiteral("-") : QString();
    text += digits.at(0);
    if (p > 1)
        text += decimalSeparator + digits.mid(1);
    text += e < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
    text += QString::number(std::abs(e)).rightJustified(expDigits, QLatin1Char('0'));
    return text;
}

// CurrencyFormat places the currency string around a non-negative amount. NegCurrFormat selects
// one of sixteen negative layouts, and any other value uses the parenthesised form without a
// space. The amount text is expected without its sign.
QString ApplyCurrencyFormat(const QString& amount, bool negative, const TFormatSettings& fs)
{
    const QString& c = fs.CurrencyString;
    const QString& a = amount;
    const QString sp = QStringLiteral(" ");
    if (!negative || !HasNonZeroDigit(amount)) {
        switch (fs.CurrencyFormat) {
        case 1: return a + c;
        case 2: return c + sp + a;
        case 3: return a + sp + c;
        default: return c + a;
        }
    }
    switch (fs.NegCurrFormat) {
    case 1: return QLatin1Char('-') + c + a;
    case 2: return c + QLatin1Char('-') + a;
    case 3: return c + a + QLatin1Char('-');
    case 4: return QLatin1Char('(') + a + c + QLatin1Char(')');
    case 5: return QLatin1Char('-') + a + c;
    case 6: return a + QLatin1Char('-') + c;
    case 7: return a + c + QLatin1Char('-');
    case 8: return QLatin1Char('-') + a + sp + c;
    case 9: return QLatin1Char('-') + c + sp + a;
    case 10: return a + sp + c + QLatin1Char('-');
    case 11: return c + sp + a + QLatin1Char('-');
    case 12: return c + sp + QLatin1Char('-') + a;
    case 13: return a + QLatin1Char('-') + sp + c;
    case 14: return QLatin1Char('(') + c + sp + a + QLatin1Char(')');
    case 15: return QLatin1Char('(') + a + sp + c + QLatin1Char(')');
    default: return QLatin1Char('(') + c + a + QLatin1Char(')');
    }
}

// Arguments are consumed in order. An index such as %1: moves the position, and later specifiers
// continue from there. A width or precision of '*' takes the next argument, which must be an
// integer.
QString Format(const QString& fmt, std::initializer_list<FormatArg> argList)
{
    const FormatArg* args = argList.begin();
    const int argCount = int(argList.size());
    const TFormatSettings& fs = FormatSettings();
    QString out;
    out.reserve(fmt.size() + 16);
    int argIndex = 0;
    const int n = fmt.size();
    int i = 0;
    auto readNumber = [&](int& value) -> bool {
        if (i < n && fmt.at(i) == QLatin1Char('*')) {
            ++i;
            if (argIndex >= argCount)
                FormatError(fmt);
            const auto& v = args[argIndex++].Value();
            if (const qint64* iv = std::get_if<qint64>(&v))
                value = int(*iv);
            else
                FormatError(fmt);
            return true;
        }
        if (i >= n || !fmt.at(i).isDigit())
            return false;
        value = 0;
        while (i < n && fmt.at(i).isDigit()) {
            value = value * 10 + fmt.at(i).digitValue();
            // Any number in a specifier above 100000 is refused rather than used as a width or
            // precision.
            if (value > 100000)
                FormatError(fmt);
            ++i;
        }
        return true;
    };
    while (i < n) {
        const QChar c = fmt.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= n)
            FormatError(fmt);
        if (fmt.at(i) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // [index:]
        int number = -1;
        const int save = i;
        // Digits not followed by a colon are not an index, so the position is rewound and they are
        // read again as the width.
        if (readNumber(number) && i < n && fmt.at(i) == QLatin1Char(':')) {
            argIndex = number;
            ++i;
        } else {
            i = save;
        }
        bool left = false;
        if (i < n && fmt.at(i) == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int width = -1;
        readNumber(width);
        int prec = -1;
        if (i < n && fmt.at(i) == QLatin1Char('.')) {
            ++i;
            // A '.' with no number after it means precision 0.
            if (!readNumber(prec))
                prec = 0;
        }
        if (i >= n)
            FormatError(fmt);
        const QChar type = fmt.at(i).toLower();
        ++i;
        // Catches both running out of arguments and an explicit index beyond the list.
        if (argIndex < 0 || argIndex >= argCount)
            FormatError(fmt);
        const auto& v = args[argIndex++].Value();
        QString text;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            QString digits;
            bool neg = false;
            if (const qint64* iv = std::get_if<qint64>(&v)) {
                qint64 x = *iv;
                // For %u, a negative value is shown as its low 32 bits, so -1 gives 4294967295.
                if (type == QLatin1Char('u') && x < 0)
                    x = qint64(quint32(x));
                neg = x < 0;
                // The magnitude is negated in unsigned arithmetic so the most negative qint64
                // still yields its digits.
                digits = QString::number(neg ? quint64(0) - quint64(x) : quint64(x));
            } else if (const quint64* uv = std::get_if<quint64>(&v)) {
                digits = QString::number(*uv);
            } else {
                FormatError(fmt);
            }
            // The precision is a minimum digit count filled with zeros, and the sign stays outside
            // the padding: %.3d of -7 gives -007.
            if (prec > digits.size())
                digits = QString(prec - digits.size(), QLatin1Char('0')) + digits;
            text = neg ? QLatin1Char('-') + digits : digits;
            break;
        }
        case 'x': {
            quint64 x = 0;
            if (const qint64* iv = std::get_if<qint64>(&v))
                x = (*iv < 0 && *iv >= INT32_MIN) ? quint64(quint32(qint32(*iv))) : quint64(*iv);
            else if (const quint64* uv = std::get_if<quint64>(&v))
                x = *uv;
            else
                FormatError(fmt);
            text = QString::number(x, 16).toUpper();
            if (prec > text.size())
                text = QString(prec - text.size(), QLatin1Char('0')) + text;
            break;
        }
        case 'p': {
            quint64 x = 0;
            if (const qint64* iv = std::get_if<qint64>(&v))
                x = quint64(*iv);
            else if (const quint64* uv = std::get_if<quint64>(&v))
                x = *uv;
            else
                FormatError(fmt);
            // %p always gives 16 upper-case hexadecimal digits.
            text = QString::number(x, 16).toUpper().rightJustified(16, QLatin1Char('0'));
            break;
        }
        case 's': {
            if (const QString* sv = std::get_if<QString>(&v))
                text = *sv;
            else
                FormatError(fmt);
            // For %s the precision is a maximum length, and longer text is cut.
            if (prec >= 0 && text.size() > prec)
                text.truncate(prec);
            break;
        }
        case 'f':
        case 'n':
        case 'm':
        case 'e':
        case 'g': {
            double x = 0;
            if (const double* dv = std::get_if<double>(&v))
                x = *dv;
            else if (const qint64* iv = std::get_if<qint64>(&v))
                x = double(*iv);
            else if (const quint64* uv = std::get_if<quint64>(&v))
                x = double(*uv);
            else
                FormatError(fmt);
            // %f and %n default to 2 decimals, and only %n groups thousands. %m formats the
            // absolute value with the currency decimals and leaves the sign to the currency
            // layout. %g defaults to 15 digits with no exponent padding. %e defaults to 15 digits
            // with 3 exponent digits.
            if (type == QLatin1Char('f')) {
                text = FormatFixedFloat(x, prec < 0 ? 2 : prec, fs.DecimalSeparator);
            } else if (type == QLatin1Char('n')) {
                text = FormatFixedFloat(x, prec < 0 ? 2 : prec, fs.DecimalSeparator, fs.ThousandSeparator);
            } else if (type == QLatin1Char('m')) {
                const QString amount = FormatFixedFloat(std::fabs(x), prec < 0 ? fs.CurrencyDecimals : prec,
                                                        fs.DecimalSeparator, fs.ThousandSeparator);
                text = ApplyCurrencyFormat(amount, x < 0, fs);
            } else if (type == QLatin1Char('g')) {
                text = FormatGeneralFloat(x, prec < 0 ? 15 : prec, 0, fs.DecimalSeparator);
            } else {
                text = FormatExponentFloat(x, prec < 0 ? 15 : prec, 3, fs.DecimalSeparator);
            }
            break;
        }
        default:
            FormatError(fmt);
        }
        // Width only pads with spaces, on the right for '-' and on the left otherwise; it never
        // shortens the text.
        if (width > text.size())
            text = left ? text.leftJustified(width, QLatin1Char(' ')) : text.rightJustified(width, QLatin1Char(' '));
        out += text;
    }
    return out;
}

// Doubles each '&' so a Qt caption shows the user's text as written instead of treating '&' as a
// shortcut mark.
QString CaptionText(const QString& userText)
{
    QString caption = userText;
    return caption.replace(QLatin1Char('&'), QLatin1String("&&"));
}
