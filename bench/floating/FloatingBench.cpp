/*
 * Times three paths of the floating project window on a fixed model: syncing its buttons from the
 * root, realigning the project buttons, and refreshing the buttons then rendering the form into a
 * pixmap. Root builds the model, installs the window and calls Execute once. Window and every
 * benchmark go through it, so whichever benchmark runs first pays for setup outside its timed
 * loop.
 */
#include "app/floating/FloatingWindow.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

// Targets: ReSyncButtons and ReAlign with 500 projects under 50 ms each; repainting the rows
// under 10 ms.

namespace {

constexpr int ProjectCount = 500;

// 500 projects with a few activities each, one of them running, and the floating window shown.
TZentavo* Root()
{
    static TZentavo* root = [] {
        // A fixed now makes every activity's time and the running state the same on each run.
        static const TDateTime now = EncodeDateTime(2024, 11, 15, 9, 0, 0, 0);
        SetNowFunction([] { return now; });
        TZentavo* r = GetZentavo();
        r->Tasks()->Add("Work")->SetPrice(59);
        for (int p = 0; p < ProjectCount; ++p)
        {
            TZentavoProject* project = r->Projects()->Add();
            project->SetName(QStringLiteral("Project %1").arg(p));
            for (int i = 0; i < 20; ++i)
            {
                TZentavoActivity* a = project->Activities()->Add(true);
                // Activity i starts i days after now − 30 and lasts 1.5 hours, so i = 0 starts 30
                // days before now.
                a->SetStartTime(now - 30 + i);
                a->SetEndTime(now - 30 + i + 1.5 / 24);
                a->SetTaskName(QStringLiteral("Work"));
            }
        }
        // Project index 3 is set active, the one running project.
        r->Projects()->GetProject(3)->SetActive(true);
        // The window is installed before Execute is called.
        r->SetFloatingWindow(std::make_unique<TDesktopAlertFloatingWindow>(r));
        r->Execute();
        return r;
    }();
    return root;
}

TDesktopAlertFloatingWindow* Window()
{
    return static_cast<TDesktopAlertFloatingWindow*>(Root()->FloatingWindow());
}

void BM_ReSyncButtons(benchmark::State& state)
{
    TZentavo* root = Root();
    for (auto _ : state)
        root->ReSyncButtons();
}
BENCHMARK(BM_ReSyncButtons)->Unit(benchmark::kMillisecond);

void BM_ReAlign(benchmark::State& state)
{
    TProjectButtons* buttons = Window()->Projects();
    for (auto _ : state)
        buttons->ReAlign();
}
BENCHMARK(BM_ReAlign)->Unit(benchmark::kMillisecond);

void BM_RepaintRows(benchmark::State& state)
{
    TJvFormDesktopAlert* form = Window()->Form();
    TProjectButtons* buttons = Window()->Projects();
    // One pixmap of the form's size is reused by every render.
    QPixmap target(form->size());
    for (auto _ : state)
    {
        buttons->RefreshButtons();
        form->render(&target);
    }
}
BENCHMARK(BM_RepaintRows)->Unit(benchmark::kMillisecond);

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
