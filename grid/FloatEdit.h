#pragma once

#include "grid/StringGridEx.h"

#include <QRect>
#include <QTimer>

class TFloatGrid;

// The word the caret stands in: from just after the last character before the caret that is
// not an ASCII letter, a digit or "." up to the next such character. Start and Length locate it.
QString WordUnderCaret(const QString& Text, int Caret, int& Start, int& Length);

// The grid's in-place text editor with auto-complete from the cell's item list.
class TFloatEditInplaceEdit : public TInplaceEdit
{
    Q_OBJECT
public:
    explicit TFloatEditInplaceEdit(TFloatGrid* grid);

    // Set when auto-complete is offered; the next character reaching the editor is then
    // swallowed. Cleared when the popup applies, is cancelled or closes.
    bool InAutoComplete = false;
    // Offers auto-complete for the word under the caret now.
    void DoAutoComplete();
    // Replaces the word under the caret by Text and puts the caret after it.
    void ReplaceWordUnderCaret(const QString& Text);
    // The screen rectangle the auto-complete popup is anchored to for the word at WordStart.
    QRect AutoCompleteAnchor(int WordStart) const;
    QString AutoCompleteText() const { return fAutoCompleteTxt; }
    bool AutoCompleteTimerActive() const { return fAutoCompleteTimer.isActive(); }

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    TFloatGrid* FloatGrid() const;

    QString fAutoCompleteTxt;
    QTimer fAutoCompleteTimer;
    bool fNumericalDecimalPressed = false;
};
