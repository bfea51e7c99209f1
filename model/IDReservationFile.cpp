/*
 * Stores the ceiling as one short text line and reads it back strictly. A file that is larger than
 * MaxFileSize, unreadable, or anything but "$" and one to eight hexadecimal digits gives no
 * ceiling.
 */
#include "model/IDReservationFile.h"

#include "platform/core/SafeFile.h"

#include <QDir>

namespace IDReservation {

namespace {

// More than any ceiling text with its line end; a larger file is not ours.
constexpr qint64 MaxFileSize = 64;

}  // namespace

std::optional<quint32> ParseCeiling(const QByteArray& Bytes)
{
    // Trimming drops the line end CeilingText writes. A size of 2 to 9 then allows 1 to 8 digits.
    const QByteArray text = Bytes.trimmed();
    if (text.size() < 2 || text.size() > 9 || text[0] != '$')
        return std::nullopt;
    bool ok = false;
    const qulonglong value = text.mid(1).toULongLong(&ok, 16);
    if (!ok || value > 0xFFFFFFFFull)
        return std::nullopt;
    return quint32(value);
}

QByteArray CeilingText(quint32 Ceiling)
{
    // For example, 0x1F becomes "$0000001F" and a line end.
    return '$' + QByteArray::number(Ceiling, 16).toUpper().rightJustified(8, '0') + '\n';
}

QString FileNameIn(const QString& DataFolder)
{
    return QDir(DataFolder).filePath(QStringLiteral("ZentavoData.ids"));
}

TZentavoIDStore FileStore(std::function<QString()> FileName)
{
    TZentavoIDStore store;
    // Both lambdas keep their own copy of FileName and call it at each read or write.
    store.Read = [FileName]() -> std::optional<quint32> {
        QByteArray bytes;
        // Any outcome of the bounded read other than brRead gives no ceiling.
        if (ReadFileBounded(FileName(), MaxFileSize, bytes) != brRead)
            return std::nullopt;
        return ParseCeiling(bytes);
    };
    store.Write = [FileName](quint32 Ceiling) { return WriteFileAtomic(FileName(), CeilingText(Ceiling)); };
    return store;
}

}  // namespace IDReservation
