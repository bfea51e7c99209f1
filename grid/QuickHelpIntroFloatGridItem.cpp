#include "grid/QuickHelpIntroFloatGridItem.h"

#include "grid/FloatGrid.h"

TQuickHelpIntroFloatGridItem::TQuickHelpIntroFloatGridItem(const QString& aGroup, const QString& aTitle,
                                                           const QString& aText, TFloatGrid* aFloatGrid,
                                                           const QString& aValueName, TJvBalloonPosition aStemLocation)
    : TQuickHelpIntroItem(aGroup, aTitle, aText, aStemLocation), FloatGrid(aFloatGrid), ValueName(aValueName)
{
    // Rows are edited under the header the step points at: its balloon opens above the header
    // unless told otherwise (it still turns down where there is no room above).
    if (StemLocation == bpAuto)
        StemLocation = bpRightUp;
}

QWidget* TQuickHelpIntroFloatGridItem::AnchorWidget() const
{
    return FloatGrid.data();
}

bool TQuickHelpIntroFloatGridItem::AnchorPoint(QPoint& ScreenPoint)
{
    if (!FloatGrid)
        return false;
    const int index = FloatGrid->GetSafeValueIndex(ValueName);
    if (index < 0)
        return false;
    const QRect cell = FloatGrid->FormatType() == ftColumn ? FloatGrid->CellRect(index, 0) : FloatGrid->CellRect(0, index);
    if (cell.isEmpty())
        return false;
    ScreenPoint = FloatGrid->viewport()->mapToGlobal(cell.center());
    return true;
}

void TQuickHelpIntroFloatGridItem::Activate()
{
    if (!FloatGrid || !FloatGrid->isVisible())
        return;
    Status = qsActivated;
    QPoint screen;
    if (AnchorPoint(screen))
        ShowBalloon(FloatGrid->window(), screen);
}
