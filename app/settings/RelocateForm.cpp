#include "app/settings/RelocateForm.h"

#include "app/datafile/DataFolderLock.h"
#include "grid/GridDialogs.h"
#include "model/ZentavoFolders.h"
#include "platform/core/Format.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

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
    Edit->setParent(row);
    auto* browse = new QPushButton(QStringLiteral("..."), row);
    browse->setToolTip(QStringLiteral("Browse for a folder"));
    browse->setFixedWidth(32);
    auto* def = new QPushButton(QStringLiteral("Default"), row);
    l->addWidget(Edit, 1);
    l->addWidget(browse);
    l->addWidget(def);
    connect(Edit, &QLineEdit::textChanged, this, [this, Option] { FolderEdited(Option); });
    connect(browse, &QPushButton::clicked, this, [this, Edit] {
        QString folder = Edit->text();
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
    if (fUpdating)
        return;
    Option->setChecked(true);
    UpdateOK();
}

void TRelocateFrom::SetCurrentLocation(const QString& Value)
{
    fCurrentLocation = Value;
    fUpdating = true;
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

bool TRelocateFrom::PerformRelocation(TDataFolderLock& NewLock, const std::function<bool(const QString& Folder)>& WriteModel,
                                      const std::function<bool(const QString& FileName)>& ReadsAsDataFile)
{
    const TRelocateChoice choice = Choice();
    if (choice == rcNoChange
        || !RelocateOKEnabled(choice, fCurrentLocation, deCopyNewLocation->text(), deUseNewLocation->text()))
        return false;
    const QString target = TargetFolder();
    // A working folder whose data file cannot be read would end the program at the reload, and
    // every start after it: it is refused while the current folder is still in use.
    if (choice == rcUseLocation && ReadsAsDataFile) {
        const QString unreadable = UnreadableDataFile(target, ReadsAsDataFile);
        if (!unreadable.isEmpty()) {
            GridDialogs().ShowMessage(this, Format("Cannot read the configuration \"%s\".", {unreadable}));
            return false;
        }
    }
    if (choice == rcCopyLocation && !QDir().mkpath(target)) {
        GridDialogs().ShowMessage(this, QStringLiteral("Could not copy data to new location"));
        return false;
    }
    // Nothing is written into a folder another instance works in.
    if (!NewLock.Lock(target)) {
        GridDialogs().ShowMessage(this, NewLock.Error());
        return false;
    }
    if (choice == rcCopyLocation) {
        QProgressDialog progress(QString(), QStringLiteral("Cancel"), 0, 100, this);
        progress.setWindowTitle(QStringLiteral("Copy Zentavo Files"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        TDataCopyHooks hooks;
        hooks.Progress = [&progress](int Done, int Total, const QString& FileName) {
            progress.setMaximum(std::max(1, Total));
            progress.setValue(Done);
            progress.setLabelText(FileName);
            return !progress.wasCanceled();
        };
        hooks.ConfirmReplace = [this, &target](const QString& FileName) {
            switch (GridDialogs().AskYesNoCancel(
                this, Format("The file \"%s\" exists in \"%s\" already. Replace it?", {FileName, target}))) {
            case TGridDialogs::gaYes: return raReplace;
            case TGridDialogs::gaNo: return raSkip;
            default: return raAbort;
            }
        };
        bool copied = CopyDataFolderFiles(fCurrentLocation, target, hooks);
        progress.reset();
        // The copy ran the event loop: the model as it stands now goes over the copied file.
        if (copied && WriteModel)
            copied = WriteModel(target);
        if (!copied) {
            NewLock.Release();
            GridDialogs().ShowMessage(this, QStringLiteral("Could not copy data to new location"));
            return false;
        }
    }
    if (!WriteDataFolderSetting(GetSettingsFileName(), target)) {
        NewLock.Release();
        GridDialogs().ShowMessage(this, Format("Could not write \"%s\".", {GetSettingsFileName()}));
        return false;
    }
    ResetFolderCache();
    return true;
}
