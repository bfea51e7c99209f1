#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The names, without extension, of the "*.bak" files in Folder, sorted.
QStringList ListBackups(const QString& Folder);

// Puts the backup in place of the data file so that a whole data file stands under its name at
// every moment, whenever the program may be ended. A backup that does not read as a data file
// is refused before anything is written. The backup's bytes are read first; then the state of
// now is saved (SaveCurrentState, when given; its failure stops the restore, and since saving
// moves backups along, the bytes chosen are those read before); the current file is copied to
// its ".bak" name, or to a free name when that is taken (never replacing a file); last the
// backup's bytes are written to a temporary file that is renamed over the data file in one step.
// Error tells why on failure (empty when the save has told the user already). BeforeFileCall
// (tests) runs before each call that reads or writes a file.
bool RestoreBackup(const QString& DataFile, const QString& Backup,
                   const std::function<bool(const QString& FileName)>& ReadsAsDataFile, QString* Error,
                   const std::function<void()>& BeforeFileCall = {},
                   const std::function<bool()>& SaveCurrentState = {});
