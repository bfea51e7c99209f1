// The running timer's progress record, a small file beside the data file. A text that parses
// must come out the same when written again and read back.
#include "FuzzSupport.h"

#include "model/RunningRecordFile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::optional<RunningRecord::TRecord> record = RunningRecord::Parse(FuzzBytes(Data, Size));
    if (!record)
        return 0;
    if (RunningRecord::Parse(RunningRecord::Text(*record)) != record)
        abort();
    return 0;
}
