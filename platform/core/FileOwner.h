#pragma once

#include <QString>

// Who owns a file, and whether this user may replace it: folders shared by several users.

// The name of a user, or "user <number>" where it has none.
QString UserNameOf(uint Uid);

// Why this user could not replace or remove the existing file FileName the way WriteFileAtomic
// and the saves' backups do: 0 when it can (or the file is not there), else the errno value
// (EPERM for a file of another user in a folder that keeps each user's files to them, as a sticky
// shared folder does; EACCES for a file or folder not writable). Owner gets the file's user.
int ReplaceRefusal(const QString& FileName, QString* Owner = nullptr);
