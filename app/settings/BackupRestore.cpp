#include "app/settings/BackupRestore.h"

#include "app/datafile/DataFile.h"
#include "platform/core/Format.h"
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QFileInfo>

QStringList ListBackups(const QString& Folder)
{
    QStringList names;
    const QDir dir(Folder);
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.bak")}, QDir::Files | QDir::Hidden | QDir::System,
                                                QDir::Name | QDir::IgnoreCase))
        names << f.completeBaseName();
    return names;
}

bool RestoreBackup(const QString& DataFile, const QString& Backup,
                   const std::function<bool(const QString& FileName)>& ReadsAsDataFile, QString* Error)
{
    auto fail = [Error](const QString& Text) {
        if (Error)
            *Error = Text;
        return false;
    };
    if (!QFileInfo(Backup).isFile() || (ReadsAsDataFile && !ReadsAsDataFile(Backup)))
        return fail(Format("\"%s\" is not a Zentavo data file; nothing was restored.", {Backup}));
    QString aside;
    if (QFileInfo::exists(DataFile)) {
        aside = FreeFileName(TZentavoDataFile::ChangeFileExt(DataFile, QStringLiteral(".bak")));
        QString why;
        if (aside.isEmpty() || !RenameNoReplace(DataFile, aside, &why))
            return fail(Format("Could not keep \"%s\": %s", {DataFile, why}));
    }
    QString why;
    if (!CopyFileAtomic(Backup, DataFile, &why)) {
        if (!aside.isEmpty())
            RenameNoReplace(aside, DataFile);
        return fail(Format("Could not restore \"%s\": %s", {Backup, why}));
    }
    return true;
}
