/*
 * Drives a real TFloatGrid through synthetic Qt key and mouse events to test editing: which editor
 * or action a key starts for each format code, stepping, the masked date, time and duration
 * editor, refusals and their balloon, pasting as typing, buttons and hints. The fixture builds a
 * shown, focused grid of 4 columns and 8 rows, with invariant settings, seconds off and Now pinned
 * at 5 March 2024 14:30. Code gives every data column one format code, and Track records each
 * reported change in log. Events go through QApplication::sendEvent, so each is handled before the
 * next line runs.
 */
#include "grid/FloatGrid.h"
#include "grid/GridEditors.h"
#include "grid/ListPopup.h"
#include "grid/GridDateTime.h"
#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/NumberText.h"

#include "GridChangeLog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>
#include "controls/QuickHelpBalloon.h"

#include <algorithm>
#include <random>
#include <tuple>

namespace {

// A press and its release with the same key, text and modifiers, as a keyboard sends them; the
// text is what an editor inserts.
void Key(QWidget* w, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Any handler acting on the press sees it exactly once per call.
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

// Digits get their own Qt key; every other character is sent as Qt::Key_A, so only its text tells
// it apart.
void Type(QWidget* w, const QString& digits)
{
    for (QChar ch : digits)
        Key(w, ch.isDigit() ? Qt::Key_0 + ch.digitValue() : Qt::Key_A, QString(ch));
}

// The refusal balloon on screen, or nullptr.
QWidget* ShownBalloon()
{
    // Only visible top-level widgets count, matched by class name; when several match, the last
    // one found is returned.
    QWidget* balloon = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && QString(w->metaObject()->className()).contains("Balloon"))
            balloon = w;
    return balloon;
}

// A left press and release at one point, with no move between them; the release carries no held
// buttons.
void Click(QWidget* w, const QPoint& p)
{
    QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Values are day counts, so an hour is 1/24.
constexpr double Hour = 1.0 / 24;

struct GridEditingTest : ::testing::Test
{
    std::unique_ptr<TFloatGrid> grid;
    QStringList log;

    // The grid is shown, activated and focused so that key events reach a visible widget that has
    // focus. The seconds flag is reset here because some tests switch it on.
    void SetUp() override
    {
        SetFormatSettings(TFormatSettings::Invariant());
        GridIncludeSeconds = false;
        InitGridDateFormats();
        SetNowFunction([] { return EncodeDate(2024, 3, 5) + 14.5 * Hour; });
        grid = std::make_unique<TFloatGrid>();
        grid->resize(700, 300);
        grid->SetColCount(4);
        grid->SetRowCount(8);
        grid->show();
        grid->activateWindow();
        grid->setFocus();
    }
    // The grid goes first, then the clock and the settings are put back and the grid formats
    // rebuilt from the invariant settings.
    void TearDown() override
    {
        grid.reset();
        SetNowFunction(nullptr);
        SetFormatSettings(TFormatSettings::Invariant());
        InitGridDateFormats();
    }
    // One code for every data column.
    void Code(const QString& code)
    {
        // The first entry is the fixed column 0 and stays empty; ftColumn makes each entry apply
        // to its whole column. Loaded is called after the formats are set, as every test here
        // does.
        grid->SetFormats(TGridStrings{"", code, code, code});
        grid->SetFormatType(ftColumn);
        grid->Loaded();
    }
    void Track()
    {
        // Each report appends one ChangedEntry line, such as "changed 1,1 user"; tests clear log
        // themselves when they reuse it.
        grid->OnChanged = [this](QObject*) { log << ChangedEntry(*grid); };
    }
    // Null whenever the grid is not in editor mode, so a test can assert that no text editor
    // opened.
    QLineEdit* TextEditor() { return grid->EditorMode() ? grid->InplaceEditor() : nullptr; }
    // F2 on the focused cell, Text typed over what the editor shows, one key at a time, and Enter.
    void TypeIntoTextEditor(const QString& Text)
    {
        // The text is cleared and then typed one character at a time, with textEdited emitted by
        // hand after each step so the grid handles every step as an edit; Enter then commits.
        Key(grid.get(), Qt::Key_F2);
        ASSERT_NE(TextEditor(), nullptr);
        TextEditor()->selectAll();
        TextEditor()->del();
        emit TextEditor()->textEdited(TextEditor()->text());
        for (QChar ch : Text) {
            TextEditor()->insert(QString(ch));
            emit TextEditor()->textEdited(TextEditor()->text());
        }
        Key(TextEditor(), Qt::Key_Return);
    }
    // The masked editor widget stays in the grid, so "open" means visible.
    bool DateEditorOpen() { return grid->DateTimeEditor()->isVisible(); }
};

// ---------------------------------------------------------------------------------------------
// What a key does on a cell, by its code, the key, MayEdit and the cell's state.

struct TKeyCase
{
    // The cell's format code, set for every data column.
    const char* Code;
    int KeyCode;
    const char* Text;
    Qt::KeyboardModifiers Mods;
    bool MayEdit;
    // Cleared through OnGetCellFormat when false, to show a disabled cell.
    bool Enabled;  // OnGetCellFormat's answer
    // The cell text written before the key is sent.
    const char* Start;
    // "text:<editor text>", "date", "picker", "cell:<text>", "click" or "none"
    const char* Expect;
};

// Keypad keys carry the keypad modifier, which the grid treats apart from the main keys.
const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kPad = Qt::KeypadModifier;
const Qt::KeyboardModifiers kCtrlPad = Qt::ControlModifier | Qt::KeypadModifier;

// Keypad "," types the settings' decimal separator ".". On a number cell the plain keypad "+"
// leaves the value, while Ctrl+keypad "+" steps it from 1 to 2. On an inline list the plain keypad
// "+" steps the index from 0 to 1, unless editing is off or the cell is disabled. Codes with a
// leading r or d take no typed key. F2 on "&h:0.0" shows 0.5 days as "12" hours.
const TKeyCase kKeyCases[] = {
    {"0.00", Qt::Key_A, "a", kNone, true, true, "1", "none"},
    {"0.00", Qt::Key_5, "5", kNone, true, true, "1", "text:5"},
    {"0.00", Qt::Key_Period, ".", kNone, true, true, "1", "text:."},
    {"0.00", Qt::Key_Minus, "-", kPad, true, true, "1", "text:-"},
    {"0.00", Qt::Key_Comma, ",", kPad, true, true, "1", "text:."},  // the keypad's decimal key
    {"0.00", Qt::Key_5, "5", kNone, false, true, "1", "none"},
    {"r0.00", Qt::Key_5, "5", kNone, true, true, "1", "none"},
    {"d0.00", Qt::Key_5, "5", kNone, true, true, "1", "none"},
    {"0.00", Qt::Key_5, "5", kNone, true, false, "1", "none"},
    {"x", Qt::Key_5, "5", kNone, true, true, "", "none"},
    {"$", Qt::Key_Q, "q", kNone, true, true, "abc", "text:q"},
    {"$", Qt::Key_F2, "", kNone, true, true, "abc", "text:abc"},
    {"$", Qt::Key_F2, "", kNone, false, true, "abc", "none"},
    {"[Open,Closed]", Qt::Key_O, "o", kNone, true, true, "0", "none"},
    {"[Open,Closed]", Qt::Key_1, "1", kNone, true, true, "0", "none"},
    {"[Open,Closed]#", Qt::Key_1, "1", kNone, true, true, "0", "text:1"},
    {"[Open,Closed]#", Qt::Key_Minus, "-", kPad, true, true, "0", "text:-"},
    {"[Open,Closed]", Qt::Key_Plus, "+", kPad, true, true, "0", "cell:1"},
    {"[Open,Closed]", Qt::Key_Plus, "+", kPad, false, true, "0", "cell:0"},
    {"[Open,Closed]", Qt::Key_Plus, "+", kPad, true, false, "0", "cell:0"},
    {"0.00", Qt::Key_Plus, "+", kPad, true, true, "1", "cell:1"},
    {"0.00", Qt::Key_Plus, "+", kCtrlPad, true, true, "1", "cell:2"},
    {"b", Qt::Key_Space, " ", kNone, true, true, "0", "cell:1"},
    {"b", Qt::Key_Space, " ", kNone, true, true, "1", "cell:0"},
    {"rb", Qt::Key_Space, " ", kNone, true, true, "0", "cell:0"},
    {"db", Qt::Key_Space, " ", kNone, true, true, "0", "cell:0"},
    {"b", Qt::Key_Space, " ", kNone, true, false, "0", "cell:0"},
    {"b", Qt::Key_F2, "", kNone, true, true, "0", "cell:1"},
    {"pGo", Qt::Key_Space, " ", kNone, true, true, "", "click"},
    {"pGo", Qt::Key_F2, "", kNone, false, true, "", "none"},
    {"&Time", Qt::Key_0, "0", kNone, true, true, "0.5", "date"},
    {"&Time", Qt::Key_F2, "", kNone, true, true, "0.5", "date"},
    {"&Time", Qt::Key_0, "0", kNone, true, false, "0.5", "none"},
    {"&Duration", Qt::Key_Space, " ", kNone, true, true, "0.5", "date"},
    {"&dd-mm-yyyy", Qt::Key_F2, "", kNone, true, true, "45000", "picker"},
    {"&dd-mm-yyyy", Qt::Key_4, "4", kNone, true, true, "45000", "text:4"},
    {"&h:0.0", Qt::Key_F2, "", kNone, true, true, "0.5", "text:12"},
};

// Each case sets up the cell, sends one key, and checks which editor, picker or button click
// followed and what the cell holds.
TEST_F(GridEditingTest, KeyDecisions)
{
    for (const TKeyCase& k : kKeyCases)
    {
        // The key code is shown in hex so a failing case can be told apart.
        SCOPED_TRACE(QString("%1 key %2 %3").arg(k.Code).arg(k.KeyCode, 0, 16).arg(k.Expect).toStdString());
        // A new grid per case, so no editor, popup or handler left by an earlier case can change
        // the outcome.
        grid = std::make_unique<TFloatGrid>();
        grid->resize(700, 300);
        grid->SetColCount(4);
        grid->show();
        grid->setFocus();
        Code(k.Code);
        grid->SetMayEdit(k.MayEdit);
        const bool enabled = k.Enabled;
        // The handler only clears the enabled flag and leaves the format and lists as the grid set
        // them.
        grid->OnGetCellFormat = [enabled](QObject*, int, int, QString&, TGridStrings*&, bool& e) {
            if (!enabled)
                e = false;
        };
        int clicks = 0;
        // Counts OnButtonClick calls; only the "click" case may see exactly one.
        grid->OnButtonClick = [&](QObject*, int, int) { ++clicks; };
        grid->SetCells(1, 1, k.Start);
        grid->FocusCell(1, 1);
        Key(grid.get(), k.KeyCode, k.Text, k.Mods);

        const QString expect = k.Expect;
        if (expect.startsWith("text:"))
        {
            ASSERT_NE(TextEditor(), nullptr);
            EXPECT_EQ(TextEditor()->text(), expect.mid(5));
        }
        else
        {
            EXPECT_EQ(TextEditor(), nullptr);
        }
        // Each way a key can act is checked in every case, so a case must start exactly the one it
        // expects.
        EXPECT_EQ(DateEditorOpen(), expect == "date");
        EXPECT_EQ(grid->DateTimePicker()->isVisible(), expect == "picker");
        EXPECT_EQ(clicks, expect == "click" ? 1 : 0);
        if (expect.startsWith("cell:"))
        {
            EXPECT_EQ(grid->Cells(1, 1), expect.mid(5));
        }
        else if (!expect.startsWith("text:"))
        {
            // With no text editor opened and no cell expectation, the key must have written
            // nothing.
            EXPECT_EQ(grid->Cells(1, 1), k.Start);  // nothing written
        }
    }
}

TEST_F(GridEditingTest, ActivationFollowsTheCellItMayReach)
{
    Code("$");
    // Row 2 may not be selected, so activation there must fail.
    grid->OnSelectCell = [](QObject*, int, int Row, bool& CanSelect) { CanSelect = Row != 2; };
    grid->FocusCell(1, 1);
    // Moving to row 2 is refused, so the grid must not open an editor on the cell it stays on
    // either.
    grid->ActivateCell(1, 2);  // refused: no editor on another cell
    EXPECT_EQ(TextEditor(), nullptr);
    // Column 2 of row 1 may be reached: the grid moves there and opens the text editor.
    grid->ActivateCell(2, 1);
    ASSERT_NE(TextEditor(), nullptr);
    EXPECT_EQ(grid->Col(), 2);
}

// OnModify is asked before each command key, with the option and the cell, and a DefaultAction of
// false blocks the command. Here Ctrl+keypad "+" asks 1, Delete asks 2, Alt+Insert asks 0 and
// Ctrl+keypad "-" asks 3, all on cell 1,1.
TEST_F(GridEditingTest, CommandKeysAskOnModifyFirst)
{
    Code("0.00");
    grid->SetCells(1, 1, "4");
    grid->FocusCell(1, 1);
    QStringList asked;
    bool allow = false;
    grid->OnModify = [&](QObject*, int Row, int Col, TGridModifyOption Option, bool& DefaultAction) {
        // Recorded as "option col,row", matching the expected list.
        asked << QString("%1 %2,%3").arg(Option).arg(Col).arg(Row);
        DefaultAction = allow;
    };
    Key(grid.get(), Qt::Key_Plus, "+", kCtrlPad);  // neither inserts nor steps
    Key(grid.get(), Qt::Key_Delete);
    Key(grid.get(), Qt::Key_Insert, "", Qt::AltModifier);
    Key(grid.get(), Qt::Key_Minus, "-", kCtrlPad);
    EXPECT_EQ(asked, QStringList({"1 1,1", "2 1,1", "0 1,1", "3 1,1"}));
    // All four keys were blocked, so the cell still holds 4.
    EXPECT_EQ(grid->Cells(1, 1), "4");
    allow = true;
    Key(grid.get(), Qt::Key_Plus, "+", kCtrlPad);  // allowed: the number steps
    EXPECT_EQ(grid->Cells(1, 1), "5");
    Key(grid.get(), Qt::Key_Delete);
    // Allowed, Delete clears the cell text.
    EXPECT_EQ(grid->Cells(1, 1), "");
}

// Column 2 takes its items from a TGridStrings whose address is stored as the format's object. The
// list must outlive every use the grid makes of it, which the local does for this test.
TEST_F(GridEditingTest, ListCellsOpenThePopup)
{
    grid->SetFormats(TGridStrings{"", "[Open,Closed]", "lookupedit", "0.00"});
    TGridStrings items{"alpha", "beta"};
    grid->Formats().SetObjects(2, reinterpret_cast<qintptr>(&items));
    grid->SetFormatType(ftColumn);
    grid->Loaded();
    // The popup is one widget kept by the grid; its Col and Row tell which cell it opened for.
    TFloatGridPopup* popup = grid->ListPopup();
    grid->FocusCell(1, 1);
    // Space opens the popup on an inline list cell.
    Key(grid.get(), Qt::Key_Space, " ");
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Col, 1);
    popup->ClosePopup(true);
    // The drop-down square opens it; the rest of the cell does not.
    const QRect r = grid->CellRect(1, 2);
    // A point 3 px inside the left edge lies off the drop-down square.
    Click(grid->viewport(), QPoint(r.left() + 3, r.center().y()));
    EXPECT_FALSE(popup->isVisible());
    Click(grid->viewport(), QPoint(r.right() - 3, r.center().y()));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Row, 2);
    popup->ClosePopup(true);

    // Typing in an editable list goes to the popup's edit field; the cell waits for the choice.
    grid->SetCells(2, 1, "beta");
    grid->FocusCell(2, 1);
    Key(grid.get(), Qt::Key_X, "x");
    ASSERT_TRUE(popup->isVisible());
    // The typed x goes to the popup's edit field, and the cell keeps its text until a choice is
    // made.
    EXPECT_EQ(popup->Editor->text(), "x");
    EXPECT_EQ(grid->Cells(2, 1), "beta");
    popup->ClosePopup(true);
    EXPECT_EQ(grid->Cells(2, 1), "beta");
    // With editing off, a typed key opens no popup.
    grid->SetMayEdit(false);
    Key(grid.get(), Qt::Key_X, "x");
    EXPECT_FALSE(popup->isVisible());
}

// Column 2 is read-only ("r0.00"), so it may be copied but not cut.
TEST_F(GridEditingTest, ClipboardKeys)
{
    grid->SetFormats(TGridStrings{"", "0.00", "r0.00", "0.00"});
    grid->SetFormatType(ftColumn);
    grid->Loaded();
    grid->SetCells(1, 1, "1");
    grid->SetCells(2, 1, "2");
    grid->SetSelection({1, 1, 2, 1});
    Key(grid.get(), Qt::Key_C, "", Qt::ControlModifier);
    // The copy holds the shown texts, tab-separated, each row ending in CRLF.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1.00\t2.00\r\n");  // as the cells show them
    Key(grid.get(), Qt::Key_X, "", Qt::ControlModifier);
    EXPECT_EQ(grid->Cells(1, 1), "");
    EXPECT_EQ(grid->Cells(2, 1), "2");  // read-only: not cut
    grid->SetSelection({3, 2, 3, 2});
    Key(grid.get(), Qt::Key_V, "", Qt::ControlModifier);
    // The pasted "1.00" is stored as the cell text "1".
    EXPECT_EQ(grid->Cells(3, 2), "1");
    QGuiApplication::clipboard()->setText("7");
    // Shift+Insert pastes like Ctrl+V.
    Key(grid.get(), Qt::Key_Insert, "", Qt::ShiftModifier);
    EXPECT_EQ(grid->Cells(3, 2), "7");
    Key(grid.get(), Qt::Key_Delete, "", Qt::ShiftModifier);  // copies, then clears
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "7.00\r\n");
    EXPECT_EQ(grid->Cells(3, 2), "");
    grid->SetMayEdit(false);
    QGuiApplication::clipboard()->setText("9");
    Key(grid.get(), Qt::Key_V, "", Qt::ControlModifier);
    // With editing off, the paste writes nothing and the cell stays empty.
    EXPECT_EQ(grid->Cells(3, 2), "");
}

// ---------------------------------------------------------------------------------------------
// Stepping

TEST_F(GridEditingTest, SteppingListsAndNumbers)
{
    // Six columns: an inline list, three lookup lists over one set of items, and a limited number.
    grid->SetColCount(6);
    TGridStrings items{"a", "b", "c"};
    // The objects 10, 20 and 30 are the values the "lookuplist object" column steps through.
    items.SetObjects(0, 10);
    items.SetObjects(1, 20);
    items.SetObjects(2, 30);
    grid->SetFormats(TGridStrings{"", "[Standard,Fix Price,Budget]", "lookuplist string", "lookuplist index",
                                  "lookuplist object", "0.00"});
    // Columns 2 to 4 share the same items; each reads them in its own way.
    for (int i = 2; i <= 4; ++i)
        grid->Formats().SetObjects(i, reinterpret_cast<qintptr>(&items));
    // Column 5 is limited to the range 0 to 3.
    grid->SetLimits(TGridStrings{"", "", "", "", "", "0,3"});
    grid->SetFormatType(ftColumn);
    grid->Loaded();
    struct TCase
    {
        int Col;
        const char* Start;
        int Step;
        const char* Expect;
    } cases[] = {
        {1, "2", 1, "3"},  // inline lists have no upper bound
        {1, "0", -1, "0"},
        {2, "b", 1, "c"},
        {2, "c", 1, "c"},  // nothing past the end
        {2, "zz", 1, "zz"},
        {3, "2", 1, "2"},
        {3, "0", -1, "0"},
        {3, "1", 1, "2"},
        {4, "20", 1, "30"},
        {4, "30", 1, "30"},
        {4, "10", -1, "10"},
        {4, "", 1, "10"},
        {5, "2.5", 1, "3"},  // the limit holds
        {5, "1", -1, "0"},
    };
    // Each case focuses its cell and steps only the selection.
    for (const TCase& t : cases)
    {
        SCOPED_TRACE(QString("%1 %2 %3").arg(t.Col).arg(t.Start).arg(t.Step).toStdString());
        grid->SetCells(t.Col, 1, t.Start);
        grid->FocusCell(t.Col, 1);
        grid->StepSelectedCells(t.Step);
        EXPECT_EQ(grid->Cells(t.Col, 1), t.Expect);
    }
}

TEST_F(GridEditingTest, SpaceChecksEverySelectedBoxOfTheColumn)
{
    Code("b");
    Track();
    // Row 6 is disabled; f is left as the grid set it.
    grid->OnGetCellFormat = [](QObject*, int, int Row, QString& f, TGridStrings*&, bool& enabled) {
        if (Row == 6)
            enabled = false;
        (void)f;
    };
    // Row 3 starts checked and every other row unchecked.
    for (int r = 1; r <= 6; ++r)
        grid->SetCells(1, r, r == 3 ? "1" : "0");
    grid->SetCells(2, 2, "0");
    // Two columns and six rows are selected, and the current cell is the unchecked box at 1,1.
    grid->SetSelection({1, 1, 2, 6});  // current cell (1, 1), unchecked
    ASSERT_EQ(grid->Col(), 1);
    ASSERT_EQ(grid->Cells(grid->Col(), grid->Row()), "0");
    Key(grid.get(), Qt::Key_Space, " ");
    // The current box was unchecked, so every enabled selected box of its column becomes checked,
    // row 3 included.
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(grid->Cells(1, r), "1") << r;
    EXPECT_EQ(grid->Cells(1, 6), "0");  // disabled
    EXPECT_EQ(grid->Cells(2, 2), "0");  // another column
    // Five entries, one for each enabled row from 1 to 5, the already checked row 3 included,
    // starting with the current cell.
    EXPECT_EQ(log.size(), 5);            // one block: each changeable cell of the column reported
    EXPECT_EQ(log.front(), "changed 1,1 user");
}

// ---------------------------------------------------------------------------------------------
// Masks and digit rolls

TEST(GridEditorsTest, MaskDerivation)
{
    // No fixture here, so the settings are set and the grid formats built by hand.
    SetFormatSettings(TFormatSettings::Invariant());  // short date M/d/yyyy
    InitGridDateFormats();
    struct TCase
    {
        const char* Code;
        bool Seconds;
        int MinHours;
        const char* Pattern;
        const char* Mask;
    } cases[] = {
        {"&Time", false, 0, "hh:mm", "99:99; "},
        {"&time", true, 0, "hh:mm:ss", "99:99:99; "},
        {"&Date", true, 0, "MM/dd/yyyy", "99/99/9999; "},
        {"&DateTime", false, 0, "MM/dd/yyyy hh:mm", "99/99/9999 99:99; "},
        {"&duration", false, 0, "hh:mm", "99:99; "},
        {"&duration", true, 0, "hh:mm:ss", "99:99:99; "},
        {"&duration", false, 3, "hhh:mm", "999:99; "},
        {"&durationlong", false, 0, "hhhh:mm", "9999:99; "},
        {"&durationhours", false, 0, "hh:mm", "99:99; "},
        {"&durationhours", true, 0, "hhhh:mm:ss", "9999:99:99; "},
    };
    for (const TCase& t : cases)
    {
        const QString pattern = DateTimeEditPattern(t.Code, t.Seconds, t.MinHours);
        EXPECT_EQ(pattern, t.Pattern) << t.Code;
        EXPECT_EQ(DateTimeEditMask(pattern), t.Mask) << t.Code;
    }
    // The hours are padded to the pattern's width: "hhhh:mm" shows 5.5 h as "0005:30".
    EXPECT_EQ(DateTimeEditText("&duration", "hh:mm", 5.5 * Hour, false), "05:30");
    EXPECT_EQ(DateTimeEditText("&duration", "hhh:mm", 125.5 * Hour, false), "125:30");
    EXPECT_EQ(DateTimeEditText("&durationlong", "hhhh:mm", 5.5 * Hour, false), "0005:30");
    // Hour digits grow with the value for a plain duration, 2 for 5.5 h and 3 for 125.5 h, and are
    // 4 for a long duration.
    EXPECT_EQ(DurationHourDigits("&duration", 5.5 * Hour, false), 2);
    EXPECT_EQ(DurationHourDigits("&duration", 125.5 * Hour, false), 3);
    EXPECT_EQ(DurationHourDigits("&durationlong", 125.5 * Hour, false), 4);
    EXPECT_EQ(DateTimeEditText("&time", "hh:mm", 0.25, false), "06:00");

    // With "d-M-yy" and "-", the date pattern becomes dd-MM-yyyy and the mask "99-99-9999; ".
    TFormatSettings dutch = TFormatSettings::Invariant();
    dutch.ShortDateFormat = "d-M-yy";
    dutch.DateSeparator = '-';
    SetFormatSettings(dutch);
    InitGridDateFormats();
    EXPECT_EQ(DateTimeEditMask(DateTimeEditPattern("&date", false)), "99-99-9999; ");
    TDateTime v = 0;
    // A full text in that pattern reads back as the date.
    ASSERT_TRUE(DateTimeEditValue("&date", "05-03-2024", false, v));
    EXPECT_DOUBLE_EQ(v, EncodeDate(2024, 3, 5));
    // The invariant settings are put back because no fixture TearDown runs for this test.
    SetFormatSettings(TFormatSettings::Invariant());
    InitGridDateFormats();
}

TEST(GridEditorsTest, DigitRoll)
{
    SetFormatSettings(TFormatSettings::Invariant());
    InitGridDateFormats();
    struct TCase
    {
        const char* Code;
        const char* Text;
        int Pos;
        int Step;
        // A digit rolls from 9 to 0 or 0 to 9 with no carry: "09:59" at position 4 plus 1 is
        // "09:50". The roll is refused when the result does not read, such as 69 minutes, 99 hours
        // in a time of day, month 13, or a separator under the caret. Duration hours are not
        // bound, so 0 minus 1 gives "99:59".
        const char* Expect;  // nullptr: does not roll
    } cases[] = {
        {"&time", "09:59", 4, 1, "09:50"},
        {"&time", "09:59", 3, 1, nullptr},  // 69 minutes do not read
        {"&time", "09:59", 0, -1, nullptr},  // 99 hours are no time of day
        {"&time", "09:59", 1, 1, "00:59"},
        {"&time", "09:59", 2, 1, nullptr},   // the separator
        {"&duration", "09:59", 0, -1, "99:59"},
        {"&duration", "09:50", 3, -1, "09:40"},
        {"&date", "03/05/2024", 1, 1, "04/05/2024"},
        {"&date", "12/05/2024", 1, 1, nullptr},  // month 13
    };
    for (const TCase& t : cases)
    {
        QString text = t.Text;
        const bool rolled = RollDateTimeDigit(t.Code, text, t.Pos, t.Step, false);
        EXPECT_EQ(rolled, t.Expect != nullptr) << t.Code << " " << t.Text << " " << t.Pos;
        // A refused roll must leave the text as it was.
        EXPECT_EQ(text, t.Expect ? t.Expect : t.Text);
    }
}

// ---------------------------------------------------------------------------------------------
// Typing into the masked editor

TEST_F(GridEditingTest, TimeEditorStaysOpenUntilItCloses)
{
    // The typed keys overwrite digits from the start of the cell's "14:30": "0" gives 04:30, "83"
    // gives 08:30, and "5" gives 08:35.
    Code("&Time");
    Track();
    grid->SetCell(1, 1, 14.5 * Hour);
    grid->FocusCell(1, 1);
    // The first key opens the editor and is typed into it at once.
    Key(grid.get(), Qt::Key_0, "0");  // lands in the editor
    TDateTimeInplaceEdit* ed = grid->DateTimeEditor();
    ASSERT_TRUE(ed->isVisible());
    EXPECT_EQ(ed->displayText(), "04:30");
    // 08:30 is a valid time after the second digit; the editor stays open.
    Type(ed, "83");
    EXPECT_TRUE(ed->isVisible());
    EXPECT_EQ(ed->displayText(), "08:30");
    // Digits change only the editor; the cell and the log wait for the commit.
    EXPECT_DOUBLE_EQ(grid->GetCell(1, 1), 14.5 * Hour);
    EXPECT_TRUE(log.isEmpty());
    Type(ed, "5");  // the last position: still nothing written while the editor is open
    EXPECT_TRUE(ed->isVisible());
    EXPECT_DOUBLE_EQ(grid->GetCell(1, 1), 14.5 * Hour);
    EXPECT_TRUE(log.isEmpty());
    Key(ed, Qt::Key_Return);
    EXPECT_FALSE(ed->isVisible());
    // After Enter the cell holds 08:35, and one change is reported.
    EXPECT_NEAR(grid->GetCell(1, 1), 8.5 * Hour + 5.0 / 1440, 1e-9);
    EXPECT_EQ(log, QStringList{"changed 1,1 user"});
}

// A separator typed in a time or date field ends that field, whatever digit stood after the
// caret: "2:30" over 09:00 is 02:30, "1/2/2026" over a date the 2nd of January.
TEST_F(GridEditingTest, SeparatorsEndTheFieldTheyAreTypedIn)
{
    const struct
    {
        const char* Code;
        double Start;
        const char* Keys;
        double Stored;
        // The reason quotes the keys typed, not the blanks of the mask.
        const char* Refusal = "";  // quotes what was typed, not the mask's blanks
        // True where a Ctrl+A run makes no sense, so that run is skipped.
        bool OverTheOldText = false;  // only typed over the old text (Ctrl+A would blank its year)
    } cases[] = {
        {"&Time", 9 * Hour, "1:60", 9 * Hour, "\"1:60\" is not a valid time."},
        {"&Time", 9 * Hour, "2:30", 2.5 * Hour},
        {"&Time", 9 * Hour, "02:00", 2 * Hour},
        {"&Time", 9 * Hour, "21:30", 21.5 * Hour},
        {"&Date", EncodeDate(2026, 11, 15), "1/2/2026", EncodeDate(2026, 1, 2)},
        // A field begun after a separator keeps none of its old digits.
        {"&Date", EncodeDate(2027, 6, 16), "3/1", EncodeDate(2027, 3, 1), "", true},
        {"&Time", 9.75 * Hour, "2:3", 2 * Hour + 3.0 / 1440},
        {"&DateTime", EncodeDate(2026, 11, 15) + 14.5 * Hour, "1/2/20269:05", EncodeDate(2026, 1, 2) + 9 * Hour + 5.0 / 1440},
    };
    for (const auto& c : cases)
        for (const bool selectAll : {false, true})
        {
            // Each case runs typed over the old text and again after Ctrl+A, except where the case
            // rules the second run out.
            if (selectAll && c.OverTheOldText)
                continue;
            SCOPED_TRACE(std::string(c.Code) + " " + c.Keys + (selectAll ? ", Ctrl+A" : ""));
            Code(c.Code);
            grid->SetCell(1, 1, c.Start);
            grid->FocusCell(1, 1);
            Key(grid.get(), Qt::Key_F2);
            TDateTimeInplaceEdit* ed = grid->DateTimeEditor();
            ASSERT_TRUE(ed->isVisible());
            if (selectAll)
                Key(ed, Qt::Key_A, QString(), Qt::ControlModifier);
            for (const QChar ch : QString(c.Keys))
                Key(ed, ch.isDigit() ? Qt::Key_0 + ch.digitValue() : ch == u' ' ? Qt::Key_Space : Qt::Key_Colon, QString(ch));
            EXPECT_TRUE(ed->isVisible());
            QStringList refused;
            // The handler is set only after the keys are typed, so it collects just what Enter
            // refuses.
            grid->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { refused << Reason; };
            Key(ed, Qt::Key_Return);
            grid->OnValueRefused = nullptr;
            EXPECT_NEAR(grid->GetCell(1, 1), c.Stored, 1e-9);
            EXPECT_EQ(refused.join("|"), c.Refusal);
        }
}

TEST_F(GridEditingTest, EnterTabAndEscInTheMaskedEditor)
{
    Code("&Time");
    Track();
    // goTabs lets Tab move between cells rather than leave the grid.
    grid->SetOptions(grid->Options() + TGridOptions{goTabs});
    for (int r = 1; r <= 3; ++r)
        grid->SetCell(1, r, 14.5 * Hour);
    grid->FocusCell(1, 1);
    Key(grid.get(), Qt::Key_F2);
    TDateTimeInplaceEdit* ed = grid->DateTimeEditor();
    ASSERT_TRUE(ed->isVisible());
    // "09" over "14:30" gives 09:30.
    Type(ed, "09");
    Key(ed, Qt::Key_Return);
    EXPECT_FALSE(ed->isVisible());
    EXPECT_NEAR(grid->GetCell(1, 1), 9.5 * Hour, 1e-9);
    EXPECT_EQ(grid->Row(), 2);  // Enter moves on
    EXPECT_EQ(log, QStringList{"changed 1,1 user"});

    // Esc closes the editor and keeps what was typed, without moving on.
    Key(grid.get(), Qt::Key_F2);
    // "12" over row 2's "14:30" gives 12:30.
    Type(ed, "12");
    Key(ed, Qt::Key_Escape);
    EXPECT_FALSE(ed->isVisible());
    EXPECT_NEAR(grid->GetCell(1, 2), 12.5 * Hour, 1e-9);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(log, (QStringList{"changed 1,1 user", "changed 1,2 user"}));

    Key(grid.get(), Qt::Key_F2);
    // "0" over "12:30" gives 02:30.
    Type(ed, "0");
    Key(ed, Qt::Key_Tab);  // commits, then the grid moves on
    EXPECT_FALSE(ed->isVisible());
    EXPECT_NEAR(grid->GetCell(1, 2), 2.5 * Hour, 1e-9);
    EXPECT_EQ(grid->Col(), 2);
    // Three commits in all, two of them on row 2.
    EXPECT_EQ(log, QStringList({"changed 1,1 user", "changed 1,2 user", "changed 1,2 user"}));
}

// The keys typed into a duration from its start, and the text they make.
TEST(GridEditorsTest, TypedDurationTexts)
{
    SetFormatSettings(TFormatSettings::Invariant());
    InitGridDateFormats();
    struct TCase
    {
        const char* Code;
        bool Seconds;
        const char* Typed;
        const char* Text;
        const char* Pattern;
        int Caret;
    } cases[] = {
        {"&duration", false, "0", "0 :  ", "hh:mm", 1},
        {"&duration", false, "02", "02:  ", "hh:mm", 2},
        {"&duration", false, "024", "02:4 ", "hh:mm", 4},
        {"&duration", false, "0245", "02:45", "hh:mm", 5},
        {"&duration", false, "02456", "02:45", "hh:mm", 5},  // no position left
        {"&duration", false, "2:", "02:  ", "hh:mm", 3},
        {"&duration", false, "2:3", "02:3 ", "hh:mm", 4},
        {"&duration", false, "12:30", "12:30", "hh:mm", 5},
        {"&duration", false, "125:30", "125:30", "hhh:mm", 6},
        {"&duration", false, ":45", "00:45", "hh:mm", 5},
        {"&duration", false, "1.5", "01:5 ", "hh:mm", 4},
        {"&duration", false, "", "  :  ", "hh:mm", 0},
        {"&durationlong", false, "0245", "0245:  ", "hhhh:mm", 4},
        {"&durationlong", false, "2:30", "0002:30", "hhhh:mm", 7},
        {"&durationhours", false, "0245", "02:45", "hh:mm", 5},
        {"&duration", true, "024530", "02:45:30", "hh:mm:ss", 8},
        {"&duration", true, "2:30", "02:30:  ", "hh:mm:ss", 5},
        {"&duration", true, "2:30:", "02:30:  ", "hh:mm:ss", 6},
        {"&durationhours", true, "2:5:7", "0002:5 :7 ", "hhhh:mm:ss", 9},
    };
    for (const TCase& t : cases)
    {
        QString pattern;
        int caret = -1;
        // The caret is seeded with -1 so an unset one shows.
        EXPECT_EQ(TypedDurationText(t.Code, t.Seconds, t.Typed, pattern, caret), t.Text) << t.Code << " " << t.Typed;
        EXPECT_EQ(pattern, t.Pattern) << t.Code << " " << t.Typed;
        EXPECT_EQ(caret, t.Caret) << t.Code << " " << t.Typed;
    }
    TDateTime v = 0;
    // A blank inside a field is skipped when the text is read, so "2 :30" is 2:30.
    ASSERT_TRUE(DateTimeEditValue("&duration", "2 :30", false, v));  // a blank is no digit
    EXPECT_NEAR(v, 2.5 * Hour, 1e-9);
    // All blanks mean nothing was typed, and the read fails instead of giving zero.
    EXPECT_FALSE(DateTimeEditValue("&duration", "  :  ", false, v));  // nothing typed is no zero
}

// Typing into a duration cell the way it shows, opened by a typed first key, F2 or a double
// click, for short and 100-hour values: what is stored, and what is refused with which reason.
TEST_F(GridEditingTest, DurationsStoreWhatWasTyped)
{
    struct TCase
    {
        const char* Code;
        bool Seconds;
        double StartHours;
        const char* Keys;    // "\b" is Backspace; Enter follows when the editor is still open
        double Hours;        // what is stored (the start when refused)
        // Checked against the first refusal only.
        const char* Reason;  // the first refusal, "" when none
    } cases[] = {
        {"&Duration", false, 1, "0245", 2.75, ""},
        {"&Duration", false, 1, "2:30", 2.5, ""},
        {"&Duration", false, 1, "12:30", 12.5, ""},
        {"&Duration", false, 1, "02:30", 2.5, ""},
        {"&Duration", false, 1, "5", 5, ""},
        {"&Duration", false, 1, "230", 23, ""},  // "23:0 " as the editor shows it
        {"&Duration", false, 1, ".45", 0.75, ""},
        {"&Duration", false, 1, "125:30", 125.5, ""},
        {"&Duration", false, 1, "2599", 1, "\"25:99\" is not a valid duration."},
        {"&Duration", false, 1, "abc", 1, "\"abc\" is not a valid duration."},
        {"&Duration", false, 1, "90m", 1.5, ""},
        {"&Duration", false, 1, "2h", 2, ""},
        {"&Duration", false, 1, "1000:00", 1000, ""},
        {"&Duration", false, 1, "1234:56", 1234 + 56 / 60.0, ""},
        {"&Duration", false, 999.5, "2000:00", 2000, ""},
        {"&Duration", false, 1, "1234567:00", 1234567, ""},  // more hours than the mask holds
        {"&Duration", false, 1, "-1:00", 1, "\"-1:00\" is not a valid duration: a duration cannot be negative."},
        {"&Duration", false, 1, "1:30m", 1, "\"1:30m\" is not a valid duration."},
        {"&Duration", true, 1, "1000:00:30", 1000 + 30 / 3600.0, ""},
        {"&Duration", false, 1, "1\b", 1, "No duration was typed."},
        {"&Duration", false, 125.5, "0245", 2.75, ""},
        {"&Duration", false, 125.5, "2:30", 2.5, ""},
        {"&Duration", false, 125.5, "130:15", 130.25, ""},
        {"&durationlong", false, 1, "000245", 2.75, ""},
        {"&durationlong", false, 1, "2:30", 2.5, ""},
        {"&durationlong", false, 1, "0245", 245, ""},  // four hour positions
        {"&durationlong", false, 125.5, "12:15", 12.25, ""},
        {"&durationhours", false, 1, "0245", 2.75, ""},
        {"&durationhours", false, 125.5, "0245", 2.75, ""},
        {"&durationhours", false, 1, "2599", 1, "\"25:99\" is not a valid duration."},
        {"&Duration", true, 1, "024530", 2.7583333333, ""},
        {"&Duration", true, 125.5, "2:30", 2.5, ""},
        {"&durationhours", true, 1, "2:30", 2.5, ""},
        // Retyped over a value with its colon: nothing is written until the editor closes.
        {"&Duration", false, 3 + 13 / 60.0, "02:00", 2, ""},
        {"&Duration", false, 3 + 13 / 60.0, "0200", 2, ""},
        {"&Duration", false, 3 + 13 / 60.0, "2:30", 2.5, ""},
        {"&Duration", true, 3 + 13 / 60.0, "02:00:30", 2 + 30 / 3600.0, ""},
        // No entry lasts longer than the calendar it lies in.
        {"&Duration", false, 1, "99999999h", 1,
         "\"99999999h\" is not a valid duration: a duration cannot be longer than the 87649440 hours of the calendar."},
        {"&Duration", false, 1, "1e300", 1,
         "\"1e300\" is not a valid duration: a duration cannot be longer than the 87649440 hours of the calendar."},
        {"&Duration", false, 1, "87649439:59", 87649439 + 59 / 60.0, ""},
    };
    // The editor opens from a typed first key, from F2 or from a double click, and each of the
    // last two also runs after Ctrl+A.
    const char* ways[] = {"key", "F2", "F2, Ctrl+A", "double click", "double click, Ctrl+A"};
    for (const TCase& t : cases)
        for (const char* way : ways)
        {
            const QString keys = QString::fromUtf8(t.Keys);
            SCOPED_TRACE(std::string(t.Code) + (t.Seconds ? " with seconds, " : ", ") + std::to_string(t.StartHours) +
                         " h, " + way + ": " + t.Keys);
            // Set per case and reset after the loop, since the fixture only resets it in SetUp.
            GridIncludeSeconds = t.Seconds;
            Code(t.Code);
            // The log is cleared before Track, so each run counts only its own changes.
            log.clear();
            Track();
            QStringList refused;
            grid->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { refused << Reason; };
            grid->SetCell(1, 1, t.StartHours * Hour);
            grid->FocusCell(1, 1);
            TDateTimeInplaceEdit* ed = grid->DateTimeEditor();
            if (QString(way).startsWith("F2"))
                Key(grid.get(), Qt::Key_F2);
            else if (QString(way).startsWith("double click"))
            {
                const QPoint p = grid->CellRect(1, 1).center();
                QMouseEvent dbl(QEvent::MouseButtonDblClick, p, grid->viewport()->mapToGlobal(p), Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(grid->viewport(), &dbl);
            }
            // An editor opened by F2 or a double click must show the value as FormatClockDuration
            // writes it, with the caret at the start.
            if (QString(way) != "key")
            {
                ASSERT_TRUE(ed->isVisible());
                // Long durations, and hour durations with seconds, show four hour digits: 7
                // characters without seconds and 10 with them. Width 0 leaves the text as it is.
                const bool fourHours =
                    QString(t.Code).contains("long") || (QString(t.Code).contains("hours") && t.Seconds);
                EXPECT_EQ(ed->displayText(), FormatClockDuration(t.Seconds, t.StartHours * Hour)
                                                 .rightJustified(fourHours ? (t.Seconds ? 10 : 7) : 0, '0'));
                EXPECT_EQ(ed->cursorPosition(), 0);
            }
            if (QString(way).endsWith("Ctrl+A"))
                Key(ed, Qt::Key_A, QString(), Qt::ControlModifier);
            for (int i = 0; i < keys.size(); ++i)
            {
                const QChar ch = keys[i];
                // Until the editor is open the key goes to the grid, where the first key opens it.
                QWidget* target = ed->isVisible() ? static_cast<QWidget*>(ed) : grid.get();
                if (ch == u'\b')
                    Key(target, Qt::Key_Backspace);
                else if (ch.isDigit())
                    Key(target, Qt::Key_0 + ch.digitValue(), QString(ch));
                else if (ch == u':')
                {
                    // As a keyboard sends it: Shift goes down first.
                    if (ed->isVisible())
                        Key(target, Qt::Key_Shift, QString(), Qt::ShiftModifier);
                    Key(target, Qt::Key_Colon, QString(ch), Qt::ShiftModifier);
                }
                else if (ch == u'.')
                    Key(target, Qt::Key_Period, QString(ch));
                else if (ch == u'-')
                    Key(target, Qt::Key_Minus, QString(ch));
                else
                    Key(target, Qt::Key_A + (ch.unicode() - 'a'), QString(ch));
                // Nothing is written while the user is still typing.
                EXPECT_TRUE(log.isEmpty()) << "after key " << i << ": " << log.join("|").toStdString();
            }
            if (ed->isVisible())
                Key(ed, Qt::Key_Return);
            EXPECT_FALSE(ed->isVisible());
            // Stored days are turned back into hours for the comparison.
            EXPECT_NEAR(grid->GetCell(1, 1) * 24, t.Hours, 1e-6);
            if (QString(t.Reason).isEmpty())
                EXPECT_TRUE(refused.isEmpty()) << refused.join("|").toStdString();
            else
            {
                ASSERT_FALSE(refused.isEmpty());
                EXPECT_EQ(refused.first(), t.Reason);
                // A refused value must leave no change report.
                EXPECT_TRUE(log.isEmpty()) << log.join("|").toStdString();
            }
            grid->OnValueRefused = nullptr;
        }
    GridIncludeSeconds = false;
}

// Up rolls the digit under the caret of a long duration; an unchanged value writes nothing.
TEST_F(GridEditingTest, LongDurationsShowWholeAndRoll)
{
    // A plain duration of 125.5 h needs three hour digits.
    Code("&Duration");
    Track();
    grid->SetCell(1, 1, 125.5 * Hour);
    grid->FocusCell(1, 1);
    Key(grid.get(), Qt::Key_F2);
    TDateTimeInplaceEdit* ed = grid->DateTimeEditor();
    ASSERT_TRUE(ed->isVisible());
    EXPECT_EQ(ed->displayText(), "125:30");
    // An unchanged value writes and reports nothing.
    Key(ed, Qt::Key_Return);  // unchanged: nothing written or reported
    EXPECT_DOUBLE_EQ(grid->GetCell(1, 1), 125.5 * Hour);
    EXPECT_TRUE(log.isEmpty());

    grid->FocusCell(1, 1);
    Key(grid.get(), Qt::Key_F2);
    ed->setCursorPosition(0);
    // The caret moves to the tens of hours; Up rolls that digit from 2 to 3, giving 135:30.
    Key(ed, Qt::Key_Right);
    Key(ed, Qt::Key_Up);
    EXPECT_EQ(ed->displayText(), "135:30");
    // Typing after a caret move overwrites in place; the separator ends the hours.
    ed->setCursorPosition(4);
    // The caret is set on the minutes, and "45" overwrites them, giving 135:45.
    Type(ed, "45");
    EXPECT_TRUE(ed->isVisible());
    Key(ed, Qt::Key_Return);
    EXPECT_NEAR(grid->GetCell(1, 1), 135.75 * Hour, 1e-9);

    grid->FocusCell(1, 1);
    Key(grid.get(), Qt::Key_F2);
    Key(ed, Qt::Key_Right);
    // A colon after one hour digit ends the hours there, so the other two hour positions stay
    // blank.
    Key(ed, Qt::Key_Colon, ":");
    EXPECT_EQ(ed->displayText(), "1  :45");
    Key(ed, Qt::Key_Tab);
    // Tab commits "1  :45", which reads as 1:45.
    EXPECT_NEAR(grid->GetCell(1, 1), 1.75 * Hour, 1e-9);
}

// A duration that does not read keeps the old value in every way of leaving the editor.
TEST_F(GridEditingTest, UnreadableDurationsAreRefusedOnEveryWayOut)
{
    Code("&Duration");
    grid->SetOptions(grid->Options() + TGridOptions{goTabs});
    QStringList refused;
    grid->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { refused << Reason; };
    TDateTimeInplaceEdit* ed = grid->DateTimeEditor();
    // Every way the editor can close must give the same refusal and keep the old hour.
    const char* ways[] = {"Enter", "Tab", "focus out", "another cell"};
    for (const char* way : ways)
    {
        SCOPED_TRACE(way);
        refused.clear();
        grid->SetCell(1, 1, 1 * Hour);
        grid->FocusCell(1, 1);
        Key(grid.get(), Qt::Key_F2);
        ASSERT_TRUE(ed->isVisible());
        // "1275" fills the mask as "12:75"; 75 minutes does not read, so nothing is committed yet.
        Type(ed, "1275");
        ASSERT_TRUE(ed->isVisible());  // 12:75 does not read: the editor waits
        const QString w = way;
        if (w == "Enter")
            Key(ed, Qt::Key_Return);
        else if (w == "Tab")
            Key(ed, Qt::Key_Tab);
        else if (w == "focus out")
        {
            QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
            QApplication::sendEvent(ed, &out);
        }
        else
        {
            const QPoint p = grid->CellRect(1, 3).center();
            Click(grid->viewport(), p);
            // When the click left the editor open, focus out is sent by hand.
            if (ed->isVisible())
            {
                QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);  // no focus change offscreen
                QApplication::sendEvent(ed, &out);
            }
        }
        EXPECT_FALSE(ed->isVisible());
        EXPECT_NEAR(grid->GetCell(1, 1), 1 * Hour, 1e-9);
        // The quoted text is what the mask held, "12:75".
        EXPECT_EQ(refused, QStringList{"\"12:75\" is not a valid duration."});
    }
    grid->OnValueRefused = nullptr;
}

// A refusal keeps its cell current on Enter and Tab; its balloon only tells, so the click meant
// for the cell below reaches it and the next value goes into that row.
TEST_F(GridEditingTest, AfterARefusalTheNextValueGoesWhereTheUserMeantIt)
{
    Code("&Duration");
    grid->SetOptions(grid->Options() + TGridOptions{goTabs});
    QStringList refused;
    grid->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { refused << Reason; };
    TDateTimeInplaceEdit* ed = grid->DateTimeEditor();
    // Enter and Tab each refuse "25:99" and leave cell 1,1 current.
    for (const int key : {Qt::Key_Return, Qt::Key_Tab})
    {
        grid->SetCell(1, 1, 1 * Hour);
        // Row 2 holds its own value, so a write into the wrong row would show.
        grid->SetCell(1, 2, 90 * Hour);
        grid->FocusCell(1, 1);
        Key(grid.get(), Qt::Key_F2);
        Type(ed, "2599");
        Key(ed, key);
        EXPECT_FALSE(ed->isVisible());
        EXPECT_EQ(grid->Col(), 1);
        EXPECT_EQ(grid->Row(), 1);
    }
    // One refusal for each key.
    ASSERT_EQ(refused.size(), 2);
    QWidget* balloon = ShownBalloon();
    ASSERT_NE(balloon, nullptr);
    // A press on the balloon goes on to the cell below it.
    const QPoint below = grid->CellRect(1, 2).center();
    const QPoint global = grid->viewport()->mapToGlobal(below);
    // The press is sent to the balloon at the global point of the cell below, so its position is
    // mapped into the balloon.
    QMouseEvent press(QEvent::MouseButtonPress, balloon->mapFromGlobal(global), global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(balloon, &press);
    EXPECT_FALSE(balloon->isVisible());
    // The balloon hides, and the press it handed on makes row 2 current.
    EXPECT_EQ(grid->Row(), 2);
    Click(grid->viewport(), below);
    EXPECT_EQ(grid->Row(), 2);
    // "2" as a first key opens the editor on row 2; Enter stores 2 hours there and leaves row 1 at
    // its old hour.
    Key(grid.get(), Qt::Key_2, "2");
    Key(ed, Qt::Key_Return);
    EXPECT_NEAR(grid->GetCell(1, 2), 2 * Hour, 1e-9);
    EXPECT_NEAR(grid->GetCell(1, 1), 1 * Hour, 1e-9);
    grid->OnValueRefused = nullptr;
}

// With a refusal's balloon up, a double click anywhere is a whole double click: the balloon lets
// the window system hand it on and goes at the first press.
TEST_F(GridEditingTest, ADoubleClickAfterARefusalOpensTheCellItHits)
{
    Code("&Duration");
    grid->SetCell(1, 1, 1 * Hour);
    grid->SetCell(1, 3, 5 * Hour);
    grid->FocusCell(1, 1);
    Key(grid.get(), Qt::Key_F2);
    TDateTimeInplaceEdit* ed = grid->DateTimeEditor();
    Type(ed, "2599");
    Key(ed, Qt::Key_Return);
    QWidget* balloon = ShownBalloon();
    ASSERT_NE(balloon, nullptr);
    // Marked as letting input through, so the window system can deliver the clicks to the grid
    // below it.
    EXPECT_TRUE(balloon->windowFlags().testFlag(Qt::WindowTransparentForInput));
    const QPoint p = grid->CellRect(1, 3).center();
    const QPoint global = grid->viewport()->mapToGlobal(p);
    // A full double click as the window system sends it: press, release, double click, release.
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease})
    {
        // Only the releases carry no held button.
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent e(type, p, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &e);
    }
    // It fades out at once, long before its own time (5 s) is up.
    QElapsedTimer waited;
    waited.start();
    // Polled up to 2.5 s, well under the balloon's own time.
    while (balloon->isVisible() && waited.elapsed() < 2500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(balloon->isVisible());
    // The double click made row 3 current and opened its editor.
    EXPECT_EQ(grid->Row(), 3);
    ASSERT_TRUE(ed->isVisible());
    // "02" over row 3's "05:00" gives 02:00.
    Type(ed, "02");
    Key(ed, Qt::Key_Return);
    EXPECT_NEAR(grid->GetCell(1, 3), 2 * Hour, 1e-9);
    EXPECT_NEAR(grid->GetCell(1, 1), 1 * Hour, 1e-9);
}

// The refusal's balloon is a hint window (no window manager frames one); any key after the one
// that brought it up closes it and still does what it does: an arrow moves, a digit types into
// the cell that is current.
TEST_F(GridEditingTest, AKeyClosesARefusalBalloonAndStillActs)
{
    Code("&Duration");
    TDateTimeInplaceEdit* ed = grid->DateTimeEditor();
    // Puts cell 1,1 at 1 hour, refuses "25:99" on it, and returns the balloon shown.
    const auto refuse = [&] {
        grid->SetCell(1, 1, 1 * Hour);
        grid->FocusCell(1, 1);
        Key(grid.get(), Qt::Key_F2);
        Type(ed, "2599");
        Key(ed, Qt::Key_Return);
        return ShownBalloon();
    };
    // Polls up to 60 s and tells whether the balloon went.
    const auto gone = [](QWidget* balloon) {
        QElapsedTimer waited;
        waited.start();
        while (balloon->isVisible() && waited.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return !balloon->isVisible();
    };
    struct Case
    {
        const char* name;
        int key;
        const char* text;
        int row;           // current afterwards
        double cell1, cell2;  // hours in rows 1 and 2 afterwards
    } cases[] = {
        {"arrow down", Qt::Key_Down, "", 2, 1, 5},
        {"digit", Qt::Key_3, "3", 2, 3, 5},  // Enter then moves on
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Row 2 is put back to 5 hours before each case.
        grid->SetCell(1, 2, 5 * Hour);
        QWidget* balloon = refuse();
        ASSERT_NE(balloon, nullptr);
        EXPECT_EQ(balloon->windowType(), Qt::ToolTip);
        EXPECT_TRUE(balloon->windowFlags().testFlag(Qt::WindowTransparentForInput));
        // The key that was refused did not close it; the next one does, at once.
        QApplication::processEvents();
        ASSERT_TRUE(balloon->isVisible());
        ASSERT_NE(CurrentBalloon(), nullptr);
        Key(grid.get(), c.key, QString::fromLatin1(c.text));
        EXPECT_EQ(CurrentBalloon(), nullptr);
        // Only the digit leaves an editor open; its Enter commits.
        if (ed->isVisible())
            Key(ed, Qt::Key_Return);
        EXPECT_TRUE(gone(balloon));
        EXPECT_EQ(grid->Row(), c.row);
        EXPECT_NEAR(grid->GetCell(1, 1), c.cell1 * Hour, 1e-9);
        EXPECT_NEAR(grid->GetCell(1, 2), c.cell2 * Hour, 1e-9);
    }
}

// Under a window manager, a real click on a refusal's balloon lands on the cell below it. Needs an
// X display with a window manager and xdotool to click as a user does.
TEST_F(GridEditingTest, UnderAWindowManagerAClickThroughARefusalBalloonLandsOnTheCell)
{
    // The test needs a real X session, so it is skipped on any other platform.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display with a window manager (QT_QPA_PLATFORM=xcb)";
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    QProcess wm;
    // xprop reports "window id" for _NET_SUPPORTING_WM_CHECK only when a window manager has set
    // that root property.
    wm.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    if (!wm.waitForFinished(60000) || !wm.readAllStandardOutput().contains("window id"))
        GTEST_SKIP() << "no window manager runs on this display";
    // Polls up to 60 s and returns the final answer, so a timeout reads as false.
    const auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    // Runs xdotool and succeeds only on exit code 0 within 60 s.
    const auto xdo = [&](const QStringList& args) {
        QProcess p;
        p.start(xdotool, args);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    };
    Code("&Duration");
    // Every row gets its own hour count, so the row the click lands in can be told apart.
    for (int r = 1; r < grid->RowCount(); ++r)
        grid->SetCell(1, r, r * Hour);
    grid->move(100, 100);
    grid->raise();
    grid->activateWindow();
    // The grid must be active and exposed on screen before the real click can reach it.
    ASSERT_TRUE(waitFor([&] { return grid->isActiveWindow() && grid->windowHandle()->isExposed(); }));
    grid->FocusCell(1, 1);
    Key(grid.get(), Qt::Key_F2);
    Type(grid->DateTimeEditor(), "2599");
    Key(grid->DateTimeEditor(), Qt::Key_Return);
    QWidget* balloon = ShownBalloon();
    ASSERT_NE(balloon, nullptr);
    ASSERT_TRUE(waitFor([&] { return balloon->windowHandle() && balloon->windowHandle()->isExposed(); }));
    // No frame of the window manager around it.
    EXPECT_EQ(balloon->windowHandle()->frameMargins(), QMargins());
    // A point inside the balloon's box that lies over a data cell other than the refused one.
    const QRect box = static_cast<TQuickHelpBalloonWindow*>(balloon)->RoundRect();
    const QPoint global = balloon->mapToGlobal(box.center());
    const QPoint local = grid->viewport()->mapFromGlobal(global);
    // The cell under that point must be a data cell below row 1, so it differs from the refused
    // cell.
    const TGridCoord target = grid->MouseCoord(local.x(), local.y());
    ASSERT_GE(target.X, 1);
    ASSERT_GE(target.Y, 2);
    ASSERT_TRUE(balloon->frameGeometry().contains(global));
    // xdotool moves the pointer to the global point and clicks button 1, as a user would.
    ASSERT_TRUE(xdo({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                     QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(waitFor([&] { return grid->Row() == target.Y && grid->Col() == target.X; }))
        << "current " << grid->Col() << "," << grid->Row() << ", aimed at " << target.X << "," << target.Y;
    EXPECT_TRUE(waitFor([&] { return !balloon->isVisible(); }));
    EXPECT_NEAR(grid->GetCell(1, 1), 1 * Hour, 1e-9);
}

// Select all keeps the current cell where it was; the next key typed edits that cell.
TEST_F(GridEditingTest, SelectAllKeepsTheCurrentCell)
{
    Code("0.00");
    for (int r = 1; r <= 4; ++r)
        grid->SetCell(2, r, r);
    grid->FocusCell(2, 3);
    // Ctrl+A selects columns 1 to 3 and rows 1 to 7, all the data cells of the 4 by 8 grid.
    Key(grid.get(), Qt::Key_A, QString(), Qt::ControlModifier);
    const TGridRect all = grid->Selection();
    EXPECT_EQ(all.Left, 1);
    EXPECT_EQ(all.Top, 1);
    EXPECT_EQ(all.Right, 3);
    EXPECT_EQ(all.Bottom, 7);
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Row(), 3);
    // The typed key opens the editor on 2,3, the current cell, and not on a corner of the
    // selection.
    Key(grid.get(), Qt::Key_7, "7");
    ASSERT_NE(TextEditor(), nullptr);
    Key(TextEditor(), Qt::Key_Return);
    EXPECT_EQ(grid->GetCell(2, 3), 7);
    EXPECT_EQ(grid->GetCell(2, 1), 1);
    // A click after it selects the one cell again.
    Click(grid->viewport(), grid->CellRect(1, 2).center());
    const TGridRect one = grid->Selection();
    EXPECT_EQ(std::tie(one.Left, one.Top, one.Right, one.Bottom), std::make_tuple(1, 2, 1, 2));
}

// Pasted duration texts are read as typed ones; the grid's own copy of stored day counts comes
// back as it went.
TEST_F(GridEditingTest, PastedDurationsAreReadAsTyped)
{
    Code("&Duration");
    QStringList refused;
    // Each refusal is recorded with its cell, so the empty line can be shown to belong to row 2.
    grid->OnValueRefused = [&](QObject*, int c, int r, const QString& Reason) {
        refused << QStringLiteral("%1,%2 ").arg(c).arg(r) + Reason;
    };
    for (int r = 1; r <= 3; ++r)
        grid->SetCell(1, r, 7 * Hour);
    grid->FocusCell(1, 1);
    // One line per row: the empty middle line is refused and row 2 keeps 7 hours.
    grid->PasteText("90m\r\n\r\n1234:56\r\n");
    EXPECT_NEAR(grid->GetCell(1, 1), 1.5 * Hour, 1e-9);
    EXPECT_NEAR(grid->GetCell(1, 2), 7 * Hour, 1e-9);
    EXPECT_NEAR(grid->GetCell(1, 3), (1234 + 56 / 60.0) * Hour, 1e-9);
    EXPECT_EQ(refused, QStringList{"1,2 No duration was pasted."});

    grid->FocusCell(1, 3);
    // false copies the stored day count rather than the shown text.
    grid->CopyToClipboard(false);  // the stored day count
    grid->FocusCell(1, 2);
    // The grid's own day count pastes back as the same value.
    Key(grid.get(), Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_NEAR(grid->GetCell(1, 2), (1234 + 56 / 60.0) * Hour, 1e-9);
    // A number from another program is read as typed ("2.30" is 2:30), not as a day count.
    QApplication::clipboard()->setText("2.30");
    Key(grid.get(), Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_NEAR(grid->GetCell(1, 2), 2.5 * Hour, 1e-9);
    grid->OnValueRefused = nullptr;
}

// A text pasted into a date, time or duration cell gives what the same keys typed into the cell
// and Enter give, or both refuse it: per cell kind and locale. The grid's own copy of a stored
// value still comes back as it went.
TEST_F(GridEditingTest, PastedTextsGiveWhatTypingGives)
{
    // Sentinels: -1 marks a refused text, and -2 one whose value is not checked.
    const double refused = -1;
    const TDateTime none = -2;  // the value is not checked, only that both ways agree
    const struct
    {
        const char* Locale;
        const char* Code;
        const char* Text;
        double Value;
    } cases[] = {
        {"en_GB", "&Duration", "45000", 45 * Hour},
        {"en_GB", "&Duration", "90m", 1.5 * Hour},
        {"de_DE", "&Duration", "1,5", 1.5 * Hour},
        {"en_GB", "&Duration", "1234:56", (1234 + 56 / 60.0) * Hour},
        {"en_GB", "&Duration", "99999999:00", refused},
        {"en_GB", "&Duration", "-1:00", refused},
        {"en_GB", "&Time", "2.30", 2.5 * Hour},
        {"en_GB", "&Time", "1.5", (1 + 5 / 60.0) * Hour},
        {"en_US", "&Time", "2.30", 2.5 * Hour},
        {"en_US", "&Time", "1.5", (1 + 5 / 60.0) * Hour},
        {"en_US", "&Time", "0200", 2 * Hour},
        {"en_US", "&Time", "45000", refused},
        {"en_US", "&Time", "abc", refused},
        {"de_DE", "&Time", "1,5", (1 + 5 / 60.0) * Hour},
        {"de_DE", "&Time", "2:30", 2.5 * Hour},
        {"en_GB", "&Date", "31.12.1899", EncodeDate(1899, 12, 31)},
        {"en_GB", "&Date", "31/12/2026", EncodeDate(2026, 12, 31)},
        {"de_DE", "&Date", "31/12/2026", EncodeDate(2026, 12, 31)},
        {"de_DE", "&Date", "07.03.2024", EncodeDate(2024, 3, 7)},
        {"en_US", "&Date", "03/07/2024", EncodeDate(2024, 3, 7)},
        {"en_US", "&Date", "1.5", none},
        {"en_US", "&Date", "45000", refused},
        {"en_US", "&Date", "2:30", refused},
        {"en_GB", "&DateTime", "31/12/2026 10:00", EncodeDate(2026, 12, 31) + 10 * Hour},
    };
    QStringList reasons;
    grid->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { reasons << Reason; };
    // The Qt key codes for printable ASCII equal the uppercase character's code, so one expression
    // serves digits, letters and punctuation.
    auto keyOf = [](QChar ch) { return int(ch.toUpper().unicode()); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.Locale) + " " + c.Code + " " + c.Text);
        SetFormatSettings(TFormatSettings::FromLocale(QLocale(QString::fromLatin1(c.Locale))));
        InitGridDateFormats();
        Code(c.Code);
        const bool date = QString(c.Code).contains("Date");
        // A date start for date codes and 9 hours for the rest, so a refused text shows the start
        // unchanged.
        const TDateTime before = date ? EncodeDate(2020, 1, 2) : 9 * Hour;

        grid->SetCell(1, 1, before);
        grid->FocusCell(1, 1);
        reasons.clear();
        // As a user types: keys go to the grid until the first one opens the editor, and to the
        // editor after that.
        for (const QChar ch : QString(c.Text))
            Key(DateEditorOpen() ? static_cast<QWidget*>(grid->DateTimeEditor()) : grid.get(), keyOf(ch), QString(ch));
        if (DateEditorOpen())
            Key(grid->DateTimeEditor(), Qt::Key_Return);
        // The typed outcome, which the paste must then match.
        const TDateTime typed = grid->GetCell(1, 1);
        const bool typedRefused = !reasons.isEmpty();

        grid->SetCell(1, 1, before);
        grid->FocusCell(1, 1);
        reasons.clear();
        QApplication::clipboard()->setText(c.Text);
        Key(grid.get(), Qt::Key_V, QString(), Qt::ControlModifier);
        // The paste must give the typed value, and refuse exactly when typing refused.
        EXPECT_NEAR(grid->GetCell(1, 1), typed, 1e-9);
        EXPECT_EQ(reasons.isEmpty(), !typedRefused) << reasons.join("|").toStdString();
        if (c.Value == refused)
        {
            EXPECT_NEAR(typed, before, 1e-9);
            ASSERT_EQ(reasons.size(), 1);
            // A refusal quotes the pasted text and says it is not valid.
            EXPECT_TRUE(reasons[0].startsWith(QString("\"") + c.Text + "\" is not a valid")) << reasons[0].toStdString();
        }
        else if (c.Value != none)
        {
            EXPECT_NEAR(typed, c.Value, 1e-9);
        }

        // The grid's own copy of a stored value pastes back as it was copied.
        grid->SetCell(1, 2, before + 1);
        grid->FocusCell(1, 2);
        grid->CopyToClipboard(false);
        grid->FocusCell(1, 1);
        Key(grid.get(), Qt::Key_V, QString(), Qt::ControlModifier);
        EXPECT_NEAR(grid->GetCell(1, 1), before + 1, 1e-9);
    }
    // A duration beyond the calendar names the bound.
    SetFormatSettings(TFormatSettings::FromLocale(QLocale("en_GB")));
    InitGridDateFormats();
    Code("&Duration");
    reasons.clear();
    grid->FocusCell(1, 1);
    QApplication::clipboard()->setText("99999999:00");
    Key(grid.get(), Qt::Key_V, QString(), Qt::ControlModifier);
    EXPECT_EQ(reasons, QStringList{"\"99999999:00\" is not a valid duration: a duration cannot be longer than the "
                                   "87649440 hours of the calendar."});
    grid->OnValueRefused = nullptr;
}

// A paste reads each date, time and duration text once per cell look and locale and reuses
// that reading: whatever the texts pasted before, it is what a fresh editor typed gives.
TEST_F(GridEditingTest, RepeatedPastesReadAsAFreshEditorTypes)
{
    const QStringList table = {
        "31/12/2026", "12/31/2026", "31.12.2026", "2026-12-31", "1/2/2025", "3/1", "5", "05", "0503", "05032024",
        "29/02/2023", "29/02/2024", "00/00/0000", "31/13/2026", "1/1/1", "12/", "12//", "12/x/2024", "1.5",
        "09:00", "9:00", "9", "0900", "23:59", "24:00", "12:60", "2:", "2.30", "1,5", "99:99", "08:00:30",
        "08:00:60", "00:00", "0", "45000", "1234:56", "99999999:00", "90m", "2h", "1:2:3", "1::", "3-2",
        "31/12/2026 10:00", "31/12/2026 25:00", "1 2", "7a", "12 :30", "01:30:00 x",
    };
    // A fixed seed, so the generated texts and the shuffles are the same on every run.
    std::mt19937 random(80);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    const QString junk = QStringLiteral("0123456789:/.-, mhx");
    QStringList generated;
    // 90 tries, keeping only non-empty texts that start with a digit.
    for (int i = 0; i < 90; ++i)
    {
        // Valid in some form, cut short, out of range, or with junk; the first key a digit, which
        // opens the editor (what goes before is refused before any reading).
        const int day = 1 + pick(33), month = 1 + pick(13), year = pick(2) ? 1900 + pick(200) : pick(100);
        const int hour = pick(30), minute = pick(62), second = pick(62);
        QString t;
        switch (pick(6))
        {
        case 0: t = QString::asprintf("%02d/%02d/%04d", day, month, year); break;
        case 1: t = QString::asprintf("%d.%d.%d", day, month, year); break;
        case 2: t = QString::asprintf("%02d:%02d", hour, minute); break;
        // Hours up to 29 times 49, so durations far over a day come up.
        case 3: t = QString::asprintf("%d:%02d:%02d", hour * pick(50), minute, second); break;
        case 4: t = QString::number(pick(100000)); break;
        default:
            for (int n = 1 + pick(10); n > 0; --n)
                t += junk[pick(int(junk.size()))];
        }
        // One text in four is cut short and one in five gets a junk character inserted.
        if (pick(4) == 0)
            t.truncate(1 + pick(int(t.size())));
        if (pick(5) == 0)
            t.insert(pick(int(t.size()) + 1), junk[pick(int(junk.size()))]);
        t = t.trimmed();
        if (!t.isEmpty() && t[0].isDigit())
            generated << t;
    }
    const QStringList texts = table + generated;
    int refusals = 0;
    grid->OnValueRefused = [&](QObject*, int, int, const QString&) { ++refusals; };
    const TDateTime value = EncodeDate(2020, 1, 2) + 9.5 * Hour;
    for (const char* locale : {"en_GB", "en_US", "de_DE", "C"})
        for (const bool seconds : {false, true})
            for (const char* code : {"&Date", "&Time", "&DateTime", "&Duration", "&DurationLong"})
            {
                SCOPED_TRACE(std::string(locale) + " " + code + (seconds ? " seconds" : ""));
                SetFormatSettings(TFormatSettings::FromLocale(QLocale(QString::fromLatin1(locale))));
                GridIncludeSeconds = seconds;
                InitGridDateFormats();
                Code(code);
                const bool duration = QString(code).contains("Duration");
                // Every text twice, in a shuffled order: once read, once reused after other texts.
                QStringList order = texts + texts;
                std::shuffle(order.begin(), order.end(), random);
                for (int i = 0; i < order.size(); ++i)
                {
                    const QString& text = order[i];
                    // Every third paste goes into an empty cell, where the fresh editor starts
                    // from 0 for durations and from Now for the rest.
                    const bool empty = i % 3 == 0;
                    if (empty)
                        grid->SetCells(1, 1, QString());
                    else
                        grid->SetCell(1, 1, duration ? 9.5 * Hour : value);
                    const TDateTime start = empty ? (duration ? 0.0 : Now()) : grid->GetCell(1, 1);

                    // A fresh editor set to the same code and start, with its caret at the start,
                    // gives the expected reading of the text.
                    TDateTimeInplaceEdit fresh(grid.get());
                    // The editor takes the code without its leading "&".
                    fresh.SetFormatStr(QString(code).mid(1));
                    fresh.SetDateTime(start);
                    fresh.CaretHome();
                    TDateTime expected = 0;
                    const bool typed = fresh.TypeText(text) && fresh.TypedValue(expected);

                    grid->FocusCell(1, 1);
                    refusals = 0;
                    grid->PasteText(text);
                    // The paste must refuse exactly when the fresh editor cannot type or read the
                    // text.
                    ASSERT_EQ(refusals == 0, typed) << text.toStdString();
                    if (typed)
                    {
                        ASSERT_NEAR(grid->GetCell(1, 1), expected, 1e-9) << text.toStdString();
                    }
                    else if (!empty)
                    {
                        ASSERT_NEAR(grid->GetCell(1, 1), start, 1e-9) << text.toStdString();
                    }
                }
            }
    grid->OnValueRefused = nullptr;
}

TEST_F(GridEditingTest, EmptyDurationStartsAtZeroAndEmptyDateAtNow)
{
    Code("&DateTime");
    grid->FocusCell(1, 1);
    Key(grid.get(), Qt::Key_F2);
    TDateTimeInplaceEdit* ed = grid->DateTimeEditor();
    // An empty date-time cell opens at the pinned Now, in the invariant M/d/yyyy form.
    EXPECT_EQ(ed->displayText(), "03/05/2024 14:30");
    // Space jumps to the time part, which starts at position 11.
    Key(ed, Qt::Key_Space);  // to the time part
    EXPECT_EQ(ed->selectionStart(), 11);
    // "0915" overwrites 14:30 with 09:15, and the date stays 5 March 2024.
    Type(ed, "0915");
    EXPECT_TRUE(ed->isVisible());
    Key(ed, Qt::Key_Return);
    EXPECT_NEAR(grid->GetCell(1, 1), EncodeDate(2024, 3, 5) + 9.25 * Hour, 1e-9);

    Code("&Duration");
    grid->FocusCell(2, 1);
    Key(grid.get(), Qt::Key_F2);
    // An empty duration cell opens at zero, not at Now.
    EXPECT_EQ(ed->displayText(), "00:00");
}

TEST_F(GridEditingTest, LeavingTheMaskedEditorCommits)
{
    Code("&Time");
    Track();
    QLineEdit other;
    other.show();
    grid->SetCell(1, 1, 14.5 * Hour);
    grid->FocusCell(1, 1);
    Key(grid.get(), Qt::Key_F2);
    TDateTimeInplaceEdit* ed = grid->DateTimeEditor();
    // "1" over "14:30" leaves the text as it was, so the commit on focus out writes and reports
    // nothing.
    Type(ed, "1");
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(ed, &out);
    EXPECT_FALSE(ed->isVisible());
    EXPECT_NEAR(grid->GetCell(1, 1), 14.5 * Hour, 1e-9);  // "14:30" typed over with 1: unchanged
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(GridEditingTest, ReadOnlyCellsKeepTheirValueFromEveryEditor)
{
    Code("&Time");
    grid->SetCell(1, 1, 14.5 * Hour);
    grid->FocusCell(1, 1);
    Key(grid.get(), Qt::Key_F2);
    TDateTimeInplaceEdit* ed = grid->DateTimeEditor();
    ASSERT_TRUE(ed->isVisible());
    Type(ed, "08");
    // Editing is switched off while the editor is open, and the commit on Enter must then not
    // write.
    grid->SetMayEdit(false);  // switched off while the editor was open
    Key(ed, Qt::Key_Return);
    EXPECT_NEAR(grid->GetCell(1, 1), 14.5 * Hour, 1e-9);
}

TEST_F(GridEditingTest, DatePickerKeepsTheTimeOfDay)
{
    Code("&dd-mm-yyyy");
    Track();
    const TDateTime start = EncodeDate(2024, 3, 5) + 9.5 * Hour;
    grid->SetCell(1, 1, start);
    grid->FocusCell(1, 1);
    // Space opens the picker on the cell's date.
    Key(grid.get(), Qt::Key_Space, " ");
    TGridDateTimePicker* picker = grid->DateTimePicker();
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->date(), QDate(2024, 3, 5));
    // Esc closes the picker and writes nothing, as the single log entry at the end shows.
    Key(picker, Qt::Key_Escape);
    EXPECT_FALSE(picker->isVisible());
    Key(grid.get(), Qt::Key_F2);
    ASSERT_TRUE(picker->isVisible());
    // Set directly, as a pick in the calendar would set it.
    picker->setDate(QDate(2024, 4, 1));  // as the calendar does
    Key(picker, Qt::Key_Return);
    EXPECT_FALSE(picker->isVisible());
    // Only the date changes; the 9:30 time of day stays.
    EXPECT_NEAR(grid->GetCell(1, 1), EncodeDate(2024, 4, 1) + 9.5 * Hour, 1e-9);
    EXPECT_EQ(log, QStringList{"changed 1,1 user"});
}

// ---------------------------------------------------------------------------------------------
// Text editor commit, mouse and hints

TEST_F(GridEditingTest, LeavingTheGridCommitsTheTextEditor)
{
    QWidget window;
    auto* other = new QLineEdit(&window);
    // The grid is moved into a window that also holds another editor, so focus can leave the grid
    // for it.
    grid->setParent(&window);
    // Declared after the window, so it is destroyed first and takes the grid back out before the
    // window deletes its children; the unique_ptr then stays the grid's only owner.
    struct TUnparent
    {
        QWidget* w;
        ~TUnparent() { w->setParent(nullptr); }
    } unparent{grid.get()};
    grid->setGeometry(0, 30, 600, 250);
    window.resize(700, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    Code("$");
    Track();
    grid->FocusCell(1, 1);
    grid->setFocus();
    // "h" opens the text editor, and "i" is typed into it.
    Key(grid.get(), Qt::Key_H, "h");
    ASSERT_NE(TextEditor(), nullptr);
    TextEditor()->setFocus();
    Key(TextEditor(), Qt::Key_I, "i");
    other->setFocus();
    // Some platforms do not move focus on request; there the test is skipped.
    if (!other->hasFocus())
        GTEST_SKIP() << "no focus changes on this platform";
    EXPECT_EQ(TextEditor(), nullptr);
    // Leaving the grid commits "hi" and reports one change.
    EXPECT_EQ(grid->Cells(1, 1), "hi");
    EXPECT_EQ(log, QStringList{"changed 1,1 user"});
}

TEST_F(GridEditingTest, TextEditorCommitsOnEnterAndMovesDown)
{
    Code("0.00");
    Track();
    grid->FocusCell(1, 1);
    Key(grid.get(), Qt::Key_4, "4");
    ASSERT_NE(TextEditor(), nullptr);
    Key(TextEditor(), Qt::Key_2, "2");
    // The text editor writes each key through to the cell, but the change is reported only when
    // the edit ends.
    EXPECT_EQ(grid->Cells(1, 1), "42");  // written through
    EXPECT_TRUE(log.isEmpty());
    Key(TextEditor(), Qt::Key_Return);
    EXPECT_EQ(TextEditor(), nullptr);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(log, QStringList{"changed 1,1 user"});
    // The editing option is cleared once the editor closes.
    EXPECT_FALSE(grid->Options().Contains(goEditing));

    // With moving on Enter switched off, Enter commits and the row stays.
    grid->SetNextCellOnEnter(false);
    Key(grid.get(), Qt::Key_7, "7");
    Key(TextEditor(), Qt::Key_Return);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Cells(1, 2), "7");

    // Esc closes an open editor; with nothing open it is left to the window around the grid.
    Key(grid.get(), Qt::Key_8, "8");
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(TextEditor(), &esc);
    EXPECT_EQ(TextEditor(), nullptr);
    // Esc closes the editor and keeps the typed 8 in row 2.
    EXPECT_EQ(grid->Cells(1, 2), "8");
    QKeyEvent esc2(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(grid.get(), &esc2);
    // With no editor open, the grid leaves Esc unaccepted for the window around it.
    EXPECT_FALSE(esc2.isAccepted());
}

TEST_F(GridEditingTest, MouseTogglesCheckBoxesAndGroups)
{
    // Every data column shows check boxes.
    Code("b");
    // Column 0 holds group headers in rows 1 and 4.
    grid->OnGetCellFormat = [](QObject*, int Col, int Row, QString& f, TGridStrings*&, bool&) {
        // Format code "h" in column 0 makes rows 1 and 4 group headers; every other column-0 cell
        // gets an empty code.
        if (Col == 0)
            f = Row == 1 || Row == 4 ? "h" : "";
    };
    Track();
    grid->SetCells(1, 2, "0");
    grid->SetCells(2, 2, "0");
    const QRect r = grid->CellRect(1, 2);
    Click(grid->viewport(), r.center());
    // A click on the box toggles it and reports a change.
    EXPECT_EQ(grid->Cells(1, 2), "1");
    EXPECT_EQ(log, QStringList{"changed 1,2 user"});
    // Off the box: reported, not toggled.
    Click(grid->viewport(), QPoint(r.left() + 2, r.center().y()));
    EXPECT_EQ(grid->Cells(1, 2), "1");
    // A click beside the box still reports, but leaves the box as it was.
    EXPECT_EQ(log.size(), 2);
    // Disabled boxes stay.
    grid->SetCellsEnabled(false);
    Click(grid->viewport(), grid->CellRect(2, 2).center());
    EXPECT_EQ(grid->Cells(2, 2), "0");
    grid->SetCellsEnabled(true);

    const QRect h = grid->CellRect(0, 1);
    // A click near the left of the header, on its glyph, hides rows 2 and 3 of its group (height
    // -1) and leaves row 5 of the next group shown.
    Click(grid->viewport(), QPoint(h.left() + 9, h.center().y()));
    EXPECT_EQ(grid->RowHeights(2), -1);
    EXPECT_EQ(grid->RowHeights(3), -1);
    EXPECT_GT(grid->RowHeights(5), 0);
    Click(grid->viewport(), QPoint(h.right() - 2, h.center().y()));  // far from the glyph
    EXPECT_EQ(grid->RowHeights(2), -1);
    // The same spot clicked again shows the rows again.
    Click(grid->viewport(), QPoint(h.left() + 9, h.center().y()));
    EXPECT_GT(grid->RowHeights(2), 0);
}

TEST_F(GridEditingTest, ButtonOverButtonCellsAndSquares)
{
    // "#0.00" gives its cells a square button, and "pGo" makes push-button cells.
    grid->SetFormats(TGridStrings{"", "#0.00", "pGo", "0.00"});
    grid->SetFormatType(ftColumn);
    grid->Loaded();
    QStringList events;
    // The hint is asked for when the button appears and becomes its tool tip.
    grid->OnButtonHint = [&](QObject*, int c, int r, QString& hint) {
        hint = QString("hint %1,%2").arg(c).arg(r);
        events << hint;
    };
    grid->OnButtonClick = [&](QObject*, int c, int r) { events << QString("click %1,%2").arg(c).arg(r); };
    auto move = [&](const QPoint& p) {
        QMouseEvent m(QEvent::MouseMove, p, grid->viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &m);
    };
    const QRect sq = grid->CellRect(1, 1);
    // A point near the left edge of the cell lies off the square, so no button shows.
    move(QPoint(sq.left() + 2, sq.center().y()));  // outside the square
    EXPECT_FALSE(grid->GridButton()->isVisible());
    move(QPoint(sq.right() - 2, sq.center().y()));
    TGridButton* b = grid->GridButton();
    ASSERT_TRUE(b->isVisible());
    EXPECT_EQ(b->text(), "...");
    // The square is as wide as the cell is high, at the cell's right, and reaches one pixel past
    // the cell on every side.
    EXPECT_EQ(b->geometry(), QRect(sq.right() - sq.height(), sq.top() - 1, sq.height() + 2, sq.height() + 2));
    EXPECT_EQ(b->toolTip(), "hint 1,1");
    b->click();
    EXPECT_EQ(events, QStringList({"hint 1,1", "click 1,1"}));

    grid->SetCells(2, 1, "1");
    // A push-button cell with text gets a button over the whole cell, again one pixel larger on
    // every side.
    move(grid->CellRect(2, 1).center());  // a push button with a text: the whole cell
    EXPECT_EQ(b->geometry(), grid->CellRect(2, 1).adjusted(-1, -1, 1, 1));
    // An empty push-button cell gets no button.
    move(grid->CellRect(2, 2).center());  // empty push button: none
    EXPECT_FALSE(b->isVisible());
    move(grid->CellRect(2, 1).center());
    ASSERT_TRUE(b->isVisible());
    grid->SetRowCount(50);
    // Scrolling hides a button that was shown.
    grid->SetTopRow(2);  // scrolling hides it
    ASSERT_EQ(grid->TopRow(), 2);
    EXPECT_FALSE(b->isVisible());
}

TEST_F(GridEditingTest, HintsForClippedTextsAndHeaders)
{
    grid->SetFormats(TGridStrings{"", "$", "[Short,A much longer item]", "0.00"});
    grid->SetFormatType(ftColumn);
    grid->SetValueHints(TGridStrings{"", "Description of the work", "", ""});
    grid->Loaded();
    // Column 1 is 60 px wide, so only the long text in row 2 is clipped.
    grid->SetColWidths(1, 60);
    grid->SetColWidths(2, 200);
    grid->SetCells(1, 1, "fits");
    grid->SetCells(1, 2, "a text far too long for sixty pixels");
    EXPECT_EQ(grid->GetCellHint(1, 1), "");
    EXPECT_EQ(grid->GetCellHint(1, 2), "a text far too long for sixty pixels");
    // Header cells take their hint from the value hints; an empty entry gives none.
    EXPECT_EQ(grid->GetCellHint(1, 0), "Description of the work");
    EXPECT_EQ(grid->GetCellHint(2, 0), "");
    grid->SetCells(2, 1, "1");
    const int wide = grid->fontMetrics().horizontalAdvance("A much longer item");
    // 12 px more than the text fits the column, but not beside the drop-down square, so a hint is
    // still given.
    grid->SetColWidths(2, wide + 12);  // fits the column, not beside the drop-down square
    EXPECT_EQ(grid->GetCellHint(2, 1), "A much longer item");
    // Widening by one row height, the square's width, makes room, and the hint goes.
    grid->SetColWidths(2, wide + 12 + grid->RowHeights(1));
    EXPECT_EQ(grid->GetCellHint(2, 1), "");
    // The handler may replace the hint, even for a cell whose text fits.
    grid->OnGridCellHint = [](QObject*, int c, int r, QString& hint) {
        if (c == 1 && r == 1)
            hint = "own";
    };
    EXPECT_EQ(grid->GetCellHint(1, 1), "own");
}

}  // namespace

// A typed value the cell cannot take is refused where the user typed it: the cell keeps its old
// value, no change is reported, and the reason is shown at the cell.
TEST_F(GridEditingTest, RefusedValuesKeepTheOldValueAndSayWhy)
{
    struct Case {
        const char* code;
        double start;
        const char* typed;   // digits into the masked editor, any text into the text editor
        const char* reason;  // "" when the value is taken
    };
    // Dates and times are typed as digits into the masked editor, and numbers as text into the
    // text editor. Text cells ("$") take any text.
    const Case cases[] = {
        {"&Date", EncodeDate(2026, 1, 15), "02312026", "\"02/31/2026\" is not a valid date."},
        {"&Date", EncodeDate(2026, 1, 15), "02282026", ""},
        {"&Time", 14.5 * Hour, "2599", "\"25:99\" is not a valid time."},
        {"0.00", 80, "abc", "\"abc\" is not a number."},
        {"0.00", 80, "1a", "\"1a\" is not a number."},
        {"&h:0.0", 0.5, "x", "\"x\" is not a number."},
        {"0.00", 80, "95", ""},
        {"$", 0, "abc", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.typed);
        Code(c.code);
        log.clear();
        Track();
        QStringList refused;
        grid->OnValueRefused = [&](QObject*, int Col, int Row, const QString& Reason) {
            refused << QStringLiteral("%1,%2 ").arg(Col).arg(Row) + Reason;
        };
        // The start text is the number as FloatToStr writes it, and empty for the text cell, so a
        // refusal can be checked by comparing the text.
        const QString start = QString(c.code) == "$" ? QString() : FloatToStr(c.start);
        grid->SetCells(1, 1, start);
        grid->FocusCell(1, 1);
        Key(grid.get(), Qt::Key_F2);
        // The code decides which editor F2 opens, so the typing follows the editor that is open.
        if (DateEditorOpen()) {
            TDateTimeInplaceEdit* ed = grid->DateTimeEditor();
            Type(ed, c.typed);
            // A mask filled to its end may close the editor on its own; Enter is sent only if it
            // is still open.
            if (ed->isVisible())
                Key(ed, Qt::Key_Return);
        } else {
            ASSERT_NE(TextEditor(), nullptr);
            TextEditor()->selectAll();
            for (QChar ch : QString(c.typed)) {
                TextEditor()->insert(QString(ch));
                emit TextEditor()->textEdited(TextEditor()->text());
            }
            Key(TextEditor(), Qt::Key_Return);
        }
        if (QString(c.reason).isEmpty()) {
            EXPECT_TRUE(refused.isEmpty()) << refused.join("|").toStdString();
            EXPECT_EQ(log, QStringList{"changed 1,1 user"});
        } else {
            // The refusal names the cell and quotes the text.
            EXPECT_EQ(refused, QStringList{QStringLiteral("1,1 ") + c.reason});
            EXPECT_EQ(grid->Cells(1, 1), start);
            EXPECT_TRUE(log.isEmpty()) << log.join("|").toStdString();
        }
        grid->OnValueRefused = nullptr;
    }
}

// A text pasted into a number cell (price, amount, percentage, whole number, hours) gives what the
// same text typed into the cell and Enter give, or both refuse it and the cell keeps its value:
// per locale. The cells' own display text, currency, unit and thousand separators, reads back.
TEST_F(GridEditingTest, PastedNumbersGiveWhatTypingGives)
{
    const double refused = -1;
    const struct
    {
        const char* Locale;
        const char* Code;
        const char* Text;
        double Value;
    } cases[] = {
        {"en_GB", ".\u00a3 0.00", "abc", refused},
        {"en_GB", ".\u00a3 0.00", "\u00a3 59.00", 59},
        {"en_GB", ".\u00a3 0.00", "-\u00a3 5.25", -5.25},
        {"en_GB", ".\u00a3 0.00", "12,50", refused},
        {"en_GB", ".\u00a3 0.00", "1,234.5", 1234.5},
        {"en_GB", ".\u00a3 0.00", "1.234,5", refused},
        {"en_GB", ".\u00a3 0.00", "\u00a3 1,234,567.25", 1234567.25},
        {"en_GB", ".\u00a3 0.00", "$ 59.00", refused},
        {"en_US", ".$ 0.00####", "$ 59.125", 59.125},
        {"en_US", ".$ 0.00####", "12,50", refused},
        {"en_US", ".$ 0.00####", "1,234.5", 1234.5},
        {"de_DE", ".\u20ac 0.00", "12.50", refused},
        {"de_DE", ".\u20ac 0.00", "12,50", 12.5},
        {"de_DE", ".\u20ac 0.00", "1.234,5", 1234.5},
        {"de_DE", ".\u20ac 0.00", "\u20ac 1.234,50", 1234.5},
        {"de_DE", ".\u20ac 0.00", "1,234.5", refused},
        {"C", "0.00", "12,50", refused},
        {"C", "0.00", "1,234.5", 1234.5},
        {"C", "0.00", "abc", refused},
        {"en_GB", "0.0%", "21.0%", 21},
        {"de_DE", "0.0%", "7,5 %", 7.5},
        {"en_GB", "i", "42", 42},
        {"en_GB", "i", "4x", refused},
        {"en_GB", "&h:0.0h", "1.5h", 1.5 / 24},
        {"en_GB", "&h:0.0h", "x", refused},
    };
    QStringList reasons;
    grid->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { reasons << Reason; };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.Locale) + " " + c.Code + " " + c.Text);
        // Only the settings change per case; the number cells' codes are set again through Code.
        SetFormatSettings(TFormatSettings::FromLocale(QLocale(QString::fromLatin1(c.Locale))));
        Code(QString::fromUtf8(c.Code));
        const double before = 3;

        grid->SetCell(1, 1, before);
        grid->FocusCell(1, 1);
        reasons.clear();
        // ASSERT_NO_FATAL_FAILURE stops the case when the text editor did not open.
        ASSERT_NO_FATAL_FAILURE(TypeIntoTextEditor(QString::fromUtf8(c.Text)));
        const double typed = grid->GetCell(1, 1);
        const QStringList typedReasons = reasons;

        grid->SetCell(1, 1, before);
        grid->FocusCell(1, 1);
        reasons.clear();
        QApplication::clipboard()->setText(QString::fromUtf8(c.Text));
        Key(grid.get(), Qt::Key_V, QString(), Qt::ControlModifier);
        EXPECT_NEAR(grid->GetCell(1, 1), typed, 1e-9);
        EXPECT_EQ(reasons, typedReasons);
        if (c.Value == refused) {
            EXPECT_NEAR(typed, before, 1e-12);
            ASSERT_EQ(reasons.size(), 1);
            EXPECT_EQ(reasons[0], QString("\"") + QString::fromUtf8(c.Text) + "\" is not a number.");
        } else {
            EXPECT_NEAR(typed, c.Value, 1e-9);
            EXPECT_TRUE(reasons.isEmpty()) << reasons.join("|").toStdString();
        }

        // What the cell shows, as "Copy All" writes it, reads back as the value shown.
        grid->SetCell(1, 2, 1234.5);
        // 1234.5 as the cell shows it, with currency, unit or thousand separators.
        const QString shown = grid->GetCellDisplay(1, 2);
        grid->SetCell(1, 1, before);
        QApplication::clipboard()->setText(shown);
        grid->FocusCell(1, 1);
        Key(grid.get(), Qt::Key_V, QString(), Qt::ControlModifier);
        // The shown text reads back within half its last shown digit: 0.005 for two decimals, or
        // 0.05 h, in days, for the one-decimal hours code.
        EXPECT_NEAR(grid->GetCell(1, 1), grid->GetCell(1, 2), QString(c.Code).contains("0.0h") ? 0.05 / 24 : 0.005)
            << shown.toStdString();
    }
    grid->OnValueRefused = nullptr;
    // The invariant settings are put back, since the loop leaves the last locale in force.
    SetFormatSettings(TFormatSettings::Invariant());
}

// Numbers typed into number cells: what the data file and the cloud cannot carry back exactly,
// or is no number at all, keeps the old value and says why; the locale's decimal separator reads.
TEST_F(GridEditingTest, TypedNumbersStayWithinWhatIsCarried)
{
    struct Case {
        bool comma;          // the locale's decimal separator is ","
        const char* typed;
        const char* stored;  // the cell text afterwards
        const char* reason;  // "" when taken
    };
    // The limit is 10000000000000: "-1e13" is refused at exactly that size, while 9999999999999.99
    // is taken. NaN and inf are no numbers, "-0" is stored as "0", and an empty text says nothing
    // was typed. With a decimal comma, "12,5" is taken and "12.5" refused.
    const Case cases[] = {
        {false, "1E308", "80", "\"1E308\" is too large: the limit is 10000000000000."},
        {false, "1e15", "80", "\"1e15\" is too large: the limit is 10000000000000."},
        {false, "-1e13", "80", "\"-1e13\" is too large: the limit is 10000000000000."},
        {false, "9999999999999.99", "9999999999999.99", ""},
        {false, "-0", "0", ""},
        {false, "NaN", "80", "\"NaN\" is not a number."},
        {false, "inf", "80", "\"inf\" is not a number."},
        {false, "", "80", "No number was typed."},
        {false, "12.5", "12.5", ""},
        {false, "12,5", "80", "\"12,5\" is not a number."},
        {true, "12,5", "12,5", ""},
        {true, "12.5", "80", "\"12.5\" is not a number."},
        {true, "1E308", "80", "\"1E308\" is too large: the limit is 10000000000000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.comma ? " (decimal comma)" : ""));
        TFormatSettings fs = TFormatSettings::Invariant();
        if (c.comma) {
            fs.DecimalSeparator = QLatin1Char(',');
            // With a decimal comma the thousand separator becomes ".", as in such locales.
            fs.ThousandSeparator = QLatin1Char('.');
        }
        SetFormatSettings(fs);
        Code("0.00");
        log.clear();
        Track();
        QStringList refused;
        grid->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { refused << Reason; };
        grid->SetCells(1, 1, "80");
        grid->FocusCell(1, 1);
        ASSERT_NO_FATAL_FAILURE(TypeIntoTextEditor(QString(c.typed)));
        // The cell text afterwards: the typed text when taken, "80" when refused.
        EXPECT_EQ(grid->Cells(1, 1), c.stored);
        if (QString(c.reason).isEmpty()) {
            EXPECT_TRUE(refused.isEmpty()) << refused.join("|").toStdString();
            EXPECT_EQ(log, QStringList{"changed 1,1 user"});
        } else {
            EXPECT_EQ(refused, QStringList{c.reason});
            EXPECT_TRUE(log.isEmpty()) << log.join("|").toStdString();
        }
        grid->OnValueRefused = nullptr;
    }
    SetFormatSettings(TFormatSettings::Invariant());

    // A pasted number too large to carry leaves the cell as it was, and says why.
    Code("0.00");
    QStringList refused;
    grid->OnValueRefused = [&](QObject*, int, int, const QString& Reason) { refused << Reason; };
    grid->SetCells(1, 1, "80");
    // Set as a pasted text, the value goes through the same limit check and the same reason as a
    // typed one.
    grid->SetCellText(1, 1, "1E308", true);
    EXPECT_EQ(grid->Cells(1, 1), "80");
    EXPECT_EQ(refused, QStringList{"\"1E308\" is too large: the limit is 10000000000000."});
    grid->OnValueRefused = nullptr;
}
