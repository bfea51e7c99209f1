/*
 * Computes exact decimal products and fractions in hundredths. FloatToDecimal turns each double
 * into a 15-digit signed mantissa and a power of ten, the magnitudes are multiplied in 128-bit
 * arithmetic, and RoundedQuotient scales by the powers of ten and divides once. Signs are kept
 * apart so that the magnitudes stay unsigned.
 */
#include "platform/core/MathUtil.h"

#include "platform/core/Format.h"

#include <limits>

namespace {

// Two magnitudes below 2^64 multiply without overflow here.
__extension__ typedef unsigned __int128 TWide;

// 15 significant digits: a mantissa below 10^15 (< 2^50).
constexpr int kStoredDigits = 15;

qint64 Saturated(bool Negative)
{
    return Negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

// M x 10^Power / Divisor, rounded once with halves away from zero, with its sign. M < 2^114,
// 0 < Divisor < 2^64.
qint64 RoundedQuotient(TWide M, int Power, TWide Divisor, bool Negative)
{
    // Keeping M at or below 2^126 / 10 before each step means M * 10 never passes 2^126.
    constexpr TWide top = TWide(1) << 126;
    constexpr TWide limit = TWide(std::numeric_limits<qint64>::max());
    for (; Power > 0; --Power) {
        // Beyond 2^126 over a divisor below 2^64 is beyond qint64.
        if (M > top / 10)
            return Saturated(Negative);
        M *= 10;
    }
    for (; Power < 0; ++Power) {
        // Over 2^126 a numerator below 2^114 rounds to nothing.
        if (Divisor > top / 10)
            return 0;
        Divisor *= 10;
    }
    // Adding half the divisor before the integer division rounds the magnitude half up, which is
    // away from zero once the sign is applied: 125 over 10 gives (125 + 5) / 10 = 13.
    const TWide q = (M + Divisor / 2) / Divisor;
    if (q > limit)
        return Saturated(Negative);
    // q is at most qint64's maximum here, so negating it cannot overflow.
    return Negative ? -qint64(q) : qint64(q);
}

TWide Magnitude(qint64 v)
{
    // Going through -(v + 1) keeps qint64's minimum in range: it gives 2^63.
    return v < 0 ? TWide(-(v + 1)) + 1 : TWide(v);
}

}  // namespace

qint64 DecimalProductHundredths(double A, double B)
{
    qint64 ma = 0, mb = 0;
    int ea = 0, eb = 0;
    if (!FloatToDecimal(A, kStoredDigits, ma, ea) || !FloatToDecimal(B, kStoredDigits, mb, eb))
        return 0;
    if (ma == 0 || mb == 0)
        return 0;
    // The extra power of two turns units into hundredths, and a divisor of 1 leaves one rounding,
    // at the final digit.
    return RoundedQuotient(Magnitude(ma) * Magnitude(mb), ea + eb + 2, 1, (ma < 0) != (mb < 0));
}

qint64 DecimalHundredths(double A)
{
    // Multiplying by 1 leaves A's own 15-digit decimal as the product.
    return DecimalProductHundredths(A, 1);
}

qint64 DecimalFractionHundredths(double A, qint64 Numerator, qint64 Denominator)
{
    qint64 ma = 0;
    int ea = 0;
    if (Denominator == 0 || !FloatToDecimal(A, kStoredDigits, ma, ea) || ma == 0 || Numerator == 0)
        return 0;
    // The result is negative when an odd number of the three factors are.
    const bool negative = ((ma < 0) != (Numerator < 0)) != (Denominator < 0);
    // A mantissa below 2^50 times a magnitude of at most 2^63 stays below RoundedQuotient's 2^114
    // bound.
    return RoundedQuotient(Magnitude(ma) * Magnitude(Numerator), ea + 2, Magnitude(Denominator), negative);
}
