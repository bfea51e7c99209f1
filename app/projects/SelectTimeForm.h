#pragma once

#include "platform/core/Types.h"

#include <QDialog>
#include <QPoint>

class QRadioButton;
class QSpinBox;
class QTimeEdit;

// The three ways to name an earlier moment.
enum TSelectTimeChoice : int { stcMinutesAgo, stcHoursAgo, stcOnTime };

// The moment chosen in the select-time dialog: Time minus the minutes or hours, or the editor's
// time of day on Time's date plus R (the seconds part of the current minute, -30..+30 s, so
// that a chosen minute keeps the seconds the clock is at). Never later than Now: no activity
// starts or ends in the future.
TDateTime SelectedTime(TSelectTimeChoice Choice, int Minutes, int Hours, TDateTime OnTime, TDateTime Time,
                       TDateTime Now);

// "Select time": at which earlier moment a project is started or stopped.
class TSelectTimeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectTimeForm(QWidget* Parent = nullptr);

    // True on OK, with Time the chosen moment. WindowPos (-1, -1) opens the dialog centred;
    // otherwise it opens there. A moved dialog reports its new top-left corner, also on Cancel
    // (not where the window system keeps positions to itself).
    static bool Execute(TDateTime& Time, QPoint& WindowPos);

    // The steps of Execute around the modal loop, for callers and tests that run it themselves.
    void Prepare(TDateTime Time, const QPoint& WindowPos);
    bool Finish(bool Accepted, TDateTime& Time, QPoint& WindowPos) const;

    QRadioButton* rbMinutes = nullptr;
    QRadioButton* rbHours = nullptr;
    QRadioButton* rbOnTime = nullptr;
    QSpinBox* seMinutes = nullptr;
    QSpinBox* seHours = nullptr;
    QTimeEdit* edTime = nullptr;

    TSelectTimeChoice Choice() const;

private:
    TDateTime fGivenTime = 0;
    QPoint fStartPos;
    bool fPlaced = false;
};

// Where the window system reports window positions (not Wayland).
bool WindowPositionsKnown();
