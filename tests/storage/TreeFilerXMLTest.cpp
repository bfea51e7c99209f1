/*
 * Tests the XML form of the tree filer: the exact bytes written for each element shape, reading
 * them back, the older attribute forms, malformed and truncated input, files and backups, the
 * token reader, the plain XML node tree and the percent coding of names and comments. The fixture
 * forces TreeFilerUTF8Mode on for each test and puts the previous mode back afterwards, so a test
 * that switches it off leaves no trace. Documents travel through QBuffer, files in a per-test
 * temporary directory, string lists, or a TrickleDevice that hands over a few bytes per read. Most
 * checks compare the saved bytes of what was loaded with the saved bytes of what was written, and
 * failures are read through TreeFilerLastError, whose text, line number included, is compared
 * exactly.
 */
#include "storage/TreeFiler.h"
#include "storage/TreeFilerXML.h"
#include "tests/common/TrickleDevice.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

namespace {

// Golden files live here in the test data tree, not in the temporary directory, so
// WritesTheGoldenDocument reads sample.xml from this folder and writes into it only on request.
const QString kDataDir = QStringLiteral(ZENTAVO_TEST_DATA "/storage/");

// The helpers are static and report trouble through gtest expectations rather than return codes,
// so a failed save or load still hands back a value and the test goes on to its later comparisons.
class TreeFilerXML : public ::testing::Test
{
protected:
    // The global mode is saved before UTF-8 is forced, so TearDown restores whatever the program
    // or the previous test had set.
    void SetUp() override
    {
        fOldMode = TreeFilerUTF8Mode;
        TreeFilerUTF8Mode = true;
        // QTemporaryDir creates its folder in the constructor; if that failed, every Path below
        // would point nowhere, so the test stops here.
        ASSERT_TRUE(fDir.isValid());
    }
    // Runs even when a test switched the mode itself, as LinesForm does before it ends.
    void TearDown() override { TreeFilerUTF8Mode = fOldMode; }

    // Files named here disappear with fDir when the fixture is destroyed, so tests may create and
    // overwrite them freely.
    QString Path(const QString& name) const { return fDir.filePath(name); }

    // Writes the tree into an in-memory buffer and returns whatever ended up there; on failure the
    // expectation records the filer's last error, and the partial bytes make the caller's
    // comparison fail as well.
    static QByteArray Save(const TTreeFilerNode& n)
    {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        EXPECT_TRUE(n.SaveToXML(b)) << TreeFilerLastError().toStdString();
        return b.data();
    }

    // A fresh node is created for each load, because loading into a node that already has children
    // keeps them (see ReadingAddsToTheNode); the document is printed with any error so the failing
    // input is visible.
    static std::unique_ptr<TTreeFilerNode> Load(const QByteArray& xml, bool strict = false)
    {
        auto n = TTreeFilerNode::Create();
        QBuffer b;
        b.setData(xml);
        b.open(QIODevice::ReadOnly);
        EXPECT_TRUE(n->LoadFromXML(b, strict)) << TreeFilerLastError().toStdString() << "\n" << xml.toStdString();
        return n;
    }

    // Loads into a stack node with strict off; only the boolean result matters and the partly
    // filled node is thrown away.
    static bool LoadFails(const QByteArray& xml)
    {
        TTreeFilerNode n;
        QBuffer b;
        b.setData(xml);
        b.open(QIODevice::ReadOnly);
        return !n.LoadFromXML(b, false);
    }

    // A file that cannot be opened reads as the text <missing>, which no written document equals,
    // so comparisons against it fail instead of matching an empty result.
    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // WriteOnly truncates any earlier content; the ASSERT inside this void helper ends only the
    // helper, not the calling test.
    static void WriteFile(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // Each test gets a new, empty directory, which FilesBackupsAndEmptyFiles relies on when it
    // counts the files in it.
    QTemporaryDir fDir;
    bool fOldMode = false;
};

// A tree that uses every feature of the written form.
std::unique_ptr<TTreeFilerNode> SampleTree()
{
    // The root holds no value of its own, which ReadsBackEveryValue checks; the Project list
    // element at index 0 carries most of the awkward values.
    auto root = TTreeFilerNode::Create();
    root->WriteString(QStringLiteral("Version"), QStringLiteral("3"));
    TTreeFilerNode* p = root->Nodes(QStringLiteral("Project"), 0);
    // The value is full of markup characters that must be escaped, and the comment contains a line
    // break, which ends up in percent code inside the Comment attribute.
    p->WriteString(QStringLiteral("Name"), QStringLiteral("Demo & <Co> \"Ltd\" 'x'"), QStringLiteral("shown\r\nname"));
    // Blanks after a line break, an empty line and a trailing blank all have to survive, which
    // needs the <br/> form and xml:space="preserve".
    p->WriteString(QStringLiteral("Notes"), QStringLiteral("line 1\r\n  indented\r\n\r\nlast "));
    // An empty text is a value, unlike no value at all; the writer marks it with EmptyLine="1".
    p->WriteString(QStringLiteral("Empty"), QString());
    p->WriteDouble(QStringLiteral("Rate"), 0.25);
    p->WriteString(QStringLiteral("Unicode"), QStringLiteral("Zürich – Kč €") + QChar(0x4E2D) + QChar(0xD83D) + QChar(0xDE00));
    // Slot 1 of Multi is never set, so it becomes a slot without value between slot 0 and slot 2,
    // and slot 2 holds an empty text, which must stay distinct from that gap.
    TTreeFilerNode* multi = p->Node(QStringLiteral("Multi"));
    multi->SetAsStringItem(0, QStringLiteral("a"));
    multi->SetAsStringItem(2, QString());
    multi->SetAsStringItem(3, QStringLiteral(" padded "));
    TTreeFilerNode* a = p->Nodes(QStringLiteral("Activity"), 0);
    a->WriteString(QStringLiteral("Description"), QStringLiteral("Work"));
    a->WriteBool(QStringLiteral("Done"), true);
    // The element carries both a padded text and a child element, so the writer has to mix text
    // and elements inside one element.
    TTreeFilerNode* valueAndChild = p->Node(QStringLiteral("Hourly rate"));
    valueAndChild->SetAsString(QStringLiteral(" 12 "));
    valueAndChild->WriteInteger(QStringLiteral("Currency"), 978);
    // After ClearValues, setting slot 1 alone leaves slot 0 without value, the same shape as H in
    // ValueSlotsWithAndWithoutValue, which keeps two slots after a round trip.
    p->Node(QStringLiteral("NoValue"))->SetAsStringItem(0, QStringLiteral("x"));
    p->Node(QStringLiteral("NoValue"))->ClearValues();
    p->Node(QStringLiteral("NoValue"))->SetAsStringItem(1, QStringLiteral("y"));
    // A name with a percent sign and characters beyond ASCII cannot be an element name, so it goes
    // into a Name attribute in percent code, as the cases in ElementForms show.
    root->Node(QStringLiteral("100% ü") + QChar(0x0141));
    // NODE, VALUE and br are element names the format itself uses; ReadsBackEveryValue checks that
    // these three come back as ordinary children of the root.
    root->Node(QStringLiteral("NODE"))->SetAsString(QStringLiteral("reserved"));
    root->Node(QStringLiteral("VALUE"));
    root->Node(QStringLiteral("br"));
    return root;
}

}  // namespace

// The sample tree must produce the golden bytes exactly, and loading the golden file and saving it
// again must reproduce them.
TEST_F(TreeFilerXML, WritesTheGoldenDocument)
{
    const QByteArray written = Save(*SampleTree());
    // With ZENTAVO_UPDATE_GOLDEN set, sample.xml is rewritten from the current writer before the
    // comparison, so the comparison then passes by construction; without it, any change in the
    // written bytes fails here.
    if (qEnvironmentVariableIsSet("ZENTAVO_UPDATE_GOLDEN"))
        WriteFile(kDataDir + QStringLiteral("sample.xml"), written);
    const QByteArray golden = ReadFile(kDataDir + QStringLiteral("sample.xml"));
    // Comparing as std::string makes gtest print both documents on mismatch, instead of opaque
    // byte arrays.
    EXPECT_EQ(written.toStdString(), golden.toStdString());
    // Reading the golden file and writing it again gives the same bytes.
    EXPECT_EQ(Save(*Load(golden)).toStdString(), golden.toStdString());
}

TEST_F(TreeFilerXML, ReadsBackEveryValue)
{
    // Each value is compared with the tree it was written from, not with fixed texts, so the test
    // follows any change in how the setters store values.
    const auto original = SampleTree();
    const auto n = Load(Save(*original));
    const TTreeFilerNode* p = n->FindNode(QStringLiteral("Project[0]"));
    ASSERT_NE(p, nullptr);
    const TTreeFilerNode* op = original->FindNode(QStringLiteral("Project[0]"));
    for (const char* key : {"Name", "Notes", "Empty", "Rate", "Unicode", "Hourly rate"})
        EXPECT_EQ(p->ReadString(QString::fromUtf8(key), QStringLiteral("<none>")), op->ReadString(QString::fromUtf8(key), QStringLiteral("<none>"))) << key;
    EXPECT_EQ(p->ReadComment(QStringLiteral("Name")), op->ReadComment(QStringLiteral("Name")));
    EXPECT_EQ(p->FindNode(QStringLiteral("Multi"))->AsStrings(), op->FindNode(QStringLiteral("Multi"))->AsStrings());
    EXPECT_EQ(p->FindNode(QStringLiteral("NoValue"))->AsStrings(), op->FindNode(QStringLiteral("NoValue"))->AsStrings());
    // The padded text " 12 " reads as the integer 0, the same as the default given here, while the
    // child under the same element still reads as 978.
    EXPECT_EQ(p->ReadInteger(QStringLiteral("Hourly rate"), 0), 0);
    EXPECT_EQ(p->FindNode(QStringLiteral("Hourly rate"))->ReadInteger(QStringLiteral("Currency"), 0), 978);
    // NodesMax gives the highest index of the list, and with only Activity[0] written that index
    // is 0.
    EXPECT_EQ(p->NodesMax(QStringLiteral("Activity")), 0);
    EXPECT_TRUE(p->FindNode(QStringLiteral("Activity[0]"))->ReadBool(QStringLiteral("Done"), false));
    EXPECT_NE(n->FindNode(QStringLiteral("100% ü") + QChar(0x0141)), nullptr);
    EXPECT_EQ(n->ReadString(QStringLiteral("NODE"), QString()), QStringLiteral("reserved"));
    ASSERT_NE(n->FindNode(QStringLiteral("VALUE")), nullptr);
    ASSERT_NE(n->FindNode(QStringLiteral("br")), nullptr);
    EXPECT_EQ(n->ValueCount(), 0);
    // Equal child counts at the root show that none of the reserved names such as NODE, VALUE or
    // br were read as structure and dropped.
    EXPECT_EQ(n->NodeCount(), original->NodeCount());
}

// Each case puts one child under an unnamed root and checks the exact line written for it, then
// loads that output and compares name, comment and value.
TEST_F(TreeFilerXML, ElementForms)
{
    // Case F shows that a U+00FF inside a value is written as <br/>, exactly like a line break.
    const QString ff(QChar(0x00FF));
    struct Case {
        QString name;
        // A null value means SetAsString is never called and the element is written empty, as
        // <N/>; QString("") is an empty value, written with EmptyLine="1".
        QString value;  // null: no value
        QString comment;
        QByteArray line;  // the child's line(s) as written under the root
    };
    // From the cases: a list name like Project[0] moves into a Name attribute of a NODE element;
    // leading or trailing blanks and tabs, also next to a line break, add xml:space="preserve",
    // inner blanks do not; a name is percent coded with % doubled, é as %E9, € as %u20AC, and _
    // and : as %5F and %3A; in a comment a line break becomes %FF and markup becomes %3C, %22, %26
    // and %3E.
    const Case cases[] = {
        {QStringLiteral("Project[0]"), QStringLiteral("Demo"), QString(), "  <NODE Name=\"Project[0]\">Demo</NODE>\r\n"},
        {QStringLiteral("Plain_1"), QStringLiteral("a&b<c>d\"e'f"), QString(), "  <Plain_1>a&amp;b&lt;c&gt;d&quot;e'f</Plain_1>\r\n"},
        {QStringLiteral("L"), QStringLiteral("\r\na\r\n\r\nb\r\n"), QString(), "  <L><br/>a<br/><br/>b<br/></L>\r\n"},
        {QStringLiteral("S"), QStringLiteral(" lead"), QString(), "  <S xml:space=\"preserve\"> lead</S>\r\n"},
        {QStringLiteral("S"), QStringLiteral("trail\t"), QString(), "  <S xml:space=\"preserve\">trail\t</S>\r\n"},
        {QStringLiteral("S"), QStringLiteral("in ner"), QString(), "  <S>in ner</S>\r\n"},
        {QStringLiteral("S"), QStringLiteral("a \r\nb"), QString(), "  <S xml:space=\"preserve\">a <br/>b</S>\r\n"},
        {QStringLiteral("S"), QStringLiteral("a\r\n b"), QString(), "  <S xml:space=\"preserve\">a<br/> b</S>\r\n"},
        {QStringLiteral("E"), QString(""), QString(), "  <E EmptyLine=\"1\"/>\r\n"},
        {QStringLiteral("N"), QString(), QString(), "  <N/>\r\n"},
        {QString(), QStringLiteral("v"), QString(), "  <NODE>v</NODE>\r\n"},
        {QStringLiteral("C"), QStringLiteral("v"), QStringLiteral("a, b\r\nc%"), "  <C Comment=\"a, b%FFc%%\">v</C>\r\n"},
        {QStringLiteral("C"), QStringLiteral("v"), QStringLiteral("<\"&>"), "  <C Comment=\"%3C%22%26%3E\">v</C>\r\n"},
        {QStringLiteral("é 100%"), QString(), QString(), "  <NODE Name=\"%E9 100%%\"/>\r\n"},
        {QStringLiteral("x+/ -*,.[]()y"), QString(), QString(), "  <NODE Name=\"x+/ -*,.[]()y\"/>\r\n"},
        {QString(QChar(0x20AC)) + QStringLiteral("u"), QString(), QString(), "  <NODE Name=\"%u20ACu\"/>\r\n"},
        {QStringLiteral("a_b:c"), QString(), QString(), "  <NODE Name=\"a%5Fb%3Ac\"/>\r\n"},
        {QStringLiteral("U"), QStringLiteral("Zürich ") + QChar(0x20AC), QString(), "  <U>Z\xC3\xBCrich \xE2\x82\xAC</U>\r\n"},
        {QStringLiteral("F"), QStringLiteral("a") + ff + QStringLiteral("b"), QString(), "  <F>a<br/>b</F>\r\n"},
    };
    for (const Case& c : cases) {
        TTreeFilerNode root;
        TTreeFilerNode* n = root.AddUnChecked(c.name);
        // Only a null text skips the value, so the empty text of case E still sets a value.
        if (!c.value.isNull())
            n->SetAsString(c.value);
        // Most cases pass a null comment here, and the expected lines show that no Comment
        // attribute is written for them.
        n->SetComment(c.comment);
        // The root has no name, so it is written as a NODE element, and every expected line sits
        // at two blanks of indent between its opening and closing tags.
        const QByteArray expected = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NODE>\r\n" + c.line + "</NODE>\r\n";
        const QByteArray written = Save(root);
        EXPECT_EQ(written.toStdString(), expected.toStdString()) << c.name.toStdString();

        const auto back = Load(written);
        ASSERT_EQ(back->NodeCount(), 1) << c.name.toStdString();
        const TTreeFilerNode* b = back->NodeByIndex(0);
        EXPECT_EQ(b->Name(), c.name);
        // The read comment is compared with what the node holds after SetComment, not with the
        // text passed in.
        EXPECT_EQ(b->Comment(), n->Comment());
        EXPECT_EQ(b->ReadString(QString(), QStringLiteral("<none>")), n->ReadString(QString(), QStringLiteral("<none>"))) << c.name.toStdString();
    }
}

// Each value is written into one slot, as element text, and into three slots, as VALUE children,
// with a Child element beside them, so the value always shares its element with another element.
TEST_F(TreeFilerXML, ValuesSurviveARoundTripExactly)
{
    // These texts stress trimming, entity-like and markup-like text that must stay literal,
    // control characters, percent signs and runs of line breaks.
    const QStringList values = {
        QStringLiteral("  both  "),      QStringLiteral("\t"),
        QStringLiteral(" "),             QStringLiteral("a  \r\n  b"),
        QStringLiteral("\r\n  x  \r\n"), QStringLiteral("&amp;lt;"),
        QStringLiteral("&amp;lt;\r\n&quot;&gt; <br/>"), QStringLiteral("<!-- not a comment -->"),
        QStringLiteral("a\tb\x01"),       QStringLiteral("%u0041 %% %41"),
        QStringLiteral("\x01lead"),      QStringLiteral("x\r\n\r\n\r\n"),
    };
    for (const QString& v : values) {
        for (int slotCount : {1, 3}) {
            TTreeFilerNode root;
            TTreeFilerNode* n = root.Node(QStringLiteral("V"));
            for (int i = 0; i < slotCount; ++i)
                n->SetAsStringItem(i, v);
            n->AddUnChecked(QStringLiteral("Child"))->SetAsString(v);
            const auto back = Load(Save(root));
            const TTreeFilerNode* b = back->FindNode(QStringLiteral("V"));
            ASSERT_NE(b, nullptr);
            // Three equal slots must come back as three, not merge into one value.
            ASSERT_EQ(b->ValueCount(), slotCount);
            for (int i = 0; i < slotCount; ++i)
                EXPECT_EQ(b->AsStringItem(i), n->AsStringItem(i)) << v.toStdString() << " slotCount " << slotCount;
            EXPECT_EQ(b->ReadString(QStringLiteral("Child"), QString()), n->ReadString(QStringLiteral("Child"), QString()));
        }
    }
}

// Writes a gap and an empty text between values and checks both the exact lines and how they read
// back.
TEST_F(TreeFilerXML, ValueSlotsWithAndWithoutValue)
{
    TTreeFilerNode root;
    TTreeFilerNode* n = root.Node(QStringLiteral("M"));
    n->SetAsStringItem(0, QStringLiteral("a"));
    n->SetAsStringItem(2, QString());
    const QByteArray xml = Save(root);
    // Slot 0 "a" is written as element text, slot 1, which was never set, as an empty VALUE, and
    // slot 2, an empty text, as VALUE with EmptyLine="1", each indented two blanks under M.
    EXPECT_NE(xml.indexOf("  <M>\r\n    <VALUE>a</VALUE>\r\n    <VALUE/>\r\n    <VALUE EmptyLine=\"1\"/>\r\n  </M>\r\n"), -1) << xml.toStdString();
    const auto back = Load(xml);
    const TTreeFilerNode* b = back->FindNode(QStringLiteral("M"));
    ASSERT_EQ(b->ValueCount(), 3);
    EXPECT_TRUE(b->ItemExists(0));
    EXPECT_FALSE(b->ItemExists(1));
    EXPECT_TRUE(b->ItemExists(2));
    // The marked slot reads back as an existing value holding an empty text, not as a gap.
    EXPECT_EQ(b->AsStringItem(2), QString());

    // A lone slot without value is not written: it reads back as no slot.
    TTreeFilerNode gap;
    // Only slot 1 is set, so slot 0 has no value; after the round trip H still has two slots and
    // the first is still a gap.
    gap.Node(QStringLiteral("H"))->SetAsStringItem(1, QStringLiteral("h"));
    gap.Node(QStringLiteral("G"))->WriteStrings(QString(), {QStringLiteral("x")});
    gap.Node(QStringLiteral("G"))->ClearValues();
    gap.Node(QStringLiteral("G"))->SetAsStringItem(0, QString());
    TTreeFilerNode* lone = gap.Node(QStringLiteral("L"));
    lone->SetAsStringItem(0, QStringLiteral("x"));
    lone->ClearValues();
    lone->SetAsStringItem(1, QStringLiteral("y"));
    lone->WriteStrings(QString(), {QStringLiteral("y")});
    const auto gapBack = Load(Save(gap));
    EXPECT_EQ(gapBack->FindNode(QStringLiteral("H"))->ValueCount(), 2);
    EXPECT_FALSE(gapBack->FindNode(QStringLiteral("H"))->ItemExists(0));
}

// Loading into a node that already has content replaces its name, comment and values but appends
// the loaded children after the ones it had.
TEST_F(TreeFilerXML, ReadingAddsToTheNode)
{
    TTreeFilerNode n;
    n.SetName(QStringLiteral("Before"));
    // Setting slot 3 gives the node four slots; after the load only the single loaded value
    // remains.
    n.SetAsStringItem(3, QStringLiteral("old"));
    n.AddUnChecked(QStringLiteral("Existing"));
    QBuffer b;
    // The Comment attribute is percent coded: %FF reads back as U+00FF, while the raw attribute
    // list keeps the undecoded text.
    b.setData("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Root Comment=\"c%FFd\">text<Child>1</Child>\r\n</Root>\r\n");
    b.open(QIODevice::ReadOnly);
    ASSERT_TRUE(n.LoadFromXML(b));
    EXPECT_EQ(n.Name(), QStringLiteral("Root"));
    EXPECT_EQ(n.Comment(), QStringLiteral("c") + QChar(0xFF) + QStringLiteral("d"));
    EXPECT_EQ(n.ValueCount(), 1);
    EXPECT_EQ(n.AsString(), QStringLiteral("text"));
    // Existing keeps its place at index 0 and the loaded Child follows it.
    ASSERT_EQ(n.NodeCount(), 2);
    EXPECT_EQ(n.NodeByIndex(0)->Name(), QStringLiteral("Existing"));
    EXPECT_EQ(n.ReadInteger(QStringLiteral("Child"), 0), 1);
    EXPECT_EQ(n.Attributes(), QStringList{QStringLiteral("Comment=c%FFd")});
}

TEST_F(TreeFilerXML, TextTokensAndLineBreaks)
{
    // Text around a child element and a comment is joined with a line break; entities are
    // decoded once; raw line breaks inside a text token vanish.
    const auto n = Load("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<R>one<C/>two<!-- x > y -->three &amp;amp; <br/><br/>  four\r\nfive</R>");
    // Worked through: one, then the element C gives a line break, two, the XML comment gives
    // another, three &amp;amp; decodes once to three &amp; and loses its trailing blank, each
    // <br/> adds a line break, and four with its leading blanks trimmed joins five once the raw
    // line break is dropped.
    EXPECT_EQ(n->AsString(), QStringLiteral("one\r\ntwo\r\nthree &amp;\r\n\r\nfourfive"));
    // Only C becomes a child; the comment and the br elements leave nothing but line breaks in the
    // text.
    EXPECT_EQ(n->NodeCount(), 1);
}

// Reads documents that keep their values in Value and DataType attributes, declared as ISO8859-1.
TEST_F(TreeFilerXML, OlderAttributeForms)
{
    const auto n = Load(
        "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n"
        "<NODE>\r\n"
        "  <A Value=\"x%20y\" DataType=\"dtString\"/>\r\n"
        "  <B Value=\"x\" DataType=\"dtNone\"/>\r\n"
        "  <C Value=\"1;;3;\" DataType=\"dtInteger;dtNone;dtInteger\"/>\r\n"
        "  <D DataType=\"dtString\"/>\r\n"
        "  <E>Gr\xFC\xDF</E>\r\n"
        "</NODE>\r\n");
    // The Value attribute is percent decoded, so x%20y reads as x y.
    EXPECT_EQ(n->ReadString(QStringLiteral("A"), QString()), QStringLiteral("x y"));
    EXPECT_EQ(n->FindNode(QStringLiteral("B"))->ValueCount(), 0);
    const TTreeFilerNode* c = n->FindNode(QStringLiteral("C"));
    // 1;;3; splits on semicolons into four slots: 1, a slot typed dtNone that has no value, 3, and
    // a trailing empty slot beyond the three listed types that reads as an empty text.
    ASSERT_EQ(c->ValueCount(), 4);
    EXPECT_EQ(c->AsStringItem(0), QStringLiteral("1"));
    EXPECT_FALSE(c->ItemExists(1));
    EXPECT_EQ(c->AsStringItem(2), QStringLiteral("3"));
    EXPECT_EQ(c->AsStringItem(3), QString());
    // A DataType without a Value still creates slot 0 as an existing value.
    EXPECT_TRUE(n->FindNode(QStringLiteral("D"))->ItemExists(0));
    // Without a UTF-8 declaration texts are read through the ANSI code page.
    EXPECT_EQ(n->ReadString(QStringLiteral("E"), QString()), QStringLiteral("Grüß"));
}

// An attribute whose value opens a quote as its entry's last byte is malformed: it is dropped,
// the rest of the tag still reads.
TEST_F(TreeFilerXML, MalformedAttributesAreDropped)
{
    // Each case is loaded both in tolerant and in strict mode and must give the same result in
    // both.
    const struct {
        QByteArray xml;
        bool loads;
        QStringList attributes;  // of the element named Projects, or of the root
    } cases[] = {
        {"<A x=\"/>", true, {}},
        {"<A x=\">", false, {}},
        {QByteArray("<\n\"=\">", 6), false, {}},
        {"<A \"=\"/>", true, {}},
        {"<A x=\"\" y=\"/>", true, {"x="}},
        {"<A x=\"1\" y=\"\" \"=\"/>", true, {"x=1", "y="}},
        {"<NODE><Projects \"=\">a</Projects></NODE>", true, {}},
        {"<NODE><Projects Comment=\"c\" \"=\">a</Projects></NODE>", true, {"Comment=c"}},
    };
    for (const auto& c : cases) {
        for (bool strict : {false, true}) {
            TTreeFilerNode n;
            QBuffer b;
            b.setData(c.xml);
            b.open(QIODevice::ReadOnly);
            ASSERT_EQ(n.LoadFromXML(b, strict), c.loads) << c.xml.toStdString();
            if (!c.loads)
                continue;
            // Without children the checked element is the root itself, A; otherwise it is the
            // Projects element under NODE.
            const TTreeFilerNode* e = n.NodeCount() > 0 ? n.NodeByIndex(0) : &n;
            EXPECT_EQ(e->Attributes(), c.attributes) << c.xml.toStdString();
            if (c.xml.contains("Projects")) {
                // The element keeps its text even when one of its attributes was dropped.
                EXPECT_EQ(e->AsStringItem(0), QStringLiteral("a"));
            }
        }
    }
}

// In strict mode, elements and attributes are taken as written, with none of the meanings the tree
// format gives to NODE, Name, Comment or VALUE.
TEST_F(TreeFilerXML, PlainModeKeepsElementNamesAndAttributes)
{
    const auto n = Load(
        "<?xml version=\"1.0\"?><html><body><img src=\"a b.png\" usemap=\"#m\" Name=\"n\"/>"
        "<NODE Comment=\"c\">v</NODE><VALUE>w</VALUE></body></html>",
        true);
    EXPECT_EQ(n->Name(), QStringLiteral("html"));
    const TTreeFilerNode* body = n->FindNode(QStringLiteral("body"));
    ASSERT_NE(body, nullptr);
    const TTreeFilerNode* img = body->FindNode(QStringLiteral("img"));
    ASSERT_NE(img, nullptr);
    // Every attribute is kept in document order, including Name, which here does not rename the
    // element.
    EXPECT_EQ(img->Attributes(), (QStringList{QStringLiteral("src=a b.png"), QStringLiteral("usemap=#m"), QStringLiteral("Name=n")}));
    // The lookup ignores case: SRC finds src.
    EXPECT_EQ(img->AttributeValue(QStringLiteral("SRC")), QStringLiteral("a b.png"));
    // The NODE element here has no Name of its own in plain mode, and its Comment attribute is not
    // turned into the node's comment.
    EXPECT_EQ(body->NodeByIndex(1)->Name(), QString());
    EXPECT_TRUE(body->NodeByIndex(1)->Comment().isEmpty());
    // VALUE is read as an ordinary child named VALUE, not as a value slot.
    EXPECT_EQ(body->ReadString(QStringLiteral("VALUE"), QString()), QStringLiteral("w"));
}

TEST_F(TreeFilerXML, LinesForm)
{
    const auto tree = SampleTree();
    QStringList lines;
    ASSERT_TRUE(tree->SaveToXML(lines));
    // The lines form holds two entries: the declaration, and the whole rest of the document in one
    // string ending with a line break.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0), QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral("</NODE>\r\n")));
    // The characters are the document's bytes through the ANSI code page.
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("ZÃ¼rich")));
    TTreeFilerNode back;
    ASSERT_TRUE(back.LoadFromXML(lines));
    // Loading the lines and saving to bytes gives the same document as saving the tree directly.
    EXPECT_EQ(Save(back), Save(*tree));

    QStringList assigned{QStringLiteral("old")};
    // AssignTo replaces the old list contents with the same two entries that SaveToXML produced.
    tree->AssignTo(assigned);
    EXPECT_EQ(assigned, lines);

    // Switched off, the writer declares ISO8859-1 instead; TearDown restores the mode afterwards.
    TreeFilerUTF8Mode = false;
    ASSERT_TRUE(tree->SaveToXML(lines));
    EXPECT_EQ(lines.at(0), QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>"));
}

TEST_F(TreeFilerXML, FilesBackupsAndEmptyFiles)
{
    const QString file = Path(QStringLiteral("data.xml"));
    const QString backup = Path(QStringLiteral("data.~xml"));
    TTreeFilerNode missing;
    missing.SetName(QStringLiteral("Keep"));
    // A missing file is not an error for LoadFromXML, and the node is left exactly as it was.
    EXPECT_TRUE(missing.LoadFromXML(file));
    EXPECT_EQ(missing.Name(), QStringLiteral("Keep"));

    ASSERT_TRUE(TTreeFilerNode::CreateEmptyXML(file));
    EXPECT_EQ(ReadFile(file), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NODE/>\r\n"));
    EXPECT_TRUE(IsXMLFile(file));

    TTreeFilerNode first;
    first.WriteString(QStringLiteral("N"), QStringLiteral("1"));
    // With the backup flag set, the file's previous content, here the empty document, is kept as
    // data.~xml next to it.
    ASSERT_TRUE(first.SaveToXML(file, true));
    EXPECT_EQ(ReadFile(backup), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NODE/>\r\n"));
    TTreeFilerNode second;
    second.WriteString(QStringLiteral("N"), QStringLiteral("2"));
    ASSERT_TRUE(second.SaveToXML(file, true));
    // The backup holds the content just replaced, not the oldest one.
    EXPECT_EQ(ReadFile(backup), Save(first));
    EXPECT_EQ(ReadFile(file), Save(second));
    // With the flag off no new backup is made: data.~xml still holds the first tree, not the
    // second one that this save just replaced.
    ASSERT_TRUE(first.SaveToXML(file, false));
    EXPECT_EQ(ReadFile(backup), Save(first));
    // Only the data file and its single backup exist; no extra or temporary files are left behind.
    EXPECT_EQ(QDir(fDir.path()).entryList(QDir::Files).size(), 2);

    TTreeFilerNode loaded;
    ASSERT_TRUE(loaded.LoadFromXML(file));
    EXPECT_EQ(loaded.ReadString(QStringLiteral("N"), QString()), QStringLiteral("1"));

    // A path into a folder that does not exist fails, and the reason is left in
    // TreeFilerLastError.
    EXPECT_FALSE(first.SaveToXML(Path(QStringLiteral("no/such/dir/x.xml")), false));
    EXPECT_FALSE(TreeFilerLastError().isEmpty());
}

// A file counts as XML only when <?xml opens it at the very first byte, in lowercase, as single
// bytes or in UTF-16 with a byte-order mark in either byte order.
TEST_F(TreeFilerXML, RecognisesXMLFiles)
{
    const struct {
        QByteArray bytes;
        bool xml;
    } cases[] = {
        {"<?xml version=\"1.0\"?><a/>", true},
        {QByteArray("\xFF\xFE<\0?\0x\0m\0l\0 \0", 12), true},
        {QByteArray("\xFE\xFF\0<\0?\0x\0m\0l", 12), true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>", false},
        {"<?XML version=\"1.0\"?>", false},
        {"  <?xml", false},
        {"<?xm", false},
        {"", false},
        {QByteArray("\x78\x9C\x01\x02", 4), false},
    };
    // The index printed on failure is taken after the increment, so it is one more than the case's
    // position in the table.
    int i = 0;
    for (const auto& c : cases) {
        const QString file = Path(QStringLiteral("f%1").arg(i++));
        WriteFile(file, c.bytes);
        // Leading blanks, a UTF-8 byte-order mark, an upper-case XML, a short or empty file, and
        // the other bytes in the table are all refused.
        EXPECT_EQ(IsXMLFile(file), c.xml) << i;
    }
    // A file that does not exist is reported as not XML rather than as an error.
    EXPECT_FALSE(IsXMLFile(Path(QStringLiteral("missing"))));
}

TEST_F(TreeFilerXML, BrokenAndHostileDocuments)
{
    const char* decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    // Each case must fail: no root, an unclosed or a second root, text or a stray end tag around
    // the root, an unfinished tag or comment, DOCTYPE, CDATA, processing instructions, a br
    // element as root, a run of 2000 opening brackets, and Name attributes whose percent code
    // yields a carriage return or a zero character.
    const QByteArray cases[] = {
        "",
        decl,
        QByteArray(decl) + "<NODE>",
        QByteArray(decl) + "<NODE><A>1</A>",
        QByteArray(decl) + "<NODE><A>1</A></NODE><NODE/>",
        QByteArray(decl) + "<NODE/>trailing",
        QByteArray(decl) + "</NODE>",
        QByteArray(decl) + "<NODE><A",
        QByteArray(decl) + "<NODE><!-- never closed </NODE>",
        QByteArray(decl) + "<!DOCTYPE x><NODE/>",
        QByteArray(decl) + "<NODE><![CDATA[x]]></NODE>",
        QByteArray(decl) + "<?php echo ?><NODE/>",
        QByteArray(decl) + "<NODE Name=\"a%0Db\"/>",
        QByteArray(decl) + "<NODE><NODE Name=\"a%00b\"/></NODE>",
        QByteArray(decl) + "text<NODE/>",
        QByteArray(decl) + "<br/>",
        QByteArray(2000, '<'),
    };
    int i = 0;
    for (const QByteArray& c : cases) {
        EXPECT_TRUE(LoadFails(c)) << "case " << i << ": " << c.left(80).toStdString();
        ++i;
    }
    // 1000 levels load, one more does not.
    for (int levels : {1000, 1001}) {
        QByteArray deep = QByteArray(decl);
        for (int k = 0; k < levels; ++k)
            deep += "<a>";
        for (int k = 0; k < levels; ++k)
            deep += "</a>";
        EXPECT_EQ(LoadFails(deep), levels > 1000);
    }
    // A comment after the root is accepted, although text after it is not.
    EXPECT_FALSE(LoadFails(QByteArray(decl) + "<NODE/>\r\n<!-- trailing comment -->\r\n"));

    TTreeFilerNode n;
    QBuffer b;
    b.setData(QByteArray(decl) + "<NODE>\r\n<A>1</A>\r\n<B");
    b.open(QIODevice::ReadOnly);
    EXPECT_FALSE(n.LoadFromXML(b));
    EXPECT_EQ(TreeFilerLastError(), QStringLiteral("Unterminated tag on line 4"));
}

// Files from outside: the well-formed reading refuses, with the fault and its line, what the
// tolerant reading of stored files lets pass.
TEST_F(TreeFilerXML, WellFormedReadingRefusesWhatTheTolerantOnePasses)
{
    // The good document mixes escaped markup, a number, a control character with a tab, and a list
    // element, and must read back unchanged through the well-formed reader.
    TTreeFilerNode tree;
    tree.WriteString(QStringLiteral("Description"), QStringLiteral("Caf\u00e9 & <b> \"x\""));
    tree.WriteDouble(QStringLiteral("StartTime"), 46012.5);
    // What the writer passes through reads back: a pasted control character, a tab.
    tree.WriteString(QStringLiteral("Key"), QStringLiteral("a\x01z\tb"));
    tree.AddUnChecked(QStringLiteral("Activity"), 0)->WriteString(QStringLiteral("Key"), QStringLiteral("k"));
    const QByteArray good = Save(tree);
    const QString file = Path(QStringLiteral("outside.xml"));
    WriteFile(file, good);
    auto back = TTreeFilerNode::Create();
    ASSERT_TRUE(back->LoadWellFormedXML(file)) << TreeFilerLastError().toStdString();
    EXPECT_EQ(Save(*back), good);

    // Fails the test if the text to replace is absent, so a change in the writer cannot turn a
    // case into a comparison of the unchanged document.
    const auto replaced = [&](const char* from, const QByteArray& to) {
        QByteArray bad = good;
        EXPECT_TRUE(bad.contains(from)) << from;
        return bad.replace(from, to);
    };
    const struct
    {
        QByteArray Xml;
        const char* Fault;
        bool TolerantReads;
    } cases[] = {
        {replaced("</Description>", "</XYZcription>"), "End tag </XYZcription> does not match <Description> on line 3", true},
        {replaced("46012.5", "46\xFF\xFE""12.5"), "Bytes that are not UTF-8 on line 4", true},
        {replaced("Caf\xC3\xA9", "Caf\xC3"), "Bytes that are not UTF-8 on line 3", true},
        {replaced("46012.5", "46&nbsp;12.5"), "Unknown entity on line 4", true},
        {replaced("<Description>", "<Description x=1>"), "Malformed attribute on line 3", true},
        {replaced("<NODE>", "<!DOCTYPE x><NODE>"), "Malformed tag on line 2", false},
        {good.left(good.indexOf("<StartTime") + 4), "Unterminated tag on line 4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fault);
        WriteFile(file, c.Xml);
        auto strict = TTreeFilerNode::Create();
        EXPECT_FALSE(strict->LoadWellFormedXML(file));
        // The fault text is compared in full, line number included.
        EXPECT_EQ(TreeFilerLastError(), QString::fromLatin1(c.Fault));
        auto tolerant = TTreeFilerNode::Create();
        EXPECT_EQ(tolerant->LoadFromXML(file), c.TolerantReads);
    }
    // Unlike LoadFromXML, which accepts a missing file, the well-formed reading reports it as a
    // failure.
    EXPECT_FALSE(back->LoadWellFormedXML(Path(QStringLiteral("missing.xml"))));
}

TEST_F(TreeFilerXML, DeepestTreesThatCanBeSavedLoadAgain)
{
    for (int levels : {1000, 1001}) {
        TTreeFilerNode root;
        TTreeFilerNode* n = &root;
        // The loop adds levels minus one children below the root, so the chain has exactly levels
        // nodes with the root counted.
        for (int i = 1; i < levels; ++i)
            n = n->AddUnChecked(QStringLiteral("L"));
        // Setting slot 1 leaves slot 0 as a gap, so the deepest node uses the form with several
        // slots and is one element deeper than a plain text would be.
        n->SetAsStringItem(1, QStringLiteral("deepest"));
        QBuffer xml;
        xml.open(QIODevice::WriteOnly);
        QBuffer bin;
        bin.open(QIODevice::ReadWrite);
        // A tree that could not be read back is not written either: 1001 levels fail in both
        // forms, matching the reader's limit.
        EXPECT_EQ(root.SaveToXML(xml), levels == 1000);
        EXPECT_EQ(root.SaveToBinary(bin), levels == 1000);
        if (levels > 1000)
            continue;
        TTreeFilerNode fromXML;
        // Reopening the buffer keeps its bytes and starts reading again from the beginning.
        xml.close();
        xml.open(QIODevice::ReadOnly);
        ASSERT_TRUE(fromXML.LoadFromXML(xml)) << TreeFilerLastError().toStdString();
        TTreeFilerNode fromBinary;
        ASSERT_TRUE(fromBinary.LoadFromBinary(bin)) << TreeFilerLastError().toStdString();
        for (const TTreeFilerNode* back : {&fromXML, &fromBinary}) {
            const TTreeFilerNode* m = back;
            while (m->NodeCount() > 0)
                m = m->NodeByIndex(0);
            // ReadString with an empty key and index 1 reads slot 1 of the node's own value.
            EXPECT_EQ(m->ReadString(QString(), QString(), 1), QStringLiteral("deepest"));
        }
    }
}

TEST_F(TreeFilerXML, ErrorsFromTheLinesAndFileForms)
{
    TTreeFilerNode n;
    // The lines form reports the mismatched end tag as a failed load.
    EXPECT_FALSE(n.LoadFromXML(QStringList{QStringLiteral("<?xml version=\"1.0\"?>"), QStringLiteral("<a><b></a>")}));
    const QString file = Path(QStringLiteral("broken.xml"));
    WriteFile(file, "<?xml version=\"1.0\"?>\n<a>\n<b x=\"1\">\n");
    EXPECT_FALSE(n.LoadFromXML(file));
    EXPECT_EQ(TreeFilerLastError(), QStringLiteral("Unexpected end of the document on line 4"));
}

TEST_F(TreeFilerXML, LongLinesAndLargeDocumentsThroughAStream)
{
    // One value far longer than the reading window, and many lines around it.
    TTreeFilerNode root;
    QString big;
    for (int i = 0; i < 120000; ++i)
        big += QStringLiteral("abc&<");
    root.WriteString(QStringLiteral("Big"), big);
    for (int i = 0; i < 20000; ++i)
        root.AddUnChecked(QStringLiteral("Item"), i)->SetAsInteger(i);
    const QByteArray xml = Save(root);
    // The check keeps the document above 819200 bytes, so growing the test data never silently
    // shrinks what the reader has to handle.
    ASSERT_GT(xml.size(), 409600 * 2);
    const auto back = Load(xml);
    EXPECT_EQ(back->ReadString(QStringLiteral("Big"), QString()), big);
    // 20000 list elements give indices 0 to 19999, and one in the middle still reads its value.
    EXPECT_EQ(back->NodesMax(QStringLiteral("Item")), 19999);
    EXPECT_EQ(back->ReadInteger(QStringLiteral("Item[12345]"), -1), 12345);
}


TEST_F(TreeFilerXML, StreamsThatDeliverFewBytesAtATime)
{
    // The trailing comment contains --, > and ->, which must not end it early; the expected tree
    // comes from a load of the whole buffer.
    const QByteArray doc = Save(*SampleTree()) + "<!-- a -- comment > with -> markers -->\r\n";
    const QByteArray expected = Save(*Load(doc));
    // Piece sizes of one to a few bytes split every tag, entity and line break at some point.
    for (int piece : {1, 2, 3, 7, 64}) {
        TrickleDevice device(doc, piece);
        TTreeFilerNode n;
        ASSERT_TRUE(n.LoadFromXML(device)) << piece << ": " << TreeFilerLastError().toStdString();
        EXPECT_EQ(Save(n), expected) << piece;
    }
}

TEST_F(TreeFilerXML, TokenizerKindsAndStreamPosition)
{
    const QByteArray doc = "<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<a x=\"1\">\r\n  text\r\n  <br/><b/></a>rest";
    QBuffer b;
    b.setData(doc);
    b.open(QIODevice::ReadOnly);
    {
        TXMLTokenizer tok(b);
        // The constructor already reads the first token, so Token returns it without a call to
        // NextToken.
        EXPECT_EQ(tok.Token(), xtDeclaration);
        EXPECT_EQ(tok.NextToken(), xtComment);
        EXPECT_EQ(tok.NextToken(), xtStartTag);
        // The start tag is returned with its attributes as the raw bytes of the tag.
        EXPECT_EQ(tok.TokenString(), QByteArray("<a x=\"1\">"));
        EXPECT_EQ(tok.NextToken(), xtText);
        // The text token comes back without the line breaks and blanks around it.
        EXPECT_EQ(tok.TokenString(), QByteArray("text"));
        EXPECT_EQ(tok.Line(), 4);
        EXPECT_EQ(tok.NextToken(), xtEmptyTag);
        EXPECT_EQ(tok.NextToken(), xtEmptyTag);
        EXPECT_EQ(tok.NextToken(), xtEndTag);
        EXPECT_EQ(tok.NextToken(), xtText);
        try {
            tok.ErrorStr(QStringLiteral("Bad"));
            ADD_FAILURE();
        } catch (const EParserError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Bad on line 5"));
        }
    }
    // The stream is left at the start of the token not consumed.
    EXPECT_EQ(b.pos(), doc.indexOf("rest"));

    // A large-stream tokenizer is created at <a, with the stream positioned at the start of that
    // tag.
    b.seek(doc.indexOf("<a"));
    {
        auto large = TXMLTokenizer::CreateAsLargeStream(b);
        EXPECT_EQ(large->Token(), xtStartTag);
        EXPECT_EQ(large->NextToken(), xtText);
        // While the large-stream tokenizer is alive, the stream stands at its end.
        EXPECT_EQ(b.pos(), doc.size());
    }
    // Once it is destroyed, the stream goes back to the start of its current token, the text.
    EXPECT_EQ(b.pos(), doc.indexOf("text"));
}

TEST_F(TreeFilerXML, XMLNodeTree)
{
    TXMLNode root;
    bool isUTF8 = false;
    root.LoadFromBytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"1 &amp; 2\"><c>x<br/>y</c><c/><d>&lt;</d></r>", isUTF8);
    // The UTF-8 encoding in the declaration sets isUTF8.
    EXPECT_TRUE(isUTF8);
    EXPECT_EQ(root.Name(), QByteArray("r"));
    // Attribute lookup ignores case, and the entity in the value is decoded.
    EXPECT_EQ(root.AttributeValue(QStringLiteral("A")), QStringLiteral("1 & 2"));
    ASSERT_EQ(root.Count(), 3);
    // The <br/> inside the value becomes a line break in the stored text.
    EXPECT_EQ(root.GetNodes(0)->Value(), QByteArray("x\r\ny"));
    // The search starts at index 1, so it finds the second c.
    EXPECT_EQ(root.IndexOfName("c", 1), 1);
    EXPECT_EQ(root.IndexOfName("e"), -1);
    EXPECT_EQ(root.GetNodeByName("d")->Value(), QByteArray("<"));
    // Asking for a name that does not exist creates the child, which is why the count rises from 3
    // to 4.
    TXMLNode* e = root.GetNodeByName("e");
    EXPECT_EQ(root.Count(), 4);
    root.Move(e, 0);
    EXPECT_EQ(root.IndexOf(e), 0);
    root.Delete(0);
    // The moved child e is deleted again, so the saved bytes hold only r's original children, with
    // the ampersand and less-than sign escaped once more.
    EXPECT_EQ(root.SaveToBytes(true),
              QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<r a=\"1 &amp; 2\">\r\n  <c>x<br/>y</c>\r\n  <c/>\r\n  <d>&lt;</d>\r\n</r>\r\n"));
    QStringList lines;
    root.SaveToStrings(lines, false);
    TXMLNode again;
    // Loading from the lines form gives isUTF8 false, and the tree saved from it is the same.
    again.LoadFromStrings(lines, isUTF8);
    EXPECT_FALSE(isUTF8);
    EXPECT_EQ(again.SaveToBytes(true), root.SaveToBytes(true));
    // Malformed input throws EParserError instead of returning a result.
    EXPECT_THROW(again.LoadFromBytes("<a>", isUTF8), EParserError);
}

// Letters, digits, blanks and [ ] ( ) + / - * , . pass unchanged; % is doubled; _, : and " as well
// as other characters up to U+00FF become %XX; anything above becomes %uXXXX with four hex digits.
TEST_F(TreeFilerXML, PercentCoding)
{
    const struct {
        const char16_t* text;
        const char* encoded;
    } cases[] = {
        {u"plain [1] (x) a+b/c -*,.", "plain [1] (x) a+b/c -*,."},
        {u"100%", "100%%"},
        {u"a_b:c\"d", "a%5Fb%3Ac%22d"},
        {u"\u00e9\u00ff\r\n", "%E9%FF%0D%0A"},
        {u"\u20ac\u4e2d", "%u20AC%u4E2D"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(XMLPercentEncode(text), QString::fromLatin1(c.encoded));
        EXPECT_EQ(XMLPercentDecode(XMLPercentEncode(text)), text);
    }
    // Lenient reading of what no writer produces.
    EXPECT_EQ(XMLPercentDecode(QStringLiteral("%4a%zz%4%u12G4%")), QStringLiteral("J%zz%4%u12G4%"));
}

// Elements read whole from a buffer that holds them take a shorter way than elements read token
// by token, as from a stream that delivers a byte at a time: both give the same tree and the
// same errors, whatever the element's form.
TEST_F(TreeFilerXML, ElementsReadWholeAndTokenByTokenGiveTheSameTree)
{
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    // The bodies cover trimming, empty elements, mismatched and badly spaced end tags, entities,
    // mixed text, line breaks, list and VALUE forms, legacy Value attributes, xml:space, unusual
    // names, nesting, and text or elements after the root.
    const QByteArray bodies[] = {
        "<R><A>x</A><B>  y z  </B><C>\t\x01v\x02 </C></R>",
        "<R><A></A><B>   </B><C/><D EmptyLine=\"1\"/></R>",
        "<R><A>x</B><C>y</ C ><D>z</D  ></R>",
        "<R><A>x</A/><B>y</B></R>",
        "<R><A>a&amp;b</A><B>a&lt;b&gt;</B><C>&quot;</C></R>",
        "<R><A>a<br/>b</A><B>a<!-- c -->b</B><C>a<D/>b</C></R>",
        "<R><A>one\r\n two</A><B>\r\nthree</B><C>four\n</C></R>",
        "<R><NODE>v</NODE><NODE Name=\"L[3]\">w</NODE><VALUE>s</VALUE><VALUE>t</VALUE></R>",
        "<R><V>a</V><VALUE><Y>y</Y><Z>z</Z></VALUE><X Value=\"1\" DataType=\"dtString\"><Y>y</Y></X></R>",
        "<R xml:space=\"preserve\"><A> x </A><B xml:space=\"preserve\"> y </B> t </R>",
        "<R><a:b>x</a:b><_c-d.e>y</_c-d.e><\xC3\xA9>\xC3\xA9t\xC3\xA9</\xC3\xA9></R>",
        "<R><A><B><C>deep</C></B><D>x</D></A><E>after</E></R>",
        "<R>\r\n  <A>x</A>\r\n  <B>y</B>\r\n</R>\r\n<S>z</S>",
        "<R>\r\n  <A>x</A>\r\n  <B>y</B>\r\n",
        "<R><A>x</A></R><B>y</B>",
    };
    for (const QByteArray& body : bodies) {
        for (const bool strict : {false, true}) {
            const QByteArray doc = decl + body;
            auto whole = TTreeFilerNode::Create();
            QBuffer b;
            b.setData(doc);
            b.open(QIODevice::ReadOnly);
            // Tolerant and strict modes are both compared, since they may accept different bodies.
            const bool wholeOk = whole->LoadFromXML(b, strict);
            const QString wholeError = TreeFilerLastError();
            auto trickled = TTreeFilerNode::Create();
            TrickleDevice device(doc, 1);
            const bool trickledOk = trickled->LoadFromXML(device, strict);
            // Failure, error text and, on success, the saved tree must be the same for both ways
            // of reading.
            EXPECT_EQ(wholeOk, trickledOk) << body.toStdString();
            EXPECT_EQ(wholeError, TreeFilerLastError()) << body.toStdString();
            if (wholeOk && trickledOk)
                EXPECT_EQ(Save(*whole).toStdString(), Save(*trickled).toStdString()) << body.toStdString() << " strict " << strict;
        }
    }
    // The values as read, for the forms above that hold them.
    const auto n = Load(decl + "<R><A>  y z  </A><B>\t\x01v\x02 </B><C></C><D>x</E><F EmptyLine=\"1\"/></R>");
    ASSERT_EQ(n->NodeCount(), 5);
    EXPECT_EQ(n->ReadString("A", "-"), "y z");
    EXPECT_EQ(n->ReadString("B", "-"), "v");
    EXPECT_FALSE(n->FindNode("C")->HasValue());
    EXPECT_EQ(n->ReadString("D", "-"), "x");
    EXPECT_EQ(n->ReadString("F", "-"), "");
    // The EmptyLine marker gives an empty value and also stays in the attribute list.
    EXPECT_EQ(n->FindNode("F")->Attributes(), QStringList{"EmptyLine=1"});
}

// Attributes read as their tag has them, in the usual one-attribute form and around it.
TEST_F(TreeFilerXML, OneAttributeForms)
{
    // Loaded in strict mode: unquoted values, a bare name, a tab between attributes and a slash in
    // a name are all accepted; an inner quote is dropped, and entities are decoded.
    const struct {
        QByteArray tag;
        QStringList attributes;
    } cases[] = {
        {"<A x=\"1\"/>", {"x=1"}},
        {"<A x=\"1\">v</A>", {"x=1"}},
        {"<A x=\"\"/>", {"x="}},
        {"<A x=\"a b\"/>", {"x=a b"}},
        {"<A x=\"a=b\"/>", {"x=a=b"}},
        {"<A x=\"a&amp;b\"/>", {"x=a&b"}},
        {"<A x=\"1\" />", {"x=1"}},
        {"<A  x=\"1\"/>", {"x=1"}},
        {"<A x=\"a\"b\"/>", {"x=ab"}},
        {"<A x=1/>", {"x=1"}},
        {"<A x/>", {"x="}},
        {"<A x=\"1\"\ty=\"2\"/>", {"x=1", "y=2"}},
        {"<A x/y=\"1\"/>", {"x/y=1"}},
    };
    for (const auto& c : cases) {
        const auto n = Load("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<R>" + c.tag + "</R>", true);
        ASSERT_EQ(n->NodeCount(), 1) << c.tag.toStdString();
        EXPECT_EQ(n->NodeByIndex(0)->Attributes(), c.attributes) << c.tag.toStdString();
    }
}
