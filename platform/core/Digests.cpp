/*
 * Implements the incremental digest contexts on top of Qt's QCryptographicHash, plus one-shot
 * wrappers and hexadecimal texts built on them. Update holds any partial block in fBuffer and
 * passes Qt only whole 64-byte blocks. Final feeds the remainder, copies Qt's result into a fixed
 * array and wipes the context, so one context can hash message after message. The two explicit
 * instantiations below are what the header's extern declarations link against. The hex helpers
 * overwrite the binary digest once its text is made.
 */
#include "platform/core/Digests.h"

#include "platform/core/SecureWipe.h"

#include <cstring>

template <QCryptographicHash::Algorithm Algorithm, int DigestSize>
TDigestContext<Algorithm, DigestSize>::TDigestContext() : fHash(Algorithm)
{
    WipeMemory(fBuffer, sizeof fBuffer);
}

template <QCryptographicHash::Algorithm Algorithm, int DigestSize>
TDigestContext<Algorithm, DigestSize>::~TDigestContext()
{
    Wipe();
}

template <QCryptographicHash::Algorithm Algorithm, int DigestSize>
void TDigestContext<Algorithm, DigestSize>::Wipe() noexcept
{
    WipeMemory(fBuffer, sizeof fBuffer);
    fBufferCount = 0;
    // Overwrites Qt's chaining state with the initial values.
    fHash.reset();
}

template <QCryptographicHash::Algorithm Algorithm, int DigestSize>
void TDigestContext<Algorithm, DigestSize>::Init()
{
    Wipe();
}

template <QCryptographicHash::Algorithm Algorithm, int DigestSize>
void TDigestContext<Algorithm, DigestSize>::Update(const void* data, qsizetype size)
{
    if (data == nullptr || size <= 0)
        return;
    auto bytes = static_cast<const char*>(data);
    // A waiting partial block is topped up first. With 10 bytes buffered and 100 new, 54 are
    // taken, one 64-byte block goes to Qt, and the other 46 fall through to the whole-block step.
    if (fBufferCount > 0) {
        const qsizetype take = qMin<qsizetype>(BlockSize - fBufferCount, size);
        std::memcpy(fBuffer + fBufferCount, bytes, static_cast<size_t>(take));
        fBufferCount += static_cast<int>(take);
        bytes += take;
        size -= take;
        // The input did not fill the block, so the buffered bytes wait for the next Update or
        // Final.
        if (fBufferCount < BlockSize)
            return;
        fHash.addData(QByteArrayView(reinterpret_cast<const char*>(fBuffer), BlockSize));
        WipeMemory(fBuffer, sizeof fBuffer);
        fBufferCount = 0;
    }
    // Whole blocks go straight to Qt without copying, and only the tail under 64 bytes is
    // buffered. For 46 bytes, whole is 0 and all 46 are kept.
    const qsizetype whole = size - size % BlockSize;
    if (whole > 0)
        fHash.addData(QByteArrayView(bytes, whole));
    const qsizetype rest = size - whole;
    if (rest > 0) {
        std::memcpy(fBuffer, bytes + whole, static_cast<size_t>(rest));
        fBufferCount = static_cast<int>(rest);
    }
}

template <QCryptographicHash::Algorithm Algorithm, int DigestSize>
typename TDigestContext<Algorithm, DigestSize>::TDigest TDigestContext<Algorithm, DigestSize>::Final()
{
    if (fBufferCount > 0)
        fHash.addData(QByteArrayView(reinterpret_cast<const char*>(fBuffer), fBufferCount));
    TDigest digest{};
    const QByteArrayView result = fHash.resultView();
    // The instantiations pair Sha256 with 32 and Md5 with 16, so Qt's result length matches the
    // array.
    Q_ASSERT(result.size() == DigestSize);
    std::memcpy(digest.data(), result.data(), digest.size());
    // Resetting here leaves the context ready for a new message without a separate Init.
    Wipe();
    return digest;
}

template class TDigestContext<QCryptographicHash::Sha256, 32>;
template class TDigestContext<QCryptographicHash::Md5, 16>;

namespace {

template <typename Context>
typename Context::TDigest DigestOf(const void* data, qsizetype size)
{
    Context context;
    context.Update(data, size);
    return context.Final();
}

// Two hexadecimal digits per byte in digest order.
template <size_t N>
QString HexText(std::array<quint8, N>& digest, const char* digits)
{
    QString text(static_cast<qsizetype>(N * 2), Qt::Uninitialized);
    QChar* out = text.data();
    for (quint8 b : digest) {
        *out++ = QLatin1Char(digits[b >> 4]);
        *out++ = QLatin1Char(digits[b & 0x0F]);
    }
    // The parameter is a non-const reference, so this overwrites the caller's digest bytes, not a
    // copy.
    WipeMemory(digest.data(), digest.size());
    return text;
}

} // namespace

TSHA256Digest SHA256Buffer(const void* data, qsizetype size)
{
    return DigestOf<TSHA256Context>(data, size);
}

TMD5Digest MD5Buffer(const void* data, qsizetype size)
{
    return DigestOf<TMD5Context>(data, size);
}

QString SHA256Hex(const QByteArray& s)
{
    TSHA256Digest digest = SHA256Buffer(s.constData(), s.size());
    return HexText(digest, "0123456789abcdef");
}

QString MD5Hex(const QByteArray& s)
{
    TMD5Digest digest = MD5Buffer(s.constData(), s.size());
    return HexText(digest, "0123456789ABCDEF");
}
