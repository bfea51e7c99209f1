/*
 * Bounds-checked little-endian reads over a byte view: each read first calls Need, which throws
 * EReadError when the range leaves the data, then reads and advances the position.
 */
#include "platform/core/ByteReader.h"

#include <QtEndian>

void TByteReader::Need(qint64 offset, qint64 length) const
{
    if (!Contains(offset, length))
        throw EReadError(QStringLiteral("Stream read error"));
}

void TByteReader::Seek(qint64 position)
{
    // A length of 0 lets the position equal the size, the end.
    Need(position, 0);
    fPos = position;
}

quint8 TByteReader::ReadU8()
{
    Need(fPos, 1);
    // Need runs first, so a failing read leaves the position unchanged.
    return quint8(fData[fPos++]);
}

quint16 TByteReader::ReadU16()
{
    const quint16 v = U16At(fPos);
    // Advanced only after U16At has checked and read, so on a throw the position stays.
    fPos += 2;
    return v;
}

quint32 TByteReader::ReadU32()
{
    const quint32 v = U32At(fPos);
    fPos += 4;
    return v;
}

QByteArray TByteReader::ReadBytes(qint64 count)
{
    Need(fPos, count);
    QByteArray bytes(fData.data() + fPos, count);
    fPos += count;
    return bytes;
}

quint16 TByteReader::U16At(qint64 offset) const
{
    Need(offset, 2);
    return qFromLittleEndian<quint16>(fData.data() + offset);
}

quint32 TByteReader::U32At(qint64 offset) const
{
    Need(offset, 4);
    return qFromLittleEndian<quint32>(fData.data() + offset);
}
