#include "platform/core/LockFile.h"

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
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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

// The name of a user, or its number where it has none.
QString UserName(uid_t Uid)
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(Uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("user %1").arg(Uid);
}

// The user a file belongs to; empty when it cannot be told.
QString OwnerOf(const QByteArray& Path)
{
    struct stat info;
    return ::lstat(Path.constData(), &info) == 0 ? UserName(info.st_uid) : QString();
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
    const QString lock = QFileInfo(LockName).fileName();
    if (name == lock)
        return true;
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
    const int writing = ::mkostemp(temp.data(), O_CLOEXEC);
    if (writing < 0) {
        Code = errno;
        return false;
    }
    Step(1);
    // Others sharing the folder read who holds it.
    ::fchmod(writing, 0644);
    // Held open for reading only (a file open for writing keeps its medium from being made
    // read-only), and flocked before it is written: no other start takes it for a leftover.
    const int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
    Code = fd < 0 ? errno : 0;
    const bool flocked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    Step(2);
    int unwritten = 0;
    if (fd >= 0) {
        unwritten = WriteAll(writing, OwnContents());
        Step(3);
        if (unwritten == 0 && ::fsync(writing) != 0)
            unwritten = errno;
    }
    ::close(writing);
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
    if (fd < 0 || (unwritten != 0 && !flocksKept)) {
        if (fd >= 0) {
            Code = unwritten;
            ::close(fd);
        }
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
        fReason = S_ISDIR(info.st_mode) ? ErrnoText(EISDIR) : QStringLiteral("it is not a file");
        fProblem = lpReplace;
        fOwner = UserName(info.st_uid);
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
        fOwner = UserName(info.st_uid);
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

int TLockFile::TakeTurn(int& Code)
{
    // The turn is a flock on a file beside the lock, not on the folder: a folder that others may
    // write to but not list (a drop box) cannot be opened, and every start must respect the same
    // turn. The file goes at the end of each turn; a start that flocked a file removed meanwhile
    // tries again on the one at the name.
    const QByteArray path = TurnPath();
    for (int tries = 0; tries < 100; ++tries) {
        int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd < 0 && errno == EEXIST)
                continue;
            // Other users sharing the folder take their turns on it too.
            if (fd >= 0)
                ::fchmod(fd, 0644);
        }
        if (fd < 0) {
            Code = errno;
            return -1;
        }
        struct stat info;
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            Code = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            Code = errno;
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
        fReason = ErrnoText(turnCode);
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
            fReason = QStringLiteral("other starts kept taking it");
            fProblem = lpBusy;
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
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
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
