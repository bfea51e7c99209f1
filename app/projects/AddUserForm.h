#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "Add user": chooses a person (or a group of the address book "users.ini") to share a cloud
// project with, or changes a member's right and settings. Every address is checked with the
// service before OK can be pressed; the last right and price choices are remembered.
class TAddUserForm : public QDialog
{
    Q_OBJECT

public:
    // AddressBook: the file to read; empty means "users.ini" in the data folder.
    explicit TAddUserForm(QWidget* Parent = nullptr, const QString& AddressBook = QString());
    ~TAddUserForm() override;

    bool Execute(const QString& ProjectName, int ProjectID, QString& UserSettings, int& UserLevel,
                 QString& UserEmail);
    bool ExecuteEdit(const QString& ProjectName, int ProjectID, QString& UserSettings, int& UserLevel,
                     const QString& UserEmail);
    // The addresses a chosen entry stands for.
    void ExpandAddresses(const QString& Text, QStringList& List) const;

    // "validate".
    void SpeedButton1Click();
    // The value of the checked right; 0 when none.
    int CheckedRight() const;
    const QStringList& Users() const { return fUsers; }

    QLineEdit* edProjectName = nullptr;
    QComboBox* edUserEmail = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QLabel* Label4 = nullptr;
    QRadioButton* rbReadOnly = nullptr;
    QRadioButton* rbReadWrite = nullptr;
    QRadioButton* rbPersonal = nullptr;
    QRadioButton* rbRestricted = nullptr;
    QRadioButton* rbModerator = nullptr;
    QComboBox* cbPriceOption = nullptr;
    QComboBox* cbPriceUsage = nullptr;
    QCheckBox* cbInvoicer = nullptr;
    QCheckBox* cbInform = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* btnCancel = nullptr;

    // One service check of an address for the project (replaceable by tests).
    std::function<int(int ProjectID, const QString& Email)> OnValidateUserEmail;
    // The addresses the account may add, for the list when there is no address book.
    std::function<QStringList()> OnListUsers;

private:
    QRadioButton* RightButton(int Index) const;
    void RightClicked();
    void EmailChanged();
    void ShowStatus(const QString& Text, unsigned int Color);
    void ReadRegistry();
    void WriteRegistry();

    int fProjectID = 0;
    bool fEditMode = false;
    bool fSettingEmail = false;
    QStringList fUsers;
};

bool AddProjectUserDialog(const QString& ProjectName, int ProjectID, QString& UserEmail, QString& UserSettings,
                          int& UserLevel);
bool EditProjectUserDialog(const QString& ProjectName, int ProjectID, const QString& UserEmail,
                           QString& UserSettings, int& UserLevel);
