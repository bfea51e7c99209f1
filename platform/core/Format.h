#pragma once

#include <QString>

#include <initializer_list>
#include <variant>

struct TFormatSettings;

// One argument of Format(): an integer, a floating-point number or a text.
class FormatArg
{
public:
    FormatArg(int v) : fValue(qint64(v)) {}
    FormatArg(unsigned v) : fValue(qint64(v)) {}
    FormatArg(long v) : fValue(qint64(v)) {}
    FormatArg(long long v) : fValue(qint64(v)) {}
    FormatArg(unsigned long v) : fValue(quint64(v)) {}
    FormatArg(unsigned long long v) : fValue(quint64(v)) {}
    FormatArg(double v) : fValue(v) {}
    FormatArg(const QString& v) : fValue(v) {}
    FormatArg(const char* v) : fValue(QString::fromUtf8(v)) {}
    FormatArg(QChar v) : fValue(QString(v)) {}

    const std::variant<qint64, quint64, double, QString>& Value() const { return fValue; }

private:
    std::variant<qint64, quint64, double, QString> fValue;
};

// The classic Format: %[index:][-][width][.prec]type with the types d u x s f e g n m p and %%.
// Hexadecimal digits are upper case; "%.2d" pads with zeros. A mismatch between a format
// and its arguments raises EConvertError. Never pass text from a user or a file as Fmt.
QString Format(const QString& fmt, std::initializer_list<FormatArg> args = {});

// Significant decimal digits of a double, rounded half away from zero.
struct TFloatDigits
{
    bool Negative = false;
    bool Special = false;  // NaN or infinite: Text holds "NAN", "INF" or "-INF"
    QString Text;          // the digits, no leading zeros; "0" for zero
    int Exponent = 0;      // value = 0.<digits> * 10^Exponent
};
TFloatDigits FloatToDigits(double value, int precision);
// The decimal value stands for at Precision significant digits (at most 18), rounded as
// FloatToDigits rounds: value = Mantissa x 10^Exponent. False for NaN and infinities.
bool FloatToDecimal(double value, int precision, qint64& Mantissa, int& Exponent);

// The classic general format: fixed notation while the value needs at most Precision integer
// digits and is at least 0.00001 in magnitude, else "d.dddE-dd" with at least ExpDigits exponent
// digits (no plus sign). No thousands separators, no trailing zeros.
QString FormatGeneralFloat(double value, int precision, int expDigits, QChar decimalSeparator);
// The same into Out, which has room for MaxGeneralFloatText characters; returns the length.
// Exponent digits beyond 8 are not padded.
constexpr int MaxGeneralFloatText = 48;
int FormatGeneralFloat(double value, int precision, int expDigits, char16_t decimalSeparator, char16_t* Out);

// Fixed notation with Decimals digits after the separator, rounded half away from zero;
// ThousandSeparator null means none.
QString FormatFixedFloat(double value, int decimals, QChar decimalSeparator, QChar thousandSeparator = QChar());

// Scientific notation: Precision significant digits (zeros kept), "E", the exponent's sign
// ("+" or "-") and at least ExpDigits exponent digits: 1234.5 with 4 and 2 gives "1.235E+03".
QString FormatExponentFloat(double value, int precision, int expDigits, QChar decimalSeparator);

// Places the currency symbol around an unsigned amount text by the settings' CurrencyFormat
// (positive) or NegCurrFormat (negative, 0 to 15: "($1)", "-$1", "$-1", "$1-", "(1$)", "-1$",
// "1-$", "1$-", "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"). An amount
// that shows as zero takes the positive form.
QString ApplyCurrencyFormat(const QString& amount, bool negative, const TFormatSettings& settings);

// A user's text (a client, project, task, status, user or template name, a description) for a
// caption that reads "&" as a shortcut mark (buttons, check boxes, radio buttons, menu entries,
// actions): every "&" doubled so that it shows as written.
QString CaptionText(const QString& userText);
