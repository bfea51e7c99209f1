/*
 * Tests the main window's project list at two levels: the plain rules for search, filter options,
 * grouping and drops, called directly on a root model, and the TZentavoListBox widget, driven by
 * mouse and key events sent straight to it. ProjectListTest adds three statuses before each test:
 * a default open one, a closed "Done" and "Waiting for review". ProjectListBoxTest adds thirty
 * projects and a shown list whose callbacks only count calls or record their arguments. Helpers
 * turn project lists and list content into QStringLists, so each check is one comparison whose
 * expected order is the order the projects were added.
 */
#include "app/mainwindow/ProjectListBox.h"
#include "app/mainwindow/ProjectListRules.h"

#include "../model/RootFixture.h"
#include "model/Clients.h"
#include "model/Projects.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// Fixture whose statuses give the status searches and the open-hours options something to match:
// one status is closed, and one name contains "review".
class ProjectListTest : public RootTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so root exists before statuses are added to it.
        RootTest::SetUp();
        open = root->Statuses()->Add("Open");
        open->SetIsDefault(true);
        TZentavoStatus* done = root->Statuses()->Add("Done");
        // With a closed type, an activity in "Done" counts neither for openstatus: nor as open
        // hours.
        done->SetStatusType(ptsClosed);
        // Left at its default type, so this status counts as open; "review" in its name is what
        // the status searches look for.
        root->Statuses()->Add("Waiting for review");
    }

    // The category set here is the key that lbgCategory grouping and the category drop rules read.
    TZentavoProject* AddInCategory(const QString& Name, const QString& Category)
    {
        TZentavoProject* p = AddProject(Name);
        p->SetCategory(Category);
        return p;
    }

    TZentavoStatus* open = nullptr;
};

// Keeps the vector's order, so a test can check the root's project order after a reorder.
QStringList Names(const std::vector<TZentavoProject*>& Projects)
{
    QStringList names;
    for (const TZentavoProject* p : Projects)
        names << p->Name();
    return names;
}

// The names the search text leaves visible.
QStringList Shown(TZentavo* Root, const QString& Search)
{
    // Only the search language decides here; no filter panel or options take part, and the names
    // come back in the root's stored order.
    const TProjectSearch search(Search);
    QStringList names;
    for (const TZentavoProject* p : *Root->Projects())
        if (search.Matches(p))
            names << p->Name();
    return names;
}

// Header captions and project names as the rows show them; headers in brackets.
QStringList Rows(const TZentavoListBoxContent& Content)
{
    QStringList rows;
    for (const TZentavoListBoxItem& i : Content.Items())
        rows << (i.Header ? QLatin1Char('[') + i.Text + QLatin1Char(']') : i.Text);
    return rows;
}

}  // namespace

TEST_F(ProjectListTest, SearchLanguageKeywordsAndNegation)
{
    TZentavoProject* alpha = AddProject("Alpha Site");
    alpha->SetAttributes("Done;urgent");
    alpha->SetDescription("Website for ACME");
    alpha->SetCategory("Web");
    alpha->SetClientNumber("C-100");
    auto* acme = new TZentavoClient;
    acme->SetNumber("C-100");
    acme->SetName("Acme Corp");
    root->Clients()->Add(std::unique_ptr<TZentavoClient>(acme));
    TZentavoActivity* a = AddEntry(alpha, clock - 1, 1, "Design");
    a->SetDescription("Mock-ups");
    a->SetStatus("Waiting for review");

    TZentavoProject* beta = AddProject("beta app");
    beta->SetCategory("Mobile");
    TZentavoActivity* b = AddEntry(beta, clock - 2, 1, "Coding");
    b->SetStatus("Done");
    b->SetDescription("Release");

    TZentavoProject* gamma = AddProject("Gamma");
    gamma->SetCloudOptions(coReadWrite);
    gamma->SetdbID(7);

    // Each search with the names it leaves visible. Plain text matches anywhere in the name,
    // ignoring case. A leading quote anchors the match to the start of the name, so "\"app" finds
    // nothing. A keyword with a colon limits the match to one field, and a "!" after the colon
    // negates it. "tag:" with no value shows nothing, while "tag:!" shows everything. client:
    // matches the client's name but not its number. The task: and activity: cases show that beta's
    // only activity, which is in the closed "Done" status, is not found.
    const struct
    {
        const char* Search;
        QStringList Expected;
    } cases[] = {
        {"", {"Alpha Site", "beta app", "Gamma"}},
        {"A", {"Alpha Site", "beta app", "Gamma"}},
        {"APP", {"beta app"}},
        {"\"be", {"beta app"}},
        {"\"BE\"TA", {"beta app"}},
        {"\"app", {}},
        {"tag:done", {"Alpha Site"}},
        {"TAG:!done", {"beta app", "Gamma"}},
        {"attr:urg", {"Alpha Site"}},
        {"attribute:urg", {"Alpha Site"}},
        {"tag:", {}},
        {"tag:!", {"Alpha Site", "beta app", "Gamma"}},
        {"info:acme", {"Alpha Site"}},
        {"description:!acme", {"beta app", "Gamma"}},
        {"clientnr:c-1", {"Alpha Site"}},
        {"client:corp", {"Alpha Site"}},
        {"client:c-100", {}},
        {"category:mob", {"beta app"}},
        {"status:review", {"Alpha Site"}},
        {"status:done", {"beta app"}},
        {"openstatus:done", {}},
        {"openstatus:review", {"Alpha Site"}},
        {"task:design", {"Alpha Site"}},
        {"task:coding", {}},
        {"activity:mock", {"Alpha Site"}},
        {"activity:release", {}},
        {"empty:", {"Gamma"}},
        {"empty:!", {"Alpha Site", "beta app"}},
        {"owner:", {"Alpha Site", "beta app"}},
        {"owner:!", {"Gamma"}},
        {"active:", {}},
        {"act:!", {"Alpha Site", "beta app", "Gamma"}},
    };
    // Adding c.Search to the failure message names the case that went wrong.
    for (const auto& c : cases)
        EXPECT_EQ(Shown(root, QString::fromUtf8(c.Search)), c.Expected) << c.Search;

    // No project is active until now, so "active:" was empty; after this change both the full
    // keyword and the prefix "act:" find Alpha.
    alpha->SetActive(true);
    EXPECT_EQ(Shown(root, "active:"), QStringList{"Alpha Site"});
    EXPECT_EQ(Shown(root, "act:"), QStringList{"Alpha Site"});
}

TEST_F(ProjectListTest, StatusSearchReadsOnlyTheLastFiftyActivities)
{
    TZentavoProject* p = AddProject("P");
    // This entry is the oldest and the only one that carries the status. Together with the 49
    // below, it makes exactly fifty activities.
    AddEntry(p, clock - 100, 1)->SetStatus("Waiting for review");
    // The dates clock - 99 up to clock - 51 all come after the status entry, which stays the
    // oldest.
    for (int i = 0; i < 49; ++i)
        AddEntry(p, clock - 99 + i, 1);
    // With fifty activities, the oldest is still inside the window.
    EXPECT_EQ(Shown(root, "status:review"), QStringList{"P"});
    // One more entry pushes the old one out of the window, even a deleted one counts.
    TZentavoActivity* last = AddEntry(p, clock - 1, 1);
    last->SetDeleted(true);
    EXPECT_EQ(Shown(root, "status:review"), QStringList{});
    // With no activity in the window matching, the negated search now shows the project.
    EXPECT_EQ(Shown(root, "status:!review"), QStringList{"P"});
    // A deleted activity inside the window does not count.
    last->SetStatus("Waiting for review");
    // The status entry has left the window, and the deleted one inside it is skipped, so nothing
    // matches.
    EXPECT_EQ(Shown(root, "status:review"), QStringList{});
}

TEST_F(ProjectListTest, OptionScanWithTheClock)
{
    // 15 March 2024: the previous month (February, a leap year) has 29 days.
    EXPECT_DOUBLE_EQ(RecentMonthLimit(EncodeDateTime(2024, 3, 15, 13, 0, 0, 0)), EncodeDate(2024, 2, 15));
    // January: December of the year before, 31 days.
    EXPECT_DOUBLE_EQ(RecentMonthLimit(EncodeDateTime(2025, 1, 10, 8, 0, 0, 0)), EncodeDate(2024, 12, 10));
    // The time of day is dropped: 13:00 and 08:00 in the cases above give midnight on the same day
    // one month earlier.
    EXPECT_DOUBLE_EQ(RecentMonthLimit(EncodeDate(2023, 3, 1)), EncodeDate(2023, 2, 1));

    // Fixing the clock makes the one-month limit 15 Feb 2024 at 00:00, which the next entries
    // straddle.
    clock = EncodeDateTime(2024, 3, 15, 12, 0, 0, 0);
    TZentavoProject* fresh = AddProject("Fresh");
    // At 00:01 on 15 Feb, just after the one-month limit, so this counts as recent for both one
    // and three months.
    AddEntry(fresh, EncodeDateTime(2024, 2, 15, 0, 1, 0, 0), 1);
    TZentavoProject* older = AddProject("Older");
    // At 23:00 on 14 Feb, just before the limit, so this is recent only for three months. Its
    // invoice number puts the project among those with invoices.
    AddEntry(older, EncodeDateTime(2024, 2, 14, 23, 0, 0, 0), 1)->SetInvoiceNumber("2024-001");
    TZentavoProject* old = AddProject("Old");
    // Ninety-two days back lies outside both recent windows, but the activity is still open, so it
    // counts as open hours.
    AddEntry(old, clock - 92, 1);
    TZentavoProject* closed = AddProject("Closed");
    // Only a day old, but the expectations treat this closed activity as neither open hours nor
    // recent activity.
    AddEntry(closed, clock - 1, 1)->SetStatus("Done");
    TZentavoProject* none = AddProject("None");
    // A deleted open activity still counts for the options.
    TZentavoProject* deleted = AddProject("Deleted");
    AddEntry(deleted, clock - 2, 1)->SetDeleted(true);

    const struct
    {
        // The last case sets two options, and only projects that pass both are shown: Older and
        // Old have open hours without activity in the last month.
        TZentavoListBoxFilterOptions Options;
        QStringList Expected;
    } cases[] = {
        {{lfoWithOpenHours}, {"Fresh", "Older", "Old", "Deleted"}},
        {{lfoWithoutOpenHours}, {"Closed", "None"}},
        {{lfoWithInvoices}, {"Older"}},
        {{lfoWithoutInvoices}, {"Fresh", "Old", "Closed", "None", "Deleted"}},
        {{lfoWithRecentActivity1m}, {"Fresh", "Deleted"}},
        {{lfoWithRecentActivity3m}, {"Fresh", "Older", "Deleted"}},
        {{lfoWithoutRecentActivity1m}, {"Older", "Old", "Closed", "None"}},
        {{lfoWithoutRecentActivity3m}, {"Old", "Closed", "None"}},
        {{lfoWithOpenHours, lfoWithoutRecentActivity1m}, {"Older", "Old"}},
    };
    for (const auto& c : cases)
    {
        TZentavoListBoxFilter filter;
        filter.Options = c.Options;
        // An empty search leaves the decision to the options alone.
        const TProjectFilterTest test(filter, QString(), clock);
        QStringList shown;
        for (const TZentavoProject* p : *root->Projects())
            if (test.Passes(p))
                shown << p->Name();
        EXPECT_EQ(shown, c.Expected) << c.Options.Bits();
    }
    (void)none;
}

TEST_F(ProjectListTest, FilterPanelConditions)
{
    TZentavoProject* a = AddProject("Alpha");
    a->SetCategory("Web");
    a->SetClientNumber("C1");
    a->SetAttributes("Done;Urgent");
    TZentavoProject* b = AddProject("Beta");
    b->SetCategory("web");
    TZentavoProject* c = AddProject("Gamma");
    c->SetAttributes("undone");

    // Projects pass only if they match both the filter and the optional search text.
    auto shown = [&](const TZentavoListBoxFilter& f, const QString& search = QString()) {
        const TProjectFilterTest test(f, search, clock);
        QStringList names;
        for (const TZentavoProject* p : *root->Projects())
            if (test.Passes(p))
                names << p->Name();
        return names;
    };
    TZentavoListBoxFilter f;
    EXPECT_TRUE(f.IsEmpty());
    f.SearchString = "ALP";
    // A search string alone is enough to make the filter non-empty.
    EXPECT_FALSE(f.IsEmpty());
    EXPECT_EQ(shown(f), QStringList{"Alpha"});
    // The filter's own search and the extra search both apply: Alpha matches "ALP" but has the
    // attribute Done, so nothing is shown.
    EXPECT_EQ(shown(f, "tag:!done"), QStringList{});

    f.Clear();
    TZentavoListBoxFilter::AddEntry(f.Categories, "WEB");
    TZentavoListBoxFilter::AddEntry(f.Categories, "Web");
    // A second spelling that differs only in case is not added; the first one stays.
    EXPECT_EQ(f.Categories, QStringList{"WEB"});
    // Categories compare without case, so "WEB" takes both "Web" and "web".
    EXPECT_EQ(shown(f), (QStringList{"Alpha", "Beta"}));
    // An empty entry stands for projects with no category, which brings in Gamma.
    TZentavoListBoxFilter::AddEntry(f.Categories, "");
    EXPECT_EQ(shown(f), (QStringList{"Alpha", "Beta", "Gamma"}));

    f.Clear();
    // An empty client entry shows only projects without a client number; Alpha has C1.
    TZentavoListBoxFilter::AddEntry(f.Clients, "");
    EXPECT_EQ(shown(f), (QStringList{"Beta", "Gamma"}));

    // Whole attributes, not parts: "done" is not found in "undone".
    f.Clear();
    TZentavoListBoxFilter::AddEntry(f.Attributes, "DONE");
    EXPECT_EQ(shown(f), QStringList{"Alpha"});
    // The empty entry adds Beta, which has no attributes; Gamma's "undone" still fails the
    // whole-word compare.
    TZentavoListBoxFilter::AddEntry(f.Attributes, "");
    EXPECT_EQ(shown(f), (QStringList{"Alpha", "Beta"}));
}

TEST_F(ProjectListTest, GroupKeysIgnoreCaseAndHeadersKeepTheirState)
{
    TZentavoProject* a = AddInCategory("A", "web");
    TZentavoProject* b = AddInCategory("B", "Mobile");
    TZentavoProject* c = AddInCategory("C", "WEB");
    TZentavoProject* d = AddProject("D");
    TZentavoProject* e = AddInCategory("E", "Mobile");
    e->SetArchived(true);

    // The keys are sorted and unique without regard to case, and each keeps the spelling it first
    // had. D has no key, and the archived E adds none.
    EXPECT_EQ(CollectGroupKeys({a, b, c, d, e}, lbgCategory), (QStringList{"Mobile", "web"}));
    // The order of the input decides the spelling: C comes first here, so "WEB" is kept.
    EXPECT_EQ(CollectGroupKeys({c, a}, lbgCategory), QStringList{"WEB"});
    // Without grouping there are no keys.
    EXPECT_EQ(CollectGroupKeys({a, b}, lbgNone), QStringList{});

    TZentavoListBoxContent content;
    TZentavoListBoxFilter filter;
    // Fill returns the project to select. With none asked for, that is the first project shown: D,
    // under the fixed "Projects" header, which holds projects without a key.
    EXPECT_EQ(content.Fill(root, filter, QString(), lbgCategory, nullptr), d);
    // "C" differs from its header only in case and is still listed under it; archived projects
    // wait under the closed archive header.
    EXPECT_EQ(Rows(content), (QStringList{"[Projects]", "D", "[Mobile]", "B", "[web]", "A", "C", "[Archived projects]"}));
    // Rows are counted from zero, so the archive header is the eighth row. VisibleCount counts
    // only the project rows D, B, A and C.
    EXPECT_EQ(content.ArchiveIndex(), 7);
    EXPECT_EQ(content.VisibleCount(), 4);

    // A closed header keeps its state across fills and hides its projects unless searching.
    TZentavoListBoxHeader* web = content.Headers().Items(2);
    // The assertion guards the header index before the test changes that header's state.
    ASSERT_EQ(web->Tag, "web");
    web->Open = false;
    content.ArchivedHeader()->Open = true;
    // C was asked for but sits under the closed header, so the first shown project, D, is
    // returned. The open archive header now lists E.
    EXPECT_EQ(content.Fill(root, filter, QString(), lbgCategory, c), d);
    EXPECT_EQ(Rows(content), (QStringList{"[Projects]", "D", "[Mobile]", "B", "[web]", "[Archived projects]", "E"}));
    // The same header object survives the refill, which is how its closed state is kept.
    EXPECT_EQ(content.Headers().Items(2), web);
    // A search with no matches returns nullptr and leaves only the two fixed headers; group
    // headers without matches are dropped.
    EXPECT_EQ(content.Fill(root, filter, "zz", lbgCategory, c), nullptr);
    EXPECT_EQ(Rows(content), (QStringList{"[Projects]", "[Archived projects]"}));
    // A lone quote anchors an empty prefix and so matches every name. While a search is active,
    // the closed header still lists its projects, and C can be returned.
    EXPECT_EQ(content.Fill(root, filter, "\"", lbgCategory, c), c);
    EXPECT_EQ(Rows(content), (QStringList{"[Projects]", "D", "[Mobile]", "B", "[web]", "A", "C", "[Archived projects]", "E"}));
    // A project asked to be shown opens its closed header.
    web = content.Headers().Items(2);
    ASSERT_EQ(web->Tag, "web");
    web->Open = false;
    // Without the last argument, the closed header stays shut and the selection falls back to D.
    EXPECT_EQ(content.Fill(root, filter, QString(), lbgCategory, c), d);
    EXPECT_FALSE(web->Open);
    // With the last argument set, the header holding the requested project is opened and C is
    // returned.
    EXPECT_EQ(content.Fill(root, filter, QString(), lbgCategory, c, true), c);
    EXPECT_TRUE(web->Open);
    EXPECT_EQ(Rows(content), (QStringList{"[Projects]", "D", "[Mobile]", "B", "[web]", "A", "C", "[Archived projects]", "E"}));

    // Clients: the client's display text, or the number with "(Unknown)".
    auto* client = new TZentavoClient;
    client->SetNumber("K1");
    client->SetName("Known");
    root->Clients()->Add(std::unique_ptr<TZentavoClient>(client));
    a->SetClientNumber("K1");
    b->SetClientNumber("X9");
    // Client grouping: C and D have no client number and go under "Projects". A known number takes
    // the client's display text; an unknown one shows "X9 - (Unknown)". The archive header was
    // left open, so E is still listed.
    content.Fill(root, filter, QString(), lbgClients, nullptr);
    EXPECT_EQ(Rows(content), (QStringList{"[Projects]", "C", "D", "[" + client->DisplayText() + "]", "A",
                                          "[X9 - (Unknown)]", "B", "[Archived projects]", "E"}));
    // Headers of another grouping are gone, the fixed ones stay.
    EXPECT_EQ(content.Headers().Count(), 4);
}

TEST_F(ProjectListTest, SortModeOrdersTheRows)
{
    AddProject("Item 10");
    AddProject("item 9");
    AddProject("Item 1");
    TZentavoListBoxContent content;
    TZentavoListBoxFilter filter;
    root->SetSortMode(smName);
    content.Fill(root, filter, QString(), lbgNone, nullptr);
    // Name sorting ignores case and compares the numbers as numbers, so 9 comes before 10.
    EXPECT_EQ(Rows(content), (QStringList{"[Projects]", "Item 1", "item 9", "Item 10", "[Archived projects]"}));
}

TEST_F(ProjectListTest, DropRules)
{
    TZentavoProject* a = AddInCategory("A", "Web");
    TZentavoProject* b = AddInCategory("B", "Mobile");
    TZentavoProject* c = AddInCategory("C", "web");
    TZentavoProject* z = AddInCategory("Z", "Old");
    z->SetArchived(true);
    // Headers built by hand let the drop rules be tested without a widget. The archive header has
    // an empty tag and no grouping.
    TZentavoListBoxHeader webHeader("Web", "Web", lbgCategory, htGeneral);
    TZentavoListBoxHeader mobileHeader("Mobile", "Mobile", lbgCategory, htGeneral);
    TZentavoListBoxHeader archived("Archived projects", "", lbgNone, htArchived);

    // The arguments are the dragged project, the header it was dropped on, the project it was
    // dropped on, and the grouping, which defaults to category.
    auto decide = [&](TZentavoProject* s, const TZentavoListBoxHeader* h, TZentavoProject* t,
                      TZentavoListBoxGrouping g = lbgCategory) { return DecideProjectDrop(root, s, h, t, g); };

    // Dropped on neither a header nor a project, as on the empty space below the rows, the project
    // is archived.
    EXPECT_EQ(decide(a, nullptr, nullptr).Action, pdaArchive);
    EXPECT_EQ(decide(a, &archived, nullptr).Action, pdaArchive);
    // An archived project dropped on the archive header needs no action.
    EXPECT_EQ(decide(z, &archived, nullptr).Action, pdaNone);
    EXPECT_EQ(decide(z, &webHeader, nullptr).Action, pdaUnarchive);
    // Dropping on another group's header adopts that header's key, here "Web".
    TProjectDropDecision d = decide(b, &webHeader, nullptr);
    EXPECT_EQ(d.Action, pdaSetGroupKey);
    EXPECT_EQ(d.Key, "Web");
    // Same group (case ignored): moves to the first project of the group.
    d = decide(c, &webHeader, nullptr);
    EXPECT_EQ(d.Action, pdaMove);
    EXPECT_EQ(d.MoveTo, 0);
    // A is the group's first project already, so dropping it on its own header does nothing.
    EXPECT_EQ(decide(a, &webHeader, nullptr).Action, pdaNone);
    // An archived project dropped onto an active one is unarchived and takes the target's key,
    // "Mobile".
    d = decide(z, nullptr, b);
    EXPECT_EQ(d.Action, pdaSetArchived);
    EXPECT_FALSE(d.Archived);
    EXPECT_EQ(d.Key, "Mobile");
    d = decide(a, nullptr, z);
    EXPECT_EQ(d.Action, pdaSetArchived);
    EXPECT_TRUE(d.Archived);
    EXPECT_EQ(decide(a, nullptr, b).Action, pdaSetGroupKey);
    // Two projects in one group: the dragged one moves to the target's index.
    d = decide(c, nullptr, a);
    EXPECT_EQ(d.Action, pdaMove);
    EXPECT_EQ(d.MoveTo, 0);
    EXPECT_EQ(decide(c, nullptr, c).Action, pdaNone);
    // Under no grouping the keys never differ: a reorder.
    EXPECT_EQ(decide(a, nullptr, b, lbgNone).Action, pdaMove);
    root->SetSortMode(smName);
    // While a sort mode is set, a reorder becomes a message instead of a move.
    EXPECT_EQ(decide(c, nullptr, a).Action, pdaSortedMessage);

    // Applying them.
    root->SetSortMode(smNone);
    // Z is unarchived and takes B's category in the same step.
    EXPECT_TRUE(ApplyProjectDrop(root, z, decide(z, nullptr, b), lbgCategory));
    EXPECT_FALSE(z->Archived());
    EXPECT_EQ(z->Category(), "Mobile");
    EXPECT_TRUE(ApplyProjectDrop(root, c, decide(c, nullptr, a), lbgCategory));
    // C is inserted at index 0 and the others shift down one place; the Index values follow the
    // new order.
    EXPECT_EQ(Names({root->Projects()->begin(), root->Projects()->end()}), (QStringList{"C", "A", "B", "Z"}));
    EXPECT_EQ(c->Index(), 0);
    EXPECT_EQ(a->Index(), 1);
    EXPECT_TRUE(ApplyProjectDrop(root, b, decide(b, &archived, nullptr), lbgCategory));
    EXPECT_TRUE(b->Archived());
    // Setting a key never touches an archived project, and nothing under no grouping.
    TProjectDropDecision setKey;
    setKey.Action = pdaSetGroupKey;
    setKey.Key = "Web";
    // B was archived just above, so the key change is refused and reported as false.
    EXPECT_FALSE(ApplyProjectDrop(root, b, setKey, lbgCategory));
    EXPECT_EQ(b->Category(), "Mobile");
    EXPECT_FALSE(ApplyProjectDrop(root, z, setKey, lbgNone));
    EXPECT_EQ(z->Category(), "Mobile");
    // Under client grouping the key is written to the client number. Z is no longer archived, so
    // the change goes through.
    EXPECT_TRUE(ApplyProjectDrop(root, z, setKey, lbgClients));
    EXPECT_EQ(z->ClientNumber(), "Web");
}

// ---- the widget --------------------------------------------------------------------------------

namespace {

class ProjectListBoxTest : public ProjectListTest
{
protected:
    void SetUp() override
    {
        ProjectListTest::SetUp();
        // The names are padded to two digits, so Project NN is the NNth project and the names sort
        // in index order.
        for (int i = 0; i < 30; ++i)
            AddProject(QStringLiteral("Project %1").arg(i, 2, 10, QLatin1Char('0')));
        // The list is sized and shown so that row rectangles and the viewport have real geometry
        // for the mouse events.
        list = std::make_unique<TZentavoListBox>(root);
        list->resize(280, 400);
        list->show();
        list->OnChanged = [this](QObject*) { ++changed; };
        // The list only reports the request; this handler toggles the project, and that sets the
        // root's active project.
        list->OnStartStop = [this](QObject*, TZentavoProject* p) {
            ++startStops;
            p->SetActive(!p->Active());
        };
        list->OnOrderChanged = [this](QObject*) { ++orderChanged; };
        list->ShowMessage = [this](const QString& Text) { messages << Text; };
    }
    void TearDown() override
    {
        // The widget is destroyed before the base fixture tears down the model it was built on.
        list.reset();
        ProjectListTest::TearDown();
    }
    QPoint RowCentre(int Index, int X) const
    {
        // ItemRect is in viewport coordinates, the same ones Press and Move send.
        const QRect r = list->ItemRect(Index);
        return QPoint(X, r.center().y());
    }
    void Press(const QPoint& Pos, Qt::MouseButton Button = Qt::LeftButton)
    {
        // Press and release are delivered synchronously to the viewport, so each call is a
        // complete click by the time it returns.
        QMouseEvent press(QEvent::MouseButtonPress, Pos, list->viewport()->mapToGlobal(Pos), Button, Button,
                          Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, Pos, list->viewport()->mapToGlobal(Pos), Button, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &release);
    }
    void Move(const QPoint& Pos)
    {
        // A move with no button held, used to hover over rows.
        QMouseEvent move(QEvent::MouseMove, Pos, list->viewport()->mapToGlobal(Pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
    }

    std::unique_ptr<TZentavoListBox> list;
    int changed = 0;
    int orderChanged = 0;
    int startStops = 0;
    QStringList messages;
};

}  // namespace

TEST_F(ProjectListBoxTest, ClickOnThePlayAreaStartsAndStopsTheProject)
{
    // Row 0 is the "Projects" header, so Project 01 is on row 2. An x of 30 lies in the play area
    // at the left of the row.
    list->FillProjects(nullptr);
    ASSERT_EQ(list->Item(2).Text, "Project 01");
    TZentavoProject* p = list->Item(2).Project;
    Move(RowCentre(2, 30));
    // Hovering over the play area puts the play button on that row.
    EXPECT_EQ(list->PlayButtonIndex(), 2);
    Press(RowCentre(2, 30));
    EXPECT_TRUE(p->Active());
    EXPECT_EQ(root->ActiveProject(), p);
    // The play click does not change the selection.
    EXPECT_EQ(list->Selected(), list->Item(1).Project);
    Press(RowCentre(2, 30));
    EXPECT_FALSE(p->Active());

    // A read-only member may not time the project: no button, and a click does nothing.
    p->SetdbID(5);
    p->SetCloudOptions(coReadOnly);
    // Moving away and back makes the hover look at the row again after the project's access has
    // changed.
    Move(RowCentre(3, 30));
    Move(RowCentre(2, 30));
    EXPECT_EQ(list->PlayButtonIndex(), -1);
    Press(RowCentre(2, 30));
    // The count stays at the two earlier clicks, so no start/stop request was made for the
    // read-only project.
    EXPECT_EQ(startStops, 2);
    EXPECT_FALSE(p->Active());
    EXPECT_EQ(root->ActiveProject(), nullptr);
    // Over a header the button goes.
    Move(RowCentre(0, 30));
    EXPECT_EQ(list->PlayButtonIndex(), -1);
    // Over the header the focused index follows the mouse to row 0.
    EXPECT_EQ(list->FocusedIndex(), 0);
}

TEST_F(ProjectListBoxTest, SelectionClicksKeysAndMenuArea)
{
    list->FillProjects(nullptr);
    // Filling selects the first project and reports one change.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(list->Selected()->Name(), "Project 00");
    // At an x of 120 a click lands in the middle of the row and selects that row's project.
    Press(RowCentre(3, 120));
    EXPECT_EQ(list->Selected()->Name(), "Project 02");
    EXPECT_EQ(changed, 2);
    EXPECT_TRUE(list->HandleKey(Qt::Key_Up));
    EXPECT_EQ(list->Selected()->Name(), "Project 01");
    EXPECT_TRUE(list->HandleKey(Qt::Key_End));
    EXPECT_EQ(list->Selected()->Name(), "Project 29");
    // The last row lies below the visible rows: it scrolled into view.
    EXPECT_GT(list->TopIndex(), 0);
    EXPECT_FALSE(list->ItemRect(list->ItemIndex()).isEmpty());
    EXPECT_LE(list->ItemRect(list->ItemIndex()).bottom(), list->viewport()->height());
    EXPECT_TRUE(list->HandleKey(Qt::Key_Home));
    EXPECT_EQ(list->Selected()->Name(), "Project 00");
    // Home scrolls the first project row to the top, leaving the header row above it out of view.
    EXPECT_EQ(list->TopIndex(), 1);
    EXPECT_TRUE(list->HandleKey(Qt::Key_Up));  // no project above: consumed, nothing changes
    EXPECT_EQ(list->Selected()->Name(), "Project 00");
    // Keys the list does not use return false, so the caller can handle them.
    EXPECT_FALSE(list->HandleKey(Qt::Key_A));

    TZentavoProject* deleted = nullptr;
    list->OnProjectDelete = [&](QObject*, TZentavoProject* p) { deleted = p; };
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // Delete is sent to the list widget itself and hands the selected project to OnProjectDelete.
    QApplication::sendEvent(list.get(), &del);
    EXPECT_EQ(deleted, list->Selected());

    TZentavoProject* popup = nullptr;
    QPoint popupAt;
    list->OnPopup = [&](QObject*, TZentavoProject* p, int X, int Y) {
        popup = p;
        popupAt = QPoint(X, Y);
    };
    list->HandleKey(Qt::Key_Home);
    const int width = list->viewport()->width();
    // A left click 5 pixels from the right edge opens the menu for that row's project without
    // selecting it, and passes the click's x.
    Press(RowCentre(list->ItemIndex() + 1, width - 5));
    EXPECT_EQ(popup, list->Item(list->ItemIndex() + 1).Project);
    EXPECT_EQ(popupAt.x(), width - 5);
    EXPECT_EQ(list->Selected()->Name(), "Project 00");
    popup = nullptr;
    // A right click anywhere on a row opens the menu for that row.
    Press(RowCentre(list->ItemIndex() + 2, 120), Qt::RightButton);
    EXPECT_EQ(popup, list->Item(list->ItemIndex() + 2).Project);
}

TEST_F(ProjectListBoxTest, RefillKeepsSelectionAndTopRow)
{
    list->FillProjects(nullptr);
    TZentavoProject* target = root->Projects()->GetProject(20);
    list->SetSelected(target);
    list->SetTopIndex(12);
    const int before = changed;
    // A refill with the same projects keeps the selection and the top row and reports no change.
    list->FillProjects(nullptr);
    EXPECT_EQ(list->Selected(), target);
    EXPECT_EQ(list->TopIndex(), 12);
    EXPECT_EQ(changed, before);

    // A selection the search hides gives way to the first shown project.
    list->SetSearchStringEx("PROJECT 1");
    // The search ignores case and matches Project 10 to 19. The requested Project 20 is hidden, so
    // the first match is selected and one change is reported.
    list->FillProjects(target);
    EXPECT_EQ(list->Selected()->Name(), "Project 10");
    EXPECT_EQ(changed, before + 1);
    EXPECT_EQ(list->VisibleCount(), 10);

    // A header click at its left edge closes it; with an empty search its projects go.
    list->SetSearchStringEx(QString());
    list->FillProjects(target);
    list->SetTopIndex(0);
    // An x of 8 is the header's left edge, where a click toggles the header open or closed.
    Press(RowCentre(0, 8));
    EXPECT_FALSE(list->Headers().Items(0)->Open);
    EXPECT_EQ(list->VisibleCount(), 0);
    // All thirty projects were under the closed header, so nothing is left to select.
    EXPECT_EQ(list->Selected(), nullptr);
    Press(RowCentre(0, 8));
    EXPECT_EQ(list->VisibleCount(), 30);

    // A project that left the root is never handed out.
    list->SetSelected(target);
    root->Projects()->RemoveProject(target, false);
    // The project is still the selection, but once the root no longer holds it, nullptr is
    // returned.
    EXPECT_EQ(list->Selected(), nullptr);
    // Repainting before the refill draws the rows while they still refer to the removed project.
    list->repaint();
    list->FillProjects(nullptr);
    EXPECT_EQ(list->VisibleCount(), 29);
}

TEST_F(ProjectListBoxTest, DropsRegroupArchiveAndReorder)
{
    TZentavoProject* p0 = root->Projects()->GetProject(0);
    TZentavoProject* p1 = root->Projects()->GetProject(1);
    TZentavoProject* p2 = root->Projects()->GetProject(2);
    p2->SetCategory("Web");
    list->SetGrouping(lbgCategory);
    list->FillProjects(p0);

    // p0 onto the "Web" header: it joins that group.
    const int webRow = list->Headers().Items(1)->Index;
    ASSERT_EQ(list->Item(webRow).Text, "Web");
    // Scrolling the header row to the top puts it on screen, so its rectangle gives a valid drop
    // point.
    list->SetTopIndex(webRow);
    // Drops take viewport coordinates and move the selected project, here p0.
    list->DragDrop(120, list->ItemRect(webRow).center().y());
    EXPECT_EQ(p0->Category(), "Web");
    EXPECT_EQ(orderChanged, 1);
    EXPECT_EQ(list->Selected(), p0);

    // Below the last row: archived.
    for (int i = 29; i >= 5; --i)
        root->Projects()->RemoveProject(root->Projects()->GetProject(i), false);
    list->FillProjects(p0);
    list->DragDrop(120, list->viewport()->height() - 1);
    EXPECT_TRUE(p0->Archived());
    EXPECT_EQ(orderChanged, 2);

    // Reorder p1 onto p2 is a regroup (their keys differ); once in one group it reorders.
    list->SetSelected(p1);
    // p0 is archived now, so p2 is the only project under "Web" and fills the row after its
    // header. p1's key differs, so p1 joins the group.
    list->DragDrop(120, list->ItemRect(list->Headers().Items(1)->Index + 1).center().y());
    EXPECT_EQ(p1->Category(), "Web");
    root->SetSortMode(smName);
    list->FillProjects(p1);
    const int p2Row = [&] {
        for (int i = 0; i < list->Count(); ++i)
            if (list->Item(i).Project == p2)
                return i;
        return -1;
    }();
    ASSERT_GE(p2Row, 0);
    list->DragDrop(120, list->ItemRect(p2Row).center().y());
    // The sorted list refuses the reorder and shows this text; OnOrderChanged still fires.
    EXPECT_EQ(messages, QStringList{"Cannot rearange projects when sorted."});
    EXPECT_EQ(orderChanged, 3);
    root->SetSortMode(smNone);
    list->FillProjects(p1);
    ASSERT_EQ(root->Projects()->IndexOf(p1), 1);
    // Unsorted, p1 takes p2's index and p2 moves up one place, so the two swap.
    list->DragDrop(120, list->ItemRect(p2Row).center().y());
    EXPECT_EQ(root->Projects()->IndexOf(p1), 2);
    EXPECT_EQ(root->Projects()->IndexOf(p2), 1);
    EXPECT_EQ(orderChanged, 4);
}
