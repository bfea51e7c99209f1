// The print preview's rules without widgets: Fields text, keys, field specs, scales, PDF names
// and rectangles.

#include "reports/printing/PrintPreviewLogic.h"
#include "storage/TreeFiler.h"

#include <gtest/gtest.h>

using namespace PrintPreview;

// Runs the print preview helpers on plain values and checks the results. The Fields list is
// encoded as quoted text and read back, looked up and edited by key, and turned into field specs
// using a kind list and stored values. Field values are also written into a tree node. Scale
// entries, offered PDF names, PDF extensions and page rectangles are checked against fixed
// numbers. Each test builds its own data, and one of them builds its own TTreeFilerNode, so the
// tests do not depend on their order.
TEST(PrintPreviewFields, DelimitedTextRoundTrips)
{
    // The encoding must tell these cases apart, since each must come back unchanged: an empty list
    // versus a list holding one null string, empty entries at either end, spaces at the edges, a
    // lone quote, semicolons inside an entry, and non-Latin characters.
    const std::vector<QStringList> cases = {
        {},
        {QString()},
        {QStringLiteral("TemplateDLL=Lindra"), QStringLiteral("InvoiceLayout=2")},
        {QStringLiteral("Memo=a;b;c"), QStringLiteral("Quote=say \"hi\""), QStringLiteral("X=")},
        {QStringLiteral(" lead=space"), QStringLiteral("trail=space "), QStringLiteral("\"")},
        {QString(), QString(), QStringLiteral("a")},
        {QStringLiteral("a"), QString()},
        {QStringLiteral("Ünïcode=€;\"x\";"), QStringLiteral("Path=/tmp/a b.png")},
    };
    for (const QStringList& c : cases) {
        const QString text = DelimitedText(c);
        // Printing the encoded text with a failure shows which quoting did not survive the round
        // trip.
        EXPECT_EQ(FromDelimitedText(text), c) << text.toStdString();
    }
    // The classic quoting, as stored documents have it.
    EXPECT_EQ(DelimitedText({QStringLiteral("A=1"), QStringLiteral("B=x;y"), QStringLiteral("C=\"q\"")}),
              QStringLiteral("A=1;\"B=x;y\";\"C=\"\"q\"\"\""));
    // Reading accepts a mix of quoted and unquoted entries. The quotes around B=x;y keep its
    // semicolon inside a single entry, so three entries come back, not four.
    EXPECT_EQ(FromDelimitedText(QStringLiteral("A=1;\"B=x;y\";C=2")),
              (QStringList{QStringLiteral("A=1"), QStringLiteral("B=x;y"), QStringLiteral("C=2")}));
}

TEST(PrintPreviewFields, ValuesAndKeys)
{
    QStringList f;
    // SetValue adds a Key=Value entry when the key is new and otherwise replaces the existing
    // entry in place.
    SetValue(f, KeyTemplateDLL, QStringLiteral("Lindra"));
    SetValue(f, KeyInvoiceLayout, QStringLiteral("1"));
    // Keys match without regard to case, so this replaces the TemplateDLL entry. The list stays at
    // two entries and the value becomes Other.
    SetValue(f, QStringLiteral("templatedll"), QStringLiteral("Other"));
    EXPECT_EQ(f.size(), 2);
    EXPECT_EQ(ValueOf(f, KeyTemplateDLL), QStringLiteral("Other"));
    // A key that is not in the list reads as a null string, not as an error.
    EXPECT_EQ(ValueOf(f, QStringLiteral("Missing")), QString());

    // US address: ticked is stored as "False", both ways; empty keeps the box.
    EXPECT_EQ(USAddressSetting(true), QStringLiteral("False"));
    EXPECT_EQ(USAddressSetting(false), QStringLiteral("True"));
    // The stored text wins over the current state of the box, and it is read inverted: "False"
    // gives ticked even when the box is currently unticked.
    EXPECT_TRUE(USAddressTicked(QStringLiteral("False"), false));
    EXPECT_FALSE(USAddressTicked(QStringLiteral("True"), true));
    EXPECT_TRUE(USAddressTicked(QString(), true));
    EXPECT_FALSE(USAddressTicked(QString(), false));

    // Choices outside the list keep the current one.
    struct { const char* Text; int Want; } choices[] = {{"0", 0}, {"2", 2}, {"3", 1}, {"-1", 1}, {"x", 1}, {"", 1}};
    // ChoiceIndex(text, 3, 1) accepts only 0 to 2. "3", "-1", a non-number and an empty text all
    // fall back to the current index, 1.
    for (const auto& c : choices)
        EXPECT_EQ(ChoiceIndex(QString::fromLatin1(c.Text), 3, 1), c.Want) << c.Text;
}

TEST(PrintPreviewFields, FieldSpecs)
{
    const QStringList stored = {QStringLiteral("Title=Stored"), QStringLiteral("Logo=")};
    // Names and default values come from the first string, and kinds come from the second by
    // position. "Bare" has no '=', so its value is empty. The fifth name has no kind and is given
    // "text". The kind prefix "LIST:" is accepted in upper case here and in lower case further
    // down.
    const auto specs = FieldSpecs(QStringLiteral("Title=Invoice;Logo=logo.png;Color=15780518;Bare;Size=A4"),
                                  QStringLiteral("text;FileName;color;LIST:A4|Letter"), stored);
    // There is one spec per name entry, however many kinds are given.
    ASSERT_EQ(specs.size(), 5u);
    EXPECT_EQ(specs[0].Value, QStringLiteral("Stored"));     // stored value wins
    EXPECT_EQ(specs[1].Value, QStringLiteral("logo.png"));   // empty stored value does not
    EXPECT_EQ(KindOf(specs[1].Kind), TFieldKind::FileName);
    EXPECT_EQ(KindOf(specs[2].Kind), TFieldKind::Color);
    EXPECT_EQ(ColorValue(specs[2].Value), 15780518);
    EXPECT_EQ(specs[3].Name, QStringLiteral("Bare"));
    EXPECT_EQ(specs[3].Value, QString());
    EXPECT_EQ(KindOf(specs[3].Kind), TFieldKind::List);
    EXPECT_EQ(specs[4].Kind, QStringLiteral("text"));         // padded
    EXPECT_EQ(KindOf(specs[4].Kind), TFieldKind::Text);
    // An empty names string yields no specs, even though a kind is supplied.
    EXPECT_TRUE(FieldSpecs(QString(), QStringLiteral("color"), stored).empty());

    const QStringList entries = ListEntries(QStringLiteral("list:A4|Letter|Legal"));
    EXPECT_EQ(entries, (QStringList{QStringLiteral("A4"), QStringLiteral("Letter"), QStringLiteral("Legal")}));
    EXPECT_EQ(ListIndex(entries, QStringLiteral("Legal")), 2);
    // A value that is not in the entries selects index 0, not -1.
    EXPECT_EQ(ListIndex(entries, QStringLiteral("B5")), 0);
    EXPECT_EQ(ColorValue(QStringLiteral("red")), 12632256);
}

TEST(PrintPreviewFields, FieldValuesReplaceEarlierOnes)
{
    // The node exists only in memory; nothing is read from or written to a file.
    auto tree = TTreeFilerNode::Create();
    tree->WriteString(QStringLiteral("Number"), QStringLiteral("2026-001"));
    tree->WriteString(QStringLiteral("Field0"), QStringLiteral("old0"));
    tree->WriteString(QStringLiteral("Field1"), QStringLiteral("old1"));
    tree->WriteString(QStringLiteral("Field12"), QStringLiteral("old12"));
    tree->WriteString(QStringLiteral("FieldX"), QStringLiteral("kept"));
    // One value is written as Field0. Every later numbered Field entry is removed, including
    // Field12, which does not follow on from Field1. FieldX is not Field plus a number, so it
    // stays, and so does the unrelated Number key.
    WriteFieldValues(tree.get(), {QStringLiteral("new0")});
    EXPECT_EQ(tree->ReadString(QStringLiteral("Field0"), QString()), QStringLiteral("new0"));
    EXPECT_FALSE(tree->NodeExists(QStringLiteral("Field1")));
    EXPECT_FALSE(tree->NodeExists(QStringLiteral("Field12")));
    EXPECT_EQ(tree->ReadString(QStringLiteral("FieldX"), QString()), QStringLiteral("kept"));
    EXPECT_EQ(tree->ReadString(QStringLiteral("Number"), QString()), QStringLiteral("2026-001"));
}

TEST(PrintPreviewScale, Entries)
{
    // Index and text together give the entry. Modes other than Fixed report 100. A percentage that
    // cannot be read, or that is zero, also falls back to 100 rather than giving 0.
    struct { int Index; const char* Text; TScaleMode Mode; int Percent; } cases[] = {
        {0, "Full Page", TScaleMode::FullPage, 100}, {1, "Page Width", TScaleMode::PageWidth, 100},
        {2, "Use Auto Scale", TScaleMode::Auto, 100}, {3, "25%", TScaleMode::Fixed, 25},
        {7, "150%", TScaleMode::Fixed, 150}, {10, "300%", TScaleMode::Fixed, 300},
        {4, "x%", TScaleMode::Fixed, 100}, {4, "0%", TScaleMode::Fixed, 100},
    };
    for (const auto& c : cases) {
        const TScaleEntry e = ScaleEntry(c.Index, QString::fromLatin1(c.Text));
        EXPECT_EQ(e.Mode, c.Mode) << c.Text;
        EXPECT_EQ(e.Percent, c.Percent) << c.Text;
    }
}

TEST(PrintPreviewPDF, NamesAndRects)
{
    // A blank file name takes the renderer's name. A given name is trimmed and gets ".pdf" added.
    // Each '/' becomes '-', so "../" turns into "..-" and the offered name has no path separator
    // left.
    struct { const char* FileName; const char* Renderer; const char* Want; } names[] = {
        {"", "Invoice 2026-001 (Café Nord).pdf", "Invoice 2026-001 (Café Nord).pdf"},
        {"  My invoice ", "Invoice 1 (x).pdf", "My invoice.pdf"},
        {"", "Invoice 2026/001 (A/B ../etc).pdf", "Invoice 2026-001 (A-B ..-etc).pdf"},
        {"../../evil", "x", "..-..-evil.pdf"},
    };
    for (const auto& n : names)
        EXPECT_EQ(OfferedPDFName(QString::fromUtf8(n.FileName), QString::fromUtf8(n.Renderer)), QString::fromUtf8(n.Want));

    // Any existing suffix is replaced by a lower-case ".pdf", and one is added when there is none.
    // A dot in a directory name does not count, and neither does the leading dot of ".hidden",
    // which is treated as part of the name.
    EXPECT_EQ(WithPDFExtension(QStringLiteral("/tmp/a.txt")), QStringLiteral("/tmp/a.pdf"));
    EXPECT_EQ(WithPDFExtension(QStringLiteral("/tmp/a")), QStringLiteral("/tmp/a.pdf"));
    EXPECT_EQ(WithPDFExtension(QStringLiteral("/tmp/a.PDF")), QStringLiteral("/tmp/a.pdf"));
    EXPECT_EQ(WithPDFExtension(QStringLiteral("/tmp/x.y/.hidden")), QStringLiteral("/tmp/x.y/.hidden.pdf"));

    // The margin is taken from the width alone and used on all four sides. The bottom edge is
    // therefore 842 - 30 = 812, not the 800 that a height-based 5% margin of 42 would give.
    const TPDFRects r = PDFRects(595, 842);
    EXPECT_EQ(r.PageRect, QRect(0, 0, 595, 842));
    // 595 * 0.05 = 29.75 gives 30; the right and bottom edges are 565 and 812.
    EXPECT_EQ(r.PrintRect.left(), 30);
    EXPECT_EQ(r.PrintRect.top(), 30);
    EXPECT_EQ(r.PrintRect.left() + r.PrintRect.width(), 565);
    EXPECT_EQ(r.PrintRect.top() + r.PrintRect.height(), 812);
}
