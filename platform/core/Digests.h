#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <array>

// SHA-256 (FIPS 180-4) and MD5 (RFC 1321) with an incremental and a one-shot form, and the
// hexadecimal texts the cloud service expects of password digests.
//
// The arithmetic is Qt's; a context keeps the partial block itself and feeds Qt whole blocks,
// so the bytes of an unfinished message sit only in memory that is wiped when the digest is
// taken or the context is destroyed.
template <QCryptographicHash::Algorithm Algorithm, int DigestSize>
class TDigestContext
{
public:
    using TDigest = std::array<quint8, DigestSize>;
    static constexpr int BlockSize = 64;

    TDigestContext();
    ~TDigestContext();
    TDigestContext(const TDigestContext&) = delete;
    TDigestContext& operator=(const TDigestContext&) = delete;

    // Starts a new message; anything added before is dropped.
    void Init();
    void Update(const void* data, qsizetype size);
    void Update(QByteArrayView bytes) { Update(bytes.data(), bytes.size()); }
    // Pads, yields the digest and leaves the context wiped and started afresh.
    TDigest Final();

private:
    void Wipe() noexcept;

    QCryptographicHash fHash;
    quint8 fBuffer[BlockSize];
    int fBufferCount = 0;
};

using TSHA256Context = TDigestContext<QCryptographicHash::Sha256, 32>;
using TSHA256Digest = TSHA256Context::TDigest;
using TMD5Context = TDigestContext<QCryptographicHash::Md5, 16>;
using TMD5Digest = TMD5Context::TDigest;

extern template class TDigestContext<QCryptographicHash::Sha256, 32>;
extern template class TDigestContext<QCryptographicHash::Md5, 16>;

TSHA256Digest SHA256Buffer(const void* data, qsizetype size);
TMD5Digest MD5Buffer(const void* data, qsizetype size);

// 64 lower-case hexadecimal digits of the SHA-256 of every byte of s.
QString SHA256Hex(const QByteArray& s);
// 32 upper-case hexadecimal digits of the MD5 of the bytes of s.
QString MD5Hex(const QByteArray& s);
