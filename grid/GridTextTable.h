#pragma once

#include "platform/core/FormatSettings.h"

#include <QString>
#include <QStringList>

#include <vector>

// Text tables of the grid's whole-grid commands (clipboard, export, sorting), without widgets.

// Upper bounds on what a command may grow a grid to; larger requests are refused.
constexpr int GridMaxRows = 1000000;
constexpr int GridMaxCols = 10000;

// Clipboard text split into lines and values.
struct TPasteTable
{
    QChar Separator;                // Tab, the list separator, or null: one value per line
    std::vector<QStringList> Lines; // the values of each line
    int Width = 0;                  // the values of the widest line
    int Height() const { return int(Lines.size()); }
    bool SingleValue() const { return Lines.size() == 1 && Lines[0].size() == 1; }
};

// The separator of clipboard text: a Tab when the text has one, else ListSeparator when the
// text has that, else none.
QChar PasteSeparator(const QString& Text, QChar ListSeparator);

// Splits clipboard text: lines end at CR LF or LF (a last line without one counts); a blank
// separator takes runs of blanks as one and each line is trimmed first. Lines beyond MaxLines
// are dropped.
TPasteTable ParsePasteText(const QString& Text, QChar ListSeparator, int MaxLines = GridMaxRows);

// Clipboard text of a block: values joined by Tab, every row ending with CR LF.
QString JoinClipboardRows(const std::vector<QStringList>& Rows);

// One field of an exported line. With any delimiter but Tab the field is quoted when it holds
// the delimiter, a double quote or a line break (quotes inside doubled); Tab-delimited text is
// never quoted, so Tabs and line breaks inside a field become blanks to keep one line a row.
QString ExportField(const QString& Value, const QString& Delimiter);
QString ExportLine(const QStringList& Values, const QString& Delimiter);

// The order of rows sorted by their texts: the result lists indexes into Texts.
// AsString: case-insensitive, locale-aware text order (Descending reverses the result).
// Otherwise: the texts read as numbers by Settings (non-numbers count 0), a stable sort, so
// equal values keep their order in both directions.
std::vector<int> SortOrder(const QStringList& Texts, bool AsString, bool Descending,
                           const TFormatSettings& Settings = FormatSettings());
