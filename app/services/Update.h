#pragma once

#include "platform/core/Thread.h"
#include "platform/core/Types.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TTreeFilerNode;

enum TUpdateResult : int { urError, urErrorNoInternet, urNone, urExeIsNewer, urNewVersionAvailable, urNewVersionInstall };
// The update channel of the settings page: "Major (recommended)", "Minor", "Beta".
enum TUpdateUserType : int { utFull, utMinor, utAlpha };
enum TUpdateOption : int { uoShowAlways, uoDownload, uoShowDetails, uoInstallSilent };
using TUpdateOptions = TSet<TUpdateOption>;

using TUpdateEvent = std::function<void(void* Sender, const QString& Info, const QString& HintText, bool& OpenDialog)>;
using TUpdateDownloadProgress = std::function<void(void* Sender, int Progress)>;

// The program's own version strings; BuildNr is the whole file version (four parts).
struct TFileVersionInfoStruct
{
    QString BuildNr = QStringLiteral(ZENTAVO_VERSION);
};
const TFileVersionInfoStruct& FileVersionInfo();

// A version text folded into one number: v = v * 1000 + part over the parts split at "." (a part
// that is no number counts 0). Unsigned 64-bit, so long or large versions stay defined.
quint64 FoldVersion(const QString& Version);
// Text Id of the update texts (12000 to 12018): the text table's entry, else the English text.
QString UpdateText(int Id);
// FileName when it is free or can be deleted; else the first of "name (1).ext" to
// "name (1000).ext" that is; else FileName unchanged.
QString FreeUpdateFileName(const QString& FileName);
// The private update folder: the user's cache folder + "update", mode 0700, created when missing.
QString UpdateFolder();
// The file name of an installer address: its last path part when it keeps to letters, digits and
// "._-" and does not start with "."; else "setup".
QString InstallerFileName(const QString& URL);

class TCheckUpdateThread;

// The update settings and the result of the last check. The main window owns one; each Execute
// starts one check thread, whose end runs the result step on the main thread.
class TUpdate
{
public:
    TUpdate();
    ~TUpdate();
    TUpdate(const TUpdate&) = delete;
    TUpdate& operator=(const TUpdate&) = delete;

    QString SoftwareURL;
    QString SoftwareKey;
    QString ConfigFile;
    TUpdateUserType UserType = utFull;
    bool UsePHPDownload = false;
    QString MainPADURL, BetaPADURL, AlphaPADURL;
    QString EXEVersion() const { return fEXEVersion; }
    void SetEXEVersion(const QString& Value) { fEXEVersion = Value; }
    QString PADVersion() const;
    TTreeFilerNode* PADInfo() const { return fPADInfo.get(); }
    TUpdateResult UpdateResult = urError;
    QString UpdateFileName;
    TUpdateEvent OnUpdateAvailable;
    TUpdateDownloadProgress OnProgress;
    std::function<void(void* Sender)> OnComplete;
    // The result step (dialog or install); tests replace it. Default: the update dialog.
    std::function<int(TUpdate& Update, TUpdateOptions Options)> OnShowDialog;

    // Ends a running check and starts a new one. Nothing starts while a result step runs.
    void Execute(TUpdateOptions Options);
    // A check is running: its thread has not handed its end to the main thread yet.
    bool Checking() const;
    // A result step (dialog or install) is running.
    bool ResultStepRunning() const { return fInResultStep; }
    // Waits for the running check to end (tests); true when none runs afterwards.
    bool WaitForCheck(int TimeoutMs);

    // ---- what the check thread hands back ------------------------------------------------------
    QString ProgramName, MessageStr, MessageCaption, MessageURL, SupportURL;
    int MessageID = 0;
    // The change text: "VelqorChanges", else "KelvoChanges", else the English long description.
    QString ChangeText() const;

private:
    friend class TCheckUpdateThread;
    void CheckEnded(int Generation, bool RunForm, TUpdateOptions Options);
    void ResultStep(TUpdateOptions Options);
    void StopCheck();

    QString fEXEVersion;
    std::unique_ptr<TTreeFilerNode> fPADInfo;
    // The configuration value that records the message found ("LastMessageID" or
    // "LastExeMessageID"); stored when its dialog opens.
    QString fPendingConfigName;
    TCheckUpdateThread* fThread = nullptr;
    int fGeneration = 0;  // of the running check: a late end of an older one is ignored
    int fEndedGeneration = 0;  // of the last check whose end reached the main thread
    bool fInResultStep = false;
    std::shared_ptr<std::atomic<bool>> fAlive;
};

// The check: index, PAD files, messages, result. Runs at the lowest priority the system allows.
class TCheckUpdateThread : public TThread
{
public:
    TCheckUpdateThread(TUpdate& Update, TUpdateOptions Options);
    ~TCheckUpdateThread() override;
    // Check threads created and not yet freed (each is joined when freed).
    static int LiveThreads();

    // The check itself, also run directly by tests; answers whether the result step is to run.
    // Stops early (without result step) when Stop gives true.
    static bool Check(TUpdate& Update, TUpdateOptions Options, const std::function<bool()>& Stop);

protected:
    void Execute() override;

private:
    TUpdate& fUpdate;
    TUpdateOptions fOptions;
    int fGeneration = 0;
    bool fRunForm = false;
    friend class TUpdate;
};
