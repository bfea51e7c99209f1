/*
 * Measures, for each save, how long the main thread was held: a 1 ms precise timer notes the
 * longest gap between its ticks, and wrappers around the data file's tree-writing and save-done
 * hooks time the main thread's part of the tree, count the fresh pages it touched and the model
 * changes told while it ran. The first tree write of a save starts a measurement and OnSaveDone
 * marks its end. The first tick more than a second after that end prints the line and, when
 * changes are asked for, restarts the 2 s single-shot timer whose Change makes the edit or timer
 * start that leads to the next save.
 */
#include "app/datafile/SaveProbe.h"

#include "app/datafile/DataFile.h"
#include "app/floating/FloatingWindow.h"
#include "app/floating/ProjectButtons.h"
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

#include <sys/resource.h>

namespace {

class TSaveProbe : public QObject
{
public:
    // Parented to the form, so Qt deletes the probe with it; InstallSaveProbe keeps no pointer and
    // relies on this.
    TSaveProbe(TZentavoMainForm& Form, TSaveProbeChange Made) : QObject(&Form), fForm(Form), fMakeChanges(Made)
    {
        TZentavoDataFile& file = Form.DataFile();
        fClock.start();
        fLastTick = fClock.nsecsElapsed();
        // A precise 1 ms interval means any stretch in which the event loop is busy shows as a gap
        // well above 1 ms.
        fTick.setTimerType(Qt::PreciseTimer);
        fTick.setInterval(1);
        connect(&fTick, &QTimer::timeout, this, [this] { Tick(); });
        fTick.start();
        // The main thread's part of the tree, whichever way the program writes it.
        auto measure = [this](const std::function<void()>& Write) {
            const qint64 start = fClock.nsecsElapsed();
            // Only the first tree write of a save resets the figures; a further write before the
            // report joins the same save.
            if (!fInSave) {
                fInSave = true;
                fLongest = 0;
                fDoneAt = -1;
            }
            fInTree = true;
            fTreeNotes = 0;
            const long faults = MinorFaults();
            Write();
            fTreeFaults = MinorFaults() - faults;
            fInTree = false;
            fTreeMs = (fClock.nsecsElapsed() - start) / 1e6;
        };
        // The deferred hook wins when both are set; only the part run before it hands back its
        // rest is timed, since that part runs on the main thread here.
        if (auto deferred = file.WriteRootDeferred) {
            file.WriteRootDeferred = [measure, deferred](TTreeFilerNode& Root) {
                std::function<void()> rest;
                measure([&] { rest = deferred(Root); });
                return rest;
            };
        } else if (auto writeRoot = file.WriteRoot) {
            file.WriteRoot = [measure, writeRoot](TTreeFilerNode& Root) { measure([&] { writeRoot(Root); }); };
        }
        // The earlier handler is kept and called first, so installing the probe changes nothing
        // the save itself does.
        auto saveDone = file.OnSaveDone;
        file.OnSaveDone = [this, saveDone](bool Ok) {
            if (saveDone)
                saveDone(Ok);
            // A save that finishes without a tree write started here leaves the end unmarked and
            // is never reported.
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
        if (fMakeChanges != TSaveProbeChange::None)
            fChange.start();
    }

private:
    // Pages the main thread touched for the first time (fresh memory) so far.
    static long MinorFaults()
    {
        rusage usage{};
        // RUSAGE_THREAD counts only the calling thread, which is the main thread inside measure;
        // faults taken in worker threads do not appear.
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    }

    void Tick()
    {
        const qint64 now = fClock.nsecsElapsed();
        const double gap = (now - fLastTick) / 1e6;
        fLastTick = now;
        if (!fInSave)
            return;
        // The gap in which the save started counts whole: it is what held the window then.
        fLongest = std::max(fLongest, gap);
        // The report waits one second (1e9 ns) past the save's end, so work the save sets off
        // afterwards still widens fLongest.
        if (fDoneAt >= 0 && now - fDoneAt > 1000000000LL) {
            fInSave = false;
            ++fNumber;
            std::printf("Zentavo save probe: save %d: longest hold %.1f ms, tree %.1f ms, %ld page faults and %d "
                        "changes told while it was built\n",
                        fNumber, fLongest, fTreeMs, fTreeFaults, fTreeNotes);
            std::fflush(stdout);
            if (fMakeChanges != TSaveProbeChange::None)
                fChange.start();
        }
    }

    void Change()
    {
        if (fMakeChanges == TSaveProbeChange::TimerStart) {
            StartTimer();
            return;
        }
        TZentavoProjectList* projects = GetZentavo()->Projects();
        for (int i = 0; i < projects->Count(); ++i) {
            TZentavoActivityListOwner* list = projects->GetProject(i)->Activities();
            if (list->Count() == 0)
                continue;
            // 7919 spreads successive picks over the list: with fNumber 3 and 10 activities, 23757
            // % 10 picks activity 7.
            TZentavoActivity* a = list->Items((fNumber * 7919) % list->Count());
            a->SetDescription(QStringLiteral("Save probe change %1").arg(fNumber + 1));
            return;
        }
    }

    // The next project of the floating window that is not running starts, as a click on its
    // play area starts it (and stops the one running).
    void StartTimer()
    {
        TDesktopAlertFloatingWindow* floating = fForm.FloatingWindow();
        TProjectButtons* buttons = floating ? floating->Projects() : nullptr;
        // Starting at fNumber rotates the search: with 4 buttons and fNumber 5 the buttons tried
        // are 1, 2, 3, 0.
        for (int i = 0; buttons && i < buttons->Count(); ++i) {
            TProjectButton* button = buttons->GetButton((fNumber + i) % buttons->Count());
            TProjectData* project = button ? button->Data() : nullptr;
            if (project && !project->Active() && project->CanTime() && !project->Archived()) {
                buttons->PausePlayClick(button);
                return;
            }
        }
        std::printf("Zentavo save probe: no project of the floating window can start\n");
        std::fflush(stdout);
    }

    TZentavoMainForm& fForm;
    TSaveProbeChange fMakeChanges;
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
    long fTreeFaults = 0;
    TZentavoModelNotifier::TSubscription fSubscription;
};

}  // namespace

void InstallSaveProbe(TZentavoMainForm& Form, TSaveProbeChange Change)
{
    new TSaveProbe(Form, Change);
}
