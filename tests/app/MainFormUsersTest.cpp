/*
 * Tests the main window's users page against the local cloud service from the service fixture.
 * Each test signs in through SwitchAccount, shows the users page and reads its grid back through
 * ShownEmails and RowOf. OpenBoxDialogs replaces the grid dialog hooks for as long as it lives,
 * records box captions and messages, and can run a callback while a password box is open, so a
 * change made by another account lands in the middle of the user's work. ClickCellButton sends a
 * mouse move before clicking, because a cell's button only shows under the pointer. Before each
 * switch of account the tests wait until the REST thread's queue is empty, so no request of the
 * previous sign-in is still pending.
 */
#include "MainFormServiceFixture.h"

#include "cloud/ui/CloudMenu.h"
#include "cloud/ui/UsersFrame.h"
#include "controls/DropDownFrameUnit.h"
#include "grid/FloatGrid.h"
#include "grid/GridDialogs.h"
#include "grid/GridEditors.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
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
    // Validate returning 0 is the success the rest relies on. The user ID is read from the service
    // only after that sign-in, and the form is told last, once email, password, ID and mode are
    // all set.
    ASSERT_EQ(TZentavoCloud::Validate(Email, Password), 0);
    Root->SetCloudUserID(CloudServerUserID());
    Root->SetCloudConnectionMode(cmConnected);
    Form.CloudConnectionChanged(false);
}

// Row 0 is the grid's header, so the scan starts at 1. Rows with an empty Email are skipped. The
// sort makes comparisons independent of the grid's row order.
QStringList ShownEmails(TZTAVUsersFrame& Page)
{
    QStringList emails;
    for (int r = 1; r < Page.fgUsers->RowCount(); ++r)
        if (!Page.fgUsers->GetValueAsString(QStringLiteral("Email"), r).isEmpty())
            emails << Page.fgUsers->GetValueAsString(QStringLiteral("Email"), r);
    emails.sort();
    return emails;
}

// Returns -1 when no row shows the email, so callers test for a value above 0 before using the
// row.
int RowOf(TZTAVUsersFrame& Page, const QString& Email)
{
    for (int r = 1; r < Page.fgUsers->RowCount(); ++r)
        if (Page.fgUsers->GetValueAsString(QStringLiteral("Email"), r) == Email)
            return r;
    return -1;
}

// Answers the page's boxes; While runs while the box is open, as the events of a modal box do.
class OpenBoxDialogs : public TGridDialogs
{
public:
    // The constructor installs this object as the grid dialogs and keeps the hook it replaced, and
    // the destructor puts that hook back. Nested instances must therefore be destroyed in reverse
    // order of creation.
    OpenBoxDialogs() : fPrevious(SetGridDialogs(this)) {}
    ~OpenBoxDialogs() override { SetGridDialogs(fPrevious); }
    // Records the caption and runs While before filling in Value. Whatever While does happens
    // while the box counts as open, and the box then reports acceptance with Typed as the input.
    bool InputMasked(QWidget*, const QString& Caption, const QString&, QString& Value) override
    {
        Boxes << Caption;
        if (While)
            While();
        Value = Typed;
        return true;
    }
    // Messages are only recorded, never shown; the users test checks at its end that none arrived.
    void ShowMessage(QWidget*, const QString& Text) override { Messages << Text; }

    std::function<void()> While;
    QString Typed;
    QStringList Boxes, Messages;

private:
    TGridDialogs* fPrevious;
};

// Presses and releases the mouse on the button a cell shows under it; false when none shows.
bool ClickCellButton(TFloatGrid* Grid, int Col, int Row)
{
    // The move to the cell's center makes the grid show its button for that cell. GridButton may
    // be null or hidden when the cell has none, and then nothing is clicked.
    const QPoint at = Grid->CellRect(Col, Row).center();
    QMouseEvent move(QEvent::MouseMove, at, Grid->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Grid->viewport(), &move);
    TGridButton* button = Grid->GridButton();
    if (!button || !button->isVisible())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

}  // namespace

// Another administrator changes the users while this one has a "Reset" box open or edits not
// saved: the page keeps them (nothing they refer to is freed), says so and offers "Reread
// users"; the reset password and the edits reach the service with the next save. A page that
// holds nothing of the user's reloads at once, and one signed out meanwhile sets nothing.
TEST_F(MainFormServiceTest, AChangeElsewhereIsToldAndNotLoadedOverTheUsersWork)
{
    const int team = service->AddGroup(QStringLiteral("Team"));
    service->AddUser(QStringLiteral("admin@example.com"), QStringLiteral("secretAd"), 15, team, QStringLiteral("Adam"));
    service->AddUser(QStringLiteral("other@example.com"), QStringLiteral("secretOt"), 15, team, QStringLiteral("Otto"));
    service->AddUser(QStringLiteral("nora@example.com"), QStringLiteral("secretN"), 10, team, QStringLiteral("Nora"));
    service->AddUser(QStringLiteral("rita@example.com"), QStringLiteral("secretR"), 10, team, QStringLiteral("Rita"));
    auto other = Client(QStringLiteral("other@example.com"), QStringLiteral("secretOt"));
    // Lives for the whole test, so every box and message of every case below is answered and
    // recorded here.
    OpenBoxDialogs boxes;
    form->show();
    // box opens the password reset box, rename leaves an unsaved edit of Rita's name, and signOut
    // disconnects while the box is open.
    const struct {
        const char* name;
        bool box, rename, signOut;
    } cases[] = {
        {"reset box open", true, false, false},
        {"unsaved rename", false, true, false},
        {"unsaved rename, then the reset box", true, true, false},
        {"nothing of the user's", false, false, false},
        {"signed out while the box is open", true, false, true},
    };
    int n = 0;
    // Follows Rita's current password: each case that opens the box resets it. The signed-out case
    // checks that the last value still signs in.
    QString ritasPassword = QStringLiteral("secretR");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tag keeps each case's values apart: in case 1 Nora becomes "Nora 1" and the typed
        // password is "new-pass-1".
        const QString tag = QString::number(++n);
        WaitUntil([] { return TZTAVRestThread::QueueCount() == 0; });
        SwitchAccount(root, *form, QStringLiteral("admin@example.com"), QStringLiteral("secretAd"));
        form->SetPageType(pptUsers);
        TZTAVUsersFrame* page = form->UsersPage();
        ASSERT_TRUE(page);
        // Rereads the users so each case starts from the service's state, not from edits left by
        // the case before.
        page->btnUndoUsersClick();
        ASSERT_GT(RowOf(*page, QStringLiteral("rita@example.com")), 0);
        const QString ritasName = page->fgUsers->GetValueAsString(QStringLiteral("Name"), RowOf(*page, QStringLiteral("rita@example.com")));
        if (c.rename) {
            TFloatGrid* g = page->fgUsers;
            const int r = RowOf(*page, QStringLiteral("rita@example.com"));
            // Setting the text, marking the editing cell and signalling a user change together
            // leave Rita's row as unsaved work of the user.
            g->SetCellText(g->GetValueIndex(QStringLiteral("Name")), r, QStringLiteral("Rita ") + tag, true);
            g->SetEditingCell(g->GetValueIndex(QStringLiteral("Name")), r);
            g->DoChanged(csUser);
        }
        // Otto renames Nora; the service tells Adam's program, whose message check acts on it.
        const auto elsewhere = [&] {
            auto users = TJSON::CreateFromString(QStringLiteral("[{\"email\":\"nora@example.com\",\"name\":\"Nora ") + tag +
                                                 QStringLiteral("\",\"newemail\":\"\",\"hash\":\"\",\"status\":1,"
                                                                "\"groupID\":") +
                                                 QString::number(team) + QStringLiteral(",\"role\":10}]"));
            ASSERT_EQ(other->updateUsers(users.get()), 0);
            TZentavoCloud cloud;
            ASSERT_EQ(cloud.GetMessages(*root->CloudMessages()), 0);
            ASSERT_GT(root->CloudMessages()->Count(), 0);
            if (c.signOut) {
                root->SetCloudConnectionMode(cmDisconnected);
                form->CloudConnectionChanged(false);
            }
            form->CheckCloudMessages();
        };
        boxes.Typed = QStringLiteral("new-pass-") + tag;
        if (c.box) {
            // With While set, the change from elsewhere runs inside InputMasked, that is, while
            // the reset box is open. Clearing it afterwards keeps later boxes from rerunning it.
            boxes.While = elsewhere;
            const qsizetype before = boxes.Boxes.size();
            ASSERT_TRUE(ClickCellButton(page->fgUsers, page->fgUsers->GetValueIndex(QStringLiteral("Password")),
                                        RowOf(*page, QStringLiteral("rita@example.com"))));
            boxes.While = nullptr;
            // Exactly one box must have opened for the click; a missing button would already have
            // failed the ASSERT above.
            ASSERT_EQ(boxes.Boxes.size(), before + 1);
        } else {
            elsewhere();
        }
        const auto shownName = [&](const QString& Email) {
            const int r = RowOf(*page, Email);
            return r > 0 ? page->fgUsers->GetValueAsString(QStringLiteral("Name"), r) : QString();
        };

        // After the sign-out the page empties and the window leaves the users page. The password
        // typed into the box is never sent, so Rita's last password still validates.
        if (c.signOut) {
            EXPECT_TRUE(WaitUntil([&] { return ShownEmails(*page).isEmpty(); }));
            EXPECT_NE(form->PageType(), pptUsers);
            EXPECT_EQ(TZentavoCloud::Validate(QStringLiteral("rita@example.com"), ritasPassword), 0)
                << "no password set for an account no longer signed in";
            continue;
        }
        // Holding nothing of the user's, the page rereads at once: Nora's new name shows and Save
        // stays off.
        if (!c.box && !c.rename) {
            EXPECT_EQ(shownName(QStringLiteral("nora@example.com")), QStringLiteral("Nora ") + tag) << "reloaded at once";
            EXPECT_EQ(page->lbCloudStatus->text(), QStringLiteral("Users retrieved successfully..."));
            EXPECT_FALSE(page->btnSaveUsers->isEnabled());
            continue;
        }
        // Kept, told, and "Reread users" offered.
        QCoreApplication::processEvents();
        EXPECT_NE(shownName(QStringLiteral("nora@example.com")), QStringLiteral("Nora ") + tag);
        EXPECT_EQ(shownName(QStringLiteral("rita@example.com")), c.rename ? QStringLiteral("Rita ") + tag : ritasName);
        EXPECT_TRUE(page->lbCloudStatus->text().startsWith(QStringLiteral("Users were changed elsewhere.")))
            << page->lbCloudStatus->text().toStdString();
        EXPECT_TRUE(page->btnUndoUsers->isEnabled());
        EXPECT_TRUE(page->btnSaveUsers->isEnabled());

        // Saving sends Rita's rename or reset and then shows the service's state. Otto's rename of
        // Nora appears as well, and "Reread users" turns off again.
        QTest::mouseClick(page->btnSaveUsers, Qt::LeftButton);
        EXPECT_EQ(page->lbCloudStatus->text(), QStringLiteral("Users updated correctly"));
        EXPECT_EQ(shownName(QStringLiteral("nora@example.com")), QStringLiteral("Nora ") + tag) << "Otto's change kept";
        EXPECT_EQ(shownName(QStringLiteral("rita@example.com")), c.rename ? QStringLiteral("Rita ") + tag : ritasName);
        EXPECT_FALSE(page->btnUndoUsers->isEnabled());
        if (c.box) {
            EXPECT_EQ(TZentavoCloud::Validate(QStringLiteral("rita@example.com"), boxes.Typed), 0) << "the reset password arrived";
            ritasPassword = boxes.Typed;
            // Back to the fixture's account of the sign-in above.
            SwitchAccount(root, *form, QStringLiteral("admin@example.com"), QStringLiteral("secretAd"));
        }
    }
    // Across all five cases the page must not have used a message box.
    EXPECT_TRUE(boxes.Messages.isEmpty()) << boxes.Messages.join(QLatin1Char('\n')).toStdString();
}

// The users page shows the signed-in account's users and nothing of the account before: a
// change of account rebuilds a shown page at once.
TEST_F(MainFormServiceTest, TheUsersPageFollowsTheSignedInAccount)
{
    // Four users, three in Team and one in Other. Each account's list and rights are checked
    // against what the page shows.
    const int team = service->AddGroup(QStringLiteral("Team"));
    const int other = service->AddGroup(QStringLiteral("Other"));
    service->AddUser(QStringLiteral("power@example.com"), QStringLiteral("secretP"), 20, team, QStringLiteral("Paula"));
    service->AddUser(QStringLiteral("admin@example.com"), QStringLiteral("secretAd"), 15, team, QStringLiteral("Adam"));
    service->AddUser(QStringLiteral("normal@example.com"), QStringLiteral("secretN"), 10, team, QStringLiteral("Nora"));
    service->AddUser(QStringLiteral("else@example.com"), QStringLiteral("secretE"), 10, other, QStringLiteral("Elsa"));
    const QStringList team3{"admin@example.com", "normal@example.com", "power@example.com"};

    // The first account signed in is refused the page, with the users button hidden too.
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
    // An empty Emails list means the page must deny access to that account. The first and last
    // steps repeat an account, to check that returning to it rebuilds the page the same way.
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
        // Switching account keeps the window on the users page; only its content is rebuilt.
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
        // Unchecking the filter and refilling shows every user, whatever their status, so the
        // emails can be compared in full.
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
    // Each earlier page is checked in turn, since the window must return to whichever page it
    // showed before the users page.
    for (TZTAVPageType before : {pptProject, pptReport, pptClients}) {
        SCOPED_TRACE(int(before));
        WaitUntil([] { return TZTAVRestThread::QueueCount() == 0; });
        SwitchAccount(root, *form, QStringLiteral("admin@example.com"), QStringLiteral("secretAd"));
        form->SetPageType(before);
        ASSERT_FALSE(form->UsersButton()->isHidden());
        QTest::mouseClick(form->UsersButton(), Qt::LeftButton);
        ASSERT_EQ(form->PageType(), pptUsers);
        ASSERT_FALSE(ShownEmails(*form->UsersPage()).isEmpty());

        // QPointer becomes null if the menu is destroyed, which the wait below relies on.
        QPointer<TCloudMenuFrame> menu = form->ShowCloudMenu();
        ASSERT_NE(menu, nullptr);
        // Lets the menu lay out and show before its Disconnect button is checked for visibility.
        QCoreApplication::processEvents();
        ASSERT_TRUE(menu->btnDisconnect->isVisible());
        QTest::mouseClick(menu->btnDisconnect, Qt::LeftButton);
        EXPECT_EQ(root->CloudConnectionMode(), cmDisconnected);
        EXPECT_EQ(form->PageType(), before);
        EXPECT_TRUE(form->PageFrame(before)->isVisible());
        EXPECT_FALSE(form->UsersPage()->isVisible());
        EXPECT_TRUE(ShownEmails(*form->UsersPage()).isEmpty());
        EXPECT_TRUE(form->UsersButton()->isHidden());
        // The menu is closed, and the loop waits up to 120000 ms for it to be destroyed or hidden,
        // so the next round opens a fresh one.
        TDropDownFrame::CloseFrame(menu);
        QTRY_VERIFY_WITH_TIMEOUT(!menu || !menu->window()->isVisible(), 120000);
    }
}
