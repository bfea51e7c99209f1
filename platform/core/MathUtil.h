#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

// The classic whole-number helpers. Results that do not fit the target type saturate at its
// limits (NaN gives 0) instead of running into undefined conversions.

namespace MathUtilDetail {
template <typename T>
inline T Saturate(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (v <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return static_cast<T>(v);
}

// Half to the even neighbour, independent of the floating-point rounding mode.
inline double RoundHalfEven(double v)
{
    const double fl = std::floor(v);
    const double diff = v - fl;
    if (diff > 0.5)
        return fl + 1.0;
    if (diff < 0.5)
        return fl;
    return std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
}
} // namespace MathUtilDetail

// Rounds to the nearest whole number; a half goes to the even neighbour (2.5 -> 2, 3.5 -> 4).
inline qint64 Round64(double v) { return MathUtilDetail::Saturate<qint64>(MathUtilDetail::RoundHalfEven(v)); }
inline int Round(double v) { return MathUtilDetail::Saturate<int>(MathUtilDetail::RoundHalfEven(v)); }

// The whole part, cut toward zero.
inline qint64 Trunc64(double v) { return MathUtilDetail::Saturate<qint64>(std::trunc(v)); }
inline int Trunc(double v) { return MathUtilDetail::Saturate<int>(std::trunc(v)); }

// The exact product of the decimals A and B stand for (their 15 significant digits, the digits a
// stored file keeps), in hundredths, rounded once with halves away from zero: 28.72 x 246.654422
// = 7083.91499984 gives 708391. NaN or infinite factors give 0; results beyond qint64 saturate.
qint64 DecimalProductHundredths(double A, double B);
// The decimal A stands for, in hundredths, by the same rule.
qint64 DecimalHundredths(double A);
// The exact value of A's decimal x Numerator / Denominator, in hundredths, by the same rule
// (a zero Denominator gives 0).
qint64 DecimalFractionHundredths(double A, qint64 Numerator, qint64 Denominator);

// Number * Numerator / Denominator with a 64-bit intermediate, halves rounded away from zero.
// Like the system call it answers -1 for a zero denominator or a result outside int.
constexpr int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const qint64 product = static_cast<qint64>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const quint64 p = product < 0 ? static_cast<quint64>(-product) : static_cast<quint64>(product);
    const quint64 d = denominator < 0 ? static_cast<quint64>(-static_cast<qint64>(denominator))
                                      : static_cast<quint64>(denominator);
    const quint64 q = (p + d / 2) / d;
    if (q > static_cast<quint64>(std::numeric_limits<int>::max()))
        return -1;
    return negative ? -static_cast<int>(q) : static_cast<int>(q);
}
