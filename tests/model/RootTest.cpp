/*
 * Tests of the root object: its defaults and currency texts, generated identifiers and their "$"
 * hex texts, user hashes, the initial projects, font detection, renames of statuses and tasks,
 * purging, cloud bookkeeping, the floating-window hooks and client references. Each test runs on
 * the RootTest fixture, whose SetUp frees any earlier root and builds a new one on a fake clock,
 * so no test sees another test's state. FakeFloatingWindow only records what it is told, so the
 * window tests count its calls and read its fields. Tests that install a window hand it over
 * through SetFloatingWindow and keep a raw pointer to it for those checks.
 */
#include "RootFixture.h"

#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "storage/TreeFiler.h"
#include "tests/common/TaskCounts.h"

#include <QLocale>

#include <functional>
#include <map>

namespace {

using Root = RootTest;

TEST_F(Root, SingletonAndDefaults)
{
    EXPECT_TRUE(ZentavoExists());
    // GetZentavo answers the object the fixture already created instead of building a second one.
    EXPECT_EQ(GetZentavo(), root);
    EXPECT_FALSE(root->ShowPrices());
    EXPECT_FALSE(root->ShowProjectPrices());
    EXPECT_EQ(root->PopupPosition(), dapBottomRight);
    EXPECT_EQ(root->DefaultDuration(), 60);
    EXPECT_EQ(root->MinimumDuration(), 1);
    EXPECT_EQ(root->MinimumSyncInterval(), 1);
    EXPECT_EQ(root->ReminderInterval(), 0);
    EXPECT_EQ(root->IdleReminderTimeOut(), 5);
    EXPECT_EQ(root->InactiveTimerColor(), 0xF5F5F5u);
    EXPECT_TRUE(root->ResetInactiveTimerColor());
    // The locale's symbol; the program's "€" for a locale that names none (C, POSIX).
    EXPECT_EQ(root->Currency(), QLocale().currencySymbol().isEmpty() ? QStringLiteral("€") : QLocale().currencySymbol());
    EXPECT_FALSE(root->KeepDuration());
    EXPECT_EQ(root->ReportPeriod(), ptpNone);
    EXPECT_EQ(root->DecimalResolution(), 2);
    EXPECT_TRUE(root->InformProjectUsers());
    EXPECT_FALSE(root->StartDefaultTask());
    EXPECT_EQ(root->StoredGridFontSize(), 0);
    EXPECT_EQ(root->GridFontName(), "Calibri");
    EXPECT_EQ(root->SortMode(), smNone);
    EXPECT_EQ(root->BackupInterval(), pbiDay);
    EXPECT_EQ(root->CloudConnectionMode(), cmNoCloud);
    EXPECT_FALSE(root->CloudConnectionAllowed());
    ASSERT_EQ(root->Statuses()->Count(), 2);
    EXPECT_EQ(root->Statuses()->GetDefaultStatusName(ptsOpen), "Open");
    EXPECT_EQ(root->Statuses()->GetDefaultStatusName(ptsClosed), "Closed");

    // A currency holding "%" is escaped as "%%" in the printf-style format, so "%d$" gives "%%d$
    // %.2f" and prints 12.5 as "%d$ 12.50"; the grid format puts a "." in front and uses "0.00"
    // for the number.
    root->SetCurrency("%d$");
    EXPECT_EQ(root->CurrencyFormat(), "%%d$ %.2f");  // the user's "%" stays text in the format
    EXPECT_EQ(root->CurrencyGridFormat(), ".%d$ 0.00");
    EXPECT_EQ(root->CurrencyText(12.5), "%d$ 12.50");
    // DefaultGridFontSize is static and outlives the test. While no size is stored
    // (StoredGridFontSize was 0 above), GridFontSize answers it. It is set back to 0 below so
    // later tests start from the same value.
    TZentavo::DefaultGridFontSize = 11;
    EXPECT_EQ(root->GridFontSize(), 11);
    root->SetGridFontSize(9);
    root->SetGridFontName("Arial");
    EXPECT_EQ(root->GridFontSize(), 9);
    EXPECT_EQ(root->GridFontName(), "Arial");
    TZentavo::DefaultGridFontSize = 0;

    // Freeing the singleton makes ZentavoExists false and the next GetZentavo builds a new root.
    // It is stored back into root so the fixture's pointer stays usable.
    FreeZentavo();
    EXPECT_FALSE(ZentavoExists());
    root = GetZentavo();
    EXPECT_TRUE(ZentavoExists());
}

TEST_F(Root, IdentifiersAndTheirTexts)
{
    // The hash fills the high 32 bits and the counter the low 32 bits; the cast to quint64
    // compares the bare bit pattern.
    root->SetUserHash(0x89ABCDEF);  // identifiers above 2^63
    root->SetLastID(0xFFFFFFFE);
    // GenerateID moves the counter on before using it: LastID 0xFFFFFFFE becomes 0xFFFFFFFF, then
    // wraps to 0, then becomes 1.
    EXPECT_EQ(quint64(root->GenerateID()), 0x89ABCDEFFFFFFFFFull);
    EXPECT_EQ(quint64(root->GenerateID()), 0x89ABCDEF00000000ull);  // the counter wraps
    EXPECT_EQ(quint64(root->GenerateID()), 0x89ABCDEF00000001ull);
    // UserText and LastText are "$" plus upper-case hex with at least four digits, so 1 gives
    // "$0001" and 0x123 gives "$0123".
    EXPECT_EQ(root->UserText(), "$89ABCDEF");
    EXPECT_EQ(root->LastText(), "$0001");

    struct Case
    {
        const char* text;
        bool fresh;
        quint32 hash;
    };
    // SetUserText reads "$" hex or plain decimal. An empty text or a value below 0x100000
    // ("$FFFFF", "12") is dropped and a fresh hash is generated. The hash is preset to 7 so that
    // keeping the old value fails the GE check.
    const Case cases[] = {
        {"$100000", false, 0x100000}, {"$FFFFF", true, 0},  {"", true, 0},
        {"1048576", false, 0x100000}, {"$FFFFFFFF", false, 0xFFFFFFFF}, {"12", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        root->SetUserHash(7);
        root->SetUserText(c.text);
        if (c.fresh)
            EXPECT_GE(root->UserHash(), 0x100000u);
        else
            EXPECT_EQ(root->UserHash(), c.hash);
    }
    // Text that is neither hex nor decimal raises EConvertError instead of falling back to a fresh
    // hash.
    EXPECT_THROW(root->SetUserText("12ab"), EConvertError);
    root->SetLastText("$00A0");
    EXPECT_EQ(root->LastID(), 0xA0u);
    EXPECT_THROW(root->SetLastText("x"), EConvertError);
    root->SetUserHash(0x123);
    EXPECT_EQ(root->UserText(), "$0123");
}

TEST_F(Root, UserHashOfAText)
{
    // By hand: rotate left 5, fold ASCII upper case, xor; a final rotation.
    auto expected = [](const QByteArray& text) {
        quint32 h = 0;
        for (char ch : text) {
            h = (h << 5) | (h >> 27);
            quint32 c = quint8(ch);
            if (c >= 'A' && c <= 'Z')
                c += 32;
            h ^= c;
        }
        return (h << 5) | (h >> 27);
    };
    EXPECT_EQ(TZentavo::UserHashOf(""), 0u);
    // One character: h is 0, the xor gives 0x61, and the final rotation gives 0x61 << 5.
    EXPECT_EQ(TZentavo::UserHashOf("a"), 0x61u << 5);
    EXPECT_EQ(TZentavo::UserHashOf("Ann@Host:0a"), expected("ann@host:0a"));
    EXPECT_EQ(TZentavo::UserHashOf("ABC"), TZentavo::UserHashOf("abc"));
    // 300 characters rotate h far more than 32 times, so this checks that bits wrap around without
    // loss.
    const QByteArray longer(300, 'x');
    EXPECT_EQ(TZentavo::UserHashOf(longer), expected(longer));

    // Each of the 20 generated user ids lands at or above the same 0x100000 bound that SetUserText
    // enforces.
    for (int i = 0; i < 20; ++i) {
        root->GenerateUserID();
        EXPECT_GE(root->UserHash(), 0x100000u);
    }
}

TEST_F(Root, InitialProjects)
{
    // A zero hash makes CreateInitialProjects generate a user id as well as the three tasks and
    // the one project.
    root->SetUserHash(0);
    root->CreateInitialProjects();
    EXPECT_GE(root->UserHash(), 0x100000u);
    ASSERT_EQ(root->Tasks()->Count(), 3);
    EXPECT_EQ(root->Tasks()->GetPrice("Work"), 59.0);
    EXPECT_EQ(root->Tasks()->GetPrice("Travel"), 39.0);
    EXPECT_EQ(root->Tasks()->GetTaskType("Budget"), ttBudget);
    ASSERT_EQ(root->Projects()->Count(), 1);
    EXPECT_EQ(root->Projects()->GetProject(0)->Name(), "Demo Project");
    EXPECT_EQ(root->Projects()->GetProject(0)->Color(), 0x0008DBu);
}

TEST_F(Root, FontFamilies)
{
    struct Case
    {
        QStringList families;
        TZtavFontType type;
    };
    // Light faces decide the type: Segoe UI counts only together with "Segoe UI Light", then
    // Calibri Light, then Calibri in any case, then Arial Narrow. Anything else, even an empty
    // list, gives ftArialDefault.
    const Case cases[] = {
        {{"Segoe UI", "Segoe UI Light", "Calibri"}, ftSegoe},
        {{"Segoe UI", "Calibri", "Calibri Light"}, ftCalibriLight},
        {{"calibri"}, ftCalibriDefault},
        {{"Arial", "Arial Narrow"}, ftArialLight},
        {{"Arial"}, ftArialDefault},
        {{}, ftArialDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.families.join(",").toStdString());
        EXPECT_EQ(TZentavo::DetectFontType(c.families), c.type);
    }
}

TEST_F(Root, RenamingStatusesAndTasks)
{
    root->Tasks()->Add("Work");
    root->Tasks()->Add("Travel");
    TZentavoProject* p = AddProject("P");
    TZentavoActivity* a = AddEntry(p, clock - 1, 1, "Work");
    a->SetStatus("Closed");
    TZentavoActivity* b = AddEntry(p, clock - 1, 1, "Travel");

    // A new name that another status already has is refused, and the entries keep their status.
    EXPECT_FALSE(root->ChangeStatusName("Closed", "Open"));
    EXPECT_EQ(a->Status(), "Closed");
    // A rename carries the entries and the closed default with it, and the status keeps its closed
    // type.
    EXPECT_TRUE(root->ChangeStatusName("Closed", "Done"));
    EXPECT_EQ(a->Status(), "Done");
    EXPECT_EQ(a->StatusType(), ptsClosed);
    EXPECT_EQ(root->Statuses()->GetDefaultStatusName(ptsClosed), "Done");
    // An old name that matches no status exactly still reports success but touches nothing.
    EXPECT_TRUE(root->ChangeStatusName("open", "Nothing"));  // exact names only
    EXPECT_EQ(b->Status(), "Open");

    // Renaming a task to another task's name is refused; otherwise only entries of the old task
    // change.
    EXPECT_FALSE(root->ChangeTaskName("Work", "Travel"));
    EXPECT_TRUE(root->ChangeTaskName("Work", "Build"));
    EXPECT_EQ(a->TaskName(), "Build");
    EXPECT_EQ(b->TaskName(), "Travel");
    EXPECT_TRUE(root->Tasks()->HasItemByName("Build"));
}

TEST_F(Root, TaskRenamesJudgeNamesAsReadAndCarryTheirEntries)
{
    root->Tasks()->Add("Meeting");
    root->Tasks()->Add("Travel");
    TZentavoProject* p = AddProject("P");
    TZentavoProject* own = AddProject("Own list");
    // The project gets its own task list, so its "Meeting" entry is outside any rename of the
    // global task.
    own->CopyProjectTasks();
    for (int i = 0; i < 3; ++i)
        AddEntry(p, clock - i, 1, "Meeting");
    AddEntry(p, clock - 5, 1, "Travel");
    AddEntry(p, clock - 6, 1, "Travel");
    AddEntry(own, clock - 7, 1, "Meeting");  // on the project's own "Meeting"
    const std::map<QString, int> before{{"Meeting", 4}, {"Travel", 2}};
    ASSERT_EQ(SavedTaskCounts(root), before);

    struct Case
    {
        const char* from;
        const char* to;
        bool taken;
        std::map<QString, int> after;
    };
    // The cases run one after another on the same root. After "Meeting" becomes "meeting",
    // "MEETING" still finds it through case folding and renames it to the trimmed "Call".
    const Case cases[] = {
        // Another task's name in any letter case or with blanks around it is refused, and so is
        // no name at all: no entry changes task.
        {"Meeting", "travel", false, before},
        {"Meeting", "TRAVEL", false, before},
        {"Meeting", "Travel", false, before},
        {"Meeting", "Travel ", false, before},
        {"Meeting", " travel", false, before},
        {"Meeting", "", false, before},
        {"Meeting", "   ", false, before},
        // The blanks around the task's own name change nothing.
        {"Meeting", " Meeting ", true, before},
        // The task's own name in other case is a rename; a new name carries the entries, the
        // project with its own list keeps its own.
        {"Meeting", "meeting", true, {{"meeting", 3}, {"Meeting", 1}, {"Travel", 2}}},
        {"MEETING", " Call  ", true, {{"Call", 3}, {"Meeting", 1}, {"Travel", 2}}},
    };
    for (const Case& c : cases) {
        // The refusal starts non-empty, so an empty one proves that a successful call cleared it.
        QString refusal = "not asked";
        EXPECT_EQ(root->ChangeTaskName(c.from, c.to, &refusal), c.taken) << c.from << " > " << c.to;
        EXPECT_EQ(refusal.isEmpty(), c.taken) << c.from << " > " << c.to;
        EXPECT_EQ(SavedTaskCounts(root), c.after) << c.from << " > " << c.to;
    }
    // A stored task name never keeps blanks at its ends, whatever was passed in.
    for (const TZentavoTask* t : *root->Tasks())
        EXPECT_EQ(t->Name(), t->Name().trimmed());
    EXPECT_TRUE(root->Tasks()->HasItemByName("Call"));
    EXPECT_FALSE(root->Tasks()->HasItemByName("Meeting"));
    EXPECT_EQ(root->Tasks()->Count(), 2);
    // CountTaskEntries matches names in any case, so "call" finds the three entries of "Call".
    EXPECT_EQ(root->CountTaskEntries("call"), 3);
    EXPECT_EQ(root->CountTaskEntries("Meeting"), 0) << "the own list's entries are not the global task's";
}

TEST_F(Root, PurgeAndPendingCloudWork)
{
    TZentavoProject* local = AddProject("L");
    TZentavoProject* cloud = AddProject("C");
    // A dbID together with coOwner makes this a cloud project for Purge and for the pending-work
    // check.
    cloud->SetdbID(4);
    cloud->SetCloudOptions(coOwner);
    AddEntry(local, clock, 1)->SetDeleted(true);
    TZentavoActivity* gone = AddEntry(cloud, clock, 1);
    gone->Delete();
    gone->SetModifiedState(msUnchanged);
    // Purge drops the deleted local entry at once, but keeps the deleted cloud entry.
    root->Purge();
    EXPECT_EQ(local->Activities()->Count(), 0);
    EXPECT_EQ(cloud->Activities()->Count(), 1);  // kept until the service confirms

    EXPECT_FALSE(root->HasPendingCloudModifications());
    // Modified entries in local projects never count as pending cloud work; only cloud projects
    // are checked.
    AddEntry(local, clock, 1)->SetModified();  // local work is not cloud work
    EXPECT_FALSE(root->HasPendingCloudModifications());
    gone->SetModifiedState(msPending);
    EXPECT_TRUE(root->HasPendingCloudModifications());
    gone->SetModifiedState(msUnchanged);
    // A changed image hash or description of a cloud project counts as pending even when no entry
    // is pending.
    cloud->SetImageHash("new");
    EXPECT_TRUE(root->HasPendingCloudModifications());
    cloud->SetImageHash("abc");
    cloud->SetDescription("changed");
    EXPECT_TRUE(root->HasPendingCloudModifications());
}

TEST_F(Root, SynchronisationHelpers)
{
    auto window = std::make_unique<FakeFloatingWindow>();
    FakeFloatingWindow* fake = window.get();
    root->SetFloatingWindow(std::move(window));
    TZentavoProject* local = AddProject("L");
    TZentavoProject* c1 = AddProject("C1");
    TZentavoProject* c2 = AddProject("C2");
    c1->SetdbID(1);
    c1->SetCloudOptions(coOwner);
    c2->SetdbID(2);
    c2->SetCloudOptions(coOwner);

    TZentavoActivity* known = AddEntry(c1, clock - 1, 1);
    known->SetdbID(10);
    known->SetModifiedState(msPending);
    TZentavoActivity* unknown = AddEntry(c1, clock - 1, 1);
    unknown->SetModifiedState(msPending);
    TZentavoActivity* modified = AddEntry(c1, clock - 1, 1);
    modified->SetModified();
    TZentavoActivityList sent;
    sent.Add(known);
    sent.Add(unknown);
    sent.Add(modified);
    // Pending entries leave the sent list. A pending entry with a dbID becomes msUnchanged, a
    // pending one without a dbID is removed from its project (3 entries become 2), and a merely
    // modified one stays in the list.
    root->RemoveModifiedActivities(&sent);
    ASSERT_EQ(sent.Count(), 1);
    EXPECT_EQ(sent[0], modified);
    EXPECT_EQ(known->Modified(), msUnchanged);
    EXPECT_EQ(c1->Activities()->Count(), 2);

    // Activating c2 starts a running activity; only passing that very activity resets it.
    c2->SetActive(true);
    TZentavoActivity* running = root->ActiveActivity();
    root->ResetActiveCloudActivity(known);
    EXPECT_EQ(root->ActiveActivity(), running);
    changes = 0;
    // Resetting the running activity clears it and raises OnChange, which the fixture counts in
    // changes.
    root->ResetActiveCloudActivity(running);
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_GT(changes, 0);

    c2->SetActive(true);
    // Both cloud projects go while the active one is running: the local project moves to index 0,
    // the active activity is cleared, and the window is told to remove each project and to realign
    // once.
    root->RemoveCloudProjects();
    ASSERT_EQ(root->Projects()->Count(), 1);
    EXPECT_EQ(root->Projects()->GetProject(0), local);
    EXPECT_EQ(local->Index(), 0);
    EXPECT_EQ(root->ActiveActivity(), nullptr);
    EXPECT_EQ(fake->removed.size(), 2u);
    EXPECT_EQ(fake->realigned, 1);
}

TEST_F(Root, FloatingWindowHooks)
{
    auto window = std::make_unique<FakeFloatingWindow>();
    FakeFloatingWindow* fake = window.get();
    root->SetPopupPosition(dapCustom);
    // SetFloatingWindow pushes the current popup position at once; only dapCustom lets the window
    // move.
    root->SetFloatingWindow(std::move(window));
    EXPECT_EQ(fake->position, dapCustom);
    EXPECT_TRUE(fake->canMove);
    root->SetPopupPosition(dapTopLeft);
    EXPECT_EQ(fake->position, dapTopLeft);
    EXPECT_FALSE(fake->canMove);

    AddProject("b10");
    AddProject("B9");
    AddProject("a");
    root->SetSortMode(smName);
    // Execute clears the popup menu, shows the window and hands it the projects in sort order.
    // Names compare without case and with digit runs as numbers, so "B9" comes before "b10".
    root->Execute();
    EXPECT_EQ(fake->executed, 1);
    EXPECT_EQ(fake->popupCleared, 1);
    EXPECT_EQ(fake->names, (std::vector<QString>{"a", "B9", "b10"}));
    EXPECT_EQ(CurrentFontType, root->FontType());

    // UpdateGUI(true) realigns and UpdateGUI(false) repaints; each call refreshes the header once,
    // so two calls give 2.
    root->UpdateGUI(true);
    EXPECT_EQ(fake->realigned, 1);
    root->UpdateGUI(false);
    EXPECT_EQ(fake->repainted, 1);
    EXPECT_EQ(fake->headerRefreshed, 2);

    int frames = 0;
    root->OnTrayIconAnimate = [&](void*) { ++frames; };
    // TrayIconAnimate only forwards to the OnTrayIconAnimate handler.
    root->TrayIconAnimate();
    EXPECT_EQ(frames, 1);
}

TEST_F(Root, ClientReferencesOfProjects)
{
    TZentavoClient* client = root->Clients()->AddNew();
    client->SetName("Acme");
    TZentavoProject* p = AddProject("P");
    // A project holds its client's number; Client and ClientName resolve the number through the
    // client list.
    p->SetClientNumber(client->Number());
    EXPECT_EQ(p->Client(), client);
    EXPECT_EQ(p->ClientName(), "Acme");
    // Changing the client's number rewrites it in the projects that refer to it, and deleting the
    // client clears their number.
    ASSERT_TRUE(client->ChangeClientNumber("C-9"));
    EXPECT_EQ(p->ClientNumber(), "C-9");
    EXPECT_EQ(p->ClientName(), "Acme");
    EXPECT_TRUE(root->Clients()->DeleteClient(client));
    EXPECT_EQ(p->ClientNumber(), "");
    EXPECT_EQ(p->Client(), nullptr);
}

// Texts built from the currency never start with a blank for an empty currency, and a "%" the
// user typed into it stays text.
TEST_F(Root, TextsWithAndWithoutACurrency)
{
    struct Case {
        QString currency, format, grid, priceGrid, text;
    };
    // An empty currency drops the blank too, giving "%.2f" and ".0.00"; the price grid format
    // always adds "####" after the two decimals.
    const Case cases[] = {
        {"€", "€ %.2f", ".€ 0.00", ".€ 0.00####", "€ 80.00"},
        {"£", "£ %.2f", ".£ 0.00", ".£ 0.00####", "£ 80.00"},
        {"", "%.2f", ".0.00", ".0.00####", "80.00"},
        {"%d", "%%d %.2f", ".%d 0.00", ".%d 0.00####", "%d 80.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currency.toStdString());
        root->SetCurrency(c.currency);
        EXPECT_EQ(root->CurrencyFormat(), c.format);
        EXPECT_EQ(root->CurrencyGridFormat(), c.grid);
        EXPECT_EQ(root->CurrencyPriceGridFormat(), c.priceGrid);
        EXPECT_EQ(root->CurrencyText(80), c.text);
        // Format with CurrencyFormat gives the same text as CurrencyText, so the "%%" escape
        // prints back as a single "%".
        EXPECT_EQ(Format(root->CurrencyFormat(), {80.0}), c.text);
    }
}

}  // namespace
