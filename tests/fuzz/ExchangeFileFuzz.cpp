// A ".ztav" exchange file imported into a model, as a new project and merged. A file may be
// taken or refused, but a refused file must leave the model exactly as it was: the tree the
// model writes is byte-identical before and after.
#include "FuzzSupport.h"

#include "app/projects/ExchangeFile.h"
#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/Exception.h"

#include <cstdio>
#include <cstdlib>

namespace {

QByteArray Written()
{
    auto tree = TTreeFilerNode::Create();
    GetZentavo()->WriteToFiler(tree.get());
    QStringList lines;
    if (!tree->SaveToXML(lines))
        abort();
    return lines.join(QStringLiteral("\n")).toUtf8();
}

// The activities the seed files name ($0000000700000001 ...) exist, so that merging updates.
TZentavoProject* Model()
{
    FreeZentavo();
    TZentavoProject* p = GetZentavo()->Projects()->Add();
    p->SetName(QStringLiteral("Target"));
    for (int i = 0; i < 5; ++i) {
        TZentavoActivity* a = p->Activities()->InsertActivity(QStringLiteral("Entry %1").arg(i), 46080 + i + 0.375, 1.0 / 24);
        a->SetID(0x0000000700000001LL + i);
    }
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzInit(argc, argv, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString file = FuzzFile(QStringLiteral(".ztav"), Data, Size);
    for (const bool asNew : {true, false}) {
        TZentavoProject* project = Model();
        const QByteArray before = Written();
        try {
            std::unique_ptr<TTreeFilerNode> tree = ExchangeFile::Read(file);
            if (asNew)
                ExchangeFile::ImportAsNewProject(*GetZentavo(), project, tree.get());
            else
                ExchangeFile::ImportMerge(project, tree.get());
        } catch (const Exception&) {
            if (Written() != before) {
                std::fprintf(stderr, "A refused file changed the model (%s)\n", asNew ? "new project" : "merge");
                abort();
            }
        }
    }
    FreeZentavo();
    return 0;
}
