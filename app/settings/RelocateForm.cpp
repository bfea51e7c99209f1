/*
 * Builds and runs the dialog that relocates the data folder: keep it, copy the data to a new
 * folder and work there, or switch to a folder as it is. Each folder row has an edit, a browse
 * button and a "Default" button, and editing a row selects its option. UpdateOK enables OK by
 * RelocateOKEnabled. SetCurrentLocation must come first, because the rows and TargetFolder's
 * fallback use fCurrentLocation. PerformRelocation checks again, locks the target, plans the copy,
 * copies and writes the model, and last stores the new folder in the settings. Each failure after
 * the lock goes through refuse.
 */
#include "app/settings/RelocateForm.h"

#include "app/datafile/DataFolderLock.h"
#include "grid/GridDialogs.h"
#include "model/ZentavoFolders.h"
#include "platform/core/Format.h"

#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The 20-pixel left margin matches FolderRow's, so the text sits under its option.
QLabel* Explanation(const QString& Text, QWidget* Parent)
{
    auto* l = new QLabel(Text, Parent);
    l->setWordWrap(true);
    l->setContentsMargins(20, 0, 0, 6);
    return l;
}

QRadioButton* BoldOption(const QString& Text, QWidget* Parent)
{
    auto* b = new QRadioButton(Text, Parent);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

// The failure of a copy with what failed and why.
QString CopyFailed(const QString& Reason)
{
    const QString text = QStringLiteral("Could not copy data to new location");
    // The reason stands as its own paragraph after a blank line; an empty reason gives only the
    // first sentence.
    return Reason.isEmpty() ? text : text + QStringLiteral("\r\n\r\n") + Reason;
}

}  // namespace

TRelocateFrom::TRelocateFrom(QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Relocate Zentavo data files..."));
    setObjectName(QStringLiteral("RelocateFrom"));
    auto* column = new QVBoxLayout(this);
    rbNoChange = BoldOption(QStringLiteral("Keep current location."), this);
    rbCopyLocation = BoldOption(QStringLiteral("Copy data to following location and work from there"), this);
    rbUseLocation = BoldOption(QStringLiteral("Change the working folder to:"), this);
    deCopyNewLocation = new QLineEdit(this);
    deCopyNewLocation->setObjectName(QStringLiteral("deCopyNewLocation"));
    deUseNewLocation = new QLineEdit(this);
    deUseNewLocation->setObjectName(QStringLiteral("deUseNewLocation"));
    // "Keep current location." is the start choice, and OK starts disabled.
    rbNoChange->setChecked(true);

    column->addWidget(rbNoChange);
    column->addSpacing(6);
    column->addWidget(rbCopyLocation);
    column->addWidget(FolderRow(deCopyNewLocation, rbCopyLocation));
    column->addWidget(Explanation(QStringLiteral("The data and backups will be copied to the new location and Zentavo "
                                                 "will work from this new location."),
                                  this));
    column->addWidget(rbUseLocation);
    column->addWidget(FolderRow(deUseNewLocation, rbUseLocation));
    column->addWidget(Explanation(QStringLiteral("Zentavo will work from this new location. The data and backups will "
                                                 "not be copied from the current to the new location.  When the new "
                                                 "location is empty the project list will become empty."),
                                  this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnOK->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    column->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QRadioButton* b : {rbNoChange, rbCopyLocation, rbUseLocation})
        connect(b, &QRadioButton::toggled, this, [this] { UpdateOK(); });
    setMinimumWidth(560);
}

QWidget* TRelocateFrom::FolderRow(QLineEdit* Edit, QRadioButton* Option)
{
    auto* row = new QWidget(this);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(20, 0, 0, 0);
    // The edit is moved into the row so that the row's layout places it.
    Edit->setParent(row);
    auto* browse = new QPushButton(QStringLiteral("..."), row);
    browse->setToolTip(QStringLiteral("Browse for a folder"));
    browse->setFixedWidth(32);
    auto* def = new QPushButton(QStringLiteral("Default"), row);
    l->addWidget(Edit, 1);
    l->addWidget(browse);
    l->addWidget(def);
    // Typing in a row selects that row's option, and OK is checked again.
    connect(Edit, &QLineEdit::textChanged, this, [this, Option] { FolderEdited(Option); });
    connect(browse, &QPushButton::clicked, this, [this, Edit] {
        QString folder = Edit->text();
        // The folder chooser starts at the edit's text and writes the choice back into folder; it
        // is shown with native separators.
        if (GridDialogs().SelectFolder(this, windowTitle(), folder))
            Edit->setText(QDir::toNativeSeparators(folder));
    });
    connect(def, &QPushButton::clicked, this, [Edit] {
        // Setting the text acts as an edit.
        Edit->setText(GetDefaultDataFolder());
    });
    return row;
}

void TRelocateFrom::FolderEdited(QRadioButton* Option)
{
    // While SetCurrentLocation fills both edits, fUpdating keeps the textChanged handler from
    // selecting an option, so "Keep current location." stays chosen.
    if (fUpdating)
        return;
    Option->setChecked(true);
    UpdateOK();
}

void TRelocateFrom::SetCurrentLocation(const QString& Value)
{
    fCurrentLocation = Value;
    fUpdating = true;
    // Both rows start from the current folder.
    deCopyNewLocation->setText(Value);
    deUseNewLocation->setText(Value);
    fUpdating = false;
    UpdateOK();
}

TRelocateChoice TRelocateFrom::Choice() const
{
    if (rbCopyLocation->isChecked())
        return rcCopyLocation;
    if (rbUseLocation->isChecked())
        return rcUseLocation;
    return rcNoChange;
}

QString TRelocateFrom::TargetFolder() const
{
    switch (Choice()) {
    // The copy and switch choices answer the canonical form of their row's text; keeping answers
    // the current folder unchanged.
    case rcCopyLocation: return CanonicalFolder(deCopyNewLocation->text());
    case rcUseLocation: return CanonicalFolder(deUseNewLocation->text());
    default: return fCurrentLocation;
    }
}

void TRelocateFrom::UpdateOK()
{
    btnOK->setEnabled(
        RelocateOKEnabled(Choice(), fCurrentLocation, deCopyNewLocation->text(), deUseNewLocation->text()));
}

bool TRelocateFrom::Execute()
{
    return GridDialogs().Execute(*this) == QDialog::Accepted;
}

bool TRelocateFrom::PerformRelocation(TDataFolderLock& NewLock, const TRelocationHooks& Hooks)
{
    const TRelocateChoice choice = Choice();
    // This is checked here as well as through OK's state, so "Keep" or a failing entry returns
    // false before anything is touched.
    if (choice == rcNoChange
        || !RelocateOKEnabled(choice, fCurrentLocation, deCopyNewLocation->text(), deUseNewLocation->text()))
        return false;
    const QString target = TargetFolder();
    // A working folder whose data file cannot be read would end the program at the reload, and
    // every start after it: it is refused while the current folder is still in use.
    if (choice == rcUseLocation && Hooks.ReadsAsDataFile) {
        // UnreadableDataFile answers the name of the file that cannot be read, or an empty text
        // when there is none.
        const QString unreadable = UnreadableDataFile(target, Hooks.ReadsAsDataFile);
        if (!unreadable.isEmpty()) {
            GridDialogs().ShowMessage(this, Format("Cannot read the configuration \"%s\".", {unreadable}));
            return false;
        }
    }
    TDataFolderCopy copy(fCurrentLocation, target);
    // Only the copy makes the target folder; a switch takes the folder as it is.
    if (choice == rcCopyLocation && !copy.MakeFolder()) {
        GridDialogs().ShowMessage(this, CopyFailed(copy.Error()));
        return false;
    }
    // Nothing is written into a folder another instance works in, and no folder is switched to
    // whose saves would fail.
    if (!NewLock.LockForWriting(target)) {
        // Undo comes on each failure after MakeFolder; here no file has been copied yet.
        copy.Undo();
        GridDialogs().ShowMessage(this, NewLock.Error());
        return false;
    }
    // refuse always answers false, so each failure can be written as "return refuse(...)". An
    // empty message stays silent, for a cancel or for a case the user has already been told about.
    auto refuse = [&](const QString& Message) {
        // Saves held for the copy go on before anyone is asked or told anything.
        fHeldSaves.reset();
        NewLock.Release();
        copy.Undo();
        if (!Message.isEmpty())
            GridDialogs().ShowMessage(this, Message);
        return false;
    };
    if (choice == rcCopyLocation) {
        // Every question comes before the progress: nothing is written until all are answered.
        QString keptDataFile;
        // Plan asks about each file that already exists in the target. Yes replaces it, No skips
        // it (the data file aside), and Cancel or closing aborts the whole plan.
        const bool planned = copy.Plan([this, &target, &keptDataFile](const QString& FileName) {
            switch (GridDialogs().AskYesNoCancel(
                this, Format("The file \"%s\" exists in \"%s\" already. Replace it?", {FileName, target}))) {
            case TGridDialogs::gaYes: return raReplace;
            case TGridDialogs::gaNo:
                // The model is written as the new folder's data file: keeping theirs means no move.
                if (FileName == QLatin1String("ZentavoData.xml") || FileName == QLatin1String("ZentavoData.bin")) {
                    keptDataFile = FileName;
                    return raAbort;
                }
                return raSkip;
            default: return raAbort;
            }
        });
        // A plan that failed over a kept data file explains why; a plain cancel says nothing.
        if (!planned)
            return refuse(keptDataFile.isEmpty()
                              ? QString()
                              : Format("Nothing was copied: \"%s\" keeps its own data file \"%s\". To work with "
                                       "that data, choose \"Change the working folder to:\".",
                                       {target, keptDataFile}));
        // Without a HoldSaves hook fHeldSaves is null and nothing is held. On success the holder
        // stays in fHeldSaves after this call returns.
        fHeldSaves = Hooks.HoldSaves ? Hooks.HoldSaves() : nullptr;
        // Gone before anything is told: a hidden progress dialog still shows itself once its
        // delay has passed, over the message.
        auto progress = std::make_unique<QProgressDialog>(QString(), QStringLiteral("Cancel"), 0, 1000, this);
        progress->setWindowTitle(QStringLiteral("Copy Zentavo Files"));
        progress->setWindowModality(Qt::WindowModal);
        // The range is per mille. Auto reset and auto close are off, so reaching 1000 neither
        // hides nor resets the dialog before the data file is written, and a minimum duration of 0
        // shows it at once.
        progress->setAutoReset(false);
        progress->setAutoClose(false);
        progress->setMinimumDuration(0);
        progress->setMinimumWidth(420);
        progress->setValue(0);
        // Events run for 15 ms between steps, so the dialog repaints and its Cancel button can be
        // pressed.
        const auto wait = [] {
            QEventLoop loop;
            QTimer::singleShot(15, &loop, &QEventLoop::quit);
            loop.exec();
        };
        bool copied = copy.Run([&] {
            // A press on Cancel is seen at the next step, and copy.Cancel asks the copy to stop.
            if (progress->wasCanceled())
                copy.Cancel();
            // The floor of 1 keeps an empty copy from dividing by zero. For example, 3 MB done of
            // 12 MB gives 3 * 1000 / 12 = 250.
            const qint64 total = std::max<qint64>(1, copy.BytesTotal());
            progress->setValue(int(std::min<qint64>(1000, copy.BytesDone() * 1000 / total)));
            progress->setLabelText(Format("Copying \"%s\"...", {copy.CurrentFile()}));
            wait();
        });
        QString failure = copy.Error();
        // The copy ran the event loop: the model as it stands now goes over the copied file.
        if (copied && Hooks.WriteModel && !progress->wasCanceled()) {
            progress->setLabelText(QStringLiteral("Writing the data file..."));
            // While the model is written there is no Cancel button, and the range 0 to 0 shows a
            // busy bar without a value.
            progress->setCancelButton(nullptr);
            progress->setRange(0, 0);
            copied = Hooks.WriteModel(target, wait, failure);
        }
        // Either flag counts, so a Cancel pressed after Run had already finished also ends the
        // copy without a message.
        const bool cancelled = copy.Cancelled() || progress->wasCanceled();
        progress.reset();
        if (!copied)
            return refuse(cancelled ? QString() : CopyFailed(failure));
    }
    // The setting is written last, after the copy and the model write have succeeded; a failed
    // write here still releases the lock and undoes the copy.
    if (!WriteDataFolderSetting(GetSettingsFileName(), target))
        return refuse(Format("Could not write \"%s\".", {GetSettingsFileName()}));
    // The folder cache is reset only after the new setting is written.
    ResetFolderCache();
    return true;
}
