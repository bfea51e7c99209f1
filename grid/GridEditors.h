#pragma once

#include "platform/core/Types.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QToolButton>

class TFloatGrid;

// --- Masked date, time and duration texts (no widget needed)

// The edit pattern of a masked date code ("&date", "&time", "&datetime", "&duration",
// "&durationlong", "&durationhours"): the grid short date and/or "hh:mm" ("hh:mm:ss" with
// seconds); durations get at least MinHourDigits hour positions so that a long value shows whole.
QString DateTimeEditPattern(const QString& Code, bool IncludeSeconds, int MinHourDigits = 0);
// The line edit's input mask for a pattern: d, M, y, h, m and s are digit positions shown as
// a blank when empty; "/" and ":" stand for the date and time separators; the rest is literal.
QString DateTimeEditMask(const QString& Pattern);
// The editor text of a value: the grid text of the code; duration hours zero-padded to the
// pattern's hour positions.
QString DateTimeEditText(const QString& Code, const QString& Pattern, TDateTime Value, bool IncludeSeconds);
// The hour positions a duration value needs in the editor: the code's own, more for 100 hours
// and more.
int DurationHourDigits(const QString& Code, TDateTime Value, bool IncludeSeconds);
// Whether a typed character moves on to the next field of a duration.
bool IsDurationSeparator(QChar c);
// Hours typed before a separator are kept up to this many digits.
constexpr int MaxTypedHourDigits = 6;
// The editor text of the keys typed into a duration from its start: digits fill the code's
// pattern position by position (four digits of "hh:mm" are hours and minutes); a separator
// ends the field, so "2:30" is 02:30 and "125:30" widens the hours. Pattern gets the pattern
// of the text, Caret the position after the last key.
QString TypedDurationText(const QString& Code, bool IncludeSeconds, const QString& Typed, QString& Pattern, int& Caret);
// An editor text without the mask's empty positions ("1 :60" is "1:60"); a date and time keeps
// one blank between its parts.
QString SolidEditText(const QString& Code, const QString& Text);
// Reads an editor text by the code: date and time, time, date (grid date formats) or duration
// (a blank in a duration is no digit; a text without digits, or a negative one, does not read).
bool DateTimeEditValue(const QString& Code, const QString& Text, bool IncludeSeconds, TDateTime& Value);
// Rolls the digit at Pos by Step (+1 or -1, 9 wraps to 0 and 0 to 9) when the new text still
// reads as a value of the code; false (Text unchanged) otherwise.
bool RollDateTimeDigit(const QString& Code, QString& Text, int Pos, int Step, bool IncludeSeconds);
// What a refusal calls the value of a masked date code: "duration", "date and time", "date", "time".
QString DateCodeKindWord(const QString& Code);
// Why a text of a masked date code was refused, Verb saying how it came ("typed", "pasted"):
// nothing given, not a valid value, or a negative duration.
QString DateTextRefusal(const QString& Code, const QString& Text, const QString& Verb);
// Whether a code is edited in the masked editor when a key is typed into its cell.
bool IsMaskedDateCode(const QString& Code);

// What the grid's date editors share: the cell being edited, Tab kept for the grid, and the
// value written into the cell on Enter, Tab, Esc and leaving the editor.
template <class TBase>
class TGridCellEditor : public TBase
{
public:
    explicit TGridCellEditor(TFloatGrid* Grid);

    // The cell being edited, -1 when none.
    int Col = -1;
    int Row = -1;

    // Whether the user changed the value since it was shown.
    bool UserChanged() const { return fUserChanged; }
    // Writes a changed value into the cell, reports it and hides the editor.
    void Commit() { Close(true); }
    // Hides the editor without writing.
    void Cancel() { Close(false); }

protected:
    // The value to write; false when the text does not read.
    virtual bool EditedValue(TDateTime& Value) = 0;
    // Why the text the user left does not read ("" when there is nothing to say).
    virtual QString RefusedReason() { return QString(); }
    // Enter and Tab commit and go on to the grid, Esc commits and stays; false for other keys.
    bool CloseKey(QKeyEvent* e);
    // Writes the value and hands the key on to the grid, unless the value was refused.
    void CloseAndPass(QKeyEvent* e);
    void Close(bool Write);
    bool event(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

    TFloatGrid* fGrid;
    bool fUserChanged = false;

private:
    bool fClosing = false;
};

// The masked editor of date, time and duration cells. Typing stays in the editor; what it
// holds is written into its cell only when it closes: Enter, Tab, Esc, leaving the editor.
class TDateTimeInplaceEdit : public TGridCellEditor<QLineEdit>
{
    Q_OBJECT
public:
    explicit TDateTimeInplaceEdit(TFloatGrid* Grid);

    // 0, 1 after a digit roll, 2 after Space.
    int Special = 0;

    QString FormatStr() const { return fFormatStr; }
    // Takes the cell's date code (the "&" removed) and derives the mask from it.
    void SetFormatStr(const QString& Code);
    // The value of the text, or the last valid value when the text does not read.
    TDateTime DateTime();
    // Shows a value; a duration of 100 hours and more shows whole.
    void SetDateTime(TDateTime Value);
    // The text SetDateTime shows for a value of Code (without its "&"), and the pattern it
    // edits it by. What typing gives depends on these, not on the value behind them.
    static QString ShownText(const QString& Code, TDateTime Value, QString& Pattern);
    // The caret to the first position shown.
    void CaretHome();
    // Types Text from where the editor stands, each character as the key that types it; false
    // as soon as the editor refuses a key. A paste is read so, as the same text typed.
    bool TypeText(const QString& Text);
    // The value of what the editor holds, as closing it would write it; false when it does not read.
    bool TypedValue(TDateTime& Value) { return EditedValue(Value); }

protected:
    bool EditedValue(TDateTime& Value) override;
    QString RefusedReason() override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void ShowText(const QString& Text);
    // Duration keys: typing from the start, separators and keys no duration takes. True when
    // the key was handled.
    bool DurationKey(QKeyEvent* e);
    // A separator typed: the rest of the caret's field is left blank and the caret moves on.
    void EndField();
    // The positions of the caret's field from the caret on are left blank.
    void BlankFieldFromCaret();
    // The user ended the field before with a separator: the next digit starts this field anew.
    bool fFieldStart = false;
    void ShowTyped();
    // What a refusal calls the code's value ("duration", "time", ...).
    QString KindWord() const;
    // A key the mask drops without a word: the cell keeps its value and says why.
    void RefuseKey(const QString& Key);

    // Nothing typed or moved since the value was shown: the next key at the start types anew.
    bool fFresh = false;
    // A duration the mask cannot show ("90m", "1,5", "-1:00", more hours than it holds) is typed
    // as free text, read as a whole by the duration reader when the editor closes.
    void FreeText(const QString& Text, int Caret);
    // Text typed or pasted where the mask has no position for it: from the start it follows
    // the keys typed so far, else it goes in at the caret.
    void InsertFreeText(const QString& Text, bool FromStart);
    // Ctrl+V, Shift+Insert and the context menu's Paste: the clipboard's text typed; a value
    // not touched yet is typed over whole.
    void PasteAsTyped();
    // A key was refused since TypeText began.
    bool fKeyRefused = false;
    bool fFreeText = false;
    // The keys typed from the start while the caret stays after them; empty when not typing so.
    QString fTyped;
    int fTypedCaret = -1;
    TDateTime fDateTime = 0;
    QString fFormatStr = QStringLiteral("DateTime");
    QString fPattern;
};

// The date picker of other "&" date cells: a date edit with a calendar pop-up. The time of
// day of the cell's value is kept; a day picked in the calendar is written at once.
class TGridDateTimePicker : public TGridCellEditor<QDateTimeEdit>
{
    Q_OBJECT
public:
    explicit TGridDateTimePicker(TFloatGrid* Grid);

    TDateTime DateTime() const;
    void SetDateTime(TDateTime Value);

protected:
    bool EditedValue(TDateTime& Value) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TDateTime fOriginal = 0;
    bool fSetting = false;
};

// The "..." button the grid places over push-button cells and button squares.
class TGridButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TGridButton(TFloatGrid* Grid);

    int Col = -1;
    int Row = -1;
};
