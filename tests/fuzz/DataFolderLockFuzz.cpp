// The lock file of a data folder, as another program or a crash left it. What reads names a
// process this machine could have.
#include "FuzzSupport.h"

#include "app/datafile/DataFolderLock.h"

#include <limits>
#include <sys/types.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const auto holder = TDataFolderLock::ParseHolder(FuzzBytes(Data, Size));
    if (holder && (holder->Pid <= 0 || holder->Pid > std::numeric_limits<pid_t>::max()))
        abort();
    return 0;
}
