#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

#include <functional>

// The relocation's choices, as its radio buttons.
enum TRelocateChoice : int { rcNoChange, rcCopyLocation, rcUseLocation };

// The folder as the file system resolves it (links, ".." and trailing separators gone); for a
// folder that does not exist yet, its nearest existing parent resolved and the rest appended.
QString CanonicalFolder(const QString& Folder);
bool SameFolder(const QString& A, const QString& B);

// Whether "OK" may be pressed: copying needs a target other than the current folder whose
// parent exists (the target itself may be new); switching needs an existing other folder.
bool RelocateOKEnabled(TRelocateChoice Choice, const QString& Current, const QString& CopyFolder,
                       const QString& UseFolder);

// Answers of the copy's question about a file the target holds already.
enum TReplaceAnswer : int { raReplace, raSkip, raAbort };

// Copies the files of a data folder into another: files only, never settings.xml, the folder's
// lock and its side files; each file written atomically. Every question is asked before
// anything is written, the copying runs on a worker while the caller's thread stays live, and a
// copy that fails or is cancelled can be undone: the target is left as it was.
class TDataFolderCopy
{
public:
    TDataFolderCopy(const QString& From, const QString& To);
    ~TDataFolderCopy();
    TDataFolderCopy(const TDataFolderCopy&) = delete;
    TDataFolderCopy& operator=(const TDataFolderCopy&) = delete;

    // Creates the target when missing and notes what it holds, so Undo can restore it; Error()
    // tells why it could not be made.
    bool MakeFolder();
    // Lists the files and asks about each one the target holds already: raReplace keeps the
    // target's file as a backup first, raSkip keeps it and copies nothing over it, raAbort ends
    // (false). Without a question existing files are skipped.
    bool Plan(const std::function<TReplaceAnswer(const QString& FileName)>& ConfirmReplace);
    // Sets the target's files aside as planned and copies; Pump runs on this thread meanwhile,
    // every few milliseconds, until the worker is done. False when a file could not be copied or
    // the copy was cancelled; Error() then names the file and the system's reason.
    bool Run(const std::function<void()>& Pump = {});
    // From any thread: the copy stops at the next block.
    void Cancel() { fCancelled = true; }
    bool Cancelled() const { return fCancelled; }
    qint64 BytesDone() const { return fDone; }
    qint64 BytesTotal() const { return fTotal; }
    QString CurrentFile() const;
    // The target as it was at MakeFolder: every file that was not there removed (also those
    // written into it after the copy), the target's own files back under their names, a folder
    // made by MakeFolder removed. Nothing before MakeFolder.
    void Undo();
    // The names the target's replaced files are kept under.
    const QStringList& Backups() const { return fBackups; }
    const QString& Error() const { return fError; }
    // The name a replaced file is kept under: "<name>_replaced_<yyyymmdd_hhnn>.bak", free.
    static QString ReplacedBackupName(const QString& FileName);

private:
    // Empty when copied (or cancelled), else what failed.
    QString CopyFile(const QString& Name);

    QString fFrom, fTo;
    bool fMadeFolder = false;
    bool fNoted = false;
    // The target's files before the copy: name by file identity.
    QHash<QString, QString> fOriginal;
    QStringList fCopy, fSetAside, fBackups;
    std::atomic<bool> fCancelled{false};
    std::atomic<qint64> fDone{0}, fTotal{0};
    mutable std::mutex fMutex;
    QString fCurrent, fError;
};

// settings.xml gets "DataFolder" = Folder, keeping its other values; a file that exists but does
// not read is left alone (false).
bool WriteDataFolderSetting(const QString& SettingsFile, const QString& Folder);

// The data file a load of Folder would read, when it exists and neither it nor a recovery copy
// beside it reads as a data file; empty otherwise (no file there, or one that reads).
QString UnreadableDataFile(const QString& Folder, const std::function<bool(const QString& FileName)>& ReadsAsDataFile);
