#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A lock file that one living program holds at a time: the data folder's lock and the per-user
// single-instance guard are both this.
//
// The file holds its holder's process id, program, host, machine id and boot id, one a line (the
// layout QLockFile reads and writes). It appears under its name only with its contents complete:
// it is written under "<name>.XXXXXX", flushed and renamed into place. Its holder keeps an
// exclusive flock on it from before it appears until it is removed.
//
// Where the file system keeps flocks, a lock file of this machine that no flock holds is free,
// whatever process it names; elsewhere its contents tell (a process that has ended, an earlier
// boot, this process's own leftover, a process id that now runs another program). A lock of
// another machine counts as held. A free lock is taken over under a flock on its folder, and
// looked at again under it: of any number of simultaneous takers exactly one gets it.
class TLockFile
{
public:
    struct THolder
    {
        qint64 Pid = 0;
        QString Program, Host;
        QByteArray MachineId, BootId;
    };
    enum TResult : int {
        lrLocked,   // this object holds the lock now
        lrHeld,     // a living program holds it: Holder()
        lrCannot,   // the file system cannot hold the lock file here: Reason(); no one holds it
        lrFailed    // the lock could not be taken for another reason: Reason()
    };

    explicit TLockFile(const QString& FileName);
    ~TLockFile();
    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;

    // Takes the lock, waiting up to TimeoutMs for other starts that take it at the same moment.
    // On success the side files that crashed starts left (no living program holds) are removed.
    TResult TryLock(int TimeoutMs = 10000);
    void Release();
    bool Locked() const { return fFd >= 0; }
    const QString& FileName() const { return fFileName; }
    // Who holds the lock after lrHeld; none when its file names no one.
    const std::optional<THolder>& Holder() const { return fHolder; }
    // The system's reason after lrCannot or lrFailed.
    const QString& Reason() const { return fReason; }

    // The holder a lock file's contents name; none for contents without a process id.
    static std::optional<THolder> ParseHolder(const QByteArray& Contents);
    // The contents of this process's lock file.
    static QByteArray OwnContents();
    // Whether FileName is the lock file LockName or a temporary it is written through.
    static bool IsSideFileOf(const QString& FileName, const QString& LockName);

    // Tests: called after each file call of taking, holding and releasing the lock, numbered from
    // 1 to StepCount (the last follows each look at a lock file that is there), so that a process
    // can be killed or held up where a crash or a slow start could.
    static inline void (*StepHook)(int Step) = nullptr;
    static constexpr int StepCount = 10;

private:
    enum TVerdict : int { lvGone, lvFree, lvHeld };
    enum TStep : int { tsLocked, tsHeld, tsAgain, tsWait, tsCannot, tsFailed };
    bool PrepareTemp(int& Code);
    void DropTemp();
    TVerdict Judge(bool FlocksTell);
    TStep TakeOver();
    void Publish();
    void RemoveLeftovers();

    QString fFileName;
    QByteArray fPath;
    int fFd = -1;
    // The temporary written for this take, held by its flock until it is renamed into place.
    int fTempFd = -1;
    QByteArray fTempPath;
    // A second open of the temporary was refused its flock: flocks are kept here.
    bool fFlocksKept = false;
    std::optional<THolder> fHolder;
    QString fReason;
};
