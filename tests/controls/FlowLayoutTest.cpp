#include "controls/paint/FlowLayout.h"

#include <gtest/gtest.h>

using namespace FlowLayout;

namespace {

TEST(FlowLayout, PlacementsPerStyle)
{
    const QRect client(0, 0, 100, 60);
    const std::vector<QSize> three(3, QSize(40, 20));
    struct Case
    {
        TFlowStyle style;
        std::vector<QPoint> expected;
    };
    const Case cases[] = {
        {fsLeftRightTopBottom, {{0, 0}, {40, 0}, {0, 20}}},
        {fsRightLeftTopBottom, {{60, 0}, {20, 0}, {60, 20}}},
        {fsLeftRightBottomTop, {{0, 40}, {40, 40}, {0, 20}}},
        {fsRightLeftBottomTop, {{60, 40}, {20, 40}, {60, 20}}},
        {fsTopBottomLeftRight, {{0, 0}, {0, 20}, {40, 0}}},
        {fsBottomTopLeftRight, {{0, 40}, {0, 20}, {40, 40}}},
        {fsTopBottomRightLeft, {{60, 0}, {60, 20}, {20, 0}}},
        {fsBottomTopRightLeft, {{60, 40}, {60, 20}, {20, 40}}},
    };
    for (const Case& c : cases) {
        const TFlowResult r = ArrangeFlow(client, c.style, true, three);
        EXPECT_EQ(r.Positions, c.expected) << "style " << int(c.style);
    }
}

TEST(FlowLayout, RowHeightsWrapAndInsets)
{
    // The row height is the tallest item since the last wrap.
    const std::vector<QSize> mixed = {{40, 20}, {40, 30}, {40, 10}, {40, 10}};
    TFlowResult r = ArrangeFlow(QRect(0, 0, 100, 60), fsLeftRightTopBottom, true, mixed);
    EXPECT_EQ(r.Positions, (std::vector<QPoint>{{0, 0}, {40, 0}, {0, 30}, {40, 30}}));
    EXPECT_EQ(r.LastRowY + r.RowHeight + 2, 42);

    // Without AutoWrap everything stays in one row.
    r = ArrangeFlow(QRect(0, 0, 100, 60), fsLeftRightTopBottom, false, std::vector<QSize>(3, QSize(40, 20)));
    EXPECT_EQ(r.Positions, (std::vector<QPoint>{{0, 0}, {40, 0}, {80, 0}}));

    // An item wider than the client stays in the first row; the next one wraps.
    r = ArrangeFlow(QRect(0, 0, 100, 60), fsLeftRightTopBottom, true, {{150, 20}, {10, 10}});
    EXPECT_EQ(r.Positions, (std::vector<QPoint>{{0, 0}, {0, 20}}));

    // A client inset by a border starts and wraps at its own edges.
    r = ArrangeFlow(QRect(2, 2, 96, 56), fsLeftRightTopBottom, true, std::vector<QSize>(3, QSize(40, 20)));
    EXPECT_EQ(r.Positions, (std::vector<QPoint>{{2, 2}, {42, 2}, {2, 22}}));
    r = ArrangeFlow(QRect(2, 2, 96, 56), fsRightLeftTopBottom, true, std::vector<QSize>(3, QSize(40, 20)));
    EXPECT_EQ(r.Positions, (std::vector<QPoint>{{58, 2}, {18, 2}, {58, 22}}));

    EXPECT_TRUE(ArrangeFlow(QRect(0, 0, 100, 60), fsLeftRightTopBottom, true, {}).Positions.empty());
}

} // namespace
