#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/stat.h>

// A lock file that one living program holds at a time: the data folder's lock and the per-user
// single-instance guard are both this.
//
// The file holds its holder's process id, program, host, machine id and boot id, one a line (the
// layout QLockFile reads and writes). It appears under its name only written as far as its medium
// takes it: it is written under "<name>.XXXXXX", flushed and renamed into place. Its holder keeps
// an exclusive flock on it from before it appears until it is removed, on a descriptor open for
// writing (NFS emulates flocks with POSIX locks, whose exclusive kind needs one).
//
// Where the file system keeps flocks, a lock file of this machine that no flock holds is free,
// whatever process it names; elsewhere its contents tell (a process that has ended, an earlier
// boot, this process's own leftover, a process id that now runs another program). A lock of
// another machine counts as held, and so does a lock file that cannot be read. A medium that takes
// the file but not its contents (a full one) still holds a lock by its flock alone.
//
// A lock file appears or is replaced only under a flock on its folder, and a take-over looks at the
// lock again under it: of any number of simultaneous takers exactly one gets it, and a take-over
// replaces only the file it judged free.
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
        lrCannot,   // the file system refuses lock files here (read-only, no locks): Reason(); no one holds it
        lrFailed    // the lock could not be taken for another reason: Problem(), Reason()
    };
    // What stood in the way of a lock that cannot be taken (lrFailed), or why one that could not be
    // looked at counts as held (lrHeld with lpRead).
    enum TProblem : int {
        lpNone,
        lpMake,     // the lock file cannot be made here (a full medium, ...)
        lpRead,     // the lock file there cannot be read
        lpReplace,  // the lock file there, no living program's, cannot be replaced (not a file, not ours to replace)
        lpBusy,     // other starts kept taking it
        lpTurn,     // no turn to put the lock file in place can be had here: Reason(), Owner() of the turn file
        lpTurnHeld  // another program kept the turn all the time: Reason() names it, Owner() the turn file's user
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
    // The system's reason after lrCannot or lrFailed, or lrHeld with lpRead.
    const QString& Reason() const { return fReason; }
    TProblem Problem() const { return fProblem; }
    // After lrHeld by a lock that names no one: its medium is full (which is why it names no one).
    bool FullMedium() const { return fFullMedium; }
    // The user the lock file there belongs to, after lpRead or lpReplace (the turn file's, after
    // lpTurn or lpTurnHeld); empty when unknown.
    const QString& Owner() const { return fOwner; }

    // The holder a lock file's contents name; none for contents without a process id.
    static std::optional<THolder> ParseHolder(const QByteArray& Contents);
    // The contents of this process's lock file.
    static QByteArray OwnContents();
    // Whether FileName is the lock file LockName or a temporary it is written through.
    static bool IsSideFileOf(const QString& FileName, const QString& LockName);

    // Tests: called after each file call of taking, holding and releasing the lock, numbered from
    // 1 to StepCount, so that a process can be killed or held up where a crash or a slow start
    // could. LookStep follows each look at a lock file that is there, OpenStep the opening of the
    // file for that look (before its flock is tried), BusyStep a folder found busy with another
    // start's turn, TurnMadeStep the making of a turn file under its temporary name and
    // TurnNamedStep its naming.
    static inline void (*StepHook)(int Step) = nullptr;
    static constexpr int LookStep = 10;
    static constexpr int OpenStep = 11;
    static constexpr int BusyStep = 12;
    static constexpr int TurnMadeStep = 13;
    static constexpr int TurnNamedStep = 14;
    static constexpr int StepCount = 14;

private:
    enum TVerdict : int { lvGone, lvFree, lvHeld, lvBlocked };
    enum TStep : int { tsLocked, tsThere, tsHeld, tsAgain, tsWait, tsCannot, tsFailed };
    bool PrepareTemp(int& Code);
    void DropTemp();
    TVerdict Judge(bool FlocksTell);
    TStep Place(bool Replace);
    QByteArray TurnPath() const;
    // The flocked turn file: its descriptor, -2 while another start has the turn, -1 when no turn
    // can be had (Code: why; fTurnReason, fTurnOwner tell the user).
    int TakeTurn(int& Code);
    // A fresh turn file at Path, flocked: its descriptor, -3 when another start made one first.
    int MakeTurn(const QByteArray& Path, int& Code);
    void EndTurn(int Fd);
    void Publish();
    void NoteFullMedium();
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
    TProblem fProblem = lpNone;
    QString fOwner;
    bool fFullMedium = false;
    // The last turn file looked at: why no turn could be had there, whose it is, and the one found
    // held by another start.
    QString fTurnReason, fTurnOwner;
    struct stat fBusyTurn = {};
};
