#pragma once

#include "platform/core/Types.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// Where a window's frame (title bar included) goes. A frame that lies on the screens stays
// where it is; one that does not (its monitor gone, its title bar above a screen, a side past an
// edge) moves onto the screen it overlaps most, or onto the first screen when it overlaps none,
// and shrinks to fit that screen. Screens are their available areas, the primary first.
QRect FitToDesktop(const QRect& Frame, const QList<QRect>& Screens);

// The lines of the debug panel: past 1000 lines the first 501 go before a line is added; a
// text beginning with "_" continues the last line; any other text becomes a new line stamped
// "dd-mm-yyyy hh:nn:ss - ".
class TDebugLines
{
public:
    static constexpr int MaxLines = 1000;
    static constexpr int DropLines = 501;

    // True when lines were dropped or changed (a full refresh), false when one was appended.
    bool Add(const QString& Text, TDateTime When);
    const QStringList& Lines() const { return fLines; }
    void Clear() { fLines.clear(); }

private:
    QStringList fLines;
};

// The icon's tooltip: "No project is running", or the project, its running activity and the
// project's open standard-task total (days), read as every duration text reads it.
QString RunningHintText(bool Running, const QString& ProjectName, const QString& Description, double Total);

// Which quarter of the running mark is left out in a frame: 0 top right, 1 bottom right,
// 2 bottom left, 3 top left.
int RunningMarkGap(int Frame);

// The font steps the hour table and the totals grow by on a screen of Ppi pixels per inch:
// one above 140, none otherwise.
int DenseScreenFontStep(double Ppi);
