#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

// The flow panel's arrangement of children, without widgets.
namespace FlowLayout {

enum TFlowStyle : int {
    fsLeftRightTopBottom,
    fsRightLeftTopBottom,
    fsLeftRightBottomTop,
    fsRightLeftBottomTop,
    fsTopBottomLeftRight,
    fsBottomTopLeftRight,
    fsTopBottomRightLeft,
    fsBottomTopRightLeft,
};

struct TFlowResult
{
    // Top-left of each item, in the order given.
    std::vector<QPoint> Positions;
    // The running y of the last row (or column) and its height: a panel that fits its height
    // to the rows becomes LastRowY + RowHeight + 2 high.
    int LastRowY = 0;
    int RowHeight = 0;
};

// Places items of the given outer sizes in Client: items run from the corner the style names
// and wrap (with AutoWrap) to a new row or column once the current one holds an item and the
// next would reach the client's far edge.
TFlowResult ArrangeFlow(const QRect& client, TFlowStyle style, bool autoWrap, const std::vector<QSize>& sizes);

} // namespace FlowLayout

using FlowLayout::TFlowStyle;
