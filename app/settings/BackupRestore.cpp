#include "app/settings/BackupRestore.h"

#include "app/datafile/DataFile.h"
#include "platform/core/Format.h"
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QFileInfo>

namespace {
// A data file is far below this; a larger "backup" is no data file of ours.
constexpr qint64 MaxRestoredFileSize = qint64(2) * 1024 * 1024 * 1024;
}  // namespace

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
                   const std::function<bool(const QString& FileName)>& ReadsAsDataFile, QString* Error,
                   const std::function<void()>& BeforeFileCall, const std::function<bool()>& SaveCurrentState)
{
    auto fail = [Error](const QString& Text) {
        if (Error)
            *Error = Text;
        return false;
    };
    auto step = [&BeforeFileCall] {
        if (BeforeFileCall)
            BeforeFileCall();
    };
    step();
    if (!QFileInfo(Backup).isFile() || (ReadsAsDataFile && !ReadsAsDataFile(Backup)))
        return fail(Format("\"%s\" is not a Zentavo data file; nothing was restored.", {Backup}));
    // What is restored is what was checked: the bytes are read once.
    QByteArray bytes;
    QString why;
    step();
    if (ReadFileBounded(Backup, MaxRestoredFileSize, bytes, &why) != brRead)
        return fail(Format("Could not restore \"%s\": %s", {Backup, why}));
    if (SaveCurrentState && !SaveCurrentState())
        return fail(QString());
    if (QFileInfo::exists(DataFile)) {
        // The current file stays where it is until the restored one replaces it; a copy of it
        // is kept among the backups.
        const QString kept = FreeFileName(TZentavoDataFile::ChangeFileExt(DataFile, QStringLiteral(".bak")));
        step();
        if (kept.isEmpty() || !CopyFileAtomic(DataFile, kept, &why))
            return fail(Format("Could not keep \"%s\": %s", {DataFile, why}));
    }
    step();
    if (!WriteFileAtomic(DataFile, bytes, &why))
        return fail(Format("Could not restore \"%s\": %s", {Backup, why}));
    return true;
}
