// Timers across the clock changes of a European zone, on a replaceable clock and zone: the entry
// spans the time that passed, whatever the wall clock did meanwhile.
#include "RootFixture.h"

#include "model/Activities.h"
#include "model/Projects.h"
#include "model/RunningRecordFile.h"
#include "model/TimerSwitch.h"
#include "storage/TreeFiler.h"
#include "platform/core/ClockChange.h"

#include <QTimeZone>

namespace {

// The clock as UTC milliseconds; Now() reads it in the zone, as a wall clock does.
class ClockChange : public RootTest
{
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        zone = QTimeZone("Europe/Amsterdam");
        ASSERT_TRUE(zone.isValid());
        SetLocalZone(zone);
        SetNowFunction([this] { return Reading(utc); });
        SetNowUtcOffsetFunction([this] { return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utc, Qt::UTC)); });
    }
    void TearDown() override
    {
        SetNowUtcOffsetFunction(nullptr);
        SetLocalZone(std::nullopt);
        RootTest::TearDown();
    }
    TDateTime Reading(qint64 Ms) const
    {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(Ms, zone);
        return EncodeDateTime(t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                              t.time().second(), t.time().msec());
    }
    static qint64 Utc(int y, int m, int d, int h, int n, int s)
    {
        return QDateTime(QDate(y, m, d), QTime(h, n, s), Qt::UTC).toMSecsSinceEpoch();
    }

    QTimeZone zone;
    qint64 utc = 0;
};

}  // namespace

TEST_F(ClockChange, TimersAcrossBothChangesSpanTheTimeThatPassed)
{
    struct Case
    {
        const char* name;
        qint64 start;  // UTC
        int seconds;   // the time that passed
        TDateTime startReading, endReading, wallEnd;
    };
    const Case cases[] = {
        // The clock goes back from 03:00 CEST to 02:00 CET (01:00 UTC).
        {"autumn, 25 s", Utc(2024, 10, 27, 0, 59, 45), 25, EncodeDateTime(2024, 10, 27, 2, 59, 45, 0),
         EncodeDateTime(2024, 10, 27, 3, 0, 10, 0), EncodeDateTime(2024, 10, 27, 2, 0, 10, 0)},
        {"autumn, an hour", Utc(2024, 10, 27, 0, 30, 0), 3600, EncodeDateTime(2024, 10, 27, 2, 30, 0, 0),
         EncodeDateTime(2024, 10, 27, 3, 30, 0, 0), EncodeDateTime(2024, 10, 27, 2, 30, 0, 0)},
        // The clock goes forward from 02:00 CET to 03:00 CEST (01:00 UTC).
        {"spring, 25 s", Utc(2024, 3, 31, 0, 59, 45), 25, EncodeDateTime(2024, 3, 31, 1, 59, 45, 0),
         EncodeDateTime(2024, 3, 31, 2, 0, 10, 0), EncodeDateTime(2024, 3, 31, 3, 0, 10, 0)},
        {"spring, an hour", Utc(2024, 3, 31, 0, 30, 0), 3600, EncodeDateTime(2024, 3, 31, 1, 30, 0, 0),
         EncodeDateTime(2024, 3, 31, 2, 30, 0, 0), EncodeDateTime(2024, 3, 31, 3, 30, 0, 0)},
        // No change: the end is the wall clock.
        {"a summer night", Utc(2024, 7, 1, 0, 30, 0), 3600, EncodeDateTime(2024, 7, 1, 2, 30, 0, 0),
         EncodeDateTime(2024, 7, 1, 3, 30, 0, 0), EncodeDateTime(2024, 7, 1, 3, 30, 0, 0)},
    };
    for (const Case& c : cases) {
        // Stopped, and switched to another project.
        for (const bool switchOver : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (switchOver ? ", switched" : ", stopped"));
            TZentavoProject* p = AddProject("P");
            TZentavoProject* q = AddProject("Q");
            utc = c.start;
            p->SetActive(true);
            TZentavoActivity* a = root->ActiveActivity();
            EXPECT_EQ(a->StartTime(), c.startReading);
            utc += qint64(c.seconds) * 1000;
            EXPECT_EQ(Now(), c.wallEnd);
            EXPECT_EQ(qRound64(a->Duration() * 86400), c.seconds);  // while it runs
            if (switchOver)
                q->SetActive(true);
            else
                p->SetActive(false);
            ASSERT_EQ(p->Activities()->Count(), 1);  // never removed as too short
            EXPECT_EQ(DateTimeToMilliSeconds(a->StoredEndTime()), DateTimeToMilliSeconds(c.endReading));
            EXPECT_EQ(qRound64(a->Duration() * 86400), c.seconds);
            EXPECT_EQ(DateTimeToMilliSeconds(WallReadingAfter(a->StartTime(), a->StartOffset(), a->Duration())),
                      DateTimeToMilliSeconds(c.wallEnd));
            root->SetActiveActivity(nullptr);
            root->Projects()->RemoveProject(p, false);
            root->Projects()->RemoveProject(q, false);
        }
    }
}

// A reading shown twice, or skipped, takes the smaller offset: a span counted from it is never
// made longer than the time that passed.
TEST_F(ClockChange, OffsetOfAReading)
{
    const struct
    {
        TDateTime reading;
        int offset;
    } cases[] = {
        {EncodeDateTime(2024, 10, 27, 1, 59, 59, 0), 7200},
        {EncodeDateTime(2024, 10, 27, 2, 30, 0, 0), 3600},  // shown twice
        {EncodeDateTime(2024, 10, 27, 3, 0, 0, 0), 3600},
        {EncodeDateTime(2024, 3, 31, 1, 59, 59, 0), 3600},
        {EncodeDateTime(2024, 3, 31, 2, 30, 0, 0), 3600},  // skipped
        {EncodeDateTime(2024, 3, 31, 3, 0, 0, 0), 7200},
        {EncodeDateTime(2024, 1, 15, 12, 0, 0, 0), 3600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalUtcOffsetAt(c.reading), c.offset) << DateTimeToMilliSeconds(c.reading);
}

// A timer that ran before a crash: its record gives its start offset and the last moment the
// program was known to run, so the question after the crash counts from there.
TEST_F(ClockChange, ProgressRecordOfARunningTimer)
{
    TZentavoProject* p = AddProject("P");
    utc = Utc(2024, 10, 27, 0, 59, 45);
    p->SetActive(true);
    TZentavoActivity* a = root->ActiveActivity();
    utc += 20 * 60 * 1000;
    const std::optional<RunningRecord::TRecord> record = RunningRecord::Current(root);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ID, a->ID());
    EXPECT_EQ(record->StartOffset, 7200);
    EXPECT_EQ(DateTimeToMilliSeconds(record->Alive), DateTimeToMilliSeconds(EncodeDateTime(2024, 10, 27, 3, 19, 45, 0)));
    EXPECT_EQ(RunningRecord::Parse(RunningRecord::Text(*record)), record);

    // The data file held it as running with the end of its last save, 3 s after the start.
    root->SetActiveActivity(nullptr);
    a->SetEndTime(IncDateTime(a->StartTime(), 3 * Second));
    root->SetSleepActivity(a);
    RunningRecord::TRecord other = *record;
    other.ID += 1;
    EXPECT_FALSE(RunningRecord::ApplyTo(root, other));
    EXPECT_EQ(qRound64(a->Duration() * 86400), 3);
    ASSERT_TRUE(RunningRecord::ApplyTo(root, *record));
    EXPECT_EQ(qRound64(a->Duration() * 86400), 20 * 60);
    // While its question waits, the held entry keeps its record: a second crash loses nothing.
    EXPECT_EQ(RunningRecord::Current(root), record);
    // An older record does not shorten what the file holds.
    RunningRecord::TRecord older = *record;
    older.Alive = IncDateTime(a->StartTime(), Second);
    EXPECT_TRUE(RunningRecord::ApplyTo(root, older));
    EXPECT_EQ(qRound64(a->Duration() * 86400), 20 * 60);
}

TEST(RunningRecordText, OnlyOneWellFormedLineReads)
{
    const RunningRecord::TRecord r{0x3A5F00C200000012, 45593.124826388889, 7200, 45593.6459375};
    EXPECT_EQ(RunningRecord::Parse(RunningRecord::Text(r)), r);
    const char* refused[] = {
        "",
        "$12 1 0",
        "12 45593.1 7200 45593.6\n",
        "$12 45593.1 7200 45593.6 9\n",
        "$12 nan 7200 45593.6\n",
        "$12 45593.1 7200 inf\n",
        "$12 45593.1 100000 45593.6\n",
        "$12 45593.1 86400 45593.6\n",   // no zone is a day off UTC
        "$12 45593.1 -50401 45593.6\n",
        "$12 9e9 0 45593.6\n",
        "$1234567890ABCDEF0 1 0 1\n",
        "$12 45593.1 7200 45593.6\n\n",
    };
    for (const char* text : refused)
        EXPECT_FALSE(RunningRecord::Parse(text)) << text;
    // The zones furthest from UTC.
    EXPECT_TRUE(RunningRecord::Parse("$12 45593.1 50400 45593.6\n"));
    EXPECT_TRUE(RunningRecord::Parse("$12 45593.1 -43200 45593.6\n"));
}

// A record whose last moment lies after now, or before the start, was never seen: it is damage,
// and the entry keeps what the data file holds.
TEST_F(ClockChange, ProgressRecordFromTheFutureIsRefused)
{
    TZentavoProject* p = AddProject("P");
    utc = Utc(2026, 7, 1, 8, 0, 0);
    p->SetActive(true);
    TZentavoActivity* a = root->ActiveActivity();
    utc += 10 * 60 * 1000;
    const RunningRecord::TRecord record = *RunningRecord::Current(root);
    root->SetActiveActivity(nullptr);
    a->SetEndTime(IncDateTime(a->StartTime(), 3 * Second));
    root->SetSleepActivity(a);
    for (const TDateTime alive : {IncDateTime(record.Alive, 365.0 * 3), IncDateTime(record.Alive, Second),
                                  IncDateTime(record.Start, -Second)}) {
        RunningRecord::TRecord damaged = record;
        damaged.Alive = alive;
        EXPECT_FALSE(RunningRecord::ApplyTo(root, damaged));
        EXPECT_EQ(qRound64(a->Duration() * 86400), 3);
    }
    ASSERT_TRUE(RunningRecord::ApplyTo(root, record));
    EXPECT_EQ(qRound64(a->Duration() * 86400), 10 * 60);
}

// Starts the user picks are moments with their own offset: one in the repeated autumn hour, or
// "N minutes ago" across either change, counts the real time that passed, and a stop or a switch
// keeps it.
TEST_F(ClockChange, PickedStartsCountTheTimeThatPassed)
{
    struct Case
    {
        const char* name;
        qint64 now;         // UTC, when the start is picked
        int minutesAgo;     // the start, in real minutes before now
        TDateTime reading;  // what the clock showed then
        int offset;
        bool switchOver;
    };
    const Case cases[] = {
        // 02:37:41 CEST, the first pass: the proposed start is now.
        {"first pass, now", Utc(2026, 10, 25, 0, 37, 41), 0, EncodeDateTime(2026, 10, 25, 2, 37, 41, 0), 7200, true},
        {"first pass, now, stopped", Utc(2026, 10, 25, 0, 37, 41), 0, EncodeDateTime(2026, 10, 25, 2, 37, 41, 0), 7200,
         false},
        // 02:18 CET, the second pass: 30 minutes ago was 02:48 CEST.
        {"second pass, 30 min ago", Utc(2026, 10, 25, 1, 18, 0), 30, EncodeDateTime(2026, 10, 25, 2, 48, 0, 0), 7200,
         false},
        // 03:06 CEST after the spring change: 30 minutes ago was 01:36 CET.
        {"spring, 30 min ago", Utc(2027, 3, 28, 1, 6, 0), 30, EncodeDateTime(2027, 3, 28, 1, 36, 0, 0), 3600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZentavoProject* p = AddProject("P");
        TZentavoProject* q = AddProject("Q");
        utc = c.now;
        const TClockMoment start = MomentAfter(NowMoment(), -c.minutesAgo / 1440.0);
        EXPECT_EQ(DateTimeToMilliSeconds(start.Reading), DateTimeToMilliSeconds(c.reading));
        EXPECT_EQ(start.Offset, c.offset);
        const TTimerSwitchPlan plan = PlanTimerSwitch(p, start, true);
        EXPECT_TRUE(plan.Overlaps.empty());
        ApplyTimerSwitch(plan, false);
        TZentavoActivity* a = root->ActiveActivity();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->StartOffset(), c.offset);
        utc += 10 * 60 * 1000;
        EXPECT_EQ(qRound64(a->Duration() * 86400), (c.minutesAgo + 10) * 60);
        if (c.switchOver)
            q->SetActive(true);
        else
            p->SetActive(false);
        ASSERT_EQ(p->Activities()->Count(), 1);  // never removed as too short
        EXPECT_FALSE(a->Deleted());
        EXPECT_EQ(qRound64(a->Duration() * 86400), (c.minutesAgo + 10) * 60);
        root->SetActiveActivity(nullptr);
        root->Projects()->RemoveProject(p, false);
        root->Projects()->RemoveProject(q, false);
    }
}

// In the second pass, "60 minutes ago" (02:18 CEST) lies before an entry running since 02:44:50
// CEST: the overlap is asked about and the running entry keeps all its time; "30 minutes ago"
// (02:48 CEST) ends it there. A stop at 02:50 CEST ends it at that real moment.
TEST_F(ClockChange, PastSwitchInTheRepeatedHourSeesTheRunningEntry)
{
    const struct
    {
        int minutesAgo;
        bool stop;
        bool overlaps;
        int keptSeconds;  // what the running entry keeps
    } cases[] = {
        {60, false, true, 33 * 60 + 10},
        {30, false, false, 3 * 60 + 10},
        {28, true, false, 5 * 60 + 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minutesAgo << " minutes ago" << (c.stop ? ", a stop" : ""));
        TZentavoProject* p = AddProject("P");
        TZentavoProject* q = AddProject("Q");
        utc = Utc(2026, 10, 25, 0, 44, 50);  // 02:44:50 CEST
        p->SetActive(true);
        TZentavoActivity* running = root->ActiveActivity();
        utc = Utc(2026, 10, 25, 1, 18, 0);  // 02:18 CET
        const TClockMoment at = MomentAfter(NowMoment(), -c.minutesAgo / 1440.0);
        EXPECT_EQ(at.Offset, 7200);
        const TTimerSwitchPlan plan = PlanTimerSwitch(c.stop ? p : q, at, !c.stop);
        EXPECT_FALSE(plan.DropsRunning);
        ASSERT_EQ(plan.Overlaps.size(), c.overlaps ? 1u : 0u);
        if (c.overlaps)
            EXPECT_EQ(plan.Overlaps[0], running);
        EXPECT_EQ(qRound64(DateTimeSpan(running->StartTime(), plan.RunningEnd) * 86400), c.keptSeconds);
        ApplyTimerSwitch(plan, false);
        EXPECT_EQ(root->ActiveProject(), c.stop ? nullptr : q);
        EXPECT_EQ(qRound64(running->Duration() * 86400), c.keptSeconds);
        // It ran across the change only where it ran until now.
        EXPECT_EQ(running->ClockShift(), c.overlaps ? -3600 : 0);
        if (!c.stop) {
            utc += 60 * 1000;
            EXPECT_EQ(qRound64(root->ActiveActivity()->Duration() * 86400), (c.minutesAgo + 1) * 60);
        }
        root->SetActiveActivity(nullptr);
        root->Projects()->RemoveProject(p, false);
        root->Projects()->RemoveProject(q, false);
    }
}

// The clock-change mark belongs to entries the program timed across a change; it survives a save
// and a load, and a hand-typed entry over the same hours has none.
TEST_F(ClockChange, OnlyTimedEntriesCarryTheClockChange)
{
    TZentavoProject* p = AddProject("P");
    utc = Utc(2026, 10, 25, 0, 30, 0);  // 02:30 CEST
    p->SetActive(true);
    TZentavoActivity* timed = root->ActiveActivity();
    utc += 60 * 60 * 1000;  // 02:30 CET
    p->SetActive(false);
    EXPECT_EQ(timed->ClockShift(), -3600);
    EXPECT_EQ(DateTimeToMilliSeconds(timed->StoredEndTime()),
              DateTimeToMilliSeconds(EncodeDateTime(2026, 10, 25, 3, 30, 0, 0)));

    const struct
    {
        TDateTime start, end;
    } typed[] = {
        {EncodeDateTime(2026, 10, 25, 1, 0, 0, 0), EncodeDateTime(2026, 10, 25, 2, 30, 0, 0)},
        {EncodeDateTime(2026, 10, 25, 2, 30, 0, 0), EncodeDateTime(2026, 10, 25, 3, 30, 0, 0)},
        {EncodeDateTime(2027, 3, 28, 1, 30, 0, 0), EncodeDateTime(2027, 3, 28, 3, 30, 0, 0)},
    };
    for (const auto& t : typed) {
        TZentavoActivity* a = p->Activities()->Add(true);
        a->SetStartTime(t.start);
        a->SetEndTime(t.end);
        EXPECT_EQ(a->ClockShift(), 0);
    }

    // Written and read back; an edit of its end makes it a typed entry.
    auto node = TTreeFilerNode::Create();
    timed->WriteToFiler(node.get());
    TZentavoActivity* read = p->Activities()->Add(true);
    read->ReadFromFiler(node.get());
    EXPECT_EQ(read->ClockShift(), -3600);
    read->SetEndTime(IncDateTime(read->StoredEndTime(), -Minute));
    EXPECT_EQ(read->ClockShift(), 0);
    // A damaged value marks nothing.
    node->WriteInteger("ClockShift", 999999);
    TZentavoActivity* damaged = p->Activities()->Add(true);
    damaged->ReadFromFiler(node.get());
    EXPECT_EQ(damaged->ClockShift(), 0);
}

// A suspend across the change: the time away is the time that passed.
TEST_F(ClockChange, TimeAwayAcrossTheChange)
{
    auto window = std::make_unique<FakeFloatingWindow>();
    FakeFloatingWindow* floating = window.get();
    root->SetFloatingWindow(std::move(window));
    TZentavoProject* p = AddProject("P");
    utc = Utc(2024, 10, 27, 0, 40, 0);  // 02:40 CEST
    p->SetActive(true);
    TZentavoActivity* a = root->ActiveActivity();
    utc += 10 * 60 * 1000;
    root->Sleep();
    utc += 20 * 60 * 1000;  // 02:10 CET
    root->WakeUp();
    ASSERT_EQ(floating->questions.size(), 1u);
    EXPECT_EQ(floating->questions[0].Header, "You were 20 min away!");
    EXPECT_TRUE(floating->questions[0].Text.endsWith("This results in a duration of 30 min"))
        << floating->questions[0].Text.toStdString();
    floating->questions[0].OnAnswer(true, 1);
    EXPECT_EQ(root->ActiveActivity(), a);
    EXPECT_EQ(qRound64(a->Duration() * 86400), 30 * 60);
}
