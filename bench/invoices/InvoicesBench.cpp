/*
 * Times three invoice screens over one model built on first use: the invoices page, the invoice
 * overview and the "Add activities" form. Model() fills the model once under a fixed clock.
 * HarbourInvoice() adds a further project and a draft invoice to that same model on its own first
 * call, so whatever runs after it sees the extra data too. Widgets are made before each timed
 * loop, and the rows they end with are reported as counters. main picks the offscreen Qt platform
 * unless one is set, creates the QApplication the widgets need and frees the model after every
 * benchmark has run.
 */
#include "model/Activities.h"
#include "model/Clients.h"
#include "model/Invoices.h"
#include "model/Projects.h"
#include "model/Tasks.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "reports/invoices/ZentavoInvoiceAddActivities.h"
#include "reports/invoices/ZentavoInvoiceReportFrame.h"
#include "reports/invoices/ZentavoInvoicesFrameUnit.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>

namespace {

constexpr int ProjectCount = 200;
constexpr int ActivitiesPerProject = 500;  // 100,000 in all
constexpr int InvoiceCount = 2000;         // 50 activities each
// 10 invoices per project; with 500 activities per project, each invoice gets 50 of them.
constexpr int InvoicesPerProject = InvoiceCount / ProjectCount;

// 200 projects with 100,000 activities over two years, all on one of 2,000 invoices: half of
// them open (Draft or Submitted), the rest Approved, Paid or Rejected; 50 clients.
TZentavo* Model()
{
    // The lambda runs on the first call only; later calls return the same root, already filled.
    static TZentavo* root = [] {
        // Static, so the capture-free lambda given to SetNowFunction can still read it, and every
        // date below is fixed relative to it.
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
            // Client numbers are kept so projects can take them in turn: project p gets client p %
            // 50, so projects 3 and 53 share client 3.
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
                // Dates step 73 days from two years back (10 × 73 = 730), shifted by p hundredths
                // of a day so that no two projects share exact times.
                inv->SetDate(now - 730 + 73.0 * k + p * 0.01);
                numbers << inv->Number();
            }
            for (int i = 0; i < ActivitiesPerProject; ++i) {
                TZentavoActivity* a = project->Activities()->Add(true);
                // Starts are spread evenly over the 730 days, plus p thousandths of a day; i = 250
                // starts 365 days before now. Each activity lasts 1.5 hours.
                const TDateTime start = now - 730 + (730.0 * i) / ActivitiesPerProject + p * 0.001;
                a->SetStartTime(start);
                a->SetEndTime(start + 1.5 / 24);
                a->SetTaskName(tasks[i % 3]);
                a->SetPrice(59 + i % 2);
                // i * 10 / 500 is i / 50, so activities 0 to 49 go on the project's first invoice,
                // 50 to 99 on the second, and so on, 50 each.
                a->SetInvoiceNumber(numbers[i * InvoicesPerProject / ActivitiesPerProject]);
            }
        }
        // Runs once every activity carries its invoice number and before any status is set below.
        invoices->UpdateInvoiceItems();
        // Per ten invoices: three Draft and two Submitted (the open half), then two Approved, two
        // Paid and one Rejected.
        const TZentavoInvoiceStatus statuses[] = {isDraft, isApproved, isSubmitted, isPaid, isDraft,
                                                  isRejected, isSubmitted, isPaid, isDraft, isApproved};
        for (int i = 0; i < invoices->Count(); ++i) {
            TZentavoInvoice* inv = invoices->GetInvoice(i);
            inv->ComputeInvoiceEntries(true);
            inv->SetStatus(statuses[i % 10]);
        }
        // Both filter settings are set once here, so every frame built later starts from the same
        // ones.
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
    // Called first so that building the model stays out of the timing and the frame is made over
    // the full data.
    Model();
    TZTAVInvoicesFrame frame;
    frame.resize(1400, 900);
    for (auto _ : state) {
        // Each iteration times a whole Initialize; the list count keeps its result in use.
        frame.Initialize();
        benchmark::DoNotOptimize(frame.lbInvoices->count());
    }
    // Rows listed by the last iteration.
    state.counters["listed"] = double(frame.lbInvoices->count());
}
BENCHMARK(ShowInvoicesPage)->Unit(benchmark::kMillisecond);

// The invoice overview over all 2,000 invoices.
void BuildOverview(benchmark::State& state)
{
    Model();
    TInvoiceReportFrame frame;
    frame.resize(1400, 900);
    // Initialized once, so only BuildOverview is timed.
    frame.Initialize();
    for (auto _ : state) {
        frame.BuildOverview();
        benchmark::DoNotOptimize(frame.Invoices().size());
    }
    state.counters["invoices"] = double(frame.Invoices().size());
}
BENCHMARK(BuildOverview)->Unit(benchmark::kMillisecond);

constexpr int ListedRows = 600;
// TickedRows of the ListedRows rows are ticked before the tick benchmark's loop.
constexpr int TickedRows = 100;

// A draft invoice billing 50 entries of "Harbour" on one line, and 600 open entries of that line
// dated before, between and after them, added to the model above.
TZentavoInvoice* HarbourInvoice()
{
    // Built on the first call and kept. It adds a project and an invoice to Model()'s root, and
    // both stay there for the rest of the run.
    static TZentavoInvoice* invoice = [] {
        TZentavo* r = Model();
        TZentavoProject* project = r->Projects()->Add();
        project->SetName(QStringLiteral("Harbour"));
        TZentavoInvoice* inv = r->Invoices()->AddNew(QStringLiteral("2024-HARBOUR"));
        const TDateTime first = EncodeDateTime(2024, 6, 3, 9, 0, 0, 0);
        // 650 entries. i % 13 == 6 picks i = 6, 19, …, 643, which is 50 of them, so 600 stay open:
        // six before the first billed one, six after the last, and the rest in between.
        for (int i = 0; i < ListedRows + 50; ++i) {
            TZentavoActivity* a = project->Activities()->Add(true);
            // Entries start six hours apart.
            a->SetStartTime(first + i * 0.25);
            // Durations with odd seconds, so the line's hundredths and cents are shared.
            a->SetEndTime(first + i * 0.25 + (1800 + 37 * i % 5400) / 86400.0);
            a->SetTaskName(QStringLiteral("Work"));
            // A price with a third decimal, so amounts do not come out in whole cents.
            a->SetPrice(62.333);
            a->SetDescription(QStringLiteral("Entry %1").arg(i));
            if (i % 13 == 6)
                a->SetInvoiceNumber(inv->Number());
        }
        // Refreshes only this invoice's copies, then groups them into entries.
        r->Invoices()->UpdateInvoiceItems(inv);
        inv->ComputeInvoiceEntries(true);
        return inv;
    }();
    return invoice;
}

// "Add activities" on a project of 600 listed entries.
void ChooseProject(TAddInvoiceActivitiesForm& Form)
{
    // Prepare runs on every call, so each ListAddActivities iteration includes it.
    Form.Prepare(HarbourInvoice());
    Form.cbProject->setCurrentIndex(Form.cbProject->findText(QStringLiteral("Harbour")));
    // setCurrentIndex alone does not emit activated, which Qt emits only for user choices, so it
    // is emitted here to run the form's reaction.
    emit Form.cbProject->activated(Form.cbProject->currentIndex());
}

// Choosing the project: the 600 rows listed with what each bills.
void ListAddActivities(benchmark::State& state)
{
    TAddInvoiceActivitiesForm form;
    for (auto _ : state) {
        ChooseProject(form);
        // Reading row 0's amount text keeps the listing work in use.
        benchmark::DoNotOptimize(form.RowAmountText(0));
    }
    state.counters["listed"] = double(form.clbActivities->count());
}
BENCHMARK(ListAddActivities)->Unit(benchmark::kMillisecond);

// One tick in "Add activities" with 100 of the 600 rows ticked: the rows and the totals answer.
void TickAddActivitiesRow(benchmark::State& state)
{
    TAddInvoiceActivitiesForm form;
    ChooseProject(form);
    QListWidget* list = form.clbActivities;
    for (int r = 0; r < TickedRows; ++r)
        list->item(r * ListedRows / TickedRows)->setCheckState(Qt::Checked);
    int ticked = 0;
    for (auto _ : state) {
        // Ticked and unticked in turn: 101 and 100 rows ticked.
        QListWidgetItem* item = list->item(ListedRows / 2 + 1);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        benchmark::DoNotOptimize(form.RowAmountText(ListedRows / 2 + 1));
    }
    // Counted after the loop, so the counter shows 100 or 101 depending on whether the iteration
    // count was even or odd.
    for (int r = 0; r < list->count(); ++r)
        ticked += list->item(r)->checkState() == Qt::Checked;
    state.counters["listed"] = double(list->count());
    state.counters["ticked"] = double(ticked);
}
BENCHMARK(TickAddActivitiesRow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Offscreen only when the caller has not chosen a platform, so the benchmarks run without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Freed only after every benchmark, since all of them share the model.
    FreeZentavo();
    return 0;
}
