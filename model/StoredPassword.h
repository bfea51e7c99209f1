#pragma once

#include <QByteArray>
#include <QString>

// The cipher of the account password kept in the data file: AES-256-CBC with zero padding to
// whole blocks, written as upper-case hexadecimal. The key is 32 ASCII characters of lower-case
// hexadecimal (used as text) and the initialisation vector 16 ASCII digits. Both are settings:
// settings.xml may give "StoredPasswordKey" and "StoredPasswordVector"; without them (or with a
// value of the wrong form) the built-in defaults apply, which every existing data file uses.
struct TStoredPasswordCipher
{
    QByteArray Key;  // 32 bytes
    QByteArray IV;   // 16 bytes

    static TStoredPasswordCipher Defaults();
    // Whether Key is 32 lower-case hexadecimal characters and IV 16 decimal digits.
    bool IsValid() const;
};

// The cipher in use: read from settings.xml on first use, else the defaults.
TStoredPasswordCipher StoredPasswordCipher();
// Replaces the cipher in use (an invalid one falls back to the defaults).
void SetStoredPasswordCipher(const TStoredPasswordCipher& Cipher);
// Forgets the cipher in use, so the next use reads settings.xml again.
void ResetStoredPasswordCipher();

// The stored form of Text; the empty text stays empty.
QString EncryptString(const QString& Text);
// The text of a stored form. A form that is not whole blocks of hexadecimal gives the empty text.
QString DecryptString(const QString& Hex);
