// A "Retrieve" answer of 50,000 activities in 50 projects: parsing and writing it with the JSON
// tree. Reports MB/s of the compact text.

#include "cloud/json/JSON.h"

#include <benchmark/benchmark.h>

namespace {

// Builds the answer once and returns the same text on each call: 50 projects of 1,000 activities,
// each activity with 17 fields.
QString RetrieveAnswer()
{
    static const QString text = [] {
        auto root = TJSON::Create();
        root->WriteInteger(QStringLiteral("Response"), 0);
        root->WriteInteger(QStringLiteral("time"), 1700000000);
        TJSON* projects = root->GetValue(QStringLiteral("projects"));
        // Made an empty array so that Add below appends project objects to it; the activities list
        // is made the same way.
        projects->SetIntegerArray({});
        for (int p = 0; p < 50; ++p) {
            TJSON* project = projects->Add();
            project->WriteInteger(QStringLiteral("id"), 1000 + p);
            project->WriteString(QStringLiteral("name"), QStringLiteral("Project ") + QString::number(p));
            TJSON* activities = project->GetValue(QStringLiteral("activities"));
            activities->SetIntegerArray({});
            for (int a = 0; a < 1000; ++a) {
                TJSON* act = activities->Add();
                // Ids run from 1 to 50,000 without repeats: p * 1000 + a + 1.
                act->WriteInteger(QStringLiteral("id"), p * 1000 + a + 1);
                act->WriteString(QStringLiteral("username"), QStringLiteral("Ann Example"));
                // Above the 32-bit range, so the writer and the parser both meet 64-bit integers.
                act->WriteInt64(QStringLiteral("uid"), Q_INT64_C(4611686018427387904) + p * 1000 + a);
                act->WriteInteger(QStringLiteral("project"), 1000 + p);
                // Activities start an hour apart, and each ends 1,800 seconds after its start.
                act->WriteInteger(QStringLiteral("starttime"), 1700000000 + a * 3600);
                act->WriteInteger(QStringLiteral("endtime"), 1700001800 + a * 3600);
                // The quotes in the text mean every description needs escaping when written and
                // unescaping when parsed.
                act->WriteString(QStringLiteral("description"), QStringLiteral("Worked on the \"garden\" plan, part ") + QString::number(a));
                act->WriteString(QStringLiteral("taskname"), QStringLiteral("Planning"));
                act->WriteDouble(QStringLiteral("price"), 85.5);
                act->WriteDouble(QStringLiteral("exprice"), 0);
                act->WriteString(QStringLiteral("status"), QStringLiteral("open"));
                act->WriteInteger(QStringLiteral("statustype"), 0);
                // An empty string here and a null below, so both kinds of empty value occur.
                act->WriteString(QStringLiteral("invoice"), QString());
                act->WriteInteger(QStringLiteral("tasktype"), 0);
                act->WriteBoolean(QStringLiteral("deleted"), false);
                act->WriteBoolean(QStringLiteral("active"), false);
                act->WriteNull(QStringLiteral("synccode"));
            }
        }
        return root->Text();
    }();
    return text;
}

void BM_ParseRetrieveAnswer(benchmark::State& state)
{
    // Converted once outside the loop, so only the parse is timed.
    const QByteArray bytes = RetrieveAnswer().toUtf8();
    for (auto _ : state) {
        // A fresh tree each iteration, so node creation counts in the parse time.
        auto tree = TJSON::Create();
        tree->SetUtf8(bytes);
        benchmark::DoNotOptimize(tree->Count());
    }
    // Iterations times text size, which Google Benchmark reports as bytes per second.
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}
BENCHMARK(BM_ParseRetrieveAnswer)->Unit(benchmark::kMillisecond);

void BM_WriteRetrieveAnswer(benchmark::State& state)
{
    auto tree = TJSON::Create();
    // Parsed once; the loop times only writing the tree back as UTF-8.
    tree->SetText(RetrieveAnswer());
    qint64 size = 0;
    for (auto _ : state) {
        const QByteArray bytes = tree->Utf8Text();
        // Every iteration writes the same tree, so the last size serves for the throughput.
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * size);
}
BENCHMARK(BM_WriteRetrieveAnswer)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
