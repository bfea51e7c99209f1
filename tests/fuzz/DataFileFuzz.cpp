// The data file as the program reads it: XML or binary by its first bytes, then through the
// model. Only the program's own errors may come out of the model; the loader catches those.
#include "FuzzSupport.h"

#include "model/Zentavo.h"
#include "platform/core/Exception.h"
#include "storage/TreeFilerXML.h"

#include <QBuffer>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString file = FuzzFile(QStringLiteral(".xml"), Data, Size);
    auto tree = TTreeFilerNode::Create();
    const bool read = IsXMLFile(file) ? tree->LoadFromXML(file) : tree->LoadFromBinary(file);
    if (!read || !tree->FindNode(QStringLiteral("Projects")))
        return 0;
    FreeZentavo();
    try {
        GetZentavo()->ReadFromFiler(tree.get());
        // What was read is saved again the way the program saves it.
        auto saved = TTreeFilerNode::Create();
        GetZentavo()->WriteToFiler(saved.get());
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        saved->SaveToXML(out);
    } catch (const Exception&) {
    }
    FreeZentavo();
    return 0;
}
