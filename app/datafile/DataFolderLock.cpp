#include "app/datafile/DataFolderLock.h"

#include "platform/core/FileOwner.h"
#include "platform/core/Format.h"
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <unistd.h>

namespace {

const QString WriteTestName = QStringLiteral("ZentavoData.lock.write-test");

QString InUseMessage(const QString& Folder, const TLockFile& Lock)
{
    const std::optional<TDataFolderLock::THolder>& Holder = Lock.Holder();
    // Held by its flock alone: the file and, where it is so, why it names no one.
    if (!Holder)
        return Format("The data folder \"%s\" is in use by another program: its lock file \"%s\" is held but names no program%s.",
                      {Folder, Lock.FileName(), Lock.FullMedium() ? QStringLiteral(", as the medium it is on is full") : QString()});
    const QString host = Holder->Host.isEmpty() ? QSysInfo::machineHostName() : Holder->Host;
    // The program the lock names; a lock that names none is not said to be ours.
    const QString program = QFileInfo(Holder->Program).fileName();
    if (program.isEmpty())
        return Format("The data folder \"%s\" is in use by process %d on %s.", {Folder, Holder->Pid, host});
    return Format("The data folder \"%s\" is in use by %s (process %d) on %s.", {Folder, program, Holder->Pid, host});
}

// ", owned by <user>" where the lock file's user is known.
QString OwnedBy(const TLockFile& Lock)
{
    return Lock.Owner().isEmpty() ? QString() : Format(", owned by %s,", {Lock.Owner()});
}

// A lock that cannot be read may be a living program's: the user learns which file and why.
QString UnreadableMessage(const QString& Folder, const TLockFile& Lock)
{
    return Format("The data folder \"%s\" may be in use: its lock file \"%s\"%s cannot be read (%s).",
                  {Folder, Lock.FileName(), OwnedBy(Lock), Lock.Reason()});
}

QString CannotLockMessage(const QString& Folder, const TLockFile& Lock)
{
    switch (Lock.Problem()) {
    case TLockFile::lpMake:
        return Format("Zentavo cannot lock the data folder \"%s\": its lock file \"%s\" cannot be made (%s).",
                      {Folder, Lock.FileName(), Lock.Reason()});
    case TLockFile::lpReplace:
        return Format("Zentavo cannot lock the data folder \"%s\": its lock file \"%s\"%s cannot be replaced (%s).",
                      {Folder, Lock.FileName(), OwnedBy(Lock), Lock.Reason()});
    case TLockFile::lpBusy:
        return Format("Zentavo cannot lock the data folder \"%s\": other starts kept taking its lock file \"%s\".",
                      {Folder, Lock.FileName()});
    case TLockFile::lpTurn:
        return Format("Zentavo cannot lock the data folder \"%s\": starts take turns on the file \"%s\"%s to put its lock file "
                      "\"%s\" in place, and no turn can be had there (%s).",
                      {Folder, Lock.FileName() + QStringLiteral(".turn"), OwnedBy(Lock), Lock.FileName(), Lock.Reason()});
    case TLockFile::lpTurnHeld:
        return Format("Zentavo cannot lock the data folder \"%s\": starts take turns on the file \"%s\"%s to put its lock file "
                      "\"%s\" in place, and %s holds it and has not let go.",
                      {Folder, Lock.FileName() + QStringLiteral(".turn"), OwnedBy(Lock), Lock.FileName(), Lock.Reason()});
    case TLockFile::lpNone:
    case TLockFile::lpRead: break;
    }
    return Format("Zentavo cannot lock the data folder \"%s\" with its lock file \"%s\" (%s).",
                  {Folder, Lock.FileName(), Lock.Reason()});
}

// The first of the files a save replaces (the data file, its recovery copy, the rotating backups,
// the running timer's record) that this user could not replace: a folder shared by users that
// keeps each user's files to them lets only the data file's owner save there. The message names
// the file, its owner and why; empty when every one can be replaced.
QString UnreplaceableMessage(const QString& Folder)
{
    for (const char* name : {"ZentavoData.xml", "ZentavoData.bin", "ZentavoData.recovery", "ZentavoData.running",
                             "ZentavoData-00.bak", "ZentavoData-01.bak", "ZentavoData-02.bak"}) {
        const QString file = QDir(Folder).filePath(QLatin1String(name));
        QString owner;
        if (const int code = ReplaceRefusal(file, &owner))
            return Format("Zentavo cannot work in the data folder \"%s\": its file \"%s\", owned by %s, cannot be replaced by "
                          "%s (%s), so no change could be saved there. Ask %s to make "
                          "the file yours, or choose a data folder of your own.",
                          {Folder, file, owner, UserNameOf(::geteuid()), ErrnoText(code), owner});
    }
    return QString();
}

}  // namespace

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
    // The lock is written as "<name>.XXXXXX" and renamed; the write test is "<name>.write-test".
    return QFileInfo(FileName).fileName().startsWith(QLatin1String("ZentavoData.lock"));
}

bool TDataFolderLock::Lock(const QString& Folder)
{
    Release();
    fError.clear();
    fUnlockedReason.clear();
    fCannotMake.clear();
    auto lock = std::make_unique<TLockFile>(LockFileName(Folder));
    switch (lock->TryLock()) {
    case TLockFile::lrLocked:
        // Told now, not at the first save after the user's work.
        fError = UnreplaceableMessage(Folder);
        if (!fError.isEmpty())
            return false;
        // A write test a crash cut short; no one else tests while the folder is ours.
        DeleteFileIfExists(QDir(Folder).filePath(WriteTestName));
        fLock = std::move(lock);
        fFolder = Folder;
        return true;
    case TLockFile::lrCannot:
        // The medium refuses lock files (read-only, no locks) and no one holds the folder: it is
        // used unlocked; writing there tells its own error.
        fUnlockedReason = Format("the data folder cannot hold its lock file (%s)", {lock->Reason()});
        fFolder = Folder;
        return true;
    case TLockFile::lrHeld:
        fError = lock->Problem() == TLockFile::lpRead ? UnreadableMessage(Folder, *lock) : InUseMessage(Folder, *lock);
        return false;
    case TLockFile::lrFailed: break;
    }
    if (lock->Problem() == TLockFile::lpMake)
        fCannotMake = lock->Reason();
    fError = CannotLockMessage(Folder, *lock);
    return false;
}

bool TDataFolderLock::LockForWriting(const QString& Folder)
{
    if (!Lock(Folder)) {
        // No file can be made there: no folder to switch to, whoever holds it.
        if (!fCannotMake.isEmpty())
            fError = Format("Zentavo cannot write to the folder \"%s\" (%s). Choose a folder you may write to.", {Folder, fCannotMake});
        return false;
    }
    // The same temporary-file-and-rename path the saves take.
    const QString probe = QDir(Folder).filePath(WriteTestName);
    QString reason;
    const bool written = WriteFileAtomic(probe, QByteArrayLiteral("Zentavo"), &reason);
    DeleteFileIfExists(probe);
    if (written && Locked())
        return true;
    if (written)
        reason = QStringLiteral("the lock file cannot be made");
    Release();
    fError = Format("Zentavo cannot write to the folder \"%s\" (%s). Choose a folder you may write to.", {Folder, reason});
    return false;
}

void TDataFolderLock::Release()
{
    fLock.reset();
    fFolder.clear();
    fUnlockedReason.clear();
}
