/*
 * Places items along rows or columns from one corner of the client rectangle, keeping a running
 * cursor (x, y) and the thickness of the current line. When a line already holds an item and the
 * next would reach the far edge, the cursor steps by that thickness into a new line. Positions
 * come back in input order, with the final cursor line and its thickness for sizing the panel.
 */
#include "controls/paint/FlowLayout.h"

#include <algorithm>

namespace FlowLayout {

TFlowResult ArrangeFlow(const QRect& client, TFlowStyle style, bool autoWrap, const std::vector<QSize>& sizes)
{
    TFlowResult result;
    result.Positions.reserve(sizes.size());

    const int left = client.left();
    const int top = client.top();
    const int right = client.left() + client.width();
    const int bottom = client.top() + client.height();

    // The first four styles fill rows and the last four fill columns; this test relies on that
    // enum order.
    const bool rows = style <= fsRightLeftBottomTop;
    const bool leftToRight = style == fsLeftRightTopBottom || style == fsLeftRightBottomTop
        || style == fsTopBottomLeftRight || style == fsBottomTopLeftRight;
    const bool topToBottom = style == fsLeftRightTopBottom || style == fsRightLeftTopBottom
        || style == fsTopBottomLeftRight || style == fsTopBottomRightLeft;

    int x = leftToRight ? left : right;
    int y = topToBottom ? top : bottom;
    int lineSize = 0;   // row height or column width since the last wrap
    bool lineHasItem = false;

    for (const QSize& size : sizes) {
        const int w = size.width();
        const int h = size.height();
        QPoint at;
        if (rows) {
            auto wrap = [&] {
                y += topToBottom ? lineSize : -lineSize;
                lineSize = 0;
                lineHasItem = false;
            };
            if (leftToRight) {
                // Example: a client with left 0 and width 100, and items 40 wide. The first item
                // goes at 0 and the second at 40; for the third, 80 + 40 >= 100, so x returns to 0
                // and y moves down by the row height.
                if (lineHasItem && x + w >= right && autoWrap) {
                    x = left;
                    wrap();
                }
                // Bottom-to-top rows keep y at the line's bottom edge, so the item's top is y - h.
                at = QPoint(x, topToBottom ? y : y - h);
                x += w;
            } else {
                // Right-to-left moves x back before the test, so x is already the new item's left
                // edge; a wrap places it at right - w.
                x -= w;
                if (lineHasItem && x <= left && autoWrap) {
                    x = right - w;
                    wrap();
                }
                at = QPoint(x, topToBottom ? y : y - h);
            }
            lineSize = std::max(lineSize, h);
        } else {
            auto wrap = [&] {
                x += leftToRight ? lineSize : -lineSize;
                lineSize = 0;
                lineHasItem = false;
            };
            if (topToBottom) {
                if (lineHasItem && y + h >= bottom && autoWrap) {
                    y = top;
                    wrap();
                }
                at = QPoint(leftToRight ? x : x - w, y);
                y += h;
            } else {
                y -= h;
                if (lineHasItem && y <= top && autoWrap) {
                    y = bottom - h;
                    wrap();
                }
                at = QPoint(leftToRight ? x : x - w, y);
            }
            lineSize = std::max(lineSize, w);
        }
        // Set after placing, so the first item of any line never wraps, even when it is wider than
        // the client.
        lineHasItem = true;
        result.Positions.push_back(at);
    }
    result.LastRowY = y;
    result.RowHeight = lineSize;
    return result;
}

} // namespace FlowLayout
