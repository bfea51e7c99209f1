/*
 * Tests RichTextCodec, which stores rich text as RTF that is deflated with zlib and then written
 * as base64 in CRLF-broken lines. The tests cover the line encoding and a decoder that tolerates
 * noise. They check the size and nesting bounds that make bad input give nothing, plain-text
 * extraction, and reading fixture files under ZENTAVO_TEST_DATA/rtf into a QTextDocument. They
 * also check the writer, and that repeated save cycles are byte-stable. Runs flattens a document
 * into a compact string so whole documents can be compared in one assertion.
 */
#include "controls/paint/RichTextCodec.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTextCursor>
#include <QUrl>
#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <zlib.h>

using namespace RichTextCodec;

namespace {

// A file that fails to open records a non-fatal failure tagged with its name and yields empty
// bytes.
QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(ZENTAVO_TEST_DATA "/rtf/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

struct TRunInfo {
    QString text;
    bool bold = false, italic = false, underline = false, strike = false;
};

// The document's text runs, paragraph marks as "|".
QString Runs(const QTextDocument& doc)
{
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b != doc.begin())
            out += QLatin1Char('|');
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            QString tags;
            // Weights from DemiBold up count as bold; tags are always written in the order b, i,
            // u, s, so a bold italic run prints as "[bi:text]".
            if (f.fontWeight() >= QFont::DemiBold)
                tags += QLatin1Char('b');
            if (f.fontItalic())
                tags += QLatin1Char('i');
            if (f.fontUnderline())
                tags += QLatin1Char('u');
            if (f.fontStrikeOut())
                tags += QLatin1Char('s');
            out += QLatin1Char('[') + tags + QLatin1Char(':') + it.fragment().text() + QLatin1Char(']');
        }
    }
    return out;
}

// Taking a QByteArray lets the tests pass string literals directly.
QString Compress(const QByteArray& rtf) { return CompressRtf(rtf); }

} // namespace

TEST(RichTextCodec, Base64LinesAtLineBoundaries)
{
    // 57 input bytes make exactly one 76-character line
    const struct {
        int bytes;
        int lines;   // CR LF count
        int length;  // characters without line breaks
    } cases[] = {{0, 0, 0}, {57, 1, 76}, {114, 2, 152}, {150, 2, 200}, {1, 0, 4}};
    for (const auto& c : cases) {
        QByteArray in(c.bytes, Qt::Uninitialized);
        for (int i = 0; i < c.bytes; ++i)
            in[i] = char(i * 7 + 3);
        const QByteArray enc = EncodeBase64Lines(in);
        EXPECT_EQ(enc.count("\r\n"), c.lines) << c.bytes;
        QByteArray flat = enc;
        flat.replace("\r\n", "");
        EXPECT_EQ(flat.size(), c.length) << c.bytes;
        EXPECT_EQ(flat, in.toBase64()) << c.bytes;
        if (c.bytes == 150) {
            EXPECT_EQ(enc.indexOf("\r\n"), 76);
            // The second line starts at 78, after the CR LF, so its break is at 78 + 76.
            EXPECT_EQ(enc.indexOf("\r\n", 78), 78 + 76);
            EXPECT_FALSE(enc.endsWith("\r\n"));
        }
        if (c.bytes == 114) {
            EXPECT_TRUE(enc.endsWith("\r\n"));
        }
        EXPECT_EQ(DecodeBase64(enc), in) << c.bytes;
    }
}

TEST(RichTextCodec, DecodeSkipsForeignCharacters)
{
    const QByteArray rtf = Fixture("nested.rtf");
    const QString stored = Compress(rtf);
    QString noisy;
    // After every fourth character, noise is inserted: i = 3, 11, 19… get " \t\n" and i = 7, 15…
    // get "\r\n#". The decoder must skip all of it and still return the original bytes.
    for (int i = 0; i < stored.size(); ++i) {
        noisy += stored[i];
        if (i % 4 == 3)
            noisy += (i % 8 == 3) ? QStringLiteral(" \t\n") : QStringLiteral("\r\n#");
    }
    QByteArray back;
    ASSERT_TRUE(DecompressToRtf(noisy, back));
    EXPECT_EQ(back, rtf);
    EXPECT_EQ(CompressedToPlainText(noisy), CompressedToPlainText(stored));
}

TEST(RichTextCodec, PlainTextJoinsParagraphsWithCrLf)
{
    const struct {
        const char* rtf;
        const char* text;
    } cases[] = {
        {"{\\rtf1\\ansi one\\par two\\par}", "one\r\ntwo"},
        {"{\\rtf1\\ansi one\\par\\par}", "one\r\n"},
        {"{\\rtf1\\ansi one}", "one"},
        {"{\\rtf1\\ansi a\\tab b\\line c\\~d\\{\\}\\\\}", "a\tb\r\nc\u00a0d{}\\"},
        {"{\\rtf1 {\\fonttbl{\\f0 Arial;}}{\\*\\generator x;}\\pard\\f0\\fs20 \\b bold\\b0\\par}", "bold"},
        {"{\\rtf1\n{\\info{\\title T}}\r\n  x  \n}", "  x  "},
        {"not rtf", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtfToPlainText(QByteArray(c.rtf)), QString::fromUtf8(c.text)) << c.rtf;
    EXPECT_EQ(CompressedToPlainText(Compress("{\\rtf1\\ansi one\\par two\\par}")),
              QStringLiteral("one\r\ntwo"));
}

TEST(RichTextCodec, BadInputGivesNothing)
{
    const QString good = Compress(Fixture("colors.rtf"));
    // The padding alone is kMaxInflated + 1024 bytes, so inflating it must exceed the bound.
    QByteArray bomb(kMaxInflated + 1024, ' ');
    bomb.prepend("{\\rtf1 ");
    QByteArray deep("{\\rtf1 ");
    deep += QByteArray(kMaxNesting + 5, '{') + "x" + QByteArray(kMaxNesting + 5, '}') + "}";
    // Each bad string must fail, leave the output empty, and give empty plain text.
    const QString cases[] = {
        good.left(good.size() / 2),                  // cut short
        QString(good).replace(10, 4, QStringLiteral("AAAA")), // corrupt
        QStringLiteral("!!!!"),                      // no base64 at all
        Compress("plain text, not rtf"),            // not RTF
        Compress(bomb),                              // inflates past the bound
    };
    for (const QString& s : cases) {
        QByteArray rtf;
        EXPECT_FALSE(DecompressToRtf(s, rtf));
        EXPECT_TRUE(rtf.isEmpty());
        EXPECT_EQ(CompressedToPlainText(s), QString());
    }
    EXPECT_EQ(RtfToPlainText(deep), QString());
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("old"));
    EXPECT_FALSE(RtfToDocument(deep, &doc));
    // A refused document is still cleared: the earlier "old" text is gone.
    EXPECT_TRUE(doc.isEmpty());
    // within the bound nesting is fine
    QByteArray ok("{\\rtf1 ");
    ok += QByteArray(900, '{') + "x" + QByteArray(900, '}') + "}";
    EXPECT_EQ(RtfToPlainText(ok), QStringLiteral("x"));
}

TEST(RichTextCodec, EmptyAndFormattingOnlyDocumentsAreEmpty)
{
    QTextDocument doc;
    EXPECT_TRUE(DocumentIsEmpty(&doc));
    QTextCursor c(&doc);
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    c.setCharFormat(f);
    QTextBlockFormat bf;
    bf.setAlignment(Qt::AlignHCenter);
    c.setBlockFormat(bf);
    EXPECT_TRUE(DocumentIsEmpty(&doc));
    c.insertText(QStringLiteral("x"));
    EXPECT_FALSE(DocumentIsEmpty(&doc));
    // Empty input gives an empty stored string, and decoding an empty string succeeds and clears
    // the output, which held "x" before.
    EXPECT_EQ(CompressRtf({}), QString());
    QByteArray rtf("x");
    EXPECT_TRUE(DecompressToRtf(QString(), rtf));
    EXPECT_TRUE(rtf.isEmpty());
}

TEST(RichTextCodec, FixturesReadToTheirRuns)
{
    const struct {
        const char* file;
        const char* runs;
    } cases[] = {
        {"codepages.rtf", "[:Café €]|[:Привет]|[:šleť]"},
        {"unicode.rtf", "[:Euro €, 日本 end]|[:\U0001F600 smile]"},
        {"nested.rtf", "[:plain ][b:bold ][bi:bold-italic][b: bold][: ][u:under][s:gone][: plain]"},
        {"bullets.rtf", "[:Items:]|[:first]|[:second]|[:after]"},
        {"colors.rtf", "[:black red blue marked plain]"},
        {"alignment.rtf", "[:left]|[:centre]|[:right]|[:justified]"},
        {"picture.rtf", "[:before ][:\uFFFC][: after]"},
        {"bigpicture.rtf", "[:x y]"},
        {"unknown.rtf", "[:visible text]|[:a\tb\t]"},
    };
    for (const auto& c : cases) {
        QTextDocument doc;
        ASSERT_TRUE(RtfToDocument(Fixture(c.file), &doc)) << c.file;
        QString runs = Runs(doc);
        if (QByteArray(c.file) == "colors.rtf") {
            // colours split the runs; their texts join to the line
            runs.remove(QRegularExpression(QStringLiteral("\\]\\[:")));
        }
        EXPECT_EQ(runs, QString::fromUtf8(c.runs)) << c.file;
        // The plain-text reader leaves out the picture placeholder and ends lines with CRLF, so
        // the document text is mapped the same way before comparing.
        EXPECT_EQ(RtfToPlainText(Fixture(c.file)), doc.toPlainText().replace(QChar(0xFFFC), QString())
                                                      .replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"))
                                                      .replace(QLatin1Char('\n'), QStringLiteral("\r\n")))
            << c.file;
    }
}

TEST(RichTextCodec, FormattingOfFixtures)
{
    QTextDocument doc;
    ASSERT_TRUE(RtfToDocument(Fixture("colors.rtf"), &doc));
    QStringList seen;
    // Each run prints as trimmed text = foreground / background, with a side left blank when that
    // brush is unset; "marked" carries both.
    for (auto it = doc.begin().begin(); !it.atEnd(); ++it) {
        const QTextCharFormat f = it.fragment().charFormat();
        seen << it.fragment().text().trimmed() + QLatin1Char('=')
                + (f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name() : QString())
                + QLatin1Char('/')
                + (f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color().name() : QString());
    }
    EXPECT_EQ(seen.join(QLatin1Char(' ')),
              QStringLiteral("black=/ red=#ff0000/ blue=#0000ff/ marked=#0000ff/#ffff00 plain=/"));

    ASSERT_TRUE(RtfToDocument(Fixture("alignment.rtf"), &doc));
    const Qt::Alignment want[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    int i = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next(), ++i)
        EXPECT_TRUE(b.blockFormat().alignment() & want[i]) << i;

    ASSERT_TRUE(RtfToDocument(Fixture("bullets.rtf"), &doc));
    QTextBlock b = doc.begin();
    EXPECT_EQ(b.textList(), nullptr);
    b = b.next();
    ASSERT_NE(b.textList(), nullptr);
    // The second and third blocks share one list object, and the fourth is outside any list.
    EXPECT_EQ(b.next().textList(), b.textList());
    EXPECT_EQ(b.next().next().textList(), nullptr);

    ASSERT_TRUE(RtfToDocument(Fixture("picture.rtf"), &doc));
    QTextImageFormat img;
    for (auto it = doc.begin().begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat())
            img = it.fragment().charFormat().toImageFormat();
    ASSERT_TRUE(img.isValid());
    // At 1440 twips and 96 pixels per inch, a pixel is 15 twips: 450 / 15 = 30, and 20 px
    // corresponds to 300 twips.
    EXPECT_DOUBLE_EQ(img.width(), 30.0); // 450 twips
    EXPECT_DOUBLE_EQ(img.height(), 20.0);
    // The picture bytes live in the document as an image resource named by the format, and decode
    // to a 3×2 image whose first pixel is red.
    const QImage pic = QImage::fromData(doc.resource(QTextDocument::ImageResource, QUrl(img.name())).toByteArray());
    EXPECT_EQ(pic.size(), QSize(3, 2));
    EXPECT_EQ(pic.pixel(0, 0), qRgb(255, 0, 0));
}

TEST(RichTextCodec, WriteReadKeepsTheDocumentAndSaveCyclesKeepTheBytes)
{
    const char* files[] = {"codepages.rtf", "unicode.rtf", "nested.rtf", "bullets.rtf", "colors.rtf",
                           "alignment.rtf", "picture.rtf", "unknown.rtf"};
    for (const char* file : files) {
        QTextDocument first;
        ASSERT_TRUE(RtfToDocument(Fixture(file), &first));
        const QByteArray written = DocumentToRtf(&first);
        EXPECT_TRUE(written.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
        // The writer ends with a closing \par, yet rereading must not add a block; the five cycles
        // below check that the block count and bytes stay fixed.
        EXPECT_TRUE(written.endsWith("\\par\r\n}\r\n")) << file;
        QTextDocument second;
        ASSERT_TRUE(RtfToDocument(written, &second));
        EXPECT_EQ(Runs(second), Runs(first)) << file;
        EXPECT_EQ(second.blockCount(), first.blockCount()) << file;
        // five save cycles of the stored string give the same bytes, with no paragraph added
        QString stored = CompressRtf(written);
        for (int cycle = 0; cycle < 5; ++cycle) {
            QByteArray rtf;
            ASSERT_TRUE(DecompressToRtf(stored, rtf));
            QTextDocument doc;
            ASSERT_TRUE(RtfToDocument(rtf, &doc));
            EXPECT_EQ(doc.blockCount(), first.blockCount()) << file << cycle;
            const QString again = CompressRtf(DocumentToRtf(&doc));
            EXPECT_EQ(again, stored) << file << cycle;
            stored = again;
        }
    }
}

TEST(RichTextCodec, WriterEscapesAndKeepsCharactersBeyondTheCodePage)
{
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("a{b}\\c é € Ж 日\tx"));
    const QByteArray rtf = DocumentToRtf(&doc);
    EXPECT_TRUE(rtf.contains("a\\{b\\}\\\\c \\'e9 \\'80 \\u1046?"));
    EXPECT_TRUE(rtf.contains("\\u26085?"));
    EXPECT_TRUE(rtf.contains("\\tab x"));
    EXPECT_TRUE(rtf.contains("\\uc1"));
    EXPECT_EQ(RtfToPlainText(rtf), doc.toPlainText());
    // empty paragraphs in the middle and at the end survive
    doc.setPlainText(QStringLiteral("one\n\ntwo\n"));
    QTextDocument back;
    ASSERT_TRUE(RtfToDocument(DocumentToRtf(&doc), &back));
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());
    EXPECT_EQ(RtfToPlainText(DocumentToRtf(&doc)), QStringLiteral("one\r\n\r\ntwo\r\n"));
}

TEST(RichTextCodec, InflateStopsAtTheBound)
{
    const QByteArray big(1 << 20, 'a');
    QByteArray out;
    // One mebibyte of 'a' with a limit one byte short fails and leaves out empty; the exact size
    // succeeds.
    EXPECT_FALSE(Inflate(Deflate(big), out, (1 << 20) - 1));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(Inflate(Deflate(big), out, 1 << 20));
    EXPECT_EQ(out, big);
    // the zlib stream header of the default level
    EXPECT_EQ(Deflate("x").left(2), QByteArray("\x78\x9c"));
}
