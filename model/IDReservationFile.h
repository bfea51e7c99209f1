#pragma once

#include "model/Zentavo.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The identifier counter's reserved ceiling in a small file of its own beside the data file
// ("$" and eight hexadecimal digits), written atomically and flushed to disk.
namespace IDReservation {

// The ceiling a file's bytes hold; nothing for anything but one such number (at most one line).
std::optional<quint32> ParseCeiling(const QByteArray& Bytes);
QByteArray CeilingText(quint32 Ceiling);

// A store on the file FileName names at each use (the data folder may move).
TZentavoIDStore FileStore(std::function<QString()> FileName);

// The file's name in a data folder.
QString FileNameIn(const QString& DataFolder);

}  // namespace IDReservation
