/*
 * Tests for the report page. One set covers the rules that turn the page's checks into a
 * TZentavoFilter, name export files, pick projects and lay out the navigation column. The other
 * set drives TReportFrame over the fixture's projects. Most frame tests follow the same steps:
 * Initialize with a project or nullptr, often stop the debounce timer tmUpdate, change check
 * lists, pickers or combos, then call BuildReports. They then inspect Options, Objects(), widget
 * visibility or the exported files. The fixture supplies root, the projects web, app and docs, and
 * the Add helper that creates activities.
 */
#include "ReportFixture.h"

#include "controls/DTPEx.h"
#include "controls/QuickHelpIntro.h"
#include "model/Invoices.h"
#include "platform/core/CountingTimer.h"
#include "platform/core/DateText.h"
#include "reports/report/ReportPageRules.h"
#include "reports/report/ZentavoReportFrame.h"
#include "storage/TreeFiler.h"
#include "tests/common/KeyInput.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>

namespace {

// Table-driven check of FillReportFilter. Each case gives the checks, the expected return value
// and the expected filter strings. A false return means no report can result. Each string is a
// list framed and separated by pipes, as in "|Open|Done|", and an empty string means no
// restriction.
TEST(ReportPageRules, FillFilterFromChecks)
{
    // IncludeInvoiced is expected false only where OnlyInvoiceable is 1.
    struct Case
    {
        const char* Name;
        TReportFilterChecks Checks;
        bool Reports;
        QString Tasks;
        QString Status;
        QString Users;
        bool IncludeInvoiced;
    };
    // Both statuses and both tasks are listed and checked. AllTasks keeps its default, which the
    // first case shows lifts the task restriction.
    TReportFilterChecks all;
    all.Statuses = {QStringLiteral("Open"), QStringLiteral("Done")};
    all.StatusRowsListed = true;
    all.TaskRowsListed = true;
    all.Tasks = {QStringLiteral("Work"), QStringLiteral("Design")};
    // With AllTasks off, only the checked task is kept: "|Design|".
    TReportFilterChecks someTasks = all;
    someTasks.AllTasks = false;
    someTasks.Tasks = {QStringLiteral("Design")};
    // AllTasks off with no task checked makes FillReportFilter return false, so no report is
    // built.
    TReportFilterChecks noTask = all;
    noTask.AllTasks = false;
    noTask.Tasks.clear();
    // Statuses are listed but none is checked: also false, and the status string stays empty.
    TReportFilterChecks noStatus = all;
    noStatus.Statuses.clear();
    // With no rows listed, an empty list is not read as "none checked", so the call still returns
    // true.
    TReportFilterChecks noRows;  // empty lists: nothing listed, nothing restricted
    noRows.TaskRowsListed = noRows.StatusRowsListed = false;
    TReportFilterChecks user = all;
    user.User = QStringLiteral("ann");
    TReportFilterChecks invoiceable = all;
    // OnlyInvoiceable is an int. 1 excludes invoiced entries, while 0 leaves them included, the
    // same as the default.
    invoiceable.OnlyInvoiceable = 1;
    TReportFilterChecks invoiceableOff = all;
    invoiceableOff.OnlyInvoiceable = 0;
    const Case cases[] = {
        {"all tasks ignore the task rows", all, true, QString(), QStringLiteral("|Open|Done|"), QString(), true},
        {"some tasks", someTasks, true, QStringLiteral("|Design|"), QStringLiteral("|Open|Done|"), QString(), true},
        {"no task checked", noTask, false, QString(), QStringLiteral("|Open|Done|"), QString(), true},
        {"no status checked", noStatus, false, QString(), QString(), QString(), true},
        {"no rows listed", noRows, true, QString(), QString(), QString(), true},
        {"user", user, true, QString(), QStringLiteral("|Open|Done|"), QStringLiteral("|ann|"), true},
        {"only invoiceable", invoiceable, true, QString(), QStringLiteral("|Open|Done|"), QString(), false},
        {"invoiceable unchecked", invoiceableOff, true, QString(), QStringLiteral("|Open|Done|"), QString(), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TZentavoFilter filter;
        EXPECT_EQ(FillReportFilter(c.Checks, filter), c.Reports);
        EXPECT_EQ(filter.Tasks(), c.Tasks);
        EXPECT_EQ(filter.Status(), c.Status);
        EXPECT_EQ(filter.Users(), c.Users);
        EXPECT_EQ(filter.IncludeInvoiced(), c.IncludeInvoiced);
        // No case sets From or To, so the filter must have neither time limit.
        EXPECT_FALSE(filter.HasStartTime());
        EXPECT_FALSE(filter.HasEndTime());
    }
}

using ReportPageTest = ReportFixture;

// From becomes the first millisecond of its day and To the last millisecond of its day. A one-day
// range therefore still covers the whole day.
TEST_F(ReportPageTest, DatesCoverWholeDays)
{
    TReportFilterChecks checks;
    checks.From = QDate(2024, 11, 4);
    checks.To = QDate(2024, 11, 30);
    TZentavoFilter filter;
    ASSERT_TRUE(FillReportFilter(checks, filter));
    EXPECT_EQ(filter.StartTime(), EncodeDateTime(2024, 11, 4, 0, 0, 0, 0));
    // The end is compared as whole milliseconds rather than as the raw day value.
    EXPECT_EQ(DateTimeToMilliSeconds(filter.EndTime()), DateTimeToMilliSeconds(EncodeDateTime(2024, 11, 30, 23, 59, 59, 999)));
}

// Consecutive months, weeks and days with entries across every edge (one ends at midnight, one
// starts at it, one starts half a second before it, one still runs): each entry is in exactly the
// period its start falls in, and the periods' reports add up to the report over all of them.
TEST_F(ReportPageTest, ConsecutivePeriodsTakeEveryEntryOnceAndAddUp)
{
    // Now is fixed at 00:30 on 2 January 2027. The running entry started at 23:45 the day before,
    // so it counts 45 minutes.
    SetNowFunction([] { return EncodeDateTime(2027, 1, 2, 0, 30, 0, 0); });
    TZentavoProject* edge = AddProject(QStringLiteral("Edge"));
    // 36 an hour is a cent a second: every report's amounts add up exactly.
    auto entry = [&](TDateTime Start, TDateTime End) {
        // Add is given zero as its third argument, and the real end is set just after. The test
        // then relies only on the explicit start and end.
        TZentavoActivity* a = Add(edge, Start, 0, QStringLiteral("Work"), 36);
        a->SetEndTime(End);
        return a;
    };
    auto at = [](int y, int m, int d, int h, int n, int sec, int ms) { return EncodeDateTime(y, m, d, h, n, sec, ms); };
    std::vector<TZentavoActivity*> entries = {
        entry(at(2026, 11, 30, 23, 0, 0, 0), at(2026, 12, 1, 1, 0, 0, 0)),
        entry(at(2026, 12, 27, 23, 0, 0, 0), at(2026, 12, 28, 2, 0, 0, 0)),
        entry(at(2026, 12, 29, 23, 0, 0, 0), at(2026, 12, 30, 0, 0, 0, 0)),
        entry(at(2026, 12, 30, 23, 59, 59, 500), at(2026, 12, 31, 0, 30, 0, 0)),
        entry(at(2026, 12, 31, 0, 0, 0, 0), at(2026, 12, 31, 1, 0, 0, 0)),
        entry(at(2026, 12, 31, 23, 30, 0, 0), at(2027, 1, 1, 0, 45, 0, 0)),  // "New year call"
        entry(at(2027, 1, 3, 22, 0, 0, 0), at(2027, 1, 4, 1, 0, 0, 0)),
    };
    // This entry gets no end time and becomes the root's active activity, so its duration runs up
    // to the fixed now.
    TZentavoActivity* running = edge->Activities()->Add(true);
    running->SetStartTime(at(2027, 1, 1, 23, 45, 0, 0));
    running->SetTaskName(QStringLiteral("Work"));
    running->SetPrice(36);
    running->SetStatus(QStringLiteral("Open"));
    root->SetActiveActivity(running);
    entries.push_back(running);

    struct Case
    {
        const char* Name;
        TZentavoPeriodType Type;
        std::vector<std::pair<QDate, QDate>> Periods;
    };
    // Weeks run Monday to Sunday. Each list of periods is consecutive, so the whole span is the
    // first From to the last To. Entries such as the one on 30 November lie outside the week and
    // day spans.
    const Case cases[] = {
        {"months", ptMonth,
         {{QDate(2026, 11, 1), QDate(2026, 11, 30)},
          {QDate(2026, 12, 1), QDate(2026, 12, 31)},
          {QDate(2027, 1, 1), QDate(2027, 1, 31)}}},
        {"weeks", ptWeek,
         {{QDate(2026, 12, 21), QDate(2026, 12, 27)},
          {QDate(2026, 12, 28), QDate(2027, 1, 3)},
          {QDate(2027, 1, 4), QDate(2027, 1, 10)}}},
        {"days", ptDay,
         {{QDate(2026, 12, 29), QDate(2026, 12, 29)},
          {QDate(2026, 12, 30), QDate(2026, 12, 30)},
          {QDate(2026, 12, 31), QDate(2026, 12, 31)},
          {QDate(2027, 1, 1), QDate(2027, 1, 1)}}},
    };
    options.Projects = {edge};
    auto filterOf = [](QDate From, QDate To) {
        TReportFilterChecks checks;
        checks.From = From;
        checks.To = To;
        TZentavoFilter filter;
        EXPECT_TRUE(FillReportFilter(checks, filter));
        return filter;
    };
    // Seconds and cents of the overview's footers.
    auto overview = [&](const TZentavoFilter& Filter, TZentavoPeriodType Type) {
        options.Filter = Filter;
        options.PeriodType = Type;
        const TReportContent content = Build(true, false, false);
        std::pair<qint64, qint64> sums{0, 0};
        for (const auto& e : content.Entries)
            if (e.Table)
            {
                // Footer durations are in days. Converting to seconds and cents and rounding to
                // integers lets the sums compare exactly.
                sums.first += qRound64(e.Table->FooterDuration * SecsPerDay);
                sums.second += qRound64(e.Table->FooterAmount * 100);
            }
        return sums;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Any entry outside this span must match none of the periods.
        const TZentavoFilter whole = filterOf(c.Periods.front().first, c.Periods.back().second);
        qint64 seconds = 0, cents = 0;
        for (const TZentavoActivity* a : entries)
        {
            SCOPED_TRACE(DateTimeToStr(a->StartTime()).toStdString());
            std::vector<int> in;
            for (const auto& [from, to] : c.Periods)
                if (filterOf(from, to).Match(*a))
                    in.push_back(GetPeriodNumber(c.Type, WeekOfTheYear(QDateToDateTime(from)), QDateToDateTime(from)));
            if (!whole.Match(*a))
            {
                EXPECT_TRUE(in.empty());
                continue;
            }
            // An entry crossing midnight, such as 29 December 23:00 to 30 December 00:00, must
            // land in exactly one period: the one its start falls in.
            ASSERT_EQ(in.size(), 1u);
            EXPECT_EQ(in.front(), a->GetPeriod(c.Type));
            seconds += qRound64(a->Duration() * SecsPerDay);
            cents += qRound64(a->Euro() * 100);
        }
        // Each period on its own, and all of them in one report grouped by period or not.
        std::pair<qint64, qint64> added{0, 0};
        for (const auto& [from, to] : c.Periods)
        {
            // Each period is reported ungrouped, and the footers are summed across the periods.
            const auto part = overview(filterOf(from, to), ptpNone);
            added.first += part.first;
            added.second += part.second;
        }
        EXPECT_EQ(added, std::make_pair(seconds, cents));
        // The same span in a single report, ungrouped and then grouped by the case's period type,
        // must give the same totals as the separate periods.
        EXPECT_EQ(overview(whole, ptpNone), added);
        EXPECT_EQ(overview(whole, c.Type), added);
    }
    // The call across New Year is December's, at 1:15 x 36.
    const auto december = overview(filterOf(QDate(2026, 12, 1), QDate(2026, 12, 31)), ptpNone);
    const auto january = overview(filterOf(QDate(2027, 1, 1), QDate(2027, 1, 31)), ptpNone);
    // The December hours are 3 (27 to 28 December), 1 (29 December) and 1 (31 December 00:00 to
    // 01:00). To these are added 30 minutes for the entry just before midnight on 30 December and
    // 1:15 for the call across New Year.
    EXPECT_EQ(december.first, (3 + 1 + 1) * 3600 + 1800 + 4500);
    // January holds the 3-hour entry of 3 to 4 January plus the running entry's 45 minutes up to
    // the fixed now.
    EXPECT_EQ(january.first, 3 * 3600 + 2700);
    // At 36 an hour each second costs a cent, so cents equal seconds.
    EXPECT_EQ(january.second, january.first);
    // Clears the active activity set on the running entry above.
    root->SetActiveActivity(nullptr);
}

// The From and To pickers take dates typed in the locale's form over the whole calendar the
// tables hold; a typed date is a limit whatever its day count (30-12-1899 is 0), and the report
// lists only the days within it.
TEST_F(ReportPageTest, TypedDatesLimitTheReportWhateverTheirDayCount)
{
    // Six days from year 1 to 1900, each at 9:00. Indexes 3 and 4 are 29 and 30 December 1899,
    // either side of day count 0.
    const TDateTime days[] = {EncodeDateTime(1, 6, 1, 9, 0, 0, 0),      EncodeDateTime(1066, 10, 14, 9, 0, 0, 0),
                              EncodeDateTime(1850, 3, 1, 9, 0, 0, 0),   EncodeDateTime(1899, 12, 29, 9, 0, 0, 0),
                              EncodeDateTime(1899, 12, 30, 9, 0, 0, 0), EncodeDateTime(1900, 1, 1, 9, 0, 0, 0)};
    std::vector<const TZentavoActivity*> old;
    for (const TDateTime d : days)
        old.push_back(Add(web, d, 1, QStringLiteral("Work"), 10));
    // Matches uses 'x' for a day the built filter accepts and '.' for one it rejects.
    struct Case
    {
        const char* Name;
        const char* From;  // typed into the field from its day on; empty: unchecked
        const char* To;
        const char* Matches;  // one letter per day above
    } cases[] = {
        {"From 30-12-1899", "30-12-1899", "", "....xx"},
        {"From 1850", "01-01-1850", "", "..xxxx"},
        {"To year 1", "", "31-12-0001", "x....."},
        {"From and To before 1900", "01-01-1066", "31-12-1850", ".xx..."},
        {"To 30-12-1899", "", "30-12-1899", "xxxxx."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        TReportFrame frame;
        frame.Initialize(nullptr);  // every project: no per-project set-up carries dates over
        // Stops the timer so typing does not schedule rebuilds; BuildReports is called explicitly
        // below.
        frame.tmUpdate->Stop();
        int changes = 0;
        for (TDateTimePickerEx* picker : {frame.dtFrom, frame.dtToDate})
        {
            // Both pickers start unchecked on a fresh frame with no project.
            EXPECT_FALSE(picker->Checked());
            picker->OnChange = [&](QWidget*) { ++changes; };
        }
        for (auto [picker, typed] : {std::pair{frame.dtFrom, c.From}, std::pair{frame.dtToDate, c.To}})
        {
            // An empty string leaves that picker unchecked, so that side has no limit.
            if (!*typed)
                continue;
            // Typing starts in the day section, so the keys fill day, month and year in the order
            // shown, as in "31-12-0001".
            ASSERT_TRUE(picker->SetCurrentSection(TDateTimePickerEx::skDay));
            TypeKeys(picker, QString::fromLatin1(typed));
            // Typing a date must check the picker and show exactly the typed text.
            EXPECT_TRUE(picker->Checked());
            EXPECT_FALSE(picker->IsBlank());
            EXPECT_EQ(picker->DisplayText(), QString::fromLatin1(typed));
        }
        EXPECT_GT(changes, 0);
        // BuildReports reads the pickers into Options.Filter, which is then matched against each
        // of the six days.
        frame.BuildReports();
        QString seen;
        for (const TZentavoActivity* a : old)
            seen += frame.Options.Filter.Match(*a) ? QLatin1Char('x') : QLatin1Char('.');
        EXPECT_EQ(seen, QString::fromLatin1(c.Matches));
    }
    // 30-12-1899 is the day count 0 and still a limit.
    TZentavoFilter filter;
    TReportFilterChecks checks;
    checks.From = QDate(1899, 12, 30);
    ASSERT_TRUE(FillReportFilter(checks, filter));
    EXPECT_TRUE(filter.HasStartTime());
    // The start is 0 yet HasStartTime is true, so a zero day value is still kept as a limit rather
    // than read as "none".
    EXPECT_EQ(filter.StartTime(), 0);
    // old[3] is 29 December 1899 at 9:00, before the limit. old[4] is 30 December at 9:00, on it.
    EXPECT_FALSE(filter.Match(*old[3]));
    EXPECT_TRUE(filter.Match(*old[4]));
}

// CSV, text, HTML and XML add their extension only when the typed name has none, and HTML also
// keeps ".htm". Detail CSV always ends in ".csv": it replaces only the last suffix, so
// "my.report.txt" becomes "my.report.csv".
TEST(ReportPageRules, ExportFileNames)
{
    struct Case
    {
        const char* Typed;
        int Filter;
        const char* Written;
    };
    const Case cases[] = {
        {"/tmp/out", rekCSV, "/tmp/out.csv"},
        {"/tmp/out.dat", rekCSV, "/tmp/out.dat"},
        {"/tmp/out", rekText, "/tmp/out.txt"},
        {"/tmp/out", rekHTML, "/tmp/out.html"},
        {"/tmp/out.htm", rekHTML, "/tmp/out.htm"},
        {"/tmp/out", rekXML, "/tmp/out.xml"},
        {"/tmp/out", rekDetailCSV, "/tmp/out.csv"},
        {"/tmp/out.txt", rekDetailCSV, "/tmp/out.csv"},
        {"/tmp/my.report.txt", rekDetailCSV, "/tmp/my.report.csv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportExportFileName(QString::fromLatin1(c.Typed), c.Filter), QString::fromLatin1(c.Written))
            << c.Typed << " filter " << c.Filter;
    EXPECT_EQ(ReportExportFilters().size(), 5);
    // A project's setting key wraps its name as "PROJ:[name]".
    EXPECT_EQ(ProjectSettingName(QStringLiteral("Web")), QStringLiteral("PROJ:[Web]"));
}

// SelectReportProjects keeps the given order. The invoiceable flag drops projects that cannot be
// invoiced, and a client number keeps only that client's projects. An empty client places no
// restriction.
TEST_F(ReportPageTest, ProjectSelectionByInvoiceableAndClient)
{
    const std::vector<TZentavoProject*> checked = {web, app, docs};
    EXPECT_EQ(SelectReportProjects(checked, false, QString()), checked);
    // App hides its prices, so it cannot be invoiced.
    EXPECT_EQ(SelectReportProjects(checked, true, QString()), (std::vector<TZentavoProject*>{web, docs}));
    EXPECT_EQ(SelectReportProjects(checked, false, web->ClientNumber()), (std::vector<TZentavoProject*>{web}));
    // The result may be empty when no given project qualifies.
    EXPECT_TRUE(SelectReportProjects({app}, true, QString()).empty());
}

// Returns the first row whose text matches exactly, or nullptr, so tests can assert that a row is
// absent.
QListWidgetItem* Row(QListWidget* list, const QString& text)
{
    const auto found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

TEST_F(ReportPageTest, PageBuildsFromItsChecks)
{
    // "Work" is a root task and also a project task of web, while "Design" is only web's.
    root->Tasks()->Add(QStringLiteral("Work"));
    web->ProjectTasks()->Add(QStringLiteral("Design"));
    web->ProjectTasks()->Add(QStringLiteral("Work"));  // listed once
    TReportFrame frame;
    frame.resize(1200, 800);
    frame.Initialize(web);
    // Only the given project is checked; overviews and details are on.
    ASSERT_EQ(frame.clbProjects->count(), 4);
    EXPECT_EQ(frame.clbProjects->item(0)->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(Row(frame.clbProjects, QStringLiteral("Web"))->checkState(), Qt::Checked);
    EXPECT_EQ(Row(frame.clbProjects, QStringLiteral("App"))->checkState(), Qt::Unchecked);
    EXPECT_EQ(frame.clbOptions->item(0)->text(), QStringLiteral("Show in and out time columns"));
    EXPECT_EQ(frame.idxShowUsers, -1);  // no cloud connection
    // Indexes of optional option rows are -1 when the row is absent, so they must be read from the
    // frame rather than assumed.
    EXPECT_EQ(frame.clbOptions->item(frame.idxShowBudgets)->text(), QStringLiteral("Show budgets"));
    // "Done" is a closed status: listed unchecked.
    EXPECT_EQ(Row(frame.clbStatus, QStringLiteral("Done"))->checkState(), Qt::Unchecked);
    // Entry 0 places no client restriction, and entry 1 selects web's client, as used further
    // down.
    EXPECT_EQ(frame.cbClient->count(), 2);

    frame.BuildReports();
    EXPECT_EQ(frame.Options.Projects, (std::vector<TZentavoProject*>{web}));
    ASSERT_FALSE(frame.Objects().empty());
    // Invoiced entries are included unless the invoiceable option is checked.
    EXPECT_TRUE(frame.Options.Filter.IncludeInvoiced());

    // Row 0 of the task list checks or unchecks all the other rows. "Work" appears only once even
    // though both root and project list it.
    ASSERT_EQ(frame.clbTasks->count(), 3);
    EXPECT_EQ(frame.clbTasks->item(2)->text(), QStringLiteral("Design"));
    // Unchecking every task row leaves nothing, rather than everything.
    frame.clbTasks->item(0)->setCheckState(Qt::Unchecked);
    for (int i = 1; i < frame.clbTasks->count(); ++i)
        EXPECT_EQ(frame.clbTasks->item(i)->checkState(), Qt::Unchecked);
    frame.BuildReports();
    EXPECT_TRUE(frame.Options.Projects.empty());

    // A client restricts the projects.
    frame.clbTasks->item(0)->setCheckState(Qt::Checked);
    frame.clbProjects->item(0)->setCheckState(Qt::Checked);
    frame.cbClient->setCurrentIndex(1);
    frame.BuildReports();
    EXPECT_EQ(frame.Options.Projects, (std::vector<TZentavoProject*>{web}));
    EXPECT_EQ(frame.GetClientFilter(), web->ClientNumber());
    frame.cbClient->setCurrentIndex(0);
    // Index 3 of the period type combo maps to ptMonth.
    frame.cbPeriodType->setCurrentIndex(3);
    frame.BuildReports();
    EXPECT_EQ(frame.Options.PeriodType, ptMonth);
    // With the client entry back to 0, all three projects are reported in list order.
    EXPECT_EQ(frame.Options.Projects, (std::vector<TZentavoProject*>{web, app, docs}));
}

// Each change restarts tmUpdate, and the rebuild runs only after four ticks with no change.
TEST_F(ReportPageTest, ChangesAreDebounced)
{
    TReportFrame frame;
    frame.Initialize(nullptr);
    // Stopped so that the baseline build is the explicit call below.
    frame.tmUpdate->Stop();
    frame.BuildReports();
    const size_t built = frame.Objects().size();
    ASSERT_GT(built, 0u);
    // A change, two ticks (100 ms), another change: the rebuild comes four ticks after it.
    frame.clbReportTypes->item(1)->setCheckState(Qt::Unchecked);  // details off
    EXPECT_TRUE(frame.tmUpdate->Enabled());
    frame.tmUpdate->Tick();
    frame.tmUpdate->Tick();
    // This second change restarts the count from zero, which is why three ticks are not enough.
    frame.clbReportTypes->item(0)->setCheckState(Qt::Unchecked);  // overviews off
    for (int i = 0; i < 3; ++i)
        frame.tmUpdate->Tick();
    EXPECT_EQ(frame.Objects().size(), built);  // not yet
    frame.tmUpdate->Tick();
    // The timer stops itself after the rebuild.
    EXPECT_FALSE(frame.tmUpdate->Enabled());
    EXPECT_TRUE(frame.Objects().empty());  // no report type left
}

// Archived projects are listed only when option row 2 is checked. Refilling the project list keeps
// the rows' earlier check states, and an added row comes in unchecked.
TEST_F(ReportPageTest, ArchivedOptionRefillsKeepingChecks)
{
    docs->SetArchived(true);
    TReportFrame frame;
    frame.Initialize(app);
    frame.tmUpdate->Stop();
    // Docs is archived, so it is not listed at first.
    EXPECT_FALSE(Row(frame.clbProjects, QStringLiteral("Docs")));
    frame.clbOptions->item(2)->setCheckState(Qt::Checked);
    EXPECT_FALSE(frame.tmUpdate->Enabled());  // no rebuild for this option
    ASSERT_TRUE(Row(frame.clbProjects, QStringLiteral("Docs")));
    EXPECT_EQ(Row(frame.clbProjects, QStringLiteral("Docs"))->checkState(), Qt::Unchecked);
    EXPECT_EQ(Row(frame.clbProjects, QStringLiteral("App"))->checkState(), Qt::Checked);
}

// With invoices in use an "only invoiceable" option row appears. Checking it drops App, which
// hides its prices, and excludes invoiced entries from the filter.
TEST_F(ReportPageTest, OptionalOptionsFollowCloudAndInvoices)
{
    root->Invoices()->SetUse(true);
    TReportFrame frame;
    frame.Initialize(nullptr);
    ASSERT_GE(frame.idxShowInvoiceable, 0);
    EXPECT_EQ(frame.clbOptions->item(frame.idxShowInvoiceable)->text(),
              QStringLiteral("Show only invoiceable activities"));
    frame.clbOptions->item(frame.idxShowInvoiceable)->setCheckState(Qt::Checked);
    frame.BuildReports();
    EXPECT_EQ(frame.Options.Projects, (std::vector<TZentavoProject*>{web, docs}));
    EXPECT_FALSE(frame.Options.Filter.IncludeInvoiced());
}

// Each export kind writes its file with some text typical of its format: a task name in CSV, a tab
// in plain text, a table tag in HTML, the XML declaration, and "Logo" in the detail CSV.
TEST_F(ReportPageTest, ExportsWriteTheShownReport)
{
    TReportFrame frame;
    frame.Initialize(web);
    frame.BuildReports();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        int Filter;
        const char* Name;
        const char* Expect;
    } cases[] = {{rekCSV, "a.csv", "Work"}, {rekText, "a.txt", "\t"}, {rekHTML, "a.html", "<table"},
                 {rekXML, "a.xml", "<?xml"}, {rekDetailCSV, "b.csv", "Logo"}};
    for (const auto& c : cases)
    {
        const QString name = dir.filePath(QString::fromLatin1(c.Name));
        frame.ExportReport(name, c.Filter);
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.Name;
        EXPECT_TRUE(f.readAll().contains(c.Expect)) << c.Name;
    }
}

}  // namespace

namespace {

// Every visible column of every grid must be at least 6 pixels wider than each cell's display
// text, measured in the grid's font.
TEST_F(ReportPageTest, ColumnsFitLargeAmounts)
{
    // 1000 hours at 107.27: the totals run to six digits with thousands.
    Add(web, EncodeDateTime(2024, 11, 20, 9, 0, 0, 0), 1000, QStringLiteral("Work"), 107.27);
    TReportFrame frame;
    frame.resize(1200, 800);
    frame.Initialize(web);
    frame.BuildReports();
    int grids = 0;
    for (QObject* object : frame.Objects())
    {
        auto* grid = qobject_cast<TFloatGridEx*>(object);
        if (!grid)
            continue;
        ++grids;
        const QFontMetrics fm(grid->font());
        for (int c = 0; c < grid->ColCount(); ++c)
        {
            // Columns of zero or negative width are hidden and skipped.
            if (grid->ColWidths(c) <= 0)
                continue;
            for (int r = 0; r < grid->RowCount(); ++r)
            {
                QString text;
                grid->GetCellDisplayText(c, r, text, true);
                EXPECT_LE(fm.horizontalAdvance(text) + 6, grid->ColWidths(c))
                    << grid->Title.toStdString() << " col " << c << " row " << r << ": " << text.toStdString();
            }
        }
    }
    // More than one grid must be built, so the check covers more than a single table.
    EXPECT_GT(grids, 1);
}

// A whole amount is stored shorter than a smaller one with cents ("10000" against "1961.25") yet
// shows wider: the widest shown amount decides the column.
TEST_F(ReportPageTest, ColumnsFitWholeAmountsStoredShort)
{
    // One hour at 1961.25 against 100 hours at 100, whose amount is 10000.
    TZentavoProject* p = AddProject(QStringLiteral("Totals"));
    Add(p, EncodeDateTime(2024, 11, 20, 9, 0, 0, 0), 1, QStringLiteral("Work"), 1961.25);
    Add(p, EncodeDateTime(2024, 11, 21, 9, 0, 0, 0), 100, QStringLiteral("Work"), 100);
    TReportFrame frame;
    frame.resize(1200, 800);
    frame.Initialize(p);
    frame.BuildReports();
    int checked = 0;
    for (QObject* object : frame.Objects())
        if (auto* grid = qobject_cast<TFloatGridEx*>(object)) {
            // Measured with a bold copy of the grid font, so the fit also holds where an amount is
            // drawn bold.
            QFont bold = grid->font();
            bold.setBold(true);
            const QFontMetrics fm(bold);
            for (int c = 0; c < grid->ColCount(); ++c)
                for (int r = 1; r < grid->RowCount() && grid->ColWidths(c) > 0; ++r) {
                    QString text;
                    grid->GetCellDisplayText(c, r, text, true);
                    if (text.contains(QStringLiteral("10000.00"))) {
                        ++checked;
                        EXPECT_LT(fm.horizontalAdvance(text), grid->ColWidths(c)) << text.toStdString();
                    }
                }
        }
    EXPECT_GT(checked, 0);
}

}  // namespace

namespace {

// ReportNavigationLayout hides the sections in a fixed order (users, clients, options, period,
// status, tasks) until the rest fit in the column. The sum here is 200 plus 320 for the sections
// plus 60 for three 20-pixel project rows.
TEST(ReportPageRules, NavigationLayoutHidesInOrder)
{
    TReportNavigationHeights h;
    h.Fixed = 200;
    h.ProjectRow = 20;
    h.UserSection = true;
    h.UserList = 25;
    h.ClientList = 25;
    h.OptionList = 100;
    h.PeriodPanel = 50;
    h.StatusList = 60;
    h.TaskList = 60;
    // Everything shown needs 200 + 320 + 60 for three project rows.
    struct Case
    {
        int Column;
        bool UserSection;
        QString Hidden;  // initials: u c o p s t
    };
    // The worked steps: at 579 the users go, leaving 555 needed. At 554 the clients go (530), at
    // 529 the options (430), at 429 the period (380), at 379 the status (320) and at 319 the
    // tasks. Without the user section the full need is 555.
    const Case cases[] = {
        {580, true, ""},       {579, true, "u"},       {555, true, "u"},      {554, true, "uc"},
        {529, true, "uco"},    {430, true, "uco"},     {429, true, "ucop"},   {379, true, "ucops"},
        {319, true, "ucopst"}, {555, false, ""},       {554, false, "c"},     {100, false, "copst"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Column);
        h.Column = c.Column;
        h.UserSection = c.UserSection;
        const TReportNavigationLayout l = ReportNavigationLayout(h);
        QString hidden;
        const std::pair<bool, char> parts[] = {{l.UserList, 'u'},   {l.ClientList, 'c'}, {l.OptionList, 'o'},
                                               {l.PeriodPanel, 'p'}, {l.StatusList, 's'}, {l.TaskList, 't'}};
        for (const auto& [shown, initial] : parts)
            if (!shown && (initial != 'u' || c.UserSection))
                hidden += QLatin1Char(initial);
        EXPECT_EQ(hidden, c.Hidden);
        // While the task list stays shown, at least three project rows (60) must remain.
        if (!hidden.contains(QLatin1Char('t')))
        {
            EXPECT_GE(l.ProjectSpace, 60);
        }
    }
}

// Sends a left press and release at the widget's centre straight to it with sendEvent, without
// going through the window system.
void Click(QWidget* w)
{
    const QPointF at = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

TEST_F(ReportPageTest, SmallColumnKeepsThreeProjectRows)
{
    root->SetCloudConnectionMode(cmConnected);  // the user section is shown
    // Six extra statuses push the status list past the four rows it shows.
    for (int i = 0; i < 6; ++i)
        root->Statuses()->Add(QStringLiteral("S%1").arg(i));
    TReportFrame frame;
    frame.resize(1000, 2000);
    frame.show();
    frame.Initialize(web);
    frame.tmUpdate->Stop();
    ASSERT_FALSE(frame.Label11->isHidden());
    // More than 4 status rows: 4 shown, the rest scroll.
    EXPECT_LT(frame.clbStatus->height(), 5 * frame.clbStatus->sizeHintForRow(0));
    EXPECT_GE(frame.clbStatus->height(), 4 * frame.clbStatus->sizeHintForRow(0));
    for (QWidget* w : std::initializer_list<QWidget*>{frame.cbUsers, frame.cbClient, frame.clbOptions,
                                                      frame.pnlPeriodFilterInner, frame.clbStatus, frame.clbTasks})
        EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();

    // Shrinking: the bodies go in order, and the project list keeps 3 rows while the tasks stay.
    const QList<QWidget*> order = {frame.cbUsers,      frame.cbClient,  frame.clbOptions,
                                   frame.pnlPeriodFilterInner, frame.clbStatus, frame.clbTasks};
    bool optionsGoneTasksKept = false;
    // Shrinks from 1200 to 300 in steps of 10. At each height the hidden widgets must form a
    // leading run of order, with everything after it shown.
    for (int height = 1200; height >= 300; height -= 10)
    {
        SCOPED_TRACE(height);
        frame.resize(1000, height);
        QApplication::processEvents();
        int hidden = 0;
        while (hidden < order.size() && order[hidden]->isHidden())
            ++hidden;
        for (int i = hidden; i < order.size(); ++i)
            EXPECT_FALSE(order[i]->isHidden()) << order[i]->objectName().toStdString();
        if (!frame.clbTasks->isHidden())
        {
            EXPECT_GE(frame.clbProjects->height(), 3 * frame.clbProjects->sizeHintForRow(0));
        }
        // Records that at some height the first three sections were gone while the tasks were
        // still shown.
        optionsGoneTasksKept |= hidden >= 3 && hidden < 6;
    }
    EXPECT_TRUE(optionsGoneTasksKept);

    // A section label toggles its body.
    frame.resize(1000, 2000);
    QApplication::processEvents();
    ASSERT_FALSE(frame.clbTasks->isHidden());
    // Label1 toggles the task list and Label7 the period panel.
    Click(frame.Label1);
    EXPECT_TRUE(frame.clbTasks->isHidden());
    Click(frame.Label1);
    EXPECT_FALSE(frame.clbTasks->isHidden());
    Click(frame.Label7);
    EXPECT_TRUE(frame.pnlPeriodFilterInner->isHidden());
}

TEST_F(ReportPageTest, WheelScrollsTheReportAreaOnly)
{
    // 28 daily entries make the report taller than the 400-pixel frame, so the scroll bar has a
    // range.
    for (int d = 1; d <= 28; ++d)
        Add(web, EncodeDateTime(2024, 10, d, 9, 0, 0, 0), 1, QStringLiteral("Work"), 60);
    TReportFrame frame;
    frame.resize(1000, 400);
    frame.show();
    frame.Initialize(web);
    frame.BuildReports();
    QApplication::processEvents();
    QScrollBar* bar = frame.ScrollBox1->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    auto wheel = [&](QWidget* over, int delta) {
        const QPoint local = over->rect().center();
        QWheelEvent e(local, over->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        bool handled = false;
        frame.HandleMouseWheel(&e, handled);
        return handled;
    };
    EXPECT_TRUE(wheel(frame.ScrollBox1, -120));
    // One notch down (-120) moves ten single steps, held to the maximum.
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), 10 * bar->singleStep()));
    // Two notches up from there clamp at 0.
    EXPECT_TRUE(wheel(frame.ScrollBox1, 240));
    EXPECT_EQ(bar->value(), 0);  // kept within the range
    EXPECT_TRUE(wheel(frame.ScrollBox1, -120 * 1000));
    EXPECT_EQ(bar->value(), bar->maximum());
    // A wheel over the project list is not handled and leaves the bar where it was.
    EXPECT_FALSE(wheel(frame.clbProjects, 120));  // left of the report area
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ReportPageTest, ProjectRowsShowColourAndAttributes)
{
    web->SetColor(0x0000FF);  // red
    web->SetAttributes(QStringLiteral("!urgent;client"));
    TReportFrame frame;
    frame.resize(1000, 800);
    frame.show();
    frame.Initialize(web);
    frame.tmUpdate->Stop();
    QApplication::processEvents();
    const QImage image = frame.clbProjects->viewport()->grab().toImage();
    const QRect row = frame.clbProjects->visualItemRect(Row(frame.clbProjects, QStringLiteral("Web")));
    int red = 0, grey = 0;
    // Counts strongly red pixels in the Web row. At least 8 per pixel row over the row height less
    // 4 means a colour bar at least about 8 pixels wide.
    for (int x = row.left(); x < row.right(); ++x)
        for (int y = row.top(); y < row.bottom(); ++y)
        {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            // Mid-grey pixels come from the attribute text drawn in the row.
            grey += c.red() == c.green() && c.green() == c.blue() && c.red() > 100 && c.red() < 200;
        }
    EXPECT_GE(red, 8 * (row.height() - 4));
    EXPECT_GT(grey, 10);  // the attributes
    // "[Select all]" has no bar.
    const QRect all = frame.clbProjects->visualItemRect(frame.clbProjects->item(0));
    int allRed = 0;
    for (int x = all.left(); x < all.right(); ++x)
        for (int y = all.top(); y < all.bottom(); ++y)
            allRed += image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 60;
    EXPECT_EQ(allRed, 0);
}

}  // namespace

namespace {

// The page's CSV, HTML and XML exports of a small report, against files kept with the tests
// (ZENTAVO_UPDATE_GOLDEN=1 rewrites them).
TEST_F(ReportPageTest, ExportsMatchGoldenFiles)
{
    TreeFilerUTF8Mode = true;
    // 0.75 hours at 60, with a description full of markup, ampersands and quotes, so the exports'
    // escaping shows in the golden files.
    Add(web, EncodeDateTime(2024, 12, 3, 14, 0, 0, 0), 0.75, QStringLiteral("Work"), 60)
        ->SetDescription(QStringLiteral("<script>alert(\"x\")</script> & \"quotes\""));
    TReportFrame frame;
    frame.resize(1200, 800);
    frame.Initialize(web);
    frame.tmUpdate->Stop();
    frame.cbPeriodType->setCurrentIndex(3);  // per month
    frame.clbReportTypes->item(2)->setCheckState(Qt::Checked);
    frame.BuildReports();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& [filter, name] : {std::pair{int(rekCSV), "report.csv"}, std::pair{int(rekHTML), "report.html"},
                                       std::pair{int(rekXML), "report.xml"}})
    {
        SCOPED_TRACE(name);
        const QString written = dir.filePath(QString::fromLatin1(name));
        frame.ExportReport(written, filter);
        QFile out(written);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        const QByteArray text = out.readAll();
        if (filter == rekHTML)
        {
            // In the HTML export the markup must appear escaped, never as a live tag.
            EXPECT_FALSE(text.contains("<script>"));
            EXPECT_TRUE(text.contains("&lt;script&gt;"));
        }
        const QString golden = QStringLiteral(ZENTAVO_TEST_DATA "/reports/report-page/") + QString::fromLatin1(name);
        // When the variable is set, the fresh output first overwrites the golden file, so the
        // comparison after it passes and the new file can be kept.
        if (qEnvironmentVariableIsSet("ZENTAVO_UPDATE_GOLDEN"))
        {
            QDir().mkpath(QFileInfo(golden).path());
            QFile update(golden);
            ASSERT_TRUE(update.open(QIODevice::WriteOnly));
            update.write(text);
        }
        QFile in(golden);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // Compared as UTF-8 text so that a mismatch prints readable content.
        EXPECT_EQ(QString::fromUtf8(text), QString::fromUtf8(in.readAll()));
    }
}

}  // namespace

namespace {

TEST_F(ReportPageTest, IntroductionHintsOfTheReportGroup)
{
    // Constructing a TReportFrame appends four hints to the shared intro list after those already
    // there. The test therefore works from the count taken before construction.
    TQuickHelpIntro* intro = QuickHelpIntro();
    const int before = intro->Count();
    TReportFrame frame;
    ASSERT_EQ(intro->Count(), before + 4);
    struct Hint
    {
        const char* Title;
        const char* Text;
        QWidget* Control;
        TJvBalloonPosition Stem;
        int OffsetY;
    };
    const Hint hints[] = {
        {"Report filters", "Here you can modifyt the filters that will be applied to the report directly. ",
         frame.pnActiveProjects, bpRightDown, 0},
        {"Export to HTML", "Exports the report to HTML, that can be copied into a Word document or Email.",
         frame.btnHTML, bpRightUp, 4},
        {"Print report", "Prints the report to a printer and can be used to create PDF files.",
         frame.JvTransparentButton1, bpRightUp, 4},
        {"Export", "Exports the report to a data file, like csv, tab or xml.", frame.btnExport, bpRightUp, 4},
    };
    // Each hint is checked field by field against the table: group, title, text, target control,
    // stem position and offsets.
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(hints[i].Title);
        auto* item = dynamic_cast<TQuickHelpIntroControlItem*>(intro->Items(before + i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Group, QStringLiteral("Report"));
        EXPECT_EQ(item->Title, QString::fromUtf8(hints[i].Title));
        EXPECT_EQ(item->Text, QString::fromUtf8(hints[i].Text));
        EXPECT_EQ(item->Control.data(), hints[i].Control);
        EXPECT_EQ(item->StemLocation, hints[i].Stem);
        EXPECT_EQ(item->OffsetX, 0);
        EXPECT_EQ(item->OffsetY, hints[i].OffsetY);
    }
}

}  // namespace
