#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The lock of a data folder: a folder shared between users or machines is used by one instance
// at a time. The main window holds the lock of the folder it works in; a relocation takes the
// new folder's lock before it writes there.
//
// The lock file is "ZentavoData.lock": the holder's process id, program, host, machine id and
// boot id, one a line (the layout QLockFile reads and writes). It appears under its name only
// with its contents complete, and its holder keeps an exclusive flock on it while it lives. A
// lock file that names no process, cannot be read, names a dead process or one of an earlier
// boot, or is a leftover of this very process is taken over.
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

    // Who a lock file names.
    struct THolder
    {
        qint64 Pid = 0;
        QString Program, Host;
        QByteArray MachineId, BootId;
    };
    // The holder a lock file's contents name; none for contents without a process id.
    static std::optional<THolder> ParseHolder(const QByteArray& Contents);
    // The contents of this process's lock file.
    static QByteArray OwnContents();

    // Takes the folder's lock; a lock file that holds no one (see above) is taken over. False
    // only when a living program holds it; Error() then names the program and its machine. A
    // folder that cannot hold a lock file is used unlocked (Locked() false).
    bool Lock(const QString& Folder);
    // Lock, for a folder the program is about to switch to: the folder must hold the lock and
    // take a file written the way saves write; otherwise Error() tells why and nothing is held.
    bool LockForWriting(const QString& Folder);
    void Release();
    bool Locked() const { return fFd >= 0; }
    const QString& Folder() const { return fFolder; }
    // "The data folder "..." is in use by <program> (process <id>) on <host>." or why it cannot be
    // written, after a refusal.
    const QString& Error() const { return fError; }

private:
    enum TCreate : int { crCreated, crExists, crCannot };
    enum TVerdict : int { lvGone, lvStale, lvWriting, lvInUse };
    TCreate Create(const QString& FileName);
    TVerdict Judge(const QString& FileName, const QString& Folder);
    static bool RemoveStale(const QString& FileName);

    int fFd = -1;
    QString fFileName;
    QString fFolder;
    QString fError;
};
