// Saving and loading a large model through the data-file object tree, beside the tree storage
// alone on the same tree: 200 projects with 100,000 activities in XML and binary form.

#include "model/StoredPassword.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "storage/TreeFiler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

// 200 projects of 500 activities each make the 100,000 activities.
constexpr int ProjectCount = 200;
constexpr int ActivitiesPerProject = 500;

// TBenchData holds the fixture shared by every benchmark. It has a temporary folder, the two file
// paths inside it, and the tree written from the model, so the Tree benchmarks time storage alone
// without converting the model.
struct TBenchData
{
    QTemporaryDir Dir;
    QString XMLFile;
    QString BinaryFile;
    std::unique_ptr<TTreeFilerNode> Tree;  // the model's tree, for the storage-only figures
};

TBenchData& Data()
{
    // A function-local static lambda builds the model, the tree and both files on the first call
    // only.
    static TBenchData* data = [] {
        auto* d = new TBenchData;
        // These settings are made before anything is written, so both files and every later save
        // use them.
        TreeFilerUTF8Mode = true;
        SetStoredPasswordCipher(TStoredPasswordCipher::Defaults());
        TZentavo* root = GetZentavo();
        root->SetUserHash(0x12345678);
        // Clearing after CreateInitialProjects leaves only the ProjectCount projects added below,
        // which the count checks after the load loops depend on.
        root->CreateInitialProjects();
        root->Projects()->Clear();
        root->SetCloudEmail(QStringLiteral("bench@example.com"));
        root->SetCloudPassword(QStringLiteral("bench password"));
        const TDateTime start = EncodeDate(2024, 1, 1);
        for (int p = 0; p < ProjectCount; ++p) {
            TZentavoProject* project = root->Projects()->Add();
            project->SetName(QStringLiteral("Project %1").arg(p));
            project->SetCategory(QStringLiteral("Category %1").arg(p % 7));
            for (int a = 0; a < ActivitiesPerProject; ++a) {
                TZentavoActivity* activity = project->Activities()->Add(true);
                // Each activity starts half a day after the previous one, with a shift of 0.01 day
                // per project. It lasts 1 to 8 hours, so a = 9 lasts (1 + 1)/24, two hours.
                const TDateTime from = start + a * 0.5 + p * 0.01;
                activity->SetStartTime(from);
                activity->SetEndTime(from + (1 + a % 8) / 24.0);
                // Every third activity is Travel at 39; the rest are Work at 59.
                activity->SetTaskName(a % 3 == 0 ? QStringLiteral("Travel") : QStringLiteral("Work"));
                activity->SetPrice(a % 3 == 0 ? 39.0 : 59.0);
                activity->SetDescription(QStringLiteral("Work item %1 of project %2").arg(a).arg(p));
            }
        }
        d->XMLFile = d->Dir.filePath(QStringLiteral("ZentavoData.xml"));
        d->BinaryFile = d->Dir.filePath(QStringLiteral("ZentavoData.bin"));
        d->Tree = TTreeFilerNode::Create();
        // The files are written from this tree, so the load benchmarks have input before they run.
        root->WriteToFiler(d->Tree.get());
        d->Tree->SaveToXML(d->XMLFile, false);
        d->Tree->SaveToBinary(d->BinaryFile);
        return d;
    }();
    return *data;
}

void BM_TreeXMLSave(benchmark::State& state)
{
    TBenchData& d = Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(d.Tree->SaveToXML(d.XMLFile, false));
}

// This times model-to-tree conversion plus the XML write; subtracting BM_ModelToTree leaves the
// share of the write.
void BM_ModelXMLSave(benchmark::State& state)
{
    TBenchData& d = Data();
    for (auto _ : state) {
        auto tree = TTreeFilerNode::Create();
        GetZentavo()->WriteToFiler(tree.get());
        benchmark::DoNotOptimize(tree->SaveToXML(d.XMLFile, false));
    }
}

// The object tree alone, without a file form.
void BM_ModelToTree(benchmark::State& state)
{
    // Called only for its side effect of building the model.
    Data();
    for (auto _ : state) {
        auto tree = TTreeFilerNode::Create();
        GetZentavo()->WriteToFiler(tree.get());
        benchmark::DoNotOptimize(tree.get());
    }
}

void BM_TreeXMLLoad(benchmark::State& state)
{
    TBenchData& d = Data();
    for (auto _ : state) {
        auto tree = TTreeFilerNode::Create();
        benchmark::DoNotOptimize(tree->LoadFromXML(d.XMLFile));
    }
}

void BM_ModelXMLLoad(benchmark::State& state)
{
    TBenchData& d = Data();
    for (auto _ : state) {
        auto tree = TTreeFilerNode::Create();
        tree->LoadFromXML(d.XMLFile);
        // Each iteration reads the tree back into the same root that GetZentavo returns.
        GetZentavo()->ReadFromFiler(tree.get());
    }
    // Checked once after the loop: a wrong project count marks the run as failed instead of
    // reporting a time.
    if (GetZentavo()->Projects()->Count() != ProjectCount)
        state.SkipWithError("model not read back");
}

void BM_TreeBinarySave(benchmark::State& state)
{
    TBenchData& d = Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(d.Tree->SaveToBinary(d.BinaryFile));
}

void BM_ModelBinarySave(benchmark::State& state)
{
    TBenchData& d = Data();
    for (auto _ : state) {
        auto tree = TTreeFilerNode::Create();
        GetZentavo()->WriteToFiler(tree.get());
        benchmark::DoNotOptimize(tree->SaveToBinary(d.BinaryFile));
    }
}

void BM_TreeBinaryLoad(benchmark::State& state)
{
    TBenchData& d = Data();
    for (auto _ : state) {
        auto tree = TTreeFilerNode::Create();
        benchmark::DoNotOptimize(tree->LoadFromBinary(d.BinaryFile));
    }
}

void BM_ModelBinaryLoad(benchmark::State& state)
{
    TBenchData& d = Data();
    for (auto _ : state) {
        auto tree = TTreeFilerNode::Create();
        tree->LoadFromBinary(d.BinaryFile);
        GetZentavo()->ReadFromFiler(tree.get());
    }
    if (GetZentavo()->Projects()->Count() != ProjectCount)
        state.SkipWithError("model not read back");
}

}  // namespace

BENCHMARK(BM_TreeXMLSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelXMLSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelToTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeXMLLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelXMLLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeBinarySave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelBinarySave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeBinaryLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelBinaryLoad)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The model is freed only after every benchmark has run.
    FreeZentavo();
    return 0;
}
