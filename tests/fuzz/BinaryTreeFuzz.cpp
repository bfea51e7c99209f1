// The compressed binary form of the tree storage. A tree that loads and saves must load again.
#include "FuzzSupport.h"

#include <QBuffer>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TTreeFilerNode tree;
    QBuffer in;
    in.setData(FuzzBytes(Data, Size));
    in.open(QIODevice::ReadOnly);
    if (!tree.LoadFromBinary(in))
        return 0;
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    if (!tree.SaveToBinary(out))
        return 0;
    out.seek(0);
    TTreeFilerNode back;
    if (!back.LoadFromBinary(out))
        abort();
    return 0;
}
