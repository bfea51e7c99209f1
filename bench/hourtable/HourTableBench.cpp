/*
 * Times the hour table on one project of 20,000 activities: a full refill, and one committed edit
 * of a description cell. BigProject builds the model once with a fixed now. Table builds and shows
 * one table for that project on first use, and both benchmarks share it, so the edit benchmark
 * runs on whatever state the refill left.
 */
#include "app/mainwindow/HourTable.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

constexpr int ActivityCount = 20000;

// One project with 20,000 activities over the last two years, built once.
TZentavoProject* BigProject()
{
    static TZentavoProject* project = [] {
        // The lambda passed to SetNowFunction reads this static, so now stays fixed for the whole
        // process.
        static TDateTime now = EncodeDateTime(2024, 11, 15, 9, 0, 0, 0);
        SetNowFunction([] { return now; });
        TZentavo* r = GetZentavo();
        r->Tasks()->Add("Work")->SetPrice(59);
        TZentavoProject* p = r->Projects()->Add();
        p->SetName(QStringLiteral("Big"));
        for (int i = 0; i < ActivityCount; ++i) {
            TZentavoActivity* a = p->Activities()->Add(true);
            // The starts spread evenly over 730 days ending at now; i = 10000 starts 365 days
            // before now.
            const TDateTime start = now - 730 + (730.0 * i) / ActivityCount;
            a->SetStartTime(start);
            a->SetEndTime(start + 1.5 / 24);
            a->SetTaskName(QStringLiteral("Work"));
            a->SetPrice(59);
            a->SetDescription(QStringLiteral("Entry %1").arg(i));
        }
        return p;
    }();
    return project;
}

THourTable& Table()
{
    // The table is built, sized and shown once before the project is selected, and shared by both
    // benchmarks.
    static THourTable* table = [] {
        auto* t = new THourTable(GetZentavo());
        t->resize(1000, 600);
        t->show();
        t->SetSelectedProject(BigProject());
        return t;
    }();
    return *table;
}

void BM_Refill(benchmark::State& state)
{
    THourTable& t = Table();
    for (auto _ : state)
        t.RefreshTable(true);
}
BENCHMARK(BM_Refill)->Unit(benchmark::kMillisecond);

// One committed cell edit: the description of a row in the middle.
void BM_EditCommit(benchmark::State& state)
{
    THourTable& t = Table();
    TFloatGrid* g = t.pgHourTable;
    const int col = g->GetValueIndex(QStringLiteral("Description"));
    int n = 0;
    for (auto _ : state) {
        // ++n gives each iteration a different text for row 10,000, the middle row.
        g->SetValueAsString(QStringLiteral("Description"), ActivityCount / 2, QStringLiteral("Edit %1").arg(++n));
        g->SetEditingCell(col, ActivityCount / 2);
        // The value is written, that cell is marked as being edited, and DoChanged(csUser) then
        // commits it as a user edit.
        g->DoChanged(csUser);
    }
}
BENCHMARK(BM_EditCommit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
