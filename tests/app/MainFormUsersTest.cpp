#include "MainFormServiceFixture.h"

#include "cloud/ui/CloudMenu.h"
#include "cloud/ui/UsersFrame.h"
#include "controls/DropDownFrameUnit.h"
#include "grid/FloatGrid.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Signs in as the cloud menu's Connect does and tells the main window.
void SwitchAccount(TZentavo* Root, TZentavoMainForm& Form, const QString& Email, const QString& Password)
{
    Root->SetCloudEmail(Email);
    Root->SetCloudPassword(Password);
    ASSERT_EQ(TZentavoCloud::Validate(Email, Password), 0);
    Root->SetCloudUserID(CloudServerUserID());
    Root->SetCloudConnectionMode(cmConnected);
    Form.CloudConnectionChanged(false);
}

QStringList ShownEmails(TZTAVUsersFrame& Page)
{
    QStringList emails;
    for (int r = 1; r < Page.fgUsers->RowCount(); ++r)
        if (!Page.fgUsers->GetValueAsString(QStringLiteral("Email"), r).isEmpty())
            emails << Page.fgUsers->GetValueAsString(QStringLiteral("Email"), r);
    emails.sort();
    return emails;
}

}  // namespace

// The users page shows the signed-in account's users and nothing of the account before: a
// change of account rebuilds a shown page at once.
TEST_F(MainFormServiceTest, TheUsersPageFollowsTheSignedInAccount)
{
    const int team = service->AddGroup(QStringLiteral("Team"));
    const int other = service->AddGroup(QStringLiteral("Other"));
    service->AddUser(QStringLiteral("power@example.com"), QStringLiteral("secretP"), 20, team, QStringLiteral("Paula"));
    service->AddUser(QStringLiteral("admin@example.com"), QStringLiteral("secretAd"), 15, team, QStringLiteral("Adam"));
    service->AddUser(QStringLiteral("normal@example.com"), QStringLiteral("secretN"), 10, team, QStringLiteral("Nora"));
    service->AddUser(QStringLiteral("else@example.com"), QStringLiteral("secretE"), 10, other, QStringLiteral("Elsa"));
    const QStringList team3{"admin@example.com", "normal@example.com", "power@example.com"};

    SwitchAccount(root, *form, QStringLiteral("normal@example.com"), QStringLiteral("secretN"));
    form->SetPageType(pptUsers);
    TZTAVUsersFrame* page = form->UsersPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->pnlUsersAndGroups->isHidden());
    EXPECT_EQ(page->lbCloudStatus->text(), QStringLiteral("Access Denied"));
    EXPECT_TRUE(form->UsersButton()->isHidden());

    struct Step
    {
        const char* Email;
        const char* Password;
        bool PowerAdmin;
        QStringList Emails;
    };
    const std::vector<Step> steps{
        {"power@example.com", "secretP", true, team3 + QStringList{"a@example.com", "else@example.com"}},
        {"admin@example.com", "secretAd", false, team3},
        {"normal@example.com", "secretN", false, {}},
        {"power@example.com", "secretP", true, team3 + QStringList{"a@example.com", "else@example.com"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Email);
        WaitUntil([] { return TZTAVRestThread::QueueCount() == 0; });
        SwitchAccount(root, *form, QString::fromLatin1(step.Email), QString::fromLatin1(step.Password));
        ASSERT_EQ(form->PageType(), pptUsers);
        if (step.Emails.isEmpty()) {
            EXPECT_TRUE(page->pnlUsersAndGroups->isHidden());
            EXPECT_EQ(page->lbCloudStatus->text(), QStringLiteral("Access Denied"));
            EXPECT_TRUE(form->UsersButton()->isHidden());
            continue;
        }
        EXPECT_FALSE(page->pnlUsersAndGroups->isHidden());
        EXPECT_EQ(page->lbCloudStatus->text(), QStringLiteral("Users retrieved successfully..."));
        EXPECT_EQ(page->PowerAdmin(), step.PowerAdmin);
        EXPECT_EQ(page->pnGroups->isHidden(), !step.PowerAdmin);
        EXPECT_TRUE(page->pnUsers->isEnabled());
        QStringList expected = step.Emails;
        expected.sort();
        page->cbHideInactive->setChecked(false);
        page->FillUsers();
        EXPECT_EQ(ShownEmails(*page), expected);
        EXPECT_FALSE(form->UsersButton()->isHidden());
    }

    // Signed out: nothing of the last account stays.
    WaitUntil([] { return TZTAVRestThread::QueueCount() == 0; });
    root->SetCloudConnectionMode(cmDisconnected);
    form->CloudConnectionChanged(false);
    EXPECT_TRUE(ShownEmails(*page).isEmpty());
    EXPECT_TRUE(page->UserList().empty());
    EXPECT_FALSE(page->pnUsers->isEnabled());
    EXPECT_TRUE(form->UsersButton()->isHidden());
}

// "Disconnect now" clicked while the users page shows takes the window back to the page it
// showed before, emptied of the account's users.
TEST_F(MainFormServiceTest, DisconnectingOnTheUsersPageGoesBackToThePageBefore)
{
    const int team = service->AddGroup(QStringLiteral("Team"));
    service->AddUser(QStringLiteral("admin@example.com"), QStringLiteral("secretAd"), 15, team, QStringLiteral("Adam"));
    form->show();
    for (TZTAVPageType before : {pptProject, pptReport, pptClients}) {
        SCOPED_TRACE(int(before));
        WaitUntil([] { return TZTAVRestThread::QueueCount() == 0; });
        SwitchAccount(root, *form, QStringLiteral("admin@example.com"), QStringLiteral("secretAd"));
        form->SetPageType(before);
        ASSERT_FALSE(form->UsersButton()->isHidden());
        QTest::mouseClick(form->UsersButton(), Qt::LeftButton);
        ASSERT_EQ(form->PageType(), pptUsers);
        ASSERT_FALSE(ShownEmails(*form->UsersPage()).isEmpty());

        QPointer<TCloudMenuFrame> menu = form->ShowCloudMenu();
        ASSERT_NE(menu, nullptr);
        QCoreApplication::processEvents();
        ASSERT_TRUE(menu->btnDisconnect->isVisible());
        QTest::mouseClick(menu->btnDisconnect, Qt::LeftButton);
        EXPECT_EQ(root->CloudConnectionMode(), cmDisconnected);
        EXPECT_EQ(form->PageType(), before);
        EXPECT_TRUE(form->PageFrame(before)->isVisible());
        EXPECT_FALSE(form->UsersPage()->isVisible());
        EXPECT_TRUE(ShownEmails(*form->UsersPage()).isEmpty());
        EXPECT_TRUE(form->UsersButton()->isHidden());
        TDropDownFrame::CloseFrame(menu);
        QTRY_VERIFY_WITH_TIMEOUT(!menu || !menu->window()->isVisible(), 120000);
    }
}
