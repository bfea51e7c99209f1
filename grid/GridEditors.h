#pragma once

#include "platform/core/Types.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QToolButton>

class TFloatGrid;

// --- Masked date, time and duration texts (no widget needed)

// The edit pattern of a masked date code ("&date", "&time", "&datetime", "&duration",
// "&durationlong", "&durationhours"): the grid short date and/or "hh:mm" ("hh:mm:ss" with
// seconds); durations get at least MinHourDigits hour positions so that long durations fit.
QString DateTimeEditPattern(const QString& Code, bool IncludeSeconds, int MinHourDigits = 0);
// The line edit's input mask for a pattern: d, M, y, h, m and s are digit positions shown as
// a blank when empty; "/" and ":" stand for the date and time separators; the rest is literal.
QString DateTimeEditMask(const QString& Pattern);
// The editor text of a value: the grid text of the code; duration hours zero-padded to the
// code's own hour positions and blank-padded to the pattern's.
QString DateTimeEditText(const QString& Code, const QString& Pattern, TDateTime Value, bool IncludeSeconds);
// Reads an editor text by the code: date and time, time, date (grid date formats) or duration.
bool DateTimeEditValue(const QString& Code, const QString& Text, bool IncludeSeconds, TDateTime& Value);
// Rolls the digit at Pos by Step (+1 or -1, 9 wraps to 0 and 0 to 9) when the new text still
// reads as a value of the code; false (Text unchanged) otherwise.
bool RollDateTimeDigit(const QString& Code, QString& Text, int Pos, int Step, bool IncludeSeconds);
// Whether a code is edited in the masked editor when a key is typed into its cell.
bool IsMaskedDateCode(const QString& Code);

// What the grid's date editors share: the cell being edited, Tab kept for the grid, and the
// value written into the cell on Enter, Tab and leaving the editor; Esc writes nothing.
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
    // Enter and Tab commit and go on to the grid, Esc cancels; false for other keys.
    bool CloseKey(QKeyEvent* e);
    void Close(bool Write);
    bool event(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

    TFloatGrid* fGrid;
    bool fUserChanged = false;

private:
    bool fClosing = false;
};

// The masked editor of date, time and duration cells. Typing stays in the editor; the value
// is written into its cell on Enter, Tab, leaving the editor, or when the last position has
// been typed and the text reads as a value.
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
    // Shows a value; durations get hour positions for 100 hours and more.
    void SetDateTime(TDateTime Value);
    // The caret to the first position shown (past blank spare positions).
    void CaretHome();

protected:
    bool EditedValue(TDateTime& Value) override;
    QString RefusedReason() override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int LastDigitPos() const;
    void ShowText(const QString& Text);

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
