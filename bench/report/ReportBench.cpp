#include "model/Invoices.h"
#include "model/ReportItems.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "reports/report/ZentavoReportFrame.h"
#include "storage/TreeFiler.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

constexpr int ProjectCount = 200;
constexpr int ActivitiesPerProject = 500;  // 100,000 in all

// 200 projects with 100,000 activities over two years, three tasks; every tenth entry invoiced.
TZentavo* Model()
{
    static TZentavo* root = [] {
        static TDateTime now = EncodeDateTime(2024, 11, 15, 9, 0, 0, 0);
        SetNowFunction([] { return now; });
        TZentavo* r = GetZentavo();
        r->Tasks()->Add("Work")->SetPrice(59);
        r->Tasks()->Add("Travel")->SetPrice(39);
        r->Tasks()->Add("Design")->SetPrice(79);
        const QString tasks[] = {QStringLiteral("Work"), QStringLiteral("Travel"), QStringLiteral("Design")};
        for (int p = 0; p < ProjectCount; ++p) {
            TZentavoProject* project = r->Projects()->Add();
            project->SetName(QStringLiteral("Project %1").arg(p));
            for (int i = 0; i < ActivitiesPerProject; ++i) {
                TZentavoActivity* a = project->Activities()->Add(true);
                const TDateTime start = now - 730 + (730.0 * i) / ActivitiesPerProject + p * 0.001;
                a->SetStartTime(start);
                a->SetEndTime(start + 1.5 / 24);
                a->SetTaskName(tasks[i % 3]);
                a->SetPrice(59 + i % 2);
                if (i % 10 == 0)
                    a->SetInvoiceNumber(QStringLiteral("2024-%1").arg(p, 5, 10, QChar('0')));
            }
        }
        return r;
    }();
    return root;
}

// The report page's aggregation: every activity through the filter into rows by week, project
// and task (about 45,000 rows).
void AggregateByWeek(benchmark::State& state)
{
    TZentavo* root = Model();
    for (auto _ : state) {
        TZentavoFilter filter;
        TZentavoReportItemList rows(ptWeek, MakeKeyOptions(state.range(0) != 0, false));
        for (TZentavoProject* project : *root->Projects())
            for (const TZentavoActivity* a : *project->Activities())
                if (!a->Deleted() && filter.Match(*a))
                    rows.AddActivity(*a);
        benchmark::DoNotOptimize(rows.Count());
    }
    state.SetItemsProcessed(state.iterations() * ProjectCount * ActivitiesPerProject);
}
// Heavy: a few fixed iterations.
BENCHMARK(AggregateByWeek)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

// An invoice of 5,000 activity copies grouped into lines by task, recomputed keeping edits.
void InvoiceEntries(benchmark::State& state)
{
    TZentavo* root = Model();
    TZentavoInvoice* invoice = root->Invoices()->AddNew(QStringLiteral("bench"));
    for (int p = 0; p < 10; ++p)
        for (const TZentavoActivity* a : *root->Projects()->GetProject(p)->Activities())
            invoice->Activities()->AddActivity(*a);
    invoice->ComputeInvoiceEntries(true);
    for (auto _ : state) {
        invoice->ComputeInvoiceEntries(false);
        invoice->UpdateActivityPrices();
        benchmark::DoNotOptimize(invoice->TotalIncVAT());
    }
    root->Invoices()->DeleteInvoice(invoice);
}
BENCHMARK(InvoiceEntries)->Unit(benchmark::kMillisecond);

// Refreshing the copies of every open invoice from the model.
void UpdateInvoiceItems(benchmark::State& state)
{
    TZentavo* root = Model();
    for (int p = 0; p < ProjectCount; ++p)
        root->Invoices()->AddNew(QStringLiteral("2024-%1").arg(p, 5, 10, QChar('0')));
    for (auto _ : state)
        root->Invoices()->UpdateInvoiceItems();
    root->Invoices()->Clear();
}
BENCHMARK(UpdateInvoiceItems)->Unit(benchmark::kMillisecond);

// The report page's options for every project, per month, budgets and user names shown.
TReportOptions ReportOptions()
{
    TReportOptions options;
    options.PeriodType = ptMonth;
    options.ShowBudgets = true;
    options.ShowUserNames = true;
    for (TZentavoProject* project : *Model()->Projects())
        options.Projects.push_back(project);
    return options;
}

// The three report parts as data (rows, texts, footers), without widgets.
void ReportModel(benchmark::State& state)
{
    const TReportOptions options = ReportOptions();
    size_t entries = 0;
    for (auto _ : state) {
        TReportContent content;
        TReportBuilder builder(*Model(), options);
        builder.BuildOverviews(content);
        builder.BuildDetails(content);
        builder.BuildTimeline(content);
        entries = content.Entries.size();
        benchmark::DoNotOptimize(entries);
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(ReportModel)->Iterations(3)->Unit(benchmark::kMillisecond);

// The render-data tree of that report (display texts of every cell).
void ReportRenderData(benchmark::State& state)
{
    const TReportOptions options = ReportOptions();
    TReportContent content;
    TReportBuilder builder(*Model(), options);
    builder.BuildOverviews(content);
    builder.BuildDetails(content);
    builder.BuildTimeline(content);
    for (auto _ : state) {
        TTreeFilerNode node;
        FillReportRenderData(content, &node);
        benchmark::DoNotOptimize(node.NodeCount());
    }
}
BENCHMARK(ReportRenderData)->Iterations(3)->Unit(benchmark::kMillisecond);

// The report page's stack of headings and tables, built, shown to the event loop and freed.
void ReportWidgets(benchmark::State& state)
{
    TReportFrame frame;
    frame.Options = ReportOptions();
    for (auto _ : state) {
        frame.UpdateOverViews();
        frame.UpdateDetails();
        frame.UpdateChrono();
        benchmark::DoNotOptimize(frame.Objects().size());
        // The program's event loop runs between two builds.
        QCoreApplication::processEvents();
        frame.ClearReport();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(ReportWidgets)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeZentavo();
    return 0;
}
