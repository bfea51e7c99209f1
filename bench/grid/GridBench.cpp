// Filling a large grid by value name and painting one screen of it.
#include "grid/FloatGrid.h"
#include "platform/core/FormatSettings.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

constexpr int Rows = 100000;

const QStringList& Names()
{
    static const QStringList n = {"Text", "Price", "Count", "Done", "Day", "Duration",
                                  "Ratio", "Share", "Kind", "Item", "When", "Note"};
    return n;
}

std::unique_ptr<TFloatGrid> MakeGrid(TGridStrings& items)
{
    auto grid = std::make_unique<TFloatGrid>();
    grid->resize(1200, 800);
    grid->SetFixedCols(0);
    grid->SetColCount(12);
    grid->SetFormats(TGridStrings{"$", "0.00", "i", "b", "&date", "&duration", "g", "0.0%", "[Standard,Fix Price,Budget]",
                                  "lookuplist index", "tdd-mm-yyyy", "$p"});
    // Column 9, "Item" by the order of Names, gets the raw address of items. The list must
    // therefore outlive the grid, which is why each benchmark declares items before it makes a
    // grid.
    grid->Formats().SetObjects(9, reinterpret_cast<qintptr>(&items));
    grid->SetValueNames(TGridStrings(Names()));
    grid->SetColumnHeaders(TGridStrings(Names()));
    grid->SetFormatType(ftColumn);
    grid->SetRowCount(Rows + 1);
    return grid;
}

void Fill(TFloatGrid& g)
{
    // Every row is filled by value name, so each write goes through the name lookup being timed.
    for (int r = 1; r <= Rows; ++r)
    {
        g.SetValueAsString(QStringLiteral("Text"), r, QStringLiteral("Row text"));
        g.SetValueAsDouble(QStringLiteral("Price"), r, r * 0.25);
        g.SetValueAsInteger(QStringLiteral("Count"), r, r);
        g.SetValueAsBool(QStringLiteral("Done"), r, r % 2 == 0);
        // Day cycles over 365 values from 45000; When does the same with half a day added.
        g.SetValueAsDateTime(QStringLiteral("Day"), r, 45000 + r % 365);
        g.SetValueAsDouble(QStringLiteral("Duration"), r, (r % 100) / 24.0);
        g.SetValueAsDouble(QStringLiteral("Ratio"), r, r / 7.0);
        g.SetValueAsDouble(QStringLiteral("Share"), r, r % 100);
        g.SetValueAsInteger(QStringLiteral("Kind"), r, r % 3);
        g.SetValueAsInteger(QStringLiteral("Item"), r, r % 4);
        g.SetValueAsDateTime(QStringLiteral("When"), r, 45000.5 + r % 365);
        g.SetValueAsString(QStringLiteral("Note"), r, QStringLiteral("Open"));
    }
}

void BM_FillByValueName(benchmark::State& state)
{
    TGridStrings items{"One", "Two", "Three", "Four"};
    for (auto _ : state)
    {
        // Grid construction is paused out of the timing, and so is its destruction below; only
        // Fill is timed.
        state.PauseTiming();
        auto grid = MakeGrid(items);
        state.ResumeTiming();
        Fill(*grid);
        // Reading the last row's cell keeps the fill from being optimised away.
        benchmark::DoNotOptimize(grid->Cells(1, Rows));
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FillByValueName)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PaintOneScreen(benchmark::State& state)
{
    TGridStrings items{"One", "Two", "Three", "Four"};
    auto grid = MakeGrid(items);
    Fill(*grid);
    // The view starts mid-grid, at row 50,000.
    grid->SetTopRow(Rows / 2);
    QImage image(grid->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
    {
        grid->render(&image);
        // ClobberMemory makes the rendered pixels count as used.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintOneScreen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Invariant format settings keep number and date text independent of the machine's locale.
    SetFormatSettings(TFormatSettings::Invariant());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
