#pragma once
// A stream that hands out a few bytes per read, so that a reader meets every token split across
// its refills somewhere.

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <utility>

class TrickleDevice : public QIODevice
{
public:
    explicit TrickleDevice(QByteArray data, int piece) : fData(std::move(data)), fPiece(piece) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        const qint64 n = std::min<qint64>({max, fPiece, fData.size() - fPos});
        std::memcpy(out, fData.constData() + fPos, size_t(n));
        fPos += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray fData;
    qint64 fPiece;
    qint64 fPos = 0;
};
