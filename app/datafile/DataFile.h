#pragma once

#include "platform/core/Types.h"

#include "model/ModelChange.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <memory>
#include <thread>

class TTreeFilerMemory;
class TTreeFilerNode;

enum TZTAVSaveMode : int { psmSilent, pmsMessageOnError };

// Answers of the data file's questions (the classic modal results).
enum TDataFileAnswer : int { dfaOK = 1, dfaRetry = 4, dfaIgnore = 5, dfaClose = 8 };

// What loading and saving need from the screen; the main window shows message boxes and the
// file dialog, tests answer with fakes.
class TDataFileUI
{
public:
    virtual ~TDataFileUI() = default;
    // Error icon, buttons OK, Ignore, Close.
    virtual TDataFileAnswer AskRecovery(const QString& Text) = 0;
    // Error icon, buttons Retry, Ignore, Close.
    virtual TDataFileAnswer AskMissing(const QString& Text) = 0;
    virtual void ShowMessage(const QString& Text) = 0;
    // The file dialog; empty when cancelled.
    virtual QString LocateFile(const QString& Title, const QString& Filter) = 0;
    // Lets the event loop run while a read is retried.
    virtual void ProcessMessages(int Milliseconds) = 0;
    // Ends the program (loading failed or the user chose Close).
    virtual void Terminate() = 0;
    // One line for the debug panel.
    virtual void Log(const QString& Text) = 0;
};

// The window's values kept in the data file beside the model's tree.
struct TDataFileUIValues
{
    int Top = 0, Left = 0, Width = 0, Height = 0;
    bool Debug = false;
    QList<QPair<QString, int>> ColumnWidths;
    int UpdateUser = 0;
    int ProjectGrouping = 2;
    bool HelpEnabled = false;
    bool PopupVisible = true;
    int Layout = 0;
    bool IncludeSeconds = false;
    QString InvoiceTemplateDLL;
};

// The clock and the single-shot timer of the saves after a change; the program uses a QTimer and
// the steady clock, tests a fake that they move by hand.
class TSaveTimer
{
public:
    virtual ~TSaveTimer() = default;
    // (Re)starts the single shot; OnTimeout runs once when it is due.
    virtual void Start(int Milliseconds) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    // Milliseconds of a steady clock.
    virtual qint64 NowMs() const = 0;
    std::function<void()> OnTimeout;
};

// The program's timer: a QTimer on the thread that creates it.
std::unique_ptr<TSaveTimer> CreateQtSaveTimer();

// The data file's life cycle: loading with crash recovery and install backups, saving through a
// recovery copy, rotating backups and periodic backups. Works on a tree; the model reads and
// writes its part through ReadRoot and WriteRoot.
class TZentavoDataFile
{
public:
    explicit TZentavoDataFile(TDataFileUI& UI);
    ~TZentavoDataFile();

    // ---- what the owner provides --------------------------------------------------------
    // The data folder; the standard data file is ZentavoData.xml or .bin in it.
    QString DataFolder;
    // The full file version of this program ("1.2.3.4").
    QString ProgramVersion;
    // Re-reads the settings file's "BinFile" choice.
    std::function<bool()> ReadBinFile;
    // Stores "BinFile" = 1 after the XML form failed.
    std::function<void()> StoreBinFile;
    // The root object's backup interval (0 hourly, 1 daily, 2 weekly, 3 monthly).
    std::function<int()> BackupInterval;
    // The root object writes its tree (after purging deleted activities); reads it back.
    std::function<void(TTreeFilerNode& Root)> WriteRoot;
    // In place of WriteRoot: writes the tree but leaves part of it to the call returned, which
    // runs on the save's worker before the tree is written out (it must not read the model).
    // The main thread then holds only for what must run there.
    std::function<std::function<void()>(TTreeFilerNode& Root)> WriteRootDeferred;
    std::function<void(TTreeFilerNode& Root)> ReadRoot;
    // The root object's first-run data, for a start without a file.
    std::function<void()> CreateFirstRunData;
    // The window's values now (saving; the defaults when loading) and after loading.
    std::function<TDataFileUIValues()> GetUIValues;
    std::function<void(const TDataFileUIValues& Values, bool Loaded)> ApplyUIValues;
    // The introduction tour reads its node after the root's tree (null when the file has none)
    // and writes it last.
    std::function<void(const TTreeFilerNode* IntroHints)> ReadIntroHints;
    std::function<void(TTreeFilerNode& IntroHints)> WriteIntroHints;
    // The tree forms; default: the tree storage's XML and binary forms.
    std::function<bool(const QString& FileName, TTreeFilerNode& Root)> ReadTree;
    std::function<bool(const TTreeFilerNode& Root, bool Binary, QByteArray& Bytes)> WriteTree;

    // ---- state --------------------------------------------------------------------------
    int ArchiveNr = 0;
    bool fIsVisible = true;
    bool LoadFailTerminated = false;
    bool fSavedForClose = false;
    // Saves write nothing while the data file already holds what they would write (the close-save:
    // a run that changed nothing leaves the file, and a full medium, alone).
    bool SkipUnchangedSaves = false;
    TDateTime fLastSaveTime = 0;
    // The last save that wrote a rotating backup (the hourly rhythm); the load sets it too.
    TDateTime fLastRotationTime = 0;
    bool Loaded() const { return fLoaded; }

    // The program's start sets this around its load: the install backup, the first save under
    // the standard name and the release of the read tree then wait for FinishLoad, so the first
    // window shows sooner. A save or backup before that makes the install backup first, so it
    // still holds the file as the older version left it.
    bool DeferLoadWork = false;
    // Runs what the load left for later; nothing when nothing is left.
    void FinishLoad();
    bool LoadWorkPending() const
    {
        return !fPendingBackupSource.isEmpty() || fInstallBackupCopy.valid() || fFirstSavePending || fReadTree;
    }

    // Starts reading the data file's tree on a worker thread, so the windows can be built
    // meanwhile; the next load takes the tree over when it reads that file. Nothing when a
    // recovery copy waits (the load asks about it first) or there is no file.
    void PrefetchTree();

    // ---- operations ---------------------------------------------------------------------
    QString StandardFileName() const;
    // True when no "ZentavoData*.bak" file is in the data folder.
    bool IsFirstRun() const;
    // False when loading ended the program.
    bool LoadProjectFile(QString FileName, bool FirstRun, bool Locate);
    // Writes the file now and returns when it is written (Ctrl+S, the settings page, the end
    // of the program, a suspend): a save under way is waited for first. Rotate: the next of the
    // three rotating backups is written too.
    bool Save(TZTAVSaveMode Mode, bool Rotate = true);
    // The same with the window live: the file is written on the worker while Pump runs here
    // (every save asked for meanwhile waits for this one).
    bool Save(TZTAVSaveMode Mode, bool Rotate, const std::function<void()>& Pump) { return SaveInto(DataFolder, Mode, Rotate, Pump); }
    // Builds the tree now and leaves the writing to a worker thread; the result comes back on
    // the main thread through OnSaveDone. A save asked for while one runs starts when that one
    // is done. False when nothing was started (nothing to save, or no save may follow).
    bool StartSave(bool Rotate);
    // Whether a save's writing is under way on the worker.
    bool Saving() const { return fWorker.joinable(); }
    // Waits for the save under way and takes its result; nothing when none runs.
    void WaitForSave();
    bool Backup();
    // Whether the file reads as a data file (a tree with projects), in either form.
    bool ReadsAsDataFile(const QString& FileName);

    // ---- saving on change -----------------------------------------------------------------
    // Listens to the model's changes: a save follows ChangeSaveDelayMs after the last change,
    // and at the latest ChangeSaveMaxDelayMs after the first change not yet saved, so a stream
    // of changes is saved too. These saves write no rotating backup: the rotation keeps the
    // rhythm of the hourly save. A load is no change.
    void WatchChanges(TZentavoModelNotifier& Notifier, std::unique_ptr<TSaveTimer> Timer);
    int ChangeSaveDelayMs = 3000;
    int ChangeSaveMaxDelayMs = 10000;
    // A change not yet saved (its save may be under way).
    bool ChangePending() const { return fChangePending; }
    TSaveTimer* ChangeTimer() const { return fTimer.get(); }
    // While one lives, changes are not changes of the user's data (a load, a restore, a
    // relocation): they schedule nothing, and a save that is due waits.
    class TIgnoreChanges
    {
    public:
        explicit TIgnoreChanges(TZentavoDataFile& File) : fFile(File) { ++fFile.fIgnoreChanges; }
        ~TIgnoreChanges() { --fFile.fIgnoreChanges; }
        TIgnoreChanges(const TIgnoreChanges&) = delete;
        TIgnoreChanges& operator=(const TIgnoreChanges&) = delete;

    private:
        TZentavoDataFile& fFile;
    };
    // While one lives, saves wait (a relocation copies the folder's files, which a save would
    // move under it); changes stay pending and their save follows once the last hold ends.
    class THoldSaves
    {
    public:
        explicit THoldSaves(TZentavoDataFile& File);
        ~THoldSaves();
        THoldSaves(const THoldSaves&) = delete;
        THoldSaves& operator=(const THoldSaves&) = delete;

    private:
        TZentavoDataFile& fFile;
    };
    bool SavesHeld() const { return fHoldSaves > 0; }
    // Writes the model as it stands into Folder through the save path, without a rotating backup
    // (a relocation's new folder, after the files copied there); DataFolder stays, and so does a
    // change not yet saved there. Held saves do not hold this one. With Pump the file is written
    // on the worker and Pump runs here meanwhile (every save waits for this one).
    bool SaveTo(const QString& Folder, TZTAVSaveMode Mode, const std::function<void()>& Pump = {});
    // When the data folder takes no save: the model goes where the next load of this folder
    // offers it (the first of AsideFolders that takes it); the file written, empty when none did.
    QString SaveAside();
    // Writable places outside the data folder, for SaveAside.
    std::function<QStringList()> AsideFolders;
    // The folder SaveAside uses for a data folder in one of the AsideFolders.
    static QString AsideFolder(const QString& Base, const QString& DataFolder);
    // Removes such a folder (Whole: with what it keeps; else only when it is empty) and the
    // "Unsaved" folder around it once that is empty.
    static void RemoveAsideFolder(const QString& Folder, bool Whole);
    // Whether the last save that ended failed.
    bool LastSaveFailed() const { return fLastSaveFailed; }
    // Why the last save that failed, in this folder or another, failed (the system's words), the
    // file it could not write (empty when it failed before writing), and the message that tells
    // both to the user.
    const QString& LastSaveError() const { return fLastSaveError; }
    const QString& LastSaveFile() const { return fLastSaveFile; }
    const QString& LastSaveMessage() const { return fLastSaveMessage; }
    // Every save's end on the main thread: whether the file was written.
    std::function<void(bool Ok)> OnSaveDone;
    // Runs a call on the main thread later; default: a queued call on the application object.
    std::function<void(std::function<void()>)> PostToMain;
    // Counts the saves begun (tests and the benchmark).
    int SaveCount() const { return fSaveCount; }

    // ---- names ------------------------------------------------------------------------------
    static QString ChangeFileExt(const QString& FileName, const QString& Extension);
    static QString RecoveryFileName(const QString& FileName);
    static QString RotatingBackupName(const QString& FileName, int Number);
    // Period text by backup interval; empty for no period.
    static QString PeriodText(int Interval, TDateTime When);
    static QString PeriodicBackupName(const QString& FileName, int Interval, TDateTime When);
    // Version restricted to ASCII letters, digits and dots, so it cannot reach outside the folder
    // ("Unknown" when nothing is left).
    static QString InstallBackupName(const QString& FileName, const QString& Version, TDateTime When);
    static QString RecoveryBackupName(const QString& FileName, TDateTime When);

private:
    // What the worker needs: the tree and the choices made on the main thread.
    struct TSaveJob
    {
        std::unique_ptr<TTreeFilerNode> Root;
        // What the root's writing left for the worker.
        std::function<void()> FinishTree;
        bool Binary = false;
        bool Rotate = true;
        int ArchiveNr = 0;
        // Nothing is written when the data file already holds these bytes (with the archive
        // number it has, PreviousArchiveNr).
        bool SkipUnchanged = false;
        int PreviousArchiveNr = 0;
        int BackupInterval = 1;
        TDateTime When = 0;
        QString DataFolder;
        std::function<bool(const TTreeFilerNode& Root, bool Binary, QByteArray& Bytes)> WriteTree;
    };
    struct TSaveMessage
    {
        QString Text, Detail;
        QString File;  // the file that could not be written, with the system's reason in Detail
        bool Shown = true;  // a message for the user in pmsMessageOnError, else a log line
    };
    struct TSaveResult
    {
        bool Ok = false;
        // Ok without writing: the file held these bytes already.
        bool Unchanged = false;
        bool SwitchedToBinary = false;
        QList<TSaveMessage> Messages;
    };
    struct TWorkerState
    {
        TSaveResult Result;
        // A save into another folder: the owner's OnSaveDone is about the data folder.
        bool OtherFolder = false;
    };
    // Save or SaveTo: the job prepared for Folder, written on the worker while Pump runs.
    bool SaveInto(const QString& Folder, TZTAVSaveMode Mode, bool Rotate, const std::function<void()>& Pump);
    bool FinishSave(TZTAVSaveMode Mode, const TSaveResult& Result, bool OtherFolder = false);
    // The load offers what SaveAside kept for this folder; true when it was taken into Root.
    bool OfferAside(QString& FileName, std::unique_ptr<TTreeFilerNode>& Root);
    // A recovered start keeps the data file it replaces as a recovery backup.
    void KeepAsRecoveryBackup(const QString& FileName);
    // The main thread's part: false when there is nothing to write.
    bool PrepareSave(TZTAVSaveMode Mode, bool Rotate, TSaveJob& Job);
    // The file system's part; runs on the worker or in place. Frees the tree.
    static TSaveResult RunSaveJob(TSaveJob& Job);
    // The backups' moves of a save (Backup's work, without the install backup).
    static bool MoveToPeriodicBackup(const QString& DataFolder, bool Binary, int Interval, TDateTime When);
    void SaveDoneOnWorker(quint64 Number);
    void ModelChanged(const TZentavoModelChange& Change);
    // Now: the save follows at once (the end of a paste or an import).
    void ScheduleChangeSave(bool Now = false);
    void ChangeSaveDue();
    void CancelChangeSave();

    struct TPrefetch
    {
        QString FileName;
        std::future<std::unique_ptr<TTreeFilerNode>> Tree;  // null when the read failed
    };
    // Null when no attempt gave a tree with a "Projects" node. The first attempt takes the tree
    // read ahead when it is of this file.
    std::unique_ptr<TTreeFilerNode> ReadWithRetries(const QString& FileName, TPrefetch* Prefetch = nullptr);
    std::unique_ptr<TTreeFilerNode> ReadOnce(const QString& FileName, TPrefetch* Prefetch = nullptr);
    void EndOnFailure();
    QString StandardFileName(bool Binary) const;
    bool ReadBinaryChoice() const;
    void Report(TZTAVSaveMode Mode, const QString& Text, const QString& Detail = QString());

    void InstallBackup(const QString& FileName, const QString& Version);
    // Makes the install backup now, or ends the copy under way; either way it is there after.
    void RunPendingInstallBackup();
    // Copies the file aside on a thread of its own: a large file's copy keeps the window
    // responsive. Whatever writes the data folder first ends it (RunPendingInstallBackup).
    void StartPendingInstallBackup();

    TDataFileUI& fUI;
    bool fLoaded = false;
    // Left for FinishLoad by a deferring load.
    QString fPendingBackupSource, fPendingBackupTarget;
    // The install backup's copy under way: whether it was made, and why not.
    std::future<std::pair<bool, QString>> fInstallBackupCopy;
    bool fFirstSavePending = false;
    std::unique_ptr<TTreeFilerNode> fReadTree;
    TPrefetch fPrefetch;

    // The save under way.
    std::thread fWorker;
    std::shared_ptr<TWorkerState> fWorkerState;
    quint64 fWorkerNumber = 0;
    // Another save was asked for while one ran (and whether it rotates).
    bool fAnotherSave = false;
    bool fAnotherRotates = false;
    // Alive while this object is: a call posted by the worker checks it.
    std::shared_ptr<int> fAlive = std::make_shared<int>(0);
    int fSaveCount = 0;

    // The saves' trees take the memory the last tree left (a save's, or the load's): no fresh
    // pages for each save.
    std::shared_ptr<TTreeFilerMemory> fTreeMemory;

    // Saving on change.
    TZentavoModelNotifier::TSubscription fSubscription;
    std::unique_ptr<TSaveTimer> fTimer;
    bool fChangePending = false;
    qint64 fFirstChangeMs = 0;
    int fIgnoreChanges = 0;
    int fHoldSaves = 0;
    bool fBuildingTree = false;
    bool fLastSaveFailed = false;
    QString fLastSaveError;
    QString fLastSaveFile;
    QString fLastSaveMessage;
    // What SaveAside kept, offered by the load: gone once this folder takes a save.
    QString fAsideToRemove;
};

// A name in FileName's folder that is free: FileName itself, else with "_1", "_2", ... before
// the extension (up to 1000; empty when none is free).
QString FreeFileName(const QString& FileName);
