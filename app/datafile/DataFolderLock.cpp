#include "app/datafile/DataFolderLock.h"

#include "platform/core/Format.h"
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <cerrno>
#include <csignal>

TDataFolderLock::TDataFolderLock() = default;

TDataFolderLock::~TDataFolderLock()
{
    Release();
}

QString TDataFolderLock::LockFileName(const QString& Folder)
{
    return QDir(Folder).filePath(QStringLiteral("ZentavoData.lock"));
}

bool TDataFolderLock::IsLockFile(const QString& FileName)
{
    // QLockFile writes "<name>" through "<name>.rmlink" and temporary "<name>.XXXXXX" files.
    return QFileInfo(FileName).fileName().startsWith(QLatin1String("ZentavoData.lock"));
}

bool TDataFolderLock::Lock(const QString& Folder)
{
    Release();
    fError.clear();
    auto lock = std::make_unique<QLockFile>(LockFileName(Folder));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        qint64 pid = 0;
        QString host, name;
        // A dead process's lock that cannot be removed (the folder became read-only) holds no one.
        const bool stale = lock->getLockInfo(&pid, &host, &name) && host == QSysInfo::machineHostName() && pid > 0
                           && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
        if (lock->error() == QLockFile::LockFailedError && !stale) {
            fError = Format("The data folder \"%s\" is in use by Zentavo on %s.", {Folder, host});
            return false;
        }
        // A folder that cannot hold the lock file (read-only medium) is used unlocked; writing
        // there tells its own error.
    }
    fLocked = lock->isLocked();
    fLock = std::move(lock);
    fFolder = Folder;
    return true;
}

bool TDataFolderLock::LockForWriting(const QString& Folder)
{
    if (!Lock(Folder))
        return false;
    // The same temporary-file-and-rename path the saves take.
    const QString probe = QDir(Folder).filePath(QStringLiteral("ZentavoData.lock.write-test"));
    QString reason;
    const bool written = WriteFileAtomic(probe, QByteArrayLiteral("Zentavo"), &reason);
    DeleteFileIfExists(probe);
    if (written && fLocked)
        return true;
    if (written)
        reason = QStringLiteral("the lock file cannot be made");
    Release();
    fError = Format("Zentavo cannot write to the folder \"%s\" (%s). Choose a folder you may write to.", {Folder, reason});
    return false;
}

void TDataFolderLock::Release()
{
    if (fLock && fLock->isLocked())
        fLock->unlock();
    fLock.reset();
    fLocked = false;
    fFolder.clear();
}
