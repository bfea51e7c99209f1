// Merging a synchronisation answer of 20,000 activities into a project of 20,000 (full and
// incremental), and building a request of 5,000 changed activities.

#include "cloud/json/JSON.h"
#include "cloud/sync/ZentavoCloud.h"
#include "model/Activities.h"
#include "model/Zentavo.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int Count = 20000;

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

void BM_MergeIncremental(benchmark::State& state)
{
    auto answer = Answer();
    for (auto _ : state) {
        state.PauseTiming();
        TZentavoProject* p = FreshProject(Count);
        state.ResumeTiming();
        MergeActivities(p, answer.get(), 0);
        benchmark::DoNotOptimize(p->Activities()->Count());
    }
}
BENCHMARK(BM_MergeIncremental)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MergeFull(benchmark::State& state)
{
    auto answer = Answer();
    for (auto _ : state) {
        state.PauseTiming();
        TZentavoProject* p = FreshProject(Count);
        state.ResumeTiming();
        p->Activities()->ClearUnmodified();
        for (int i = 0; i < answer->Count(); ++i)
            ActivityFromJSON(answer->GetItem(i), p->Activities()->Add(false));
        benchmark::DoNotOptimize(p->Activities()->Count());
    }
}
BENCHMARK(BM_MergeFull)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildRequest(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TZentavoProject* p = FreshProject(5000);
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
