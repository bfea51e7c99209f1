// The hand-off message a later start sends to the running program. A message that parses must
// come out the same when built again from what was read.
#include "FuzzSupport.h"

#include "platform/SingleInstance.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    quint32 sender = 0;
    QString commandLine;
    if (!TSingleInstance::ParseMessage(FuzzBytes(Data, Size), sender, commandLine))
        return 0;
    quint32 sender2 = 0;
    QString commandLine2;
    if (!TSingleInstance::ParseMessage(TSingleInstance::BuildMessage(sender, commandLine), sender2, commandLine2)
        || sender2 != sender || commandLine2 != commandLine)
        abort();
    return 0;
}
