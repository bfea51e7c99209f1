/*
 * Checks the in-memory behavior of TTreeFilerNode trees: name rules, value slots and the stored
 * form of their texts, keyed reads and writes, bracketed list names, and deleting, copying, moving
 * and replacing subtrees. It also checks how long nodes and texts live when they come from a
 * tree's shared storage (TTreeFilerMemory). Helpers at the top capture the message of an
 * ETreeFilerNodeError and list child names in order. Two scope guards switch global state for one
 * test, the C and Qt locales or the TreeFilerUTF8Mode flag, and restore it when they go out of
 * scope. Several tests also round-trip trees through the XML and binary file forms.
 */
#include "storage/TreeFiler.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLocale>

#include <clocale>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace {

// Returns the message of an ETreeFilerNodeError thrown by fn, or "<no error>" when fn returns
// normally. Exceptions of any other type pass through to the test.
QString ErrorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const ETreeFilerNodeError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// Lists direct children only, in index order, so tests can compare both membership and order at
// once.
QStringList ChildNames(const TTreeFilerNode& n)
{
    QStringList names;
    for (int i = 0; i < n.NodeCount(); ++i)
        names << n.NodeByIndex(i)->Name();
    return names;
}

// Switches the C library to a decimal-comma locale for one test.
class CommaLocale
{
public:
    CommaLocale()
    {
        // A null locale argument only queries the current locale. The name is copied into fOld
        // because the next setlocale call may overwrite the returned text.
        const char* old = std::setlocale(LC_ALL, nullptr);
        fOld = old ? old : "C";
        // The first locale name the C library accepts is kept. If none is installed, the C library
        // stays as it was, while the Qt default below is switched in every case.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
            if (std::setlocale(LC_ALL, name)) {
                fActive = true;
                break;
            }
        QLocale::setDefault(QLocale(QLocale::German));
    }
    // Restores the saved C locale and sets Qt's default to the C locale, so later tests see the
    // usual '.' decimal point again.
    ~CommaLocale()
    {
        std::setlocale(LC_ALL, fOld.c_str());
        QLocale::setDefault(QLocale::c());
    }

private:
    std::string fOld;
    bool fActive = false;
};

class UTF8ModeOn
{
public:
    // Saves the global flag and turns UTF-8 mode on; the destructor puts the saved value back even
    // when a test assertion returns early.
    UTF8ModeOn() : fOld(TreeFilerUTF8Mode) { TreeFilerUTF8Mode = true; }
    ~UTF8ModeOn() { TreeFilerUTF8Mode = fOld; }

private:
    bool fOld;
};

}  // namespace

TEST(TreeFilerNode, EmptyRoot)
{
    auto n = TTreeFilerNode::Create();
    EXPECT_TRUE(n->Name().isEmpty());
    EXPECT_TRUE(n->Comment().isEmpty());
    EXPECT_EQ(n->ValueCount(), 0);
    EXPECT_EQ(n->NodeCount(), 0);
    EXPECT_TRUE(n->Attributes().isEmpty());
    EXPECT_TRUE(n->IsEmpty());
    EXPECT_FALSE(n->HasValue());
    EXPECT_EQ(n->Parent(), nullptr);
}

TEST(TreeFilerNode, WritingBeyondTheEndLeavesSlotsWithoutValue)
{
    TTreeFilerNode n;
    n.SetName(QStringLiteral("N"));
    // Writing slot 3 of a node that has no values makes 4 slots. Slots 0 to 2 exist in the count
    // but hold no value, so ItemExists is false for them.
    n.SetAsStringItem(3, QStringLiteral("x"));
    EXPECT_EQ(n.ValueCount(), 4);
    EXPECT_TRUE(n.HasValue());
    EXPECT_FALSE(n.IsEmpty());
    EXPECT_FALSE(n.ItemExists(1));
    EXPECT_FALSE(n.ItemExists(-1));
    EXPECT_TRUE(n.ItemExists(3));
    // Reading a slot without a value throws an error naming the node and the index. An index past
    // the end (7 of 4) gives the same message.
    EXPECT_EQ(ErrorOf([&] { n.AsStringItem(1); }), QStringLiteral("Node N item 1 has no value"));
    EXPECT_EQ(ErrorOf([&] { n.AsIntegerItem(7); }), QStringLiteral("Node N item 7 has no value"));
    EXPECT_EQ(n.AsStringItem(3), QStringLiteral("x"));
}

TEST(TreeFilerNode, StoredFormOfTexts)
{
    struct Case {
        QString written;
        QString stored;
        QString read;
    };
    const QChar ff(0x00FF);
    // Each break form (CR LF, lone LF, lone CR) is stored as a single U+00FF and read back as CR
    // LF. For example, "a\n\rb\n" holds three breaks, because LF then CR is not a pair, so it is
    // stored as a, ff, ff, b, ff. A literal U+00FF in the input also reads back as a break, and a
    // NUL is dropped.
    const Case cases[] = {
        {QStringLiteral("a\r\nb"), QStringLiteral("a") + ff + QStringLiteral("b"), QStringLiteral("a\r\nb")},
        // Every line break is one, whatever its form.
        {QStringLiteral("a\nb"), QStringLiteral("a") + ff + QStringLiteral("b"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\n\rb\n"), QStringLiteral("a") + ff + ff + QStringLiteral("b") + ff, QStringLiteral("a\r\n\r\nb\r\n")},
        {QStringLiteral("a\rb"), QStringLiteral("a") + ff + QStringLiteral("b"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a") + ff + QStringLiteral("b"), QStringLiteral("a") + ff + QStringLiteral("b"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("ab"), QStringLiteral("ab")},
        {QStringLiteral("\r\n\r\n"), QString(ff) + ff, QStringLiteral("\r\n\r\n")},
        {QStringLiteral("  plain  "), QStringLiteral("  plain  "), QStringLiteral("  plain  ")},
    };
    for (const Case& c : cases) {
        TTreeFilerNode n;
        n.SetAsString(c.written);
        EXPECT_EQ(n.AsStrings().at(0), c.stored) << c.written.toStdString();
        EXPECT_EQ(n.AsString(), c.read) << c.written.toStdString();
        // Comments are stored in the same form, but Comment() returns that stored form without
        // turning U+00FF back into CR LF.
        n.SetComment(c.written);
        EXPECT_EQ(n.Comment(), c.stored);
    }
    TTreeFilerNode n;
    // An empty text still creates slot 0 with a value, unlike a slot that was never written.
    n.SetAsString(QString());
    EXPECT_TRUE(n.ItemExists(0));
    EXPECT_EQ(n.AsString(), QString());
}

TEST(TreeFilerNode, NameChecks)
{
    TTreeFilerNode n;
    n.SetName(QStringLiteral("Old"));
    // CR, LF and NUL are refused by every path that names a node. The failed rename keeps the old
    // name, and the failed add or lookup creates nothing, as the count of 0 below confirms.
    for (const QString& bad : {QStringLiteral("a\rb"), QStringLiteral("a\nb"), QStringLiteral("a") + QChar(0)}) {
        EXPECT_EQ(ErrorOf([&] { n.SetName(bad); }), QStringLiteral("Name contains invalid charactes"));
        EXPECT_EQ(n.Name(), QStringLiteral("Old"));
        EXPECT_EQ(ErrorOf([&] { n.AddUnChecked(bad); }), QStringLiteral("Name contains invalid charactes"));
        EXPECT_EQ(ErrorOf([&] { n.GetNodeByName(bad); }), QStringLiteral("Name contains invalid charactes"));
    }
    EXPECT_EQ(n.NodeCount(), 0);
    // Brackets, spaces, percent signs and non-ASCII letters are all allowed in a name.
    n.SetName(QStringLiteral("any [text] ü %"));
    EXPECT_EQ(n.Name(), QStringLiteral("any [text] ü %"));
}

TEST(TreeFilerNode, LookupByNameTakesTheLastExactMatch)
{
    TTreeFilerNode n;
    TTreeFilerNode* a1 = n.AddUnChecked(QStringLiteral("A"));
    n.AddUnChecked(QStringLiteral("B"));
    TTreeFilerNode* a2 = n.AddUnChecked(QStringLiteral("A"));
    EXPECT_NE(a1, a2);
    // Duplicate names are allowed; lookup by name returns the child added last.
    EXPECT_EQ(n.GetNodeByName(QStringLiteral("A")), a2);
    EXPECT_EQ(n.NodeCount(), 3);

    TTreeFilerNode m;
    m.AddUnChecked(QStringLiteral("a"));
    // Node looks up names with case taken into account, so asking for "A" beside "a" appends a new
    // child named "A".
    TTreeFilerNode* upper = m.Node(QStringLiteral("A"));
    EXPECT_EQ(m.NodeCount(), 2);
    EXPECT_EQ(upper->Name(), QStringLiteral("A"));
    EXPECT_EQ(upper->Parent(), &m);
}

TEST(TreeFilerNode, KeyedReadIgnoresOtherCaseAndAddsNothing)
{
    TTreeFilerNode n;
    n.AddUnChecked(QStringLiteral("a"))->SetAsString(QStringLiteral("lower"));
    // NodeExists ignores case, while ReadString needs the exact name and otherwise returns the
    // default.
    EXPECT_TRUE(n.NodeExists(QStringLiteral("A")));
    EXPECT_EQ(n.ReadString(QStringLiteral("A"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(n.ReadString(QStringLiteral("a"), QStringLiteral("def")), QStringLiteral("lower"));
    // Slot 1 of "a" was never written, so the default is returned instead of an error.
    EXPECT_EQ(n.ReadString(QStringLiteral("a"), QStringLiteral("def"), 1), QStringLiteral("def"));
    EXPECT_EQ(n.ReadInteger(QStringLiteral("missing"), 42), 42);
    EXPECT_EQ(n.ReadComment(QStringLiteral("missing")), QString());
    // None of the reads above, even of missing names, added a child.
    EXPECT_EQ(n.NodeCount(), 1);
    EXPECT_FALSE(n.NodeExists(QStringLiteral("b")));
}

TEST(TreeFilerNode, KeyedReadAndWriteOfEveryType)
{
    TTreeFilerNode n;
    n.WriteString(QStringLiteral("S"), QStringLiteral("text"), QStringLiteral("a comment"));
    n.WriteInteger(QStringLiteral("I"), -17);
    n.WriteInt64(QStringLiteral("L"), Q_INT64_C(9000000000));
    n.WriteDouble(QStringLiteral("D"), 0.25);
    n.WriteBool(QStringLiteral("B"), true);
    // An empty key writes to the node's own slots. Slot 2 makes its value count 3.
    n.WriteString(QString(), QStringLiteral("own"), QString(), 2);
    n.WriteString(QStringLiteral("S"), QStringLiteral("second"), QString(), 1);

    EXPECT_EQ(n.ReadString(QStringLiteral("S"), QString()), QStringLiteral("text"));
    EXPECT_EQ(n.ReadString(QStringLiteral("S"), QString(), 1), QStringLiteral("second"));
    // Writing with an empty comment clears it.
    EXPECT_EQ(n.ReadComment(QStringLiteral("S")), QString());
    EXPECT_EQ(n.ReadInteger(QStringLiteral("I"), 0), -17);
    EXPECT_EQ(n.ReadInt64(QStringLiteral("L"), 0), Q_INT64_C(9000000000));
    EXPECT_EQ(n.ReadDouble(QStringLiteral("D"), 0), 0.25);
    // Doubles are stored as their shortest decimal text ("0.25"), and booleans as "True" or
    // "False".
    EXPECT_EQ(n.ReadString(QStringLiteral("D"), QString()), QStringLiteral("0.25"));
    EXPECT_TRUE(n.ReadBool(QStringLiteral("B"), false));
    EXPECT_EQ(n.ReadString(QStringLiteral("B"), QString()), QStringLiteral("True"));
    EXPECT_EQ(n.ReadString(QString(), QString(), 2), QStringLiteral("own"));
    EXPECT_EQ(n.ValueCount(), 3);
    // Texts that are not numbers read as 0.
    EXPECT_EQ(n.ReadInteger(QStringLiteral("S"), 5), 0);
    EXPECT_EQ(n.ReadInt64(QStringLiteral("S"), 5), 0);
    EXPECT_EQ(n.ReadDouble(QStringLiteral("S"), 5), 0.0);

    n.WriteString(QStringLiteral("C"), QStringLiteral("v"), QStringLiteral("line1\r\nline2"));
    EXPECT_EQ(n.ReadComment(QStringLiteral("C")), QStringLiteral("line1") + QChar(0xFF) + QStringLiteral("line2"));
}

TEST(TreeFilerNode, BooleanTexts)
{
    const struct {
        const char* text;
        bool value;
    } cases[] = {{"", false}, {"0", false}, {"NO", false}, {"no", false}, {"False", false}, {"FALSE", false},
                 {"yes", true}, {"1", true}, {"True", true}, {"x", true}, {" 0", true}};
    TTreeFilerNode n;
    for (const auto& c : cases) {
        n.WriteString(QStringLiteral("B"), QString::fromUtf8(c.text));
        EXPECT_EQ(n.ReadBool(QStringLiteral("B"), !c.value), c.value) << c.text;
    }
    n.WriteBool(QStringLiteral("B"), false);
    EXPECT_EQ(n.ReadString(QStringLiteral("B"), QString()), QStringLiteral("False"));
}

TEST(TreeFilerNode, DoubleTextIgnoresTheUsersLocale)
{
    CommaLocale locale;
    TTreeFilerNode n;
    // Under a decimal-comma locale, doubles are still written with '.' and parsed with '.'.
    n.SetAsDouble(0.25);
    EXPECT_EQ(n.AsString(), QStringLiteral("0.25"));
    EXPECT_EQ(n.AsDouble(), 0.25);
    n.SetAsDouble(1234567.0);
    // A whole number is written without a fractional part or an exponent.
    EXPECT_EQ(n.AsString(), QStringLiteral("1234567"));
    n.SetAsString(QStringLiteral("  -1.5e2xyz"));
    // Parsing skips leading spaces and stops at the first character that cannot continue a number:
    // "  -1.5e2xyz" gives -1.5 × 10² = -150.
    EXPECT_EQ(n.AsDouble(), -150.0);
    n.SetAsString(QString());
    EXPECT_EQ(n.AsDouble(), 0.0);
    for (double v : {1.0 / 3.0, 45123.541666666664, -2.5e-12, 1e300}) {
        n.SetAsDouble(v);
        // 15 significant digits
        EXPECT_NEAR(n.AsDouble(), v, std::abs(v) * 1e-14) << n.AsString().toStdString();
    }
}

TEST(TreeFilerNode, ListNamesAndNodesMax)
{
    TTreeFilerNode n;
    // Only names of the form base[integer] count toward an index. "Item[x]" and "Item[]" are not
    // numbers, and "Items[12]" belongs to the base "Items".
    for (const char* name : {"Item[0]", "Item[7]", "Item[x]", "item[9]", "Item[-2]", "Item[]", "Items[12]", "Item"})
        n.AddUnChecked(QString::fromUtf8(name));
    // The result is 7 although "item[9]" is present: NodesMax matches the base with case taken
    // into account, while NodesExists below ignores case and finds index 9 under "ITEM".
    EXPECT_EQ(n.NodesMax(QStringLiteral("Item")), 7);
    EXPECT_EQ(n.NodesMax(QStringLiteral("Items")), 12);
    EXPECT_EQ(n.NodesMax(QStringLiteral("Other")), -1);
    EXPECT_TRUE(n.NodesExists(QStringLiteral("Item"), 7));
    EXPECT_TRUE(n.NodesExists(QStringLiteral("ITEM"), 9));
    EXPECT_FALSE(n.NodesExists(QStringLiteral("Item"), 1));

    // An index given to AddUnChecked is appended to the name in brackets.
    TTreeFilerNode* added = n.AddUnChecked(QStringLiteral("Item"), 8);
    EXPECT_EQ(added->Name(), QStringLiteral("Item[8]"));
    EXPECT_EQ(n.NodesMax(QStringLiteral("Item")), 8);
    // Nodes creates "Item[20]" when it is missing and returns the same node on the next call,
    // without adding a second one.
    TTreeFilerNode* created = n.Nodes(QStringLiteral("Item"), 20);
    EXPECT_EQ(created->Name(), QStringLiteral("Item[20]"));
    EXPECT_EQ(n.Nodes(QStringLiteral("Item"), 20), created);
    EXPECT_EQ(n.NodesMax(QStringLiteral("Item")), 20);
    EXPECT_TRUE(n.DeleteNode(QStringLiteral("Item[20]")));
    EXPECT_EQ(n.NodesMax(QStringLiteral("Item")), 8);
    created = n.Nodes(QStringLiteral("Item"), 3);
    // Renaming changes the indexes seen by lookups at once: the node is no longer found as Item[3]
    // but is found as Item[30], which becomes the highest.
    created->SetName(QStringLiteral("Item[30]"));
    EXPECT_EQ(n.NodesMax(QStringLiteral("Item")), 30);
    EXPECT_EQ(n.FindNode(QStringLiteral("Item[30]")), created);
    EXPECT_EQ(n.FindNode(QStringLiteral("Item[3]")), nullptr);
}

// Small and large nodes (the latter keep a lookup index) must answer alike.
TEST(TreeFilerNode, LookupsAgreeForEverySize)
{
    // With count 50 the node holds 100 children, enough to reach the lookup index that small nodes
    // do not keep.
    for (int count : {1, 5, 50}) {
        TTreeFilerNode n;
        for (int i = 0; i < count; ++i) {
            n.AddUnChecked(QStringLiteral("P"), i)->SetAsInteger(i);
            n.AddUnChecked(QStringLiteral("Dup"))->SetAsInteger(i);
        }
        EXPECT_EQ(n.NodesMax(QStringLiteral("P")), count - 1);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(n.ReadInteger(QStringLiteral("P[") + QString::number(i) + QLatin1Char(']'), -1), i);
        EXPECT_EQ(n.ReadInteger(QStringLiteral("Dup"), -1), count - 1);
        n.DeleteNode(QStringLiteral("Dup"));
        // Deleting by name removes the last "Dup", so the one before it is found. With count 1 no
        // "Dup" is left, and the default -1 equals count - 2.
        EXPECT_EQ(n.ReadInteger(QStringLiteral("Dup"), -1), count - 2);
        EXPECT_TRUE(n.NodeExists(QStringLiteral("p[0]")));
        // Renaming and removing must update the index of large nodes as well, or the old name
        // would still be found.
        n.NodeByIndex(0)->SetName(QStringLiteral("Renamed"));
        EXPECT_EQ(n.FindNode(QStringLiteral("P[0]")), nullptr);
        EXPECT_NE(n.FindNode(QStringLiteral("Renamed")), nullptr);
        n.NodeByIndex(0)->Remove();
        EXPECT_EQ(n.FindNode(QStringLiteral("Renamed")), nullptr);
        EXPECT_EQ(n.NodeCount(), 2 * count - 2);
    }
}

TEST(TreeFilerNode, NodeByIndexRaisesTheListError)
{
    TTreeFilerNode n;
    n.AddUnChecked(QStringLiteral("A"));
    EXPECT_EQ(n.NodeByIndex(0)->Name(), QStringLiteral("A"));
    for (int bad : {-1, 1}) {
        try {
            n.NodeByIndex(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const EListError& e) {
            // The message carries the rejected index, for both negative and past-the-end values.
            EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (%1)").arg(bad));
        }
    }
}

TEST(TreeFilerNode, DeleteNode)
{
    TTreeFilerNode n;
    n.AddUnChecked(QStringLiteral("A"))->SetAsString(QStringLiteral("1"));
    n.AddUnChecked(QStringLiteral("B"));
    n.AddUnChecked(QStringLiteral("A"))->SetAsString(QStringLiteral("2"));
    // Deleting by a name that no child has still returns true and removes nothing, while an index
    // out of range returns false.
    EXPECT_TRUE(n.DeleteNode(QStringLiteral("missing")));
    EXPECT_EQ(n.NodeCount(), 3);
    EXPECT_FALSE(n.DeleteNode(n.NodeCount()));
    EXPECT_FALSE(n.DeleteNode(-1));
    // By name, the last child called "A" is deleted (the one holding "2"), so reading "A"
    // afterwards finds the first.
    EXPECT_TRUE(n.DeleteNode(QStringLiteral("A")));
    EXPECT_EQ(ChildNames(n), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(n.ReadString(QStringLiteral("A"), QString()), QStringLiteral("1"));
    EXPECT_TRUE(n.DeleteNode(0));
    EXPECT_EQ(ChildNames(n), QStringList{QStringLiteral("B")});
}

TEST(TreeFilerNode, RemoveChildsKeepsTheNodesOwnData)
{
    TTreeFilerNode n;
    n.SetName(QStringLiteral("N"));
    n.SetComment(QStringLiteral("c"));
    n.SetAsString(QStringLiteral("v"));
    n.SetAttributes({QStringLiteral("x=1")});
    n.AddUnChecked(QStringLiteral("A"))->AddUnChecked(QStringLiteral("B"));
    // Only the subtree goes; the node's own name, comment, values and attributes stay.
    n.RemoveChilds();
    EXPECT_EQ(n.NodeCount(), 0);
    EXPECT_EQ(n.Name(), QStringLiteral("N"));
    EXPECT_EQ(n.Comment(), QStringLiteral("c"));
    EXPECT_EQ(n.AsString(), QStringLiteral("v"));
    EXPECT_EQ(n.AttributeValue(QStringLiteral("X")), QStringLiteral("1"));
}

TEST(TreeFilerNode, RemoveEmptyChilds)
{
    TTreeFilerNode n;
    n.AddUnChecked(QStringLiteral("Empty1"));
    TTreeFilerNode* withValue = n.AddUnChecked(QStringLiteral("Value"));
    // An empty text is still a value, so Value survives the cleaning.
    withValue->SetAsString(QString());
    withValue->AddUnChecked(QStringLiteral("Gone"));
    TTreeFilerNode* holder = n.AddUnChecked(QStringLiteral("Holder"));
    holder->AddUnChecked(QStringLiteral("Gone"));  // cleaning leaves Holder empty, it stays
    TTreeFilerNode* noValueSlot = n.AddUnChecked(QStringLiteral("NoValue"));
    // Slot 0 of NoValue has no value but slot 1 has one, which is enough to keep the node.
    noValueSlot->SetAsStringItem(1, QStringLiteral("x"));
    noValueSlot->AddUnChecked(QStringLiteral("Gone"));
    n.AddUnChecked(QStringLiteral("Empty2"))->SetComment(QStringLiteral("only a comment"));
    // Each child that has neither a value nor children is removed; a comment alone does not keep a
    // node. Each child that stays loses its own children, and Holder is kept even though it ends
    // up empty.
    n.RemoveEmptyChilds();
    EXPECT_EQ(ChildNames(n), (QStringList{QStringLiteral("Value"), QStringLiteral("Holder"), QStringLiteral("NoValue")}));
    EXPECT_EQ(withValue->NodeCount(), 0);
    EXPECT_EQ(holder->NodeCount(), 0);
    EXPECT_EQ(noValueSlot->NodeCount(), 0);
}

TEST(TreeFilerNode, ExtractAndRemove)
{
    TTreeFilerNode n;
    TTreeFilerNode* a = n.AddUnChecked(QStringLiteral("A"));
    n.AddUnChecked(QStringLiteral("B"));
    // Extract detaches the node from its parent and hands over ownership; the pointer stays the
    // same.
    std::unique_ptr<TTreeFilerNode> taken = a->Extract();
    EXPECT_EQ(taken.get(), a);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(ChildNames(n), QStringList{QStringLiteral("B")});
    // A node without a parent has nothing to detach from, so Extract returns null.
    EXPECT_EQ(taken->Extract(), nullptr);
    taken->Remove();  // a root: nothing happens
    n.NodeByIndex(0)->Remove();
    EXPECT_EQ(n.NodeCount(), 0);
}

namespace {
// A small subtree: name, comment, values with a gap, attributes, two levels of children.
void Fill(TTreeFilerNode& n, const QString& tag)
{
    // Leaves slot 1 without a value between slots 0 and 2, so copies can be checked for keeping
    // gaps.
    n.SetName(tag);
    n.SetComment(tag + QStringLiteral(" comment"));
    n.SetAsStringItem(0, tag + QStringLiteral("0"));
    n.SetAsStringItem(2, tag + QStringLiteral("2"));
    n.SetAttributes({QStringLiteral("Name=") + tag});
    TTreeFilerNode* c = n.AddUnChecked(tag + QStringLiteral("Child"));
    c->SetAsString(tag + QStringLiteral("c"));
    c->AddUnChecked(tag + QStringLiteral("Grand"))->SetAsString(tag + QStringLiteral("g"));
}

void ExpectFilled(const TTreeFilerNode& n, const QString& tag)
{
    EXPECT_EQ(n.Name(), tag);
    EXPECT_EQ(n.Comment(), tag + QStringLiteral(" comment"));
    ASSERT_EQ(n.ValueCount(), 3);
    EXPECT_FALSE(n.ItemExists(1));
    EXPECT_EQ(n.AsStringItem(2), tag + QStringLiteral("2"));
    EXPECT_EQ(n.Attributes(), QStringList{QStringLiteral("Name=") + tag});
    ASSERT_EQ(n.NodeCount(), 1);
    const TTreeFilerNode* c = n.NodeByIndex(0);
    EXPECT_EQ(c->Parent(), &n);
    EXPECT_EQ(c->Name(), tag + QStringLiteral("Child"));
    EXPECT_EQ(c->ReadString(tag + QStringLiteral("Grand"), QString()), tag + QStringLiteral("g"));
    EXPECT_EQ(c->NodeByIndex(0)->Parent(), c);
}
}  // namespace

TEST(TreeFilerNode, AssignToNodeCopiesEverything)
{
    TTreeFilerNode src;
    Fill(src, QStringLiteral("S"));
    TTreeFilerNode dest;
    dest.AddUnChecked(QStringLiteral("Old"));
    // Dest's six old slots and its "Old" child must be replaced, not merged: the copy ends with
    // exactly three slots and one child.
    dest.SetAsStringItem(5, QStringLiteral("old"));
    src.AssignTo(&dest);
    ExpectFilled(dest, QStringLiteral("S"));
    ExpectFilled(src, QStringLiteral("S"));
    // A deep copy: changing the copy leaves the source alone.
    dest.NodeByIndex(0)->SetAsString(QStringLiteral("changed"));
    EXPECT_EQ(src.NodeByIndex(0)->AsString(), QStringLiteral("Sc"));
}

TEST(TreeFilerNode, CopyToCopiesChildrenOnly)
{
    TTreeFilerNode src;
    Fill(src, QStringLiteral("S"));
    TTreeFilerNode dest;
    dest.SetName(QStringLiteral("D"));
    dest.SetAsString(QStringLiteral("keep"));
    dest.AddUnChecked(QStringLiteral("Old"));
    // Only the children are copied, replacing dest's own children; dest keeps its name and value.
    src.CopyTo(&dest);
    EXPECT_EQ(dest.Name(), QStringLiteral("D"));
    EXPECT_EQ(dest.AsString(), QStringLiteral("keep"));
    EXPECT_EQ(ChildNames(dest), QStringList{QStringLiteral("SChild")});
    EXPECT_EQ(dest.NodeByIndex(0)->Parent(), &dest);

    TTreeFilerNode again;
    // ReadFromFiler copies src's children into the node it is called on, and WriteToFiler copies
    // the node's children into its argument; both act like CopyTo.
    again.ReadFromFiler(&src);
    EXPECT_EQ(ChildNames(again), QStringList{QStringLiteral("SChild")});
    TTreeFilerNode out;
    src.WriteToFiler(&out);
    EXPECT_EQ(ChildNames(out), QStringList{QStringLiteral("SChild")});
}

TEST(TreeFilerNode, CopyToBetweenAncestorAndDescendant)
{
    // Into a descendant: the copy is the children as they were before.
    TTreeFilerNode root;
    TTreeFilerNode* a = root.AddUnChecked(QStringLiteral("A"));
    root.AddUnChecked(QStringLiteral("B"));
    a->AddUnChecked(QStringLiteral("AOld"));
    // The copy is taken from root's children as they were, so the copy of A holds A's old child
    // "AOld" and not the children just copied in.
    root.CopyTo(a);
    EXPECT_EQ(ChildNames(*a), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(ChildNames(*a->NodeByIndex(0)), QStringList{QStringLiteral("AOld")});

    // Into the parent: the parent receives copies of its grandchildren.
    TTreeFilerNode top;
    TTreeFilerNode* mid = top.AddUnChecked(QStringLiteral("Mid"));
    mid->AddUnChecked(QStringLiteral("X"))->SetAsString(QStringLiteral("x"));
    mid->AddUnChecked(QStringLiteral("Y"));
    mid->CopyTo(&top);  // frees mid
    EXPECT_EQ(ChildNames(top), (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));
    EXPECT_EQ(top.ReadString(QStringLiteral("X"), QString()), QStringLiteral("x"));
}

TEST(TreeFilerNode, ReplaceTakesOverAndFreesTheSource)
{
    TTreeFilerNode root;
    TTreeFilerNode* target = root.AddUnChecked(QStringLiteral("Target"));
    target->AddUnChecked(QStringLiteral("OldChild"));
    target->SetAsString(QStringLiteral("old"));
    TTreeFilerNode* source = root.AddUnChecked(QStringLiteral("Tmp"));
    Fill(*source, QStringLiteral("S"));
    // Source is passed by reference and set to null because Replace frees it. The target keeps its
    // place among root's children but takes the source's name, values, attributes and children.
    target->Replace(source);
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(root.NodeCount(), 1);
    ASSERT_EQ(root.NodeByIndex(0), target);
    ExpectFilled(*target, QStringLiteral("S"));
    EXPECT_EQ(root.FindNode(QStringLiteral("S")), target);
}

TEST(TreeFilerNode, ReplaceByADescendant)
{
    TTreeFilerNode root;
    TTreeFilerNode* target = root.AddUnChecked(QStringLiteral("Target"));
    target->AddUnChecked(QStringLiteral("Sibling"));
    TTreeFilerNode* source = target->AddUnChecked(QStringLiteral("Mid"))->AddUnChecked(QStringLiteral("Deep"));
    Fill(*source, QStringLiteral("S"));
    // The source lies inside the target's own subtree, yet the target still ends up holding the
    // source's content, and root still has one child.
    target->Replace(source);
    EXPECT_EQ(root.NodeCount(), 1);
    ExpectFilled(*target, QStringLiteral("S"));
}

TEST(TreeFilerNode, ReplaceByAnAncestor)
{
    TTreeFilerNode root;
    root.AddUnChecked(QStringLiteral("Before"));
    TTreeFilerNode* source = root.AddUnChecked(QStringLiteral("Source"));
    source->SetAsString(QStringLiteral("s"));
    root.AddUnChecked(QStringLiteral("After"));
    TTreeFilerNode* target = source->AddUnChecked(QStringLiteral("Mid"))->AddUnChecked(QStringLiteral("Target"));
    target->SetAsString(QStringLiteral("t"));
    // When the source is an ancestor, the target moves into the source's place. It holds a copy of
    // the source's content, and that copy includes the old Mid/Target path as a descendant.
    target->Replace(source);
    // The target survives and takes the source's place with a copy of its content.
    EXPECT_EQ(ChildNames(root), (QStringList{QStringLiteral("Before"), QStringLiteral("Source"), QStringLiteral("After")}));
    EXPECT_EQ(root.NodeByIndex(1), target);
    EXPECT_EQ(target->Parent(), &root);
    EXPECT_EQ(target->AsString(), QStringLiteral("s"));
    EXPECT_EQ(target->NodeByIndex(0)->ReadString(QStringLiteral("Target"), QString()), QStringLiteral("t"));
}

TEST(TreeFilerNode, ReadAndWriteStrings)
{
    TTreeFilerNode n;
    // Each line becomes its own slot, so a text with CR LF inside stays one entry and an empty
    // text stays an empty entry.
    n.WriteStrings(QStringLiteral("L"), {QStringLiteral("a"), QStringLiteral("b\r\nc"), QString(), QStringLiteral("d")});
    QStringList lines;
    n.ReadStrings(QStringLiteral("L"), lines);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("a"), QStringLiteral("b\r\nc"), QString(), QStringLiteral("d")}));
    n.WriteStrings(QStringLiteral("L"), {QStringLiteral("x")});
    n.ReadStrings(QStringLiteral("L"), lines);
    EXPECT_EQ(lines, QStringList{QStringLiteral("x")});
    // Writing an empty list to an existing key leaves it with no entries, while writing an empty
    // list to a new key creates no child at all.
    n.WriteStrings(QStringLiteral("L"), {});
    n.ReadStrings(QStringLiteral("L"), lines);
    EXPECT_TRUE(lines.isEmpty());
    n.WriteStrings(QStringLiteral("Never"), {});
    EXPECT_FALSE(n.NodeExists(QStringLiteral("Never")));
    // Reading a missing key clears the output list instead of leaving the previous contents.
    n.ReadStrings(QStringLiteral("Missing"), lines);
    EXPECT_TRUE(lines.isEmpty());

    n.Node(QStringLiteral("Gap"))->SetAsStringItem(2, QStringLiteral("z"));
    // Slots without a value read as empty texts, so the list keeps the gap's length.
    n.ReadStrings(QStringLiteral("Gap"), lines);
    EXPECT_EQ(lines, (QStringList{QString(), QString(), QStringLiteral("z")}));
}

TEST(TreeFilerNode, WideTexts)
{
    const QString wide = QStringLiteral("Kč €") + QChar(0x4E2D) + QChar(0xD83D) + QChar(0xDE00);
    TTreeFilerNode n;
    // Text that the plain stored form can hold, such as "café €", is stored unchanged.
    n.WriteWideString(QStringLiteral("Plain"), QStringLiteral("café €"));
    EXPECT_EQ(n.ReadString(QStringLiteral("Plain"), QString()), QStringLiteral("café €"));
    n.WriteWideString(QStringLiteral("W"), wide);
    const QString stored = n.ReadString(QStringLiteral("W"), QString());
    // Other text is stored as "@Wide:" followed by base64 of its UTF-16 bytes without '=' padding.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("@Wide:")));
    EXPECT_FALSE(stored.contains(QLatin1Char('=')));
    EXPECT_EQ(n.ReadWideString(QStringLiteral("W"), QString()), wide);
    EXPECT_EQ(n.ReadWideString(QStringLiteral("Plain"), QString()), QStringLiteral("café €"));
    n.SetAsWideString(wide);
    EXPECT_EQ(n.AsWideString(), wide);
    // Known bytes: "A" is 41 00, base64 "QQA".
    n.SetAsString(QStringLiteral("@Wide:QQA"));
    EXPECT_EQ(n.AsWideString(), QStringLiteral("A"));
    // Decoding stops at the first '=', so anything after it is ignored.
    n.SetAsString(QStringLiteral("@Wide:QQA=ignored"));
    EXPECT_EQ(n.AsWideString(), QStringLiteral("A"));

    // The UTF-8 bytes of "é" (C3 A9) are stored as the two Latin-1 characters U+00C3 U+00A9.
    // AsUTF8String then encodes those characters again, giving C3 83 C2 A9.
    n.SetAsUTF8String(QStringLiteral("é"));
    EXPECT_EQ(n.AsString(), QString::fromLatin1("\xC3\xA9"));
    EXPECT_EQ(n.AsUTF8String(), QByteArray("\xC3\x83\xC2\xA9"));
}

TEST(TreeFilerNode, UTF8ModeRefusesWideSetters)
{
    const QString message = QStringLiteral("Cannot use Wide functions in UTF8 modus (use normal string functions)");
    TTreeFilerNode n;
    n.SetAsString(QStringLiteral("@Wide:QQA"));
    UTF8ModeOn mode;
    // In UTF-8 mode, the wide setter and both UTF-8 accessors throw the same error, and the stored
    // text is not changed.
    EXPECT_EQ(ErrorOf([&] { n.SetAsWideString(QStringLiteral("x")); }), message);
    EXPECT_EQ(ErrorOf([&] { n.SetAsUTF8String(QStringLiteral("x")); }), message);
    EXPECT_EQ(ErrorOf([&] { n.AsUTF8String(); }), message);
    EXPECT_EQ(n.AsString(), QStringLiteral("@Wide:QQA"));
    // AsWideString still decodes an existing "@Wide:" text in this mode.
    EXPECT_EQ(n.AsWideString(), QStringLiteral("A"));
    // The keyed writer has no mode check.
    n.WriteWideString(QStringLiteral("W"), QString(QChar(0x4E2D)));
    EXPECT_EQ(n.ReadWideString(QStringLiteral("W"), QString()), QString(QChar(0x4E2D)));
}

TEST(TreeFilerNode, BinaryValues)
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    TTreeFilerNode n;
    n.SetAsBinary(bytes);
    EXPECT_EQ(n.AsBinary(), bytes);
    // Binary values are base64 without padding, so the stored text has no '='.
    EXPECT_FALSE(n.AsString().contains(QLatin1Char('=')));
    n.SetBinary("abcd", 4, 1);
    // The standard base64 of "abcd" is "YWJjZA==", which is stored without its two pad characters.
    EXPECT_EQ(n.AsStringItem(1), QStringLiteral("YWJjZA"));
    EXPECT_EQ(n.GetBinary(1), QByteArray("abcd"));
    n.SetAsStringItem(1, QStringLiteral("YWJjZA==junk"));
    // As with wide texts, decoding stops at '=' and ignores what follows.
    EXPECT_EQ(n.GetBinary(1), QByteArray("abcd"));
    // A null pointer with length 0 still creates slot 2, with an empty value.
    n.SetBinary(nullptr, 0, 2);
    EXPECT_TRUE(n.ItemExists(2));
    EXPECT_TRUE(n.GetBinary(2).isEmpty());
}

// Nodes live in storage owned by their tree: what is taken out or copied across trees must
// outlive the tree it came from, and what a tree frees must not disturb what remains.
TEST(TreeFilerNode, NodesOutliveTheTreeTheyCameFrom)
{
    std::unique_ptr<TTreeFilerNode> taken;
    std::unique_ptr<TTreeFilerNode> other = TTreeFilerNode::Create();
    {
        auto tree = TTreeFilerNode::Create();
        Fill(*tree->AddUnChecked(QStringLiteral("X")), QStringLiteral("A"));
        Fill(*tree->AddUnChecked(QStringLiteral("Y")), QStringLiteral("B"));
        Fill(*tree->AddUnChecked(QStringLiteral("Z")), QStringLiteral("C"));
        // Extracting X shifts Y to index 0. Replace then frees Y, shifting Z to index 0 for the
        // assignment, and CopyTo finally copies the tree's only remaining child, Z.
        taken = tree->NodeByIndex(0)->Extract();
        // Into another tree, by replacing one of its nodes and by assigning.
        TTreeFilerNode* target = other->AddUnChecked(QStringLiteral("Target"));
        TTreeFilerNode* source = tree->NodeByIndex(0);
        target->Replace(source);
        tree->NodeByIndex(0)->AssignTo(other->AddUnChecked(QStringLiteral("Assigned")));
        tree->CopyTo(other->AddUnChecked(QStringLiteral("Copied")));
    }
    ExpectFilled(*taken, QStringLiteral("A"));
    taken->AddUnChecked(QStringLiteral("More"))->SetAsString(QStringLiteral("m"));
    EXPECT_EQ(taken->ReadString(QStringLiteral("More"), QString()), QStringLiteral("m"));
    ExpectFilled(*other->NodeByIndex(0), QStringLiteral("B"));
    ExpectFilled(*other->NodeByIndex(1), QStringLiteral("C"));
    // The copy of the whole tree therefore holds a single child named "C", the name Fill gave Z.
    EXPECT_EQ(ChildNames(*other->NodeByIndex(2)), QStringList{QStringLiteral("C")});
    // Freed nodes make room for new ones without disturbing the rest.
    for (int round = 0; round < 3; ++round) {
        // Each round adds 500 nodes after the three kept ones and deletes them from the highest
        // index down, so every index stays valid while others are removed.
        for (int i = 0; i < 500; ++i)
            other->AddUnChecked(QStringLiteral("Tmp"), i)->AddUnChecked(QStringLiteral("Leaf"))->SetAsInteger(i);
        for (int i = 499; i >= 0; --i)
            EXPECT_TRUE(other->DeleteNode(3 + i));
    }
    EXPECT_EQ(other->NodeCount(), 3);
    ExpectFilled(*other->NodeByIndex(1), QStringLiteral("C"));
    // Freeing the extracted node, the last holder of the freed tree's storage, must not touch
    // nodes copied into the other tree.
    taken.reset();
    ExpectFilled(*other->NodeByIndex(0), QStringLiteral("B"));
}

TEST(TreeFilerNode, EqualNamesAreShared)
{
    TTreeFilerNode root;
    TTreeFilerNode* a = root.AddUnChecked(QStringLiteral("Same"));
    TTreeFilerNode* b = root.AddUnChecked(QString(QStringLiteral("Sa")) + QStringLiteral("me"));
    // Both children return the same string object, not just equal texts.
    EXPECT_EQ(&a->Name(), &b->Name());
    // Renaming one child gives it its own name; the other keeps the shared one.
    b->SetName(QStringLiteral("Other"));
    EXPECT_EQ(a->Name(), QStringLiteral("Same"));
    EXPECT_EQ(b->Name(), QStringLiteral("Other"));
    EXPECT_EQ(root.FindNode(QStringLiteral("Other")), b);
}

// Values appended to a new node store exactly what the keyed writers store.
TEST(TreeFilerNode, AddedValuesAreStoredAsWritten)
{
    const QChar ff(0x00FF);
    const QString texts[] = {QStringLiteral("plain"), QString(), QStringLiteral(""), QStringLiteral("a\r\nb\rc\nd") + QChar(0) + QStringLiteral("e"),
                             QStringLiteral("\r\n"), QStringLiteral("\n") + QChar(0), QStringLiteral("x") + ff + QStringLiteral("y"),
                             QStringLiteral("Grüße ☺ 日本")};
    const qint64 integers[] = {0, 1, -16, -17, 255, 256, -1, 2147483647, Q_INT64_C(-9223372036854775807) - 1, Q_INT64_C(9223372036854775807)};
    const double doubles[] = {0.0, -0.0, 0.25, 0.25, 1234567.0, -3.0, 1.0 / 3.0, 45123.541666666664, 45123.541666666664, -2.5e-12,
                              1e300, 1e15, 999999999999999.0, 0.1, 0.1 + 0.2, std::nan(""), INFINITY, -INFINITY, 255.5};
    TTreeFilerNode written;
    TTreeFilerNode added;
    int i = 0;
    // The counter i runs across all four loops, so the texts take S0 to S7 and the first integer
    // is I8.
    for (const QString& t : texts) {
        const QString name = QStringLiteral("S%1").arg(i++);
        written.WriteString(name, t);
        added.AddString(name, t);
    }
    for (qint64 v : integers) {
        const QString name = QStringLiteral("I%1").arg(i++);
        written.WriteInt64(name, v);
        added.AddInteger(name, v);
    }
    for (double v : doubles) {
        const QString name = QStringLiteral("D%1").arg(i++);
        written.WriteDouble(name, v);
        added.AddDouble(name, v);
    }
    for (bool v : {true, false}) {
        const QString name = QStringLiteral("B%1").arg(i++);
        written.WriteBool(name, v);
        added.AddBool(name, v);
    }
    ASSERT_EQ(added.NodeCount(), written.NodeCount());
    for (int k = 0; k < added.NodeCount(); ++k) {
        const TTreeFilerNode* a = added.NodeByIndex(k);
        const TTreeFilerNode* w = written.NodeByIndex(k);
        EXPECT_EQ(a->Name(), w->Name());
        EXPECT_EQ(a->AsStrings(), w->AsStrings()) << w->Name().toStdString();
        EXPECT_EQ(a->AsString(), w->AsString()) << w->Name().toStdString();
    }
    QStringList addedXML, writtenXML;
    ASSERT_TRUE(added.SaveToXML(addedXML));
    ASSERT_TRUE(written.SaveToXML(writtenXML));
    // The saved XML must also match, so nothing differs that AsStrings does not show.
    EXPECT_EQ(addedXML, writtenXML);

    // A name already present is not looked for: a lookup then finds the newer child.
    added.AddInteger(QStringLiteral("I8"), 5);
    EXPECT_EQ(added.ReadInteger(QStringLiteral("I8"), 0), 5);
    // Add still checks the name and throws on a line break.
    EXPECT_THROW(added.AddString(QStringLiteral("bad\nname"), QStringLiteral("v")), ETreeFilerNodeError);
    // Reserving room adds no children.
    added.ReserveNodes(1000);
    EXPECT_EQ(added.NodeCount(), written.NodeCount() + 1);
}

// Appended texts live in their tree's storage: whatever leaves the tree, as a value read or as
// a copy in another tree, stays valid once the tree is gone.
TEST(TreeFilerNode, AddedTextsOutliveTheirTree)
{
    QString read, readWithBreak;
    QStringList values, lines;
    auto other = TTreeFilerNode::Create();
    std::unique_ptr<TTreeFilerNode> taken;
    {
        auto tree = TTreeFilerNode::Create();
        for (int i = 0; i < 5; ++i) {
            TTreeFilerNode* item = tree->AddUnChecked(QStringLiteral("Item"), i);
            item->AddString(QStringLiteral("Text"), QStringLiteral("text %1").arg(i));
            item->AddDouble(QStringLiteral("Price"), 12.75 + i);
            item->AddInteger(QStringLiteral("Count"), 1000 + i);
        }
        const TTreeFilerNode* item0 = tree->FindNode(QStringLiteral("Item[0]"));
        read = item0->ReadString(QStringLiteral("Text"), QString());
        // The value read holds a CR LF break, so the text comes back changed from its stored form
        // and must not depend on the tree's storage.
        readWithBreak = tree->AddString(QStringLiteral("Lines"), QStringLiteral("one\r\ntwo"))->AsString();
        values = item0->FindNode(QStringLiteral("Price"))->AsStrings();
        item0->ReadStrings(QStringLiteral("Count"), lines);
        // A second slot turns the value into a list.
        tree->FindNode(QStringLiteral("Item[1]"))->FindNode(QStringLiteral("Text"))->SetAsStringItem(1, QStringLiteral("second"));
        tree->FindNode(QStringLiteral("Item[1]"))->CopyTo(other->AddUnChecked(QStringLiteral("Copied")));
        tree->FindNode(QStringLiteral("Item[2]"))->AssignTo(other->AddUnChecked(QStringLiteral("Assigned")));
        TTreeFilerNode* source = tree->FindNode(QStringLiteral("Item[3]"));
        other->AddUnChecked(QStringLiteral("Replaced"))->Replace(source);
        taken = tree->FindNode(QStringLiteral("Item[4]"))->Extract();
        // Within the tree, too.
        tree->FindNode(QStringLiteral("Item[0]"))->CopyTo(tree->AddUnChecked(QStringLiteral("Inside")));
        // Inside got only Item[0]'s children and has no value of its own, so the empty default is
        // returned.
        EXPECT_EQ(tree->ReadString(QStringLiteral("Inside"), QString()), QString());
        EXPECT_EQ(tree->FindNode(QStringLiteral("Inside"))->ReadDouble(QStringLiteral("Price"), 0), 12.75);
    }
    // The node taken out keeps the tree's storage alive until it goes too.
    EXPECT_EQ(taken->ReadString(QStringLiteral("Price"), QString()), QStringLiteral("16.75"));
    taken.reset();
    EXPECT_EQ(read, QStringLiteral("text 0"));
    EXPECT_EQ(readWithBreak, QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(values, QStringList{QStringLiteral("12.75")});
    EXPECT_EQ(lines, QStringList{QStringLiteral("1000")});
    const TTreeFilerNode* copied = other->FindNode(QStringLiteral("Copied"));
    EXPECT_EQ(copied->FindNode(QStringLiteral("Text"))->AsStrings(), (QStringList{QStringLiteral("text 1"), QStringLiteral("second")}));
    // Item[1] had price 12.75 + 1 = 13.75.
    EXPECT_EQ(copied->ReadDouble(QStringLiteral("Price"), 0), 13.75);
    const TTreeFilerNode* assigned = other->NodeByIndex(1);
    EXPECT_EQ(assigned->Name(), QStringLiteral("Item[2]"));
    EXPECT_EQ(assigned->ReadString(QStringLiteral("Text"), QString()), QStringLiteral("text 2"));
    const TTreeFilerNode* replaced = other->FindNode(QStringLiteral("Item[3]"));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->ReadString(QStringLiteral("Text"), QString()), QStringLiteral("text 3"));
    EXPECT_EQ(replaced->ReadInteger(QStringLiteral("Count"), 0), 1003);
    QStringList xml;
    ASSERT_TRUE(other->SaveToXML(xml));
    EXPECT_TRUE(xml.join(QString()).contains(QStringLiteral("text 3")));
}

// The trees of the saves take the memory the tree before them left, whichever thread freed it;
// what is kept stays within its limit, and the trees read as built.
TEST(TreeFilerMemory, ATreeBuiltAgainTakesTheMemoryTheLastOneLeft)
{
    auto build = [](const std::shared_ptr<TTreeFilerMemory>& Memory) {
        auto tree = TTreeFilerNode::Create(Memory);
        TTreeFilerNode* list = tree->Node(QStringLiteral("Activities"));
        for (int i = 0; i < 20000; ++i) {
            TTreeFilerNode* a = list->AddUnChecked(QStringLiteral("Activity"), i);
            a->AddString(QStringLiteral("Description"), QStringLiteral("Entry %1").arg(i));
            a->AddDouble(QStringLiteral("Price"), 12.5 + i);
        }
        return tree;
    };
    auto memory = std::make_shared<TTreeFilerMemory>();
    EXPECT_EQ(memory->KeptBytes(), 0u);
    auto tree = build(memory);
    // The tree is freed on another thread, and its blocks must still go to the shared memory.
    std::thread([&tree] { tree.reset(); }).join();
    const size_t kept = memory->KeptBytes();
    // One tree of 20000 activities leaves more than 1 MiB kept.
    EXPECT_GT(kept, size_t(1) << 20);
    tree = build(memory);
    // The second build must reuse most of the kept blocks, leaving less than a quarter of them
    // unused.
    EXPECT_LT(memory->KeptBytes(), kept / 4) << "the second tree took the kept blocks";
    const TTreeFilerNode* last = tree->FindNode(QStringLiteral("Activities"))->FindNode(QStringLiteral("Activity[19999]"));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->ReadString(QStringLiteral("Description"), QString()), QStringLiteral("Entry 19999"));
    // 12.5 + 19999 = 20011.5.
    EXPECT_EQ(last->ReadDouble(QStringLiteral("Price"), 0), 20011.5);
    tree.reset();
    // Freeing the second tree brings the kept amount back to exactly what the first left, not
    // twice that.
    EXPECT_EQ(memory->KeptBytes(), kept) << "no more than one tree's worth";

    // A tree may outlive the memory's owner; a small limit keeps little.
    auto small = std::make_shared<TTreeFilerMemory>(64 * 1024);
    tree = build(small);
    std::weak_ptr<TTreeFilerMemory> watched = small;
    // The tree holds a shared owner of its memory, so dropping the last outside owner does not
    // free it.
    small.reset();
    EXPECT_FALSE(watched.expired()) << "the tree holds its memory";
    tree.reset();
    EXPECT_TRUE(watched.expired());
    auto limited = std::make_shared<TTreeFilerMemory>(64 * 1024);
    build(limited).reset();
    // With a 64 KiB limit, a tree far larger than that still leaves at most 64 KiB kept.
    EXPECT_LE(limited->KeptBytes(), 64u * 1024);
}

// A line break of any form written into a value comes back a line break from both file forms,
// and what is read back is written and read again the same.
TEST(TreeFilerNode, LineBreaksOfEveryFormSurviveBothFileForms)
{
    const struct
    {
        QString Written, Read;
    } cases[] = {
        {QStringLiteral("a\nb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\rb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("\na\n\nb\r"), QStringLiteral("\r\na\r\n\r\nb\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Written.toStdString());
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(binary ? "binary" : "XML");
            QString text = c.Written;
            // The second round saves and loads what the first round read, so a CR LF that is read
            // back must also survive a second trip through the same form.
            for (int round = 0; round < 2; ++round) {
                TTreeFilerNode tree;
                tree.WriteString(QStringLiteral("Description"), text);
                QBuffer buffer;
                buffer.open(QIODevice::ReadWrite);
                ASSERT_TRUE(binary ? tree.SaveToBinary(buffer) : tree.SaveToXML(buffer));
                buffer.seek(0);
                TTreeFilerNode back;
                ASSERT_TRUE(binary ? back.LoadFromBinary(buffer) : back.LoadFromXML(buffer));
                text = back.ReadString(QStringLiteral("Description"), QString());
                EXPECT_EQ(text, c.Read);
            }
        }
    }
}

// A tree read from a file keeps its texts in its own storage and is freed without a look at its
// nodes; whatever a change then gives a node outside that storage must still be freed (the leak
// checker of the test build tells).
TEST(TreeFilerNode, ChangesToAReadTreeAreFreedWithIt)
{
    QStringList lines;
    {
        auto source = TTreeFilerNode::Create();
        for (int i = 0; i < 3; ++i) {
            TTreeFilerNode* n = source->AddUnChecked(QStringLiteral("Item"), i);
            n->AddString(QStringLiteral("Text"), QStringLiteral("value %1").arg(i));
            n->AddInteger(QStringLiteral("Number"), i);
        }
        // The source tree is freed before any load, so the loaded trees share nothing with it.
        ASSERT_TRUE(source->SaveToXML(lines));
    }
    // 18 characters repeated 20 times gives 360 characters.
    const QString longText = QStringLiteral("a text of its own ").repeated(20);
    // Each change gives a node something new after loading: its own value or comment text, read
    // attributes, a value list, children copied from another tree, or enough children to need a
    // lookup index.
    const std::vector<std::pair<const char*, std::function<void(TTreeFilerNode&)>>> changes = {
        {"value", [&](TTreeFilerNode& n) { n.WriteString(QStringLiteral("Text"), longText); }},
        {"comment", [&](TTreeFilerNode& n) { n.FindNode(QStringLiteral("Text"))->SetComment(longText); }},
        {"attributes read", [](TTreeFilerNode& n) { EXPECT_FALSE(n.Attributes().isEmpty()); }},
        {"value list", [](TTreeFilerNode& n) { n.WriteStrings(QStringLiteral("Lines"), {QStringLiteral("x"), QStringLiteral("y")}); }},
        {"copied in", [](TTreeFilerNode& n) {
             auto other = TTreeFilerNode::Create();
             other->AddUnChecked(QStringLiteral("Other"))->SetAsString(QStringLiteral("from elsewhere"));
             other->CopyTo(&n);
         }},
        {"large list", [](TTreeFilerNode& n) {
             for (int i = 0; i < 5000; ++i)
                 n.AddUnChecked(QStringLiteral("Many"));
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        auto tree = TTreeFilerNode::Create();
        ASSERT_TRUE(tree->LoadFromXML(lines));
        TTreeFilerNode* item = tree->FindNode(QStringLiteral("Item[1]"));
        ASSERT_NE(item, nullptr);
        change(*item);
        // Item[2] was not changed and must still read as loaded after its sibling was.
        EXPECT_EQ(tree->FindNode(QStringLiteral("Item[2]"))->ReadString(QStringLiteral("Text"), QString()), QStringLiteral("value 2"));
        tree.reset();
    }
}

// The fields of records found in one walk are the children a search by name finds.
TEST(TreeFilerNode, FieldsFoundInOneWalkAreTheChildrenFoundByName)
{
    TreeFilerUTF8Mode = true;
    const QStringList names{"A", "B", "C", "Never"};
    auto tree = TTreeFilerNode::Create();
    struct Case {
        QStringList children;  // the record's children in order, each given its position as value
        bool found;
    };
    const Case cases[] = {
        {{"A", "B", "C"}, true},
        {{"C", "A", "B"}, true},          // another order than the record before
        {{"A", "B", "A", "C", "B"}, true},  // the last of each name counts
        {{}, true},
        {{"B"}, true},
        {{"A", "b", "C"}, false},  // differs in case only: left to the search by name
        {{"A", "Other"}, false},
        {{"A", "B", "C"}, true},
    };
    // A TTreeFilerFields is built once from the names and used with each record; Count matches the
    // four names.
    TTreeFilerFields fields(names);
    ASSERT_EQ(fields.Count(), 4);
    for (const Case& c : cases) {
        TTreeFilerNode* record = tree->AddUnChecked("Record");
        for (int i = 0; i < c.children.size(); ++i)
            record->AddUnChecked(c.children.at(i))->SetAsInteger(i);
        const TTreeFilerNode* found[4];
        // Find fills found[k] with the child that a search by name for names[k] would return, or
        // null when none matches. It returns false when a child's name is not exactly one of the
        // names.
        EXPECT_EQ(fields.Find(record, found), c.found) << c.children.join(',').toStdString();
        if (!c.found)
            continue;
        // Only checked when Find succeeds; "Never" is in no record, so found[3] must equal
        // FindNode's null.
        for (int k = 0; k < names.size(); ++k)
            EXPECT_EQ(found[k], record->FindNode(names.at(k))) << c.children.join(',').toStdString() << " " << k;
    }

    // A record of a tree read from a file, then one of another tree: each tree's names count.
    auto other = TTreeFilerNode::Create();
    QBuffer b;
    b.setData("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NODE><R><B>1</B><A>2</A></R></NODE>");
    b.open(QIODevice::ReadOnly);
    ASSERT_TRUE(other->LoadFromXML(b));
    const TTreeFilerNode* found[4];
    ASSERT_TRUE(fields.Find(other->FindNode("R"), found));
    // R holds B with 1 before A with 2, so found[0] for "A" reads 2 and found[1] for "B" reads 1.
    EXPECT_EQ(found[0]->AsInteger(), 2);
    EXPECT_EQ(found[1]->AsInteger(), 1);
    // R has no "C", so its slot is null.
    EXPECT_EQ(found[2], nullptr);
    ASSERT_TRUE(fields.Find(tree->NodeByIndex(0), found));
    // The first record of the first tree is A, B, C with the positions as values, so its "C" holds
    // 2.
    EXPECT_EQ(found[2]->AsInteger(), 2);
}
