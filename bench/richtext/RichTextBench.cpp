/*
 * Times turning 1,000 compressed RTF texts back into plain text: the texts are built and
 * compressed once, before the timed loop, and each iteration converts all of them.
 */
#include "controls/paint/RichTextCodec.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

// 1,000 stored client texts of 1 to 4 KB of RTF each, read to plain text without a cache.
static QStringList ClientTexts()
{
    QStringList out;
    for (int i = 0; i < 1000; ++i) {
        QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 "
                         "Calibri;}{\\f1\\fnil\\fcharset2 Symbol;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
                         "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n";
        // Sizes rise evenly from 1024 bytes at i = 0 to 4096 at i = 999; i = 500 gives 1024 +
        // 1536000 / 999 = 2561.
        const int target = 1024 + (i * 3072) / 999;
        int line = 0;
        // Whole paragraphs are appended, so a text can overshoot its target by up to one
        // paragraph.
        while (rtf.size() < target) {
            rtf += "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Client " + QByteArray::number(i) + " line "
                + QByteArray::number(line++) + ": \\b Stra\\'dfe\\b0  12, \\cf1 M\\'fcnchen\\cf0 , "
                  "contact \\u8364? terms net 30 days\\par\r\n";
        }
        // Closes the group opened by the header's first brace.
        rtf += "}\r\n";
        out << RichTextCodec::CompressRtf(rtf);
    }
    return out;
}

static void BM_DecompressString1000(benchmark::State& state)
{
    const QStringList texts = ClientTexts();
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString& s : texts)
            total += RichTextCodec::CompressedToPlainText(s).size();
        // Summing the lengths gives the conversions a used result, so they cannot be optimized
        // away.
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_DecompressString1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
