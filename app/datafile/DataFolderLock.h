#pragma once

#include "platform/core/LockFile.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The lock of a data folder: a folder shared between users or machines is used by one instance
// at a time. The main window holds the lock of the folder it works in; a relocation takes the
// new folder's lock before it writes there.
//
// The lock file is "ZentavoData.lock", a TLockFile: held by its program's flock while it lives
// (on a full medium by that flock alone), taken over when no living program holds it.
class TDataFolderLock
{
public:
    TDataFolderLock();
    ~TDataFolderLock();
    TDataFolderLock(const TDataFolderLock&) = delete;
    TDataFolderLock& operator=(const TDataFolderLock&) = delete;

    // The lock file's name in a folder, and whether a file name belongs to it (the lock and the
    // side files it is written through).
    static QString LockFileName(const QString& Folder);
    static bool IsLockFile(const QString& FileName);

    using THolder = TLockFile::THolder;
    // The holder a lock file's contents name; none for contents without a process id.
    static std::optional<THolder> ParseHolder(const QByteArray& Contents) { return TLockFile::ParseHolder(Contents); }
    // The contents of this process's lock file.
    static QByteArray OwnContents() { return TLockFile::OwnContents(); }

    // Takes the folder's lock; a lock file that no living program holds is taken over. False
    // when a living program holds it (Error() then names the program and its machine), when the
    // lock file cannot be read (it counts as held) or when it cannot be taken (Error() names the
    // lock file, its user where known, and the system's reason). A folder whose medium refuses
    // lock files (read-only, no file locks) is used unlocked: Locked() false, UnlockedReason()
    // tells why; a full medium is no such folder. A folder holding a data file (or its recovery
    // copy, a backup) this user could not replace is refused too, before any work is done there:
    // Error() names the file, its owner and why.
    bool Lock(const QString& Folder);
    // Lock, for a folder the program is about to switch to: the folder must hold the lock and
    // take a file written the way saves write; otherwise Error() tells why and nothing is held.
    bool LockForWriting(const QString& Folder);
    void Release();
    bool Locked() const { return fLock && fLock->Locked(); }
    const QString& Folder() const { return fFolder; }
    // "The data folder "..." is in use by <program> (process <id>) on <host>.", which lock file
    // stands in the way and why, or why the folder cannot be written, after a refusal.
    const QString& Error() const { return fError; }
    // Why the folder is used without its lock; empty while it is locked.
    const QString& UnlockedReason() const { return fUnlockedReason; }

private:
    std::unique_ptr<TLockFile> fLock;
    QString fFolder;
    QString fError;
    QString fUnlockedReason;
    // Why the lock file could not be made, after a refusal.
    QString fCannotMake;
};
