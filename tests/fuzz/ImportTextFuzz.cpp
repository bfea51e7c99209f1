// The text import: a file read and cut into lines as "Load File..." does, the delimiter guessed
// from the first record, the lines joined into records (quoted values across line breaks) and
// every record split delimited (with each qualifier), every line fixed width, and the first
// record's fields read as the header row of a table.
#include "FuzzSupport.h"

#include "grid/GridTextTable.h"
#include "grid/ImportText.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    QStringList lines;
    if (ReadImportFile(FuzzFile(QStringLiteral(".csv"), Data, Size), lines) != brRead)
        abort();  // a scratch file well below the limit always reads
    if (lines.isEmpty())
        return 0;
    // The first line also serves as the "Other:" delimiter and the fixed-width field list.
    const QString first = lines.first();
    QStringList delimiters{GuessImportDelimiter(FirstImportRecord(lines, QChar(u'"')), QChar(u';')),
                           QStringLiteral(","), first.left(3)};
    std::vector<TImportFixedField> fields;
    for (qsizetype i = 0; i + 1 < first.size() && fields.size() < 8; i += 2)
        fields.push_back({int(first[i].unicode() % 200) - 2, int(first[i + 1].unicode() % 200) - 2});
    for (const QString& delimiter : delimiters)
        for (QChar qualifier : {QChar(u'"'), QChar(u'\''), QChar()}) {
            const QStringList records = ImportRecords(lines, delimiter, qualifier);
            if (records.size() > lines.size())
                abort();  // a record is one line or more
            for (const QString& record : records)
                (void)SplitDelimitedLine(record, delimiter, qualifier);
            if (!records.isEmpty()) {
                static const QStringList headers{"", "In date", "In time", "Out date", "Out time", "Duration",
                                                 "Description", "Status", "Task", "Price", "Total"};
                const QStringList values = SplitDelimitedLine(records.first(), delimiter, qualifier);
                const std::vector<int> map = HeaderColumnMap(values, headers, 1);
                if (!map.empty() && map.size() != size_t(values.size()))
                    abort();  // a header maps every one of its values
                for (const int c : map)
                    if (c >= int(headers.size()) || c == 0)
                        abort();  // never a fixed column, never beyond the table
            }
        }
    for (const QString& line : lines)
        (void)SplitFixedWidthLine(line, fields, QChar(u'"'));
    return 0;
}
