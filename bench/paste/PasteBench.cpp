// Pasting many lines below the last row of the hour table: each line becomes an entry, and the
// cost grows with the lines, not with the table. The table shows one project of 100,000 entries
// (a generated data file); the lines are the table's own copy of some of its rows.
//
//   bench_paste                      the paste of 5,000 and of 100,000 lines (CPU time), as the
//                                    table's own copy and as the texts its cells show
//   bench_paste --write-data FILE    writes the generated data file for a try by hand
#include "app/mainwindow/HourTable.h"
#include "grid/FloatGrid.h"
#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "storage/TreeFiler.h"
#include "tools/data-generator/DataGenerator.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>

#include <cstdio>
#include <cstring>

namespace {

constexpr int ActivityCount = 100000;

void Generate()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static const TDateTime now = EncodeDateTime(2025, 1, 15, 9, 0, 0, 0);
    SetNowFunction([] { return now; });
    TZentavo* root = GetZentavo();
    root->SetUserHash(0x12345678);
    GenerateZentavoData(root, 1, ActivityCount);
}

THourTable& Table()
{
    static THourTable* table = [] {
        Generate();
        auto* t = new THourTable(GetZentavo());
        t->resize(1000, 600);
        t->show();
        t->SetSelectedProject(GetZentavo()->Projects()->GetProject(0));
        return t;
    }();
    return *table;
}

// Lines of every column of the table's first rows, repeated: as its own copy holds them (stored
// values, pasted back as they are), or as the cells show them (read as typing them would be).
QString Lines(int Count, bool AsShown)
{
    TFloatGrid* g = Table().pgHourTable;
    g->SetSelection({1, 1, g->ColCount() - 1, 50});
    g->CopyToClipboard(AsShown);
    const QStringList rows = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QString text;
    for (int i = 0; i < Count; ++i)
        text += rows[i % rows.size()] + QStringLiteral("\r\n");
    return text;
}

void BM_PasteBelowTheLastRow(benchmark::State& state)
{
    THourTable& t = Table();
    TFloatGrid* g = t.pgHourTable;
    const bool asShown = state.range(1) != 0;
    const QString text = Lines(int(state.range(0)), asShown);
    for (auto _ : state) {
        state.PauseTiming();
        t.RefreshTable(true);
        const int rowsBefore = g->RowCount();
        g->SetSelection({1, rowsBefore - 1, 1, rowsBefore - 1});
        state.ResumeTiming();
        g->PasteText(text, !asShown);
        state.PauseTiming();
        if (g->RowCount() != rowsBefore - 1 + int(state.range(0)))
            state.SkipWithError("the paste did not add its rows");
        state.counters["rows before"] = rowsBefore - 1;
        state.ResumeTiming();
    }
}
// Arguments: lines, and whether they are the texts the cells show (1) or the table's own copy (0).
BENCHMARK(BM_PasteBelowTheLastRow)
    ->ArgNames({"lines", "shown"})
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

int WriteDataFile(const char* FileName)
{
    Generate();
    auto tree = TTreeFilerNode::Create();
    GetZentavo()->WriteToFiler(tree.get());
    if (!tree->SaveToXML(QString::fromLocal8Bit(FileName), false)) {
        std::fprintf(stderr, "cannot write %s\n", FileName);
        return 1;
    }
    std::printf("%s: %d entries\n", FileName, ActivityCount);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program reads and writes its data file.
    TreeFilerUTF8Mode = true;
    if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0)
        return WriteDataFile(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
