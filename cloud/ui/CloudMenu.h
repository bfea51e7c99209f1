#pragma once

#include <QDialog>
#include <QFrame>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

enum TCloudMenuFrameActionType : int { catRemoveCloudProjects = 0, catSelectCloudProjects = 2 };

// The cloud button's drop-down: sign in, disconnect, ask for a temporary password.
class TCloudMenuFrame : public QFrame
{
    Q_OBJECT

public:
    explicit TCloudMenuFrame(QWidget* aOwner = nullptr);

    // The stored credentials into the edits; the connected panel when the connection is up.
    void Fill();

    void btnConnectClick();
    void btnDisconnectClick();
    void LostPasswordClick();

    QLineEdit* edCloudEmail = nullptr;
    QLineEdit* edCloudPassword = nullptr;
    QLabel* Label36 = nullptr;
    QPushButton* btnConnect = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* btnDisconnect = nullptr;

    std::function<void(QObject* Sender, TCloudMenuFrameActionType Action)> OnCloudAction;
    std::function<void(QObject* Sender, bool UserChanged)> OnCloudConnectionChanged;
    // The password change after a sign-in that requires one (replaceable by tests).
    std::function<bool(const QString& Email, QString& NewPassword)> OnChangePassword;

private:
    void Connect();
    void ShowConnected();
};

// "Change cloud password".
class TZentavoChangePassword : public QDialog
{
    Q_OBJECT

public:
    explicit TZentavoChangePassword(QWidget* Parent = nullptr);

    // Shows the dialog; on "Change" changes the password at the service. True with the new
    // password when that succeeded; any other outcome is false without a message.
    static bool ChangePassWord(const QString& Email, QString& NewPassWord);

    // Enabled with an old password, a new one of at least 10 characters and the same repeated.
    void UpdateButton();

    QLineEdit* edOldPassword = nullptr;
    QLineEdit* edNewPassword = nullptr;
    QLineEdit* edRepeatPassword = nullptr;
    QPushButton* btnChange = nullptr;
    QPushButton* btnCancel = nullptr;
};
