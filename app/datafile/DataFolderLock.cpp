#include "app/datafile/DataFolderLock.h"

#include "platform/core/Format.h"
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lock files this process holds through a live lock: one naming this process but missing
// here is a leftover (its release could not remove it), never another program's.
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

bool WriteAll(int Fd, const QByteArray& Data)
{
    qsizetype done = 0;
    while (done < Data.size()) {
        const ssize_t n = ::write(Fd, Data.constData() + done, size_t(Data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

constexpr qint64 MaxLockFileSize = 4096;

QString InUseMessage(const QString& Folder, const TDataFolderLock::THolder& Holder)
{
    const QString program = Holder.Program.isEmpty() ? QStringLiteral("Zentavo") : QFileInfo(Holder.Program).fileName();
    const QString host = Holder.Host.isEmpty() ? QSysInfo::machineHostName() : Holder.Host;
    return Format("The data folder \"%s\" is in use by %s (process %d) on %s.", {Folder, program, Holder.Pid, host});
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

std::optional<TDataFolderLock::THolder> TDataFolderLock::ParseHolder(const QByteArray& Contents)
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

QByteArray TDataFolderLock::OwnContents()
{
    return QByteArray::number(qint64(::getpid())) + '\n' + ProgramOf(::getpid()).toUtf8() + '\n'
           + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n'
           + QSysInfo::bootUniqueId() + '\n';
}

TDataFolderLock::TCreate TDataFolderLock::Create(const QString& FileName)
{
    // Written in full and flushed under a temporary name, then renamed into place: a crash
    // leaves no lock file or a complete one, never an empty one.
    QByteArray temp = QFile::encodeName(FileName) + QByteArrayLiteral(".XXXXXX");
    const int writing = ::mkostemp(temp.data(), O_CLOEXEC);
    if (writing < 0)
        return crCannot;
    // Others sharing the folder read who holds it.
    ::fchmod(writing, 0644);
    const bool written = WriteAll(writing, OwnContents()) && ::fsync(writing) == 0;
    // Held open for reading only: a file open for writing keeps its medium from being made
    // read-only.
    const int fd = written ? ::open(temp.constData(), O_RDONLY | O_CLOEXEC) : -1;
    ::close(writing);
    if (fd < 0) {
        ::unlink(temp.constData());
        return crCannot;
    }
    // Held while this process lives; a file system without flock leaves the contents to tell.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (RenameNoReplace(QFile::decodeName(temp), FileName)) {
        fFd = fd;
        fFileName = FileName;
        return crCreated;
    }
    ::close(fd);
    ::unlink(temp.constData());
    const QFileInfo lock(FileName);
    return lock.exists() || lock.isSymLink() ? crExists : crCannot;
}

TDataFolderLock::TVerdict TDataFolderLock::Judge(const QString& FileName, const QString& Folder)
{
    const QByteArray path = QFile::encodeName(FileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        // A lock file that cannot be read tells of no holder.
        return errno == ENOENT ? lvGone : lvStale;
    // Its living holder keeps it locked.
    bool held = false;
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
        ::flock(fd, LOCK_UN);
    else
        held = errno == EWOULDBLOCK;
    QByteArray contents(MaxLockFileSize, Qt::Uninitialized);
    const ssize_t n = ::read(fd, contents.data(), size_t(contents.size()));
    contents.truncate(n > 0 ? int(n) : 0);
    ::close(fd);
    const std::optional<THolder> holder = ParseHolder(contents);
    if (held && !holder) {
        fError = Format("The data folder \"%s\" is in use by another program.", {Folder});
        return lvWriting;
    }
    if (held) {
        fError = InUseMessage(Folder, *holder);
        return lvInUse;
    }
    if (!holder)
        return lvStale;
    const QByteArray machine = QSysInfo::machineUniqueId();
    const bool thisMachine = !holder->MachineId.isEmpty() && !machine.isEmpty()
                                 ? holder->MachineId == machine
                                 : holder->Host.isEmpty() || holder->Host == QSysInfo::machineHostName();
    if (thisMachine) {
        // Written before the last start of the machine: its process has ended.
        if (!holder->BootId.isEmpty() && holder->BootId != QSysInfo::bootUniqueId())
            return lvStale;
        if (holder->Pid == qint64(::getpid())) {
            // This process's own leftover, unless a live lock of it holds the file.
            if (!HeldHere(FileName))
                return lvStale;
        } else {
            if (::kill(pid_t(holder->Pid), 0) != 0 && errno == ESRCH)
                return lvStale;
            // The process id now belongs to another program.
            const QString running = ProgramOf(holder->Pid);
            if (!running.isEmpty() && !holder->Program.isEmpty() && running != QFileInfo(holder->Program).fileName())
                return lvStale;
        }
    }
    fError = InUseMessage(Folder, *holder);
    return lvInUse;
}

bool TDataFolderLock::RemoveStale(const QString& FileName)
{
    const QByteArray path = QFile::encodeName(FileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || ::unlink(path.constData()) == 0;
    bool removed = true;
    // Another start taking it over at the same moment holds it now: the next look tells.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
        // Only the file looked at, not one that has replaced it meanwhile.
        if (SameFile(fd, path) && ::unlink(path.constData()) != 0)
            removed = errno == ENOENT;
    }
    ::close(fd);
    return removed;
}

bool TDataFolderLock::Lock(const QString& Folder)
{
    Release();
    fError.clear();
    const QString name = LockFileName(Folder);
    for (int attempt = 0; attempt < 8; ++attempt) {
        switch (Create(name)) {
        case crCreated: {
            std::lock_guard<std::mutex> guard(gHeldMutex);
            gHeld.insert(HeldKey(name));
            fFolder = Folder;
            return true;
        }
        case crCannot:
            // A folder that cannot hold the lock file (read-only medium) is used unlocked;
            // writing there tells its own error.
            fFolder = Folder;
            return true;
        case crExists: break;
        }
        switch (Judge(name, Folder)) {
        case lvGone: break;
        case lvWriting:
            // A program of an older kind writes its lock after making the file: a moment later
            // the file tells who it is.
            if (attempt == 7)
                return false;
            QThread::msleep(10);
            break;
        case lvInUse: return false;
        case lvStale:
            // A lock that holds no one but cannot be removed (the folder became read-only).
            if (!RemoveStale(name)) {
                fFolder = Folder;
                return true;
            }
            break;
        }
    }
    if (fError.isEmpty())
        fError = Format("Zentavo cannot lock the data folder \"%s\".", {Folder});
    return false;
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
    if (fFd >= 0) {
        const QByteArray path = QFile::encodeName(fFileName);
        // A release that cannot remove the file (the folder became read-only) leaves a leftover
        // that this process and every later start take over.
        if (SameFile(fFd, path))
            ::unlink(path.constData());
        ::close(fFd);
        fFd = -1;
        std::lock_guard<std::mutex> guard(gHeldMutex);
        gHeld.remove(HeldKey(fFileName));
    }
    fFileName.clear();
    fFolder.clear();
}
