#pragma once

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QByteArrayView>

// A read past the end of the data ("Stream read error").
class EReadError : public Exception
{
public:
    using Exception::Exception;
};

// Little-endian reads from bytes taken from outside: every read checks its bounds and raises
// EReadError instead of touching memory beyond the data. The data must outlive the reader.
class TByteReader
{
public:
    explicit TByteReader(QByteArrayView data) : fData(data) {}

    qint64 Size() const { return fData.size(); }
    qint64 Position() const { return fPos; }
    // Moves to an absolute position; the end of the data is allowed, beyond it is not.
    void Seek(qint64 position);
    void Skip(qint64 count) { Seek(fPos + count); }
    bool AtEnd() const { return fPos >= fData.size(); }

    quint8 ReadU8();
    quint16 ReadU16();
    quint32 ReadU32();
    qint32 ReadI32() { return qint32(ReadU32()); }
    QByteArray ReadBytes(qint64 count);

    // Reads at an absolute position without moving.
    quint16 U16At(qint64 offset) const;
    quint32 U32At(qint64 offset) const;
    // True when [Offset, Offset + Length) lies inside the data; safe for any 64-bit inputs.
    bool Contains(qint64 offset, qint64 length) const
    {
        return offset >= 0 && length >= 0 && offset <= fData.size() && length <= fData.size() - offset;
    }

private:
    void Need(qint64 offset, qint64 length) const;

    QByteArrayView fData;
    qint64 fPos = 0;
};
