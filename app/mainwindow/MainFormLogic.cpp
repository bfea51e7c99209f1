#include "app/mainwindow/MainFormLogic.h"

#include "model/ZentavoHelpers.h"
#include "platform/core/DateText.h"
#include "platform/core/Format.h"

#include <algorithm>

QRect FitToDesktop(const QRect& Window, const QRect& Desktop)
{
    if (Desktop.contains(Window.center()))
        return Window;
    const int width = std::clamp(Window.width(), 0, Desktop.width());
    const int height = std::clamp(Window.height(), 0, Desktop.height());
    const int left = std::clamp(Window.left(), Desktop.left(), Desktop.left() + Desktop.width() - width);
    const int top = std::clamp(Window.top(), Desktop.top(), Desktop.top() + Desktop.height() - height);
    return QRect(left, top, width, height);
}

bool TDebugLines::Add(const QString& Text, TDateTime When)
{
    bool refresh = false;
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
    return ((Frame % 4) + 4) % 4;
}

int DenseScreenFontStep(double Ppi)
{
    return Ppi > 140 ? 1 : 0;
}
