/*
 * Tests the palette's layout and hit-testing logic without a widget: sizes and rects for each mix
 * of default entry, custom entry and system colours, cell hits, the ringed comb and grey row, the
 * brightness ramp, colour-to-cell lookup, arrow-key moves and popup placement. Layout must run
 * before any rect or hit query, and SetCenterIntensity recomputes the comb colours read after it.
 */
#include "controls/paint/ColorPickerLogic.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// One palette shape: whether the default entry, the custom entry and the system colour rows are
// present.
struct TLayoutCase {
    bool def, custom, sys;
};

// Lays out one shape with the 60x13 text size and spacing 8 shared by the hit and key tests.
TColorPaletteLogic Laid(const TLayoutCase& c)
{
    TColorPaletteLogic l;
    l.Layout(c.def, c.custom, c.sys, QSize(60, 13), 8);
    return l;
}

// Six of the eight on/off combinations, including all off and all on.
const TLayoutCase kLayouts[] = {{false, false, false}, {true, true, true}, {true, false, true},
                                {false, true, false}, {true, true, false}, {false, false, true}};

} // namespace

TEST(ColorPaletteLogic, LayoutSizes)
{
    TColorPaletteLogic l;
    l.Layout(false, false, false, QSize(), 8);
    // 2 * 2 + 8 * 18 + 2 * 8 = 164, the width the default text rect below is derived from.
    EXPECT_EQ(l.Width(), 2 * 2 + 8 * 18 + 2 * 8);
    // 5 * 18 + 4 * 2 = 98, the base height the full layout adds to.
    EXPECT_EQ(l.CompactHeight(), 5 * 18 + 4 * 2);
    EXPECT_EQ(l.Radius(), 63);
    EXPECT_EQ(l.CombSize(), 11);
    // text entries: h = 13 + 4 * 2 + 2 = 23 each, each adds h + 2 * margin; system colours 4 rows + 2 * margin
    l.Layout(true, true, true, QSize(60, 13), 8);
    // 98 + 23 + 4 per text entry (27 each) + 4 system rows of 18 + 4 = 228.
    EXPECT_EQ(l.CompactHeight(), 98 + 27 + 27 + 4 * 18 + 4);
    // The text rect spans 164 - 4 - 16 = 144 pixels starting at x 10.
    EXPECT_EQ(l.DefaultTextRect(), QRect(10, 4, 164 - 4 - 16, 23));
    EXPECT_EQ(l.CustomTextRect().width(), l.DefaultTextRect().width());
    EXPECT_LE(l.CustomTextRect().bottom(), l.CompactHeight());
    EXPECT_EQ(l.CustomColorRect().right(), l.CustomTextRect().right() - 3);
    // A 126x126 comb square starts right below the compact area.
    EXPECT_EQ(l.ColorCombRect(), QRect(10, l.CompactHeight(), 126, 126));
    EXPECT_EQ(l.SliderRect().left(), l.ColorCombRect().right() + 1);
    EXPECT_EQ(l.SliderRect().width(), 20);
    // The full height ends 4 pixels below the grey row.
    EXPECT_EQ(l.FullHeight(), l.BWCombRect().bottom() + 1 + 4);
    EXPECT_GE(l.Width(), l.SliderRect().right());
    // a wide text widens the window
    l.Layout(true, false, false, QSize(300, 13), 8);
    // A 300-pixel text gives 300 + 4 + 16 + 4 = 324, wider than the 164 of the cell grid.
    EXPECT_EQ(l.Width(), 300 + 4 + 16 + 4);
    // negative spacing counts as none
    l.Layout(false, false, false, QSize(), -5);
    EXPECT_EQ(l.Spacing(), 0);
}

TEST(ColorPaletteLogic, EveryDrawnCellIsHitAtItsCentreAndTopRow)
{
    for (const auto& c : kLayouts) {
        const TColorPaletteLogic l = Laid(c);
        // Each cell up to LastCell, which depends on the shape, must claim its centre and all four
        // corners of its drawn rect.
        for (int i = 0; i <= l.LastCell(); ++i) {
            const QRect r = l.CellRect(i);
            EXPECT_EQ(l.HitTest(r.center()), i) << i;
            EXPECT_EQ(l.HitTest(r.topLeft()), i) << i;
            EXPECT_EQ(l.HitTest(QPoint(r.right(), r.top())), i) << i;
            EXPECT_EQ(l.HitTest(r.bottomRight()), i) << i;
        }
        // One pixel left of cell 0 hits nothing.
        EXPECT_EQ(l.HitTest(l.CellRect(0).topLeft() - QPoint(1, 0)), kNoCell);
        if (c.sys) {
            // the gap between named and system rows hits nothing
            const int gapY = l.CellRect(39).bottom() + 1;
            for (int y = gapY; y < l.CellRect(40).top(); ++y)
                EXPECT_EQ(l.HitTest(QPoint(l.CellRect(32).center().x(), y)), kNoCell) << y;
            // right of cell 64 in the last system row
            EXPECT_EQ(l.HitTest(l.CellRect(64).center() + QPoint(18, 0)), kNoCell);
        } else if (!c.custom) {
            // With neither system colours nor a custom entry, one row below cell 39 is empty.
            EXPECT_EQ(l.HitTest(l.CellRect(39).center() + QPoint(0, 18)), kNoCell);
        }
        if (c.def) {
            EXPECT_EQ(l.HitTest(l.DefaultTextRect().center()), kDefaultCell);
        }
        if (c.custom) {
            EXPECT_EQ(l.HitTest(l.CustomTextRect().center()), kCustomCell);
        }
    }
}

TEST(ColorPaletteLogic, CombHas127CellsAtBothEndsOfTheRamp)
{
    TColorPaletteLogic l;
    l.Layout(true, true, true, QSize(60, 13), 8);
    // At full intensity the comb centre is white, at zero black; both ends keep 127 cells.
    for (double intensity : {1.0, 0.0}) {
        l.SetCenterIntensity(intensity);
        const TCombArray& comb = l.ColorCombs();
        ASSERT_EQ(comb.size(), 127u);
        const int c = intensity > 0 ? 255 : 0;
        EXPECT_EQ(comb[0].Color, RGB(c, c, c));
        // outer ring corners stay pure: magenta right, red lower right, ..., blue upper right
        const TColor corners[] = {RGB(255, 0, 255), RGB(255, 0, 0), RGB(255, 255, 0),
                                  RGB(0, 255, 0),   RGB(0, 255, 255), RGB(0, 0, 255)};
        // Ring k holds 6 * k cells, so the outer sixth ring starts at 1 + 6 * 15 = 91 and its
        // corners are 6 entries apart, ending at index 126.
        const size_t outer = 1 + 6 * (1 + 2 + 3 + 4 + 5);
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(comb[outer + size_t(j) * 6].Color, corners[j]) << j;
        // The magenta corner lies right of the centre, the red corner below it.
        EXPECT_GT(comb[outer].pos.x(), comb[0].pos.x());
        EXPECT_GT(comb[outer + 6].pos.y(), comb[0].pos.y());
        // every cell is hit at its own centre and lies inside the comb square
        for (size_t i = 0; i < comb.size(); ++i) {
            EXPECT_EQ(l.HitColorComb(comb[i].pos), int(i)) << i;
            EXPECT_TRUE(QRectF(l.ColorCombRect()).contains(comb[i].pos)) << i;
        }
        // The square's top-left corner lies outside every cell and gives -1.
        EXPECT_EQ(l.HitColorComb(QPointF(l.ColorCombRect().topLeft())), -1);
    }
    // half-way: the first ring's right corner mixes the centre and magenta
    l.SetCenterIntensity(0.5);
    // Half of 255 is 127.5, stored as 128.
    EXPECT_EQ(l.ColorCombs()[0].Color, RGB(128, 128, 128));
    EXPECT_EQ(l.ColorCombs()[1].Color, RGB(149, 106, 149));
}

TEST(ColorPaletteLogic, GreyRowAndRamp)
{
    TColorPaletteLogic l;
    l.Layout(false, true, false, QSize(60, 13), 8);
    const TCombArray& bw = l.BWCombs();
    // 17 greys run from white to black.
    ASSERT_EQ(bw.size(), 17u);
    EXPECT_EQ(bw.front().Color, RGB(255, 255, 255));
    // The steps differ: 255 to 225 at the white end, 15 to 0 at the black end.
    EXPECT_EQ(bw[1].Color, RGB(225, 225, 225));
    EXPECT_EQ(bw[15].Color, RGB(15, 15, 15));
    EXPECT_EQ(bw.back().Color, RGB(0, 0, 0));
    for (size_t i = 0; i < bw.size(); ++i)
        EXPECT_EQ(l.HitBWComb(bw[i].pos), int(i)) << i;
    // the end cells reach the full cell size
    EXPECT_EQ(l.HitBWComb(bw.front().pos + QPointF(-8, 0)), 0);
    EXPECT_EQ(l.HitBWComb(bw[2].pos + QPointF(0, -6)), -1);

    const QRect s = l.SliderRect();
    // The slider's top maps to 1.0 and its bottom to 0.0; points beyond either end clamp.
    EXPECT_DOUBLE_EQ(l.RampIntensity(s.top()), 1.0);
    EXPECT_DOUBLE_EQ(l.RampIntensity(s.bottom()), 0.0);
    EXPECT_DOUBLE_EQ(l.RampIntensity(s.top() - 50), 1.0);
    EXPECT_DOUBLE_EQ(l.RampIntensity(s.bottom() + 50), 0.0);
    l.SetCenterIntensity(0);
    // At intensity 0 the marker sits on the slider's last row, 11 pixels in from its left edge.
    EXPECT_EQ(l.RampMarker(), QPoint(s.left() + 11, s.top() + s.height() - 1));
}

TEST(ColorPaletteLogic, ColourToCell)
{
    TColorPaletteLogic l;
    l.Layout(true, true, true, QSize(60, 13), 8);
    const auto sel = [&](TColor c) { return l.SelectionForColor(c); };
    // Named cells: black is 0, red 16, white 39; clNone finds no cell and clDefault the default
    // entry.
    EXPECT_EQ(sel(RGB(255, 0, 0)).cell, 16);
    EXPECT_EQ(sel(RGB(0, 0, 0)).cell, 0);
    EXPECT_EQ(sel(RGB(255, 255, 255)).cell, 39);
    EXPECT_EQ(sel(clNone).cell, kNoCell);
    EXPECT_EQ(sel(clDefault).cell, kDefaultCell);
    EXPECT_EQ(sel(clBtnFace).cell, kNamedCount + COLOR_BTNFACE);
    EXPECT_EQ(sel(clInfoBk).cell, kNamedCount + COLOR_INFOBK);
    // a grey only the grey row has, then a colour only the comb has
    const auto grey = sel(RGB(45, 45, 45));
    EXPECT_EQ(grey.cell, kCustomCell);
    EXPECT_EQ(l.CustomIndexColor(grey.customIndex), RGB(45, 45, 45));
    // Grey-row custom indices are negative and comb ones positive, so one int tells both apart.
    EXPECT_LT(grey.customIndex, 0);
    const TColor combOnly = l.ColorCombs()[20].Color;
    const auto comb = sel(combOnly);
    EXPECT_EQ(comb.cell, kCustomCell);
    EXPECT_GT(comb.customIndex, 0);
    EXPECT_EQ(l.CustomIndexColor(comb.customIndex), combOnly);
    // A colour in no part of the palette selects nothing.
    EXPECT_EQ(sel(RGB(1, 2, 3)).cell, kNoCell);
    // without system colours their values select nothing; without a default entry clDefault neither
    l.Layout(false, false, false, QSize(), 8);
    EXPECT_EQ(sel(clBtnFace).cell, kNoCell);
    EXPECT_EQ(sel(clDefault).cell, kNoCell);
    // The grey-row colour also selects nothing, since this layout has no custom entry.
    EXPECT_EQ(sel(RGB(45, 45, 45)).cell, kNoCell);
    // CellColor and CellHint are static and need no layout; system cells start at 40, so 45 is
    // clWindow.
    EXPECT_EQ(TColorPaletteLogic::CellColor(16), RGB(255, 0, 0));
    EXPECT_EQ(TColorPaletteLogic::CellColor(40 + 5), clWindow);
    EXPECT_EQ(TColorPaletteLogic::CellHint(5), QStringLiteral("Dark blue"));
    EXPECT_EQ(TColorPaletteLogic::CellHint(64), QStringLiteral("system color: info background"));
}

TEST(ColorPaletteLogic, ArrowKeys)
{
    // The shape, the starting cell, the Qt key and the expected cell after the move.
    struct TCase {
        TLayoutCase layout;
        int from, key, to;
    };
    const TLayoutCase all{true, true, true}, none{false, false, false}, defOnly{true, false, false},
        customOnly{false, true, false};
    // Past either end of the grid the hover cycles through the entries present in the order last
    // cell, custom, default, cell 0, and back the other way; Down from the bottom row and Up from
    // the top row follow the same cycle, absent entries are skipped, and kNoCell moves to cell 0.
    const TCase cases[] = {
        {all, 0, Qt::Key_Right, 1},
        {all, 7, Qt::Key_Right, 8},
        {all, 64, Qt::Key_Right, kCustomCell},
        {defOnly, 39, Qt::Key_Right, kDefaultCell},
        {none, 39, Qt::Key_Right, 0},
        {all, kDefaultCell, Qt::Key_Right, 0},
        {all, kCustomCell, Qt::Key_Right, kDefaultCell},
        {customOnly, kCustomCell, Qt::Key_Right, 0},
        {all, 8, Qt::Key_Left, 7},
        {all, 0, Qt::Key_Left, kDefaultCell},
        {customOnly, 0, Qt::Key_Left, kCustomCell},
        {none, 0, Qt::Key_Left, 39},
        {all, kDefaultCell, Qt::Key_Left, kCustomCell},
        {defOnly, kDefaultCell, Qt::Key_Left, 39},
        {all, kCustomCell, Qt::Key_Left, 64},
        {all, 3, Qt::Key_Down, 11},
        {none, 35, Qt::Key_Down, 0},
        {all, 60, Qt::Key_Down, kCustomCell},
        {all, kCustomCell, Qt::Key_Down, kDefaultCell},
        {all, kDefaultCell, Qt::Key_Down, 0},
        {all, 11, Qt::Key_Up, 3},
        {all, 3, Qt::Key_Up, kDefaultCell},
        {customOnly, 3, Qt::Key_Up, kCustomCell},
        {none, 3, Qt::Key_Up, 39},
        {all, kDefaultCell, Qt::Key_Up, kCustomCell},
        {all, kCustomCell, Qt::Key_Up, 64},
        {all, kNoCell, Qt::Key_Right, 0},
    };
    for (const auto& c : cases) {
        const TColorPaletteLogic l = Laid(c.layout);
        EXPECT_EQ(l.MoveHover(c.from, c.key), c.to) << c.from << " key " << c.key;
    }
}

TEST(ColorPaletteLogic, PlacementStaysOnTheScreen)
{
    // A 1600x1000 screen and a 164x200 popup; the popup normally opens one pixel left of the
    // button's left edge and directly under it.
    const QRect screen(0, 0, 1600, 1000);
    const QSize popup(164, 200);
    const struct {
        QRect button;
        QPoint at;
    } cases[] = {
        {QRect(100, 100, 45, 22), QPoint(99, 122)},                 // below, one pixel left
        {QRect(100, 900, 45, 22), QPoint(99, 900 - 200)},           // no room below: above
        {QRect(100, 790, 45, 22), QPoint(99, 800)},                 // moved up to end at the bottom
        {QRect(1580, 100, 45, 22), QPoint(1600 - 164, 122)},        // right edge
        {QRect(0, 100, 45, 22), QPoint(0, 122)},                    // never left of 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(TColorPaletteLogic::PlacePopup(c.button, popup, screen), c.at) << c.button.y();
    // a second screen to the right keeps its own edges
    EXPECT_EQ(TColorPaletteLogic::PlacePopup(QRect(1610, 100, 45, 22), popup, QRect(1600, 0, 1280, 1024)),
              QPoint(1609, 122));
}
