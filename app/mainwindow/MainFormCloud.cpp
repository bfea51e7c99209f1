// The main window's cloud half: start-up sync, the periodic sync and connection reminders, the
// cloud messages, error reports and the push of unsent work at the close.

#include "app/mainwindow/CloudRefreshDialog.h"
#include "app/mainwindow/HourTable.h"
#include "app/settings/SettingsFrame.h"
#include "app/mainwindow/MainForm.h"
#include "app/projects/CloudLink.h"
#include "app/projects/ProjectMenuRules.h"
#include "app/projects/ProjectPage.h"
#include "cloud/sync/ZentavoCloud.h"
#include "cloud/ui/CloudMenu.h"
#include "cloud/ui/UsersFrame.h"
#include "controls/DropDownFrameUnit.h"
#include "controls/Indicator.h"
#include "controls/VelqorTransparentButton.h"
#include "grid/FloatGrid.h"
#include "grid/GridDialogs.h"
#include "model/Zentavo.h"
#include "platform/IdleTime.h"
#include "platform/core/CountingTimer.h"
#include "platform/core/DateTime.h"

#include <QApplication>
#include <QTimer>

namespace {

// The cloud glyph's colour while connected with no failed synchronisation and no network-error
// streak; ShowCloudState and a successful CloudSyncDone set it.
constexpr TColor CloudConnectedColor = TColor(0x00FFB66C);
const QString kCloudTitle = QStringLiteral("Zentavo Cloud");
const QString kConnectedTip = QStringLiteral("Connection to Zentavo Cloud");
const QString kUnavailableTip = QStringLiteral("Zentavo Cloud connection unavailable");

}  // namespace

// Decides one cloud-timer tick from the count in State and the inputs gathered by tmCloudTimer.
// With MinimumSyncInterval 5, ticks 1 to 29 return ctaRemind, and from tick 30 a sync may run. The
// count is reset only when a sync is chosen or sync is manual, so a blocked tick is retried on the
// next one.
int CloudTimerStep(TCloudTimerState& State, const TCloudTimerInput& In)
{
    // The count rises before any test. Because tmCloud and Timer1 both call here, ticks do not all
    // lie the same time apart.
    ++State.Tag;
    // With manual sync the count never builds up. A forced tick still goes on to the checks below.
    if (In.MinimumSyncInterval <= 0 && !In.Forced) {
        // Manual sync: ticks only remind.
        State.Tag = 0;
        return ctaRemind;
    }
    // Forced skips the wait but not the activity checks that follow.
    if (!In.Forced && State.Tag < In.MinimumSyncInterval * 6)
        return ctaRemind;
    // No sync while a cell is being edited, after more than 900000 ms (15 minutes) without input,
    // while not connected, or within 10000 ms of the last edit. Reminders are skipped on these
    // ticks too.
    if (In.Editing || In.IdleMs > 900000 || !In.Connected || In.MsSinceEdit <= 10000)
        return ctaNothing;
    State.Tag = 0;
    return ctaSync;
}

// Wiring of the cloud half, run once. ReleaseCloud undoes the live-form registration and the error
// callback.
void TZentavoMainForm::CreateCloudTimers()
{
    RegisterLiveForm(this);
    SetCloudDataFolder(fDataFolder);
    SetCloudVersion(QStringLiteral(ZENTAVO_VERSION));
    // tmCloud doubles as the on/off switch of periodic sync: while it is stopped, tmCloudTimer
    // ignores Timer1's ticks as well.
    tmCloud = new QTimer(this);
    tmCloud->setInterval(10000);
    connect(tmCloud, &QTimer::timeout, this, [this] { tmCloudTimer(false); });
    Timer1 = new QTimer(this);
    Timer1->setInterval(60000);
    connect(Timer1, &QTimer::timeout, this, [this] { tmCloudTimer(false); });
    tmCloud->start();
    Timer1->start();
    // CheckCloudMessages runs on the third 150 ms tick after Start, about 450 ms after a sync
    // reports back.
    tmCheckCloudMessages = new TCountingTimer(150, 3, [this] { CheckCloudMessages(); }, this);
    // The busy sign turns beside the project's cloud status line.
    fSyncIndicator = fProjectPage ? fProjectPage->Panel->fIndicator : new TIndicator(this);
    fSyncIndicator->setObjectName(QStringLiteral("SyncIndicator"));
    fSyncIndicator->hide();
    // Errors the root reports outside a sync reach the window through DoCloudError.
    GetZentavo()->OnCloudError = [this](void*, int Code, const QString& Text) { DoCloudError(Code, Text); };
    OnPasswordChangeRequired = [](const QString& Email, QString& NewPassword) {
        return TZentavoChangePassword::ChangePassWord(Email, NewPassword);
    };
    if (btnCloud)
        connect(btnCloud, &TVqTransparentButton::clicked, this, [this] { ShowCloudMenu(); });
}

// Builds a fresh menu on each click. The menu's connection and action events route to
// CloudConnectionChanged and CloudAction.
TCloudMenuFrame* TZentavoMainForm::ShowCloudMenu()
{
    // CanClick turns down the click that just closed a drop-down, so a second click closes the
    // menu instead of reopening it.
    if (!btnCloud || !TDropDownFrame::CanClick(btnCloud))
        return nullptr;
    auto* menu = new TCloudMenuFrame();
    menu->Fill();
    menu->OnCloudConnectionChanged = [this](QObject*, bool UserChanged) { CloudConnectionChanged(UserChanged); };
    menu->OnCloudAction = [this](QObject*, TCloudMenuFrameActionType Action) { CloudAction(Action); };
    TDropDownFrame::Execute(btnCloud, nullptr, menu, true, true, true);
    // A QPointer, so CloudMenu() reads null once the drop-down has deleted the menu.
    fCloudMenu = menu;
    return menu;
}

TCloudMenuFrame* TZentavoMainForm::CloudMenu() const
{
    return fCloudMenu.data();
}

// Any account or connection change starts over: the error streak, the remembered code and the last
// sync result are cleared. A full synchronisation then runs, and its end goes through
// StartupSyncDone, password check included.
void TZentavoMainForm::CloudConnectionChanged(bool SaveFirst)
{
    TZentavo* root = GetZentavo();
    DebugLog(SaveFirst ? QStringLiteral("Cloud user changed.") : QStringLiteral("Cloud connection changed."));
    // The removal of the old account's projects reaches the disk before the new account syncs.
    if (SaveFirst)
        Save(psmSilent);
    fCloudErrorCounter = -1;
    fLastCloudErrorCode = 0;
    SetLastSyncResult(0);
    SetCloudTip(kConnectedTip);
    if (fSettingsFrame)
        fSettingsFrame->SetCloudReady(root->CloudConnectionAllowed());
    FollowCloudAccount();
    // Settings-page task edits are sent first, so the sync does not replace the list under them.
    if (root->CloudConnectionAllowed()) {
        FlushSettingsEdits();
        SetSyncIndicator(true);
        if (btnCloud)
            btnCloud->Animate();
        TZentavoCloudSynchronize::Create({}, smFull, this, [this](void* Sender) {
            StartupSyncDone(static_cast<TZentavoCloudSynchronize*>(Sender)->Response());
        });
    } else {
        // Not connected: the busy signs go off and the glyph shows the plain connection state.
        if (btnCloud)
            btnCloud->StopAnimate();
        SetSyncIndicator(false);
        ShowCloudState();
    }
    RefreshProjects(true);
}

// Removing cloud projects needs both views refilled. Selecting them is left to the project page.
void TZentavoMainForm::CloudAction(int Action)
{
    if (Action == catRemoveCloudProjects) {
        RefreshProjects(true);
        RefreshTable(true);
    } else if (Action == catSelectCloudProjects) {
        fProjectPage->SelectCloudProjects();
    }
}

// ZentavoExists guards a root that may already be destroyed when the window goes.
void TZentavoMainForm::ReleaseCloud()
{
    UnregisterLiveForm(this);
    if (ZentavoExists())
        GetZentavo()->OnCloudError = nullptr;
}

// The project page's own indicator is preferred. Without a page, the stand-alone indicator made in
// CreateCloudTimers is driven directly.
void TZentavoMainForm::SetSyncIndicator(bool On)
{
    if (fProjectPage) {
        fProjectPage->SetSyncIndicator(On);
        return;
    }
    if (!fSyncIndicator)
        return;
    fSyncIndicator->SetActive(On);
    fSyncIndicator->setVisible(On);
}

// With a project page, fSyncIndicator is that page's panel indicator, so this reads the same
// widget SetSyncIndicator drives.
bool TZentavoMainForm::SyncIndicatorVisible() const
{
    return fSyncIndicator && !fSyncIndicator->isHidden();
}

// One full refresh at a time: an open refresh dialog, or a closed connection, makes this do
// nothing.
void TZentavoMainForm::CloudFullRefresh()
{
    TZentavo* root = GetZentavo();
    if (!root->CloudConnectionAllowed() || fCloudRefreshDialog)
        return;
    // The number of cloud projects sizes the progress window. With zero cloud projects, the dialog
    // is still started, with 0.
    int count = 0;
    for (int i = 0; i < root->Projects()->Count(); ++i)
        count += root->Projects()->GetProject(i)->Cloud() ? 1 : 0;
    if (GridDialogs().AskYesNo(this, QStringLiteral("Start updating all cloud projects? This may take a while..."))
        != TGridDialogs::gaYes)
        return;
    FlushSettingsEdits();
    fCloudRefreshDialog = new TCloudRefreshDialog(this);
    fCloudRefreshDialog->Start(count);
    // Pushed here and popped in CloudFullRefreshDone only while the dialog exists, so each refresh
    // pops the cursor once.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    SetSyncIndicator(true);
    if (btnCloud)
        btnCloud->Animate();
    TZentavoCloudSynchronize::Create({}, smFull, this, [this](void* Sender) {
        CloudFullRefreshDone(static_cast<TZentavoCloudSynchronize*>(Sender)->Response());
    });
}

// Ends the full refresh. The project list is refilled only on success (0), but the hour table in
// every case. The caller's callback comes last, after the views.
void TZentavoMainForm::CloudFullRefreshDone(int Response)
{
    if (fCloudRefreshDialog) {
        fCloudRefreshDialog->hide();
        fCloudRefreshDialog->deleteLater();
        fCloudRefreshDialog = nullptr;
        QApplication::restoreOverrideCursor();
    }
    SetSyncIndicator(false);
    if (btnCloud)
        btnCloud->StopAnimate();
    // The result passes through the error rules before anything else reads the cloud state.
    HandleCloudError(Response, QString());
    if (Response == 0) {
        UpdateButtons(nullptr, false);
        RefreshProjects(true);
    }
    RefreshTable(true);
    if (fSettingsFrame)
        fSettingsFrame->ShowCloudPerformance();
    if (OnCloudFullRefreshDone)
        OnCloudFullRefreshDone(Response);
}

void TZentavoMainForm::SetCloudGlyph(TColor Colour)
{
    if (btnCloud)
        btnCloud->SetGlyphFontColor(Colour);
}

QWidget* TZentavoMainForm::UsersButton() const
{
    return btnUsers;
}

// The users page's notion of the signed-in account. A change of this key is what triggers a reload
// in FollowCloudAccount.
QString TZentavoMainForm::CloudAccountKey() const
{
    return UsersPageCloud::AccountKey();
}

void TZentavoMainForm::FollowCloudAccount()
{
    // The users button shows only when connected and the service allows user management.
    if (btnUsers)
        btnUsers->setVisible(GetZentavo()->CloudConnectionAllowed() && TZentavoCloud::CanShowUserManagement());
    const QString account = CloudAccountKey();
    if (account != fUsersAccount) {
        fUsersAccount = account;
        // A page not shown reloads when it is shown next.
        if (fUsers && PageType() == pptUsers)
            fUsers->Initialize();
    }
    // The users page belongs to a signed-in account: signed out, the window goes back to the
    // page it showed before (emptied of the account first).
    if (PageType() == pptUsers && !GetZentavo()->CloudConnectionAllowed())
        SetPageType(fPageBeforeUsers);
}

// Picks the glyph and tip. In connected mode, a network streak that has reached 0 wins over a
// failed sync (negative LastSyncResult), which wins over the plain connected look.
void TZentavoMainForm::ShowCloudState()
{
    TZentavo* root = GetZentavo();
    FollowCloudAccount();
    switch (root->CloudConnectionMode()) {
    case cmConnected:
        // Network trouble three times in a row greys the cloud; a failed synchronisation shows
        // in red with its words until one succeeds.
        if (fCloudErrorCounter == 0) {
            SetCloudGlyph(clSilver);
            SetCloudTip(kUnavailableTip);
        } else if (const int failed = LastSyncResult(); failed < 0) {
            SetCloudGlyph(clRed);
            SetCloudTip(SyncFailureText(failed));
        } else {
            SetCloudGlyph(CloudConnectedColor);
            SetCloudTip(kConnectedTip);
        }
        break;
    case cmDisconnectedByError: SetCloudGlyph(clRed); break;
    default: SetCloudGlyph(clWhite); break;
    }
}

void TZentavoMainForm::SetCloudTip(const QString& Text)
{
    if (btnCloud)
        btnCloud->setToolTip(Text);
}

// The stored code counts only while no exchange has been answered since HandleCloudError took the
// snapshot in fLastCloudErrorAnswers. After one, it reads 0.
int TZentavoMainForm::CurrentCloudErrorCode() const
{
    return RestAnsweredExchanges() > fLastCloudErrorAnswers ? 0 : fLastCloudErrorCode;
}

// At start-up, only a connected root syncs, and only the changes. fCloudCursor records the busy
// cursor so RestoreCloudCursor pops it exactly once.
void TZentavoMainForm::StartupCloud()
{
    TZentavo* root = GetZentavo();
    if (root->CloudConnectionMode() == cmConnected) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        fCloudCursor = true;
        if (btnCloud)
            btnCloud->Animate();
        FlushSettingsEdits();
        TZentavoCloudSynchronize::Create({}, smChanges, this, [this](void* Sender) {
            StartupSyncDone(static_cast<TZentavoCloudSynchronize*>(Sender)->Response());
        });
        return;
    }
    // A connection lost to an error keeps no spinning glyph.
    if (root->CloudConnectionMode() == cmDisconnectedByError && btnCloud)
        btnCloud->StopAnimate();
    ShowCloudState();
}

// Does nothing on paths that set no cursor, such as CloudConnectionChanged's sync.
void TZentavoMainForm::RestoreCloudCursor()
{
    if (fCloudCursor) {
        QApplication::restoreOverrideCursor();
        fCloudCursor = false;
    }
}

// Shared end of the start-up and connection-change syncs. A password change is settled first, then
// the error rules, the busy signs, and on success the header, settings page, messages and pending
// links.
void TZentavoMainForm::StartupSyncDone(int Response)
{
    RestoreCloudCursor();
    TZentavo* root = GetZentavo();
    // Bit 2 of the user status asks the password-change callback. Declining it cuts the connection
    // and returns before the rest.
    if ((CloudUserStatus() & 2) != 0 && OnPasswordChangeRequired) {
        QString password;
        if (!OnPasswordChangeRequired(root->CloudEmail(), password)) {
            if (btnCloud)
                btnCloud->StopAnimate();
            SetCloudGlyph(clRed);
            root->SetCloudConnectionMode(cmDisconnectedByError);
            return;
        }
        root->SetCloudPassword(password);
    }
    HandleCloudError(Response, QString());
    SetSyncIndicator(false);
    if (btnCloud)
        btnCloud->StopAnimate();
    // Any failure shows a red glyph. Only a sign-in refusal drops the connection, so other
    // failures leave the timer to retry.
    if (Response != 0) {
        SetCloudGlyph(clRed);
        // Only a refusal by the service ends the connection; a service that did not answer is
        // tried again by the cloud timer, and the status line tells what happened.
        if (TZentavoCloud::IsSignInRefusal(Response))
            root->SetCloudConnectionMode(cmDisconnectedByError);
        return;
    }
    ShowCloudState();
    LayoutHeader();
    if (fSettingsFrame)
        fSettingsFrame->SetCloudReady(root->CloudConnectionAllowed());
    tmCheckCloudMessages->Start();
    RefreshProjects(true);
    ContinuePendingLinks();
}

// Deferred by a zero timer so the work runs after the current event, once the worker's report is
// handled. It is dropped when the program is ending, has close-saved, or the root is gone.
void TZentavoMainForm::ContinuePendingLinks()
{
    // A project whose making into a cloud project a crash cut short is carried on once the
    // service answers, after the worker's step that reported the sync.
    QTimer::singleShot(0, this, [this] {
        if (fTerminating || SavedForClose() || !ZentavoExists())
            return;
        const QStringList names = CloudLink::ContinuePending(*GetZentavo());
        if (names.isEmpty())
            return;
        DebugLog(QStringLiteral("Cloud link carried on: ") + names.join(QStringLiteral(", ")));
        UpdateButtons(nullptr, false);
        RefreshProjects(true);
        RefreshTable(true);
    });
}

// Gathers the tick's inputs, lets CloudTimerStep decide, then reminds or starts a changes sync.
void TZentavoMainForm::tmCloudTimer(bool Forced)
{
    // No ticks after the end has begun or the close-save has run.
    if (fTerminating || SavedForClose() || !tmCloud)
        return;
    // A forced run syncs even while the periodic one is switched off.
    if (!tmCloud->isActive() && !Forced)
        return;
    TZentavo* root = GetZentavo();
    TCloudTimerInput in;
    in.MinimumSyncInterval = root->MinimumSyncInterval();
    in.Forced = Forced;
    in.Editing = fHourTable && fHourTable->pgHourTable && fHourTable->pgHourTable->EditorMode();
    in.IdleMs = GetIdleMilliseconds();
    in.Connected = root->CloudConnectionAllowed();
    // Without an hour table the last edit counts as tick 0, so the ten-second edit guard always
    // passes.
    in.MsSinceEdit = GetTickCount64() - (fHourTable ? fHourTable->LastEditTick : 0);
    switch (CloudTimerStep(fCloudTimer, in)) {
    case ctaRemind:
        // The busy signs are cleared on reminder ticks only when no cloud work is queued, so a
        // running sync keeps them.
        if (TZentavoCloud::ThreadQueueCount() == 0) {
            SetSyncIndicator(false);
            if (btnCloud)
                btnCloud->StopAnimate();
        }
        // The plain disconnected reminder comes when more than 1 has passed on the TDateTime scale
        // since the last one. The error reminder uses 1.0/12, so it may come twelve times as
        // often. Both use balloon tag 4.
        if (root->CloudConnectionMode() == cmDisconnected && Now() - LastConnectionReminderTime > 1) {
            LastConnectionReminderTime = Now();
            BalloonHint(QStringLiteral("Zentavo is not connected to cloud, please connect to synchonize your data."),
                        kCloudTitle, 1, 0, 4);
        } else if (root->CloudConnectionMode() == cmDisconnectedByError
                   && Now() - LastConnectionReminderTime > 1.0 / 12) {
            LastConnectionReminderTime = Now();
            SetCloudGlyph(clRed);
            BalloonHint(QStringLiteral("Zentavo is not connected to cloud, please check your credentials and restore the "
                                       "connection."),
                        kCloudTitle, 2, 0, 4);
        }
        break;
    case ctaSync:
        // Stopping tmCloud mutes both timers until CloudSyncDone starts it again, so ticks during
        // the sync do nothing.
        tmCloud->stop();
        FlushSettingsEdits();
        SetSyncIndicator(true);
        if (btnCloud)
            btnCloud->Animate();
        TZentavoCloudSynchronize::Create({}, smChanges, this, [this](void* Sender) {
            CloudSyncDone(static_cast<TZentavoCloudSynchronize*>(Sender)->Response());
        });
        break;
    default: break;
    }
}

// End of a periodic sync. Views refresh and pending links continue only on success. Messages are
// checked and tmCloud restarts whatever the result.
void TZentavoMainForm::CloudSyncDone(int Response)
{
    if (Response == 0) {
        UpdateButtons(nullptr, false);
        RefreshProjects(true);
        RefreshTable(true);
    }
    tmCheckCloudMessages->Start();
    HandleCloudError(Response, QString());
    SetSyncIndicator(false);
    FollowCloudAccount();
    if (btnCloud)
        btnCloud->StopAnimate();
    if (Response == 0) {
        SetCloudGlyph(CloudConnectedColor);
        ContinuePendingLinks();
    }
    if (tmCloud)
        tmCloud->start();
}

// Code 0 clears everything. Codes -3 and -5 count down a network streak. Any other code ends the
// streak and shows a balloon (tag 2) unless the same code is still the current one.
void TZentavoMainForm::HandleCloudError(int Code, const QString& Text)
{
    if (Code == 0) {
        fCloudErrorCounter = -1;
        fLastCloudErrorCode = 0;
        ShowCloudState();
        return;
    }
    // The streak starts at 3 and is lowered at once: the first error gives 2, the second 1, the
    // third 0. It stays at 0 until a success or another code resets it to -1.
    if (Code == -3 || Code == -5) {
        // Network trouble is counted quietly.
        if (fCloudErrorCounter < 0)
            fCloudErrorCounter = 3;
        if (fCloudErrorCounter > 0)
            --fCloudErrorCounter;
    } else {
        fCloudErrorCounter = -1;
        // Compared before the stored code is replaced, so a repeat of an error with no answered
        // exchange in between gives no second balloon.
        if (Code != CurrentCloudErrorCode())
            BalloonHint(TZentavoCloud::CodeStr(Code) + QStringLiteral(" ") + Text, QStringLiteral("Zentavo"), 1, 0, 2);
    }
    // Told by the status line until a later exchange is answered.
    fLastCloudErrorCode = Code;
    // The snapshot CurrentCloudErrorCode compares against.
    fLastCloudErrorAnswers = RestAnsweredExchanges();
    if (fCloudErrorCounter == 0) {
        // The third network error in a row greys the cloud.
        if (btnCloud)
            btnCloud->StopAnimate();
        SetCloudGlyph(clSilver);
        SetCloudTip(kUnavailableTip);
        return;
    }
    ShowCloudState();
}

// The root's error callback: the same rules as a sync result, and the busy signs go off too.
void TZentavoMainForm::DoCloudError(int Code, const QString& Text)
{
    HandleCloudError(Code, Text);
    SetSyncIndicator(false);
    if (btnCloud)
        btnCloud->StopAnimate();
    ShowCloudState();
}

// Acts on each queued cloud message, then shows it as a balloon (tag 3, 15000 ms). Kind 1 adds a
// project the service offers, kind 3 removes one whose access was lost, and kinds 10 and 11 tell
// the users page.
void TZentavoMainForm::CheckCloudMessages()
{
    TZentavo* root = GetZentavo();
    TZentavoMessageList* messages = root->CloudMessages();
    QString note;
    bool changed = false;
    // Taken out first: a project sync below may add new messages.
    std::vector<TZentavoMessage> batch;
    // Copied out and cleared before acting, so messages added by a project's sync wait for the
    // next check.
    for (TZentavoMessage* m : *messages)
        batch.push_back(*m);
    messages->Clear();
    // The data file keeps messages not shown yet; shown, they leave it with the next save.
    if (!batch.empty())
        NotifyModelChange(csLayout, caChanged);
    for (const TZentavoMessage& m : batch) {
        // Kind 1 is ignored when a project with that ID is already listed. A failing sync is only
        // logged; the added project stays.
        if (m.Kind == 1 && m.ID > 0 && !root->Projects()->GetByID(m.ID)) {
            TZentavoProject* p = root->Projects()->Add();
            p->SetdbID(m.ID);
            try {
                p->Synchronize(smFull);
            } catch (const Exception& e) {
                DebugLog(e.Message());
            }
            changed = true;
        } else if (m.Kind == 3 && m.ID > 0) {
            // Removes every listed project with this ID until none is left, or until one must be
            // kept.
            while (TZentavoProject* p = root->Projects()->GetByID(m.ID)) {
                // A timer running in it stops here and becomes work the service never received.
                p->AccessLost();
                // Entries the service never received (refused, or not yet sent) would be lost.
                const bool unsent = ProjectMenu::UnsentActivities(*p) > 0;
                // A project with draft invoice items or unsent entries is kept. Its reason goes to
                // its last-sync line and to the balloon text.
                if (p->HasInvoiceItems() || unsent) {
                    QString text = unsent
                        ? QStringLiteral("Project holds entries the cloud never received, so this project is not "
                                         "removed. Please delete them or make the project available offline")
                        : QStringLiteral("Project has draft invoices attached, so this project is not removed. Please "
                                         "manually remove project or make available offline");
                    if (QString stopped = p->StoppedOnAccessLossText(); unsent && !stopped.isEmpty()) {
                        // The stop notice is capitalised so it can open the sentence.
                        stopped[0] = stopped[0].toUpper();
                        text = stopped + QStringLiteral(". ") + text;
                    }
                    p->SetLastSyncInfo(text);
                    note = QStringLiteral("\r\n") + text;
                    break;
                }
                root->Projects()->RemoveProject(p, false);
                changed = true;
            }
        } else if ((m.Kind == 10 || m.Kind == 11) && fUsers) {
            // Users or groups changed at the service: a shown page reloads unless it holds the
            // user's own edits or dialog, which it keeps and tells of the change.
            fUsers->ChangedElsewhere(PageType() == pptUsers);
        }
        // The buttons and list are refreshed right after the message that changed the projects,
        // before its balloon.
        if (changed) {
            root->ReSyncButtons();
            UpdateButtons(nullptr, false);
            RefreshProjects(true);
            changed = false;
        }
        BalloonHint(m.Text + note, QStringLiteral("Zentavo Cloud message"), 1, 15000, 3);
    }
}

// Runs at the close-save. It does nothing unless connected with changes pending.
void TZentavoMainForm::PushCloudChanges()
{
    TZentavo* root = GetZentavo();
    if (!root->CloudConnectionAllowed() || !root->HasPendingCloudModifications())
        return;
    try {
        TZentavoCloud cloud;
        // A post-only synchronisation on a local cloud object that blocks until done. A thrown
        // error is only logged, so the close goes on.
        cloud.Synchronize({}, smPost);
    } catch (const Exception& e) {
        DebugLog(e.Message());
    }
}
