// A ".ztav" exchange file imported into a model, as a new project and merged. A file may be
// taken or refused, but a refused file must leave the model exactly as it was: the tree the
// model writes is byte-identical before and after. What a taken file gives is what the hour
// table would accept: every moment inside the calendar, every total can be entered, and no
// description was cut; and the program's own export of it reads back.
#include "FuzzSupport.h"

#include "app/projects/ExchangeFile.h"
#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/NumberText.h"
#include "storage/TreeFiler.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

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

// The activities of Project after a taken file, against the entries of Tree.
void CheckTaken(TZentavoProject* Project, TTreeFilerNode* Tree)
{
    std::vector<TZentavoActivity*> shown;
    for (TZentavoActivity* a : *Project->Activities()) {
        if (!IsCalendarDateTime(a->StartTime()) || !IsCalendarDateTime(a->StoredEndTime())) {
            std::fprintf(stderr, "A taken file gave a moment outside the calendar\n");
            abort();
        }
        if (!a->Deleted())
            shown.push_back(a);
        if (!IsEnterableNumber(a->Euro())) {
            std::fprintf(stderr, "A taken file gave a total that cannot be entered\n");
            abort();
        }
    }
    for (int i = 0; i < Tree->NodeCount(); ++i)
        if (Tree->NodeByIndex(i)->ReadString(QStringLiteral("Description"), QString()).size() > MaxActivityDescription) {
            std::fprintf(stderr, "A taken file had a description longer than an activity holds\n");
            abort();
        }
    // What the program exports of it, it imports again.
    const QString out = FuzzFile(QStringLiteral(".out.ztav"), nullptr, 0);
    ExchangeFile::Write(out, shown);
    try {
        std::unique_ptr<TTreeFilerNode> again = ExchangeFile::Read(out);
        ExchangeFile::CheckEntries(Project, again.get(), false);
    } catch (const Exception& e) {
        std::fprintf(stderr, "The export of a taken file was refused: %s\n", qPrintable(e.Message()));
        abort();
    }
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
            // A reading cancelled at once takes nothing: no tree, or a refusal.
            if (ExchangeFile::Read(file, [](qint64, qint64) { return false; }) && Size > 409600) {
                std::fprintf(stderr, "A cancelled reading gave a tree\n");
                abort();
            }
            std::unique_ptr<TTreeFilerNode> tree = ExchangeFile::Read(file);
            if (asNew)
                CheckTaken(ExchangeFile::ImportAsNewProject(*GetZentavo(), project, tree.get()), tree.get());
            else {
                ExchangeFile::ImportMerge(project, tree.get());
                CheckTaken(project, tree.get());
            }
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
