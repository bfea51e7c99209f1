/*
 * Gives TFloatGrid's in-place editor auto-complete, which opens on Ctrl+Space or after a delay,
 * and makes the keypad decimal key type the locale's separator. Every key press stops the pending
 * timer. Typing one of the grid's activation characters restarts a single-shot timer, and its
 * timeout calls DoAutoComplete only if the editor is still visible. DoAutoComplete takes the word
 * under the caret and opens the grid's list popup anchored beside that word. InAutoComplete then
 * makes the next printable key be dropped. ReplaceWordUnderCaret uses the same word boundaries to
 * put a chosen item into the text.
 */
#include "grid/FloatEdit.h"

#include "grid/FloatGrid.h"
#include "grid/ListPopup.h"
#include "platform/core/FormatSettings.h"

#include <QFontMetrics>
#include <QFocusEvent>
#include <QKeyEvent>

namespace {

// Wait after an activation character before the popup is offered; any key pressed in between stops
// the timer, so the popup waits for a pause.
constexpr int AutoCompleteDelayMs = 500;
// Distance in pixels from the editor's left edge to the anchor's right edge; the anchor narrows as
// the word starts further right, down to zero width.
constexpr int AnchorWidth = 100;

// Only ASCII letters, digits and '.' continue a word; any other character, including a non-ASCII
// letter, ends it.
bool IsWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.';
}

}  // namespace

// Scans outward from the caret: back while the previous character is a word character, forward
// while the current one is. Example: Text "a+12.5x", Caret 4 gives Start 2, Length 5 and returns
// "12.5x". An out-of-range caret is clamped first, so Caret -3 on "ab" gives Start 0, Length 2.
QString WordUnderCaret(const QString& Text, int Caret, int& Start, int& Length)
{
    Caret = std::clamp(Caret, 0, int(Text.size()));
    Start = Caret;
    while (Start > 0 && IsWordChar(Text[Start - 1]))
        --Start;
    int end = Caret;
    while (end < Text.size() && IsWordChar(Text[end]))
        ++end;
    Length = end - Start;
    return Text.mid(Start, Length);
}

TInplaceEdit* TFloatGrid::CreateEditor()
{
    return new TFloatEditInplaceEdit(this);  // owned by the viewport
}

// ---------------------------------------------------------------------------------------------
TFloatEditInplaceEdit::TFloatEditInplaceEdit(TFloatGrid* grid) : TInplaceEdit(grid)
{
    // Single-shot, so each start gives at most one popup attempt.
    fAutoCompleteTimer.setSingleShot(true);
    fAutoCompleteTimer.setInterval(AutoCompleteDelayMs);
    connect(&fAutoCompleteTimer, &QTimer::timeout, this, [this] {
        // The edit may have ended while the timer ran; a hidden editor gets no popup.
        if (isVisible())
            DoAutoComplete();
    });
}

TFloatGrid* TFloatEditInplaceEdit::FloatGrid() const
{
    return static_cast<TFloatGrid*>(Grid());
}

void TFloatEditInplaceEdit::keyPressEvent(QKeyEvent* e)
{
    // Any key cancels a pending delayed popup; only an activation character, further down,
    // restarts it.
    fAutoCompleteTimer.stop();
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (e->key() == Qt::Key_Space && ctrl && !(e->modifiers() & (Qt::AltModifier | Qt::ShiftModifier)))
    {
        // The Space of Ctrl+Space is not typed.
        DoAutoComplete();
        return;
    }
    const QString text = e->text();
    // A key counts as printable only when its text starts with a printable character and neither
    // Ctrl nor Alt is held.
    const bool printable = !text.isEmpty() && text[0].isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // The first printable key after auto-complete was offered is dropped and clears the flag, so
    // it never reaches the text.
    if (printable && InAutoComplete)
    {
        InAutoComplete = false;
        return;
    }
    // Recomputed on every key that gets this far; true only for the keypad's '.' or ',' key.
    fNumericalDecimalPressed =
        (e->modifiers() & Qt::KeypadModifier) && (e->key() == Qt::Key_Period || e->key() == Qt::Key_Comma);
    if (fNumericalDecimalPressed)
    {
        // The keypad's decimal key types the locale's separator, whatever the keyboard layout.
        QKeyEvent typed(e->type(), e->key(), e->modifiers(), QString(FormatSettings().DecimalSeparator));
        // The base handler sees the same key and modifiers, but with the FormatSettings separator
        // as its text.
        TInplaceEdit::keyPressEvent(&typed);
        return;
    }
    TInplaceEdit::keyPressEvent(e);
    // The timer starts only after the character has been inserted, so the word read at timeout
    // includes it.
    if (printable && text.size() == 1 && FloatGrid()->AutoCompleteActivationChars().contains(text[0]))
        fAutoCompleteTimer.start();
}

void TFloatEditInplaceEdit::focusOutEvent(QFocusEvent* e)
{
    // No popup appears after the user has gone elsewhere; our own popup taking the focus is fine.
    if (e->reason() != Qt::PopupFocusReason)
        fAutoCompleteTimer.stop();
    TInplaceEdit::focusOutEvent(e);
}

void TFloatEditInplaceEdit::DoAutoComplete()
{
    // Both Ctrl+Space and the timer land here; stopping the timer keeps a direct call from being
    // followed by a second opening.
    fAutoCompleteTimer.stop();
    TFloatGrid* grid = FloatGrid();
    const int col = grid->Col();
    const int row = grid->Row();
    // The cell's item list, adjusted by OnGetCellFormat; with neither a list nor an
    // OnAutoCompleteGetItems handler there is nothing to offer.
    const TGridStrings* list = grid->GetCellStrings(col, row);
    if (!list && !grid->OnAutoCompleteGetItems)
        return;
    InAutoComplete = true;
    int start = 0;
    int length = 0;
    // Kept so that AutoCompleteText reports the word the popup was opened for.
    fAutoCompleteTxt = WordUnderCaret(text(), cursorPosition(), start, length);
    // A copy of the list, or an empty list when the cell has none.
    const TGridStrings items = list ? *list : TGridStrings();
    // An empty word offers the whole list; otherwise at least one item must contain the word,
    // ignoring case.
    bool offer = fAutoCompleteTxt.isEmpty();
    for (int i = 0; i < items.Count() && !offer; ++i)
        offer = items[i].contains(fAutoCompleteTxt, Qt::CaseInsensitive);
    if (offer)
        grid->ListPopup()->OpenAutoComplete(this, items, AutoCompleteAnchor(start));
    // Without an open popup nothing would consume the flag: a later keystroke must not be lost.
    if (!grid->ListPopup()->isVisible())
        InAutoComplete = false;
}

QRect TFloatEditInplaceEdit::AutoCompleteAnchor(int WordStart) const
{
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    // Left edge = editor origin + width of the text before the word + 2. Example: origin x 300 and
    // a 40 px prefix give left 342, right 400, width 58; a 120 px prefix clamps the width to 0.
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text().left(WordStart));
    const int left = origin.x() + textWidth + 2;
    const int right = origin.x() + AnchorWidth;
    return QRect(left, origin.y(), std::max(0, right - left), height());
}

void TFloatEditInplaceEdit::ReplaceWordUnderCaret(const QString& Text)
{
    int start = 0;
    int length = 0;
    // Boundaries are recomputed from the current caret, the same way the popup's word was found.
    WordUnderCaret(text(), cursorPosition(), start, length);
    QString t = text();
    t.replace(start, length, Text);
    setText(t);
    // Example: text "1+ab", caret 4, Text "abc": start 2, length 2, result "1+abc", caret 5.
    setCursorPosition(start + int(Text.size()));
}
