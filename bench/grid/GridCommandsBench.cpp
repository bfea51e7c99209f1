// Whole-grid commands on a large grid: sorting by a number column, pasting a block and
// exporting every row.
#include "grid/FloatGrid.h"
#include "grid/GridDialogs.h"

#include <benchmark/benchmark.h>

namespace {

// 100,000 data rows, with row 0 left as the header.
constexpr int CommandRows = 100000;

std::unique_ptr<TFloatGrid> MakeCommandGrid()
{
    auto grid = std::make_unique<TFloatGrid>();
    grid->SetColCount(6);
    grid->SetFormats(TGridStrings{"$", "$", "0.00", "i", "$", "0.00"});
    grid->SetRowCount(CommandRows + 1);
    for (int r = 1; r <= CommandRows; ++r)
    {
        // Multiplying by 7919 modulo CommandRows scrambles the text order; r = 2 gives "Row
        // 15838".
        grid->SetCells(1, r, QStringLiteral("Row ") + QString::number((r * 7919) % CommandRows));
        // Scrambled numbers: r = 1 gives 104729 % 100003 = 4726, and 4726/7 ≈ 675.14.
        grid->SetCells(2, r, QString::number(((r * 104729) % 100003) / 7.0));
        grid->SetCells(3, r, QString::number(r % 97));
        grid->SetCells(4, r, QStringLiteral("note, with a comma"));
        // Each row gets its row number as the ID of column 1.
        grid->SetCellID(1, r, r);
    }
    return grid;
}

void BM_SortRowsByNumber(benchmark::State& state)
{
    auto grid = MakeCommandGrid();
    bool descending = false;
    for (auto _ : state)
    {
        grid->SortRows(2, false, descending);
        // The direction flips each iteration, so every sort reverses the order the last one left
        // instead of meeting rows already in order.
        descending = !descending;
    }
}
BENCHMARK(BM_SortRowsByNumber)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_SortRowsByText(benchmark::State& state)
{
    auto grid = MakeCommandGrid();
    bool descending = false;
    for (auto _ : state)
    {
        grid->SortRows(1, true, descending);
        descending = !descending;
    }
}
BENCHMARK(BM_SortRowsByText)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_PasteBlock(benchmark::State& state)
{
    auto grid = MakeCommandGrid();
    QString text;
    // The block is 10,000 lines of five tab-separated fields.
    for (int r = 0; r < 10000; ++r)
        text += QStringLiteral("a\t1.5\t3\tfree text\t2\r\n");
    for (auto _ : state)
    {
        // The selection is reset to the top-left data cell, so every paste starts at the same
        // place.
        grid->SetSelection({1, 1, 1, 1});
        grid->PasteText(text);
    }
}
BENCHMARK(BM_PasteBlock)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportAllRows(benchmark::State& state)
{
    auto grid = MakeCommandGrid();
    for (auto _ : state)
    {
        QStringList lines;
        grid->ExportData(QStringLiteral(","), QString(), &lines, false, true, true);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_ExportAllRows)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
