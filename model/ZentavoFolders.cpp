/*
 * Chooses and caches the program's settings folder, data folder and data-file form, from a folder
 * environment built from the running system on first use or set by SetFolderEnvironment. Every
 * public function takes gMutex and then works through the helpers ending in Locked, which expect
 * the lock to be held and so can call one another without locking again. The settings folder, data
 * folder and binary-file flag are worked out once and kept in the globals here until
 * SetFolderEnvironment, ResetFolderEnvironment or ResetFolderCache clears them. The data folder
 * and the flag come from settings.xml when that file exists.
 */
#include "model/ZentavoFolders.h"

#include "platform/core/Format.h"
#include "storage/TreeFiler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>
#include <optional>

namespace {

// Guards every global below; std::mutex is not recursive, so nothing that holds it may call a
// public function of this file.
std::mutex gMutex;
std::optional<TFolderEnvironment> gEnvironment;
QString gSettingsFolder;
QString gDataFolder;
// -1 means BinFile has not been read from settings.xml yet; otherwise 0 or 1, as read or as set.
int gBinFile = -1;

const QString kProgramFolderData = QStringLiteral("Data");
const QString kZentavo = QStringLiteral("Zentavo");

// Callers hold gMutex.
const TFolderEnvironment& Environment()
{
    // Built from the system only when no environment was set, so one given to SetFolderEnvironment
    // stays until ResetFolderEnvironment.
    if (!gEnvironment)
        gEnvironment = TFolderEnvironment::System();
    return *gEnvironment;
}

QString JoinPath(const QString& folder, const QString& name)
{
    // Adds no second slash when folder already ends in one: "/" and "Data" give "/Data".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString ProgramFolder(const TFolderEnvironment& env)
{
    return QFileInfo(env.ProgramFileName).absolutePath();
}

bool Installed(const TFolderEnvironment& env)
{
    const QString program = QDir::cleanPath(env.ProgramFileName);
    for (const QString& prefix : env.InstallPrefixes) {
        const QString p = QDir::cleanPath(prefix);
        // A prefix must match whole path components: "/opt" is tested as "/opt/", so
        // "/optional/bin/x" is not installed, and "/" (which cleanPath leaves with its slash) is
        // not doubled. An empty prefix is skipped because it would become "/" and match every
        // absolute path.
        if (!p.isEmpty() && program.startsWith(p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString SettingsFolderLocked()
{
    // Empty means not yet worked out; the folder is created the first time it is computed.
    if (gSettingsFolder.isEmpty()) {
        const TFolderEnvironment& env = Environment();
        gSettingsFolder = Installed(env) ? JoinPath(env.AppDataFolder, kZentavo) : JoinPath(ProgramFolder(env), kProgramFolderData);
        QDir().mkpath(gSettingsFolder);
    }
    return gSettingsFolder;
}

QString DefaultDataFolderLocked()
{
    const TFolderEnvironment& env = Environment();
    return Installed(env) ? JoinPath(env.DocumentsFolder, kZentavo) : JoinPath(ProgramFolder(env), kProgramFolderData);
}

QString SettingsFileLocked()
{
    return JoinPath(SettingsFolderLocked(), QStringLiteral("settings.xml"));
}

void ForgetLocked()
{
    gSettingsFolder.clear();
    gDataFolder.clear();
    gBinFile = -1;
}

}  // namespace

TFolderEnvironment TFolderEnvironment::System()
{
    TFolderEnvironment env;
    // With no application object there is no program path; an empty ProgramFileName matches no
    // prefix, so the copy counts as portable.
    env.ProgramFileName = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    env.InstallPrefixes = {QStringLiteral("/usr"), QStringLiteral("/usr/local"), QStringLiteral("/opt"),
                           QDir::homePath() + QStringLiteral("/.local")};
    // The program's path has its links resolved; a prefix reached through a link (a home folder
    // that is a link, say) is compared in its resolved form too.
    for (qsizetype i = 0, n = env.InstallPrefixes.size(); i < n; ++i) {
        // canonicalFilePath is empty for a prefix that does not exist, so nothing is added for it;
        // n is fixed before the loop, so appended forms are not resolved again.
        const QString resolved = QFileInfo(env.InstallPrefixes[i]).canonicalFilePath();
        if (!resolved.isEmpty() && !env.InstallPrefixes.contains(resolved))
            env.InstallPrefixes.append(resolved);
    }
    env.AppDataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    env.DocumentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return env;
}

void SetFolderEnvironment(const TFolderEnvironment& Environment)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gEnvironment = Environment;
    ForgetLocked();
}

void ResetFolderEnvironment()
{
    std::lock_guard<std::mutex> lock(gMutex);
    gEnvironment.reset();
    ForgetLocked();
}

QString GetSpecialFolder(int CSIDL)
{
    std::lock_guard<std::mutex> lock(gMutex);
    const TFolderEnvironment& env = Environment();
    switch (CSIDL) {
    case CSIDL_PERSONAL:
        return env.DocumentsFolder;
    case CSIDL_APPDATA:
        return env.AppDataFolder;
    case CSIDL_PROGRAM_FILES:
        // value(0) gives an empty string when the list of prefixes is empty.
        return env.InstallPrefixes.value(0);
    default:
        return QString();
    }
}

bool IsInstalledProgram()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return Installed(Environment());
}

QString GetSettingsFolder()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return SettingsFolderLocked();
}

QString GetDefaultDataFolder()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return DefaultDataFolderLocked();
}

QString GetSettingsFileName()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return SettingsFileLocked();
}

QString GetDataFolder()
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gDataFolder.isEmpty())
        return gDataFolder;
    QString folder;
    const QString settingsFile = SettingsFileLocked();
    if (QFileInfo::exists(settingsFile)) {
        TTreeFilerNode settings;
        settings.LoadFromXML(settingsFile, false);
        // A DataFolder from settings is taken as written and is not created here.
        folder = settings.ReadString(QStringLiteral("DataFolder"), QString());
    }
    if (folder.isEmpty()) {
        folder = DefaultDataFolderLocked();
        // When creation fails nothing is cached, so the next call tries again.
        if (!QDir().mkpath(folder))
            throw EInOutError(Format("Cannot create folder %s", {folder}));
    }
    gDataFolder = folder;
    return gDataFolder;
}

void ResetFolderCache()
{
    std::lock_guard<std::mutex> lock(gMutex);
    // The binary-file flag is kept; GetBinaryDataFile(true) rereads it.
    gSettingsFolder.clear();
    gDataFolder.clear();
}

bool GetBinaryDataFile(bool Reload)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (Reload || gBinFile == -1) {
        const QString settingsFile = SettingsFileLocked();
        // With no settings.xml, gBinFile stays -1 and the result is false, so the file is looked
        // for again on the next call.
        if (QFileInfo::exists(settingsFile)) {
            TTreeFilerNode settings;
            settings.LoadFromXML(settingsFile, false);
            gBinFile = settings.ReadInteger(QStringLiteral("BinFile"), 0);
        }
    }
    return gBinFile == 1;
}

bool SetBinaryDataFile(bool Value)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // The cached flag takes Value before the file is touched, so it holds even when reading or
    // saving fails.
    gBinFile = Value ? 1 : 0;
    const QString settingsFile = SettingsFileLocked();
    TTreeFilerNode settings;
    // Writing over a file we could not read would lose its other values (the data folder).
    if (QFileInfo::exists(settingsFile) && !settings.LoadFromXML(settingsFile, false))
        return false;
    settings.WriteInteger(QStringLiteral("BinFile"), gBinFile);
    return settings.SaveToXML(settingsFile, false);
}

QString GetProjectFileName()
{
    // GetDataFolder and GetBinaryDataFile each take gMutex themselves, which is why this function
    // does not lock.
    const QString folder = GetDataFolder();
    return JoinPath(folder, GetBinaryDataFile(false) ? QStringLiteral("ZentavoData.bin") : QStringLiteral("ZentavoData.xml"));
}

QString SwapDataFileExt(const QString& FileName)
{
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    // A dot followed by a slash lies in a folder name: "a.d/file" has no extension and gives
    // empty.
    if (dot < 0 || FileName.indexOf(QLatin1Char('/'), dot) >= 0)
        return QString();
    const QStringView ext = QStringView(FileName).mid(dot);
    // Matching is exact and case-sensitive: "x.xml" gives "x.bin", while "x.XML" gives empty.
    if (ext == QLatin1String(".xml"))
        return FileName.left(dot) + QStringLiteral(".bin");
    if (ext == QLatin1String(".bin"))
        return FileName.left(dot) + QStringLiteral(".xml");
    return QString();
}
