// The main thread's share of a save of 200 projects and 100,000 activities: a save after a
// change takes the model's values and builds the tree around them on the main thread, and leaves
// the entries' nodes, serialising, writing, syncing and renaming to a worker. "longest_pause_ms" is the longest the main thread was held by one save
// (building the tree and handing it over); the target is below 100 ms. The saves after a timer
// start are measured apart: each start adds an entry, so each save has one more than the last.
// The whole save, as Ctrl+S and the end of the program run it, is measured beside them for
// comparison.
//
// Then, in the same run, the real program is started on the same data with ZENTAVO_SAVE_PROBE
// set to "change": it changes an entry a few seconds after each save and reports the longest
// hold of its main thread around each save that follows (the tree, the views it sets off, the
// hand-over of the result). Once more with "timer": it starts the next project's timer in the
// floating window a few seconds after each save. Those figures are printed beside the
// benchmark's.
//
//   bench_autosave [benchmark flags] [--program FILE] [--saves N] [--no-program]

#include "app/datafile/DataFile.h"
#include "model/Projects.h"
#include "model/StoredPassword.h"
#include "model/Zentavo.h"
#include "storage/TreeFiler.h"
#include "tools/data-generator/DataGenerator.h"
#include "bench/common/ProgramStarter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int ProjectCount = 200;
constexpr int ActivityCount = 100000;

// The benchmark's longest main-thread share of a save after a change, and after a timer start.
double gLongestPauseMs = -1;
double gLongestTimerPauseMs = -1;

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
        // As the program writes it: the entries on the worker.
        File.WriteRootDeferred = [](TTreeFilerNode& Root) {
            GetZentavo()->Purge();
            return GetZentavo()->WriteToFilerDeferred(&Root);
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

// The main thread's share of a save started by StartSave; the writer's own time is not the main
// thread's: it is waited for untimed.
double TimedStartSave(benchmark::State& state, TBench& b)
{
    QElapsedTimer t;
    t.start();
    if (!b.File.StartSave(false))
        state.SkipWithError("the save did not start");
    const double started = t.nsecsElapsed() / 1e6;
    state.PauseTiming();
    b.File.WaitForSave();
    state.ResumeTiming();
    return started;
}

// What the main thread spends on a save after a change; the writing runs meanwhile.
void ChangeSaveMainThread(benchmark::State& state)
{
    TBench& b = Bench();
    double longest = 0;
    for (auto _ : state)
        longest = std::max(longest, TimedStartSave(state, b));
    state.counters["longest_pause_ms"] = longest;
    gLongestPauseMs = std::max(gLongestPauseMs, longest);
}

// The same after a timer start: the next project starts while the last one runs on (as a switch
// after a minute or more does), so each save has one entry more than the last.
void TimerStartSaveMainThread(benchmark::State& state)
{
    TBench& b = Bench();
    TZentavoProjectList* projects = GetZentavo()->Projects();
    double longest = 0;
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        projects->GetProject(next++ % projects->Count())->SetActive(true);
        state.ResumeTiming();
        longest = std::max(longest, TimedStartSave(state, b));
    }
    GetZentavo()->SetActiveActivity(nullptr);
    state.counters["longest_pause_ms"] = longest;
    gLongestTimerPauseMs = std::max(gLongestTimerPauseMs, longest);
}

// The model's tree alone, the largest part of the main thread's share (its freeing not timed),
// in memory kept between the builds as the saves keep it.
void TreeBuildOnly(benchmark::State& state)
{
    Bench();
    auto memory = std::make_shared<TTreeFilerMemory>();
    for (auto _ : state) {
        auto tree = TTreeFilerNode::Create(memory);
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

BENCHMARK(ChangeSaveMainThread)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(TimerStartSaveMainThread)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(TreeBuildOnly)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ChangeSaveToDisk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SaveInPlace)->Unit(benchmark::kMillisecond)->Iterations(5);

// The program's own figure: the saves after what Probe makes ("change" or "timer") that its probe
// reports, on the benchmark's data written by this program's version (no install backup owed at
// the start). The first of them is the first save after the program's start.
void RunProgram(const QString& Program, int Saves, const QString& Probe, const char* What, double BenchMs)
{
    auto tree = TTreeFilerNode::Create();
    tree->WriteString(QStringLiteral("ZTAVVersion"), QStringLiteral(ZENTAVO_PROGRAM_VERSION));
    GetZentavo()->WriteToFiler(tree.get());
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!tree->SaveToXML(buffer))
        BenchProgram::Fail("cannot write the data file");
    tree.reset();
    QTemporaryDir temp;
    BenchProgram::TStarter starter(temp.path(), Program);
    starter.SetEnv(QStringLiteral("ZENTAVO_SAVE_PROBE"), Probe);
    std::printf("program %s, platform %s, data file %.1f MB\n", qPrintable(Program), qPrintable(starter.Platform()),
                data.size() / 1e6);
    std::fflush(stdout);
    double longest = 0, first = 0;
    int seen = 0;
    starter.Run(
        data,
        [&](const QByteArray& Line) {
            const QByteArray mark = "longest hold ";
            const qsizetype at = Line.indexOf(mark);
            if (!Line.startsWith("Zentavo save probe:") || at < 0)
                return true;
            ++seen;
            std::printf("  %s\n", Line.constData());
            std::fflush(stdout);
            const double hold = Line.mid(at + mark.size()).split(' ').value(0).toDouble();
            if (seen == 1)
                first = hold;
            longest = std::max(longest, hold);
            return seen < Saves;
        },
        {}, 120000);
    std::printf("longest main-thread hold of a save after %s: program %.1f ms (%d saves, the first %.1f ms), "
                "bench_autosave %.1f ms\n",
                What, longest, seen, first, BenchMs);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QString program = QStringLiteral(ZENTAVO_PROGRAM);
    int saves = 8;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--program" && i + 1 < argc)
            program = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--saves" && i + 1 < argc)
            saves = std::max(1, std::atoi(argv[++i]));
        else if (a == "--no-program")
            program.clear();
    }
    Bench();
    std::printf("data: %d projects, %d activities\n", ProjectCount, ActivityCount);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!program.isEmpty() && QFileInfo(program).isExecutable()) {
        RunProgram(program, saves, QStringLiteral("change"), "a change", gLongestPauseMs);
        RunProgram(program, saves, QStringLiteral("timer"), "a timer start", gLongestTimerPauseMs);
    }
    FreeZentavo();
    return 0;
}
