/*
 * Converts between QString and single bytes of the fixed code page. ToByte maps a UTF-16 unit to a
 * byte, or -1: identical values below 0x80 and in 0xA0..0xFF, a table search for the rest. ToAnsi
 * writes "?" for -1; FromAnsi indexes the same table for bytes 0x80..0x9F.
 */
#include "platform/core/AnsiCodePage.h"

#include <array>

namespace {

// Code points of the bytes 0x80..0x9F.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int ToByte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // The table index gives the byte: entry i stands for 0x80 + i.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

}  // namespace

QByteArray ToAnsi(const QString& text)
{
    QByteArray out;
    // One byte per UTF-16 unit, so the output is as long as the text.
    out.resize(text.size());
    char* p = out.data();
    for (QChar c : text) {
        const int b = ToByte(c.unicode());
        *p++ = b < 0 ? '?' : char(b);
    }
    return out;
}

QString FromAnsi(const QByteArray& bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar* p = out.data();
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *p++ = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

bool IsAnsiRepresentable(const QString& text)
{
    for (QChar c : text)
        if (ToByte(c.unicode()) < 0)
            return false;
    return true;
}
