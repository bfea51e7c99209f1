#include "app/datafile/SaveProbe.h"

#include "app/datafile/DataFile.h"
#include "app/mainwindow/MainForm.h"
#include "model/Activities.h"
#include "model/ModelChange.h"
#include "model/Projects.h"
#include "model/Zentavo.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

class TSaveProbe : public QObject
{
public:
    TSaveProbe(TZentavoMainForm& Form, bool MakeChanges) : QObject(&Form), fMakeChanges(MakeChanges)
    {
        TZentavoDataFile& file = Form.DataFile();
        fClock.start();
        fLastTick = fClock.nsecsElapsed();
        fTick.setTimerType(Qt::PreciseTimer);
        fTick.setInterval(1);
        connect(&fTick, &QTimer::timeout, this, [this] { Tick(); });
        fTick.start();
        auto writeRoot = file.WriteRoot;
        file.WriteRoot = [this, writeRoot](TTreeFilerNode& Root) {
            const qint64 start = fClock.nsecsElapsed();
            if (!fInSave) {
                fInSave = true;
                fLongest = 0;
                fDoneAt = -1;
            }
            fInTree = true;
            fTreeNotes = 0;
            if (writeRoot)
                writeRoot(Root);
            fInTree = false;
            fTreeMs = (fClock.nsecsElapsed() - start) / 1e6;
        };
        auto saveDone = file.OnSaveDone;
        file.OnSaveDone = [this, saveDone](bool Ok) {
            if (saveDone)
                saveDone(Ok);
            if (fInSave)
                fDoneAt = fClock.nsecsElapsed();
        };
        // Views told of a change while the tree is built rebuild on the main thread too.
        fSubscription = ModelNotifier().Subscribe([this](const TZentavoModelChange&) {
            if (fInTree)
                ++fTreeNotes;
        });
        fChange.setSingleShot(true);
        fChange.setInterval(2000);
        connect(&fChange, &QTimer::timeout, this, [this] { Change(); });
        if (fMakeChanges)
            fChange.start();
    }

private:
    void Tick()
    {
        const qint64 now = fClock.nsecsElapsed();
        const double gap = (now - fLastTick) / 1e6;
        fLastTick = now;
        if (!fInSave)
            return;
        // The gap in which the save started counts whole: it is what held the window then.
        fLongest = std::max(fLongest, gap);
        if (fDoneAt >= 0 && now - fDoneAt > 1000000000LL) {
            fInSave = false;
            ++fNumber;
            std::printf("Zentavo save probe: save %d: longest hold %.1f ms, tree %.1f ms, %d changes told while it was built\n",
                        fNumber, fLongest, fTreeMs, fTreeNotes);
            std::fflush(stdout);
            if (fMakeChanges)
                fChange.start();
        }
    }

    void Change()
    {
        TZentavoProjectList* projects = GetZentavo()->Projects();
        for (int i = 0; i < projects->Count(); ++i) {
            TZentavoActivityListOwner* list = projects->GetProject(i)->Activities();
            if (list->Count() == 0)
                continue;
            TZentavoActivity* a = list->Items((fNumber * 7919) % list->Count());
            a->SetDescription(QStringLiteral("Save probe change %1").arg(fNumber + 1));
            return;
        }
    }

    bool fMakeChanges;
    QElapsedTimer fClock;
    QTimer fTick;
    QTimer fChange;
    qint64 fLastTick = 0;
    bool fInSave = false;
    double fLongest = 0;
    double fTreeMs = 0;
    qint64 fDoneAt = -1;
    int fNumber = 0;
    bool fInTree = false;
    int fTreeNotes = 0;
    TZentavoModelNotifier::TSubscription fSubscription;
};

}  // namespace

void InstallSaveProbe(TZentavoMainForm& Form, bool MakeChanges)
{
    new TSaveProbe(Form, MakeChanges);
}
