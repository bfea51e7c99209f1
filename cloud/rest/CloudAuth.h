#pragma once

#include "platform/core/AnsiCodePage.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

// Values the program shares with the cloud service: the built-in HTTP pair of POST requests
// (the default of the settings "CloudAuthU"/"CloudAuthP") and the salts of the password hash.
// The local cloud service includes this header, so both sides always agree.

inline const QString& CloudDefaultAuthUser()
{
    static const QString value = QStringLiteral("ZentavoCloudAgent");
    return value;
}

inline const QString& CloudDefaultAuthPassword()
{
    static const QString value = QStringLiteral("QuietHarbourLanternsGlowOverTheBay");
    return value;
}

inline const QString& CloudHashSaltFirst()
{
    static const QString value = QStringLiteral("z4817203956");
    return value;
}

inline const QString& CloudHashSaltSecond()
{
    static const QString value = QStringLiteral("quillmarrow");
    return value;
}

// The password hash the service keeps: salted, in the ANSI code page; version 1 is SHA-256
// (64 lower-case hex digits), version 0 the older MD5 (32 lower-case hex digits).
inline QString CloudPasswordHash(const QString& Password, int Version)
{
    const QByteArray bytes = ToAnsi(CloudHashSaltFirst() + Password + CloudHashSaltSecond());
    const auto algorithm = Version == 0 ? QCryptographicHash::Md5 : QCryptographicHash::Sha256;
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}
