// The hour table and its totals while the model frees what they show: a sync that replaces the
// shown project's activities, a reload of the data file and an import. The table paints before
// and after; in the sanitizer build a read of a freed activity ends the test.

#include "app/mainwindow/HourTable.h"

#include "../model/RootFixture.h"
#include "app/projects/ExchangeFile.h"
#include "cloud/json/JSON.h"
#include "cloud/sync/ZentavoCloud.h"
#include "model/Projects.h"
#include "storage/TreeFiler.h"

#include <QApplication>
#include <QTemporaryDir>

#include <functional>

namespace {

class HourTableReplace : public RootTest
{
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        project = AddProject("Shared");
        // The server id 41 matches the project id in the sync answer that Merge builds, so merged
        // activities land on this project.
        project->SetdbID(41);
        table = std::make_unique<THourTable>(root);
        table->resize(900, 500);
        table->show();
        // The table gets a callable that returns an empty QIcon, so painting the running row does
        // not depend on any real icon.
        table->RunningIcon = [] { return QIcon(); };
    }
    void TearDown() override
    {
        // The table is destroyed before RootTest::TearDown, so it never outlives the root it was
        // built on.
        table.reset();
        RootTest::TearDown();
    }

    // Paints the table and its totals as the screen would.
    void Paint()
    {
        // repaint paints at once, unlike update, so any read of a freed activity happens inside
        // this call and not later in the event loop.
        table->pgHourTable->viewport()->repaint();
        table->fgTotals->viewport()->repaint();
        (void)table->grab();
    }

    QStringList Shown()
    {
        QStringList texts;
        // Row 0 is skipped: with no project shown RowCount is 1, so that row holds no entry.
        for (int r = 1; r < table->pgHourTable->RowCount(); ++r)
            texts << table->pgHourTable->GetValueAsString("Description", r);
        return texts;
    }

    // The entry gets a server id and msUnchanged, so a sync treats it as an unmodified copy of a
    // service activity that it may replace or delete.
    TZentavoActivity* Entry(TZentavoProject* p, const QString& Text, double DaysAgo, int ServerID)
    {
        TZentavoActivity* a = AddEntry(p, clock - DaysAgo, 1);
        a->SetDescription(Text);
        a->SetdbID(ServerID);
        a->SetModifiedState(msUnchanged);
        return a;
    }

    // The end is Start plus 3600 seconds and the uid is 1000 plus ID, so ID 7 gives uid 1007.
    // Deleted only switches the "deleted" field.
    static QString ActivityJSON(int ID, const QString& Text, qint64 Start, bool Deleted = false)
    {
        return QString(R"({"id":%1,"uid":%2,"username":"me","project":41,"starttime":%3,"endtime":%4,)"
                       R"("description":"%5","taskname":"Work","price":10,"status":"Open","statustype":0,)"
                       R"("invoice":"","tasktype":0,"deleted":%6,"active":false})")
            .arg(ID)
            .arg(1000 + ID)
            .arg(Start)
            .arg(Start + 3600)
            .arg(Text)
            .arg(Deleted ? "true" : "false");
    }

    // Wraps the activity objects in an answer for project 41 and merges it in the given mode.
    void Merge(const QString& Activities, TZentavoSyncMode Mode)
    {
        auto answer = TJSON::CreateFromString(
            QString(R"({"time":1700000000,"projects":[{"id":41,"name":"Shared","activities":[%1]}]})").arg(Activities));
        // A failed ASSERT in this void helper returns from Merge only; the test body goes on.
        ASSERT_TRUE(answer);
        TZentavoActivityList sent;
        MergeSyncAnswer(answer.get(), Mode, true, {41}, &sent);
    }

    TZentavoProject* project = nullptr;
    std::unique_ptr<THourTable> table;
};

TEST_F(HourTableReplace, RowsFollowTheModelThroughEveryReplacement)
{
    // Each case changes the model, paints before the posted rebuild has run, then processes events
    // and checks the rows against shown.
    struct Case
    {
        const char* name;
        std::function<void()> change;
        QStringList shown;  // the rows once the table painted again
    };
    const qint64 start = 1699990000;
    const Case cases[] = {
        {"a full sync replaces every unmodified entry",
         [&] {
             // Ids 7 and 8 are new to the model, so a full sync drops the unmodified entries 1 and
             // 2, the running one included.
             Merge(ActivityJSON(7, "From the service", start) + "," + ActivityJSON(8, "Second", start + 7200), smFull);
         },
         {"From the service", "Second"}},
        {"an incremental sync frees the entries the service deleted",
         [&] { Merge(ActivityJSON(2, "Gone", start, true), smChanges); },
         {"Earlier"}},
        {"a reload of the data file replaces the whole model",
         [&] {
             // The model is saved first, so the description changed below is lost on reload and
             // "Earlier" shows again.
             TTreeFilerNode saved;
             root->WriteToFiler(&saved);
             project->Activities()->Items(0)->SetDescription("Not saved");
             root->ReadFromFiler(&saved);
         },
         {"Earlier", "Running"}},
        {"an import merges a file into the shown project",
         [&] {
             QTemporaryDir dir;
             const QString file = dir.filePath("in.ztav");
             // The entry is written as "Imported" and then set back to "Earlier", so only the
             // merge of the file can make the row read "Imported".
             std::vector<TZentavoActivity*> entries{project->Activities()->Items(0)};
             entries[0]->SetDescription("Imported");
             ExchangeFile::Write(file, entries);
             entries[0]->SetDescription("Earlier");
             ExchangeFile::ImportMerge(project, ExchangeFile::Read(file).get());
             // RefreshTable(true) is called here, after ImportMerge.
             table->RefreshTable(true);
         },
         {"Imported", "Running"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Deselecting first means no row points into the list that Clear is about to free.
        table->SetSelectedProject(nullptr);
        // The project is fetched by name each round because a reload may replace the project
        // object and free the old pointer.
        project = root->Projects()->GetByName("Shared");
        ASSERT_NE(project, nullptr);
        project->Activities()->Clear();
        Entry(project, "Earlier", 2, 1);
        TZentavoActivity* running = Entry(project, "Running", 1, 2);
        // "Running" is made the active activity, so each change also has to free or keep a running
        // entry.
        root->SetActiveActivity(running);
        table->SetSelectedProject(project);
        Paint();
        ASSERT_EQ(Shown(), (QStringList{"Earlier", "Running"}));

        c.change();
        // Nothing of what the rows showed is read while painting; the rebuild follows.
        Paint();
        // processEvents runs the rebuild that the freeing posted.
        QApplication::processEvents();
        project = root->Projects()->GetByName("Shared");
        ASSERT_NE(project, nullptr);
        EXPECT_FALSE(table->RowsStale());
        EXPECT_EQ(table->SelectedProject(), project);
        EXPECT_EQ(Shown(), c.shown);
        // Every rebuilt row must point to the current project, not to one a reload freed.
        for (size_t i = 0; i < table->RowList().size(); ++i)
            EXPECT_EQ(table->RowList()[i]->Project(), project);
        Paint();
        EXPECT_EQ(Shown(), c.shown);
        // The active activity is cleared before the next round clears the entries again.
        root->SetActiveActivity(nullptr);
    }
}

TEST_F(HourTableReplace, FreeingDropsEveryPointerAtOnce)
{
    Entry(project, "One", 3, 1);
    Entry(project, "Two", 2, 2);
    TZentavoProject* other = AddProject("Other");
    Entry(other, "Elsewhere", 1, 3);
    table->SetSelectedProject(project);
    // Only the two entries of the selected project become rows; "Elsewhere" does not.
    ASSERT_EQ(table->RowList().size(), 2u);

    // Another project's entries leave, or the account's tasks: the rows stay.
    other->Activities()->Clear();
    EXPECT_FALSE(table->RowsStale());
    EXPECT_EQ(table->RowList().size(), 2u);
    root->Tasks()->Add("Extra");
    root->Tasks()->Clear();
    EXPECT_FALSE(table->RowsStale());
    EXPECT_EQ(table->RowList().size(), 2u);
    EXPECT_EQ(table->SelectedProject(), project);

    // The shown project's entries leave: no row keeps a pointer, whatever the grid still shows.
    project->Activities()->Clear();
    EXPECT_TRUE(table->RowsStale());
    EXPECT_TRUE(table->RowList().empty());
    // RowActivity(1) asks for the first row below row 0.
    EXPECT_EQ(table->RowActivity(1), nullptr);
    EXPECT_TRUE(table->ActivitiesForExport().empty());
    // Painting the stale rows reads nothing; the posted rebuild reads the model again.
    Paint();
    EXPECT_TRUE(table->RowsStale());
    QApplication::processEvents();
    EXPECT_FALSE(table->RowsStale());
    EXPECT_EQ(Shown(), QStringList{});

    // The shown project itself leaves: the table shows none.
    root->Projects()->RemoveProject(project, false);
    EXPECT_EQ(table->SelectedProject(), nullptr);
    QApplication::processEvents();
    // With no project selected, only row 0 remains.
    EXPECT_EQ(table->pgHourTable->RowCount(), 1);
}

TEST_F(HourTableReplace, DeletingRowsOfALocalProjectFreesThemOneByOne)
{
    // Server id 0 on the project and on its entries makes them all local.
    project->SetdbID(0);
    Entry(project, "A", 3, 0);
    Entry(project, "B", 2, 0);
    Entry(project, "C", 1, 0);
    table->SetSelectedProject(project);
    // The selection covers rows 1 and 2, that is "A" and "B", the oldest first, so only "C" stays.
    table->pgHourTable->SetSelection({1, 1, table->pgHourTable->ColCount() - 1, 2});
    table->DeleteActivities();
    EXPECT_EQ(project->Activities()->Count(), 1);
    Paint();
    EXPECT_EQ(Shown(), QStringList{"C"});
    ASSERT_EQ(table->RowList().size(), 1u);
    EXPECT_EQ(table->RowList()[0]->Description(), "C");
}

}  // namespace
