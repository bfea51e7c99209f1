#pragma once

#include "app/datafile/DataFile.h"
#include "app/datafile/DataFolderLock.h"
#include "app/mainwindow/MainFormLogic.h"
#include "app/services/ProductLinks.h"
#include "app/services/Update.h"
#include "platform/Colors.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <future>
#include <memory>

class TReportFrame;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
class TZTAVClientsFrame;
class TZTAVInvoicesFrame;

enum TZTAVPageType : int { pptProject, pptReport, pptConfig, pptInvoices, pptClients, pptUsers };

class TCountingTimer;
class TCloudMenuFrame;
class TCloudRefreshDialog;
class TZTAVSettingsFrame;
class TDataFolderLock;
class TIndicator;
class TZTAVUsersFrame;
class TProjectMenuFrame;

// One tick of the cloud timer: the count goes up; below MinimumSyncInterval x 6 ticks only the
// reminders run; then a sync when the user is active, not editing and connected.
enum TCloudTimerAction : int { ctaNothing, ctaRemind, ctaSync };
struct TCloudTimerState
{
    int Tag = 0;
};
struct TCloudTimerInput
{
    int MinimumSyncInterval = 1;  // minutes; 0 is manual sync
    bool Forced = false;          // the status line's double click
    bool Editing = false;
    qint64 IdleMs = 0;
    bool Connected = false;
    qint64 MsSinceEdit = 0;
};
int CloudTimerStep(TCloudTimerState& State, const TCloudTimerInput& In);
class TVqTransparentButton;
class IZentavoFloatingWindow;
class TDesktopAlertFloatingWindow;
class THourTable;
class TImageList;
class TPowerNotifier;
class TQuickHelpBalloonHint;
class TProjectSearchEdit;
class TSignalNotifier;
class TZentavoListBox;
class TZentavoMainForm;
class TZentavoProject;
class TProjectPage;
class TWebViewFrame;

// The header band: page buttons, the running mark and the product name.
class TZentavoHeader : public QWidget
{
    Q_OBJECT
public:
    explicit TZentavoHeader(TZentavoMainForm* Form);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    TZentavoMainForm* fForm;
};

// The program's main window: pages, header, notification-area icon, debug panel, and the data
// file's load and save through TZentavoDataFile.
class TZentavoMainForm : public QMainWindow, private TDataFileUI
{
    Q_OBJECT
public:
    // Creation loads the data file from DataFolder; when that ends the program,
    // LoadFailTerminated() is set and nothing is connected. UI replaces the message boxes and
    // the file dialog (tests).
    explicit TZentavoMainForm(const QString& DataFolder, TDataFileUI* UI = nullptr, QWidget* Parent = nullptr);
    ~TZentavoMainForm() override;

    static TZentavoMainForm* MainForm();

    // ---- pages ------------------------------------------------------------------------------
    TZTAVPageType PageType() const { return fPageType; }
    void SetPageType(TZTAVPageType Value);
    int NavigationWidth() const;
    void SetNavigationWidth(int Value);
    int PageWidth() const { return width() - NavigationWidth(); }
    // A page frame of its own (later pages plug in here); null until then.
    QWidget* PageFrame(TZTAVPageType Page) const;
    bool UsersPageExists() const { return fUsers != nullptr; }
    TZTAVUsersFrame* UsersPage() const { return fUsers; }
    // The header's button of the users page.
    QWidget* UsersButton() const;
    // The project page's hour table and totals.
    THourTable* HourTable() const { return fHourTable; }

    // ---- project list -----------------------------------------------------------------------
    TZentavoListBox* ProjectList() const { return lbProjects; }
    QLineEdit* FindProjectsEdit() const;
    // The list's selected project, or null.
    TZentavoProject* SelectedProject() const;
    // Refills the list from the search box; SelectProject null keeps the selection.
    void FillProjects(TZentavoProject* SelectProject);
    void UpdateButtons(TZentavoProject* TargetProject, bool ForceUpdate);
    // The actions menu's "Export" (the selected rows' activities, or every shown one) and
    // "Import" (into a new project or merged into the selected one). True when done.
    bool ExportActivities();
    bool ImportActivities();
    // The header's web-view button: the selected project's link bar in the activity bar's place.
    void btnWebViewClick();
    TWebViewFrame* WebView() const { return fWebView; }
    // The deferred refill: one second after the last request.
    TCountingTimer* UpdateProjectsTimer() const { return tmUpdateProjects; }
    // The project panel, filter panel, context menu and project actions.
    TProjectPage* ProjectPage() const { return fProjectPage; }
    // Nothing for null or a project no longer listed; true when it was removed.
    bool DeleteProject(bool Ask, TZentavoProject* Project);

    // ---- project menu (MainFormProjectMenu.cpp) ----------------------------------------------
    // The project panel's "Edit project settings".
    QPushButton* ProjectSettingsButton() const;
    // "Project Settings" / "Edit project settings": with a project and no drop-down open, selects
    // it and opens its menu under the button; null when nothing opened.
    TProjectMenuFrame* ProjectSettings(TZentavoProject* Project);
    TProjectMenuFrame* ProjectMenu() const;
    // The menu's update requests: 0 show the project again, 1 refill the views, 2 the lists,
    // 4 the picture choice.
    void ProjectMenuUpdate(TZentavoProject* Project, int Kind);

    // ---- data file --------------------------------------------------------------------------
    QString ProjectFileName() const { return fDataFile->StandardFileName(); }
    // Writes the file now (Ctrl+S, the settings page, the end, a suspend); the saves after a
    // change and the hourly save write on a worker and report through SaveDone. Rotate: the next
    // rotating backup is written too.
    bool Save(TZTAVSaveMode Mode, bool Rotate = true);
    // The same with the window live while the file is written (the settings page's saves).
    bool SaveLive(TZTAVSaveMode Mode);
    // The close-save; at a session end no message may wait for the user.
    bool SaveForClose(bool EndSession);
    bool Backup() { return fDataFile->Backup(); }
    // Loads the data file of the (moved) data folder; the new folder's lock, when given, replaces
    // the old one once the file is read.
    void ReloadDataFile(std::unique_ptr<TDataFolderLock> NewLock = nullptr);
    // Works from the data folder settings.xml names now, keeping the model as it stands (a
    // relocation by copy wrote it there); the new folder's lock replaces the old one.
    void MoveDataFolder(std::unique_ptr<TDataFolderLock> NewLock);
    // The lock of the data folder the window works in (null when none was handed over).
    TDataFolderLock* FolderLock() const { return fFolderLock.get(); }
    void SetFolderLock(std::unique_ptr<TDataFolderLock> Lock);
    bool LoadFailTerminated() const { return fDataFile->LoadFailTerminated; }
    bool SavedForClose() const { return fDataFile->fSavedForClose; }
    TZentavoDataFile& DataFile() { return *fDataFile; }
    // The window's creation leaves the install backup, the first save and the release of the
    // read tree for later (the data file's FinishLoad); this runs them, and makes the storage
    // of the saves' entry values ready on a worker.
    void FinishStartup();
    // The program calls this once it has shown its first window: FinishStartup then runs when
    // the windows showing are on screen and what was queued for them has run.
    void FinishStartupOnceShown();

    // ---- ending -----------------------------------------------------------------------------
    // "Close Zentavo", the floating window's terminate event, a signal: close-save once, end.
    void EndProgram(bool EndSession);
    // Set by the program before its event loop runs: the end leaves that loop (windows driven
    // by tests have none to leave).
    bool EndLeavesEventLoop = false;
    bool Terminating() const { return fTerminating; }
    // The update installer replaces the program: save first, then end.
    void UpdateComplete(bool NewVersionInstall);
    // ---- update check (MainFormUpdate.cpp) ----
    // The program's automatic checks: the first idle moment, then hourly. Off when settings.xml
    // holds an empty "UpdateURL".
    void StartUpdateChecks();
    // Runs the checker, created on first use.
    void RunUpdateCheck(TUpdateOptions Options);
    TUpdate* Updater() const { return fUpdate.get(); }

    // ---- notification area ------------------------------------------------------------------
    void BalloonHint(const QString& Text, const QString& Title, int Flags, int TimeOut, int Tag);
    // A click on the last balloon, by its tag.
    void BalloonClicked();
    void UpdateHint();
    QString TrayHint() const;
    // The root object changed: the icon's hint, colour and animation follow the running project.
    void ModelChanged();
    bool Animating() const;
    TColor TrayColour() const { return fIconsColour; }
    // The floating project window, or the main window where there is none yet.
    void ShowFloatingWindow();
    void BuildTrayIcons(TColor Colour);
    void SetTrayFrame(int Frame);
    int TrayFrame() const { return fTrayFrame; }
    bool TrayAvailable() const;
    QMenu* TrayMenu() const { return pmTrayIcon; }
    QSystemTrayIcon* TrayIcon() const { return TrayIcon1; }
    // A second start handed over its command line.
    void HandOff(const QString& CommandLine);
    // "Administer...": the project page, shown and in front.
    void ShowAndSelect();
    // The floating window's commands: the project page with the project selected (none clears
    // the selection), and the report page for the project.
    void ShowAndSelectProject(TZentavoProject* Project);
    void ShowReport(TZentavoProject* Project);

    // ---- floating window --------------------------------------------------------------------
    // The root object's floating window when it is ours (tests may hand it another).
    TDesktopAlertFloatingWindow* FloatingWindow() const;
    // "Default layout" (0) or "Compact layout" (1).
    void SetFloatingLayout(int Layout);
    int FloatingLayout() const { return fLayout; }
    // "Reset position": back to the configured corner unless the position is custom.
    void ResetFloatingPosition();
    // The header frames of the floating window, 24 pixels.
    TImageList* Images24() const { return fImages24; }
    // The icon's click: the floating window hides when it shows, else it shows.
    void TrayIconClick() { TrayActivated(3); }

    // ---- balloon hints and the introduction tour (MainFormIntro.cpp) -------------------------
    // Registers the window's tour steps.
    void CreateIntro();
    // The component that shows every control hint of the program as a balloon.
    TQuickHelpBalloonHint* ApplicationBalloonHint() const { return fBalloonHint; }
    // Runs a tour group after Delay ms; the tour ignores it when disabled or done.
    void StartIntro(const QString& Group, int Delay);
    void CancelIntroHints();

    // ---- debug panel ------------------------------------------------------------------------
    void DebugLog(const QString& Text);
    bool DebugVisible() const;
    void SetDebugVisible(bool Value);
    QStringList DebugLines() const { return fDebugLines.Lines(); }

    // ---- header painting (shared with the header widget) ------------------------------------
    static void DrawRunningMark(QPainter& Painter, int X, int Y, int Size, TColor Colour, int Frame);
    void PaintHeader(QPainter& Painter);
    void LayoutHeader();
    QWidget* PageButton(TZTAVPageType Page) const;
    // The header's icon-font buttons (the cloud connection animates its glyph).
    TVqTransparentButton* CloudButton() const { return btnCloud; }
    TVqTransparentButton* HelpButton() const { return btnHelp; }
    TVqTransparentButton* SettingsButton() const { return btnSettings; }
    // Where "Segoe UI" is missing, labels, edits and buttons of the window take the chosen
    // family ("Segoe UI" bold and "Segoe UI Light" regular).
    void ReplaceSegoeFonts();
    const QRect& LogoRect() const { return fLogoRect; }

    // ---- update notices ---------------------------------------------------------------------
    // The update checker found a new version: the update bar and a balloon (tag 1).
    void UpdateAvailable(const QString& Text, bool CloudConnected);
    bool UpdateBarVisible() const;
    QString UpdateBarText() const;

    // ---- timers, reminders, session end and power (MainFormTimers.cpp) ----------------------
    // Counting timers of the window; the test drives them through Tick().
    TCountingTimer* tmStartup = nullptr;    // 100 ms, once the event loop runs
    TCountingTimer* tmRefresher = nullptr;  // every 30 s once tmStartup has run
    TCountingTimer* tmUpdateGUI = nullptr;  // deferred floating-window refresh, 4th tick of 250 ms
    // The cloud half (MainFormCloud.cpp): tmCloud (10 s) and Timer1 (60 s) share one handler
    // and one count; tmCheckCloudMessages acts on its third tick of 150 ms.
    QTimer* tmCloud = nullptr;
    QTimer* Timer1 = nullptr;
    TCountingTimer* tmCheckCloudMessages = nullptr;
    // Forced: a sync now whatever the count (the status line's double click).
    void tmCloudTimer(bool Forced);
    void StartupSyncDone(int Response);
    void CloudSyncDone(int Response);
    // Carries on every "Make cloud" a crash cut short (after a synchronisation the service answered).
    void ContinuePendingLinks();
    void HandleCloudError(int Code, const QString& Text);
    void DoCloudError(int Code, const QString& Text);
    void CheckCloudMessages();
    // The cloud button: the cloud menu in a drop-down (null when a drop-down just closed).
    TCloudMenuFrame* ShowCloudMenu();
    // The cloud menu, once this window has become active.
    void ShowCloudMenuWhenActive();
    TCloudMenuFrame* CloudMenu() const;
    // SaveFirst: an account change removed the cloud projects; the data file is saved first.
    void CloudConnectionChanged(bool SaveFirst);
    void CloudAction(int Action);
    // The close-save's blocking upload of unsent entries.
    void PushCloudChanges();
    int CloudTimerTag() const { return fCloudTimer.Tag; }
    void ResetCloudTimerCount() { fCloudTimer.Tag = 0; }
    bool SyncIndicatorVisible() const;
    // The spinning sign shown while a synchronisation runs.
    TIndicator* SyncIndicator() const { return fSyncIndicator; }
    // Asks, then queues a full synchronisation of every cloud project under a progress window
    // (only while connected). The refresh's end refills the hour table and fires
    // OnCloudFullRefreshDone with the service's result.
    void CloudFullRefresh();
    // The settings page (the pptConfig page).
    TZTAVSettingsFrame* SettingsFrame() const { return fSettingsFrame; }
    // Shows or hides every invoice control of the window ("Use Invoices").
    void SetUseInvoices(bool Value);
    bool UseInvoices() const { return fUseInvoices; }
    // Task edits of the settings page go to the service before anything may replace the list.
    void FlushSettingsEdits();
    TCloudRefreshDialog* CloudRefreshDialog() const { return fCloudRefreshDialog; }
    std::function<void(int Response)> OnCloudFullRefreshDone;
    // Asked after a sign-in whose account must change its password: the new password, or false.
    std::function<bool(const QString& Email, QString& NewPassword)> OnPasswordChangeRequired;
    TDateTime LastConnectionReminderTime = 0;
    int fLastCloudErrorCode = 0;
    int fCloudErrorCounter = -1;
    // The remembered cloud error while no later exchange was answered (the line tells the last
    // answered request), else 0.
    int CurrentCloudErrorCode() const;

    void tmStartupTimer();
    void tmRefresherTimer();
    // Now: the floating window fully and the project list at once; else about a second after
    // the last request.
    void RefreshProjects(bool NowRefresh);
    // The hour table's refill, at once or deferred.
    void RefreshTable(bool NowRefill);
    // The icon's tooltip and the reminder's title: the running activity or "No project is running".
    QString ReminderText() const;
    bool FloatingWindowShowing() const;
    // The last save failed: the next refresh tries again.
    bool SaveFailed() const { return fSaveFailed; }

    // The session manager asks to commit data (or to save its state): the close-save, then the
    // close-save request queued, which ends the program.
    void QueryEndSession();
    // The close-save request: close-save once, then end the program.
    void CloseSaveRequest();
    // The application is quitting: the close-save once, nothing asked.
    void SessionEnd();
    TSignalNotifier* SignalNotifier() const { return fSignalNotifier; }

    // Before a suspend (the root object sleeps, the file is saved) and after the resume
    // (logind's notices through PowerNotifier()).
    void Sleep();
    void WakeUp();
    // Writes the running timer's progress record (or removes it while nothing runs).
    void KeepTimerProgress();
    TPowerNotifier* PowerNotifier() const { return fPowerNotifier; }

    TDateTime LastUpdateCheckTime = 0;
    TDateTime fLastBaloonHint = 0;
    // Every balloon as it is shown (Text, Title, Flags, TimeOut, Tag).
    std::function<void(const QString&, const QString&, int, int, int)> OnBalloonHint;

    bool Modified = false;
    int UpdateUser = 0;
    int ProjectGrouping = 2;
    bool fInvoiceChanged = false;

protected:
    void closeEvent(QCloseEvent* Event) override;
    // Mouse-wheel routing to the page shown.
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // TDataFileUI: message boxes through the main window (or the test's fakes).
    TDataFileAnswer AskRecovery(const QString& Text) override;
    TDataFileAnswer AskMissing(const QString& Text) override;
    void ShowMessage(const QString& Text) override;
    QString LocateFile(const QString& Title, const QString& Filter) override;
    void ProcessMessages(int Milliseconds) override;
    void Terminate() override;
    void Log(const QString& Text) override;

    void CreateHeader();
    void CreateBalloonHints();
    void CreatePages();
    // Before the data file loads, so stored positions and tour steps meet a window.
    void CreateFloatingWindow();
    // After a good load: the window's commands.
    void ConnectFloatingWindow();
    void CreateTrayIcon();
    void ConnectDataFile();
    void AttachIDStore();
    TDataFileUIValues UIValues() const;
    void ApplyUIValues(const TDataFileUIValues& Values, bool Loaded);
    // The window manager's frame around the client area; none until the window was framed.
    QMargins FrameMargins() const;
    // Puts the frame (title bar included) at Frame, fitted onto the screens.
    void PlaceFrame(const QRect& Frame);
    // Places the window with its frame's top-left at FrameTopLeft (or centred on the primary
    // screen) and the client area at Client. Until the window manager has framed the window its
    // frame is unknown: the placement is made again once it is.
    void PlaceWindow(const QPoint& FrameTopLeft, const QSize& Client, bool Centre);
    void ApplyPlacement();
    void SaveKey();
    void SaveDone(bool Ok);
    // A save failed where the last one did not: told at once, without waiting for anyone.
    void TellSaveFailed();
    // The last failed save's message: the file and the system's reason.
    QString SaveFailedText() const;
    bool SaveWith(TZTAVSaveMode Mode, bool Rotate, const std::function<void()>& Pump);
    void AnimateStep();
    void TrayActivated(int Reason);
    // One font step more for the hour table and the totals on a screen above 140 ppi.
    void IncreaseFontsOnDenseScreen();
    // The hour table in the grid font the settings give.
    void ApplyGridFont();
    QWidget* CreateSettingsPage();
    TZTAVSettingsFrame* fSettingsFrame = nullptr;  // the settings page (fSettings)
    // The project list and its search box in the navigation panel (MainFormProjects.cpp).
    void CreateProjectList();
    void ProjectSelected();
    void ProjectStartStop(TZentavoProject* Project);
    void ProjectOrderChanged();
    void SearchKey(int Key, bool& Handled);
    // Timers and session end (MainFormTimers.cpp).
    void CreateTimers();
    void CreateCloudTimers();
    void ReleaseCloud();
    void StartupCloud();
    void ShowCloudState();
    // The users page and its button follow the signed-in account: another account, role or
    // connection state rebuilds a shown page.
    void FollowCloudAccount();
    QString CloudAccountKey() const;
    QString fUsersAccount;
    void SetCloudGlyph(TColor Colour);
    void SetCloudTip(const QString& Text);
    void SetSyncIndicator(bool On);
    void RestoreCloudCursor();
    TCloudTimerState fCloudTimer;
    quint64 fLastCloudErrorAnswers = 0;  // answered exchanges when the error was told
    void CloudFullRefreshDone(int Response);
    TIndicator* fSyncIndicator = nullptr;
    TCloudRefreshDialog* fCloudRefreshDialog = nullptr;
    QPointer<TCloudMenuFrame> fCloudMenu;
    QPointer<TProjectMenuFrame> fProjectMenu;
    bool fCloudCursor = false;
    QString fDataFolder;
    void ConnectSessionEnd();
    void ConnectPowerNotices();
    // The close-save unless it has run (or loading ended the program); true when it ran now.
    bool CloseSaveOnce(bool EndSession);

    TZTAVPageType fPageType = pptProject;
    struct TPlacement
    {
        QPoint FrameTopLeft;
        QSize Client;
        bool Centre = false;
        bool Pending = false;
    } fPlacement;
    // The page to go back to when the users page goes with the connection.
    TZTAVPageType fPageBeforeUsers = pptProject;
    std::unique_ptr<TUpdate> fUpdate;
    bool fAutoUpdateCheck = false;
    std::unique_ptr<TZentavoDataFile> fDataFile;
    // The storage the saves take the entries' values into, made ready after the start.
    std::future<void> fSaveStorage;
    std::unique_ptr<TDataFolderLock> fFolderLock;
    TDataFileUI* fExternalUI = nullptr;
    bool fTerminating = false;
    bool fHelpEnabled = false;
    int fLayout = 0;
    QList<QPair<QString, int>> fColumnWidths;
    bool fUseInvoices = false;

    TQuickHelpBalloonHint* fBalloonHint = nullptr;
    TZentavoHeader* pnlHeader = nullptr;
    QWidget* pnlUpdate = nullptr;
    QLabel* lblUpdate = nullptr;
    QPushButton* btnInstall = nullptr;
    QString fLastUpdateInfoText;
    QSplitter* splDebug = nullptr;
    QPlainTextEdit* mmDebug = nullptr;
    QWidget* pnlNavigation = nullptr;
    QStackedWidget* pnlPages = nullptr;
    QWidget* pgProject = nullptr;
    THourTable* fHourTable = nullptr;
    QWidget* fSettings = nullptr;
    QWidget* fInvoices = nullptr;
    TZTAVInvoicesFrame* fInvoicesFrame = nullptr;  // the invoices page (fInvoices)
    QWidget* fClients = nullptr;
    TZTAVClientsFrame* fClientsFrame = nullptr;  // the clients page (fClients)
    QWidget* ReportFrame = nullptr;
    TReportFrame* fReport = nullptr;  // the report page (ReportFrame)
    // The project a report was asked for; the report page takes it at its next showing.
    TZentavoProject* fReportProject = nullptr;
    // The invoice "Make invoice" on the report page made; the invoices page selects it.
    void ReportInvoiceCreated(const QString& Number);
    TZTAVUsersFrame* fUsers = nullptr;
    QPushButton* btnProjects = nullptr;
    QPushButton* btnReports = nullptr;
    QPushButton* btnInvoices = nullptr;
    QPushButton* btnClients = nullptr;
    TVqTransparentButton* btnSettings = nullptr;
    TVqTransparentButton* btnUsers = nullptr;
    TVqTransparentButton* btnCloud = nullptr;
    TVqTransparentButton* btnHelp = nullptr;
    TVqTransparentButton* btnBugReport = nullptr;
    TVqTransparentButton* btnWebView = nullptr;
    QRect fLogoRect;

    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* pmTrayIcon = nullptr;
    QAction* actResetPosition = nullptr;
    QAction* actDefaultLayout = nullptr;
    QAction* actCompactLayout = nullptr;
    QTimer* fAnimation = nullptr;
    QList<QIcon> fIcons;     // 16 px frames
    QList<QIcon> fIcons24;   // 24 px frames
    TImageList* fImages24 = nullptr;  // the same frames for the floating window's header
    IZentavoFloatingWindow* fOwnFloating = nullptr;  // the one created here, owned by the root; identity only
    TColor fIconsColour = 0;
    int fTrayFrame = 0;
    int fTrayTag = 0;
    TDebugLines fDebugLines;

    TZentavoListBox* lbProjects = nullptr;
    TProjectSearchEdit* edFindProjects = nullptr;
    TCountingTimer* tmUpdateProjects = nullptr;
    TProjectPage* fProjectPage = nullptr;
    TWebViewFrame* fWebView = nullptr;
    bool fSaveFailed = false;
    // The last write of the running timer's progress record failed.
    bool fProgressFailed = false;
    // A save with its own messages runs: its failure is told by them.
    bool fSaveTellsItself = false;
    QPointer<QMessageBox> fSaveFailedBox;
    TSignalNotifier* fSignalNotifier = nullptr;
    TPowerNotifier* fPowerNotifier = nullptr;
};
