// Splitting one long delimited line of the text import. The split is a single pass, so the time
// grows with the line's length: the largest case, a line of about 7 MB (a million fields),
// should take well under a second, and the reported complexity should be O(N).
#include "grid/ImportTable.h"

#include <benchmark/benchmark.h>

namespace {

QString LongLine(qint64 fields, bool quoted)
{
    QString line;
    line.reserve(fields * (quoted ? 10 : 7));
    for (qint64 i = 0; i < fields; ++i)
    {
        if (i > 0)
            line += QLatin1Char(',');
        line += quoted ? QStringLiteral("\"v,%1\"").arg(i % 1000, 3, 10, QLatin1Char('0'))
                       : QStringLiteral("f%1").arg(i % 100000, 5, 10, QLatin1Char('0'));
    }
    return line;
}

void SplitLongLine(benchmark::State& state, bool quoted)
{
    const QString line = LongLine(state.range(0), quoted);
    for (auto _ : state)
    {
        const QStringList fields = SplitDelimitedLine(line, QStringLiteral(","), QLatin1Char('"'));
        if (fields.size() != state.range(0))
            state.SkipWithError("wrong number of fields");
        benchmark::DoNotOptimize(fields);
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * line.size() * qint64(sizeof(QChar)));
}

void BM_SplitLongPlainLine(benchmark::State& state)
{
    SplitLongLine(state, false);
}
BENCHMARK(BM_SplitLongPlainLine)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_SplitLongQuotedLine(benchmark::State& state)
{
    SplitLongLine(state, true);
}
BENCHMARK(BM_SplitLongQuotedLine)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
