/*
 * Supplies the relocation's path checks and the file work behind a copy. CanonicalFolder resolves
 * paths as the file system would, so SameFolder and RelocateOKEnabled compare the folders that
 * would actually be reached. TDataFolderCopy is driven in the order MakeFolder, Plan, Run, with
 * Undo available afterwards. MakeFolder records each target file by its device and inode identity,
 * which lets Undo tell the target's own files from new ones even after Run or a later save renamed
 * them. During Run a worker thread writes fCurrent under fMutex and advances the atomics fDone and
 * fCancelled while the caller's thread reads them.
 */
#include "app/settings/RelocateLogic.h"

#include "app/datafile/DataFile.h"
#include "app/datafile/DataFolderLock.h"
#include "model/ZentavoFolders.h"
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/SafeFile.h"
#include "storage/TreeFiler.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <thread>

#include <sys/stat.h>

QString CanonicalFolder(const QString& Folder)
{
    // Blank input gives an empty result, so two blank folders compare as the same folder.
    if (Folder.trimmed().isEmpty())
        return QString();
    // A relative folder is taken against the process's current directory.
    QString path = QDir::cleanPath(QDir::current().absoluteFilePath(Folder));
    QStringList rest;
    // Resolve what exists; a link inside the existing part changes the meaning of "..".
    while (!QFileInfo::exists(path)) {
        const QFileInfo info(path);
        const QString parent = info.path();
        // A path that is its own parent ends the walk, so the loop stops at the root.
        if (parent == path)
            break;
        rest.prepend(info.fileName());
        path = parent;
    }
    QString resolved = QFileInfo(path).canonicalFilePath();
    // When canonicalFilePath cannot resolve the path it returns empty, and the unresolved path is
    // used instead.
    if (resolved.isEmpty())
        resolved = path;
    // The missing components go back on top of the resolved part. For example, "/link/new" with
    // "/link" pointing to "/real" becomes "/real/new".
    for (const QString& part : rest)
        resolved = QDir::cleanPath(resolved + QLatin1Char('/') + part);
    return resolved;
}

bool SameFolder(const QString& A, const QString& B)
{
    // Compared as exact strings: two spellings match only when resolution turns them into the same
    // text.
    return CanonicalFolder(A) == CanonicalFolder(B);
}

bool RelocateOKEnabled(TRelocateChoice Choice, const QString& Current, const QString& CopyFolder,
                       const QString& UseFolder)
{
    switch (Choice) {
    case rcCopyLocation: {
        // For example, current "/a" with CopyFolder "/b/new", where "/b" exists and "/b/new" does
        // not, passes every check below and enables OK.
        if (CopyFolder.trimmed().isEmpty() || SameFolder(CopyFolder, Current))
            return false;
        const QString target = CanonicalFolder(CopyFolder);
        // A target that names an existing plain file is refused.
        if (QFileInfo(target).exists() && !QFileInfo(target).isDir())
            return false;
        return QFileInfo(QFileInfo(target).path()).isDir();
    }
    case rcUseLocation:
        // Switching needs the target to exist already as a directory, unlike copying.
        return !UseFolder.trimmed().isEmpty() && !SameFolder(UseFolder, Current)
               && QFileInfo(CanonicalFolder(UseFolder)).isDir();
    // rcNoChange, and any other value, never enables OK.
    default: return false;
    }
}

namespace {

// A file's identity on its device: it survives a rename, a replacement gets a new one.
QString FileIdentity(const QString& FileName)
{
    // lstat identifies a symbolic link as itself rather than its target. A file that cannot be
    // examined gets an empty identity.
    struct stat st;
    if (::lstat(QFile::encodeName(FileName).constData(), &st) != 0)
        return QString();
    return QString::number(quint64(st.st_dev)) + QLatin1Char(':') + QString::number(quint64(st.st_ino));
}

QFileInfoList FilesOf(const QString& Folder)
{
    // Only entries that are not directories are listed, hidden and system ones included, so
    // subfolders are neither copied nor undone. Sorting by name puts Plan's questions in name
    // order.
    return QDir(Folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Cancellation is checked, and fDone advances, once per block of this size.
constexpr qint64 CopyBlock = qint64(1) << 20;

}  // namespace

TDataFolderCopy::TDataFolderCopy(const QString& From, const QString& To) : fFrom(From), fTo(To) {}

TDataFolderCopy::~TDataFolderCopy() = default;

QString TDataFolderCopy::ReplacedBackupName(const QString& FileName)
{
    // FreeFileName picks a name not yet in use. Run treats an empty result as "no free backup
    // name".
    return FreeFileName(TZentavoDataFile::ChangeFileExt(
        FileName, QStringLiteral("_replaced_") + FormatDateTime(QStringLiteral("yyyymmdd_hhnn"), Now()) + QStringLiteral(".bak")));
}

QString TDataFolderCopy::CurrentFile() const
{
    // The worker thread writes fCurrent while the caller reads it for progress, hence the lock.
    std::lock_guard<std::mutex> guard(fMutex);
    return fCurrent;
}

bool TDataFolderCopy::MakeFolder()
{
    // Recorded before creating the folder: Undo removes the folder only when this call created it.
    fMadeFolder = !QFileInfo::exists(fTo);
    QString reason;
    if (!::MakeFolder(fTo, &reason))
    {
        fMadeFolder = false;
        fError = Format("Cannot make the folder \"%s\": %s", {fTo, reason});
        return false;
    }
    // The note starts afresh. fNoted is what allows Undo to act at all.
    fOriginal.clear();
    for (const QFileInfo& f : FilesOf(fTo))
        fOriginal.insert(FileIdentity(f.filePath()), f.fileName());
    fNoted = true;
    return true;
}

bool TDataFolderCopy::Plan(const std::function<TReplaceAnswer(const QString& FileName)>& ConfirmReplace)
{
    // Both lists are cleared, so a repeated Plan does not add to an earlier one.
    fCopy.clear();
    fSetAside.clear();
    qint64 total = 0;
    for (const QFileInfo& f : FilesOf(fFrom))
    {
        const QString name = f.fileName();
        // settings.xml and the lock files stay with their own folder.
        if (name == QLatin1String("settings.xml") || TDataFolderLock::IsLockFile(name))
            continue;
        if (QFileInfo::exists(QDir(fTo).filePath(name)))
        {
            // With no callback, an existing target file is kept (raSkip).
            const TReplaceAnswer answer = ConfirmReplace ? ConfirmReplace(name) : raSkip;
            if (answer == raAbort)
                return false;
            if (answer == raSkip)
                continue;
            // A file to be replaced is only listed here; Run renames it to a backup before any
            // copying starts.
            fSetAside << name;
        }
        fCopy << name;
        // Only files that will be copied count towards BytesTotal.
        total += f.size();
    }
    // The save that follows the copy writes through a recovery copy: one the target holds is
    // another instance's, kept too.
    const QString recovery = TZentavoDataFile::RecoveryFileName(QStringLiteral("ZentavoData.xml"));
    // The recovery file is set aside even when the source has none, unless the loop above already
    // planned it.
    if (QFileInfo::exists(QDir(fTo).filePath(recovery)) && !fSetAside.contains(recovery))
        fSetAside << recovery;
    fTotal = total;
    fDone = 0;
    return true;
}

QString TDataFolderCopy::CopyFile(const QString& Name)
{
    {
        // The inner scope releases the mutex before the slow file work begins.
        std::lock_guard<std::mutex> guard(fMutex);
        fCurrent = Name;
    }
    const QString from = QDir(fFrom).filePath(Name);
    const QString to = QDir(fTo).filePath(Name);
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return Format("Cannot read \"%s\": %s", {from, in.errorString()});
    QSaveFile out(to);
    // Without the direct-write fallback, the target is either replaced whole at commit or left
    // untouched.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return Format("Cannot write \"%s\": %s", {to, out.errorString()});
    QByteArray block;
    while (!in.atEnd())
    {
        // A cancel discards the temporary file and reports no error. Run tells a cancel apart
        // through fCancelled.
        if (fCancelled)
        {
            out.cancelWriting();
            return QString();
        }
        block = in.read(CopyBlock);
        if (in.error() != QFileDevice::NoError)
        {
            out.cancelWriting();
            return Format("Cannot read \"%s\": %s", {from, in.errorString()});
        }
        if (!WriteFully(out, block))
        {
            // The message is taken before cancelWriting, so it reports the write's own failure.
            const QString reason = out.errorString();
            out.cancelWriting();
            return Format("Cannot write \"%s\": %s", {to, reason});
        }
        // Advanced per block, so BytesDone tracks progress within a large file.
        fDone += block.size();
    }
    // Covers a cancel that arrives after the last block was read.
    if (fCancelled)
    {
        out.cancelWriting();
        return QString();
    }
    // The buffered rest and the flush to disk: where a full disk shows.
    if (!out.commit())
        return Format("Cannot write \"%s\": %s", {to, out.errorString()});
    return QString();
}

bool TDataFolderCopy::Run(const std::function<void()>& Pump)
{
    fError.clear();
    // Replacements are renamed to their backups before any copy starts. RenameNoReplace does not
    // overwrite. On failure nothing has been copied yet, and backups already made keep their
    // inode, so Undo can rename them back.
    for (const QString& name : fSetAside)
    {
        const QString file = QDir(fTo).filePath(name);
        const QString backup = ReplacedBackupName(file);
        QString reason = QStringLiteral("no free backup name");
        if (backup.isEmpty() || !RenameNoReplace(file, backup, &reason))
        {
            fError = Format("Cannot keep \"%s\" as a backup: %s", {file, reason});
            return false;
        }
        fBackups << backup;
    }
    // Atomic because the worker sets it while this thread polls it.
    std::atomic<bool> finished{false};
    QString failed;
    auto work = [this, &finished, &failed] {
        for (const QString& name : fCopy)
            if (failed = CopyFile(name); !failed.isEmpty() || fCancelled)
                break;
        // The folder is synced even after a failure or a cancel.
        SyncFolder(fTo);
        finished = true;
    };
    // Without Pump the copy runs on the caller's thread and blocks it.
    if (!Pump)
        work();
    else
    {
        std::thread worker;
        try
        {
            worker = std::thread(work);
        }
        catch (const std::system_error&)
        {
            // If no thread can be started, the copy runs inline. The do-loop below then calls Pump
            // once and stops.
            work();
        }
        // At least once: what waits on the event loop gets its turn during every copy.
        do
            Pump();
        while (!finished);
        // joinable only when a worker thread was actually started.
        if (worker.joinable())
            worker.join();
    }
    // A failure's message takes precedence. A cancel returns false with an empty Error().
    if (!failed.isEmpty())
    {
        fError = failed;
        return false;
    }
    return !fCancelled;
}

void TDataFolderCopy::Undo()
{
    // Without a note of what the target held there is nothing to go back to.
    if (!fNoted || !QFileInfo(fTo).isDir())
        return;
    // What was not there goes; the lock is its holder's to release.
    for (const QFileInfo& f : FilesOf(fTo))
        if (!TDataFolderLock::IsLockFile(f.fileName()) && !fOriginal.contains(FileIdentity(f.filePath())))
            DeleteFileIfExists(f.filePath());
    // The target's own files, set aside or moved by a save, go back under their names.
    for (const QFileInfo& f : FilesOf(fTo))
    {
        // The listing is taken again because the first pass deleted files. A backup still carries
        // its old identity, so for example "x_replaced_….bak" returns to "x", whose name the first
        // pass freed by removing the new "x".
        const QString original = fOriginal.value(FileIdentity(f.filePath()));
        if (!original.isEmpty() && original != f.fileName())
            RenameNoReplace(f.filePath(), QDir(fTo).filePath(original));
    }
    fBackups.clear();
    // rmdir removes only an empty folder, so a folder that still holds files stays.
    if (fMadeFolder)
        QDir().rmdir(fTo);
}

bool WriteDataFolderSetting(const QString& SettingsFile, const QString& Folder)
{
    TTreeFilerNode settings;
    // A missing settings file starts from an empty node.
    if (QFileInfo::exists(SettingsFile) && !settings.LoadFromXML(SettingsFile, false))
        return false;
    settings.WriteString(QStringLiteral("DataFolder"), Folder);
    return settings.SaveToXML(SettingsFile, false);
}

QString UnreadableDataFile(const QString& Folder, const std::function<bool(const QString& FileName)>& ReadsAsDataFile)
{
    // The binary-data setting decides which extension a load looks for first.
    const QString standard = QDir(Folder).filePath(GetBinaryDataFile(false) ? QStringLiteral("ZentavoData.bin")
                                                                           : QStringLiteral("ZentavoData.xml"));
    QString file = standard;
    if (!QFileInfo::exists(file))
        file = SwapDataFileExt(standard);
    // No data file at all is not a refusal; the folder is simply empty of data.
    if (!QFileInfo::exists(file) || ReadsAsDataFile(file))
        return QString();
    // The load offers a recovery copy that reads.
    const QString recovery = QFileInfo(standard).path() + QStringLiteral("/ZentavoData.recovery");
    if (QFileInfo::exists(recovery) && ReadsAsDataFile(recovery))
        return QString();
    return file;
}
