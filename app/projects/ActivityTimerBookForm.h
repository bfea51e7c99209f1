#pragma once

#include "platform/core/ClockChange.h"
#include "platform/core/Types.h"

#include <QDialog>
#include <QPoint>
#include <QStringList>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class TDateTimePickerEx;
class TZentavoProject;

// What the add-activity dialog proposes: the project's most recent activity's task, status and
// description, with the fall-backs for each.
struct TActivityTimerBookDefaults
{
    QStringList Tasks;
    int TaskIndex = -1;
    QStringList Statuses;
    int StatusIndex = -1;
    QString Description;

    static TActivityTimerBookDefaults For(TZentavoProject* Project);
};

// The user's choice: End is 0 while the end is not set. StartOffset is the clock's offset from
// UTC at the start, where the dialog knows which moment the reading names.
struct TActivityTimerBookChoice
{
    TDateTime Start = 0;
    std::optional<int> StartOffset;
    TDateTime End = 0;
    QString Task;
    QString Status;
    QString Description;
};

// "Add activity": the task, status and description a new activity would get, with a start and
// an optional end and duration. It changes no data; the caller acts on the choice.
class TActivityTimerBookForm : public QDialog
{
    Q_OBJECT
public:
    explicit TActivityTimerBookForm(QWidget* Parent = nullptr);

    // True on "Start". WindowPos as in TSelectTimeForm::Execute. Choice, when given, receives
    // what the dialog shows.
    static bool Execute(QPoint& WindowPos, TZentavoProject* Project, TActivityTimerBookChoice* Choice = nullptr);

    void Prepare(const QPoint& WindowPos, TZentavoProject* Project);
    bool Finish(bool Accepted, QPoint& WindowPos, TActivityTimerBookChoice* Choice) const;
    TActivityTimerBookChoice CurrentChoice() const;

    // Start: a typed start is asked about (a time the clock showed twice, or never) and a typed
    // end the clock never showed is refused; the dialog stays open without an answer.
    void accept() override;

    TDateTimePickerEx* dtpStart = nullptr;
    TDateTimePickerEx* dtpEnd = nullptr;
    QTimeEdit* dtpDuration = nullptr;
    QLabel* lbEnd = nullptr;
    QLabel* lbDuration = nullptr;
    QLineEdit* edDescription = nullptr;
    QComboBox* cbTask = nullptr;
    QComboBox* cbStatus = nullptr;
    QPushButton* btnStart = nullptr;

private:
    void UpdateEnabled();
    void StartOrDurationChanged();
    void EndChanged();
    TDateTime Duration() const;
    void SetDuration(TDateTime Value);

    QPoint fStartPos;
    bool fUpdating = false;
    // The start proposed (now) and the moment the start names once asked.
    TClockMoment fProposed;
    std::optional<TClockMoment> fStart;
};
