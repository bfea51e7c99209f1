#include "model/Activities.h"
#include "model/Clients.h"
#include "model/Invoices.h"
#include "model/Projects.h"
#include "model/Tasks.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "reports/invoices/ZentavoInvoiceReportFrame.h"
#include "reports/invoices/ZentavoInvoicesFrameUnit.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>

namespace {

constexpr int ProjectCount = 200;
constexpr int ActivitiesPerProject = 500;  // 100,000 in all
constexpr int InvoiceCount = 2000;         // 50 activities each
constexpr int InvoicesPerProject = InvoiceCount / ProjectCount;

// 200 projects with 100,000 activities over two years, all on one of 2,000 invoices: half of
// them open (Draft or Submitted), the rest Approved, Paid or Rejected; 50 clients.
TZentavo* Model()
{
    static TZentavo* root = [] {
        static TDateTime now = EncodeDateTime(2024, 11, 15, 9, 0, 0, 0);
        SetNowFunction([] { return now; });
        TZentavo* r = GetZentavo();
        r->Tasks()->Add("Work")->SetPrice(59);
        r->Tasks()->Add("Travel")->SetPrice(39);
        r->Tasks()->Add("Design")->SetPrice(79);
        QStringList clients;
        for (int c = 0; c < 50; ++c) {
            TZentavoClient* client = r->Clients()->AddNew();
            client->SetName(QStringLiteral("Client %1").arg(c));
            clients << client->Number();
        }
        const QString tasks[] = {QStringLiteral("Work"), QStringLiteral("Travel"), QStringLiteral("Design")};
        TZentavoInvoiceList* invoices = r->Invoices();
        for (int p = 0; p < ProjectCount; ++p) {
            TZentavoProject* project = r->Projects()->Add();
            project->SetName(QStringLiteral("Project %1").arg(p));
            project->SetClientNumber(clients[p % clients.size()]);
            QStringList numbers;
            for (int k = 0; k < InvoicesPerProject; ++k) {
                TZentavoInvoice* inv =
                    invoices->AddNew(QStringLiteral("2024-%1").arg(p * InvoicesPerProject + k, 5, 10, QChar('0')));
                inv->SetClientNumber(project->ClientNumber());
                inv->SetDescription(QStringLiteral("Work for %1").arg(project->Name()));
                inv->SetDate(now - 730 + 73.0 * k + p * 0.01);
                numbers << inv->Number();
            }
            for (int i = 0; i < ActivitiesPerProject; ++i) {
                TZentavoActivity* a = project->Activities()->Add(true);
                const TDateTime start = now - 730 + (730.0 * i) / ActivitiesPerProject + p * 0.001;
                a->SetStartTime(start);
                a->SetEndTime(start + 1.5 / 24);
                a->SetTaskName(tasks[i % 3]);
                a->SetPrice(59 + i % 2);
                a->SetInvoiceNumber(numbers[i * InvoicesPerProject / ActivitiesPerProject]);
            }
        }
        invoices->UpdateInvoiceItems();
        const TZentavoInvoiceStatus statuses[] = {isDraft, isApproved, isSubmitted, isPaid, isDraft,
                                                  isRejected, isSubmitted, isPaid, isDraft, isApproved};
        for (int i = 0; i < invoices->Count(); ++i) {
            TZentavoInvoice* inv = invoices->GetInvoice(i);
            inv->ComputeInvoiceEntries(true);
            inv->SetStatus(statuses[i % 10]);
        }
        invoices->SetFilterSettings(QString());
        invoices->SetReportFilterSettings(QStringLiteral("Status=31"));
        return r;
    }();
    return root;
}

// Showing the invoices page: the copies of every open invoice refreshed, the list filled and
// the selected invoice shown.
void ShowInvoicesPage(benchmark::State& state)
{
    Model();
    TZTAVInvoicesFrame frame;
    frame.resize(1400, 900);
    for (auto _ : state) {
        frame.Initialize();
        benchmark::DoNotOptimize(frame.lbInvoices->count());
    }
    state.counters["listed"] = double(frame.lbInvoices->count());
}
BENCHMARK(ShowInvoicesPage)->Unit(benchmark::kMillisecond);

// The invoice overview over all 2,000 invoices.
void BuildOverview(benchmark::State& state)
{
    Model();
    TInvoiceReportFrame frame;
    frame.resize(1400, 900);
    frame.Initialize();
    for (auto _ : state) {
        frame.BuildOverview();
        benchmark::DoNotOptimize(frame.Invoices().size());
    }
    state.counters["invoices"] = double(frame.Invoices().size());
}
BENCHMARK(BuildOverview)->Unit(benchmark::kMillisecond);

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
