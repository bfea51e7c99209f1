#pragma once

#include "platform/core/FormatSettings.h"

#include <QString>

// Integer texts the classic way: leading blanks, an optional sign, decimal digits or a
// hexadecimal number after "$" or "0x"; nothing may follow. Out-of-range values fail.
bool TryStrToInt(const QString& s, int& value);
bool TryStrToInt64(const QString& s, qint64& value);
int StrToIntDef(const QString& s, int def);
qint64 StrToInt64Def(const QString& s, qint64 def);
// Raises EConvertError "'%s' is not a valid integer value".
int StrToInt(const QString& s);
QString IntToStr(qint64 value);
// The decimal digits of Value at Out, zero-padded to MinDigits (at most 24); returns the end.
// Out has room for 24 characters.
char16_t* WriteDecimalDigits(char16_t* Out, quint64 Value, int MinDigits = 1);
// Value as IntToStr writes it, at Out (room for 21 characters); returns the end.
char16_t* WriteInteger(char16_t* Out, qint64 Value);
// Upper-case hexadecimal, zero-padded to Digits.
QString IntToHex(quint64 value, int digits);

// Floating-point texts of stored data: "." as decimal point whatever the user's locale.
// The general format with 15 significant digits and at least 4 exponent digits.
QString FloatToStoredText(double value);
// The same into Out (room for MaxStoredFloatText characters); returns the length.
constexpr int MaxStoredFloatText = 48;
int FloatToStoredText(double value, char16_t* Out);
// Leading blanks, optional sign, digits, optional fraction after ".", optional exponent;
// reads as much of the text as forms a number and gives 0 when nothing does. Never raises.
double StoredTextToFloat(const QString& s);
// Strict form: the whole text (after leading and trailing blanks) must be a number.
bool TryStoredTextToFloat(const QString& s, double& value);

// Floating-point texts for the user: the decimal and thousand separators of the settings.
enum TFloatFormat : int { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The general format with 15 significant digits: "0.5", "1234.25", "1E20", "1E-5".
QString FloatToStr(double value, const TFormatSettings& settings = FormatSettings());
// The classic FloatToStrF. ffGeneral: Precision significant digits, at least Digits (0..4)
// exponent digits ("the general format with 7 significant digits and 2 exponent digits" is
// FloatToStrF(v, ffGeneral, 7, 2)). ffExponent: "d.dddE+dd", Precision digits, Digits exponent
// digits. ffFixed, ffNumber (thousand separators), ffCurrency (symbol placed by CurrencyFormat
// and NegCurrFormat): Digits decimals, rounded to at most Precision significant digits; a value
// with more than Precision integer digits falls back to the general format.
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings = FormatSettings());

// The classic number pattern: 0 (digit), # (optional digit), . (decimal separator), , (thousand
// separators), E+ E- e+ e- with up to four 0s (scientific, minimum exponent digits), quoted
// literals "..." and '...', any other character literally; up to three sections separated by
// ";" for positive, negative and zero values. A negative value formatted by the first section
// gets a leading "-"; an empty pattern gives FloatToStr. Rounds half away from zero.
QString FormatFloat(const QString& pattern, double value, const TFormatSettings& settings = FormatSettings());

// Figures of invoices, the same on every screen and page: amounts of money and billed hours
// with two decimals; prices with the decimals they have, at least two and up to six ("75.125",
// "80.00"), so that the shown hours times the shown price give the shown amount. The patterns
// are FormatFloat's, for table formats that put a currency before them.
QString AmountPattern();
QString PricePattern();
QString AmountToStr(double value, const TFormatSettings& settings = FormatSettings());
QString PriceToStr(double value, const TFormatSettings& settings = FormatSettings());

// Blanks around, an optional sign, digits with the settings' decimal separator (no thousand
// separators), an optional exponent. Values beyond the double range fail.
bool TryStrToFloat(const QString& s, double& value, const TFormatSettings& settings = FormatSettings());
// Numbers the user enters (prices, rates, amounts, VAT, durations in hours): finite and below
// 10^13 in size, so that the 15 significant digits of the data file and the cloud carry them
// back exactly with their cents.
constexpr double MaxEnteredNumber = 1e13;
bool IsEnterableNumber(double value);
// Raises EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const QString& s, const TFormatSettings& settings = FormatSettings());
double StrToFloatDef(const QString& s, double def, const TFormatSettings& settings = FormatSettings());

// The classic Boolean words: a number is True when it is not 0; else "True" or "False" in any
// case (blanks around allowed).
bool TryStrToBool(const QString& s, bool& value, const TFormatSettings& settings = FormatSettings());
