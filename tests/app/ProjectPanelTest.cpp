/*
 * Tests the project panel's rule functions, its widgets and the TProjectActions operations: rights
 * per role, the default icon, the cloud status line, filters, the client box, panel editing, and
 * deleting, timing, merging, moving, invoicing and archiving projects. The fixture builds a fresh
 * TProjectActions on the shared root for each test. It routes the RefillList and UploadProject
 * callbacks into counters, so tests can see how often the list refilled, which project it selects
 * and what was uploaded. Dialog traffic goes through TFakeGridDialogs: tests read its Asked texts
 * and steer replies with Answer and OnExecute.
 */
#include "app/projects/ProjectActions.h"
#include "app/projects/ProjectDialogs.h"
#include "app/projects/ProjectPanel.h"
#include "app/projects/ProjectPanelRules.h"

#include "../model/RootFixture.h"
#include "cloud/sync/ZentavoCloud.h"
#include "model/Clients.h"
#include "model/Invoices.h"
#include "platform/core/DateText.h"
#include "tests/grid/FakeGridDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

namespace {

// Stub invoice link interface where only IsOpenInvoice has behaviour: a number starting with
// "DRAFT" counts as an open invoice. Activities given "DRAFT-1" or "DRAFT-7" therefore look
// invoiced, while every other hook does nothing or answers false.
class FakeInvoiceLinks : public IZentavoInvoiceLinks
{
public:
    void ReleaseProject(TZentavoProject*) override {}
    bool IsOpenInvoice(const QString& Number) const override { return Number.startsWith("DRAFT"); }
    bool IsClientNumberFrozen(const QString&) const override { return false; }
    bool IsClientNumberKept(const QString&) const override { return false; }
    void ClientDeleted(const TZentavoClient&) override {}
    void ClientNumberChanged(const QString&, const QString&) override {}
};

// Fixture over RootTest that adds the project actions, recording callbacks and helpers for
// building cloud projects and closed activities.
class ProjectPanelTest : public RootTest
{
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        // The actions are rebuilt per test on this test's root, so the lambdas below capture this
        // fixture's counters and never a previous test's.
        actions = std::make_unique<TProjectActions>(root);
        // Counts refills and remembers the project the list should select; delete, merge, move and
        // archive tests check refills and refillSelect afterwards.
        actions->RefillList = [this](TZentavoProject* p) {
            ++refills;
            refillSelect = p;
        };
        // Records each project handed over for upload and answers uploadResult, so a test makes an
        // upload fail by setting uploadResult to a nonzero value before the call.
        actions->UploadProject = [this](TZentavoProject& p) {
            uploaded.push_back(&p);
            return uploadResult;
        };
    }
    void TearDown() override
    {
        // The actions are released before the base fixture's teardown runs, so they never outlive
        // the root they were built on.
        actions.reset();
        RootTest::TearDown();
    }
    void UseInvoiceLinks()
    {
        links = std::make_shared<FakeInvoiceLinks>();
        // The aliasing shared_ptr constructor shares ownership with links but points at null, so
        // root gets no invoice list object while the fake stays alive. The same fake is passed as
        // the raw link interface, and the member links keeps it alive.
        root->SetInvoices(std::shared_ptr<TZentavoInvoiceList>(links, nullptr), links.get());
    }
    // Adds a named project and makes it a cloud project by giving it a database id and cloud
    // options; the role defaults to coOwner, and tests pass coReadOnly, coReadWrite or
    // coRestricted for the other roles.
    TZentavoProject* Cloud(const QString& name, int id, int options = coOwner)
    {
        TZentavoProject* p = AddProject(name);
        p->SetdbID(id);
        p->SetCloudOptions(options);
        return p;
    }
    // Adds an activity starting 48 hours before the fixture clock and marks it closed; merge and
    // invoice tests use it to check that closed activities are left out.
    TZentavoActivity* Closed(TZentavoProject* p, double hours)
    {
        TZentavoActivity* a = AddEntry(p, clock - 48 * Hour, hours);
        a->SetStatusType(ptsClosed);
        return a;
    }

    // Tests read this fake's Asked list after an action to see the exact texts shown, and set
    // Answer or OnExecute beforehand to choose replies.
    TFakeGridDialogs dialogs;
    std::unique_ptr<TProjectActions> actions;
    std::shared_ptr<FakeInvoiceLinks> links;
    std::vector<TZentavoProject*> uploaded;
    // 0 lets an upload succeed; any other value is handed back as the upload's result, and
    // DeleteProject then keeps the project (the delete test uses -3).
    int uploadResult = 0;
    int refills = 0;
    TZentavoProject* refillSelect = nullptr;
};

}  // namespace

// Each row lists the ten rights in the order of the comment below. For example, utPersonal
// {0,1,0,1,0,0,1,0,1,0} grants Export, AddDelete, EditTable and TimerInPast only, while utOwner
// and utModerator grant all ten.
TEST(ProjectRules, RightsPerRole)
{
    // Look, Export, Exchange, AddDelete, Close, ShowInactive, EditTable, Notes, TimerInPast, ChangeIcon
    struct Row
    {
        TZentavoUserType Type;
        std::array<bool, 10> Rights;
    };
    const Row rows[] = {
        {utOwner, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},      {utReadWrite, {0, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {utReadOnly, {0, 1, 0, 0, 0, 1, 0, 0, 0, 0}},   {utPersonal, {0, 1, 0, 1, 0, 0, 1, 0, 1, 0}},
        {utRestricted, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}, {utModerator, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Row& row : rows)
    {
        const TProjectRights r = ProjectRights(row.Type);
        // The fields are packed in the same order as the row arrays, so one array comparison
        // checks all ten flags and the failure message names the role.
        const std::array<bool, 10> got{r.Look,         r.Export,    r.Exchange, r.AddDelete,   r.CloseActivities,
                                       r.ShowInactive, r.EditTable, r.Notes,    r.TimerInPast, r.ChangeIcon};
        EXPECT_EQ(got, row.Rights) << "role " << int(row.Type);
    }
}

// The default icon is 32 by 32 and filled with the given colour except its lower-right quarter,
// where both x and y are 16 or more, which stays white.
TEST(ProjectRules, DefaultProjectImageIsThreeQuartersColoured)
{
    const QImage image = DefaultProjectImage(clRed);
    ASSERT_EQ(image.size(), QSize(32, 32));
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
    const struct
    {
        int X, Y;
        QRgb Expected;
    } pixels[] = {{0, 0, red}, {31, 0, red}, {31, 15, red}, {0, 31, red}, {15, 31, red},
                  {16, 16, white}, {31, 31, white}, {16, 31, white}, {31, 16, white}};
    for (const auto& p : pixels)
        EXPECT_EQ(image.pixel(p.X, p.Y), p.Expected) << p.X << "," << p.Y;
}

TEST_F(ProjectPanelTest, CloudStatusLinePerState)
{
    TZentavoProject* local = AddProject("Local");
    TZentavoProject* p = Cloud("Shared", 7);
    p->SetLastSyncInfo("12 records");
    p->SetLastSyncTime(86400 + 3600);  // 1970-01-02 01:00, no zone shift
    const QString when = DateTimeToStr(EncodeDateTime(1970, 1, 2, 1, 0, 0, 0));
    // LastSyncDateTime must turn the stored seconds into the same moment the expected text `when`
    // is built from, otherwise the case texts below could not match.
    EXPECT_DOUBLE_EQ(LastSyncDateTime(86400 + 3600), EncodeDateTime(1970, 1, 2, 1, 0, 0, 0));

    // No project, or a project without cloud id and options, hides the line whatever the
    // connection state.
    EXPECT_FALSE(CloudStatusLine(nullptr, {true, 0, "s"}).Visible);
    EXPECT_FALSE(CloudStatusLine(local, {true, 0, "s"}).Visible);

    struct Case
    {
        bool Connected;
        int ConnectionError;
        int ProjectError;
        QString Text;
        TColor TextColor;
        char16_t Glyph;
        TColor GlyphColor;
    };
    // Each case gives the connection state, the connection error, the project's last error and the
    // expected text, colours and glyph. The connection descriptor's third field ("fast") ends
    // every line after " - " except the refused-project case, which ends with the project's sync
    // info instead.
    const Case cases[] = {
        {false, 0, 0, "No cloud access...", clGray, CloudGlyphWarning, clGray},
        {true, -3, 0, "Connection: " + TZentavoCloud::CodeStr(-3) + " - fast", clRed, CloudGlyphWarning, clRed},
        // A refusal tells what was refused (the project's sync line), not the transfer figures.
        {true, 0, -101, "Project: " + TZentavoCloud::CodeStr(-101) + " - 12 records", clRed, CloudGlyphWarning, clRed},
        {true, 0, 0, "Project is up to date. 12 records (last sync: " + when + ") - fast", clGreen, CloudGlyphCheck,
         clGray},
        {true, 0, 2, "12 records (last sync: " + when + ") - fast", clGray, CloudGlyphCloud, clGray},
    };
    // The same project is reused for every case; only its last error changes, so the sync info "12
    // records" and the sync time stay fixed.
    for (const Case& c : cases)
    {
        p->SetLastError(c.ProjectError);
        const TCloudStatusLine line = CloudStatusLine(p, {c.Connected, c.ConnectionError, "fast"});
        EXPECT_TRUE(line.Visible);
        EXPECT_EQ(line.Text, c.Text);
        EXPECT_EQ(line.TextColor, c.TextColor) << c.Text.toStdString();
        EXPECT_EQ(line.Glyph, QChar(c.Glyph)) << c.Text.toStdString();
        EXPECT_EQ(line.GlyphColor, c.GlyphColor) << c.Text.toStdString();
    }

    // Never synchronised (a failed first upload): no 1970 date, no figures.
    p->SetLastSyncTime(0);
    p->SetLastSyncInfo("Not yet synchronized");
    // With a sync time of 0, both a positive and a zero last error give the same gray waiting
    // text.
    for (int error : {1, 0}) {
        p->SetLastError(error);
        const TCloudStatusLine line = CloudStatusLine(p, {true, 0, "fast"});
        EXPECT_EQ(line.Text, "The project waits for its first synchronization");
        EXPECT_EQ(line.TextColor, clGray);
    }
}

// Builds the filter panel's check lists from the root's projects and clients, turns check states
// into a list filter and header, and keeps checks across a rebuild.
TEST_F(ProjectPanelTest, FilterFromCheckStatesAndHeader)
{
    AddProject("A")->SetCategory("Work");
    AddProject("B")->SetCategory("Home");
    AddProject("C")->SetAttributes("urgent");
    TZentavoClient* c1 = root->Clients()->Add();
    c1->SetNumber("001");
    c1->SetName("Acme");

    TFilterPanelState s;
    // The option list comes straight from FilterOptionTexts with nothing checked, so option
    // indexes below are positions in that list.
    s.Options = [] {
        TFilterCheckItems items;
        for (const QString& t : FilterOptionTexts())
            items.push_back({t, false, {}});
        return items;
    }();
    s.Categories = CategoryFilterItems(root);
    s.Clients = ClientFilterItems(root);
    s.Attributes = AttributeFilterItems(root);
    // Category items start with "(No category)" followed by the names in sorted order (Home before
    // Work); client items start with "(No client)" followed by each client, which carries its
    // number.
    ASSERT_EQ(s.Categories.size(), 3u);
    EXPECT_EQ(s.Categories[0].Text, "(No category)");
    EXPECT_EQ(s.Categories[1].Text, "Home");
    EXPECT_EQ(s.Categories[2].Text, "Work");
    ASSERT_EQ(s.Clients.size(), 2u);
    EXPECT_EQ(s.Clients[0].Text, "(No client)");
    EXPECT_EQ(s.Clients[1].ClientNumber, "001");
    EXPECT_EQ(s.Attributes.back().Text, "urgent");

    // Nothing checked and no search text yields an empty filter, and the header shows the plain
    // caption without highlight.
    EXPECT_TRUE(BuildListFilter(s).IsEmpty());
    EXPECT_EQ(FilterHeaderFor(BuildListFilter(s)).Caption, " Filters");
    EXPECT_FALSE(FilterHeaderFor(BuildListFilter(s)).Highlighted);

    s.Categories[0].Checked = true;  // "none"
    s.Categories[2].Checked = true;
    s.Clients[1].Checked = true;
    s.Options[1].Checked = true;
    s.Options[7].Checked = true;
    s.FilterText = "ar";
    const TZentavoListBoxFilter f = BuildListFilter(s);
    // The checked "(No category)" item turns into an empty string in Categories, and the client is
    // matched by its number, not its name.
    EXPECT_EQ(f.Categories, QStringList({"", "Work"}));
    EXPECT_EQ(f.Clients, QStringList({"001"}));
    EXPECT_TRUE(f.Attributes.isEmpty());
    EXPECT_EQ(f.SearchString, "ar");
    // Option positions 1 and 7 turn into lfoWithoutOpenHours and lfoWithoutRecentActivity3m.
    EXPECT_EQ(f.Options, TZentavoListBoxFilterOptions({lfoWithoutOpenHours, lfoWithoutRecentActivity3m}));
    const TFilterHeader h = FilterHeaderFor(f);
    EXPECT_EQ(h.Caption, " Filters (Click to reset)");
    EXPECT_TRUE(h.Highlighted);

    // A rebuild keeps the checks of items whose text remains.
    AddProject("D")->SetCategory("Garden");
    // Checks are matched by text rather than position: Garden is inserted at index 1 and pushes
    // Work to index 3, yet Work stays checked and the new Garden item starts unchecked.
    const TFilterCheckItems again = KeepCheckedStates(s.Categories, CategoryFilterItems(root));
    ASSERT_EQ(again.size(), 4u);
    EXPECT_TRUE(again[0].Checked);
    EXPECT_FALSE(again[1].Checked);  // Garden
    EXPECT_FALSE(again[2].Checked);  // Home
    EXPECT_TRUE(again[3].Checked);   // Work
}

TEST_F(ProjectPanelTest, ClientBoxTexts)
{
    TZentavoClient* a = root->Clients()->Add();
    a->SetNumber("001");
    a->SetName("Acme");
    TZentavoClient* b = root->Clients()->Add();
    b->SetNumber("002");
    b->SetName("Bolt");
    TZentavoProject* p = AddProject("P");

    struct Case
    {
        QString Number;
        QString Item0;
        int Index;
    };
    // An empty number selects item 0. Client "002" is at index 2 because clients are listed
    // last-added first, and "001" is at index 3. The unknown number "999" turns item 0 into
    // "(Client 999)" and selects it.
    const Case cases[] = {{"", "(no client)", 0}, {"002", "(no client)", 2}, {"001", "(no client)", 3},
                          {"999", "(Client 999)", 0}};
    for (const Case& c : cases)
    {
        p->SetClientNumber(c.Number);
        const TClientBoxItems items = ClientBoxItems(root, p);
        ASSERT_EQ(items.Texts.size(), 4);
        EXPECT_EQ(items.Texts[0], c.Item0);
        EXPECT_EQ(items.Texts[1], "[Add new client...]");
        EXPECT_EQ(items.Texts[2], b->DisplayText());  // from the last client to the first
        EXPECT_EQ(items.Texts[3], a->DisplayText());
        EXPECT_EQ(ClientBoxIndex(items, p), c.Index) << c.Number.toStdString();
    }
}

TEST_F(ProjectPanelTest, PanelNameNotesAndClientBox)
{
    TZentavoClient* a = root->Clients()->Add();
    a->SetNumber("001");
    a->SetName("Acme");
    TZentavoProject* p = AddProject("Alpha");
    AddProject("Beta");
    p->SetClientNumber("001");
    TProjectPanel panel(root);
    int now = 0, later = 0;
    // Now true counts changes reported at once (a rename); Now false counts deferred ones (note
    // edits), tallied separately.
    panel.OnProjectChanged = [&](bool Now) { ++(Now ? now : later); };
    panel.ShowProject(p);
    EXPECT_EQ(panel.Edit1->text(), "Alpha");
    EXPECT_TRUE(panel.Edit1->isEnabled());
    // Index 2 is the first client after the fixed "(no client)" and "[Add new client...]" entries,
    // here the only client Acme.
    EXPECT_EQ(panel.cbClient->currentIndex(), 2);

    // Enter renames (a taken name is made unique); leaving drops an edit.
    panel.Edit1->setText("Beta");
    // The name "Beta" is taken by the other project, so the commit stores "Beta (1)" and writes it
    // back into the edit.
    panel.CommitName();
    EXPECT_EQ(p->Name(), "Beta (1)");
    EXPECT_EQ(panel.Edit1->text(), "Beta (1)");
    EXPECT_EQ(now, 1);
    panel.Edit1->setText("Gamma");
    // Dropping the edit throws away "Gamma" and restores the stored name to the edit.
    panel.DropNameEdit();
    EXPECT_EQ(p->Name(), "Beta (1)");
    EXPECT_EQ(panel.Edit1->text(), "Beta (1)");

    // Notes are stored with CR LF; the placeholder is never stored.
    panel.mmProject->setPlainText("one\ntwo");
    // Editor text with a bare line feed is stored with CR LF line ends, and the notes change is
    // reported as a deferred change.
    EXPECT_EQ(p->Description(), "one\r\ntwo");
    EXPECT_EQ(panel.mmProject->placeholderText(), "[place your notes here]");
    EXPECT_GT(later, 0);

    // "(no client)" keeps the client; "[Add new client...]" cancelled shows no selection.
    emit panel.cbClient->activated(0);
    EXPECT_EQ(p->ClientNumber(), "001");
    panel.OnAddClient = [] { return QString(); };
    // OnAddClient returning an empty number counts as cancelled: the box shows no selection and
    // the project keeps "001".
    emit panel.cbClient->activated(1);
    EXPECT_EQ(panel.cbClient->currentIndex(), -1);
    EXPECT_EQ(p->ClientNumber(), "001");
    TZentavoClient* b = root->Clients()->Add();
    b->SetNumber("002");
    panel.OnAddClient = [] { return QStringLiteral("002"); };
    // The returned number "002" is assigned, and the box selects index 2 because the newest client
    // is listed first.
    emit panel.cbClient->activated(1);
    EXPECT_EQ(p->ClientNumber(), "002");
    EXPECT_EQ(panel.cbClient->currentIndex(), 2);

    // A read-only member sees the project but may not change its look or notes.
    TZentavoProject* shared = Cloud("Shared", 5, coReadOnly);
    panel.ShowProject(shared);
    EXPECT_FALSE(panel.Edit1->isEnabled());
    EXPECT_FALSE(panel.mmProject->isEnabled());
    // Showing no project empties the name, disables the client box and hides the cloud status
    // label.
    panel.ShowProject(nullptr);
    EXPECT_TRUE(panel.Edit1->text().isEmpty());
    EXPECT_FALSE(panel.cbClient->isEnabled());
    EXPECT_FALSE(panel.lbCloudStatus->isVisibleTo(&panel));
}

TEST_F(ProjectPanelTest, DeleteProject)
{
    UseInvoiceLinks();
    TZentavoProject* local = AddProject("Local");
    // Neither a null project nor a project that is not in the root's list (gone is built on the
    // stack) is deleted, and neither opens any dialog.
    EXPECT_FALSE(actions->DeleteProject(true, nullptr));
    TZentavoProject gone(root);
    EXPECT_FALSE(actions->DeleteProject(true, &gone));
    EXPECT_TRUE(dialogs.Asked.empty());

    // The running project is refused.
    local->SetActive(true);
    // A running project is refused with a message and no deletion question.
    EXPECT_FALSE(actions->DeleteProject(true, local));
    ASSERT_EQ(dialogs.Asked.size(), 1u);
    EXPECT_EQ(dialogs.Asked[0], "Cannot delete active project \"Local\". Please stop activity first");
    local->SetActive(false);

    // No to the first question keeps it.
    dialogs.Asked.clear();
    // gaNo to the first question stops the delete after that single question.
    dialogs.Answer = TGridDialogs::gaNo;
    EXPECT_FALSE(actions->DeleteProject(true, local));
    EXPECT_EQ(dialogs.Asked, std::vector<QString>{"Delete project \"Local\"? This cannot be undone."});

    // Invoiced activities ask a second time.
    AddEntry(local, clock - Hour, 1)->SetInvoiceNumber("DRAFT-1");
    dialogs.Asked.clear();
    dialogs.Answer = TGridDialogs::gaYes;
    EXPECT_TRUE(actions->DeleteProject(true, local));
    ASSERT_EQ(dialogs.Asked.size(), 2u);
    EXPECT_EQ(dialogs.Asked[1], "Project \"Local\" has invoiced activities. The activities will be removed from these "
                                "invoices. Continue? ");
    EXPECT_EQ(root->Projects()->IndexOf(local), -1);
    EXPECT_EQ(refills, 1);
    EXPECT_TRUE(uploaded.empty());

    // A modified cloud project goes up first; a failed upload keeps it and says why.
    TZentavoProject* shared = Cloud("Shared", 9);
    // A modified activity makes the cloud project upload before deletion. uploadResult -3 fails
    // the upload, so the failure text holds CodeStr(-3) and the project stays last in the list.
    AddEntry(shared, clock - Hour, 1)->SetModified();
    dialogs.Asked.clear();
    uploadResult = -3;
    EXPECT_FALSE(actions->DeleteProject(true, shared));
    ASSERT_EQ(dialogs.Asked.size(), 2u);
    EXPECT_EQ(dialogs.Asked[0], "Delete cloud project \"Shared\"? The project will still be available in the cloud.");
    EXPECT_EQ(dialogs.Asked[1], "Project \"Shared\" could not be sent to the cloud: " + TZentavoCloud::CodeStr(-3));
    EXPECT_EQ(root->Projects()->IndexOf(shared), root->Projects()->Count() - 1);
    ASSERT_EQ(uploaded.size(), 1u);
    uploadResult = 0;
    // With a successful upload the delete goes through, and the project can no longer be found by
    // its id 9.
    EXPECT_TRUE(actions->DeleteProject(true, shared));
    EXPECT_EQ(root->Projects()->GetByID(9), nullptr);

    // Without Ask nothing is asked, uploaded or refilled.
    TZentavoProject* quiet = Cloud("Quiet", 11);
    dialogs.Asked.clear();
    uploaded.clear();
    refills = 0;
    EXPECT_TRUE(actions->DeleteProject(false, quiet));
    EXPECT_TRUE(dialogs.Asked.empty());
    EXPECT_TRUE(uploaded.empty());
    EXPECT_EQ(refills, 0);
}

TEST_F(ProjectPanelTest, ToggleTimerInPast)
{
    TZentavoProject* a = AddProject("A");
    TZentavoProject* b = AddProject("B");
    const TDateTime at = clock - 30 * Minute;
    int asked = 0;
    // AskTime writes the chosen moment into Time; returning true accepts it.
    actions->AskTime = [&](TClockMoment& Time) {
        ++asked;
        Time = At(at);
        return true;
    };

    // Another project starts at the time.
    ASSERT_TRUE(actions->ToggleTimerInPast(a));
    ASSERT_EQ(root->ActiveProject(), a);
    EXPECT_DOUBLE_EQ(root->ActiveActivity()->StartTime(), at);

    // The running project itself stops at the time and does not restart.
    Advance(3600);
    // If the fixture clock was T, a started at T-30min; after advancing an hour the clock is
    // T+60min, so the stop at T+50min closes an 80-minute activity.
    const TDateTime stop = clock - 10 * Minute;
    actions->AskTime = [&](TClockMoment& Time) {
        Time = At(stop);
        return true;
    };
    ASSERT_TRUE(actions->ToggleTimerInPast(a));
    EXPECT_EQ(root->ActiveProject(), nullptr);
    EXPECT_DOUBLE_EQ(a->Activities()->Last()->StoredEndTime(), stop);

    // Switching: the running one stops and the other starts at the same moment.
    a->SetActive(true);
    Advance(600);
    const TDateTime switchAt = clock - 5 * Minute;
    actions->AskTime = [&](TClockMoment& Time) {
        Time = At(switchAt);
        return true;
    };
    // Toggling a different project while a runs ends a's last activity and starts b's at the same
    // moment.
    ASSERT_TRUE(actions->ToggleTimerInPast(b));
    EXPECT_EQ(root->ActiveProject(), b);
    EXPECT_DOUBLE_EQ(a->Activities()->Last()->StoredEndTime(), switchAt);
    EXPECT_DOUBLE_EQ(b->Activities()->Last()->StartTime(), switchAt);

    // A restricted project, or a restricted running one, does nothing.
    TZentavoProject* r = Cloud("R", 4, coRestricted);
    asked = 0;
    actions->AskTime = [&](TClockMoment&) {
        ++asked;
        return true;
    };
    // A restricted cloud project is refused before AskTime is called, so asked stays 0.
    EXPECT_FALSE(actions->ToggleTimerInPast(r));
    EXPECT_EQ(asked, 0);
    // Cancel changes nothing.
    actions->AskTime = [](TClockMoment&) { return false; };
    // AskTime returning false aborts the toggle, and b keeps running.
    EXPECT_FALSE(actions->ToggleTimerInPast(a));
    EXPECT_EQ(root->ActiveProject(), b);
}

TEST_F(ProjectPanelTest, MergeProjects)
{
    TZentavoProject* source = AddProject("Source");
    TZentavoProject* target = AddProject("Target");
    // The read-only cloud project is not an editable merge target, so it is left out of the list.
    Cloud("ReadOnly", 3, coReadOnly);
    // The source gets one open activity here and one closed activity through Closed.
    AddEntry(source, clock - 5 * Hour, 1);
    Closed(source, 2);

    // The merge dialog lists the other editable projects.
    {
        TZentavoMergeForm form(root);
        // Prepare lists every other editable project, which here is only Target, and returns true
        // when the list is not empty.
        ASSERT_TRUE(form.Prepare(source));
        EXPECT_EQ(form.lblText->text(), "Merge project \"Source\" with:");
        ASSERT_EQ(form.cbProjects->count(), 1);
        EXPECT_EQ(form.cbProjects->itemText(0), "Target");
        EXPECT_EQ(form.cbOpenOnly->toolTip(), "The closed activities will be removed after merge");
    }

    // A running source is refused.
    source->SetActive(true);
    int shown = 0;
    actions->AskMergeTarget = [&](TZentavoProject*, bool& OpenOnly) {
        ++shown;
        OpenOnly = true;
        return target;
    };
    // A running source is refused before AskMergeTarget is ever called, so shown stays 0.
    EXPECT_FALSE(actions->MergeProjects(source));
    EXPECT_EQ(dialogs.Asked.back(), "Cannot merge an active project. Please stop the Zentavo first");
    EXPECT_EQ(shown, 0);
    source->SetActive(false);

    // Open only: the closed activity goes with the source.
    int open = 0;
    for (TZentavoActivity* a : *source->Activities())
        open += a->StatusType() == ptsOpen ? 1 : 0;
    ASSERT_GE(open, 1);
    const int before = target->Activities()->Count();
    // With OpenOnly set, only the source's open activities move to the target. The source project
    // is removed, and the refilled list selects the target.
    ASSERT_TRUE(actions->MergeProjects(source));
    EXPECT_EQ(root->Projects()->GetByName("Source"), nullptr);
    ASSERT_EQ(target->Activities()->Count(), before + open);
    for (TZentavoActivity* a : *target->Activities())
        EXPECT_EQ(a->StatusType(), ptsOpen);
    EXPECT_EQ(refillSelect, target);
}

TEST_F(ProjectPanelTest, NoProjectToMergeWith)
{
    TZentavoProject* only = AddProject("Only");
    Cloud("Viewer", 3, coReadOnly);
    TZentavoMergeForm form(root);
    // The source is the only editable project, so Prepare returns false and reports that nothing
    // can be merged with.
    EXPECT_FALSE(form.Prepare(only));
    EXPECT_EQ(dialogs.Asked, std::vector<QString>{"No project to merge with"});
}

TEST_F(ProjectPanelTest, MoveAndCopyActivities)
{
    UseInvoiceLinks();
    TZentavoProject* source = AddProject("Source");
    TZentavoProject* other = AddProject("Other");
    Cloud("Viewer", 3, coReadOnly);
    TZentavoActivity* a = AddEntry(source, clock - 5 * Hour, 1);
    a->SetInvoiceNumber("DRAFT-7");
    AddEntry(source, clock - 3 * Hour, 1);

    // The dialog's label and list.
    for (bool copy : {true, false})
    {
        TMoveActivitiesForm form(root);
        // The label's wording follows the copy flag; the list leaves out both the source and the
        // read-only project; "existing project" is checked by default; and Result returns the
        // listed project with createNew cleared.
        form.Prepare(2, source, copy);
        EXPECT_EQ(form.lblText->text(), copy ? "Copy 2 activities from \"Source\" to:" : "Move 2 activities from \"Source\" to:");
        ASSERT_EQ(form.cbProjects->count(), 1);
        EXPECT_EQ(form.cbProjects->itemText(0), "Other");
        EXPECT_TRUE(form.rbExisting->isChecked());
        bool createNew = true;
        EXPECT_EQ(form.Result(createNew), other);
        EXPECT_FALSE(createNew);
    }
    {
        TMoveActivitiesForm form(root);
        form.Prepare(1, other, false);
        ASSERT_EQ(form.cbProjects->count(), 1);
        EXPECT_EQ(form.cbProjects->itemText(0), "Source");
    }

    // An empty selection is refused, and the message's verb follows the copy flag.
    EXPECT_FALSE(actions->MoveActivities(source, {}, false));
    EXPECT_EQ(dialogs.Asked.back(), "Please select activities to move");
    EXPECT_FALSE(actions->MoveActivities(source, {}, true));
    EXPECT_EQ(dialogs.Asked.back(), "Please select activities to copy");

    // Copy to a new project: new identifiers, no invoice numbers, the source keeps its activities.
    actions->AskMoveTarget = [](int, TZentavoProject*, bool, bool& CreateNew) {
        CreateNew = true;
        return static_cast<TZentavoProject*>(nullptr);
    };
    // The name "Other" is already taken, so the created project becomes "Other (1)".
    actions->AskNewProject = [](QString& Name, int& ID) {
        Name = "Other";
        ID = 0;
        return true;
    };
    const std::vector<TZentavoActivity*> both(source->Activities()->begin(), source->Activities()->end());
    // Copying gives every copy a new id and clears its invoice number, while the source keeps both
    // originals and the list selects the new project.
    ASSERT_TRUE(actions->MoveActivities(source, both, true));
    TZentavoProject* created = root->Projects()->GetByName("Other (1)");
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(created->Activities()->Count(), 2);
    EXPECT_EQ(source->Activities()->Count(), 2);
    for (TZentavoActivity* c : *created->Activities())
    {
        EXPECT_TRUE(c->InvoiceNumber().isEmpty());
        EXPECT_NE(c->ID(), both[0]->ID());
        EXPECT_NE(c->ID(), both[1]->ID());
    }
    EXPECT_EQ(refillSelect, created);

    // Moving keeps the invoice number and empties the source.
    actions->AskMoveTarget = [&](int Count, TZentavoProject*, bool IsCopy, bool& CreateNew) {
        EXPECT_EQ(Count, 2);
        EXPECT_FALSE(IsCopy);
        CreateNew = false;
        return other;
    };
    // Moving empties the source, and the moved activity keeps its "DRAFT-7" invoice number.
    ASSERT_TRUE(actions->MoveActivities(source, both, false));
    EXPECT_EQ(source->Activities()->Count(), 0);
    ASSERT_EQ(other->Activities()->Count(), 2);
    EXPECT_EQ(other->Activities()->Items(0)->InvoiceNumber(), "DRAFT-7");
}

TEST_F(ProjectPanelTest, MakeInvoiceMessages)
{
    TZentavoProject* shared = Cloud("Viewer", 3, coReadOnly);
    // A read-only cloud project is refused with a message.
    EXPECT_FALSE(actions->MakeInvoice(shared));
    EXPECT_EQ(dialogs.Asked.back(), "This project cannot be invoiced");

    // Nothing open and uninvoiced: the make-invoice of the project says so, with the text the
    // one under the activities uses, and no dialog opens.
    TZentavoProject* p = AddProject("P");
    Closed(p, 1);
    AddEntry(p, clock - 4 * Hour, 1)->SetInvoiceNumber("5");
    int shown = 0;
    dialogs.OnExecute = [&](QDialog&) { return ++shown, int(QDialog::Rejected); };
    // One activity is closed and the other already carries invoice number "5", so nothing is left
    // to invoice and no dialog is executed.
    EXPECT_FALSE(actions->MakeInvoice(p));
    EXPECT_EQ(dialogs.Asked.back(), "There are no activities to invoice in this project.");
    EXPECT_EQ(shown, 0);

    std::vector<TZentavoActivity*> given;
    // The callback receives the activities to invoice, must not allow selecting among them, and
    // writes back the invoice number.
    actions->InvoiceActivities = [&](std::vector<TZentavoActivity*>& List, bool AllowSelection, QString& Number) {
        given = List;
        EXPECT_FALSE(AllowSelection);
        Number = "2024-001";
        return true;
    };

    TZentavoActivity* open = AddEntry(p, clock - 2 * Hour, 1);
    QString created;
    actions->OnInvoiceCreated = [&](const QString& Number) { created = Number; };
    // Only the new open, uninvoiced activity is handed over, and OnInvoiceCreated receives the
    // number the callback wrote.
    ASSERT_TRUE(actions->MakeInvoice(p));
    EXPECT_EQ(given, std::vector<TZentavoActivity*>{open});
    EXPECT_EQ(created, "2024-001");
}

TEST_F(ProjectPanelTest, ArchiveAndPopupState)
{
    TZentavoProject* p = AddProject("P");
    EXPECT_EQ(ProjectPopupState(p).ArchiveCaption, "Move to archive");
    // Toggling archives the project, refills the list with it selected, and flips the menu
    // caption.
    actions->ToggleArchive(p);
    EXPECT_TRUE(p->Archived());
    EXPECT_EQ(refillSelect, p);
    EXPECT_EQ(ProjectPopupState(p).ArchiveCaption, "Move from archive");
    EXPECT_TRUE(ProjectPopupState(p).ChangeIcon);
    // A read-write member may set the timer in the past but may not change the icon, and a
    // restricted member may not set the timer, matching the rights table.
    const TProjectPopupState rw = ProjectPopupState(Cloud("RW", 2, coReadWrite));
    EXPECT_TRUE(rw.TimerInPast);
    EXPECT_FALSE(rw.ChangeIcon);
    EXPECT_FALSE(ProjectPopupState(Cloud("R", 3, coRestricted)).TimerInPast);
}
