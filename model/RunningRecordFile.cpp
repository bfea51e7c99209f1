/*
 * Keeps a one-line record of the running timer in its own file and applies it after a load.
 * Current builds the record from the running entry or the entry held for its resume question, Text
 * turns it into the line, and Keep writes that line atomically or removes the file when there is
 * no record. ApplyFile reads at most MaxFileSize bytes, Parse accepts only four space-separated
 * fields of the expected form, and ApplyTo changes the entry only when its identifier and start
 * match the record.
 */
#include "model/RunningRecordFile.h"

#include "model/Activities.h"
#include "model/Zentavo.h"
#include "platform/core/ClockChange.h"
#include "platform/core/DateTime.h"
#include "platform/core/SafeFile.h"

#include <QDir>
#include <QList>

#include <cctype>
#include <cmath>

namespace RunningRecord {

namespace {

// More than any record with its line end; a larger file is not ours.
constexpr qint64 MaxFileSize = 160;
// Readings from year 1 to 9999; offsets no zone goes beyond (UTC-12 to UTC+14).
constexpr double EarliestReading = -693593.0;
// Exclusive bound: ReadingOf rejects a value equal to it.
constexpr double LatestReading = 2958466.0;
// 50400 seconds, checked as an absolute value, so the same bound covers offsets west and east of
// UTC.
constexpr int MaxOffset = 14 * 3600;

// Texts such as "inf" or "nan" get past Parse's character check, so isfinite is needed as well as
// the range test.
std::optional<double> ReadingOf(const QByteArray& Text)
{
    bool ok = false;
    const double value = Text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < EarliestReading || value >= LatestReading)
        return std::nullopt;
    return value;
}

QByteArray ReadingText(TDateTime Value)
{
    return QByteArray::number(Value, 'g', 17);
}

}  // namespace

std::optional<TRecord> Parse(const QByteArray& Bytes)
{
    if (Bytes.size() > MaxFileSize)
        return std::nullopt;
    // Only one trailing '\n' is dropped, as Text writes it; a '\r' or a second line end fails the
    // character check below.
    const QByteArray line = Bytes.endsWith('\n') ? Bytes.chopped(1) : Bytes;
    for (const char c : line)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '$' || c == ' ' || c == '.' || c == '-' || c == '+'))
            return std::nullopt;
    const QList<QByteArray> parts = line.split(' ');
    // The split is on single spaces, so a doubled space makes an empty field and the count is no
    // longer four; '$' plus 1 to 16 hex digits holds any 64-bit value.
    if (parts.size() != 4 || parts[0].size() < 2 || parts[0].size() > 17 || parts[0][0] != '$')
        return std::nullopt;
    TRecord r;
    bool ok = false;
    const qulonglong id = parts[0].mid(1).toULongLong(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Text writes the ID as unsigned hex, so this cast restores negative IDs: -1 is written as
    // FFFFFFFFFFFFFFFF and read back as -1.
    r.ID = qint64(id);
    const std::optional<double> start = ReadingOf(parts[1]);
    const std::optional<double> alive = ReadingOf(parts[3]);
    r.StartOffset = parts[2].toInt(&ok);
    if (!start || !alive || !ok || std::abs(r.StartOffset) > MaxOffset)
        return std::nullopt;
    r.Start = *start;
    r.Alive = *alive;
    return r;
}

QByteArray Text(const TRecord& Record)
{
    return '$' + QByteArray::number(quint64(Record.ID), 16).toUpper() + ' ' + ReadingText(Record.Start) + ' '
           + QByteArray::number(Record.StartOffset) + ' ' + ReadingText(Record.Alive) + '\n';
}

QString FileNameIn(const QString& DataFolder)
{
    return QDir(DataFolder).filePath(QStringLiteral("ZentavoData.running"));
}

std::optional<TRecord> Current(const TZentavo* Root)
{
    if (!Root)
        return std::nullopt;
    // A held entry (its resume question waits) keeps its record until it is answered.
    const TZentavoActivity* held = Root->ActiveActivity() ? nullptr : Root->SleepActivity();
    const TZentavoActivity* a = held ? held : Root->ActiveActivity();
    if (!a)
        return std::nullopt;
    TRecord r;
    r.ID = a->ID();
    r.Start = a->StartTime();
    r.StartOffset = a->StartOffset();
    // A held entry has already stopped, so its stored end is the last moment known; a running
    // entry uses RunningEnd.
    r.Alive = held ? held->StoredEndTime() : a->RunningEnd();
    return r;
}

bool Keep(const TZentavo* Root, const QString& DataFolder)
{
    const QString file = FileNameIn(DataFolder);
    const std::optional<TRecord> record = Current(Root);
    if (!record)
        return DeleteFileIfExists(file);
    return WriteFileAtomic(file, Text(*record));
}

bool ApplyTo(TZentavo* Root, const TRecord& Record)
{
    if (!Root)
        return false;
    TZentavoActivity* held = Root->SleepActivity();
    // Here the held entry is taken first whenever there is one.
    TZentavoActivity* a = held ? held : Root->ActiveActivity();
    // The data file keeps 15 digits of a time: the same moment to the millisecond.
    if (!a || a->ID() != Record.ID || DateTimeToMilliSeconds(a->StartTime()) != DateTimeToMilliSeconds(Record.Start))
        return false;
    // A last moment still to come, or before the start, was never seen: the record is damaged.
    const TDateTime now = ReadingSince(Record.Start, Record.StartOffset, NowMoment());
    if (DateTimeBefore(now, Record.Alive) || DateTimeBefore(Record.Alive, Record.Start))
        return false;
    a->SetStartOffset(Record.StartOffset);
    // Only a held entry's end moves, and only later: with a stored end of 10:00 and Alive 10:01 it
    // ends at 10:01, and with Alive 9:59 it stays at 10:00.
    if (a == held && DateTimeBefore(a->StoredEndTime(), Record.Alive))
        a->SetTimedEnd(Record.Alive);
    return true;
}

bool ApplyFile(TZentavo* Root, const QString& DataFolder)
{
    QByteArray bytes;
    // A missing file, one over MaxFileSize, or a read error all give false.
    if (ReadFileBounded(FileNameIn(DataFolder), MaxFileSize, bytes) != brRead)
        return false;
    const std::optional<TRecord> record = Parse(bytes);
    return record && ApplyTo(Root, *record);
}

}  // namespace RunningRecord
