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

// The delimiter the first record suggests, outside its quoted values: Tab, else ListSeparator
// (the list separator of an export), else ",", else a blank; empty when it suggests none.
QString GuessImportDelimiter(const QString& FirstRecord, QChar ListSeparator = QLatin1Char(','));

// A quoted value may run across at most this many lines; past it, or when nothing closes it,
// its quote is an ordinary character and the line is a record of its own.
constexpr int ImportMaxRecordLines = 10000;
// The records of delimited text: a line whose quoted value (SplitDelimitedLine's rule) is still
// open at its end goes on with the next line, joined by a line feed. At most MaxRecords records;
// the work stays in proportion to the text whatever its quotes.
QStringList ImportRecords(const QStringList& Lines, const QString& Delimiter, QChar Qualifier,
                          int MaxRecords = 1000000);
// The first record of Lines for the delimiter guess: lines joined while a quote is open.
QString FirstImportRecord(const QStringList& Lines, QChar Qualifier);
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
