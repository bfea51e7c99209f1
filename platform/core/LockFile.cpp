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
#include <sys/file.h>
#include <sys/stat.h>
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
    if (fd >= 0) {
        Code = WriteAll(writing, OwnContents());
        Step(3);
        if (Code == 0 && ::fsync(writing) != 0)
            Code = errno;
    }
    ::close(writing);
    Step(4);
    if (Code != 0) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.constData());
        return false;
    }
    fTempFd = fd;
    fTempPath = temp;
    // Flocks are kept here when a second open of the file is refused one.
    fFlocksKept = false;
    if (flocked) {
        const int second = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
        fFlocksKept = second >= 0 && ::flock(second, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (second >= 0)
            ::close(second);
    }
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
    const int fd = ::open(fPath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        // A lock file that cannot be read tells of no holder.
        return errno == ENOENT ? lvGone : lvFree;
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
    fHolder = ParseHolder(ReadHead(fd));
    ::close(fd);
    Step(10);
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

TLockFile::TStep TLockFile::TakeOver()
{
    // Takers of a folder's lock take turns: each looks again under the folder's flock, so a lock
    // that another has just taken over is seen as held.
    const QByteArray folder = QFile::encodeName(QFileInfo(fFileName).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0 && ::flock(dir, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(dir);
        return tsWait;
    }
    Step(6);
    TStep step = tsAgain;
    switch (Judge(fFlocksKept)) {
    case lvGone: break;
    case lvHeld: step = tsHeld; break;
    case lvFree:
        if (::rename(fTempPath.constData(), fPath.constData()) == 0) {
            Step(7);
            SyncFolder(QFile::decodeName(folder));
            Publish();
            step = tsLocked;
        } else if (errno == ENOENT) {
            // Another start removed this temporary as a leftover.
            DropTemp();
        } else {
            fReason = ErrnoText(errno);
            step = tsFailed;
        }
        break;
    }
    if (dir >= 0)
        ::close(dir);
    return step;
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
    const QDeadlineTimer deadline(TimeoutMs);
    for (int round = 0;; ++round) {
        int code = 0;
        if (fTempFd < 0 && !PrepareTemp(code) && code == ENOENT && !deadline.hasExpired())
            // Another start removed the temporary as a leftover before it was flocked.
            continue;
        if (fTempFd < 0) {
            // No file can be made here: a lock that is there still tells whether someone holds it.
            fFlocksKept = false;
            if (Judge(false) == lvHeld)
                return lrHeld;
            fHolder.reset();
            fReason = ErrnoText(code);
            return lrCannot;
        }
        TStep step = tsAgain;
        if (RenameNoReplace(QFile::decodeName(fTempPath), fFileName, nullptr, &code)) {
            Step(5);
            Publish();
            step = tsLocked;
        } else if (code == ENOENT) {
            // Another start removed this temporary as a leftover: write it again.
            DropTemp();
        } else if (code != EEXIST) {
            fReason = ErrnoText(code);
            step = tsCannot;
        } else {
            switch (Judge(fFlocksKept)) {
            case lvGone: break;
            case lvHeld: step = tsHeld; break;
            case lvFree: step = TakeOver(); break;
            }
        }
        switch (step) {
        case tsLocked: RemoveLeftovers(); return lrLocked;
        case tsHeld: DropTemp(); return lrHeld;
        case tsCannot: DropTemp(); return lrCannot;
        case tsFailed: DropTemp(); return lrFailed;
        case tsAgain:
        case tsWait: break;
        }
        if (deadline.hasExpired()) {
            DropTemp();
            fHolder.reset();
            fReason = QStringLiteral("other starts kept taking it");
            return lrFailed;
        }
        // Another start is taking it over this moment: its lock is there shortly.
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
