/*
 * Checks the number text routines against fixed tables: FormatFloat with picture patterns,
 * FloatToStrF in its general, exponent, fixed, number and currency forms, AmountToStr and
 * PriceToStr for invoices, and the StrToFloat family for parsing. Most calls pass a
 * TFormatSettings built from Invariant, EuroSettings or a QLocale. The forms without settings read
 * the process settings, so a test that calls SetFormatSettings sets Invariant again before it
 * ends.
 */
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/NumberText.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <limits>

namespace {

// Decimal comma, dot thousands, euro after the amount: the conventions of many European users.
TFormatSettings EuroSettings()
{
    // Starts from the invariant settings, so every field not changed below keeps its invariant
    // value.
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char('.');
    fs.ListSeparator = QLatin1Char(';');
    fs.CurrencyString = QString(QChar(0x20AC));
    // Layout 3 puts the symbol after the amount and a space, as in 1.234,50 followed by the
    // symbol. Negative layout 8 gives -1, a space and the symbol, which is entry 8 of the
    // negatives table in the currency layout test.
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 8;
    return fs;
}

struct PatternCase
{
    const char* pattern;
    double value;
    const char* expected;
};

// E+ always writes the exponent sign and E- writes only a minus, so 0.5 gives 5.000E-01 and 5E-1.
// The 0s before the point set the mantissa's integer digits: 00.0E+0 makes 1234 into 12.34 times
// ten squared, shown as 12.3E+2.
TEST(FormatFloat, ClassicPatterns)
{
    const TFormatSettings fs = TFormatSettings::Invariant();
    // Semicolons split a pattern into positive, negative and zero sections. With ;(#,##0.00),
    // -1234 gives (1,234.00) with no minus. An empty negative section, as in ;;Zero, falls back to
    // the positive one with a leading minus. #.## prints nothing for 0 because it requires no
    // digit.
    const PatternCase cases[] = {
        // The classic reference table: 1234, -1234, 0.5 and 0 through each pattern.
        {"", 1234, "1234"}, {"", -1234, "-1234"}, {"", 0.5, "0.5"}, {"", 0, "0"},
        {"0", 1234, "1234"}, {"0", -1234, "-1234"}, {"0", 0.5, "1"}, {"0", 0, "0"},
        {"0.00", 1234, "1234.00"}, {"0.00", -1234, "-1234.00"}, {"0.00", 0.5, "0.50"}, {"0.00", 0, "0.00"},
        {"#.##", 1234, "1234"}, {"#.##", -1234, "-1234"}, {"#.##", 0.5, ".5"}, {"#.##", 0, ""},
        {"#,##0.00", 1234, "1,234.00"}, {"#,##0.00", -1234, "-1,234.00"}, {"#,##0.00", 0.5, "0.50"},
        {"#,##0.00;(#,##0.00)", -1234, "(1,234.00)"}, {"#,##0.00;(#,##0.00)", 0.5, "0.50"},
        {"#,##0.00;;Zero", 1234, "1,234.00"}, {"#,##0.00;;Zero", -1234, "-1,234.00"}, {"#,##0.00;;Zero", 0, "Zero"},
        {"0.000E+00", 1234, "1.234E+03"}, {"0.000E+00", -1234, "-1.234E+03"}, {"0.000E+00", 0.5, "5.000E-01"},
        {"0.000E+00", 0, "0.000E+00"},
        {"#.###E-0", 1234, "1.234E3"}, {"#.###E-0", 0.5, "5E-1"}, {"#.###E-0", 0, "0E0"},
        // Halves go away from zero.
        {"0", 2.5, "3"}, {"0", -2.5, "-3"}, {"0.00", 0.125, "0.13"}, {"0.0", -0.05, "-0.1"},
        // A value that rounds to zero loses its sign and takes the zero section.
        {"0.00", -0.001, "0.00"}, {"0.00;(0.00);zero", -0.001, "zero"}, {"0.00;(0.00)", -0.001, "0.00"},
        {"0.00;-0.00;-", 0, "-"},
        // Literals: before, after, quoted (specifier characters inside quotes stay literal).
        {"\xe2\x82\xac 0.00", 12.5, "\xe2\x82\xac 12.50"}, {"0.0%", 45, "45.0%"}, {"0.0 kb", 3.46, "3.5 kb"},
        {"\"Total: \"0.0", 3.5, "Total: 3.5"}, {"'#'0", 5, "#5"}, {"0 'h'", 8, "8 h"},
        // Minimum digits, optional digits, grouping of long numbers, digits beyond the places.
        {"000", 5, "005"}, {"0.##", 1.5, "1.5"}, {"0.##", 1, "1"}, {"0.0#", 2.456, "2.46"},
        {"#,##0", 1234567.891, "1,234,568"}, {"#,##0.00", 1234567.891, "1,234,567.89"}, {"0", 98765, "98765"},
        {"00.0E+0", 1234, "12.3E+2"}, {"0.00E+00", 0.000123, "1.23E-04"}, {"0.0e-00", 12345, "1.2e04"},
        // Beyond 18 integer digits the general format takes over.
        {"0.00", 1e20, "1E20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.pattern), c.value, fs), QString::fromUtf8(c.expected))
            << "pattern '" << c.pattern << "' value " << c.value;
}

TEST(FormatFloat, DecimalCommaSettings)
{
    const TFormatSettings fs = EuroSettings();
    // The pattern always writes . and , and the settings pick the characters printed, so #,##0.00
    // gives 1.234,50.
    const PatternCase cases[] = {
        {"0.0", 3.5, "3,5"}, {"#,##0.00", 1234.5, "1.234,50"}, {"#,##0.00", -1234567.8, "-1.234.567,80"},
        {"0.00E+00", 1234, "1,23E+03"}, {"", 0.25, "0,25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.pattern), c.value, fs), QString::fromUtf8(c.expected)) << c.pattern;
    // The one-argument form follows the process settings.
    SetFormatSettings(fs);
    EXPECT_EQ(FormatFloat("0.00", 2), "2,00");
    EXPECT_EQ(FloatToStr(2.5), "2,5");
    // Puts the invariant dot back for later tests that call the one-argument forms.
    SetFormatSettings(TFormatSettings::Invariant());
}

// Invoice figures: amounts and hours with two decimals; a price with the decimals it has, so
// that 75.125 is not shown as 75.13 beside an amount computed from 75.125.
TEST(FormatFloat, InvoiceAmountsAndPrices)
{
    const TFormatSettings fs = TFormatSettings::Invariant();
    struct Case
    {
        double value;
        const char* amount;
        const char* price;
    } const cases[] = {
        // 39.995 is held as 39.99499..: amounts reach these texts rounded to cents already.
        {75.125, "75.13", "75.125"}, {39.995, "39.99", "39.995"}, {80, "80.00", "80.00"},
        {75.13, "75.13", "75.13"},   {284.16, "284.16", "284.16"}, {1.0 / 3, "0.33", "0.333333"},
        {-2.5, "-2.50", "-2.50"},    {0, "0.00", "0.00"},
    };
    // AmountToStr gives two decimals. PriceToStr keeps the decimals the value has, never fewer
    // than two in these rows (80 gives 80.00), and 1/3 shows it stops at six.
    for (const Case& c : cases) {
        EXPECT_EQ(AmountToStr(c.value, fs), QString::fromUtf8(c.amount)) << c.value;
        EXPECT_EQ(PriceToStr(c.value, fs), QString::fromUtf8(c.price)) << c.value;
    }
    EXPECT_EQ(PriceToStr(75.125, EuroSettings()), "75,125");
}

TEST(FormatFloat, SpecialValues)
{
    const TFormatSettings fs = TFormatSettings::Invariant();
    // NaN and infinities ignore the pattern and the digit settings: the text is NAN or INF, with a
    // minus only for negative infinity, and the currency form adds no symbol.
    EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::quiet_NaN(), fs), "NAN");
    EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity(), fs), "-INF");
    EXPECT_EQ(FloatToStrF(std::numeric_limits<double>::infinity(), ffCurrency, 15, 2, fs), "INF");
}

TEST(FloatToStr, GeneralAndFixedForms)
{
    const TFormatSettings fs = TFormatSettings::Invariant();
    // Precision counts significant digits, and digits sets decimals in the fixed, number and
    // currency forms but the least exponent width in general and exponent forms. For example,
    // 12345678.9 has eight integer digits, more than precision 7, so the general form writes
    // 1.234568E07. In the same way, ffFixed falls back to 1.235E5 for 123456 at precision 4.
    const struct
    {
        double value;
        TFloatFormat format;
        int precision, digits;
        const char* expected;
    } cases[] = {
        {1234.5, ffGeneral, 15, 0, "1234.5"},
        {1.0 / 3.0, ffGeneral, 15, 0, "0.333333333333333"},
        {1.0 / 3.0, ffGeneral, 7, 0, "0.3333333"},
        {12345678.9, ffGeneral, 7, 2, "1.234568E07"},
        {1234567.8, ffGeneral, 7, 2, "1234568"},
        {0.1 + 0.2, ffGeneral, 16, 0, "0.3"},
        {0.1 + 0.2, ffGeneral, 17, 0, "0.30000000000000004"},
        {0.00001, ffGeneral, 15, 0, "1E-5"},
        {1234.5, ffExponent, 4, 2, "1.235E+03"},
        {-0.00123, ffExponent, 3, 0, "-1.23E-3"},
        {0, ffExponent, 4, 2, "0.000E+00"},
        {1234.5678, ffFixed, 15, 2, "1234.57"},
        {1.23456789, ffFixed, 4, 6, "1.235000"},
        {0.0999, ffFixed, 2, 5, "0.10000"},
        {-0.004, ffFixed, 15, 2, "0.00"},
        {2.5, ffFixed, 15, 0, "3"},
        {123456, ffFixed, 4, 2, "1.235E5"},
        {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
        {1234.5, ffCurrency, 15, 2, "$1,234.50"},
        {-5, ffCurrency, 15, 2, "($5.00)"},
        {-0.001, ffCurrency, 15, 2, "$0.00"},
    };
    // At 16 digits 0.1 + 0.2 rounds to 0.3, and at 17 the binary error shows. A value that rounds
    // to zero, such as -0.004 or -0.001 at two decimals, loses its minus and its parentheses.
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, fs), QString::fromUtf8(c.expected))
            << c.value << " " << int(c.format);
    // FloatToStr uses the general form with 15 significant digits, so the 18-digit value is cut to
    // 1.23456789012346E17.
    EXPECT_EQ(FloatToStr(1e20, fs), "1E20");
    EXPECT_EQ(FloatToStr(-2.5, fs), "-2.5");
    EXPECT_EQ(FloatToStr(123456789012345678.0, fs), "1.23456789012346E17");
}

TEST(FloatToStr, CurrencyLayouts)
{
    TFormatSettings fs = EuroSettings();
    EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2, fs), QString::fromUtf8("1.234,50 \xe2\x82\xac"));
    EXPECT_EQ(FloatToStrF(-5, ffCurrency, 15, 2, fs), QString::fromUtf8("-5,00 \xe2\x82\xac"));
    fs.CurrencyString = QStringLiteral("$");
    // Entry f is the text for NegCurrFormat f, with symbol $, value -1 and zero decimals. The
    // entries differ only in where the minus or parentheses, the symbol and the space go.
    const char* negatives[] = {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-",
                               "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
    for (int f = 0; f < 16; ++f) {
        fs.NegCurrFormat = quint8(f);
        EXPECT_EQ(FloatToStrF(-1, ffCurrency, 15, 0, fs), QString::fromLatin1(negatives[f])) << f;
    }
    // Format's %m places the symbol the same way.
    SetFormatSettings(TFormatSettings::Invariant());
    // Matches the ffCurrency rows of the previous test at two decimals: parentheses for -5 and
    // grouping for 1234.5.
    EXPECT_EQ(Format("%m", {-5.0}), "($5.00)");
    EXPECT_EQ(Format("%m", {1234.5}), "$1,234.50");
}

TEST(FloatToStr, CurrencyLayoutsFromLocale)
{
    // The German locale must give the same layouts and separators as EuroSettings, so -1234.5
    // prints as -1.234,50, a space and the symbol.
    const TFormatSettings de = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.CurrencyFormat, 3);  // "1 €"
    EXPECT_EQ(de.NegCurrFormat, 8);   // "-1 €"
    EXPECT_EQ(de.CurrencyDecimals, 2);
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, de), QString::fromUtf8("-1.234,50 \xe2\x82\xac"));
    const TFormatSettings us = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.CurrencyFormat, 0);  // "$1"
    EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2, us), "$1,234.50");
}

TEST(StrToFloat, UserDecimalSeparator)
{
    const TFormatSettings dot = TFormatSettings::Invariant();
    const TFormatSettings comma = EuroSettings();
    // Each text is parsed under both settings. Only the settings' decimal separator is accepted
    // and thousand separators never are, so 1.234,5 and 1,234.5 fail under both. An empty text,
    // trailing characters and 1e400, which overflows a double, also fail, while spaces around the
    // number are allowed.
    const struct
    {
        const char* text;
        bool dotOk;
        double dotValue;
        bool commaOk;
        double commaValue;
    } cases[] = {
        {"1.5", true, 1.5, false, 0},
        {"1,5", false, 0, true, 1.5},
        {" -2.5e3 ", true, -2500, false, 0},
        {"-2,5E3", false, 0, true, -2500},
        {"42", true, 42, true, 42},
        {"1.234,5", false, 0, false, 0},
        {"1,234.5", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"abc", false, 0, false, 0},
        {"1e400", false, 0, false, 0},
        {"5x", false, 0, false, 0},
    };
    for (const auto& c : cases) {
        // Reset before each call so that a value left by the other call cannot pass the check.
        double v = -1;
        EXPECT_EQ(TryStrToFloat(c.text, v, dot), c.dotOk) << c.text;
        if (c.dotOk) {
            EXPECT_DOUBLE_EQ(v, c.dotValue) << c.text;
        }
        v = -1;
        EXPECT_EQ(TryStrToFloat(c.text, v, comma), c.commaOk) << c.text;
        if (c.commaOk) {
            EXPECT_DOUBLE_EQ(v, c.commaValue) << c.text;
        }
    }
    EXPECT_DOUBLE_EQ(StrToFloatDef("x", 7.5, dot), 7.5);
    EXPECT_DOUBLE_EQ(StrToFloat("0,25", comma), 0.25);
    // A bad text throws EConvertError whose message quotes the text; reaching FAIL means nothing
    // was thrown.
    try {
        StrToFloat("1,5", dot);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'1,5' is not a valid floating point value");
    }
}

TEST(StrToFloat, RoundTripsThroughItsOwnTexts)
{
    const TFormatSettings comma = EuroSettings();
    // FloatToStr writes 15 significant digits, so 1/3 cannot come back exactly and the check
    // allows a relative error of 1e-14. The very small and very large values check that their
    // texts parse back with a comma.
    for (double v : {0.1, -123.456, 1e-7, 6.02214076e23, 1.0 / 3.0}) {
        double back = 0;
        ASSERT_TRUE(TryStrToFloat(FloatToStr(v, comma), back, comma)) << v;
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14);
    }
}

}  // namespace
