#pragma once

#include "platform/core/Types.h"

#include <QFrame>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QWheelEvent;
class TColorPickerButton;
class TDataFolderLock;
class TFloatGrid;
class TKelvoRollUp;

// What the settings page needs of the main window beyond the model.
struct TSettingsHost
{
    std::function<QString()> DataFileName;
    std::function<TDateTime()> LastSaveTime;
    std::function<bool()> LastSaveFailed;
    // The failed save's message (the file and the system's reason).
    std::function<QString()> LastSaveMessage;
    // Why the data folder is used without its lock; empty while it is locked.
    std::function<QString()> FolderUnlockedReason;
    std::function<int()> UpdateUser;
    std::function<void(int)> SetUpdateUser;
    std::function<int()> ProjectGrouping;
    std::function<void(int)> SetProjectGrouping;
    std::function<bool()> DebugVisible;
    std::function<void(bool)> SetDebugVisible;
    // Shows or hides every invoice control of the main window.
    std::function<void(bool)> SetUseInvoices;
    std::function<bool(const QString& FileName)> ReadsAsDataFile;
    // Saves the model as it stands before a restore replaces it; no rotating backup is written,
    // since the one due may be the backup chosen. False when it could not (the user was told).
    std::function<bool()> SaveBeforeRestore;
    // A relocation by copy: while the files are copied the program runs on with its saves held
    // (none moves a file under the copy) and its changes kept; the hold ends with the object.
    std::function<std::shared_ptr<void>()> HoldSaves;
    // Writes the model as it stands into Folder, calling Pump while the file is written; false
    // when it could not, with the file and the system's reason in Error. Tells nothing itself.
    std::function<bool(const QString& Folder, const std::function<void()>& Pump, QString& Error)> WriteDataTo;
    // Writes the model where the next start in this folder finds it, when its own folder takes
    // no save; the file written, empty when that failed too.
    std::function<QString()> SaveAside;
    // The program works from the folder settings.xml names now with the model as it stands (its
    // file there was written by WriteDataTo); NewLock is that folder's lock.
    std::function<void(std::unique_ptr<TDataFolderLock> NewLock)> MoveDataFolder;
    // The hour table's font size at start-up.
    std::function<int()> DefaultGridFontSize;
    // Saves as "Save" does but tells nothing: false with the system's reason in Error. The
    // relocation that comes next says what became of the data.
    std::function<bool(QString& Error)> SaveQuietly;
    // Tells a failed save as the program's own saves do.
    std::function<void()> TellSaveFailed;
};

// One collapsible section: a roll-up header over a content panel that keeps its natural size.
class TSettingsSection : public QWidget
{
    Q_OBJECT
public:
    TSettingsSection(const QString& Caption, QWidget* Parent);
    TKelvoRollUp* Header() const { return fHeader; }
    QWidget* Content() const { return fContent; }
    QGridLayout* Grid() const { return fGrid; }
    // The content changed its size: place it again and, when open, follow it.
    void Relayout();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    TKelvoRollUp* fHeader;
    QWidget* fContent;
    QGridLayout* fGrid;
};

// The settings page: program settings, the global tasks and statuses, backups, the company block
// of the invoices, the data folder's relocation and activity repricing. Every change goes to the
// model at once; the file is written by the main window.
class TZTAVSettingsFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TZTAVSettingsFrame(const TSettingsHost& Host, QWidget* Parent = nullptr);
    ~TZTAVSettingsFrame() override;

    // Fills every control from the model (each time the page is shown).
    void ConfigToGUI();
    // "Last saved on ...", or that the last save failed.
    void ShowSaveStatus();
    // Sends the tasks edited here to the cloud service (on leaving the page and before every
    // synchronisation, so none replaces the list over unsent edits).
    void UpdateCloud();
    void UpdateStatusList();
    void UpdateTaskList();
    // The wheel over the page scrolls it by ten steps; Handled when it was over the page.
    void HandleMouseWheel(QWheelEvent* Event, bool& Handled);
    // The root object's cloud performance text in the cloud section.
    void ShowCloudPerformance();
    // The new data folder's lock after a relocation, for the main window to hold.
    std::unique_ptr<TDataFolderLock> TakeFolderLock();
    // The tasks waiting to be sent (their UIDs).
    const QList<qint64>& TasksToUpdate() const { return fTasksToUpdate; }

    bool CloudReady = false;
    void SetCloudReady(bool Value);

    std::function<void(QObject* Sender, bool& Succeeded)> OnSaveSettings;
    std::function<void(QObject* Sender)> OnLoadSettings;
    std::function<void(QObject* Sender)> OnTaskChanged;
    std::function<void(QObject* Sender)> OnUpdateTaskList;
    std::function<void(QObject* Sender)> OnCloudConnectionChange;
    std::function<void(QObject* Sender)> OnProjectListNeedsUpdate;
    std::function<void(QObject* Sender)> OnCloudRefresh;

    // ---- controls (tests drive them) --------------------------------------------------------
    QScrollArea* sbScroll;
    QWidget* pnlHost;
    TSettingsSection* secGeneral;
    TSettingsSection* secCloud;
    TSettingsSection* secTasks;
    TSettingsSection* secStatus;
    TSettingsSection* secBackups;
    TSettingsSection* secInvoices;
    QLineEdit* edDataFile;
    QPushButton* btnRelocate;
    QPushButton* btnSave;
    QLabel* lbSaveStatus;
    QComboBox* cbReminder;
    QComboBox* cbPopupPosition;
    QComboBox* cbReportPeriod;
    QComboBox* cbDefaultDuration;
    QComboBox* cbMinimumDuration;
    TColorPickerButton* cpInactiveColor;
    QCheckBox* cbResetColor;
    QComboBox* cbCurrency;
    QCheckBox* cbShowIntro;
    QPushButton* btnResetHints;
    QComboBox* cbUpdateVersion;
    QCheckBox* cbShowSeconds;
    QCheckBox* cbShowTotals;
    QCheckBox* cbShowProjectTotals;
    QCheckBox* cbKeepDuration;
    QComboBox* cbDecimals;
    QComboBox* cbGrouping;
    QComboBox* cbSortMode;
    QComboBox* cbClientDisplay;
    QComboBox* cbIdleTimeOut;
    QComboBox* cbGridFontSize;
    QLabel* lbDefaultFontSize;
    QComboBox* cbGridFontName;
    QPushButton* btnCloudRefresh;
    QLabel* lbCloudPerformance;
    QComboBox* cbSyncInterval;
    QCheckBox* cbCloudDebug;
    QPushButton* btnClearCloud;
    TFloatGrid* fgTasks;
    QPushButton* btnAddTask;
    QPushButton* btnDeleteTask;
    QPushButton* btnUpdatePrice;
    QPushButton* btnUpdateAllPrices;
    QCheckBox* cbStartDefaultTask;
    TFloatGrid* fgStatus;
    QPushButton* btnAddStatus;
    QPushButton* btnDeleteStatus;
    QComboBox* cbBackupInterval;
    TFloatGrid* fgBackups;
    QPushButton* btnRestore;
    QPushButton* btnDeleteBackup;
    QCheckBox* cbUseInvoices;
    QLineEdit* edCompany;
    QLineEdit* edRepresentative;
    QLineEdit* edAddress1;
    QLineEdit* edAddress2;
    QLineEdit* edTaxID;
    QLineEdit* edPhone;
    QComboBox* cbDuePeriod;
    QLineEdit* edLogoFile;
    QPushButton* btnLogoFile;
    QPlainTextEdit* mmPaymentInformation;
    QLineEdit* edFileNameFormat;
    QCheckBox* cbUnderscore;
    QTimer* tmSave;

    // ---- handlers (the buttons call them) ---------------------------------------------------
    // True when the save succeeded.
    bool SaveClick();
    void RelocateClick();
    void AddTaskClick();
    void DeleteTaskClick();
    void AddStatusClick();
    void DeleteStatusClick();
    void RestoreClick();
    void DeleteBackupClick();
    void ClearCloudClick();
    void CloudRefreshClick();
    void UpdateBackupList();

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    // Runs a save as the "Save" button shows one.
    bool RunSave(const std::function<bool()>& Save);
    void CreateGeneral();
    void CreateCloud();
    void CreateTasks();
    void CreateStatus();
    void CreateBackups();
    void CreateInvoices();
    QComboBox* AddCombo(TSettingsSection* Section, int Row, const QString& Caption, const QStringList& Items,
                        bool Editable = false);
    QCheckBox* AddCheck(TSettingsSection* Section, int Row, const QString& Caption, const QString& Note = QString());
    QLineEdit* AddEdit(TSettingsSection* Section, int Row, const QString& Caption, const QString& Cue);
    void Changed(const std::function<void()>& Store);
    void TaskCellChanged();
    void StatusCellChanged();
    void TaskEdited(class TZentavoTask* Task);
    class TZentavoTask* RowTask(int Row) const;
    QString SelectedBackup() const;
    void ApplyGridFont();
    void FitGrid(TFloatGrid* Grid);

    TSettingsHost fHost;
    bool fUpdating = false;
    QList<qint64> fTasksToUpdate;
    std::unique_ptr<TDataFolderLock> fNewFolderLock;
};
