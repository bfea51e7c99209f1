/*
 * Exercises the project-switch time dialog and the add-activity dialog under a fixed clock of
 * 14:35:20 on 12 Dec 2026, from which the expected seconds below come. SelectedTime, OnTimeReading
 * and AskTypedMoment are checked directly. The forms are checked through Prepare, Choice, Finish,
 * CurrentChoice and Execute, and modal runs are driven by a callback queued before Execute. The
 * clock-change cases switch the local zone to Amsterdam and drive both the now hook and the offset
 * hook from one UTC instant. Those hooks and the zone must be reset before the test ends.
 */
#include "app/projects/ActivityTimerBookForm.h"
#include "app/projects/SelectTimeForm.h"
#include "controls/DTPEx.h"
#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Tasks.h"
#include "model/Zentavo.h"
#include "platform/core/ClockChange.h"
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "tests/common/KeyInput.h"
#include "../grid/FakeGridDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QTimeZone>

namespace {

class TimeDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FreeZentavo();
        clock = EncodeDateTime(2026, 12, 12, 14, 35, 20, 0);
        // The hook reads the member through the captured this, so TearDown must clear it before
        // the fixture goes away.
        SetNowFunction([this] { return clock; });
    }
    void TearDown() override
    {
        FreeZentavo();
        SetNowFunction({});
    }
    // Pairs a reading with the local UTC offset in force at that reading, the moment shape that
    // SelectedTime and Prepare take.
    static TClockMoment At(TDateTime Reading) { return {Reading, LocalUtcOffsetAt(Reading)}; }
    TDateTime clock = 0;
};

// Runs Action on the modal dialog once it shows.
void OnModal(std::function<void(QDialog*)> action)
{
    // A zero-delay timer only fires once the event loop runs, and that happens inside the dialog's
    // own exec, so activeModalWidget is then the dialog. The ASSERT only leaves the lambda, not
    // the test.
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
    // The caret goes to the hour section first, so the typed digits fill hour, minute and second
    // rather than the date.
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
    // "On time:" keeps the seconds the clock is at, to the nearest minute.
    EXPECT_EQ(MilliSecondsBetween(OnTimeReading(tenPast, at20), EncodeDateTime(2026, 12, 12, 14, 10, 20, 0)), 0);
    // At second 40 the clock is nearer 14:36, 20 seconds ahead. A typed 14:10 therefore becomes
    // 14:09:40, while at second 20 it becomes 14:10:20.
    EXPECT_EQ(MilliSecondsBetween(OnTimeReading(tenPast, at40), EncodeDateTime(2026, 12, 12, 14, 9, 40, 0)), 0);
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
        {"on time", stcOnTime, 30, 1, OnTimeReading(tenPast, at20), at20, EncodeDateTime(2026, 12, 12, 14, 10, 20, 0)},
        {"on time in the future", stcOnTime, 30, 1, EncodeDateTime(2026, 12, 12, 16, 0, 0, 0), at20, at20},
        {"this minute, second 40", stcOnTime, 30, 1, OnTimeReading(EncodeDateTime(2026, 12, 12, 14, 36, 0, 0), at40),
         at40, at40},
    };
    for (const Case& c : cases)
    {
        // Minutes and hours ago count back from the base moment t, 14:00: 30 minutes gives 13:30
        // and 2 hours gives 12:00. Now only bounds the on-time choice, so a future reading such as
        // 16:00 yields now itself.
        const TClockMoment got = SelectedTime(c.choice, c.minutes, c.hours, At(c.onTime), At(t), At(c.now));
        EXPECT_EQ(MilliSecondsBetween(got.Reading, c.expected), 0) << c.name;
    }
}

// Amsterdam's clock changes: minutes and hours ago are real time before the given moment, and a
// typed reading names the moment the user means, or none.
TEST_F(TimeDialogs, PickedTimesAcrossTheClockChanges)
{
    // The test depends on the system time zone database; without a valid Amsterdam zone the rest
    // cannot run.
    const QTimeZone zone("Europe/Amsterdam");
    ASSERT_TRUE(zone.isValid());
    SetLocalZone(zone);
    qint64 utc = 0;
    // Turns a UTC instant into Amsterdam wall-clock fields, which is what the now hook returns;
    // utcOf builds an instant from UTC fields.
    const auto reading = [&](qint64 Ms) {
        const QDateTime w = QDateTime::fromMSecsSinceEpoch(Ms, zone);
        return EncodeDateTime(w.date().year(), w.date().month(), w.date().day(), w.time().hour(), w.time().minute(),
                              w.time().second(), 0);
    };
    const auto utcOf = [](int y, int m, int d, int h, int n) {
        return QDateTime(QDate(y, m, d), QTime(h, n), Qt::UTC).toMSecsSinceEpoch();
    };
    // Both hooks capture utc by reference, so assigning utc below moves the reading and its offset
    // together.
    SetNowFunction([&] { return reading(utc); });
    SetNowUtcOffsetFunction([&] { return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utc, Qt::UTC)); });

    struct AgoCase
    {
        const char* name;
        qint64 now;
        TSelectTimeChoice choice;
        int amount;
        TClockMoment expected;
    } agoCases[] = {
        // 02:18 CET, the second pass: 30 minutes before is 02:48 CEST, in the first.
        {"autumn, 30 minutes", utcOf(2026, 10, 25, 1, 18), stcMinutesAgo, 30,
         {EncodeDateTime(2026, 10, 25, 2, 48, 0, 0), 7200}},
        {"autumn, 2 hours", utcOf(2026, 10, 25, 2, 10), stcHoursAgo, 2, {EncodeDateTime(2026, 10, 25, 2, 10, 0, 0), 7200}},
        // 03:06 CEST: 30 minutes before is 01:36 CET, never 02:36.
        {"spring, 30 minutes", utcOf(2027, 3, 28, 1, 6), stcMinutesAgo, 30,
         {EncodeDateTime(2027, 3, 28, 1, 36, 0, 0), 3600}},
        {"spring, 3 hours", utcOf(2027, 3, 28, 2, 0), stcHoursAgo, 3, {EncodeDateTime(2027, 3, 28, 0, 0, 0, 0), 3600}},
    };
    // Worked: 01:18 UTC on 25 Oct is 02:18 CET; 30 minutes back is 00:48 UTC, read as 02:48 CEST
    // with offset 7200. In spring, 02:00 UTC is 04:00 CEST; 3 hours back is 23:00 UTC, which is
    // 00:00 CET with offset 3600.
    for (const AgoCase& c : agoCases)
    {
        utc = c.now;
        // The current moment is passed as the on-time, base and now moments alike, so the count
        // goes back from the present instant.
        const TClockMoment got = SelectedTime(c.choice, c.amount, c.amount, NowMoment(), NowMoment(), NowMoment());
        EXPECT_EQ(MilliSecondsBetween(got.Reading, c.expected.Reading), 0) << c.name;
        EXPECT_EQ(got.Offset, c.expected.Offset) << c.name;
        // The check is made in real time: the UTC gap must equal the amount exactly, whatever the
        // wall clock shows.
        EXPECT_EQ(MomentUtcMs(NowMoment()) - MomentUtcMs(got), qint64(c.choice == stcMinutesAgo ? 60 : 3600) * 1000 * c.amount)
            << c.name;
    }

    // Typed readings at 02:18 CET on 25/10/2026 (02:10 was shown twice, 02:30 so far once) and
    // on 28/03/2027 (02:36 was never shown).
    struct TypedCase
    {
        const char* name;
        qint64 now;
        TDateTime typed;
        TGridDialogs::TAnswer answer;
        bool asked;
        int offset;  // 0: none taken
    } typedCases[] = {
        {"twice, the first", utcOf(2026, 10, 25, 1, 18), EncodeDateTime(2026, 10, 25, 2, 10, 0, 0), TGridDialogs::gaYes,
         true, 7200},
        {"twice, the second", utcOf(2026, 10, 25, 1, 18), EncodeDateTime(2026, 10, 25, 2, 10, 0, 0), TGridDialogs::gaNo,
         true, 3600},
        {"twice, cancelled", utcOf(2026, 10, 25, 1, 18), EncodeDateTime(2026, 10, 25, 2, 10, 0, 0),
         TGridDialogs::gaCancel, true, 0},
        {"the second still to come", utcOf(2026, 10, 25, 1, 18), EncodeDateTime(2026, 10, 25, 2, 30, 0, 0),
         TGridDialogs::gaNo, false, 7200},
        {"the first pass so far", utcOf(2026, 10, 25, 0, 37), EncodeDateTime(2026, 10, 25, 2, 30, 0, 0),
         TGridDialogs::gaNo, false, 7200},
        {"before the change", utcOf(2026, 10, 25, 1, 18), EncodeDateTime(2026, 10, 25, 1, 30, 0, 0), TGridDialogs::gaNo,
         false, 7200},
        {"never shown", utcOf(2027, 3, 28, 1, 6), EncodeDateTime(2027, 3, 28, 2, 36, 0, 0), TGridDialogs::gaYes, true, 0},
    };
    // While it lives, each fresh fake answers with Answer and records the text of every question
    // in Asked. A reading shown twice asks which pass is meant: Yes takes UTC+2, No takes UTC+1
    // and Cancel gives no moment. A reading never shown is reported and gives none, and a reading
    // shown only once so far is not asked about.
    for (const TypedCase& c : typedCases)
    {
        SCOPED_TRACE(c.name);
        utc = c.now;
        TFakeGridDialogs dialogs;
        dialogs.Answer = c.answer;
        const std::optional<TClockMoment> got = AskTypedMoment(nullptr, c.typed);
        ASSERT_EQ(dialogs.Asked.size(), c.asked ? 1u : 0u);
        if (c.asked)
            EXPECT_TRUE(dialogs.Asked[0].contains(c.offset == 0 && c.answer == TGridDialogs::gaYes
                                                      ? QStringLiteral("The clock never showed ") + DateTimeToStr(c.typed)
                                                      : QString("Yes: the first time (UTC+02:00)\r\nNo: the second time (UTC+01:00)")))
                << dialogs.Asked[0].toStdString();
        // A table offset of 0 stands for no moment returned.
        ASSERT_EQ(got.has_value(), c.offset != 0);
        if (got)
        {
            EXPECT_DOUBLE_EQ(got->Reading, c.typed);
            EXPECT_EQ(got->Offset, c.offset);
        }
    }

    // The dialog's own "On time:" asks the same, and stays open while the answer is Cancel.
    utc = utcOf(2026, 10, 25, 1, 18);
    {
        TFakeGridDialogs dialogs;
        dialogs.Answer = TGridDialogs::gaCancel;
        // Setting the time editor chooses the on-time line, so each OK asks about 02:10. With
        // Cancel the dialog is not accepted and its result stays Rejected; the next OK with Yes
        // accepts it.
        TSelectTimeForm form;
        form.Prepare(NowMoment(), QPoint(-1, -1));
        form.edTime->setTime(QTime(2, 10));
        form.accept();
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(dialogs.Asked.size(), 1u);
        dialogs.Answer = TGridDialogs::gaYes;
        form.accept();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        TClockMoment time = NowMoment();
        QPoint pos(-1, -1);
        // Finish takes the answer given at the accepted OK without asking again, so two OKs make
        // two questions. Yes picks the first pass, 02:10 CEST, which is 00:10 UTC.
        ASSERT_TRUE(form.Finish(true, time, pos));
        EXPECT_EQ(dialogs.Asked.size(), 2u);  // asked once per OK
        EXPECT_EQ(time.Offset, 7200);
        EXPECT_EQ(MomentUtcMs(time), utcOf(2026, 10, 25, 0, 10));
    }

    // The now function itself is cleared by TearDown.
    SetNowUtcOffsetFunction(nullptr);
    SetLocalZone(std::nullopt);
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
    // Prepare loads 22:15 into the time editor but keeps Minutes ago checked.
    form.Prepare(At(yesterday), QPoint(-1, -1));
    EXPECT_TRUE(form.rbMinutes->isChecked());
    EXPECT_EQ(form.edTime->time(), QTime(22, 15));
    // Changing any editor's value checks its own radio line, which Choice reports.
    form.seHours->setValue(3);
    EXPECT_EQ(form.Choice(), stcHoursAgo);
    form.seMinutes->setValue(15);
    EXPECT_EQ(form.Choice(), stcMinutesAgo);
    form.edTime->setTime(QTime(21, 30));
    EXPECT_EQ(form.Choice(), stcOnTime);

    // The chosen time keeps the given date, plus the seconds of the current minute.
    TClockMoment time = At(yesterday);
    QPoint pos(-1, -1);
    // The result keeps 11 Dec from the given time and the 20 seconds of the fixed clock's
    // 14:35:20, giving 21:30:20. A pos of (-1, -1) comes back unchanged.
    ASSERT_TRUE(form.Finish(true, time, pos));
    EXPECT_EQ(MilliSecondsBetween(time.Reading, EncodeDateTime(2026, 12, 11, 21, 30, 20, 0)), 0);
    EXPECT_EQ(pos, QPoint(-1, -1));  // not moved

    time = At(yesterday);
    // A false result leaves the time untouched and Finish returns false.
    EXPECT_FALSE(form.Finish(false, time, pos));
    EXPECT_DOUBLE_EQ(time.Reading, yesterday);
}

// A stored place off the screens (a monitor gone, a smaller screen) is fitted onto them, as the
// main and floating windows are; one on the screen stays.
TEST_F(TimeDialogs, StoredPlacesAreFittedOntoTheScreens)
{
    // Two stored points lie off a usual primary screen and one lies just inside its available
    // area. Every dialog must end wholly inside that area.
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    for (const QPoint stored : {QPoint(2500, 1500), QPoint(-900, 40), QPoint(area.left() + 30, area.top() + 40)})
    {
        SCOPED_TRACE(testing::Message() << stored.x() << "," << stored.y());
        TSelectTimeForm select;
        select.Prepare(At(clock), stored);
        TActivityTimerBookForm add;
        add.Prepare(stored, nullptr);
        for (QDialog* d : {static_cast<QDialog*>(&select), static_cast<QDialog*>(&add)})
        {
            EXPECT_TRUE(area.contains(QRect(d->pos(), d->size()))) << d->pos().x() << "," << d->pos().y();
            // A stored point must be kept as it is only when the dialog, with 40 pixels of extra
            // height, fits there unmoved.
            if (area.contains(QRect(stored, d->size() + QSize(0, 40))))
                EXPECT_EQ(d->pos(), stored);
        }
    }
}

TEST_F(TimeDialogs, SelectTimeExecuteReportsAMoveAlsoOnCancel)
{
    TClockMoment time = At(clock);
    QPoint pos(120, 90);
    // Execute shows the form at the given place. The move made before Cancel must still come back
    // through pos, while the time stays unchanged.
    OnModal([](QDialog* d) {
        EXPECT_EQ(d->pos(), QPoint(120, 90));
        d->move(200, 150);
        d->reject();
    });
    EXPECT_FALSE(TSelectTimeForm::Execute(time, pos));
    EXPECT_EQ(pos, QPoint(200, 150));
    EXPECT_DOUBLE_EQ(time.Reading, clock);

    // Setting minutes to 45 picks minutes ago, counted from the passed time: 14:35:20 less 45
    // minutes is 13:50:20.
    OnModal([](QDialog* d) {
        auto* form = qobject_cast<TSelectTimeForm*>(d);
        ASSERT_TRUE(form);
        form->seMinutes->setValue(45);
        d->accept();
    });
    EXPECT_TRUE(TSelectTimeForm::Execute(time, pos));
    EXPECT_EQ(pos, QPoint(200, 150));
    EXPECT_EQ(MilliSecondsBetween(time.Reading, EncodeDateTime(2026, 12, 12, 13, 50, 20, 0)), 0);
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
    // This activity is both the one added last and the later one by time, so Meeting, Review and
    // Weekly call win over Design and Sketches.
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
    // An unknown task name falls back to the default task, and a deleted status falls back to the
    // default open status.
    d = TActivityTimerBookDefaults::For(p);
    EXPECT_EQ(d.Tasks.value(d.TaskIndex), QStringLiteral("Work"));
    EXPECT_EQ(d.Statuses.value(d.StatusIndex), root->Statuses()->GetDefaultStatusName(ptsOpen));
    // No default task: the first.
    root->Tasks()->Items(1)->SetIsDefault(false);
    // With no default task set, index 0 (Design) is chosen, which the form's task box then shows.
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
    // With no project the start defaults to now, the fixed clock.
    form.Prepare(QPoint(-1, -1), nullptr);
    EXPECT_EQ(form.dtpStart->FormatString(), QStringLiteral("d-MMM-yyyy HH:mm:ss"));
    EXPECT_DOUBLE_EQ(form.dtpStart->DateTime(), clock);

    // Unchecked end: end and duration are off, and the choice has no end.
    EXPECT_FALSE(form.dtpEnd->Checked());
    EXPECT_FALSE(form.lbEnd->isEnabled());
    EXPECT_FALSE(form.lbDuration->isEnabled());
    EXPECT_FALSE(form.dtpDuration->isEnabled());
    EXPECT_EQ(form.CurrentChoice().End, 0);
    // While the end is unchecked, a duration edit has no end to move, so the end stays at the
    // start.
    form.dtpDuration->setTime(QTime(1, 0, 0));
    EXPECT_DOUBLE_EQ(form.dtpEnd->DateTime(), clock);  // no end to follow

    form.dtpEnd->SetChecked(true);
    // The change handler is called by hand, so the form enables end and duration as it does on a
    // user's check.
    form.dtpEnd->OnChange(form.dtpEnd);  // what the check box reports
    EXPECT_TRUE(form.lbEnd->isEnabled());
    EXPECT_TRUE(form.dtpDuration->isEnabled());
    EXPECT_EQ(form.dtpDuration->time(), QTime(0, 0, 0));  // end = start: no duration

    // Start or duration moves the end; the end sets the duration.
    form.dtpDuration->setTime(QTime(1, 30, 0));
    // 1.5/24 of a day is 90 minutes: the end becomes 14:35:20 plus 1:30.
    EXPECT_EQ(MilliSecondsBetween(form.dtpEnd->DateTime(), clock + 1.5 / 24), 0);
    // Start 09:00:00 with a duration of 1:30 moves the end to 10:30. An end typed as 11:45:10 then
    // sets the duration to 2:45:10.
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
    // 30 Dec 1899 is day 0 of the date serial, so 00:00:00 on it makes the value exactly 0. That
    // is the value the data file keeps for no time, and the one the choice uses for no end.
    form.dtpStart->SetDateTime(EncodeDateTime(1899, 12, 30, 9, 0, 0, 0));
    TypeTime(form.dtpStart, "00:00:00");
    EXPECT_EQ(form.dtpStart->DateTime(), 0);
    EXPECT_FALSE(form.btnStart->isEnabled());
    EXPECT_TRUE(form.btnStart->toolTip().contains("no time")) << form.btnStart->toolTip().toStdString();
    // One second later is a real value again, and the tool tip clears.
    TypeTime(form.dtpStart, "00:00:01");
    EXPECT_TRUE(form.btnStart->isEnabled());
    EXPECT_TRUE(form.btnStart->toolTip().isEmpty());
    // Start and end are restored, then the end is retyped so the form checks again and re-enables
    // Start.
    form.dtpStart->SetDateTime(start);
    form.dtpEnd->SetDateTime(end);
    TypeTime(form.dtpEnd, "09:05:00");
    EXPECT_TRUE(form.btnStart->isEnabled());

    form.edDescription->setText(QStringLiteral("Extra"));
    // CurrentChoice reads start, end and description from the editors; End is 0 only while the end
    // is unchecked.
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
    // The moved dialog's place must come back through pos. A start with the end unchecked gives
    // End 0 and Start at the fixed clock.
    OnModal([](QDialog* d) {
        auto* form = qobject_cast<TActivityTimerBookForm*>(d);
        ASSERT_TRUE(form);
        form->edDescription->setText(QStringLiteral("Planning"));
        d->move(d->pos() + QPoint(10, 20));
        // Clicking Start accepts the dialog, so Execute returns true and fills choice.
        form->btnStart->click();
    });
    EXPECT_TRUE(TActivityTimerBookForm::Execute(pos, nullptr, &choice));
    EXPECT_NE(pos, QPoint(-1, -1));
    EXPECT_EQ(choice.Description, QStringLiteral("Planning"));
    EXPECT_EQ(choice.End, 0);
    EXPECT_DOUBLE_EQ(choice.Start, clock);
}
