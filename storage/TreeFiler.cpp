/*
 * Keeps a tree of named nodes whose values are stored as texts in a stored form: each line break
 * (CR LF, lone CR or lone LF) becomes one 0x00FF character and NUL characters are dropped, and
 * readers turn 0x00FF back into CR LF. Nodes, child lists, names and many texts live in an arena
 * shared by one tree; each name is interned once per arena, so lookups compare names by address. A
 * node with many children builds a hash index on demand; appends keep it current and other changes
 * drop it. A node holds one value slot in fValue or a slot list in its extra block, and typed
 * accessors write and read their text forms. The TreeFilerInternal helpers read input up to a size
 * bound and replace files atomically, with an optional backup.
 */
#include "storage/TreeFiler.h"

#include "storage/TreeFilerInternal.h"

#include "platform/core/AnsiCodePage.h"
#include "platform/core/Base64.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <emmintrin.h>

// When true, SetAsWideStringItem, AsUTF8StringItem and SetAsUTF8StringItem throw kWideError
// instead of working; WriteWideString does not check it.
bool TreeFilerUTF8Mode = false;

namespace {

// Each thread has its own last error: SetLastError writes it and TreeFilerLastError reads it back,
// so threads do not see each other's messages.
thread_local QString gLastError;

// The single character that StoredForm and the arena writers put in place of each line break;
// ReadForm expands every occurrence into CR LF.
const QChar kStoredLineBreak(0x00FF);
const QString kWideError = QStringLiteral("Cannot use Wide functions in UTF8 modus (use normal string functions)");
// Marks a value holding the UTF-16LE bytes of a text, Base64 encoded without padding;
// AsWideStringItem decodes any item that starts with it.
const QString kWidePrefix = QStringLiteral("@Wide:");

// Below this many children a scan is cheaper than keeping a lookup index.
constexpr int kIndexThreshold = 64;

// Calls Fn(prefix, index) for every way Name reads as prefix[index] (any "[" may start the
// index; the last character is dropped whatever it is).
template <typename Fn>
void ForEachListIndex(const QString& Name, Fn&& fn)
{
    // Example: "a[1][2]" (n = 7). At p = 1 the candidate is "1][2", which is passed on only if
    // TryStrToInt accepts it; at p = 4 restLen is 1 and "2" gives fn("a[1]", 2). "x[]" and a
    // trailing "[" give restLen <= 0 and are skipped.
    const int n = int(Name.size());
    for (int p = 0; p < n; ++p) {
        if (Name.at(p) != QLatin1Char('['))
            continue;
        // The index text runs from just after "[" up to, but not including, the last character of
        // the name.
        const int restLen = n - p - 2;
        if (restLen <= 0)
            continue;
        int v;
        if (TryStrToInt(Name.mid(p + 1, restLen), v))
            fn(QStringView(Name).left(p), v);
    }
}

// Writes the low byte and then the high byte of each code unit, so the bytes are little-endian
// whatever the host order; the output is always twice the string's length.
QByteArray Utf16LEBytes(const QString& s)
{
    QByteArray out;
    out.resize(s.size() * 2);
    char* p = out.data();
    for (QChar c : s) {
        *p++ = char(c.unicode() & 0xFF);
        *p++ = char(c.unicode() >> 8);
    }
    return out;
}

// An odd trailing byte is ignored: the loop needs a full pair, and the output is sized to size /
// 2.
QString FromUtf16LEBytes(const QByteArray& b)
{
    QString out;
    out.resize(b.size() / 2);
    QChar* q = out.data();
    const auto* p = reinterpret_cast<const uchar*>(b.constData());
    for (qsizetype i = 0; i + 1 < b.size(); i += 2)
        *q++ = QChar(char16_t(p[i] | (p[i + 1] << 8)));
    return out;
}

// The form SetAsWideStringItem and WriteWideString store: the prefix followed by Base64 of the
// UTF-16LE bytes.
QString WideText(const QString& Value)
{
    return kWidePrefix + QString::fromLatin1(Base64EncodeNoPad(Utf16LEBytes(Value)));
}

// The typed value of slot Index of Node, or Default when there is no node or no value.
template <typename T>
T KeyedOr(const TTreeFilerNode* Node, int Index, T Default, T (TTreeFilerNode::*Get)(int) const)
{
    // Callers receive Default both when the child is missing and when it has no value in slot
    // Index, so the two cases cannot be told apart from the result.
    return Node && Node->ItemExists(Index) ? (Node->*Get)(Index) : Default;
}

// Example: ("Row", 7) gives "Row[7]". Sixteen chars are enough for any int in decimal plus the
// terminator.
QString ListName(const QString& Name, int Index)
{
    // One allocation: list elements are named this way by the hundred thousand.
    char index[16];
    // snprintf returns the digit count, which is used as the Latin-1 length so that no second
    // strlen is needed.
    const int len = std::snprintf(index, sizeof index, "%d", Index);
    QString out;
    out.reserve(Name.size() + len + 2);
    out.append(Name).append(QLatin1Char('[')).append(QLatin1String(index, len)).append(QLatin1Char(']'));
    return out;
}

}  // namespace

namespace TreeFilerInternal {

// Turns a text into the stored form. It never returns a null string, so a slot set through it
// always counts as present (Slot treats null as absent). Example: "a\r\nb\rc\n" becomes a, 0x00FF,
// b, 0x00FF, c, 0x00FF.
QString StoredForm(const QString& Text)
{
    const QChar* p = Text.constData();
    const qsizetype n = Text.size();
    qsizetype i = 0;
    // The fast scan stops at the first character that needs changing; a text without one is
    // returned unchanged and nothing is allocated.
    while (i < n && p[i] != QLatin1Char('\r') && p[i] != QLatin1Char('\n') && p[i] != QChar(0))
        ++i;
    if (i == n)
        return Text.isNull() ? QString(QLatin1String("")) : Text;
    QString out;
    out.reserve(n);
    // The clean prefix before the first special character is copied in one step.
    out.append(p, i);
    // Every line break is one: CR LF, a lone CR and a lone LF alike.
    for (; i < n; ++i) {
        const QChar c = p[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            out.append(kStoredLineBreak);
            if (c == QLatin1Char('\r') && i + 1 < n && p[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c != QChar(0)) {
            out.append(c);
        }
    }
    return out;
}

QString ReadForm(const QString& Stored)
{
    // Most texts have no line break: a quick search tells.
    if (!Stored.contains(kStoredLineBreak))
        return Stored;
    // Each stored break grows into two characters, so the output length is the stored length plus
    // the break count. Example: a, 0x00FF, b (length 3, one break) becomes "a\r\nb" (length 4).
    const qsizetype breaks = Stored.count(kStoredLineBreak);
    // Built in one pass: replacing in place moves the rest of the text at every break, which
    // takes minutes for a text of many megabytes.
    QString out(Stored.size() + breaks, Qt::Uninitialized);
    QChar* o = out.data();
    for (const QChar c : Stored) {
        if (c == kStoredLineBreak) {
            *o++ = QLatin1Char('\r');
            *o++ = QLatin1Char('\n');
        } else {
            *o++ = c;
        }
    }
    return out;
}

// Rejects exactly the characters that StoredForm would change, so a node name is always kept as
// given.
void CheckName(const QString& Name)
{
    for (QChar c : Name)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            throw ETreeFilerNodeError(QStringLiteral("Name contains invalid charactes"));
}

void SetLastError(const QString& Message)
{
    gLastError = Message;
}

// Each line is read as "Key=Value". A line matches only when its first "=" comes right after a key
// that equals Name, ignoring case. The first matching line wins and a null string means none
// matched. Example: Name "name" with the line "Name=a=b" returns "a=b". A line with no "=" (index
// -1) never matches.
QString AttributeValueOf(const QStringList& Lines, const QString& Name)
{
    for (const QString& line : Lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq == Name.size() && QStringView(line).left(eq).compare(Name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

QString ExceptionText(const std::exception& e)
{
    // Messages of this library's Exception type come out as given; std::bad_alloc gets fixed text,
    // and any other exception gets its what() read as UTF-8.
    if (const auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->Message();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("Out of memory");
    return QString::fromUtf8(e.what());
}

// Reads the rest of a stream into memory and throws when it is unreadable, larger than
// MaxInputSize, or, for a random-access device, still has data after the expected size.
QByteArray ReadStreamBounded(QIODevice& Stream)
{
    if (!Stream.isReadable())
        throw ETreeFilerNodeError(QStringLiteral("The stream cannot be read"));
    // A sequential device has no size to check in advance, so -1 selects the chunked loop further
    // down.
    const qint64 size = Stream.isSequential() ? -1 : Stream.size() - Stream.pos();
    if (size > MaxInputSize)
        throw ETreeFilerNodeError(QStringLiteral("The data is larger than 1 GiB"));
    QByteArray data;
    if (size >= 0) {
        data.resize(size);
        qint64 got = 0;
        while (got < size) {
            // Reads can be short, so the loop keeps reading until the expected size is reached; a
            // read returning 0 or an error stops it, and the buffer is cut to what arrived.
            const qint64 n = Stream.read(data.data() + got, size - got);
            if (n <= 0)
                break;
            got += n;
        }
        data.resize(got);
        // After a full read, one byte more that can still be read means the device grew meanwhile.
        // That extra byte is consumed, but the throw follows anyway.
        if (!Stream.atEnd() && got == size && Stream.read(1).size() > 0)
            throw ETreeFilerNodeError(QStringLiteral("The stream changed while it was read"));
        return data;
    }
    // The buffer grows by 1 MiB per read and is cut back each time to the bytes actually read. The
    // loop ends at the first read that returns 0 or an error.
    const qint64 chunk = 1 << 20;
    for (;;) {
        const qsizetype at = data.size();
        data.resize(at + chunk);
        const qint64 n = Stream.read(data.data() + at, chunk);
        // n is -1 on error, so it is clamped to 0 before the resize.
        data.resize(at + std::max<qint64>(n, 0));
        if (n <= 0)
            break;
        // The bound is checked after each chunk, so the buffer can pass MaxInputSize by up to one
        // chunk before the throw.
        if (data.size() > MaxInputSize)
            throw ETreeFilerNodeError(QStringLiteral("The data is larger than 1 GiB"));
    }
    return data;
}

QByteArray ReadFileBounded(const QString& FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw ETreeFilerNodeError(QStringLiteral("Cannot open ") + FileName + QStringLiteral(": ") + f.errorString());
    return ReadStreamBounded(f);
}

// write() may accept only part of the data, so the loop goes on until all of it is written; a
// write returning 0 or less throws with the device's error.
void WriteToStream(QIODevice& Stream, QByteArrayView Data)
{
    qint64 done = 0;
    while (done < Data.size()) {
        const qint64 n = Stream.write(Data.constData() + done, Data.size() - done);
        if (n <= 0)
            throw ETreeFilerNodeError(QStringLiteral("Cannot write: ") + Stream.errorString());
        done += n;
    }
}

// QSaveFile writes to a temporary file and renames it over FileName only at commit(). If Write or
// the flush throws, commit() is never reached, and QSaveFile drops its uncommitted data when
// destroyed, which leaves the old FileName unchanged.
void WriteFileAtomically(const QString& FileName, const std::function<void(QIODevice&)>& Write, const QString& BackupName)
{
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        throw ETreeFilerNodeError(QStringLiteral("Cannot create ") + FileName + QStringLiteral(": ") + f.errorString());
    Write(f);
    if (!f.flush())
        throw ETreeFilerNodeError(QStringLiteral("Cannot write ") + FileName + QStringLiteral(": ") + f.errorString());
    if (!BackupName.isEmpty() && QFileInfo::exists(FileName)) {
        // Keep the old file under the backup name; the new one then replaces it in one step,
        // so FileName never goes missing.
        const QString tmp = BackupName + QStringLiteral(".tmp");
        // A stale temporary file is removed first, because QFile::copy does not overwrite an
        // existing target.
        QFile::remove(tmp);
        if (QFile::copy(FileName, tmp)) {
            // If the rename fails, the temporary copy is removed and the previous backup stays; a
            // failed backup does not stop the commit below.
            if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(BackupName).constData()) != 0)
                QFile::remove(tmp);
        }
    }
    // Only here does the new content replace FileName.
    if (!f.commit())
        throw ETreeFilerNodeError(QStringLiteral("Cannot write ") + FileName + QStringLiteral(": ") + f.errorString());
}

}  // namespace TreeFilerInternal

using namespace TreeFilerInternal;

// Returns the last message stored by SetLastError on the calling thread.
QString TreeFilerLastError()
{
    return gLastError;
}

// Name lookups of large nodes: the last child of every name and the highest list index of
// every list name, kept up to date by appends and dropped by every other change.
struct TTreeFilerNode::TChildIndex
{
    // insert() overwrites, so each name maps to its most recently added child. This matches the
    // last-to-first scan in FindNode.
    QHash<QString, TTreeFilerNode*> LastByName;
    // For each list prefix, the highest non-negative index seen in any child's name. Example:
    // children "a[0]" and "a[3]" give ListMax["a"] == 3.
    QHash<QString, int> ListMax;

    void Add(TTreeFilerNode* Child)
    {
        LastByName.insert(Child->Name(), Child);
        // Every split that ForEachListIndex finds is recorded, so "a[1][2]" counts as index 2 of
        // the list "a[1]".
        ForEachListIndex(Child->Name(), [this](QStringView prefix, int v) {
            if (v < 0)
                return;
            auto it = ListMax.find(prefix.toString());
            if (it == ListMax.end())
                ListMax.insert(prefix.toString(), v);
            else if (v > *it)
                *it = v;
        });
    }
};

struct TTreeFilerNode::TExtra
{
    // Attributes are what most nodes with anything extra have (every list element read from
    // XML): the rest sits in a second, rarer block.
    QStringList Attributes;
    // Holds what few nodes have: a comment, a slot list, and the child index of a large node.
    struct TMore
    {
        QString Comment;
        // The value slots when they are not exactly one slot holding a value.
        QStringList Values;
        // When true, Values holds every slot and fValue is kept null; SetSlot, SetSlots and
        // ClearValues keep the two in step.
        bool ValueList = false;
        std::unique_ptr<TChildIndex> Index;
    };
    std::unique_ptr<TMore> More;

    // Creates the rarer block on first use, so nodes that only need attributes never allocate it.
    TMore& M()
    {
        if (!More)
            More = std::make_unique<TMore>();
        return *More;
    }
};

const QString TTreeFilerNode::kNoName;
// A non-null empty text returned when a stored result is empty, so the slot still reads as
// present.
const QString TTreeFilerNode::TArena::kEmptyText = QString(QLatin1String(""));

// ---- arena texts --------------------------------------------------------------------------------

QString TTreeFilerNode::TArena::StoredText(QStringView Value)
{
    // Makes a stored-form text in arena memory. The QString only refers to that memory through
    // fromRawData, so the text is valid only while the arena's memory is.
    const char16_t* s = Value.utf16();
    const qsizetype n = Value.size();
    // Most texts hold no line break or NUL: one cheap pass tells, then they are copied whole.
    bool plain = true;
    // The plain check is branch-free over the whole text; a plain text is handed to Text()
    // unchanged.
    for (qsizetype i = 0; i < n; ++i)
        plain &= !(s[i] == u'\r' || s[i] == u'\n' || s[i] == 0);
    if (plain)
        return Text(s, n);
    // The stored form is never longer than the input, so n code units are always enough.
    auto* p = static_cast<char16_t*>(Allocate(size_t(n) * 2, alignof(char16_t)));
    qsizetype k = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == u'\r' || s[i] == u'\n') {
            p[k++] = kStoredLineBreak.unicode();
            // A CR directly followed by LF is one break: the LF is skipped.
            if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n')
                ++i;
        } else if (s[i] != 0) {
            p[k++] = s[i];
        }
    }
    return k > 0 ? QString::fromRawData(reinterpret_cast<const QChar*>(p), k) : kEmptyText;
}

// Turns raw bytes into a stored text: ASCII input is widened straight into arena memory, and
// anything else is decoded as UTF-8 or as the ANSI code page.
QString TTreeFilerNode::TArena::StoredBytes(QByteArrayView Bytes, bool IsUTF8)
{
    const auto* s = reinterpret_cast<const uchar*>(Bytes.data());
    const qsizetype n = Bytes.size();
    if (n == 0)
        return kEmptyText;
    auto* p = static_cast<char16_t*>(Allocate(size_t(n) * 2, alignof(char16_t)));
    // Widened sixteen bytes at a time while looking for bytes above ASCII and for line breaks
    // and NUL, which need more than widening.
    const __m128i zero = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    __m128i high = zero;
    __m128i special = zero;
    qsizetype i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // OR-ing every block together leaves a top bit set if any byte is 0x80 or more; movemask
        // below reads those top bits.
        high = _mm_or_si128(high, v);
        // Each compare sets a lane to all ones for a NUL, CR or LF byte, and the OR keeps any hit
        // across blocks.
        special = _mm_or_si128(special, _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        // Interleaving with zero bytes turns each byte into a 16-bit code unit: the low eight
        // bytes are unpacked first, then the high eight.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 8), _mm_unpackhi_epi8(v, zero));
    }
    bool above = _mm_movemask_epi8(high) != 0;
    bool breaks = _mm_movemask_epi8(special) != 0;
    // The last 0 to 15 bytes are checked and widened one at a time.
    for (; i < n; ++i) {
        above |= s[i] >= 0x80;
        breaks |= s[i] == '\r' || s[i] == '\n' || s[i] == 0;
        p[i] = s[i];
    }
    if (above) {
        // The widened copy is left unused; such texts are few.
        const QString decoded = IsUTF8 ? QString::fromUtf8(Bytes) : FromAnsi(Bytes.toByteArray());
        return StoredText(decoded);
    }
    if (!breaks)
        return QString::fromRawData(reinterpret_cast<const QChar*>(p), n);
    // The compaction writes in place over p while reading s, and k never passes i. Example:
    // "ab\r\n" gives a, b, 0x00FF with k == 3.
    qsizetype k = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            p[k++] = kStoredLineBreak.unicode();
            if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n')
                ++i;
        } else if (s[i] != 0) {
            p[k++] = s[i];
        }
    }
    // A text made only of NUL bytes ends with k == 0 and returns the shared empty text.
    return k > 0 ? QString::fromRawData(reinterpret_cast<const QChar*>(p), k) : kEmptyText;
}

// Takes UTF-16LE code units; an odd trailing byte is ignored because n is size / 2.
QString TTreeFilerNode::TArena::StoredUtf16(QByteArrayView Units)
{
    const qsizetype n = Units.size() / 2;
    if (n == 0)
        return kEmptyText;
    auto* p = static_cast<char16_t*>(Allocate(size_t(n) * 2, alignof(char16_t)));
    std::memcpy(p, Units.data(), size_t(n) * 2);
    // The input is little-endian, so on a big-endian host each copied unit is byte-swapped before
    // it is inspected.
    if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        for (qsizetype i = 0; i < n; ++i)
            p[i] = char16_t((p[i] >> 8) | (p[i] << 8));
    // Eight code units at a time tell whether there is a line break or NUL to change.
    const __m128i zero = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi16('\r');
    const __m128i lf = _mm_set1_epi16('\n');
    __m128i special = zero;
    qsizetype i = 0;
    // Eight 16-bit lanes per block are compared against NUL, CR and LF; the remainder is checked
    // one unit at a time below.
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        special = _mm_or_si128(special, _mm_or_si128(_mm_cmpeq_epi16(v, zero), _mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf))));
    }
    bool plain = _mm_movemask_epi8(special) == 0;
    for (; i < n; ++i)
        plain &= !(p[i] == u'\r' || p[i] == u'\n' || p[i] == 0);
    if (plain)
        return QString::fromRawData(reinterpret_cast<const QChar*>(p), n);
    // The stored form is never longer: it is made in place.
    qsizetype k = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == u'\r' || p[i] == u'\n') {
            const bool pair = p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n';
            p[k++] = kStoredLineBreak.unicode();
            if (pair)
                ++i;
        } else if (p[i] != 0) {
            p[k++] = p[i];
        }
    }
    return k > 0 ? QString::fromRawData(reinterpret_cast<const QChar*>(p), k) : kEmptyText;
}

// Values within the TNumberTexts range are formatted once per arena. The table is created on first
// use, and a null entry marks a value not yet seen, so later calls return the same text.
QString TTreeFilerNode::TArena::IntegerText(qint64 Value)
{
    QString* cached = nullptr;
    if (Value >= TNumberTexts::kLowest && Value <= TNumberTexts::kHighest) {
        if (!Numbers)
            Numbers = std::make_unique<TNumberTexts>();
        cached = &Numbers->Integers[Value - TNumberTexts::kLowest];
        if (!cached->isNull())
            return *cached;
    }
    char16_t buf[24];
    // WriteInteger returns the end of the digits it wrote, so the difference is the text's length.
    QString text = Text(buf, ::WriteInteger(buf, Value) - buf);
    if (cached)
        *cached = text;
    return text;
}

QString TTreeFilerNode::TArena::FloatText(double Value)
{
    // Whole values below 10^15 print as the integer would.
    if (Value > -1e15 && Value < 1e15 && Value == std::trunc(Value))
        return IntegerText(qint64(Value));
    if (!Numbers)
        Numbers = std::make_unique<TNumberTexts>();
    quint64 bits;
    std::memcpy(&bits, &Value, sizeof bits);
    // A direct-mapped cache indexed by mixed bits of the double. The mask needs kRecentFloats to
    // be a power of two, and a collision simply replaces the entry.
    auto& recent = Numbers->RecentFloats[(bits ^ (bits >> 29) ^ (bits >> 47)) & (TNumberTexts::kRecentFloats - 1)];
    // A null text marks an unused entry; comparing the bits alone would not be enough, because
    // zero bits are also the value +0.0.
    if (recent.Text.isNull() || recent.Bits != bits) {
        char16_t text[MaxStoredFloatText];
        const int len = FloatToStoredText(Value, text);
        recent.Bits = bits;
        recent.Text = Text(text, len);
    }
    return recent.Text;
}

// ---- child list ---------------------------------------------------------------------------------

namespace {

// Pooled lists hold 4, 8, 16 ... slots; larger ones grow by half.
int ListCapacityFor(int Wanted)
{
    // Example: Wanted 5 gives 8 and Wanted 2048 gives 2048. Wanted 3000 passes the 4 << 9 = 2048
    // cap and gives 3000 + 1500 = 4500. Wanted 0 or less gives 4.
    int c = 4;
    while (c < Wanted && c < (4 << 9))
        c *= 2;
    return c >= Wanted ? c : Wanted + Wanted / 2;
}

}  // namespace

// The list never shrinks. The new block comes from the arena, the pointers are copied over, and
// the old block goes back to the arena with its old capacity so it can be pooled again.
void TTreeFilerNode::TChildList::Reserve(TArena& Arena, int Capacity)
{
    const int old = fBlock ? fBlock->Capacity : 0;
    if (Capacity <= old)
        return;
    Capacity = ListCapacityFor(Capacity);
    // A block is a TBlock header followed directly by its pointers, which is why block + 1 is the
    // first item.
    const size_t bytes = sizeof(TBlock) + size_t(Capacity) * sizeof(TTreeFilerNode*);
    auto* block = static_cast<TBlock*>(Arena.AllocateList(Capacity, bytes));
    block->Count = 0;
    if (fBlock) {
        block->Count = fBlock->Count;
        std::memcpy(block + 1, fBlock + 1, size_t(fBlock->Count) * sizeof(TTreeFilerNode*));
        Arena.FreeList(fBlock, old);
    }
    block->Capacity = Capacity;
    fBlock = block;
}

void TTreeFilerNode::TChildList::Append(TArena& Arena, TTreeFilerNode* Node)
{
    // The node is owned until it is stored, so if Reserve throws, the node is freed instead of
    // lost.
    std::unique_ptr<TTreeFilerNode> owned(Node);
    const int n = Count();
    if (!fBlock || n == fBlock->Capacity)
        Reserve(Arena, n + 1);
    Items()[n] = owned.release();
    fBlock->Count = n + 1;
}

// Index must be in [0, Count()). The later pointers move down by one, and the caller owns the
// returned node.
TTreeFilerNode* TTreeFilerNode::TChildList::Take(int Index)
{
    TTreeFilerNode** items = Items();
    TTreeFilerNode* node = items[Index];
    std::memmove(items + Index, items + Index + 1, size_t(fBlock->Count - Index - 1) * sizeof(TTreeFilerNode*));
    --fBlock->Count;
    return node;
}

// Puts Node at Index without deleting anything; the caller owns the returned old child.
TTreeFilerNode* TTreeFilerNode::TChildList::Exchange(int Index, TTreeFilerNode* Node)
{
    TTreeFilerNode* old = Items()[Index];
    Items()[Index] = Node;
    return old;
}

// Deletes every child; each node's destroying delete returns its memory to the arena.
void TTreeFilerNode::TChildList::Clear(TArena* Arena)
{
    TBlock* block = fBlock;
    if (!block)
        return;
    fBlock = nullptr;
    TTreeFilerNode** items = reinterpret_cast<TTreeFilerNode**>(block + 1);
    // Releasing a value is an atomic update of its text's header, which lies anywhere in the
    // heap: fetching the headers of all the list's values first lets those misses overlap.
    for (int i = 0; i < block->Count; ++i)
        if (const void* d = items[i]->fValue.data_ptr().d_ptr())
            __builtin_prefetch(d, 1);
    for (int i = 0; i < block->Count; ++i)
        delete items[i];
    // A list exists only once its node had an arena.
    Arena->FreeList(block, block->Capacity);
}

// Used when the whole arena is about to go. It runs only the parts that hold outside memory (child
// lists, extra blocks, values), at every depth, without returning node memory, and frees with
// std::free only blocks too large to pool.
void TTreeFilerNode::TChildList::Abandon()
{
    TBlock* block = fBlock;
    if (!block)
        return;
    fBlock = nullptr;
    TTreeFilerNode** items = reinterpret_cast<TTreeFilerNode**>(block + 1);
    for (int i = 0; i < block->Count; ++i) {
        TTreeFilerNode* c = items[i];
        // Runs before the child's own pieces are released, so grandchildren go too.
        c->fNodes.Abandon();
        c->fExtra.reset();
        c->fValue.~QString();
    }
    if (block->Capacity > TArena::kMaxPooledCapacity)
        std::free(block);
}

// Keeps the children the predicate does not reject, in their order, and deletes the rejected ones.
template <typename Reject>
void TTreeFilerNode::TChildList::RemoveIf(Reject&& reject)
{
    TTreeFilerNode** items = Items();
    int kept = 0;
    for (int i = 0; i < Count(); ++i) {
        if (reject(items[i]))
            delete items[i];
        else
            items[kept++] = items[i];
    }
    if (fBlock)
        fBlock->Count = kept;
}

// ---- node ------------------------------------------------------------------------------------

TTreeFilerNode::TTreeFilerNode() = default;

// Only the arena's last owner can skip per-node freeing: the arena's blocks then take the whole
// tree's memory back at once.
TTreeFilerNode::~TTreeFilerNode()
{
    TArena* arena = Arena();
    // The last owner of the arena lets the blocks take the whole tree's memory back at once.
    if (HoldsArena() && arena->Refs.load(std::memory_order_acquire) == 1) {
        arena->Dying = true;
        // HoldsOutside means some node in the tree holds heap memory (a value text, an extra
        // block, a child added from outside), which must still be released one by one.
        if (arena->HoldsOutside) {
            fNodes.Abandon();
        } else {
            // Nothing below holds memory of its own: the blocks take everything.
            fNodes.Forget();
        }
    }
    // After Abandon or Forget the list is empty, so this Clear does nothing; otherwise it frees
    // the children one at a time.
    fNodes.Clear(arena);
    fExtra.reset();
    if (HoldsArena())
        arena->Release();
}

// A destroying delete, so that arena nodes go back to their arena and are not handed to the global
// heap.
void TTreeFilerNode::operator delete(TTreeFilerNode* Node, std::destroying_delete_t)
{
    // A root made by Create was allocated normally.
    if (!Node->InArena()) {
        Node->~TTreeFilerNode();
        ::operator delete(Node);
        return;
    }
    TArena* arena = Node->Arena();
    if (!Node->HoldsArena()) {
        // The tree's owner keeps the arena alive meanwhile.
        Node->~TTreeFilerNode();
        arena->FreeNode(Node);
        return;
    }
    // The destructor drops the node's own reference, so the extra one keeps the arena alive for
    // FreeNode; the final Release may then free it.
    arena->AddRef();  // the node's own reference may be the last one
    Node->~TTreeFilerNode();
    arena->FreeNode(Node);
    arena->Release();
}

std::unique_ptr<TTreeFilerNode> TTreeFilerNode::Create()
{
    return std::make_unique<TTreeFilerNode>();
}

std::unique_ptr<TTreeFilerNode> TTreeFilerNode::Create(std::shared_ptr<TTreeFilerMemory> Memory)
{
    auto root = std::make_unique<TTreeFilerNode>();
    // The aliasing constructor points at the memory's state but shares ownership of Memory itself,
    // so the TTreeFilerMemory lives as long as the arena uses it.
    if (Memory)
        root->ChildArena().Memory = std::shared_ptr<TTreeFilerMemory::TState>(Memory, Memory->fState.get());
    return root;
}

TTreeFilerMemory::TTreeFilerMemory(size_t MaxBytes) : fState(std::make_unique<TState>(MaxBytes)) {}

TTreeFilerMemory::~TTreeFilerMemory() = default;

size_t TTreeFilerMemory::KeptBytes() const
{
    // Takes the state's mutex before reading the count.
    std::lock_guard<std::mutex> lock(fState->Mutex);
    return fState->KeptBytes;
}

TTreeFilerNode::TArena& TTreeFilerNode::ChildArena()
{
    // A root gets its arena on first need; SetArena is given the same flags as for a root that
    // holds its own arena.
    if (!Arena())
        SetArena(new TArena, false, true);
    return *Arena();
}

TTreeFilerNode* TTreeFilerNode::NewNode(TArena& Arena)
{
    // Placement-new into arena memory. The node does not hold a reference to the arena, because
    // the tree's owner keeps it alive.
    auto* n = new (Arena.AllocateNode()) TTreeFilerNode;
    n->SetArena(&Arena, true, false);
    return n;
}

void TTreeFilerNode::NoteValue() const
{
    // Only a value whose data is mutable in Qt's sense marks the arena; texts made by fromRawData
    // and literals do not.
    if (fValue.data_ptr().isMutable())
        NoteOutside();
}

void TTreeFilerNode::NoteOutside() const
{
    if (TArena* arena = Arena())
        arena->HoldsOutside = true;
}

TTreeFilerNode::TExtra& TTreeFilerNode::Extra()
{
    if (!fExtra) {
        // A first extra block is heap memory, so the arena must free nodes one at a time from now
        // on.
        fExtra = std::make_unique<TExtra>();
        NoteOutside();
    }
    return *fExtra;
}

// Gives null below kIndexThreshold. Otherwise it builds the index once, adding the children first
// to last so that the last child of each name wins, and keeps it until DropChildIndex.
const TTreeFilerNode::TChildIndex* TTreeFilerNode::ChildIndex() const
{
    if (fNodes.Count() < kIndexThreshold)
        return nullptr;
    if (!fExtra) {
        fExtra = std::make_unique<TExtra>();
        NoteOutside();
    }
    TExtra::TMore& more = fExtra->M();
    if (!more.Index) {
        auto index = std::make_unique<TChildIndex>();
        index->LastByName.reserve(fNodes.Count());
        for (TTreeFilerNode* c : fNodes)
            index->Add(c);
        more.Index = std::move(index);
    }
    return more.Index.get();
}

// Called by every change that appends nothing, because LastByName and ListMax cannot be undone one
// entry at a time.
void TTreeFilerNode::DropChildIndex() const
{
    if (fExtra && fExtra->More)
        fExtra->More->Index.reset();
}

// ---- structure ----------------------------------------------------------------------------

// Child must come from this node's arena.
void TTreeFilerNode::AppendChild(std::unique_ptr<TTreeFilerNode> Child)
{
    Child->fParent = this;
    TTreeFilerNode* c = Child.get();
    // The adopted child may hold heap memory of its own, so the arena is marked to free nodes one
    // by one.
    ChildArena().HoldsOutside = true;
    fNodes.Append(ChildArena(), Child.release());
    // An existing index is kept current on append instead of being dropped.
    if (fExtra && fExtra->More && fExtra->More->Index)
        fExtra->More->Index->Add(c);
}

TTreeFilerNode* TTreeFilerNode::AddNode(const QString& Name)
{
    TArena& arena = ChildArena();
    return AddNamed(arena, arena.Intern(Name));  // Intern checks the name
}

// Name must already be interned in arena; the new child is appended last and added to an existing
// index.
TTreeFilerNode* TTreeFilerNode::AddNamed(TArena& arena, const QString* Name)
{
    TTreeFilerNode* c = NewNode(arena);
    c->fName = Name;
    c->fParent = this;
    fNodes.Append(arena, c);
    if (fExtra && fExtra->More && fExtra->More->Index)
        fExtra->More->Index->Add(c);
    return c;
}

std::unique_ptr<TTreeFilerNode> TTreeFilerNode::TakeChild(int Index)
{
    // The index is dropped because a removed child may have been the last of its name or set a
    // list maximum.
    std::unique_ptr<TTreeFilerNode> c(fNodes.Take(Index));
    DropChildIndex();
    c->fParent = nullptr;
    return c;
}

int TTreeFilerNode::IndexOfChild(const TTreeFilerNode* Child) const
{
    // Searches from the end, where recent children are; -1 when Child is not a child of this node.
    for (int i = fNodes.Count() - 1; i >= 0; --i)
        if (fNodes.At(i) == Child)
            return i;
    return -1;
}

TTreeFilerNode* TTreeFilerNode::AddUnChecked(const QString& Name)
{
    return AddNode(Name);
}

TTreeFilerNode* TTreeFilerNode::AddUnChecked(const QString& Name, int Index)
{
    TArena& arena = ChildArena();
    // The base name is interned (and checked) first; its address identifies the list in the
    // arena's ListNames.
    const QString* base = arena.Intern(Name);
    // List elements are named this way by the hundred thousand: their names are kept by
    // index for the few list names of a tree.
    TArena::TListNames* list = nullptr;
    for (TArena::TListNames& l : arena.ListNames)
        if (l.Base == base) {
            list = &l;
            break;
        }
    // A base name that does not fit in the cache, and a negative or too high index, fall back to
    // formatting and interning the name each time.
    if (!list && arena.ListNames.size() < TArena::kMaxListNames)
        list = &arena.ListNames.emplace_back(TArena::TListNames{base, {}});
    if (!list || Index < 0 || Index >= TArena::kMaxListIndex)
        return AddNamed(arena, arena.Intern(ListName(Name, Index)));
    // ByIndex grows with nulls up to Index; each slot is filled with the interned "Name[Index]" on
    // first use. Example: ("Row", 7) is formatted once, and later calls for it in any parent reuse
    // the pointer.
    if (size_t(Index) >= list->ByIndex.size())
        list->ByIndex.resize(size_t(Index) + 1, nullptr);
    const QString*& name = list->ByIndex[size_t(Index)];
    if (!name)
        name = arena.Intern(ListName(Name, Index));
    return AddNamed(arena, name);
}

TTreeFilerNode* TTreeFilerNode::FindNode(const QString& Name) const
{
    const int n = fNodes.Count();
    if (n == 0)
        return nullptr;
    // Large nodes look the name up by value in the hash index; the result is the same last exact
    // match the scan below gives.
    if (n >= kIndexThreshold)
        if (const TChildIndex* index = ChildIndex())
            return index->LastByName.value(Name, nullptr);
    // Every child's name is its tree's one copy of that name: found once, it is compared by
    // address, and a name the tree never had ends the search at once.
    const QString* name = fNodes.At(0)->Arena()->Lookup(Name);
    if (!name)
        return nullptr;
    // The scan runs from the end, so with duplicate names the last child of that name is returned.
    // The match is exact and case-sensitive.
    for (int i = n - 1; i >= 0; --i)
        if (fNodes.At(i)->fName == name)
            return fNodes.At(i);
    return nullptr;
}

// One recent-text ring and one interned-name pointer are kept per field name, indexed like fNames.
TTreeFilerFields::TTreeFilerFields(QStringList Names)
    : fNames(std::move(Names)), fRecentTexts(size_t(fNames.size())), fTreeNames(size_t(fNames.size()))
{
}

// Field must be a valid index into the names. Default is returned when there is no node or slot 0
// is absent.
QString TTreeFilerFields::String(int Field, const TTreeFilerNode* Found, const QString& Default)
{
    const QString* stored = Found ? Found->Slot(0) : nullptr;
    if (!stored)
        return Default;
    TRecentTexts& recent = fRecentTexts[size_t(Field)];
    // A stored text equal to a text as read holds no line break, so it reads as it stands.
    for (const QString& text : recent.Texts)
        if (!text.isNull() && *stored == text)
            return text;
    // Texts read most recently rotate through the ring, so a value repeated across records comes
    // back as the same QString instead of a new one.
    QString& text = recent.Texts[recent.Next++ % std::size(recent.Texts)];
    text = Detached(ReadForm(*stored));
    return text;
}

// Fields must have room for one entry per field name. Each child is matched to a field by interned
// name address. False means a child from another arena or one whose name is not a field, and
// Fields may then be partly filled. An empty record gives true with every entry null.
bool TTreeFilerFields::Find(const TTreeFilerNode* Record, const TTreeFilerNode** Fields)
{
    std::fill(Fields, Fields + fNames.size(), nullptr);
    const int count = Record->NodeCount();
    if (count == 0)
        return true;
    TTreeFilerNode::TArena* arena = Record->fNodes.At(0)->Arena();
    // Names are looked up again only when the record comes from another tree; a name that tree
    // never had becomes null and matches no child.
    if (arena != fArena) {
        for (qsizetype k = 0; k < fNames.size(); ++k)
            fTreeNames[size_t(k)] = arena->Lookup(fNames.at(k));
        fArena = arena;
    }
    const int fields = int(fNames.size());
    for (int i = 0; i < count; ++i) {
        const TTreeFilerNode* child = Record->fNodes.At(i);
        if (child->Arena() != arena)
            return false;
        // Records mostly list their fields in the order of the record before.
        int field = size_t(i) < fOrder.size() ? fOrder[size_t(i)] : -1;
        if (field < 0 || fTreeNames[size_t(field)] != child->fName) {
            field = -1;
            for (int k = 0; k < fields; ++k)
                if (fTreeNames[size_t(k)] == child->fName) {
                    field = k;
                    break;
                }
            if (field < 0)
                return false;
            if (size_t(i) >= fOrder.size())
                fOrder.resize(size_t(i) + 1, -1);
            fOrder[size_t(i)] = field;
        }
        // With duplicate field children, the last one wins.
        Fields[field] = child;
    }
    return true;
}

TTreeFilerNode* TTreeFilerNode::GetNodeByName(const QString& Name)
{
    // When the name is missing, a new child is appended.
    if (TTreeFilerNode* n = FindNode(Name))
        return n;
    return AddNode(Name);
}

TTreeFilerNode* TTreeFilerNode::GetNodes(const QString& Name, int Index)
{
    return GetNodeByName(ListName(Name, Index));
}

TTreeFilerNode* TTreeFilerNode::GetNodeByIndex(int Index) const
{
    // Out of range throws EListError instead of returning null.
    if (Index < 0 || Index >= NodeCount())
        throw EListError(Format("List index out of bounds (%d)", {Index}));
    return fNodes.At(Index);
}

bool TTreeFilerNode::GetNodeExists(const QString& Name) const
{
    if (FindNode(Name))
        return true;
    // Exact matches are found first; the scan then accepts names that differ only in case, which
    // FindNode does not. Example: a child "ABC" makes "abc" exist here.
    for (TTreeFilerNode* c : fNodes)
        if (c->fName->compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool TTreeFilerNode::GetNodesExists(const QString& Name, int Index) const
{
    // Like GetNodeExists, this also accepts "Name[Index]" in another case.
    return GetNodeExists(ListName(Name, Index));
}

int TTreeFilerNode::GetNodesMax(const QString& Name) const
{
    // Large nodes answer from ListMax; smaller ones scan every child. Example: children "a[0]",
    // "a[3]" and "b[9]" give 3 for "a". Negative indices never count, and -1 means no element.
    if (const TChildIndex* index = ChildIndex())
        return index->ListMax.value(Name, -1);
    int result = -1;
    for (TTreeFilerNode* c : fNodes) {
        ForEachListIndex(*c->fName, [&](QStringView prefix, int v) {
            if (v > result && prefix == Name)
                result = v;
        });
    }
    return result;
}

bool TTreeFilerNode::DeleteNode(const QString& Name)
{
    // Removes only the last exact match. The result is true even when nothing was removed.
    if (TTreeFilerNode* n = FindNode(Name))
        TakeChild(IndexOfChild(n));
    return true;
}

bool TTreeFilerNode::DeleteNode(int Index)
{
    if (Index < 0 || Index >= NodeCount())
        return false;
    // The child returned by TakeChild is discarded here, which frees it.
    TakeChild(Index);
    return true;
}

void TTreeFilerNode::RemoveChilds()
{
    DropChildIndex();
    // Clear touches the arena only when there is a child block, and a block exists only once the
    // node had an arena.
    fNodes.Clear(Arena());
}

void TTreeFilerNode::RemoveEmptyChilds()
{
    DropChildIndex();
    // A child is judged before it is cleaned: one that had children stays even when the
    // cleaning leaves it empty.
    fNodes.RemoveIf([](TTreeFilerNode* c) {
        if (!c->HasValue() && c->NodeCount() == 0)
            return true;
        c->RemoveEmptyChilds();
        return false;
    });
}

std::unique_ptr<TTreeFilerNode> TTreeFilerNode::Extract()
{
    // A root has no parent to leave and yields null.
    if (!fParent)
        return nullptr;
    std::unique_ptr<TTreeFilerNode> self = fParent->TakeChild(fParent->IndexOfChild(this));
    // The node's memory stays in its tree's arena, which now lives as long as either does.
    Arena()->AddRef();
    // The extracted node now holds its own reference, which its destroying delete releases.
    SetArena(Arena(), true, true);
    return self;
}

void TTreeFilerNode::Remove()
{
    // This node is freed here, so the caller must not use it afterwards; for a root nothing
    // happens.
    if (fParent)
        fParent->TakeChild(fParent->IndexOfChild(this));  // frees this node
}

// Copies this node and all below it into Arena. Within the same arena the name pointer and value
// are shared; into another arena the name is interned there and the value passed through Detached.
TTreeFilerNode* TTreeFilerNode::DeepCopy(TArena& Arena) const
{
    std::unique_ptr<TTreeFilerNode> copy(NewNode(Arena));
    copy->fName = &Arena == this->Arena() ? fName : Arena.Intern(*fName);
    // Texts in this tree's arena are shared only within it.
    copy->fValue = &Arena == this->Arena() ? fValue : Detached(fValue);
    copy->NoteValue();
    copy->SetImpliedAttributes(ImpliedAttributes());
    if (fExtra) {
        const TExtra::TMore* more = fExtra->More.get();
        // Only a comment or a slot list makes the rarer block worth copying; the child index is
        // never copied and is rebuilt on demand.
        const bool keepMore = more && (!more->Comment.isEmpty() || more->ValueList);
        if (keepMore || !fExtra->Attributes.isEmpty()) {
            TExtra& e = copy->Extra();
            e.Attributes = fExtra->Attributes;
            if (keepMore) {
                TExtra::TMore& m = e.M();
                m.Comment = more->Comment;
                m.Values = more->Values;
                m.ValueList = more->ValueList;
            }
        }
    }
    // The list is sized once before the children are copied in order.
    if (fNodes.Count() > 0) {
        copy->fNodes.Reserve(Arena, fNodes.Count());
        for (TTreeFilerNode* c : fNodes) {
            TTreeFilerNode* cc = c->DeepCopy(Arena);
            cc->fParent = copy.get();
            copy->fNodes.Append(Arena, cc);
        }
    }
    // Had a child copy thrown, the unique_ptr would have freed the partial copy along with the
    // children already appended.
    return copy.release();
}

// This node's children, values, attributes, name and comment are replaced by Source's, which
// is left empty. Source must not be this node or hold it.
void TTreeFilerNode::TakeOver(TTreeFilerNode& Source)
{
    // RemoveChilds empties this node's list first, so after the swap Source holds that empty list.
    RemoveChilds();
    if (Source.fNodes.Count() > 0) {
        TArena& arena = ChildArena();
        if (Source.Arena() == &arena) {
            fNodes.Swap(Source.fNodes);
            for (TTreeFilerNode* c : fNodes)
                c->fParent = this;
        } else {
            // Another tree's nodes live in that tree's arena: take copies.
            fNodes.Reserve(arena, Source.fNodes.Count());
            for (TTreeFilerNode* c : Source.fNodes) {
                TTreeFilerNode* cc = c->DeepCopy(arena);
                cc->fParent = this;
                fNodes.Append(arena, cc);
            }
            // Source's originals are freed only after every copy exists.
            Source.RemoveChilds();
        }
    }
    fValue = Source.Arena() == Arena() ? std::move(Source.fValue) : Detached(Source.fValue);
    Source.fValue = QString();
    // Source's extra block moves whole, together with any child index it had; that index is
    // dropped below.
    fExtra = std::move(Source.fExtra);
    NoteValue();
    if (fExtra)
        NoteOutside();
    SetImpliedAttributes(Source.ImpliedAttributes());
    Source.SetImpliedAttributes(0);
    DropChildIndex();
    // A new name is interned in this node's arena, and the parent's index, which is keyed by name,
    // is dropped.
    if (*fName != *Source.fName) {
        fName = ChildArena().Intern(*Source.fName);
        if (fParent)
            fParent->DropChildIndex();
    }
}

void TTreeFilerNode::Replace(TTreeFilerNode*& Node)
{
    if (!Node)
        return;
    TTreeFilerNode* source = Node;
    // The caller's pointer is nulled first, so it is not used after the source may be freed.
    Node = nullptr;
    if (source == this) {
        Remove();
        return;
    }
    TTreeFilerNode* sourceParent = source->fParent;
    // A root or extracted source is left with its owner, and this node takes a copy.
    if (!sourceParent) {
        // Not ours to free: take a copy.
        std::unique_ptr<TTreeFilerNode> copy(source->DeepCopy(ChildArena()));
        TakeOver(*copy);
        return;
    }
    bool sourceIsAncestor = false;
    for (const TTreeFilerNode* p = fParent; p; p = p->fParent)
        if (p == source)
            sourceIsAncestor = true;
    if (!sourceIsAncestor) {
        // Out of the tree first, so that freeing our own children cannot free it.
        std::unique_ptr<TTreeFilerNode> owned = source->Extract();
        // owned is emptied by TakeOver and freed when this scope ends.
        TakeOver(*owned);
        return;
    }
    // This node lives inside the source: copy the source, then let this node take the
    // source's place, so that freeing the source does not free this node.
    std::unique_ptr<TTreeFilerNode> copy(source->DeepCopy(ChildArena()));
    TakeOver(*copy);
    copy.reset();
    std::unique_ptr<TTreeFilerNode> self = Extract();
    // Extract made this node a separately held root; the next two steps turn it back into a node
    // owned by the tree and give back the reference Extract took.
    self->fParent = sourceParent;
    // Back in the same tree: its owner keeps the arena again.
    self->SetArena(self->Arena(), true, false);
    self->Arena()->Release();
    // This node takes the source's place in sourceParent, and the old source, which no longer
    // contains this node, is freed.
    std::unique_ptr<TTreeFilerNode> old(sourceParent->fNodes.Exchange(sourceParent->IndexOfChild(source), self.release()));
    sourceParent->DropChildIndex();
    old.reset();
}

// Only the children are copied. Dest's own name, value, comment and attributes stay.
void TTreeFilerNode::CopyTo(TTreeFilerNode* Dest) const
{
    if (!Dest)
        return;
    // Copy first: Dest may hold this node, or this node may hold Dest.
    TArena& arena = Dest->ChildArena();
    std::vector<std::unique_ptr<TTreeFilerNode>> copies;
    copies.reserve(size_t(fNodes.Count()));
    for (TTreeFilerNode* c : fNodes)
        copies.emplace_back(c->DeepCopy(arena));
    Dest->RemoveChilds();
    if (!copies.empty())
        Dest->fNodes.Reserve(arena, int(copies.size()));
    // AppendChild marks the arena and keeps Dest's index current.
    for (auto& c : copies)
        Dest->AppendChild(std::move(c));
}

void TTreeFilerNode::AssignTo(TTreeFilerNode* Dest) const
{
    // The whole node, name and value included, replaces Dest's content; Dest == this is ignored.
    if (!Dest || Dest == this)
        return;
    std::unique_ptr<TTreeFilerNode> copy(DeepCopy(Dest->ChildArena()));
    Dest->TakeOver(*copy);
}

void TTreeFilerNode::AssignTo(QStringList& Dest) const
{
    SaveToXML(Dest);
}

// ---- node properties ------------------------------------------------------------------------

void TTreeFilerNode::SetName(const QString& Value)
{
    // Throws on CR, LF or NUL. Setting the same name does nothing, not even dropping the parent's
    // index.
    CheckName(Value);
    if (*fName == Value)
        return;
    // The attribute line keeps the name the node was read with.
    if (ImpliedAttributes() == kImpliedName)
        Attributes();
    // For a node in an arena, ChildArena is that arena, so the name is interned where the node
    // lives.
    fName = ChildArena().Intern(Value);
    if (fParent)
        fParent->DropChildIndex();
}

QString TTreeFilerNode::Comment() const
{
    return fExtra && fExtra->More ? fExtra->More->Comment : QString();
}

void TTreeFilerNode::SetComment(const QString& Value)
{
    // An empty comment clears the old one without creating an extra block.
    if (Value.isEmpty()) {
        if (fExtra && fExtra->More)
            fExtra->More->Comment.clear();
        return;
    }
    Extra().M().Comment = StoredForm(Value);
}

const QStringList& TTreeFilerNode::Attributes() const
{
    static const QStringList empty;
    // Implied attributes are a compact flag. The first read turns it into a one-line list and
    // clears the flag, so this const method changes the node.
    if (ImpliedAttributes()) {
        if (!fExtra) {
            fExtra = std::make_unique<TExtra>();
            NoteOutside();
        }
        fExtra->Attributes = QStringList{ImpliedAttributeLine()};
        SetImpliedAttributes(0);
    }
    return fExtra ? fExtra->Attributes : empty;
}

QString TTreeFilerNode::ImpliedAttributeLine() const
{
    // Example: a node named "Title" with kImpliedName gives "Name=Title"; any other implied kind
    // gives "EmptyLine=1".
    return ImpliedAttributes() == kImpliedName ? QStringLiteral("Name=") + *fName : QStringLiteral("EmptyLine=1");
}

void TTreeFilerNode::SetAttributes(const QStringList& Value)
{
    // An explicit list replaces any implied one; an empty list on a node without an extra block
    // allocates nothing.
    SetImpliedAttributes(0);
    if (Value.isEmpty() && !fExtra)
        return;
    Extra().Attributes = Value;
}

QString TTreeFilerNode::AttributeValue(const QString& Name) const
{
    return AttributeValueOf(Attributes(), Name);
}

// ---- value slots ------------------------------------------------------------------------------

bool TTreeFilerNode::HasValueList() const
{
    return fExtra && fExtra->More && fExtra->More->ValueList;
}

int TTreeFilerNode::ValueCount() const
{
    // Null slots count too. Example: SetAsStringItem(2, "x") on an empty node gives [null, null,
    // "x"], a count of 3 with ItemExists(0) false.
    if (HasValueList())
        return int(fExtra->More->Values.size());
    return fValue.isNull() ? 0 : 1;
}

QStringList TTreeFilerNode::AsStrings() const
{
    if (HasValueList())
        return fExtra->More->Values;
    // Null slots stay null in the list; ReadStrings turns them into empty texts.
    return fValue.isNull() ? QStringList() : QStringList{Detached(fValue)};
}

// Null means the slot is absent: out of range, never set, or padded.
const QString* TTreeFilerNode::Slot(int Index) const
{
    if (HasValueList()) {
        if (Index < 0 || Index >= fExtra->More->Values.size() || fExtra->More->Values.at(Index).isNull())
            return nullptr;
        return &fExtra->More->Values.at(Index);
    }
    return Index == 0 && !fValue.isNull() ? &fValue : nullptr;
}

void TTreeFilerNode::SetSlot(int Index, const QString& Stored)
{
    if (!HasValueList()) {
        // In single mode, slot 0 is simply overwritten.
        if (Index == 0) {
            fValue = Stored;
            NoteValue();
            return;
        }
        // Any other index switches to list mode: an existing single value becomes slot 0 and
        // fValue is nulled.
        TExtra::TMore& e = Extra().M();
        e.Values.clear();
        if (!fValue.isNull())
            e.Values.append(Detached(fValue));
        fValue = QString();
        e.ValueList = true;
    }
    QStringList& values = fExtra->More->Values;
    values.reserve(Index + 1);
    // Gaps are padded with null slots, which read as absent. Example: value "a", then SetSlot(2,
    // "c"), gives ["a", null, "c"].
    while (values.size() <= Index)
        values.append(QString());
    values[Index] = Stored;
}

void TTreeFilerNode::SetSlots(QStringList Stored)
{
    // A single non-null text goes back to single mode; a single null text stays a one-slot list.
    if (Stored.size() == 1 && !Stored.at(0).isNull()) {
        fValue = Stored.at(0);
        NoteValue();
        if (fExtra && fExtra->More) {
            fExtra->More->Values.clear();
            fExtra->More->ValueList = false;
        }
    } else if (Stored.isEmpty()) {
        ClearValues();
    } else {
        fValue = QString();
        TExtra::TMore& e = Extra().M();
        e.Values = std::move(Stored);
        e.ValueList = true;
    }
}

void TTreeFilerNode::ClearValues()
{
    // The extra block stays, and so do its comment and index.
    fValue = QString();
    if (fExtra && fExtra->More) {
        fExtra->More->Values.clear();
        fExtra->More->ValueList = false;
    }
}

bool TTreeFilerNode::HasValue() const
{
    // True if any slot is non-null; padding alone counts as no value.
    if (!HasValueList())
        return !fValue.isNull();
    for (const QString& s : fExtra->More->Values)
        if (!s.isNull())
            return true;
    return false;
}

bool TTreeFilerNode::ItemExists(int Index) const
{
    return Slot(Index) != nullptr;
}

// ---- item accessors ---------------------------------------------------------------------------

QString TTreeFilerNode::AsStringItem(int Index) const
{
    // Throws when the slot is absent; the text comes back with its line breaks as CR LF.
    return Detached(ReadForm(StoredSlot(Index)));
}

void TTreeFilerNode::SetAsStringItem(int Index, const QString& Value)
{
    // Negative indices throw EListError; larger ones create and pad slots.
    if (Index < 0)
        throw EListError(Format("List index out of bounds (%d)", {Index}));
    SetSlot(Index, StoredForm(Value));
}

namespace {

// A stored text as a number; 0 when it is none.
int StoredInteger(const QString& s)
{
    int v = 0;
    // Any text that TryStrToInt rejects reads as 0.
    return TryStrToInt(s, v) ? v : 0;
}

qint64 StoredInt64(const QString& s)
{
    qint64 v = 0;
    return TryStrToInt64(s, v) ? v : 0;
}

bool StoredBoolean(const QString& s)
{
    // As the writer stores them.
    if (s.size() == 4 && s[0] == u'T' && s[1] == u'r' && s[2] == u'u' && s[3] == u'e')
        return true;
    if (s.size() == 5 && s[0] == u'F' && s[1] == u'a' && s[2] == u'l' && s[3] == u's' && s[4] == u'e')
        return false;
    // Besides the exact words "True" and "False", only the empty text, "0", and "no" or "false" in
    // any case read as false. Anything else reads as true, for example "1", "yes" or "abc".
    return !(s.isEmpty() || s == QLatin1String("0") || s.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0
             || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

}  // namespace

// Numbers and Booleans are read from the stored text itself: it differs from the text read back
// only in its line breaks, which no number or Boolean word holds.
const QString& TTreeFilerNode::StoredSlot(int Index) const
{
    const QString* slot = Slot(Index);
    // Absent slots throw with the node name and index instead of returning a default.
    if (!slot)
        throw ETreeFilerNodeError(Format("Node %s item %d has no value", {*fName, Index}));
    return *slot;
}

int TTreeFilerNode::AsIntegerItem(int Index) const
{
    return StoredInteger(StoredSlot(Index));
}

void TTreeFilerNode::SetAsIntegerItem(int Index, int Value)
{
    SetAsStringItem(Index, QString::number(Value));
}

qint64 TTreeFilerNode::AsInt64Item(int Index) const
{
    return StoredInt64(StoredSlot(Index));
}

void TTreeFilerNode::SetAsInt64Item(int Index, qint64 Value)
{
    SetAsStringItem(Index, QString::number(Value));
}

double TTreeFilerNode::AsDoubleItem(int Index) const
{
    return StoredTextToFloat(StoredSlot(Index));
}

void TTreeFilerNode::SetAsDoubleItem(int Index, double Value)
{
    SetAsStringItem(Index, FloatToStoredText(Value));
}

bool TTreeFilerNode::AsBooleanItem(int Index) const
{
    return StoredBoolean(StoredSlot(Index));
}

void TTreeFilerNode::SetAsBooleanItem(int Index, bool Value)
{
    SetAsStringItem(Index, Value ? QStringLiteral("True") : QStringLiteral("False"));
}

QString TTreeFilerNode::AsWideStringItem(int Index) const
{
    const QString s = AsStringItem(Index);
    // Items without the prefix come back as read.
    if (!s.startsWith(kWidePrefix))
        return s;
    return FromUtf16LEBytes(Base64DecodeLenient(QStringView(s).mid(kWidePrefix.size()).toLatin1()));
}

void TTreeFilerNode::SetAsWideStringItem(int Index, const QString& Value)
{
    if (TreeFilerUTF8Mode)
        throw ETreeFilerNodeError(kWideError);
    // Always stores the Wide form, even for text that WriteWideString would store plainly.
    SetAsStringItem(Index, WideText(Value));
}

QByteArray TTreeFilerNode::AsUTF8StringItem(int Index) const
{
    if (TreeFilerUTF8Mode)
        throw ETreeFilerNodeError(kWideError);
    // The UTF-8 bytes are cut to the first 255.
    return AsStringItem(Index).toUtf8().left(255);
}

void TTreeFilerNode::SetAsUTF8StringItem(int Index, const QString& Value)
{
    if (TreeFilerUTF8Mode)
        throw ETreeFilerNodeError(kWideError);
    // Each UTF-8 byte, at most 255 of them, is kept as one Latin-1 character.
    SetAsStringItem(Index, QString::fromLatin1(Value.toUtf8().left(255)));
}

QByteArray TTreeFilerNode::AsBinaryItem(int Index) const
{
    return Base64DecodeLenient(AsStringItem(Index).toLatin1());
}

void TTreeFilerNode::SetAsBinaryItem(int Index, const QByteArray& Value)
{
    SetAsStringItem(Index, QString::fromLatin1(Base64EncodeNoPad(Value)));
}

void TTreeFilerNode::SetBinary(const void* Buffer, int Size, int Index)
{
    // A null buffer or a Size of 0 or less stores the encoding of an empty byte array, so the slot
    // still exists.
    const QByteArray bytes = (Buffer && Size > 0) ? QByteArray(static_cast<const char*>(Buffer), Size) : QByteArray();
    SetAsBinaryItem(Index, bytes);
}

// ---- keyed read and write ------------------------------------------------------------------------

const TTreeFilerNode* TTreeFilerNode::FindKeyed(const QString& Ident) const
{
    // An empty Ident means this node itself.
    return Ident.isEmpty() ? this : FindNode(Ident);
}

// The stored text of slot Index of the child Ident (see FindKeyed()); null when there is none.
const QString* TTreeFilerNode::KeyedSlot(const QString& Ident, int Index) const
{
    const TTreeFilerNode* n = FindKeyed(Ident);
    return n ? n->Slot(Index) : nullptr;
}

QString TTreeFilerNode::ReadString(const QString& Ident, const QString& Default, int Index) const
{
    const QString* s = KeyedSlot(Ident, Index);
    return s ? Detached(ReadForm(*s)) : Default;
}

int TTreeFilerNode::ReadInteger(const QString& Ident, int Default, int Index) const
{
    const QString* s = KeyedSlot(Ident, Index);
    // Default applies only to a missing node or slot; a present text that is no number reads as 0.
    return s ? StoredInteger(*s) : Default;
}

qint64 TTreeFilerNode::ReadInt64(const QString& Ident, qint64 Default, int Index) const
{
    const QString* s = KeyedSlot(Ident, Index);
    return s ? StoredInt64(*s) : Default;
}

double TTreeFilerNode::ReadDouble(const QString& Ident, double Default, int Index) const
{
    const QString* s = KeyedSlot(Ident, Index);
    return s ? StoredTextToFloat(*s) : Default;
}

bool TTreeFilerNode::ReadBool(const QString& Ident, bool Default, int Index) const
{
    const QString* s = KeyedSlot(Ident, Index);
    return s ? StoredBoolean(*s) : Default;
}

QString TTreeFilerNode::ReadWideString(const QString& Ident, const QString& Default, int Index) const
{
    // Default is returned when the node or the slot is missing.
    return KeyedOr(FindKeyed(Ident), Index, QString(Default), &TTreeFilerNode::AsWideStringItem);
}

QString TTreeFilerNode::ReadComment(const QString& Ident) const
{
    const TTreeFilerNode* n = FindKeyed(Ident);
    return n ? n->Comment() : QString();
}

void TTreeFilerNode::ReadStrings(const QString& Ident, QStringList& Strings) const
{
    Strings.clear();
    const TTreeFilerNode* n = FindKeyed(Ident);
    if (!n)
        return;
    // Without a node the list is left empty; null slots become empty texts.
    const QStringList stored = n->AsStrings();
    Strings.reserve(stored.size());
    for (const QString& s : stored)
        Strings.append(s.isNull() ? QString(QLatin1String("")) : ReadForm(s));
}

void TTreeFilerNode::WriteString(const QString& Ident, const QString& Value, const QString& Comment, int Index)
{
    // A missing child is created. The comment is always replaced, and an empty one clears it.
    TTreeFilerNode* n = Ident.isEmpty() ? this : GetNodeByName(Ident);
    n->SetComment(Comment);
    n->SetAsStringItem(Index, Value);
}

void TTreeFilerNode::WriteInteger(const QString& Ident, int Value, const QString& Comment, int Index)
{
    WriteString(Ident, QString::number(Value), Comment, Index);
}

void TTreeFilerNode::WriteInt64(const QString& Ident, qint64 Value, const QString& Comment, int Index)
{
    WriteString(Ident, QString::number(Value), Comment, Index);
}

void TTreeFilerNode::WriteDouble(const QString& Ident, double Value, const QString& Comment, int Index)
{
    WriteString(Ident, FloatToStoredText(Value), Comment, Index);
}

void TTreeFilerNode::WriteBool(const QString& Ident, bool Value, const QString& Comment, int Index)
{
    WriteString(Ident, Value ? QStringLiteral("True") : QStringLiteral("False"), Comment, Index);
}

void TTreeFilerNode::WriteWideString(const QString& Ident, const QString& Value, const QString& Comment, int Index)
{
    // Text that the ANSI code page can hold is stored plainly; other text is stored in the Wide
    // form.
    WriteString(Ident, IsAnsiRepresentable(Value) ? Value : WideText(Value), Comment, Index);
}

void TTreeFilerNode::WriteStrings(const QString& Ident, const QStringList& Strings)
{
    // Writing an empty list never creates the node.
    TTreeFilerNode* n = Ident.isEmpty() ? this : (Strings.isEmpty() ? FindNode(Ident) : GetNodeByName(Ident));
    if (!n)
        return;
    for (int i = 0; i < Strings.size(); ++i) {
        // Every written element also clears the node's comment.
        n->SetComment(QString());
        n->SetAsStringItem(i, Strings.at(i));
    }
    // A shorter list than before leaves no old lines behind.
    QStringList stored = n->AsStrings();
    // Example: a node with three lines written with two keeps slots 0 and 1 overwritten, and the
    // third is cut away; an empty list clears all values.
    if (stored.size() > Strings.size()) {
        stored.resize(Strings.size());
        n->SetSlots(std::move(stored));
    }
}

// ---- filling a new node ------------------------------------------------------------------------

TTreeFilerNode* TTreeFilerNode::AddString(const QString& Name, QStringView Value)
{
    // Appends a child even if one already has this name. The value goes straight into the arena's
    // stored form, without SetSlot.
    TTreeFilerNode* c = AddNode(Name);
    c->fValue = c->Arena()->StoredText(Value);
    c->NoteValue();
    return c;
}

TTreeFilerNode* TTreeFilerNode::AddInteger(const QString& Name, qint64 Value)
{
    TTreeFilerNode* c = AddNode(Name);
    // Small integers reuse the arena's cached text.
    c->fValue = c->Arena()->IntegerText(Value);
    c->NoteValue();
    return c;
}

TTreeFilerNode* TTreeFilerNode::AddDouble(const QString& Name, double Value)
{
    TTreeFilerNode* c = AddNode(Name);
    c->fValue = c->Arena()->FloatText(Value);
    c->NoteValue();
    return c;
}

TTreeFilerNode* TTreeFilerNode::AddBool(const QString& Name, bool Value)
{
    // One pair of texts is shared by every node given a Boolean this way.
    static const QString kTrue = QStringLiteral("True");
    static const QString kFalse = QStringLiteral("False");
    TTreeFilerNode* c = AddNode(Name);
    c->fValue = Value ? kTrue : kFalse;
    c->NoteValue();
    return c;
}

void TTreeFilerNode::ReserveNodes(int Count)
{
    // Asks only for growth beyond the current child count; the list never shrinks.
    if (Count > fNodes.Count())
        fNodes.Reserve(ChildArena(), Count);
}
