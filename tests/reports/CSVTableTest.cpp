/*
 * Tests TCSVTable, which loads delimited text from strings or files and reads it through a cursor.
 * Loading picks a delimiter and column names, SplitRecord and CountFields apply the quoting rules,
 * and the cursor exposes fields by name as text, integers, doubles or booleans under the current
 * format settings. Further tests cover file encodings, line endings and the size, line and column
 * limits, each of which raises ECSVTableError.
 */
#include "reports/export/CSVTable.h"

#include "platform/core/FormatSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Turns UTF-8 literals into a QStringList for the expected values.
QStringList L(std::initializer_list<const char*> lines)
{
    QStringList out;
    for (const char* l : lines)
        out.append(QString::fromUtf8(l));
    return out;
}

// Delimiter and Columns are checked only when Valid is true.
struct DetectCase
{
    const char* Name;
    QStringList Lines;
    bool Valid;
    QChar Delimiter;
    QStringList Columns;
};

class CSVDetect : public ::testing::TestWithParam<DetectCase>
{
};

TEST_P(CSVDetect, ChoosesDelimiterAndColumns)
{
    const DetectCase& c = GetParam();
    TCSVTable t;
    // true treats the first non-blank line as the header.
    t.LoadFromStrings(c.Lines, true);
    EXPECT_EQ(t.IsValid(), c.Valid);
    if (c.Valid)
    {
        EXPECT_EQ(t.Delimiter(), c.Delimiter);
        EXPECT_EQ(t.Columns(), c.Columns);
    }
}

// UnequalCounts fails because neither ";" (3, 2, 1, 1 fields) nor "," (1, 1, 3, 2) gives the same
// count on every line; OneColumn has no delimiter, so the first candidate, tab, is reported; blank
// or whitespace-only lines are skipped, and with none left the table is invalid.
INSTANTIATE_TEST_SUITE_P(
    Files, CSVDetect,
    ::testing::Values(
        // four fields with ";" beat two with ","
        DetectCase{"MostFields", L({"a;b,c;d;e", "1;2,3;4;5"}), true, ';', L({"a", "b,c", "d", "e"})},
        // equal counts: the earlier candidate wins (tab before ";")
        DetectCase{"TieEarlierWins", L({"a\tb;c", "1\t2;3"}), true, '\t', L({"a", "b;c"})},
        DetectCase{"UnequalCounts", L({"a;b;c", "1;2", "x,y,z", "1,2"}), false, ',', {}},
        DetectCase{"QuotedDelimiterInHeader", L({"\"Name;Full\";City", "\"Smith; J\";Paris"}), true, ';',
                   L({"Name;Full", "City"})},
        DetectCase{"QuotedHeaderName", L({"\"Name\",\"Email\"", "a,b"}), true, ',', L({"Name", "Email"})},
        // a client file with only a name column
        DetectCase{"OneColumn", L({"Name", "Smith", "Jones"}), true, '\t', L({"Name"})},
        DetectCase{"BlankLinesIgnored", L({"", "a|b", "  ", "1|2", ""}), true, '|', L({"a", "b"})},
        DetectCase{"NoLines", L({"", "   "}), false, ',', {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The cases show the quoting rules: a doubled quote inside quotes is one literal quote, an
// unclosed quote runs to the end of the line, a quote inside an unquoted field stays literal, an
// empty line is one empty field, and a trailing delimiter adds an empty last field.
TEST(CSVTable, RecordSplit)
{
    const struct
    {
        const char* Line;
        QStringList Fields;
    } cases[] = {
        {"a;b;c", L({"a", "b", "c"})},
        {"a;b;", L({"a", "b", ""})},
        {"", L({""})},
        {"\"x;y\";z", L({"x;y", "z"})},
        {"\"say \"\"hi\"\"; ok\";2", L({"say \"hi\"; ok", "2"})},
        {"\"open;end", L({"open;end"})},
        {"a\"b;c", L({"a\"b", "c"})},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TCSVTable::SplitRecord(QString::fromUtf8(c.Line), ';'), c.Fields) << c.Line;
        EXPECT_EQ(TCSVTable::CountFields(QString::fromUtf8(c.Line), ';'), c.Fields.size()) << c.Line;
    }
    // The third argument caps the result, here at 2 fields.
    EXPECT_EQ(TCSVTable::SplitRecord("a;b;c;d", ';', 2), L({"a", "b"}));
}

TEST(CSVTable, CursorWithHeader)
{
    TCSVTable t;
    t.LoadFromStrings(L({"Name;Count", "a;1", "b;2", "c;3"}), true);
    EXPECT_EQ(t.TotalLines(), 3);
    // CurrentLine counts from the header line, so the first data record is 1 and the last of three
    // is 3.
    EXPECT_EQ(t.CurrentLine(), 1);
    EXPECT_FALSE(t.Bof());
    EXPECT_FALSE(t.Eof());
    // Field names are matched without regard to case.
    EXPECT_EQ(t.AsString("name"), "a");
    // Stepping back from the first record only sets Bof; the cursor stays on that record.
    t.Prev();
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.CurrentLine(), 1);
    EXPECT_EQ(t.AsString("Name"), "a");  // the values stay
    t.Bottom();
    EXPECT_EQ(t.AsString("Name"), "c");
    t.Next();
    // Stepping past the last record sets Eof and leaves CurrentLine on the last record.
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.CurrentLine(), 3);
    QStringList seen;
    for (t.Top(); !t.Eof(); t.Next())
        seen.append(t.AsString("Name"));
    EXPECT_EQ(seen, L({"a", "b", "c"}));
}

TEST(CSVTable, CursorWithoutHeaderAndHeaderOnly)
{
    TCSVTable t;
    t.LoadFromStrings(L({"x,1", "y,2"}), false);
    EXPECT_EQ(t.Columns(), L({"Column 1", "Column 2"}));
    EXPECT_EQ(t.TotalLines(), 2);
    EXPECT_EQ(t.CurrentLine(), 0);
    EXPECT_EQ(t.AsString("Column 1"), "x");
    t.Prev();
    EXPECT_TRUE(t.Bof());

    TCSVTable h;
    // A header with no records is valid but at Eof from the start.
    h.LoadFromStrings(L({"Name,Email"}), true);
    EXPECT_TRUE(h.IsValid());
    EXPECT_TRUE(h.Eof());
    EXPECT_EQ(h.TotalLines(), 0);
}

TEST(CSVTable, TypedReadsAndMissingField)
{
    TFormatSettings fs = TFormatSettings::Invariant();
    // With "," as decimal separator "1,5" reads as 1.5.
    fs.DecimalSeparator = QLatin1Char(',');
    const TFormatSettings old = FormatSettings();
    SetFormatSettings(fs);
    TCSVTable t;
    t.LoadFromStrings(L({"Name;Int;Num;Flag;Name", "a;42;1,5;True;second", "b;x;y;0;"}), true);
    // When two columns share a name, the first one is read.
    EXPECT_EQ(t.AsString("NAME"), "a");  // the first of two equal names
    EXPECT_EQ(t.AsInteger("Int"), 42);
    EXPECT_DOUBLE_EQ(t.AsDouble("Num"), 1.5);
    EXPECT_TRUE(t.AsBool("Flag"));
    t.Next();
    // Text that does not parse reads as 0, and "0" reads as false.
    EXPECT_EQ(t.AsInteger("Int"), 0);
    EXPECT_DOUBLE_EQ(t.AsDouble("Num"), 0);
    EXPECT_FALSE(t.AsBool("Flag"));
    // Item 4 is the empty last field; indexes past the end or below 0 also give an empty string.
    EXPECT_EQ(t.Item(4), "");
    EXPECT_EQ(t.Item(5), "");  // beyond the last field
    EXPECT_EQ(t.Item(-1), "");
    EXPECT_EQ(t.ReadString("Missing", "def"), "def");
    EXPECT_EQ(t.ReadInteger("Missing", 7), 7);
    EXPECT_DOUBLE_EQ(t.ReadDouble("Missing", 2.5), 2.5);
    EXPECT_TRUE(t.ReadBool("Missing", true));
    // The default applies only to a missing column; a present but unparsable field still reads as
    // 0.
    EXPECT_EQ(t.ReadInteger("Int", 7), 0);
    try
    {
        // The As readers throw ECSVTableError for an unknown column, while the Read readers fall
        // back to the default.
        t.AsString("Missing");
        FAIL() << "no exception";
    }
    catch (const ECSVTableError& e)
    {
        EXPECT_EQ(e.Message(), "Field not found: Missing");
    }
    SetFormatSettings(old);
}

// Each encoding and line ending must yield the same two columns and the same first record.
TEST(CSVTable, FileEncodings)
{
    QTemporaryDir dir;
    const QString euro = QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC");
    const struct
    {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"utf8-bom", QByteArray("\xEF\xBB\xBFName;Note\r\n") + euro.toUtf8() + ";1\r\n"},
        {"utf8", QByteArray("Name;Note\n") + euro.toUtf8() + ";1\n"},
        {"ansi", QByteArray("Name;Note\r\nCaf\xE9 \x80;1\r\n")},
        {"utf16le", [&] {
             // A little-endian mark followed by the string's raw 16-bit code units.
             QByteArray b("\xFF\xFE", 2);
             const QString text = "Name;Note\r\n" + euro + ";1\r\n";
             b.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
             return b;
         }()},
        {"cr-only", QByteArray("Name;Note\r") + euro.toUtf8() + ";1\r"},
    };
    for (const auto& c : cases)
    {
        const QString path = dir.filePath(c.Name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Bytes);
        f.close();
        TCSVTable t;
        t.LoadFromFile(path, true);
        EXPECT_TRUE(t.IsValid()) << c.Name;
        // The byte-order mark must not end up in the first column name.
        EXPECT_EQ(t.Columns(), L({"Name", "Note"})) << c.Name;  // no mark left on the first name
        EXPECT_EQ(t.AsString("Name"), euro) << c.Name;
        EXPECT_EQ(t.TotalLines(), 1) << c.Name;
    }
    TCSVTable t;
    // A file that cannot be opened raises EInOutError, not ECSVTableError.
    EXPECT_THROW(t.LoadFromFile(dir.filePath("absent.csv"), true), EInOutError);
}

TEST(CSVTable, Limits)
{
    QTemporaryDir dir;
    const QString big = dir.filePath("big.csv");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize creates a zero-filled file one byte over the limit.
        ASSERT_TRUE(f.resize(TCSVTable::MaxFileSize + 1));
    }
    TCSVTable t;
    EXPECT_THROW(t.LoadFromFile(big, true), ECSVTableError);

    const QString many = dir.filePath("many.csv");
    {
        QFile f(many);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // MaxLines + 1 newline characters: blank lines count toward the limit even though
        // detection skips them.
        f.write(QByteArray(TCSVTable::MaxLines + 1, '\n'));  // lines beyond the count, even blank ones
    }
    EXPECT_THROW(t.LoadFromFile(many, true), ECSVTableError);

    // MaxColumns delimiters make MaxColumns + 1 fields, one over the column limit.
    EXPECT_THROW(t.LoadFromStrings(QStringList{QString(TCSVTable::MaxColumns, QLatin1Char(';'))}, true),
                 ECSVTableError);
    // A load that fails on a limit leaves the table invalid.
    EXPECT_FALSE(t.IsValid());
}

}  // namespace
