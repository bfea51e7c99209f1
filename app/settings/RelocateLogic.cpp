#include "app/settings/RelocateLogic.h"

#include "app/datafile/DataFolderLock.h"
#include "model/ZentavoFolders.h"
#include "platform/core/SafeFile.h"
#include "storage/TreeFiler.h"

#include <QDir>
#include <QFileInfo>

QString CanonicalFolder(const QString& Folder)
{
    if (Folder.trimmed().isEmpty())
        return QString();
    QString path = QDir::cleanPath(QDir::current().absoluteFilePath(Folder));
    QStringList rest;
    // Resolve what exists; a link inside the existing part changes the meaning of "..".
    while (!QFileInfo::exists(path)) {
        const QFileInfo info(path);
        const QString parent = info.path();
        if (parent == path)
            break;
        rest.prepend(info.fileName());
        path = parent;
    }
    QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = path;
    for (const QString& part : rest)
        resolved = QDir::cleanPath(resolved + QLatin1Char('/') + part);
    return resolved;
}

bool SameFolder(const QString& A, const QString& B)
{
    return CanonicalFolder(A) == CanonicalFolder(B);
}

bool RelocateOKEnabled(TRelocateChoice Choice, const QString& Current, const QString& CopyFolder,
                       const QString& UseFolder)
{
    switch (Choice) {
    case rcCopyLocation: {
        if (CopyFolder.trimmed().isEmpty() || SameFolder(CopyFolder, Current))
            return false;
        const QString target = CanonicalFolder(CopyFolder);
        if (QFileInfo(target).exists() && !QFileInfo(target).isDir())
            return false;
        return QFileInfo(QFileInfo(target).path()).isDir();
    }
    case rcUseLocation:
        return !UseFolder.trimmed().isEmpty() && !SameFolder(UseFolder, Current)
               && QFileInfo(CanonicalFolder(UseFolder)).isDir();
    default: return false;
    }
}

bool CopyDataFolderFiles(const QString& From, const QString& To, const TDataCopyHooks& Hooks, QString* Error)
{
    if (!QDir().mkpath(To)) {
        if (Error)
            *Error = To;
        return false;
    }
    QStringList files;
    for (const QFileInfo& f : QDir(From).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (f.fileName() != QLatin1String("settings.xml") && !TDataFolderLock::IsLockFile(f.fileName()))
            files << f.fileName();
    for (int i = 0; i < files.size(); ++i) {
        if (Hooks.Progress && !Hooks.Progress(i, int(files.size()), files[i]))
            return false;
        const QString target = QDir(To).filePath(files[i]);
        if (QFileInfo::exists(target)) {
            const TReplaceAnswer answer = Hooks.ConfirmReplace ? Hooks.ConfirmReplace(files[i]) : raSkip;
            if (answer == raAbort)
                return false;
            if (answer == raSkip)
                continue;
        }
        if (!CopyFileAtomic(QDir(From).filePath(files[i]), target)) {
            if (Error)
                *Error = files[i];
            return false;
        }
    }
    if (Hooks.Progress)
        Hooks.Progress(int(files.size()), int(files.size()), QString());
    return true;
}

bool WriteDataFolderSetting(const QString& SettingsFile, const QString& Folder)
{
    TTreeFilerNode settings;
    if (QFileInfo::exists(SettingsFile) && !settings.LoadFromXML(SettingsFile, false))
        return false;
    settings.WriteString(QStringLiteral("DataFolder"), Folder);
    return settings.SaveToXML(SettingsFile, false);
}

QString UnreadableDataFile(const QString& Folder, const std::function<bool(const QString& FileName)>& ReadsAsDataFile)
{
    const QString standard = QDir(Folder).filePath(GetBinaryDataFile(false) ? QStringLiteral("ZentavoData.bin")
                                                                           : QStringLiteral("ZentavoData.xml"));
    QString file = standard;
    if (!QFileInfo::exists(file))
        file = SwapDataFileExt(standard);
    if (!QFileInfo::exists(file) || ReadsAsDataFile(file))
        return QString();
    // The load offers a recovery copy that reads.
    const QString recovery = QFileInfo(standard).path() + QStringLiteral("/ZentavoData.recovery");
    if (QFileInfo::exists(recovery) && ReadsAsDataFile(recovery))
        return QString();
    return file;
}
