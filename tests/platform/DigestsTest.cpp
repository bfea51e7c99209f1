/*
 * Checks the SHA-256 and MD5 helpers against fixed message–digest pairs, both one-shot and fed in
 * pieces through the context types, and checks that WipeMemory clears exactly the bytes it is
 * given. Cases() supplies the vectors, and Chunked() replays a message through a context in
 * cycling chunk sizes so the result can be compared with the one-shot buffer functions.
 */
#include "platform/core/Digests.h"
#include "platform/core/SecureWipe.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct DigestCase
{
    QByteArray message;
    const char* sha256;
    const char* md5;
};

// FIPS 180-4 and RFC 1321 example messages; the MD5 column for the SHA-256 messages and vice
// versa are the digests of the same bytes as any standard implementation gives them.
std::vector<DigestCase> Cases()
{
    return {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb",
         "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "f7846f55cf23e14eebeab5b4e1550cad5b509e3348fbc4efa3a1413d393cb650",
         "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz",
         "71c480df93d6ae2f1efad1447c66c9525e316218cf51fc8d9ed832f2daf18b73",
         "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "db4bfcbd4da0cd85a60c3c37d3fbd8805c77f15fc6b1fdfe614ee0a7c8fdb4c0",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "f371bc4a311f2b009eef952dd83ca80e2b60026c8e935592d0f9c308453c813e",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
         "8215EF0796A20BCAAAE116D3876C664A"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
         "03DD8807A93175FB062DFB55DC7D359C"},
        // Far beyond 65535 bytes: every byte must reach the digest.
        {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
         "7707D6AE4E027C70EEA2A935C2296F21"},
    };
}

TEST(Digests, PublishedVectors)
{
    for (const DigestCase& c : Cases()) {
        // Only the first 40 bytes go into the trace, so the million-byte case still gives a
        // readable failure message.
        SCOPED_TRACE(c.message.left(40).constData());
        // The expected SHA-256 text is lowercase and the MD5 text uppercase, so each helper's hex
        // case is checked as well.
        EXPECT_EQ(SHA256Hex(c.message), QString::fromLatin1(c.sha256));
        EXPECT_EQ(MD5Hex(c.message), QString::fromLatin1(c.md5));
    }
}

TEST(Digests, LongTextCoversItsLastByte)
{
    QByteArray text(70000, 'x');
    const QString whole = SHA256Hex(text);
    // Changing only the final byte of 70000 must change the digest, so input past 65535 bytes
    // cannot be dropped.
    text[69999] = 'y';
    EXPECT_NE(SHA256Hex(text), whole);
    // The first 65535 bytes alone must also give a different digest from the whole text.
    EXPECT_NE(SHA256Hex(text.left(65535)), whole);
}

template <typename Context>
typename Context::TDigest Chunked(const QByteArray& message, const std::vector<int>& pattern)
{
    Context context;
    // The 33 bytes fed before Init() must be discarded by Init(), or every chunked digest below
    // would differ from the one-shot digest.
    context.Update("left over from an earlier message", 33);
    context.Init();
    qsizetype pos = 0;
    for (size_t i = 0; pos < message.size(); ++i) {
        // The pattern is used cyclically and each chunk is clamped to what remains. For {7, 64,
        // 129, 0, 1000} the chunks are 7, 64, 129, 0, 1000, 7, … and the last one is cut short, so
        // a zero-length Update is exercised too.
        const qsizetype n = qMin<qsizetype>(pattern[i % pattern.size()], message.size() - pos);
        context.Update(message.constData() + pos, n);
        pos += n;
    }
    return context.Final();
}

TEST(Digests, IncrementalEqualsOneShot)
{
    // 200003 is not a multiple of 64, so every run ends with a partial block.
    QByteArray message(200003, Qt::Uninitialized);
    quint32 seed = 12345;
    for (char& b : message) {
        // A linear congruential step whose top byte fills each position, so the data is varied but
        // the same on every run.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<char>(seed >> 24);
    }
    const TSHA256Digest sha = SHA256Buffer(message.constData(), message.size());
    const TMD5Digest md5 = MD5Buffer(message.constData(), message.size());
    // Sizes 63, 64 and 65 fall just under, on and over the 64-byte block that both algorithms work
    // in. 70000 is a single chunk larger than 65535.
    const std::vector<std::vector<int>> patterns = {{1}, {63}, {64}, {65}, {7, 64, 129, 0, 1000}, {70000}};
    for (const auto& pattern : patterns) {
        SCOPED_TRACE(pattern.front());
        EXPECT_EQ(Chunked<TSHA256Context>(message, pattern), sha);
        EXPECT_EQ(Chunked<TMD5Context>(message, pattern), md5);
    }
}

TEST(Digests, ContextStartsAfreshAfterFinal)
{
    TSHA256Context sha;
    sha.Update(QByteArrayView("first message"));
    // The first digest is discarded. The following Update must begin from a fresh state, not from
    // what the first message left behind.
    sha.Final();
    sha.Update(QByteArrayView("abc"));
    const TSHA256Digest second = sha.Final();
    const TSHA256Digest abc = SHA256Buffer("abc", 3);
    EXPECT_EQ(second, abc);

    TMD5Context md5;
    md5.Update(QByteArrayView("partial"));
    md5.Init();
    // Init() after a partial update must give the digest of empty input.
    EXPECT_EQ(md5.Final(), MD5Buffer(nullptr, 0));
}

TEST(SecureWipe, ZeroesEveryByte)
{
    unsigned char bytes[37];
    for (unsigned char& b : bytes)
        b = 0xA5;
    // Bytes 0 and 36 are left outside the wiped range so that any write past either end would be
    // detected.
    WipeMemory(bytes + 1, 35);
    EXPECT_EQ(bytes[0], 0xA5);
    for (int i = 1; i <= 35; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[36], 0xA5);
    // The test passes only if a null pointer with a nonzero length returns normally.
    WipeMemory(nullptr, 10);
}

} // namespace
