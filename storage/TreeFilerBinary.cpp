// The binary form: one zlib stream of node records (marker "<>", name, attribute text, value
// count, values, child count, children); integers are little-endian Int32, strings an Int32
// count of UTF-16 code units followed by the code units.

#include "storage/TreeFiler.h"
#include "storage/TreeFilerInternal.h"

#include <QIODevice>
#include <QtEndian>

#include <zlib.h>

#include <cstring>

using namespace TreeFilerInternal;

namespace {

constexpr qsizetype kChunk = 256 * 1024;

[[noreturn]] void Fail(const QString& message)
{
    throw ETreeFilerNodeError(message);
}

// Collects the record stream and deflates it chunk by chunk.
class TDeflater
{
public:
    TDeflater()
    {
        std::memset(&fZ, 0, sizeof(fZ));
        if (deflateInit2(&fZ, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            Fail(QStringLiteral("Cannot start compression"));
        fIn.resize(kChunk);
    }
    ~TDeflater() { deflateEnd(&fZ); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    void Put(const void* data, qsizetype n)
    {
        const char* p = static_cast<const char*>(data);
        while (n > 0) {
            if (fInLen == kChunk)
                Deflate(Z_NO_FLUSH);
            const qsizetype k = std::min(n, kChunk - fInLen);
            std::memcpy(fIn.data() + fInLen, p, size_t(k));
            fInLen += k;
            p += k;
            n -= k;
        }
    }
    void PutInt(qint32 v)
    {
        const qint32 le = qToLittleEndian(v);
        Put(&le, 4);
    }
    void PutString(QStringView s)
    {
        PutInt(qint32(s.size()));
        if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            Put(s.utf16(), s.size() * 2);
        } else {
            for (QChar c : s) {
                const char16_t le = qToLittleEndian(c.unicode());
                Put(&le, 2);
            }
        }
    }
    QByteArray Finish()
    {
        Deflate(Z_FINISH);
        fOut.resize(fOutLen);
        return std::move(fOut);
    }

private:
    void Deflate(int flush)
    {
        fZ.next_in = reinterpret_cast<Bytef*>(fIn.data());
        fZ.avail_in = uInt(fInLen);
        for (;;) {
            if (fOut.size() - fOutLen < kChunk)
                fOut.resize(std::max<qsizetype>(fOut.size() * 2, fOutLen + kChunk));
            fZ.next_out = reinterpret_cast<Bytef*>(fOut.data() + fOutLen);
            fZ.avail_out = uInt(fOut.size() - fOutLen);
            const int rc = deflate(&fZ, flush);
            fOutLen = fOut.size() - fZ.avail_out;
            if (rc == Z_STREAM_ERROR)
                Fail(QStringLiteral("Compression failed"));
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (fZ.avail_in == 0 && fZ.avail_out != 0))
                break;
        }
        fInLen = 0;
    }

    z_stream fZ;
    QByteArray fIn;
    qsizetype fInLen = 0;
    QByteArray fOut;
    qsizetype fOutLen = 0;
};

// Short strings read from the records, shared while they repeat: a small direct-mapped cache
// that stays in the processor cache. A miss takes the slot over, so recurring names and values
// stay while the many unique ones (identifiers, times) pass through without a search.
class TRecentStrings
{
public:
    explicit TRecentStrings(size_t Slots) : fSlots(Slots) {}  // a power of two

    // Bytes: UTF-16LE code units; Decode makes the string on a miss.
    template <typename Decode>
    QString Get(QByteArrayView Bytes, Decode&& decode)
    {
        // Slots are matched against the strings' own code units, which are the file's bytes
        // only on little-endian machines.
        if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            return decode(Bytes);
        const size_t hash = HashBytes(Bytes);
        TSlot& s = fSlots[hash & (fSlots.size() - 1)];
        if (s.Hash == hash && s.Text.size() * 2 == Bytes.size() && std::memcmp(s.Text.constData(), Bytes.data(), size_t(Bytes.size())) == 0)
            return s.Text;
        s.Hash = hash;
        s.Text = decode(Bytes);
        return s.Text;
    }

private:
    struct TSlot
    {
        size_t Hash = 0;
        QString Text;
    };
    std::vector<TSlot> fSlots;
};

}  // namespace

class TTreeFilerBinaryWriter
{
public:
    static void WriteNode(TDeflater& out, const TTreeFilerNode& n, int depth);
};

void TTreeFilerBinaryWriter::WriteNode(TDeflater& out, const TTreeFilerNode& n, int depth)
{
    if (depth >= MaxDepth)
        Fail(QStringLiteral("The tree is nested too deep to be saved"));
    static const QString kMarker = QStringLiteral("<>");
    out.PutString(kMarker);
    out.PutString(n.Name());
    const QStringList& attrs = n.Attributes();
    if (attrs.isEmpty()) {
        out.PutInt(0);
    } else {
        QString text;
        for (const QString& line : attrs)
            text += line + QLatin1String("\r\n");
        out.PutString(text);
    }
    const int values = n.ValueCount();
    out.PutInt(values);
    for (int i = 0; i < values; ++i) {
        const QString* slot = n.Slot(i);
        out.PutString(slot ? ReadForm(*slot) : QString());  // a slot without value goes as the empty text
    }
    out.PutInt(n.NodeCount());
    for (TTreeFilerNode* c : n.fNodes)
        WriteNode(out, *c, depth + 1);
}

namespace {

QByteArray Compress(const TTreeFilerNode& root)
{
    TDeflater out;
    TTreeFilerBinaryWriter::WriteNode(out, root, 0);
    return out.Finish();
}

}  // namespace

// Inflates on demand and reads records into nodes; every count is taken only as far as the
// data really holds it.
class TTreeFilerBinaryReader
{
public:
    explicit TTreeFilerBinaryReader(const QByteArray& Compressed) : fIn(Compressed)
    {
        std::memset(&fZ, 0, sizeof(fZ));
        if (inflateInit2(&fZ, 15) != Z_OK)
            Fail(QStringLiteral("Cannot start decompression"));
        fZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(fIn.constData()));
        fZ.avail_in = uInt(fIn.size());
        fBuf.resize(kChunk);
    }
    ~TTreeFilerBinaryReader() { inflateEnd(&fZ); }
    TTreeFilerBinaryReader(const TTreeFilerBinaryReader&) = delete;
    TTreeFilerBinaryReader& operator=(const TTreeFilerBinaryReader&) = delete;

    void ReadRoot(TTreeFilerNode& node)
    {
        ReadNode(node, 0);
        // The rest of the stream must be there and intact (the checksum is checked at its end).
        while (!fEnded) {
            fPos = fLen;
            Refill();
        }
    }

private:
    void Refill()
    {
        if (fEnded)
            Fail(QStringLiteral("The data ends before the tree is complete"));
        fZ.next_out = reinterpret_cast<Bytef*>(fBuf.data());
        fZ.avail_out = uInt(fBuf.size());
        const int rc = inflate(&fZ, Z_NO_FLUSH);
        if (rc == Z_STREAM_END)
            fEnded = true;
        else if (rc == Z_BUF_ERROR && fZ.avail_in == 0)
            Fail(QStringLiteral("The compressed data is cut short"));
        else if (rc != Z_OK)
            Fail(QStringLiteral("The compressed data is damaged"));
        fPos = 0;
        fLen = fBuf.size() - fZ.avail_out;
        fTotal += fLen;
        if (fTotal > MaxInputSize)
            Fail(QStringLiteral("The data is larger than 1 GiB"));
    }

    void Read(void* dest, qsizetype n)
    {
        char* d = static_cast<char*>(dest);
        while (n > 0) {
            if (fPos == fLen)
                Refill();
            const qsizetype k = std::min(n, fLen - fPos);
            std::memcpy(d, fBuf.constData() + fPos, size_t(k));
            fPos += k;
            d += k;
            n -= k;
        }
    }

    qint32 ReadInt()
    {
        qint32 v;
        if (fLen - fPos >= 4) {
            std::memcpy(&v, fBuf.constData() + fPos, 4);
            fPos += 4;
        } else {
            Read(&v, 4);
        }
        return qFromLittleEndian(v);
    }

    // The code units of a string; grows with the data, so a false length cannot make it
    // allocate more than the data holds.
    QString ReadString(TRecentStrings& Table)
    {
        const qint32 len = ReadInt();
        if (len <= 0)
            return QString(QLatin1String(""));
        if (len <= 32 && fLen - fPos >= qsizetype(len) * 2) {
            const QByteArrayView bytes(fBuf.constData() + fPos, qsizetype(len) * 2);
            fPos += bytes.size();
            return Table.Get(bytes, Utf16);
        }
        QString s;
        qsizetype done = 0;
        while (done < len) {
            const qsizetype k = std::min<qsizetype>(len - done, 1 << 16);
            s.resize(done + k);
            Read(s.data() + done, k * 2);
            done += k;
        }
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            for (QChar& c : s)
                c = QChar(qFromLittleEndian(c.unicode()));
        return s;
    }

    // The record marker "<>" compared as bytes, without building a string for every node.
    bool ReadMarker()
    {
        if (ReadInt() != 2)
            return false;
        static constexpr char kMarker[4] = {'<', 0, '>', 0};
        char bytes[4];
        if (fLen - fPos >= 4) {
            std::memcpy(bytes, fBuf.constData() + fPos, 4);
            fPos += 4;
        } else {
            Read(bytes, 4);
        }
        return std::memcmp(bytes, kMarker, 4) == 0;
    }

    static QString Utf16(QByteArrayView b)
    {
        QString s(b.size() / 2, Qt::Uninitialized);
        std::memcpy(s.data(), b.data(), size_t(b.size()));
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            for (QChar& c : s)
                c = QChar(qFromLittleEndian(c.unicode()));
        return s;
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

    void ReadNode(TTreeFilerNode& node, int depth)
    {
        if (depth >= MaxDepth)
            Fail(QStringLiteral("The tree is nested too deep"));
        if (!ReadMarker())
            Fail(QStringLiteral("Error no header"));
        node.SetName(ReadString(fNames));
        const QString attrs = ReadString(fNames);
        node.SetAttributes(attrs.isEmpty() ? QStringList() : SplitLines(attrs));
        const qint32 values = ReadInt();
        if (values == 1) {
            node.ClearValues();
            node.fValue = StoredForm(ReadString(fValues));
        } else {
            QStringList stored;
            for (qint32 i = 0; i < values; ++i)
                stored.append(StoredForm(ReadString(fValues)));
            node.SetSlots(std::move(stored));
        }
        const qint32 children = ReadInt();
        // One child record takes at least 24 bytes, so a false count cannot reserve much more
        // than the data holds.
        if (children > 1)
            node.fNodes.Reserve(int(std::min<qint64>(children, std::max<qint64>(fLen - fPos, kChunk) / 24)));
        for (qint32 i = 0; i < children; ++i)
            ReadNode(*node.AddNode(QString()), depth + 1);
    }

    const QByteArray fIn;
    z_stream fZ;
    QByteArray fBuf;
    qsizetype fPos = 0;
    qsizetype fLen = 0;
    qint64 fTotal = 0;
    bool fEnded = false;
    // Names repeat across the whole file and stay few; values are mostly unique and would
    // crowd them out of one table.
    TRecentStrings fNames{4096};
    TRecentStrings fValues{1024};
};

bool TTreeFilerNode::SaveToBinary(QIODevice& Stream) const
{
    return Guarded([&] { WriteToStream(Stream, Compress(*this)); });
}

bool TTreeFilerNode::SaveToBinary(const QString& FileName) const
{
    return Guarded([&] {
        const QByteArray data = Compress(*this);
        WriteFileAtomically(FileName, [&](QIODevice& f) { WriteToStream(f, data); });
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
