#pragma once

#include <QString>

#include <memory>

class QLockFile;

// The lock of a data folder: a folder shared between users or machines is used by one instance
// at a time. The main window holds the lock of the folder it works in; a relocation takes the
// new folder's lock before it writes there.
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

    // Takes the folder's lock (a stale one of a dead process is taken over). False only when
    // another process holds it; Error() then tells where. A folder that cannot hold a lock file
    // is used unlocked (Locked() false).
    bool Lock(const QString& Folder);
    // Lock, for a folder the program is about to switch to: the folder must hold the lock and
    // take a file written the way saves write; otherwise Error() tells why and nothing is held.
    bool LockForWriting(const QString& Folder);
    void Release();
    bool Locked() const { return fLocked; }
    const QString& Folder() const { return fFolder; }
    // "The data folder "..." is in use by Zentavo on <host>." or why it cannot be written, after
    // a refusal.
    const QString& Error() const { return fError; }

private:
    std::unique_ptr<QLockFile> fLock;
    QString fFolder;
    QString fError;
    bool fLocked = false;
};
