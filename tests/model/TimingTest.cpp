/*
 * Exercises the timer model through the RootTest fixture. It covers starting and stopping
 * projects, switching between them now or at a chosen past moment, the minimum duration rule,
 * which projects may time, what a new entry copies from older ones, sleep and wake, and freeing a
 * running activity. Each test builds projects on the fixture's root and moves the fixture's clock
 * with Advance or by adding to clock. It then reads back the active activity, stored end times,
 * durations and the change counter. Looping tests clear the active activity and remove their
 * projects after each pass, so every case starts with nothing running.
 */
#include "RootFixture.h"

#include "model/CloudInterface.h"
#include "model/TimerSwitch.h"
#include "platform/core/Exception.h"

namespace {

using Timing = RootTest;

// Starting stamps the new activity with the fixture clock and marks it modified. Stopping writes
// the clock as its stored end, so later Advance calls no longer lengthen it: 90 plus 30 seconds
// gives 120, not 720.
TEST_F(Timing, StartOpensAnActivityNowAndStopClosesIt)
{
    TZentavoProject* p = AddProject("P");
    p->SetActive(true);
    ASSERT_TRUE(p->Active());
    TZentavoActivity* a = root->ActiveActivity();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Project(), p);
    EXPECT_EQ(a->StartTime(), clock);
    EXPECT_EQ(a->Description(), "New...");
    EXPECT_EQ(a->Status(), "Open");
    EXPECT_EQ(a->Modified(), msModified);
    EXPECT_NE(a->ID(), 0);
    EXPECT_EQ(root->LastActiveProject(), p);
    EXPECT_GT(changes, 0);

    Advance(90);
    EXPECT_NEAR(a->Duration(), 90 * Second, 1e-9);  // grows with the clock while it runs
    Advance(30);
    // The counter is reset before the stop, so the later check shows that stopping raises its own
    // change notifications.
    changes = 0;
    p->SetActive(false);
    EXPECT_FALSE(p->Active());
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_EQ(a->StoredEndTime(), clock);
    // The 600 seconds after the stop must not count, so the duration stays at the 120 seconds that
    // ran.
    Advance(600);
    EXPECT_NEAR(a->Duration(), 120 * Second, 1e-9);
    EXPECT_GT(changes, 0);
}

// A switch ends the previous entry at the same clock value the new one starts at. It also marks
// the previous entry modified again, even after it was set unchanged.
TEST_F(Timing, SwitchClosesThePreviousAtTheMomentOfTheSwitch)
{
    TZentavoProject* p = AddProject("P");
    TZentavoProject* q = AddProject("Q");
    p->SetActive(true);
    TZentavoActivity* first = root->ActiveActivity();
    first->SetModifiedState(msUnchanged);
    Advance(300);
    q->SetActive(true);
    EXPECT_FALSE(p->Active());
    EXPECT_TRUE(q->Active());
    EXPECT_EQ(first->StoredEndTime(), clock);
    EXPECT_EQ(first->Modified(), msModified);
    EXPECT_EQ(root->LastActiveProject(), q);

    // Closed while a sync sends it, it is modified again: the answer's running copy must not take
    // the stop back, and the end goes out next time.
    TZentavoActivity* second = root->ActiveActivity();
    second->SetModifiedState(msPending);
    Advance(10);
    p->SetActive(true);
    EXPECT_EQ(second->Modified(), msModified);
    EXPECT_EQ(second->StoredEndTime(), clock);
}

// Each case starts a project, lets c.seconds pass and stops it, with the minimum given in seconds.
// Only a strictly shorter entry goes: 59 seconds under a 60 minimum is removed, while exactly 60
// stays.
TEST_F(Timing, MinimumDurationRemovesOnlyStrictlyShorterActivities)
{
    struct Case
    {
        bool cloud;
        int minimum;
        double seconds;
        bool kept;
    };
    const Case cases[] = {
        {false, 1, 0.5, false}, {false, 1, 1, true},   {false, 60, 59, false},
        {false, 60, 60, true},  {true, 1, 0.5, false}, {true, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cloud << " " << c.minimum << " " << c.seconds);
        root->SetMinimumDuration(c.minimum);
        TZentavoProject* p = AddProject("P");
        // A cloud project with an id and the owner role keeps the short entry in its list and
        // flags it deleted instead, so the count is 1 in every cloud case.
        if (c.cloud) {
            p->SetdbID(7);
            p->SetCloudOptions(coOwner);
        }
        p->SetActive(true);
        TZentavoActivity* a = root->ActiveActivity();
        clock += c.seconds * Second;
        p->SetActive(false);
        if (c.cloud) {
            ASSERT_EQ(p->Activities()->Count(), 1);
            EXPECT_EQ(a->Deleted(), !c.kept);
        } else {
            EXPECT_EQ(p->Activities()->Count(), c.kept ? 1 : 0);
        }
        // Removing the project after each pass keeps earlier entries out of later cases.
        root->Projects()->RemoveProject(p, false);
    }
}

// CanTime must agree with both a start now and a start in the past. With dbID 0 any role may time.
// With a dbID only the listed roles may, while read-only, 0 and an unknown 99 are refused.
TEST_F(Timing, OnePredicateDecidesWhoMayTime)
{
    struct Case
    {
        int dbID;
        int role;
        bool canTime;
    };
    const Case cases[] = {
        {0, 0, true},          {0, coReadOnly, true}, {5, coOwner, true},     {5, coReadWrite, true},
        {5, coPersonal, true}, {5, coRestricted, true}, {5, coModerator, true}, {5, coReadOnly, false},
        {5, 0, false},         {5, 99, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dbID << " role " << c.role);
        TZentavoProject* p = AddProject("P");
        p->SetdbID(c.dbID);
        p->SetCloudOptions(c.role);
        EXPECT_EQ(p->CanTime(), c.canTime);
        // A refused start must neither run nor raise any change notification.
        changes = 0;
        p->SetActive(true);
        EXPECT_EQ(p->Active(), c.canTime);
        EXPECT_EQ(changes > 0, c.canTime);
        // Clearing the active activity between the two starts lets the past start be judged on its
        // own.
        root->SetActiveActivity(nullptr);
        p->SetActivePast(true, At(clock - Hour));
        EXPECT_EQ(p->Active(), c.canTime);
        root->SetActiveActivity(nullptr);
        root->Projects()->RemoveProject(p, false);
    }
}

// Two open entries share the task. The older one belongs to the cloud user set below and the newer
// one to someone else. The start copies the description from this user's latest entry, while the
// entries' 70 and 80 decide the price.
TEST_F(Timing, StartTakesTaskAndTextOfTheLatestOpenEntryOfThisUser)
{
    TZentavoTask* work = root->Tasks()->Add("Work");
    work->SetPrice(59);
    TZentavoProject* p = AddProject("P");
    TZentavoActivity* mine = AddEntry(p, clock - 2, 1, "Work", 70);
    mine->SetDescription("Mine");
    TZentavoActivity* other = AddEntry(p, clock - 1, 1, "Work", 80);
    other->SetDescription("Theirs");
    other->SetUserName("Someone else");
    SetCloudUserName("Me");

    p->SetActive(true);
    TZentavoActivity* a = root->ActiveActivity();
    EXPECT_EQ(a->Description(), "Mine");
    EXPECT_EQ(a->TaskName(), "Work");
    // The price comes from the newest non-deleted entry of any user.
    EXPECT_EQ(a->Price(), 80);

    // The started activity is deleted and the other entry is reassigned to Me, which makes it this
    // user's latest, so its text is taken.
    root->SetActiveActivity(nullptr);
    a->Delete();
    other->SetUserName("Me");
    p->SetActive(true);
    EXPECT_EQ(root->ActiveActivity()->Description(), "Theirs");
    // The cloud user name is cleared so that later tests see none.
    SetCloudUserName(QString());
}

// With no entries and no tasks the start falls back to the default text, no task, price 0 and the
// standard task type. FindPrice with an empty name then finds nothing.
TEST_F(Timing, EmptyProjectWithoutTasksStartsABareActivity)
{
    TZentavoProject* p = AddProject("P");
    p->SetActive(true);
    TZentavoActivity* a = root->ActiveActivity();
    EXPECT_EQ(a->Description(), "New...");
    EXPECT_EQ(a->TaskName(), "");
    EXPECT_EQ(a->Price(), 0);
    EXPECT_EQ(a->TaskType(), ttStandard);
    EXPECT_FALSE(p->FindPrice(QString(), a, false, false));
}

// Starting Q 20 minutes back ends P at that same moment. Of the hour since P started, 40 minutes
// go to P and 20 to Q.
TEST_F(Timing, StartInThePastClosesThePreviousAtThatTime)
{
    TZentavoProject* p = AddProject("P");
    TZentavoProject* q = AddProject("Q");
    p->SetActive(true);
    TZentavoActivity* first = root->ActiveActivity();
    Advance(3600);
    q->SetActivePast(true, At(clock - 20 * Minute));
    TZentavoActivity* second = root->ActiveActivity();
    EXPECT_EQ(second->Project(), q);
    EXPECT_EQ(second->StartTime(), clock - 20 * Minute);
    EXPECT_EQ(first->StoredEndTime(), clock - 20 * Minute);
    EXPECT_NEAR(first->Duration() + second->Duration(), Hour, 1e-9);  // no time counted twice

    // A chosen time before the previous start: the previous keeps its time and ends now.
    Advance(60);
    // Q started 20 minutes back and one more minute has run, so ending it now gives it 21 minutes.
    p->SetActivePast(true, At(second->StartTime() - Hour));
    EXPECT_EQ(second->StoredEndTime(), clock);
    EXPECT_NEAR(second->Duration(), 21 * Minute, 1e-9);
}

TEST_F(Timing, StopInThePast)
{
    // A 3600-second minimum would remove a 300-second entry on a normal stop, but a past stop
    // keeps it.
    root->SetMinimumDuration(3600);
    TZentavoProject* p = AddProject("P");
    p->SetActive(true);
    TZentavoActivity* a = root->ActiveActivity();
    Advance(600);
    p->SetActivePast(false, At(clock - 300 * Second));
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    ASSERT_EQ(p->Activities()->Count(), 1);  // no minimum check here
    EXPECT_NEAR(a->Duration(), 300 * Second, 1e-9);

    // Before its start the entry would lose all its time: it ends now.
    p->SetActive(true);
    TZentavoActivity* b = root->ActiveActivity();
    Advance(120);
    // An hour back lies before the entry's start 120 seconds ago, so it ends at the current clock
    // and keeps its 120 seconds.
    p->SetActivePast(false, At(clock - Hour));
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_NEAR(b->Duration(), 120 * Second, 1e-9);
}

// "Add activity..." (a start, also on the running project) and "Toggle timer in past" (a start
// elsewhere, a stop of the running project) at moments before, at and after the running entry's
// start: no recorded time is lost unless the user lets the entry go, and what the new entry
// overlaps is known before it is made.
TEST_F(Timing, PastSwitchKeepsRecordedTimeAndFindsOverlaps)
{
    // StartOther starts Globex at the chosen moment, StartSame starts Acme again, and StopOwn
    // stops Acme. StopOwn is the only kind planned as a stop.
    enum TKind { StartOther, StartSame, StopOwn };
    struct Case
    {
        TKind kind;
        int minutes;  // the chosen moment, from the running entry's start
        bool drops;
        int keptMinutes;  // what the running entry keeps (22 minutes ran)
        std::vector<QString> overlaps;
        bool letGo = false;  // the answer to the drop question
    };
    // Acme has run 22 minutes. Globex holds this user's entry from 60 to 30 minutes before Acme's
    // start. At -40 the new entry overlaps both; at -10 or 0 only the running entry, which keeps
    // all 22 minutes; at +10 the running entry is cut to 10 and nothing overlaps. A stop at or
    // before the start would leave nothing, so it asks.
    const Case cases[] = {
        {StartOther, -40, false, 22, {"Acme", "Globex"}},
        {StartOther, -10, false, 22, {"Acme"}},
        {StartOther, 0, false, 22, {"Acme"}},
        {StartOther, 10, false, 10, {}},
        {StartSame, -10, false, 22, {"Acme"}},
        {StartSame, 0, false, 22, {"Acme"}},
        {StartSame, 10, false, 10, {}},
        {StopOwn, -10, true, 22, {}, true},
        {StopOwn, -10, true, 22, {}, false},
        {StopOwn, 0, true, 22, {}, true},
        {StopOwn, 0, true, 22, {}, false},
        {StopOwn, 10, false, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.minutes << " min");
        TZentavoProject* acme = AddProject("Acme");
        TZentavoProject* globex = AddProject("Globex");
        const TDateTime start = clock;
        TZentavoActivity* closed = AddEntry(globex, start - 60 * Minute, 0.5);
        AddEntry(globex, start - 50 * Minute, 1)->SetUserName("Someone else");  // not this user's time
        acme->SetActive(true);
        TZentavoActivity* running = root->ActiveActivity();
        Advance(22 * 60);
        // The chosen moment is counted from Acme's start, not from the current clock, which is 22
        // minutes later.
        const TDateTime t = start + c.minutes * Minute;
        TZentavoProject* chosen = c.kind == StartOther ? globex : acme;

        // The plan is made before anything changes, so the drop flag, running end and overlaps can
        // be checked and told first. The last argument is false only for the stop.
        const TTimerSwitchPlan plan = PlanTimerSwitch(chosen, At(t), c.kind != StopOwn);
        EXPECT_EQ(plan.Running, running);
        EXPECT_EQ(plan.DropsRunning, c.drops);
        EXPECT_NEAR(DateTimeSpan(start, plan.RunningEnd), c.keptMinutes * Minute, 1e-9);
        std::vector<QString> names;
        for (const TZentavoActivity* a : plan.Overlaps)
            names.push_back(a == closed ? QStringLiteral("Globex") : a->Project()->Name());
        EXPECT_EQ(names, c.overlaps);
        // The overlap text must be empty exactly when the plan found no overlaps.
        const QString told = OverlapText(plan.Overlaps, t, 0, plan.RunningEnd, plan.Running);
        EXPECT_EQ(told.isEmpty(), c.overlaps.empty());
        EXPECT_EQ(DropRunningText(plan).isEmpty(), !c.drops);

        if (c.drops) {
            // The question says what each answer does, and each does it: Yes lets the entry go,
            // No stops it now with all its time.
            EXPECT_TRUE(DropRunningText(plan).contains("Remove the running entry? Yes removes it with its 22 min; "
                                                       "No stops it now and keeps all its time."))
                << DropRunningText(plan).toStdString();
            // With letGo the running entry goes along with its 22 minutes. Without it, the entry
            // stops at the current clock.
            ApplyTimerSwitch(plan, c.letGo);
            EXPECT_EQ(root->ActiveActivity(), nullptr);
            ASSERT_EQ(acme->Activities()->Count(), c.letGo ? 0 : 1);
            if (!c.letGo) {
                EXPECT_EQ(running->StoredEndTime(), clock);
                EXPECT_NEAR(running->Duration(), 22 * Minute, 1e-9);
            }
        } else {
            ApplyTimerSwitch(plan, false);
            EXPECT_NEAR(running->Duration(), c.keptMinutes * Minute, 1e-9);
            if (c.kind == StopOwn) {
                EXPECT_EQ(root->ActiveActivity(), nullptr);
            } else {
                ASSERT_NE(root->ActiveActivity(), nullptr);
                EXPECT_NE(root->ActiveActivity(), running);
                EXPECT_EQ(root->ActiveProject(), chosen);
                EXPECT_EQ(root->ActiveActivity()->StartTime(), t);
            }
        }
        // The earlier closed entry keeps its half hour in every case, so no switch may shorten it.
        EXPECT_NEAR(closed->Duration(), 0.5 * Hour, 1e-9);
        root->SetActiveActivity(nullptr);
        root->Projects()->RemoveProject(acme, false);
        root->Projects()->RemoveProject(globex, false);
    }
}

// Sleep closes the running local activity at the sleep moment and holds it. A wake 4:59 later,
// under the time-out, reopens the same activity with its first start, so the absence counts.
TEST_F(Timing, SleepAndWakeResumeAtOnceUnderTheTimeOut)
{
    TZentavoProject* p = AddProject("P");
    p->SetActive(true);
    TZentavoActivity* a = root->ActiveActivity();
    const TDateTime start = a->StartTime();
    Advance(60);
    root->Sleep();
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_EQ(root->SleepActivity(), a);
    EXPECT_EQ(a->StoredEndTime(), clock);

    Advance(4 * 60 + 59);  // one second under the 5 minutes
    root->WakeUp();
    EXPECT_EQ(root->ActiveActivity(), a);
    EXPECT_EQ(root->SleepActivity(), nullptr);
    EXPECT_EQ(a->StartTime(), start);
    EXPECT_NEAR(a->Duration(), clock - start, 1e-9);
}

// A time-out of 0 turns the question off: after three days away the held activity simply resumes.
TEST_F(Timing, WakeWithoutTimeOutResumesHoweverLongTheAbsence)
{
    root->SetIdleReminderTimeOut(0);
    TZentavoProject* p = AddProject("P");
    p->SetActive(true);
    TZentavoActivity* a = root->ActiveActivity();
    root->Sleep();
    Advance(3 * 86400);
    root->WakeUp();
    EXPECT_EQ(root->ActiveActivity(), a);
}

// At exactly the time-out the wake resumes nothing and asks once through the floating window. The
// text names the 5 minutes away and the 35 minutes a resume would give, that is 30 run plus 5
// away.
TEST_F(Timing, WakeAfterTheTimeOutAsks)
{
    // The root takes the window; fake stays behind only to read the recorded questions.
    auto window = std::make_unique<FakeFloatingWindow>();
    FakeFloatingWindow* fake = window.get();
    root->SetFloatingWindow(std::move(window));
    TZentavoProject* p = AddProject("Site");
    p->SetActive(true);
    TZentavoActivity* a = root->ActiveActivity();
    a->SetDescription("Drafting");
    Advance(30 * 60);
    root->Sleep();
    Advance(5 * 60);  // exactly the time-out
    root->WakeUp();
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    ASSERT_EQ(fake->questions.size(), 1u);
    EXPECT_EQ(fake->questions[0].Header, "You were 5 min away!");
    EXPECT_EQ(fake->questions[0].Text,
              "Activity Drafting in project Site was running, resume activity? This results in a duration of 35 min");
    EXPECT_EQ(fake->questions[0].Type, 1);
    root->WakeUp();  // asked once only
    EXPECT_EQ(fake->questions.size(), 1u);

    fake->questions[0].OnAnswer(true, 2);  // other question types are not ours
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    fake->questions[0].OnAnswer(true, 1);
    EXPECT_EQ(root->ActiveActivity(), a);
    EXPECT_EQ(root->SleepActivity(), nullptr);
    // A resume must have raised the fake window's realigned counter at least once.
    EXPECT_GE(fake->realigned, 1);
}

// A No answer leaves the held activity closed at the sleep moment and drops the hold, and it still
// notifies a change.
TEST_F(Timing, RefusedWakeLeavesTheActivityClosedAtTheSleep)
{
    auto window = std::make_unique<FakeFloatingWindow>();
    FakeFloatingWindow* fake = window.get();
    root->SetFloatingWindow(std::move(window));
    TZentavoProject* p = AddProject("P");
    p->SetActive(true);
    TZentavoActivity* a = root->ActiveActivity();
    Advance(60);
    root->Sleep();
    const TDateTime slept = clock;
    Advance(3600);
    root->WakeUp();
    ASSERT_EQ(fake->questions.size(), 1u);
    changes = 0;
    fake->questions[0].OnAnswer(false, 1);
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_EQ(root->SleepActivity(), nullptr);
    EXPECT_EQ(a->StoredEndTime(), slept);
    EXPECT_GT(changes, 0);
}

// A late answer must change nothing. If another activity runs it keeps running, and if the held
// one was deleted the hold is already gone, so Yes starts nothing.
TEST_F(Timing, LateAnswerNeverReplacesARunningOrFreedActivity)
{
    auto window = std::make_unique<FakeFloatingWindow>();
    FakeFloatingWindow* fake = window.get();
    root->SetFloatingWindow(std::move(window));
    TZentavoProject* p = AddProject("P");
    TZentavoProject* q = AddProject("Q");

    // Another project started meanwhile.
    p->SetActive(true);
    root->Sleep();
    Advance(3600);
    root->WakeUp();
    q->SetActive(true);
    TZentavoActivity* running = root->ActiveActivity();
    fake->questions.back().OnAnswer(true, 1);
    EXPECT_EQ(root->ActiveActivity(), running);
    EXPECT_EQ(root->SleepActivity(), nullptr);
    q->SetActive(false);

    // The held activity was deleted meanwhile.
    p->SetActive(true);
    TZentavoActivity* held = root->ActiveActivity();
    Advance(60);
    root->Sleep();
    Advance(3600);
    root->WakeUp();
    // The second wake after an hour away asks a second question.
    ASSERT_EQ(fake->questions.size(), 2u);
    held->Delete();
    EXPECT_EQ(root->SleepActivity(), nullptr);
    fake->questions.back().OnAnswer(true, 1);
    EXPECT_EQ(root->ActiveActivity(), nullptr);
}

// Sleep leaves a cloud project timing and holds nothing. For a local project it holds the
// activity, and a second Sleep with nothing running clears that hold.
TEST_F(Timing, SleepKeepsACloudProjectRunningAndClearsAStaleHold)
{
    TZentavoProject* c = AddProject("Cloud");
    c->SetdbID(3);
    c->SetCloudOptions(coOwner);
    c->SetActive(true);
    TZentavoActivity* a = root->ActiveActivity();
    root->Sleep();
    EXPECT_EQ(root->ActiveActivity(), a);
    EXPECT_EQ(root->SleepActivity(), nullptr);
    c->SetActive(false);

    TZentavoProject* p = AddProject("Local");
    p->SetActive(true);
    root->Sleep();
    ASSERT_NE(root->SleepActivity(), nullptr);
    root->Sleep();  // nothing runs now
    EXPECT_EQ(root->SleepActivity(), nullptr);
}

// Delete on the running activity throws and leaves it in the list. ClearUnmodified, RemoveProject
// and freeing the whole model each stop it first.
TEST_F(Timing, RunningActivityIsNeverFreedSilently)
{
    TZentavoProject* p = AddProject("P");
    p->SetActive(true);
    TZentavoActivity* a = root->ActiveActivity();
    EXPECT_THROW(a->Delete(), Exception);
    EXPECT_EQ(p->Activities()->Count(), 1);

    // Removing it through the list stops it first.
    Advance(120);
    // Marked unchanged so that ClearUnmodified takes it; the stop that removal causes must still
    // notify.
    a->SetModifiedState(msUnchanged);
    changes = 0;
    p->Activities()->ClearUnmodified();
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_EQ(p->Activities()->Count(), 0);
    EXPECT_GT(changes, 0);

    // Removing the project stops it too.
    p->SetActive(true);
    root->Projects()->RemoveProject(p, true);
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_EQ(root->LastActiveProject(), nullptr);

    // Program end with an activity running does not raise.
    TZentavoProject* q = AddProject("Q");
    q->SetActive(true);
    // Freeing the model while Q still runs must not throw.
    FreeZentavo();
    EXPECT_FALSE(ZentavoExists());
}

}  // namespace
