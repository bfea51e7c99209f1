/*
 * Exercises the TJSON tree through its public calls: parsing text into nodes, writing nodes back
 * as compact or pretty text, building and editing members, and reading and writing files and
 * streams. Each test builds nodes from strings or setters and compares the compact Text() result
 * with literal strings, so those literals fix the exact spacing (a space after a member colon,
 * none after commas). Errors are checked by message through ErrorOf. The tests share no state, and
 * each temporary directory goes away with its scope.
 */
#include "cloud/json/JSON.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs f and returns the message of any Exception it raises, or a fixed marker when it returns
// normally, so a missing error shows up as a mismatch against that marker; other exception types
// pass through.
QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(nothing raised)");
}

TEST(JSONParse, NumbersKeepTheirTextAndConvertByKind)
{
    // The number texts are kept as written (1.50, -2e3); only the separators are recompacted.
    auto j = TJSON::CreateFromString(QStringLiteral("{\"a\": 1.50, \"b\": -2e3, \"uid\": 9007199254740993}"));
    EXPECT_EQ(j->Text(), QStringLiteral("{\"a\": 1.50,\"b\": -2e3,\"uid\": 9007199254740993}"));
    // ReadInteger gives 0 for a float member and for a value beyond 32 bits, while ReadDouble and
    // ReadInt64 convert by the stored kind.
    EXPECT_EQ(j->ReadInteger(QStringLiteral("a")), 0);
    EXPECT_DOUBLE_EQ(j->ReadDouble(QStringLiteral("a")), 1.5);
    EXPECT_DOUBLE_EQ(j->ReadDouble(QStringLiteral("b")), -2000.0);
    EXPECT_EQ(Kind(j->Find(QStringLiteral("a"))), vkFloat);
    EXPECT_EQ(j->ReadInt64(QStringLiteral("uid")), Q_INT64_C(9007199254740993));
    EXPECT_EQ(j->ReadInteger(QStringLiteral("uid")), 0);  // not a 32-bit integer
}

TEST(JSONParse, LenientGrammarAndEscapes)
{
    struct Case { const char* text; const char* compact; };
    // Each pair is an input and its compact output: missing and trailing commas are tolerated,
    // text after the first value is ignored ("falsey" reads as false), unknown escapes drop the
    // backslash, a surrogate pair joins into one character while a lone high surrogate becomes
    // U+FFFD, empty names may repeat, a UTF-8 byte order mark is skipped, and a leading plus keeps
    // its text.
    const Case cases[] = {
        {"[1 2,]", "[1,2]"},
        {"  true", "true"},
        {"falsey", "false"},
        {"[null,\"x\"] trailing", "[null,\"x\"]"},
        {"\"\\u00e9\"", "\"\u00e9\""},
        {"\"a\\qb\"", "\"ab\""},
        {"\"q\\\"\\\\\\/\\'\"", "\"q\\\"\\\\/'\""},
        {"\"\\ud83d\\ude00\"", "\"\U0001F600\""},
        {"\"\\ud83dx\"", "\"\uFFFDx\""},
        {"{\"a\":1,}", "{\"a\": 1}"},
        {"{\"\":1,\"\":[2]}", "{\"\": 1,\"\": [2]}"},
        {"{}", "{}"},
        {"[]", "[]"},
        {"\xEF\xBB\xBF[1]", "[1]"},
        {"+5", "+5"},
    };
    for (const auto& c : cases) {
        // SetUtf8 parses raw bytes, so the byte order mark case arrives as bytes.
        auto j = TJSON::Create();
        j->SetUtf8(QByteArray(c.text));
        EXPECT_EQ(j->Text(), QString::fromUtf8(c.compact)) << c.text;
    }
    auto t = TJSON::CreateFromString(QStringLiteral("true"));
    // A boolean true reads back as the string "1".
    EXPECT_EQ(t->AsString(), QStringLiteral("1"));
    EXPECT_TRUE(t->AsBoolean());
}

TEST(JSONParse, FailuresRaiseAndLeaveTheNodeCleared)
{
    // Each input is truncated or malformed; starting from a filled node shows that a failed parse
    // clears it to null with no children instead of keeping the old value.
    const char* bad[] = {"[1,2", "{\"a\" 1}", "1.", "-", "1e", "\"open", "{1}", "@", "[\"a\",{\"b\":}]"};
    for (const char* text : bad) {
        auto j = TJSON::CreateFromString(QStringLiteral("[1]"));
        EXPECT_EQ(ErrorOf([&] { j->SetText(QString::fromUtf8(text)); }), QStringLiteral("Parse failed")) << text;
        EXPECT_EQ(j->Kind(), vkNull) << text;
        EXPECT_EQ(j->Count(), 0) << text;
    }
    auto j = TJSON::CreateFromString(QStringLiteral("[1]"));
    j->SetText(QString());
    EXPECT_EQ(j->Text(), QStringLiteral("[1]"));  // empty text leaves it alone
    // Text made only of the byte order mark characters leaves a null node without raising.
    j->SetText(QStringLiteral("\u00EF\u00BB\u00BF"));
    EXPECT_EQ(j->Kind(), vkNull);

    EXPECT_EQ(ErrorOf([] { TJSON::CreateFromString(QStringLiteral("{\"id\":1,\"ID\":2}")); }),
              QStringLiteral("CreateListIndex failed"));
    EXPECT_EQ(ErrorOf([] { TJSON::CreateFromString(QStringLiteral("\"\\u12G4\"")); }),
              QStringLiteral("'$12G4' is not a valid integer value"));
}

TEST(JSONParse, DeepNestingFailsWithoutOverflow)
{
    // Depth is limited instead of overflowing the stack, so a million brackets fail with the
    // ordinary parse message.
    EXPECT_EQ(ErrorOf([] { TJSON::CreateFromString(QString(1000000, QLatin1Char('['))); }),
              QStringLiteral("Parse failed"));
    EXPECT_EQ(ErrorOf([] { TJSON::CreateFromString(QString(1001, QLatin1Char('{'))); }),
              QStringLiteral("Parse failed"));
    // MaxDepth levels is the deepest accepted nesting; one more level fails.
    QString ok = QString(TJSON::MaxDepth, QLatin1Char('[')) + QString(TJSON::MaxDepth, QLatin1Char(']'));
    auto j = TJSON::CreateFromString(ok);
    EXPECT_EQ(j->Kind(), vkArray);
    QString deep = QString(TJSON::MaxDepth + 1, QLatin1Char('[')) + QString(TJSON::MaxDepth + 1, QLatin1Char(']'));
    EXPECT_EQ(ErrorOf([&] { TJSON::CreateFromString(deep); }), QStringLiteral("Parse failed"));
}

TEST(JSONWrite, EscapesAndPrettyGolden)
{
    auto j = TJSON::Create();
    j->WriteString(QStringLiteral("s"), QStringLiteral("a\tb") + QChar(1) + QStringLiteral("\"/\\\u00e9\n"));
    EXPECT_EQ(j->Text(), QStringLiteral("{\"s\": \"a\\tb\\u0001\\\"/\\\\\u00e9\\n\"}"));

    auto x = TJSON::Create();
    // GetValue on a missing name creates that member as null; an empty node prints as null.
    x->GetValue(QStringLiteral("x"));
    EXPECT_EQ(x->Text(), QStringLiteral("{\"x\": null}"));
    EXPECT_EQ(TJSON::Create()->Text(), QStringLiteral("null"));

    auto p = TJSON::CreateFromString(QStringLiteral("{\"a\":[1,{\"b\":true}],\"e\":[],\"o\":{},\"n\":null}"));
    // PrettyText indents two spaces per level and ends lines with CR LF, while empty arrays and
    // objects stay on one line.
    EXPECT_EQ(p->PrettyText(), QStringLiteral("{\r\n"
                                              "  \"a\": [\r\n"
                                              "    1,\r\n"
                                              "    {\r\n"
                                              "      \"b\": true\r\n"
                                              "    }\r\n"
                                              "  ],\r\n"
                                              "  \"e\": [],\r\n"
                                              "  \"o\": {},\r\n"
                                              "  \"n\": null\r\n"
                                              "}"));
    // Reparsing the pretty output yields the same compact text.
    EXPECT_EQ(TJSON::CreateFromString(p->PrettyText())->Text(), p->Text());
}

TEST(JSONWrite, SettersProduceTheirTexts)
{
    auto j = TJSON::Create();
    // Doubles are written with at most 15 significant digits and in exponent form when small, so
    // 0.000001 becomes 1E-6.
    j->WriteDouble(QStringLiteral("f"), 1.5);
    j->WriteDouble(QStringLiteral("small"), 0.000001);
    j->WriteDouble(QStringLiteral("third"), 1.0 / 3);
    j->WriteInteger(QStringLiteral("i"), -7);
    j->WriteInt64(QStringLiteral("uid"), Q_INT64_C(-9223372036854775807));
    j->WriteBoolean(QStringLiteral("b"), false);
    EXPECT_EQ(j->Text(), QStringLiteral("{\"f\": 1.5,\"small\": 1E-6,\"third\": 0.333333333333333,\"i\": -7,"
                                        "\"uid\": -9223372036854775807,\"b\": false}"));
    EXPECT_EQ(j->ReadInteger(QStringLiteral("B")), 0);
    j->WriteString(QStringLiteral("I"), QStringLiteral("now text"));  // same member, any case
    // Writing through a name in another case replaced the existing member, so the count stays at
    // six.
    EXPECT_EQ(j->Count(), 6);
    EXPECT_EQ(j->ReadString(QStringLiteral("i")), QStringLiteral("now text"));
    // A string node holding "true" is not boolean true, but the string "1" is.
    auto s = TJSON::CreateAsString(QStringLiteral("true"));
    EXPECT_FALSE(s->AsBoolean());
    EXPECT_TRUE(TJSON::CreateAsString(QStringLiteral("1"))->AsBoolean());
}

TEST(JSONTree, AddRulesAndMessages)
{
    auto num = TJSON::CreateAsInteger(3);
    auto named = TJSON::Create();
    named->SetName(QStringLiteral("n"));
    // Adding a named node to a scalar raises.
    EXPECT_EQ(ErrorOf([&] { num->Add(std::move(named)); }), QStringLiteral("JSON Object not list type"));

    // An empty node becomes an object when given a named child and an array when given an unnamed
    // one.
    auto o = TJSON::Create();
    auto m = TJSON::Create();
    m->SetName(QStringLiteral("n"));
    o->Add(std::move(m));
    EXPECT_EQ(o->Kind(), vkObject);
    auto a = TJSON::Create();
    a->Add();
    EXPECT_EQ(a->Kind(), vkArray);

    // With the index built, a duplicate is refused or replaces.
    ASSERT_NE(o->Find(QStringLiteral("N")), nullptr);
    // A plain Add with a clashing name raises; passing true replaces the member, and the new
    // name's case is kept.
    auto dup = TJSON::CreateAsInteger(1);
    dup->SetName(QStringLiteral("N"));
    EXPECT_EQ(ErrorOf([&] { o->Add(std::move(dup)); }), QStringLiteral("JSON Object duplicate name"));
    auto rep = TJSON::CreateAsInteger(2);
    rep->SetName(QStringLiteral("N"));
    o->Add(std::move(rep), true);
    EXPECT_EQ(o->Text(), QStringLiteral("{\"N\": 2}"));

    // GetItem returns a pointer still owned by o; adding it to another node is refused because it
    // already has a parent, and o keeps its child.
    TJSON* child = o->GetItem(0);
    EXPECT_EQ(ErrorOf([&] { a->Add(std::unique_ptr<TJSON>(child)); }), QStringLiteral("JSON Object has already a parent"));
    EXPECT_EQ(o->Count(), 1);

    // The messages distinguish an index past the end, a scalar asked for items, and an array asked
    // for a name.
    EXPECT_EQ(ErrorOf([&] { o->GetItem(1); }), QStringLiteral("Index out of bound"));
    EXPECT_EQ(ErrorOf([&] { num->GetItem(0); }), QStringLiteral("JSON not object or array"));
    EXPECT_EQ(ErrorOf([&] { TJSON::Create()->WriteInteger(0, 1); }), QStringLiteral("JSON not object or array"));
    EXPECT_EQ(ErrorOf([&] { a->GetValue(QStringLiteral("x")); }), QStringLiteral("JSON not object"));
    // Without a default a missing member raises; with one the default comes back, and an index
    // past the end also yields the default.
    EXPECT_EQ(ErrorOf([&] { o->ReadString(QStringLiteral("zz")); }),
              QStringLiteral("Object member zz not found in JSON node"));
    EXPECT_EQ(o->ReadString(QStringLiteral("zz"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(o->ReadInteger(5, 9), 9);
    const int first = 0;  // a literal 0 would also read as a null member name
    EXPECT_EQ(o->ReadInteger(first, 9), 2);
    // Kind accepts a null pointer and gives vkNull.
    EXPECT_EQ(Kind(nullptr), vkNull);
    EXPECT_EQ(Kind(o->Find(QStringLiteral("missing"))), vkNull);
}

TEST(JSONTree, RenameDeleteAssignAndMove)
{
    auto o = TJSON::CreateFromString(QStringLiteral("{\"a\":1,\"b\":2,\"c\":[3]}"));
    TJSON* b = o->Find(QStringLiteral("b"));
    // Renaming onto another member's name, in any case, raises.
    EXPECT_EQ(ErrorOf([&] { b->SetName(QStringLiteral("A")); }), QStringLiteral("JSON error duplicate name"));
    b->SetName(QStringLiteral("B2"));
    EXPECT_EQ(o->Find(QStringLiteral("b")), nullptr);
    EXPECT_EQ(o->Find(QStringLiteral("b2")), b);
    b->SetName(QStringLiteral("b2"));  // only the case changes
    EXPECT_EQ(o->Find(QStringLiteral("B2")), b);

    // Delete by name ignores case and ignores a missing name; removing a member renumbers the
    // Index of the ones after it.
    o->Delete(QStringLiteral("A"));
    o->Delete(QStringLiteral("nothing"));
    EXPECT_EQ(o->Text(), QStringLiteral("{\"b2\": 2,\"c\": [3]}"));
    EXPECT_EQ(o->Find(QStringLiteral("c"))->Index(), 1);
    o->Delete(o->Find(QStringLiteral("b2")));
    EXPECT_EQ(o->Find(QStringLiteral("c"))->Index(), 0);

    auto copy = TJSON::Create();
    // Assign with false builds a separate copy, so the later write to o does not reach it.
    copy->Assign(*o, false);
    o->Find(QStringLiteral("c"))->WriteInteger(0, 4);
    EXPECT_EQ(copy->Text(), QStringLiteral("{\"c\": [3]}"));
    // A node assigned from its own child.
    copy->Assign(*copy->Find(QStringLiteral("c")), false);
    // The node takes on the child's value and drops its other members.
    EXPECT_EQ(copy->Text(), QStringLiteral("[3]"));

    auto req = TJSON::Create();
    auto users = TJSON::CreateFromString(QStringLiteral("[{\"x\":1}]"));
    // WriteObject with true moves the source's children, reparenting them under the new member and
    // leaving the source empty; with false the source keeps its children.
    req->WriteObject(QStringLiteral("users"), users.get(), true);
    EXPECT_EQ(req->Text(), QStringLiteral("{\"users\": [{\"x\": 1}]}"));
    EXPECT_EQ(users->Count(), 0);
    EXPECT_EQ(req->Find(QStringLiteral("users"))->GetItem(0)->Parent(), req->Find(QStringLiteral("users")));
    auto kept = TJSON::CreateFromString(QStringLiteral("{\"k\":1}"));
    req->WriteObject(QStringLiteral("k"), kept.get(), false);
    EXPECT_EQ(kept->Count(), 1);

    auto arr = TJSON::Create();
    // The second argument limits how many values are taken.
    arr->SetIntegerArray({1, 2, 3}, 2);
    EXPECT_EQ(arr->Text(), QStringLiteral("[1,2]"));
    // Setting a new array replaces the earlier contents.
    arr->SetBooleanArray({true});
    EXPECT_EQ(arr->Text(), QStringLiteral("[true]"));
    req->WriteStringArray(QStringLiteral("s"), {QStringLiteral("x"), QStringLiteral("y")});
    // Text of a member node includes its name.
    EXPECT_EQ(req->Find(QStringLiteral("s"))->Text(), QStringLiteral("\"s\": [\"x\",\"y\"]"));
}

TEST(JSONStreams, FilesAndStreams)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("t.json"));
    auto j = TJSON::CreateFromString(QStringLiteral("[1]"));
    // Loading a missing file leaves the node unchanged and does not raise.
    j->LoadFromFile(dir.filePath(QStringLiteral("missing.json")));
    EXPECT_EQ(j->Text(), QStringLiteral("[1]"));
    j->WriteString(0, QStringLiteral("\u00e9"));
    // With false the file holds compact UTF-8 with no byte order mark.
    j->SaveToFile(file, false);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[\"\xC3\xA9\"]"));
    f.close();
    EXPECT_EQ(TJSON::CreateFromFile(file)->Text(), j->Text());

    // Null streams are refused with a message in each direction.
    EXPECT_EQ(ErrorOf([&] { j->LoadFromStream(nullptr); }), QStringLiteral("Source stream not supplied"));
    EXPECT_EQ(ErrorOf([&] { j->SaveToStream(nullptr, false); }), QStringLiteral("Destination stream not supplied"));
    QByteArray bytes("xx");
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadWrite);
    // Saving writes at the stream's current position, after the existing bytes, and true selects
    // pretty output.
    buf.seek(2);
    j->SaveToStream(&buf, true);
    EXPECT_EQ(bytes, QByteArray("xx[\r\n  \"\xC3\xA9\"\r\n]"));
}

} // namespace
