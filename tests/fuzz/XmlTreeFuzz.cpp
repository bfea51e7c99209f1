// The XML form of the tree storage, in tree and plain mode. A tree that loads and saves must
// load again from what was saved: anything else would lose a user's file at the next start.
#include "FuzzSupport.h"

#include <QBuffer>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray input = FuzzBytes(Data, Size);
    for (bool strict : {false, true}) {
        TTreeFilerNode tree;
        QBuffer in;
        in.setData(input);
        in.open(QIODevice::ReadOnly);
        if (!tree.LoadFromXML(in, strict))
            continue;
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        if (!tree.SaveToXML(out))
            continue;
        TTreeFilerNode back;
        QBuffer again;
        again.setData(out.data());
        again.open(QIODevice::ReadOnly);
        if (!back.LoadFromXML(again, false))
            abort();
    }
    return 0;
}
