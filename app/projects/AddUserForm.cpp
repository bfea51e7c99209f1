/*
 * Runs a dialog that adds a user to a project by email address, or edits an existing user's rights
 * and settings. The constructor builds the widgets, fills the email box from an address book (by
 * default users.ini in the data folder) and restores the last rights and price choices from the
 * registry; the destructor saves them again. In add mode OK stays off until validation succeeds:
 * SpeedButton1Click checks a single address, or expands a group through the address book and
 * checks each address. Execute and ExecuteEdit set the mode, run the dialog and, on accept, return
 * the level and the settings text, and they store the inform flag in the root.
 */
#include "app/projects/AddUserForm.h"

#include "app/projects/AddUserRules.h"
#include "cloud/sync/ZentavoCloud.h"
#include "grid/GridDialogs.h"
#include "model/CloudSettings.h"
#include "model/Zentavo.h"
#include "model/ZentavoFolders.h"
#include "platform/Colors.h"
#include "platform/Registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const char* const kRegistryKey = "Software\\Velqor\\Zentavo";

QString DefaultAddressBook()
{
    try {
        return QDir(GetDataFolder()).filePath(QStringLiteral("users.ini"));
    } catch (const std::exception&) {
        // No data folder: no address book.
        return QString();
    }
}

}  // namespace

TAddUserForm::TAddUserForm(QWidget* Parent, const QString& AddressBook) : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Add user"));
    setMinimumSize(379, 431);
    auto* outer = new QVBoxLayout(this);

    auto* top = new QGridLayout();
    top->addWidget(new QLabel(QStringLiteral("Project:"), this), 0, 0);
    edProjectName = new QLineEdit(this);
    edProjectName->setReadOnly(true);
    edProjectName->setToolTip(QStringLiteral("Enter project name here"));
    top->addWidget(edProjectName, 0, 1, 1, 2);
    top->addWidget(new QLabel(QStringLiteral("New user:"), this), 1, 0);
    edUserEmail = new QComboBox(this);
    edUserEmail->setEditable(true);
    edUserEmail->setInsertPolicy(QComboBox::NoInsert);
    edUserEmail->setToolTip(QStringLiteral("Enter user email here..."));
    edUserEmail->lineEdit()->setPlaceholderText(QStringLiteral("Enter user email here..."));
    top->addWidget(edUserEmail, 1, 1);
    SpeedButton1 = new QPushButton(QStringLiteral("validate"), this);
    SpeedButton1->setEnabled(false);
    top->addWidget(SpeedButton1, 1, 2);
    Label4 = new QLabel(QStringLiteral("Please press validate..."), this);
    // Group results are longer than the dialog is wide.
    Label4->setWordWrap(true);
    top->addWidget(Label4, 2, 1, 1, 2);
    top->setColumnStretch(1, 1);
    outer->addLayout(top);

    outer->addWidget(new QLabel(QStringLiteral("User gets the following rights:"), this));
    rbReadOnly = new QRadioButton(QStringLiteral("Read only"), this);
    rbReadWrite = new QRadioButton(QStringLiteral("Read and write"), this);
    rbPersonal = new QRadioButton(QStringLiteral("Personal (user can read and write, but only its own activities)"), this);
    rbRestricted = new QRadioButton(QStringLiteral("Restricted (user can only start and stop timers)"), this);
    rbModerator = new QRadioButton(QStringLiteral("Moderator (user can do almost the same as owner)"), this);
    // Every index below AddUser::RightCount gets its button from RightButton, which maps indexes 0
    // to 4 to the five buttons. Clicking any of them checks again whether invoicing is allowed.
    for (int i = 0; i < AddUser::RightCount; ++i) {
        outer->addWidget(RightButton(i));
        connect(RightButton(i), &QRadioButton::clicked, this, [this] { RightClicked(); });
    }
    // Read only is the default until ReadRegistry restores a saved right.
    rbReadOnly->setChecked(true);

    outer->addWidget(new QLabel(QStringLiteral("User gets the following settings:"), this));
    auto* settings = new QGridLayout();
    settings->addWidget(new QLabel(QStringLiteral("Display prices:"), this), 0, 0);
    cbPriceOption = new QComboBox(this);
    cbPriceOption->addItems({QStringLiteral("Display prices"), QStringLiteral("Display no prices")});
    settings->addWidget(cbPriceOption, 0, 1);
    settings->addWidget(new QLabel(QStringLiteral("Task price usage:"), this), 1, 0);
    cbPriceUsage = new QComboBox(this);
    cbPriceUsage->addItems({QStringLiteral("Default"), QStringLiteral("Read-only")});
    settings->addWidget(cbPriceUsage, 1, 1);
    settings->setColumnStretch(1, 1);
    outer->addLayout(settings);
    cbInvoicer = new QCheckBox(QStringLiteral("User can invoice on this project"), this);
    outer->addWidget(cbInvoicer);
    cbInform = new QCheckBox(QStringLiteral("Inform new users on status change"), this);
    cbInform->setChecked(true);
    outer->addWidget(cbInform);
    outer->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setDefault(true);
    Button1->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(Button1);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);
    // The dialog opens with the prompt text shown in red.
    ShowStatus(Label4->text(), clRed);
    edUserEmail->setFocus();

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(edUserEmail, &QComboBox::editTextChanged, this, [this] { EmailChanged(); });

    // The default check sends one cloud request per address. Its int result is 0 for an address
    // that is accepted, as the group loop in SpeedButton1Click reads it.
    OnValidateUserEmail = [](int ProjectID, const QString& Email) {
        TZentavoCloud cloud;
        return cloud.ValidateUserEmail(ProjectID, Email);
    };
    // Lists the email addresses of the cloud's users, or an empty list when listUsers returns
    // anything but 0. Execute uses it only when the address book yields no users.
    OnListUsers = [] {
        QStringList list;
        TZentavoProjectUserList users;
        TZentavoCloud cloud;
        if (cloud.listUsers(users) == 0)
            for (const TZentavoProjectUser* u : users)
                list.append(u->Email());
        return list;
    };

    fUsers = AddUser::ReadAddressBook(AddressBook.isEmpty() ? DefaultAddressBook() : AddressBook);
    if (!fUsers.isEmpty()) {
        // fSettingEmail keeps EmailChanged from resetting the status while the combo is filled.
        // The index of -1 and the empty text make sure no address is preselected.
        fSettingEmail = true;
        edUserEmail->addItems(AddUser::ComboItems(fUsers));
        edUserEmail->setCurrentIndex(-1);
        edUserEmail->setEditText(QString());
        fSettingEmail = false;
    }
    // Runs after every widget exists, because restoring the choices sets the radio buttons and
    // combos directly.
    ReadRegistry();
}

TAddUserForm::~TAddUserForm()
{
    // Choices are saved whenever the form is destroyed, also after Cancel.
    WriteRegistry();
}

QRadioButton* TAddUserForm::RightButton(int Index) const
{
    switch (Index) {
    case 0: return rbReadOnly;
    case 1: return rbReadWrite;
    case 2: return rbPersonal;
    case 3: return rbRestricted;
    case 4: return rbModerator;
    default: return nullptr;
    }
}

int TAddUserForm::CheckedRight() const
{
    // Maps the index of the first checked button to its right value through RightValue. If no
    // button is checked, the result is 0.
    for (int i = 0; i < AddUser::RightCount; ++i)
        if (RightButton(i)->isChecked())
            return AddUser::RightValue(i);
    return 0;
}

void TAddUserForm::ReadRegistry()
{
    TRegistry reg;
    if (!reg.OpenKey(QString::fromLatin1(kRegistryKey), true))
        return;
    // Values out of range (edited by hand, older versions) are ignored.
    if (reg.ValueExists(QStringLiteral("AddUserRights"))) {
        // ValidIndex gives a negative result for a stored value outside the range, and such a
        // value is skipped.
        const int i = AddUser::ValidIndex(reg.ReadInteger(QStringLiteral("AddUserRights")), AddUser::RightCount);
        if (i >= 0)
            RightButton(i)->setChecked(true);
    }
    if (reg.ValueExists(QStringLiteral("AddUserPriceOption"))) {
        const int i = AddUser::ValidIndex(reg.ReadInteger(QStringLiteral("AddUserPriceOption")), cbPriceOption->count());
        if (i >= 0)
            cbPriceOption->setCurrentIndex(i);
    }
    if (reg.ValueExists(QStringLiteral("AddUserPriceUsage"))) {
        const int i = AddUser::ValidIndex(reg.ReadInteger(QStringLiteral("AddUserPriceUsage")), cbPriceUsage->count());
        if (i >= 0)
            cbPriceUsage->setCurrentIndex(i);
    }
}

void TAddUserForm::WriteRegistry()
{
    TRegistry reg;
    if (!reg.OpenKey(QString::fromLatin1(kRegistryKey), true))
        return;
    // The right is saved as a button index, not as a level, so ReadRegistry can check it with
    // ValidIndex and use it directly. A level with no index is not saved.
    const int right = AddUser::RightIndex(CheckedRight());
    if (right >= 0)
        reg.WriteInteger(QStringLiteral("AddUserRights"), right);
    reg.WriteInteger(QStringLiteral("AddUserPriceOption"), cbPriceOption->currentIndex());
    reg.WriteInteger(QStringLiteral("AddUserPriceUsage"), cbPriceUsage->currentIndex());
}

void TAddUserForm::RightClicked()
{
    // Whether the invoicer box is enabled depends only on the checked right.
    cbInvoicer->setEnabled(AddUser::InvoicerEnabled(CheckedRight()));
}

void TAddUserForm::ShowStatus(const QString& Text, unsigned int Color)
{
    Label4->setText(Text);
    QPalette pal = Label4->palette();
    pal.setColor(QPalette::WindowText, ColorToQColor(Color));
    Label4->setPalette(pal);
}

void TAddUserForm::EmailChanged()
{
    // Changes made by code and the fixed address in edit mode do not reset the validation.
    if (fSettingEmail || fEditMode)
        return;
    SpeedButton1->setEnabled(!edUserEmail->currentText().isEmpty());
    // Any edit of the address cancels an earlier validation, so OK stays disabled until validate
    // is pressed again.
    Button1->setEnabled(false);
    const AddUser::TStatus s = AddUser::PendingValidation();
    ShowStatus(s.Text, s.Color);
}

void TAddUserForm::ExpandAddresses(const QString& Text, QStringList& List) const
{
    List.append(AddUser::ExpandAddresses(Text, fUsers));
}

void TAddUserForm::SpeedButton1Click()
{
    const QString text = edUserEmail->currentText().trimmed();
    if (text.isEmpty())
        return;
    AddUser::TStatus status;
    // A group is expanded only when an address book exists. Otherwise the whole text is checked as
    // a single address.
    if (!AddUser::IsGroup(text) || fUsers.isEmpty()) {
        status = AddUser::SingleValidation(OnValidateUserEmail(fProjectID, text));
    } else {
        QStringList addresses;
        ExpandAddresses(text, addresses);
        QStringList added;
        int skipped = 0;
        for (const QString& a : addresses) {
            if (OnValidateUserEmail(fProjectID, a) == 0)
                added.append(a);
            else
                ++skipped;
        }
        // Example: a group that expands to four addresses, with three accepted and one not, calls
        // GroupValidation(3, 1).
        status = AddUser::GroupValidation(int(added.size()), skipped);
        if (!added.isEmpty()) {
            fSettingEmail = true;
            // The edit text becomes the accepted addresses joined by ';'. The guard keeps
            // EmailChanged from throwing away the status that was just worked out.
            edUserEmail->setEditText(added.join(QLatin1Char(';')));
            fSettingEmail = false;
        }
    }
    ShowStatus(status.Text, status.Color);
    Button1->setEnabled(status.OkEnabled);
}

bool TAddUserForm::Execute(const QString& ProjectName, int ProjectID, QString& UserSettings, int& UserLevel,
                           QString& UserEmail)
{
    fEditMode = false;
    edProjectName->setText(ProjectName);
    fProjectID = ProjectID;
    // Brings the invoicer box in line with the right restored from the registry.
    RightClicked();
    cbInform->setChecked(GetZentavo()->InformProjectUsers());
    // The cloud user list is asked for only when the address book gave no users, and it replaces
    // the combo's items.
    if (fUsers.isEmpty() && OnListUsers) {
        const QStringList users = OnListUsers();
        if (!users.isEmpty()) {
            fSettingEmail = true;
            edUserEmail->clear();
            edUserEmail->addItems(users);
            edUserEmail->setCurrentIndex(-1);
            edUserEmail->setEditText(QString());
            fSettingEmail = false;
        }
    }
    if (GridDialogs().Execute(*this) != QDialog::Accepted)
        return false;
    // After a group validation this is the ';'-joined list of the accepted addresses.
    UserEmail = edUserEmail->currentText().trimmed();
    UserLevel = CheckedRight();
    // SettingsText is called with false here, and with true in ExecuteEdit.
    UserSettings = AddUser::SettingsText(cbPriceOption->currentIndex(), cbPriceUsage->currentIndex(),
                                         cbInvoicer->isChecked(), UserLevel, false);
    GetZentavo()->SetInformProjectUsers(cbInform->isChecked());
    return true;
}

bool TAddUserForm::ExecuteEdit(const QString& ProjectName, int ProjectID, QString& UserSettings, int& UserLevel,
                               const QString& UserEmail)
{
    fEditMode = true;
    edProjectName->setText(ProjectName);
    fProjectID = ProjectID;
    // In edit mode the address is fixed: validation and the status are hidden, and OK is enabled
    // from the start.
    SpeedButton1->hide();
    fSettingEmail = true;
    edUserEmail->setEditText(UserEmail);
    fSettingEmail = false;
    edUserEmail->setEnabled(false);
    Button1->setEnabled(true);
    Label4->hide();
    // A level with no matching button leaves the right restored from the registry checked.
    const int index = AddUser::RightIndex(UserLevel);
    if (index >= 0)
        RightButton(index)->setChecked(true);
    cbInform->setChecked(GetZentavo()->InformProjectUsers());
    TZentavoCloudSettings settings;
    settings.SetCloudSettings(UserSettings);
    // A stored option outside the range of the combo falls back to its first item.
    cbPriceOption->setCurrentIndex(AddUser::ValidIndex(settings.PriceOption(), cbPriceOption->count()) < 0 ? 0
                                                                                                         : settings.PriceOption());
    cbPriceUsage->setCurrentIndex(AddUser::ValidIndex(settings.PriceUsage(), cbPriceUsage->count()) < 0 ? 0
                                                                                                      : settings.PriceUsage());
    cbInvoicer->setChecked(settings.Invoicer());
    // Runs after the right has been set, so the invoicer box is enabled according to the edited
    // user's level.
    RightClicked();
    if (GridDialogs().Execute(*this) != QDialog::Accepted)
        return false;
    UserLevel = CheckedRight();
    UserSettings = AddUser::SettingsText(cbPriceOption->currentIndex(), cbPriceUsage->currentIndex(),
                                         cbInvoicer->isChecked(), UserLevel, true);
    GetZentavo()->SetInformProjectUsers(cbInform->isChecked());
    return true;
}

// Each wrapper creates a new form, so the address book and the registry choices are read again for
// every call.
bool AddProjectUserDialog(const QString& ProjectName, int ProjectID, QString& UserEmail, QString& UserSettings,
                          int& UserLevel)
{
    TAddUserForm form;
    return form.Execute(ProjectName, ProjectID, UserSettings, UserLevel, UserEmail);
}

bool EditProjectUserDialog(const QString& ProjectName, int ProjectID, const QString& UserEmail,
                           QString& UserSettings, int& UserLevel)
{
    TAddUserForm form;
    return form.ExecuteEdit(ProjectName, ProjectID, UserSettings, UserLevel, UserEmail);
}
