#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// File moves and writes that never leave a half-written or silently replaced file behind.

// Moves From to To only when To does not exist (a plain rename would replace it). Falls back
// to link and unlink where the file system has no no-replace rename. False with the reason in
// Error (and its errno value in Code) when To exists or the move fails; From is then untouched.
bool RenameNoReplace(const QString& From, const QString& To, QString* Error = nullptr, int* Code = nullptr);

// Writes Data to FileName through a temporary file in the same folder that is flushed to disk
// and then renamed over the old file, so a reader sees either the old or the new bytes.
bool WriteFileAtomic(const QString& FileName, const QByteArray& Data, QString* Error = nullptr);

// Writes all of Data to File, going on after a short write: the write that fails then leaves the
// system's reason in File's errorString() (a short write sets none, "Unknown error").
bool WriteFully(QFileDevice& File, const QByteArray& Data);

// Copies Source over Dest the same way (Dest is replaced only once the copy is complete).
bool CopyFileAtomic(const QString& Source, const QString& Dest, QString* Error = nullptr);

// Flushes a folder's entries (renames, new files) to disk.
bool SyncFolder(const QString& Folder);

// Makes Folder and its missing parents; False with the system's reason in Error.
bool MakeFolder(const QString& Folder, QString* Error = nullptr);

// The system's words for an errno value ("No space left on device").
QString ErrnoText(int Code);

// Deletes a file; True when it does not exist afterwards.
bool DeleteFileIfExists(const QString& FileName);

// Result of ReadFileBounded.
enum TBoundedRead : int { brRead, brCannotOpen, brTooLarge, brReadError };

// Reads the whole of a file of at most Limit bytes into Data. The buffer grows with what the
// file holds, never to the limit first, so a small file costs its own size; a file that reports
// no size or grows while it is read is still stopped at the limit. Error gets the reason.
TBoundedRead ReadFileBounded(const QString& FileName, qint64 Limit, QByteArray& Data, QString* Error = nullptr);
