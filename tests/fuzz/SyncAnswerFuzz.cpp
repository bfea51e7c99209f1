// A synchronisation answer merged into a data model: two cloud projects with settled, changed
// and running entries, merged in the full and the incremental mode, by the blocking form (answer
// order) and the queued form (projects found by "id"). Icons are decoded into a scratch folder.
#include "FuzzSupport.h"

#include "cloud/json/JSON.h"
#include "cloud/sync/ZentavoCloud.h"
#include "model/Activities.h"
#include "model/Zentavo.h"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Icons are checked with Qt's image readers.
    FuzzInit(argc, argv, true);
    static QTemporaryDir folder;
    SetCloudDataFolder(folder.path());
    SetCloudAccount(QStringLiteral("Anna"), 1, 0, 7, 0);
    return 0;
}

namespace {

constexpr int kProjects[] = {11, 12};

// A fresh model; the changed entries are the ones "sent".
void FreshModel(TZentavoActivityList& Sent)
{
    FreeZentavo();
    TZentavo* root = GetZentavo();
    root->Projects()->Clear();
    root->SetCloudConnectionMode(cmConnected);
    for (int id : kProjects) {
        TZentavoProject* p = root->Projects()->Add();
        p->SetName(QStringLiteral("Project ") + QString::number(id));
        p->SetdbID(id);
        for (int i = 0; i < 3; ++i) {
            TZentavoActivity* a = p->Activities()->Add(true);
            a->SetStartTime(46000 + i);
            a->SetEndTime(46000.25 + i);
            a->SetDescription(QStringLiteral("entry ") + QString::number(i));
            if (i > 0)
                a->SetdbID(id * 100 + i);
            if (i < 2) {
                a->SetModified();
                Sent.Add(a);
            }
        }
    }
    // A running entry, as merges meet it while the user works.
    TZentavoActivity* running = root->Projects()->GetByID(kProjects[0])->Activities()->Items(2);
    running->SetEndTime(0);
    root->SetActiveActivity(running);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    auto answer = TJSON::Create();
    try {
        answer->SetUtf8(FuzzBytes(Data, Size));
    } catch (const Exception&) {
        return 0;
    }
    if (answer->Kind() != vkObject)
        return 0;
    for (TZentavoSyncMode mode : {smFull, smChanges})
        for (bool queued : {false, true}) {
            TZentavoActivityList sent;
            FreshModel(sent);
            try {
                MergeSyncAnswer(answer.get(), mode, queued, {kProjects[0], kProjects[1]}, &sent);
            } catch (const Exception&) {
            }
            // The model must still be whole: walk and write it.
            TZentavo* root = GetZentavo();
            root->CloudMessages()->Clear();
            auto tree = TTreeFilerNode::Create();
            root->Purge();
            root->WriteToFiler(tree.get());
        }
    FreeZentavo();
    return 0;
}
