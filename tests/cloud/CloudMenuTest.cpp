#include "CloudTestService.h"

#include "cloud/sync/ZentavoCloud.h"
#include "cloud/ui/CloudMenu.h"
#include "model/ModelChange.h"
#include "controls/DropDownFrameUnit.h"
#include "grid/GridDialogs.h"
#include "model/Activities.h"
#include "model/Zentavo.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Answers questions from a script and records every text shown.
class FakeDialogs : public TGridDialogs
{
public:
    TAnswer AskYesNo(QWidget*, const QString& Text, TAnswer) override
    {
        questions << Text;
        return answers.isEmpty() ? gaNo : answers.takeFirst();
    }
    void ShowMessage(QWidget* Parent, const QString& Text) override
    {
        messages << Text;
        if (!showWindows)
            return;
        // As a message box does: a window of its own takes the focus and gives it up again.
        QDialog box(Parent);
        box.setGeometry(400, 400, 200, 80);
        box.show();
        box.activateWindow();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        box.hide();
    }

    void ShowWarning(QWidget* Parent, const QString& Text) override { ShowMessage(Parent, Text); }

    bool showWindows = false;

    QList<TAnswer> answers;
    QStringList questions;
    QStringList messages;
};

class CloudMenuTest : public CloudServiceTest
{
protected:
    void SetUp() override
    {
        CloudServiceTest::SetUp();
        SetCloudURL(service->URL());
        SetCloudAuthOverride(QString(), QString());
        FreeZentavo();
        root = GetZentavo();
        root->Projects()->Clear();
        idA = service->AddUser(QStringLiteral("a@example.com"), QStringLiteral("secretA"), 1);
        idB = service->AddUser(QStringLiteral("b@example.com"), QStringLiteral("secretB"), 1);
        project = service->AddProject(QStringLiteral("a@example.com"), QStringLiteral("P"));
        previous = SetGridDialogs(&dialogs);
        menu = std::make_unique<TCloudMenuFrame>();
        menu->OnCloudAction = [this](QObject*, TCloudMenuFrameActionType A) { actions << int(A); };
        menu->OnCloudConnectionChanged = [this](QObject*, bool Changed) { changes << Changed; };
    }
    void TearDown() override
    {
        menu.reset();
        SetGridDialogs(previous);
        CloudServiceTest::TearDown();
        FreeZentavo();
        ClearCloudAccount();
    }

    void Connect(const QString& Email, const QString& Password)
    {
        menu->edCloudEmail->setText(Email);
        menu->edCloudPassword->setText(Password);
        menu->btnConnectClick();
    }

    // Signed in as A with the shared project and an unsent entry in it.
    TZentavoActivity* ConnectedAWithUnsentEntry()
    {
        Connect(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
        TZentavoProject* p = root->Projects()->Add();
        p->SetName(QStringLiteral("P"));
        p->SetdbID(project);
        TZentavoActivity* a = p->Activities()->Add(true);
        a->SetStartTime(46000.25);
        a->SetEndTime(46000.5);
        a->SetModified();
        return a;
    }

    TZentavo* root = nullptr;
    int idA = 0, idB = 0, project = 0;
    FakeDialogs dialogs;
    TGridDialogs* previous = nullptr;
    std::unique_ptr<TCloudMenuFrame> menu;
    QList<int> actions;
    QList<bool> changes;
};

TEST_F(CloudMenuTest, ConnectStoresTheAccount)
{
    // Every change of the account reaches the data file's owner, which saves it.
    int settingsChanges = 0;
    auto subscription = ModelNotifier().Subscribe([&](const TZentavoModelChange& Change) {
        settingsChanges += Change.Subject == csSettings ? 1 : 0;
    });
    Connect(QStringLiteral(" a@example.com "), QStringLiteral("secretA"));
    EXPECT_GE(settingsChanges, 1);
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(root->CloudEmail(), QStringLiteral("a@example.com"));
    EXPECT_EQ(root->CloudConnectionMode(), cmConnected);
    EXPECT_EQ(root->CloudUserID(), idA);
    EXPECT_EQ(changes, QList<bool>{false});
    EXPECT_FALSE(menu->Panel1->isHidden());
    EXPECT_EQ(menu->Label1->text(), QStringLiteral("You are connected to Zentavo Cloud as \"a@example.com\""));
    // The same address again asks nothing.
    Connect(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
    EXPECT_TRUE(dialogs.questions.isEmpty());
    settingsChanges = 0;
    menu->btnDisconnectClick();
    EXPECT_EQ(root->CloudConnectionMode(), cmDisconnected);
    EXPECT_EQ(root->CloudEmail(), QStringLiteral("a@example.com"));
    EXPECT_EQ(settingsChanges, 1);
}

TEST_F(CloudMenuTest, FailedSignInKeepsTheCredentials)
{
    Connect(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
    Connect(QStringLiteral("a@example.com"), QStringLiteral("wrong"));
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("Invalid password")});
    EXPECT_EQ(root->CloudConnectionMode(), cmDisconnectedByError);
    EXPECT_EQ(root->CloudPassword(), QStringLiteral("secretA"));

    // An account an administrator set inactive is told it has no access, and is not connected.
    service->AddUser(QStringLiteral("admin@example.com"), QStringLiteral("secretAd"), 15);
    auto users = TJSON::CreateFromString(QStringLiteral("[{\"email\":\"b@example.com\",\"name\":\"b\",\"newemail\":\"\","
                                                        "\"hash\":\"\",\"status\":0,\"groupID\":0,\"role\":1}]"));
    ASSERT_EQ(Client(QStringLiteral("admin@example.com"), QStringLiteral("secretAd"))->updateUsers(users.get()), 0);
    changes.clear();
    Connect(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
    ASSERT_EQ(root->CloudConnectionMode(), cmConnected);
    dialogs.answers = {TGridDialogs::gaYes};
    Connect(QStringLiteral("b@example.com"), QStringLiteral("secretB"));
    EXPECT_EQ(dialogs.messages.last(), QStringLiteral("Access Denied"));
    EXPECT_EQ(root->CloudConnectionMode(), cmDisconnectedByError);
    EXPECT_EQ(root->CloudEmail(), QStringLiteral("a@example.com"));
    EXPECT_TRUE(menu->Panel1->isHidden()) << "no \"You are connected\" under the refusal";
    EXPECT_EQ(changes.last(), false) << "the window is told";
}

// Only a service that answered refuses a sign-in: one that cannot be reached leaves the
// connection as it was and says what happened.
TEST_F(CloudMenuTest, ConnectWithTheServiceDownRefusesNothing)
{
    Connect(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
    ASSERT_EQ(root->CloudConnectionMode(), cmConnected);
    service->Stop();
    Connect(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("No network connection or server not available")});
    EXPECT_EQ(root->CloudConnectionMode(), cmConnected);
    EXPECT_EQ(root->CloudPassword(), QStringLiteral("secretA"));
}

// "Lost password" confirms the e-mail only when the service took the request.
TEST_F(CloudMenuTest, LostPasswordConfirmsOnlyWhatTheServiceAccepted)
{
    const struct {
        const char* name;
        const char* email;
        bool serviceUp;
        bool asked;
        const char* message;  // the start of what is shown
        bool reset;           // the service holds a temporary password
    } cases[] = {
        {"empty address", "  ", true, false, "Please enter the email-address of your cloud account first.", false},
        {"service down", "a@example.com", false, true,
         "The email with a temporary password could not be sent to \"a@example.com\": No network connection or server "
         "not available",
         false},
        {"accepted", "a@example.com", true, true, "An email with a temporary password is send to \"a@example.com\"",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.serviceUp)
            service->Start(service->Port());
        else
            service->Stop();
        dialogs.questions.clear();
        dialogs.messages.clear();
        dialogs.answers = {TGridDialogs::gaYes};
        service->ClearRequests();
        menu->edCloudEmail->setText(QString::fromLatin1(c.email));
        menu->LostPasswordClick();
        EXPECT_EQ(dialogs.questions.size(), c.asked ? 1 : 0);
        ASSERT_EQ(dialogs.messages.size(), 1);
        EXPECT_TRUE(dialogs.messages[0].startsWith(QString::fromLatin1(c.message))) << dialogs.messages[0].toStdString();
        if (!c.asked && c.serviceUp) {
            EXPECT_TRUE(service->Requests().isEmpty());
        }
        EXPECT_EQ(!service->LastResetPassword(QStringLiteral("a@example.com")).isEmpty(), c.reset);
    }
}

TEST_F(CloudMenuTest, TheDropDownStaysOpenAcrossItsMessages)
{
    QWidget host;
    host.setGeometry(100, 100, 800, 300);
    host.show();
    host.activateWindow();
    TCloudMenuFrame* frame = menu.release();
    bool closed = false;
    TDropDownFrame::ExecuteEx(&host, [&](QWidget*, bool) { closed = true; }, frame, {ddFreeOnClose, ddFocusFrame});
    std::unique_ptr<QWidget> owner(TDropDownFrame::HostOf(frame));
    ASSERT_TRUE(owner);
    // Past the time the drop-down gives the focus to come back after a message box.
    auto settle = [] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 800) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        // A slow round may have ended the loop before the drop-down's timer was delivered.
        QCoreApplication::processEvents();
    };
    settle();
    dialogs.showWindows = true;

    // A wrong password, then the lost-password notice: each message box comes and goes.
    frame->edCloudEmail->setText(QStringLiteral("a@example.com"));
    frame->edCloudPassword->setText(QStringLiteral("wrong"));
    frame->btnConnect->click();
    host.activateWindow();  // where the window system may put the focus as the box closes
    settle();
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("Invalid password")});
    EXPECT_FALSE(closed);
    ASSERT_EQ(TDropDownFrame::HostOf(frame), owner.get());
    EXPECT_TRUE(owner->isVisible());
    EXPECT_EQ(QGuiApplication::focusWindow(), owner->windowHandle());
    EXPECT_EQ(frame->edCloudEmail->text(), QStringLiteral("a@example.com"));

    dialogs.answers = {TGridDialogs::gaYes};
    frame->Label36->linkActivated(QStringLiteral("#"));
    host.activateWindow();
    settle();
    EXPECT_EQ(dialogs.messages.size(), 2);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(owner->isVisible());
    EXPECT_EQ(frame->edCloudEmail->text(), QStringLiteral("a@example.com"));
    dialogs.showWindows = false;
}

TEST_F(CloudMenuTest, SwitchingAccountsPushesUnsentWorkFirst)
{
    ConnectedAWithUnsentEntry();
    dialogs.answers = {TGridDialogs::gaYes};
    Connect(QStringLiteral("b@example.com"), QStringLiteral("secretB"));
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].startsWith(
        QStringLiteral("You are changing from user \"a@example.com\" to user \"b@example.com\".")));
    // A's entry reached the service under A before A's projects left.
    const auto projects = service->State().value(QStringLiteral("projects")).toArray();
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects[0].toObject().value(QStringLiteral("activities")).toArray().size(), 1);
    EXPECT_EQ(root->Projects()->Count(), 0);
    EXPECT_EQ(root->CloudEmail(), QStringLiteral("b@example.com"));
    EXPECT_EQ(actions, (QList<int>{catRemoveCloudProjects, catRemoveCloudProjects, catSelectCloudProjects}));
}

TEST_F(CloudMenuTest, AnotherAddressOfTheSameServerAccountRemovesNothing)
{
    ConnectedAWithUnsentEntry();
    // The service knows the new address as the same account (same server id).
    service->SetCannedAnswer(QStringLiteral("getUserName"),
                             QStringLiteral("{\"name\":\"A\",\"role\":1,\"status\":0,\"userID\":%1,\"statusEx\":0}")
                                 .arg(idA)
                                 .toUtf8());
    dialogs.answers = {TGridDialogs::gaYes};
    Connect(QStringLiteral("a.new@example.com"), QStringLiteral("secretA"));
    EXPECT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(root->Projects()->Count(), 1);
    EXPECT_TRUE(actions.isEmpty());
    EXPECT_EQ(changes, (QList<bool>{false, false}));
    EXPECT_EQ(root->CloudEmail(), QStringLiteral("a.new@example.com"));
    EXPECT_EQ(root->CloudUserID(), idA);
}

TEST_F(CloudMenuTest, FailedPushAsksAndNoKeepsEverything)
{
    ConnectedAWithUnsentEntry();
    service->SetCannedAnswer(QStringLiteral("Retrieve"), qCompress(QByteArray("-104")).mid(4));
    dialogs.answers = {TGridDialogs::gaYes, TGridDialogs::gaNo};
    Connect(QStringLiteral("b@example.com"), QStringLiteral("secretB"));
    ASSERT_EQ(dialogs.questions.size(), 2);
    EXPECT_EQ(dialogs.questions[1],
              QStringLiteral("Changes of the current user could not be uploaded: Session not found. Remove them anyway?"));
    EXPECT_EQ(root->Projects()->Count(), 1);
    EXPECT_EQ(root->CloudEmail(), QStringLiteral("a@example.com"));
}

TEST_F(CloudMenuTest, PasswordChangeRequiredLeadsToANewSignIn)
{
    Connect(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
    QStringList asked;
    menu->OnChangePassword = [&](const QString& Email, QString& NewPassword) {
        asked << Email;
        EXPECT_EQ(TZentavoCloud::ChangePassword(Email, QStringLiteral("secretA"), QStringLiteral("newSecret99")), 0);
        NewPassword = QStringLiteral("newSecret99");
        return true;
    };
    // Status bit 2 from the service: simulated through a canned first answer.
    service->SetCannedAnswer(QStringLiteral("getUserName"),
                             QByteArray("{\"name\":\"A\",\"role\":1,\"status\":2,\"userID\":1,\"statusEx\":0}"));
    menu->OnChangePassword = [&, inner = menu->OnChangePassword](const QString& Email, QString& NewPassword) {
        service->ClearCannedAnswers();
        return inner(Email, NewPassword);
    };
    Connect(QStringLiteral("a@example.com"), QStringLiteral("secretA"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("a@example.com")});
    EXPECT_EQ(root->CloudPassword(), QStringLiteral("newSecret99"));
    EXPECT_EQ(root->CloudConnectionMode(), cmConnected);
}

TEST(ChangePasswordDialog, ChangeButtonTable)
{
    const struct {
        const char *oldPw, *newPw, *repeat;
        bool enabled;
    } cases[] = {
        {"old", "abcdefghij", "abcdefghij", true},
        {"old", "abcdefghi", "abcdefghi", false},
        {"", "abcdefghij", "abcdefghij", false},
        {"old", "abcdefghij", "abcdefghiJ", false},
        {"old", "", "", false},
    };
    for (const auto& c : cases) {
        TZentavoChangePassword dialog;
        dialog.edOldPassword->setText(QString::fromUtf8(c.oldPw));
        dialog.edNewPassword->setText(QString::fromUtf8(c.newPw));
        dialog.edRepeatPassword->setText(QString::fromUtf8(c.repeat));
        EXPECT_EQ(dialog.btnChange->isEnabled(), c.enabled) << c.newPw << " / " << c.repeat;
    }
}

}  // namespace
