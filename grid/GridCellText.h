#pragma once

#include <QString>

#include <functional>

class TGridStrings;

// What the display text of a cell needs besides its text and format.
struct TCellTextContext
{
    const TGridStrings* Strings = nullptr;  // the item list of list cells
    QString DefaultDateTimeFormat;
    bool DisplayNullAsMinus = false;
    // Stored value to display units; none leaves numbers as stored.
    std::function<double(double)> Convert;
};

// The table control's display text of a data cell: Raw is the cell's text, Format the resolved
// format without its tail and Suffix the tail (from the first ";"). No widget is needed, so
// reports and exports can show exactly what the grid shows.
QString CellDisplayText(const QString& Raw, QString Format, const QString& Suffix, const TCellTextContext& Context);

// The text the grid stores for a number (whole numbers short, else the general format).
QString GridNumberText(double Value);
