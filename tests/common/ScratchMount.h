#pragma once
// A small file system of its own at a folder (root only), to fill up or make read-only.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

struct TScratchMount
{
    QString Path;
    bool Mounted = false;
    bool ReadOnlyBind = false;
    // Size as mount takes it ("256k"); Options are added to it ("nr_inodes=8").
    bool Mount(const QString& Folder, const QString& Size, const QString& Options = QString())
    {
        Path = Folder;
        const QString options = "size=" + Size + (Options.isEmpty() ? QString() : "," + Options);
        Mounted = ::geteuid() == 0
                  && QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", options, "tmpfs", Folder}) == 0;
        return Mounted;
    }
    bool Remount(const QString& Options)
    {
        return QProcess::execute(QStringLiteral("mount"), {"-o", "remount," + Options, Path}) == 0;
    }
    // Read-only from now on, also while a program holds a file there open for writing (a held
    // lock), which a remount of the file system itself would wait for: a read-only bind mount
    // over it. Writable again undoes it.
    bool MakeReadOnly()
    {
        if (QProcess::execute(QStringLiteral("mount"), {"--bind", Path, Path}) != 0)
            return false;
        ReadOnlyBind = true;
        return QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro,bind", Path}) == 0;
    }
    bool MakeWritable()
    {
        if (!ReadOnlyBind || QProcess::execute(QStringLiteral("umount"), {Path}) != 0)
            return false;
        ReadOnlyBind = false;
        return true;
    }
    // Fills it with the file "filler": a file can still be made, but nothing written into it.
    bool Fill() const
    {
        QFile filler(Path + "/filler");
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        while (filler.write(QByteArray(4096, 'f')) > 0 && filler.flush()) {
        }
        QFile probe(Path + "/probe");
        const bool full = probe.open(QIODevice::WriteOnly) && !(probe.write("x") == 1 && probe.flush());
        probe.close();
        probe.remove();
        return full;
    }
    ~TScratchMount()
    {
        MakeWritable();
        if (Mounted)
            QProcess::execute(QStringLiteral("umount"), {Path});
    }
};
