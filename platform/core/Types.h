/*
 * TDateTime is a day count held in a double. TSet is a value type that stores enumerators as bits
 * of one 64-bit word, with union, difference and intersection done as OR, AND NOT and AND on that
 * word.
 */
#pragma once

#include <QtGlobal>

#include <initializer_list>

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

// A set of enumeration values (ordinals below 64).
template <typename E>
class TSet
{
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> values)
    {
        for (E v : values)
            fBits |= Bit(v);
    }

    constexpr bool Contains(E v) const { return (fBits & Bit(v)) != 0; }
    constexpr TSet& Include(E v) { fBits |= Bit(v); return *this; }
    constexpr TSet& Exclude(E v) { fBits &= ~Bit(v); return *this; }
    constexpr bool IsEmpty() const { return fBits == 0; }
    constexpr quint64 Bits() const { return fBits; }
    static constexpr TSet FromBits(quint64 bits) { TSet s; s.fBits = bits; return s; }

    // + is union, - is difference and * is intersection; for example {a, b} - {b, c} gives {a}.
    constexpr TSet operator+(TSet o) const { return FromBits(fBits | o.fBits); }
    constexpr TSet operator-(TSet o) const { return FromBits(fBits & ~o.fBits); }
    constexpr TSet operator*(TSet o) const { return FromBits(fBits & o.fBits); }
    // Two sets are equal when their bit words are equal.
    constexpr bool operator==(const TSet&) const = default;

private:
    // Ordinals must lie in 0 to 63, because shifting a 64-bit value by more than that, or by a
    // negative amount, is undefined in C++. Ordinal 3, for example, gives 0x8.
    static constexpr quint64 Bit(E v) { return quint64(1) << static_cast<int>(v); }
    quint64 fBits = 0;
};
