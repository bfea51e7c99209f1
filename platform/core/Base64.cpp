/*
 * Encodes bytes as unpadded standard Base64 and decodes leniently. Encoding turns each three bytes
 * into four characters, then two or three characters for a remainder of one or two bytes. Decoding
 * feeds six bits per character into an accumulator, emits a byte whenever eight are ready, and
 * stops at the first character Base64Digit rejects.
 */
#include "platform/core/Base64.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

int Base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

QByteArray Base64EncodeNoPad(const QByteArray& bytes)
{
    QByteArray out;
    // Upper bound: with padding the length would be exactly this.
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    // Stops while fewer than three bytes remain, leaving the tail for the branches below.
    for (; i + 2 < n; i += 3) {
        const quint32 v = (quint32(p[i]) << 16) | (quint32(p[i + 1]) << 8) | p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte gives two characters, e.g. 0x4D ("M") gives "TQ"; two bytes give three.
    if (n - i == 1) {
        const quint32 v = quint32(p[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (n - i == 2) {
        const quint32 v = (quint32(p[i]) << 16) | (quint32(p[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

QByteArray Base64DecodeLenient(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() * 3 / 4);
    quint32 acc = 0;
    int bits = 0;
    for (char c : text) {
        const int d = Base64Digit(c);
        // '=' padding, whitespace or any other character ends the data; the rest is ignored.
        if (d < 0)
            break;
        acc = (acc << 6) | quint32(d);
        bits += 6;
        // Leftover bits, two or four after the last character, are dropped, as unpadded input
        // requires.
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}
