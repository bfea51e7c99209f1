#pragma once

#include <QByteArray>
#include <QString>

// The fixed 8-bit code page that stands for "the system's ANSI code page": Windows-1252, with
// its five undefined bytes (81 8D 8F 90 9D) mapped to the same code points, so every byte
// survives a round trip. Characters outside the code page become "?".
QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);
// True when converting to the code page and back gives the text unchanged.
bool IsAnsiRepresentable(const QString& text);
