/*
 * Drives TZentavoProject through the RootTest fixture, which supplies root, a clock the test can
 * advance, AddProject, AddEntry and a change counter. Many tests are tables of cases run in a loop
 * under SCOPED_TRACE, so a failure names its row. Cloud behaviour is reached without a server: a
 * project gets a dbID and cloud options, so role, price and sync rules can be checked while
 * disconnected. The invoice list is replaced by FakeInvoices through root->SetInvoices, and its
 * answers are fixed by number, so the project's queries and calls can be checked.
 */
#include "RootFixture.h"

#include "model/CloudInterface.h"
#include "platform/core/Exception.h"

#include <QTemporaryDir>

namespace {

using Project = RootTest;

// Each row fixes the settings, whether entries exist, the task name and whether fixed prices are
// allowed, then checks the task, price and type that FindPrice writes into a fresh entry.
TEST_F(Project, PriceLookupBranches)
{
    struct Case
    {
        const char* name;
        bool startDefaultTask;
        int priceOption;  // -1: a local project
        int priceUsage;
        bool withEntries;
        const char* taskName;  // given to FindPrice
        bool allowFixPrice;
        const char* expectTask;
        double expectPrice;
        TZentavoTaskType expectType;
    };
    // Tasks: Work 59 (default), Travel 39, Fix 100 fixed price. Entries, oldest first:
    // Travel at 45, Work at 65, Fix at 120 (fixed price).
    const Case cases[] = {
        {"newest standard entry", false, -1, 0, true, "", false, "Work", 65, ttStandard},
        {"newest entry of any kind", false, -1, 0, true, "", true, "Fix", 120, ttFixPrice},
        {"no entries: default task", false, -1, 0, false, "", false, "Work", 59, ttStandard},
        {"named task priced from its entry", false, -1, 0, true, "Travel", false, "Travel", 45, ttStandard},
        {"entries match the exact name", false, -1, 0, true, "travel", false, "Travel", 39, ttStandard},
        {"named task without entries", false, -1, 0, false, "Travel", false, "Travel", 39, ttStandard},
        {"start default task priced from its entry", true, -1, 0, true, "", false, "Work", 65, ttStandard},
        {"read-only prices: list price", false, poPrice, puReadonly, true, "", false, "Work", 59, ttStandard},
        {"hidden prices: list price", false, poNone, puDefault, true, "", false, "Work", 59, ttStandard},
    };
    // For example, "travel" finds the Travel task at its list price of 39, because entries are
    // matched by exact name and none is named "travel"; allowing fixed prices makes the newest
    // entry, Fix at 120, win.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The root is freed and rebuilt for each row, so tasks, projects and settings start empty.
        FreeZentavo();
        root = GetZentavo();
        root->SetStartDefaultTask(c.startDefaultTask);
        root->Tasks()->Add("Work")->SetPrice(59);
        root->Tasks()->Add("Travel")->SetPrice(39);
        TZentavoTask* fix = root->Tasks()->Add("Fix");
        fix->SetPrice(100);
        fix->SetTaskType(ttFixPrice);
        TZentavoProject* p = AddProject("P");
        // A dbID and owner options make P a cloud project, so its price option and price usage
        // apply.
        if (c.priceOption >= 0) {
            p->SetdbID(9);
            p->SetCloudOptions(coOwner);
            p->CloudSettings()->SetPriceOption(TZentavoPriceOption(c.priceOption));
            p->CloudSettings()->SetPriceUsage(TZentavoPriceUsage(c.priceUsage));
        }
        if (c.withEntries) {
            AddEntry(p, clock - 3, 1, "Travel", 45);
            AddEntry(p, clock - 2, 1, "Work", 65);
            TZentavoActivity* f = AddEntry(p, clock - 1, 0, "Fix", 120);
            ASSERT_EQ(f->TaskType(), ttFixPrice);
            AddEntry(p, clock - 0.5, 1, "Work", 999)->SetDeleted(true);  // deleted entries never count
        }
        // A new entry for FindPrice to fill in.
        TZentavoActivity* a = p->Activities()->Add(true);
        if (QString(c.taskName).isEmpty()) {
            EXPECT_TRUE(p->FindPrice(QString(), a, c.allowFixPrice, false));
        } else {
            a->SetTaskName(c.taskName);
            EXPECT_TRUE(p->FindPrice(c.taskName, a, c.allowFixPrice, false));
        }
        EXPECT_EQ(a->TaskName(), c.expectTask);
        EXPECT_EQ(a->Price(), c.expectPrice);
        EXPECT_EQ(a->TaskType(), c.expectType);
    }
}

// A task missing from the list keeps its name and takes the price of the newest entry with that
// name; with neither an entry nor a task, FindPrice returns false.
TEST_F(Project, UnknownTaskKeepsItsNameAndTakesTheEntryPrice)
{
    TZentavoProject* p = AddProject("P");
    AddEntry(p, clock - 1, 1, "Design", 77);
    TZentavoActivity* a = p->Activities()->Add(true);
    a->SetTaskName("Design");
    EXPECT_TRUE(p->FindPrice("Design", a, false, false));
    EXPECT_EQ(a->TaskName(), "Design");
    EXPECT_EQ(a->Price(), 77);

    TZentavoActivity* b = p->Activities()->Add(true);
    EXPECT_FALSE(p->FindPrice("Nothing", b, false, true));
}

// UpdateTaskAndPrice on the running project matches "travel" to the Travel task and sets it, with
// its price of 39, on the active entry and on the project's Task.
TEST_F(Project, UpdateTaskAndPriceOfTheRunningActivity)
{
    root->Tasks()->Add("Work")->SetPrice(59);
    root->Tasks()->Add("Travel")->SetPrice(39);
    TZentavoProject* p = AddProject("P");
    p->SetActive(true);
    changes = 0;
    p->UpdateTaskAndPrice("travel");
    TZentavoActivity* a = root->ActiveActivity();
    EXPECT_EQ(a->TaskName(), "Travel");
    EXPECT_EQ(a->Price(), 39);
    EXPECT_EQ(p->Task(), "Travel");
    EXPECT_GT(changes, 0);
    p->SetText("Road trip");
    EXPECT_EQ(p->Text(), "Road trip");
    // A second project that is not running has no task, and its SetText does not change p's text.
    TZentavoProject* q = AddProject("Q");
    EXPECT_EQ(q->Task(), "");
    q->SetText("ignored");
    EXPECT_EQ(p->Text(), "Road trip");
}

// SetUniqueName adds the first free " (n)" suffix: "X" and "X (1)" are taken, so C becomes "X
// (2)".
TEST_F(Project, UniqueNames)
{
    TZentavoProject* a = AddProject("X");
    AddProject("X (1)");
    TZentavoProject* c = AddProject("C");
    c->SetUniqueName("X");
    EXPECT_EQ(c->Name(), "X (2)");
    a->SetUniqueName("X");  // its own name is no clash
    EXPECT_EQ(a->Name(), "X");
    c->SetUniqueName("x");  // exact comparison
    EXPECT_EQ(c->Name(), "x");
    c->ChangeName("X");  // a local project is renamed at once
    EXPECT_EQ(c->Name(), "X (2)");
}

// A flag line is "!" followed by at most three ";"-separated parts: colour, glyph, text. With
// fewer parts they are taken from the end, so "!Note" is text only and "!FF0000;Deadline" is a
// colour and a text. Any further ";" stays in the text, as in "a;b".
TEST_F(Project, FlagLanguage)
{
    struct Case
    {
        const char* line;
        char32_t glyph;
        TColor color;
        const char* text;
    };
    // Hex colours are written red, green, blue and stored with the bytes reversed: "00FF80"
    // becomes 0x80FF00. Names such as red or Blue, and glyph names or hex codes, are accepted in
    // any case; "10000" is not a glyph and gives DefaultFlagGlyph.
    const Case cases[] = {
        {"!red;coffee;Lunch", 0xF0F4, clRed, "Lunch"},
        {"!FF0000;Deadline", DefaultFlagGlyph, 0x0000FF, "Deadline"},
        {"!Note", DefaultFlagGlyph, clNone, "Note"},
        {"!  00FF80 ; STAR ;Shine", 0xF005, clNone, "Shine"},  // the colour part is not trimmed
        {"!00FF80;star;Shine", 0xF005, 0x80FF00, "Shine"},
        {"!Blue;f1fc;Paint", 0xF1FC, 0xFF0000, "Paint"},
        {"!zz;10000;Big", DefaultFlagGlyph, clNone, "Big"},
        {"!;;", DefaultFlagGlyph, clNone, ""},
        {"!x;y;a;b", DefaultFlagGlyph, clNone, "a;b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto flag = ParseProjectFlag(c.line);
        EXPECT_EQ(flag->Flag(), c.glyph);
        EXPECT_EQ(flag->Color(), c.color);
        EXPECT_EQ(flag->Text(), c.text);
    }

    TZentavoProject* p = AddProject("P");
    // Only lines that start with "!" become flags; CRLF and LF both end a line, and the line
    // starting with a space is not a flag.
    p->SetDescription("Notes\r\n!red;bell;Call\r\n plain\n!Late");
    const TProjectFlagList* flags = p->GetFlags();
    ASSERT_EQ(flags->Count(), 2);
    EXPECT_EQ(flags->Items(0)->Text(), "Call");
    EXPECT_EQ(flags->Items(1)->Text(), "Late");
    EXPECT_TRUE(p->DescriptionChanged());
    // A new description rebuilds the list, giving one flag instead of two.
    p->SetDescription("!One");
    EXPECT_EQ(p->GetFlags()->Count(), 1);
}

// Role numbers come from SetCloudOptions. A dbID of 0 is a local project and counts as owner
// whatever its role. In this table IsInvoiceable is true for owners and for any row with the
// invoicer setting, and the price option poNone turns it off in every row.
TEST_F(Project, RoleTable)
{
    struct Case
    {
        int dbID;
        int role;
        bool invoicer;
        TZentavoUserType type;
        bool owner, editor, invoicerRight, moderator, restricted, invoiceable;
    };
    const Case cases[] = {
        {0, 0, false, utOwner, true, true, true, false, false, true},
        {1, 1, false, utOwner, true, true, true, false, false, true},
        {1, 2, false, utReadWrite, false, true, false, false, false, false},
        {1, 2, true, utReadWrite, false, true, true, false, false, true},
        {1, 3, true, utReadOnly, false, false, false, false, false, true},
        {1, 4, true, utPersonal, false, true, false, false, false, true},
        {1, 5, false, utRestricted, false, false, false, false, true, false},
        {1, 10, true, utModerator, false, true, true, true, false, true},
        {1, 0, false, utReadOnly, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dbID << " role " << c.role << " invoicer " << c.invoicer);
        TZentavoProject* p = AddProject("P");
        p->SetdbID(c.dbID);
        p->SetCloudOptions(c.role);
        p->CloudSettings()->SetInvoicer(c.invoicer);
        EXPECT_EQ(p->UserType(), c.type);
        EXPECT_EQ(p->IsProjectOwner(), c.owner);
        EXPECT_EQ(p->IsProjectEditor(), c.editor);
        EXPECT_EQ(p->IsProjectInvoicer(), c.invoicerRight);
        EXPECT_EQ(p->IsProjectModerator(), c.moderator);
        EXPECT_EQ(p->IsRestricted(), c.restricted);
        EXPECT_EQ(p->IsInvoiceable(), c.invoiceable);
        p->CloudSettings()->SetPriceOption(poNone);
        EXPECT_FALSE(p->IsInvoiceable());
    }
}

// Colours repeat with a period of 17: the 18th project, index 17, gets the same colour as the
// first, and NextProjectColor gives the next one in the table.
TEST_F(Project, ColoursGoRoundTheTable)
{
    std::vector<TZentavoProject*> projects;
    for (int i = 0; i < 18; ++i)
        projects.push_back(AddProject(QString::number(i)));
    EXPECT_EQ(projects[0]->Color(), 0x0008DBu);
    EXPECT_EQ(projects[16]->Color(), 0xFA892Bu);
    EXPECT_EQ(projects[17]->Color(), 0x0008DBu);
    EXPECT_EQ(root->Projects()->NextProjectColor(), 0xAB15D6u);
    EXPECT_EQ(projects[17]->Index(), 17);
}

TEST_F(Project, MovesAndCopiesBetweenProjects)
{
    TZentavoProject* from = AddProject("From");
    TZentavoProject* to = AddProject("To");
    TZentavoActivity* a = AddEntry(from, clock - 1, 2, "Work", 10);
    a->SetInvoiceNumber("2024-001");
    a->SetStatus("Closed");
    TZentavoActivity* b = AddEntry(from, clock - 0.5, 1, "Work", 10);

    TZentavoActivityList list;
    list.Add(a);
    // With copy set the source keeps its entry, and to gets a copy that has a new ID, no invoice
    // number, the same status and type, and is marked modified.
    to->MoveActivities(&list, true);
    ASSERT_EQ(to->Activities()->Count(), 1);
    TZentavoActivity* copy = to->Activities()->Items(0);
    EXPECT_EQ(copy->InvoiceNumber(), "");  // a copy is not billed
    EXPECT_EQ(copy->Status(), "Closed");
    EXPECT_EQ(copy->StatusType(), ptsClosed);  // the type goes with the name
    EXPECT_NE(copy->ID(), a->ID());
    EXPECT_EQ(copy->Modified(), msModified);
    EXPECT_EQ(from->Activities()->Count(), 2);

    // Moving the running activity stops it first, the moved entry carries the stop time.
    from->SetActive(true);
    TZentavoActivity* running = root->ActiveActivity();
    Advance(600);
    TZentavoActivityList moving;
    moving.Add(a);
    moving.Add(running);
    // from keeps only b; to ends with the earlier copy, a with its invoice number, and the stopped
    // entry lasting the 600 seconds advanced.
    to->MoveActivities(&moving, false);
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_EQ(from->Activities()->Count(), 1);
    EXPECT_EQ(from->Activities()->Items(0), b);
    ASSERT_EQ(to->Activities()->Count(), 3);
    EXPECT_EQ(to->Activities()->Items(1)->InvoiceNumber(), "2024-001");
    EXPECT_NEAR(to->Activities()->Items(2)->Duration(), 600 * Second, 1e-9);

    // A project's own list can be handed in whole.
    TZentavoProject* third = AddProject("Third");
    AddEntry(third, clock, 1);
    AddEntry(third, clock, 2);
    // Passing third's own list moves both of its entries: 3 + 2 = 5 in to.
    to->MoveActivities(third->Activities(), false);
    EXPECT_EQ(third->Activities()->Count(), 0);
    EXPECT_EQ(to->Activities()->Count(), 5);

    // In a cloud project the moved entries stay behind marked deleted.
    from->SetdbID(4);
    from->SetCloudOptions(coOwner);
    TZentavoActivityList cloudMove;
    cloudMove.Add(b);
    to->MoveActivities(&cloudMove, false);
    // b stays in from's list, marked deleted and modified, so the deletion can be synchronised.
    EXPECT_TRUE(b->Deleted());
    EXPECT_EQ(b->Modified(), msModified);
}

TEST_F(Project, TotalsAndTheirTexts)
{
    TZentavoProject* p = AddProject("P");
    TZentavoProject* q = AddProject("Q");
    AddEntry(p, clock - 2 * Hour, 1.5, "Work", 20);   // 1:30, 30.00
    AddEntry(p, clock - 5 * Hour, 0.25, "Work", 40);  // 0:15, 10.00
    TZentavoActivity* fix = AddEntry(p, clock - 3 * Hour, 1, "", 100);
    fix->SetTaskType(ttFixPrice);
    TZentavoActivity* closed = AddEntry(q, clock - Hour, 2, "Work", 10);
    closed->SetStatusType(ptsClosed);
    AddEntry(q, clock - 3, 4, "Work", 10);  // three days ago
    TZentavoActivity* budget = AddEntry(q, clock - 4 * Hour, 0, "", 500);
    budget->SetTaskType(ttBudget);

    // With ptDay, p shows 1:30 + 0:15 = 1:45; its fixed-price entry adds a price but no time.
    root->SetReportPeriod(ptDay);
    root->SetCurrency("%s€");  // the currency is never a format
    EXPECT_EQ(p->GetTotalTimeStr(ptlDefault), "1 h 45 m");
    EXPECT_EQ(p->GetTotalTimeStr(ptlCompact), "01:45");
    EXPECT_EQ(p->GetTotalTimeStr(ptlNone), "1 h 45 m");
    root->SetShowProjectPrices(true);
    // 30 + 10 for the two Work entries plus the fixed 100 gives 140.00.
    EXPECT_EQ(p->GetTotalTimeStr(ptlNone), "1 h 45 m (%s€ 140.00)");

    // The root sums standard and budget entries of unarchived projects.
    EXPECT_EQ(root->GetTotalStr(ptlDefault), "1 hours 45 min (today)");
    root->SetShowPrices(true);
    // 540 = 40 from p's Work entries + 500 from q's budget; p's fixed price and q's closed entry
    // are left out.
    EXPECT_EQ(root->GetTotalStr(ptlDefault), "1 hours 45 min - %s€ 540.00 (today)");
    EXPECT_EQ(root->GetTotalStr(ptlCompact), "1 hours 45 min (today)");
    root->SetReportPeriod(ptpNone);
    // Without a period, q's four-hour entry from three days ago joins: 5:45 and 540 + 4 × 10 =
    // 580.
    EXPECT_EQ(root->GetTotalStr(ptlNone), "5 hours 45 min - %s€ 580.00");
    q->SetArchived(true);
    EXPECT_EQ(root->GetTotalStr(ptlNone), "1 hours 45 min - %s€ 40.00");

    // A running entry counts up to now, and a change of an entry shows at once.
    p->SetActive(true);
    Advance(30 * 60);
    // 1:45 plus the 30 minutes the entry has been running gives 2:15.
    EXPECT_EQ(p->GetTotalTimeStr(ptlDefault), "2 h 15 m");
    root->ActiveActivity()->SetStartTime(clock - Hour);
    // Moving the running start back to an hour ago gives 1:45 + 1:00 = 2:45.
    EXPECT_EQ(p->GetTotalTimeStr(ptlDefault), "2 h 45 m");
    p->SetActive(false);
    Advance(3600);
    // Once stopped, the total no longer grows as time passes.
    EXPECT_EQ(p->GetTotalTimeStr(ptlDefault), "2 h 45 m");
    // Items(0) is the 1:30 entry: cutting it to an hour gives 2:15, and deleting it leaves 1:15.
    p->Activities()->Items(0)->SetDuration(Hour);
    EXPECT_EQ(p->GetTotalTimeStr(ptlDefault), "2 h 15 m");
    p->Activities()->Items(0)->Delete();
    EXPECT_EQ(p->GetTotalTimeStr(ptlDefault), "1 h 15 m");
    EXPECT_NEAR(p->TotalTime(), 1.25 * Hour, 1e-9);
}

TEST_F(Project, LastUpdateAndSortModes)
{
    TZentavoProject* a = AddProject("item10");
    TZentavoProject* b = AddProject("Item9");
    TZentavoProject* c = AddProject("alpha");
    AddEntry(a, clock - 3, 1);
    AddEntry(b, clock - 1, 1);
    // Only the last 25 entries count.
    AddEntry(c, clock + 5, 1);
    for (int i = 0; i < 25; ++i)
        AddEntry(c, clock - 2 - i, 1);
    EXPECT_EQ(c->LastUpdate(), clock - 2);

    auto order = [&](TZentavoSortMode mode) {
        TZentavoProjectBaseList list;
        for (TZentavoProject* p : *root->Projects())
            list.Add(p);
        list.SortBy(mode);
        QStringList names;
        for (TZentavoProject* p : list)
            names << p->Name();
        return names.join(",");
    };
    // smName ignores case and compares numbers by value, so Item9 comes before item10; smTime puts
    // the newest entry first: clock - 1, clock - 2, clock - 3.
    EXPECT_EQ(order(smNone), "item10,Item9,alpha");
    EXPECT_EQ(order(smName), "alpha,Item9,item10");
    EXPECT_EQ(order(smTime), "Item9,alpha,item10");
    AddEntry(a, clock, 1);  // the cache drops with the change
    EXPECT_EQ(order(smTime), "item10,Item9,alpha");
}

TEST_F(Project, AttributesAndTheAccountWideOnes)
{
    TZentavoProject* p = AddProject("P");
    TZentavoProject* q = AddProject("Q");
    p->SetAttributes("red; blue ;;green");
    q->SetAttributes("Blue;yellow");
    QStringList own;
    p->GetAttributes(own);
    // GetAttributes trims the parts and drops empty ones, while GetAttrText joins the raw parts
    // with ", ", keeping spaces and empty parts.
    EXPECT_EQ(own.join("|"), "red|blue|green");
    EXPECT_EQ(p->GetAttrText(), "red,  blue , , green");
    // An empty query matches; a query matches only a whole part, so "yell" fails, and with the
    // last argument true ";Blue;" matches q's "Blue".
    EXPECT_TRUE(p->HasAttributes({}, false));
    EXPECT_TRUE(q->HasAttributes({"yellow"}, false));
    EXPECT_FALSE(q->HasAttributes({"yell"}, false));
    EXPECT_TRUE(q->HasAttributes({";Blue;"}, true));
    EXPECT_FALSE(AddProject("R")->HasAttributes({"red"}, false));

    SetCloudGlobalAttributes("  Zeta;red ");
    QStringList all;
    std::vector<bool> marked;
    root->Projects()->GetAllAttributes(all, &marked);
    // Parts are taken as they stand: " blue " and "Blue" differ.
    EXPECT_EQ(all.join("|"), " blue |Blue|green|red|yellow|Zeta");
    // The account-wide parts, red and Zeta, are marked, and red is listed once although p has it
    // too.
    EXPECT_EQ(marked, (std::vector<bool>{false, false, false, true, false, true}));
    // The account-wide list is emptied so that later tests start without it.
    SetCloudGlobalAttributes(QString());
}

TEST_F(Project, MakeOfflineAndCloudCallsWithoutConnection)
{
    TZentavoProject* p = AddProject("Shared");
    p->SetdbID(12);
    p->SetCloudOptions(coOwner);
    TZentavoActivity* kept = AddEntry(p, clock - 1, 1);
    kept->SetdbID(501);
    kept->SetModifiedState(msPending);
    AddEntry(p, clock - 1, 1)->Delete();
    p->ActiveRemoteActivities()->Add(501);
    ASSERT_EQ(p->Activities()->Count(), 2);

    // Disconnected: nothing changes at the service and the cloud calls report failure.
    p->ChangeName("Renamed");
    EXPECT_EQ(p->Name(), "Shared");
    root->SetCloudConnectionMode(cmConnected);
    EXPECT_FALSE(p->DeleteFromCloud());
    // SetColor still takes effect locally while disconnected.
    p->SetColor(0x123456);
    EXPECT_EQ(p->Color(), 0x123456u);

    // MakeOffline turns the project local: it gets the offline suffix, loses the deleted entry and
    // its remote actives, and the kept entry loses its dbID and becomes unchanged; a second call
    // returns false.
    EXPECT_TRUE(p->MakeOffline());
    EXPECT_FALSE(p->Cloud());
    EXPECT_EQ(p->Name(), "Shared (offline copy)");
    ASSERT_EQ(p->Activities()->Count(), 1);
    EXPECT_EQ(kept->dbID(), 0);
    EXPECT_EQ(kept->Modified(), msUnchanged);
    EXPECT_EQ(p->ActiveRemoteActivities()->Count(), 0);
    EXPECT_FALSE(p->MakeOffline());
}

TEST_F(Project, RemoteActivitiesRunElsewhere)
{
    TZentavoProject* p = AddProject("P");
    p->SetdbID(3);
    p->SetCloudOptions(coOwner);
    TZentavoActivity* old = AddEntry(p, clock - 10, 1);
    old->SetdbID(70);
    for (int i = 0; i < 3; ++i)
        AddEntry(p, clock - 8, 1)->SetdbID(80 + i);
    EXPECT_FALSE(p->IsRemoteActive());
    // After dbID 70 is marked as running remotely and ActiveRemoteChanged is called, that entry is
    // asRemote and its end is moved to now.
    p->ActiveRemoteActivities()->Add(70);
    p->ActiveRemoteChanged();
    EXPECT_EQ(old->ActiveState(), asRemote);
    EXPECT_EQ(old->EndTime(), clock);
    // The scan stops at the first entry older than a week.
    EXPECT_FALSE(p->IsRemoteActive());
    p->ActiveRemoteActivities()->Add(82);
    EXPECT_TRUE(p->IsRemoteActive());
}

// ioDBIndex keys entries by dbID and skips those with 0, ioIDindex keys every entry by ID, and
// ioIDIndexZeroDB keeps only entries without a dbID; two entries sharing dbID 42 make the db index
// throw EListError.
TEST_F(Project, IndexesForSynchronisation)
{
    TZentavoProject* p = AddProject("P");
    TZentavoActivity* a = AddEntry(p, clock, 1);
    TZentavoActivity* b = AddEntry(p, clock, 1);
    b->SetdbID(42);
    auto db = p->CreateIndex(ioDBIndex);
    ASSERT_EQ(db->Count(), 1);
    EXPECT_EQ(db->Find("42"), b);
    auto ids = p->CreateIndex(ioIDindex);
    EXPECT_EQ(ids->Count(), 2);
    EXPECT_EQ(ids->Find(QString::number(a->ID())), a);
    auto zero = p->CreateIndex(ioIDIndexZeroDB);
    ASSERT_EQ(zero->Count(), 1);
    EXPECT_EQ(zero->Objects(0), a);
    a->SetdbID(42);
    EXPECT_THROW(p->CreateIndex(ioDBIndex), EListError);
}

}  // namespace

namespace {

// Answers are fixed by number: only "OPEN-1" is open and only "F" is frozen, while releases,
// deletions and renumberings are recorded so tests can see they were reached.
class FakeInvoices : public IZentavoInvoiceLinks
{
public:
    void ReleaseProject(TZentavoProject* Project) override { released.push_back(Project); }
    bool IsOpenInvoice(const QString& Number) const override { return Number == "OPEN-1"; }
    bool IsClientNumberFrozen(const QString& Number) const override { return Number == "F"; }
    bool IsClientNumberKept(const QString&) const override { return false; }
    void ClientDeleted(const TZentavoClient&) override { ++deleted; }
    void ClientNumberChanged(const QString&, const QString&) override { ++renumbered; }

    std::vector<TZentavoProject*> released;
    int deleted = 0;
    int renumbered = 0;
};

TEST_F(Project, InvoiceLinks)
{
    auto invoices = std::make_shared<FakeInvoices>();
    TZentavoProject* p = AddProject("P");
    TZentavoActivity* a = AddEntry(p, clock, 1);
    EXPECT_FALSE(p->HasInvoiceItems());  // no invoice list yet
    // The aliasing shared_ptr shares ownership of the fake but stores a null list pointer, and the
    // fake itself is passed as the link interface.
    root->SetInvoices(std::shared_ptr<TZentavoInvoiceList>(invoices, nullptr), invoices.get());
    a->SetInvoiceNumber("PAID-1");
    // PAID-1 is not open according to the fake, so there are still no invoice items.
    EXPECT_FALSE(p->HasInvoiceItems());
    AddEntry(p, clock, 1)->SetInvoiceNumber("OPEN-1");
    EXPECT_TRUE(p->HasInvoiceItems());

    EXPECT_TRUE(root->IsClientNumberFrozen("F"));
    root->ClientNumberChanged("A", "B");
    EXPECT_EQ(invoices->renumbered, 1);
    // Removing the project passes it to ReleaseProject exactly once.
    root->Projects()->RemoveProject(p, false);
    EXPECT_EQ(invoices->released, (std::vector<TZentavoProject*>{p}));
}

// A one-colour 64-pixel picture gives a 32-pixel large icon, a 16-pixel small icon and a default
// colour equal to its fill; a missing file gives no image.
TEST_F(Project, PictureGivesIconsAndDefaultColour)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("logo.png");
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor(200, 40, 10));
    ASSERT_TRUE(picture.save(file));
    TZentavoProject* p = AddProject("P");
    EXPECT_EQ(p->GetImage(true), nullptr);
    p->SetImageName(file);
    ASSERT_NE(p->GetImage(true), nullptr);
    EXPECT_EQ(p->GetImage(true)->size(), QSize(32, 32));
    EXPECT_EQ(p->GetImage(false)->size(), QSize(16, 16));
    EXPECT_EQ(p->DefaultColor(), RGB(200, 40, 10));
    p->SetImageName(dir.filePath("missing.png"));
    EXPECT_EQ(p->GetImage(true), nullptr);
}

}  // namespace
