#pragma once

#include <QByteArray>

// Base64 of stored values: the standard alphabet, no "=" padding written; reading stops at
// the first character outside the alphabet (so padding, when present, ends the data).
// The value of one character of the standard alphabet, -1 for any other character.
int Base64Digit(char c);

QByteArray Base64EncodeNoPad(const QByteArray& bytes);
QByteArray Base64DecodeLenient(const QByteArray& text);
