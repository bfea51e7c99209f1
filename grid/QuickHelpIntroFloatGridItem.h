#pragma once

#include "controls/QuickHelpIntro.h"

#include <QPointer>

class TFloatGrid;

// A tour step pointing at a column of a table (or at a row of a table laid out by rows).
class TQuickHelpIntroFloatGridItem : public TQuickHelpIntroItem
{
public:
    TQuickHelpIntroFloatGridItem(const QString& aGroup, const QString& aTitle, const QString& aText,
                                 TFloatGrid* aFloatGrid, const QString& aValueName,
                                 TJvBalloonPosition aStemLocation = bpAuto);

    // Marks the step seen once the table shows; a value name the table lacks shows nothing.
    void Activate() override;
    bool Available() const override { return !FloatGrid.isNull(); }
    QWidget* AnchorWidget() const override;
    // The middle of the value's header cell on the screen; false when the table lacks the value
    // or the cell is scrolled out of view.
    bool AnchorPoint(QPoint& ScreenPoint);

    QPointer<TFloatGrid> FloatGrid;
    QString ValueName;
};
