#include "platform/core/FileOwner.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

QString UserNameOf(uint Uid)
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid_t(Uid), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("user %1").arg(Uid);
}

int ReplaceRefusal(const QString& FileName, QString* Owner)
{
    const QByteArray path = QFile::encodeName(FileName);
    const QByteArray folderPath = QFile::encodeName(QFileInfo(FileName).absolutePath());
    struct stat file, folder;
    if (::lstat(path.constData(), &file) != 0)
        return 0;
    if (Owner)
        *Owner = UserNameOf(file.st_uid);
    if (::stat(folderPath.constData(), &folder) != 0)
        return errno;
    const uid_t me = ::geteuid();
    // A sticky folder lets only the file's owner, the folder's owner or root rename over it.
    if ((folder.st_mode & S_ISVTX) && file.st_uid != me && folder.st_uid != me && me != 0)
        return EPERM;
    if (::access(folderPath.constData(), W_OK | X_OK) != 0)
        return errno;
    // The atomic write refuses to replace a file it may not write.
    if (S_ISREG(file.st_mode) && ::access(path.constData(), W_OK) != 0)
        return errno;
    return 0;
}
