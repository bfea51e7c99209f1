/*
 * Tests drive a colour-picker button and its drop-down palette by sending Qt key, mouse and help
 * events straight to the popup, then check what the button reports. The fixture builds one flat
 * button with system colours and both text entries, counts its OnChange and OnDefaultSelect calls,
 * and shows it so the popup has a real widget to open from. Click positions come from the popup's
 * layout logic (cell rects, entry rects, comb positions), so the tests follow the layout rather
 * than fixed coordinates. Each test opens the popup with SetDroppedDown(true) before sending
 * events to it.
 */
#include "controls/ColorPickerButton.h"
#include "controls/QuickHelpBalloon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>

namespace {

struct TPickerFixture : ::testing::Test {
    TColorPickerButton button;
    // Counts OnChange calls; a test that sets a colour directly resets it to zero before checking
    // what the popup does.
    int changes = 0;
    // Counts OnDefaultSelect calls, raised by the default entry and, as the eyedropper test shows,
    // also after an eyedropper pick.
    int defaults = 0;

    void SetUp() override
    {
        button.SetFlat(true);
        button.SetPopupSpacing(8);
        button.SetShowSystemColors(true);
        button.SetDefaultText(QStringLiteral("Standard"));
        button.SetCustomText(QStringLiteral("Custom"));
        button.OnChange = [this](QObject*) { ++changes; };
        button.OnDefaultSelect = [this](QObject*) { ++defaults; };
        button.move(100, 100);
        button.show();
    }
    TColorPopup* Popup() { return button.Popup(); }
    // Sends the key press directly to the popup, so the test does not depend on which window has
    // keyboard focus.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(Popup(), &e);
    }
    // A press with the left button held, then a release with no button held, at the same
    // popup-local point; the global position is mapped from it so both coordinate pairs agree.
    void Click(QPoint at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, Popup()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(Popup(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, Popup()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(Popup(), &release);
    }
};

} // namespace

// A button made outside the fixture shows the defaults; the setters then clamp: 9 glyphs end up as
// 4, a negative margin falls back to -1 and a negative popup spacing to 0.
TEST_F(TPickerFixture, Defaults)
{
    TColorPickerButton fresh;
    EXPECT_EQ(fresh.SelectionColor(), 0u);
    EXPECT_EQ(fresh.PopupSpacing(), 8);
    EXPECT_FALSE(fresh.Flat());
    EXPECT_TRUE(fresh.Transparent());
    EXPECT_EQ(fresh.IndicatorBorder(), ibFlat);
    EXPECT_EQ(fresh.DropDownWidth(), 15);
    EXPECT_EQ(fresh.DropDownArrowColor(), clBlack);
    EXPECT_EQ(fresh.Margin(), -1);
    EXPECT_EQ(fresh.Spacing(), 4);
    EXPECT_EQ(fresh.size(), QSize(45, 22));
    fresh.SetNumGlyphs(9);
    EXPECT_EQ(fresh.NumGlyphs(), 4);
    fresh.SetMargin(-5);
    EXPECT_EQ(fresh.Margin(), -1);
    fresh.SetPopupSpacing(-3);
    EXPECT_EQ(fresh.PopupSpacing(), 0);
}

TEST_F(TPickerFixture, ClickOnRedChoosesIt)
{
    // Opening the popup also puts the button into its down state.
    button.SetDroppedDown(true);
    ASSERT_TRUE(button.DroppedDown());
    EXPECT_EQ(button.State(), bsDown);
    // Cell 16 is the red named cell; clicking it closes the popup, stores red and fires exactly
    // one change.
    Click(Popup()->Logic().CellRect(16).center());
    EXPECT_FALSE(button.DroppedDown());
    EXPECT_EQ(button.SelectionColor(), RGB(255, 0, 0));
    EXPECT_EQ(changes, 1);
    // opening again highlights "Red"
    button.SetDroppedDown(true);
    EXPECT_EQ(Popup()->SelectedIndex(), 16);
    // Red lies among the named cells, so the popup reopens at its compact height without the comb.
    EXPECT_EQ(Popup()->size().height(), Popup()->Logic().CompactHeight());
    // a system colour cell gives the system colour value
    Click(Popup()->Logic().CellRect(40 + COLOR_BTNFACE).center());
    EXPECT_EQ(button.SelectionColor(), clBtnFace);
}

TEST_F(TPickerFixture, EscapeChoosesNothingAndStandardAloneChoosesNothing)
{
    button.SetSelectionColor(RGB(0, 0, 255));
    changes = 0;
    button.SetDroppedDown(true);
    // Moving the hover and then pressing Escape must keep the previous blue and fire no change.
    Key(Qt::Key_Right);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(button.DroppedDown());
    EXPECT_EQ(button.SelectionColor(), RGB(0, 0, 255));
    EXPECT_EQ(changes, 0);
    // the default entry's text (not the eyedropper) calls DoDefaultSelect only
    button.SetDroppedDown(true);
    // A point just inside the default entry's corner: it closes the popup and raises
    // OnDefaultSelect once, leaving the colour and the change count untouched.
    Click(Popup()->Logic().DefaultTextRect().topLeft() + QPoint(5, 5));
    EXPECT_FALSE(button.DroppedDown());
    EXPECT_EQ(defaults, 1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(button.SelectionColor(), RGB(0, 0, 255));
}

TEST_F(TPickerFixture, KeysChooseTheHoveredCell)
{
    button.SetSelectionColor(RGB(0, 0, 0));
    button.SetDroppedDown(true);
    // Black was set, and black is cell 0, so the hover starts there.
    EXPECT_EQ(Popup()->HoverIndex(), 0);
    Key(Qt::Key_Down);
    Key(Qt::Key_Right);
    // Rows hold 8 cells, so Down then Right goes 0 -> 8 -> 9.
    EXPECT_EQ(Popup()->HoverIndex(), 9);
    Key(Qt::Key_Return);
    // Return takes the hovered cell 9, not the selected black.
    EXPECT_EQ(button.SelectionColor(), RGB(255, 102, 0));
}

TEST_F(TPickerFixture, CombColourOpensAtFullHeightAndDragChoosesAComb)
{
    // Comb entry 30's colour is one only the comb has, so selecting it goes through the custom
    // cell.
    const TColor combOnly = Popup()->Logic().ColorCombs()[30].Color;
    button.SetSelectionColor(combOnly);
    button.SetDroppedDown(true);
    EXPECT_EQ(Popup()->SelectedIndex(), kCustomCell);
    // The custom index is the comb index plus one: entry 30 gives 31.
    EXPECT_EQ(Popup()->CustomIndex(), 31);
    // A custom selection opens the popup at full height so the comb is visible.
    EXPECT_EQ(Popup()->height(), Popup()->Logic().FullHeight());
    // pressing and releasing on another comb cell chooses it
    const QPoint cell = Popup()->Logic().ColorCombs()[100].pos.toPoint();
    Click(cell);
    EXPECT_FALSE(button.DroppedDown());
    EXPECT_EQ(button.SelectionColor(), Popup()->Logic().ColorCombs()[100].Color);
    // the ramp at the bottom: centre black, corners pure
    button.SetDroppedDown(true);
    // Clicking the custom entry's text keeps the custom cell selected.
    Click(Popup()->Logic().CustomTextRect().center());
    ASSERT_EQ(Popup()->SelectedIndex(), kCustomCell);
    // The slider's centre column at its last row; RampIntensity maps that row to 0.0, which turns
    // the comb centre black while the popup stays open.
    Click(QPoint(Popup()->Logic().SliderRect().center().x(), Popup()->Logic().SliderRect().bottom()));
    EXPECT_DOUBLE_EQ(Popup()->Logic().CenterIntensity(), 0.0);
    EXPECT_EQ(Popup()->Logic().ColorCombs()[0].Color, RGB(0, 0, 0));
    EXPECT_TRUE(button.DroppedDown());
}

TEST_F(TPickerFixture, EyedropperOnAnInjectedPicture)
{
    // A uniformly filled 40x30 image with one distinct pixel at (25, 12).
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    picture.setPixel(25, 12, qRgb(200, 100, 50));
    // The window covers the screen rect from (-10, 5), so screen point (15, 17) maps to pixel (15
    // + 10, 17 - 5) = (25, 12).
    TEyedropperWindow window(picture, QRect(-10, 5, 40, 30));
    TColor c = clNone;
    ASSERT_TRUE(window.ColorAt(QPoint(15, 17), c));
    EXPECT_EQ(c, RGB(200, 100, 50));
    // A point outside the window's rect gives false.
    EXPECT_FALSE(window.ColorAt(QPoint(100, 100), c));
    // the palette's eyedropper zone uses the picked colour and then counts as the default entry
    Popup()->PickScreenColor = [&](TColor& out) { return window.ColorAt(QPoint(15, 17), out); };
    button.SetDroppedDown(true);
    Click(Popup()->Logic().PickerRect().center());
    EXPECT_FALSE(button.DroppedDown());
    EXPECT_EQ(button.SelectionColor(), RGB(200, 100, 50));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(defaults, 1);
}

TEST_F(TPickerFixture, DropChangingCanRefuse)
{
    int changed = 0;
    // A handler that clears allowed cancels the opening, and OnDropChanged is not raised.
    button.OnDropChanging = [](QObject*, bool& allowed) { allowed = false; };
    button.OnDropChanged = [&](QObject*) { ++changed; };
    button.SetDroppedDown(true);
    EXPECT_FALSE(button.DroppedDown());
    EXPECT_EQ(changed, 0);
    // Without a handler the opening goes ahead and OnDropChanged fires once.
    button.OnDropChanging = nullptr;
    button.SetDroppedDown(true);
    EXPECT_EQ(changed, 1);
    // clearing the custom text while the comb is selected drops the custom selection
    button.SetDroppedDown(false);
    button.SetSelectionColor(Popup()->Logic().ColorCombs()[30].Color);
    button.SetDroppedDown(true);
    // Removing the custom entry while the comb colour is selected moves the selection off the
    // custom cell and shrinks the popup to its compact height.
    button.SetCustomText(QString());
    EXPECT_NE(Popup()->SelectedIndex(), kCustomCell);
    EXPECT_EQ(Popup()->height(), Popup()->Logic().CompactHeight());
}

TEST_F(TPickerFixture, AltAcceleratorsOfTheEntries)
{
    // The ampersand marks each entry's Alt letter: Alt+C selects the custom entry and opens the
    // comb without closing; Alt+S takes the default entry, closing the popup and raising only
    // OnDefaultSelect.
    button.SetDefaultText(QStringLiteral("&Standard"));
    button.SetCustomText(QStringLiteral("&Custom"));
    button.SetDroppedDown(true);
    Key(Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(button.DroppedDown());
    EXPECT_EQ(Popup()->SelectedIndex(), kCustomCell);
    EXPECT_EQ(Popup()->height(), Popup()->Logic().FullHeight());
    Key(Qt::Key_S, Qt::AltModifier);
    EXPECT_FALSE(button.DroppedDown());
    EXPECT_EQ(defaults, 1);
    EXPECT_EQ(changes, 0);
}

// The palette's hints are the program's balloons: gated by the help switch, never a tooltip,
// the comb's colour texts for 5 seconds.
TEST_F(TPickerFixture, PaletteHintsAreBalloonsThatFollowTheHelpSwitch)
{
    // A balloon hint set up as the application hint, so the palette's hints appear through the
    // global hint control.
    TQuickHelpBalloonHint main;
    main.SetDefaultHeader("Zentavo");
    main.SetUseBalloonAsApplicationHint(true);
    TGlobalCtrl* ctrl = TGlobalCtrl::Instance();
    // A comb colour makes the popup open at full height, so the comb cells can be hovered.
    button.SetSelectionColor(Popup()->Logic().ColorCombs()[30].Color);  // opens on the comb
    button.SetDroppedDown(true);
    ASSERT_EQ(Popup()->height(), Popup()->Logic().FullHeight());
    // Hides any earlier hint, sends a ToolTip help event at a popup point and returns the
    // balloon's text, or an empty string when no balloon shows.
    auto hintAt = [&](QPoint at) {
        ctrl->HideHint();
        QHelpEvent e(QEvent::ToolTip, at, Popup()->mapToGlobal(at));
        QApplication::sendEvent(Popup(), &e);
        return ctrl->HintShowing() ? ctrl->HintWindow()->MessageText() : QString();
    };
    const TCombEntry& comb = Popup()->Logic().ColorCombs()[0];
    const struct
    {
        const char* where;
        QPoint at;
        bool helpSwitch;
        QString shown;
        int pause;  // ms, 0: as the text's length gives
    } cases[] = {
        {"red cell, help off", Popup()->Logic().CellRect(16).center(), false, QString(), 0},
        {"red cell, help on", Popup()->Logic().CellRect(16).center(), true, "Red", 0},
        {"system cell", Popup()->Logic().CellRect(40).center(), true, "system color: scroll bar", 0},
        {"comb centre", comb.pos.toPoint(), true, "red: 255, green: 255, blue: 255", 5000},
        {"comb centre, help off", comb.pos.toPoint(), false, QString(), 0},
    };
    for (const auto& c : cases) {
        SetBalloonHelpSwitch(c.helpSwitch);
        EXPECT_EQ(hintAt(c.at), c.shown) << c.where;
        EXPECT_FALSE(QToolTip::isVisible()) << c.where;
        if (c.pause > 0)
            EXPECT_EQ(ctrl->HintHideTimer()->interval(), c.pause) << c.where;
    }
    // Turns the help switch off and hides the balloon so later tests start without either.
    SetBalloonHelpSwitch(false);
    ctrl->HideHint();
    button.SetDroppedDown(false);
}
