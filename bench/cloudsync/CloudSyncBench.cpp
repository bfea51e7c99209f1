// Merging a synchronisation answer of 20,000 activities into a project of 20,000 (full and
// incremental), and building a request of 5,000 changed activities.

#include "cloud/json/JSON.h"
#include "cloud/sync/ZentavoCloud.h"
#include "model/Activities.h"
#include "model/Zentavo.h"

#include <benchmark/benchmark.h>

namespace {

// Count sizes both sides: the answer holds Count activities with ids 1 to Count, and
// BM_MergeAnswer fills the project with Count activities whose dbIDs also run 1 to Count, so every
// answered id meets a stored one.
constexpr int Count = 20000;

// Each answered activity has id i+1 and a uid of 0x100000000 + i, which is past the 32-bit range
// and so goes through WriteInt64. Start times are 3600 s apart and each ends 1800 s after it
// starts; for i = 2 that is starttime 1700007200 and endtime 1700009000.
std::unique_ptr<TJSON> Answer()
{
    auto array = TJSON::CreateAs(vkArray);
    for (int i = 0; i < Count; ++i) {
        TJSON* a = array->Add(TJSON::CreateAs(vkObject));
        a->WriteInteger(QStringLiteral("id"), i + 1);
        a->WriteInt64(QStringLiteral("uid"), Q_INT64_C(0x100000000) + i);
        a->WriteInteger(QStringLiteral("starttime"), 1700000000 + i * 3600);
        a->WriteInteger(QStringLiteral("endtime"), 1700001800 + i * 3600);
        a->WriteString(QStringLiteral("description"), QStringLiteral("Worked on part ") + QString::number(i));
        a->WriteString(QStringLiteral("taskname"), QString());
        a->WriteDouble(QStringLiteral("price"), 85.5);
        a->WriteString(QStringLiteral("status"), QString());
        a->WriteInteger(QStringLiteral("statustype"), 0);
        a->WriteString(QStringLiteral("invoice"), QString());
        a->WriteInteger(QStringLiteral("tasktype"), 0);
        a->WriteBoolean(QStringLiteral("deleted"), false);
        a->WriteString(QStringLiteral("username"), QStringLiteral("Ann"));
        a->WriteBoolean(QStringLiteral("active"), false);
    }
    return array;
}

// Calls FreeZentavo, then clears the projects of the root GetZentavo returns, then adds one
// project with dbID 7 and Activities activities. Each starts i/24 day after 45000 (one hour apart)
// and lasts 0.02 day, so i = 48 starts at 45002.
TZentavoProject* FreshProject(int Activities)
{
    FreeZentavo();
    TZentavo* root = GetZentavo();
    root->Projects()->Clear();
    TZentavoProject* p = root->Projects()->Add();
    p->SetName(QStringLiteral("Bench"));
    p->SetdbID(7);
    for (int i = 0; i < Activities; ++i) {
        TZentavoActivity* a = p->Activities()->Add(true);
        a->SetdbID(i + 1);
        a->SetStartTime(45000 + i / 24.0);
        a->SetEndTime(45000 + i / 24.0 + 0.02);
    }
    return p;
}

// The whole answer as the service sends it: one project holding the activities.
std::unique_ptr<TJSON> SyncAnswer()
{
    auto answer = TJSON::CreateAs(vkObject);
    answer->WriteInteger(QStringLiteral("Response"), 0);
    answer->WriteInteger(QStringLiteral("time"), 1800000000);
    auto projects = TJSON::CreateAs(vkArray);
    projects->SetName(QStringLiteral("projects"));
    TJSON* project = projects->Add(TJSON::CreateAs(vkObject));
    // Id 7 matches FreshProject's SetdbID(7) and the {7} passed to MergeSyncAnswer.
    project->WriteInteger(QStringLiteral("id"), 7);
    project->WriteString(QStringLiteral("name"), QStringLiteral("Bench"));
    auto activities = Answer();
    activities->SetName(QStringLiteral("activities"));
    project->Add(std::move(activities));
    answer->Add(std::move(projects));
    return answer;
}

// Mode 0 (full) or 1 (changes), merged as the queued synchronisation does.
void BM_MergeAnswer(benchmark::State& state)
{
    // range(0) carries smFull or smChanges from the Arg calls below, converted back to the mode
    // type.
    const auto mode = TZentavoSyncMode(state.range(0));
    // Built once outside the loop, so building the JSON is never timed.
    auto answer = SyncAnswer();
    for (auto _ : state) {
        // Rebuilding the project and the empty sent list is kept out of the timing. Each merge
        // then meets a project of Count activities, whatever the previous merge did to it.
        state.PauseTiming();
        TZentavoProject* p = FreshProject(Count);
        TZentavoActivityList sent;
        state.ResumeTiming();
        MergeSyncAnswer(answer.get(), mode, true, {7}, &sent);
        benchmark::DoNotOptimize(p->Activities()->Count());
    }
}
// Iterations(3) caps the runs, since every iteration rebuilds a project of 20,000 activities.
BENCHMARK(BM_MergeAnswer)->Arg(smFull)->Arg(smChanges)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildRequest(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TZentavoProject* p = FreshProject(5000);
        // Every activity is marked msModified, so the changes-mode request covers all 5,000 of
        // them.
        for (TZentavoActivity* a : *p->Activities())
            a->SetModifiedState(msModified);
        auto request = TJSON::CreateAs(vkObject);
        state.ResumeTiming();
        benchmark::DoNotOptimize(BuildSyncRequest({p}, smChanges, request.get()));
    }
}
BENCHMARK(BM_BuildRequest)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
