#include "app/projects/ActivityTimerBookForm.h"
#include "app/projects/SelectTimeForm.h"
#include "controls/DTPEx.h"
#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Tasks.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "tests/common/KeyInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>

namespace {

class TimeDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeZentavo();
        clock = EncodeDateTime(2026, 12, 12, 14, 35, 20, 0);
        SetNowFunction([this] { return clock; });
    }
    void TearDown() override
    {
        FreeZentavo();
        SetNowFunction({});
    }
    TDateTime clock = 0;
};

// Runs Action on the modal dialog once it shows.
void OnModal(std::function<void(QDialog*)> action)
{
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        action(dialog);
    });
}

// The time of a "d-MMM-yyyy HH:mm:ss" picker typed as a user does: its hour field, then the
// digits with their separators.
void TypeTime(TDateTimePickerEx* Picker, const QString& Time)
{
    Picker->SetCurrentSection(TDateTimePickerEx::skHour24);
    TypeKeys(Picker, Time);
}

} // namespace

TEST_F(TimeDialogs, SelectedTimeForEachChoice)
{
    const TDateTime t = EncodeDateTime(2026, 12, 12, 14, 0, 0, 0);
    const TDateTime at20 = EncodeDateTime(2026, 12, 12, 14, 35, 20, 0);
    const TDateTime at40 = EncodeDateTime(2026, 12, 12, 14, 35, 40, 0);
    const TDateTime tenPast = EncodeDateTime(2026, 12, 12, 14, 10, 0, 0);
    struct Case
    {
        const char* name;
        TSelectTimeChoice choice;
        int minutes, hours;
        TDateTime onTime, now, expected;
    } cases[] = {
        {"0 minutes", stcMinutesAgo, 0, 1, 0, at20, t},
        {"30 minutes", stcMinutesAgo, 30, 1, 0, at20, EncodeDateTime(2026, 12, 12, 13, 30, 0, 0)},
        {"2 hours", stcHoursAgo, 30, 2, 0, at20, EncodeDateTime(2026, 12, 12, 12, 0, 0, 0)},
        {"on time, second 20", stcOnTime, 30, 1, tenPast, at20, EncodeDateTime(2026, 12, 12, 14, 10, 20, 0)},
        {"on time, second 40", stcOnTime, 30, 1, tenPast, at40, EncodeDateTime(2026, 12, 12, 14, 9, 40, 0)},
        {"on time in the future", stcOnTime, 30, 1, EncodeDateTime(2026, 12, 12, 16, 0, 0, 0), at20, at20},
        {"this minute, second 40", stcOnTime, 30, 1, EncodeDateTime(2026, 12, 12, 14, 36, 0, 0), at40, at40},
    };
    for (const Case& c : cases)
    {
        const TDateTime got = SelectedTime(c.choice, c.minutes, c.hours, c.onTime, t, c.now);
        EXPECT_EQ(MilliSecondsBetween(got, c.expected), 0) << c.name;
    }
}

TEST_F(TimeDialogs, SelectTimeFormTextsRangesAndEditorsChoosing)
{
    TSelectTimeForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Select time"));
    EXPECT_TRUE(form.rbMinutes->isChecked());
    EXPECT_EQ(form.rbMinutes->text(), QStringLiteral("Minutes ago:"));
    EXPECT_EQ(form.rbHours->text(), QStringLiteral("Hours ago:"));
    EXPECT_EQ(form.rbOnTime->text(), QStringLiteral("On time:"));
    EXPECT_EQ(form.seMinutes->minimum(), 0);
    EXPECT_EQ(form.seMinutes->maximum(), 180);
    EXPECT_EQ(form.seMinutes->singleStep(), 5);
    EXPECT_EQ(form.seMinutes->value(), 30);
    EXPECT_EQ(form.seHours->minimum(), 1);
    EXPECT_EQ(form.seHours->maximum(), 100);
    EXPECT_EQ(form.seHours->value(), 1);
    EXPECT_EQ(form.edTime->displayFormat(), QStringLiteral("HH:mm"));
    EXPECT_FALSE(form.findChildren<QLabel*>().isEmpty());
    EXPECT_EQ(form.findChildren<QLabel*>().first()->text(), QStringLiteral("At which time you want to switch projects:"));

    // Loading the caller's time chooses nothing; each editor chooses its line.
    const TDateTime yesterday = EncodeDateTime(2026, 12, 11, 22, 15, 0, 0);
    form.Prepare(yesterday, QPoint(-1, -1));
    EXPECT_TRUE(form.rbMinutes->isChecked());
    EXPECT_EQ(form.edTime->time(), QTime(22, 15));
    form.seHours->setValue(3);
    EXPECT_EQ(form.Choice(), stcHoursAgo);
    form.seMinutes->setValue(15);
    EXPECT_EQ(form.Choice(), stcMinutesAgo);
    form.edTime->setTime(QTime(21, 30));
    EXPECT_EQ(form.Choice(), stcOnTime);

    // The chosen time keeps the given date, plus the seconds of the current minute.
    TDateTime time = yesterday;
    QPoint pos(-1, -1);
    ASSERT_TRUE(form.Finish(true, time, pos));
    EXPECT_EQ(MilliSecondsBetween(time, EncodeDateTime(2026, 12, 11, 21, 30, 20, 0)), 0);
    EXPECT_EQ(pos, QPoint(-1, -1));  // not moved

    time = yesterday;
    EXPECT_FALSE(form.Finish(false, time, pos));
    EXPECT_DOUBLE_EQ(time, yesterday);
}

TEST_F(TimeDialogs, SelectTimeExecuteReportsAMoveAlsoOnCancel)
{
    TDateTime time = clock;
    QPoint pos(120, 90);
    OnModal([](QDialog* d) {
        EXPECT_EQ(d->pos(), QPoint(120, 90));
        d->move(200, 150);
        d->reject();
    });
    EXPECT_FALSE(TSelectTimeForm::Execute(time, pos));
    EXPECT_EQ(pos, QPoint(200, 150));
    EXPECT_DOUBLE_EQ(time, clock);

    OnModal([](QDialog* d) {
        auto* form = qobject_cast<TSelectTimeForm*>(d);
        ASSERT_TRUE(form);
        form->seMinutes->setValue(45);
        d->accept();
    });
    EXPECT_TRUE(TSelectTimeForm::Execute(time, pos));
    EXPECT_EQ(pos, QPoint(200, 150));
    EXPECT_EQ(MilliSecondsBetween(time, EncodeDateTime(2026, 12, 12, 13, 50, 20, 0)), 0);
}

TEST_F(TimeDialogs, AddActivityTakesTheLastActivityWithFallBacks)
{
    TZentavo* root = GetZentavo();
    root->Tasks()->Clear();
    root->Tasks()->Add(QStringLiteral("Design"));
    root->Tasks()->Add(QStringLiteral("Work"))->SetIsDefault(true);
    root->Tasks()->Add(QStringLiteral("Meeting"));
    root->Statuses()->Fix();
    TZentavoStatus* review = root->Statuses()->Add(QStringLiteral("Review"));
    review->SetStatusType(ptsOpen);
    TZentavoProject* p = root->Projects()->Add();
    p->SetName(QStringLiteral("Alpha"));

    // No activity: the default task, the default open status, no description.
    TActivityTimerBookDefaults d = TActivityTimerBookDefaults::For(p);
    EXPECT_EQ(d.Tasks, (QStringList{"Design", "Work", "Meeting"}));
    EXPECT_EQ(d.TaskIndex, 1);
    EXPECT_EQ(d.Statuses.value(d.StatusIndex), root->Statuses()->GetDefaultStatusName(ptsOpen));
    EXPECT_EQ(d.Description, QString());

    TZentavoActivity* older = p->Activities()->Add(true);
    older->SetStartTime(clock - 2.0 / 24);
    older->SetEndTime(clock - 1.5 / 24);
    older->SetTaskName(QStringLiteral("Design"));
    older->SetDescription(QStringLiteral("Sketches"));
    TZentavoActivity* last = p->Activities()->Add(true);
    last->SetStartTime(clock - 1.0 / 24);
    last->SetEndTime(clock - 0.5 / 24);
    last->SetTaskName(QStringLiteral("Meeting"));
    last->SetStatus(QStringLiteral("Review"));
    last->SetDescription(QStringLiteral("Weekly call"));
    d = TActivityTimerBookDefaults::For(p);
    EXPECT_EQ(d.Tasks.value(d.TaskIndex), QStringLiteral("Meeting"));
    EXPECT_EQ(d.Statuses.value(d.StatusIndex), QStringLiteral("Review"));
    EXPECT_EQ(d.Description, QStringLiteral("Weekly call"));

    // A task or status no longer in the lists falls back.
    last->SetTaskName(QStringLiteral("Gone"));
    root->Statuses()->Delete(QStringLiteral("Review"));
    d = TActivityTimerBookDefaults::For(p);
    EXPECT_EQ(d.Tasks.value(d.TaskIndex), QStringLiteral("Work"));
    EXPECT_EQ(d.Statuses.value(d.StatusIndex), root->Statuses()->GetDefaultStatusName(ptsOpen));
    // No default task: the first.
    root->Tasks()->Items(1)->SetIsDefault(false);
    d = TActivityTimerBookDefaults::For(p);
    EXPECT_EQ(d.TaskIndex, 0);

    TActivityTimerBookForm form;
    form.Prepare(QPoint(-1, -1), p);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Add activity"));
    EXPECT_EQ(form.cbTask->currentText(), QStringLiteral("Design"));
    EXPECT_EQ(form.edDescription->text(), QStringLiteral("Weekly call"));
    EXPECT_EQ(form.btnStart->text(), QStringLiteral("Start"));
    EXPECT_TRUE(form.btnStart->isDefault());
}

TEST_F(TimeDialogs, AddActivityEndAndDurationFollowEachOther)
{
    GetZentavo();
    TActivityTimerBookForm form;
    form.Prepare(QPoint(-1, -1), nullptr);
    EXPECT_EQ(form.dtpStart->FormatString(), QStringLiteral("d-MMM-yyyy HH:mm:ss"));
    EXPECT_DOUBLE_EQ(form.dtpStart->DateTime(), clock);

    // Unchecked end: end and duration are off, and the choice has no end.
    EXPECT_FALSE(form.dtpEnd->Checked());
    EXPECT_FALSE(form.lbEnd->isEnabled());
    EXPECT_FALSE(form.lbDuration->isEnabled());
    EXPECT_FALSE(form.dtpDuration->isEnabled());
    EXPECT_EQ(form.CurrentChoice().End, 0);
    form.dtpDuration->setTime(QTime(1, 0, 0));
    EXPECT_DOUBLE_EQ(form.dtpEnd->DateTime(), clock);  // no end to follow

    form.dtpEnd->SetChecked(true);
    form.dtpEnd->OnChange(form.dtpEnd);  // what the check box reports
    EXPECT_TRUE(form.lbEnd->isEnabled());
    EXPECT_TRUE(form.dtpDuration->isEnabled());
    EXPECT_EQ(form.dtpDuration->time(), QTime(0, 0, 0));  // end = start: no duration

    // Start or duration moves the end; the end sets the duration.
    form.dtpDuration->setTime(QTime(1, 30, 0));
    EXPECT_EQ(MilliSecondsBetween(form.dtpEnd->DateTime(), clock + 1.5 / 24), 0);
    TypeTime(form.dtpStart, "09:00:00");
    EXPECT_EQ(MilliSecondsBetween(form.dtpEnd->DateTime(), EncodeDateTime(2026, 12, 12, 10, 30, 0, 0)), 0);
    TypeTime(form.dtpEnd, "11:45:10");
    EXPECT_EQ(form.dtpDuration->time(), QTime(2, 45, 10));
    EXPECT_TRUE(form.btnStart->isEnabled());

    // An end before the start cannot be taken.
    TypeTime(form.dtpEnd, "08:00:00");
    EXPECT_FALSE(form.btnStart->isEnabled());
    TypeTime(form.dtpEnd, "09:05:00");
    EXPECT_TRUE(form.btnStart->isEnabled());
    // The moment the data file keeps for "no time" cannot be taken, and the button says why.
    const TDateTime start = form.dtpStart->DateTime(), end = form.dtpEnd->DateTime();
    form.dtpStart->SetDateTime(EncodeDateTime(1899, 12, 30, 9, 0, 0, 0));
    TypeTime(form.dtpStart, "00:00:00");
    EXPECT_EQ(form.dtpStart->DateTime(), 0);
    EXPECT_FALSE(form.btnStart->isEnabled());
    EXPECT_TRUE(form.btnStart->toolTip().contains("no time")) << form.btnStart->toolTip().toStdString();
    TypeTime(form.dtpStart, "00:00:01");
    EXPECT_TRUE(form.btnStart->isEnabled());
    EXPECT_TRUE(form.btnStart->toolTip().isEmpty());
    form.dtpStart->SetDateTime(start);
    form.dtpEnd->SetDateTime(end);
    TypeTime(form.dtpEnd, "09:05:00");
    EXPECT_TRUE(form.btnStart->isEnabled());

    form.edDescription->setText(QStringLiteral("Extra"));
    const TActivityTimerBookChoice c = form.CurrentChoice();
    EXPECT_EQ(MilliSecondsBetween(c.Start, EncodeDateTime(2026, 12, 12, 9, 0, 0, 0)), 0);
    EXPECT_EQ(MilliSecondsBetween(c.End, EncodeDateTime(2026, 12, 12, 9, 5, 0, 0)), 0);
    EXPECT_EQ(c.Description, QStringLiteral("Extra"));
}

TEST_F(TimeDialogs, AddActivityExecuteHandsTheChoiceBack)
{
    GetZentavo();
    QPoint pos(-1, -1);
    TActivityTimerBookChoice choice;
    OnModal([](QDialog* d) {
        auto* form = qobject_cast<TActivityTimerBookForm*>(d);
        ASSERT_TRUE(form);
        form->edDescription->setText(QStringLiteral("Planning"));
        d->move(d->pos() + QPoint(10, 20));
        form->btnStart->click();
    });
    EXPECT_TRUE(TActivityTimerBookForm::Execute(pos, nullptr, &choice));
    EXPECT_NE(pos, QPoint(-1, -1));
    EXPECT_EQ(choice.Description, QStringLiteral("Planning"));
    EXPECT_EQ(choice.End, 0);
    EXPECT_DOUBLE_EQ(choice.Start, clock);
}
