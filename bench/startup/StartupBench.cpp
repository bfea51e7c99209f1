// Cold start of the real program to a visible, usable main window, on a generated data file of
// 25,000 activities, alternating with starts on a data file without activities as the baseline.
// Each run starts the program afresh from a copy beside a fresh Data/ folder (the portable
// layout, nothing carried over from the run before) with ZENTAVO_STARTUP_PROBE=1, takes the time
// when the program reports its main window on screen and idle, and kills it (no teardown
// counted). The display is QT_QPA_PLATFORM's, offscreen when none is set.
//
//   bench_startup [--runs N] [--activities N] [--projects N] [--same-version] [--program FILE]
//                 [--keep DIR] [--variant NAME=VALUE[,NAME=VALUE...]]... [--huge-pages-off]
//
// By default the data file comes from an older version (the start then owes an install backup);
// --same-version writes this program's version into it. --keep leaves the program folder and
// the data in DIR for a profile. Each --variant adds a series on the same data with those
// environment variables set, started in turn with the others (one build side by side under
// different settings). --huge-pages-off adds a series with the program's madvise(MADV_HUGEPAGE)
// made a no-op by a preloaded library (Release builds only: a sanitizer's runtime must come first).

#include "model/StoredPassword.h"
#include "model/Zentavo.h"
#include "storage/TreeFiler.h"
#include "tools/data-generator/DataGenerator.h"
#include "bench/common/ProgramStarter.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

using BenchProgram::Fail;
using BenchProgram::TStarter;
using BenchProgram::WriteFile;

#ifndef ZENTAVO_NO_HUGE_PAGES
#define ZENTAVO_NO_HUGE_PAGES ""
#endif

const QByteArray ReadyLine = "Zentavo startup probe: main window ready";

struct TOptions
{
    int Runs = 11;
    int Activities = 25000;
    int Projects = 200;
    bool SameVersion = false;
    QString Program = QStringLiteral(ZENTAVO_PROGRAM);
    QString Keep;
    QList<QStringList> Variants;  // NAME=VALUE settings of each further series
};

// A data file of the given size; the version written is this program's or an older one.
QByteArray DataFile(int Projects, int Activities, bool SameVersion)
{
    TZentavo* root = GetZentavo();
    root->SetUserHash(0x12345678);
    GenerateZentavoData(root, Projects, Activities);
    auto tree = TTreeFilerNode::Create();
    tree->WriteString(QStringLiteral("ZTAVVersion"), SameVersion ? QStringLiteral(ZENTAVO_PROGRAM_VERSION)
                                                                 : QStringLiteral("0.9.0.0"));
    root->WriteToFiler(tree.get());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!tree->FindNode(QStringLiteral("Projects")) || !tree->SaveToXML(buffer))
        Fail("cannot write the generated data file");
    return bytes;
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const size_t n = Values.size();
    return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

TOptions ParseOptions(const QStringList& Args)
{
    TOptions o;
    for (int i = 1; i < Args.size(); ++i) {
        const QString& a = Args[i];
        const auto next = [&] {
            if (i + 1 >= Args.size())
                Fail(a + " needs a value");
            return Args[++i];
        };
        if (a == QLatin1String("--runs"))
            o.Runs = next().toInt();
        else if (a == QLatin1String("--activities"))
            o.Activities = next().toInt();
        else if (a == QLatin1String("--projects"))
            o.Projects = next().toInt();
        else if (a == QLatin1String("--same-version"))
            o.SameVersion = true;
        else if (a == QLatin1String("--program"))
            o.Program = next();
        else if (a == QLatin1String("--keep"))
            o.Keep = next();
        else if (a == QLatin1String("--variant"))
            o.Variants << next().split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (a == QLatin1String("--huge-pages-off")) {
            if (!QFileInfo::exists(QStringLiteral(ZENTAVO_NO_HUGE_PAGES)))
                Fail("the library that makes huge pages a no-op is not built");
            o.Variants << QStringList{QStringLiteral("LD_PRELOAD=" ZENTAVO_NO_HUGE_PAGES)};
        } else
            Fail("unknown argument " + a);
    }
    if (o.Runs < 1 || o.Projects < 1 || o.Activities < 0)
        Fail("bad counts");
    if (o.Program.isEmpty() || !QFileInfo(o.Program).isExecutable())
        Fail("no program to start (--program)");
    return o;
}

void PrintRow(const char* Name, const std::vector<double>& Times)
{
    std::printf("%-28s median %7.1f ms  min %7.1f  max %7.1f  (%zu runs)\n", Name, Median(Times) * 1000,
                *std::min_element(Times.begin(), Times.end()) * 1000,
                *std::max_element(Times.begin(), Times.end()) * 1000, Times.size());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const TOptions options = ParseOptions(QCoreApplication::arguments());
    TreeFilerUTF8Mode = true;
    SetStoredPasswordCipher(TStoredPasswordCipher::Defaults());

    QTemporaryDir temp;
    QString root = temp.path();
    if (!options.Keep.isEmpty()) {
        root = QDir(options.Keep).absolutePath();
        QDir().mkpath(root);
    }
    const QByteArray full = DataFile(options.Projects, options.Activities, options.SameVersion);
    const QByteArray empty = DataFile(1, 0, options.SameVersion);
    TStarter starter(root, options.Program);
    starter.SetEnv(QStringLiteral("ZENTAVO_STARTUP_PROBE"), QStringLiteral("1"));
    // Seconds from the start of the process to the probe's line.
    const auto start = [&starter](const QByteArray& Data, const QStringList& Settings = {}) {
        return starter.Run(Data, [](const QByteArray& Line) { return !Line.contains(ReadyLine); }, Settings);
    };
    WriteFile(root + QStringLiteral("/ZentavoData.xml"), full);
    WriteFile(root + QStringLiteral("/ZentavoData-empty.xml"), empty);

    std::printf("program %s, platform %s, data file %.1f MB (%d projects, %d activities, %s version)\n",
                qPrintable(options.Program), qPrintable(starter.Platform()), full.size() / 1e6, options.Projects,
                options.Activities, options.SameVersion ? "same" : "older");
    std::printf("load average before: %s\n", qPrintable(LoadAverage()));
    std::fflush(stdout);

    // One start of each first warms the page cache; it is not counted.
    start(empty);
    start(full);
    std::vector<double> fullTimes, emptyTimes;
    std::vector<std::vector<double>> variantTimes(size_t(options.Variants.size()));
    for (int i = 0; i < options.Runs; ++i) {
        emptyTimes.push_back(start(empty));
        fullTimes.push_back(start(full));
        std::printf("run %2d: empty %7.1f ms, %d activities %7.1f ms", i + 1, emptyTimes.back() * 1000,
                    options.Activities, fullTimes.back() * 1000);
        for (qsizetype v = 0; v < options.Variants.size(); ++v) {
            variantTimes[size_t(v)].push_back(start(full, options.Variants[v]));
            std::printf(", variant %lld %7.1f ms", static_cast<long long>(v + 1), variantTimes[size_t(v)].back() * 1000);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", qPrintable(LoadAverage()));
    PrintRow("no activities", emptyTimes);
    PrintRow(qPrintable(QString::number(options.Activities) + QStringLiteral(" activities")), fullTimes);
    std::printf("difference of the medians: %.1f ms\n", (Median(fullTimes) - Median(emptyTimes)) * 1000);
    for (qsizetype v = 0; v < options.Variants.size(); ++v) {
        const std::vector<double>& times = variantTimes[size_t(v)];
        PrintRow(qPrintable(QStringLiteral("with ") + options.Variants[v].join(QLatin1Char(' '))), times);
        std::printf("  as built / variant %lld: %.2f (medians)\n", static_cast<long long>(v + 1), Median(fullTimes) / Median(times));
    }
    if (!options.Keep.isEmpty())
        std::printf("program and data kept in %s\n", qPrintable(root));
    return 0;
}
