// Timers across the clock changes of a European zone, on a replaceable clock and zone: the entry
// spans the time that passed, whatever the wall clock did meanwhile.
#include "RootFixture.h"

#include "model/Activities.h"
#include "model/Projects.h"
#include "model/RunningRecordFile.h"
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
        "$12 9e9 0 45593.6\n",
        "$1234567890ABCDEF0 1 0 1\n",
        "$12 45593.1 7200 45593.6\n\n",
    };
    for (const char* text : refused)
        EXPECT_FALSE(RunningRecord::Parse(text)) << text;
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
