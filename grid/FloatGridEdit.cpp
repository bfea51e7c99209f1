// Cell editing of the table control: activation, keys, stepping, mouse actions, the "..."
// button and cell hints.
#include "grid/FloatGrid.h"
#include "controls/QuickHelpBalloon.h"

#include "grid/GridEditors.h"
#include "grid/GridFormat.h"
#include "grid/ListPopup.h"
#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/MathUtil.h"
#include "platform/core/NumberText.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>

namespace {

// The code without a leading "#" (the "..." square mark).
QString BareCode(const QString& code)
{
    // A leading "#" is dropped only when something follows it, so "#p" gives "p" while a lone "#"
    // stays "#".
    return code.size() >= 2 && code[0] == QLatin1Char('#') ? code.mid(1) : code;
}

// These eight keys go straight to the base grid to move the current cell. Tab, Backtab, Enter and
// Escape are handled on their own in keyPressEvent and are not listed.
bool IsNavigationKey(int key)
{
    switch (key)
    {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

// Takes a lower-cased bare code. Any code starting with "p" or "c" counts as a button:
// ActivateCell calls OnButtonClick for it, and UpdateGridButton lays the button over the whole
// cell.
bool IsButtonCode(const QString& lower)
{
    return lower.startsWith(QLatin1Char('p')) || lower.startsWith(QLatin1Char('c'));
}

// A duration is a masked date code whose kind word is "duration". StartsEditing treats such cells
// as opening on any key.
bool IsDurationCode(const QString& bare)
{
    return IsMaskedDateCode(bare) && DateCodeKindWord(bare) == QLatin1String("duration");
}

// Whether a key typed into a cell opens its editor with that key. A duration reads as a whole
// what it is given ("90m" and "abc" alike), so every key opens it.
bool StartsEditing(const QString& bare, QChar ch)
{
    // The current decimal separator is read on every call. Both '.' and ',' start editing whatever
    // it is, so a cell opens on either before its text is read.
    const QChar decimal = FormatSettings().DecimalSeparator;
    return ch.isDigit() || ch == QLatin1Char('.') || ch == QLatin1Char(',') || ch == decimal ||
           ch == QLatin1Char('-') || (ch == QLatin1Char(':') && IsMaskedDateCode(bare)) || IsDurationCode(bare);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Editors

TDateTimeInplaceEdit* TFloatGrid::DateTimeEditor()
{
    // Created on first use with the grid as parent. Later calls return the same editor, so its Col
    // and Row stay valid between activations.
    if (!fDateTimeEdit)
        fDateTimeEdit = new TDateTimeInplaceEdit(this);
    return fDateTimeEdit;
}

TGridDateTimePicker* TFloatGrid::DateTimePicker()
{
    if (!fDatePicker)
        fDatePicker = new TGridDateTimePicker(this);
    return fDatePicker;
}

TGridButton* TFloatGrid::GridButton()
{
    if (!fGridButton)
        fGridButton = new TGridButton(this);
    return fGridButton;
}

// Reports whether a text editor, a visible date editor, a visible picker or a visible list popup
// is open. Activation, F2 and typing are refused while it is true. The grid button is not counted.
bool TFloatGrid::AnyEditorOpen() const
{
    return EditorMode() || (fDateTimeEdit && fDateTimeEdit->isVisible()) || (fDatePicker && fDatePicker->isVisible()) ||
           (fListPopup && fListPopup->isVisible());
}

// The date editor and the picker are cancelled, not committed, and the button is hidden. The text
// editor and the list popup are left as they are.
void TFloatGrid::HideCellEditors()
{
    if (fDateTimeEdit)
        fDateTimeEdit->Cancel();
    if (fDatePicker)
        fDatePicker->Cancel();
    if (fGridButton)
        fGridButton->hide();
}

// Writes only when the cell may change and the value differs. For example, a cell holding
// "45000.5" with Value 45000.5 returns without SetCell or a commit, so no change is reported.
void TFloatGrid::WriteEditorValue(int ACol, int ARow, TDateTime Value)
{
    if (!CellMayChange(ACol, ARow))
        return;
    double current = 0;
    // An empty cell never matches, so writing 0 into an empty cell still sets and commits it.
    if (!Cells(ACol, ARow).isEmpty() && TryStrToFloat(Cells(ACol, ARow), current) && std::fabs(current - Value) < 1e-9)
        return;
    SetCell(ACol, ARow, Value);
    SetEditingCell(ACol, ARow);
    CommitEditedCell();
}

void TFloatGrid::OpenTextEditor(QChar First)
{
    // goEditing is switched on each time the text editor opens and stays set afterwards. A null
    // First opens the editor on the cell's text; any other character opens it with that character
    // typed.
    SetOptions(Options() + TGridOptions{goEditing});
    if (First.isNull())
        ShowEditor();
    else
        ShowEditorChar(First);
    // The filter is installed once per inplace editor instance, tracked by fFilteredEditor, so
    // eventFilter sees that editor's focus-out without a double installation.
    if (QLineEdit* editor = InplaceEditor(); editor && fFilteredEditor != editor)
    {
        editor->installEventFilter(this);
        fFilteredEditor = editor;
    }
}

// Runs after a scroll. A visible editor whose cell has left the view (CellRect is empty) commits.
// Otherwise it follows its cell: the date editor inset by one pixel, the picker outset by one, as
// ActivateCell placed them.
void TFloatGrid::PlaceDateEditors()
{
    if (fDateTimeEdit && fDateTimeEdit->isVisible())
    {
        const QRect r = CellRect(fDateTimeEdit->Col, fDateTimeEdit->Row);
        if (r.isEmpty())
            fDateTimeEdit->Commit();
        else
            fDateTimeEdit->setGeometry(r.adjusted(1, 1, -1, -1));
    }
    if (fDatePicker && fDatePicker->isVisible())
    {
        const QRect r = CellRect(fDatePicker->Col, fDatePicker->Row);
        if (r.isEmpty())
            fDatePicker->Commit();
        else
            fDatePicker->setGeometry(r.adjusted(-1, -1, 1, 1));
    }
}

// The order matters. Bounds are checked first, then focus moves, then the cell code picks the
// action. Buttons fire OnButtonClick before the CellMayChange and open-editor tests, so a button
// works on a locked cell. Check boxes toggle and commit, lists open the popup, '&' codes open date
// controls, and everything else gets the text editor.
void TFloatGrid::ActivateCell(int ACol, int ARow)
{
    if (!IsDataCell(ACol, ARow) || ACol >= ColCount() || ARow >= TStringGridEx::RowCount())
        return;
    if (ACol != Col() || ARow != Row())
    {
        FocusCell(ACol, ARow);
        // FocusCell goes through OnSelectCell, which can keep the old cell. The position is read
        // again, and a refused move does nothing.
        if (ACol != Col() || ARow != Row())
            return;  // OnSelectCell refused the cell
    }
    const QString bare = BareCode(GetFormat(ACol, ARow));
    const QString lower = bare.toLower();
    if (IsButtonCode(lower))
    {
        if (OnButtonClick)
            OnButtonClick(this, ACol, ARow);
        return;
    }
    if (!CellMayChange(ACol, ARow) || AnyEditorOpen())
        return;
    if (lower == QLatin1String("b"))
    {
        // Any nonzero value becomes "0" and zero becomes "1". The cell is then marked as edited so
        // the commit reports it at once.
        SetCellText(ACol, ARow, GetCell(ACol, ARow) != 0 ? QStringLiteral("0") : QStringLiteral("1"), false);
        SetEditingCell(ACol, ARow);
        CommitEditedCell();
        return;
    }
    if (IsListFormat(bare))
    {
        OpenListPopup(ACol, ARow);
        return;
    }
    // A '&' code with ':' as its third character is edited as plain text rather than by the date
    // controls.
    if (lower.size() >= 3 && lower[0] == QLatin1Char('&') && lower[2] == QLatin1Char(':'))
    {
        OpenTextEditor();
        return;
    }
    // Other '&' codes that name a date, time or duration open the masked inplace editor. The
    // remaining ones open the picker, which starts at Now() on an empty cell.
    if (lower.startsWith(QLatin1Char('&')))
    {
        // ClampInView is called before CellRect is read, so the editor is placed from the view it
        // leaves.
        ClampInView(ACol, ARow);
        const QRect rect = CellRect(ACol, ARow);
        const bool empty = Cells(ACol, ARow).trimmed().isEmpty();
        if (lower.contains(QLatin1String("date")) || lower.contains(QLatin1String("time")) ||
            lower.contains(QLatin1String("duration")))
        {
            TDateTimeInplaceEdit* ed = DateTimeEditor();
            ShowCellInDateEditor(ed, ACol, ARow, bare);
            ed->Col = ACol;
            ed->Row = ARow;
            ed->setGeometry(rect.adjusted(1, 1, -1, -1));
            ed->show();
            ed->raise();
            // The caret starts at the first field. TypeIntoCell forwards the key that opened the
            // editor right after this, so that key fills the first position.
            ed->CaretHome();
            ed->setFocus();
        }
        else
        {
            TGridDateTimePicker* picker = DateTimePicker();
            picker->SetDateTime(empty ? Now() : GetCell(ACol, ARow));
            picker->Col = ACol;
            picker->Row = ARow;
            picker->setGeometry(rect.adjusted(-1, -1, 1, 1));
            picker->show();
            picker->raise();
            picker->setFocus();
        }
        return;
    }
    OpenTextEditor();
}

// An empty cell starts at 0 for a duration and at Now() otherwise; a filled cell starts at its
// value. "Duration" here means any code naming neither "date" nor "time", so an empty "&duration"
// cell starts at 0.
TDateTime TFloatGrid::DateEditorStartValue(int ACol, int ARow, const QString& Code)
{
    const QString lower = Code.toLower();
    // An empty duration starts from nothing, not from today's day count.
    const bool duration = !lower.contains(QLatin1String("date")) && !lower.contains(QLatin1String("time"));
    const bool empty = Cells(ACol, ARow).trimmed().isEmpty();
    return empty ? (duration ? 0.0 : Now()) : GetCell(ACol, ARow);
}

void TFloatGrid::ShowCellInDateEditor(TDateTimeInplaceEdit* Editor, int ACol, int ARow, const QString& Code)
{
    Editor->SetFormatStr(Code);
    Editor->SetDateTime(DateEditorStartValue(ACol, ARow, Code));
}

// Reads pasted text as if it were typed into a date editor opened over the cell. Reason is filled
// before any test, so a caller has it whatever the result. Leading characters that would not open
// the editor are skipped, and a letter among them refuses: "(12.5" types "12.5", while "x12" fails
// at once.
bool TFloatGrid::TypedDateValue(int ACol, int ARow, const QString& Text, TDateTime& Value, QString& Reason)
{
    const QString bare = BareCode(GetFormat(ACol, ARow));
    const QString text = Text.trimmed();
    Reason = DateTextRefusal(bare, text, QStringLiteral("pasted"));
    // The keys the table passes by before one opens the editor; a letter it refuses.
    qsizetype first = 0;
    while (first < text.size() && !StartsEditing(bare, text[first]))
    {
        if (text[first].isLetter())
            return false;
        ++first;
    }
    // Nothing left to type, as with "()", fails with Reason already set.
    if (first == text.size())
        return false;
    const QString typed = text.mid(first);
    // What the keys give depends on the text the editor shows and its pattern, not on the value
    // behind them, and on the seconds switch, the format settings and today (the grid's date
    // formats follow from both; a date typed without its year takes this year). A long paste
    // repeats values: each reading is typed once.
    const QString editorCode = bare.startsWith(QLatin1Char('&')) ? bare.mid(1) : bare;
    QString pattern;
    const QString shown = TDateTimeInplaceEdit::ShownText(editorCode, DateEditorStartValue(ACol, ARow, bare), pattern);
    const quint64 formats = FormatSettingsGeneration();
    const TDateTime today = Date();
    // The cache is emptied as a whole when the format settings change, when the day changes, or
    // when it reaches MaxTypedDates entries. That keeps its size bounded and its readings current.
    if (formats != fTypedDatesFormats || today != fTypedDatesDay || fTypedDates.size() >= MaxTypedDates)
    {
        fTypedDates.clear();
        fTypedDatesFormats = formats;
        fTypedDatesDay = today;
    }
    // Every input the reading depends on is joined with newlines into the key. Two pastes share an
    // entry only when code, pattern, shown text, typed text and the seconds switch all match.
    const QChar sep(u'\n');
    const QString key = editorCode + sep + pattern + sep + shown + sep + typed + sep +
                        QLatin1Char(GridIncludeSeconds ? '1' : '0');
    const auto known = fTypedDates.constFind(key);
    if (known != fTypedDates.constEnd())
    {
        // Failures are stored as nullopt, so a repeated bad value is refused again without
        // retyping it.
        if (!known->has_value())
            return false;
        Value = **known;
        return true;
    }
    // A separate editor is created once and never shown here. Typing into it leaves the visible
    // fDateTimeEdit and its cell untouched.
    if (!fTypingEdit)
        fTypingEdit = new TDateTimeInplaceEdit(this);
    // As the editor opens over the cell: its value shown, the caret at the start.
    ShowCellInDateEditor(fTypingEdit, ACol, ARow, bare);
    fTypingEdit->Col = fTypingEdit->Row = -1;  // its refusals are told once, for the whole text
    fTypingEdit->CaretHome();
    TDateTime v = 0;
    // Both steps must succeed: TypeText must take the whole text, and TypedValue must yield a
    // value.
    const bool ok = fTypingEdit->TypeText(typed) && fTypingEdit->TypedValue(v);
    fTypedDates.insert(key, ok ? std::optional<TDateTime>(v) : std::nullopt);
    if (ok)
        Value = v;
    return ok;
}

// Maps pasted text to what a list cell stores. CellText starts as Text, so the early true leaves
// the text unchanged. For example, with "lookuplist index" and items A, B, C: "B" gives "1", "2"
// gives "2", and "5" matches nothing and returns false.
bool TFloatGrid::PickListValue(int ACol, int ARow, const QString& Text, QString& CellText)
{
    CellText = Text;
    const QString code = StripFormatPrefix(GetFormat(ACol, ARow));
    const QString lower = code.toLower();
    // Lists that take free text, and lists without items to judge by, take what comes.
    if (!IsListFormat(code) || code.endsWith(QLatin1Char('#')) || code.startsWith(QLatin1String("$[")) ||
        lower == QLatin1String("lookupedit") || Text == Cells(ACol, ARow))
        return true;
    TGridStrings inlineItems;
    const TGridStrings* items = nullptr;
    if (code.startsWith(QLatin1Char('[')))
    {
        // Inline items are read up to the first empty one. Each item's object is its position.
        for (const QString& s : InlineListItems(code))
        {
            if (s.isEmpty())
                break;
            inlineItems.Add(s, inlineItems.Count());
        }
        items = &inlineItems;
    }
    else
        items = GetCellStrings(ACol, ARow);
    if (!items)
        return true;
    const QString text = Text.trimmed();
    int at = -1;
    if (lower == QLatin1String("lookuplist string"))
    {
        // An item by its text, as the list popup takes a typed one (any case).
        for (int i = 0; i < items->Count() && at < 0; ++i)
            if (items->Strings(i) == text)
                at = i;
        if (at < 0)
            at = items->IndexOf(text);
        if (at >= 0)
            CellText = items->Strings(at);
        return at >= 0;
    }
    // Index and object lists store a number, which the grid's own copy gives back; an item's
    // text names it too.
    const bool objects = lower == QLatin1String("lookuplist object");
    qint64 number = 0;
    if (TryStrToInt64(text, number))
        at = objects ? items->IndexOfObject(qintptr(number)) : (number >= 0 && number < items->Count() ? int(number) : -1);
    if (at < 0)
        at = items->IndexOf(text);
    if (at >= 0)
        CellText = QString::number(objects ? qint64(items->Objects(at)) : qint64(at));
    return at >= 0;
}

// ---------------------------------------------------------------------------------------------
// Stepping

void TFloatGrid::StepCell(int ACol, int ARow, int Step)
{
    // Check boxes are set rather than toggled: a Step of 0 or less gives "0", and a positive Step
    // gives "1". ActivateCell and the Space key decide the direction beforehand.
    const QString bare = BareCode(GetFormat(ACol, ARow));
    const QString lower = bare.toLower();
    if (lower == QLatin1String("b"))
    {
        SetCellText(ACol, ARow, Step <= 0 ? QStringLiteral("0") : QStringLiteral("1"), false);
        return;
    }
    if (bare.startsWith(QLatin1Char('[')))
    {
        // Inline lists round the value and add the step, never going below 0. Here 2.4 with Step
        // -3 gives round 2, then -1, clamped to 0.
        SetCell(ACol, ARow, std::max(0.0, std::round(GetCell(ACol, ARow)) + Step));
        return;
    }
    if (lower.startsWith(QLatin1String("lookuplist")))
    {
        const TGridStrings* items = GetCellStrings(ACol, ARow);
        if (!items || items->IsEmpty())
            return;
        const int count = items->Count();
        // A string list moves to the neighbouring item only when the current text is in the list
        // and the target is inside it. At either end nothing changes.
        if (lower == QLatin1String("lookuplist string"))
        {
            const int at = items->IndexOf(Cells(ACol, ARow));
            if (at >= 0 && at + Step >= 0 && at + Step < count)
                SetCellText(ACol, ARow, items->Strings(at + Step), false);
        }
        else if (lower == QLatin1String("lookuplist index"))
            SetCell(ACol, ARow, std::clamp(qint64(std::round(GetCell(ACol, ARow))) + Step, qint64(0), qint64(count - 1)));
        else if (lower == QLatin1String("lookuplist object"))
        {
            // The value is rounded to an object only below 9e15. When it is not found, at is -1,
            // so a step of +1 or -1 both land on the first item. A target past the end leaves the
            // cell as it is.
            const double v = GetCell(ACol, ARow);
            const int at = std::fabs(v) < 9e15 ? items->IndexOfObject(qintptr(std::llround(v))) : -1;
            const int to = std::max(0, at + Step);
            if (to < count)
                SetCell(ACol, ARow, double(items->Objects(to)));
        }
        return;
    }
    // Other numeric codes add the step directly, so 1.5 with Step 1 gives 2.5.
    if (IsNumericFormat(bare) && !IsListFormat(bare))
        SetCell(ACol, ARow, GetCell(ACol, ARow) + Step);
}

// Column-format grids step the current column over the selected rows, and row-format grids step
// the current row over the selected columns. Hidden rows (negative height) and cells that may not
// change are skipped. One DoChangedRange covers the whole range afterwards.
void TFloatGrid::StepSelectedCells(int Step)
{
    const TGridRect sel = Selection();
    const TGridRect range = fFormatType == ftColumn ? TGridRect{Col(), sel.Top, Col(), sel.Bottom}
                                                    : TGridRect{sel.Left, Row(), sel.Right, Row()};
    for (int r = range.Top; r <= range.Bottom; ++r)
        for (int c = range.Left; c <= range.Right; ++c)
        {
            if (RowHeights(r) < 0 || !CellMayChange(c, r))
                continue;
            StepCell(c, r, Step);
        }
    DoChangedRange(range, csUser);
}

// ---------------------------------------------------------------------------------------------
// Keys

void TFloatGrid::EditorKeyPress(QKeyEvent* e)
{
    // Keys handed over by an editor get the grid's own dispatch.
    keyPressEvent(e);
}

void TFloatGrid::EnterPressed()
{
    // HideEditor can refuse the typed value and raise fRefusalCount. Comparing with the count
    // taken before tells whether it did.
    const int refusals = fRefusalCount;
    if (EditorMode())
        HideEditor();
    // A refused edit keeps its cell current: what is typed next goes where the user looks.
    if (fNextCellOnEnter && refusals == fRefusalCount)
    {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        // A synthetic Down goes straight to the base grid, so none of this class's key handling
        // runs for it. The commit follows the move.
        TStringGridEx::keyPressEvent(&down);
    }
    CommitEditedCell();
    fEnterPressed = false;
}

void TFloatGrid::keyPressEvent(QKeyEvent* e)
{
    // The keypad flag is split off so keypad combinations compare like main keyboard ones. It is
    // kept apart for keypad +, - and the decimal key.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    const int key = e->key();
    // The place after the last row: a paste adds rows there, typing starts a new row, and any
    // other key goes back to the last row's cell.
    const bool modifierOnly = key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt ||
                              key == Qt::Key_Meta || key == Qt::Key_AltGr;
    if (AfterLastRow() && !EditorMode() && !modifierOnly)
    {
        const bool paste =
            (key == Qt::Key_Insert && mods == Qt::ShiftModifier) || (key == Qt::Key_V && mods == Qt::ControlModifier);
        const bool typing = key == Qt::Key_F2 || (!e->text().isEmpty() && e->text()[0].isPrint() &&
                                                  (mods == Qt::NoModifier || mods == Qt::ShiftModifier));
        if (paste)
        {
            e->accept();
            PasteFromClipboard();
            return;
        }
        // Any other key leaves the state. Up, Delete, Backspace and Escape are used up by leaving
        // it. Typing or F2 first appends a row and is dropped when editing is off or the append
        // fails; otherwise handling goes on for the new current cell.
        SetAfterLastRow(false);
        if (key == Qt::Key_Up || key == Qt::Key_Delete || key == Qt::Key_Backspace || key == Qt::Key_Escape)
        {
            e->accept();
            return;
        }
        if (typing && (!fMayEdit || !AppendUserRow()))
        {
            e->accept();
            return;
        }
    }
    // The current cell is read after a possible appended row, so the key applies there.
    const int c = Col();
    const int r = Row();
    // Keys are accepted by default; the paths that let a key go on call ignore().
    e->accept();

    // 1. Row and column commands; the handler may drop the key.
    int option = -1;
    if (key == Qt::Key_Delete)
        option = gmoDelete;
    else if (key == Qt::Key_Insert && mods == Qt::AltModifier)
        option = gmoInsert;
    else if (keypad && key == Qt::Key_Plus && mods == Qt::ControlModifier)
        option = gmoInsertRow;
    else if (keypad && key == Qt::Key_Minus && mods == Qt::ControlModifier)
        option = gmoDeleteRow;
    // Clearing defaultAction drops the key. Otherwise handling continues below, where Delete still
    // reaches the clear in step 7.
    if (option >= 0 && OnModify)
    {
        bool defaultAction = true;
        OnModify(this, r, c, TGridModifyOption(option), defaultAction);
        if (!defaultAction)
            return;
    }

    const QString bare = BareCode(GetFormat(c, r));
    const QString lower = bare.toLower();

    // 2. F2 opens the editor of text cells and activates the others.
    if (key == Qt::Key_F2)
    {
        // F2 on an open "lookupedit" editor closes it. With fMayEdit off, F2 does nothing else.
        if (lower == QLatin1String("lookupedit") && EditorMode())
            HideEditor();
        else if (fMayEdit)
        {
            if (IsTextFormat(bare) || IsSecretFormat(bare))
            {
                if (CellMayChange(c, r) && !AnyEditorOpen())
                    OpenTextEditor();
            }
            else
                ActivateCell(c, r);
        }
        return;
    }

    // 3. Enter commits and moves on.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
    {
        fEnterPressed = true;
        EnterPressed();
        return;
    }

    // 4. Navigation; Tab and Esc close the editor and commit.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
    {
        // As with Enter, a refusal while closing keeps the current cell. With goTabs the base grid
        // moves between cells; without it the focus leaves the grid, backwards for Shift+Tab.
        const int refusals = fRefusalCount;
        if (EditorMode())
        {
            SetEditingCell(c, r);
            HideEditor();
        }
        CommitEditedCell();
        if (refusals != fRefusalCount)
            return;  // the refused cell stays current
        if (Options().Contains(goTabs))
            TStringGridEx::keyPressEvent(e);
        else
            focusNextPrevChild(key == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return;
    }
    if (key == Qt::Key_Escape)
    {
        // With no editor and no pending change, Escape is passed on. Otherwise it closes the
        // editor and commits rather than discarding.
        if (!EditorMode() && ChangedCol() < 0)
        {
            e->ignore();  // nothing to close: a dialog around the grid may take it
            return;
        }
        if (EditorMode())
            HideEditor();
        CommitEditedCell();
        return;
    }
    if (IsNavigationKey(key))
    {
        TStringGridEx::keyPressEvent(e);
        return;
    }
    // While the text editor is open, the remaining keys are ignored here.
    if (EditorMode())
    {
        e->ignore();
        return;
    }

    // 5. Activation, copy, select all.
    if (key == Qt::Key_Space && mods == Qt::NoModifier && lower != QLatin1String("b"))
    {
        // Check boxes are skipped here, because Space toggles them through stepping below.
        ActivateCell(c, r);
        return;
    }
    if ((key == Qt::Key_C || key == Qt::Key_Insert) && mods == Qt::ControlModifier)
    {
        CopyToClipboard(false);
        return;
    }
    if (key == Qt::Key_A && mods == Qt::ControlModifier)
    {
        SelectAllCells();
        return;
    }

    // 6. Stepping lists, check boxes and (with Ctrl) numbers.
    int step = 0;
    const bool listCode = IsListFormat(bare);
    // Keypad + always steps up. Keypad - does not step lists whose code ends in '#', so it can
    // reach typing. Space on a check box steps toward the opposite state.
    if (keypad && key == Qt::Key_Plus)
        step = 1;
    else if (keypad && key == Qt::Key_Minus && !(listCode && bare.endsWith(QLatin1Char('#'))))
        step = -1;
    else if (key == Qt::Key_Space && lower == QLatin1String("b") && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
        step = GetCell(c, r) != 0 ? -1 : 1;
    // A step applies to inline lists, lookups and check boxes, and to any cell with Ctrl held. For
    // example, Ctrl with keypad + on a numeric cell holding 3 gives 4 for every cell in the range.
    // Without Ctrl, a numeric cell falls through to typing.
    if (step != 0 && (bare.startsWith(QLatin1Char('[')) || lower.contains(QLatin1String("lookup")) ||
                      lower == QLatin1String("b") || (mods & Qt::ControlModifier)))
    {
        // Only the current cell is tested here; StepSelectedCells tests each cell in turn.
        if (CellMayChange(c, r))
            StepSelectedCells(step);
        return;
    }

    // 7. Paste, cut and clear.
    if ((key == Qt::Key_Insert && mods == Qt::ShiftModifier) || (key == Qt::Key_V && mods == Qt::ControlModifier))
    {
        PasteFromClipboard();
        return;
    }
    if (key == Qt::Key_Delete || (key == Qt::Key_X && mods == Qt::ControlModifier))
    {
        // Ctrl+X and Shift+Delete copy first. Clearing needs fMayEdit, so without it Ctrl+X only
        // copies.
        if (key == Qt::Key_X || (mods & Qt::ShiftModifier))
            CopyToClipboard(false);
        if (fMayEdit)
            ClearSelection(false);
        return;
    }

    // 8. and 9. Typing starts editing; in editable lists it goes to the list popup.
    const QString text = e->text();
    // Printable text with no modifier or only Shift counts as typing.
    if (!text.isEmpty() && text[0].isPrint() && (mods == Qt::NoModifier || mods == Qt::ShiftModifier))
    {
        if (lower == QLatin1String("lookupedit"))
            TypeIntoList(c, r, e);
        else
            TypeIntoCell(c, r, e);
        return;
    }
    e->ignore();
}

// Opens the list popup, empties its text field and sends the key again as a new event to that
// field. The cell itself stays as it is here.
void TFloatGrid::TypeIntoList(int ACol, int ARow, QKeyEvent* e)
{
    if (!CellMayChange(ACol, ARow) || AnyEditorOpen())
        return;
    OpenListPopup(ACol, ARow);
    TFloatGridPopup* popup = ListPopup();
    if (!popup->isVisible() || !popup->Editor)
        return;
    // The typed key starts a new text; the cell itself changes only when the popup applies.
    popup->Editor->clear();
    if (!popup->Editor->isVisible())
    {
        popup->Editor->show();
        popup->Editor->setFocus();
    }
    QKeyEvent again(QEvent::KeyPress, e->key(), e->modifiers(), e->text());
    QApplication::sendEvent(popup->Editor, &again);
}

// Check boxes and closed lists (codes not ending in '#') ignore typing.
void TFloatGrid::TypeIntoCell(int ACol, int ARow, QKeyEvent* e)
{
    if (!CellMayChange(ACol, ARow) || AnyEditorOpen())
        return;
    const QString bare = BareCode(GetFormat(ACol, ARow));
    const QString lower = bare.toLower();
    if (lower == QLatin1String("b") || (IsListFormat(bare) && !bare.endsWith(QLatin1Char('#'))))
        return;
    QChar ch = e->text()[0];
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    // A keypad '.' or ',' becomes the current separator, so with ',' as separator the keypad '.'
    // types ','.
    if (keypad && (ch == QLatin1Char('.') || ch == QLatin1Char(',')))
        ch = FormatSettings().DecimalSeparator;
    const bool starter = StartsEditing(bare, ch);
    // Duration cells start editing on any key, so this refusal only reaches other masked codes. It
    // reports, for example, "x" as not a valid date.
    if (!starter && ch.isLetter() && IsMaskedDateCode(bare))
    {
        // A masked cell takes no letters; it keeps its value and says why.
        RefuseValue(ACol, ARow, QLatin1Char('"') + QString(ch) + QStringLiteral("\" is not a valid ") +
                                    DateCodeKindWord(bare) + QLatin1Char('.'));
        return;
    }
    if (!starter && !IsTextFormat(bare) && !IsSecretFormat(bare))
        return;
    // A masked cell opens its date editor, which receives the typed key as a fresh event and
    // starts at its first field.
    if (IsMaskedDateCode(bare))
    {
        ActivateCell(ACol, ARow);
        if (fDateTimeEdit && fDateTimeEdit->isVisible())
        {
            QKeyEvent again(QEvent::KeyPress, e->key(), e->modifiers(), e->text());
            QApplication::sendEvent(fDateTimeEdit, &again);
        }
        return;
    }
    OpenTextEditor(ch);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TFloatGrid::mousePressEvent(QMouseEvent* e)
{
    // A left or right press hides a shown refusal hint. It also commits a pending change when no
    // text editor is open.
    if (e->button() == Qt::LeftButton || e->button() == Qt::RightButton)
    {
        // The refusal has been read once the user goes on; it must not hide the cells below.
        if (fRefusalHint)
            fRefusalHint->CancelHint();
        // A click commits a pending edit.
        if (!EditorMode())
            CommitEditedCell();
    }
    if (e->button() == Qt::LeftButton)
    {
        const QPoint p = e->position().toPoint();
        fMouseDownCell = MouseCoord(p.x(), p.y());
    }
    TStringGridEx::mousePressEvent(e);
}

void TFloatGrid::mouseReleaseEvent(QMouseEvent* e)
{
    // The base grid handles the release first. An action follows only when the release is on the
    // cell pressed, and fMouseDownCell is reset, so a release without a matching press does
    // nothing.
    TStringGridEx::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint p = e->position().toPoint();
    const TGridCoord cell = MouseCoord(p.x(), p.y());
    const TGridCoord pressed = fMouseDownCell;
    fMouseDownCell = {-1, -1};
    if (cell.X >= 0 && cell == pressed)
        MouseReleaseAction(cell.X, cell.Y, p);
}

void TFloatGrid::MouseReleaseAction(int ACol, int ARow, const QPoint& Pos)
{
    const QRect rect = CellRect(ACol, ARow);
    if (rect.isEmpty())
        return;
    // Hit zones are squares reaching half a row height on each side of a point. In column 0 with
    // code "h", the point sits 9 pixels from the left edge: at row height 20 a click from left-1
    // to left+19 toggles the row's visibility.
    const double half = RowHeights(ARow) / 2.0;
    const QString bare = BareCode(GetFormat(ACol, ARow));
    const QString lower = bare.toLower();
    if (ACol == 0 && lower == QLatin1String("h"))
    {
        const QPointF glyph(rect.left() + 9, rect.top() + rect.height() / 2.0);
        if (std::fabs(Pos.x() - glyph.x()) <= half && std::fabs(Pos.y() - glyph.y()) <= half)
            SetRowVisible(ARow, !GetRowVisible(ARow));
        return;
    }
    // Codes starting with "r" and disabled cells take no click action.
    if (!IsDataCell(ACol, ARow) || lower.startsWith(QLatin1Char('r')) || !IsCellEnabled(ACol, ARow))
        return;
    const bool listCode = bare.startsWith(QLatin1Char('[')) || bare.startsWith(QLatin1String("$[")) ||
                          lower.contains(QLatin1String("listcheckbox")) ||
                          (lower.contains(QLatin1String("lookup")) && fMayEdit);
    if (listCode)
    {
        // A list cell activates only in the square at its right end, as wide as the cell is high.
        // Clicks elsewhere just select.
        if (Pos.x() > rect.right() - rect.height())
            ActivateCell(ACol, ARow);
        return;
    }
    if (lower == QLatin1String("b") && CellMayChange(ACol, ARow))
    {
        const QPointF centre = QRectF(rect).center();
        // Only a click near the box centre toggles. The commit runs either way and reports any
        // pending change to the cell.
        if (std::fabs(Pos.x() - centre.x()) <= half && std::fabs(Pos.y() - centre.y()) <= half)
            SetCellText(ACol, ARow, GetCell(ACol, ARow) != 0 ? QStringLiteral("0") : QStringLiteral("1"), false);
        SetEditingCell(ACol, ARow);
        CommitEditedCell();
    }
}

// Double clicks that are not left clicks, or fall outside data cells, go to the base grid. On a
// check box, fMouseDownCell is set again so the release that follows toggles the box a second
// time. Other cells activate the current cell.
void TFloatGrid::mouseDoubleClickEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    const TGridCoord cell = MouseCoord(p.x(), p.y());
    if (e->button() != Qt::LeftButton || cell.X < 0 || !IsDataCell(cell.X, cell.Y))
    {
        TStringGridEx::mouseDoubleClickEvent(e);
        return;
    }
    // A second click on a check box toggles it again instead of activating the cell.
    if (BareCode(GetFormat(cell.X, cell.Y)).toLower() == QLatin1String("b"))
    {
        fMouseDownCell = cell;
        return;
    }
    ActivateCell(Col(), Row());
}

void TFloatGrid::mouseMoveEvent(QMouseEvent* e)
{
    TStringGridEx::mouseMoveEvent(e);
    // The button follows the pointer only while no mouse button is held.
    if (e->buttons() == Qt::NoButton)
        UpdateGridButton(e->position().toPoint());
}

// Codes starting with "r" get no button. Button codes cover the whole cell with its display text,
// but only when the cell is not empty. A raw code starting with "#" or "$p" shows "..." in the
// right-end square, and only while the pointer is inside it.
void TFloatGrid::UpdateGridButton(const QPoint& Pos)
{
    if (fDesignMode)
        return;
    const TGridCoord cell = MouseCoord(Pos.x(), Pos.y());
    QRect area;
    QString caption;
    if (cell.X >= 0 && IsDataCell(cell.X, cell.Y) && IsCellEnabled(cell.X, cell.Y))
    {
        const QString code = GetFormat(cell.X, cell.Y);
        const QString lower = BareCode(code).toLower();
        const QRect rect = CellRect(cell.X, cell.Y);
        const QRect square(rect.right() - rect.height() + 1, rect.top(), rect.height(), rect.height());
        if (lower.startsWith(QLatin1Char('r')))
            ;
        else if (IsButtonCode(lower) && !Cells(cell.X, cell.Y).isEmpty())
        {
            area = rect;
            caption = GetCellDisplay(cell.X, cell.Y);
        }
        else if ((code.startsWith(QLatin1Char('#')) || code.startsWith(QLatin1String("$p"))) && square.contains(Pos))
        {
            area = square;
            caption = QStringLiteral("...");
        }
    }
    if (area.isEmpty())
    {
        if (fGridButton)
            fGridButton->hide();
        return;
    }
    TGridButton* button = GridButton();
    // OnButtonHint is asked again only when the button moves to another cell or was hidden, so its
    // tooltip is fetched once per cell.
    if (button->Col != cell.X || button->Row != cell.Y || !button->isVisible())
    {
        button->Col = cell.X;
        button->Row = cell.Y;
        QString hint;
        if (OnButtonHint)
            OnButtonHint(this, cell.X, cell.Y, hint);
        button->setToolTip(hint);
    }
    button->setText(caption);
    button->setGeometry(area.adjusted(-1, -1, 1, 1));
    button->show();
    button->raise();
}

void TFloatGrid::TopLeftChanged()
{
    // After a scroll the button no longer sits over its cell and is hidden. The date editors move
    // with their cells or commit.
    TStringGridEx::TopLeftChanged();
    if (fGridButton)
        fGridButton->hide();
    PlaceDateEditors();
}

// ---------------------------------------------------------------------------------------------
// Focus and hints

void TFloatGrid::focusOutEvent(QFocusEvent* e)
{
    TStringGridEx::focusOutEvent(e);
    // Focus lost to a popup or another window leaves the edit pending, and so does focus moving to
    // one of the grid's children. Otherwise the pending change is committed.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason)
        return;
    QWidget* now = QApplication::focusWidget();
    if (now && isAncestorOf(now))
        return;  // one of the grid's own editors
    CommitEditedCell();
}

bool TFloatGrid::eventFilter(QObject* watched, QEvent* e)
{
    // The text editor losing the focus to another control leaves the grid: commit.
    if (watched == fFilteredEditor && e->type() == QEvent::FocusOut && EditorMode())
    {
        auto* f = static_cast<QFocusEvent*>(e);
        QWidget* now = QApplication::focusWidget();
        if (f->reason() != Qt::PopupFocusReason && f->reason() != Qt::ActiveWindowFocusReason && now != this &&
            !(now && isAncestorOf(now)))
            HideEditor();
    }
    return TStringGridEx::eventFilter(watched, e);
}

// The OnGridCellHint result comes first. Next, the cell text is shown when it is wider than the
// column less 10 pixels, less a row height more for list cells. Failing that, a header cell may
// show its value hint. For example, at width 80 and row height 20 a list cell has 50 pixels of
// room.
QString TFloatGrid::GetCellHint(int ACol, int ARow)
{
    QString hint;
    if (OnGridCellHint)
        OnGridCellHint(this, ACol, ARow, hint);
    if (!hint.isEmpty())
        return hint;
    QString text;
    if (IsDataCell(ACol, ARow))
        GetCellDisplayText(ACol, ARow, text, true);
    else
        text = Cells(ACol, ARow);
    int room = ColWidths(ACol) - 10;
    if (IsDataCell(ACol, ARow) && IsListFormat(BareCode(GetFormat(ACol, ARow))))
        room -= RowHeights(ARow);
    QFont f = font();
    if (OnGetCellFont)
        OnGetCellFont(this, ACol, ARow, f);
    if (!text.isEmpty() && QFontMetrics(f).horizontalAdvance(text) > room)
        return text;
    if (fFormatType == ftColumn && ARow == 0 && TStringGridEx::FixedRows() > 0 && ACol < fValueHints.Count())
        return fValueHints[ACol];
    if (fFormatType == ftRows && ACol == 0 && FixedCols() > 0 && ARow < fValueHints.Count())
        return fValueHints[ARow];
    return QString();
}

bool TFloatGrid::viewportEvent(QEvent* e)
{
    switch (e->type())
    {
    case QEvent::ToolTip:
    {
        auto* he = static_cast<QHelpEvent*>(e);
        const TGridCoord cell = MouseCoord(he->pos().x(), he->pos().y());
        // Over the visible button the tooltip event is consumed with no cell hint.
        if (fGridButton && fGridButton->isVisible() && fGridButton->geometry().contains(he->pos()))
            return true;  // the button shows its own hint
        const QString hint = cell.X >= 0 ? GetCellHint(cell.X, cell.Y) : QString();
        // Balloons and the help switch decide how, and whether, the hint shows.
        if (hint.isEmpty() || !fShowHint)
            HideApplicationHint();
        else
            ShowApplicationHint(he->globalPos(), hint, viewport(), CellRect(cell.X, cell.Y));
        // fLastHint keeps the hint just handled, and is empty when none showed.
        fLastHint = hint;
        return true;
    }
    case QEvent::Leave:
        // The pointer leaving the view hides the button; the base grid still gets the event.
        if (fGridButton)
            fGridButton->hide();
        break;
    default:
        break;
    }
    return TStringGridEx::viewportEvent(e);
}
