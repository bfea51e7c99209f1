/*
 * Helpers for the main window that work on plain values and never on widgets. They place a window
 * frame on the screens, keep the debug panel's lines, build the running-project tooltip text, pick
 * the running mark's missing quarter and choose a font step from screen density.
 */
#include "app/mainwindow/MainFormLogic.h"

#include "model/ZentavoHelpers.h"
#include "platform/core/DateText.h"
#include "platform/core/Format.h"

#include <QRegion>

#include <algorithm>

QRect FitToDesktop(const QRect& Frame, const QList<QRect>& Screens)
{
    if (Screens.isEmpty())
        return Frame;
    QRegion desktop;
    for (const QRect& s : Screens)
        desktop += s;
    // An empty frame is never kept as it is. Any other frame stays unchanged only when subtracting
    // the union of all screens from it leaves nothing.
    if (!Frame.isEmpty() && QRegion(Frame).subtracted(desktop).isEmpty())
        return Frame;
    QRect screen = Screens.first();
    qint64 best = 0;
    for (const QRect& s : Screens)
    {
        const QRect common = s.intersected(Frame);
        // The area is computed in qint64 so that large rectangles cannot overflow int. The
        // comparison is strict, so a tie keeps the earlier screen, and a frame touching no screen
        // keeps the first one.
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > best)
        {
            best = area;
            screen = s;
        }
    }
    // The size is clamped first and the position second. For example, a frame 2000 wide on a
    // screen 1920 wide at left 0 gets width 1920, so its left can only be 0.
    const int width = std::clamp(Frame.width(), 0, screen.width());
    const int height = std::clamp(Frame.height(), 0, screen.height());
    const int left = std::clamp(Frame.left(), screen.left(), screen.left() + screen.width() - width);
    const int top = std::clamp(Frame.top(), screen.top(), screen.top() + screen.height() - height);
    return QRect(left, top, width, height);
}

bool TDebugLines::Add(const QString& Text, TDateTime When)
{
    bool refresh = false;
    // The check runs before appending, so the list can hold 1001 lines. The next Add drops 501 of
    // them, leaving 500 plus the new line.
    if (fLines.size() > MaxLines)
    {
        fLines.erase(fLines.begin(), fLines.begin() + DropLines);
        refresh = true;
    }
    if (Text.startsWith(QLatin1Char('_')))
    {
        if (!fLines.isEmpty())
        {
            fLines.last() += Text.mid(1);
            // A continuation always reports a change, because it edits the last line instead of
            // appending one.
            return true;
        }
        // Nothing to continue: the text starts a line of its own.
    }
    fLines.append(FormatDateTime(QStringLiteral("dd-mm-yyyy hh:nn:ss"), When) + QStringLiteral(" - ") +
                  (Text.startsWith(QLatin1Char('_')) ? Text.mid(1) : Text));
    return refresh;
}

QString RunningHintText(bool Running, const QString& ProjectName, const QString& Description, double Total)
{
    if (!Running)
        return QStringLiteral("No project is running");
    return Format("Running: %s (%s)\r\n%s", {ProjectName, Description, FormatDuration(true, false, Total)});
}

int RunningMarkGap(int Frame)
{
    // The second modulo keeps negative frames in range. For example, frame -1 gives ((-1 % 4) + 4)
    // % 4 = 3.
    return ((Frame % 4) + 4) % 4;
}

int DenseScreenFontStep(double Ppi)
{
    return Ppi > 140 ? 1 : 0;
}
