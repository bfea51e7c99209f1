#pragma once

#include <QString>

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

struct TDataCopyHooks
{
    // Asked for each file that exists in the target; without it existing files are skipped.
    std::function<TReplaceAnswer(const QString& FileName)> ConfirmReplace;
    // Before each file (Done of Total); false cancels the copy.
    std::function<bool(int Done, int Total, const QString& FileName)> Progress;
};

// Copies the files of From into To (created when missing): files only, never settings.xml, the
// folder's lock and its side files; each file written atomically. False when a file could not be
// copied, the user aborted or cancelled; Error names the file.
bool CopyDataFolderFiles(const QString& From, const QString& To, const TDataCopyHooks& Hooks, QString* Error = nullptr);

// settings.xml gets "DataFolder" = Folder, keeping its other values; a file that exists but does
// not read is left alone (false).
bool WriteDataFolderSetting(const QString& SettingsFile, const QString& Folder);

// The data file a load of Folder would read, when it exists and neither it nor a recovery copy
// beside it reads as a data file; empty otherwise (no file there, or one that reads).
QString UnreadableDataFile(const QString& Folder, const std::function<bool(const QString& FileName)>& ReadsAsDataFile);
