#pragma once

#include "app/settings/RelocateLogic.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDataFolderLock;

struct TRelocationHooks
{
    // Writes the model into a folder through the save path; Pump keeps the window live meanwhile.
    // A failure puts the file and the system's reason into Error.
    std::function<bool(const QString& Folder, const std::function<void()>& Pump, QString& Error)> WriteModel;
    std::function<bool(const QString& FileName)> ReadsAsDataFile;
    // Saves wait while the returned object lives.
    std::function<std::shared_ptr<void>()> HoldSaves;
};

// "Relocate Zentavo data files...": keep the data folder, copy the data to another folder and
// work from there, or just work from another folder. settings.xml records the choice.
class TRelocateFrom : public QDialog
{
    Q_OBJECT
public:
    explicit TRelocateFrom(QWidget* Parent = nullptr);

    // The current folder, put into both folder edits without selecting an option.
    void SetCurrentLocation(const QString& Value);
    const QString& CurrentLocation() const { return fCurrentLocation; }
    // Modal; true for OK.
    bool Execute();
    TRelocateChoice Choice() const;
    // The folder the program works from after the relocation.
    QString TargetFolder() const;
    // Carries the choice out under the new folder's lock, taken into NewLock first: a folder in
    // use elsewhere, or one that cannot be written, is refused with its message. With the copy
    // option every question about the target's files is asked first; then saves are held
    // (Hooks.HoldSaves) while the files are copied, with the window live, and Hooks.WriteModel
    // writes the model as it stands into the new folder, after the copied files, so what changed
    // meanwhile is there too. A copy or write that fails or is cancelled leaves the target as it
    // was, shows "Could not copy data to new location" with the file and the system's reason
    // (once the progress is gone) and leaves settings.xml alone. A working folder whose data file
    // does not read is refused. On failure NewLock is released, and held saves are let go before
    // anything is shown; on success they stay held until ReleaseSaves.
    bool PerformRelocation(TDataFolderLock& NewLock, const TRelocationHooks& Hooks = {});
    void ReleaseSaves() { fHeldSaves.reset(); }
    // Re-evaluates "OK".
    void UpdateOK();

    QRadioButton* rbNoChange;
    QRadioButton* rbCopyLocation;
    QRadioButton* rbUseLocation;
    QLineEdit* deCopyNewLocation;
    QLineEdit* deUseNewLocation;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    // A folder edit with its browse and "Default" buttons, in a row.
    QWidget* FolderRow(QLineEdit* Edit, QRadioButton* Option);
    void FolderEdited(QRadioButton* Option);

    QString fCurrentLocation;
    bool fUpdating = false;
    std::shared_ptr<void> fHeldSaves;
};
