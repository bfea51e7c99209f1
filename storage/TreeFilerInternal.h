#pragma once

// Shared by the node and its file forms; not part of the storage's public interface.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstring>
#include <exception>
#include <functional>
#include <vector>

class QIODevice;

namespace TreeFilerInternal {

// The stored form of a value or comment: LF and NUL removed, CR turned into U+00FF.
QString StoredForm(const QString& Text);
// A stored text as read back: every U+00FF becomes CR LF.
QString ReadForm(const QString& Stored);
// Raises ETreeFilerNodeError for a name holding CR, LF or NUL.
void CheckName(const QString& Name);

void SetLastError(const QString& Message);

// Readers of outside input never go beyond these.
constexpr qint64 MaxInputSize = qint64(1) << 30;  // 1 GiB of file or decompressed data
constexpr int MaxDepth = 1000;  // levels of nodes

// The whole file or the rest of the stream, at most MaxInputSize bytes (raises beyond).
QByteArray ReadFileBounded(const QString& FileName);
QByteArray ReadStreamBounded(QIODevice& Stream);
// Write fills a temporary file in the same folder that then replaces FileName. With a
// BackupName, the file it replaces is kept under that name (replacing an older backup).
void WriteFileAtomically(const QString& FileName, const std::function<void(QIODevice&)>& Write, const QString& BackupName = QString());
void WriteToStream(QIODevice& Stream, QByteArrayView Data);

QString ExceptionText(const std::exception& e);

// The value of the name=value line whose name is Name (ignoring case); empty when none.
QString AttributeValueOf(const QStringList& Lines, const QString& Name);

// A fast hash for short byte strings (names and values while a file is read).
inline size_t HashBytes(QByteArrayView Bytes)
{
    constexpr quint64 k = 0x9E3779B97F4A7C15ULL;
    const char* p = Bytes.data();
    qsizetype n = Bytes.size();
    quint64 h = quint64(n) * k;
    for (; n >= 8; p += 8, n -= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * k;
        h ^= h >> 32;
    }
    quint64 w = 0;
    if (n > 0)
        std::memcpy(&w, p, size_t(n));
    h = (h ^ w) * k;
    return size_t(h ^ (h >> 29));
}

// Equal names, attribute lines and short values share one string while a file is read.
class TInternTable
{
public:
    // The string for Bytes, made by Decode the first time.
    template <typename Decode>
    QString Get(QByteArrayView Bytes, Decode&& decode)
    {
        if (Bytes.size() > 64)
            return decode(Bytes);
        if (fUsed * 2 >= fSlots.size()) {
            if (fSlots.size() >= kMaxSlots)
                return Find(Bytes, decode, false);
            Grow();
        }
        return Find(Bytes, decode, true);
    }

private:
    static constexpr size_t kMaxSlots = size_t(1) << 16;
    static constexpr int kProbes = 8;
    static constexpr int kFullProbes = 2;
    struct TSlot
    {
        QByteArray Key;
        QString Value;
        size_t Hash = 0;
        bool Used = false;
    };

    template <typename Decode>
    QString Find(QByteArrayView Bytes, Decode& decode, bool mayAdd)
    {
        const size_t mask = fSlots.size() - 1;
        const size_t hash = HashBytes(Bytes);
        // A few probes only: colliding keys are simply not shared. Once the table is full,
        // most lookups are of unique values, so each miss is kept short.
        const int probes = mayAdd ? kProbes : kFullProbes;
        size_t h = hash & mask;
        for (int probe = 0; probe < probes; ++probe, h = (h + 1) & mask) {
            TSlot& s = fSlots[h];
            if (!s.Used) {
                if (!mayAdd)
                    return decode(Bytes);
                s.Used = true;
                s.Hash = hash;
                s.Key = Bytes.toByteArray();
                s.Value = decode(Bytes);
                ++fUsed;
                return s.Value;
            }
            if (s.Hash == hash && s.Key == Bytes)
                return s.Value;
        }
        return decode(Bytes);
    }

    void Grow()
    {
        std::vector<TSlot> old(fSlots.empty() ? 64 : fSlots.size() * 2);
        old.swap(fSlots);
        const size_t mask = fSlots.size() - 1;
        for (TSlot& s : old) {
            if (!s.Used)
                continue;
            size_t h = s.Hash & mask;
            while (fSlots[h].Used)
                h = (h + 1) & mask;
            fSlots[h] = std::move(s);
        }
    }

    std::vector<TSlot> fSlots;
    size_t fUsed = 0;
};

// Runs Fn; any exception becomes False and the last error, success clears it.
template <typename Fn>
bool Guarded(Fn&& fn)
{
    try {
        fn();
        SetLastError(QString());
        return true;
    } catch (const std::exception& e) {
        SetLastError(ExceptionText(e));
    } catch (...) {
        SetLastError(QStringLiteral("Unknown error"));
    }
    return false;
}

}  // namespace TreeFilerInternal
