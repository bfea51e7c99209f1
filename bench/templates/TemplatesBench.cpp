// Invoice rendering: the render data of a large invoice, and InvoiceLindra laying out every page.
// Targets for an invoice of 5,000 activity copies in layout 2: render data under 100 ms;
// InitializeTemplate plus every page through a counting callback under 500 ms; the whole
// invoice exported as a PDF file through the template host under 3 s.

#include "model/Invoices.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "platform/FontSubstitution.h"
#include "plugins/invoice/InvoiceLindra.h"
#include "reports/printing/PrintPDF.h"
#include "reports/printing/ZentavoPrintTemplates.h"
#include "reports/printing/InvoiceRenderData.h"
#include "storage/TreeFiler.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

namespace {

// Number of activities on the one invoice; 5,000 is the size the header's targets refer to.
constexpr int ActivityCount = 5000;

// Built once and shared by all benchmarks. The clock is fixed first, so every date derived from
// now is the same on each run. Then come two priced tasks, one project, one client and 5,000
// activities, each linked to the invoice, before ComputeInvoiceEntries builds its entries.
TZentavoInvoice* LargeInvoice()
{
    static TZentavoInvoice* invoice = [] {
        TreeFilerUTF8Mode = true;
        // Static so the captureless lambda handed to SetNowFunction can use it.
        static TDateTime now = EncodeDateTime(2024, 11, 15, 9, 0, 0, 0);
        SetNowFunction([] { return now; });
        TZentavo* root = GetZentavo();
        root->SetCurrency(QStringLiteral("€"));
        root->Tasks()->Add(QStringLiteral("Work"))->SetPrice(80);
        root->Tasks()->Add(QStringLiteral("Design"))->SetPrice(95);
        TZentavoProject* project = root->Projects()->Add();
        project->SetName(QStringLiteral("Website"));
        TZentavoInvoice* inv = root->Invoices()->AddNew(QStringLiteral("2024-100"));
        TZentavoClient* client = root->Clients()->AddNew();
        client->SetName(QStringLiteral("Crème Brûlée Café"));
        inv->SetClientNumber(client->Number());
        root->Invoices()->SetPaymentInformation(QStringLiteral("Pay within [due] days|IBAN NL00 BANK 0123|Thank you"));
        for (int i = 0; i < ActivityCount; ++i) {
            TZentavoActivity* a = project->Activities()->Add(true);
            // Starts advance by 0.05 per activity, beginning 300 before now, so activity 20 starts
            // 1.0 after activity 0. Each activity lasts 1.5/24.
            const TDateTime start = now - 300 + i * 0.05;
            a->SetStartTime(start);
            a->SetEndTime(start + 1.5 / 24);
            // Every third activity (i = 0, 3, 6 and so on) gets Design; the rest get Work.
            a->SetTaskName(i % 3 ? QStringLiteral("Work") : QStringLiteral("Design"));
            a->SetDescription(QStringLiteral("Activity number %1 with a description").arg(i));
            a->SetInvoiceNumber(inv->Number());
            inv->Activities()->AddActivity(*a);
        }
        inv->ComputeInvoiceEntries(true);
        return inv;
    }();
    return invoice;
}

// The same node is refilled on every pass; only FillInvoiceRenderData is timed.
void RenderData(benchmark::State& state)
{
    TZentavoInvoice* invoice = LargeInvoice();
    auto node = TTreeFilerNode::Create();
    for (auto _ : state) {
        FillInvoiceRenderData(node.get(), invoice);
        benchmark::DoNotOptimize(node->NodeCount());
    }
}
BENCHMARK(RenderData)->Unit(benchmark::kMillisecond);

// Callback calls of the latest iteration, reset at the start of each.
long gCalls = 0;
// Fixed metrics: a font's cell is its size x 6, a character half of that wide.
int gHeight = 60;
// Answers only font and text-width requests and leaves *Res untouched for every other op. The last
// font set stays in gHeight, so widths follow it: after a font of size 10, height is 60 and a
// 10-character text is 10 × 60 / 2 = 300 wide.
void CountingCallback(int32_t Op, int32_t, int32_t B, int32_t, int32_t, const char16_t* Text, int32_t* Res)
{
    ++gCalls;
    if (Op == opFont) {
        gHeight = B * 6;
        *Res = gHeight;
    } else if (Op == opTextWidth) {
        int n = 0;
        while (Text && Text[n])
            ++n;
        *Res = n * gHeight / 2;
    }
}

void RenderAllPages(benchmark::State& state)
{
    auto node = TTreeFilerNode::Create();
    FillInvoiceRenderData(node.get(), LargeInvoice());
    // Written after the fill, so layout 2 overrides whatever the fill chose.
    node->WriteInteger(QStringLiteral("InvoiceLayout"), 2);
    QStringList lines;
    node->SaveToXML(lines);
    QString text;
    // The XML lines are joined with CRLF into one text, which Initialize receives as UTF-16.
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    const TTemplateRect print{124, 175, 2356, 3333};
    // The printable width is 2356 − 124 = 2232, divided by TEMPLATE_DESIGN_WIDTH.
    const double scale = (print.Right - print.Left) / TEMPLATE_DESIGN_WIDTH;
    TInvoiceLindra lindra;
    int pages = 0;
    for (auto _ : state) {
        gCalls = 0;
        lindra.Initialize(reinterpret_cast<const char16_t*>(text.utf16()));
        pages = 0;
        // The loop ends when RenderPage returns false or after 100,000 pages. The increment after
        // it counts that last call as a page too.
        while (lindra.RenderPage(print, scale, &CountingCallback) && pages < 100000)
            ++pages;
        ++pages;
        lindra.Finalize();
    }
    state.counters["pages"] = pages;
    state.counters["calls"] = double(gCalls);
}
BENCHMARK(RenderAllPages)->Unit(benchmark::kMillisecond);

// Looks up the template by its display name among the loaded template libraries, then renders once
// per iteration to the same file in a temporary folder. A failed export stops the benchmark with
// its error text.
void ExportPDF(benchmark::State& state)
{
    auto node = TTreeFilerNode::Create();
    FillInvoiceRenderData(node.get(), LargeInvoice());
    node->WriteInteger(QStringLiteral("InvoiceLayout"), 2);
    InstallFontSubstitutions();
    TZentavoTemplate::RefreshDLLList();
    QList<TZentavoTemplateItem> items;
    TZentavoTemplate::GetTemplates(rtInvoice, items);
    int index = -1;
    for (const auto& i : items)
        if (i.DisplayName == QStringLiteral("Lindra"))
            index = i.Index;
    if (index < 0) {
        state.SkipWithError("InvoiceLindra.so is not in Templates/ beside the program");
        return;
    }
    TZentavoTemplate renderer(index, node.get());
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        const TPDFResult r = WriteTemplatePDF(renderer, dir.filePath(QStringLiteral("bench.pdf")));
        if (!r.Ok) {
            state.SkipWithError(r.Error.toUtf8().constData());
            return;
        }
        pages = r.Pages;
    }
    state.counters["pages"] = pages;
}
BENCHMARK(ExportPDF)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // PDF output needs fonts, so a GUI application; it shows nothing.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
