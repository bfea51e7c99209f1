/*
 * Holds the process-wide key and vector for stored passwords and converts a password to its stored
 * hexadecimal form and back. StoredPasswordCipher reads settings.xml once and caches the result
 * under a mutex; SetStoredPasswordCipher replaces the cache and ResetStoredPasswordCipher empties
 * it. EncryptString pads the UTF-8 text with zeros to whole blocks before RunCipher, and
 * DecryptString checks the hex form, decrypts it and trims the padding. The plain bytes are wiped
 * after each conversion.
 */
#include "model/StoredPassword.h"

#include "model/ZentavoFolders.h"
#include "platform/core/SecureWipe.h"
#include "storage/TreeFiler.h"

#include <openssl/evp.h>

#include <QFileInfo>

#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr int BlockSize = 16;
// A password is short; anything longer in a file is damage, not a password.
constexpr int MaxStoredHex = 8192;

std::mutex gCipherMutex;
// Empty until the first StoredPasswordCipher call, and again after ResetStoredPasswordCipher.
std::optional<TStoredPasswordCipher> gCipher;

bool AllOf(const QByteArray& Bytes, bool (*Accept)(char))
{
    for (char c : Bytes)
        if (!Accept(c))
            return false;
    return true;
}

TStoredPasswordCipher ReadSettingsCipher()
{
    TStoredPasswordCipher cipher = TStoredPasswordCipher::Defaults();
    const QString fileName = GetSettingsFileName();
    if (!QFileInfo::exists(fileName))
        return cipher;
    TTreeFilerNode settings;
    if (!settings.LoadFromXML(fileName, false))
        return cipher;
    TStoredPasswordCipher read;
    read.Key = settings.ReadString(QStringLiteral("StoredPasswordKey"), QString::fromLatin1(cipher.Key)).toLatin1();
    read.IV = settings.ReadString(QStringLiteral("StoredPasswordVector"), QString::fromLatin1(cipher.IV)).toLatin1();
    // Key and vector are accepted only together: a valid key with a malformed vector gives the
    // defaults for both.
    return read.IsValid() ? read : cipher;
}

struct TCipherContextFree
{
    void operator()(EVP_CIPHER_CTX* Context) const { EVP_CIPHER_CTX_free(Context); }
};

// Runs AES-256-CBC without padding over whole blocks; false when OpenSSL fails.
bool RunCipher(const QByteArray& Input, QByteArray& Output, bool Encrypt)
{
    const TStoredPasswordCipher cipher = StoredPasswordCipher();
    std::unique_ptr<EVP_CIPHER_CTX, TCipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context)
        return false;
    // The key text's 32 bytes are the AES-256 key length and the vector's 16 are one block.
    const auto* key = reinterpret_cast<const unsigned char*>(cipher.Key.constData());
    const auto* iv = reinterpret_cast<const unsigned char*>(cipher.IV.constData());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key, iv, Encrypt ? 1 : 0) != 1)
        return false;
    // With padding off, an input that is not whole blocks makes EVP_CipherFinal_ex fail, so
    // callers pad or check the length first.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    // One block of spare room beyond the input, as the EVP update and final calls may need.
    Output.resize(Input.size() + BlockSize);
    int written = 0;
    int last = 0;
    auto* out = reinterpret_cast<unsigned char*>(Output.data());
    if (EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char*>(Input.constData()),
                         int(Input.size())) != 1
        || EVP_CipherFinal_ex(context.get(), out + written, &last) != 1) {
        WipeMemory(Output.data(), size_t(Output.size()));
        Output.clear();
        return false;
    }
    // Without padding, written + last equals the input size.
    Output.resize(written + last);
    return true;
}

}  // namespace

TStoredPasswordCipher TStoredPasswordCipher::Defaults()
{
    return {QByteArrayLiteral("a45ac69d2669f0e7751097c4bb9194ff"), QByteArrayLiteral("0659879821809576")};
}

bool TStoredPasswordCipher::IsValid() const
{
    return Key.size() == 32 && IV.size() == 16
           && AllOf(Key, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })
           && AllOf(IV, [](char c) { return c >= '0' && c <= '9'; });
}

TStoredPasswordCipher StoredPasswordCipher()
{
    {
        std::lock_guard<std::mutex> lock(gCipherMutex);
        if (gCipher)
            return *gCipher;
    }
    // The settings file is read without the lock held; if another thread stored a cipher in the
    // meantime, its value is kept and this reading is dropped.
    const TStoredPasswordCipher read = ReadSettingsCipher();
    std::lock_guard<std::mutex> lock(gCipherMutex);
    if (!gCipher)
        gCipher = read;
    return *gCipher;
}

void SetStoredPasswordCipher(const TStoredPasswordCipher& Cipher)
{
    std::lock_guard<std::mutex> lock(gCipherMutex);
    gCipher = Cipher.IsValid() ? Cipher : TStoredPasswordCipher::Defaults();
}

void ResetStoredPasswordCipher()
{
    std::lock_guard<std::mutex> lock(gCipherMutex);
    gCipher.reset();
}

QString EncryptString(const QString& Text)
{
    QByteArray plain = Text.toUtf8();
    if (plain.isEmpty())
        return QString();
    if (plain.size() % BlockSize != 0)
        plain.append(BlockSize - plain.size() % BlockSize, '\0');
    QByteArray encrypted;
    const bool ok = RunCipher(plain, encrypted, true);
    WipeMemory(plain.data(), size_t(plain.size()));
    // Each block becomes 32 hex characters, so "hello" is stored as 32.
    return ok ? QString::fromLatin1(encrypted.toHex().toUpper()) : QString();
}

QString DecryptString(const QString& Hex)
{
    if (Hex.isEmpty() || Hex.size() > MaxStoredHex || Hex.size() % (2 * BlockSize) != 0)
        return QString();
    const QByteArray hexBytes = Hex.toLatin1();
    // Either case of hex digit is accepted, although EncryptString writes upper case.
    if (!AllOf(hexBytes, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }))
        return QString();
    QByteArray plain;
    if (!RunCipher(QByteArray::fromHex(hexBytes), plain, false))
        return QString();
    QString text = QString::fromUtf8(plain);
    WipeMemory(plain.data(), size_t(plain.size()));
    // Codes 32 and below at both ends: the zero padding and stray blanks.
    qsizetype from = 0;
    qsizetype to = text.size();
    // Blanks at either end of the original text are removed too, along with the zero padding.
    while (from < to && text.at(from).unicode() <= 32)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 32)
        --to;
    return text.mid(from, to - from);
}
