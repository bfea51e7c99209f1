#pragma once

#include "model/ZentavoFolders.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

// Points the program's folders into Dir and returns the data folder ("data", created).
inline QString UseScratchFolders(const QTemporaryDir& Dir)
{
    TFolderEnvironment env;
    env.ProgramFileName = Dir.filePath("program/Zentavo");
    env.AppDataFolder = Dir.filePath("config");
    env.DocumentsFolder = Dir.filePath("documents");
    SetFolderEnvironment(env);
    const QString data = Dir.filePath("data");
    QDir().mkpath(data);
    return data;
}

// A small file system of its own at a folder (root only), to fill up or make read-only.
struct TScratchMount
{
    QString Path;
    bool Mounted = false;
    bool Mount(const QString& Folder, const QString& Size)
    {
        Path = Folder;
        Mounted = ::geteuid() == 0
                  && QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=" + Size, "tmpfs", Folder}) == 0;
        return Mounted;
    }
    bool Remount(const QString& Options)
    {
        return QProcess::execute(QStringLiteral("mount"), {"-o", "remount," + Options, Path}) == 0;
    }
    ~TScratchMount()
    {
        if (Mounted)
            QProcess::execute(QStringLiteral("umount"), {Path});
    }
};
