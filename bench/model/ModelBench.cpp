#include "model/Zentavo.h"
#include "platform/core/DateTime.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

constexpr int ProjectCount = 200;
constexpr int ActivitiesPerProject = 500;  // 100,000 in all

// A model of 200 projects with 100,000 activities spread over the last two years, built once.
TZentavo* Model()
{
    static TZentavo* root = [] {
        static TDateTime now = EncodeDateTime(2024, 11, 15, 9, 0, 0, 0);
        SetNowFunction([] { return now; });
        TZentavo* r = GetZentavo();
        r->Tasks()->Add("Work")->SetPrice(59);
        r->Tasks()->Add("Travel")->SetPrice(39);
        r->SetReportPeriod(ptWeek);
        for (int p = 0; p < ProjectCount; ++p) {
            TZentavoProject* project = r->Projects()->Add();
            project->SetName(QStringLiteral("Project %1").arg(p));
            for (int i = 0; i < ActivitiesPerProject; ++i) {
                TZentavoActivity* a = project->Activities()->Add(true);
                const TDateTime start = now - 730 + (730.0 * i) / ActivitiesPerProject + p * 0.001;
                a->SetStartTime(start);
                a->SetEndTime(start + 1.5 / 24);
                a->SetTaskName(i % 3 == 0 ? QStringLiteral("Travel") : QStringLiteral("Work"));
                a->SetPrice(59);
                a->SetDescription(QStringLiteral("Entry %1").arg(i));
            }
        }
        return r;
    }();
    return root;
}

// Switching the running project: the old activity closes, a new one opens with its price.
void StartStop(benchmark::State& state)
{
    TZentavo* root = Model();
    root->SetMinimumDuration(0);
    TZentavoProject* a = root->Projects()->GetProject(17);
    TZentavoProject* b = root->Projects()->GetProject(123);
    for (auto _ : state) {
        a->SetActive(true);
        b->SetActive(true);
        b->SetActive(false);
        state.PauseTiming();
        // Keep the projects at their size: the three new entries go again.
        for (TZentavoProject* p : {a, b}) {
            while (p->Activities()->Count() > ActivitiesPerProject)
                p->Activities()->Delete(p->Activities()->Count() - 1);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(StartStop)->Unit(benchmark::kMicrosecond);

// The floating window's header while a project runs: the root's total over all projects.
void TotalStrWhileRunning(benchmark::State& state)
{
    TZentavo* root = Model();
    TZentavoProject* p = root->Projects()->GetProject(42);
    p->SetActive(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(root->GetTotalStr(ptlDefault));
    p->SetActive(false);
    p->Activities()->Delete(p->Activities()->Count() - 1);
}
BENCHMARK(TotalStrWhileRunning)->Unit(benchmark::kMicrosecond);

// A repaint of the floating window: every project's total text.
void RepaintTotals(benchmark::State& state)
{
    TZentavo* root = Model();
    for (auto _ : state)
        for (TZentavoProject* p : *root->Projects())
            benchmark::DoNotOptimize(p->GetTotalTimeStr(ptlDefault));
}
BENCHMARK(RepaintTotals)->Unit(benchmark::kMicrosecond);

// One project's totals after a change of one of its entries (the cache is rebuilt).
void ProjectTotalsAfterChange(benchmark::State& state)
{
    TZentavo* root = Model();
    TZentavoProject* p = root->Projects()->GetProject(99);
    TZentavoActivity* a = p->Activities()->Items(ActivitiesPerProject - 1);
    double price = 59;
    for (auto _ : state) {
        a->SetPrice(price += 1);
        benchmark::DoNotOptimize(p->GetTotalTimeStr(ptlNone));
    }
}
BENCHMARK(ProjectTotalsAfterChange)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeZentavo();
    return 0;
}
