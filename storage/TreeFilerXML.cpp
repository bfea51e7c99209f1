/*
 * Reads and writes the XML form of two trees: the plain TXMLNode tree and the TTreeFilerNode tree.
 * TXMLTokenizer cuts the input into tokens, either through a window that it refills from a stream
 * or over bytes it already holds, and it counts lines for its error messages. ParseDocument takes
 * tokens in order and hands each complete element to a builder through Start and End, plus Leaf
 * when the builder has one. TXMLNodeBuilder builds a TXMLNode tree, and TTreeFilerXMLReader builds
 * a TTreeFilerNode tree, sharing names through the tree's arena as it goes. For output, TOut
 * collects escaped bytes for TXMLNode::WriteElement and TTreeFilerXMLWriter, passing them on in
 * pieces when it has a sink. Parse errors are thrown as EParserError, and the public Load and Save
 * calls that go through Guarded turn them into False and the last error.
 */
#include "storage/TreeFilerXML.h"

#include "storage/TreeFiler.h"
#include "storage/TreeFilerInternal.h"

#include "platform/core/AnsiCodePage.h"
#include "platform/core/Format.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include <emmintrin.h>

using namespace TreeFilerInternal;

namespace {

// The offset of the first Stop byte in p[0..n), -1 when there is none; Break is set when a CR or
// LF (or the byte Also) comes before it. Sixteen bytes at a time: most tags and values are found
// in one step.
qsizetype FindStop(const char* p, qsizetype n, char Stop, bool& Break, char Also = '\n')
{
    // Each byte to look for is copied into all sixteen lanes, so that one compare tests a whole
    // block of input against it.
    const __m128i stop = _mm_set1_epi8(Stop);
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i also = _mm_set1_epi8(Also);
    qsizetype i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Bit k of the mask is set when byte k of the block equals Stop.
        const unsigned stops = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, stop)));
        const unsigned breaks = unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, also))));
        if (stops) {
            const int first = std::countr_zero(stops);
            // Only line breaks before the first stop count. For example, with stops 0b1000 the
            // first stop is at 3, and the mask 0b111 keeps only breaks at bytes 0 to 2.
            if (breaks & ((1u << first) - 1))
                Break = true;
            return i + first;
        }
        // No stop lies in this block, so every break in it comes before any stop found later.
        if (breaks)
            Break = true;
    }
    // Fewer than sixteen bytes remain. They are tested one at a time, so the wide loads never read
    // past p + n.
    for (; i < n; ++i) {
        if (p[i] == Stop)
            return i;
        if (p[i] == '\r' || p[i] == '\n' || p[i] == Also)
            Break = true;
    }
    // Break is only ever set, never cleared, so the caller must start it at false. On -1 it may
    // still report breaks in the bytes that were searched.
    return -1;
}

// The offset of the ">" that ends a start tag's name in p[0..n) (p just after the "<"); -1 when
// there is none, or when a blank, a control character or a "/" comes first: a tag with
// attributes, an end tag or an empty-element tag.
qsizetype FindPlainTagEnd(const char* p, qsizetype n)
{
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i slash = _mm_set1_epi8('/');
    qsizetype i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned stops = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, gt)));
        // min(v, space) equals v exactly when v is at or below a space as an unsigned byte, that
        // is a blank or control byte. Bytes of 0x80 and up pass as name bytes.
        const unsigned other =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v), _mm_cmpeq_epi8(v, slash))));
        if (stops) {
            const int first = std::countr_zero(stops);
            // For "ab>" the result is 2. For "a b>" it is -1, because the blank comes before the
            // '>'.
            return other & ((1u << first) - 1) ? -1 : i + first;
        }
        // A blank or "/" with no '>' yet in this block ends the name before any later '>', so the
        // search gives up here.
        if (other)
            return -1;
    }
    for (; i < n; ++i) {
        if (p[i] == '>')
            return i;
        if (static_cast<unsigned char>(p[i]) <= ' ' || p[i] == '/')
            return -1;
    }
    return -1;
}

// The set bits of a mask that holds few (no processor instruction is assumed for it).
inline int BitsSet(unsigned Mask)
{
    int n = 0;
    // Each round clears the lowest set bit, so the number of rounds is the number of set bits. For
    // 0b1010 that is two rounds.
    for (; Mask; Mask &= Mask - 1)
        ++n;
    return n;
}

// The first byte from i on that is no blank (any byte up to " "), or End; Lines counts the line
// feeds passed. Sixteen bytes at a time: indentation comes in runs.
qsizetype SkipBlanks(const char* p, qsizetype i, qsizetype End, int& Lines)
{
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= End; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // A bit is set for each byte at or below a space, which is the same test as IsBlank.
        const unsigned blanks = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v)));
        const unsigned breaks = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        // Not all sixteen bytes are blank. The count of leading ones is the offset of the first
        // non-blank. With blanks 0b0111, k is 3.
        if (blanks != 0xFFFF) {
            const int k = std::countr_one(blanks);
            // Only line feeds among the k skipped bytes count. Feeds after the first non-blank
            // belong to later tokens.
            Lines += BitsSet(breaks & ((1u << k) - 1));
            return i + k;
        }
        // The whole block is blank, so every line feed in it is passed.
        Lines += BitsSet(breaks);
    }
    // The tail is done byte by byte and counts LF only. A lone CR adds no line.
    for (; i < End && static_cast<unsigned char>(p[i]) <= ' '; ++i)
        Lines += p[i] == '\n';
    return i;
}

// The tokenizer's window starts at this size in bytes. Fill doubles it when a single token fills
// it, up to MaxInputSize.
constexpr qsizetype kWindowSize = 409600;

// ParseDocument uppercases the declaration and looks for ENCODING="UTF-8". This declaration
// matches, so a file written with it is read back as UTF-8.
const QByteArray kDeclarationUTF8("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
// This declaration does not match that test, so a file written with it is read back through the
// ANSI code page.
const QByteArray kDeclarationAnsi("<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>");

inline bool IsBlank(char c)
{
    // Every byte up to and including the space counts, control bytes among them. The unsigned cast
    // keeps bytes of 0x80 and up out.
    return static_cast<unsigned char>(c) <= ' ';
}

inline bool IsTagSpace(char c)
{
    // Only the four XML white-space bytes count here. Other control bytes inside a tag are not
    // separators.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// ---- output ------------------------------------------------------------------------------------

// A growing byte buffer that hands out raw room to write into. With a sink it passes its
// content on in pieces instead of growing without end.
class TOut
{
public:
    // With no sink the buffer grows to hold the whole output, for Take. With a sink, output goes
    // out in pieces of about kPiece bytes.
    explicit TOut(QIODevice* Sink = nullptr) : fSink(Sink) {}

    // Returns room for at least n bytes at the end of the content. The caller writes there and
    // then calls Done or moves fLen on. The pointer is invalid after the next Room, because resize
    // or Flush may move or empty the buffer.
    char* Room(qsizetype n)
    {
        // Flushes only when something is already pending and this request would pass kPiece. A
        // single request larger than kPiece still fits, because the buffer then grows.
        if (fSink && fLen > 0 && fLen + n > kPiece)
            Flush();
        // Grows to at least twice its size plus 4096, so a long run of small appends costs few
        // reallocations.
        if (fLen + n > fBuf.size())
            fBuf.resize(std::max<qsizetype>(fLen + n, fBuf.size() * 2 + 4096));
        return fBuf.data() + fLen;
    }
    // End must lie inside the room that the last Room call handed out.
    void Done(char* end) { fLen = end - fBuf.data(); }
    void Append(const char* s, qsizetype n)
    {
        if (n <= 0)
            return;
        std::memcpy(Room(n), s, size_t(n));
        fLen += n;
    }
    void Append(QByteArrayView v) { Append(v.data(), v.size()); }
    void Append(char c) { *Room(1) = c; ++fLen; }
    void Indent(int level)
    {
        char* p = Room(level * 2);
        std::memset(p, ' ', size_t(level) * 2);
        fLen += level * 2;
    }
    // Cuts the buffer down to its content and moves it out to the caller.
    QByteArray Take()
    {
        fBuf.resize(fLen);
        return std::move(fBuf);
    }
    // Requires a sink. The bytes go out and the buffer keeps its size for reuse.
    void Flush()
    {
        WriteToStream(*fSink, QByteArrayView(fBuf.constData(), fLen));
        fLen = 0;
    }

private:
    static constexpr qsizetype kPiece = 1 << 20;
    QIODevice* fSink;
    QByteArray fBuf;
    qsizetype fLen = 0;
};

// Writes an escaped byte; returns the new end.
inline char* PutEscaped(char* p, char c)
{
    // The caller must have room for six bytes, the length of "&quot;", the longest escape.
    switch (c) {
    case '&':
        std::memcpy(p, "&amp;", 5);
        return p + 5;
    case '<':
        std::memcpy(p, "&lt;", 4);
        return p + 4;
    case '>':
        std::memcpy(p, "&gt;", 4);
        return p + 4;
    case '"':
        std::memcpy(p, "&quot;", 6);
        return p + 6;
    default:
        *p = c;
        return p + 1;
    }
}

void AppendEscapedBytes(TOut& out, QByteArrayView text)
{
    const char* s = text.data();
    const qsizetype n = text.size();
    // Six bytes per input byte is the worst case, when every byte is a '"'. A CR LF pair takes
    // five bytes for two.
    char* p = out.Room(n * 6);
    for (qsizetype i = 0; i < n; ++i) {
        // Only the CR LF pair becomes <br/>. A lone CR or LF passes through unchanged, and the
        // reader drops it as a blank.
        if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') {
            std::memcpy(p, "<br/>", 5);
            p += 5;
            ++i;
        } else {
            p = PutEscaped(p, s[i]);
        }
    }
    out.Done(p);
}

// UTF-8 of Text, escaped, CR LF as <br/>.
void AppendEscapedText(TOut& out, QStringView text)
{
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    // Six bytes per UTF-16 unit covers every case. An escape takes at most six, a BMP character
    // three, and a surrogate pair four bytes for two units.
    char* p = out.Room(n * 6);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        // ASCII is escaped, and a CR LF pair becomes <br/>, exactly as in AppendEscapedBytes.
        if (c < 0x80) {
            if (c == '\r' && i + 1 < n && s[i + 1] == '\n') {
                std::memcpy(p, "<br/>", 5);
                p += 5;
                ++i;
            } else {
                p = PutEscaped(p, char(c));
            }
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is
            // written as four bytes.
            const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            *p++ = char(0xF0 | (u >> 18));
            *p++ = char(0x80 | ((u >> 12) & 0x3F));
            *p++ = char(0x80 | ((u >> 6) & 0x3F));
            *p++ = char(0x80 | (u & 0x3F));
            ++i;
        } else {
            // A surrogate without its partner becomes U+FFFD, so the output stays UTF-8 that
            // Utf8SequenceAt accepts.
            const char16_t v = (c >= 0xD800 && c < 0xE000) ? char16_t(0xFFFD) : c;
            *p++ = char(0xE0 | (v >> 12));
            *p++ = char(0x80 | ((v >> 6) & 0x3F));
            *p++ = char(0x80 | (v & 0x3F));
        }
    }
    out.Done(p);
}

// Writes ` name="value"`. The value must already be escaped, and the name is written as it stands.
void AppendAttribute(TOut& out, QByteArrayView name, QByteArrayView escapedValue)
{
    out.Append(' ');
    out.Append(name);
    out.Append("=\"", 2);
    out.Append(escapedValue);
    out.Append('"');
}

// ---- input -------------------------------------------------------------------------------------

QByteArray DecodeEntities(QByteArrayView text)
{
    // Most texts hold no entity, and for those only a copy is made.
    if (!text.contains('&'))
        return text.toByteArray();
    QByteArray s = text.toByteArray();
    // "&amp;" is replaced last, so that "&amp;lt;" becomes "&lt;" and not "<".
    s.replace("&lt;", "<");
    s.replace("&gt;", ">");
    s.replace("&quot;", "\"");
    s.replace("&amp;", "&");
    return s;
}

// Both views point into the tag's bytes or into ParseTag's storage. They are valid only until the
// next ParseTag or the next move of the tokenizer.
struct TAttribute
{
    QByteArrayView Name;
    QByteArrayView Value;  // quotes removed, entities decoded
};

// The element name and attributes of a start or empty-element tag. The views point into Tag
// or into Storage.
void ParseTag(QByteArrayView tag, QByteArrayView& name, std::vector<TAttribute>& attrs, std::vector<QByteArray>& storage)
{
    // attrs and storage are reused from tag to tag, so any views from the previous tag become
    // invalid here.
    attrs.clear();
    storage.clear();
    // end indexes the '>'. For an empty-element tag it moves back onto the "/", so the attributes
    // stop before "/>".
    qsizetype end = tag.size() - 1;  // the closing ">"
    if (end > 1 && tag.at(end - 1) == '/')
        --end;
    // This scan finds where the element name ends: at the first tag space, or at a "/" met before
    // any space.
    qsizetype space = -1;
    qsizetype slash = -1;  // the first "/" before any space
    for (qsizetype i = 1; i < end; ++i) {
        const char c = tag.at(i);
        if (IsTagSpace(c)) {
            space = i;
            break;
        }
        if (c == '/' && slash < 0)
            slash = i;
    }
    // There are no attributes, so the name runs to the first "/" or to the '>'.
    if (space < 0) {
        // For "<a/>", end is 2, the loop sees only 'a', and slash becomes 2, so the name is "a".
        // For "<a>", end is the last byte and the name runs up to it.
        if (slash < 0 && end < tag.size() - 1)
            slash = end;  // the "/" of "/>"
        name = tag.sliced(1, (slash > 0 ? slash : tag.size() - 1) - 1);
        return;
    }
    // The name ends at the first blank after "<".
    name = tag.sliced(1, space - 1);
    // The usual form: one attribute, name="value", with nothing in the value to undo.
    {
        const char* p = tag.data();
        qsizetype eq = space + 1;
        // This scan finds the end of the first attribute's name, at '=', a quote or a blank.
        while (eq < end && p[eq] != '=' && p[eq] != '"' && !IsTagSpace(p[eq]))
            ++eq;
        // The fast path needs a non-empty name followed by '="' and a '"' just before the tag's
        // end.
        if (eq > space + 1 && eq + 2 < end && p[eq] == '=' && p[eq + 1] == '"' && p[end - 1] == '"') {
            qsizetype k = eq + 2;
            // The value may hold no quote, '&' or blank, so it must reach exactly the closing
            // quote. For `<a Name="x1">`, eq is 7, k stops at 11, which equals end - 1, and the
            // value is "x1".
            while (k < end - 1 && p[k] != '"' && p[k] != '&' && !IsTagSpace(p[k]))
                ++k;
            if (k == end - 1) {
                attrs.push_back(TAttribute{tag.sliced(space + 1, eq - space - 1), tag.sliced(eq + 2, end - eq - 3)});
                return;
            }
        }
    }
    // Bytes that had to be changed are kept in storage, and the attribute views then point at
    // them.
    auto keep = [&](QByteArray bytes) {
        storage.push_back(std::move(bytes));
        return QByteArrayView(storage.back());
    };
    // Entries are separated by spaces outside double quotes; the quotes themselves go.
    auto add = [&](qsizetype from, qsizetype to, int quotes) {
        // Skips the empty entry that two blanks in a row leave.
        if (from >= to)
            return;
        QByteArrayView entry = tag.sliced(from, to - from);
        const qsizetype eq = entry.indexOf('=');
        // A value whose opening quote is the entry's last byte was never closed: malformed.
        if (eq >= 0 && eq + 2 == entry.size() && entry.back() == '"')
            return;
        // An entry is used in place when it has no quotes, or exactly two that enclose its whole
        // value with none inside.
        const bool simple = quotes == 0 || (quotes == 2 && eq >= 0 && eq + 2 < entry.size() && entry.at(eq + 1) == '"' && entry.back() == '"'
                                            && entry.sliced(eq + 2, entry.size() - eq - 3).indexOf('"') < 0);
        // Otherwise every quote is dropped from a copy. For example, `a=x"y"z` becomes `a=xyz`.
        if (!simple) {
            QByteArray joined = entry.toByteArray();
            joined.replace("\"", "");
            entry = keep(std::move(joined));
        }
        TAttribute a;
        const qsizetype at = entry.indexOf('=');
        if (at < 0) {
            a.Name = entry;
        } else {
            a.Name = entry.first(at);
            a.Value = entry.sliced(at + 1);
            // Strips the enclosing quotes of a simple entry. Other entries lost their quotes in
            // the copy above.
            if (simple && quotes == 2)
                a.Value = a.Value.sliced(1, a.Value.size() - 2);
            // Decodes entities only when the value holds an '&'. The decoded bytes go to storage.
            if (a.Value.contains('&'))
                a.Value = keep(DecodeEntities(a.Value));
        }
        attrs.push_back(a);
    };
    // Views into Storage stay valid when the vector grows: the bytes do not move.
    bool quoted = false;
    int quotes = 0;
    qsizetype from = space + 1;
    // A blank inside quotes does not end the entry. quotes counts the quotes of the current entry
    // only.
    for (qsizetype i = space + 1; i < end; ++i) {
        const char c = tag.at(i);
        if (c == '"') {
            quoted = !quoted;
            ++quotes;
        } else if (!quoted && IsTagSpace(c)) {
            add(from, i, quotes);
            from = i + 1;
            quotes = 0;
        }
    }
    // The last entry runs to end, which is the '>' or the "/" of "/>".
    add(from, end, quotes);
}

// ASCII letters ignoring case, as attribute names are looked up.
bool SameIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    // Only ASCII letters are folded. Bytes of 0x80 and up must match exactly.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a.data()[i];
        char y = b.data()[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = char(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

const TAttribute* FindAttribute(const std::vector<TAttribute>& attrs, QByteArrayView name)
{
    // With duplicate attributes the first match wins. Null when no attribute has the name.
    for (const TAttribute& a : attrs)
        if (SameIgnoringCase(a.Name, name))
            return &a;
    return nullptr;
}

// ---- the well-formedness check of outside input ---------------------------------------------------

// Length of the UTF-8 sequence at s[i] (shortest form, no surrogates, at most U+10FFFF); 0 when
// the bytes there are not UTF-8.
qsizetype Utf8SequenceAt(QByteArrayView s, qsizetype i)
{
    // The caller must ensure that i lies inside s.
    const auto b = [&](qsizetype k) { return static_cast<unsigned char>(s.at(k)); };
    const unsigned char c = b(i);
    if (c < 0x80)
        return 1;
    qsizetype n;
    char32_t u;
    // C0 and C1 are rejected as lead bytes, because they can only start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        u = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        u = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        u = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the token is not UTF-8.
    if (i + n > s.size())
        return 0;
    for (qsizetype k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        u = (u << 6) | (b(i + k) & 0x3F);
    }
    // Overlong three- and four-byte forms and surrogates are refused. E0 80 80 gives 0, which is
    // below 0x800, and ED A0 80 gives U+D800.
    if ((n == 3 && u < 0x800) || (n == 4 && (u < 0x10000 || u > 0x10FFFF)) || (u >= 0xD800 && u < 0xE000))
        return 0;
    return n;
}

inline bool IsNameStart(char c)
{
    // Only an ASCII subset of XML names is accepted, so a name with non-ASCII letters fails
    // CheckTag.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

inline bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Bytes of a token: UTF-8, and "&" only as one of the four entities the reader decodes.
// (Control characters stay allowed: the writer passes them through from the values it holds.)
void CheckBytes(const TXMLTokenizer& tok, QByteArrayView s, bool entities)
{
    // Entities are checked only where entities is true. Comments pass false, so an '&' in them is
    // allowed.
    for (qsizetype i = 0; i < s.size();) {
        const char c = s.at(i);
        if (c == '&' && entities) {
            const QByteArrayView rest = s.sliced(i);
            if (!rest.startsWith("&lt;") && !rest.startsWith("&gt;") && !rest.startsWith("&quot;") && !rest.startsWith("&amp;"))
                tok.ErrorStr(QStringLiteral("Unknown entity"));
        }
        // A failed check never returns, because ErrorStr throws. So n is 0 only on a path that has
        // already thrown, and the loop cannot stall.
        const qsizetype n = Utf8SequenceAt(s, i);
        if (n == 0)
            tok.ErrorStr(QStringLiteral("Bytes that are not UTF-8"));
        i += n;
    }
}

// A start or empty-element tag: an XML name, then name="value" attributes separated by blanks.
void CheckTag(const TXMLTokenizer& tok, QByteArrayView tag, bool empty)
{
    // end indexes the '>', or the "/" of "/>" in an empty-element tag.
    const qsizetype end = tag.size() - (empty ? 2 : 1);
    qsizetype i = 1;
    if (i >= end || !IsNameStart(tag.at(i)))
        tok.ErrorStr(QStringLiteral("Malformed tag"));
    while (i < end && IsNameChar(tag.at(i)))
        ++i;
    for (;;) {
        // After the name or a closing quote, only a tag space or the end may follow. `<a
        // b="1"c="2">` fails here.
        if (i < end && !IsTagSpace(tag.at(i)))
            tok.ErrorStr(QStringLiteral("Malformed tag"));
        while (i < end && IsTagSpace(tag.at(i)))
            ++i;
        if (i >= end)
            break;
        if (!IsNameStart(tag.at(i)))
            tok.ErrorStr(QStringLiteral("Malformed attribute"));
        while (i < end && IsNameChar(tag.at(i)))
            ++i;
        // The '=' must come right after the name and the opening quote right after it, with no
        // blanks around '='.
        if (i + 1 >= end || tag.at(i) != '=' || tag.at(i + 1) != '"')
            tok.ErrorStr(QStringLiteral("Malformed attribute"));
        i += 2;
        // The value runs to the next quote. A raw '<' inside it makes the attribute malformed.
        while (i < end && tag.at(i) != '"' && tag.at(i) != '<')
            ++i;
        if (i >= end || tag.at(i) != '"')
            tok.ErrorStr(QStringLiteral("Malformed attribute"));
        ++i;
    }
    // After the structure checks, the whole tag is checked for UTF-8 and known entities.
    CheckBytes(tok, tag, true);
}

// Drives the tokenizer and hands complete elements to a builder:
//   Start(tagName, attributes, depth)  when an element opens,
//   End(text)                          when it closes, with its text (<br/> as CR LF).
// WellFormed refuses what the tolerant reading lets pass (for files from outside): end tags
// that do not match, bytes that are not UTF-8, unknown entities, malformed tags.
template <typename Builder>
void ParseDocument(TXMLTokenizer& tok, Builder& builder, bool& isUTF8, bool WellFormed = false)
{
    // Checked bytes are UTF-8 whatever the declaration says (the writer's values always are).
    isUTF8 = WellFormed;
    // One entry per level of nesting, reused by every element that later opens at that level.
    struct TOpen
    {
        // The text gathered so far for the element open at this level.
        std::string Text;
        // When two text tokens of one element meet, they are joined with CR LF, as for one line
        // break. A <br/> adds its own CR LF, so it resets this flag.
        bool LastWasText = false;
        QByteArray Name;  // checked against the end tag when WellFormed
    };
    // The vector grows to the deepest level met and never shrinks.
    std::vector<TOpen> open;
    int depth = 0;
    bool rootDone = false;
    // These are reused from tag to tag. The views in attrs are valid only until the next ParseTag.
    QByteArrayView name;
    std::vector<TAttribute> attrs;
    std::vector<QByteArray> storage;

    // Handles a start tag or an empty-element tag. The builder's Start sees depth before the
    // increment, so the root has depth 0.
    auto startElement = [&](QByteArrayView tag, bool empty) {
        if (rootDone)
            tok.ErrorStr(QStringLiteral("More than one root element"));
        // One level more than the tree has, for the VALUE elements of its deepest nodes.
        if (depth > MaxDepth)
            tok.ErrorStr(QStringLiteral("Elements nested too deep"));
        if (WellFormed)
            CheckTag(tok, tag, empty);
        // The builder must use Name and the attribute views at once, because they point into the
        // token or into storage.
        ParseTag(tag, name, attrs, storage);
        builder.Start(name, attrs, depth);
        // A level that has not been reached before gets its entry. A level that has been reached
        // reuses its entry.
        if (size_t(depth) >= open.size())
            open.emplace_back();
        open[size_t(depth)].Text.clear();
        open[size_t(depth)].LastWasText = false;
        // The name is kept only for the end-tag check, and only when WellFormed.
        if (WellFormed)
            open[size_t(depth)].Name = name.toByteArray();
        ++depth;
        // An empty element opens and closes at once with no text. If it is the root, the document
        // is complete.
        if (empty) {
            --depth;
            builder.End(QByteArrayView());
            rootDone = depth == 0;
        } else {
            // xml:space="preserve" makes the tokenizer keep blanks in this element's text. The
            // flag is set again by every start tag and cleared by every end tag.
            const TAttribute* space = FindAttribute(attrs, "xml:space");
            tok.PreserveSpaces = space && space->Value == "preserve";
        }
    };

    // The tokenizer read its first token when it was made, so Token() is the starting point here.
    for (int t = tok.Token(); t != xtEndOfInput; t = tok.NextToken()) {
        // A token that holds a line break is used through TokenString's copy. Any other token is
        // used in place in the window.
        QByteArray copy;
        QByteArrayView view = tok.TokenView();
        if (tok.TokenHasLineBreak()) {
            copy = tok.TokenString();
            view = copy;
        }
        switch (t) {
        // Once a UTF-8 declaration is seen, isUTF8 stays true. In WellFormed mode it is true from
        // the start.
        case xtDeclaration:
            if (view.toByteArray().toUpper().contains("ENCODING=\"UTF-8\""))
                isUTF8 = true;
            break;
        case xtComment:
            // A comment is checked for UTF-8 only, with entities off. It never reaches the
            // builder.
            if (WellFormed)
                CheckBytes(tok, view, false);
            break;
        case xtEmptyTag:
            // Only this exact spelling is a line break inside text. "<br />" or "<BR/>" would be
            // read as elements.
            if (view == "<br/>") {
                if (depth == 0)
                    tok.ErrorStr(QStringLiteral("Text outside the root element"));
                // The break belongs to the innermost open element.
                TOpen& o = open[size_t(depth - 1)];
                o.Text.append("\r\n");
                o.LastWasText = false;
            } else {
                startElement(view, true);
            }
            break;
        case xtStartTag:
            // Only builders that have a Leaf method, like TTreeFilerXMLReader, take this path.
            // TXMLNodeBuilder does not.
            if constexpr (requires(QByteArrayView v) { builder.Leaf(v, v, depth); }) {
                QByteArrayView leafName;
                QByteArrayView leafText;
                // Leaves skip CheckTag, CheckBytes and the end-tag match, so WellFormed reading
                // never takes them. The root is never a leaf.
                if (!WellFormed && depth > 0 && depth <= MaxDepth && tok.TakeLeaf(leafName, leafText)) {
                    // Its siblings mostly follow in the same form.
                    do
                        builder.Leaf(leafName, leafText, depth);
                    while (tok.TakeNextLeaf(leafName, leafText));
                    // The tokenizer now stands on the last leaf's end tag, so the next NextToken
                    // goes on after it. depth is unchanged because each leaf opened and closed.
                    break;
                }
            }
            // A start tag that could not be read as a leaf.
            startElement(view, false);
            break;
        case xtEndTag: {
            if (depth == 0)
                tok.ErrorStr(QStringLiteral("End tag without start tag"));
            if (WellFormed) {
                // Strips "</", ">" and the blanks around the name before comparing.
                const QByteArrayView closing = view.sliced(2, view.size() - 3).trimmed();
                const QByteArray& opened = open[size_t(depth - 1)].Name;
                // Both names in the message are cut to 64 bytes.
                if (closing != opened)
                    tok.ErrorStr(QStringLiteral("End tag </%1> does not match <%2>")
                                     .arg(QString::fromUtf8(closing.first(std::min<qsizetype>(closing.size(), 64))), QString::fromUtf8(opened.left(64))));
            }
            // The level drops before End, so o and its Text below are the closing element's.
            --depth;
            const std::string& text = open[size_t(depth)].Text;
            // The view points into the level's std::string. It is valid until another element
            // opens at this level.
            builder.End(QByteArrayView(text.data(), qsizetype(text.size())));
            // After any end tag, text is read without preserved blanks until the next start tag
            // sets the flag again.
            tok.PreserveSpaces = false;
            rootDone = depth == 0;
            break;
        }
        case xtText: {
            if (depth == 0)
                tok.ErrorStr(QStringLiteral("Text outside the root element"));
            if (WellFormed)
                CheckBytes(tok, view, true);
            TOpen& o = open[size_t(depth - 1)];
            // Joins this text to the one before it with CR LF, as described at LastWasText.
            if (o.LastWasText)
                o.Text.append("\r\n");
            // Entities are decoded only when the text holds an '&'.
            if (!view.isEmpty() && std::memchr(view.data(), '&', size_t(view.size()))) {
                const QByteArray decoded = DecodeEntities(view);
                o.Text.append(decoded.constData(), size_t(decoded.size()));
            } else {
                o.Text.append(view.data(), size_t(view.size()));
            }
            o.LastWasText = true;
            break;
        }
        default:
            break;
        }
    }
    // Elements are still open at the end of input.
    if (depth > 0)
        tok.ErrorStr(QStringLiteral("Unexpected end of the document"));
    // For example, an empty document, or one holding only a declaration or comments.
    if (!rootDone)
        tok.ErrorStr(QStringLiteral("No root element"));
}

QString DecodeText(QByteArrayView bytes, bool isUTF8)
{
    // FromAnsi decodes with the ANSI code page when the document is not UTF-8.
    return isUTF8 ? QString::fromUtf8(bytes) : FromAnsi(bytes.toByteArray());
}

}  // namespace

// ---- tokenizer -------------------------------------------------------------------------------------

TXMLTokenizer::TXMLTokenizer(QIODevice& Stream) : fStream(&Stream)
{
    // fBufStreamPos is the stream offset of fBuf[0]. On a sequential device it counts from 0, and
    // the destructor never seeks there.
    fBufStreamPos = Stream.isSequential() ? 0 : Stream.pos();
    // The window is made at its full starting size. The first NextToken then fills it through
    // Fill.
    fBuf.resize(kWindowSize);
    // Reading the first token at once makes Token() valid as soon as the tokenizer exists.
    NextToken();
}

// Reads the rest of the stream in one piece, bounded by MaxInputSize. fEof stops Fill from reading
// any more.
TXMLTokenizer::TXMLTokenizer(QIODevice& Stream, TLargeTag) : fStream(&Stream)
{
    fBufStreamPos = Stream.isSequential() ? 0 : Stream.pos();
    // Raises when the rest of the stream is larger than MaxInputSize.
    fBuf = ReadStreamBounded(Stream);
    fBufEnd = fBuf.size();
    fEof = true;
    NextToken();
}

// This is the only way to reach the TLargeTag constructor from outside.
std::unique_ptr<TXMLTokenizer> TXMLTokenizer::CreateAsLargeStream(QIODevice& Stream)
{
    return std::unique_ptr<TXMLTokenizer>(new TXMLTokenizer(Stream, TLargeTag()));
}

// Over bytes already in memory, with no stream: Fill always returns false, and the destructor does
// not seek.
TXMLTokenizer::TXMLTokenizer(const QByteArray& Data) : fBuf(Data), fBufEnd(Data.size()), fEof(true)
{
    NextToken();
}

TXMLTokenizer::~TXMLTokenizer()
{
    // Seeks back to the current token's start, so the bytes read ahead but not used stay for the
    // next reader. At the end of input, fTokStart is fBufEnd, so the seek goes just past the bytes
    // read.
    if (fStream && !fStream->isSequential())
        fStream->seek(fBufStreamPos + fTokStart);
}

// Moves the current token to the buffer's start and reads more; the window grows when the
// token fills it. False at the end of the stream.
bool TXMLTokenizer::Fill()
{
    // Nothing is left to read from a memory buffer, from a large-stream tokenizer, or after the
    // end has been met.
    if (fEof || !fStream)
        return false;
    // Bytes before the current token are no longer needed and are shifted out.
    const qsizetype keep = fTokStart;
    if (keep > 0) {
        std::memmove(fBuf.data(), fBuf.constData() + keep, size_t(fBufEnd - keep));
        fBufEnd -= keep;
        // Keeps fBufStreamPos pointing at the stream offset of the new fBuf[0].
        fBufStreamPos += keep;
        fTokStart = 0;
        // fTokEnd may lie before fTokStart while NextToken is still skipping, and it is then
        // clamped to 0.
        fTokEnd = std::max<qsizetype>(0, fTokEnd - keep);
    }
    // A full window after the shift means one token fills it all, so the window doubles. For
    // example, 409600 becomes 819200 bytes.
    if (fBufEnd == fBuf.size()) {
        // Raises once the window has reached MaxInputSize and is still full.
        if (fBuf.size() >= MaxInputSize)
            ErrorStr(QStringLiteral("Line too long"));
        fBuf.resize(std::min<qsizetype>(fBuf.size() * 2, MaxInputSize));
    }
    // Reads into the free room after the buffered bytes. Any pointer into fBuf taken before this
    // call is now invalid.
    const qint64 n = fStream->read(fBuf.data() + fBufEnd, fBuf.size() - fBufEnd);
    // A read of nothing or an error both count as the end of input.
    if (n <= 0) {
        fEof = true;
        return false;
    }
    // The total over the whole document is bounded by MaxInputSize, separately from the size of
    // the window.
    fTotalRead += n;
    if (fTotalRead > MaxInputSize)
        ErrorStr(QStringLiteral("The document is larger than 1 GiB"));
    fBufEnd += n;
    // OnRead gets the byte count after each read. A false return aborts reading with EParserError.
    if (OnRead && !OnRead(fTotalRead))
        throw EParserError(QStringLiteral("Reading was cancelled"));
    return true;
}

int TXMLTokenizer::NextToken()
{
    // Scanning resumes just after the previous token.
    qsizetype i = fTokEnd;
    // In preserved text only line breaks and the indentation after them are skipped.
    bool skipBlanks = !PreserveSpaces;
    for (;;) {
        // The buffer is exhausted. Marking an empty token at i lets Fill drop every buffered byte
        // before reading more.
        if (i >= fBufEnd) {
            fTokStart = fTokEnd = i;
            if (!Fill()) {
                fTokStart = fTokEnd = fBufEnd;
                fTokBreak = false;
                fToken = xtEndOfInput;
                return fToken;
            }
            // After Fill, the scan goes on from the moved token start.
            i = fTokStart;
        }
        const char* p = fBuf.constData();
        const qsizetype end = fBufEnd;
        int lines = 0;
        bool stop = false;
        // Outside preserved text every blank goes.
        if (skipBlanks) {
            // Skips every blank up to the next token and counts the line feeds passed.
            i = SkipBlanks(p, i, end, lines);
            // If the window ran out first, the outer loop refills it and keeps skipping.
            stop = i < end;
        }
        while (!stop && i < end) {
            const char c = p[i];
            if (!IsBlank(c)) {
                stop = true;
                break;
            }
            // A line break switches to skipping the blanks that follow it, which are the
            // indentation of the next line.
            if (c == '\n') {
                ++lines;
                skipBlanks = true;
            } else if (c == '\r') {
                skipBlanks = true;
            } else if (!skipBlanks) {
                stop = true;
                break;
            }
            ++i;
            // Indentation comes in runs of spaces: eight at a time.
            if (c == ' ' || c == '\n') {
                // Compares eight bytes at a time against eight spaces. It stops at the first word
                // that differs, and the byte loop handles that word.
                for (quint64 w; i + 8 <= end; i += 8) {
                    std::memcpy(&w, p + i, 8);
                    if (w != 0x2020202020202020ULL)
                        break;
                }
            }
        }
        // Lines are added only for the blanks skipped. Lines inside the token are counted by
        // ScanToken.
        fLine += lines;
        if (stop)
            break;
    }
    // The token starts at the first byte that is kept, with no length yet.
    fTokStart = i;
    fTokEnd = i;
    if (fBuf.constData()[i] == '<') {
        // At least four bytes are needed to tell a comment from a tag, unless the input ends
        // first.
        while (fBufEnd - fTokStart < 4 && Fill()) {
        }
        const bool comment = fBufEnd - fTokStart >= 4 && std::memcmp(fBuf.constData() + fTokStart, "<!--", 4) == 0;
        // A tag runs to the first ">", a comment to "-->".
        qsizetype off = comment ? 4 : 1;
        bool brk = false;
        for (;;) {
            const char* base = fBuf.constData() + fTokStart;
            const qsizetype avail = fBufEnd - fTokStart;
            qsizetype found = -1;
            if (!comment) {
                // A '>' inside an attribute value ends the tag. The writers escape '>' as "&gt;".
                const qsizetype at = FindStop(base + off, avail - off, '>', brk);
                if (at >= 0)
                    found = off + at;
            }
            // In a comment, only a '>' preceded by "--" ends it.
            for (qsizetype k = off; comment && k < avail;) {
                const char* q = static_cast<const char*>(std::memchr(base + k, '>', size_t(avail - k)));
                if (!q)
                    break;
                const qsizetype at = q - base;
                // at >= 6 keeps the dashes of "<!--" from closing the comment. "<!-->" does not
                // end there, and "<!---->" is the shortest comment, with '>' at 6.
                if (!comment || (at >= 6 && base[at - 1] == '-' && base[at - 2] == '-')) {
                    found = at;
                    break;
                }
                k = at + 1;
            }
            if (found >= 0) {
                // The token ends just past '>'.
                fTokEnd = fTokStart + found + 1;
                break;
            }
            // The next search resumes after the bytes already searched. Fill keeps the token at
            // offset 0, so offsets within the token stay valid.
            off = std::max(off, avail);
            // The input ended inside a tag or comment.
            if (!Fill())
                ErrorStr(QStringLiteral("Unterminated tag"));
        }
        // Only comments, and tags in which FindStop met a line break, are scanned again. That sets
        // fTokBreak and counts the lines inside.
        if (comment || brk)
            ScanToken();
        else
            fTokBreak = false;
        const char* t = fBuf.constData() + fTokStart;
        // The shortest possible tag is "<" followed by ">".
        const qsizetype n = fTokEnd - fTokStart;  // at least 2: "<" and ">"
        // The declaration must be spelled "<?xml" exactly, in lower case.
        if (n >= 5 && std::memcmp(t, "<?xml", 5) == 0)
            fToken = xtDeclaration;
        else if (comment)
            fToken = xtComment;
        else if (t[n - 2] == '/')
            fToken = xtEmptyTag;
        else if (t[1] == '/')
            fToken = xtEndTag;
        else
            fToken = xtStartTag;
        return fToken;
    }
    // Text runs to the next "<"; preserved text stops at a line break.
    qsizetype off = 0;
    qsizetype endOff;
    // textBreak may come from the trailing blanks that are trimmed below.
    bool textBreak = false;  // somewhere before the end, trimmed or not
    for (;;) {
        const char* base = fBuf.constData() + fTokStart;
        const qsizetype avail = fBufEnd - fTokStart;
        qsizetype found = -1;
        // Preserved text stops at a line break too. The break and the indentation after it are
        // skipped by the next call.
        if (PreserveSpaces) {
            for (qsizetype k = off; k < avail; ++k)
                if (base[k] == '<' || base[k] == '\r' || base[k] == '\n') {
                    found = k;
                    break;
                }
        } else if (off < avail) {
            const qsizetype at = FindStop(base + off, avail - off, '<', textBreak);
            if (at >= 0)
                found = off + at;
        }
        if (found >= 0) {
            endOff = found;
            break;
        }
        // Nothing was found, so the next search starts after the bytes already searched.
        off = avail;
        // At the end of input, the text runs to the last byte read.
        if (!Fill()) {
            endOff = fBufEnd - fTokStart;
            break;
        }
    }
    const char* b = fBuf.constData();
    qsizetype end = fTokStart + endOff;
    // Trailing blanks go. The line feeds among them are counted by the next call's SkipBlanks,
    // because fTokEnd stops before them.
    if (!PreserveSpaces)
        while (end > fTokStart && IsBlank(b[end - 1]))
            --end;
    // fTokEnd lies at or before the '<', which stays for the next token.
    fTokEnd = end;
    // The line count is taken from the trimmed token only, so a break seen in the trimmed blanks
    // is not counted twice.
    if (PreserveSpaces || textBreak)
        ScanToken();
    else
        fTokBreak = false;
    fToken = xtText;
    return fToken;
}

bool TXMLTokenizer::TakeLeaf(QByteArrayView& Name, QByteArrayView& Text)
{
    // A leaf must be a start tag on one line, outside preserved text.
    if (fToken != xtStartTag || fTokBreak || PreserveSpaces)
        return false;
    const qsizetype tagSize = fTokEnd - fTokStart;
    // The tag must be a bare "<name>": no attributes, no "/", no blank. For "<ab>" the size is 4,
    // and the '>' is found at offset 2 of "ab>", which is tagSize - 2.
    if (tagSize < 3 || FindPlainTagEnd(fBuf.constData() + fTokStart + 1, tagSize - 1) != tagSize - 2)
        return false;
    return TakeLeafAt(fTokStart, fTokEnd, Name, Text);
}

bool TXMLTokenizer::TakeNextLeaf(QByteArrayView& Name, QByteArrayView& Text)
{
    // Preserved text never takes the leaf path.
    if (PreserveSpaces)
        return false;
    const char* p = fBuf.constData();
    const qsizetype end = fBufEnd;
    int lines = 0;
    // Skips the blanks after the previous leaf's end tag. Their lines are added only when the next
    // leaf is taken.
    const qsizetype i = SkipBlanks(p, fTokEnd, end, lines);
    // At least three more bytes are needed, and the next token must be a start tag, not an end
    // tag, comment or declaration.
    if (i + 2 >= end || p[i] != '<' || p[i + 1] == '/' || p[i + 1] == '!' || p[i + 1] == '?')
        return false;
    // Searches only the bytes already in the window and never calls Fill. A leaf that runs past
    // the end of the window falls back to the ordinary path.
    const qsizetype gt = FindPlainTagEnd(p + i + 1, end - i - 1);
    // gt < 1 refuses "<>", whose name would be empty. The tag ends two bytes after the name: one
    // for "<" and one for ">".
    if (gt < 1 || !TakeLeafAt(i, i + gt + 2, Name, Text))
        return false;
    // On failure fLine and the position are untouched, so NextToken skips and counts these blanks
    // again.
    fLine += lines;
    return true;
}

bool TXMLTokenizer::TakeLeafAt(qsizetype TagStart, qsizetype TagEnd, QByteArrayView& Name, QByteArrayView& Text)
{
    const char* p = fBuf.constData();
    const qsizetype end = fBufEnd;
    // Blanks after the tag on the same line are skipped. A line break means the element may hold
    // children, so it is no leaf.
    qsizetype i = TagEnd;
    for (; i < end && IsBlank(p[i]); ++i)
        if (p[i] == '\r' || p[i] == '\n')
            return false;
    // The window ends here. The ordinary path then reads on.
    if (i >= end)
        return false;
    const qsizetype textStart = i;
    qsizetype textEnd = i;
    // No '<' yet, so the element has text, which must reach its end tag with no line break and no
    // '&' on the way.
    if (p[i] != '<') {
        bool special = false;  // a line break or an entity
        // Passing '&' as Also marks an entity as special, alongside CR and LF.
        const qsizetype at = FindStop(p + i, end - i, '<', special, '&');
        if (at < 0 || special)
            return false;
        i += at;
        textEnd = i;
        // Trailing blanks go. The loop stops at textStart at the latest, because that byte is not
        // blank.
        while (IsBlank(p[textEnd - 1]))
            --textEnd;
    }
    // The element must close right after its text. A child's start tag here ends the leaf path.
    if (i + 2 >= end || p[i + 1] != '/')
        return false;
    // The end tag mostly repeats the start tag's name.
    const qsizetype nameSize = TagEnd - TagStart - 2;
    qsizetype closeEnd;
    // For "<Qty>5</Qty>", nameSize is 3, and the byte three past "</" is the '>', so a single
    // compare checks the name.
    if (i + 2 + nameSize < end && p[i + 2 + nameSize] == '>' && std::memcmp(p + i + 2, p + TagStart + 1, size_t(nameSize)) == 0) {
        closeEnd = i + 2 + nameSize + 1;
    } else {
        // Otherwise any end tag on the line is taken. Its name is not checked against the start
        // tag, as in tolerant reading.
        bool brk = false;
        const qsizetype close = FindStop(p + i + 2, end - i - 2, '>', brk);
        if (close < 0 || brk)
            return false;
        closeEnd = i + 2 + close + 1;
    }
    // A "/" before the '>' would make NextToken class this as an empty-element tag, so the leaf
    // path gives it back.
    if (p[closeEnd - 2] == '/')
        return false;  // "</x/>" reads as an empty-element tag
    // Both views point into the window. They are valid until the next Fill.
    Name = QByteArrayView(p + TagStart + 1, TagEnd - TagStart - 2);
    Text = QByteArrayView(p + textStart, textEnd - textStart);
    // The tokenizer now stands as if the end tag were the current token, so NextToken and
    // TakeNextLeaf resume after it.
    fTokStart = i;
    fTokEnd = closeEnd;
    fToken = xtEndTag;
    fTokBreak = false;
    return true;
}

void TXMLTokenizer::ScanToken()
{
    const char* p = fBuf.constData() + fTokStart;
    const qsizetype n = fTokEnd - fTokStart;
    // Few tokens hold a line break: eight bytes at a time tell.
    constexpr quint64 kOnes = 0x0101010101010101ULL;
    constexpr quint64 kHigh = 0x8080808080808080ULL;
    const auto holds = [](quint64 w, quint64 pattern) {
        const quint64 x = w ^ pattern;
        return ((x - kOnes) & ~x & kHigh) != 0;
    };
    bool any = false;
    qsizetype i = 0;
    for (quint64 w; !any && i + 8 <= n; i += 8) {
        std::memcpy(&w, p + i, 8);
        any = holds(w, kOnes * '\n') || holds(w, kOnes * '\r');
    }
    for (; !any && i < n; ++i)
        any = p[i] == '\n' || p[i] == '\r';
    fTokBreak = any;
    // Lines are counted only when a break is present, and then by line feeds alone.
    if (any)
        fLine += int(std::count(p, p + n, '\n'));
}

// The copy ParseDocument uses in place of the window's view for tokens that hold a line break.
QByteArray TXMLTokenizer::TokenString() const
{
    const QByteArrayView v = TokenView();
    QByteArray out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char c = v.at(i);
        if ((c == '\r' || c == '\n') && i + 1 < v.size()) {
            const char d = v.at(i + 1);
            if ((c == '\r' && d == '\n') || (c == '\n' && d == '\r')) {
                ++i;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

void TXMLTokenizer::ErrorStr(const QString& Message) const
{
    // Always throws, so no caller goes on after it. The line is the count reached so far at the
    // current token.
    throw EParserError(Format("%s on line %d", {Message, fLine}));
}

// ---- entity and percent coding -----------------------------------------------------------------

QByteArray XMLDecodeEntities(QByteArrayView Text)
{
    // Decodes the four entities the writers produce. Any other '&' stays as it is.
    return DecodeEntities(Text);
}

void XMLAppendEscaped(QByteArray& Out, QByteArrayView Text)
{
    // A temporary TOut, without a sink, escapes the text and is then appended to Out.
    TOut out;
    AppendEscapedBytes(out, Text);
    Out.append(out.Take());
}

namespace {

inline bool IsPercentPlain(char16_t c)
{
    // These characters are written unchanged. Every other character up to U+00FF becomes %XX.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == ' '
        || c == '-' || c == '*' || c == ',' || c == '.' || c == '[' || c == ']' || c == '(' || c == ')';
}

int HexDigit(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

QString XMLPercentEncode(const QString& Text)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(Text.size() + 8);
    for (QChar qc : Text) {
        const char16_t c = qc.unicode();
        // A '%' is written as "%%", not "%25". For example, "%A" becomes "%%A" and decodes back to
        // "%A".
        if (c == '%') {
            out += QLatin1String("%%");
        } else if (IsPercentPlain(c)) {
            out += qc;
        } else if (c <= 0xFF) {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[c >> 4]);
            out += QLatin1Char(kHex[c & 15]);
        } else {
            // Above U+00FF: the full UTF-16 code unit, so nothing is lost.
            out += QLatin1String("%u");
            for (int shift = 12; shift >= 0; shift -= 4)
                out += QLatin1Char(kHex[(c >> shift) & 15]);
        }
    }
    return out;
}

QString XMLPercentDecode(const QString& Text)
{
    // Without a '%' the text is returned as it is.
    if (!Text.contains(QLatin1Char('%')))
        return Text;
    QString out;
    out.reserve(Text.size());
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = Text.at(i).unicode();
        if (c != '%') {
            out += QChar(c);
            continue;
        }
        if (i + 1 < n && Text.at(i + 1) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        // Needs "u" plus four more characters. If any of the four is not a hex digit, the code
        // falls through to the two-digit form.
        if (i + 5 < n && Text.at(i + 1) == QLatin1Char('u')) {
            int v = 0;
            bool ok = true;
            for (int k = 2; k <= 5 && ok; ++k) {
                const int d = HexDigit(Text.at(i + k).unicode());
                ok = d >= 0;
                // v may take in a -1 here, but it is used only when all four digits were valid.
                v = v * 16 + d;
            }
            if (ok) {
                out += QChar(char16_t(v));
                i += 5;
                continue;
            }
        }
        // For example, "%3D" becomes '='. For "%u12", the 'u' is no hex digit, so the '%' stays as
        // it is.
        if (i + 2 < n) {
            const int hi = HexDigit(Text.at(i + 1).unicode());
            const int lo = HexDigit(Text.at(i + 2).unicode());
            if (hi >= 0 && lo >= 0) {
                out += QChar(char16_t(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        // A '%' that starts no code is kept, and the characters after it are read normally.
        out += QLatin1Char('%');
    }
    return out;
}

// ---- TXMLNode ----------------------------------------------------------------------------------

TXMLNode::TXMLNode() = default;
TXMLNode::~TXMLNode() = default;

void TXMLNode::Clear()
{
    // The children are owned by FNodes, so clearing it frees the whole subtree.
    FNodes.clear();
    FAttributes.clear();
    FName.clear();
    FValue.clear();
}

TXMLNode* TXMLNode::Add()
{
    // The new child is owned by this node's list and knows this node as its parent.
    auto n = std::make_unique<TXMLNode>();
    n->FParent = this;
    FNodes.push_back(std::move(n));
    return FNodes.back().get();
}

void TXMLNode::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        throw EListError(Format("List index out of bounds (%d)", {Index}));
    // Destroys the child and its subtree, so pointers to them become invalid.
    FNodes.erase(FNodes.begin() + Index);
}

void TXMLNode::Move(TXMLNode* Node, int ToPosition)
{
    const int from = IndexOf(Node);
    // ToPosition is checked against the count before the removal. After the removal it names the
    // node's new index. A Node that is not a child also raises here.
    if (from < 0 || ToPosition < 0 || ToPosition >= Count())
        throw EListError(Format("List index out of bounds (%d)", {ToPosition}));
    auto n = std::move(FNodes[size_t(from)]);
    FNodes.erase(FNodes.begin() + from);
    FNodes.insert(FNodes.begin() + ToPosition, std::move(n));
}

int TXMLNode::IndexOf(const TXMLNode* Node) const
{
    for (int i = 0; i < Count(); ++i)
        if (FNodes[size_t(i)].get() == Node)
            return i;
    return -1;
}

int TXMLNode::IndexOfName(const QByteArray& NodeName, int IndexFrom) const
{
    // The compare is exact and case-sensitive. A negative IndexFrom starts at 0.
    for (int i = std::max(0, IndexFrom); i < Count(); ++i)
        if (FNodes[size_t(i)]->FName == NodeName)
            return i;
    return -1;
}

TXMLNode* TXMLNode::GetNodes(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(Format("List index out of bounds (%d)", {Index}));
    return FNodes[size_t(Index)].get();
}

TXMLNode* TXMLNode::GetNodeByName(const QByteArray& NodeName)
{
    // This never returns null. Without a match, a new child of that name is added at the end.
    const int i = IndexOfName(NodeName);
    if (i >= 0)
        return FNodes[size_t(i)].get();
    TXMLNode* n = Add();
    n->FName = NodeName;
    return n;
}

QString TXMLNode::AttributeValue(const QString& Name) const
{
    // Attributes are held as "name=value" lines, looked up ignoring case.
    return AttributeValueOf(FAttributes, Name);
}

// Builds a TXMLNode tree; the root element fills the node the load was called on.
class TXMLNodeBuilder
{
public:
    explicit TXMLNodeBuilder(TXMLNode& Root) : fRoot(Root) {}

    // Depth 0 fills the node that the load was called on, after clearing it. Deeper elements
    // become children of the element open above them.
    void Start(QByteArrayView Name, const std::vector<TAttribute>& Attrs, int Depth)
    {
        TXMLNode* n = Depth == 0 ? &fRoot : fCurrent->Add();
        if (Depth == 0)
            fRoot.Clear();
        n->FName = Name.toByteArray();
        // Stored as "name=value" lines, one character per byte. UTF-8 bytes are not decoded here.
        for (const TAttribute& a : Attrs)
            n->FAttributes.append(QString::fromLatin1(a.Name.toByteArray() + '=' + a.Value.toByteArray()));
        fCurrent = n;
    }
    void End(QByteArrayView Text)
    {
        // The value stays as raw bytes, with <br/> already turned into CR LF.
        fCurrent->FValue = Text.toByteArray();
        fCurrent = fCurrent->FParent;
    }

private:
    TXMLNode& fRoot;
    TXMLNode* fCurrent = nullptr;
};

// Tolerant reading. IsUTF8 reports whether the declaration named UTF-8.
void TXMLNode::LoadFromStream(QIODevice& Stream, bool& IsUTF8)
{
    TXMLTokenizer tok(Stream);
    TXMLNodeBuilder builder(*this);
    ParseDocument(tok, builder, IsUTF8);
}

void TXMLNode::LoadFromBytes(const QByteArray& Data, bool& IsUTF8)
{
    TXMLTokenizer tok(Data);
    TXMLNodeBuilder builder(*this);
    ParseDocument(tok, builder, IsUTF8);
}

bool TXMLNode::LoadFromFile(const QString& FileName, bool& IsUTF8)
{
    // The whole file is read first, up to MaxInputSize. Any error becomes False and the last
    // error.
    return Guarded([&] { LoadFromBytes(ReadFileBounded(FileName), IsUTF8); });
}

void TXMLNode::LoadFromStrings(const QStringList& Lines, bool& IsUTF8)
{
    // The lines are joined with CR LF and converted to ANSI bytes before parsing.
    LoadFromBytes(ToAnsi(Lines.join(QLatin1String("\r\n"))), IsUTF8);
}

void TXMLNode::WriteElement(QByteArray& Out, int Level) const
{
    // The recursion stops at MaxDepth levels.
    if (Level > MaxDepth)
        throw EParserError(QStringLiteral("Elements nested too deep"));
    // Each element's opening line is built in its own buffer and then appended to Out.
    TOut out;
    out.Indent(Level);
    out.Append('<');
    out.Append(FName);
    // Each line is split at its first '='. A line without one is written as name="".
    for (const QString& line : FAttributes) {
        const QByteArray bytes = line.toLatin1();
        const qsizetype eq = bytes.indexOf('=');
        TOut value;
        AppendEscapedBytes(value, eq < 0 ? QByteArrayView() : QByteArrayView(bytes).sliced(eq + 1));
        AppendAttribute(out, eq < 0 ? QByteArrayView(bytes) : QByteArrayView(bytes).first(eq), value.Take());
    }
    // With no children and no value, the element closes itself.
    if (FNodes.empty() && FValue.isEmpty()) {
        out.Append("/>\r\n", 4);
        Out.append(out.Take());
        return;
    }
    out.Append('>');
    // The value's bytes are escaped. CR LF becomes <br/>.
    AppendEscapedBytes(out, FValue);
    if (FNodes.empty()) {
        out.Append("</", 2);
        out.Append(FName);
        out.Append(">\r\n", 3);
        Out.append(out.Take());
        return;
    }
    // Children follow on lines of their own, each level indented by two spaces more. The closing
    // tag comes after them.
    out.Append("\r\n", 2);
    Out.append(out.Take());
    for (const auto& c : FNodes)
        c->WriteElement(Out, Level + 1);
    TOut close;
    close.Indent(Level);
    close.Append("</", 2);
    close.Append(FName);
    close.Append(">\r\n", 3);
    Out.append(close.Take());
}

QByteArray TXMLNode::SaveToBytes(bool UTF8Mode) const
{
    // UTF8Mode chooses only the declaration. The values' bytes are written as they are.
    QByteArray out = UTF8Mode ? kDeclarationUTF8 : kDeclarationAnsi;
    out.append("\r\n");
    WriteElement(out, 0);
    return out;
}

void TXMLNode::SaveToStream(QIODevice& Stream, bool UTF8Mode) const
{
    WriteToStream(Stream, SaveToBytes(UTF8Mode));
}

bool TXMLNode::SaveToFile(const QString& FileName, bool UTF8Mode) const
{
    return Guarded([&] {
        // The whole document is built before the file is touched, so an error while building
        // leaves the file as it was.
        const QByteArray data = SaveToBytes(UTF8Mode);
        WriteFileAtomically(FileName, [&](QIODevice& f) { WriteToStream(f, data); });
    });
}

void TXMLNode::SaveToStrings(QStringList& Lines, bool UTF8Mode) const
{
    QByteArray element;
    WriteElement(element, 0);
    Lines.clear();
    // Gives exactly two lines: the declaration, then the whole element with its CR LFs inside one
    // string.
    Lines << QString::fromLatin1(UTF8Mode ? kDeclarationUTF8 : kDeclarationAnsi) << FromAnsi(element);
}

// ---- the tree's XML form -------------------------------------------------------------------------

namespace {

}  // namespace

// Reads a document straight into a TTreeFilerNode tree, element by element.
class TTreeFilerXMLReader
{
public:
    // IsUTF8 is held by reference because ParseDocument sets it after the declaration, which is
    // read before the root.
    TTreeFilerXMLReader(TTreeFilerNode& Target, bool StrictXML, const bool& IsUTF8)
        : fTarget(Target), fStrict(StrictXML), fIsUTF8(IsUTF8)
    {
    }

    void Start(QByteArrayView Name, const std::vector<TAttribute>& Attrs, int Depth)
    {
        // Each level has one TOpen, reused by every element that later opens at that depth.
        if (size_t(Depth) >= fOpen.size())
            fOpen.emplace_back();
        TOpen& o = fOpen[size_t(Depth)];
        o.Node = nullptr;
        o.Kind = kNode;
        o.Slots.clear();
        o.ValueAttr.clear();
        o.DataType.clear();
        o.HasDataType = false;
        o.EmptyLine = false;
        o.Children = 0;
        fDepth = Depth;
        // Any element inside a VALUE element, or inside a skipped element, is skipped with all its
        // content.
        if (Depth > 0 && fOpen[size_t(Depth - 1)].Kind != kNode) {
            o.Kind = kSkipped;  // elements inside a VALUE element carry nothing
            return;
        }
        // In tolerant reading, a VALUE child is one slot of its parent's value list and is no
        // node. The root is never read as VALUE.
        if (Depth > 0 && !fStrict && Name == "VALUE") {
            o.Kind = kValue;
            ReadValueAttributes(o, Attrs);
            return;
        }
        // VALUE was handled above, so VALUE elements at depth MaxDepth still load. Only nodes are
        // limited.
        if (Depth >= MaxDepth)
            throw ETreeFilerNodeError(QStringLiteral("The tree is nested too deep"));
        if (Depth > 0) {
            TOpen& parent = fOpen[size_t(Depth - 1)];
            // The position counts every child element started so far, including the VALUE ones.
            o.Node = StartChild(parent.Node, Name, Attrs, Depth, parent.Children++);
            ReadValueAttributes(o, Attrs);
            return;
        }
        QString name;
        // Strict reading keeps the target's own name for the root.
        if (fStrict) {
            if (Depth == 0)
                name = fTarget.Name();
        } else if (const TAttribute* a = FindAttribute(Attrs, "Name")) {
            name = XMLPercentDecode(Intern(a->Value));
        }
        // Without a name, the element name is used, except "NODE", which leaves the root unnamed.
        if (name.isEmpty() && Name != "NODE")
            name = Intern(Name);
        TTreeFilerNode* node = &fTarget;
        node->SetName(name);
        // Every child is made in this arena. Leaf and StartChild rely on the root's Start having
        // run first.
        fArena = &node->ChildArena();
        o.Node = node;
        if (!fStrict) {
            const TAttribute* c = FindAttribute(Attrs, "Comment");
            // A root with no Comment attribute gets its comment cleared.
            node->SetComment(c ? XMLPercentDecode(DecodeText(c->Value, fIsUTF8)) : QString());
        }
        node->ClearValues();
        // The root keeps all its attributes as lines, including Name and Comment.
        if (Attrs.empty())
            node->SetAttributes(QStringList());
        else
            node->SetAttributes(AttributeLines(Attrs));
        ReadValueAttributes(o, Attrs);
    }

    // An element without attributes or child elements, as Start and End would read it.
    void Leaf(QByteArrayView Name, QByteArrayView Text, int Depth)
    {
        // The leaf's parent is the element open one level up.
        TOpen& parent = fOpen[size_t(Depth - 1)];
        // A VALUE element, a leaf under a skipped or VALUE element, or one too deep goes through
        // Start and End, exactly as an ordinary element would.
        if (parent.Kind != kNode || Depth >= MaxDepth || (!fStrict && Name == "VALUE")) {
            static const std::vector<TAttribute> noAttributes;
            Start(Name, noAttributes, Depth);
            End(Text);
            return;
        }
        // "NODE" gives no name, as in StartChild.
        const QString* name = Name == "NODE" ? &TTreeFilerNode::kNoName : PredictedName(Name, Depth, parent.Children);
        ++parent.Children;
        TTreeFilerNode* node = parent.Node->AddNamed(*fArena, name);
        // Empty text leaves the node without a value, as End does for an element with no text and
        // no DataType.
        if (!Text.isEmpty()) {
            node->fValue = ValueText(Text);
            node->NoteValue();
        }
        // Start sets fDepth to the element's depth and End brings it back one. A leaf leaves it at
        // its parent.
        fDepth = Depth - 1;
    }

    void End(QByteArrayView Text)
    {
        // fDepth is the depth of the closing element.
        TOpen& o = fOpen[size_t(fDepth)];
        // EmptyLine="1" marks an empty value as present, not missing.
        const bool hasText = !Text.isEmpty() || o.EmptyLine;
        if (o.Kind == kValue) {
            // An empty VALUE without EmptyLine gives a null slot. With EmptyLine it gives an empty
            // string. The writer's "<VALUE/>" and "<VALUE EmptyLine="1"/>" map back to these.
            fOpen[size_t(fDepth - 1)].Slots.append(hasText ? ListValueText(Text) : QString());
        } else if (o.Kind == kNode) {
            // Strict reading, or no Value attribute: the element's text is its value.
            if (fStrict || o.ValueAttr.isEmpty()) {
                // A DataType other than dtNone makes a value even when the text is empty.
                if ((o.HasDataType && o.DataType != QLatin1String("dtNone")) || hasText) {
                    if (o.Slots.isEmpty()) {
                        o.Node->fValue = ValueText(Text);  // the usual case: one value
                        o.Node->NoteValue();
                        --fDepth;
                        return;
                    }
                    // With VALUE children, the element's own text becomes the first slot, before
                    // theirs.
                    o.Slots.prepend(ListValueText(Text));
                }
            } else if (!o.ValueAttr.contains(QLatin1Char(';'))) {
                if (o.HasDataType && o.DataType != QLatin1String("dtNone"))
                    o.Slots.prepend(StoredForm(XMLPercentDecode(o.ValueAttr)));
            } else {
                // The older form: values and types side by side, separated by ";".
                const QStringList values = o.ValueAttr.split(QLatin1Char(';'));
                const QStringList types = o.DataType.split(QLatin1Char(';'));
                QStringList data;
                for (int i = 0; i < values.size(); ++i) {
                    // When there are fewer types than values, the last type repeats. For
                    // Value="a;b;c" with DataType="dtString;dtNone", the slots become "a", null,
                    // null.
                    const QString& type = i < types.size() ? types.at(i) : types.last();
                    data.append(!type.isEmpty() && type != QLatin1String("dtNone") ? StoredForm(XMLPercentDecode(values.at(i))) : QString());
                }
                // The values from the attribute come before those from VALUE children.
                o.Slots = data + o.Slots;
            }
            // A node with no slots keeps no value at all.
            if (!o.Slots.isEmpty())
                o.Node->SetSlots(o.Slots);
        }
        --fDepth;
    }

private:
    // A new child of Parent for the element Name.
    // Position: the element's place among its parent's child elements.
    TTreeFilerNode* StartChild(TTreeFilerNode* Parent, QByteArrayView Name, const std::vector<TAttribute>& Attrs, int Depth, int Position)
    {
        // Strict reading ignores the Name attribute.
        const TAttribute* nameAttr = fStrict ? nullptr : FindAttribute(Attrs, "Name");
        const QString* name = nameAttr ? NodeName(nameAttr->Value, true) : &TTreeFilerNode::kNoName;
        // A Name that decodes to an empty string also falls back to the element name, unless the
        // element is "NODE".
        if (name->isEmpty() && Name != "NODE")
            name = PredictedName(Name, Depth, Position);
        TTreeFilerNode* node = Parent->AddNamed(*fArena, name);
        // A child without attributes stores none.
        if (Attrs.empty())
            return node;
        if (!fStrict) {
            if (const TAttribute* c = FindAttribute(Attrs, "Comment"))
                node->SetComment(XMLPercentDecode(DecodeText(c->Value, fIsUTF8)));
        }
        // A list element's one attribute is its name as it stands, an empty value's is
        // EmptyLine=1: no list is made for them.
        if (Attrs.size() == 1 && nameAttr && nameAttr->Name == "Name" && !nameAttr->Value.isEmpty() && !nameAttr->Value.contains('%'))
            node->SetImpliedAttributes(TTreeFilerNode::kImpliedName);
        else if (Attrs.size() == 1 && Attrs[0].Name == "EmptyLine" && Attrs[0].Value == "1")
            node->SetImpliedAttributes(TTreeFilerNode::kImpliedEmptyLine);
        else
            node->SetAttributes(AttributeLines(Attrs));
        return node;
    }

    QStringList AttributeLines(const std::vector<TAttribute>& Attrs)
    {
        QStringList lines;
        lines.reserve(qsizetype(Attrs.size()));
        for (const TAttribute& a : Attrs) {
            // fLine is reused for every line, so building one allocates nothing new.
            fLine.clear();
            fLine.append(a.Name).append('=').append(a.Value);
            // Equal lines across the document share one decoded string through fNames.
            lines.append(Intern(fLine));
        }
        return Shared(std::move(lines));
    }

    // The tree's name for the bytes of an element name or (Percent) of a Name attribute. Names
    // recur by the hundred thousand: a small table keyed by their bytes finds them without
    // decoding them again.
    const QString* NodeName(QByteArrayView Bytes, bool Percent)
    {
        // Only Name attributes are tried as list names. Element names go straight to the table.
        if (Percent)
            if (const QString** listName = ListName(Bytes))
                return *listName ? *listName : (*listName = NodeNameOf(Bytes, true));
        return NodeNameOf(Bytes, Percent);
    }

    // The place for the name of a list element written as Base[Index] (the index in its
    // shortest decimal form), for the last few list bases met: list elements come by the
    // hundred thousand with names too many to stay in a table of all names. Null for other
    // names; the place is null until the name is known.
    const QString** ListName(QByteArrayView Bytes)
    {
        const qsizetype n = Bytes.size();
        // The name must end in "]", with a "[" and digits before it.
        if (n < 4 || Bytes.back() != ']')
            return nullptr;
        const char* p = Bytes.data();
        qsizetype open = n - 2;
        while (open > 0 && p[open] >= '0' && p[open] <= '9')
            --open;
        const qsizetype digits = n - 2 - open;
        // From one to five digits, with no leading zero except in "0" itself. "a[007]" is not
        // taken, so it cannot share the place of "a[7]". For "Item[12]", the base is "Item" and
        // the index is 12.
        if (p[open] != '[' || digits < 1 || digits > 5 || (digits > 1 && p[open + 1] == '0'))
            return nullptr;
        int index = 0;
        for (qsizetype i = open + 1; i < n - 1; ++i)
            index = index * 10 + (p[i] - '0');
        const QByteArrayView base = Bytes.first(open);
        TListBase* list = nullptr;
        // A base read under the other encoding counts as a different base.
        for (TListBase& l : fListBases)
            if (l.Base == base && l.UTF8 == fIsUTF8) {
                list = &l;
                break;
            }
        if (!list) {
            // The least recently added base makes room.
            list = &fListBases[fNextListBase];
            fNextListBase = (fNextListBase + 1) % std::size(fListBases);
            list->Base = base.toByteArray();
            list->UTF8 = fIsUTF8;
            // A base that takes over a place drops the names of the one it replaces.
            list->Names.clear();
        }
        if (size_t(index) >= list->Names.size())
            list->Names.resize(size_t(index) + 1, nullptr);
        // The pointer lies in the list's vector. NodeName writes through it before any other
        // ListName call can resize that vector.
        return &list->Names[size_t(index)];
    }

    struct TListBase
    {
        QByteArray Base;
        bool UTF8 = false;
        std::vector<const QString*> Names;
    };
    // Four bases are kept at a time, replaced in turn.
    TListBase fListBases[4];
    size_t fNextListBase = 0;

    const QString* NodeNameOf(QByteArrayView Bytes, bool Percent)
    {
        TNameSlot* slot = nullptr;
        size_t hash = 0;
        // Only names of up to kMaxKey bytes are cached.
        if (Bytes.size() <= TNameSlot::kMaxKey) {
            // The two low bits record whether percent decoding applies and the encoding, so the
            // same bytes read another way never match.
            hash = HashBytes(Bytes) * 4 + (Percent ? 2 : 0) + (fIsUTF8 ? 1 : 0);
            // One slot per hash with no probing. A colliding name simply takes the slot over.
            slot = &fNameSlots[hash & (kNameSlots - 1)];
            if (slot->Name && slot->Hash == hash && slot->Length == Bytes.size() && SameBytes(slot->Key, Bytes.data(), Bytes.size()))
                return slot->Name;
        }
        QString text = DecodeText(Bytes, fIsUTF8);
        if (Percent)
            text = XMLPercentDecode(text);
        // Intern raises for a name holding CR, LF or NUL, before any slot is filled.
        const QString* name = fArena->Intern(text);  // checks the name
        if (slot) {
            slot->Name = name;
            slot->Hash = hash;
            slot->Length = Bytes.size();
            if (!Bytes.isEmpty())
                std::memcpy(slot->Key, Bytes.data(), size_t(Bytes.size()));
        }
        return name;
    }

    static bool SameBytes(const char* a, const char* b, qsizetype n)
    {
        quint64 x, y;
        // Names are short: two words that may overlap cover up to sixteen bytes.
        if (n >= 8 && n <= 16) {
            quint64 u, v;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            std::memcpy(&u, a + n - 8, 8);
            std::memcpy(&v, b + n - 8, 8);
            return ((x ^ y) | (u ^ v)) == 0;
        }
        for (; n >= 8; a += 8, b += 8, n -= 8) {
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            if (x != y)
                return false;
        }
        for (; n > 0; --n)
            if (*a++ != *b++)
                return false;
        return true;
    }

    // In fNameSlots, Hash holds the full hash. In fPredicted it holds only the encoding mode.
    struct TNameSlot
    {
        static constexpr qsizetype kMaxKey = 40;
        size_t Hash = 0;
        const QString* Name = nullptr;
        qsizetype Length = 0;
        char Key[kMaxKey];
    };
    // This must stay a power of two, because the slot index is taken with a mask.
    static constexpr size_t kNameSlots = 2048;

    // Records repeat: the element at a place of its parent (Depth, Position) mostly has the name
    // the element at that place of the previous such parent had. Those few names stay in the
    // processor's cache, where a table of all names would not.
    static constexpr int kPredictedDepths = 32;
    static constexpr int kPredictedPositions = 32;
    using TPredicted = std::array<TNameSlot, kPredictedPositions>;
    const QString* PredictedName(QByteArrayView Bytes, int Depth, int Position)
    {
        // Places beyond 32 by 32, and names longer than the key, go straight to NodeName.
        if (Depth >= kPredictedDepths || Position >= kPredictedPositions || Bytes.size() > TNameSlot::kMaxKey)
            return NodeName(Bytes, false);
        // Rows are made only for the depths reached.
        if (fPredicted.size() <= size_t(Depth))
            fPredicted.resize(size_t(Depth) + 1);
        TNameSlot& p = fPredicted[size_t(Depth)][size_t(Position)];
        const size_t mode = fIsUTF8 ? 1 : 0;
        // A hit needs the same bytes and the same encoding as the name last seen at this place.
        if (p.Name && p.Hash == mode && p.Length == Bytes.size() && SameBytes(p.Key, Bytes.data(), Bytes.size()))
            return p.Name;
        // A miss looks the name up and makes it the prediction for the next such parent.
        const QString* name = NodeName(Bytes, false);
        p.Name = name;
        p.Hash = mode;
        p.Length = Bytes.size();
        if (!Bytes.isEmpty())
            std::memcpy(p.Key, Bytes.data(), size_t(Bytes.size()));
        return name;
    }

    // kNode: a node of the tree. kValue: a VALUE slot of its parent. kSkipped: an element inside a
    // VALUE or skipped element.
    enum { kNode, kValue, kSkipped };
    struct TOpen
    {
        TTreeFilerNode* Node = nullptr;
        int Kind = kNode;
        QStringList Slots;  // from VALUE elements
        QString ValueAttr;
        QString DataType;
        bool HasDataType = false;
        bool EmptyLine = false;
        // Counts VALUE children as well, so positions follow the element order.
        int Children = 0;  // child elements begun so far
    };

    void ReadValueAttributes(TOpen& o, const std::vector<TAttribute>& Attrs)
    {
        if (Attrs.empty())
            return;
        // EmptyLine is read for VALUE elements too, and in strict mode.
        if (const TAttribute* a = FindAttribute(Attrs, "EmptyLine"))
            o.EmptyLine = a->Value == "1";
        // Value and DataType attributes count only for nodes in tolerant reading.
        if (fStrict || o.Kind != kNode)
            return;
        if (const TAttribute* a = FindAttribute(Attrs, "Value"))
            o.ValueAttr = DecodeText(a->Value, fIsUTF8);
        if (const TAttribute* a = FindAttribute(Attrs, "DataType")) {
            // An empty DataType counts as none.
            o.HasDataType = !a->Value.isEmpty();
            o.DataType = DecodeText(a->Value, fIsUTF8);
        }
    }

    // Recurring attribute lists (EmptyLine="1" on every empty value) share one list.
    QStringList Shared(QStringList Lines)
    {
        // Lines must not be empty, which holds because AttributeLines is called only with
        // attributes. Interned lines share their characters, so equal lists land in the same slot.
        QStringList& recent = fRecentAttributes[(quintptr(Lines.first().constData()) >> 4) % std::size(fRecentAttributes)];
        // A repeat returns the kept list, which shares its data, so equal attribute lists share
        // one copy.
        if (recent == Lines)
            return recent;
        recent = std::move(Lines);
        return recent;
    }

    QString Intern(QByteArrayView Bytes)
    {
        // Decodes the bytes only the first time. Bytes over 64 bytes, and colliding keys, are
        // decoded every time.
        return fNames.Get(Bytes, [this](QByteArrayView b) { return DecodeText(b, fIsUTF8); });
    }

    // A node's one value is kept in the tree's own storage, without a string of its own; the
    // slots of a value list are ordinary strings.
    QString ValueText(QByteArrayView Text) { return fArena->StoredBytes(Text, fIsUTF8); }
    // Slots are decoded and brought to the stored form, with line breaks as U+00FF.
    QString ListValueText(QByteArrayView Text) { return StoredForm(DecodeText(Text, fIsUTF8)); }

    TTreeFilerNode& fTarget;
    const bool fStrict;
    // Refers to the variable that ParseDocument sets from the declaration.
    const bool& fIsUTF8;
    std::vector<TOpen> fOpen;
    int fDepth = 0;
    TInternTable fNames;
    // The root's Start sets this, and every later child is made in it.
    TTreeFilerNode::TArena* fArena = nullptr;
    std::vector<TNameSlot> fNameSlots = std::vector<TNameSlot>(kNameSlots);
    std::vector<TPredicted> fPredicted;
    QStringList fRecentAttributes[64];
    QByteArray fLine;
};

namespace {

bool IsPlainElementName(const QString& name)
{
    // An empty name cannot be an element name, so it is written as NODE.
    if (name.isEmpty())
        return false;
    for (QChar qc : name) {
        const char16_t c = qc.unicode();
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    // Names the reader gives a meaning of their own go through the Name attribute.
    return name != QLatin1String("NODE") && name != QLatin1String("VALUE") && name != QLatin1String("br");
}

// Blanks the reader would drop: at either end, or next to a line break.
bool NeedsPreserve(const QString& text)
{
    // Only spaces and control bytes other than CR and LF are tested.
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c > ' ' || c == '\r' || c == '\n')
            continue;
        // The test of i == n - 1 comes first, so s[i + 1] is read only inside the string. " a" and
        // "a\n b" need preserving, and "a b" does not.
        if (i == 0 || i == n - 1 || s[i - 1] == QLatin1Char('\n') || s[i + 1] == QLatin1Char('\r'))
            return true;
    }
    return false;
}

}  // namespace

class TTreeFilerXMLWriter
{
public:
    // Without a sink, ElementText returns the text in memory. Document needs a sink for its final
    // Flush.
    explicit TTreeFilerXMLWriter(QIODevice* Sink = nullptr) : fOut(Sink) {}

    // The whole document, passed on to the sink.
    void Document(const TTreeFilerNode& Root)
    {
        // The declaration follows TreeFilerUTF8Mode.
        fOut.Append(TreeFilerUTF8Mode ? kDeclarationUTF8 : kDeclarationAnsi);
        fOut.Append("\r\n", 2);
        Element(Root, 0);
        fOut.Flush();
    }

    // Only the element, with no declaration.
    QByteArray ElementText(const TTreeFilerNode& Root)
    {
        Element(Root, 0);
        return fOut.Take();
    }

private:
    void OpenTag(const QString& elementName, bool plain, const TTreeFilerNode* node, const QString* text, int level)
    {
        // Element names are ASCII, since they are plain names, NODE or VALUE, so one byte per
        // character is enough.
        fOut.Indent(level);
        fOut.Append('<');
        AppendLatin1(elementName);
        // A plain name is already the element name. Any other name goes into a Name attribute,
        // percent-encoded and then escaped.
        if (node && !plain && !node->Name().isEmpty()) {
            fOut.Append(" Name=\"", 7);
            AppendEscapedText(fOut, XMLPercentEncode(node->Name()));
            fOut.Append('"');
        }
        if (node) {
            const QString comment = node->Comment();
            if (!comment.isEmpty()) {
                fOut.Append(" Comment=\"", 10);
                AppendEscapedText(fOut, XMLPercentEncode(comment));
                fOut.Append('"');
            }
        }
        // text is null for a node without a single value, and then neither attribute is written.
        if (text) {
            if (NeedsPreserve(*text))
                fOut.Append(" xml:space=\"preserve\"");
            // Marks the value as present but empty, so the reader does not take it for a missing
            // one.
            if (text->isEmpty())
                fOut.Append(" EmptyLine=\"1\"");
        }
    }

    void AppendLatin1(const QString& s)
    {
        // Writes the low byte of each character, which is right only for ASCII names.
        char* p = fOut.Room(s.size());
        for (QChar c : s)
            *p++ = char(c.unicode());
        fOut.Done(p);
    }

    void CloseTag(const QString& elementName)
    {
        fOut.Append("</", 2);
        AppendLatin1(elementName);
        fOut.Append(">\r\n", 3);
    }

    // One element on one line: <tag>text</tag> or <tag/>.
    void Leaf(const QString& elementName, bool plain, const TTreeFilerNode* node, const QString* text, int level)
    {
        OpenTag(elementName, plain, node, text, level);
        // An empty value also closes itself. Its EmptyLine="1" keeps it apart from no value.
        if (!text || text->isEmpty()) {
            fOut.Append("/>\r\n", 4);
            return;
        }
        fOut.Append('>');
        AppendEscapedText(fOut, *text);
        CloseTag(elementName);
    }

    void Element(const TTreeFilerNode& n, int level)
    {
        // The tree is limited to MaxDepth levels when saved.
        if (level >= MaxDepth)
            throw ETreeFilerNodeError(QStringLiteral("The tree is nested too deep to be saved"));
        static const QString kNode = QStringLiteral("NODE");
        static const QString kValue = QStringLiteral("VALUE");
        // A name that is no plain element name is written as NODE with a Name attribute.
        const bool plain = IsPlainElementName(n.Name());
        const QString& elementName = plain ? n.Name() : kNode;
        const int valueCount = n.ValueCount();
        // A null first slot means no value, so the node writes no text.
        const QString* first = n.Slot(0);
        const bool oneValue = valueCount == 1 && first;
        QString text;
        // Stored line breaks, U+00FF, become CR LF again, and AppendEscapedText writes them as
        // <br/>.
        if (oneValue)
            text = ReadForm(*first);
        // A node with no children and at most one value fits on one line.
        if (valueCount < 2 && n.NodeCount() == 0) {
            Leaf(elementName, plain, &n, oneValue ? &text : nullptr, level);
            return;
        }
        OpenTag(elementName, plain, &n, oneValue ? &text : nullptr, level);
        fOut.Append('>');
        // A single value stands on the opening line, before the children.
        if (oneValue)
            AppendEscapedText(fOut, text);
        fOut.Append("\r\n", 2);
        // Two or more values become VALUE children. A null slot becomes "<VALUE/>" and an empty
        // one "<VALUE EmptyLine="1"/>", as the reader expects.
        if (valueCount >= 2) {
            for (int i = 0; i < valueCount; ++i) {
                if (const QString* slot = n.Slot(i)) {
                    const QString value = ReadForm(*slot);
                    Leaf(kValue, true, nullptr, &value, level + 1);
                } else {
                    fOut.Indent(level + 1);
                    fOut.Append("<VALUE/>\r\n", 10);
                }
            }
        }
        for (int i = 0; i < n.NodeCount(); ++i)
            Element(*n.NodeByIndex(i), level + 1);
        // The closing tag is indented like the opening one.
        fOut.Indent(level);
        CloseTag(elementName);
    }

    TOut fOut;
};

namespace {

template <typename MakeTokenizer>
void LoadTree(TTreeFilerNode& node, bool strict, MakeTokenizer&& make, bool wellFormed = false)
{
    // isUTF8 must outlive the reader, which holds a reference to it.
    bool isUTF8 = false;
    TTreeFilerXMLReader reader(node, strict, isUTF8);
    // The tokenizer is made after the reader. When it goes out of scope it seeks its stream back,
    // as its destructor does.
    auto tok = make();
    ParseDocument(*tok, reader, isUTF8, wellFormed);
}

}  // namespace

bool TTreeFilerNode::SaveToXML(QStringList& Lines) const
{
    return Guarded([&] {
        const QByteArray element = TTreeFilerXMLWriter().ElementText(*this);
        Lines.clear();
        // Gives two lines, the declaration and the whole element, as TXMLNode::SaveToStrings does.
        Lines << QString::fromLatin1(TreeFilerUTF8Mode ? kDeclarationUTF8 : kDeclarationAnsi) << FromAnsi(element);
    });
}

bool TTreeFilerNode::SaveToXML(QIODevice& Stream) const
{
    // The document goes to the stream in pieces of about a mebibyte while it is built.
    return Guarded([&] { TTreeFilerXMLWriter(&Stream).Document(*this); });
}

bool TTreeFilerNode::SaveToXML(const QString& FileName, bool CreateBackup) const
{
    return Guarded([&] {
        QString backup;
        if (CreateBackup) {
            const QFileInfo info(FileName);
            const QString suffix = info.suffix();
            // For example, "data.xml" keeps its backup as "data.~xml", and "data" keeps it as
            // "data.~xml" too.
            backup = suffix.isEmpty() ? FileName + QStringLiteral(".~xml") : FileName.left(FileName.size() - suffix.size()) + QStringLiteral("~xml");
        }
        // The writer streams straight into the temporary file, so the document is never whole in
        // memory.
        WriteFileAtomically(FileName, [&](QIODevice& f) { TTreeFilerXMLWriter(&f).Document(*this); }, backup);
    });
}

bool TTreeFilerNode::CreateEmptyXML(const QString& FileName)
{
    // Saves an unnamed node with no values or children.
    return TTreeFilerNode().SaveToXML(FileName, false);
}

bool TTreeFilerNode::LoadFromXML(const QStringList& Lines, bool StrictXML)
{
    return Guarded([&] {
        // The lines are joined with CR LF and converted to ANSI bytes, then parsed from memory.
        const QByteArray bytes = ToAnsi(Lines.join(QLatin1String("\r\n")));
        LoadTree(*this, StrictXML, [&] { return std::make_unique<TXMLTokenizer>(bytes); });
    });
}

bool TTreeFilerNode::LoadFromXML(QIODevice& Stream, bool StrictXML)
{
    // Reads through the tokenizer's window. Afterwards the stream stands just past the last token
    // used.
    return Guarded([&] { LoadTree(*this, StrictXML, [&] { return std::make_unique<TXMLTokenizer>(Stream); }); });
}

bool TTreeFilerNode::LoadFromXML(const QString& FileName, bool StrictXML)
{
    // A missing file is no error. The tree is left as it was and the last error is cleared.
    if (!QFileInfo::exists(FileName)) {
        SetLastError(QString());
        return true;
    }
    return Guarded([&] {
        // Read through a window rather than whole: a large file then need not sit in memory
        // beside the tree made of it.
        QFile f(FileName);
        if (!f.open(QIODevice::ReadOnly))
            throw ETreeFilerNodeError(QStringLiteral("Cannot open ") + FileName + QStringLiteral(": ") + f.errorString());
        LoadTree(*this, StrictXML, [&] { return std::make_unique<TXMLTokenizer>(f); });
    });
}

bool TTreeFilerNode::LoadWellFormedXML(const QString& FileName)
{
    return ::LoadWellFormedXML(*this, FileName, {});
}

bool LoadWellFormedXML(TTreeFilerNode& Node, const QString& FileName, const TXMLReadProgress& Progress)
{
    return Guarded([&] {
        QFile f(FileName);
        if (!f.open(QIODevice::ReadOnly))
            throw ETreeFilerNodeError(QStringLiteral("Cannot open ") + FileName + QStringLiteral(": ") + f.errorString());
        // The size is taken before reading, for the progress total.
        const qint64 size = f.size();
        // Tree mode, and the document must read as UTF-8 text (the writer's only form).
        LoadTree(Node, false, [&] {
            auto tok = std::make_unique<TXMLTokenizer>(f);
            if (Progress)
                tok->OnRead = [&Progress, size](qint64 BytesRead) { return Progress(BytesRead, std::max(size, BytesRead)); };
            return tok;
        }, true);
    });
}

bool IsXMLFile(const QString& FileName)
{
    // A file that cannot be opened is not XML.
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(128);
    // A UTF-16 byte order mark, little-endian (FF FE) or big-endian (FE FF), means the code units
    // must be put together before comparing.
    if (head.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(head.at(0));
        const auto b1 = static_cast<unsigned char>(head.at(1));
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
            const bool bigEndian = b0 == 0xFE;
            QString text;
            // The units after the mark are combined from byte pairs, and an odd last byte is left
            // out.
            for (qsizetype i = 2; i + 1 < head.size(); i += 2) {
                const auto lo = static_cast<unsigned char>(head.at(bigEndian ? i + 1 : i));
                const auto hi = static_cast<unsigned char>(head.at(bigEndian ? i : i + 1));
                text += QChar(char16_t(lo | (hi << 8)));
            }
            return text.startsWith(QLatin1String("<?xml"));
        }
    }
    // Without a UTF-16 mark the bytes must begin with "<?xml" exactly, so a UTF-8 byte order mark
    // in front makes this false.
    return head.startsWith("<?xml");
}
