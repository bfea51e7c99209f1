#pragma once

#include "platform/core/Types.h"

#include <QDateTimeEdit>

#include <functional>

class QCheckBox;

// A date-time picker that shows nothing while its value is 0, with an optional check box.
// Formats use the picker language: d dd ddd dddd, M MM MMM MMMM, y yy yyyy, h hh (12 hours),
// H HH (24 hours), m mm, s ss, t tt (AM/PM as "A"/"AP"), and '...' for literal text.
// Entering a blank picker fills in now; leaving it unchanged makes it blank again; F2 keeps the
// value that entering filled in.
class TDateTimePickerEx : public QDateTimeEdit
{
    Q_OBJECT
public:
    enum TDateTimeKind : int { dtkDate, dtkTime };

    explicit TDateTimePickerEx(QWidget* parent = nullptr);
    ~TDateTimePickerEx() override;

    QString FormatString() const { return fFormatString; }
    void SetFormatString(const QString& value);
    QString FormatBlank() const { return fFormatBlank; }
    void SetFormatBlank(const QString& value);
    TDateTimeKind Kind() const { return fKind; }
    // A time picker steps with arrows; a date picker drops down a calendar.
    void SetKind(TDateTimeKind value);

    // 0 while blank.
    TDateTime DateTime() const;
    void SetDateTime(TDateTime value);

    bool ShowCheckbox() const { return fCheckBox != nullptr; }
    void SetShowCheckbox(bool value);
    bool Checked() const;
    void SetChecked(bool value);

    bool IsBlank() const { return fIsBlank; }
    bool WasBlank() const { return fWasBlank; }
    // The text the control shows ("" while blank).
    QString DisplayText() const;

    // Room for the check box beside the text.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The user changed the value (not fired for SetDateTime).
    std::function<void(QWidget* sender)> OnChange;

    // The parts a format does not show, cleared from Value (see the class comment).
    static TDateTime ClearHiddenParts(const QString& Format, TDateTime Value);
    // A date whose day lies beyond the month's end moves to the month's last day.
    static QDate ClampDay(int Year, int Month, int Day);
    // The picker language in Qt's display-format language.
    static QString ToQtFormat(const QString& Format);
    // The program's short date (its installed format settings) in the picker language, so that
    // pickers show dates as the tables, reports and exports do.
    static QString ShortDateFormat();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ApplyFormat();
    void SetShown(TDateTime value);
    void ControlChanged(const QDateTime& value);
    void Changed();

    QString fFormatString;
    QString fFormatBlank = QStringLiteral("''");
    TDateTimeKind fKind = dtkDate;
    bool fIsBlank = false;
    bool fWasBlank = false;
    bool fSetting = false;
    TDateTime fLastDateTime = 0;
    QCheckBox* fCheckBox = nullptr;
};
