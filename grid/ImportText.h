#pragma once
// The text import without widgets: a file read into lines, lines split into fields.

#include "platform/core/SafeFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// One field of the fixed-width mode: the first and last character positions, 1-based, inclusive.
struct TImportFixedField
{
    int First = 0;
    int Last = 0;
};

// Largest file the import reads.
constexpr qint64 ImportMaxFileSize = 64 * 1024 * 1024;

// The delimiter the first line suggests: Tab, ",", a blank, or empty when it suggests none.
QString GuessImportDelimiter(const QString& FirstLine);
// Trimmed, and with a qualifier one qualifier character taken off each end where present.
QString CleanImportField(const QString& Field, QChar Qualifier);
// The fields of one delimited line. A field starting with the qualifier runs to the qualifier
// that is followed by the delimiter (doubled qualifiers inside stand for one); others run to
// the next delimiter. Blanks around fields are dropped, the delimiter itself never.
QStringList SplitDelimitedLine(const QString& Line, const QString& Delimiter, QChar Qualifier);
// The defined fields of one fixed-width line; definitions that are not a valid range are skipped.
QStringList SplitFixedWidthLine(const QString& Line, const std::vector<TImportFixedField>& Fields, QChar Qualifier);

// The lines of an import file: UTF-8 text, CR LF or LF line ends, at most GridMaxRows lines.
QStringList ImportTextLines(const QByteArray& Bytes);
// Reads FileName (at most ImportMaxFileSize bytes) into Lines; Error tells why it could not.
TBoundedRead ReadImportFile(const QString& FileName, QStringList& Lines, QString* Error = nullptr);
