#pragma once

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
// Upper-case hexadecimal, zero-padded to Digits.
QString IntToHex(quint64 value, int digits);

// Floating-point texts of stored data: "." as decimal point whatever the user's locale.
// The general format with 15 significant digits and at least 4 exponent digits.
QString FloatToStoredText(double value);
// Leading blanks, optional sign, digits, optional fraction after ".", optional exponent;
// reads as much of the text as forms a number and gives 0 when nothing does. Never raises.
double StoredTextToFloat(const QString& s);
// Strict form: the whole text (after leading and trailing blanks) must be a number.
bool TryStoredTextToFloat(const QString& s, double& value);
