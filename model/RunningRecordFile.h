#pragma once

#include "platform/core/Types.h"

#include <QByteArray>
#include <QString>

#include <optional>

class TZentavo;

// How far the running timer got, in a small file of its own beside the data file, written
// atomically about once a minute while a timer runs: a crash then loses at most that minute,
// without a full save's cost. One line: the entry's identifier, its start, the clock's offset
// from UTC at the start (seconds) and the last moment the program was known to run.
namespace RunningRecord {

struct TRecord
{
    qint64 ID = 0;
    TDateTime Start = 0;
    int StartOffset = 0;
    TDateTime Alive = 0;
    bool operator==(const TRecord&) const = default;
};

// The record a file's bytes hold; nothing for anything but one such line.
std::optional<TRecord> Parse(const QByteArray& Bytes);
QByteArray Text(const TRecord& Record);

// The file's name in a data folder.
QString FileNameIn(const QString& DataFolder);

// The record of the running timer now, or of the entry held for its resume question; nothing
// while neither exists.
std::optional<TRecord> Current(const TZentavo* Root);
// Writes it (or removes the file when there is none); false when the file could not be written.
bool Keep(const TZentavo* Root, const QString& DataFolder);
// After a load: the entry the data file held as running takes the record's start offset and,
// when the record is later than the entry's stored end, ends there (the last moment known to
// run). True when the record belonged to that entry; a last moment after now or before the
// start is damage, and changes nothing.
bool ApplyTo(TZentavo* Root, const TRecord& Record);
bool ApplyFile(TZentavo* Root, const QString& DataFolder);

}  // namespace RunningRecord
