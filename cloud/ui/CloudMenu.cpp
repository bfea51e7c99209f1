/*
 * A drop-down frame signs the user in to the cloud account by e-mail and password, shows the
 * connected state with a button to disconnect, and asks for a password reset. A dialog changes the
 * password when the service's answer calls for it. Connect checks the account through
 * TZentavoCloud, stores it in the root object and saves the connection mode as a settings change.
 * When the user switches to another account, it first uploads that account's pending changes and
 * then removes its cloud projects. Callers learn of the outcome through OnCloudConnectionChanged
 * and OnCloudAction, both of which may be unset.
 */
#include "cloud/ui/CloudMenu.h"

#include "cloud/sync/ZentavoCloud.h"
#include "controls/DropDownFrameUnit.h"
#include "grid/GridDialogs.h"
#include "model/Activities.h"
#include "model/ModelChange.h"
#include "model/Zentavo.h"
#include "platform/core/Format.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shared by the frame and the dialog: a filled blue strip with white text, a font 1.3 times the
// default, and a minimum height of the text height plus 10 pixels.
QLabel* Header(QWidget* Parent, const QString& Text)
{
    auto* header = new QLabel(Text, Parent);
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, QColor(0x6C, 0xB6, 0xFF));
    pal.setColor(QPalette::WindowText, Qt::white);
    header->setPalette(pal);
    QFont f = header->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    header->setFont(f);
    header->setMinimumHeight(header->fontMetrics().height() + 10);
    return header;
}

// The palette's Window colour is painted only because auto-fill is switched on first.
void WhiteBackground(QWidget* Widget)
{
    Widget->setAutoFillBackground(true);
    QPalette pal = Widget->palette();
    pal.setColor(QPalette::Window, Qt::white);
    Widget->setPalette(pal);
}

// The drop-down stays open while a handler shows message boxes.
class TUpdateScope
{
public:
    // The update starts here and stops in the destructor, so every exit of a handler ends it,
    // including early returns and exceptions.
    explicit TUpdateScope(QWidget* Frame) : fFrame(Frame) { TDropDownFrame::StartUpdate(fFrame); }
    ~TUpdateScope() { TDropDownFrame::StopUpdate(fFrame); }

private:
    QWidget* fFrame;
};

// The account and its connection live in the data file: a change of them is saved like any
// other, so a crash after "Disconnect now" does not connect the next start.
void SetConnectionMode(TZentavo* Root, TZentavoConnectionMode Mode)
{
    Root->SetCloudConnectionMode(Mode);
    NotifyModelChange(csSettings, caChanged);
}

}  // namespace

// Panel1 stays hidden until ShowConnected. Both the Connect button and Return in the password
// field go through btnConnectClick. OnChangePassword defaults to the dialog below, and a caller
// may replace it.
TCloudMenuFrame::TCloudMenuFrame(QWidget* aOwner) : QFrame(aOwner)
{
    WhiteBackground(this);
    // The drop-down host takes the frame's size as it is.
    setMinimumSize(690, 200);
    resize(690, 200);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);
    outer->addWidget(Header(this, QStringLiteral("  Zentavo Cloud")));

    auto* grid = new QGridLayout();
    grid->setContentsMargins(10, 8, 10, 4);
    grid->addWidget(new QLabel(QStringLiteral("Email:"), this), 0, 0);
    edCloudEmail = new QLineEdit(this);
    edCloudEmail->setPlaceholderText(QStringLiteral("Enter email"));
    grid->addWidget(edCloudEmail, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Password:"), this), 1, 0);
    edCloudPassword = new QLineEdit(this);
    edCloudPassword->setEchoMode(QLineEdit::Password);
    edCloudPassword->setPlaceholderText(QStringLiteral("Enter password"));
    grid->addWidget(edCloudPassword, 1, 1);
    // The href is never followed: linkActivated only triggers LostPasswordClick.
    Label36 = new QLabel(QStringLiteral("<a href=\"#\">Lost password</a>"), this);
    Label36->setTextFormat(Qt::RichText);
    Label36->setCursor(Qt::PointingHandCursor);
    Label36->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    grid->addWidget(Label36, 1, 2);
    btnConnect = new QPushButton(QStringLiteral("Connect"), this);
    btnConnect->setDefault(true);
    grid->addWidget(btnConnect, 0, 2);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);

    Panel1 = new QFrame(this);
    auto* panel = new QHBoxLayout(Panel1);
    panel->setContentsMargins(10, 4, 10, 4);
    Label1 = new QLabel(Panel1);
    Label1->setWordWrap(true);
    panel->addWidget(Label1, 1);
    btnDisconnect = new QPushButton(QStringLiteral("Disconnect now"), Panel1);
    panel->addWidget(btnDisconnect);
    Panel1->hide();
    outer->addWidget(Panel1);
    outer->addStretch(1);

    connect(btnConnect, &QPushButton::clicked, this, [this] { btnConnectClick(); });
    connect(edCloudPassword, &QLineEdit::returnPressed, this, [this] { btnConnectClick(); });
    connect(btnDisconnect, &QPushButton::clicked, this, [this] { btnDisconnectClick(); });
    connect(Label36, &QLabel::linkActivated, this, [this] { LostPasswordClick(); });
    OnChangePassword = [](const QString& Email, QString& NewPassword) {
        return TZentavoChangePassword::ChangePassWord(Email, NewPassword);
    };
}

// Puts the stored credentials into the fields and shows the connected panel only when the root
// allows a connection.
void TCloudMenuFrame::Fill()
{
    TZentavo* root = GetZentavo();
    edCloudEmail->setText(root->CloudEmail());
    edCloudPassword->setText(root->CloudPassword());
    if (root->CloudConnectionAllowed())
        ShowConnected();
    else
        Panel1->hide();
}

void TCloudMenuFrame::ShowConnected()
{
    Label1->setText(QStringLiteral("You are connected to Zentavo Cloud as \"") + GetZentavo()->CloudEmail()
                    + QStringLiteral("\""));
    Panel1->show();
}

// The recursive Connect after a password change runs inside this same scope.
void TCloudMenuFrame::btnConnectClick()
{
    TUpdateScope scope(this);
    Connect();
}

void TCloudMenuFrame::Connect()
{
    TZentavo* root = GetZentavo();
    const QString email = edCloudEmail->text().trimmed();
    const QString password = edCloudPassword->text().trimmed();
    bool userChanged = false;
    // Asks only when an account is already stored and the trimmed e-mail differs from it. QString
    // comparison is case-sensitive, so a change of letter case alone also asks.
    if (!root->CloudEmail().isEmpty() && root->CloudEmail() != email) {
        if (GridDialogs().AskYesNo(this, Format("You are changing from user \"%s\" to user \"%s\". The cloud projects of "
                                                "the current user will be removed from your local project list. "
                                                "Continue?",
                                                {root->CloudEmail(), email}))
            != TGridDialogs::gaYes)
            return;
        userChanged = true;
        // Unsent work of the current account goes up under that account before it can be removed.
        if (root->HasPendingCloudModifications()) {
            int result = -1;
            QString reason;
            try {
                TZentavoCloud cloud;
                // An empty list means every cloud project. If Synchronize raises, result stays -1
                // and the exception's message becomes the reason.
                result = cloud.Synchronize(std::vector<TZentavoProject*>{}, smPost);
                reason = TZentavoCloud::CodeStr(result);
            } catch (const Exception& e) {
                reason = e.Message();
            }
            // If the upload fails, the user decides. Answering yes goes on to sign in, and the
            // unsent changes can then be removed with the projects.
            if (result != 0
                && GridDialogs().AskYesNo(
                       this, Format("Changes of the current user could not be uploaded: %s. Remove them anyway?", {reason}))
                       != TGridDialogs::gaYes)
                return;
        }
    }
    // Read before Validate and compared with CloudServerUserID afterwards. Cloud projects are
    // removed only when the new e-mail signs in to a different server user. Another address of the
    // same server user keeps them.
    const int previousUserID = root->CloudUserID();
    const int result = TZentavoCloud::Validate(email, password);
    // Any non-zero code leaves the stored e-mail, password and user id unchanged.
    if (result != 0) {
        // A service that did not answer refused nothing: the connection stays as it was.
        if (TZentavoCloud::IsSignInRefusal(result)) {
            SetConnectionMode(root, cmDisconnectedByError);
            // Refused: neither the menu nor the window goes on showing a connection.
            Panel1->hide();
            if (OnCloudConnectionChanged)
                OnCloudConnectionChanged(this, false);
        }
        GridDialogs().ShowMessage(this, TZentavoCloud::CodeStr(result));
        return;
    }
    // When the status has the value 2 set, nothing is stored. The password change handler runs
    // instead, and only on success is the new password put in the field and Connect run again to
    // sign in with it. A cancelled or failed change just returns.
    if ((CloudUserStatus() & 2) != 0) {
        QString newPassword;
        if (OnChangePassword && OnChangePassword(email, newPassword)) {
            edCloudPassword->setText(newPassword);
            Connect();
        }
        return;
    }
    bool removed = false;
    // The projects are removed before the new account is stored, and the action tells the callers.
    if (userChanged && CloudServerUserID() != previousUserID) {
        root->RemoveCloudProjects();
        if (OnCloudAction)
            OnCloudAction(this, catRemoveCloudProjects);
        removed = true;
    }
    // The trimmed values are stored, and SetConnectionMode saves them through the settings change.
    root->SetCloudEmail(email);
    root->SetCloudPassword(password);
    root->SetCloudUserID(CloudServerUserID());
    SetConnectionMode(root, cmConnected);
    // removed tells the callers whether the local cloud projects were dropped.
    if (OnCloudConnectionChanged)
        OnCloudConnectionChanged(this, removed);
    // After the callers have seen the new connection, removal runs once more, followed by
    // catSelectCloudProjects.
    if (removed) {
        root->RemoveCloudProjects();
        if (OnCloudAction) {
            OnCloudAction(this, catRemoveCloudProjects);
            OnCloudAction(this, catSelectCloudProjects);
        }
    }
    ShowConnected();
}

// cmDisconnected is stored rather than cmDisconnectedByError. The e-mail and password stay in the
// root, so Fill shows them again.
void TCloudMenuFrame::btnDisconnectClick()
{
    SetConnectionMode(GetZentavo(), cmDisconnected);
    if (OnCloudConnectionChanged)
        OnCloudConnectionChanged(this, false);
    Panel1->hide();
}

// A missing e-mail returns before any question. An empty reason after the call means code 0 and no
// exception, which is the only case that shows the success message.
void TCloudMenuFrame::LostPasswordClick()
{
    TUpdateScope scope(this);
    const QString email = edCloudEmail->text().trimmed();
    if (email.isEmpty()) {
        GridDialogs().ShowMessage(this, QStringLiteral("Please enter the email-address of your cloud account first."));
        edCloudEmail->setFocus();
        return;
    }
    if (GridDialogs().AskYesNo(this, QStringLiteral("Would you like to reset the password for cloud account with "
                                                    "email-address \"")
                                         + email + QStringLiteral("\"?"))
        != TGridDialogs::gaYes)
        return;
    QString reason;
    try {
        const int result = TZentavoCloud::ResetPassword(email);
        if (result != 0)
            reason = TZentavoCloud::CodeStr(result);
    } catch (const Exception& e) {
        reason = e.Message();
    }
    if (!reason.isEmpty()) {
        GridDialogs().ShowWarning(this, QStringLiteral("The email with a temporary password could not be sent to \"")
                                            + email + QStringLiteral("\": ") + reason);
        return;
    }
    GridDialogs().ShowMessage(this, QStringLiteral("An email with a temporary password is send to \"") + email
                                        + QStringLiteral("\". This temporary password is only valid for 1 hour. \r"
                                                         "If you cannot find the password reset email, please check "
                                                         "your spam-filter."));
}

// --- password change

TZentavoChangePassword::TZentavoChangePassword(QWidget* Parent) : QDialog(Parent)
{
    // The custom hint with only a title bar leaves the dialog's default title-bar buttons out, so
    // it is closed through Change or Cancel.
    setWindowTitle(QStringLiteral("Zentavo"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    WhiteBackground(this);
    setMinimumSize(461, 197);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    outer->addWidget(Header(this, QStringLiteral("  Change cloud password")));
    auto* grid = new QGridLayout();
    grid->setContentsMargins(12, 8, 12, 4);
    auto edit = [this](const QString& Hint) {
        auto* e = new QLineEdit(this);
        e->setEchoMode(QLineEdit::Password);
        e->setPlaceholderText(Hint);
        // Each keystroke in any of the three fields checks the Change button again.
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateButton(); });
        return e;
    };
    grid->addWidget(new QLabel(QStringLiteral("Old password"), this), 0, 0);
    edOldPassword = edit(QStringLiteral("Enter old password"));
    grid->addWidget(edOldPassword, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("New password:"), this), 1, 0);
    edNewPassword = edit(QStringLiteral("Enter password"));
    grid->addWidget(edNewPassword, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Repeat password:"), this), 2, 0);
    edRepeatPassword = edit(QStringLiteral("repeat password"));
    grid->addWidget(edRepeatPassword, 2, 1);
    auto* hint = new QLabel(QStringLiteral("Password length minimal 10 characters"), this);
    QPalette pal = hint->palette();
    pal.setColor(QPalette::WindowText, Qt::gray);
    hint->setPalette(pal);
    grid->addWidget(hint, 3, 1);
    outer->addLayout(grid);
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->addStretch(1);
    btnChange = new QPushButton(QStringLiteral("Change"), this);
    // Stays disabled until UpdateButton accepts the fields.
    btnChange->setEnabled(false);
    btnChange->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(btnChange);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);
    connect(btnChange, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Enables Change only when the old password is given, the new one has at least 10 characters, and
// the repeat matches it exactly. For example, "abcdefghij" typed twice enables it, while nine
// characters or a repeat differing in one letter do not.
void TZentavoChangePassword::UpdateButton()
{
    const QString n = edNewPassword->text();
    btnChange->setEnabled(!edOldPassword->text().isEmpty() && !n.isEmpty() && n.size() >= 10
                          && edRepeatPassword->text() == n);
}

// Runs the dialog modally. The service gets the texts untrimmed, unlike Connect's fields.
// NewPassWord is written only when the service answers 0. Cancel and a refused change both return
// false without a message here.
bool TZentavoChangePassword::ChangePassWord(const QString& Email, QString& NewPassWord)
{
    TZentavoChangePassword dialog;
    if (GridDialogs().Execute(dialog) != QDialog::Accepted)
        return false;
    const QString newPassword = dialog.edNewPassword->text();
    if (TZentavoCloud::ChangePassword(Email, dialog.edOldPassword->text(), newPassword) != 0)
        return false;
    NewPassWord = newPassword;
    return true;
}
