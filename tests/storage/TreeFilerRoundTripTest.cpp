// Trees through both file forms and back: what a load writes back is byte for byte what it read,
// for the golden files and for random trees, and the attributes a reader keeps survive renames,
// copies and the binary form.

#include "storage/TreeFiler.h"
#include "tests/common/TreeBytes.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <functional>
#include <random>

namespace {

const QString kStorageData = QStringLiteral(ZENTAVO_TEST_DATA "/storage/");
const QString kModelData = QStringLiteral(ZENTAVO_TEST_DATA "/model/");

class TreeFilerRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fOldMode = TreeFilerUTF8Mode;
        TreeFilerUTF8Mode = true;
    }
    void TearDown() override { TreeFilerUTF8Mode = fOldMode; }

    bool fOldMode = false;
};

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Everything a node holds, children included, as one text. AsBinary: as the binary form keeps
// it, which has no comments and writes a slot without value as an empty text.
QString Describe(const TTreeFilerNode& n, bool AsBinary, int Level = 0)
{
    QString out = QString(Level * 2, QLatin1Char(' ')) + QLatin1Char('[') + n.Name() + QLatin1Char(']');
    if (!AsBinary)
        out += QStringLiteral(" comment=") + n.Comment();
    out += QStringLiteral(" attributes=") + n.Attributes().join(QLatin1Char('|'));
    for (int i = 0; i < n.ValueCount(); ++i)
        out += n.ItemExists(i) ? QStringLiteral(" value=<") + n.AsStringItem(i) + QLatin1Char('>')
                               : (AsBinary ? QStringLiteral(" value=<>") : QStringLiteral(" novalue"));
    out += QLatin1Char('\n');
    for (int i = 0; i < n.NodeCount(); ++i)
        out += Describe(*n.NodeByIndex(i), AsBinary, Level + 1);
    return out;
}

// A random tree of the shapes data files have and of the odd ones they may have: list
// elements, names that need encoding, values with line breaks, markup characters, blanks at
// either end, texts beyond ASCII, empty values, several slots (with gaps when Gaps), comments.
std::unique_ptr<TTreeFilerNode> RandomTree(std::mt19937& random, bool Gaps, bool Comments)
{
    static const QString kNames[] = {
        QStringLiteral("ID"), QStringLiteral("StartTime"), QStringLiteral("Description"), QStringLiteral("Price"),
        QStringLiteral("Task Name"), QStringLiteral("100% sure"), QStringLiteral("Zürich"), QStringLiteral("NODE"),
        QStringLiteral("VALUE"), QStringLiteral("br"), QStringLiteral("a&b<c>"), QString(),
    };
    static const QString kValues[] = {
        QStringLiteral("45123.3752314814"), QStringLiteral("0"), QStringLiteral("True"), QStringLiteral("Work"),
        QString(), QStringLiteral("line 1\r\nline 2"), QStringLiteral("\r\nstarts and ends\r\n"), QStringLiteral("a\nb\rc"),
        QStringLiteral(" padded "), QStringLiteral("\ttab"), QStringLiteral("&amp;lt; <b> \"q\" 'a'"),
        QStringLiteral("Zürich – Kč €") + QChar(0x4E2D) + QChar(0xD83D) + QChar(0xDE00), QStringLiteral("ÿ"),
        QStringLiteral("a rather long description of the work done that day, with a comma, and more words"),
        QStringLiteral("$1234567800000001"), QStringLiteral("two  inner  blanks"),
    };
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto root = TTreeFilerNode::Create();
    std::function<void(TTreeFilerNode*, int)> fill = [&](TTreeFilerNode* node, int depth) {
        const int children = depth >= 4 ? 0 : pick(7);
        for (int c = 0; c < children; ++c) {
            TTreeFilerNode* child = pick(3) == 0 ? node->AddUnChecked(QStringLiteral("Activity"), c)
                                                 : node->AddUnChecked(kNames[pick(std::size(kNames))]);
            switch (pick(6)) {
            case 0:
                break;  // no value
            case 1: {
                const int slotCount = 2 + pick(3);
                for (int s = 0; s < slotCount; ++s)
                    if (!Gaps || pick(3) != 0)
                        child->SetAsStringItem(s, kValues[pick(std::size(kValues))]);
                break;
            }
            default:
                child->SetAsString(kValues[pick(std::size(kValues))]);
            }
            if (Comments && pick(5) == 0)
                child->SetComment(QStringLiteral("note ") + kValues[pick(std::size(kValues))]);
            fill(child, depth + 1);
        }
    };
    fill(root.get(), 0);
    return root;
}

}  // namespace

TEST_F(TreeFilerRoundTrip, GoldenFilesLoadAndSaveByteForByte)
{
    for (const QString& path : {kStorageData + QStringLiteral("sample.xml"), kModelData + QStringLiteral("DataFileSaved.xml")}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray golden = FileBytes(path);
        const auto tree = TreeOfXML(golden);
        EXPECT_EQ(XMLOf(*tree).toStdString(), golden.toStdString());
        // The binary form of the loaded tree reads back to the same records and the same tree.
        const QByteArray binary = BinaryOf(*tree);
        const auto back = TreeOfBinary(binary);
        EXPECT_EQ(BinaryOf(*back), binary);
        EXPECT_EQ(Describe(*back, true).toStdString(), Describe(*tree, true).toStdString());
    }
}

TEST_F(TreeFilerRoundTrip, RandomTreesThroughBothForms)
{
    std::mt19937 random(84);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // XML alone carries comments and slots without value.
        const auto xmlTree = RandomTree(random, true, true);
        const QByteArray xml = XMLOf(*xmlTree);
        const auto readXML = TreeOfXML(xml);
        ASSERT_EQ(XMLOf(*readXML).toStdString(), xml.toStdString());
        EXPECT_EQ(XMLOf(*TreeOfXML(XMLOf(*readXML))).toStdString(), xml.toStdString());

        const auto tree = RandomTree(random, false, false);
        const QByteArray binary = BinaryOf(*tree);
        const auto readBinary = TreeOfBinary(binary);
        ASSERT_EQ(BinaryOf(*readBinary), binary);
        EXPECT_EQ(Describe(*readBinary, true).toStdString(), Describe(*tree, true).toStdString());

        // From one form to the other and back: XML read, saved binary, read, saved XML.
        const auto viaXML = TreeOfXML(XMLOf(*tree));
        const auto viaBinary = TreeOfBinary(BinaryOf(*viaXML));
        EXPECT_EQ(Describe(*viaBinary, true).toStdString(), Describe(*viaXML, true).toStdString());
        EXPECT_EQ(XMLOf(*viaBinary).toStdString(), XMLOf(*tree).toStdString());
    }
}

// The attributes the XML reader keeps are those of the element, whatever becomes of the node
// afterwards.
TEST_F(TreeFilerRoundTrip, AttributesOfReadElementsStayAsRead)
{
    const auto tree = TreeOfXML(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NODE>\r\n"
                                                "  <NODE Name=\"Task[0]\">x</NODE>\r\n"
                                                "  <Key EmptyLine=\"1\"/>\r\n"
                                                "  <NODE Name=\"a%20b\"/>\r\n"
                                                "  <NODE Name=\"Task[1]\" EmptyLine=\"1\"/>\r\n"
                                                "  <Text xml:space=\"preserve\"> y </Text>\r\n"
                                                "  <NODE Name=\"Task[2]\"/>\r\n"
                                                "</NODE>\r\n"));
    ASSERT_EQ(tree->NodeCount(), 6);
    const struct
    {
        QString Name;
        QStringList Attributes;
    } expected[] = {
        {QStringLiteral("Task[0]"), {QStringLiteral("Name=Task[0]")}},
        {QStringLiteral("Key"), {QStringLiteral("EmptyLine=1")}},
        {QStringLiteral("a b"), {QStringLiteral("Name=a%20b")}},
        {QStringLiteral("Task[1]"), {QStringLiteral("Name=Task[1]"), QStringLiteral("EmptyLine=1")}},
        {QStringLiteral("Text"), {QStringLiteral("xml:space=preserve")}},
        {QStringLiteral("Task[2]"), {QStringLiteral("Name=Task[2]")}},
    };
    const auto binary = TreeOfBinary(BinaryOf(*tree));
    auto copy = TTreeFilerNode::Create();
    tree->AssignTo(copy.get());
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tree->NodeByIndex(i)->Name(), expected[i].Name);
        EXPECT_EQ(tree->NodeByIndex(i)->Attributes(), expected[i].Attributes);
        EXPECT_EQ(binary->NodeByIndex(i)->Attributes(), expected[i].Attributes);
        EXPECT_EQ(copy->NodeByIndex(i)->Attributes(), expected[i].Attributes);
    }
    EXPECT_EQ(tree->NodeByIndex(0)->AttributeValue(QStringLiteral("NAME")), QStringLiteral("Task[0]"));
    // A rename keeps the line the element was read with; a new list replaces it.
    TTreeFilerNode* renamed = tree->NodeByIndex(5);
    renamed->SetName(QStringLiteral("Task[9]"));
    EXPECT_EQ(renamed->Attributes(), QStringList{QStringLiteral("Name=Task[2]")});
    EXPECT_EQ(TreeOfBinary(BinaryOf(*tree))->NodeByIndex(5)->Attributes(), QStringList{QStringLiteral("Name=Task[2]")});
    tree->NodeByIndex(1)->SetAttributes({QStringLiteral("A=1")});
    EXPECT_EQ(tree->NodeByIndex(1)->Attributes(), QStringList{QStringLiteral("A=1")});
    tree->NodeByIndex(0)->SetAttributes({});
    EXPECT_TRUE(tree->NodeByIndex(0)->Attributes().isEmpty());
    EXPECT_TRUE(TreeOfBinary(BinaryOf(*tree))->NodeByIndex(0)->Attributes().isEmpty());
}
