#pragma once

// Shared by the node and its file forms; not part of the storage's public interface.

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QString>

#include <exception>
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
// Runs Fn; any exception becomes False and the last error, success clears it.
template <typename Fn>
bool Guarded(Fn&& fn);

// Readers of outside input never go beyond these.
constexpr qint64 MaxInputSize = qint64(1) << 30;  // 1 GiB of file or decompressed data
constexpr int MaxDepth = 1000;

// The whole file or the rest of the stream, at most MaxInputSize bytes (raises beyond).
QByteArray ReadFileBounded(const QString& FileName);
QByteArray ReadStreamBounded(QIODevice& Stream);
// Writes through a temporary file in the same folder that then replaces FileName. With a
// BackupName, the file it replaces is kept under that name (replacing an older backup).
void WriteFileAtomically(const QString& FileName, const QByteArray& Data, const QString& BackupName = QString());
void WriteToStream(QIODevice& Stream, const QByteArray& Data);

QString ExceptionText(const std::exception& e);

// Equal names, attribute lines and short values share one string while a file is read.
class TInternTable
{
public:
    TInternTable() : fSlots(kSize) {}

    // The string for Bytes, made by Decode the first time.
    template <typename Decode>
    QString Get(QByteArrayView Bytes, Decode&& decode)
    {
        if (Bytes.size() > 64)
            return decode(Bytes);
        size_t h = qHash(Bytes) & (kSize - 1);
        for (int probe = 0; probe < 8; ++probe, h = (h + 1) & (kSize - 1)) {
            TSlot& s = fSlots[h];
            if (!s.Used) {
                if (fUsed >= kSize / 2)
                    break;
                s.Used = true;
                s.Key = Bytes.toByteArray();
                s.Value = decode(Bytes);
                ++fUsed;
                return s.Value;
            }
            if (s.Key == Bytes)
                return s.Value;
        }
        return decode(Bytes);
    }

private:
    static constexpr size_t kSize = size_t(1) << 15;
    struct TSlot
    {
        QByteArray Key;
        QString Value;
        bool Used = false;
    };
    std::vector<TSlot> fSlots;
    size_t fUsed = 0;
};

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
