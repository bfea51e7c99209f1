#include "app/datafile/DataFile.h"

#include "model/ZentavoFolders.h"
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "platform/core/SafeFile.h"
#include "storage/TreeFiler.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <system_error>

#include <unistd.h>

namespace {

const QString MsgRecovery = QStringLiteral(
    "The application has been closed incorrectly. Would you like to load the recovery file?\r\r"
    "- Press \"Close\" to close Zentavo directly\r- Press \"Ignore\" to remove the recovery file");
const char* MsgCannotRead = "Cannot read the configuration \"%s\".\r\nZentavo will be closed.";
const char* MsgCannotFind =
    "Cannot find the configuration \"%s\", please try to locate and restore the file.\r\n"
    "Press \"Close\" to close Zentavo.\r\nPress \"Ignore\" to continue with empty configuration";
const char* MsgAside =
    "Zentavo could not save its data in \"%s\" when it ended last time; the data was kept in \"%s\". "
    "Would you like to load it?\r\r- Press \"Close\" to close Zentavo directly\r- Press \"Ignore\" to "
    "remove the kept data once this folder is saved";
const QString MsgWriteBinary = QStringLiteral("Write binary data to stream failed...");
const QString MsgWriteXML = QStringLiteral("Write xml data to stream failed, switch to binary mode...");
const QString MsgCannotRemove = QStringLiteral("Cannot remove existing file...");
const QString MsgNotSaved = QStringLiteral("File did not save...");
const QString LocateTitle = QStringLiteral("Locate Zentavo file");
const QString LocateFilter = QStringLiteral("Zentavo files (*.xml)|*.xml|Zentavo Backups (*.bak)|*.bak");

// A save that could not write a file: which one, and the system's reason.
QString NotSavedText(const QString& FileName, const QString& Reason)
{
    return Format("File did not save. Cannot write \"%s\": %s", {QDir::toNativeSeparators(FileName), Reason});
}

constexpr int ReadAttempts = 4;

// Whether the file holds exactly Bytes.
bool FileHolds(const QString& FileName, const QByteArray& Bytes)
{
    QFile file(FileName);
    if (file.size() != Bytes.size() || !file.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 Chunk = 1 << 20;
    for (qint64 at = 0; at < Bytes.size();)
    {
        const QByteArray part = file.read(Chunk);
        if (part.isEmpty() || part != QByteArrayView(Bytes).sliced(at, qMin<qint64>(part.size(), Bytes.size() - at)))
            return false;
        at += part.size();
    }
    return file.read(1).isEmpty();
}

bool Exists(const QString& FileName)
{
    return !FileName.isEmpty() && QFileInfo::exists(FileName);
}

// The data file in the form that is there: FileName, else its other form when only that exists.
QString ExistingForm(const QString& FileName)
{
    if (Exists(FileName))
        return FileName;
    const QString other = SwapDataFileExt(FileName);
    return Exists(other) ? other : FileName;
}

bool DefaultReadTree(const QString& FileName, TTreeFilerNode& Root)
{
    return IsXMLFile(FileName) ? Root.LoadFromXML(FileName) : Root.LoadFromBinary(FileName);
}

bool DefaultWriteTree(const TTreeFilerNode& Root, bool Binary, QByteArray& Bytes)
{
    QBuffer buffer(&Bytes);
    buffer.open(QIODevice::WriteOnly);
    return Binary ? Root.SaveToBinary(buffer) : Root.SaveToXML(buffer);
}

}  // namespace

QString FreeFileName(const QString& FileName)
{
    if (!QFileInfo::exists(FileName))
        return FileName;
    const QString ext = QFileInfo(FileName).fileName().contains(QLatin1Char('.'))
                            ? FileName.mid(FileName.lastIndexOf(QLatin1Char('.')))
                            : QString();
    const QString base = FileName.left(FileName.size() - ext.size());
    for (int n = 1; n <= 1000; ++n)
    {
        const QString name = base + QLatin1Char('_') + QString::number(n) + ext;
        if (!QFileInfo::exists(name))
            return name;
    }
    return QString();
}

TZentavoDataFile::TZentavoDataFile(TDataFileUI& UI) : fUI(UI), fTreeMemory(std::make_shared<TTreeFilerMemory>(size_t(512) << 20))
{
    ReadTree = DefaultReadTree;
    WriteTree = DefaultWriteTree;
}

TZentavoDataFile::~TZentavoDataFile()
{
    fSubscription.Reset();
    // A save under way finishes: its file is whole before the program goes on.
    if (fWorker.joinable())
        fWorker.join();
    if (fInstallBackupCopy.valid())
        fInstallBackupCopy.wait();
}

// ---- names -----------------------------------------------------------------------------------

QString TZentavoDataFile::ChangeFileExt(const QString& FileName, const QString& Extension)
{
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return FileName.left(dot) + Extension;
    return FileName + Extension;
}

QString TZentavoDataFile::RecoveryFileName(const QString& FileName)
{
    return ChangeFileExt(FileName, QStringLiteral(".recovery"));
}

QString TZentavoDataFile::RotatingBackupName(const QString& FileName, int Number)
{
    return ChangeFileExt(FileName, Format("-%.2d.bak", {Number}));
}

QString TZentavoDataFile::PeriodText(int Interval, TDateTime When)
{
    switch (Interval)
    {
    case 0:
        return FormatDateTime(QStringLiteral("yyyymmdd-hh"), When);
    case 1:
        return FormatDateTime(QStringLiteral("yyyymmdd"), When);
    case 2:
    {
        int year = 0;
        const int week = WeekOfTheYear(When, year);
        return Format("%.4d-%.2d", {year, week});
    }
    case 3:
        return FormatDateTime(QStringLiteral("yyyy-mm"), When);
    default:
        return QString();
    }
}

QString TZentavoDataFile::PeriodicBackupName(const QString& FileName, int Interval, TDateTime When)
{
    const QString period = PeriodText(Interval, When);
    if (period.isEmpty())
        return ChangeFileExt(FileName, QStringLiteral(".bak"));
    return ChangeFileExt(FileName, QLatin1Char('-') + period + QStringLiteral(".bak"));
}

QString TZentavoDataFile::InstallBackupName(const QString& FileName, const QString& Version, TDateTime When)
{
    // Letters too: a file without a stored version says "Unknown", and its backup says so.
    constexpr qsizetype MaxVersionLength = 64;
    QString safe;
    for (QChar c : Version)
        if (safe.size() < MaxVersionLength && c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('.')))
            safe += c;
    if (safe.isEmpty())
        safe = QStringLiteral("Unknown");
    return ChangeFileExt(FileName, Format("_install_backup_%s_%s.bak", {safe, FormatDateTime(QStringLiteral("yyyymmdd"), When)}));
}

QString TZentavoDataFile::RecoveryBackupName(const QString& FileName, TDateTime When)
{
    return ChangeFileExt(FileName, QStringLiteral("_recovery_backup_") + FormatDateTime(QStringLiteral("yyyymmdd_hhnn"), When) +
                                       QStringLiteral(".bak"));
}

bool TZentavoDataFile::ReadBinaryChoice() const
{
    return ReadBinFile ? ReadBinFile() : false;
}

QString TZentavoDataFile::StandardFileName(bool Binary) const
{
    return QDir(DataFolder).filePath(Binary ? QStringLiteral("ZentavoData.bin") : QStringLiteral("ZentavoData.xml"));
}

QString TZentavoDataFile::StandardFileName() const
{
    return StandardFileName(ReadBinaryChoice());
}

bool TZentavoDataFile::IsFirstRun() const
{
    return QDir(DataFolder).entryList({QStringLiteral("ZentavoData*.bak")}, QDir::Files | QDir::Hidden).isEmpty();
}

// ---- loading ---------------------------------------------------------------------------------

void TZentavoDataFile::PrefetchTree()
{
    QString fileName = StandardFileName();
    if (Exists(RecoveryFileName(fileName)))
        return;
    fileName = ExistingForm(fileName);
    if (!Exists(fileName))
        return;
    try
    {
        // The tree read leaves its memory to the first save's tree when it goes.
        fPrefetch.Tree = std::async(std::launch::async, [read = ReadTree, fileName, memory = fTreeMemory] {
            auto root = TTreeFilerNode::Create(memory);
            if (!read(fileName, *root))
                root.reset();
            return root;
        });
        fPrefetch.FileName = fileName;
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the load reads the file itself.
    }
}

std::unique_ptr<TTreeFilerNode> TZentavoDataFile::ReadOnce(const QString& FileName, TPrefetch* Prefetch)
{
    std::unique_ptr<TTreeFilerNode> root;
    try
    {
        if (Prefetch && Prefetch->Tree.valid() && Prefetch->FileName == FileName)
            root = Prefetch->Tree.get();
        else
        {
            root = TTreeFilerNode::Create(fTreeMemory);
            if (!ReadTree(FileName, *root))
                root.reset();
        }
        if (root && root->FindNode(QStringLiteral("Projects")))
            return root;
    }
    catch (const Exception& e)
    {
        fUI.Log(QStringLiteral("Reading ") + FileName + QStringLiteral(" failed: ") + e.Message());
    }
    return nullptr;
}

bool TZentavoDataFile::ReadsAsDataFile(const QString& FileName)
{
    return ReadOnce(FileName) != nullptr;
}

std::unique_ptr<TTreeFilerNode> TZentavoDataFile::ReadWithRetries(const QString& FileName, TPrefetch* Prefetch)
{
    for (int attempt = 1; attempt <= ReadAttempts; ++attempt)
    {
        if (auto root = ReadOnce(FileName, Prefetch))
            return root;
        fUI.ProcessMessages(1 << attempt);
    }
    return nullptr;
}

void TZentavoDataFile::EndOnFailure()
{
    LoadFailTerminated = true;
    fUI.Terminate();
}

bool TZentavoDataFile::LoadProjectFile(QString FileName, bool FirstRun, bool Locate)
{
    // Nothing else writes the data file while a save does; a read model is no change.
    WaitForSave();
    TIgnoreChanges ignore(*this);
    CancelChangeSave();
    // What an earlier load left comes first: its backup and save belong to its file.
    FinishLoad();
    // A tree read ahead serves this load only.
    TPrefetch prefetch = std::move(fPrefetch);
    fPrefetch = TPrefetch();
    std::unique_ptr<TTreeFilerNode> root;

    // What could not be saved here last time comes first: it is the newest.
    OfferAside(FileName, root);
    if (LoadFailTerminated)
        return false;
    // A recovery copy is left when a save did not finish. Only one that reads is offered.
    const QString recovery = RecoveryFileName(FileName);
    if (!root && Exists(recovery))
    {
        auto recovered = ReadWithRetries(recovery);
        if (!recovered)
        {
            const QString aside = FreeFileName(ChangeFileExt(
                FileName, QStringLiteral("_recovery_unreadable_") + FormatDateTime(QStringLiteral("yyyymmdd_hhnn"), Now()) +
                              QStringLiteral(".bak")));
            QString error;
            if (aside.isEmpty() || !RenameNoReplace(recovery, aside, &error))
                fUI.Log(QStringLiteral("Cannot set the unreadable recovery file aside: ") + error);
            else
                fUI.Log(QStringLiteral("Unreadable recovery file set aside as ") + aside);
        }
        else
        {
            switch (fUI.AskRecovery(MsgRecovery))
            {
            case dfaOK:
                KeepAsRecoveryBackup(FileName);
                FileName = recovery;
                root = std::move(recovered);
                break;
            case dfaClose:
                EndOnFailure();
                return false;
            default:
                break;
            }
        }
    }

    if (Locate)
    {
        const QString chosen = fUI.LocateFile(LocateTitle, LocateFilter);
        if (!chosen.isEmpty())
            FileName = chosen;
    }

    if (!root)
        FileName = ExistingForm(FileName);

    fIsVisible = true;
    fLoaded = false;
    TDataFileUIValues values = GetUIValues ? GetUIValues() : TDataFileUIValues();
    values.Debug = false;
    values.HelpEnabled = false;
    values.PopupVisible = true;
    values.Layout = 0;

    if (root || Exists(FileName))
    {
        if (!root)
            root = ReadWithRetries(FileName, &prefetch);
        if (!root)
        {
            fUI.ShowMessage(Format(MsgCannotRead, {FileName}));
            EndOnFailure();
            return false;
        }
        const QString version = root->ReadString(QStringLiteral("ZTAVVersion"), QStringLiteral("Unknown"));
        if (version != ProgramVersion)
            InstallBackup(FileName, version);
        values.Top = root->ReadInteger(QStringLiteral("Top"), values.Top);
        values.Left = root->ReadInteger(QStringLiteral("Left"), values.Left);
        values.Width = root->ReadInteger(QStringLiteral("Width"), values.Width);
        values.Height = root->ReadInteger(QStringLiteral("Height"), values.Height);
        values.Debug = root->ReadBool(QStringLiteral("Debug"), false);
        if (const TTreeFilerNode* widths = root->FindNode(QStringLiteral("ColumnWidths")))
        {
            values.ColumnWidths.clear();
            for (int i = 0; i < widths->NodeCount(); ++i)
            {
                const TTreeFilerNode* n = widths->NodeByIndex(i);
                values.ColumnWidths.append({n->Name(), n->ReadInteger(QString(), 0)});
            }
        }
        values.UpdateUser = root->ReadInteger(QStringLiteral("UpdateUser"), values.UpdateUser);
        values.ProjectGrouping = root->ReadInteger(QStringLiteral("ProjectGrouping"), values.ProjectGrouping);
        ArchiveNr = root->ReadInteger(QStringLiteral("ArchiveNr"), ArchiveNr);
        if (ArchiveNr < 0 || ArchiveNr > 2)
            ArchiveNr = 0;
        values.HelpEnabled = root->ReadBool(QStringLiteral("HelpEnabled"), false);
        values.PopupVisible = root->ReadBool(QStringLiteral("PopupVisible"), true);
        fIsVisible = values.PopupVisible;
        values.Layout = root->ReadInteger(QStringLiteral("Layout"), 0);
        try
        {
            if (ReadRoot)
                ReadRoot(*root);
        }
        catch (const Exception& e)
        {
            RunPendingInstallBackup();
            fUI.Log(e.Message());
            fUI.ShowMessage(Format(MsgCannotRead, {FileName}));
            EndOnFailure();
            return false;
        }
        if (ReadIntroHints)
            ReadIntroHints(root->FindNode(QStringLiteral("IntroHints")));
        values.IncludeSeconds = root->ReadBool(QStringLiteral("IncludeSeconds"), values.IncludeSeconds);
        values.InvoiceTemplateDLL = root->ReadString(QStringLiteral("InvoiceTemplateDLL"), values.InvoiceTemplateDLL);
        fLoaded = true;
        // Freeing a large tree takes a while: a deferring load leaves it for later.
        if (DeferLoadWork)
            fReadTree = std::move(root);
    }
    else if (!FirstRun)
    {
        switch (fUI.AskMissing(Format(MsgCannotFind, {FileName})))
        {
        case dfaRetry:
        {
            const QString chosen = fUI.LocateFile(LocateTitle, LocateFilter);
            if (chosen.isEmpty())
            {
                EndOnFailure();
                return false;
            }
            return LoadProjectFile(chosen, FirstRun, false);
        }
        case dfaIgnore:
            break;
        default:
            EndOnFailure();
            return false;
        }
    }

    if (ApplyUIValues)
        ApplyUIValues(values, fLoaded);
    if (!fLoaded && CreateFirstRunData)
        CreateFirstRunData();
    fLastSaveTime = Now();
    fLastRotationTime = fLastSaveTime;
    if (!fLoaded)
    {
        // A first start's data is on disk at once, so a crash before any save does not bring
        // the first run back. Nothing was read, so there is no install backup to wait for; no
        // rotating backup is written over by a start without data.
        Save(psmSilent, false);
    }
    else if (QFileInfo(FileName).absoluteFilePath() != QFileInfo(StandardFileName()).absoluteFilePath())
    {
        if (DeferLoadWork)
            fFirstSavePending = true;
        else
            Save(psmSilent);
    }
    return true;
}

void TZentavoDataFile::KeepAsRecoveryBackup(const QString& FileName)
{
    if (!Exists(FileName))
        return;
    const QString backup = FreeFileName(RecoveryBackupName(FileName, Now()));
    QString error;
    if (backup.isEmpty() || !RenameNoReplace(FileName, backup, &error))
        fUI.Log(QStringLiteral("Cannot keep the data file as a recovery backup: ") + error);
}

bool TZentavoDataFile::OfferAside(QString& FileName, std::unique_ptr<TTreeFilerNode>& Root)
{
    fAsideToRemove.clear();
    // What every place kept for this folder: the data file, and the recovery copy a close cut
    // short left before it or beside it. The newest that reads is offered.
    struct TKept
    {
        QString Folder, File;
        QDateTime When;
    };
    QList<TKept> kept;
    const QStringList bases = AsideFolders ? AsideFolders() : QStringList();
    const QString name = QFileInfo(StandardFileName()).fileName();
    for (const QString& base : bases)
    {
        const QString folder = AsideFolder(base, DataFolder);
        const QFileInfo info(folder);
        if (!info.isDir() || QDir(folder).absolutePath() == QDir(DataFolder).absolutePath())
            continue;
        // Another user's data, kept in a place both use, is never offered as this user's.
        if (info.ownerId() != ::geteuid())
        {
            fUI.Log(QStringLiteral("Data kept aside by another user left alone: ") + folder);
            continue;
        }
        const QString data = ExistingForm(QDir(folder).filePath(name));
        const QString recovery = RecoveryFileName(data);
        const int before = kept.size();
        for (const QString& file : {recovery, data})
        {
            const QFileInfo candidate(file);
            if (candidate.isFile() && candidate.ownerId() == ::geteuid())
                kept.append({folder, file, candidate.lastModified()});
        }
        if (kept.size() == before)
        {
            // A close cut short before anything was whole there: only temporaries, or nothing.
            const QFileInfoList left = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
            for (const QFileInfo& file : left)
                if (!file.fileName().endsWith(QLatin1String(".bak")))
                    QFile::remove(file.filePath());
            RemoveAsideFolder(folder, false);
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const TKept& A, const TKept& B) { return A.When > B.When; });
    for (const TKept& k : kept)
    {
        auto recovered = ReadWithRetries(k.File);
        if (!recovered)
        {
            fUI.Log(QStringLiteral("Unreadable data kept aside: ") + k.File);
            continue;
        }
        // Once this folder takes a save, every place's copy is older than what it holds.
        fAsideToRemove = k.Folder;
        switch (fUI.AskRecovery(Format(MsgAside, {DataFolder, k.File})))
        {
        case dfaOK:
            KeepAsRecoveryBackup(FileName);
            FileName = k.File;
            Root = std::move(recovered);
            return true;
        case dfaClose:
            fAsideToRemove.clear();
            EndOnFailure();
            return false;
        default:
            return false;
        }
    }
    return false;
}

void TZentavoDataFile::InstallBackup(const QString& FileName, const QString& Version)
{
    fPendingBackupSource = FileName;
    fPendingBackupTarget = InstallBackupName(FileName, Version, Now());
    if (!DeferLoadWork)
        RunPendingInstallBackup();
}

void TZentavoDataFile::RunPendingInstallBackup()
{
    if (fInstallBackupCopy.valid())
    {
        const auto [made, error] = fInstallBackupCopy.get();
        if (!made)
            fUI.Log(QStringLiteral("Install backup failed: ") + error);
    }
    if (fPendingBackupSource.isEmpty())
        return;
    QString error;
    if (!CopyFileAtomic(fPendingBackupSource, fPendingBackupTarget, &error))
        fUI.Log(QStringLiteral("Install backup failed: ") + error);
    fPendingBackupSource.clear();
    fPendingBackupTarget.clear();
}

void TZentavoDataFile::StartPendingInstallBackup()
{
    if (fPendingBackupSource.isEmpty() || fInstallBackupCopy.valid())
        return;
    std::weak_ptr<int> alive = fAlive;
    auto post = PostToMain ? PostToMain : [](std::function<void()> Call) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(Call), Qt::QueuedConnection);
    };
    try
    {
        fInstallBackupCopy = std::async(std::launch::async, [this, source = fPendingBackupSource,
                                                             target = fPendingBackupTarget, alive, post] {
            QString error;
            const bool made = CopyFileAtomic(source, target, &error);
            post([this, alive] {
                if (!alive.expired())
                    RunPendingInstallBackup();
            });
            return std::pair<bool, QString>(made, error);
        });
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the copy is made here.
        RunPendingInstallBackup();
        return;
    }
    fPendingBackupSource.clear();
    fPendingBackupTarget.clear();
}

void TZentavoDataFile::FinishLoad()
{
    // A first save follows at once and takes the backup before it writes.
    if (!fFirstSavePending)
        StartPendingInstallBackup();
    fReadTree.reset();
    if (fFirstSavePending)
        Save(psmSilent);
}

// ---- saving ----------------------------------------------------------------------------------

void TZentavoDataFile::Report(TZTAVSaveMode Mode, const QString& Text, const QString& Detail)
{
    fUI.Log(Detail.isEmpty() || Text.contains(Detail) ? Text : Text + QStringLiteral(" ") + Detail);
    if (Mode == pmsMessageOnError)
        fUI.ShowMessage(Text);
}

bool TZentavoDataFile::PrepareSave(TZTAVSaveMode Mode, bool Rotate, TSaveJob& Job)
{
    const bool binary = ReadBinaryChoice();
    if (LoadFailTerminated || fSavedForClose)
        return false;
    // The install backup holds the older version's bytes: it is copied before this version
    // writes anything, the recovery copy included (a recovered start reads from that copy).
    RunPendingInstallBackup();
    fFirstSavePending = false;
    fLastSaveTime = Now();
    // The tree built now holds every change made so far.
    CancelChangeSave();
    ++fSaveCount;

    auto root = TTreeFilerNode::Create(fTreeMemory);
    root->WriteString(QStringLiteral("ZTAVVersion"), ProgramVersion);
    try
    {
        // Purging deleted activities tells the views; that is no change of the data.
        fBuildingTree = true;
        if (WriteRootDeferred)
            Job.FinishTree = WriteRootDeferred(*root);
        else if (WriteRoot)
            WriteRoot(*root);
        fBuildingTree = false;
    }
    catch (const Exception& e)
    {
        fBuildingTree = false;
        Report(Mode, MsgNotSaved + QStringLiteral(" ") + e.Message(), e.Message());
        return false;
    }
    if (!root->FindNode(QStringLiteral("Projects")))
    {
        fUI.Log(QStringLiteral("Nothing to save: the tree has no projects"));
        return false;
    }

    Job.PreviousArchiveNr = ArchiveNr;
    // The stored number is always that of the rotating backup written last.
    if (Rotate)
    {
        ArchiveNr = (ArchiveNr + 1) % 3;
        fLastRotationTime = fLastSaveTime;
    }
    const TDataFileUIValues values = GetUIValues ? GetUIValues() : TDataFileUIValues();
    root->WriteBool(QStringLiteral("Debug"), values.Debug);
    root->WriteInteger(QStringLiteral("Top"), values.Top);
    root->WriteInteger(QStringLiteral("Left"), values.Left);
    root->WriteInteger(QStringLiteral("Width"), values.Width);
    root->WriteInteger(QStringLiteral("Height"), values.Height);
    root->WriteInteger(QStringLiteral("UpdateUser"), values.UpdateUser);
    root->WriteInteger(QStringLiteral("ProjectGrouping"), values.ProjectGrouping);
    root->WriteInteger(QStringLiteral("ArchiveNr"), ArchiveNr);
    TTreeFilerNode* widths = root->Node(QStringLiteral("ColumnWidths"));
    for (const auto& [name, width] : values.ColumnWidths)
        widths->WriteInteger(name, width);
    root->WriteBool(QStringLiteral("PopupVisible"), values.PopupVisible);
    root->WriteInteger(QStringLiteral("Layout"), values.Layout);
    root->WriteBool(QStringLiteral("HelpEnabled"), values.HelpEnabled);
    root->WriteBool(QStringLiteral("IncludeSeconds"), values.IncludeSeconds);
    root->WriteString(QStringLiteral("InvoiceTemplateDLL"), values.InvoiceTemplateDLL);
    if (WriteIntroHints)
        WriteIntroHints(*root->Node(QStringLiteral("IntroHints")));

    Job.Root = std::move(root);
    Job.Binary = binary;
    Job.Rotate = Rotate;
    Job.ArchiveNr = ArchiveNr;
    Job.SkipUnchanged = SkipUnchangedSaves;
    Job.BackupInterval = BackupInterval ? BackupInterval() : 1;
    Job.When = Now();
    Job.DataFolder = DataFolder;
    Job.WriteTree = WriteTree;
    return true;
}

TZentavoDataFile::TSaveResult TZentavoDataFile::RunSaveJob(TSaveJob& Job)
{
    // The tree goes once the file is written: freed earlier, beside the writer's buffers, the
    // main thread's next tree build measured twice as slow (bench_autosave).
    struct TFreeAtEnd
    {
        TSaveJob& Job;
        ~TFreeAtEnd() { Job.Root.reset(); }
    } freeAtEnd{Job};
    TSaveResult result;
    auto report = [&result](const QString& Text, const QString& Detail = QString(), bool Shown = true) {
        result.Messages.append(TSaveMessage{Text, Detail, QString(), Shown});
    };
    auto notWritten = [&result](const QString& FileName, const QString& Reason) {
        result.Messages.append(TSaveMessage{NotSavedText(FileName, Reason), Reason, FileName, true});
    };
    if (Job.FinishTree)
    {
        try
        {
            Job.FinishTree();
        }
        catch (const std::exception& e)
        {
            const QString reason = QString::fromLocal8Bit(e.what());
            report(MsgNotSaved + QStringLiteral(" ") + reason, reason);
            return result;
        }
        Job.FinishTree = nullptr;
    }
    const auto standardName = [&Job](bool Binary) {
        return QDir(Job.DataFolder).filePath(Binary ? QStringLiteral("ZentavoData.bin") : QStringLiteral("ZentavoData.xml"));
    };
    if (Job.SkipUnchanged)
    {
        // What the file would hold with no rotating backup written: the same bytes need no save.
        const QString archiveNr = QStringLiteral("ArchiveNr");
        Job.Root->WriteInteger(archiveNr, Job.PreviousArchiveNr);
        QByteArray unrotated;
        if (Job.WriteTree(*Job.Root, Job.Binary, unrotated) && FileHolds(standardName(Job.Binary), unrotated)
            && !QFileInfo(RecoveryFileName(standardName(Job.Binary))).isFile())
        {
            result.Ok = true;
            result.Unchanged = true;
            return result;
        }
        Job.Root->WriteInteger(archiveNr, Job.ArchiveNr);
    }
    bool binary = Job.Binary;
    QByteArray bytes;
    if (binary)
    {
        if (!Job.WriteTree(*Job.Root, true, bytes))
        {
            report(MsgWriteBinary, TreeFilerLastError());
            return result;
        }
    }
    else if (!Job.WriteTree(*Job.Root, false, bytes))
    {
        report(MsgWriteXML, TreeFilerLastError());
        result.SwitchedToBinary = true;
        binary = true;
        bytes.clear();
        if (!Job.WriteTree(*Job.Root, true, bytes))
        {
            report(MsgWriteBinary, TreeFilerLastError());
            return result;
        }
    }

    const QString fileName = standardName(binary);
    const QString recovery = RecoveryFileName(fileName);
    QString error;
    // The main file is touched only once the same bytes stand safely in the recovery copy.
    if (!WriteFileAtomic(recovery, bytes, &error))
    {
        notWritten(recovery, error);
        return result;
    }
    // A rotating backup that cannot be written keeps its older contents.
    if (Job.Rotate && !WriteFileAtomic(RotatingBackupName(fileName, Job.ArchiveNr), bytes, &error))
        report(QStringLiteral("Rotating backup not written: ") + error, QString(), false);
    if (!MoveToPeriodicBackup(Job.DataFolder, binary, Job.BackupInterval, Job.When))
    {
        report(MsgCannotRemove);
        return result;
    }
    if (!WriteFileAtomic(fileName, bytes, &error) || !Exists(fileName))
    {
        notWritten(fileName, error);
        return result;
    }
    DeleteFileIfExists(recovery);
    result.Ok = true;
    return result;
}

bool TZentavoDataFile::FinishSave(TZTAVSaveMode Mode, const TSaveResult& Result, bool OtherFolder)
{
    for (const TSaveMessage& m : Result.Messages)
    {
        if (m.Shown)
            Report(Mode, m.Text, m.Detail);
        else
            fUI.Log(m.Text);
    }
    if (Result.SwitchedToBinary && StoreBinFile)
        StoreBinFile();
    if (!Result.Ok)
        for (const TSaveMessage& m : Result.Messages)
            if (m.Shown)
            {
                fLastSaveError = m.Detail.isEmpty() ? m.Text : m.Detail;
                fLastSaveFile = m.File;
                fLastSaveMessage = m.Text;
            }
    if (OtherFolder)
        return Result.Ok;
    fLastSaveFailed = !Result.Ok;
    // What was kept aside for this folder is in its own file now.
    if (Result.Ok && !fAsideToRemove.isEmpty())
    {
        // Every place's: what the others keep is no newer than what was offered.
        for (const QString& base : AsideFolders ? AsideFolders() : QStringList())
        {
            const QFileInfo kept(AsideFolder(base, DataFolder));
            if (kept.isDir() && kept.ownerId() == ::geteuid() && kept.absoluteFilePath() != QFileInfo(DataFolder).absoluteFilePath())
                RemoveAsideFolder(kept.filePath(), true);
        }
        fAsideToRemove.clear();
    }
    if (OnSaveDone)
        OnSaveDone(Result.Ok);
    return Result.Ok;
}

bool TZentavoDataFile::Save(TZTAVSaveMode Mode, bool Rotate)
{
    // Two saves never run at once.
    WaitForSave();
    TSaveJob job;
    if (!PrepareSave(Mode, Rotate, job))
        return false;
    // This save covers whatever a save asked for meanwhile would have written.
    fAnotherSave = false;
    fAnotherRotates = false;
    const TSaveResult result = RunSaveJob(job);
    return FinishSave(Mode, result);
}

bool TZentavoDataFile::StartSave(bool Rotate)
{
    if (Saving() || fHoldSaves > 0)
    {
        fAnotherSave = true;
        fAnotherRotates = fAnotherRotates || Rotate;
        return true;
    }
    auto job = std::make_shared<TSaveJob>();
    if (!PrepareSave(psmSilent, Rotate, *job))
        return false;
    auto state = std::make_shared<TWorkerState>();
    fWorkerState = state;
    std::weak_ptr<int> alive = fAlive;
    const quint64 number = ++fWorkerNumber;
    auto post = PostToMain ? PostToMain : [](std::function<void()> Call) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(Call), Qt::QueuedConnection);
    };
    try
    {
        fWorker = std::thread([this, job, state, alive, post, number] {
            state->Result = RunSaveJob(*job);
            post([this, alive, number] {
                if (!alive.expired())
                    SaveDoneOnWorker(number);
            });
        });
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the save runs here.
        fWorkerState.reset();
        FinishSave(psmSilent, RunSaveJob(*job));
    }
    return true;
}

TZentavoDataFile::THoldSaves::THoldSaves(TZentavoDataFile& File) : fFile(File)
{
    ++fFile.fHoldSaves;
    // A save under way ends before the files are touched.
    fFile.WaitForSave();
}

TZentavoDataFile::THoldSaves::~THoldSaves()
{
    if (--fFile.fHoldSaves > 0)
        return;
    // What waited is saved now.
    if ((fFile.fChangePending || fFile.fAnotherSave) && fFile.fTimer)
        fFile.fTimer->Start(0);
}

bool TZentavoDataFile::SaveInto(const QString& Folder, TZTAVSaveMode Mode, bool Rotate, const std::function<void()>& Pump)
{
    WaitForSave();
    const bool other = Folder != DataFolder;
    auto job = std::make_shared<TSaveJob>();
    const QString home = DataFolder;
    DataFolder = Folder;
    bool prepared = false;
    try
    {
        prepared = PrepareSave(Mode, Rotate, *job);
    }
    catch (...)
    {
        DataFolder = home;
        throw;
    }
    // The job knows its folder; every other save meanwhile is for the data folder.
    DataFolder = home;
    if (!prepared)
        return false;
    // This save covers whatever a save asked for meanwhile would have written.
    if (!other)
    {
        fAnotherSave = false;
        fAnotherRotates = false;
    }
    if (!Pump)
        return FinishSave(Mode, RunSaveJob(*job), other);
    auto state = std::make_shared<TWorkerState>();
    state->OtherFolder = other;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    const quint64 number = ++fWorkerNumber;
    try
    {
        // As the worker of a save: any save asked for meanwhile waits for it.
        fWorker = std::thread([job, state, finished] {
            state->Result = RunSaveJob(*job);
            *finished = true;
        });
        fWorkerState = state;
    }
    catch (const std::system_error&)
    {
        return FinishSave(Mode, RunSaveJob(*job), other);
    }
    do
        Pump();
    while (!*finished);
    // Unless a save asked for meanwhile has waited for it already.
    if (number == fWorkerNumber && fWorker.joinable())
    {
        fWorker.join();
        fWorkerState.reset();
        const bool ok = FinishSave(Mode, state->Result, other);
        // A save asked for meanwhile follows from the timer.
        if (fAnotherSave && fTimer)
            fTimer->Start(0);
        return ok;
    }
    return state->Result.Ok;
}

bool TZentavoDataFile::SaveTo(const QString& Folder, TZTAVSaveMode Mode, const std::function<void()>& Pump)
{
    WaitForSave();
    const bool pending = fChangePending;
    const bool another = fAnotherSave;
    const bool anotherRotates = fAnotherRotates;
    // The rotating backups stay as the folder has them.
    const bool ok = SaveInto(Folder, Mode, false, Pump);
    // The home folder's file has not got what was just written elsewhere.
    fChangePending = fChangePending || pending;
    fAnotherSave = fAnotherSave || another;
    fAnotherRotates = fAnotherRotates || anotherRotates;
    if ((fChangePending || fAnotherSave) && fTimer && !fTimer->Active())
        fTimer->Start(fHoldSaves > 0 ? ChangeSaveDelayMs : 0);
    return ok;
}

QString TZentavoDataFile::AsideFolder(const QString& Base, const QString& DataFolder)
{
    const QFileInfo info(DataFolder);
    const QString path = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    const QByteArray key = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir(Base).filePath(QStringLiteral("Unsaved/") + QString::fromLatin1(key));
}

QString TZentavoDataFile::SaveAside()
{
    const QStringList bases = AsideFolders ? AsideFolders() : QStringList();
    for (const QString& base : bases)
    {
        const QString folder = AsideFolder(base, DataFolder);
        if (QDir(folder).absolutePath() == QDir(DataFolder).absolutePath())
            continue;
        if (QDir().mkpath(folder) && SaveTo(folder, psmSilent))
        {
            fUI.Log(QStringLiteral("The data was kept aside in ") + folder);
            return ExistingForm(QDir(folder).filePath(QFileInfo(StandardFileName()).fileName()));
        }
        // A medium that took the folder but not the data (it may be the data folder's own).
        RemoveAsideFolder(folder, false);
    }
    return QString();
}

void TZentavoDataFile::RemoveAsideFolder(const QString& Folder, bool Whole)
{
    if (Whole)
        QDir(Folder).removeRecursively();
    else
        QDir().rmdir(Folder);
    // Only an empty folder goes: what is kept aside for other data folders stays.
    const QString around = QFileInfo(QDir::cleanPath(Folder)).path();
    if (QFileInfo(around).fileName() == QLatin1String("Unsaved"))
        QDir().rmdir(around);
}

void TZentavoDataFile::WaitForSave()
{
    // Nothing touches the data folder's files while the install backup is copied from them.
    if (fInstallBackupCopy.valid())
        RunPendingInstallBackup();
    if (!fWorker.joinable())
        return;
    fWorker.join();
    const std::shared_ptr<TWorkerState> state = std::move(fWorkerState);
    fWorkerState.reset();
    if (state)
        FinishSave(psmSilent, state->Result, state->OtherFolder);
    // A save asked for meanwhile follows from the timer, unless the caller saves now anyway.
    if (fAnotherSave && fTimer)
        fTimer->Start(0);
}

void TZentavoDataFile::SaveDoneOnWorker(quint64 Number)
{
    // Nothing when a caller has waited for this save already (another may run by now: its
    // worker is not waited for here).
    if (!fWorker.joinable() || Number != fWorkerNumber)
        return;
    WaitForSave();
    if (fAnotherSave && !fTimer)
        ChangeSaveDue();
}

// ---- saving on change --------------------------------------------------------------------------

namespace {

class TQtSaveTimer : public TSaveTimer
{
public:
    TQtSaveTimer()
    {
        fTimer.setSingleShot(true);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            if (OnTimeout)
                OnTimeout();
        });
        fClock.start();
    }
    void Start(int Milliseconds) override { fTimer.start(std::max(0, Milliseconds)); }
    void Stop() override { fTimer.stop(); }
    bool Active() const override { return fTimer.isActive(); }
    qint64 NowMs() const override { return fClock.elapsed(); }

private:
    QTimer fTimer;
    QElapsedTimer fClock;
};

}  // namespace

std::unique_ptr<TSaveTimer> CreateQtSaveTimer()
{
    return std::make_unique<TQtSaveTimer>();
}

void TZentavoDataFile::WatchChanges(TZentavoModelNotifier& Notifier, std::unique_ptr<TSaveTimer> Timer)
{
    CancelChangeSave();
    fTimer = std::move(Timer);
    if (fTimer)
        fTimer->OnTimeout = [this] { ChangeSaveDue(); };
    fSubscription = Notifier.Subscribe([this](const TZentavoModelChange& Change) { ModelChanged(Change); });
}

void TZentavoDataFile::ModelChanged(const TZentavoModelChange& Change)
{
    if (fIgnoreChanges > 0 || fBuildingTree || LoadFailTerminated || fSavedForClose)
        return;
    ScheduleChangeSave(Change.KeepNow);
}

void TZentavoDataFile::ScheduleChangeSave(bool Now)
{
    if (!fTimer)
        return;
    const qint64 now = fTimer->NowMs();
    if (!fChangePending)
    {
        fChangePending = true;
        fFirstChangeMs = now;
    }
    const qint64 latest = Now ? 0 : fFirstChangeMs + ChangeSaveMaxDelayMs - now;
    fTimer->Start(int(std::clamp<qint64>(std::min<qint64>(ChangeSaveDelayMs, latest), 0, ChangeSaveDelayMs)));
}

void TZentavoDataFile::ChangeSaveDue()
{
    if (!fChangePending && !fAnotherSave)
        return;
    if (fIgnoreChanges > 0 || fHoldSaves > 0)
    {
        // A load, restore or relocation is under way: the save follows it.
        if (fTimer)
            fTimer->Start(ChangeSaveDelayMs);
        return;
    }
    if (Saving())
    {
        // The tree of the save under way was built before this change.
        fAnotherSave = true;
        return;
    }
    const bool rotate = fAnotherRotates;
    fAnotherSave = false;
    fAnotherRotates = false;
    if (!StartSave(rotate))
        fChangePending = false;
}

void TZentavoDataFile::CancelChangeSave()
{
    fChangePending = false;
    if (fTimer)
        fTimer->Stop();
}

bool TZentavoDataFile::MoveToPeriodicBackup(const QString& DataFolder, bool Binary, int Interval, TDateTime When)
{
    QString file = QDir(DataFolder).filePath(Binary ? QStringLiteral("ZentavoData.bin") : QStringLiteral("ZentavoData.xml"));
    bool otherFormat = false;
    if (!Exists(file))
    {
        file = SwapDataFileExt(file);
        otherFormat = true;
        if (!Exists(file))
            return true;
    }
    const QString target = PeriodicBackupName(file, Interval, When);
    if (Exists(target))
    {
        // The older copy of this period steps aside; where that name is taken it goes.
        if (!RenameNoReplace(target, ChangeFileExt(target, QStringLiteral(".$$$"))))
            DeleteFileIfExists(target);
        if (Exists(target))
        {
            for (int n = 1; n <= 1000; ++n)
            {
                const QString displaced = ChangeFileExt(target, QString::number(n) + QStringLiteral(".$$$"));
                if (!Exists(displaced))
                {
                    RenameNoReplace(file, displaced);
                    break;
                }
            }
        }
    }
    if (!Exists(target) && Exists(file))
        RenameNoReplace(file, target);
    // The same bytes stand in the recovery copy by now.
    if (Exists(file) && !otherFormat)
        DeleteFileIfExists(file);
    return !Exists(file);
}

bool TZentavoDataFile::Backup()
{
    // Nothing else writes the data file while a save does.
    WaitForSave();
    // Before the file is moved or replaced: the install backup holds the file as it was before
    // this version wrote anything.
    RunPendingInstallBackup();
    return MoveToPeriodicBackup(DataFolder, ReadBinaryChoice(), BackupInterval ? BackupInterval() : 1, Now());
}
