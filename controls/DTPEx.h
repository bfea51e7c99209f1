#pragma once

#include "platform/core/Types.h"

#include <QAbstractSpinBox>
#include <QDate>

#include <functional>
#include <vector>

class QCalendarWidget;
class QCheckBox;
class QToolButton;

// A date-time picker with a blank state, optional check box and, for dates, a drop-down calendar.
// Formats use the picker language: d dd (day), ddd dddd (day name, shown only), M MM (month),
// MMM MMMM (month name), y yy (two-digit year), yyy yyyy (four-digit year), h hh (12 hours),
// H HH (24 hours), m mm (minutes), s ss (seconds), t tt (AM/PM, first letter or whole) and
// '...' for literal text.
// The whole calendar of the tables is reachable: years 1 to 9999, the day count 0
// (30/12/1899) included. Blank is a state of its own, not a value: entering a blank picker fills
// in now, leaving it unchanged makes it blank again, and F2 keeps what entering filled in.
// The user edits one field at a time: digits typed into it (a separator or a full field moves to
// the next, so a date typed in the locale's form reads field by field), Up and Down step it, Left
// and Right choose it. A year of one or two digits is placed in the century window as in the
// tables; three or four digits are that year.
class TDateTimePickerEx : public QAbstractSpinBox
{
    Q_OBJECT
public:
    enum TDateTimeKind : int { dtkDate, dtkTime };
    enum TSectionKind : int {
        skLiteral, skDay, skDayName, skMonth, skMonthName, skYear, skHour12, skHour24, skMinute, skSecond, skAmPm
    };

    explicit TDateTimePickerEx(QWidget* parent = nullptr);
    ~TDateTimePickerEx() override;

    QString FormatString() const { return fFormatString; }
    void SetFormatString(const QString& value);
    QString FormatBlank() const { return fFormatBlank; }
    void SetFormatBlank(const QString& value);
    TDateTimeKind Kind() const { return fKind; }
    // A time picker steps with arrows; a date picker drops down a calendar.
    void SetKind(TDateTimeKind value);

    // 0 while blank; check IsBlank() to tell a blank picker from 30/12/1899.
    TDateTime DateTime() const;
    // Shows Value, whatever it is (0 is 30/12/1899); values outside the years 1 to 9999 are
    // brought to the nearest end.
    void SetDateTime(TDateTime value);
    // Shows nothing until a value is set or the picker is entered.
    void SetBlank();

    bool ShowCheckbox() const { return fCheckBox != nullptr; }
    void SetShowCheckbox(bool value);
    bool Checked() const;
    void SetChecked(bool value);

    bool IsBlank() const { return fIsBlank; }
    bool WasBlank() const { return fWasBlank; }
    // The text the control shows ("" while blank).
    QString DisplayText() const;

    // The field that keys act on; a literal or a name that cannot be edited is skipped.
    TSectionKind CurrentSection() const;
    bool SetCurrentSection(TSectionKind kind);
    // Drops down the calendar (dates only).
    void ShowCalendar();
    QCalendarWidget* Calendar() const { return fCalendar; }

    void stepBy(int steps) override;
    void clear() override {}

    // Room for the check box, the calendar button and the longest text of the format.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The user changed the value (not fired for SetDateTime).
    std::function<void(QWidget* sender)> OnChange;

    // The parts a format does not show, cleared from Value (see the class comment).
    static TDateTime ClearHiddenParts(const QString& Format, TDateTime Value);
    // A date whose day lies beyond the month's end moves to the month's last day.
    static QDate ClampDay(int Year, int Month, int Day);
    // The program's short date (its installed format settings) in the picker language, with the
    // year in four digits as the tables show it, so that pickers show dates as the tables,
    // reports and exports do and a year before 1950 reads as itself.
    static QString ShortDateFormat();

protected:
    StepEnabled stepEnabled() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct TSection
    {
        TSectionKind Kind = skLiteral;
        int Count = 0;    // letters of its code
        QString Literal;  // skLiteral
        int Start = 0;    // in the shown text
        int Length = 0;
    };
    static std::vector<TSection> ParseFormat(const QString& Format);
    QString SectionText(const TSection& section) const;
    static bool Editable(TSectionKind kind) { return kind != skLiteral && kind != skDayName; }
    int MaxDigits(const TSection& section) const;
    int DayIn(int Year, int Month, int Day) const;
    int NextEditable(int from, int step) const;
    void Render();
    void SelectCurrent();
    void ApplyFormat();
    void UpdateLook();
    void LayoutChildren();
    void TypeChar(QChar ch);
    bool CommitPending();
    // A value the user chose: shown, checks the box, fires OnChange.
    void UserValue(TDateTime value);
    void SetShown(TDateTime value);
    void Changed();

    QString fFormatString;
    QString fFormatBlank = QStringLiteral("''");
    TDateTimeKind fKind = dtkDate;
    bool fIsBlank = false;
    bool fWasBlank = false;
    TDateTime fLastDateTime = 0;
    std::vector<TSection> fSections;
    int fCurrent = -1;      // index into fSections
    QString fPending;       // what is typed into the current field so far
    bool fJustMoved = false;
    int fWantedDay = 0;     // the day last typed or stepped; 0: the value's own  // a full field moved on: the separator typed after it only passes
    QCheckBox* fCheckBox = nullptr;
    QToolButton* fCalendarButton = nullptr;
    QWidget* fCalendarPopup = nullptr;
    QCalendarWidget* fCalendar = nullptr;
};
