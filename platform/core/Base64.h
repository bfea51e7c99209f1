#pragma once

#include <QByteArray>

// Base64 of stored values: the standard alphabet, no "=" padding written; reading stops at
// the first character outside the alphabet (so padding, when present, ends the data).
QByteArray Base64EncodeNoPad(const QByteArray& bytes);
QByteArray Base64DecodeLenient(const QByteArray& text);
