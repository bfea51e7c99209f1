/*
 * Tests how report filters pick activities and how a report item list folds activities into rows.
 * TZentavoFilter::Match and GetFilteredList decide which entries count. TZentavoReportItemList
 * then groups entries by period and key fields, sums their time and amounts, keeps its rows in key
 * order and finds them again by key. Each table-driven test builds a fresh entry per case and
 * clears the project's activities afterwards, so one case's entries never reach the next. Sums are
 * checked with EXPECT_AMOUNT's tolerance, except the cent-rounding test, which needs EXPECT_EQ to
 * see exact results.
 */
#include "RootFixture.h"

#include "model/CloudInterface.h"
#include "model/ReportItems.h"
#include "platform/core/DateTime.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Durations go through day fractions: amounts agree to well below a cent.
#define EXPECT_AMOUNT(a, b) EXPECT_NEAR(a, b, 1e-6)

class ReportTest : public RootTest
{
protected:
    void SetUp() override
    {
        // The base setup runs before the projects are added; Alpha is added before Beta, and later
        // checks on project names and row order rely on that.
        RootTest::SetUp();
        project = AddProject("Alpha");
        other = AddProject("Beta");
    }
    void TearDown() override
    {
        // Some match cases sign a cloud user in, so the name is cleared here and later tests start
        // with nobody signed in.
        SetCloudUserName(QString());
        RootTest::TearDown();
    }

    // Alpha; most tests put their entries here and clear them between cases.
    TZentavoProject* project = nullptr;
    // Beta; used where rows must come from a second project, or where a test must not disturb the
    // entries in Alpha.
    TZentavoProject* other = nullptr;
};

// 15 November 2024 is in ISO week 46.
TEST_F(ReportTest, MatchChecksEveryCondition)
{
    struct Case
    {
        // Printed with a failed expectation to tell which case broke.
        const char* name;
        // Changes the filter and the fresh entry before Match runs; some cases also change the
        // signed-in user.
        std::function<void(TZentavoFilter&, TZentavoActivity&)> setup;
        bool expected;
    };
    // Every case starts from a one-hour entry at 08:00 with status "Open", and the task cases show
    // its task is "Work". In the EndTime cases the bound is compared with the entry's start, not
    // its end: an end bound one hour before a one-hour entry's end lands on its start and still
    // matches. Status matching is whole-word and case-sensitive. A start week after the end week
    // wraps over New Year, so 44 to 2 takes week 46 and 50 to 2 does not.
    const std::vector<Case> cases = {
        {"default filter", [](TZentavoFilter&, TZentavoActivity&) {}, true},
        {"invoiced excluded", [](TZentavoFilter& f, TZentavoActivity& a) { f.SetIncludeInvoiced(false); a.SetInvoiceNumber("1"); }, false},
        {"not invoiced kept", [](TZentavoFilter& f, TZentavoActivity&) { f.SetIncludeInvoiced(false); }, true},
        {"status type", [](TZentavoFilter& f, TZentavoActivity&) { f.SetStatusTypes({ptsClosed}); }, false},
        {"task type", [](TZentavoFilter& f, TZentavoActivity&) { f.SetTaskTypes({ttFixPrice, ttBudget}); }, false},
        {"status listed", [](TZentavoFilter& f, TZentavoActivity&) { f.AddStatus(QString("Done")); f.AddStatus(QString("Open")); }, true},
        {"status case-sensitive", [](TZentavoFilter& f, TZentavoActivity&) { f.AddStatus(QString("open")); }, false},
        {"status is not a part of a name", [](TZentavoFilter& f, TZentavoActivity&) { f.AddStatus(QString("Opened")); }, false},
        {"task listed", [](TZentavoFilter& f, TZentavoActivity&) { f.AddTask(QString("Work")); }, true},
        {"task not listed", [](TZentavoFilter& f, TZentavoActivity&) { f.AddTask(QString("Travel")); }, false},
        {"user listed", [](TZentavoFilter& f, TZentavoActivity& a) { f.AddUser("ann"); a.SetUserName("ann"); }, true},
        {"other user", [](TZentavoFilter& f, TZentavoActivity& a) { f.AddUser("ann"); a.SetUserName("bob"); }, false},
        {"own entry is the signed-in user", [](TZentavoFilter& f, TZentavoActivity&) { f.AddUser("me"); SetCloudUserName("me"); }, true},
        {"own entry, other name", [](TZentavoFilter& f, TZentavoActivity&) { f.AddUser("ann"); SetCloudUserName("me"); }, false},
        {"starts before StartTime", [](TZentavoFilter& f, TZentavoActivity& a) { f.SetStartTime(a.StartTime() + 1.0 / 24); }, false},
        {"starts at StartTime", [](TZentavoFilter& f, TZentavoActivity& a) { f.SetStartTime(a.StartTime()); }, true},
        {"ends after EndTime", [](TZentavoFilter& f, TZentavoActivity& a) { f.SetEndTime(a.StoredEndTime() - 1.0 / 24); }, true},
        {"starts at EndTime", [](TZentavoFilter& f, TZentavoActivity& a) { f.SetEndTime(a.StartTime()); }, true},
        {"starts a millisecond after EndTime", [](TZentavoFilter& f, TZentavoActivity& a) { f.SetEndTime(a.StartTime() - 1 / MSecsPerDay); }, false},
        {"week range", [](TZentavoFilter& f, TZentavoActivity&) { f.SetStartWeek(40); f.SetEndWeek(46); }, true},
        {"before week range", [](TZentavoFilter& f, TZentavoActivity&) { f.SetStartWeek(47); }, false},
        {"after week range", [](TZentavoFilter& f, TZentavoActivity&) { f.SetEndWeek(45); }, false},
        {"single week", [](TZentavoFilter& f, TZentavoActivity&) { f.SetStartWeek(46); f.SetEndWeek(46); }, true},
        {"other single week", [](TZentavoFilter& f, TZentavoActivity&) { f.SetStartWeek(45); f.SetEndWeek(45); }, false},
        {"range across New Year, late side", [](TZentavoFilter& f, TZentavoActivity&) { f.SetStartWeek(44); f.SetEndWeek(2); }, true},
        {"range across New Year, outside", [](TZentavoFilter& f, TZentavoActivity&) { f.SetStartWeek(50); f.SetEndWeek(2); }, false},
    };
    for (const Case& c : cases) {
        // Resets the user that the "own entry" cases set, so no case inherits a signed-in user.
        SetCloudUserName(QString());
        TZentavoActivity* a = AddEntry(project, EncodeDateTime(2024, 11, 15, 8, 0, 0, 0), 1);
        a->SetStatus("Open");
        TZentavoFilter filter;
        c.setup(filter, *a);
        EXPECT_EQ(filter.Match(*a), c.expected) << c.name;
        // Drops the entry so the next case again sees a single fresh activity.
        project->Activities()->Clear();
    }
}

TEST_F(ReportTest, WeekRangeAcrossNewYearTakesBothSides)
{
    TZentavoFilter filter;
    // Start 50 and end 2 make a range that wraps over New Year: weeks 50 and later, plus weeks 1
    // and 2.
    filter.SetStartWeek(50);
    filter.SetEndWeek(2);
    const struct
    {
        int y, m, d;
        bool expected;
    } days[] = {{2024, 12, 2, false},  // week 49
                {2024, 12, 9, true},   // week 50
                {2024, 12, 31, true},  // week 1 of 2025
                {2025, 1, 8, true},    // week 2
                {2025, 1, 13, false}}; // week 3
    for (const auto& d : days) {
        // Each day is checked at 10:00 on its own entry; entries are not cleared, which is fine
        // because Match looks at one activity at a time.
        TZentavoActivity* a = AddEntry(project, EncodeDateTime(d.y, d.m, d.d, 10, 0, 0, 0), 1);
        EXPECT_EQ(filter.Match(*a), d.expected) << d.y << "-" << d.m << "-" << d.d;
    }
}

// A running entry counts in the period it started in, however long it runs.
TEST_F(ReportTest, EndTimeBoundsTheStartOfARunningActivity)
{
    // The entry gets a start but no end of its own, and becoming the active activity makes it a
    // running one.
    TZentavoActivity* a = project->Activities()->Add(true);
    a->SetStartTime(clock);
    root->SetActiveActivity(a);
    TZentavoFilter filter;
    filter.SetEndTime(clock + Hour);
    TZentavoFilter later;
    later.SetStartTime(clock + Hour);
    // At 30 minutes the entry is still inside the hour bound; at 120 minutes it has run past both
    // bounds. Both filters must give the same answers either way, because only the start counts.
    for (int minutes : {30, 120}) {
        Advance(minutes * 60);
        EXPECT_TRUE(filter.Match(*a)) << minutes;
        EXPECT_FALSE(later.Match(*a)) << minutes;
    }
    // Stops the running entry so it does not carry into later tests.
    root->SetActiveActivity(nullptr);
}

TEST_F(ReportTest, FilteredListLeavesDeletedOutOnlyWithAFilter)
{
    AddEntry(project, clock - 1, 1);
    AddEntry(project, clock - 2, 1)->SetDeleted(true);
    TZentavoActivityList all;
    // With no filter, the deleted entry is listed as well.
    project->GetFilteredList(nullptr, &all);
    EXPECT_EQ(all.Count(), 2);
    TZentavoFilter filter;
    TZentavoActivityList some;
    // A default filter is enough to leave the deleted entry out.
    project->GetFilteredList(&filter, &some);
    EXPECT_EQ(some.Count(), 1);
    // Filtering into the very list being read is refused with an exception.
    EXPECT_THROW(project->GetFilteredList(&filter, project->Activities()), Exception);
}

TEST(ReportKeys, MakeKeyOptions)
{
    // The first flag maps to koInvoiceNumber and the second to koUser; neither gives an empty
    // option set.
    EXPECT_TRUE(MakeKeyOptions(false, false).IsEmpty());
    EXPECT_EQ(MakeKeyOptions(true, false), TZentavoKeyOptions({koInvoiceNumber}));
    EXPECT_EQ(MakeKeyOptions(false, true), TZentavoKeyOptions({koUser}));
    EXPECT_EQ(MakeKeyOptions(true, true), TZentavoKeyOptions({koInvoiceNumber, koUser}));
}

// Pairs of activities and whether they land in one row.
TEST_F(ReportTest, KeysMergeOnlyEqualFields)
{
    struct Case
    {
        const char* name;
        // Key options given to the list; they add invoice or user to the fields that must be equal
        // for a merge.
        TZentavoKeyOptions options;
        std::function<void(TZentavoActivity&, TZentavoActivity&)> setup;
        bool merged;
    };
    // Entry a is one hour on 4 November and b two hours on 5 November, both "Open", so they share
    // a month row unless a case sets them apart. Task names merge regardless of case, while price,
    // status, task type and month must match. Prices that differ only past the thousandth, or in
    // the 15th digit, stay apart, while 0.1 + 0.2 and 0.3 merge. Invoice and user count only
    // through options, and with both options the user is still not used. The last three cases use
    // '.', QChar(1) and QChar(2) inside names, so joining task and status into one key must never
    // make two different pairs equal.
    const std::vector<Case> cases = {
        {"same fields", {}, [](TZentavoActivity&, TZentavoActivity&) {}, true},
        {"task case ignored", {}, [](TZentavoActivity&, TZentavoActivity& b) { b.SetTaskName("work"); }, true},
        {"other task", {}, [](TZentavoActivity&, TZentavoActivity& b) { b.SetTaskName("Travel"); }, false},
        {"other status", {}, [](TZentavoActivity&, TZentavoActivity& b) { b.SetStatus("Closed"); }, false},
        {"other price", {}, [](TZentavoActivity&, TZentavoActivity& b) { b.SetPrice(10.001); }, false},
        // Prices that agree to three decimals are still other prices.
        {"price beyond the thousandth", {}, [](TZentavoActivity& a, TZentavoActivity& b) { a.SetPrice(0.001); b.SetPrice(0.0014); }, false},
        {"price in the 15th digit", {}, [](TZentavoActivity& a, TZentavoActivity& b) { a.SetPrice(12.3456789012345); b.SetPrice(12.3456789012346); }, false},
        {"same small price", {}, [](TZentavoActivity& a, TZentavoActivity& b) { a.SetPrice(0.0014); b.SetPrice(0.0014); }, true},
        {"price as read back", {}, [](TZentavoActivity& a, TZentavoActivity& b) { a.SetPrice(0.1 + 0.2); b.SetPrice(0.3); }, true},
        {"other task type", {}, [](TZentavoActivity&, TZentavoActivity& b) { b.SetTaskType(ttFixPrice); }, false},
        {"other month", {}, [](TZentavoActivity&, TZentavoActivity& b) { b.SetStartTime(EncodeDateTime(2024, 12, 2, 9, 0, 0, 0)); b.SetDuration(1.0 / 24); }, false},
        {"invoice ignored", {}, [](TZentavoActivity&, TZentavoActivity& b) { b.SetInvoiceNumber("7"); }, true},
        {"invoice by option", {koInvoiceNumber}, [](TZentavoActivity&, TZentavoActivity& b) { b.SetInvoiceNumber("7"); }, false},
        {"user ignored", {}, [](TZentavoActivity&, TZentavoActivity& b) { b.SetUserName("ann"); }, true},
        {"user by option", {koUser}, [](TZentavoActivity&, TZentavoActivity& b) { b.SetUserName("ann"); }, false},
        {"user unused with invoice", {koInvoiceNumber, koUser}, [](TZentavoActivity&, TZentavoActivity& b) { b.SetUserName("ann"); }, true},
        {"separator in task and status", {},
         [](TZentavoActivity& a, TZentavoActivity& b) {
             a.SetTaskName("A.B");
             a.SetStatus("x");
             b.SetTaskName("A");
             b.SetStatus("B.x");
         },
         false},
        {"control characters in names", {},
         [](TZentavoActivity& a, TZentavoActivity& b) {
             a.SetTaskName(QString("A") + QChar(1) + "B");
             a.SetStatus("x");
             b.SetTaskName("A");
             b.SetStatus(QString("B") + QChar(1) + "x");
         },
         false},
        {"escape character in names", {},
         [](TZentavoActivity& a, TZentavoActivity& b) {
             a.SetTaskName(QString("A") + QChar(2));
             a.SetStatus(QString(QChar(1)) + "x");
             b.SetTaskName("A");
             b.SetStatus(QString(QChar(2)) + QChar(1) + "x");
         },
         false},
    };
    for (const Case& c : cases) {
        TZentavoActivity* a = AddEntry(project, EncodeDateTime(2024, 11, 4, 9, 0, 0, 0), 1);
        TZentavoActivity* b = AddEntry(project, EncodeDateTime(2024, 11, 5, 9, 0, 0, 0), 2);
        a->SetStatus("Open");
        b->SetStatus("Open");
        c.setup(*a, *b);
        // One row per month plus each case's key options.
        TZentavoReportItemList list(ptMonth, c.options);
        list.AddActivity(*a);
        list.AddActivity(*b);
        ASSERT_EQ(list.Count(), c.merged ? 1 : 2) << c.name;
        if (c.merged) {
            // Duration is in days; times 24 gives hours, and a merged row must hold 1 + 2 = 3.
            EXPECT_AMOUNT(list[0]->Duration() * 24, 3) << c.name;
        }
        project->Activities()->Clear();
    }
}

TEST_F(ReportTest, RowsSumDurationAndKeepFirstFieldsAndSpan)
{
    // The later entry is added first, so the row takes its fields, such as user "ann", while its
    // span still runs from the earlier entry.
    TZentavoActivity* late = AddEntry(other, EncodeDateTime(2024, 11, 20, 9, 0, 0, 0), 2);
    TZentavoActivity* early = AddEntry(other, EncodeDateTime(2024, 11, 2, 9, 0, 0, 0), 1);
    // A deleted November entry in Alpha adds no row and no time.
    AddEntry(project, EncodeDateTime(2024, 11, 3, 9, 0, 0, 0), 1)->SetDeleted(true);
    AddEntry(project, EncodeDateTime(2024, 12, 3, 9, 0, 0, 0), 1);
    late->SetUserName("ann");
    // Rows per month with no key options; Beta's two November entries share one row.
    TZentavoReportItemList list(ptMonth, {});
    list.AddActivities(*other->Activities());
    list.AddActivities(*project->Activities());
    ASSERT_EQ(list.Count(), 2);
    // Period first, then the project's position.
    const TZentavoReportItem* row = list[0];
    EXPECT_EQ(row->Project(), other);
    EXPECT_EQ(row->Period(), 202411);
    EXPECT_EQ(row->User(), "ann");
    // A row made from these entries reports -1 for VAT.
    EXPECT_AMOUNT(row->VAT(), -1);
    EXPECT_AMOUNT(row->Duration() * 24, 3);
    EXPECT_EQ(row->StartTime(), early->StartTime());
    EXPECT_EQ(row->EndTime(), late->EndTime());
    // Three hours totalling 30 means a price of 10 an hour on these entries.
    EXPECT_AMOUNT(row->Total(), 30);
    EXPECT_EQ(list[1]->Period(), 202412);
    EXPECT_EQ(list[1]->ProjectName(), "Alpha");
    // Index 2 is past the last of the two rows, so it throws EListError.
    EXPECT_THROW(list.GetItem(2), EListError);
    // A key that differs from an existing key only in case counts as a duplicate and is refused.
    EXPECT_THROW(list.AddItem(list.Keys(0).toUpper(), std::make_unique<TZentavoReportItem>(&list)), EListError);
}

// Before 1900 a row spans from its earliest start to its latest end, and rows per day follow the
// calendar, through year 1 to year 9999.
TEST_F(ReportTest, RowsBefore1900SpanAndSortAsTheCalendarReads)
{
    // Adds a one-hour entry, then sets both ends explicitly so each entry spans exactly the given
    // times.
    auto entry = [&](TDateTime Start, TDateTime End) {
        TZentavoActivity* a = AddEntry(other, Start, 1);
        a->SetStartTime(Start);
        a->SetEndTime(End);
        return a;
    };
    // The 23:00 entry is added before the 02:00 one on the same day, so the row's earliest start
    // and latest end come from different entries.
    entry(EncodeDateTime(1850, 1, 1, 23, 0, 0, 0), EncodeDateTime(1850, 1, 1, 23, 30, 0, 0));
    entry(EncodeDateTime(1850, 1, 1, 2, 0, 0, 0), EncodeDateTime(1850, 1, 1, 4, 0, 0, 0));
    // Days are given out of calendar order, so the sorted result must come from the list.
    const TDateTime days[] = {EncodeDate(9999, 12, 31), EncodeDate(1, 1, 2), EncodeDate(2027, 6, 1), EncodeDate(1899, 12, 29)};
    for (TDateTime d : days)
        entry(ComposeDateTime(d, EncodeTime(10, 0, 0, 0)), ComposeDateTime(d, EncodeTime(11, 0, 0, 0)));
    // One row per day: the two 1850 entries share a row and the four other days each get one, five
    // in all.
    TZentavoReportItemList list(ptDay, {});
    list.AddActivities(*other->Activities());
    ASSERT_EQ(list.Count(), 5);
    const std::vector<int> years{1, 1850, 1899, 2027, 9999};
    for (int i = 0; i < list.Count(); ++i) {
        int y = 0, m = 0, d = 0;
        DecodeDate(list[i]->StartTime(), y, m, d);
        EXPECT_EQ(y, years[size_t(i)]) << i;
    }
    const TZentavoReportItem* day1850 = list[1];
    EXPECT_EQ(day1850->StartTime(), EncodeDateTime(1850, 1, 1, 2, 0, 0, 0));
    EXPECT_EQ(day1850->EndTime(), EncodeDateTime(1850, 1, 1, 23, 30, 0, 0));
    // 30 minutes plus 2 hours gives 2.5 hours for the 1850 row.
    EXPECT_AMOUNT(day1850->Duration() * 24, 2.5);
}

TEST_F(ReportTest, FixedPricesAddUpAndHiddenPricesGiveZero)
{
    for (int i = 0; i < 2; ++i) {
        // Two one-hour "Setup" entries at a price of 100 each, on 4 and 5 November.
        TZentavoActivity* a = AddEntry(project, EncodeDateTime(2024, 11, 4 + i, 9, 0, 0, 0), 1, "Setup", 100);
        a->SetTaskType(ttFixPrice);
    }
    TZentavoReportItemList list(ptMonth, {});
    list.AddActivities(*project->Activities());
    ASSERT_EQ(list.Count(), 1);
    // For fixed prices the row's price is the sum of the entries' prices, 200, not one entry's
    // price.
    EXPECT_AMOUNT(list[0]->Price(), 200);
    EXPECT_AMOUNT(list[0]->Total(), 200);

    // With poNone every price and total in the project reads as zero, whatever the task type.
    project->CloudSettings()->SetPriceOption(poNone);
    // A standard "Work" entry has a different task name, so it forms a second row beside the
    // "Setup" row.
    AddEntry(project, EncodeDateTime(2024, 11, 6, 9, 0, 0, 0), 3, "Work", 50);
    TZentavoReportItemList hidden(ptMonth, {});
    hidden.AddActivities(*project->Activities());
    ASSERT_EQ(hidden.Count(), 2);
    for (int i = 0; i < hidden.Count(); ++i) {
        EXPECT_AMOUNT(hidden[i]->Price(), 0);
        EXPECT_AMOUNT(hidden[i]->Total(), 0);
    }
}

TEST_F(ReportTest, TotalPerTaskType)
{
    const struct
    {
        TZentavoTaskType type;
        double hours;
        double expected;
    } cases[] = {{ttStandard, 2, 80}, {ttStandard, 0, 0}, {ttFixPrice, 2, 40},
                 {ttBudget, 0, 40}, {ttBudget, 2, 80}};
    for (const auto& c : cases) {
        TZentavoActivity* a = AddEntry(project, EncodeDateTime(2024, 11, 4, 9, 0, 0, 0), c.hours, "Work", 40);
        a->SetTaskType(c.type);
        // With ptpNone the single entry forms a single row.
        TZentavoReportItemList list(ptpNone, {});
        list.AddActivity(*a);
        EXPECT_AMOUNT(list[0]->Total(), c.expected) << c.type << " " << c.hours;
        project->Activities()->Clear();
    }
}

// Amounts are the exact value rounded once to the cent, halves away from zero, as invoices bill
// them: price (thousandths) x whole seconds against integer arithmetic, for an entry's amount and
// for a row of two entries, over a range that lands on hundreds of half cents.
TEST_F(ReportTest, AmountsRoundHalfCentsAwayFromZeroFromTheExactValue)
{
    // n counts 1/36000 of a cent, since a price in thousandths times seconds must be divided by
    // 1000 and by 3600, then multiplied by 100. Adding 36000 to 2|n| before dividing by 72000
    // rounds halves away from zero. For 500 thousandths over 36 seconds, n is 18000, exactly half
    // a cent, and (36000 + 36000) / 72000 gives 1 cent; the sign is put back afterwards.
    auto exactCents = [](qint64 thousandths, qint64 seconds) {
        const qint64 n = thousandths * seconds;  // in 1/36000 cent
        const qint64 magnitude = (2 * (n < 0 ? -n : n) + 36000) / 72000;
        return n < 0 ? -magnitude : magnitude;
    };
    const TDateTime start = EncodeDateTime(2026, 12, 31, 8, 0, 0, 0);
    // a gets a new end for every second of the loop, while b stays one hour long, 3600 seconds.
    TZentavoActivity* a = AddEntry(project, start, 1);
    TZentavoActivity* b = AddEntry(project, start + Hour, 1);
    int halves = 0;
    for (const qint64 thousandths : {59000LL, 12345LL, 1LL, 99999LL, 500LL, 1234567LL, -59000LL}) {
        a->SetPrice(double(thousandths) / 1000);
        b->SetPrice(double(thousandths) / 1000);
        for (qint64 seconds = 1; seconds <= 5400; ++seconds) {
            a->SetEndTime(IncDateTime(start, double(seconds) * Second));
            const qint64 cents = exactCents(thousandths, seconds);
            // Counts the inputs that land exactly on half a cent, so the check below can prove
            // that many ties were tried.
            halves += (thousandths * seconds) % 36000 == 18000 || (thousandths * seconds) % 36000 == -18000;
            // Euro must equal the cent count divided by 100 exactly, not just come close.
            ASSERT_EQ(a->Euro(), double(cents) / 100) << thousandths << " x " << seconds << " s";
            // Every 97th second, a row built from both entries is checked as well.
            if (seconds % 97 == 0) {
                // Two entries of one price: the row bills their summed time, rounded once.
                TZentavoReportItemList list(ptMonth, {});
                list.AddActivity(*a);
                list.AddActivity(*b);
                ASSERT_EQ(list.Count(), 1);
                // The row bills the summed seconds, seconds + 3600, rounded once, not the sum of
                // the two rounded amounts.
                EXPECT_EQ(list[0]->Total(), double(exactCents(thousandths, seconds + 3600)) / 100)
                    << thousandths << " x " << seconds + 3600 << " s";
            }
        }
    }
    EXPECT_GT(halves, 300);

    // 285:00:54 x 59 = 16815.885; fixed prices and budgets at a half cent.
    const struct
    {
        TZentavoTaskType type;
        qint64 seconds;
        double price;
        double expected;
    } cases[] = {{ttStandard, 285 * 3600 + 54, 59, 16815.89}, {ttStandard, 1800, 0.01, 0.01},
                 {ttStandard, 3600, 1.005, 1.01},              {ttStandard, 285 * 3600 + 54, -59, -16815.89},
                 {ttFixPrice, 3600, 1.005, 1.01},              {ttFixPrice, 3600, 8346.295, 8346.3},
                 {ttBudget, 0, 2.675, 2.68},                   {ttBudget, 1800, 0.01, 0.01}};
    for (const auto& c : cases) {
        // A zero-hour entry whose end is then set gives an exact number of seconds.
        TZentavoActivity* e = AddEntry(other, start, 0, "Work", c.price);
        e->SetTaskType(c.type);
        e->SetEndTime(IncDateTime(start, double(c.seconds) * Second));
        TZentavoReportItemList list(ptpNone, {});
        list.AddActivity(*e);
        EXPECT_EQ(e->Euro(), c.expected) << c.type << " " << c.price;
        // The row total must round to the same cents as the entry's own amount.
        EXPECT_EQ(list[0]->Total(), c.expected) << c.type << " " << c.price;
        other->Activities()->Clear();
    }
}

// Hundreds of rows, given rows among them: rows handed out early keep their place and sums while
// later ones are added, and a cleared list starts over.
TEST_F(ReportTest, ManyRowsKeepTheirAddressesAndSums)
{
    // Rows per day; each of the 300 entries falls on its own day, starting 1 January 2024.
    TZentavoReportItemList list(ptDay, {});
    const TDateTime first = EncodeDateTime(2024, 1, 1, 9, 0, 0, 0);
    std::vector<const TZentavoActivity*> entries;
    for (int day = 0; day < 300; ++day)
        entries.push_back(AddEntry(project, first + day, 1));
    // The first row is taken before any other rows exist, so later growth of the list must not
    // move or change it.
    list.AddActivity(*entries[0]);
    const TZentavoReportItem* firstRow = list[0];
    // A row added by key, with no activity; it must keep its key and be skipped by the duration
    // checks.
    TZentavoReportItem* given = list.AddItem("given", std::make_unique<TZentavoReportItem>(&list));
    // Round 0 adds entries 1 to 299 and round 1 adds all 300 again, so every day row ends with two
    // hours.
    for (int round = 0; round < 2; ++round)
        for (size_t i = round == 0 ? 1 : 0; i < entries.size(); ++i)
            list.AddActivity(*entries[i]);
    // 300 day rows plus the row added by key.
    ASSERT_EQ(list.Count(), 301);
    EXPECT_EQ(list[list.IndexOf("given")], given);
    // For day rows, the period is the whole day number of the entry's start.
    EXPECT_EQ(firstRow->Period(), int(std::trunc(first)));
    EXPECT_AMOUNT(firstRow->Duration() * 24, 2);
    EXPECT_EQ(firstRow->ProjectName(), "Alpha");
    for (int i = 0; i < list.Count(); ++i)
        if (list[i] != given)
            EXPECT_AMOUNT(list[i]->Duration() * 24, 2) << i;
    // After Clear, a new activity starts a fresh row holding only its own hour.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    list.AddActivity(*entries[299]);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_AMOUNT(list[0]->Duration() * 24, 1);
}

// Rows given out of order, in mixed case and with more key text than one block holds: positions
// follow the folded keys, every key is found again whatever its case, and rows added after a read
// take their place in the order.
TEST_F(ReportTest, RowsComeInKeyOrderAndAreFoundByKey)
{
    TZentavoReportItemList list(ptpNone, {});
    std::vector<QString> keys;
    for (int i = 0; i < 3000; ++i)
        keys.push_back(QStringLiteral("Row %1 ").arg((i * 7919) % 3000) + QString(40, QChar(i % 2 ? u'A' + i % 26 : u'a' + i % 26)));
    keys.push_back(QStringLiteral("Ärger"));
    for (const QString& key : keys)
        list.AddItem(key, std::make_unique<TZentavoReportItem>(&list));
    // Case folding also covers letters outside ASCII, so this spelling duplicates "Ärger".
    EXPECT_THROW(list.AddItem(QStringLiteral("äRGER"), std::make_unique<TZentavoReportItem>(&list)), EListError);

    // Checks that rows sit in the order of their case-folded keys, and that every key is found
    // from its upper-case form while Keys still returns the spelling it was added with.
    const auto expectOrder = [&list](std::vector<QString> all) {
        std::vector<QString> folded;
        for (const QString& key : all)
            folded.push_back(key.toCaseFolded());
        std::sort(folded.begin(), folded.end());
        ASSERT_EQ(list.Count(), int(all.size()));
        for (int i = 0; i < list.Count(); ++i)
            ASSERT_EQ(list.Keys(i).toCaseFolded(), folded[size_t(i)]) << i;
        for (const QString& key : all) {
            const int at = list.IndexOf(key.toUpper());
            ASSERT_GE(at, 0) << qPrintable(key);
            EXPECT_EQ(list.Keys(at), key);
        }
    };
    expectOrder(keys);
    // No key is exactly "Row 3000", because the row numbers stop at 2999 and every row key has
    // trailing text.
    EXPECT_EQ(list.IndexOf(QStringLiteral("Row 3000")), -1);

    keys.push_back(QStringLiteral("zz last"));
    keys.push_back(QStringLiteral("0 first"));
    // The two new keys are added after the list has been read, and must still take their sorted
    // places.
    for (size_t i = keys.size() - 2; i < keys.size(); ++i)
        list.AddItem(keys[i], std::make_unique<TZentavoReportItem>(&list));
    expectOrder(keys);
}

}  // namespace
