/*
 * Checks for a newer release on a worker thread and hands the result to the main thread.
 * TUpdate::Execute starts a TCheckUpdateThread tagged with a generation number. Its Check
 * downloads an index file, then the main PAD named there under SoftwareKey and, for minor and
 * alpha users, beta and alpha PADs, keeping the newest in fPADInfo. It also picks a support
 * message not yet seen and sets UpdateResult by comparing PAD and executable versions. The thread
 * queues CheckEnded, which is ignored when a newer check has started or the TUpdate is gone;
 * ResultStep then stores the message id and opens the dialog through OnShowDialog.
 */
#include "app/services/Update.h"

#include "app/datafile/TextTable.h"
#include "app/services/UpdateForm.h"
#include "app/services/VelqorDownload.h"
#include "platform/Window.h"
#include "platform/core/Format.h"
#include "storage/TreeFiler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Built-in English texts for the update ids, used when the text table has none; unknown ids give
// an empty string.
QString DefaultText(int Id)
{
    switch (Id) {
    case 12000: return QStringLiteral("Download of update is aborted...");
    case 12001: return QStringLiteral("Update cannot be downloaded...");
    case 12002: return QStringLiteral("Install update");
    case 12003: return QStringLiteral("Info");
    case 12004: return QStringLiteral("Close");
    case 12005: return QStringLiteral("Current application version:");
    case 12006: return QStringLiteral("Latest version:");
    case 12007: return QStringLiteral("No update information");
    case 12008: return QStringLiteral("%d%% completed.");
    case 12009: return QStringLiteral("Important message from support");
    case 12010: return QStringLiteral("Support");
    case 12011: return QStringLiteral("An update to %s version %s is available.");
    case 12012: return QStringLiteral("Current version is %s");
    case 12013: return QStringLiteral("It is recommended to install the new update");
    case 12014: return QStringLiteral("Your version is already up to date...");
    case 12015: return QStringLiteral("Current version is %s, latest version on server is %s");
    case 12016: return QStringLiteral("It is recommended to leave the current installation intact");
    case 12017: return QStringLiteral("%s updater");
    case 12018: return QStringLiteral("Download link:");
    default: return QString();
    }
}

// The PAD address with its extension replaced by ".php".
QString PhpAddress(const QString& URL)
{
    // "/pad/app.xml" becomes "/pad/app.php"; a dot that appears only in a folder name, as in
    // "/v1.2/app", is left alone and gives "/v1.2/app.php".
    QUrl url(URL);
    QString path = url.path();
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > path.lastIndexOf(QLatin1Char('/')))
        path.truncate(dot);
    url.setPath(path + QStringLiteral(".php"));
    return url.toString();
}

// A downloaded file read as foreign XML into a fresh node; null when it cannot be read.
std::unique_ptr<TTreeFilerNode> ReadXml(const QString& FileName)
{
    auto node = TTreeFilerNode::Create();
    // A missing file and a failed parse both give null, so callers test a single result.
    if (!QFileInfo::exists(FileName) || !node->LoadFromXML(FileName, true))
        return nullptr;
    return node;
}

QString PadVersionOf(const TTreeFilerNode* Pad)
{
    // Empty when the PAD or its Program_Info node is missing, which FoldVersion turns into 0.
    const TTreeFilerNode* info = Pad ? Pad->FindNode(QStringLiteral("Program_Info")) : nullptr;
    return info ? info->ReadString(QStringLiteral("Program_Version"), QString()) : QString();
}

// A value of the message node: its attribute, else its child of that name.
QString MessageValue(const TTreeFilerNode* Message, const QString& Name, const QString& Default)
{
    if (!Message)
        return Default;
    // An empty attribute counts as missing and falls through to the child value.
    const QString attribute = Message->AttributeValue(Name);
    if (!attribute.isEmpty())
        return attribute;
    return Message->ReadString(Name, Default);
}

}  // namespace

const TFileVersionInfoStruct& FileVersionInfo()
{
    // Built once on first use and shared; its BuildNr becomes TUpdate's executable version.
    static const TFileVersionInfoStruct info;
    return info;
}

quint64 FoldVersion(const QString& Version)
{
    // Each dot-separated part takes three decimal digits: "2.10.3" gives (2*1000+10)*1000+3 =
    // 2010003. A part that is not a number counts as 0, and an empty string gives 0.
    quint64 v = 0;
    for (const QString& part : Version.split(QLatin1Char('.'))) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        v = v * 1000 + quint64(ok ? qint64(n) : 0);
    }
    return v;
}

QString UpdateText(int Id)
{
    const QString text = TextTable::GetText(Id);
    return text.isEmpty() ? DefaultText(Id) : text;
}

QString FreeUpdateFileName(const QString& FileName)
{
    // A name is usable when no file has it or the old file could be deleted.
    const auto usable = [](const QString& Name) { return !QFileInfo::exists(Name) || QFile::remove(Name); };
    if (usable(FileName))
        return FileName;
    const QFileInfo info(FileName);
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    const QString stem = info.dir().filePath(info.completeBaseName());
    // A "$$$0.xml" that cannot be removed is tried as "$$$0 (1).xml", "$$$0 (2).xml" and so on up
    // to 1000; if all fail the original name comes back.
    for (int i = 1; i <= 1000; ++i) {
        const QString name = stem + QStringLiteral(" (") + QString::number(i) + QStringLiteral(")") + suffix;
        if (usable(name))
            return name;
    }
    return FileName;
}

QString UpdateFolder()
{
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("update"));
    // An empty result tells Check that there is nowhere to download to.
    if (!QDir().mkpath(folder))
        return QString();
    // Private: what is downloaded here is for this user only.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString InstallerFileName(const QString& URL)
{
    // Only the last path segment is used: ".../app-2.1.tar" keeps "app-2.1.tar", while a name with
    // a space, a non-ASCII letter or a leading dot, or an empty one, becomes "setup".
    const QString name = QUrl(URL).path().section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return QStringLiteral("setup");
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('_')
            && c != QLatin1Char('-'))
            return QStringLiteral("setup");
    return name;
}

// ---- TUpdate ------------------------------------------------------------------------------------

TUpdate::TUpdate()
    : SoftwareURL(QStringLiteral("https://www.zentavo.com/update/software.xml")),
      SoftwareKey(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()),
      fEXEVersion(FileVersionInfo().BuildNr),
      fPADInfo(TTreeFilerNode::Create()),
      fAlive(std::make_shared<std::atomic<bool>>(true))
{
    // By default the result opens the update form; callers may replace this hook.
    OnShowDialog = [](TUpdate& Update, TUpdateOptions Options) { return TUpdateForm::Execute(Update, Options); };
}

TUpdate::~TUpdate()
{
    // Cleared before the thread is stopped, so a CheckEnded that the thread already queued is
    // dropped instead of calling into a destroyed object.
    fAlive->store(false);
    StopCheck();
}

QString TUpdate::PADVersion() const
{
    return PadVersionOf(fPADInfo.get());
}

QString TUpdate::ChangeText() const
{
    // Change notes in either named node take precedence over the English description under
    // Program_Descriptions.
    for (const QString& name : {QStringLiteral("VelqorChanges"), QStringLiteral("KelvoChanges")})
        if (fPADInfo->FindNode(name))
            return fPADInfo->ReadString(name, QString());
    const TTreeFilerNode* descriptions = fPADInfo->FindNode(QStringLiteral("Program_Descriptions"));
    const TTreeFilerNode* english = descriptions ? descriptions->FindNode(QStringLiteral("English")) : nullptr;
    return english ? english->ReadString(QStringLiteral("Char_Desc_2000"), QString()) : QString();
}

bool TUpdate::Checking() const
{
    // A check whose end has reached the main thread is over, though its thread may take a
    // moment more to finish.
    return fThread && fEndedGeneration != fGeneration && !fThread->Finished();
}

bool TUpdate::WaitForCheck(int TimeoutMs)
{
    // With no thread there is nothing to wait for.
    return !fThread || fThread->WaitFor(TimeoutMs);
}

void TUpdate::StopCheck()
{
    if (!fThread)
        return;
    // Terminate only sets the request; the download's progress callback sees it and aborts, and
    // WaitFor blocks until the thread has ended.
    fThread->Terminate();
    fThread->WaitFor();
    delete fThread;
    fThread = nullptr;
}

void TUpdate::Execute(TUpdateOptions Options)
{
    // The dialog shows this object's PAD data: a new check would replace it underneath.
    if (fInResultStep)
        return;
    // A check that is still running is stopped and deleted first; its queued end carries an old
    // generation and is ignored.
    StopCheck();
    fThread = new TCheckUpdateThread(*this, Options);
    // The generation lets CheckEnded tell this check's end from the end of a replaced thread.
    fThread->fGeneration = ++fGeneration;
    fThread->Start();
}

void TUpdate::CheckEnded(int Generation, bool RunForm, TUpdateOptions Options)
{
    // Stale: a newer check was started after this one.
    if (Generation != fGeneration)
        return;
    // Marks the check as over for Checking() even while its thread is still finishing.
    fEndedGeneration = Generation;
    if (RunForm)
        ResultStep(Options);
}

void TUpdate::ResultStep(TUpdateOptions Options)
{
    fInResultStep = true;
    SetApplicationTitle(QStringLiteral("Updated"));
    // Resets fInResultStep on every way out, including the early return and exceptions from the
    // callbacks.
    struct TReset
    {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{fInResultStep};
    // Only a new version is announced; a message alone opens the dialog.
    if (OnUpdateAvailable && UpdateResult == urNewVersionAvailable && !Options.Contains(uoShowAlways)
        && !Options.Contains(uoDownload)) {
        // The callback can set open to false to keep the dialog closed; the message id is then not
        // stored either.
        bool open = true;
        OnUpdateAvailable(this, Format(UpdateText(12011), {ProgramName, PADVersion()}), ChangeText(), open);
        if (!open)
            return;
    }
    if (!fPendingConfigName.isEmpty()) {
        // The message is shown now: it is not shown again.
        auto config = TTreeFilerNode::Create();
        if (QFileInfo::exists(ConfigFile))
            config->LoadFromXML(ConfigFile);
        // The stored id makes the next check's comparison fail for this message, so it is not
        // offered again.
        config->WriteInteger(fPendingConfigName, MessageID);
        config->SaveToXML(ConfigFile, false);
        fPendingConfigName.clear();
    }
    if (OnShowDialog)
        OnShowDialog(*this, Options);
}

// ---- TCheckUpdateThread -------------------------------------------------------------------------

namespace {
std::atomic<int> gLiveCheckThreads{0};
}

TCheckUpdateThread::TCheckUpdateThread(TUpdate& Update, TUpdateOptions Options) : fUpdate(Update), fOptions(Options)
{
    // Counts threads from construction to destruction; LiveThreads reads it from any thread.
    ++gLiveCheckThreads;
}

TCheckUpdateThread::~TCheckUpdateThread()
{
    // The base class joins the thread; it must stop before fUpdate's owner goes.
    Terminate();
    WaitFor();
    --gLiveCheckThreads;
}

int TCheckUpdateThread::LiveThreads()
{
    return gLiveCheckThreads.load();
}

void TCheckUpdateThread::Execute()
{
    // The check waits for the network mostly; it yields to other work. A niced thread still gets
    // its share on a busy machine, where an idle-class one could starve past the network's
    // time limits. COM has no meaning here.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
    try {
        // The stop test lets a download end early once Terminate has been called.
        fRunForm = Check(fUpdate, fOptions, [this] { return Terminated(); });
    } catch (...) {
        fRunForm = false;
    }
    // A terminated check never opens the dialog, even if Check succeeded.
    if (Terminated())
        fRunForm = false;
    // The result step runs on the main thread once this thread has ended; the owner may be gone.
    TUpdate* update = &fUpdate;
    // Values are copied for the queued call, since StopCheck may delete this thread object before
    // it runs; the shared alive flag outlives the TUpdate.
    const auto alive = fUpdate.fAlive;
    const bool runForm = fRunForm;
    const TUpdateOptions options = fOptions;
    Queue([update, alive, runForm, options, generation = fGeneration] {
        if (alive->load())
            update->CheckEnded(generation, runForm, options);
    });
}

bool TCheckUpdateThread::Check(TUpdate& Update, TUpdateOptions Options, const std::function<bool()>& Stop)
{
    // Starts pessimistic: a return before the end leaves urError, or urErrorNoInternet after a
    // failed download.
    Update.UpdateResult = urError;
    Update.fPendingConfigName.clear();
    auto config = TTreeFilerNode::Create();
    if (QFileInfo::exists(Update.ConfigFile))
        config->LoadFromXML(Update.ConfigFile);
    const QString folder = UpdateFolder();
    // Without the update folder there is no place to save downloads.
    if (folder.isEmpty())
        return false;
    const QDir dir(folder);
    // A stop request ends a download under way (a new check or the end of the program waits for it).
    const TVelqorDownloadOnProgress stopper = [&Stop](void*, int, const QString&, bool& Aborted) {
        if (Stop())
            Aborted = true;
    };

    const QString indexFile = FreeUpdateFileName(dir.filePath(QStringLiteral("$$$0.xml")));
    if (!TVelqorDownload::DownloadToFile(Update.SoftwareURL, indexFile, stopper, nullptr)) {
        Update.UpdateResult = urErrorNoInternet;
        return false;
    }
    // Stop is also tested after each download, so a stop request ends the check between steps.
    if (Stop())
        return false;
    const auto index = ReadXml(indexFile);
    // A missing or unreadable index, or no node for SoftwareKey, leaves all three addresses empty.
    const TTreeFilerNode* key = index ? index->FindNode(Update.SoftwareKey) : nullptr;
    Update.MainPADURL = key ? key->ReadString(QStringLiteral("MAIN"), QString()) : QString();
    Update.BetaPADURL = key ? key->ReadString(QStringLiteral("BETA"), QString()) : QString();
    Update.AlphaPADURL = key ? key->ReadString(QStringLiteral("ALPHA"), QString()) : QString();
    const auto address = [&](const QString& URL) { return Update.UsePHPDownload ? PhpAddress(URL) : URL; };

    const QString mainFile = FreeUpdateFileName(dir.filePath(QStringLiteral("$$$1.xml")));
    // An empty main address is reported the same way as a failed download.
    if (Update.MainPADURL.isEmpty() || !TVelqorDownload::DownloadToFile(address(Update.MainPADURL), mainFile, stopper, nullptr)) {
        Update.UpdateResult = urErrorNoInternet;
        return false;
    }
    if (Stop())
        return false;
    // An unreadable PAD is replaced by an empty node, so PADVersion gives "" and the version folds
    // to 0.
    if (auto pad = ReadXml(mainFile))
        Update.fPADInfo = std::move(pad);
    else
        Update.fPADInfo = TTreeFilerNode::Create();
    quint64 padVersion = FoldVersion(Update.PADVersion());
    if (const TTreeFilerNode* info = Update.fPADInfo->FindNode(QStringLiteral("Program_Info")))
        Update.ProgramName = info->ReadString(QStringLiteral("Program_Name"), QString());

    // Newer PADs of the minor and beta channels replace the main one.
    const auto channel = [&](const QString& URL, const QString& Name) {
        if (URL.isEmpty() || Stop())
            return;
        const QString file = FreeUpdateFileName(dir.filePath(Name));
        if (!TVelqorDownload::DownloadToFile(address(URL), file, stopper, nullptr))
            return;
        auto pad = ReadXml(file);
        const quint64 v = FoldVersion(PadVersionOf(pad.get()));
        // A channel replaces the current PAD only when strictly newer, e.g. beta "2.1" (2001) over
        // main "2.0" (2000).
        if (pad && v > padVersion) {
            Update.fPADInfo = std::move(pad);
            padVersion = v;
        }
    };
    // Minor users also see beta; alpha users see beta and then alpha.
    if (Update.UserType == utMinor || Update.UserType == utAlpha)
        channel(Update.BetaPADURL, QStringLiteral("$$$2.xml"));
    if (Update.UserType == utAlpha)
        channel(Update.AlphaPADURL, QStringLiteral("$$$3.xml"));
    if (Stop())
        return false;

    // A support message is shown once: the stored id is raised when its dialog opens.
    const TTreeFilerNode* pad = Update.fPADInfo.get();
    const TTreeFilerNode* messageNode = nullptr;
    Update.MessageStr.clear();
    Update.MessageID = 0;
    // A message counts only when its text is non-empty and its ID is above the one stored under
    // ConfigName; with nothing stored, an ID of 0 never passes.
    const auto message = [&](const QString& Name, const QString& ConfigName) {
        const QString text = pad->ReadString(Name, QString()).trimmed();
        if (text.isEmpty())
            return;
        const TTreeFilerNode* node = pad->FindNode(Name);
        const int id = MessageValue(node, QStringLiteral("ID"), QStringLiteral("0")).toInt();
        if (config->ReadInteger(ConfigName, 0) < id) {
            Update.MessageStr = text;
            Update.MessageID = id;
            Update.fPendingConfigName = ConfigName;
            messageNode = node;
        }
    };
    message(QStringLiteral("Message"), QStringLiteral("LastMessageID"));
    // The message for this executable's version is considered only when no general message is
    // pending.
    if (Update.MessageStr.isEmpty())
        message(QStringLiteral("Message") + Update.EXEVersion(), QStringLiteral("LastExeMessageID"));

    const quint64 exeVersion = FoldVersion(Update.EXEVersion());
    // Equal folded versions give urNone; a lower PAD version means the running build is newer.
    Update.UpdateResult = padVersion == exeVersion ? urNone : padVersion < exeVersion ? urExeIsNewer : urNewVersionAvailable;
    // Without uoShowAlways the dialog runs only for a new version or a pending message.
    if (!Options.Contains(uoShowAlways) && Update.UpdateResult != urNewVersionAvailable && Update.MessageStr.isEmpty())
        return false;
    if (messageNode) {
        // Missing captions fall back to the texts 12009 and 12010; the URL has no default.
        Update.MessageCaption = MessageValue(messageNode, QStringLiteral("Caption"), UpdateText(12009));
        Update.MessageURL = MessageValue(messageNode, QStringLiteral("URLCaption"), UpdateText(12010));
        Update.SupportURL = MessageValue(messageNode, QStringLiteral("URL"), QString());
    } else {
        // Cleared so that fields from an earlier check do not carry over into this result.
        Update.MessageCaption.clear();
        Update.MessageURL.clear();
        Update.SupportURL.clear();
    }
    return true;
}
