/*
 * Holds the single application model, made on first use by GetZentavo and dropped by FreeZentavo,
 * with its lists of projects, clients, tasks, statuses, invoices, report settings and cloud
 * messages. It issues 64-bit identifiers whose upper half is a per-installation hash and whose
 * lower half is a counter; the counter's ceiling is reserved in blocks through an optional store.
 * It tracks the running, sleeping and last-used activity through start, stop, sleep and wake-up,
 * and announces changes through NotifyModelChange and OnChange. An optional floating window
 * mirrors positions, images and project buttons, and client renames and deletions are passed on to
 * the projects and to the invoice links.
 */
#include "model/Zentavo.h"
#include "model/ModelChange.h"

#include "model/Invoices.h"
#include "model/VelqorThreads.h"
#include "model/ZentavoFolders.h"
#include "platform/core/AnsiCodePage.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/NumberText.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QRandomGenerator>
#include <QSysInfo>

namespace {

// As a function-local static, the holder exists from its first call, whatever order other statics
// start in.
std::unique_ptr<TZentavo>& Instance()
{
    static std::unique_ptr<TZentavo> instance;
    return instance;
}

// Values below this are too weak to tell installations apart (and read as "none" from a file).
constexpr quint32 MinimumUserHash = 0x100000;
// Identifiers reserved per durable write of the counter's ceiling.
constexpr quint32 IDReservationBlock = 256;

quint32 RotateLeft5(quint32 h)
{
    // Rotates left by 5 bits; for example, 0x80000001 gives 0x00000030.
    return (h << 5) | (h >> 27);
}

QString SystemUserName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("LOGNAME");
    // Falls back from USER to LOGNAME and caps the name at 260 characters; the result may still be
    // empty.
    return name.left(260);
}

}  // namespace

int TZentavo::DefaultGridFontSize = 0;

TZentavo* GetZentavo()
{
    // Created lazily, so after FreeZentavo the next call builds a fresh instance.
    if (!Instance())
        Instance() = std::make_unique<TZentavo>();
    return Instance().get();
}

bool ZentavoExists()
{
    return Instance() != nullptr;
}

void FreeZentavo()
{
    // Out of the accessor first: nothing that runs while it goes can reach it again.
    std::unique_ptr<TZentavo> root = std::move(Instance());
    root.reset();
}

TZentavo::TZentavo()
{
    // Registered first, so a worker started while the members below are built already finds its
    // owner registered.
    GetWorkerThreads()->RegisterThreadOwner(this);
    fPortableMode = !IsInstalledProgram();
    fProjects = std::make_unique<TZentavoProjectList>(this);
    fClients = std::make_unique<TZentavoClientList>();
    fClients->SetReferences(this);
    TZentavoInvoiceList::Install(this);
    fTasks = std::make_unique<TZentavoTaskList>(this);
    fStatuses = std::make_unique<TZentavoStatusList>(this);
    fReportConfigs = std::make_unique<TZentavoReportConfigList>();
    fCloudMessages = std::make_unique<TZentavoMessageList>();
    SetDefaultSettings();
    SetDefaultStatuses();
    DetectFontType();
}

void TZentavo::SetDefaultStatuses()
{
    // Both statuses are flagged as defaults, one of each status type.
    TZentavoStatus* open = fStatuses->Add(QStringLiteral("Open"));
    open->SetStatusType(ptsOpen);
    open->SetIsDefault(true);
    TZentavoStatus* closed = fStatuses->Add(QStringLiteral("Closed"));
    closed->SetStatusType(ptsClosed);
    closed->SetIsDefault(true);
}

void TZentavo::SetDefaultSettings()
{
    fShowPrices = false;
    fShowProjectPrices = false;
    // The places the user left the floating windows at stay, as the main window's does.
    fPopupPosition = dapBottomRight;
    fDefaultDuration = 60;
    fMinimumDuration = 1;
    fMinimumSyncInterval = 1;
    fReminderInterval = 0;
    fIdleReminderTimeOut = 5;
    fInactiveTimerColor = 0xF5F5F5;
    fResetInactiveTimerColor = true;
    fCurrency = QLocale().currencySymbol();
    if (fCurrency.isEmpty())
        fCurrency = DefaultCurrencySymbol();
    fKeepDuration = false;
    fReportPeriod = ptpNone;
    fDecimalResolution = 2;
    fInformProjectUsers = true;
    fStartDefaultTask = false;
    fGridFontSize = 0;
    fGridFontName.clear();
    fSortMode = smNone;
    fBackupInterval = pbiDay;
    fCloudEmail.clear();
    fCloudPassword.clear();
    fCloudUserID = 0;
    fCloudConnectionMode = cmNoCloud;
    fCloudPerformance.clear();
}

void TZentavo::Reset()
{
    TZentavoReplaceScope replacing;
    // The projects go first: leaving, each lets go of the running and the sleeping activity and
    // of its buttons in the floating window.
    fProjects->Clear();
    fActiveActivity = nullptr;
    fSleepActivity = nullptr;
    fWakeUpAsked = false;
    fLastProject = nullptr;
    fTasks->Clear();
    fStatuses->Clear();
    SetDefaultStatuses();
    fStatuses->Reindex();
    fClients->Clear();
    fClients->SetDisplayMode(cdmNumberName);
    if (fInvoices) {
        fInvoices->Clear();
        fInvoices->SetDefaults();
    }
    fReportConfigs->Clear();
    fCloudMessages->Clear();
    SetDefaultSettings();
    // The position was just reset to bottom right, so the custom flag is false.
    if (fDA)
        fDA->SetPosition(fPopupPosition, fPopupLeft, fPopupTop, false);
}

TZentavo::~TZentavo()
{
    // Program end: the running activity is forgotten, not stopped, and nothing is announced.
    fActiveActivity = nullptr;
    fSleepActivity = nullptr;
    fLastProject = nullptr;
    OnChange = nullptr;
    // Unregistering before the lists are freed stops running workers and cuts off their completion
    // events, so none of them reaches a half-destroyed model.
    TVelqorWorkerThreads::UnregisterThreadOwner(this);
    // The clients stop referring back before any list is freed.
    fClients->SetReferences(nullptr);
    fTasks.reset();
    fStatuses.reset();
    fDA.reset();
    fProjects.reset();
    fClients.reset();
    fReportConfigs.reset();
    fCloudMessages.reset();
    fInvoiceLinks = nullptr;
    fInvoices.reset();
}

QString TZentavo::GetProjectFileName()
{
    return ::GetProjectFileName();
}

// --- identifiers

void TZentavo::CreateInitialProjects()
{
    // GenerateUserID runs before anything is added, so identifiers made afterwards carry the new
    // hash.
    Reset();
    GenerateUserID();
    fTasks->Add(QStringLiteral("Work"))->SetPrice(59.0);
    fTasks->Add(QStringLiteral("Travel"))->SetPrice(39.0);
    TZentavoTask* budget = fTasks->Add(QStringLiteral("Budget"));
    budget->SetTaskType(ttBudget);
    budget->SetPrice(0);
    fProjects->Add()->SetName(QStringLiteral("Demo Project"));
}

qint64 TZentavo::GenerateID()
{
    // Reserves 256 identifiers at a time. With fLastID 10 and none left, the store writes 266; on
    // success 256 are left, then the counter goes to 11 and 255 remain. Without a Write, the
    // counter simply counts.
    if (fIDsLeft == 0 && fIDStore.Write) {
        // A failed write gives the identifier all the same (work is not refused) and tries
        // again with the next one.
        if (fIDStore.Write(fLastID + IDReservationBlock))
            fIDsLeft = IDReservationBlock;
    }
    ++fLastID;  // 32-bit: wraps to 0 after all bits set
    if (fIDsLeft > 0)
        --fIDsLeft;
    // The hash fills the upper 32 bits and the counter the lower 32, so installations with
    // different hashes never produce the same identifier.
    return qint64((quint64(fUserHash) << 32) | quint64(fLastID));
}

void TZentavo::SetIDStore(TZentavoIDStore Store)
{
    fIDStore = std::move(Store);
    // A new store holds no reservation yet, so the next GenerateID writes one first.
    fIDsLeft = 0;
}

void TZentavo::ResumeAfterReservedIDs()
{
    fIDsLeft = 0;
    if (!fIDStore.Read)
        return;
    // The signed difference copes with wrap-around: with fLastID 0xFFFFFFF0 and ceiling 0x10 it is
    // 0x20, so the counter jumps to the ceiling; a ceiling at or behind the counter leaves it
    // unchanged.
    if (const std::optional<quint32> ceiling = fIDStore.Read(); ceiling && qint32(*ceiling - fLastID) > 0)
        fLastID = *ceiling;
}

void TZentavo::NoteIDInUse(qint64 ID)
{
    // Only identifiers that carry this installation's hash move the counter.
    if (quint32(quint64(ID) >> 32) != fUserHash)
        return;
    const quint32 low = quint32(quint64(ID));
    // A signed distance again, so a lower half just past a wrap still counts as ahead. With
    // fLastID 100 and a lower half of 150, ahead is 50, and a reservation of 200 left drops to
    // 150.
    const qint32 ahead = qint32(low - fLastID);
    if (ahead <= 0)
        return;
    fLastID = low;
    // What was reserved past the old counter shrinks by the distance moved.
    fIDsLeft = fIDsLeft > quint32(ahead) ? fIDsLeft - quint32(ahead) : 0;
}

quint32 TZentavo::UserHashOf(const QByteArray& Text)
{
    quint32 h = 0;
    // For each byte, the hash is rotated and the byte XORed in, with ASCII capitals folded to
    // lower case so case does not change the result; a final rotation follows the last byte. Empty
    // text gives 0.
    for (char ch : Text) {
        quint32 c = quint8(ch);
        h = RotateLeft5(h);
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        h ^= c;
    }
    return RotateLeft5(h);
}

void TZentavo::GenerateUserID()
{
    const QString host = QSysInfo::machineHostName().left(260);
    do {
        // Builds the user name, "@", the host and 16 random bytes in lower-case hex, with hyphens
        // after the 5th, 7th, 9th and 11th byte; this is retried until the hash reaches
        // MinimumUserHash.
        QString text = SystemUserName() + QLatin1Char('@') + host + QLatin1Char(':');
        for (int i = 0; i < 16; ++i) {
            text += Format("%.2x", {int(QRandomGenerator::system()->bounded(256))}).toLower();
            if (i == 4 || i == 6 || i == 8 || i == 10)
                text += QLatin1Char('-');
        }
        fUserHash = UserHashOf(ToAnsi(text));
    } while (fUserHash < MinimumUserHash);
}

QString TZentavo::UserText() const
{
    return QStringLiteral("$") + IntToHex(fUserHash, 4);
}

namespace {

quint32 IdentifierText(const QString& value)
{
    qint64 number = 0;
    if (!TryStrToInt64(value, number))
        throw EConvertError(QLatin1Char('\'') + value + QStringLiteral("' is not a valid integer value"));
    // Only the low 32 bits are kept, so a value above 0xFFFFFFFF loses its upper half.
    return quint32(quint64(number));
}

}  // namespace

void TZentavo::SetUserText(const QString& value)
{
    // Empty text, or a value below the minimum such as "5", gets a fresh random hash instead; text
    // that does not parse raises EConvertError.
    const quint32 hash = value.isEmpty() ? 0 : IdentifierText(value);
    if (hash < MinimumUserHash)
        GenerateUserID();
    else
        fUserHash = hash;
}

QString TZentavo::LastText() const
{
    return QStringLiteral("$") + IntToHex(fLastID, 4);
}

void TZentavo::SetLastText(const QString& value)
{
    // Empty text leaves the counter as it is.
    if (!value.isEmpty())
        fLastID = IdentifierText(value);
}

// --- timing

TZentavoProject* TZentavo::ActiveProject() const
{
    return fActiveActivity ? fActiveActivity->Project() : nullptr;
}

void TZentavo::SetActiveActivity(TZentavoActivity* Value)
{
    // Returning early also skips DoChange when nothing changes.
    if (Value == fActiveActivity)
        return;
    if (TZentavoActivity* previous = fActiveActivity) {
        // Cleared first, so the end is stored and not read back from the clock.
        fActiveActivity = nullptr;
        previous->SetTimedEnd(previous->RunningEnd());
        // Also while a synchronisation sends it: the answer's copy, still running, must not
        // take the stop back; the end goes out next time.
        previous->SetModified();
        previous->Project()->ActivitiesChanged();
    }
    fActiveActivity = Value;
    if (Value) {
        // The activity being started is taken out of sleep, so a later wake-up does not offer it
        // again.
        fLastProject = Value->Project();
        if (fSleepActivity == Value)
            fSleepActivity = nullptr;
        Value->Project()->ActivitiesChanged();
    }
    DoChange();
}

void TZentavo::ReleaseActiveActivity()
{
    if (TZentavoActivity* previous = fActiveActivity) {
        fActiveActivity = nullptr;
        previous->Project()->ActivitiesChanged();
    }
}

void TZentavo::ActivityGone(TZentavoActivity* Activity)
{
    if (fActiveActivity == Activity)
        fActiveActivity = nullptr;
    if (fSleepActivity == Activity)
        fSleepActivity = nullptr;
}

void TZentavo::RestoreRunningActivity(TZentavoActivity* Activity)
{
    // An entry in a cloud project becomes the running one at once, after any other running entry
    // is stopped; an entry in a local project is held as sleeping, for WakeUp to offer.
    if (Activity->Project()->Cloud()) {
        if (fActiveActivity && fActiveActivity != Activity)
            SetActiveActivity(nullptr);
        fActiveActivity = Activity;
        fLastProject = Activity->Project();
        Activity->Project()->ActivitiesChanged();
    } else {
        fSleepActivity = Activity;
    }
}

void TZentavo::Sleep()
{
    TZentavoActivity* active = fActiveActivity;
    if (active) {
        active->SetTimedEnd(active->RunningEnd());
        active->SetModified();
        // A cloud project runs on through the sleep: its end keeps following the clock.
        if (active->Project()->Cloud())
            return;
    }
    // For a local project the stored end is now the sleep time, and WakeUp measures the absence
    // from it.
    fSleepActivity = active;
    fActiveActivity = nullptr;
    if (active)
        active->Project()->ActivitiesChanged();
    DoChange();
}

// Needs fSleepActivity set, since it is dereferenced without a check; it does not call DoChange,
// so the callers do.
void TZentavo::Resume()
{
    TZentavoActivity* held = fSleepActivity;
    fSleepActivity = nullptr;
    fActiveActivity = held;
    fLastProject = held->Project();
    held->SetModified();
    UpdateGUI(true);
}

void TZentavo::WakeUp()
{
    // Does nothing when no activity sleeps, one already runs, or a question is already open.
    if (!fSleepActivity || fActiveActivity || fWakeUpAsked)
        return;
    // Now read as its start and end are (a clock change since its start moves the reading).
    const TDateTime now = fSleepActivity->RunningEnd();
    const TDateTime away = DateTimeSpan(fSleepActivity->StoredEndTime(), now);
    const TDateTime duration = DateTimeSpan(fSleepActivity->StartTime(), now);
    // Whole seconds, so "exactly the time-out" is not lost to rounding of day fractions.
    const bool ask = fIdleReminderTimeOut != 0 && qRound64(away * 86400.0) >= qint64(fIdleReminderTimeOut) * 60;
    if (!ask) {
        Resume();
        DoChange();
        return;
    }
    // Without a window to ask in, the activity stays closed at the time of the sleep.
    if (!fDA)
        return;
    // Set before asking, so further wake-ups do not stack questions; WakeUpAnswer clears it.
    fWakeUpAsked = true;
    fDA->AddQuestion(Format("You were %s away!", {FormatDuration(true, false, away)}),
                     Format("Activity %s in project %s was running, resume activity? This results in a duration of %s",
                            {fSleepActivity->Description(), fSleepActivity->Project()->Name(),
                             FormatDuration(true, false, duration)}),
                     1, [this](bool Confirmed, int QuestionType) { WakeUpAnswer(Confirmed, QuestionType); });
}

void TZentavo::WakeUpAnswer(bool Confirmed, int QuestionType)
{
    // Only answers to question type 1, the one WakeUp asks, are handled.
    if (QuestionType != 1)
        return;
    fWakeUpAsked = false;
    // The state may have changed while the question waited: the held activity may be gone, or
    // another one runs. Nothing is resumed then; a held entry that something else replaced is
    // let go, so no later wake-up offers it again.
    if (!fSleepActivity)
        return;
    if (fActiveActivity) {
        fSleepActivity = nullptr;
        return;
    }
    if (Confirmed)
        Resume();
    // When the answer is no, the held activity is dropped and stays ended at the sleep time.
    fSleepActivity = nullptr;
    DoChange();
}

void TZentavo::ResetActiveCloudActivity(TZentavoActivity* Activity)
{
    // Only the running mark is cleared; the times are left as they are, unlike SetActiveActivity,
    // which stores the end.
    if (Activity && Activity == fActiveActivity) {
        fActiveActivity = nullptr;
        Activity->Project()->ActivitiesChanged();
        DoChange();
    }
}

// --- upkeep

void TZentavo::Purge()
{
    for (TZentavoProject* p : *fProjects)
        if (!p->Cloud())
            p->Activities()->Purge();
}

bool TZentavo::HasPendingCloudModifications() const
{
    for (const TZentavoProject* p : *fProjects) {
        // Projects without a positive database identifier are skipped; for the others, a "new"
        // image hash, a changed description or an activity still to be sent gives true.
        if (p->dbID() <= 0)
            continue;
        if (p->ImageHash() == QLatin1String("new") || p->DescriptionChanged())
            return true;
        for (const TZentavoActivity* a : *p->Activities())
            if (a->ToBeSent())
                return true;
    }
    return false;
}

void TZentavo::RemoveCloudProjects()
{
    TZentavoProjectBaseList cloud;
    for (TZentavoProject* p : *fProjects)
        if (p->Cloud())
            cloud.Add(p);
    // The cloud projects are collected first and removed together, so the project list is not
    // changed while it is walked.
    fProjects->RemoveProjects(cloud);
}

void TZentavo::RemoveModifiedActivities(TZentavoActivityList* ModifiedActivities)
{
    // Walks backwards, so deleting entry i leaves the indices still to be visited in place.
    for (int i = ModifiedActivities->Count() - 1; i >= 0; --i) {
        TZentavoActivity* a = ModifiedActivities->Items(i);
        if (a->Modified() != msPending)
            continue;
        ModifiedActivities->Delete(i);
        // An activity with a database identifier is kept and marked unchanged; one that was never
        // stored is also removed from its project.
        if (a->dbID() != 0) {
            a->SetModifiedState(msUnchanged);
        } else {
            // The list stops it first when it still runs.
            a->Project()->Activities()->Remove(a);
        }
    }
}

bool TZentavo::ChangeStatusName(const QString& OldName, const QString& NewName)
{
    // Names compare case-sensitively, so a NewName already present refuses the rename, including
    // when it equals OldName.
    for (const TZentavoStatus* s : *fStatuses)
        if (s->Name() == NewName)
            return false;
    for (TZentavoStatus* s : *fStatuses)
        if (s->Name() == OldName)
            s->SetName(NewName);
    for (TZentavoProject* p : *fProjects)
        for (TZentavoActivity* a : *p->Activities())
            if (a->Status() == OldName)
                a->SetStatus(NewName);
    return true;
}

bool TZentavo::ChangeTaskName(const QString& Old, const QString& NewName, QString* Refusal)
{
    // A copy: the caller may hand the task's own name, which the rename changes.
    const QString OldName = Old;
    TZentavoTask* renamed = nullptr;
    // The last task whose name matches exactly is taken; GetByName is the fallback when none
    // matches exactly.
    for (TZentavoTask* t : *fTasks)
        if (t->Name() == OldName)
            renamed = t;
    if (!renamed)
        renamed = fTasks->GetByName(OldName);
    // Entries find their task by the name as users read it: a blank name would hand them to the
    // default task, two names that read alike would hand one task's entries to the other.
    const QString refusal = fTasks->NameRefusal(NewName, renamed);
    if (Refusal)
        *Refusal = refusal;
    if (!refusal.isEmpty())
        return false;
    const QString name = TaskNames::Tidy(NewName);
    // Renaming to the same tidied name changes nothing and still succeeds.
    if (renamed && renamed->Name() == name)
        return true;
    TZentavoChangeBatch batch;
    if (renamed)
        renamed->SetName(name);
    // A project with its own list keeps its own tasks, and its entries with them.
    for (TZentavoProject* p : *fProjects)
        if (!p->HasProjectTasks())
            p->RenameTaskEntries(OldName, name);
    return true;
}

int TZentavo::CountTaskEntries(const QString& TaskName) const
{
    int count = 0;
    // Counts by the same rule as the rename: projects with their own task list are left out.
    for (const TZentavoProject* p : *fProjects)
        if (!p->HasProjectTasks())
            count += p->CountTaskEntries(TaskName);
    return count;
}

// --- texts

QString TZentavo::CurrencyGridFormat() const
{
    return QStringLiteral(".") + CurrencyPrefix() + AmountPattern();
}

QString TZentavo::CurrencyPriceGridFormat() const
{
    return QStringLiteral(".") + CurrencyPrefix() + PricePattern();
}

QString TZentavo::CurrencyText(double Amount) const
{
    return CurrencyPrefix() + Format("%.2f", {Amount});
}

QString TZentavo::GetTotalStr(TZtavLayout Layout)
{
    // The totals cover the current period of fReportPeriod, open statuses, and standard and budget
    // tasks, and skip archived projects.
    const int period = GetPeriodNumber(fReportPeriod, 0, Now());
    double hours = 0, euro = 0;
    for (TZentavoProject* p : *fProjects) {
        if (p->Archived())
            continue;
        double h = 0, e = 0;
        p->CachedTotals(h, e, fReportPeriod, period, {ptsOpen}, {ttStandard, ttBudget});
        hours += h;
        euro += e;
    }
    QString text = FormatDuration(false, false, hours);
    // The compact layout never shows the amount; the other layouts show it only when prices are
    // shown.
    if (Layout != ptlCompact && fShowPrices)
        text += QStringLiteral(" - ") + CurrencyText(euro);
    switch (fReportPeriod) {
    case ptDay:
        text += QStringLiteral(" (today)");
        break;
    case ptWeek:
        text += QStringLiteral(" (this week)");
        break;
    case ptMonth:
        text += QStringLiteral(" (this month)");
        break;
    case ptQuarter:
        text += QStringLiteral(" (this quarter)");
        break;
    case ptYear:
        text += QStringLiteral(" (this year)");
        break;
    case ptpNone:
        break;
    }
    return text;
}

// --- floating window

void TZentavo::SetFloatingWindow(std::unique_ptr<IZentavoFloatingWindow> value)
{
    fDA = std::move(value);
    if (fDA) {
        fDA->SetPosition(fPopupPosition, fPopupLeft, fPopupTop, fPopupPosition == dapCustom);
        fDA->SetImages24(fImages24);
        // -1 in both coordinates means no time-window position is stored, so the window keeps its
        // own.
        if (fTimePopupLeft != -1 || fTimePopupTop != -1)
            fDA->SetTimeWindowPosition(fTimePopupLeft, fTimePopupTop);
    }
}

void TZentavo::Execute()
{
    if (!fDA)
        return;
    fDA->ClearPopupMenu();
    CurrentFontType = fFontType;
    ReSyncButtons();
    fDA->Execute();
}

void TZentavo::ReSyncButtons()
{
    if (!fDA)
        return;
    TZentavoProjectBaseList projects;
    for (TZentavoProject* p : *fProjects)
        projects.Add(p);
    // Sorting a copy leaves fProjects in its own order.
    projects.SortBy(fSortMode);
    fDA->SetProjects(projects);
}

void TZentavo::UpdateGUI(bool FullRefresh)
{
    if (!fDA)
        return;
    if (FullRefresh)
        fDA->Realign();
    else
        fDA->RepaintButtons();
    fDA->RefreshHeader();
}

void TZentavo::SetPopupPosition(TJvDesktopAlertPosition value)
{
    if (value == fPopupPosition)
        return;
    fPopupPosition = value;
    if (fDA)
        fDA->SetPosition(value, fPopupLeft, fPopupTop, value == dapCustom);
}

void TZentavo::SetPopupBounds(int Left, int Top)
{
    fPopupLeft = Left;
    fPopupTop = Top;
}

void TZentavo::SetImages24(TImageList* value)
{
    fImages24 = value;
    if (fDA)
        fDA->SetImages24(value);
}

void TZentavo::TrayIconAnimate(int Frame)
{
    if (fDA)
        fDA->ShowIconFrame(Frame);
    if (OnTrayIconAnimate)
        OnTrayIconAnimate(this);
}

// --- fonts

TZtavFontType TZentavo::DetectFontType(const QStringList& Families)
{
    // Families are checked in order of preference and the first match wins; an empty list falls
    // through to ftArialDefault.
    auto has = [&](const char* family) { return Families.contains(QLatin1String(family), Qt::CaseInsensitive); };
    if (has("Segoe UI") && has("Segoe UI Light"))
        return ftSegoe;
    if (has("Calibri") && has("Calibri Light"))
        return ftCalibriLight;
    if (has("Calibri"))
        return ftCalibriDefault;
    if (has("Arial") && has("Arial Narrow"))
        return ftArialLight;
    return ftArialDefault;
}

void TZentavo::DetectFontType()
{
    // Font families need a GUI application; without one the plain fall-back holds.
    QStringList families;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        families = QFontDatabase::families();
    fFontType = DetectFontType(families);
}

void TZentavo::DoChange()
{
    // Listeners of the model change run before the OnChange callback.
    NotifyModelChange(csRoot, caChanged);
    if (OnChange)
        OnChange(this);
}

// --- client references

bool TZentavo::IsClientNumberFrozen(const QString& Number) const
{
    return fInvoiceLinks && fInvoiceLinks->IsClientNumberFrozen(Number);
}

bool TZentavo::IsClientNumberKept(const QString& Number) const
{
    return fInvoiceLinks && fInvoiceLinks->IsClientNumberKept(Number);
}

void TZentavo::ClientDeleted(const TZentavoClient& Client)
{
    for (TZentavoProject* p : *fProjects) {
        // The client cache of every project is cleared, not only of those that used the deleted
        // client.
        p->ClearClientCache();
        if (p->ClientNumber() == Client.Number())
            p->SetClientNumber(QString());
    }
    if (fInvoiceLinks)
        fInvoiceLinks->ClientDeleted(Client);
}

void TZentavo::ClientNumberChanged(const QString& OldNumber, const QString& NewNumber)
{
    for (TZentavoProject* p : *fProjects)
        if (p->ClientNumber() == OldNumber)
            p->SetClientNumber(NewNumber);
    if (fInvoiceLinks)
        fInvoiceLinks->ClientNumberChanged(OldNumber, NewNumber);
}
