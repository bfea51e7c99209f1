#pragma once

#include "model/Activities.h"
#include "model/Clients.h"
#include "model/ProjectData.h"
#include "model/Projects.h"
#include "model/ReportConfig.h"
#include "model/SmallRecords.h"
#include "model/Tasks.h"
#include "model/ZentavoHelpers.h"
#include "platform/Colors.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TImageList;
class TTreeFilerNode;
class TZentavoInvoiceList;

// Where the identifier counter's reserved ceiling is kept durably.
struct TZentavoIDStore
{
    // The stored ceiling; nothing when none is kept or it does not read.
    std::function<std::optional<quint32>()> Read;
    // True once Ceiling is durably on disk.
    std::function<bool(quint32 Ceiling)> Write;
};

enum TJvDesktopAlertPosition : int {
    dapTopLeft,
    dapTopRight,
    dapBottomLeft,
    dapBottomRight,
    dapCustom,
    dapDesktopCenter,
    dapMainFormCenter,
    dapOwnerFormCenter,
    dapActiveFormCenter,
    dapMainFormTopLeft,
    dapMainFormTopRight,
    dapMainFormBottomLeft,
    dapMainFormBottomRight,
    dapOwnerFormTopLeft,
    dapOwnerFormTopRight,
    dapOwnerFormBottomLeft,
    dapOwnerFormBottomRight,
    dapActiveFormTopLeft,
    dapActiveFormTopRight,
    dapActiveFormBottomLeft,
    dapActiveFormBottomRight
};
enum TZentavoBackupInterval : int { pbiHour, pbiDay, pbiWeek, pbiMonth, pbiNone };
enum TZentavoConnectionMode : int { cmNoCloud, cmDisconnected, cmConnected, cmDisconnectedByError };

// The answer to a question of the floating window: Confirmed, then the question's type.
using TQuestionAnswerEvent = std::function<void(bool Confirmed, int QuestionType)>;

// The floating project window as the root object drives it. The window implements it and the
// root owns it (SetFloatingWindow); without one the root runs on its own.
class IZentavoFloatingWindow
{
public:
    virtual ~IZentavoFloatingWindow() = default;

    // Shows the window.
    virtual void Execute() = 0;
    // Whether the window is on the screen now.
    virtual bool Showing() const = 0;
    // Empties the drop-down menu before it is shown again.
    virtual void ClearPopupMenu() = 0;
    // Replaces the project buttons, one per project in that order, and re-aligns them.
    virtual void SetProjects(const TZentavoProjectBaseList& Projects) = 0;
    // The project's buttons leave the window (the project is about to be freed).
    virtual void RemoveProject(TZentavoProject* Project) = 0;
    virtual void Realign() = 0;
    virtual void RepaintButtons() = 0;
    virtual void RefreshHeader() = 0;
    // Adds a question without time-out; OnAnswer runs when the user answers it.
    virtual void AddQuestion(const QString& Header, const QString& Text, int QuestionType,
                             TQuestionAnswerEvent OnAnswer) = 0;
    // Places the window; CanMove lets the user drag it (custom position).
    virtual void SetPosition(TJvDesktopAlertPosition Position, int Left, int Top, bool CanMove) = 0;
    virtual void SetImages24(TImageList* Images) = 0;

    // Hides the window: at once, or with its hide animation.
    virtual void Close(bool /*Immediate*/) {}
    // The row layout (a TZtavLayout).
    virtual int Layout() const { return 0; }
    virtual void SetLayout(int /*Layout*/) {}
    // Places the window again at its configured position.
    virtual void UpdatePosition() {}
    // Where the window is now; false when that cannot be known (the compositor places it).
    virtual bool CurrentPosition(int& /*Left*/, int& /*Top*/) const { return false; }
    // The remembered position of the select-time window; false while there is none.
    virtual bool TimeWindowPosition(int& /*Left*/, int& /*Top*/) const { return false; }
    virtual void SetTimeWindowPosition(int /*Left*/, int /*Top*/) {}
    // The header icon shows this animation frame of the 24-pixel list.
    virtual void ShowIconFrame(int /*Frame*/) {}
};

// What the projects ask of the invoice list; the invoice list implements it.
class IZentavoInvoiceLinks
{
public:
    virtual ~IZentavoInvoiceLinks() = default;
    // The invoices drop their links to the project, which is about to be freed.
    virtual void ReleaseProject(TZentavoProject* Project) = 0;
    // Whether a draft or submitted invoice has that number.
    virtual bool IsOpenInvoice(const QString& Number) const = 0;
    // The invoice side of the client references (the projects' side is the root's).
    virtual bool IsClientNumberFrozen(const QString& Number) const = 0;
    virtual bool IsClientNumberKept(const QString& Number) const = 0;
    virtual void ClientDeleted(const TZentavoClient& Client) = 0;
    virtual void ClientNumberChanged(const QString& OldNumber, const QString& NewNumber) = 0;
};

using TZentavoCloudError = std::function<void(void* Sender, int ErrorCode, const QString& ErrorMessage)>;
using TZentavoNotifyEvent = std::function<void(void* Sender)>;

// The root of the model: projects, tasks, statuses, clients, invoices, report set-ups, the
// program settings of the data file, the cloud account and the timing state.
class TZentavo : public TProjectTotals, public IZentavoClientReferences
{
public:
    TZentavo();
    ~TZentavo() override;
    TZentavo(const TZentavo&) = delete;
    TZentavo& operator=(const TZentavo&) = delete;

    // --- owned lists
    TZentavoProjectList* Projects() const { return fProjects.get(); }
    TZentavoClientList* Clients() const { return fClients.get(); }
    TZentavoTaskList* Tasks() const { return fTasks.get(); }
    TZentavoStatusList* Statuses() const { return fStatuses.get(); }
    // The invoice list; the root owns it once set (the caller's deleter is kept, so this header
    // needs no invoice declarations).
    TZentavoInvoiceList* Invoices() const { return fInvoices.get(); }
    IZentavoInvoiceLinks* InvoiceLinks() const { return fInvoiceLinks; }
    // The list implements IZentavoInvoiceLinks.
    template <typename T>
    void SetInvoices(std::shared_ptr<T> value)
    {
        IZentavoInvoiceLinks* links = value.get();
        SetInvoices(std::move(value), links);
    }
    void SetInvoices(std::shared_ptr<TZentavoInvoiceList> value, IZentavoInvoiceLinks* links)
    {
        fInvoiceLinks = links;
        fInvoices = std::move(value);
    }
    TZentavoReportConfigList* ReportConfigs() const { return fReportConfigs.get(); }
    TZentavoMessageList* CloudMessages() const { return fCloudMessages.get(); }

    // The data file's path.
    static QString GetProjectFileName();

    // Back to a new root object's content: no projects, clients, invoices, report set-ups or
    // messages, the two default statuses, the default settings and no cloud account. The
    // identity (user hash, counter and its store), the floating window with the places the
    // user left it and the select-time window at, and the events stay.
    void Reset();

    // --- identifiers
    // The first-run data in place of whatever the model held.
    void CreateInitialProjects();
    qint64 GenerateID();
    // Draws a new user hash, never below $100000.
    void GenerateUserID();
    // The user hash of an identity text (ANSI bytes).
    static quint32 UserHashOf(const QByteArray& Text);
    quint32 UserHash() const { return fUserHash; }
    void SetUserHash(quint32 value) { fUserHash = value; }
    quint32 LastID() const { return fLastID; }
    void SetLastID(quint32 value) { fLastID = value; }
    // "User" of the data file: "$" and at least four upper-case hex digits.
    QString UserText() const;
    // Takes a "User" text; an empty one or one below $100000 draws a new user hash.
    // Raises EConvertError for a text that is no number.
    void SetUserText(const QString& value);
    QString LastText() const;
    void SetLastText(const QString& value);
    // Identifiers leave the program (uploads, exchange files) before the data file is saved, so
    // the counter is reserved in blocks whose ceiling reaches the disk first: after a crash the
    // counter starts past every identifier given out. Without a store the counter lives in the
    // data file only.
    void SetIDStore(TZentavoIDStore Store);
    // Starts the counter past the stored ceiling (a load); the next identifier reserves anew.
    void ResumeAfterReservedIDs();
    // An identifier of this user hash seen elsewhere (an answer of the service): the counter
    // moves past it.
    void NoteIDInUse(qint64 ID);

    // --- timing
    TZentavoActivity* ActiveActivity() const { return fActiveActivity; }
    // Closes the running activity (end := now) and makes Value the running one.
    void SetActiveActivity(TZentavoActivity* Value);
    TZentavoActivity* SleepActivity() const { return fSleepActivity; }
    void SetSleepActivity(TZentavoActivity* Value) { fSleepActivity = Value; }
    TZentavoProject* ActiveProject() const;
    TZentavoProject* LastActiveProject() const { return fLastProject; }
    void SetLastActiveProject(TZentavoProject* Value) { fLastProject = Value; }
    // Suspend notice.
    void Sleep();
    // Resume notice (and the start-up check).
    void WakeUp();
    void WakeUpAnswer(bool Confirmed, int QuestionType);
    // Stops the running activity when it is that one; sync uses it.
    void ResetActiveCloudActivity(TZentavoActivity* Activity);
    // Forgets every reference to the activity, which is about to be freed.
    void ActivityGone(TZentavoActivity* Activity);
    // An entry read as running: a cloud project's runs on, a local one's waits for WakeUp.
    void RestoreRunningActivity(TZentavoActivity* Activity);
    // Clears the running activity without closing it (its end was set by the caller).
    void ReleaseActiveActivity();

    // --- data file
    // The root node of the data file; the stored password is encrypted (StoredPassword.h).
    void WriteToFiler(TTreeFilerNode* Filer);
    // The same tree with the activities' entries left to the call returned, which fills them in
    // as they were now; it may run on another thread and reads nothing of the model. Run it
    // before the tree is read.
    std::function<void()> WriteToFilerDeferred(TTreeFilerNode* Filer);
    // Replaces the model's content by the file's; EConvertError for a damaged identifier.
    void ReadFromFiler(TTreeFilerNode* Filer);

    // --- upkeep
    void Purge();
    bool HasPendingCloudModifications() const;
    void RemoveCloudProjects();
    void RemoveModifiedActivities(TZentavoActivityList* ModifiedActivities);
    bool ChangeStatusName(const QString& OldName, const QString& NewName);
    // Renames a global task and carries the entries of every project that uses the global list.
    // NewName is judged as TaskNames reads names: false (nothing changed, Refusal tells why) when
    // it is blank or another task has it; a case change of the task itself is a rename, and the
    // name is stored without the blanks around it.
    bool ChangeTaskName(const QString& OldName, const QString& NewName, QString* Refusal = nullptr);
    // Entries (not deleted) of the projects on the global list that name the task as TaskNames
    // reads names.
    int CountTaskEntries(const QString& TaskName) const;

    // --- texts
    QString GetTotalStr(TZtavLayout Layout) override;
    // The currency and the blank before an amount; nothing at all for an empty currency.
    QString CurrencyPrefix() const { return fCurrency.isEmpty() ? QString() : fCurrency + QLatin1Char(' '); }
    // CurrencyPrefix, then "%.2f" (a format; a "%" the user typed in the currency stays a "%").
    QString CurrencyFormat() const { return QString(CurrencyPrefix()).replace(QLatin1Char('%'), QLatin1String("%%")) + QStringLiteral("%.2f"); }
    // Number formats of the table control: an amount with two decimals; a price with the
    // decimals it has, as documents print it.
    QString CurrencyGridFormat() const;
    QString CurrencyPriceGridFormat() const;
    // Currency, a space and the amount with two decimals; the currency is never a format.
    QString CurrencyText(double Amount) const;

    // --- floating window
    IZentavoFloatingWindow* FloatingWindow() const { return fDA.get(); }
    void SetFloatingWindow(std::unique_ptr<IZentavoFloatingWindow> value);
    void Execute();
    void ReSyncButtons();
    void UpdateGUI(bool FullRefresh);
    TJvDesktopAlertPosition PopupPosition() const { return fPopupPosition; }
    void SetPopupPosition(TJvDesktopAlertPosition value);
    int PopupLeft() const { return fPopupLeft; }
    int PopupTop() const { return fPopupTop; }
    // Custom position of the window (stored while the position is custom).
    void SetPopupBounds(int Left, int Top);
    // Remembered position of the select-time window; -1 while there is none.
    int TimePopupLeft() const { return fTimePopupLeft; }
    int TimePopupTop() const { return fTimePopupTop; }
    void SetTimePopupBounds(int Left, int Top)
    {
        fTimePopupLeft = Left;
        fTimePopupTop = Top;
    }
    TImageList* Images24() const { return fImages24; }
    void SetImages24(TImageList* value);
    // The notification-area icon, not owned; its animation frames fire OnTrayIconAnimate.
    void* TrayIcon() const { return fTrayIcon; }
    void SetTrayIcon(void* value) { fTrayIcon = value; }
    // An animation frame of the icon: the window's header shows it, then OnTrayIconAnimate.
    void TrayIconAnimate(int Frame = 0);

    // --- settings of the data file
    bool ShowPrices() const { return fShowPrices; }
    void SetShowPrices(bool value) { fShowPrices = value; }
    bool ShowProjectPrices() const { return fShowProjectPrices; }
    void SetShowProjectPrices(bool value) { fShowProjectPrices = value; }
    int DefaultDuration() const { return fDefaultDuration; }
    void SetDefaultDuration(int value) { fDefaultDuration = value; }
    int MinimumDuration() const { return fMinimumDuration; }
    void SetMinimumDuration(int value) { fMinimumDuration = value; }
    int MinimumSyncInterval() const { return fMinimumSyncInterval; }
    void SetMinimumSyncInterval(int value) { fMinimumSyncInterval = value; }
    int ReminderInterval() const { return fReminderInterval; }
    void SetReminderInterval(int value) { fReminderInterval = value; }
    int IdleReminderTimeOut() const { return fIdleReminderTimeOut; }
    void SetIdleReminderTimeOut(int value) { fIdleReminderTimeOut = value; }
    TColor InactiveTimerColor() const { return fInactiveTimerColor; }
    void SetInactiveTimerColor(TColor value) { fInactiveTimerColor = value; }
    bool ResetInactiveTimerColor() const { return fResetInactiveTimerColor; }
    void SetResetInactiveTimerColor(bool value) { fResetInactiveTimerColor = value; }
    const QString& Currency() const { return fCurrency; }
    void SetCurrency(const QString& value) { fCurrency = value; }
    bool KeepDuration() const { return fKeepDuration; }
    void SetKeepDuration(bool value) { fKeepDuration = value; }
    TZentavoPeriodType ReportPeriod() const { return fReportPeriod; }
    void SetReportPeriod(TZentavoPeriodType value) { fReportPeriod = value; }
    int DecimalResolution() const { return fDecimalResolution; }
    void SetDecimalResolution(int value) { fDecimalResolution = value; }
    bool InformProjectUsers() const { return fInformProjectUsers; }
    void SetInformProjectUsers(bool value) { fInformProjectUsers = value; }
    bool StartDefaultTask() const { return fStartDefaultTask; }
    void SetStartDefaultTask(bool value) { fStartDefaultTask = value; }
    // 0 falls back to the hour table's size.
    int GridFontSize() const { return fGridFontSize != 0 ? fGridFontSize : DefaultGridFontSize; }
    int StoredGridFontSize() const { return fGridFontSize; }
    void SetGridFontSize(int value) { fGridFontSize = value; }
    // Empty reads as "Calibri".
    QString GridFontName() const { return fGridFontName.isEmpty() ? QStringLiteral("Calibri") : fGridFontName; }
    const QString& StoredGridFontName() const { return fGridFontName; }
    void SetGridFontName(const QString& value) { fGridFontName = value; }
    TZentavoSortMode SortMode() const { return fSortMode; }
    void SetSortMode(TZentavoSortMode value) { fSortMode = value; }
    TZentavoBackupInterval BackupInterval() const { return fBackupInterval; }
    void SetBackupInterval(TZentavoBackupInterval value) { fBackupInterval = value; }

    // The hour table's font size, set by the main window.
    static int DefaultGridFontSize;

    // --- cloud account
    const QString& CloudEmail() const { return fCloudEmail; }
    void SetCloudEmail(const QString& value) { fCloudEmail = value; }
    const QString& CloudPassword() const { return fCloudPassword; }
    void SetCloudPassword(const QString& value) { fCloudPassword = value; }
    int CloudUserID() const { return fCloudUserID; }
    void SetCloudUserID(int value) { fCloudUserID = value; }
    TZentavoConnectionMode CloudConnectionMode() const { return fCloudConnectionMode; }
    void SetCloudConnectionMode(TZentavoConnectionMode value) { fCloudConnectionMode = value; }
    bool CloudConnectionAllowed() const { return fCloudConnectionMode == cmConnected; }
    const QString& CloudPerformance() const { return fCloudPerformance; }
    void SetCloudPerformance(const QString& value) { fCloudPerformance = value; }

    bool PortableMode() const { return fPortableMode; }
    TZtavFontType FontType() const { return fFontType; }
    // The first family rule the installed fonts satisfy.
    static TZtavFontType DetectFontType(const QStringList& Families);
    void DetectFontType();

    // Fires OnChange.
    void DoChange();

    // Client references of the projects (and, through the invoice links, of the invoices).
    bool IsClientNumberFrozen(const QString& Number) const override;
    bool IsClientNumberKept(const QString& Number) const override;
    void ClientDeleted(const TZentavoClient& Client) override;
    void ClientNumberChanged(const QString& OldNumber, const QString& NewNumber) override;

    TZentavoNotifyEvent OnChange;
    TZentavoNotifyEvent OnTrayIconAnimate;
    TZentavoCloudError OnCloudError;
    // Writes the data file now through its crash-safe save (the data file's owner sets it);
    // what the service grants goes to disk this way before anything that relies on it is sent.
    std::function<bool()> OnSaveNow;
    // True when written, or when no data file belongs to the model.
    bool SaveNow() { return !OnSaveNow || OnSaveNow(); }

private:
    void Resume();
    void SetDefaultStatuses();
    void SetDefaultSettings();
    // The "Invoices" node (InvoiceFiler.cpp).
    void WriteInvoicesToFiler(TTreeFilerNode* Filer);
    void ReadInvoicesFromFiler(TTreeFilerNode* Filer);
    bool HoldsActivity(const TZentavoProject* Project, const TZentavoActivity* Activity) const;

    std::unique_ptr<TZentavoProjectList> fProjects;
    std::unique_ptr<TZentavoClientList> fClients;
    std::unique_ptr<TZentavoTaskList> fTasks;
    std::unique_ptr<TZentavoStatusList> fStatuses;
    TZentavoActivity* fActiveActivity = nullptr;
    TZentavoActivity* fSleepActivity = nullptr;
    bool fWakeUpAsked = false;  // a resume question is waiting for its answer
    TZentavoProject* fLastProject = nullptr;
    quint32 fUserHash = 0;
    quint32 fLastID = 0;
    TZentavoIDStore fIDStore;
    quint32 fIDsLeft = 0;  // reserved on disk after fLastID
    std::shared_ptr<TZentavoInvoiceList> fInvoices;
    IZentavoInvoiceLinks* fInvoiceLinks = nullptr;
    std::unique_ptr<TZentavoReportConfigList> fReportConfigs;
    std::unique_ptr<IZentavoFloatingWindow> fDA;
    void* fTrayIcon = nullptr;
    TImageList* fImages24 = nullptr;
    std::unique_ptr<TZentavoMessageList> fCloudMessages;
    QString fCloudEmail;
    QString fCloudPassword;
    int fCloudUserID = 0;
    TZentavoConnectionMode fCloudConnectionMode = cmNoCloud;
    QString fCloudPerformance;
    bool fPortableMode = false;
    TZtavFontType fFontType = ftArialDefault;

    bool fShowPrices = false;
    bool fShowProjectPrices = false;
    TJvDesktopAlertPosition fPopupPosition = dapBottomRight;
    int fPopupLeft = 0;
    int fPopupTop = 0;
    int fTimePopupLeft = -1;
    int fTimePopupTop = -1;
    int fDefaultDuration = 60;
    int fMinimumDuration = 1;
    int fMinimumSyncInterval = 1;
    int fReminderInterval = 0;
    int fIdleReminderTimeOut = 5;
    TColor fInactiveTimerColor = 0xF5F5F5;
    bool fResetInactiveTimerColor = true;
    QString fCurrency;
    bool fKeepDuration = false;
    TZentavoPeriodType fReportPeriod = ptpNone;
    int fDecimalResolution = 2;
    bool fInformProjectUsers = true;
    bool fStartDefaultTask = false;
    int fGridFontSize = 0;
    QString fGridFontName;
    TZentavoSortMode fSortMode = smNone;
    TZentavoBackupInterval fBackupInterval = pbiDay;
};

// The root object, created on the first call.
TZentavo* GetZentavo();
// Whether the root object exists now.
bool ZentavoExists();
// Frees the root object (at program end; tests start afresh with it).
void FreeZentavo();
