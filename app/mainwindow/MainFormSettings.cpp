// The main window's side of the settings page: creating it, its events, and the choices it
// changes that the window keeps.

#include "app/datafile/DataFile.h"
#include "app/datafile/DataFolderLock.h"
#include "app/mainwindow/HourTable.h"
#include "app/mainwindow/MainForm.h"
#include "app/settings/SettingsFrame.h"
#include "grid/FloatGrid.h"
#include "model/Invoices.h"
#include "model/Zentavo.h"
#include "platform/core/Format.h"

#include <QScopedValueRollback>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStackedWidget>

// Builds a TSettingsHost of callbacks so the settings frame reads and changes the window's state
// only through them; each lambda captures this, so values such as ProjectGrouping are read when
// the frame calls, not when the page is made.
QWidget* TZentavoMainForm::CreateSettingsPage()
{
    // The hour table's size is the grids' default until the user picks one.
    if (TZentavo::DefaultGridFontSize <= 0 && fHourTable && fHourTable->pgHourTable)
        TZentavo::DefaultGridFontSize = fHourTable->pgHourTable->font().pointSize();
    TSettingsHost host;
    host.DataFileName = [this] { return ProjectFileName(); };
    host.LastSaveTime = [this] { return fDataFile->fLastSaveTime; };
    host.UpdateUser = [this] { return UpdateUser; };
    host.SetUpdateUser = [this](int Value) { UpdateUser = Value; };
    host.ProjectGrouping = [this] { return ProjectGrouping; };
    host.SetProjectGrouping = [this](int Value) { ProjectGrouping = Value; };
    host.DebugVisible = [this] { return DebugVisible(); };
    host.SetDebugVisible = [this](bool Value) { SetDebugVisible(Value); };
    host.SetUseInvoices = [this](bool Value) { SetUseInvoices(Value); };
    host.ReadsAsDataFile = [this](const QString& FileName) { return fDataFile->ReadsAsDataFile(FileName); };
    host.SaveBeforeRestore = [this] { return Save(pmsMessageOnError, false); };
    host.DefaultGridFontSize = [] { return TZentavo::DefaultGridFontSize; };
    // The hold object's lifetime is left to the settings frame through shared ownership.
    host.HoldSaves = [this] { return std::make_shared<TZentavoDataFile::THoldSaves>(*fDataFile); };
    // On failure the message names the file that was being written: the last save file when one is
    // known, otherwise the standard file name moved into Folder, e.g. Folder "/new" with standard
    // name "/old/data.xml" gives "/new/data.xml".
    host.WriteDataTo = [this](const QString& Folder, const std::function<void()>& Pump, QString& Error) {
        // The relocation tells the failure itself, once its progress is gone.
        if (fDataFile->SaveTo(Folder, psmSilent, Pump))
            return true;
        const QString file = fDataFile->LastSaveFile().isEmpty()
                                 ? QDir(Folder).filePath(QFileInfo(fDataFile->StandardFileName()).fileName())
                                 : fDataFile->LastSaveFile();
        Error = Format("Cannot write \"%s\": %s", {file, fDataFile->LastSaveError()});
        return false;
    };
    host.SaveAside = [this] { return fDataFile->SaveAside(); };
    host.SaveQuietly = [this](QString& Error) {
        // Told by the relocation that follows, as what became of the data.
        const QScopedValueRollback quiet(fSaveTellsItself, true);
        const bool ok = SaveLive(psmSilent);
        if (!ok)
            Error = fDataFile->LastSaveError();
        return ok;
    };
    host.TellSaveFailed = [this] { TellSaveFailed(); };
    host.LastSaveFailed = [this] { return fSaveFailed; };
    host.LastSaveMessage = [this] { return SaveFailedText(); };
    host.FolderUnlockedReason = [this] { return fFolderLock ? fFolderLock->UnlockedReason() : QString(); };
    host.MoveDataFolder = [this](std::unique_ptr<TDataFolderLock> NewLock) { MoveDataFolder(std::move(NewLock)); };
    fSettingsFrame = new TZTAVSettingsFrame(host, pnlPages);
    // A task change refreshes the project views at once rather than through the deferral timer.
    fSettingsFrame->OnTaskChanged = [this](QObject*) { RefreshProjects(true); };
    fSettingsFrame->OnUpdateTaskList = [this](QObject*) {
        if (fHourTable)
            fHourTable->RefreshTable(false);
    };
    // The frame learns from Succeeded whether the save went through.
    fSettingsFrame->OnSaveSettings = [this](QObject*, bool& Succeeded) { Succeeded = SaveLive(pmsMessageOnError); };
    // The frame gives up its folder lock to the reload, so the lock's ownership passes to
    // ReloadDataFile.
    fSettingsFrame->OnLoadSettings = [this](QObject*) { ReloadDataFile(fSettingsFrame->TakeFolderLock()); };
    fSettingsFrame->OnCloudConnectionChange = [this](QObject*) { CloudConnectionChanged(false); };
    fSettingsFrame->OnProjectListNeedsUpdate = [this](QObject*) { FillProjects(nullptr); };
    fSettingsFrame->OnCloudRefresh = [this](QObject*) { CloudFullRefresh(); };
    return fSettingsFrame;
}

// Keeps the flag, tells the hour table, and shows or hides the invoice and client buttons; the
// header is laid out again because the visible buttons change.
void TZentavoMainForm::SetUseInvoices(bool Value)
{
    fUseInvoices = Value;
    if (fHourTable)
        fHourTable->SetUseInvoices(Value);
    btnInvoices->setVisible(Value);
    btnClients->setVisible(Value);
    LayoutHeader();
}

// Nothing happens before the settings page has been created.
void TZentavoMainForm::FlushSettingsEdits()
{
    if (fSettingsFrame)
        fSettingsFrame->UpdateCloud();
}
