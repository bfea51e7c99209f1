/*
 * Checks the core text conversions against fixed tables: printf-style formatting under the
 * installed format settings, the stored text of numbers with its lenient and strict readers,
 * integer parsing in decimal and hex, unpadded Base64, the ANSI code page, and line breaks between
 * editor and stored text. Several tests change the process-wide format settings through
 * SetFormatSettings and put back the invariant settings at their end, so later tests start from
 * the same state. Each table row is checked in a loop, with the format or input streamed into the
 * failure message.
 */
#include "platform/core/AnsiCodePage.h"
#include "platform/core/Base64.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/NumberText.h"

#include "platform/core/TextFile.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

// One row of the formatting table: the format, its arguments in order, and the text Format must
// return.
struct FormatCase
{
    const char* fmt;
    std::initializer_list<FormatArg> args;
    const char* expected;
};

TEST(Format, ClassicRules)
{
    // Format reads the global settings, so the invariant set is installed first to fix the
    // separators the rows expect, such as the comma grouping in 1,234,567.89.
    SetFormatSettings(TFormatSettings::Invariant());
    // The rows pin rules that differ from C printf: %x writes upper-case digits and shows a
    // negative int as its 32-bit pattern (-1 gives FFFFFFFF), %.2d pads after the sign (-05), %1:s
    // picks an argument by index, %e gives 15 significant digits and a three-digit exponent, and
    // -0.004 rounds to 0.00 with no sign.
    const FormatCase cases[] = {
        {"%d h %d m", {3, 7}, "3 h 7 m"},
        {"%.2d:%.2d", {5, 9}, "05:09"},
        {"%.2d", {-5}, "-05"},
        {"%s (%d)", {"Demo", 2}, "Demo (2)"},
        {"%x", {255}, "FF"},
        {"%.8x", {0xABCLL}, "00000ABC"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%.2f", {0.125}, "0.13"},
        {"%.2f", {-0.004}, "0.00"},
        {"%.2f", {1234.5}, "1234.50"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"100%%", {}, "100%"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"%.3s", {"abcdef"}, "abc"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%g", {0.5}, "0.5"},
        {"%s[%d]", {"Task", 0}, "Task[0]"},
        {"%d", {qint64(1) << 40}, "1099511627776"},
        {"%u", {-1}, "4294967295"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(QString::fromUtf8(c.fmt), c.args), QString::fromUtf8(c.expected)) << c.fmt;
}

TEST(Format, MismatchRaises)
{
    // Each call raises EConvertError instead of returning text: an argument of the wrong kind, too
    // few arguments, a lone % at the end, and an unknown conversion letter.
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%s", {1}), EConvertError);
    EXPECT_THROW(Format("%d %d", {1}), EConvertError);
    EXPECT_THROW(Format("%", {}), EConvertError);
    EXPECT_THROW(Format("%q", {1}), EConvertError);
}

TEST(Format, UsesDecimalSeparatorOfSettings)
{
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = QLatin1Char(',');
    // Format takes the separator from the installed settings, not from its arguments, so the
    // change has to be installed before the call.
    SetFormatSettings(fs);
    EXPECT_EQ(Format("%.2f", {12.0}), "12,00");
    // Put back because the settings are process-wide and later tests expect invariant output.
    SetFormatSettings(TFormatSettings::Invariant());
}

TEST(StoredNumbers, DoubleTexts)
{
    struct Case
    {
        double value;
        const char* text;
    } cases[] = {
        {0.25, "0.25"},
        {12, "12"},
        {-3.5, "-3.5"},
        {0, "0"},
        {100000, "100000"},
        {1.0 / 3.0, "0.333333333333333"},
        {0.0001, "0.0001"},
        {0.00001, "1E-0005"},
        {1e-7, "1E-0007"},
        {1e20, "1E0020"},
        {123456789012345.0, "123456789012345"},
        {45000.5, "45000.5"},
        {0.1 + 0.2, "0.3"},
    };
    // Stored text keeps at most 15 significant digits, so 1/3 ends after fifteen 3s and 0.1 + 0.2
    // writes as 0.3. Values too small or too large for that many plain digits switch to an
    // exponent with four digits, as in 1E-0005.
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToStoredText(c.value), QString::fromLatin1(c.text)) << c.text;
        // The tolerance is relative, 1e-14 of the value, which the 15-digit rounding allows; for 0
        // it is 0, so zero must read back exactly.
        EXPECT_NEAR(StoredTextToFloat(FloatToStoredText(c.value)), c.value, std::fabs(c.value) * 1e-14);
    }
}

TEST(StoredNumbers, LocaleWithDecimalCommaDoesNotLeak)
{
    // The C library locale follows the environment in a Qt program; stored texts must not.
    const char* old = std::setlocale(LC_ALL, nullptr);
    // setlocale returns a pointer into library storage that the next call may overwrite, so the
    // name is copied before the locale changes.
    const std::string saved = old ? old : "C";
    // If neither decimal-comma locale is installed, only LC_NUMERIC is set to C, and the checks
    // below still run against the German Qt settings.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "nl_NL.UTF-8"))
        std::setlocale(LC_NUMERIC, "C");
    TFormatSettings fs = TFormatSettings::FromLocale(QLocale(QLocale::German));
    SetFormatSettings(fs);
    EXPECT_EQ(FloatToStoredText(0.25), "0.25");
    EXPECT_DOUBLE_EQ(StoredTextToFloat("0.25"), 0.25);
    // FromLocale takes the decimal comma of German and, with it, ';' as list separator.
    EXPECT_EQ(fs.DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(fs.ListSeparator, QLatin1Char(';'));
    std::setlocale(LC_ALL, saved.c_str());
    SetFormatSettings(TFormatSettings::Invariant());
}

TEST(StoredNumbers, LenientReading)
{
    struct Case
    {
        const char* text;
        double value;
    } cases[] = {
        {"", 0}, {"abc", 0}, {"  1.5", 1.5}, {"-2e3", -2000}, {"+.5", 0.5}, {"7x", 7}, {"1E0020", 1e20}, {"3.", 3},
        {"1e", 1}, {".", 0}, {"1e999", std::numeric_limits<double>::infinity()},
    };
    // StoredTextToFloat reads the longest leading number and ignores the rest: empty or
    // non-numeric text gives 0, 7x gives 7, a dangling exponent as in 1e is dropped, and an
    // exponent past the double range gives infinity.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StoredTextToFloat(QString::fromLatin1(c.text)), c.value) << c.text;
    // Texts longer than a number usually is, and characters outside Latin-1.
    EXPECT_DOUBLE_EQ(StoredTextToFloat("  0." + QString(80, QLatin1Char('0')) + "25e82"), 25);
    EXPECT_DOUBLE_EQ(StoredTextToFloat(QString::fromUtf8("12\u20AC5")), 12);
    // A no-break space is not skipped the way a space is, so the text has no leading number and
    // reads as 0.
    EXPECT_DOUBLE_EQ(StoredTextToFloat(QString::fromUtf8("\u00A0" "3")), 0);
    double v = 0;
    // The strict reader accepts surrounding spaces, but any other trailing character, or an empty
    // text, makes it return false.
    EXPECT_TRUE(TryStoredTextToFloat(" 2.5 ", v));
    EXPECT_DOUBLE_EQ(v, 2.5);
    EXPECT_FALSE(TryStoredTextToFloat("2.5x", v));
    EXPECT_FALSE(TryStoredTextToFloat("", v));
}

TEST(StoredNumbers, Integers)
{
    struct Case
    {
        const char* text;
        bool ok;
        qint64 value;
    } cases[] = {
        {"42", true, 42},           {" -7", true, -7},        {"$FF", true, 255},       {"0x10", true, 16},
        {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"-2147483648", true, -2147483648LL},
        {"12a", false, 0},          {"", false, 0},           {"4 ", false, 0},         {"$FFFFFFFF", true, -1},
    };
    // TryStrToInt accepts a sign, leading spaces and hex after $ or 0x, but rejects trailing
    // spaces or letters and decimal values past the int range; $FFFFFFFF is taken as the 32-bit
    // pattern and reads as -1.
    for (const auto& c : cases) {
        int v = 0;
        EXPECT_EQ(TryStrToInt(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    qint64 big = 0;
    // The 64-bit reader keeps the same rules: 2^63 - 1 fits and 2^63 fails in decimal, while 64
    // set hex bits read as -1.
    EXPECT_TRUE(TryStrToInt64("9223372036854775807", big));
    EXPECT_EQ(big, std::numeric_limits<qint64>::max());
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
    // Past 64 bits.
    EXPECT_TRUE(TryStrToInt64("$FFFFFFFFFFFFFFFF", big));
    EXPECT_EQ(big, -1);
    EXPECT_FALSE(TryStrToInt64("$10000000000000000", big));
    EXPECT_FALSE(TryStrToInt64("18446744073709551616", big));
    EXPECT_FALSE(TryStrToInt64("99999999999999999999", big));
    // StrToIntDef returns the default on failure, where StrToInt raises EConvertError.
    EXPECT_EQ(StrToIntDef("x", 5), 5);
    EXPECT_THROW(StrToInt("x"), EConvertError);
}

TEST(Base64, NoPaddingAndLenientEnd)
{
    const struct
    {
        QByteArray plain;
        QByteArray encoded;
    } cases[] = {{"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {QByteArray("\x00\xff", 2), "AP8"}};
    // Encoding drops the '=' padding, so 1, 2 and 3 bytes give 2, 3 and 4 characters, and decoding
    // must accept those unpadded lengths.
    for (const auto& c : cases) {
        EXPECT_EQ(Base64EncodeNoPad(c.plain), c.encoded);
        EXPECT_EQ(Base64DecodeLenient(c.encoded), c.plain);
    }
    // Decoding stops at the first '=' or space and ignores everything after it.
    EXPECT_EQ(Base64DecodeLenient("Zm8=junk"), "fo");
    EXPECT_EQ(Base64DecodeLenient("Zm9v Zm9v"), "foo");
}

TEST(AnsiCodePage, EveryByteRoundTrips)
{
    QByteArray all;
    // All 256 byte values are decoded and encoded again and must come back unchanged, so no two
    // bytes may map to the same character.
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString text = FromAnsi(all);
    EXPECT_EQ(ToAnsi(text), all);
    // Byte 0x80 decodes to U+20AC, the euro sign.
    EXPECT_EQ(FromAnsi("\x80"), QString(QChar(0x20AC)));
    EXPECT_TRUE(IsAnsiRepresentable(QString::fromUtf8("caf\u00e9 \u20ac")));
    EXPECT_FALSE(IsAnsiRepresentable(QString::fromUtf8("\u0416")));
    // A character outside the code page, here a Cyrillic letter, is written as '?'.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("\u0416")), "?");
}

// Line breaks between a text edit (LF) and the model and data file (CR LF, which the storage keeps).
TEST(TextLines, StoredAndEditorLineBreaks)
{
    struct Case {
        QString editor, stored;
    };
    // A lone LF, a lone CR, and the Unicode paragraph and line separators each become CR LF, while
    // an existing CR LF stays a single break.
    const Case cases[] = {
        {"IBAN 123\nBIC 456", "IBAN 123\r\nBIC 456"},
        {"a\nb\nc", "a\r\nb\r\nc"},
        {"a\r\nb\rc", "a\r\nb\r\nc"},
        {QString("a") + QChar(QChar::ParagraphSeparator) + "b" + QChar(QChar::LineSeparator) + "c", "a\r\nb\r\nc"},
        {"\n\nx\n", "\r\n\r\nx\r\n"},
        {"one line", "one line"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor.toStdString());
        EXPECT_EQ(StoredLineBreaks(c.editor), c.stored);
        // Converting stored text a second time must change nothing.
        EXPECT_EQ(StoredLineBreaks(c.stored), c.stored);
        // EditorLineBreaks turns each CR LF into a single LF.
        EXPECT_EQ(EditorLineBreaks(c.stored), QString(c.stored).replace("\r\n", "\n"));
        // Both forms of a text must split into the same lines.
        EXPECT_EQ(SplitTextLines(StoredLineBreaks(c.editor)), SplitTextLines(EditorLineBreaks(c.stored)));
    }
}

}  // namespace
