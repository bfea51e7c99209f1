/*
 * Table-driven tests of the rule functions behind the hour table and its totals. Most of these
 * functions take small fact structs (TRowFacts, TFormatFacts, TTimeFacts, TFigures, TLayoutInput)
 * and return a decision or a value, so they run without a widget. Each case feeds fields into one
 * function and compares its output. The TotalsModel fixture builds real activities on RootTest for
 * the functions that read the model: THourTotals, SelectionFigures and RowFactsOf. The layout and
 * clock-change cases check widths and wall-clock text that follow from simple arithmetic on their
 * inputs.
 */
#include "app/mainwindow/HourTableRules.h"
#include "app/mainwindow/TotalsRules.h"


#include "../model/RootFixture.h"

#include <cmath>

using namespace HourTable;

namespace {

// TDateTime counts days, so one hour is 1/24 of a day. For example, 30 * Hour / 60 is half an
// hour.
constexpr double Hour = 1.0 / 24;
const TDateTime Today = 45600;  // a Monday in 2024

// Odd and even row numbers pick the base colour, and budget, closed and running states override
// it. A Duration warning needs more than 24 hours, as 25 warns and 24 does not. An EndTime before
// the start warns, but the EndDate cell does not. A StartDate warns at 731 days before now but not
// at 730.
TEST(HourTableRules, CellColours)
{
    const TDateTime now = Today + 12 * Hour;
    struct Case
    {
        int row;
        bool closed;
        TZentavoActiveState state;
        bool budget;
        TDateTime start, end;
        const char* column;
        TColor expected;
        // When refused is true, the row head (the empty column) turns clWarning even on a closed
        // row, while its cells keep their usual colour.
        bool refused = false;
    } cases[] = {
        {1, false, asInactive, false, Today, Today + Hour, "Task", clOddRow},
        {2, false, asInactive, false, Today, Today + Hour, "Task", clEvenRow},
        {1, false, asInactive, true, Today, Today + Hour, "Task", clBudgetOdd},
        {2, false, asInactive, true, Today, Today + Hour, "Task", clBudgetEven},
        {2, false, asActive, true, Today, now, "Task", clRunningHere},
        {1, false, asRemote, false, Today, now, "", clRunningElsewhere},
        {1, true, asInactive, false, Today, Today + Hour, "Task", clClosedOdd},
        {2, true, asInactive, true, Today - 800, Today + 30, "Duration", clClosedEven},  // closed: no warnings
        // Warnings.
        {1, false, asInactive, false, Today, Today + 25 * Hour, "Duration", clWarning},
        {1, false, asInactive, false, Today, Today + 24 * Hour, "Duration", clOddRow},  // exactly a day
        {1, false, asInactive, true, Today, Today + 25 * Hour, "Duration", clBudgetOdd},
        {1, false, asInactive, false, Today, Today + 25 * Hour, "EndTime", clOddRow},
        {2, false, asInactive, false, Today, Today - Hour, "EndTime", clWarning},
        {2, false, asInactive, false, Today, Today - Hour, "EndDate", clEvenRow},
        {1, false, asInactive, false, now - 731, now - 731 + Hour, "StartDate", clWarning},
        {1, false, asInactive, false, now - 730, now - 730 + Hour, "StartDate", clOddRow},
        {1, false, asActive, false, now - 731, now, "StartDate", clWarning},
        // An entry the service refused: its row head is marked, its cells are not.
        {2, true, asInactive, false, Today, Today + Hour, "", clWarning, true},
        {2, false, asInactive, false, Today, Today + Hour, "Task", clEvenRow, true},
    };
    for (const Case& c : cases) {
        TRowFacts f{c.row, c.closed, c.state, c.budget, c.start, c.end, c.refused};
        // The start is printed relative to Today so that a failing case can be told apart.
        EXPECT_EQ(CellColor(f, c.column, now), c.expected) << c.row << " " << c.column << " " << c.start - Today;
    }
}

// TFormatFacts is filled in order. Its second field is UserType, and the other flags are named
// only by position here.
TEST(HourTableRules, CellFormats)
{
    struct Case
    {
        TFormatFacts facts;
        const char* column;
        const char* base;
        const char* format;
        bool enabled;
    } cases[] = {
        {{false}, "Task", "lookuplist string", "_n.a.", false},
        {{true, utOwner}, "Task", "lookuplist string", "lookuplist string", true},
        {{true, utReadOnly}, "Task", "lookuplist string", "$", false},
        {{true, utReadOnly}, "Status", "lookuplist string", "$", false},
        {{true, utReadOnly}, "StartDate", "&Date", "&Date", false},
        {{true, utPersonal}, "Status", "lookuplist string", "$", false},
        {{true, utRestricted}, "Status", "lookuplist string", "$", false},
        {{true, utRestricted}, "Task", "lookuplist string", "lookuplist string", true},
        {{true, utOwner, false, true}, "Price", ".€ 0.00", ".€ 0.00", false},
        {{true, utOwner, true, false}, "Price", ".€ 0.00", "_n.a.", true},
        {{true, utOwner, true, false}, "Total", "r.€ 0.00", "_n.a.", true},
        {{true, utOwner, false, false, true}, "Duration", "&Duration", "&h:0.0h", true},
        {{true, utOwner, false, false, false}, "Duration", "&Duration", "&Duration", true},
    };
    for (const Case& c : cases) {
        const TCellFormat f = CellFormat(c.facts, c.column, c.base);
        EXPECT_EQ(f.Format, c.format) << c.column << " " << int(c.facts.UserType);
        EXPECT_EQ(f.Enabled, c.enabled) << c.column << " " << int(c.facts.UserType);
    }
}

// Each case edits one time column and checks whether the edit stops the activity, sets the end,
// and shows it.
TEST(HourTableRules, TimeEdits)
{
    const TDateTime def = Hour;  // default duration
    const TDateTime s = Today + 9 * Hour;
    struct Case
    {
        TTimeColumn column;
        TDateTime start, end;
        TZentavoActiveState state;
        bool keep;
        TDateTime value;
        bool stop, setEnd;
        TDateTime newEnd;
        bool endShown;
    } cases[] = {
        // Start date, keep-duration on: a two-hour activity moves its end along.
        {TTimeColumn::StartDate, s, s + 2 * Hour, asInactive, true, s + 3, false, true, s + 3 + 2 * Hour, true},
        // ... one of exactly the default duration keeps its end.
        {TTimeColumn::StartDate, s, s + def, asInactive, true, s + 3, false, false, 0, false},
        {TTimeColumn::StartDate, s, s + 2 * Hour, asInactive, false, s + 3, false, false, 0, false},
        {TTimeColumn::StartDate, s, s + 2 * Hour, asActive, true, s + 3, false, false, 0, false},
        {TTimeColumn::StartDate, s, s + 2 * Hour, asRemote, true, s + 3, false, true, s + 3 + 2 * Hour, true},
        // Start time: the end moves by the same amount only for a stopped activity.
        {TTimeColumn::StartTime, s, s + 2 * Hour, asInactive, true, s - Hour, false, true, s + Hour, true},
        {TTimeColumn::StartTime, s, s + 2 * Hour, asRemote, true, s - Hour, false, false, 0, false},
        {TTimeColumn::StartTime, s, s + 2 * Hour, asActive, true, s - Hour, false, false, 0, false},
        {TTimeColumn::StartTime, s, s + 2 * Hour, asInactive, false, s - Hour, false, false, 0, false},
        {TTimeColumn::StartTime, s, s + def, asInactive, true, s - Hour, false, false, 0, false},
        {TTimeColumn::StartTime, s, 0, asInactive, true, s - Hour, false, false, 0, false},  // no end: default
        // End and duration stop a running activity.
        {TTimeColumn::EndTime, s, s + Hour, asActive, true, s + 30 * Hour / 60, true, true, s + 0.5 * Hour, false},
        {TTimeColumn::EndDate, s, s + Hour, asInactive, true, s + 1, false, true, s + 1, false},
        {TTimeColumn::EndTime, s, s + Hour, asRemote, false, s + 2 * Hour, false, true, s + 2 * Hour, false},
        {TTimeColumn::Duration, s, s + Hour, asActive, false, 3 * Hour, true, true, s + 3 * Hour, true},
        {TTimeColumn::Duration, s, s + Hour, asInactive, true, 0.25 * Hour, false, true, s + 0.25 * Hour, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.column) << " state " << int(c.state) << " keep " << c.keep
                                        << " end " << (c.end - c.start) * 24);
        TTimeFacts f;
        f.Start = c.start;
        f.End = c.end;
        // With no end after the start, Duration is 0, as in the case whose end is 0.
        f.Duration = c.end > c.start ? c.end - c.start : 0;
        f.State = c.state;
        f.KeepDuration = c.keep;
        f.DefaultDuration = def;
        const TTimeEdit e = ApplyTimeEdit(c.column, f, c.value);
        EXPECT_EQ(e.Stop, c.stop);
        EXPECT_EQ(e.SetEnd, c.setEnd);
        EXPECT_EQ(e.EndShown, c.endShown);
        if (c.setEnd) {
            EXPECT_NEAR(e.End, c.newEnd, 1e-9);
        }
        // Only the two start columns set a start, and that start is the edited value as given.
        const bool startColumn = c.column == TTimeColumn::StartDate || c.column == TTimeColumn::StartTime;
        EXPECT_EQ(e.SetStart, startColumn);
        if (startColumn) {
            EXPECT_EQ(e.Start, c.value);
        }
    }
}

// StoredRowTimes takes the date from the date cells and the time of day from the time cells. The
// end is built the same way from its own two cells.
TEST(HourTableRules, StoredRowTimesAndPrice)
{
    const TDateTime now = Today + 15.5 * Hour;
    TDateTime start, end;
    StoredRowTimes(Today, 9 * Hour, Today + 1, 2 * Hour, now, start, end);
    EXPECT_NEAR(start, Today + 9 * Hour, 1e-9);
    EXPECT_NEAR(end, Today + 1 + 2 * Hour, 1e-9);
    // Date cells may carry a time and time cells a date: only their own part counts.
    StoredRowTimes(Today + 0.7, 1 + 9 * Hour, Today + 0.2, 5 + 10 * Hour, now, start, end);
    EXPECT_NEAR(start, Today + 9 * Hour, 1e-9);
    EXPECT_NEAR(end, Today + 10 * Hour, 1e-9);
    // Cleared cells: today at 0:00, and an end at the start.
    StoredRowTimes(0, 0, 0, 0, now, start, end);
    EXPECT_EQ(start, Today);
    EXPECT_EQ(end, Today);
    // A day before 1899-12-30 is no cleared cell: its date and time join as the moment they name.
    const TDateTime oldDay = EncodeDate(1, 1, 2);
    StoredRowTimes(oldDay, 10 * Hour, oldDay, 11 * Hour, now, start, end);
    EXPECT_NEAR(start, EncodeDateTime(1, 1, 2, 10, 0, 0, 0), 1e-9);
    EXPECT_NEAR(end, EncodeDateTime(1, 1, 2, 11, 0, 0, 0), 1e-9);

    // A true first argument always means the remembered price. Otherwise a cell of only a space
    // falls back to the task's price, and "12" is taken from the cell.
    EXPECT_EQ(StoredRowPrice(true, "12"), TRowPrice::LookupRemembered);
    EXPECT_EQ(StoredRowPrice(false, "12"), TRowPrice::FromCell);
    EXPECT_EQ(StoredRowPrice(false, " "), TRowPrice::LookupTask);
}

// The guard's answer depends on the invoice state, on whether the project is in the cloud, on
// whether the user owns it, and on deleting versus editing.
TEST(HourTableRules, InvoiceGuardDecisions)
{
    using S = TInvoiceState;
    using A = TGuardAction;
    const QString draft = "Changing this activity will change the associated draft invoice. Are you sure?";
    const QString submitted =
        "The associated invoice is submitted and keeps what it was sent with; restore it to Draft to bill this change. Are you sure?";
    const QString closedDelete = "The associated invoice is closed. This means when you delete the corresponding "
                                 "activities, you cann't set the invoice back to an editable draft. Are you sure?";
    const QString closedEdit = "The associated invoice is closed. Cannot change activity.";
    const QString remote =
        "The associated invoice is not available. Changing this activity might change a remote invoice. Are you sure to continue?";
    const QString missing = "The associated invoice cannot be found. Are you sure to continue editing?";
    struct Case
    {
        S state;
        bool cloud, owner, deleting;
        A action;
        QString text;
    } cases[] = {
        {S::NoNumber, true, false, true, A::Allow, {}},
        {S::Draft, false, false, false, A::Allow, {}},
        {S::Draft, false, false, true, A::Ask, draft},
        {S::Submitted, false, false, false, A::Ask, submitted},
        {S::Submitted, true, false, true, A::Ask, submitted},
        {S::Approved, false, true, false, A::Refuse, closedEdit},
        {S::Paid, false, true, true, A::Ask, closedDelete},
        {S::Rejected, true, true, false, A::Refuse, closedEdit},
        {S::Other, false, false, true, A::Allow, {}},
        {S::Missing, true, true, false, A::Ask, remote},
        {S::Missing, true, false, true, A::Refuse, "You cannot change activity."},
        {S::Missing, false, false, false, A::Ask, missing},
    };
    for (const Case& c : cases) {
        const TGuardDecision d = InvoiceGuardDecision(c.state, c.cloud, c.owner, c.deleting);
        EXPECT_EQ(d.Action, c.action) << int(c.state) << c.cloud << c.owner << c.deleting;
        EXPECT_EQ(d.Text, c.text) << int(c.state) << c.cloud << c.owner << c.deleting;
    }

    // Running a decision with fake questions.
    QStringList asked, refused;
    bool answer = false;
    auto ask = [&](const QString& t) { asked << t; return answer; };
    auto refuse = [&](const QString& t) { refused << t; };
    // An empty decision allows without asking. Ask returns the answer of the ask callback. Refuse
    // calls refuse and returns false, and ask is never called for it.
    EXPECT_TRUE(RunInvoiceGuard({}, ask, refuse));
    EXPECT_FALSE(RunInvoiceGuard({A::Ask, "q"}, ask, refuse));
    answer = true;
    EXPECT_TRUE(RunInvoiceGuard({A::Ask, "q2"}, ask, refuse));
    EXPECT_FALSE(RunInvoiceGuard({A::Refuse, "no"}, ask, refuse));
    EXPECT_EQ(asked, QStringList({"q", "q2"}));
    EXPECT_EQ(refused, QStringList{"no"});
}

TEST(HourTableRules, DescriptionLineBreaks)
{
    // Stored text always uses CR LF: lone LF and lone CR both become CR LF, and the editor form
    // turns CR LF back into LF, so a round trip gives the stored text back unchanged.
    EXPECT_EQ(StoredDescription("a\nb"), "a\r\nb");
    EXPECT_EQ(StoredDescription("a\r\nb\rc\n"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(EditorDescription("a\r\nb"), "a\nb");
    EXPECT_EQ(StoredDescription(EditorDescription("x\r\ny")), "x\r\ny");
}

// The question before a Delete counts exactly the rows that go and tells why the others stay.
TEST(HourTableRules, DeleteQuestions)
{
    const struct {
        int going, refused, kept;
        const char* text;
    } cases[] = {
        {3, 0, 0, ""},
        {1, 1, 0, "Delete the entry the service refused? It exists only on this computer and cannot be restored."},
        {2, 2, 0, "Delete 2 entries the service refused? They exist only on this computer and cannot be restored."},
        {3, 1, 0, "Delete 3 entries? 1 of them the service refused: it exists only on this computer and cannot be "
                  "restored."},
        {4, 2, 0, "Delete 4 entries? 2 of them the service refused: they exist only on this computer and cannot be "
                  "restored."},
        {1, 1, 1, "Delete the entry the service refused? It exists only on this computer and cannot be restored. The "
                  "other selected entry stays: the service holds it and you have no right to change it in this "
                  "project."},
        {2, 2, 3, "Delete 2 entries the service refused? They exist only on this computer and cannot be restored. The "
                  "other 3 selected entries stay: the service holds them and you have no right to change them in "
                  "this project."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeleteQuestion(c.going, c.refused, c.kept).toStdString(), c.text) << c.going << c.refused << c.kept;
    // DeleteKeepsText(2) gives the plural sentence for when only entries the service holds are
    // selected.
    EXPECT_EQ(DeleteKeepsText(2).toStdString(),
              "The selected entries stay: the service holds them and you have no right to change them in this "
              "project.");
}

TEST(TotalsRules, UnderspendAndOverspend)
{
    using Totals::TFigures;
    using Totals::TotalsRows;
    // No budget tasks: empty budget cells, "Overspend" with empty cells.
    auto r = TotalsRows(TFigures{0, 0, 5 * Hour, 50});
    EXPECT_FALSE(r.BudgetDuration);
    EXPECT_FALSE(r.BudgetTotal);
    EXPECT_EQ(r.ResultCaption, "Overspend");
    EXPECT_FALSE(r.ResultDuration);
    EXPECT_FALSE(r.ResultTotal);
    EXPECT_EQ(r.SpentTotal, 50);

    // Budget amount above what was spent.
    r = TotalsRows(TFigures{10 * Hour, 1000, 4 * Hour, 400});
    EXPECT_EQ(r.ResultCaption, "Underspend");
    EXPECT_NEAR(*r.ResultDuration, 6 * Hour, 1e-12);
    EXPECT_NEAR(*r.ResultTotal, 600, 1e-9);

    // Spent beyond the budget amount.
    r = TotalsRows(TFigures{10 * Hour, 300, 4 * Hour, 400});
    EXPECT_EQ(r.ResultCaption, "Overspend");
    EXPECT_NEAR(*r.ResultDuration, -6 * Hour, 1e-12);
    EXPECT_NEAR(*r.ResultTotal, 100, 1e-9);

    // An hours-only budget: hours decide.
    r = TotalsRows(TFigures{10 * Hour, 0, 4 * Hour, 400});
    EXPECT_TRUE(r.Underspend);
    EXPECT_NEAR(*r.BudgetDuration, 10 * Hour, 1e-12);
    EXPECT_FALSE(r.BudgetTotal);
    EXPECT_FALSE(r.ResultTotal);
    r = TotalsRows(TFigures{10 * Hour, 0, 12 * Hour, 400});
    EXPECT_FALSE(r.Underspend);
    EXPECT_NEAR(*r.ResultDuration, 2 * Hour, 1e-12);
}

using TotalsModel = RootTest;

TEST_F(TotalsModel, OpenTotalsAndSelectionCountClosedDifferently)
{
    TZentavoProject* p = AddProject("P");
    TZentavoActivity* work = AddEntry(p, clock - 10, 2, "Work", 10);  // 20
    TZentavoActivity* closed = AddEntry(p, clock - 9, 3, "Work", 10);  // 30, closed
    closed->SetStatusType(ptsClosed);
    TZentavoActivity* budget = AddEntry(p, clock - 8, 1, "Work", 500);
    // The budget entry counts in its own open totals, 1 hour and 500, and not in the spent totals.
    budget->SetTaskType(ttBudget);  // 1 hour x 500
    TZentavoActivity* gone = AddEntry(p, clock - 7, 4, "Work", 10);
    gone->SetDeleted(true);

    Totals::THourTotals t;
    for (TZentavoActivity* a : *p->Activities())
        t.Add(*a);
    // Only work and closed count as spent, 2h + 3h = 5h and 50. The deleted entry is left out, and
    // the open totals leave out the closed one as well.
    EXPECT_NEAR(t.TotalHours, 5 * Hour, 1e-9);
    EXPECT_NEAR(t.TotalEuro, 50, 1e-6);
    EXPECT_NEAR(t.TotalHoursOpen, 2 * Hour, 1e-9);
    EXPECT_NEAR(t.TotalEuroOpen, 20, 1e-6);
    EXPECT_NEAR(t.BudgetHoursOpen, Hour, 1e-9);
    EXPECT_NEAR(t.BudgetEuroOpen, 500, 1e-6);

    const Totals::TFigures open = Totals::OpenFigures(t);
    EXPECT_NEAR(open.SpentEuro, 20, 1e-6);
    // A selection counts its closed entry too, so it matches the full totals of 5h and 50 plus the
    // budget's 500.
    const Totals::TFigures sel = Totals::SelectionFigures({work, closed, budget});
    EXPECT_NEAR(sel.SpentHours, 5 * Hour, 1e-9);
    EXPECT_NEAR(sel.SpentEuro, 50, 1e-6);
    EXPECT_NEAR(sel.BudgetEuro, 500, 1e-6);

    // Hidden prices count no amounts.
    p->CloudSettings()->SetPriceOption(poNone);
    Totals::THourTotals hidden;
    hidden.Add(*work);
    EXPECT_EQ(hidden.TotalEuro, 0);
    EXPECT_NEAR(hidden.TotalHours, 2 * Hour, 1e-9);
}

TEST_F(TotalsModel, RowFactsFollowTheRunningActivity)
{
    TZentavoProject* p = AddProject("P");
    TZentavoActivity* a = AddEntry(p, clock - 2 * Hour, 1);
    root->SetActiveActivity(a);
    // A running entry reports asActive and now as its end. Once it is no longer active, row 3 gets
    // the plain odd colour.
    const TRowFacts f = RowFactsOf(*a, 3, false);
    EXPECT_EQ(f.State, asActive);
    EXPECT_EQ(f.End, clock);
    EXPECT_EQ(CellColor(f, "Task", clock), clRunningHere);
    root->SetActiveActivity(nullptr);
    EXPECT_EQ(CellColor(RowFactsOf(*a, 3, false), "Task", clock), clOddRow);
}

}  // namespace

namespace {

// Free width is the table width minus the scroll bar minus the other columns; the description
// needs at least 100.
TEST(HourTableRules, ColumnLayoutThresholds)
{
    struct Case
    {
        int table, others;
        bool invoice;
        int invoiceWidth, endDate;
        TLayout expected;
    } cases[] = {
        {800, 500, false, 0, 75, {280, 0, 75, false}},    // plenty of room
        {600, 500, true, 100, 75, {100, 80, 75, false}},  // the invoice column gives up the shortfall
        {560, 500, true, 100, 75, {100, 40, 75, false}},
        {540, 500, true, 100, 75, {170, 25, 0, false}},  // invoice at its least, end date hidden
        {600, 500, false, 0, 75, {155, 0, 0, false}},     // end date hidden, its width counts as free
        {500, 500, false, 0, 75, {100, 0, 0, true}},      // still short: both scroll bars
        {800, 500, false, 0, 0, {205, 0, 75, false}},     // room again: end date back at 75
        {700, 500, false, 0, 0, {180, 0, 0, false}},      // not room enough to show it
    };
    for (const Case& c : cases) {
        TLayoutInput in;
        in.TableWidth = c.table;
        in.ScrollBarWidth = 20;
        in.OtherColumns = c.others;
        in.HasInvoice = c.invoice;
        in.InvoiceWidth = c.invoiceWidth;
        in.EndDateWidth = c.endDate;
        const TLayout r = LayoutColumns(in);
        SCOPED_TRACE(testing::Message() << c.table << " " << c.invoice << " " << c.endDate);
        EXPECT_EQ(r.DescriptionWidth, c.expected.DescriptionWidth);
        EXPECT_EQ(r.InvoiceWidth, c.expected.InvoiceWidth);
        EXPECT_EQ(r.EndDateWidth, c.expected.EndDateWidth);
        EXPECT_EQ(r.BothScrollBars, c.expected.BothScrollBars);
    }

    // A narrowed invoice column grows back toward its wanted width as the table widens, after
    // the end date has come back. Other columns: 345 besides the invoice and end date.
    struct Wider
    {
        int table, invoice, endDate;
        TLayout expected;
    } wider[] = {
        {560, 40, 75, {170, 25, 0, false}},   // narrowed, then the end date hidden
        {580, 25, 0, {190, 25, 0, false}},    // room, but not for the end date: no growth
        {800, 25, 0, {260, 100, 75, false}},  // end date back, the invoice column at its width
        {600, 40, 75, {100, 60, 75, false}},  // grows by what is above the least free width
    };
    for (const Wider& c : wider) {
        TLayoutInput in;
        in.TableWidth = c.table;
        in.ScrollBarWidth = 20;
        // Here the other columns include the current invoice and end date widths, so the free
        // width is measured with them in place.
        in.OtherColumns = 345 + c.invoice + c.endDate;
        in.HasInvoice = true;
        in.InvoiceWidth = c.invoice;
        in.InvoiceWanted = 100;
        in.EndDateWidth = c.endDate;
        const TLayout r = LayoutColumns(in);
        SCOPED_TRACE(c.table);
        EXPECT_EQ(r.DescriptionWidth, c.expected.DescriptionWidth);
        EXPECT_EQ(r.InvoiceWidth, c.expected.InvoiceWidth);
        EXPECT_EQ(r.EndDateWidth, c.expected.EndDateWidth);
    }
}

}  // namespace

// An entry the program timed while the clock was put forward or back says so on its end: the
// end it keeps and what the wall clock read. Nothing is said without such a shift.
TEST(HourTableRules, ClockChangeNoteOnTheEnd)
{
    // The shift is in seconds, and the wall-clock time is the end plus the shift: 3:00:10 with
    // −3600 reads 2:00:10, and 2:40:00 with −1800 reads 2:10:00.
    const struct
    {
        TDateTime end;
        int shift;
        const char* says;  // nullptr: nothing said
        const char* wall;
    } cases[] = {
        {EncodeDateTime(2024, 10, 27, 3, 0, 10, 0), -3600, "went back 1 hour", "2:00:10"},
        {EncodeDateTime(2024, 3, 31, 2, 0, 10, 0), 3600, "went forward 1 hour", "3:00:10"},
        {EncodeDateTime(2024, 4, 7, 2, 40, 0, 0), -1800, "went back 30 min", "2:10:00"},
        {EncodeDateTime(2024, 10, 27, 2, 30, 0, 0), 0, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const QString note = ClockChangeNote(c.end, c.shift);
        if (!c.says) {
            EXPECT_TRUE(note.isEmpty()) << note.toStdString();
            continue;
        }
        EXPECT_TRUE(note.contains(c.says)) << note.toStdString();
        EXPECT_TRUE(note.contains(c.wall)) << note.toStdString();
    }
}
