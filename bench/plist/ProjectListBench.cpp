/*
 * Times the project list box over 500 projects in 12 categories: filling it plain, with a search
 * string and with filter options, and painting it. Root() builds the model once under a fixed
 * clock, and List() builds one shown list box over it, grouped by category. Every benchmark shares
 * that list, so the fill benchmarks set the filter and search they need before their loop, and the
 * two that narrow it reset it afterwards. main picks the offscreen platform unless one is set and
 * creates the QApplication the widget needs.
 */
#include "app/mainwindow/ProjectListBox.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

namespace {

constexpr int ProjectCount = 500;
constexpr int ActivitiesPerProject = 200;  // 100,000 in all

// 500 projects in 12 categories with 200 activities each over the last two years, built once.
TZentavo* Root()
{
    static TZentavo* root = [] {
        static const TDateTime now = EncodeDateTime(2024, 11, 15, 9, 0, 0, 0);
        SetNowFunction([] { return now; });
        TZentavo* r = GetZentavo();
        r->Tasks()->Add("Work")->SetPrice(59);
        for (int p = 0; p < ProjectCount; ++p) {
            TZentavoProject* project = r->Projects()->Add();
            project->SetName(QStringLiteral("Project %1").arg(p));
            project->SetCategory(QStringLiteral("Category %1").arg(p % 12));
            // Every third project (0, 3, 6 and so on) gets the attribute "done".
            project->SetAttributes(p % 3 == 0 ? QStringLiteral("done") : QString());
            // Older projects end earlier, so the recent-activity options split them.
            const TDateTime last = now - (p % 200);
            for (int i = 0; i < ActivitiesPerProject; ++i) {
                TZentavoActivity* a = project->Activities()->Add(true);
                // Two years of activities ending at last, 730 / 200 = 3.65 days apart.
                const TDateTime start = last - 730 + (730.0 * i) / ActivitiesPerProject;
                a->SetStartTime(start);
                a->SetEndTime(start + 1.5 / 24);
                a->SetTaskName(QStringLiteral("Work"));
                a->SetDescription(QStringLiteral("Entry %1").arg(i));
            }
        }
        return r;
    }();
    return root;
}

TZentavoListBox& List()
{
    // Created once and never freed; it is resized and shown so it has rows to paint.
    static TZentavoListBox* list = [] {
        auto* l = new TZentavoListBox(Root());
        l->SetGrouping(lbgCategory);
        l->resize(280, 800);
        l->show();
        return l;
    }();
    return *list;
}

void BM_FillWithoutOptions(benchmark::State& state)
{
    TZentavoListBox& l = List();
    // Filter and search are cleared first, since other benchmarks on the same list may have set
    // them.
    l.Filter().Clear();
    l.SetSearchStringEx(QString());
    for (auto _ : state)
        l.FillProjects(nullptr);
    // Rows of the last fill.
    state.counters["rows"] = l.Count();
}
BENCHMARK(BM_FillWithoutOptions)->Unit(benchmark::kMillisecond);

void BM_FillWithSearch(benchmark::State& state)
{
    TZentavoListBox& l = List();
    l.Filter().Clear();
    l.SetSearchStringEx(QStringLiteral("status:open"));
    for (auto _ : state)
        l.FillProjects(nullptr);
    state.counters["rows"] = l.Count();
    // The search is cleared again so later benchmarks start without it.
    l.SetSearchStringEx(QString());
}
BENCHMARK(BM_FillWithSearch)->Unit(benchmark::kMillisecond);

// Options that no project meets in full, so every open activity is scanned.
void BM_FillWithOptions(benchmark::State& state)
{
    TZentavoListBox& l = List();
    l.Filter().Clear();
    // Set once before the loop and cleared after it, so later benchmarks fill without options.
    l.Filter().Options = {lfoWithOpenHours, lfoWithoutInvoices, lfoWithoutRecentActivity1m};
    for (auto _ : state)
        l.FillProjects(nullptr);
    state.counters["rows"] = l.Count();
    l.Filter().Clear();
}
BENCHMARK(BM_FillWithOptions)->Unit(benchmark::kMillisecond);

// Painting the visible rows: the totals come from the projects' caches.
void BM_PaintRows(benchmark::State& state)
{
    TZentavoListBox& l = List();
    // Filled once with whatever filter is current; each iteration then renders the list into an
    // off-screen pixmap of its size.
    l.FillProjects(nullptr);
    QPixmap target(l.size());
    for (auto _ : state)
        l.render(&target);
}
BENCHMARK(BM_PaintRows)->Unit(benchmark::kMillisecond);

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
