// The XML form of the tree storage, in tree and plain mode. A tree that loads and saves must
// load again from what was saved: anything else would lose a user's file at the next start.
// A document read from a stream that gives a few bytes at a time (where elements are read
// token by token) must give the tree read from the whole buffer.
#include "FuzzSupport.h"
#include "tests/common/TrickleDevice.h"

#include <QBuffer>

namespace {

QByteArray Saved(const TTreeFilerNode& Tree)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    return Tree.SaveToXML(out) ? out.data() : QByteArray("<not saved>");
}

}  // namespace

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
        const bool loaded = tree.LoadFromXML(in, strict);
        TTreeFilerNode trickled;
        TrickleDevice bytes(input, 3);
        if (trickled.LoadFromXML(bytes, strict) != loaded || (loaded && Saved(trickled) != Saved(tree)))
            abort();
        if (!loaded)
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
