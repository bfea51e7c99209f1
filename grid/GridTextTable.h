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

// What a paste reads of clipboard text: characters beyond PasteMaxChars, values of a line beyond
// GridMaxCols and lines once PasteMaxCells values are read are dropped.
constexpr qsizetype PasteMaxChars = 64 * 1024 * 1024;
constexpr qint64 PasteMaxCells = 4000000;

// The separator of clipboard text: a Tab when the text has one, else ListSeparator when the
// text has that, else none.
QChar PasteSeparator(const QString& Text, QChar ListSeparator);

// Splits clipboard text: lines end at CR LF or LF (a last line without one counts); a blank
// separator takes runs of blanks as one and drops blanks at the ends of a line. A value that
// starts with a double quote runs to the quote before a separator or the end of a line, holding
// separators, line breaks and doubled quotes (one quote each) as spreadsheets write them; a
// quote not closed so is an ordinary character. With OneCell, text without a Tab that makes one
// line is one value, list separators and all. Lines beyond MaxLines are dropped.
TPasteTable ParsePasteText(const QString& Text, QChar ListSeparator, int MaxLines = GridMaxRows, bool OneCell = false);

// One value of copied text: in double quotes, inner quotes doubled, when it holds a line break,
// a Tab, ListSeparator or a double quote, so that a paste reads it back whole.
QString ClipboardField(const QString& Value, QChar ListSeparator);
// Clipboard text of a block: values (ClipboardField) joined by Tab, every row ending with CR LF.
QString JoinClipboardRows(const std::vector<QStringList>& Rows, QChar ListSeparator = FormatSettings().ListSeparator);

// One field of an exported line: quoted when it holds the delimiter, a double quote or a line
// break (quotes inside doubled), as spreadsheets write CSV and Tab-delimited text, so that the
// import reads every field back whole.
QString ExportField(const QString& Value, const QString& Delimiter);
QString ExportLine(const QStringList& Values, const QString& Delimiter);

// The columns a header line names. Headers holds a grid's header row (one text per column, the
// first FixedCols of them fixed). When Values is that header row as "Copy All" or "Export Data"
// writes it (every non-empty value names a column, at least two of them data columns, each
// column once), the result holds for each value the grid column it names, -1 for a fixed
// column's value or an empty one; otherwise it is empty.
std::vector<int> HeaderColumnMap(const QStringList& Values, const QStringList& Headers, int FixedCols);

// The order of rows sorted by their texts: the result lists indexes into Texts.
// AsString: case-insensitive, locale-aware text order (Descending reverses the result).
// Otherwise: the texts read as numbers by Settings (non-numbers count 0), a stable sort, so
// equal values keep their order in both directions.
std::vector<int> SortOrder(const QStringList& Texts, bool AsString, bool Descending,
                           const TFormatSettings& Settings = FormatSettings());
