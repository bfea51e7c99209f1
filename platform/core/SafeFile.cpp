/*
 * Moves, writes, copies and reads files on a POSIX system so that a failed step leaves the old
 * file in place. WriteFileAtomic writes through a QSaveFile temporary, then syncs the folder so
 * the rename is on disk too; CopyFileAtomic reads the whole source into memory and passes it on.
 * RenameNoReplace tries renameat2 with RENAME_NOREPLACE and falls back to link plus unlink.
 * ReadFileBounded reads up to the reported size, then goes on in 64 KiB pieces until end of file
 * or the limit. Errors reach the optional text pointer through SetError.
 */
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

void SetError(QString* Error, const QString& Text)
{
    if (Error)
        *Error = Text;
}

int Renameat2NoReplace(const QByteArray& From, const QByteArray& To)
{
#ifdef SYS_renameat2
    // The system call is made directly, as a C library wrapper may be missing; AT_FDCWD resolves
    // relative names against the working directory.
    return int(syscall(SYS_renameat2, AT_FDCWD, From.constData(), AT_FDCWD, To.constData(), RENAME_NOREPLACE));
#else
    // ENOSYS sends RenameNoReplace to its link fallback.
    errno = ENOSYS;
    return -1;
#endif
}

}  // namespace

QString ErrnoText(int Code)
{
    return QString::fromLocal8Bit(std::strerror(Code));
}

bool MakeFolder(const QString& Folder, QString* Error)
{
    const QFileInfo info(Folder);
    // An existing folder succeeds at once, so recursion stops at the first existing ancestor, or
    // at the root, where absolutePath equals absoluteFilePath.
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !MakeFolder(parent, Error))
        return false;
    // EEXIST is tolerated because the folder may have appeared meanwhile; the isDir check below
    // then turns a plain file of that name into ENOTDIR.
    if (::mkdir(QFile::encodeName(info.absoluteFilePath()).constData(), 0777) != 0 && errno != EEXIST)
    {
        SetError(Error, ErrnoText(errno));
        return false;
    }
    if (!QFileInfo(Folder).isDir())
    {
        SetError(Error, ErrnoText(ENOTDIR));
        return false;
    }
    return true;
}

bool RenameNoReplace(const QString& From, const QString& To, QString* Error, int* Code)
{
    const QByteArray from = QFile::encodeName(From);
    const QByteArray to = QFile::encodeName(To);
    if (Renameat2NoReplace(from, to) == 0)
    {
        SyncFolder(QFileInfo(To).absolutePath());
        return true;
    }
    int code = errno;
    // These codes mean renameat2 or its flag is unsupported; any other code, such as EEXIST, is
    // reported as it is.
    if (code == ENOSYS || code == EINVAL || code == ENOTSUP)
    {
        // No renameat2 here: a hard link fails on an existing name just the same.
        if (::link(from.constData(), to.constData()) == 0)
        {
            if (::unlink(from.constData()) != 0)
            {
                // The new link is removed again so that only From remains; errno is saved first
                // because that unlink may change it.
                code = errno;
                ::unlink(to.constData());
                SetError(Error, ErrnoText(code));
                if (Code)
                    *Code = code;
                return false;
            }
            SyncFolder(QFileInfo(To).absolutePath());
            return true;
        }
        code = errno;
    }
    SetError(Error, ErrnoText(code));
    if (Code)
        *Code = code;
    return false;
}

bool WriteFileAtomic(const QString& FileName, const QByteArray& Data, QString* Error)
{
    QSaveFile file(FileName);
    // Without the fallback, a folder where no temporary file can be made fails instead of having
    // the file overwritten in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
    {
        SetError(Error, file.errorString());
        return false;
    }
    if (!WriteFully(file, Data) || !file.flush())
    {
        SetError(Error, file.errorString());
        file.cancelWriting();
        return false;
    }
    // QSaveFile flushes the temporary file to disk before it renames it.
    if (!file.commit())
    {
        SetError(Error, file.errorString());
        return false;
    }
    // A failed folder sync does not fail the write.
    SyncFolder(QFileInfo(FileName).absolutePath());
    return true;
}

bool WriteFully(QFileDevice& File, const QByteArray& Data)
{
    qint64 done = 0;
    while (done < Data.size())
    {
        const qint64 n = File.write(Data.constData() + done, Data.size() - done);
        // Zero counts as failure, so the loop cannot spin on a device that accepts nothing.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool CopyFileAtomic(const QString& Source, const QString& Dest, QString* Error)
{
    QFile in(Source);
    if (!in.open(QIODevice::ReadOnly))
    {
        SetError(Error, in.errorString());
        return false;
    }
    const QByteArray data = in.readAll();
    if (in.error() != QFileDevice::NoError)
    {
        SetError(Error, in.errorString());
        return false;
    }
    return WriteFileAtomic(Dest, data, Error);
}

bool SyncFolder(const QString& Folder)
{
    // O_DIRECTORY makes a name that is not a folder fail here.
    const int fd = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool DeleteFileIfExists(const QString& FileName)
{
    QFileInfo info(FileName);
    // A dangling symlink reports exists() false but is still removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    QFile::remove(FileName);
    return !QFileInfo::exists(FileName);
}

TBoundedRead ReadFileBounded(const QString& FileName, qint64 Limit, QByteArray& Data, QString* Error)
{
    Data.clear();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
    {
        SetError(Error, file.errorString());
        return brCannotOpen;
    }
    const qint64 size = file.size();
    auto tooLarge = [&] {
        Data.clear();
        SetError(Error, QStringLiteral("The file is larger than %1 bytes").arg(Limit));
        return brTooLarge;
    };
    auto readError = [&] {
        Data.clear();
        SetError(Error, file.errorString());
        return brReadError;
    };
    // With Limit 100 and size 150 this fails before any read.
    if (size > Limit)
        return tooLarge();
    QByteArray data(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size)
    {
        const qint64 n = file.read(data.data() + got, size - got);
        if (n < 0)
            return readError();
        // A file that shrank ends this loop early; truncate keeps the bytes read.
        if (n == 0)
            break;
        got += n;
    }
    data.truncate(got);
    // Special files report no size, and a file may grow while it is read: go on in pieces.
    char piece[65536];
    for (;;)
    {
        const qint64 n = file.read(piece, sizeof piece);
        if (n < 0)
            return readError();
        if (n == 0)
            break;
        // With Limit 100, 90 bytes read and a piece of 20, 110 exceeds the limit and fails.
        if (got + n > Limit)
            return tooLarge();
        data.append(piece, n);
        got += n;
    }
    // Data is set only here; every failure leaves it empty.
    Data = std::move(data);
    return brRead;
}
