// XML and binary forms of a tree shaped like a data file: 100 projects with 1000 activities
// of 16 values each. Reports MB/s of the document (XML text or compressed file) and, once,
// the peak heap while loading relative to the file's size.

#include "storage/TreeFiler.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <malloc.h>

// ---- heap accounting (not under the sanitizers, which own malloc) ------------------------------
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
// The C library's own allocator entry points. The replacements below forward to them, which keeps
// the counting wrappers from calling themselves.
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_realloc(void*, size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
// Switches accounting on and off. Only BM_PeakHeap sets it, so allocations made during setup,
// timing and reporting go uncounted.
std::atomic<bool> gCounting{false};
// Sum of usable sizes allocated minus freed while counting is on. Blocks allocated earlier but
// freed during counting are subtracted too, so the value only means something as a difference from
// a reading taken at the start, as BM_PeakHeap uses it.
std::atomic<long long> gCurrent{0};
// Highest value gCurrent has reached. BM_PeakHeap resets it to the current total before each load.
std::atomic<long long> gPeak{0};

// Uses malloc_usable_size instead of the requested size, so the figures include the allocator's
// rounding. Null pointers, and calls made while counting is off, change nothing.
void Count(void* p, long long sign)
{
    if (!p || !gCounting.load(std::memory_order_relaxed))
        return;
    // fetch_add returns the total before the change, so the delta is added again to get the total
    // this call produced.
    const long long now = gCurrent.fetch_add(sign * (long long)malloc_usable_size(p)) + sign * (long long)malloc_usable_size(p);
    long long peak = gPeak.load();
    // Raises gPeak to now unless a larger value is already there. A failed compare_exchange_weak
    // reloads peak, so the loop ends once the store succeeds or peak is at least now.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}
}  // namespace

extern "C" {
// These definitions replace the C library's symbols for the whole program, so Qt's allocations and
// the tree's pass through Count as well.
void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    Count(p, 1);
    return p;
}
void free(void* p)
{
    // Counted before the block is released, while malloc_usable_size can still read its size.
    Count(p, -1);
    __libc_free(p);
}
void* calloc(size_t n, size_t s)
{
    void* p = __libc_calloc(n, s);
    Count(p, 1);
    return p;
}
void* realloc(void* p, size_t n)
{
    // The old block is subtracted while it is still valid. If the call fails with a nonzero size,
    // the old block is still live and is counted back in; with size zero and a null result,
    // nothing is added.
    Count(p, -1);
    void* q = __libc_realloc(p, n);
    Count(q ? q : (n ? p : nullptr), 1);
    return q;
}
void* memalign(size_t a, size_t n)
{
    void* p = __libc_memalign(a, n);
    Count(p, 1);
    return p;
}
void* aligned_alloc(size_t a, size_t n)
{
    // Forwards to memalign so the block is counted once.
    return memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n)
{
    *out = memalign(a, n);
    // Success is reported as 0 and failure as a nonzero code, with *out left null.
    return *out ? 0 : 12;
}
}
// Tells BM_PeakHeap that the counters reflect real allocations.
constexpr bool kHeapCounted = true;
#else
namespace {
// Sanitizer builds keep the counters so BM_PeakHeap still compiles, but no allocation updates
// gCurrent here.
std::atomic<bool> gCounting{false};
std::atomic<long long> gCurrent{0};
std::atomic<long long> gPeak{0};
}  // namespace
constexpr bool kHeapCounted = false;
#endif

namespace {

// 100 × 1000 gives 100,000 activities. BM_ReadAsTheModelDoes reports its item rate from these two
// values.
constexpr int kProjects = 100;
constexpr int kActivitiesPerProject = 1000;

// Every value derives from the project index p or the running activity number n. Modulo patterns
// make strings repeat at different periods and numbers vary, instead of one record being copied
// 100,000 times.
std::unique_ptr<TTreeFilerNode> BuildDataFile()
{
    static const char* kTasks[] = {"Work", "Travel", "Meeting", "Support"};
    static const char* kUsers[] = {"anna.berg@example.com", "john.doe@example.com", "li.wei@example.org"};
    auto root = TTreeFilerNode::Create();
    root->WriteInteger(QStringLiteral("Version"), 3);
    root->WriteString(QStringLiteral("Currency"), QStringLiteral("EUR"));
    for (int p = 0; p < kProjects; ++p) {
        // Elements are added with consecutive indices from 0, the range the read benchmarks later
        // walk up to NodesMax.
        TTreeFilerNode* project = root->AddUnChecked(QStringLiteral("Project"), p);
        project->WriteString(QStringLiteral("Name"), QStringLiteral("Customer project %1").arg(p));
        // Eight upper-case hex digits after a dollar sign: p = 0 gives "$01000000" and p = 99
        // gives "$01000063".
        project->WriteString(QStringLiteral("ID"), QStringLiteral("$%1").arg(0x1000000 + p, 8, 16, QLatin1Char('0')).toUpper());
        project->WriteDouble(QStringLiteral("HourlyRate"), 59.5);
        project->WriteBool(QStringLiteral("Archived"), false);
        TTreeFilerNode* list = project->Node(QStringLiteral("Activities"));
        for (int a = 0; a < kActivitiesPerProject; ++a) {
            // n runs from 0 to 99,999 over the whole file; for p = 2 and a = 5 it is 2005.
            const int n = p * kActivitiesPerProject + a;
            TTreeFilerNode* act = list->AddUnChecked(QStringLiteral("Activity"), a);
            // For n = 7, start is 45000 + 1 + 0.3752314814 = 45001.3752314814, so each activity
            // gets a distinct double with a long fraction.
            const double start = 45000.0 + n / 7.0 + 0.3752314814;
            // Twelve hex digits after a dollar sign. n = 0 gives "$005A17000000", and each later n
            // adds 7919 to the number.
            act->WriteString(QStringLiteral("ID"), QStringLiteral("$%1").arg(qulonglong(0x5A17000000ULL + n * 7919ULL), 12, 16, QLatin1Char('0')).toUpper());
            act->WriteInteger(QStringLiteral("dbID"), 100000 + n);
            act->WriteInteger(QStringLiteral("Modified"), n % 3 == 0 ? 1 : 0);
            act->WriteDouble(QStringLiteral("StartTime"), start);
            // The gap after start ranges from 1/96 to 17/96; n = 16 gives the largest, 17/96.
            act->WriteDouble(QStringLiteral("EndTime"), start + (n % 17 + 1) / 96.0);
            // The ampersand gives the XML form a character it has to write as an entity.
            act->WriteString(QStringLiteral("Description"), QStringLiteral("Call with the client about item %1 & follow-up").arg(n % 997));
            act->WriteString(QStringLiteral("TaskName"), QString::fromLatin1(kTasks[n % 4]));
            act->WriteDouble(QStringLiteral("Price"), 45.0 + (n % 5) * 7.25);
            act->WriteInteger(QStringLiteral("TaskType"), n % 4 == 3 ? 1 : 0);
            // Key is always empty and InvoiceNumber is empty for even n, so empty strings are part
            // of the load. For odd n, n = 1 gives "INV-2024-0001".
            act->WriteString(QStringLiteral("Key"), QString());
            act->WriteInteger(QStringLiteral("StatusType"), n % 2);
            act->WriteString(QStringLiteral("Status"), n % 2 ? QStringLiteral("Invoiced") : QStringLiteral("Open"));
            act->WriteBool(QStringLiteral("Deleted"), n % 50 == 0);
            act->WriteString(QStringLiteral("UserName"), QString::fromLatin1(kUsers[n % 3]));
            act->WriteString(QStringLiteral("InvoiceNumber"), n % 2 ? QStringLiteral("INV-2024-%1").arg(n % 400, 4, 10, QLatin1Char('0')) : QString());
            act->WriteString(QStringLiteral("Location"), QStringLiteral("Office"));
        }
    }
    return root;
}

// Sample shared by all benchmarks: the two files on disk, their bytes in memory and the
// decompressed binary records.
struct TData
{
    QTemporaryDir Dir;
    QString XMLFile;
    QString BinFile;
    QByteArray XML;
    QByteArray Bin;
    QByteArray Records;  // the binary form decompressed
};

// Expects a zlib-wrapped stream, as inflateInit requires. Output is pulled through a 1 MiB buffer
// and appended chunk by chunk until inflate returns anything other than Z_OK: Z_STREAM_END at the
// end of the stream, or an error code.
QByteArray Inflate(const QByteArray& in)
{
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    QByteArray out;
    QByteArray buf(1 << 20, '\0');
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf.data());
        z.avail_out = uInt(buf.size());
        rc = inflate(&z, Z_NO_FLUSH);
        // buf.size() - z.avail_out is the number of bytes this round produced.
        out.append(buf.constData(), buf.size() - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
    return out;
}

// Built on the first call through a function-local static, so every benchmark reuses one tree
// image; the object is never deleted. A failed save is only reported on stderr, and the benchmarks
// then run against whatever the files contain.
TData& Data()
{
    static TData* data = [] {
        auto* d = new TData;
        auto tree = BuildDataFile();
        d->XMLFile = d->Dir.filePath(QStringLiteral("data.xml"));
        d->BinFile = d->Dir.filePath(QStringLiteral("data.bin"));
        if (!tree->SaveToXML(d->XMLFile, false) || !tree->SaveToBinary(d->BinFile))
            std::fprintf(stderr, "cannot write the sample files\n");
        QFile x(d->XMLFile);
        x.open(QIODevice::ReadOnly);
        d->XML = x.readAll();
        QFile b(d->BinFile);
        b.open(QIODevice::ReadOnly);
        d->Bin = b.readAll();
        // Records supplies the uncompressed byte count in which the binary benchmarks report their
        // rates.
        d->Records = Inflate(d->Bin);
        return d;
    }();
    return *data;
}

// Rates always use a fixed document size per iteration, not the bytes a given pass wrote, so the
// forms stay comparable.
void SetRate(benchmark::State& state, qint64 bytes)
{
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The tree is loaded from the XML file outside the timed loop. Each pass overwrites saved.xml with
// the whole document.
void BM_XMLSaveFile(benchmark::State& state)
{
    TData& data = Data();
    TTreeFilerNode tree;
    tree.LoadFromXML(data.XMLFile);
    const QString file = data.Dir.filePath(QStringLiteral("saved.xml"));
    for (auto _ : state)
        if (!tree.SaveToXML(file, false))
            state.SkipWithError("save failed");
    SetRate(state, data.XML.size());
}

void BM_XMLSaveStream(benchmark::State& state)
{
    TData& data = Data();
    TTreeFilerNode tree;
    tree.LoadFromXML(data.XMLFile);
    // Reserved to the XML size and emptied each pass, so every iteration writes the complete
    // document from the start into the same array.
    QByteArray bytes;
    bytes.reserve(data.XML.size());
    for (auto _ : state) {
        bytes.resize(0);
        QBuffer b(&bytes);
        b.open(QIODevice::WriteOnly);
        tree.SaveToXML(b);
        benchmark::DoNotOptimize(bytes.size());
    }
    SetRate(state, data.XML.size());
}

// Runs Load on a fresh tree per iteration; freeing the tree is not timed.
template <typename Load>
void TimeLoads(benchmark::State& state, Load&& load)
{
    for (auto _ : state) {
        // A fresh tree per pass, so no load starts on content left by the previous one.
        auto tree = std::make_unique<TTreeFilerNode>();
        if (!load(*tree))
            state.SkipWithError("load failed");
        // Reading NodeCount makes the loaded tree observable, so the load cannot be optimized
        // away.
        benchmark::DoNotOptimize(tree->NodeCount());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}

void BM_XMLLoadFile(benchmark::State& state)
{
    TData& data = Data();
    TimeLoads(state, [&](TTreeFilerNode& tree) { return tree.LoadFromXML(data.XMLFile); });
    SetRate(state, data.XML.size());
}

void BM_XMLLoadStream(benchmark::State& state)
{
    TData& data = Data();
    TimeLoads(state, [&](TTreeFilerNode& tree) {
        // A new buffer per pass starts reading at offset 0 of the in-memory XML, which leaves file
        // I/O out of the figure.
        QBuffer b(&data.XML);
        b.open(QIODevice::ReadOnly);
        return tree.LoadFromXML(b);
    });
    SetRate(state, data.XML.size());
}

// The tree comes from the binary file. Each pass writes a complete binary form into a fresh
// in-memory buffer, and the rate is counted in decompressed record bytes.
void BM_BinarySave(benchmark::State& state)
{
    TTreeFilerNode tree;
    tree.LoadFromBinary(Data().BinFile);
    for (auto _ : state) {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        tree.SaveToBinary(b);
        benchmark::DoNotOptimize(b.data().size());
    }
    SetRate(state, Data().Records.size());
}

void BM_BinaryLoad(benchmark::State& state)
{
    TData& data = Data();
    TimeLoads(state, [&](TTreeFilerNode& tree) { return tree.LoadFromBinary(data.BinFile); });
    SetRate(state, data.Records.size());
}

// zlib alone on the same record bytes: the floor for the binary form.
void BM_DeflateRecords(benchmark::State& state)
{
    const QByteArray& in = Data().Records;
    // compressBound gives the largest output compress2 can produce for this input, so the buffer
    // never runs short.
    QByteArray out(qsizetype(compressBound(uLong(in.size()))), '\0');
    for (auto _ : state) {
        // Reset every pass because compress2 takes the buffer size in len and overwrites it with
        // the compressed length.
        uLongf len = uLongf(out.size());
        compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(in.constData()), uLong(in.size()), Z_DEFAULT_COMPRESSION);
        benchmark::DoNotOptimize(len);
    }
    SetRate(state, in.size());
}

// Decompresses the stored file into a buffer 16 bytes larger than the known output, as a
// comparison for BM_BinaryLoad.
void BM_InflateRecords(benchmark::State& state)
{
    const QByteArray& in = Data().Bin;
    QByteArray out(Data().Records.size() + 16, '\0');
    for (auto _ : state) {
        uLongf len = uLongf(out.size());
        uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(in.constData()), uLong(in.size()));
        benchmark::DoNotOptimize(len);
    }
    SetRate(state, Data().Records.size());
}

// The model's way of reading: every list element by index up to NodesMax, every value by name.
void BM_ReadAsTheModelDoes(benchmark::State& state)
{
    TTreeFilerNode tree;
    tree.LoadFromXML(Data().XMLFile);
    static const QString kKeys[] = {QStringLiteral("ID"), QStringLiteral("dbID"), QStringLiteral("Modified"), QStringLiteral("StartTime"),
                                    QStringLiteral("EndTime"), QStringLiteral("Description"), QStringLiteral("TaskName"), QStringLiteral("Price"),
                                    QStringLiteral("TaskType"), QStringLiteral("Key"), QStringLiteral("StatusType"), QStringLiteral("Status"),
                                    QStringLiteral("Deleted"), QStringLiteral("UserName"), QStringLiteral("InvoiceNumber"), QStringLiteral("Location")};
    for (auto _ : state) {
        qint64 sum = 0;
        // The bound is inclusive, which treats NodesMax as the highest index. It is re-evaluated
        // on every step, so its cost is part of the timing.
        for (int p = 0; p <= tree.NodesMax(QStringLiteral("Project")); ++p) {
            TTreeFilerNode* project = tree.Nodes(QStringLiteral("Project"), p);
            TTreeFilerNode* list = project->Node(QStringLiteral("Activities"));
            for (int a = 0; a <= list->NodesMax(QStringLiteral("Activity")); ++a) {
                const TTreeFilerNode* act = list->Nodes(QStringLiteral("Activity"), a);
                // Every key is read as a string, numeric and boolean ones included, and Price
                // again as a double, so both conversion paths run. Summing the lengths keeps the
                // reads observable.
                for (const QString& key : kKeys)
                    sum += act->ReadString(key, QString()).size();
                sum += qint64(act->ReadDouble(QStringLiteral("Price"), 0));
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    // One item per activity: 100,000 per iteration.
    state.SetItemsProcessed(state.iterations() * kProjects * kActivitiesPerProject);
}

// One flat list of 100,000 elements read by index.
void BM_ReadFlatListByIndex(benchmark::State& state)
{
    TTreeFilerNode list;
    for (int i = 0; i < 100000; ++i)
        list.AddUnChecked(QStringLiteral("Item"), i)->SetAsInteger(i);
    for (auto _ : state) {
        qint64 sum = 0;
        for (int i = 0; i <= list.NodesMax(QStringLiteral("Item")); ++i)
            sum += list.Nodes(QStringLiteral("Item"), i)->AsInteger();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}

// Peak heap while loading, as a multiple of the file's size.
template <bool Binary>
void BM_PeakHeap(benchmark::State& state)
{
    double ratio = 0;
    const TData& data = Data();  // built before the heap is watched
    for (auto _ : state) {
        // The peak is reset to the current total, so peak minus before is the growth during this
        // load alone.
        const long long before = gCurrent.load();
        gPeak.store(before);
        gCounting.store(true);
        {
            TTreeFilerNode tree;
            if (!(Binary ? tree.LoadFromBinary(data.BinFile) : tree.LoadFromXML(data.XMLFile)))
                state.SkipWithError("load failed");
            // Counting pauses while the counter map is written, so its allocations stay out of the
            // figures. tree_MB is the heap the loaded tree still holds.
            gCounting.store(false);
            state.counters["tree_MB"] = double(gCurrent.load() - before) / 1e6;
            // Counting resumes so that destroying the tree at the end of the block is subtracted
            // again. This can only lower gCurrent, never the peak.
            gCounting.store(true);
        }
        gCounting.store(false);
        // For example, a 300 MB peak over a 30 MB file gives 10.
        ratio = double(gPeak.load() - before) / double(Binary ? data.Bin.size() : data.XML.size());
    }
    state.counters["peak_x_file"] = ratio;
    // Rescales to the XML text: ratio × file size / XML size equals peak growth / XML size, so for
    // the XML load it equals peak_x_file.
    state.counters["peak_x_xml_text"] = ratio * double(Binary ? data.Bin.size() : data.XML.size()) / double(data.XML.size());
    state.counters["file_MB"] = double(Binary ? data.Bin.size() : data.XML.size()) / 1e6;
    // Set after the counters, so they are still recorded in sanitizer builds.
    if (!kHeapCounted)
        state.SkipWithError("heap not counted in sanitizer builds");
}

}  // namespace

// One iteration is enough, because each iteration resets the peak and only the last ratio is
// reported.
BENCHMARK(BM_PeakHeap<false>)->Name("BM_PeakHeapXMLLoad")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakHeap<true>)->Name("BM_PeakHeapBinaryLoad")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLSaveFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLSaveStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLLoadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLLoadStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinarySave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeflateRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAsTheModelDoes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFlatListByIndex)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before any benchmark runs, so the sample files and every load use the same mode.
    TreeFilerUTF8Mode = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
