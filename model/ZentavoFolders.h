#pragma once

#include "platform/core/Exception.h"

#include <QString>
#include <QStringList>

// Where the program keeps its settings and data. An installed copy (the program file lies under
// /usr, /usr/local, /opt or the user's ~/.local) uses the user's configuration folder + "Zentavo" for settings and
// the documents folder + "Zentavo" for data; a portable copy uses "Data" beside the program for
// both. settings.xml in the settings folder can move the data folder ("DataFolder") and switch the
// data file to the binary form ("BinFile" = 1).

// What the folder choice depends on; tests replace it with SetFolderEnvironment.
struct TFolderEnvironment
{
    QString ProgramFileName;      // full path of the program file
    QStringList InstallPrefixes;  // a program under one of these is installed
    QString AppDataFolder;        // the user's configuration folder
    QString DocumentsFolder;      // the user's documents folder

    // The running program (links resolved), /usr, /usr/local, /opt and ~/.local, and the
    // standard locations.
    static TFolderEnvironment System();
};

// Replaces the environment and forgets every cached folder and the binary-file flag.
void SetFolderEnvironment(const TFolderEnvironment& Environment);
// Back to the system's environment (also forgets the caches).
void ResetFolderEnvironment();

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
// The documents, configuration or (first) install folder; empty for any other.
QString GetSpecialFolder(int CSIDL);
// Whether the program file lies under an install prefix.
bool IsInstalledProgram();

QString GetSettingsFolder();     // cached; created with all missing levels
QString GetDefaultDataFolder();  // not cached
// Cached. settings.xml's "DataFolder" is used as it is; the default folder is created with all
// missing levels (EInOutError when that fails).
QString GetDataFolder();
void ResetFolderCache();
QString GetSettingsFileName();  // settings.xml in the settings folder

// True when settings.xml says "BinFile" = 1 (read once, or again with Reload).
bool GetBinaryDataFile(bool Reload);
// Stores "BinFile" in settings.xml, keeping its other values. A settings.xml that cannot be read
// is left alone. True when the file was written.
bool SetBinaryDataFile(bool Value);

// The data file: the data folder + "ZentavoData.bin" or "ZentavoData.xml".
QString GetProjectFileName();
// ".xml" and ".bin" (exactly) exchanged; empty for any other extension.
QString SwapDataFileExt(const QString& FileName);
