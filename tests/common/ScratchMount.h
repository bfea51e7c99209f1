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
        if (Mounted)
            QProcess::execute(QStringLiteral("umount"), {Path});
    }
};
