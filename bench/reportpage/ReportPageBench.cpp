// The report page's whole rebuild as the user gets it: filters read, the three report parts
// built per month and their headings and tables placed as widgets. Target: under 2 s.
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/CountingTimer.h"
#include "platform/core/DateTime.h"
#include "reports/report/ZentavoReportFrame.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>

namespace {

constexpr int ProjectCount = 200;
constexpr int ActivitiesPerProject = 500;  // 100,000 in all

// 200 projects with 100,000 activities over the last year, three tasks, two statuses.
TZentavo* Model()
{
    static TZentavo* root = [] {
        static const TDateTime now = EncodeDateTime(2024, 12, 20, 9, 0, 0, 0);
        SetNowFunction([] { return now; });
        TZentavo* r = GetZentavo();
        r->SetCurrency(QStringLiteral("EUR"));
        r->Statuses()->Add(QStringLiteral("Open"));
        r->Statuses()->Add(QStringLiteral("Done"))->SetStatusType(ptsClosed);
        const QString tasks[] = {QStringLiteral("Work"), QStringLiteral("Travel"), QStringLiteral("Design")};
        for (const QString& t : tasks)
            r->Tasks()->Add(t)->SetPrice(59);
        for (int p = 0; p < ProjectCount; ++p)
        {
            TZentavoProject* project = r->Projects()->Add();
            project->SetName(QStringLiteral("Project %1").arg(p));
            for (int i = 0; i < ActivitiesPerProject; ++i)
            {
                TZentavoActivity* a = project->Activities()->Add(true);
                const TDateTime start = now - 365 + (365.0 * i) / ActivitiesPerProject + p * 0.001;
                a->SetStartTime(start);
                a->SetEndTime(start + 1.5 / 24);
                a->SetTaskName(tasks[i % 3]);
                a->SetStatus(QStringLiteral("Open"));
                a->SetPrice(59 + i % 2);
                a->SetDescription(QStringLiteral("Entry %1").arg(i));
            }
        }
        return r;
    }();
    return root;
}

void BuildReports(benchmark::State& state)
{
    Model();
    TReportFrame frame;
    frame.resize(1400, 900);
    frame.Initialize(nullptr);  // every project checked
    frame.tmUpdate->Stop();
    frame.cbPeriodType->setCurrentIndex(3);  // per month
    frame.clbReportTypes->item(2)->setCheckState(Qt::Checked);  // with the timeline
    frame.tmUpdate->Stop();
    for (auto _ : state)
    {
        frame.BuildReports();
        benchmark::DoNotOptimize(frame.Objects().size());
        QCoreApplication::processEvents();
    }
    state.counters["objects"] = double(frame.Objects().size());
    frame.Finalize();
}
// Heavy: a few fixed iterations.
BENCHMARK(BuildReports)->Iterations(3)->Unit(benchmark::kMillisecond);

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
