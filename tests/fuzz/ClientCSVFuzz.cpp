// The client import: a file read by the CSV reader with a header line, inspected, and imported
// into a client list as "Import" on the clients page does (simple or detailed).
#include "FuzzSupport.h"

#include "model/Clients.h"
#include "reports/clients/ClientCSV.h"
#include "reports/export/CSVTable.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TCSVTable table;
    try {
        table.LoadFromFile(FuzzFile(QStringLiteral(".csv"), Data, Size), true);
    } catch (const Exception&) {
        return 0;  // refused beyond the reader's limits
    }
    TZentavoClientList clients;
    const ClientCSV::TImportKind kind = ClientCSV::Inspect(table);
    (void)ClientCSV::SimpleQuestion(table);
    (void)ClientCSV::Import(table, clients, kind);
    // What was imported exports again.
    (void)ClientCSV::Export(clients, true);
    return 0;
}
