// The binary form: one zlib stream of node records (marker "<>", name, attribute text, value
// count, values, child count, children); integers are little-endian Int32, strings an Int32
// count of UTF-16 code units followed by the code units.
//
// Both directions work on whole buffers with libdeflate, which reads and writes the same zlib
// format as zlib itself, several times faster.

#include "storage/TreeFiler.h"
#include "storage/TreeFilerInternal.h"

#include <QIODevice>
#include <QtEndian>

#include <libdeflate.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

using namespace TreeFilerInternal;

namespace {

[[noreturn]] void Fail(const QString& message)
{
    throw ETreeFilerNodeError(message);
}

// A byte buffer for a whole stream. Large ones are mapped straight from the system: a generous
// capacity costs only the pages really written. Plain pages unless asked for huge ones: a load
// never asks (see TTreeFilerNode's arena), a save's buffers do, where a benchmark on a busy
// machine showed them cheaper (bench_storage's BM_BinarySave with and without them).
class TByteBuffer
{
public:
    enum class TPages { Plain, Huge };
    explicit TByteBuffer(TPages Pages = TPages::Plain) : fHuge(Pages == TPages::Huge) {}
    ~TByteBuffer() { Release(fData, fMapped); }
    TByteBuffer(const TByteBuffer&) = delete;
    TByteBuffer& operator=(const TByteBuffer&) = delete;

    char* Data() const { return fData; }
    size_t Size() const { return fSize; }
    size_t Capacity() const { return fCapacity; }
    void SetSize(size_t n) { fSize = n; }
    // Keeps the first Size() bytes (at most Capacity).
    void Reallocate(size_t Capacity)
    {
        fSize = std::min(fSize, Capacity);
        if (Capacity >= kMapFrom && TryMap(Capacity))
            return;
        if (fMapped) {
            // The system refused a new mapping: carry on in the heap.
            char* p = static_cast<char*>(std::malloc(Capacity ? Capacity : 1));
            if (!p)
                throw std::bad_alloc();
            std::memcpy(p, fData, fSize);
            Release(fData, fMapped);
            fData = p;
            fMapped = 0;
        } else {
            void* p = std::realloc(fData, Capacity ? Capacity : 1);
            if (!p)
                throw std::bad_alloc();
            fData = static_cast<char*>(p);
        }
        fCapacity = Capacity;
    }
    // Room for n more bytes.
    char* Grow(size_t n)
    {
        if (fCapacity - fSize < n) [[unlikely]]
            Reallocate(std::max(fCapacity * 2, fSize + n + (size_t(1) << 16)));
        char* p = fData + fSize;
        fSize += n;
        return p;
    }

    // Capacity as address space only, keeping the first Size() bytes; false (and nothing
    // changed) when the system refuses.
    bool TryMap(size_t Capacity)
    {
        size_t mapped = 0;
        char* p = Map(Capacity, mapped, fHuge);
        if (!p)
            return false;
        fSize = std::min(fSize, Capacity);
        if (fSize > 0)
            std::memcpy(p, fData, fSize);
        Release(fData, fMapped);
        fData = p;
        fMapped = mapped;
        fCapacity = Capacity;
        return true;
    }

private:
    static constexpr size_t kMapFrom = size_t(1) << 20;
    static constexpr size_t kHugePage = size_t(2) << 20;

    // Address space for Bytes, aligned to a huge page; null when the system refuses.
    static char* Map(size_t Bytes, size_t& Mapped, bool Huge)
    {
        const size_t length = (Bytes + kHugePage - 1) & ~(kHugePage - 1);
        void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (raw == MAP_FAILED)
            return nullptr;
        char* start = static_cast<char*>(raw);
        char* aligned = reinterpret_cast<char*>((reinterpret_cast<quintptr>(start) + kHugePage - 1) & ~quintptr(kHugePage - 1));
        if (aligned > start)
            munmap(start, size_t(aligned - start));
        if (const size_t tail = size_t(start + length + kHugePage - (aligned + length)))
            munmap(aligned + length, tail);
#ifdef MADV_HUGEPAGE
        if (Huge)
            madvise(aligned, length, MADV_HUGEPAGE);
#endif
        Mapped = length;
        return aligned;
    }
    static void Release(char* Data, size_t Mapped)
    {
        if (Mapped)
            munmap(Data, Mapped);
        else
            std::free(Data);
    }

    char* fData = nullptr;
    size_t fSize = 0;
    size_t fCapacity = 0;
    size_t fMapped = 0;  // the length of the mapping; 0 for heap memory
    bool fHuge = false;
};

struct TCompressorDeleter
{
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct TDecompressorDeleter
{
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The level zlib uses by default; the stream then carries the same header bytes.
constexpr int kCompressionLevel = 6;

// Writes the record stream into one buffer.
class TRecordWriter
{
public:
    TRecordWriter()
    {
        // Room for the largest stream allowed, as address space: the buffer then never moves.
        if (!fOut.TryMap(size_t(MaxInputSize) + (size_t(1) << 20)))
            fOut.Reallocate(size_t(1) << 20);
    }
    void PutInt(qint32 v)
    {
        const qint32 le = qToLittleEndian(v);
        std::memcpy(fOut.Grow(4), &le, 4);
    }
    void PutString(QStringView s)
    {
        const qsizetype n = s.size();
        if (n == 0) {
            PutInt(0);
            return;
        }
        char* p = fOut.Grow(4 + size_t(n) * 2);
        const qint32 le = qToLittleEndian(qint32(n));
        std::memcpy(p, &le, 4);
        p += 4;
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            std::memcpy(p, s.utf16(), size_t(n) * 2);
        } else {
            for (QChar c : s) {
                const char16_t u = qToLittleEndian(c.unicode());
                std::memcpy(p, &u, 2);
                p += 2;
            }
        }
    }
    // A stored value written as read back: U+00FF becomes CR LF.
    void PutReadForm(QStringView stored)
    {
        static constexpr char16_t kStoredLineBreak = 0x00FF;
        if (!stored.contains(QChar(kStoredLineBreak))) {
            PutString(stored);
            return;
        }
        PutString(ReadForm(stored.toString()));
    }
    // Room for n bytes that the caller fills.
    char* Room(size_t n) { return fOut.Grow(n); }
    const TByteBuffer& Buffer() const { return fOut; }

private:
    TByteBuffer fOut{TByteBuffer::TPages::Huge};
};

void Compress(const TByteBuffer& Records, TByteBuffer& Out)
{
    std::unique_ptr<libdeflate_compressor, TCompressorDeleter> c(libdeflate_alloc_compressor(kCompressionLevel));
    if (!c)
        Fail(QStringLiteral("Cannot start compression"));
    const size_t bound = libdeflate_zlib_compress_bound(c.get(), Records.Size());
    if (bound > size_t(MaxInputSize) * 2)
        Fail(QStringLiteral("The data is larger than 1 GiB"));
    Out.Reallocate(bound);
    const size_t n = libdeflate_zlib_compress(c.get(), Records.Data(), Records.Size(), Out.Data(), bound);
    if (n == 0)
        Fail(QStringLiteral("Compression failed"));
    Out.SetSize(n);
}

// Inflates the whole stream; every count read later is checked against what it really holds.
void Decompress(const QByteArray& In, TByteBuffer& Out)
{
    std::unique_ptr<libdeflate_decompressor, TDecompressorDeleter> d(libdeflate_alloc_decompressor());
    if (!d)
        Fail(QStringLiteral("Cannot start decompression"));
    // Data files shrink about twenty times; the untouched part of the guess is never mapped in.
    size_t capacity = std::clamp<size_t>(size_t(In.size()) * 64, size_t(1) << 20, size_t(MaxInputSize));
    for (;;) {
        Out.Reallocate(capacity);
        size_t inUsed = 0;
        size_t outUsed = 0;
        const libdeflate_result rc = libdeflate_zlib_decompress_ex(d.get(), In.constData(), size_t(In.size()), Out.Data(), capacity, &inUsed, &outUsed);
        if (rc == LIBDEFLATE_SUCCESS) {
            Out.SetSize(outUsed);
            return;
        }
        if (rc != LIBDEFLATE_INSUFFICIENT_SPACE)
            Fail(QStringLiteral("The compressed data is damaged or cut short"));
        if (capacity >= size_t(MaxInputSize))
            Fail(QStringLiteral("The data is larger than 1 GiB"));
        capacity = std::min(capacity * 4, size_t(MaxInputSize));
    }
}

}  // namespace

class TTreeFilerBinaryWriter
{
public:
    static void WriteNode(TRecordWriter& out, const TTreeFilerNode& n, int depth);
};

namespace {

bool HoldsStoredLineBreak(const QString& s)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    bool found = false;
    for (qsizetype i = 0, n = s.size(); i < n; ++i)
        found |= p[i] == 0x00FF;
    return found;
}

char* PutRawInt(char* p, qint32 v)
{
    std::memcpy(p, &v, 4);
    return p + 4;
}

char* PutRawChars(char* p, const QString& s)
{
    p = PutRawInt(p, qint32(s.size()));
    std::memcpy(p, s.constData(), size_t(s.size()) * 2);
    return p + s.size() * 2;
}

}  // namespace

void TTreeFilerBinaryWriter::WriteNode(TRecordWriter& out, const TTreeFilerNode& n, int depth)
{
    if (depth >= MaxDepth)
        Fail(QStringLiteral("The tree is nested too deep to be saved"));
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        // Most nodes have a name, at most one value without line breaks, and nothing else: their
        // record goes out in one piece.
        const QString& value = n.fValue;
        if (!n.fExtra && !n.ImpliedAttributes() && (value.isNull() || !HoldsStoredLineBreak(value))) {
            const QString& name = *n.fName;
            const size_t bytes = 8 + 4 + size_t(name.size()) * 2 + 4 + 4 + (value.isNull() ? 0 : 4 + size_t(value.size()) * 2) + 4;
            static constexpr char kMarker[8] = {2, 0, 0, 0, '<', 0, '>', 0};
            char* p = out.Room(bytes);
            std::memcpy(p, kMarker, 8);
            p = PutRawChars(p + 8, name);
            p = PutRawInt(p, 0);  // no attributes
            p = PutRawInt(p, value.isNull() ? 0 : 1);
            if (!value.isNull())
                p = PutRawChars(p, value);
            PutRawInt(p, n.NodeCount());
            for (TTreeFilerNode* c : n.fNodes)
                WriteNode(out, *c, depth + 1);
            return;
        }
    }
    out.PutString(u"<>");
    out.PutString(*n.fName);
    if (n.ImpliedAttributes()) {
        out.PutString(n.ImpliedAttributeLine() + QLatin1String("\r\n"));
    } else if (const QStringList& attrs = n.Attributes(); attrs.isEmpty()) {
        out.PutInt(0);
    } else {
        QString text;
        for (const QString& line : attrs)
            text += line + QLatin1String("\r\n");
        out.PutString(text);
    }
    if (!n.HasValueList()) {
        if (n.fValue.isNull()) {
            out.PutInt(0);
        } else {
            out.PutInt(1);
            out.PutReadForm(n.fValue);
        }
    } else {
        const QStringList values = n.AsStrings();
        out.PutInt(qint32(values.size()));
        for (const QString& v : values)
            out.PutReadForm(v);  // a slot without value goes as the empty text
    }
    out.PutInt(n.NodeCount());
    for (TTreeFilerNode* c : n.fNodes)
        WriteNode(out, *c, depth + 1);
}

namespace {

// The compressed stream of the tree under root.
void Save(const TTreeFilerNode& root, TByteBuffer& Compressed)
{
    TRecordWriter out;
    TTreeFilerBinaryWriter::WriteNode(out, root, 0);
    if (out.Buffer().Size() > size_t(MaxInputSize))
        Fail(QStringLiteral("The data is larger than 1 GiB"));
    Compress(out.Buffer(), Compressed);
}

QByteArrayView View(const TByteBuffer& Buffer)
{
    return QByteArrayView(Buffer.Data(), qsizetype(Buffer.Size()));
}

}  // namespace

// Reads the records of the inflated stream into nodes.
class TTreeFilerBinaryReader
{
public:
    explicit TTreeFilerBinaryReader(const QByteArray& Compressed)
    {
        Decompress(Compressed, fData);
        fPos = fData.Data();
        fEnd = fPos + fData.Size();
    }

    void ReadRoot(TTreeFilerNode& node) { ReadNode(node, 0); }

private:
    [[noreturn]] static void Truncated() { Fail(QStringLiteral("The data ends before the tree is complete")); }

    qint32 ReadInt()
    {
        if (fEnd - fPos < 4)
            Truncated();
        qint32 v;
        std::memcpy(&v, fPos, 4);
        fPos += 4;
        return qFromLittleEndian(v);
    }

    // The code units of a string that the data holds whole.
    QByteArrayView ReadBytes()
    {
        const qint32 len = ReadInt();
        if (len <= 0)
            return QByteArrayView(fPos, 0);
        if ((fEnd - fPos) / 2 < len)
            Truncated();
        const QByteArrayView bytes(fPos, qsizetype(len) * 2);
        fPos += bytes.size();
        return bytes;
    }

    static QString Utf16(QByteArrayView b)
    {
        if (b.isEmpty())
            return QString(QLatin1String(""));
        QString s(b.size() / 2, Qt::Uninitialized);
        std::memcpy(s.data(), b.data(), size_t(b.size()));
        if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            for (QChar& c : s)
                c = QChar(qFromLittleEndian(c.unicode()));
        return s;
    }

    // The stored form of a value straight from its code units.
    static QString StoredValue(QByteArrayView b)
    {
        if (b.isEmpty())
            return QString(QLatin1String(""));
        QString s = Utf16(b);
        // Most values hold no line break or NUL: one cheap pass tells.
        const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
        const qsizetype n = s.size();
        bool plain = true;
        for (qsizetype i = 0; i < n; ++i)
            plain &= !(p[i] == u'\r' || p[i] == u'\n' || p[i] == 0);
        return plain ? s : StoredForm(s);
    }

    static QStringList SplitLines(const QString& text)
    {
        QStringList lines;
        qsizetype start = 0;
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                lines.append(text.mid(start, i - start));
                if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                    ++i;
                start = i + 1;
            }
        }
        if (start < n)
            lines.append(text.mid(start));
        return lines;
    }

    // True when Attrs holds exactly the line Name=<Name> with its CR LF.
    static bool IsNameLine(QByteArrayView Attrs, const QString& Name)
    {
        static constexpr char kPrefix[10] = {'N', 0, 'a', 0, 'm', 0, 'e', 0, '=', 0};
        if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            return false;
        const qsizetype n = Name.size() * 2;
        return !Name.isEmpty() && Attrs.size() == 10 + n + 4 && std::memcmp(Attrs.data(), kPrefix, 10) == 0
            && std::memcmp(Attrs.data() + 10, Name.constData(), size_t(n)) == 0 && std::memcmp(Attrs.data() + 10 + n, "\r\0\n\0", 4) == 0;
    }

    // The tree's own copy of the name; names are checked once per distinct name. Records
    // repeat: the record at a place of its parent (Depth, Position) mostly has the name the
    // record at that place of the previous such parent had, which is tried first.
    const QString* ReadName(int Depth, int Position)
    {
        const QByteArrayView bytes = ReadBytes();
        const QString** predicted = nullptr;
        if (QSysInfo::ByteOrder == QSysInfo::LittleEndian && Depth < kPredictedDepths && Position < kPredictedPositions) {
            if (fPredicted.size() <= size_t(Depth))
                fPredicted.resize(size_t(Depth) + 1);
            predicted = &fPredicted[size_t(Depth)][size_t(Position)];
            const QString* p = *predicted;
            if (p && p->size() * 2 == bytes.size() && std::memcmp(p->constData(), bytes.data(), size_t(bytes.size())) == 0)
                return p;
        }
        const QString* name = ReadNameSlow(bytes);
        if (predicted)
            *predicted = name;
        return name;
    }

    const QString* ReadNameSlow(QByteArrayView bytes)
    {
        const size_t hash = HashBytes(bytes);
        TNameSlot& s = fNames[hash & (kNameSlots - 1)];
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            if (s.Name && s.Hash == hash && s.Name->size() * 2 == bytes.size() && std::memcmp(s.Name->constData(), bytes.data(), size_t(bytes.size())) == 0)
                return s.Name;
        }
        const QString name = Utf16(bytes);
        CheckName(name);
        s.Hash = hash;
        // The records hold the code units as the tree's names do, so the hash carries over.
        s.Name = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? fArena->Find(name, hash) : fArena->Intern(name);
        return s.Name;
    }

    // A node's one value is kept in the tree's own storage; the slots of a value list are
    // ordinary strings.
    QString ReadValue() { return fArena->StoredUtf16(ReadBytes()); }
    QString ReadListValue() { return StoredValue(ReadBytes()); }

    // The record's marker and name; Position is its place among its parent's.
    const QString* ReadHeader(int depth, int Position)
    {
        if (depth >= MaxDepth)
            Fail(QStringLiteral("The tree is nested too deep"));
        static constexpr char kMarker[8] = {2, 0, 0, 0, '<', 0, '>', 0};
        if (fEnd - fPos < 8 || std::memcmp(fPos, kMarker, 8) != 0)
            Fail(QStringLiteral("Error no header"));
        fPos += 8;
        return ReadName(depth, Position);
    }

    void ReadNode(TTreeFilerNode& node, int depth)
    {
        fArena = &node.ChildArena();
        node.SetName(*ReadHeader(depth, 0));
        ReadBody(node, depth);
    }

    // Attributes, values and children of a record.
    void ReadBody(TTreeFilerNode& node, int depth)
    {
        const QByteArrayView attrs = ReadBytes();
        if (!node.fExtra && IsNameLine(attrs, *node.fName))
            node.SetImpliedAttributes(TTreeFilerNode::kImpliedName);
        else if (!attrs.isEmpty() || node.fExtra || node.ImpliedAttributes())
            node.SetAttributes(attrs.isEmpty() ? QStringList() : SplitLines(Utf16(attrs)));
        const qint32 values = ReadInt();
        if (values == 1) {
            node.ClearValues();
            node.fValue = ReadValue();
            node.NoteValue();
        } else {
            QStringList stored;
            // Each value takes at least four bytes.
            stored.reserve(std::min<qsizetype>(std::max(values, 0), (fEnd - fPos) / 4));
            for (qint32 i = 0; i < values; ++i)
                stored.append(ReadListValue());
            node.SetSlots(std::move(stored));
        }
        const qint32 children = ReadInt();
        if (children <= 0)
            return;
        // A child record takes at least 24 bytes, so a false count cannot reserve more than
        // the data holds.
        TTreeFilerNode::TArena& arena = *fArena;
        node.fNodes.Reserve(arena, int(std::min<qint64>(children, (fEnd - fPos) / 24 + 1)));
        for (qint32 i = 0; i < children; ++i)
            ReadBody(*node.AddNamed(arena, ReadHeader(depth + 1, i)), depth + 1);
    }

    TByteBuffer fData;
    const char* fPos = nullptr;
    const char* fEnd = nullptr;
    TTreeFilerNode::TArena* fArena = nullptr;
    struct TNameSlot
    {
        size_t Hash = 0;
        const QString* Name = nullptr;
    };
    static constexpr size_t kNameSlots = 4096;
    std::vector<TNameSlot> fNames = std::vector<TNameSlot>(kNameSlots);
    static constexpr int kPredictedDepths = 32;
    static constexpr int kPredictedPositions = 32;
    std::vector<std::array<const QString*, kPredictedPositions>> fPredicted;
};

bool TTreeFilerNode::SaveToBinary(QIODevice& Stream) const
{
    return Guarded([&] {
        TByteBuffer data(TByteBuffer::TPages::Huge);
        Save(*this, data);
        WriteToStream(Stream, View(data));
    });
}

bool TTreeFilerNode::SaveToBinary(const QString& FileName) const
{
    return Guarded([&] {
        TByteBuffer data(TByteBuffer::TPages::Huge);
        Save(*this, data);
        WriteFileAtomically(FileName, [&](QIODevice& f) { WriteToStream(f, View(data)); });
    });
}

bool TTreeFilerNode::LoadFromBinary(QIODevice& Stream)
{
    return Guarded([&] {
        if (!Stream.isSequential() && !Stream.seek(0))
            Fail(QStringLiteral("Cannot read the stream from its start"));
        const QByteArray data = ReadStreamBounded(Stream);
        TTreeFilerBinaryReader(data).ReadRoot(*this);
    });
}

bool TTreeFilerNode::LoadFromBinary(const QString& FileName)
{
    return Guarded([&] {
        const QByteArray data = ReadFileBounded(FileName);
        TTreeFilerBinaryReader(data).ReadRoot(*this);
    });
}
