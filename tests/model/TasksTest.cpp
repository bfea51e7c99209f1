/*
 * Tests of task lists, of status lists and of a task list's cloud calls. A task list finds tasks
 * by name, ignoring letter case and the blanks around a name, and also by UID; the indexes follow
 * renames, deletions and extraction, and refusal texts explain why a given name is rejected.
 * TaskCloud installs a link factory whose FakeLink objects all write into one FakeCloud, so the
 * list's cloud methods meet preset results and leave a record of each call; TearDown removes the
 * factory again. Status lists compare names exactly, and Fix makes sure each status type has a
 * default.
 */
#include "model/CloudInterface.h"
#include "model/Tasks.h"
#include "platform/core/Exception.h"

#include <gtest/gtest.h>

namespace {

TEST(TaskList, DefaultTask)
{
    TZentavoTaskList list;
    // With no task marked, DefaultTask answers the first one, and null on an empty list; Add
    // numbers tasks in order.
    EXPECT_EQ(list.DefaultTask(), nullptr);
    TZentavoTask* a = list.Add("A");
    TZentavoTask* b = list.Add("B");
    EXPECT_EQ(list.DefaultTask(), a);
    b->SetIsDefault(true);
    EXPECT_EQ(list.DefaultTask(), b);
    EXPECT_EQ(a->Index(), 0);
    EXPECT_EQ(b->Index(), 1);
}

TEST(TaskList, LookupsIgnoreCase)
{
    TZentavoTaskList list;
    TZentavoTask* work = list.Add("Work");
    work->SetPrice(80);
    work->SetTaskType(ttFixPrice);
    work->SetVAT(0.21);
    TZentavoTask* travel = list.Add("Travel");
    travel->SetIsDefault(true);
    travel->SetVAT(0.09);

    struct Case
    {
        const char* name;
        TZentavoTask* task;
        double price;
        TZentavoTaskType type;
        double vat;
    };
    // An unknown, empty or blank name finds no task, costs 0 and is ttStandard. Its VAT is that of
    // the default task, so 0.09 comes from "Travel".
    const Case cases[] = {
        {"work", work, 80, ttFixPrice, 0.21},
        {"WORK", work, 80, ttFixPrice, 0.21},
        {"Travel", travel, 0, ttStandard, 0.09},
        {" work ", work, 80, ttFixPrice, 0.21},  // the blanks around a name are no part of it
        {"\tTravel", travel, 0, ttStandard, 0.09},
        {"Unknown", nullptr, 0, ttStandard, 0.09},  // VAT falls back to the default task
        {"", nullptr, 0, ttStandard, 0.09},
        {"   ", nullptr, 0, ttStandard, 0.09},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.GetByName(c.name), c.task) << c.name;
        EXPECT_EQ(list.HasItemByName(c.name), c.task != nullptr) << c.name;
        EXPECT_EQ(list.GetPrice(c.name), c.price) << c.name;
        EXPECT_EQ(list.GetTaskType(c.name), c.type) << c.name;
        EXPECT_DOUBLE_EQ(list.GetVAT(c.name), c.vat) << c.name;
    }

    TZentavoTaskList empty;
    // With no tasks there is no default task to fall back on, so the VAT is 0.
    EXPECT_EQ(empty.GetVAT("Work"), 0);
}

TEST(TaskList, IndexFollowsRenamesAndRemovals)
{
    TZentavoTaskList list;
    TZentavoTask* a = list.Add("Design");
    list.Add("Build");
    ASSERT_EQ(list.GetByName("design"), a);  // builds the index
    ASSERT_EQ(list.GetByName("Design"), a);  // asked again below, after the rename

    // The rename re-keys the index: the old name stops matching and the new one matches in any
    // case.
    a->SetName("Drafting");
    EXPECT_EQ(list.GetByName("Design"), nullptr);
    EXPECT_EQ(list.GetByName("drafting"), a);

    // Delete by name ignores case, and lookups no longer find the deleted task.
    list.Delete("DRAFTING");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetByName("Drafting"), nullptr);
    EXPECT_NE(list.GetByName("Build"), nullptr);

    // An extracted task no longer touches the list's index.
    std::unique_ptr<TZentavoTask> out = list.Extract(list.GetByName("Build"));
    ASSERT_TRUE(out);
    out->SetName("Elsewhere");
    // After extraction the list no longer owns the task, so renaming it does not reach the list's
    // index.
    EXPECT_EQ(list.GetByName("Elsewhere"), nullptr);

    list.Delete("none");  // no such task: nothing happens
    EXPECT_EQ(list.Count(), 0);
}

TEST(TaskList, UIDIndexAcceptsManyZeros)
{
    TZentavoTaskList list;
    for (int i = 0; i < 5; ++i)
        list.Add(QString("T%1").arg(i));
    TZentavoTask* t3 = list[3];
    // All five tasks start with UID 0, yet looking up 0 finds none; so 0 is never an indexed key.
    EXPECT_EQ(list.GetByUID(0), nullptr);
    EXPECT_EQ(list.GetByName("t3"), t3);
    t3->SetUID(42);
    EXPECT_EQ(list.GetByUID(42), t3);
    // Changing a UID removes the old key, so 42 no longer finds the task and 43 does.
    t3->SetUID(43);
    EXPECT_EQ(list.GetByUID(42), nullptr);
    EXPECT_EQ(list.GetByUID(43), t3);
}

TEST(TaskList, UniqueNameAndDuplicates)
{
    TZentavoTaskList list;
    EXPECT_EQ(list.GetUniqueName("Work"), "Work");
    list.Add("Work");
    // GetUniqueName adds " (n)" with the lowest free n and compares without case. "work (1)"
    // blocks 1, so "WORK" gives "WORK (2)", keeping the caller's letters.
    EXPECT_EQ(list.GetUniqueName("Work"), "Work (1)");
    list.Add("work (1)");
    EXPECT_EQ(list.GetUniqueName("WORK"), "WORK (2)");

    // Duplicate names are accepted; a lookup answers one of them.
    TZentavoTask* again = list.Add("Work");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(again->Index(), 2);
    // Add itself never refuses a duplicate; here the lookup answers the first task of that name.
    EXPECT_EQ(list.GetByName("Work"), list[0]);
}

TEST(TaskList, NamesGivenByUsersAreNeverBlankAndNeverReadAlike)
{
    TZentavoTaskList list;
    list.Add("Work");
    TZentavoTask* travel = list.Add("Travel");
    struct Case
    {
        const char* given;
        const char* stored;  // null: refused
        const char* reason;
    };
    // TryAdd trims the name and refuses an empty one or one that equals an existing name after
    // trimming and case folding. The text names the rule that made the two alike, blanks, case or
    // both; on success the refusal is empty and the trimmed name is stored.
    const Case cases[] = {
        {"", nullptr, "No task was added: a task name cannot be empty or blank."},
        {"   ", nullptr, "No task was added: a task name cannot be empty or blank."},
        {"Work", nullptr, "No task was added: \"Work\" is already the name of the task \"Work\"."},
        {"Work ", nullptr,
         "No task was added: \"Work \" is already the name of the task \"Work\" (the blanks around a task name are "
         "no part of it)."},
        {" WORK", nullptr,
         "No task was added: \" WORK\" is already the name of the task \"Work\" (task names are the same in any "
         "letter case and without the blanks around them)."},
        {"work", nullptr,
         "No task was added: \"work\" is already the name of the task \"Work\" (task names are the same in any "
         "letter case)."},
        {" Call ", "Call", ""},
    };
    for (const Case& c : cases) {
        QString refusal = "not asked";
        const int before = list.Count();
        TZentavoTask* added = list.TryAdd(c.given, refusal);
        EXPECT_EQ(refusal, c.reason) << c.given;
        if (!c.stored) {
            EXPECT_EQ(added, nullptr) << c.given;
            EXPECT_EQ(list.Count(), before) << c.given;
            continue;
        }
        ASSERT_NE(added, nullptr) << c.given;
        EXPECT_EQ(added->Name(), c.stored);
        EXPECT_EQ(list.GetByName(c.given), added);
    }
    // A task may take its own name in other letter case or with blanks; never a blank one.
    EXPECT_EQ(list.NameRefusal(" travel ", travel), "");
    EXPECT_EQ(list.NameRefusal(" ", travel), "The task \"Travel\" keeps its name: a task name cannot be empty or blank.");
    EXPECT_EQ(list.NameRefusal("call", travel),
              "The task \"Travel\" keeps its name: \"call\" is already the name of the task \"Call\" (task names are "
              "the same in any letter case).");
    // Same trims blanks, tabs included, at both ends and ignores case, but blanks inside a name
    // still count.
    EXPECT_TRUE(TaskNames::Same(" Call\t", "cALL"));
    EXPECT_FALSE(TaskNames::Same("Call", "Cal l"));
}

TEST(Task, AssignCopiesAllButServerId)
{
    TZentavoTask source("Support");
    source.SetPrice(12.5);
    source.SetTaskType(ttBudget);
    source.SetIsDefault(true);
    source.SetVAT(0.19);
    source.SetdbID(77);
    source.SetIndex(4);
    TZentavoTask copy;
    // Assign copies name, price, type, default flag and VAT, but not the dbID, the index or the
    // UID.
    copy.Assign(source);
    EXPECT_EQ(copy.Name(), "Support");
    EXPECT_EQ(copy.Price(), 12.5);
    EXPECT_EQ(copy.TaskType(), ttBudget);
    EXPECT_TRUE(copy.IsDefault());
    EXPECT_EQ(copy.VAT(), 0.19);
    EXPECT_EQ(copy.dbID(), 0);
    EXPECT_EQ(copy.Index(), 0);
    EXPECT_FALSE(copy.HasUID());
}

// A fake cloud object that records calls and answers preset results.
struct FakeCloud
{
    // Results start at -1 and lastProjectID at -99, so an UpdateTask call that passes project 0
    // shows as a change.
    int addResult = -1, updateResult = -1, deleteResult = -1;
    int calls = 0, lastProjectID = -99, lastDeleteID = 0;
};

class FakeLink : public IZentavoCloudLink
{
public:
    explicit FakeLink(FakeCloud& cloud) : fCloud(cloud) {}
    // Only the three task calls are counted; the project calls answer -1 without being recorded.
    int AddTask(TZentavoTask&) override { ++fCloud.calls; return fCloud.addResult; }
    int UpdateTask(int ProjectID, TZentavoTask&) override
    {
        ++fCloud.calls;
        fCloud.lastProjectID = ProjectID;
        return fCloud.updateResult;
    }
    int DeleteTask(int taskID) override
    {
        ++fCloud.calls;
        fCloud.lastDeleteID = taskID;
        return fCloud.deleteResult;
    }
    int SetProjectName(int, const QString&) override { return -1; }
    int DeleteProject(int) override { return -1; }
    int SetProjectColor(TZentavoProject&) override { return -1; }
    int SetProjectCloudAttr(TZentavoProject&) override { return -1; }
    int UpdateTasks(int, TZentavoTaskList&) override { return -1; }
    int Synchronize(TZentavoProject&, TZentavoSyncMode) override { return -1; }

private:
    FakeCloud& fCloud;
};

class TaskCloud : public ::testing::Test
{
protected:
    // Each FakeLink the factory builds refers to the same cloud, so results set in a test reach
    // every call.
    void SetUp() override { SetCloudLinkFactory([this] { return std::make_unique<FakeLink>(cloud); }); }
    void TearDown() override { SetCloudLinkFactory(nullptr); }
    FakeCloud cloud;
    TZentavoTaskList list{nullptr, true};
};

TEST_F(TaskCloud, AddTakesServerId)
{
    cloud.addResult = 314;
    // AddNewToCloud adds the task and stores the service's answer, 314, as its dbID.
    TZentavoTask* task = list.AddNewToCloud("Review");
    EXPECT_EQ(list.GetByName("review"), task);
    EXPECT_EQ(task->dbID(), 314);

    cloud.updateResult = 0;
    // A result of 0 means success; a task with no project is sent with project id 0.
    EXPECT_TRUE(list.UpdateCloud(task));
    EXPECT_EQ(cloud.lastProjectID, 0);
    cloud.updateResult = 3;
    EXPECT_FALSE(list.UpdateCloud(task));

    // DeleteFromCloud sends the dbID and clears it whatever the service answers.
    cloud.deleteResult = 5;  // refused by the service: the id is cleared all the same
    EXPECT_FALSE(list.DeleteFromCloud(task));
    EXPECT_EQ(cloud.lastDeleteID, 314);
    EXPECT_EQ(task->dbID(), 0);
}

TEST_F(TaskCloud, AddResults)
{
    TZentavoTask* task = list.Add("X");
    cloud.addResult = 0;
    // Here a result of 0 reports success and leaves the dbID at 0; a negative result reports
    // failure.
    EXPECT_TRUE(list.AddToCloud(task));
    EXPECT_EQ(task->dbID(), 0);
    cloud.addResult = -2;
    EXPECT_FALSE(list.AddToCloud(task));
    EXPECT_EQ(task->dbID(), 0);
}

TEST_F(TaskCloud, ChecksRaiseBeforeCalling)
{
    TZentavoTask* task = list.Add("X");
    auto message = [](auto call) {
        try {
            call();
        } catch (const EAssertionFailed& e) {
            return e.Message();
        }
        return QString("no exception");
    };
    // The dbID is checked before the link is asked: update and delete need one, and add needs
    // none. Each failed check raises EAssertionFailed, so no call is counted and the dbID stays 9.
    EXPECT_EQ(message([&] { list.UpdateCloud(task); }), "Update cloud id must be available");
    EXPECT_EQ(message([&] { list.DeleteFromCloud(task); }), "Delete task from  cloud id must be available");
    task->SetdbID(9);
    EXPECT_EQ(message([&] { list.AddToCloud(task); }), "Add to cloud id must be zero");
    EXPECT_EQ(cloud.calls, 0);
    EXPECT_EQ(task->dbID(), 9);
}

// With no link factory installed, the cloud calls report false. AddNewToCloud still adds the task
// with dbID 0, and DeleteFromCloud still clears the dbID.
TEST(TaskCloudDisconnected, AnswersAsWithoutConnection)
{
    TZentavoTaskList list;
    TZentavoTask* task = list.AddNewToCloud("Offline");
    EXPECT_EQ(task->dbID(), 0);
    EXPECT_FALSE(list.AddToCloud(task));
    task->SetdbID(4);
    EXPECT_FALSE(list.UpdateCloud(task));
    EXPECT_FALSE(list.DeleteFromCloud(task));
    EXPECT_EQ(task->dbID(), 0);
}

TEST(StatusList, Lookups)
{
    TZentavoStatusList list;
    // An empty list has no defaults, and an unknown name counts as ptsOpen.
    EXPECT_EQ(list.GetDefaultStatus(ptsOpen), nullptr);
    EXPECT_EQ(list.GetDefaultStatusName(ptsClosed), "");
    EXPECT_EQ(list.GetStatusType("Done"), ptsOpen);

    TZentavoStatus* todo = list.Add("To do");
    TZentavoStatus* done = list.Add("Done");
    done->SetStatusType(ptsClosed);
    TZentavoStatus* done2 = list.Add("Done");
    done2->SetStatusType(ptsClosed);
    done2->SetIsDefault(true);
    TZentavoStatus* billed = list.Add("Billed");
    billed->SetStatusType(ptsClosed);
    billed->SetIsDefault(true);

    // Names compare exactly, and of two statuses with one name the later one wins.
    EXPECT_EQ(list.GetByName("Done"), done2);  // the last of that name
    EXPECT_EQ(list.GetByName("done"), nullptr);  // exact comparison
    EXPECT_EQ(list.GetStatusType("Done"), ptsClosed);
    EXPECT_EQ(list.GetStatusType("To do"), ptsOpen);
    // A marked default wins (the first one marked of that type); with none marked, the first
    // status of the type is used.
    EXPECT_EQ(list.GetDefaultStatus(ptsOpen), todo);  // none marked: the first of the type
    EXPECT_EQ(list.GetDefaultStatus(ptsClosed), done2);  // the first marked
    EXPECT_EQ(list.GetDefaultStatusName(ptsClosed), "Done");

    // Deleting the first status moves the others down and renumbers their indexes from 0.
    list.Delete("To do");
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], done);
    EXPECT_EQ(done->Index(), 0);
    EXPECT_EQ(billed->Index(), 2);
    EXPECT_EQ(list.GetDefaultStatus(ptsOpen), nullptr);
}

TEST(StatusList, Fix)
{
    struct Entry
    {
        const char* name;
        TZentavoStatusType type;
        bool isDefault;
    };
    struct Case
    {
        std::vector<Entry> before;
        std::vector<Entry> after;
    };
    // Fix adds a missing "Open" or "Closed" as a default at the end of the list. A type with no
    // default gets its first status marked, and defaults already there stay, even two of one type.
    const Case cases[] = {
        {{}, {{"Open", ptsOpen, true}, {"Closed", ptsClosed, true}}},
        // Only closed statuses: a default "Open" is added.
        {{{"Archived", ptsClosed, false}},
         {{"Archived", ptsClosed, true}, {"Open", ptsOpen, true}}},
        {{{"A", ptsOpen, false}, {"B", ptsOpen, true}, {"C", ptsClosed, false}, {"D", ptsClosed, false}},
         {{"A", ptsOpen, false}, {"B", ptsOpen, true}, {"C", ptsClosed, true}, {"D", ptsClosed, false}}},
        {{{"A", ptsOpen, true}, {"B", ptsOpen, true}, {"C", ptsClosed, true}},
         {{"A", ptsOpen, true}, {"B", ptsOpen, true}, {"C", ptsClosed, true}}},
    };
    for (size_t n = 0; n < std::size(cases); ++n) {
        TZentavoStatusList list;
        for (const Entry& e : cases[n].before) {
            TZentavoStatus* s = list.Add(e.name);
            s->SetStatusType(e.type);
            s->SetIsDefault(e.isDefault);
        }
        list.Fix();
        ASSERT_EQ(list.Count(), int(cases[n].after.size())) << n;
        for (int i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list[i]->Name(), cases[n].after[size_t(i)].name) << n << ":" << i;
            EXPECT_EQ(list[i]->StatusType(), cases[n].after[size_t(i)].type) << n << ":" << i;
            EXPECT_EQ(list[i]->IsDefault(), cases[n].after[size_t(i)].isDefault) << n << ":" << i;
            // Fix also renumbers indexes to match positions, and afterwards each type has a
            // default.
            EXPECT_EQ(list[i]->Index(), i);
        }
        EXPECT_NE(list.GetDefaultStatus(ptsOpen), nullptr);
        EXPECT_NE(list.GetDefaultStatus(ptsClosed), nullptr);
    }
}

}  // namespace
