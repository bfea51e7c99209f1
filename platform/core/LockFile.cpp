#include "platform/core/LockFile.h"

#include "platform/core/FileOwner.h"
#include "platform/core/Format.h"
#include "platform/core/SafeFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr qint64 MaxLockFileSize = 4096;
constexpr int TempSuffixLength = 6;  // mkostemp's "XXXXXX"

// The lock files this process holds: where flocks are not kept, one naming this process but
// missing here is a leftover (its release could not remove it), never another holder's.
std::mutex gHeldMutex;
QSet<QString> gHeld;

QString HeldKey(const QString& FileName)
{
    return QDir::cleanPath(QFileInfo(FileName).absoluteFilePath());
}

bool HeldHere(const QString& FileName)
{
    std::lock_guard<std::mutex> guard(gHeldMutex);
    return gHeld.contains(HeldKey(FileName));
}

// The program file name a running process was started from; empty when it cannot be told.
QString ProgramOf(qint64 Pid)
{
    const QByteArray link = QByteArrayLiteral("/proc/") + QByteArray::number(Pid) + QByteArrayLiteral("/exe");
    char buffer[4096];
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return QString();
    QString path = QFile::decodeName(QByteArray(buffer, int(n)));
    // A program replaced by an update still runs.
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    return QFileInfo(path).fileName();
}

bool SameFile(int Fd, const QByteArray& Path)
{
    struct stat open, named;
    return ::fstat(Fd, &open) == 0 && ::stat(Path.constData(), &named) == 0 && open.st_dev == named.st_dev
           && open.st_ino == named.st_ino;
}

// The user a file belongs to; empty when it cannot be told.
QString OwnerOf(const QByteArray& Path)
{
    struct stat info;
    return ::lstat(Path.constData(), &info) == 0 ? UserNameOf(info.st_uid) : QString();
}

// Failures that show the file system refuses lock files here at all (a read-only medium, a folder
// this user may not write to, no file locks or links): no one can take a lock here, so running
// without one lets no two programs save over each other. A full medium, a missing folder or a
// failed write are no such proof.
bool RefusesLockFiles(int Code)
{
    return Code == EROFS || Code == EACCES || Code == EPERM || Code == ENOLCK || Code == EOPNOTSUPP || Code == ENOTSUP
           || Code == ENOSYS;
}

// What stands where a file was looked for, for a message.
QString KindOf(mode_t Mode)
{
    if (S_ISDIR(Mode))
        return ErrnoText(EISDIR);
    if (S_ISFIFO(Mode))
        return QStringLiteral("it is a FIFO (a named pipe), not a file");
    if (S_ISLNK(Mode))
        return QStringLiteral("it is a symbolic link");
    if (S_ISSOCK(Mode))
        return QStringLiteral("it is a socket, not a file");
    if (S_ISCHR(Mode) || S_ISBLK(Mode))
        return QStringLiteral("it is a device, not a file");
    return QStringLiteral("it is not a file");
}

// What holds a lock on the file Info describes, as this machine's lock table shows it:
// "<program> (process <id>) of <user>"; where the table names no process (a holder on another
// machine sharing a network folder, or a lock of no single process), it says so.
QString FlockHolderOf(const struct stat& Info)
{
    const QByteArray file = QByteArray::number(major(Info.st_dev), 16).rightJustified(2, '0') + ':'
                            + QByteArray::number(minor(Info.st_dev), 16).rightJustified(2, '0') + ':'
                            + QByteArray::number(quint64(Info.st_ino));
    // Bounded: a busy machine's table is long, but not this long.
    QByteArray table;
    ReadFileBounded(QStringLiteral("/proc/locks"), qint64(16) << 20, table);
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "<n>: <kind> <ADVISORY> <WRITE> <pid> <maj:min:inode> <start> <end>"; waiters have "->".
        if (fields.size() < 6 || fields.value(1) == "->" || fields.value(5) != file)
            continue;
        bool number = false;
        const qint64 pid = fields.value(4).toLongLong(&number);
        if (!number || pid <= 0)
            continue;
        const QByteArray proc = QByteArrayLiteral("/proc/") + QByteArray::number(pid);
        QByteArray comm;
        ReadFileBounded(QFile::decodeName(proc + "/comm"), 64, comm);
        const QString program = QString::fromUtf8(comm.trimmed());
        struct stat owner;
        const QString user = ::stat(proc.constData(), &owner) == 0 ? UserNameOf(owner.st_uid) : QString();
        return Format("%s (process %d)%s", {program.isEmpty() ? QStringLiteral("a program") : program, pid,
                                            user.isEmpty() ? QString() : QStringLiteral(" of ") + user});
    }
    return QStringLiteral("a program this machine cannot name (one on another machine, where the folder is shared over a network)");
}

// 0, or the errno value of the write that failed.
int WriteAll(int Fd, const QByteArray& Data)
{
    qsizetype done = 0;
    while (done < Data.size()) {
        const ssize_t n = ::write(Fd, Data.constData() + done, size_t(Data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += n;
    }
    return 0;
}

QByteArray ReadHead(int Fd)
{
    QByteArray contents(MaxLockFileSize, Qt::Uninitialized);
    const ssize_t n = ::pread(Fd, contents.data(), size_t(contents.size()), 0);
    contents.truncate(n > 0 ? int(n) : 0);
    return contents;
}

void Step(int Number)
{
    if (TLockFile::StepHook)
        TLockFile::StepHook(Number);
}

bool OfThisMachine(const TLockFile::THolder& Holder)
{
    const QByteArray machine = QSysInfo::machineUniqueId();
    return !Holder.MachineId.isEmpty() && !machine.isEmpty() ? Holder.MachineId == machine
                                                             : Holder.Host.isEmpty() || Holder.Host == QSysInfo::machineHostName();
}

// Whether a lock of this machine and boot names a living holder, told from its contents alone
// (where flocks cannot tell). OwnHeld: a lock of this process held here counts.
bool NamesLivingHolder(const TLockFile::THolder& Holder, bool OwnHeld)
{
    if (Holder.Pid == qint64(::getpid()))
        return OwnHeld;
    if (::kill(pid_t(Holder.Pid), 0) != 0 && errno == ESRCH)
        return false;
    // The process id now belongs to another program.
    const QString running = ProgramOf(Holder.Pid);
    return running.isEmpty() || Holder.Program.isEmpty() || running == QFileInfo(Holder.Program).fileName();
}

}  // namespace

TLockFile::TLockFile(const QString& FileName) : fFileName(FileName), fPath(QFile::encodeName(FileName))
{
}

TLockFile::~TLockFile()
{
    Release();
}

std::optional<TLockFile::THolder> TLockFile::ParseHolder(const QByteArray& Contents)
{
    // Process, program and host, each ended by its line break: anything shorter was cut off.
    const QList<QByteArray> lines = Contents.split('\n');
    if (lines.size() < 4)
        return std::nullopt;
    bool ok = false;
    THolder holder;
    holder.Pid = lines[0].trimmed().toLongLong(&ok);
    if (!ok || holder.Pid <= 0 || holder.Pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    holder.Program = QString::fromUtf8(lines[1]);
    holder.Host = QString::fromUtf8(lines[2]);
    // The machine and boot ids come with a line break of their own.
    if (lines.size() >= 6) {
        holder.MachineId = lines[3];
        holder.BootId = lines[4];
    }
    return holder;
}

QByteArray TLockFile::OwnContents()
{
    return QByteArray::number(qint64(::getpid())) + '\n' + ProgramOf(::getpid()).toUtf8() + '\n'
           + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
           + QSysInfo::bootUniqueId() + '\n';
}

bool TLockFile::IsSideFileOf(const QString& FileName, const QString& LockName)
{
    const QString name = QFileInfo(FileName).fileName();
    QString lock = QFileInfo(LockName).fileName();
    if (name == lock)
        return true;
    // The turn file's temporaries are side files too.
    if (name.startsWith(lock + QStringLiteral(".turn.")))
        lock += QStringLiteral(".turn");
    if (name.size() != lock.size() + 1 + TempSuffixLength || !name.startsWith(lock + QLatin1Char('.')))
        return false;
    for (const QChar c : name.right(TempSuffixLength))
        if (!(c.unicode() < 128 && c.isLetterOrNumber()))
            return false;
    return true;
}

bool TLockFile::PrepareTemp(int& Code)
{
    DropTemp();
    QByteArray temp = fPath + QByteArrayLiteral(".XXXXXX");
    // Held open for reading and writing: NFS emulates flock with POSIX locks, and an exclusive
    // one needs a descriptor open for writing.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        Code = errno;
        return false;
    }
    Step(1);
    // Others sharing the folder read who holds it.
    ::fchmod(fd, 0644);
    // Flocked before it is written: no other start takes it for a leftover.
    const bool flocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    Step(2);
    int unwritten = WriteAll(fd, OwnContents());
    Step(3);
    if (unwritten == 0 && ::fsync(fd) != 0)
        unwritten = errno;
    Step(4);
    // Flocks are kept here when a second open of the file is refused one.
    bool flocksKept = false;
    if (flocked) {
        const int second = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
        flocksKept = second >= 0 && ::flock(second, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (second >= 0)
            ::close(second);
    }
    // A file whose contents a full medium refused still holds the folder by its flock; others
    // are told the folder is in use without being told by whom. Only where flocks are not kept
    // must the contents tell.
    if (unwritten != 0 && !flocksKept) {
        Code = unwritten;
        ::close(fd);
        ::unlink(temp.constData());
        return false;
    }
    fTempFd = fd;
    fTempPath = temp;
    fFlocksKept = flocksKept;
    return true;
}

void TLockFile::DropTemp()
{
    if (fTempFd < 0)
        return;
    if (SameFile(fTempFd, fTempPath))
        ::unlink(fTempPath.constData());
    ::close(fTempFd);
    fTempFd = -1;
    fTempPath.clear();
}

TLockFile::TVerdict TLockFile::Judge(bool FlocksTell)
{
    fHolder.reset();
    const int fd = ::open(fPath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR)
            return lvGone;
        if (code == ELOOP) {
            // A link in its place: no program's lock either.
            fReason = QStringLiteral("it is a symbolic link");
            fProblem = lpReplace;
            fOwner = OwnerOf(fPath);
            Step(LookStep);
            return lvBlocked;
        }
        // Whether its holder lives cannot be told: it may.
        fReason = ErrnoText(code);
        fProblem = lpRead;
        fOwner = OwnerOf(fPath);
        Step(LookStep);
        return lvHeld;
    }
    Step(OpenStep);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // A folder or a device in its place: no program's lock, and nothing a start may replace.
        fReason = KindOf(info.st_mode);
        fProblem = lpReplace;
        fOwner = UserNameOf(info.st_uid);
        ::close(fd);
        Step(LookStep);
        return lvBlocked;
    }
    // Holders keep an exclusive flock; a look takes a shared one only, so that simultaneous
    // looks never take each other for holders.
    bool held = false;
    bool unheld = false;
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        unheld = FlocksTell;
    } else {
        held = errno == EWOULDBLOCK;
    }
    QByteArray contents(MaxLockFileSize, Qt::Uninitialized);
    const ssize_t n = ::pread(fd, contents.data(), size_t(contents.size()), 0);
    const int readCode = errno;
    ::close(fd);
    Step(LookStep);
    if (n < 0) {
        fReason = ErrnoText(readCode);
        fProblem = lpRead;
        fOwner = UserNameOf(info.st_uid);
        return lvHeld;
    }
    contents.truncate(int(n));
    fHolder = ParseHolder(contents);
    if (held)
        return lvHeld;
    if (!fHolder)
        return lvFree;
    // Whether a process of another machine lives cannot be told from here.
    if (!OfThisMachine(*fHolder))
        return lvHeld;
    // Written before the last start of the machine: its process has ended.
    if (!fHolder->BootId.isEmpty() && fHolder->BootId != QSysInfo::bootUniqueId())
        return lvFree;
    if (unheld)
        return lvFree;
    return NamesLivingHolder(*fHolder, HeldHere(fFileName)) ? lvHeld : lvFree;
}

QByteArray TLockFile::TurnPath() const
{
    return fPath + QByteArrayLiteral(".turn");
}

int TLockFile::MakeTurn(const QByteArray& Path, int& Code)
{
    // Made under a temporary name and given its name once it has its mode: the folder's other
    // users take their turns on it too (on NFS an exclusive flock needs it open for writing),
    // whatever the umask, from the moment it is there.
    QByteArray temp = Path + QByteArrayLiteral(".XXXXXX");
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        Code = errno;
        return -1;
    }
    Step(TurnMadeStep);
    // Flocked before it has its name: no other start takes it for a leftover, and the turn is
    // this start's the moment the file appears.
    if (::fchmod(fd, 0666) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        Code = errno;
        ::close(fd);
        ::unlink(temp.constData());
        return -1;
    }
    int code = 0;
    const bool named = RenameNoReplace(QFile::decodeName(temp), QFile::decodeName(Path), nullptr, &code);
    Step(TurnNamedStep);
    if (named)
        return fd;
    ::close(fd);
    ::unlink(temp.constData());
    Code = code;
    // Another start made it meanwhile; this temporary was removed as a leftover.
    return code == EEXIST || code == ENOENT ? -3 : -1;
}

int TLockFile::TakeTurn(int& Code)
{
    // The turn is a flock on a file beside the lock, not on the folder: a folder that others may
    // write to but not list (a drop box) cannot be opened, and every start must respect the same
    // turn. The file goes at the end of each turn; a start that flocked a file removed meanwhile
    // tries again on the one at the name.
    const QByteArray path = TurnPath();
    fTurnReason.clear();
    fTurnOwner.clear();
    for (int tries = 0; tries < 100; ++tries) {
        struct stat named;
        if (::lstat(path.constData(), &named) != 0) {
            if (errno != ENOENT) {
                Code = errno;
                return -1;
            }
            const int made = MakeTurn(path, Code);
            if (made == -3)
                continue;
            if (made < 0)
                fTurnReason = ErrnoText(Code);
            return made;
        }
        fTurnOwner = UserNameOf(named.st_uid);
        // Nothing but a file is opened: a FIFO, a device or a link there is no turn of ours.
        if (!S_ISREG(named.st_mode)) {
            Code = EINVAL;
            fTurnReason = KindOf(named.st_mode);
            return -1;
        }
        const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT)
            continue;
        if (fd < 0) {
            Code = errno;
            fTurnReason = ErrnoText(Code);
            return -1;
        }
        struct stat info;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            Code = EINVAL;
            fTurnReason = KindOf(info.st_mode);
            ::close(fd);
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            Code = errno;
            fTurnReason = ErrnoText(Code);
            fBusyTurn = info;
            ::close(fd);
            return Code == EWOULDBLOCK ? -2 : -1;
        }
        if (SameFile(fd, path))
            return fd;
        ::close(fd);
    }
    Code = EAGAIN;
    return -2;
}

void TLockFile::EndTurn(int Fd)
{
    if (SameFile(Fd, TurnPath()))
        ::unlink(TurnPath().constData());
    ::close(Fd);
}

TLockFile::TStep TLockFile::Place(bool Replace)
{
    // Starts take turns to put a lock file in place, fresh or over a free one, and a take-over
    // looks again during its turn: the file it judged stays the file at the lock's name until it
    // replaces it (a holder's release only removes its own). Where no turn can be had (no file
    // beside the lock, no flocks), no lock goes into place.
    int turnCode = 0;
    const int turn = TakeTurn(turnCode);
    if (turn == -2) {
        Step(BusyStep);
        return tsWait;
    }
    if (turn < 0) {
        fReason = fTurnReason;
        fOwner = fTurnOwner;
        fProblem = lpTurn;
        return tsFailed;
    }
    Step(6);
    TStep step = tsAgain;
    int code = 0;
    if (!Replace) {
        if (RenameNoReplace(QFile::decodeName(fTempPath), fFileName, nullptr, &code)) {
            Step(5);
            Publish();
            step = tsLocked;
        } else if (code == EEXIST) {
            step = tsThere;
        } else if (code == ENOENT) {
            // Another start removed this temporary as a leftover: write it again.
            DropTemp();
        } else {
            fReason = ErrnoText(code);
            fProblem = lpMake;
            step = RefusesLockFiles(code) ? tsCannot : tsFailed;
        }
    } else {
        switch (Judge(fFlocksKept)) {
        case lvGone: break;
        case lvHeld: step = tsHeld; break;
        case lvBlocked: step = tsFailed; break;
        case lvFree:
            if (::rename(fTempPath.constData(), fPath.constData()) == 0) {
                Step(7);
                SyncFolder(QFileInfo(fFileName).absolutePath());
                Publish();
                step = tsLocked;
            } else if ((code = errno) == ENOENT) {
                // Another start removed this temporary as a leftover.
                DropTemp();
            } else {
                // A lock of another user in a folder that keeps each user's files to them, ...
                fReason = ErrnoText(code);
                fProblem = lpReplace;
                fOwner = OwnerOf(fPath);
                step = tsFailed;
            }
            break;
        }
    }
    EndTurn(turn);
    return step;
}

void TLockFile::NoteFullMedium()
{
    // A held lock that names no one was most likely made on a medium with no room for its
    // contents; the user learns that it is so.
    fFullMedium = false;
    struct statvfs info;
    const QByteArray folder = QFile::encodeName(QFileInfo(fFileName).absolutePath());
    if (!fHolder && fProblem == lpNone && ::statvfs(folder.constData(), &info) == 0)
        fFullMedium = info.f_bavail == 0 || info.f_favail == 0;
}

void TLockFile::Publish()
{
    fFd = fTempFd;
    fTempFd = -1;
    fTempPath.clear();
    std::lock_guard<std::mutex> guard(gHeldMutex);
    gHeld.insert(HeldKey(fFileName));
}

TLockFile::TResult TLockFile::TryLock(int TimeoutMs)
{
    Release();
    fHolder.reset();
    fReason.clear();
    fProblem = lpNone;
    fOwner.clear();
    fFullMedium = false;
    const QDeadlineTimer deadline(TimeoutMs);
    for (int round = 0;; ++round) {
        int code = 0;
        if (fTempFd < 0 && !PrepareTemp(code) && code == ENOENT && !deadline.hasExpired())
            // Another start removed the temporary as a leftover before it was flocked.
            continue;
        if (fTempFd < 0) {
            // No file can be made here: a lock that is there still tells whether someone holds it.
            fFlocksKept = false;
            if (Judge(false) == lvHeld) {
                NoteFullMedium();
                return lrHeld;
            }
            fHolder.reset();
            fOwner.clear();
            fReason = ErrnoText(code);
            fProblem = RefusesLockFiles(code) ? lpNone : lpMake;
            return fProblem == lpNone ? lrCannot : lrFailed;
        }
        TStep step = Place(false);
        if (step == tsThere) {
            // A first look without the folder's turn: a held lock needs none.
            switch (Judge(fFlocksKept)) {
            case lvGone: step = tsAgain; break;
            case lvHeld: step = tsHeld; break;
            case lvBlocked: step = tsFailed; break;
            case lvFree: step = Place(true); break;
            }
        }
        switch (step) {
        case tsLocked: RemoveLeftovers(); return lrLocked;
        case tsHeld: DropTemp(); NoteFullMedium(); return lrHeld;
        case tsCannot: DropTemp(); return lrCannot;
        case tsFailed: DropTemp(); return lrFailed;
        case tsThere:
        case tsAgain:
        case tsWait: break;
        }
        fHolder.reset();
        fReason.clear();
        fProblem = lpNone;
        fOwner.clear();
        if (deadline.hasExpired()) {
            DropTemp();
            if (step == tsWait && !fTurnOwner.isEmpty()) {
                // Another program has kept the turn all this time: the user learns what holds it.
                fReason = FlockHolderOf(fBusyTurn);
                fOwner = fTurnOwner;
                fProblem = lpTurnHeld;
            } else {
                fReason = QStringLiteral("other starts kept taking it");
                fProblem = lpBusy;
            }
            return lrFailed;
        }
        // Another start is taking its turn this moment: its lock is there shortly.
        if (step == tsWait || round > 2)
            QThread::msleep(QRandomGenerator::global()->bounded(1, 8));
    }
}

void TLockFile::RemoveLeftovers()
{
    // Temporaries of starts that ended while writing: a living start holds its own by its flock.
    const QFileInfo lock(fFileName);
    const QDir dir(lock.absolutePath());
    const QStringList names = dir.entryList({lock.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
    Step(8);
    for (const QString& name : names) {
        if (name == lock.fileName() || !IsSideFileOf(name, fFileName))
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        bool remove = false;
        // A look: a living start holds its temporary by an exclusive flock.
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
            // Where flocks are not kept its contents tell; one that names no one yet is removed
            // too: a start whose temporary goes writes it again.
            const std::optional<THolder> holder = ParseHolder(ReadHead(fd));
            remove = fFlocksKept || !holder || !OfThisMachine(*holder)
                     || (!holder->BootId.isEmpty() && holder->BootId != QSysInfo::bootUniqueId())
                     || !NamesLivingHolder(*holder, false);
        }
        if (remove && SameFile(fd, path))
            ::unlink(path.constData());
        ::close(fd);
    }
}

void TLockFile::Release()
{
    DropTemp();
    if (fFd < 0)
        return;
    // A release that cannot remove the file (the folder became read-only) leaves a leftover that
    // no flock holds: every later start takes it over.
    if (SameFile(fFd, fPath))
        ::unlink(fPath.constData());
    Step(9);
    ::close(fFd);
    fFd = -1;
    std::lock_guard<std::mutex> guard(gHeldMutex);
    gHeld.remove(HeldKey(fFileName));
}
