#pragma once

#include "platform/core/ClockChange.h"
#include "platform/core/Types.h"

#include <QDialog>
#include <QPoint>

#include <optional>

class QRadioButton;
class QSpinBox;
class QTimeEdit;

// The three ways to name an earlier moment.
enum TSelectTimeChoice : int { stcMinutesAgo, stcHoursAgo, stcOnTime };

// The editor's reading of "On time:" plus R, the seconds part of Now's minute (-30..+30 s), so
// that a chosen minute keeps the seconds the clock is at.
TDateTime OnTimeReading(TDateTime Editor, TDateTime Now);

// The moment chosen in the select-time dialog: the real minutes or hours before Time (across a
// clock change too), or OnTime (the moment OnTimeReading names). Never later than Now: no
// activity starts or ends in the future.
TClockMoment SelectedTime(TSelectTimeChoice Choice, int Minutes, int Hours, const TClockMoment& OnTime,
                          const TClockMoment& Time, const TClockMoment& Now);

// "The clock never showed ...": a typed reading the clock skipped.
QString NeverShownText(TDateTime Reading);

// The moment a reading the user typed names. One the clock skipped is refused with a message;
// for one it showed twice, both times already come, the user chooses which (Cancel: none).
std::optional<TClockMoment> AskTypedMoment(QWidget* Parent, TDateTime Reading);

// Places a dialog that is about to show: at WindowPos (its frame's top-left corner), fitted onto
// the screens as the main and floating windows are, or centred on the primary screen for
// (-1, -1) or where window positions are not known.
void PlaceDialog(QWidget* Dialog, const QPoint& WindowPos);

// "Select time": at which earlier moment a project is started or stopped.
class TSelectTimeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectTimeForm(QWidget* Parent = nullptr);

    // True on OK, with Time the chosen moment. WindowPos (-1, -1) opens the dialog centred;
    // otherwise it opens there. A moved dialog reports its new top-left corner, also on Cancel
    // (not where the window system keeps positions to itself).
    static bool Execute(TClockMoment& Time, QPoint& WindowPos);

    // The steps of Execute around the modal loop, for callers and tests that run it themselves.
    // Finish asks about a typed time not asked about yet, false when the user gave none.
    void Prepare(const TClockMoment& Time, const QPoint& WindowPos);
    bool Finish(bool Accepted, TClockMoment& Time, QPoint& WindowPos);

    // OK: a typed time is asked about first; the dialog stays open without one.
    void accept() override;

    QRadioButton* rbMinutes = nullptr;
    QRadioButton* rbHours = nullptr;
    QRadioButton* rbOnTime = nullptr;
    QSpinBox* seMinutes = nullptr;
    QSpinBox* seHours = nullptr;
    QTimeEdit* edTime = nullptr;

    TSelectTimeChoice Choice() const;

private:
    // The editor's reading plus R, and the moment it names once asked.
    TDateTime TypedReading() const;

    TClockMoment fGivenTime;
    std::optional<TClockMoment> fTyped;
    QPoint fStartPos;
};

// Where the window system reports window positions (not Wayland).
bool WindowPositionsKnown();
