#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The names, without extension, of the "*.bak" files in Folder, sorted.
QStringList ListBackups(const QString& Folder);

// Puts the backup in place of the data file. A backup that does not read as a data file is
// refused before anything moves. The current file moves to its ".bak" name, or to a free name
// when that is taken (never replacing a file); the backup is then copied over atomically. When
// the copy fails the current file moves back. Error tells why on failure.
bool RestoreBackup(const QString& DataFile, const QString& Backup,
                   const std::function<bool(const QString& FileName)>& ReadsAsDataFile, QString* Error);
