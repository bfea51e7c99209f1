// The main window's timers, the reminder, the end of the session, and suspend and resume.

#include "app/mainwindow/HourTable.h"
#include "app/mainwindow/MainForm.h"
#include "model/RunningRecordFile.h"
#include "app/mainwindow/ProjectListBox.h"
#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/PowerNotifier.h"
#include "platform/SessionEnd.h"
#include "platform/core/CountingTimer.h"
#include "platform/core/DateTime.h"
#include "platform/core/MathUtil.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace {

constexpr int BalloonInformation = 1;

}  // namespace

void TZentavoMainForm::CreateTimers()
{
    tmStartup = new TCountingTimer(100, 1, [this] { tmStartupTimer(); }, this);
    tmRefresher = new TCountingTimer(30000, 0, [this] { tmRefresherTimer(); }, this);
    tmUpdateGUI = new TCountingTimer(250, 4, [this] { RefreshProjects(true); }, this);
    CreateCloudTimers();
}

// ---- start-up and refresh ----------------------------------------------------------------------

void TZentavoMainForm::tmStartupTimer()
{
    tmRefresher->Start();
    StartupCloud();

    // A running activity held from the last run is resumed, or the user is asked.
    GetZentavo()->WakeUp();
}

void TZentavoMainForm::tmRefresherTimer()
{
    if (fTerminating || SavedForClose())
        return;
    TZentavo* root = GetZentavo();

    // 1. The icon's hint; the project list is refilled (running times, search results by time).
    UpdateHint();
    UpdateButtons(nullptr, false);

    // 2. The running activity's row and the totals follow the clock.
    if (TZentavoActivity* active = root->ActiveActivity())
        if (fHourTable && fHourTable->SelectedProject() && fHourTable->SelectedProject() == root->ActiveProject())
            fHourTable->RefreshActivityRow(active);

    // 3. Autosave once an hour, with the next rotating backup (changes are saved as they come,
    // without one); a failed save is tried again at the next refresh instead of an hour later.
    // The file is written on a worker; SaveDone tells how it went.
    if (fSaveFailed || Now() - fDataFile->fLastRotationTime > OneHour)
    {
        if (!fDataFile->StartSave(true))
        {
            fSaveFailed = true;
            DebugLog(QStringLiteral("Autosave failed; it is tried again at the next refresh"));
        }
    }

    // A running timer's progress reaches the disk between saves, in a record of its own.
    KeepTimerProgress();

    // 4. The hourly update check.
    if (Now() - LastUpdateCheckTime > OneHour) {
        LastUpdateCheckTime = Now();
        if (fAutoUpdateCheck)
            RunUpdateCheck(TUpdateOptions{uoInstallSilent});
    }

    // 5-6. The reminder; while the floating window shows, its time passes without a balloon.
    const int interval = root->ReminderInterval();
    if (interval > 0 && Now() - fLastBaloonHint > interval / 1440.0)
    {
        fLastBaloonHint = Now();
        if (!FloatingWindowShowing())
            BalloonHint(QStringLiteral("Zentavo"), ReminderText(), BalloonInformation, 5000, 0);
    }
}

void TZentavoMainForm::KeepTimerProgress()
{
    const bool ok = RunningRecord::Keep(GetZentavo(), fDataFile->DataFolder);
    // Said once while the failures go on; the data file's own saves are not touched by it.
    if (!ok && !fProgressFailed)
        DebugLog(QStringLiteral("The running timer's progress could not be written to ")
                 + RunningRecord::FileNameIn(fDataFile->DataFolder));
    fProgressFailed = !ok;
}

QString TZentavoMainForm::ReminderText() const
{
    TZentavo* root = GetZentavo();
    TZentavoProject* running = root->ActiveProject();
    const TZentavoActivity* activity = root->ActiveActivity();
    return RunningHintText(running != nullptr, running ? running->Name() : QString(),
                           activity ? activity->Description() : QString(),
                           running ? running->TotalTime() : 0);
}

bool TZentavoMainForm::FloatingWindowShowing() const
{
    const IZentavoFloatingWindow* window = GetZentavo()->FloatingWindow();
    return window && window->Showing();
}

void TZentavoMainForm::RefreshProjects(bool NowRefresh)
{
    if (!NowRefresh)
    {
        if (tmUpdateGUI)
            tmUpdateGUI->Start();
        return;
    }
    if (tmUpdateGUI)
        tmUpdateGUI->Stop();
    GetZentavo()->UpdateGUI(true);
    if (lbProjects)
        lbProjects->viewport()->update();
}

void TZentavoMainForm::RefreshTable(bool NowRefill)
{
    if (fHourTable)
        fHourTable->RefreshTable(NowRefill);
}

// ---- session end -------------------------------------------------------------------------------

bool TZentavoMainForm::CloseSaveOnce(bool EndSession)
{
    if (LoadFailTerminated() || fDataFile->fSavedForClose)
        return false;
    SaveForClose(EndSession);
    fDataFile->fSavedForClose = true;
    return true;
}

void TZentavoMainForm::ConnectSessionEnd()
{
    fSignalNotifier = new TSignalNotifier(this);
    if (fSignalNotifier->IsInstalled())
        fSignalNotifier->OnSignal = [this](int) { EndProgram(true); };
    else
        DebugLog(QStringLiteral("Signals are not handled: ending by a signal skips the save"));
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    {
        // Direct: the session manager waits only while the handler runs.
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { QueryEndSession(); },
                Qt::DirectConnection);
        connect(app, &QGuiApplication::saveStateRequest, this, [this](QSessionManager&) { QueryEndSession(); },
                Qt::DirectConnection);
    }
    // Whatever ends the event loop, the close-save has run once.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &TZentavoMainForm::SessionEnd);
}

void TZentavoMainForm::QueryEndSession()
{
    if (SavedForClose() || LoadFailTerminated())
        return;  // handled once; later requests pass through
    // Windows let the program decline the first query and end itself later. A session manager
    // here does not wait once the handler returns, so the close-save runs now and only the
    // ending is queued.
    CloseSaveOnce(true);
    QMetaObject::invokeMethod(this, &TZentavoMainForm::CloseSaveRequest, Qt::QueuedConnection);
}

void TZentavoMainForm::CloseSaveRequest()
{
    EndProgram(true);
}

void TZentavoMainForm::SessionEnd()
{
    CloseSaveOnce(true);
    fTerminating = true;
}

// ---- suspend and resume ------------------------------------------------------------------------

void TZentavoMainForm::ConnectPowerNotices()
{
    fPowerNotifier = new TPowerNotifier(this);
    fPowerNotifier->OnSleep = [this] { Sleep(); };
    fPowerNotifier->OnWakeUp = [this] { WakeUp(); };
    DebugLog(fPowerNotifier->Status());
}

// Suspend and standby are one notice here, as are the three kinds of resume.
void TZentavoMainForm::Sleep()
{
    DebugLog(QStringLiteral("Suspend"));
    GetZentavo()->Sleep();
    // A suspend may end in a power loss: the file then holds the activity closed at the suspend
    // instead of an hour-old running state. logind waits for this (the delay inhibitor).
    if (!SavedForClose() && !LoadFailTerminated())
        Save(psmSilent);
}

void TZentavoMainForm::WakeUp()
{
    DebugLog(QStringLiteral("Resume"));
    GetZentavo()->WakeUp();
}
