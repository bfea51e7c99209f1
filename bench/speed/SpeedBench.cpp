// The data file and the report side by side with the plain libraries on the same bytes, on one
// generated file of 200 projects and 100,000 activities: pugixml's DOM parse beside the tree's
// XML load, zlib's inflate beside the binary load, zlib's deflate and the tree's writers beside
// the model's saves, and the report aggregation of every activity. Compare the figures of one run.
// The loads and their references also count this thread's user CPU time (the "user_ms" counter):
// unlike wall time it carries no page-fault cost, which differs from machine to machine. At the
// end a table puts each load beside its reference, in user CPU and in wall time. The whole loads
// start, as the program does, from an empty model.
//
// For a profile: "--write BASE" writes the generated file to BASE.xml and BASE.bin, and
// "--load-loop xml|binary FILE COUNT [model|model-only]" loads it COUNT times and prints the
// user CPU time of each step. "--resave IN OUT" loads IN (.xml or binary) and saves it to OUT in
// the same form, for a comparison of the bytes.

#include "model/Projects.h"
#include "model/ReportItems.h"
#include "model/StoredPassword.h"
#include "model/Zentavo.h"
#include "storage/TreeFiler.h"
#include "tools/data-generator/DataGenerator.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <QCoreApplication>
#include <QProcess>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

namespace {

constexpr int ProjectCount = 200;
constexpr int ActivityCount = 100000;

struct TBenchData
{
    QTemporaryDir Dir;
    QString XMLFile;
    QString BinaryFile;
    QByteArray XMLBytes;
    QByteArray BinaryBytes;
    size_t InflatedSize = 0;
    std::unique_ptr<TTreeFilerNode> Tree;
};

QByteArray ReadAll(const QString& FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(FileName));
    return f.readAll();
}

size_t Inflate(const QByteArray& In, std::vector<unsigned char>& Out)
{
    z_stream z{};
    if (inflateInit2(&z, 15) != Z_OK)
        return 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.constData()));
    z.avail_in = uInt(In.size());
    z.next_out = Out.data();
    z.avail_out = uInt(Out.size());
    const int rc = inflate(&z, Z_FINISH);
    const size_t n = z.total_out;
    inflateEnd(&z);
    return rc == Z_STREAM_END ? n : 0;
}

TBenchData& Data()
{
    static TBenchData* data = [] {
        auto* d = new TBenchData;
        TreeFilerUTF8Mode = true;
        SetStoredPasswordCipher(TStoredPasswordCipher::Defaults());
        TZentavo* root = GetZentavo();
        root->SetUserHash(0x12345678);
        GenerateZentavoData(root, ProjectCount, ActivityCount);
        // ZENTAVO_BENCH_KEEP_DATA keeps the generated files for a look or a profile.
        d->Dir.setAutoRemove(!qEnvironmentVariableIsSet("ZENTAVO_BENCH_KEEP_DATA"));
        d->XMLFile = d->Dir.filePath(QStringLiteral("ZentavoData.xml"));
        d->BinaryFile = d->Dir.filePath(QStringLiteral("ZentavoData.bin"));
        d->Tree = TTreeFilerNode::Create();
        root->WriteToFiler(d->Tree.get());
        if (!d->Tree->SaveToXML(d->XMLFile, false) || !d->Tree->SaveToBinary(d->BinaryFile))
            qFatal("cannot write the generated data file");
        d->XMLBytes = ReadAll(d->XMLFile);
        d->BinaryBytes = ReadAll(d->BinaryFile);
        // The uncompressed size, found once by inflating into a generous buffer.
        std::vector<unsigned char> out(size_t(d->XMLBytes.size()) * 2 + (1 << 20));
        d->InflatedSize = Inflate(d->BinaryBytes, out);
        if (d->InflatedSize == 0)
            qFatal("cannot inflate the binary data file");
        return d;
    }();
    return *data;
}


// ---- user CPU and wall time of the measured part --------------------------------------------------

struct TCost
{
    double UserSeconds = 0;
    double WallSeconds = 0;
    qint64 Runs = 0;
    double UserMs() const { return Runs ? UserSeconds * 1000 / double(Runs) : 0; }
    double WallMs() const { return Runs ? WallSeconds * 1000 / double(Runs) : 0; }
};

// The figures of each benchmark's last run, by name.
std::map<std::string, TCost>& Costs()
{
    static std::map<std::string, TCost> costs;
    return costs;
}

double ThreadUserSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6;
}

// Starts a fresh account for the benchmark; Google Benchmark runs a function several times to
// find its iteration count, and the last run's figures count.
TCost& CostOf(const char* Name)
{
    return Costs()[Name] = TCost();
}

// Adds the user CPU and wall time of its own life to Cost.
class TMeasure
{
public:
    explicit TMeasure(TCost& Cost) : fCost(Cost), fUser(ThreadUserSeconds()), fWall(std::chrono::steady_clock::now()) {}
    ~TMeasure()
    {
        fCost.UserSeconds += ThreadUserSeconds() - fUser;
        fCost.WallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - fWall).count();
        ++fCost.Runs;
    }
    TMeasure(const TMeasure&) = delete;
    TMeasure& operator=(const TMeasure&) = delete;

private:
    TCost& fCost;
    double fUser;
    std::chrono::steady_clock::time_point fWall;
};

void ReportUserTime(benchmark::State& state, const TCost& Cost)
{
    state.counters["user_ms"] = Cost.UserMs();
}

void SetBytes(benchmark::State& state, qint64 Bytes)
{
    state.SetBytesProcessed(state.iterations() * Bytes);
}

// A load at start meets an empty model and a heap without freed blocks: the model read before
// goes first, unmeasured, and the heap hands back what it freed.
void FreshModel(benchmark::State& state)
{
    state.PauseTiming();
    FreeZentavo();
    GetZentavo();
    malloc_trim(0);
    state.ResumeTiming();
}

// ---- XML load ----------------------------------------------------------------------------------

void PugiXMLParse(benchmark::State& state)
{
    TBenchData& d = Data();
    TCost& cost = CostOf(__func__);
    for (auto _ : state) {
        pugi::xml_document doc;
        {
            TMeasure m(cost);
            if (!doc.load_file(d.XMLFile.toLocal8Bit().constData()))
                state.SkipWithError("pugixml could not parse the file");
        }
        benchmark::DoNotOptimize(doc.first_child());
        // Freeing the document is not counted, as the tree's free is not.
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    ReportUserTime(state, cost);
    SetBytes(state, d.XMLBytes.size());
}

void TreeXMLLoad(benchmark::State& state)
{
    TBenchData& d = Data();
    TCost& cost = CostOf(__func__);
    for (auto _ : state) {
        auto tree = TTreeFilerNode::Create();
        {
            TMeasure m(cost);
            if (!tree->LoadFromXML(d.XMLFile))
                state.SkipWithError("the tree could not load the XML file");
        }
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    ReportUserTime(state, cost);
    SetBytes(state, d.XMLBytes.size());
}

void ModelXMLLoad(benchmark::State& state)
{
    TBenchData& d = Data();
    TCost& cost = CostOf(__func__);
    for (auto _ : state) {
        FreshModel(state);
        TMeasure m(cost);
        auto tree = TTreeFilerNode::Create();
        tree->LoadFromXML(d.XMLFile);
        GetZentavo()->ReadFromFiler(tree.get());
    }
    if (GetZentavo()->Projects()->Count() != ProjectCount)
        state.SkipWithError("model not read back");
    ReportUserTime(state, cost);
    SetBytes(state, d.XMLBytes.size());
}

// ---- binary load -------------------------------------------------------------------------------

void ZlibInflate(benchmark::State& state)
{
    TBenchData& d = Data();
    TCost& cost = CostOf(__func__);
    for (auto _ : state) {
        TMeasure m(cost);
        std::vector<unsigned char> out(d.InflatedSize);
        if (Inflate(ReadAll(d.BinaryFile), out) != d.InflatedSize)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    ReportUserTime(state, cost);
    SetBytes(state, d.BinaryBytes.size());
}

// The same whole-buffer inflate with libdeflate, which the binary load uses.
void LibdeflateInflate(benchmark::State& state)
{
    TBenchData& d = Data();
    libdeflate_decompressor* z = libdeflate_alloc_decompressor();
    TCost& cost = CostOf(__func__);
    for (auto _ : state) {
        TMeasure m(cost);
        const QByteArray in = ReadAll(d.BinaryFile);
        std::vector<unsigned char> out(d.InflatedSize);
        size_t n = 0;
        if (libdeflate_zlib_decompress(z, in.constData(), size_t(in.size()), out.data(), out.size(), &n) != LIBDEFLATE_SUCCESS || n != d.InflatedSize)
            state.SkipWithError("libdeflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(z);
    ReportUserTime(state, cost);
    SetBytes(state, d.BinaryBytes.size());
}

int CountNodes(const TTreeFilerNode& n)
{
    int count = 1;
    for (int i = 0; i < n.NodeCount(); ++i)
        count += CountNodes(*n.NodeByIndex(i));
    return count;
}

void TreeBinaryLoad(benchmark::State& state)
{
    TBenchData& d = Data();
    state.counters["nodes"] = CountNodes(*d.Tree);
    TCost& cost = CostOf(__func__);
    for (auto _ : state) {
        auto tree = TTreeFilerNode::Create();
        {
            TMeasure m(cost);
            if (!tree->LoadFromBinary(d.BinaryFile))
                state.SkipWithError("the tree could not load the binary file");
        }
        // The program frees the read tree once its windows show, off the load.
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    ReportUserTime(state, cost);
    SetBytes(state, d.BinaryBytes.size());
}

// The same load with the tree freed inside the timing.
void TreeBinaryLoadAndFree(benchmark::State& state)
{
    TBenchData& d = Data();
    TCost& cost = CostOf(__func__);
    for (auto _ : state) {
        TMeasure m(cost);
        auto tree = TTreeFilerNode::Create();
        if (!tree->LoadFromBinary(d.BinaryFile))
            state.SkipWithError("the tree could not load the binary file");
    }
    ReportUserTime(state, cost);
    SetBytes(state, d.BinaryBytes.size());
}

void ModelBinaryLoad(benchmark::State& state)
{
    TBenchData& d = Data();
    TCost& cost = CostOf(__func__);
    for (auto _ : state) {
        FreshModel(state);
        TMeasure m(cost);
        auto tree = TTreeFilerNode::Create();
        tree->LoadFromBinary(d.BinaryFile);
        GetZentavo()->ReadFromFiler(tree.get());
    }
    if (GetZentavo()->Projects()->Count() != ProjectCount)
        state.SkipWithError("model not read back");
    ReportUserTime(state, cost);
    SetBytes(state, d.BinaryBytes.size());
}

// ---- saves -------------------------------------------------------------------------------------

void TreeXMLSave(benchmark::State& state)
{
    TBenchData& d = Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(d.Tree->SaveToXML(d.XMLFile, false));
}

void ModelXMLSave(benchmark::State& state)
{
    TBenchData& d = Data();
    for (auto _ : state) {
        auto tree = TTreeFilerNode::Create();
        GetZentavo()->WriteToFiler(tree.get());
        benchmark::DoNotOptimize(tree->SaveToXML(d.XMLFile, false));
    }
}

// The two parts of a model save besides the writer: building the tree from the model, and
// freeing it again.
void ModelTreeBuild(benchmark::State& state)
{
    for (auto _ : state) {
        auto tree = TTreeFilerNode::Create();
        GetZentavo()->WriteToFiler(tree.get());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}

void ModelTreeFree(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = TTreeFilerNode::Create();
        GetZentavo()->WriteToFiler(tree.get());
        state.ResumeTiming();
        tree.reset();
    }
}

// Compressing the uncompressed records alone, as the binary writer does.
void ZlibDeflate(benchmark::State& state)
{
    TBenchData& d = Data();
    std::vector<unsigned char> plain(d.InflatedSize);
    Inflate(d.BinaryBytes, plain);
    std::vector<unsigned char> out(compressBound(uLong(plain.size())));
    for (auto _ : state) {
        z_stream z{};
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        z.next_in = plain.data();
        z.avail_in = uInt(plain.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("deflate failed");
        deflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
}

// The same records compressed at the same level by libdeflate, as the binary writer does.
void LibdeflateCompress(benchmark::State& state)
{
    TBenchData& d = Data();
    std::vector<unsigned char> plain(d.InflatedSize);
    Inflate(d.BinaryBytes, plain);
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::vector<unsigned char> out(libdeflate_zlib_compress_bound(c, plain.size()));
    for (auto _ : state) {
        if (libdeflate_zlib_compress(c, plain.data(), plain.size(), out.data(), out.size()) == 0)
            state.SkipWithError("libdeflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_compressor(c);
}

void TreeBinarySave(benchmark::State& state)
{
    TBenchData& d = Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(d.Tree->SaveToBinary(d.BinaryFile));
}

void ModelBinarySave(benchmark::State& state)
{
    TBenchData& d = Data();
    for (auto _ : state) {
        auto tree = TTreeFilerNode::Create();
        GetZentavo()->WriteToFiler(tree.get());
        benchmark::DoNotOptimize(tree->SaveToBinary(d.BinaryFile));
    }
}

// ---- report ------------------------------------------------------------------------------------

// Every activity through the default filter into rows by week, project, task, status and price,
// then the rows in key order.
void ReportAggregation(benchmark::State& state)
{
    Data();
    TZentavo* root = GetZentavo();
    int rowCount = 0;
    for (auto _ : state) {
        TZentavoFilter filter;
        TZentavoReportItemList rows(ptWeek, MakeKeyOptions(state.range(0) != 0, false));
        for (TZentavoProject* project : *root->Projects())
            for (const TZentavoActivity* a : *project->Activities())
                if (!a->Deleted() && filter.Match(*a))
                    rows.AddActivity(*a);
        rowCount = rows.Count();
        // A report reads its rows in key order: the sort belongs to the aggregation.
        if (rowCount > 0)
            benchmark::DoNotOptimize(rows.GetItem(0));
    }
    state.counters["rows"] = rowCount;
    state.SetItemsProcessed(state.iterations() * ActivityCount);
}

}  // namespace

// The loads and their references run long enough for steady figures: each is compared with
// another, and a few runs of a fraction of a second vary by a fifth.
constexpr double kLoadSeconds = 2;

BENCHMARK(PugiXMLParse)->Unit(benchmark::kMillisecond)->MinTime(kLoadSeconds);
BENCHMARK(TreeXMLLoad)->Unit(benchmark::kMillisecond)->MinTime(kLoadSeconds);
BENCHMARK(ModelXMLLoad)->Unit(benchmark::kMillisecond)->MinTime(kLoadSeconds);
BENCHMARK(ZlibInflate)->Unit(benchmark::kMillisecond)->MinTime(kLoadSeconds);
BENCHMARK(LibdeflateInflate)->Unit(benchmark::kMillisecond)->MinTime(kLoadSeconds);
BENCHMARK(TreeBinaryLoad)->Unit(benchmark::kMillisecond)->MinTime(kLoadSeconds);
BENCHMARK(TreeBinaryLoadAndFree)->Unit(benchmark::kMillisecond)->MinTime(kLoadSeconds);
BENCHMARK(ModelBinaryLoad)->Unit(benchmark::kMillisecond)->MinTime(kLoadSeconds);
BENCHMARK(TreeXMLSave)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelXMLSave)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelTreeBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelTreeFree)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(LibdeflateCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeBinarySave)->Unit(benchmark::kMillisecond);
BENCHMARK(ModelBinarySave)->Unit(benchmark::kMillisecond);
BENCHMARK(ReportAggregation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

namespace {

// The process's own resident high-water mark (getrusage would report the parent's across exec).
long PeakKB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Run as a child process: loads one file into a tree and prints the peak memory it took.
int MeasureLoad(const QString& Form, const QString& FileName)
{
    TreeFilerUTF8Mode = true;
    const long before = PeakKB();
    auto tree = TTreeFilerNode::Create();
    const bool ok = Form == QLatin1String("xml") ? tree->LoadFromXML(FileName) : tree->LoadFromBinary(FileName);
    const long after = PeakKB();
    std::printf("%ld\n", ok ? after - before : -1L);
    return ok ? 0 : 1;
}

// Peak memory of a load beside the size of the file loaded, each in a fresh process.
void ReportPeakMemory(const char* Program, const TBenchData& d)
{
    for (const auto& [form, file, size] : {std::tuple{"xml", d.XMLFile, d.XMLBytes.size()}, std::tuple{"binary", d.BinaryFile, d.BinaryBytes.size()}}) {
        QProcess p;
        p.start(QString::fromLocal8Bit(Program), {QStringLiteral("--peak-memory"), QString::fromLatin1(form), file});
        p.waitForFinished(-1);
        if (p.exitCode() != 0 || p.exitStatus() != QProcess::NormalExit)
            std::printf("peak memory: the %s load failed: %s\n", form, qPrintable(p.errorString() + QString::fromLocal8Bit(p.readAllStandardError())));
        const double kb = p.readAllStandardOutput().trimmed().toDouble();
        std::printf("peak memory loading the %s form: %.1f MB, %.2fx the file's %.1f MB\n", form, kb / 1024.0,
                    kb * 1024.0 / double(size), double(size) / 1e6);
    }
}


// Each load beside its reference, from the figures of this run. The targets: the tree's XML load
// within 3 times pugixml's parse, the whole load (tree and model) within 4 times, the binary load
// within 2 times a whole-buffer inflate of the same file.
void PrintComparison()
{
    const auto& costs = Costs();
    struct TRow
    {
        const char* What;
        const char* Name;
        const char* Reference;
        double Target;
    };
    const TRow rows[] = {
        {"tree XML load", "TreeXMLLoad", "PugiXMLParse", 3},
        {"whole XML load (tree, model)", "ModelXMLLoad", "PugiXMLParse", 4},
        {"tree binary load", "TreeBinaryLoad", "ZlibInflate", 2},
        {"tree binary load", "TreeBinaryLoad", "LibdeflateInflate", 0},
        {"tree binary load and free", "TreeBinaryLoadAndFree", "ZlibInflate", 0},
        {"whole binary load (tree, model)", "ModelBinaryLoad", "ZlibInflate", 0},
    };
    std::printf("\n%-32s %9s %9s  %-18s %9s %9s %7s %7s %7s\n", "load", "user ms", "wall ms", "reference", "user ms",
                "wall ms", "user x", "wall x", "target");
    for (const TRow& r : rows) {
        const auto a = costs.find(r.Name);
        const auto b = costs.find(r.Reference);
        if (a == costs.end() || b == costs.end() || !a->second.Runs || !b->second.Runs)
            continue;
        const TCost& x = a->second;
        const TCost& y = b->second;
        char target[16] = "";
        if (r.Target > 0)
            std::snprintf(target, sizeof target, "%s%.0fx", x.UserMs() <= r.Target * y.UserMs() ? "<=" : "> ", r.Target);
        std::printf("%-32s %9.1f %9.1f  %-18s %9.1f %9.1f %7.2f %7.2f %7s\n", r.What, x.UserMs(), x.WallMs(), r.Reference,
                    y.UserMs(), y.WallMs(), x.UserMs() / y.UserMs(), x.WallMs() / y.WallMs(), target);
    }
}

// Run for a profile: loads one file Count times, into the model as well with "model" (only the
// model, from one tree, with "model-only"), and
// prints the user CPU time of each step per load.
int LoadLoop(const QString& Form, const QString& FileName, int Count, bool Model, bool ModelOnly)
{
    TreeFilerUTF8Mode = true;
    SetStoredPasswordCipher(TStoredPasswordCipher::Defaults());
    double load = 0, model = 0, free = 0, clear = 0;
    for (int i = 0; i < Count; ++i) {
        double t = ThreadUserSeconds();
        if (Model) {
            FreeZentavo();
            GetZentavo();
            malloc_trim(0);
        }
        double u = ThreadUserSeconds();
        clear += u - t;
        static std::unique_ptr<TTreeFilerNode> tree;
        if (!tree || !ModelOnly) {
            tree = TTreeFilerNode::Create();
            const bool ok = Form == QLatin1String("xml") ? tree->LoadFromXML(FileName) : tree->LoadFromBinary(FileName);
            if (!ok)
                return 1;
        }
        t = ThreadUserSeconds();
        load += t - u;
        if (Model)
            GetZentavo()->ReadFromFiler(tree.get());
        u = ThreadUserSeconds();
        model += u - t;
        if (!ModelOnly)
            tree.reset();
        free += ThreadUserSeconds() - u;
    }
    std::printf("user ms per load: tree %.1f, model %.1f, tree free %.1f (model free %.1f)\n", load * 1000 / Count,
                model * 1000 / Count, free * 1000 / Count, clear * 1000 / Count);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--peak-memory") == 0)
        return MeasureLoad(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc >= 5 && std::strcmp(argv[1], "--load-loop") == 0)
        return LoadLoop(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]),
                        argc > 5 && std::strncmp(argv[5], "model", 5) == 0,
                        argc > 5 && std::strcmp(argv[5], "model-only") == 0);
    if (argc == 4 && std::strcmp(argv[1], "--resave") == 0) {
        TreeFilerUTF8Mode = true;
        auto tree = TTreeFilerNode::Create();
        const QString in = QString::fromLocal8Bit(argv[2]);
        const bool xml = in.endsWith(QLatin1String(".xml"));
        if (!(xml ? tree->LoadFromXML(in) : tree->LoadFromBinary(in)))
            return 1;
        return (xml ? tree->SaveToXML(QString::fromLocal8Bit(argv[3]), false) : tree->SaveToBinary(QString::fromLocal8Bit(argv[3]))) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        const TBenchData& d = Data();
        QFile::remove(QString::fromLocal8Bit(argv[2]) + QStringLiteral(".xml"));
        QFile::remove(QString::fromLocal8Bit(argv[2]) + QStringLiteral(".bin"));
        return QFile::copy(d.XMLFile, QString::fromLocal8Bit(argv[2]) + QStringLiteral(".xml"))
                       && QFile::copy(d.BinaryFile, QString::fromLocal8Bit(argv[2]) + QStringLiteral(".bin"))
                   ? 0
                   : 1;
    }
    benchmark::Initialize(&argc, argv);
    {
        TBenchData& d = Data();
        std::printf("data file: %d projects, %d activities; XML %.1f MB, binary %.1f MB (%.1f MB inflated)\n",
                    ProjectCount, ActivityCount, d.XMLBytes.size() / 1e6, d.BinaryBytes.size() / 1e6,
                    d.InflatedSize / 1e6);
        ReportPeakMemory(argv[0], d);
    }
    benchmark::RunSpecifiedBenchmarks();
    PrintComparison();
    benchmark::Shutdown();
    FreeZentavo();
    return 0;
}
