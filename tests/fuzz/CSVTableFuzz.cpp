// The CSV reader as the clients page's import uses it: a file read with its header, the delimiter
// guessed, then every record walked and every column read in each typed form.
#include "FuzzSupport.h"

#include "reports/export/CSVTable.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString file = FuzzFile(QStringLiteral(".csv"), Data, Size);
    for (bool header : {true, false})
    {
        TCSVTable table;
        try
        {
            table.LoadFromFile(file, header);
        }
        catch (const ECSVTableError&)
        {
            continue;  // beyond the reader's limits: refused with a message
        }
        const QStringList columns = table.Columns();
        for (table.Top(); !table.Eof(); table.Next())
        {
            for (int i = 0; i < columns.size(); ++i)
            {
                (void)table.AsString(columns[i]);
                (void)table.AsInteger(columns[i]);
                (void)table.AsDouble(columns[i]);
                (void)table.AsBool(columns[i]);
                (void)table.Item(i);
            }
            (void)table.ReadString(QStringLiteral("Name"), QString());
        }
        table.Bottom();
        table.Prev();
        (void)table.TotalLines();
    }
    return 0;
}
