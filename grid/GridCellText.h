#pragma once

#include "platform/core/FormatSettings.h"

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
    // A moment or duration with seconds shows them even while the grid shows none: an export
    // writes what reading it back needs.
    bool KeepSeconds = false;
};

// The table control's display text of a data cell: Raw is the cell's text, Format the resolved
// format without its tail and Suffix the tail (from the first ";"). No widget is needed, so
// reports and exports can show exactly what the grid shows.
QString CellDisplayText(const QString& Raw, QString Format, const QString& Suffix, const TCellTextContext& Context);

// The text the grid stores for a number (whole numbers short, else the general format).
QString GridNumberText(double Value);

// A number as a user may give it to a cell of Format (the resolved format): what TryStrToFloat
// reads, or the cell's own display text of it: the format's currency or unit text around the
// number and the thousand separators of Settings in their places ("£ 1,234.50", "21.0%").
// Date and time codes take plain numbers only.
bool ReadCellNumberText(const QString& Text, const QString& Format, double& Value,
                        const TFormatSettings& Settings = FormatSettings());
