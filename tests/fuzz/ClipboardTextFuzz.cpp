// Clipboard text as a paste reads it, with each list separator, into a block and into one cell;
// what it reads, copied as the grid copies, reads back the same.
#include "FuzzSupport.h"

#include "grid/GridTextTable.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString text = QString::fromUtf8(FuzzBytes(Data, Size));
    for (const QChar separator : {QChar(u','), QChar(u';'), QChar(u' '), QChar()})
        for (const bool oneCell : {false, true}) {
            const TPasteTable table = ParsePasteText(text, separator, GridMaxRows, oneCell);
            if (table.Height() > GridMaxRows || table.Width > GridMaxCols)
                abort();
            for (const QStringList& line : table.Lines)
                if (line.isEmpty())
                    abort();  // every line has a value, if only an empty one
            if (ParsePasteText(JoinClipboardRows(table.Lines, separator), separator).Lines != table.Lines)
                abort();
        }
    return 0;
}
