/*
 * Exercises a project's time entries through the RootTest fixture: construction, duration and
 * amount per task type, task and status lookup, change marking, hashing and period numbers,
 * description limits, copying, deletion, totals, search, insertion, purging, cloud send rules,
 * sorting, pre-1900 dates and reading and writing tree filer nodes. Each test builds projects with
 * AddProject and entries with AddEntry against the fixture's root and its clock. Several tests
 * change root-wide state such as global tasks, statuses, the cloud user name or the active entry,
 * so each sets up what it reads itself.
 */
#include "RootFixture.h"

#include "model/CloudInterface.h"
#include "platform/core/Exception.h"
#include "storage/TreeFiler.h"

#include <map>
#include <set>
#include <string>

namespace {

using Activity = RootTest;

// An activity needs a project: constructing one with none throws an Exception with a fixed
// message, and a list owner without a project fails an assertion as soon as it is asked to add.
TEST_F(Activity, RequiresAProject)
{
    try {
        // The constructor is expected to throw, so FAIL() is reached only when it does not.
        TZentavoActivity a(nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "A project is required for an activity");
    }
    TZentavoActivityListOwner orphan(nullptr);
    EXPECT_THROW(orphan.Add(true), EAssertionFailed);
}

// The amount depends on the task type: standard entries pay hours times price, fixed-price entries
// pay the price once, and budget entries pay the price when they have no hours.
TEST_F(Activity, DurationAndAmountByTaskType)
{
    struct Case
    {
        TZentavoTaskType type;
        TDateTime start;
        double hours;
        double price;
        double duration;  // hours
        double euro;
    };
    // Traced cases: standard 2 h at 10 gives 20; a start of 0 counts as unset, so 0 h and 0; fixed
    // price 2 h at 10 gives 10; budget 0 h at 500 gives 500; budget 2 h at 10 gives 20; an end one
    // hour before the start gives 0, not a negative value.
    const Case cases[] = {
        {ttStandard, 45000, 2, 10, 2, 20},  {ttStandard, 0, 2, 10, 0, 0},     {ttFixPrice, 45000, 2, 10, 2, 10},
        {ttBudget, 45000, 0, 500, 0, 500},  {ttBudget, 45000, 2, 10, 2, 20},  {ttStandard, 45000, -1, 10, 0, 0},
    };
    TZentavoProject* p = AddProject("P");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.start << " " << c.hours);
        TZentavoActivity* a = p->Activities()->Add(true);
        a->SetTaskType(c.type);
        a->SetStartTime(c.start);
        // The unset-start case still gets a real end, so only the missing start can zero its
        // result.
        a->SetEndTime(c.start == 0 ? 45000 : c.start + c.hours * Hour);
        a->SetPrice(c.price);
        EXPECT_NEAR(a->DurationHours(), c.duration, 1e-9);
        EXPECT_NEAR(a->Euro(), c.euro, 1e-9);
    }
    // An entry with a start but no end lasts 0; SetDuration then stores the end as start plus
    // duration, 45000 + 3 * Hour.
    TZentavoActivity* unset = p->Activities()->Add(true);
    unset->SetStartTime(45000);
    EXPECT_EQ(unset->Duration(), 0);
    unset->SetDuration(3 * Hour);
    EXPECT_EQ(unset->StoredEndTime(), 45000 + 3 * Hour);
}

// With prices shown, the display setters pass through to Price. Once the project's price option is
// poNone, both display values read 0 and SetDisplayPrice is ignored, so Price keeps 40.
TEST_F(Activity, HiddenPricesShowAsZero)
{
    TZentavoProject* p = AddProject("P");
    // One hour at 30 gives a displayed amount of 30.
    TZentavoActivity* a = AddEntry(p, clock - Hour, 1, "", 30);
    EXPECT_NEAR(a->DisplayEuro(), 30, 1e-6);
    a->SetDisplayPrice(40);
    EXPECT_EQ(a->Price(), 40);
    p->CloudSettings()->SetPriceOption(poNone);
    EXPECT_EQ(a->DisplayEuro(), 0);
    EXPECT_EQ(a->DisplayPrice(), 0);
    a->SetDisplayPrice(50);
    EXPECT_EQ(a->Price(), 40);
}

// SetTaskName looks the name up without regard to case and takes over the found task's spelling,
// type and VAT.
TEST_F(Activity, TaskNameSetterAndVAT)
{
    TZentavoTask* work = root->Tasks()->Add("Work");
    work->SetVAT(0.21);
    TZentavoTask* fix = root->Tasks()->Add("Fixed");
    fix->SetTaskType(ttFixPrice);
    fix->SetVAT(0.09);
    // The default task is what an empty name resolves to.
    fix->SetIsDefault(true);
    TZentavoProject* p = AddProject("P");
    TZentavoActivity* a = p->Activities()->Add(true);

    struct Case
    {
        const char* set;
        const char* name;
        TZentavoTaskType type;
        double vat;
    };
    // An empty name yields the default task Fixed. An unknown name is stored as typed and keeps
    // the type and VAT left by the previous case. "WORK" finds Work again.
    const Case cases[] = {
        {"work", "Work", ttStandard, 0.21},
        {"", "Fixed", ttFixPrice, 0.09},
        {"Unknown", "Unknown", ttFixPrice, 0.09},  // kept as it is, with the current type
        {"WORK", "Work", ttStandard, 0.21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        a->SetTaskName(c.set);
        EXPECT_EQ(a->TaskName(), c.name);
        EXPECT_EQ(a->TaskType(), c.type);
        EXPECT_EQ(a->GetVAT(), c.vat);
    }

    // The project's own tasks replace the global ones.
    p->ProjectTasks()->Add("Own")->SetVAT(0.5);
    // Lower case "own" finds the project's own task, so both the name and the VAT of 0.5 come from
    // it.
    a->SetTaskName("own");
    EXPECT_EQ(a->TaskName(), "Own");
    EXPECT_EQ(a->GetVAT(), 0.5);
}

// A running entry cannot be closed by any route, while a stopped entry moves between open and
// closed, taking the generic names Open and Closed when only the type is set.
TEST_F(Activity, StatusRules)
{
    // A custom closed status, so a name other than Closed can close an entry.
    root->Statuses()->Add("Billed")->SetStatusType(ptsClosed);
    TZentavoProject* p = AddProject("P");
    TZentavoActivity* stopped = AddEntry(p, clock - 1, 1);
    p->SetActive(true);
    // SetActive starts a running entry in the project, which the root then reports as active.
    TZentavoActivity* running = root->ActiveActivity();

    EXPECT_FALSE(running->TrySetStatus("Closed"));
    EXPECT_EQ(running->Status(), "Open");
    EXPECT_TRUE(running->TrySetStatus("Whatever"));  // unknown names read as open
    EXPECT_EQ(running->StatusType(), ptsOpen);
    // Setting the closed type on the running entry is ignored, so it stays open.
    running->SetStatusType(ptsClosed);
    EXPECT_EQ(running->StatusType(), ptsOpen);

    EXPECT_TRUE(stopped->TrySetStatus("Billed"));
    EXPECT_EQ(stopped->StatusType(), ptsClosed);
    // Setting only the type replaces the custom name Billed with the generic Open or Closed.
    stopped->SetStatusType(ptsOpen);
    EXPECT_EQ(stopped->Status(), "Open");
    stopped->SetStatusType(ptsClosed);
    EXPECT_EQ(stopped->Status(), "Closed");

    // A remote running entry refuses closing too.
    p->SetdbID(2);
    // With a server id and the owner option, an entry whose server id is listed among the
    // project's running remote entries counts as running elsewhere.
    p->SetCloudOptions(coOwner);
    stopped->SetStatusType(ptsOpen);
    stopped->SetdbID(900);
    p->ActiveRemoteActivities()->Add(900);
    EXPECT_EQ(stopped->ActiveState(), asRemote);
    EXPECT_FALSE(stopped->TrySetStatus("Closed"));
}

// SetModified marks the entry and its project. When the project has no error, it also sets
// LastError to 1 and a pending-changes text. With a negative error (-3 here) the sync text Failed
// is left as it was.
TEST_F(Activity, ModifiedMarksTheProject)
{
    TZentavoProject* p = AddProject("P");
    TZentavoActivity* a = AddEntry(p, clock, 1);
    p->SetLastError(0);
    p->SetLastSyncInfo("Synchronized");
    p->SetIsModified(false);
    a->SetModified();
    EXPECT_EQ(a->Modified(), msModified);
    EXPECT_TRUE(p->IsModified());
    EXPECT_EQ(p->LastError(), 1);
    EXPECT_EQ(p->LastSyncInfo(), "Changes are pending...");
    p->SetLastError(-3);
    p->SetLastSyncInfo("Failed");
    a->SetModified();
    EXPECT_EQ(p->LastSyncInfo(), "Failed");
}

// IDHash starts at 5381 and folds in the 8 bytes of the 64-bit ID, lowest byte first, as h = h ^
// (h << 5) ^ byte.
TEST_F(Activity, IdentifierHashWeekAndPeriods)
{
    TZentavoProject* p = AddProject("P");
    TZentavoActivity* a = p->Activities()->Add(false);
    a->SetID(0);
    // For ID 0 every byte is zero, so only the shift-and-xor step applies, 8 times.
    EXPECT_EQ(a->IDHash(), [] {
        quint32 h = 5381;
        for (int i = 0; i < 8; ++i)
            h = h ^ (h << 5);
        return h;
    }());
    // The bytes 0x0102030405060708 are hashed in the order 8, 7, ..., 1, matching the expected
    // loop below.
    a->SetID(qint64(0x0102030405060708));
    quint32 h = 5381;
    for (quint32 b : {8u, 7u, 6u, 5u, 4u, 3u, 2u, 1u})
        h = h ^ (h << 5) ^ b;
    EXPECT_EQ(a->IDHash(), h);

    a->SetStartTime(EncodeDateTime(2021, 1, 1, 10, 0, 0, 0));
    // 2021-01-01 falls in ISO week 53, yet the week period is built with the start's calendar
    // year: 2021 * 100 + 53 = 202053. Month and quarter give 202101, the year 2021, the day the
    // whole date number, and no period 0.
    EXPECT_EQ(a->Week(), 53);
    EXPECT_EQ(a->GetPeriod(ptWeek), 202053);
    EXPECT_EQ(a->GetPeriod(ptMonth), 202101);
    EXPECT_EQ(a->GetPeriod(ptQuarter), 202101);
    EXPECT_EQ(a->GetPeriod(ptYear), 2021);
    EXPECT_EQ(a->GetPeriod(ptDay), int(EncodeDate(2021, 1, 1)));
    EXPECT_EQ(a->GetPeriod(ptpNone), 0);
    a->SetStartTime(EncodeDate(2021, 1, 4));  // the cached week goes with the start
    EXPECT_EQ(a->Week(), 1);
}

// Descriptions are cut to 4096 UTF-16 units, never between the two halves of a surrogate pair or
// of a CR LF pair.
TEST_F(Activity, DescriptionIsCutOnACharacterBoundary)
{
    TZentavoProject* p = AddProject("P");
    TZentavoActivity* a = p->Activities()->Add(true);
    // Longer text is cut to exactly 4096 units.
    a->SetDescription(QString(5000, 'x'));
    EXPECT_EQ(a->Description().size(), 4096);
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    // The pair would fill units 4096 and 4097, so the whole character is dropped and 4095 units
    // remain.
    a->SetDescription(QString(4095, 'x') + clef + "tail");
    EXPECT_EQ(a->Description().size(), 4095);
    EXPECT_FALSE(a->Description().back().isHighSurrogate());
    // Nor inside a line break, and every line break is kept as the data file reads it back.
    a->SetDescription(QString(4095, 'x') + "\r\ntail");
    EXPECT_EQ(a->Description(), QString(4095, 'x'));
    // A bare LF and a bare CR each become CR LF, and an existing CR LF stays as it is.
    a->SetDescription("a\nb\rc\r\nd");
    EXPECT_EQ(a->Description(), "a\r\nb\r\nc\r\nd");
    // LF becomes CR LF, which would need units 4096 and 4097, so both are dropped. With 4094 x the
    // CR LF fits exactly and only "b" is cut.
    a->SetDescription(QString(4095, 'x') + "\nb");
    EXPECT_EQ(a->Description(), QString(4095, 'x'));
    a->SetDescription(QString(4094, 'x') + "\nb");
    EXPECT_EQ(a->Description(), QString(4094, 'x') + "\r\n");
}

// CopyActivity takes the times, texts, price, status, key, task type, user and change state of
// another entry, but keeps the target's own ID and project, leaves the server id at 0 and skips
// the invoice number. Assign does take the invoice number.
TEST_F(Activity, CopyTakesTheDataButNotTheIdentity)
{
    TZentavoProject* p = AddProject("P");
    TZentavoProject* q = AddProject("Q");
    // A one-day-old start, 2 hours, task Design, price 75.
    TZentavoActivity* s = AddEntry(p, clock - 1, 2, "Design", 75);
    s->SetdbID(33);
    s->SetDescription("Text");
    s->SetStatus("Closed");
    s->SetKey("k1");
    s->SetTaskType(ttFixPrice);
    s->SetUserName("Ann");
    s->SetInvoiceNumber("INV-1");
    s->SetModifiedState(msPending);
    TZentavoActivity* t = q->Activities()->Add(true);
    const qint64 id = t->ID();
    t->CopyActivity(*s, false);
    EXPECT_EQ(t->ID(), id);
    EXPECT_EQ(t->dbID(), 0);
    EXPECT_EQ(t->Project(), q);
    EXPECT_EQ(t->StartTime(), s->StartTime());
    EXPECT_EQ(t->StoredEndTime(), s->StoredEndTime());
    EXPECT_EQ(t->Description(), "Text");
    EXPECT_EQ(t->TaskName(), "Design");
    EXPECT_EQ(t->Price(), 75);
    EXPECT_EQ(t->Status(), "Closed");
    EXPECT_EQ(t->StatusType(), ptsClosed);
    EXPECT_EQ(t->Key(), "k1");
    EXPECT_EQ(t->TaskType(), ttFixPrice);
    EXPECT_EQ(t->UserName(), "Ann");
    EXPECT_EQ(t->Modified(), msPending);
    EXPECT_EQ(t->InvoiceNumber(), "");
    t->Assign(*s);
    EXPECT_EQ(t->InvoiceNumber(), "INV-1");
}

// In a local project Delete removes the entry at once. In a cloud project it is kept, flagged
// deleted and marked modified so that the deletion can be sent.
TEST_F(Activity, DeleteFreesLocallyAndMarksInTheCloud)
{
    TZentavoProject* p = AddProject("P");
    TZentavoActivity* a = AddEntry(p, clock, 1);
    a->Delete();
    EXPECT_EQ(p->Activities()->Count(), 0);

    // A server id and the owner option make the project a cloud project.
    p->SetdbID(8);
    p->SetCloudOptions(coOwner);
    TZentavoActivity* b = AddEntry(p, clock, 1);
    b->SetModifiedState(msUnchanged);
    b->Delete();
    ASSERT_EQ(p->Activities()->Count(), 1);
    EXPECT_TRUE(b->Deleted());
    EXPECT_EQ(b->Modified(), msModified);
    // A second Delete leaves the already deleted entry's change state untouched.
    b->SetModifiedState(msPending);
    b->Delete();  // once only
    EXPECT_EQ(b->Modified(), msPending);
}

// Totals over a week with one entry per day, filtered by period, status set and task type set;
// Compute and the project's cached totals must agree.
TEST_F(Activity, ComputeSumsBySets)
{
    TZentavoProject* p = AddProject("P");
    const TDateTime monday = EncodeDate(2024, 11, 11);
    // Monday 2 h at 10 (20). Tuesday 1 h at 10, closed (10). Wednesday fixed price 100. Thursday
    // budget 500 with no hours. Friday 5 h, deleted. The Monday before, 4 h at 10 (40).
    AddEntry(p, monday + 9 * Hour, 2, "Work", 10);                     // standard open
    AddEntry(p, monday + 1 + 9 * Hour, 1, "Work", 10)->SetStatusType(ptsClosed);
    TZentavoActivity* fix = AddEntry(p, monday + 2, 3, "", 100);
    fix->SetTaskType(ttFixPrice);
    TZentavoActivity* budget = AddEntry(p, monday + 3, 0, "", 500);
    budget->SetTaskType(ttBudget);
    AddEntry(p, monday + 4, 5, "Work", 10)->SetDeleted(true);
    AddEntry(p, monday - 7, 4, "Work", 10);  // the week before

    struct Case
    {
        TZentavoPeriodType type;
        int period;
        TZentavoStatusTypes statuses;
        TZentavoTaskTypes tasks;
        double hours;
        double euro;
    };
    const int week = GetPeriodNumber(ptWeek, 0, monday);
    // Traced: with no period and empty sets, 2 + 1 + 4 = 7 h and 20 + 10 + 100 + 40 = 170, so the
    // fixed-price entry adds its price but no hours, and budget and deleted entries add nothing.
    // The week drops the earlier 4 h and 40. Open only gives 2 h and 20 + 100. Adding budget to
    // standard gives 20 + 500 and drops the fixed price. The Monday alone gives 2 h and 20.
    const Case cases[] = {
        {ptpNone, 0, {}, {}, 7, 170},
        {ptWeek, week, {}, {}, 3, 130},
        {ptWeek, week, {ptsOpen}, {}, 2, 120},
        {ptWeek, week, {ptsOpen}, {ttStandard, ttBudget}, 2, 520},
        {ptWeek, week, {ptsClosed}, {ttStandard}, 1, 10},
        {ptDay, int(monday), {}, {}, 2, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.period);
        double hours = 0, euro = 0;
        p->Activities()->Compute(hours, euro, c.type, c.period, c.statuses, c.tasks);
        // Hours come back in days, hence the factor 24.
        EXPECT_NEAR(hours * 24, c.hours, 1e-9);
        EXPECT_NEAR(euro, c.euro, 1e-9);
        p->CachedTotals(hours, euro, c.type, c.period, c.statuses, c.tasks);
        EXPECT_NEAR(hours * 24, c.hours, 1e-9);
        EXPECT_NEAR(euro, c.euro, 1e-9);
    }
}

// LastActive returns the latest-starting entry that is standard, open, not deleted and, where a
// cloud user name is set, that user's own. Its search stops after a bounded number of entries.
TEST_F(Activity, LastActiveKeepsItsBound)
{
    SetCloudUserName("Me");
    TZentavoProject* p = AddProject("P");
    // The user's own entry sits before 200 entries of another user, beyond the reach of the
    // search.
    TZentavoActivity* mine = AddEntry(p, clock - 10, 1);
    for (int i = 0; i < 200; ++i)
        AddEntry(p, clock - 5 + i * Minute, 1)->SetUserName("Other");
    EXPECT_EQ(p->Activities()->LastActive(), nullptr);  // 151 examined, none qualified

    // Closer than the bound it is found, and the latest start wins over list order.
    TZentavoProject* q = AddProject("Q");
    TZentavoActivity* later = AddEntry(q, clock - 1, 1);
    TZentavoActivity* earlier = AddEntry(q, clock - 2, 1);
    // These three start later than "later" but are fixed price, closed or deleted, so they are
    // passed over.
    AddEntry(q, clock, 1, "Work")->SetTaskType(ttFixPrice);
    AddEntry(q, clock, 1)->SetStatusType(ptsClosed);
    AddEntry(q, clock, 1)->SetDeleted(true);
    EXPECT_EQ(q->Activities()->LastActive(), later);
    (void)earlier;
    (void)mine;
    // The cloud user name is root-wide, so it is cleared for the tests that follow.
    SetCloudUserName(QString());
}

// InsertActivity adds a typed entry with its description, takes the first global task Work and its
// price 59, and marks it modified and open.
TEST_F(Activity, InsertActivityByHand)
{
    root->Tasks()->Add("Work")->SetPrice(59);
    TZentavoProject* p = AddProject("P");
    // With a start of -1 the entry is placed so that it ends at the fixture clock and lasts one
    // hour.
    TZentavoActivity* a = p->Activities()->InsertActivity("Typed", -1, 5);
    EXPECT_NEAR(a->StartTime(), clock - Hour, 1e-9);
    EXPECT_NEAR(a->StoredEndTime(), clock, 1e-9);
    EXPECT_EQ(a->Description(), "Typed");
    EXPECT_EQ(a->TaskName(), "Work");
    EXPECT_EQ(a->Price(), 59);
    EXPECT_EQ(a->Modified(), msModified);
    EXPECT_EQ(a->Status(), "Open");

    root->SetDefaultDuration(30);
    // A duration of -1 takes the root's default duration, 30 minutes here, while a given duration
    // is kept.
    TZentavoActivity* b = p->Activities()->InsertActivity("Later", clock + 1, -1);
    EXPECT_NEAR(b->Duration(), 30 * Minute, 1e-9);
    TZentavoActivity* c = p->Activities()->InsertActivity("Given", clock + 2, 2 * Hour);
    EXPECT_NEAR(c->Duration(), 2 * Hour, 1e-9);
}

// Purge removes deleted entries from the project list and from the selection passed in, leaving a
// in both. ClearUnmodified then keeps only a, the entry marked modified; c, marked pending, is
// removed.
TEST_F(Activity, PurgeAndClearUnmodified)
{
    TZentavoProject* p = AddProject("P");
    TZentavoActivity* a = AddEntry(p, clock, 1);
    TZentavoActivity* b = AddEntry(p, clock, 1);
    TZentavoActivity* c = AddEntry(p, clock, 1);
    b->SetDeleted(true);
    TZentavoActivityList selection;
    selection.Add(a);
    selection.Add(b);
    p->Activities()->Purge(&selection);
    EXPECT_EQ(p->Activities()->Count(), 2);
    ASSERT_EQ(selection.Count(), 1);
    EXPECT_EQ(selection[0], a);

    a->SetModified();
    c->SetModifiedState(msPending);
    p->Activities()->ClearUnmodified();
    ASSERT_EQ(p->Activities()->Count(), 1);
    EXPECT_EQ(p->Activities()->Items(0), a);
}

// What a cloud project's next synchronisation sends, and what a full answer of the service may
// free: nothing the service may not hold yet.
TEST_F(Activity, ToBeSentAndClearForServiceCopy)
{
    TZentavoProject* p = AddProject("P");
    p->SetdbID(7);
    struct Case
    {
        const char* Name;
        TZentavoActivityModified State;
        int ServerID;
        bool Deleted;
        bool Answered;
        bool ToBeSent;
        bool Kept;
    };
    // ToBeSent is false only for an unchanged entry that has a server id or is deleted. An entry
    // survives the clearing only when it is to be sent, not deleted, and either modified here or
    // not in the service's answer.
    const Case cases[] = {
        {"held, unchanged, answered", msUnchanged, 11, false, true, false, false},
        {"held, unchanged, gone at the service", msUnchanged, 12, false, false, false, false},
        {"never held, unchanged (data file, made offline)", msUnchanged, 0, false, false, true, true},
        {"never held, unchanged, answered", msUnchanged, 0, false, true, true, false},
        {"sent, not confirmed", msPending, 0, false, false, true, true},
        {"sent edit, not confirmed", msPending, 13, false, false, true, true},
        {"sent, confirmed", msPending, 0, false, true, true, false},
        {"changed here", msModified, 14, false, true, true, true},
        {"deleted, sent", msPending, 15, true, false, true, false},
        {"deleted, never held", msUnchanged, 0, true, false, false, false},
    };
    // Local entry IDs lead back to their cases, both for the answer callback, which receives a
    // local ID, and for the check of what is left.
    std::map<qint64, const Case*> byID;
    for (const Case& c : cases) {
        TZentavoActivity* a = AddEntry(p, clock, 1);
        a->SetdbID(c.ServerID);
        a->SetDeleted(c.Deleted);
        a->SetModifiedState(c.State);
        EXPECT_EQ(a->ToBeSent(), c.ToBeSent) << c.Name;
        byID[a->ID()] = &c;
    }
    // In a local project nothing is sent for want of a server id.
    TZentavoProject* local = AddProject("L");
    TZentavoActivity* plain = AddEntry(local, clock, 1);
    plain->SetModifiedState(msUnchanged);
    EXPECT_FALSE(plain->ToBeSent());

    // The callback stands for a full answer of the service, saying per local ID whether it held
    // that entry.
    p->Activities()->ClearForServiceCopy([&](qint64 ID) { return byID.at(ID)->Answered; });
    std::set<std::string> kept, expected;
    for (const TZentavoActivity* a : *p->Activities())
        kept.insert(byID.at(a->ID())->Name);
    for (const Case& c : cases)
        if (c.Kept)
            expected.insert(c.Name);
    EXPECT_EQ(kept, expected);
}

// Sort orders entries by start time, whatever order they were added in, and indexing past the end
// throws EListError.
TEST_F(Activity, SortByStart)
{
    TZentavoProject* p = AddProject("P");
    AddEntry(p, 3, 1);
    AddEntry(p, 1, 1);
    AddEntry(p, 2, 1);
    TZentavoActivityList list;
    for (TZentavoActivity* a : *p->Activities())
        list.Add(a);
    list.Sort();
    EXPECT_EQ(list[0]->StartTime(), 1);
    EXPECT_EQ(list[2]->StartTime(), 3);
    EXPECT_THROW(list[3], EListError);
}

// Before 1899-12-30 the stored value is the date minus the time: the list, the durations and the
// totals follow the calendar, not the stored numbers.
TEST_F(Activity, EntriesBefore1900SortAndCountAsTheCalendarSays)
{
    TZentavoProject* p = AddProject("P");
    // The 23:30 entry lasts an hour, so its end falls on the next calendar day at 00:30.
    const TDateTime evening = EncodeDateTime(1850, 1, 1, 23, 30, 0, 0);
    const TDateTime morning = EncodeDateTime(1850, 1, 1, 6, 0, 0, 0);
    const TDateTime firstDay = EncodeDateTime(1, 1, 2, 10, 0, 0, 0);
    TZentavoActivity* late = AddEntry(p, evening, 1, "Work", 10);
    TZentavoActivity* early = AddEntry(p, morning, 2, "Work", 10);
    TZentavoActivity* first = AddEntry(p, firstDay, 1, "Work", 10);
    EXPECT_NEAR(late->StoredEndTime(), EncodeDateTime(1850, 1, 2, 0, 30, 0, 0), 1e-9);
    TZentavoActivityList list;
    for (TZentavoActivity* a : *p->Activities())
        list.Add(a);
    // Calendar order puts year 1 first, then 06:00 before 23:30 on the same day.
    list.Sort();
    EXPECT_EQ(list[0], first);
    EXPECT_EQ(list[1], early);
    EXPECT_EQ(list[2], late);
    for (const auto& [a, hours] : {std::pair{late, 1.0}, std::pair{early, 2.0}, std::pair{first, 1.0}}) {
        EXPECT_NEAR(a->DurationHours(), hours, 1e-6);
        EXPECT_NEAR(a->Euro(), hours * 10, 1e-6);
    }
    double hours = 0, euro = 0;
    // Open standard entries: 1 + 2 + 1 = 4 h at 10 each gives 40.
    p->Activities()->Compute(hours, euro, TZentavoStatusTypes{ptsOpen}, TZentavoTaskTypes{ttStandard});
    EXPECT_NEAR(hours * 24, 4, 1e-6);
    EXPECT_NEAR(euro, 40, 1e-6);
}

// An entry given its duration up to a midnight near 1899-12-30 ends at that midnight and lasts
// that long, whatever half minute of the day before it starts at (1899-12-30 00:00 itself is
// the stored 0, a time not set).
TEST_F(Activity, EntriesEndingAtAMidnightNear1900EndThere)
{
    TZentavoProject* p = AddProject("P");
    for (const QDate day : {QDate(1899, 12, 27), QDate(1899, 12, 28), QDate(1899, 12, 29), QDate(1899, 12, 31), QDate(1900, 1, 1)}) {
        const QDate before = day.addDays(-1);
        int wrong = 0, count = 0;
        // Every start at a half-minute step of the day before, ending exactly at the day's
        // midnight. The entry is checked for an end on the expected date at 00:00:00.000 and for a
        // duration of exactly the given seconds.
        for (int seconds = 30; seconds <= 86400; seconds += 30) {
            const int ofDay = 86400 - seconds;
            // The one skipped start is the one the comment above names as the unset time.
            if (before == QDate(1899, 12, 30) && ofDay == 0)
                continue;
            ++count;
            TZentavoActivity* a = p->Activities()->Add(true);
            a->SetStartTime(EncodeDateTime(before.year(), before.month(), before.day(), ofDay / 3600, ofDay / 60 % 60, ofDay % 60, 0));
            a->SetDuration(seconds * Second);
            int y, m, d, h, n, s, ms;
            DecodeDateTime(a->StoredEndTime(), y, m, d, h, n, s, ms);
            if (QDate(y, m, d) != day || h + n + s + ms != 0 || DurationSeconds(a->Duration()) != seconds)
                ++wrong;
            // The project is local, so Delete removes the entry and the list stays empty between
            // checks.
            a->Delete();
        }
        EXPECT_EQ(wrong, 0) << "of " << count << " ending " << day.toString(Qt::ISODate).toStdString();
    }
}

// Writing entries to a tree and reading them back keeps every field, and the running state moves
// with them.
TEST_F(Activity, FileRoundTripAndRunningState)
{
    TZentavoProject* p = AddProject("P");
    TZentavoActivity* a = AddEntry(p, EncodeDate(2024, 3, 1) + 8 * Hour, 1.25, "Work", 12.5);
    // The ID is written as "$" followed by 16 hex digits, so all 64 bits survive.
    a->SetID(qint64(0xFFFFFFFF00000002ull));  // an identifier above 2^63
    a->SetdbID(77);
    a->SetDescription("Line 1\r\nLine 2");
    a->SetKey("key");
    a->SetStatus("Closed");
    a->SetUserName("Ann");
    a->SetInvoiceNumber("A-7");
    a->SetModifiedState(msPending);
    // Starting the project adds a second, running entry; Advance then moves the clock on by 600.
    p->SetActive(true);
    TZentavoActivity* running = root->ActiveActivity();
    Advance(600);

    auto tree = TTreeFilerNode::Create();
    p->Activities()->WriteToFiler(tree.get());
    ASSERT_EQ(tree->NodeCount(), 2);
    TTreeFilerNode* first = tree->Nodes("Activity", 0);
    EXPECT_EQ(first->ReadString("ID", ""), "$FFFFFFFF00000002");
    EXPECT_FALSE(first->NodeExists("Running"));
    TTreeFilerNode* second = tree->Nodes("Activity", 1);
    EXPECT_TRUE(second->ReadBool("Running", false));
    // A running entry stores the time of writing (numbers keep 15 digits).
    EXPECT_NEAR(second->ReadDouble("EndTime", 0), clock, 1e-9);

    // Read into a local project: the running entry is held for the wake-up.
    root->SetActiveActivity(nullptr);
    TZentavoProject* q = AddProject("Q");
    q->Activities()->ReadFromFiler(tree.get());
    ASSERT_EQ(q->Activities()->Count(), 2);
    TZentavoActivity* b = q->Activities()->Items(0);
    EXPECT_EQ(b->ID(), a->ID());
    EXPECT_EQ(b->dbID(), 77);
    EXPECT_EQ(b->Modified(), msPending);
    EXPECT_NEAR(b->StartTime(), a->StartTime(), 1e-9);
    EXPECT_NEAR(b->StoredEndTime(), a->StoredEndTime(), 1e-9);
    EXPECT_EQ(b->Description(), "Line 1\r\nLine 2");
    EXPECT_EQ(b->Price(), 12.5);
    EXPECT_EQ(b->Status(), "Closed");
    EXPECT_EQ(b->StatusType(), ptsClosed);
    EXPECT_EQ(b->Key(), "key");
    EXPECT_EQ(b->UserName(), "Ann");
    EXPECT_EQ(b->InvoiceNumber(), "A-7");
    // In a local project the running entry becomes the root's sleeping entry, not its active one.
    EXPECT_EQ(root->SleepActivity(), q->Activities()->Items(1));
    EXPECT_EQ(root->ActiveActivity(), nullptr);

    // Into a cloud project it runs on.
    TZentavoProject* c = AddProject("C");
    c->SetdbID(5);
    c->SetCloudOptions(coOwner);
    c->Activities()->ReadFromFiler(tree.get());
    // Reading the same tree into a cloud project makes its running entry the active one.
    EXPECT_EQ(root->ActiveActivity(), c->Activities()->Items(1));
    (void)running;
}

// Older field names are still read: IsModified, FixPrice, an integer Status, ExPrice and a decimal
// ID.
TEST_F(Activity, ReadingOlderValuesAndDefaults)
{
    root->Tasks()->Add("Work")->SetPrice(59);
    root->Statuses()->Add("Billed")->SetStatusType(ptsClosed);
    TZentavoProject* p = AddProject("P");
    auto tree = TTreeFilerNode::Create();
    // The node name Entry rather than Activity shows that child names are not checked.
    TTreeFilerNode* old = tree->AddUnChecked("Entry");  // any child name is read
    old->WriteString("TaskName", "work");
    old->WriteBool("IsModified", true);
    old->WriteBool("FixPrice", true);
    old->WriteInteger("Status", 1);
    TTreeFilerNode* ex = tree->AddUnChecked("Entry");
    ex->WriteString("ID", "1234");
    ex->WriteDouble("Price", 0);
    ex->WriteDouble("ExPrice", 44);
    ex->WriteInteger("StatusType", 1);
    ex->WriteString("Status", "Billed");
    ex->WriteInteger("TaskType", 9);  // out of range: kept as it was
    p->Activities()->ReadFromFiler(tree.get());
    ASSERT_EQ(p->Activities()->Count(), 2);
    TZentavoActivity* a = p->Activities()->Items(0);
    // No stored ID means a new one is made. The task name is matched to Work, whose price 59 is
    // taken, and Status 1 reads as closed.
    EXPECT_NE(a->ID(), 0);
    EXPECT_EQ(a->TaskName(), "Work");
    EXPECT_EQ(a->Price(), 59);
    EXPECT_EQ(a->Modified(), msModified);
    EXPECT_EQ(a->TaskType(), ttFixPrice);
    EXPECT_EQ(a->StatusType(), ptsClosed);
    EXPECT_EQ(a->Status(), "Closed");
    TZentavoActivity* b = p->Activities()->Items(1);
    EXPECT_EQ(b->ID(), 1234);
    // A stored price of 0 gives way to ExPrice 44. The custom status name Billed is kept next to
    // the closed type.
    EXPECT_EQ(b->Price(), 44);
    EXPECT_EQ(b->Status(), "Billed");
    EXPECT_EQ(b->TaskType(), ttStandard);

    auto bad = TTreeFilerNode::Create();
    // A text ID that is neither decimal nor a valid hex form throws EConvertError and stops the
    // read.
    bad->AddUnChecked("Activity", 0)->WriteString("ID", "12ab");
    EXPECT_THROW(p->Activities()->ReadFromFiler(bad.get()), EConvertError);
}

// SyncFromFiler matches tree entries to existing ones by ID and updates them in place, appends
// unknown IDs, and never starts a running entry.
TEST_F(Activity, ExchangeImportUpdatesInPlace)
{
    TZentavoProject* p = AddProject("P");
    TZentavoActivity* a = AddEntry(p, clock - 1, 1, "Work", 10);
    auto tree = TTreeFilerNode::Create();
    p->Activities()->WriteToFiler(tree.get());
    tree->Nodes("Activity", 0)->WriteString("Description", "Updated");
    // Running is set in the file, yet after the sync neither an active nor a sleeping entry
    // exists.
    tree->Nodes("Activity", 0)->WriteBool("Running", true);  // never starts anything on import
    p->Activities()->SyncFromFiler(tree.get());
    ASSERT_EQ(p->Activities()->Count(), 1);
    EXPECT_EQ(a->Description(), "Updated");

    TTreeFilerNode* fresh = tree->AddUnChecked("Activity", 3);
    fresh->WriteString("ID", "$0000000500000001");
    fresh->WriteString("Description", "New one");
    p->Activities()->SyncFromFiler(tree.get());
    ASSERT_EQ(p->Activities()->Count(), 2);
    EXPECT_EQ(p->Activities()->Items(1)->Description(), "New one");
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_EQ(root->SleepActivity(), nullptr);

    // Server ids of the file belong to another origin: a new entry gets none, a known one keeps
    // its own. In a shared project both are marked for sending.
    p->SetdbID(40);
    a->SetdbID(7);
    a->SetModifiedState(msUnchanged);
    tree->Nodes("Activity", 0)->WriteInteger("dbID", 99);
    TTreeFilerNode* other = tree->AddUnChecked("Activity", 4);
    other->WriteString("ID", "$0000000500000002");
    other->WriteInteger("dbID", 123);
    p->Activities()->SyncFromFiler(tree.get());
    ASSERT_EQ(p->Activities()->Count(), 3);
    EXPECT_EQ(a->dbID(), 7);
    EXPECT_EQ(a->Modified(), msModified);
    EXPECT_EQ(p->Activities()->Items(2)->dbID(), 0);
    EXPECT_EQ(p->Activities()->Items(2)->Modified(), msModified);
    // The project's server id is reset so that later code sees a local project again.
    p->SetdbID(0);
}

}  // namespace

// A list reads each entry as a read of that entry by name would, whatever the entry holds.
TEST_F(Activity, AListReadsEachEntryAsAReadByNameWould)
{
    root->Tasks()->Add("Work")->SetPrice(59);
    root->Statuses()->Add("Billed")->SetStatusType(ptsClosed);
    TZentavoProject* p = AddProject("P");
    auto tree = TTreeFilerNode::Create();
    // Each call appends an Activity node numbered by the current count and raw text children, so
    // the same name can appear twice or in another case.
    auto entry = [&](std::initializer_list<std::pair<const char*, const char*>> values) {
        TTreeFilerNode* n = tree->AddUnChecked("Activity", tree->NodeCount());
        for (const auto& [name, value] : values)
            n->AddUnChecked(QString::fromUtf8(name))->SetAsString(QString::fromUtf8(value));
    };
    // Every field, written as text the way a data file holds it.
    entry({{"ID", "11"}, {"StartTime", "45000.25"}, {"EndTime", "45000.5"}, {"Description", "Plain"}, {"TaskName", "work"},
           {"Price", "12.5"}, {"TaskType", "1"}, {"StatusType", "1"}, {"Status", "Billed"}, {"Deleted", "True"}, {"Key", "k"},
           {"UserName", "Ann"}, {"InvoiceNumber", "A-7"}, {"dbID", "4"}, {"Modified", "2"}});
    // Older field names, with Status given as a number.
    entry({{"Status", "1"}, {"ID", "12"}, {"Price", "0"}, {"ExPrice", "44"}, {"IsModified", "True"}, {"FixPrice", "True"}});
    // Repeated names: reading keeps the last value, "last" and 2.
    entry({{"ID", "13"}, {"Description", "first"}, {"Description", "last"}, {"Price", "1"}, {"Price", "2"}});
    // Lower- and upper-case names are not the stored names, so they are not read.
    entry({{"ID", "14"}, {"modified", "2"}, {"TASKTYPE", "2"}, {"StatusType", "1"}, {"Description", "cased"}});
    entry({{"ID", "15"}, {"Unknown", "x"}, {"Price", "3"}, {"Running", "False"}});
    // An empty node, which gets a new ID on each read.
    entry({});
    entry({{"ID", "17"}, {"Description", ""}, {"TaskName", ""}, {"Status", ""}, {"StatusType", "1"}});
    // Texts that repeat from entry to entry, with and without a line break.
    entry({{"ID", "18"}, {"Description", "two\r\nlines"}, {"TaskName", "work"}, {"StatusType", "1"}, {"Status", "Billed"}});
    entry({{"ID", "19"}, {"Description", "two\r\nlines"}, {"TaskName", "Work"}, {"StatusType", "1"}, {"Status", "billed"}});
    // Repeated texts with different cases of task and status names.
    entry({{"ID", "20"}, {"Description", "Plain"}, {"TaskName", "work"}, {"StatusType", "1"}, {"Status", "Billed"}});
    p->Activities()->ReadFromFiler(tree.get());
    ASSERT_EQ(p->Activities()->Count(), tree->NodeCount());
    TZentavoProject* q = AddProject("Q");
    // Every list entry must match a single-entry read of the same node, field by field.
    for (int i = 0; i < tree->NodeCount(); ++i) {
        const TZentavoActivity* listed = p->Activities()->Items(i);
        TZentavoActivity* single = q->Activities()->Add(false);
        single->ReadFromFiler(tree->NodeByIndex(i));
        if (i != 5)  // no identifier: each read takes a new one
            EXPECT_EQ(listed->ID(), single->ID()) << i;
        EXPECT_EQ(listed->dbID(), single->dbID()) << i;
        EXPECT_EQ(listed->Modified(), single->Modified()) << i;
        EXPECT_EQ(listed->StartTime(), single->StartTime()) << i;
        EXPECT_EQ(listed->StoredEndTime(), single->StoredEndTime()) << i;
        EXPECT_EQ(listed->Description(), single->Description()) << i;
        EXPECT_EQ(listed->TaskName(), single->TaskName()) << i;
        EXPECT_EQ(listed->Price(), single->Price()) << i;
        EXPECT_EQ(listed->TaskType(), single->TaskType()) << i;
        EXPECT_EQ(listed->Key(), single->Key()) << i;
        EXPECT_EQ(listed->StatusType(), single->StatusType()) << i;
        EXPECT_EQ(listed->Status(), single->Status()) << i;
        EXPECT_EQ(listed->Deleted(), single->Deleted()) << i;
        EXPECT_EQ(listed->UserName(), single->UserName()) << i;
        EXPECT_EQ(listed->InvoiceNumber(), single->InvoiceNumber()) << i;
    }
    // What the cases are there for.
    EXPECT_EQ(p->Activities()->Items(2)->Description(), "last");
    EXPECT_EQ(p->Activities()->Items(2)->Price(), 2);
    EXPECT_EQ(p->Activities()->Items(3)->Modified(), msUnchanged);  // "modified" exists, "Modified" reads 0
    // TASKTYPE does not match the TaskType name, so the type stays standard.
    EXPECT_EQ(p->Activities()->Items(3)->TaskType(), ttStandard);
    EXPECT_EQ(p->Activities()->Items(1)->Price(), 44);
    EXPECT_EQ(p->Activities()->Items(8)->Description(), "two\r\nlines");
    // The status name is kept as written, in lower case, not replaced by the spelling of the
    // Billed status.
    EXPECT_EQ(p->Activities()->Items(8)->Status(), "billed");
    EXPECT_EQ(p->Activities()->Items(9)->Description(), "Plain");
}
