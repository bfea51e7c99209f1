// The identifier counter's reserved ceiling, a small file beside the data file. A text that
// parses must come out the same when written again and read back.
#include "FuzzSupport.h"

#include "model/IDReservationFile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::optional<quint32> ceiling = IDReservation::ParseCeiling(FuzzBytes(Data, Size));
    if (!ceiling)
        return 0;
    if (IDReservation::ParseCeiling(IDReservation::CeilingText(*ceiling)) != ceiling)
        abort();
    return 0;
}
