// The main thread's share of a save of 200 projects and 100,000 activities: a save after a
// change builds the tree on the main thread and leaves serialising, writing, syncing and
// renaming to a worker. "longest_pause_ms" is the longest the main thread was held by one save
// (building the tree and handing it over); the target is below 100 ms. The whole save, as
// Ctrl+S and the end of the program run it, is measured beside it for comparison.

#include "app/datafile/DataFile.h"
#include "model/StoredPassword.h"
#include "model/Zentavo.h"
#include "storage/TreeFiler.h"
#include "tools/data-generator/DataGenerator.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int ProjectCount = 200;
constexpr int ActivityCount = 100000;

class TQuietUI : public TDataFileUI
{
public:
    TDataFileAnswer AskRecovery(const QString&) override { return dfaIgnore; }
    TDataFileAnswer AskMissing(const QString&) override { return dfaIgnore; }
    void ShowMessage(const QString& Text) override { std::fprintf(stderr, "%s\n", qPrintable(Text)); }
    QString LocateFile(const QString&, const QString&) override { return QString(); }
    void ProcessMessages(int) override {}
    void Terminate() override {}
    void Log(const QString& Text) override { std::fprintf(stderr, "%s\n", qPrintable(Text)); }
};

struct TBench
{
    QTemporaryDir Dir;
    TQuietUI UI;
    TZentavoDataFile File{UI};
    TBench()
    {
        TreeFilerUTF8Mode = true;
        SetStoredPasswordCipher(TStoredPasswordCipher::Defaults());
        TZentavo* root = GetZentavo();
        root->SetUserHash(0x12345678);
        GenerateZentavoData(root, ProjectCount, ActivityCount);
        File.DataFolder = Dir.path();
        File.ProgramVersion = QStringLiteral("1.0.0.0");
        File.WriteRoot = [](TTreeFilerNode& Root) {
            GetZentavo()->Purge();
            GetZentavo()->WriteToFiler(&Root);
        };
        // The worker's result is taken in place; the benchmark has no event loop.
        File.PostToMain = [](std::function<void()>) {};
        if (!File.Save(psmSilent))
            qFatal("the first save failed");
    }
};

TBench& Bench()
{
    static TBench* bench = new TBench;
    return *bench;
}

// What the main thread spends on a save after a change; the writing runs meanwhile.
void ChangeSaveMainThread(benchmark::State& state)
{
    TBench& b = Bench();
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (!b.File.StartSave(false))
            state.SkipWithError("the save did not start");
        const double started = t.nsecsElapsed() / 1e6;
        state.PauseTiming();
        // The writer's own time is not the main thread's: wait for it untimed.
        b.File.WaitForSave();
        state.ResumeTiming();
        longest = std::max(longest, started);
    }
    state.counters["longest_pause_ms"] = longest;
}

// The model's tree alone, the largest part of the main thread's share (its freeing not timed).
void TreeBuildOnly(benchmark::State& state)
{
    Bench();
    for (auto _ : state) {
        auto tree = TTreeFilerNode::Create();
        GetZentavo()->WriteToFiler(tree.get());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}

// The worker's part, timed from the start to the file on disk.
void ChangeSaveToDisk(benchmark::State& state)
{
    TBench& b = Bench();
    for (auto _ : state) {
        b.File.StartSave(false);
        b.File.WaitForSave();
    }
}

// A save held on the main thread from start to end (Ctrl+S, the end of the program).
void SaveInPlace(benchmark::State& state)
{
    TBench& b = Bench();
    for (auto _ : state)
        if (!b.File.Save(psmSilent, false))
            state.SkipWithError("the save failed");
}

}  // namespace

BENCHMARK(ChangeSaveMainThread)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(TreeBuildOnly)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ChangeSaveToDisk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SaveInPlace)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Bench();
    std::printf("data: %d projects, %d activities\n", ProjectCount, ActivityCount);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeZentavo();
    return 0;
}
