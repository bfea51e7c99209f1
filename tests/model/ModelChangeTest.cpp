/*
 * Checks that edits to the Zentavo model are announced through the model notifier. The fixture
 * subscribes in SetUp and appends every notice to seen. It also acts like a view: held keeps raw
 * activity pointers, and Seen drops them when a replacing or removing notice names them.
 * CheckHeldAlive can then show that each notice about a freed entry arrives before the entry is
 * freed. The tests drive edits, nested batches, a filer read and subscription lifetimes, then
 * inspect seen, held and the notifier's generation, mute and batch flags.
 */
#include "RootFixture.h"

#include "model/Clients.h"
#include "model/Invoices.h"
#include "model/ModelChange.h"
#include "storage/TreeFiler.h"

#include <set>
#include <tuple>

namespace {

// Records every change and, like a view, lets go of what it holds when told.
class ModelChange : public RootTest
{
protected:
    // Subscribes only after RootTest::SetUp has run, and keeps the returned handle in a member so
    // the handler stays registered until TearDown.
    void SetUp() override
    {
        RootTest::SetUp();
        subscription = ModelNotifier().Subscribe([this](const TZentavoModelChange& c) { Seen(c); });
    }

    void TearDown() override
    {
        // The subscription ends before the base teardown, so the handler, which captures this,
        // cannot run while RootTest::TearDown changes the model.
        subscription.Reset();
        RootTest::TearDown();
    }

    void Seen(const TZentavoModelChange& c)
    {
        seen.push_back(c);
        // A root-wide replace, or a replace naming no project, drops every held pointer. A replace
        // naming a project drops only that project's activities: ClearUnmodified on p in
        // ViewsLetGoBeforeActivitiesAreFreed leaves the five entries of other.
        if (c.Action == caReplacing && (c.Subject == csRoot || c.Project == nullptr)) {
            held.clear();
        } else if (c.Action == caReplacing) {
            for (auto it = held.begin(); it != held.end();)
                it = (*it)->Project() == c.Project ? held.erase(it) : std::next(it);
        } else if (c.Action == caRemoving && c.Subject == csActivity) {
            // Still alive and in its list: reading it here must be safe (the sanitizer build
            // catches a read of a freed activity).
            const auto* a = static_cast<const TZentavoActivity*>(c.Object);
            EXPECT_GE(a->Project()->Activities()->IndexOf(a), 0);
            (void)a->Description().size();
            // The const_cast only matches the set's key type; the pointer is erased and nothing is
            // written through it.
            held.erase(const_cast<TZentavoActivity*>(a));
        } else if (c.Action == caRemoving && c.Subject == csProject) {
            // A project removal drops each held activity whose Project() is the removed object;
            // this branch compares against c.Object, not c.Project.
            for (auto it = held.begin(); it != held.end();)
                it = (*it)->Project() == c.Object ? held.erase(it) : std::next(it);
        }
    }

    // What a view of activities would still hold; every pointer in it must be alive.
    void CheckHeldAlive() const
    {
        // Each held pointer is dereferenced, so a dangling one fails here, either as IndexOf below
        // zero or under the sanitizer.
        for (TZentavoActivity* a : held)
            EXPECT_GE(a->Project()->Activities()->IndexOf(a), 0) << "a view still holds a freed activity";
    }

    // True if any recorded notice matches both subject and action, whatever its position or how
    // often it came.
    bool SawSubject(TZentavoChangeSubject subject, TZentavoChangeAction action) const
    {
        for (const auto& c : seen)
            if (c.Subject == subject && c.Action == action)
                return true;
        return false;
    }

    // Owning handle for Seen's registration; resetting it ends delivery.
    TZentavoModelNotifier::TSubscription subscription;
    // Notices since the last clear, in arrival order.
    std::vector<TZentavoModelChange> seen;
    // Pointers the test does not own; Seen erases them as notices say their entries go away.
    std::set<TZentavoActivity*> held;
};

// Each case runs one edit and expects the generation to rise and at least one notice with the
// listed subject; other notices may come as well.
TEST_F(ModelChange, EveryKindOfEditIsTold)
{
    TZentavoProject* p = AddProject("Site");
    TZentavoActivity* a = AddEntry(p, clock, 1);
    struct Case
    {
        const char* what;
        std::function<void()> edit;
        TZentavoChangeSubject subject;
    };
    const std::vector<Case> cases = {
        {"description", [&] { a->SetDescription("Logo"); }, csActivity},
        {"start", [&] { a->SetStartTime(clock - Hour); }, csActivity},
        {"price", [&] { a->SetPrice(80); }, csActivity},
        {"invoice number", [&] { a->SetInvoiceNumber("2026-001"); }, csActivity},
        {"timer started", [&] { p->SetActive(true); }, csRoot},
        {"timer stopped", [&] { p->SetActive(false); }, csRoot},
        {"project name", [&] { p->SetName("Site 2"); }, csProject},
        {"project archived", [&] { p->SetArchived(true); }, csProject},
        {"project notes", [&] { p->SetDescription("notes"); }, csProject},
        {"client added", [&] { root->Clients()->AddNew(); }, csClient},
        {"task added", [&] { root->Tasks()->Add("Design"); }, csListItem},
    };
    for (const Case& c : cases) {
        seen.clear();
        // Generation is read again for each case, so every edit has to raise it by itself.
        const auto before = ModelNotifier().Generation();
        c.edit();
        EXPECT_GT(ModelNotifier().Generation(), before) << c.what;
        bool found = false;
        for (const auto& change : seen)
            found = found || change.Subject == c.subject;
        EXPECT_TRUE(found) << c.what;
    }
}

// Five entries in each of two projects are held; Items(1) of p is marked modified, so
// ClearUnmodified frees only four of p's entries.
TEST_F(ModelChange, ViewsLetGoBeforeActivitiesAreFreed)
{
    TZentavoProject* p = AddProject("Shared");
    TZentavoProject* other = AddProject("Other");
    for (int i = 0; i < 5; ++i) {
        held.insert(AddEntry(p, clock + i * Hour, 1));
        held.insert(AddEntry(other, clock + i * Hour, 1));
    }
    p->Activities()->Items(1)->SetModified();

    // The sync merge frees every unmodified entry in one pass.
    p->Activities()->ClearUnmodified();
    EXPECT_TRUE(SawSubject(csActivity, caReplacing));
    CheckHeldAlive();
    // The replacing notice for p dropped all five of p's held entries, including the modified
    // survivor, so exactly the five of other remain.
    EXPECT_EQ(held.size(), 5u) << "the other project's rows stay";

    // Deleting an entry and then removing other must each notify before freeing; after other goes,
    // nothing is held.
    p->Activities()->Delete(0);
    CheckHeldAlive();
    root->Projects()->RemoveProject(other, false);
    EXPECT_TRUE(SawSubject(csProject, caRemoving));
    CheckHeldAlive();
    EXPECT_TRUE(held.empty());
}

// Writes the model into an in-memory tree and reads it back; the read must give exactly one root
// replace first and one root change last, and must leave the notifier unmuted.
TEST_F(ModelChange, AReadReplacesTheModelWithOneNoticeAtEachEnd)
{
    TZentavoProject* p = AddProject("Old");
    held.insert(AddEntry(p, clock, 1));
    auto tree = TTreeFilerNode::Create();
    root->WriteToFiler(tree.get());
    // Notices from setup and the write are cleared, so only the read is counted.
    seen.clear();

    root->ReadFromFiler(tree.get());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.front().Subject, csRoot);
    EXPECT_EQ(seen.front().Action, caReplacing);
    EXPECT_EQ(seen.back().Subject, csRoot);
    EXPECT_EQ(seen.back().Action, caChanged);
    EXPECT_TRUE(held.empty());
    EXPECT_FALSE(ModelNotifier().Muted());
}

TEST_F(ModelChange, SubscriptionsEndWithTheirOwnerEvenDuringANotice)
{
    // Handler a resets b while a notice is being delivered; b was subscribed, yet it must be
    // skipped for that notice.
    int first = 0, second = 0;
    auto a = std::make_unique<TZentavoModelNotifier::TSubscription>();
    auto b = std::make_unique<TZentavoModelNotifier::TSubscription>();
    *a = ModelNotifier().Subscribe([&](const TZentavoModelChange&) { ++first; b.reset(); });
    *b = ModelNotifier().Subscribe([&](const TZentavoModelChange&) { ++second; });
    NotifyModelChange(csRoot, caChanged);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0) << "a handler ended during the notice is not called";
    // Once a is reset too, a further notice reaches neither handler, so first stays at 1.
    a.reset();
    NotifyModelChange(csRoot, caChanged);
    EXPECT_EQ(first, 1);

    // A moved subscription keeps listening once.
    int moved = 0;
    TZentavoModelNotifier::TSubscription s1 = ModelNotifier().Subscribe([&](const TZentavoModelChange&) { ++moved; });
    // If the move duplicated the registration the count would be 2, and if it dropped it the count
    // would be 0.
    TZentavoModelNotifier::TSubscription s2 = std::move(s1);
    NotifyModelChange(csRoot, caChanged);
    EXPECT_EQ(moved, 1);
}

}  // namespace

// Setting the same status twice is told only once: steps and expected pair by index, so the
// repeated isSubmitted expects no list-item change for this invoice.
TEST_F(ModelChange, AnInvoiceStatusIsToldOnceWhenItChanges)
{
    root->Invoices()->SetUse(true);
    TZentavoInvoice* invoice = root->Invoices()->AddNew("2024-001");
    const TZentavoInvoiceStatus steps[] = {isSubmitted, isSubmitted, isPaid};
    const size_t expected[] = {1, 0, 1};
    for (size_t i = 0; i < 3; ++i)
    {
        seen.clear();
        invoice->SetStatus(steps[i]);
        size_t told = 0;
        for (const auto& c : seen)
            told += c.Subject == csListItem && c.Action == caChanged && c.Object == invoice;
        EXPECT_EQ(told, expected[i]) << i;
    }
    EXPECT_EQ(invoice->Status(), isPaid);
}

namespace {

// Inside a batch, additions and changes wait for the outermost end, while a removal is told at
// once so views can let go before the free.
TEST_F(ModelChange, ABatchTellsEachKindOfChangeOnceAtItsEnd)
{
    TZentavoProject* p = AddProject("Site");
    TZentavoProject* other = AddProject("Other");
    TZentavoActivity* kept = AddEntry(p, clock, 1);
    TZentavoActivity* gone = AddEntry(p, clock + Hour, 1);
    seen.clear();
    {
        TZentavoChangeBatch batch;
        {
            TZentavoChangeBatch inner;  // nested scopes tell at the outermost end
            for (int i = 0; i < 200; ++i)
                p->Activities()->InsertActivity("Pasted", clock + i, 0.01)->SetPrice(70);
        }
        kept->SetDescription("edited");
        other->Activities()->InsertActivity("Elsewhere", clock, 0.01);
        EXPECT_TRUE(seen.empty()) << "nothing is told before the end";
        // A removal is told at once: views let go before the entry is freed.
        held.insert(gone);
        p->Activities()->Delete(p->Activities()->IndexOf(gone));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].Action, caRemoving);
        EXPECT_TRUE(held.empty());
        // Cleared so the notices from the end of the batch can be checked alone.
        seen.clear();
    }
    // Added and changed entries of each project, once each.
    std::set<std::tuple<int, int, const void*, const void*>> told;
    // Each notice becomes a key of subject, action, project and object, with the object ignored
    // for activity additions, so the 200 pasted entries of p give one key; any repeated notice
    // makes seen larger than told.
    for (const auto& c : seen)
        told.insert({c.Subject, c.Action, c.Project, c.Subject == csActivity && c.Action == caAdded ? nullptr : c.Object});
    EXPECT_EQ(seen.size(), told.size()) << "a kind of change told twice";
    EXPECT_TRUE(told.count({csActivity, caAdded, p, nullptr}));
    EXPECT_TRUE(told.count({csActivity, caAdded, other, nullptr}));
    // Edits to existing entries of p (SetPrice on the pasted ones, kept's description) must arrive
    // as one activity change that names no single object.
    bool changedOnce = false;
    for (const auto& c : seen)
        changedOnce = changedOnce || (c.Subject == csActivity && c.Action == caChanged && c.Project == p && c.Object == nullptr);
    EXPECT_TRUE(changedOnce);
    // Two entries, minus gone, plus 200 pasted, gives 201.
    EXPECT_EQ(p->Activities()->Count(), 201);
    EXPECT_FALSE(ModelNotifier().InBatch());

    // Within one project: one change of that project.
    seen.clear();
    {
        // When every edit in the batch falls within p, the end folds them into one project change
        // whose Object and Project are both p.
        TZentavoChangeBatch batch;
        for (int i = 0; i < 50; ++i)
            p->Activities()->InsertActivity("More", clock + i, 0.01)->SetDescription("more");
        kept->SetPrice(12);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Subject, csProject);
    EXPECT_EQ(seen[0].Action, caChanged);
    EXPECT_EQ(seen[0].Object, p);
    EXPECT_EQ(seen[0].Project, p);
}

}  // namespace
