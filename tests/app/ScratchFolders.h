#pragma once

#include "../common/ScratchMount.h"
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
