/*
 * Checks the users and groups page in two layers. The first tests feed TUsersPageRules a canned
 * service answer and check reading, filtering, numbering, cell colours and the update requests it
 * builds. The remaining tests drive a TZTAVUsersFrame against the test cloud service through the
 * UsersFrameTest fixture. That fixture seeds groups and users, installs FakeDialogs to script and
 * record every prompt, and signs in through UsersFrameAccount before Initialize. Results are read
 * back from the grids, the status label, the request bodies the service logged and the state it
 * stores.
 */
#include "CloudTestService.h"
#include "UsersFrameAccount.h"

#include "cloud/json/JSON.h"
#include "cloud/ui/UsersFrame.h"
#include "controls/ColorPickerButton.h"
#include "grid/FloatGrid.h"
#include "grid/GridEditors.h"
#include "grid/GridDialogs.h"
#include "platform/core/CountingTimer.h"
#include "platform/core/Format.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitterHandle>

namespace {

// An answer of a PowerAdmin: two groups (one inactive) and five users.
const char* PowerAnswer = R"({"Groups":[
  {"ID":5,"Name":"Team","maxUsers":10,"color":3368652,"owner":"p@x.org"},
  {"ID":6,"Name":"Old","maxUsers":-1,"color":65280}],
 "Users":[
  {"ID":1,"email":"anna@x.org","name":"Anna","status":1,"role":15,"lastlogin":"2026-12-01 10:00:00","groupID":5,
   "norecords":3,"notransactions":4,"datatransfer":3072,"revoked":0},
  {"ID":2,"email":"bob@x.org","name":"bob","status":0,"role":10,"lastlogin":"","groupID":5,
   "norecords":1,"notransactions":1,"datatransfer":1024,"revoked":0},
  {"ID":3,"email":"carl@x.org","name":"Carl","status":1,"role":10,"lastlogin":"","groupID":6,
   "norecords":0,"notransactions":0,"datatransfer":0,"revoked":1},
  {"ID":4,"email":"dora@y.org","name":"Dora","status":1,"role":5,"lastlogin":"","groupID":0,
   "norecords":0,"notransactions":0,"datatransfer":0,"revoked":0},
  {"ID":7,"email":"emil@x.org","name":"Annegret","status":1,"role":0,"lastlogin":"","groupID":5,
   "norecords":0,"notransactions":0,"datatransfer":0,"revoked":0}]})";

// Wraps TJSON::CreateFromString for the raw UTF-8 literals; callers pass *Answer(...) straight
// into ReadAnswer, so the parsed tree lives only until the end of that full expression.
std::unique_ptr<TJSON> Answer(const char* Text)
{
    return TJSON::CreateFromString(QString::fromUtf8(Text));
}

// Collects the shown user names in row order, so a case compares the whole filtered list at once,
// order included.
QStringList Names(const std::vector<TUserRowView>& Rows)
{
    QStringList names;
    for (const auto& r : Rows)
        names << r.User->Name;
    return names;
}

// Like Names, but collects the Nr texts the filter assigns: a running number, an empty string or
// "X".
QStringList Numbers(const std::vector<TUserRowView>& Rows)
{
    QStringList nr;
    for (const auto& r : Rows)
        nr << r.Nr;
    return nr;
}

}  // namespace

// ReadAnswer is expected to set PowerAdmin for this answer with its "Groups" array; group 0 is
// found although the answer lists no such group, and group 6 has no "owner" member, hence
// "(unknown)".
TEST(UsersPageRules, ReadsThePowerAdminAnswer)
{
    TUsersPageRules rules;
    rules.ReadAnswer(*Answer(PowerAnswer));
    EXPECT_TRUE(rules.PowerAdmin);
    EXPECT_TRUE(rules.HasUsers);
    EXPECT_EQ(rules.GroupList.ToStringList(), (QStringList{QStringLiteral("Team"), QStringLiteral("Old")}));
    // Objects(1) is the ID stored beside the second name, so the list keeps answer order: Team,
    // then Old.
    EXPECT_EQ(rules.GroupList.Objects(1), 6);
    ASSERT_NE(rules.FindGroup(0), nullptr);
    EXPECT_EQ(rules.FindGroup(0)->color, clWhite);
    EXPECT_EQ(rules.FindGroup(5)->Owner, QStringLiteral("p@x.org"));
    EXPECT_EQ(rules.FindGroup(6)->Owner, QStringLiteral("(unknown)"));
    // Active users counted, transfer, transactions and records summed.
    EXPECT_EQ(rules.FindGroup(5)->ActiveUsers, 2);
    EXPECT_EQ(rules.FindGroup(5)->TotalTransfer, 4096);
    EXPECT_EQ(rules.FindGroup(5)->notransactions, 5);
    EXPECT_EQ(rules.FindGroup(5)->norecords, 4);
    EXPECT_EQ(rules.UserList.size(), 5u);
    // Roles is read only after RebuildRoles; for a PowerAdmin the list reaches "PowerAdmin", whose
    // object at index 4 is the role value 20.
    rules.RebuildRoles();
    EXPECT_EQ(rules.Roles.ToStringList(), (QStringList{QStringLiteral("Readonly"), QStringLiteral("Restricted"),
                                                       QStringLiteral("Normal"), QStringLiteral("Admin"),
                                                       QStringLiteral("PowerAdmin")}));
    EXPECT_EQ(rules.Roles.Objects(4), 20);
    EXPECT_TRUE(rules.GroupTotalText().isEmpty()) << "two groups: no single-group line";
    // With true the inactive group is left out, so one of the two groups remains.
    EXPECT_EQ(rules.GroupsShown(true).size(), 1u);
    EXPECT_EQ(rules.GroupsShown(false).size(), 2u);
}

TEST(UsersPageRules, AdminAnswerGivesTheGroupLine)
{
    TUsersPageRules rules;
    // A single "Group" object instead of a "Groups" array: PowerAdmin stays false and role 20 is
    // missing from the rebuilt list.
    rules.ReadAnswer(*Answer(R"({"Group":{"ID":5,"Name":"Team","maxUsers":10,"color":255},"Users":[
      {"ID":1,"email":"a@x.org","name":"A","status":1,"role":15,"groupID":5,"datatransfer":3072},
      {"ID":2,"email":"b@x.org","name":"B","status":0,"role":20,"groupID":5,"datatransfer":1024}]})"));
    EXPECT_FALSE(rules.PowerAdmin);
    rules.RebuildRoles();
    EXPECT_EQ(rules.Roles.IndexOfObject(20), -1);
    // Only A has status 1, so one is active; "Total users" shows maxUsers 10; transfer 3072 + 1024
    // = 4096 bytes prints as 4.0 kb.
    EXPECT_EQ(rules.GroupTotalText(),
              QStringLiteral("Team: Number of active users: 1; Total users: 10; Total transfer: 4.0 kb"));
    // A group id below 0 is no group.
    TUsersPageRules none;
    none.ReadAnswer(*Answer(R"({"Group":{"ID":-1},"Users":[]})"));
    EXPECT_EQ(none.GroupList.Count(), 0);
    EXPECT_TRUE(none.GroupTotalText().isEmpty());
}

// Each case runs Filter on one PowerAnswer load with a set of checked group IDs, a search text and
// the hide-inactive flag, and lists the names and Nr texts expected.
TEST(UsersPageRules, FilterAndNumbering)
{
    struct Case
    {
        QSet<int> checked;
        QString search;
        bool hideInactive;
        QStringList names;
        QStringList nr;
    };
    const Case cases[] = {
        {{}, QString(), false, {"Anna", "bob", "Carl", "Dora", "Annegret"}, {"1", "", "X", "2", "3"}},
        {{}, QString(), true, {"Anna", "Carl", "Dora", "Annegret"}, {"1", "X", "2", "3"}},
        // Lower-case search finds capitalised names; the e-mail follows the name directly.
        {{}, QStringLiteral("ann"), false, {"Anna", "Annegret"}, {"1", "2"}},
        {{}, QStringLiteral("ANNAANNA@"), false, {"Anna"}, {"1"}},
        {{}, QStringLiteral("y.org"), false, {"Dora"}, {"1"}},
        {{5}, QString(), false, {"Anna", "bob", "Annegret"}, {"1", "", "2"}},
        {{5, 6}, QString(), true, {"Anna", "Carl", "Annegret"}, {"1", "X", "2"}},
        {{0}, QStringLiteral("nobody"), false, {}, {}},
    };
    TUsersPageRules rules;
    rules.ReadAnswer(*Answer(PowerAnswer));
    for (const Case& c : cases) {
        const auto rows = rules.Filter(c.checked, c.search, c.hideInactive);
        EXPECT_EQ(Names(rows), c.names) << c.search.toStdString();
        EXPECT_EQ(Numbers(rows), c.nr) << c.search.toStdString();
        // Ties FilteredUsers to the returned rows; later calls such as FindShownUser and
        // UsersRequest work on this set.
        EXPECT_EQ(rules.FilteredUsers.size(), rows.size());
    }
    // The sums follow the users shown.
    rules.Filter({}, QStringLiteral("bob"), false);
    EXPECT_EQ(rules.FindGroup(5)->ActiveUsers, 0);
    EXPECT_EQ(rules.FindGroup(5)->TotalTransfer, 1024);
}

TEST(UsersPageRules, Colours)
{
    TUsersPageRules rules;
    rules.ReadAnswer(*Answer(PowerAnswer));
    // Group 5's colour as read from PowerAnswer.
    const TColor team = 3368652;
    struct Case
    {
        int group, row;
        bool groupColumn;
        TColor expected;
    };
    // In the group column a group shows its own colour and group 0 shows white. Group 0 cells
    // elsewhere alternate between 0xFDFDFD (row 1) and 0xFAFAFA (row 2). The unknown group 99
    // falls back to the plain row-2 colour even in the group column.
    const Case cases[] = {
        {5, 1, false, SetLuminance(team, 230)}, {5, 2, false, SetLuminance(team, 227)},
        {5, 1, true, team},                     {0, 1, true, clWhite},
        {0, 1, false, 0xFDFDFD},                {0, 2, false, 0xFAFAFA},
        {99, 2, true, 0xFAFAFA},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rules.UserCellColor(c.group, c.row, c.groupColumn), c.expected) << c.group << " " << c.row;
    // Guards the table above: if both luminances gave one colour, odd and even rows could not be
    // told apart.
    EXPECT_NE(SetLuminance(team, 230), SetLuminance(team, 227));
    // Group text is painted in the colour that contrasts with the group's own.
    EXPECT_EQ(rules.UserGroupTextColor(5), ContrastTextColor(team));
    // Nr texts: "X" red, a number black, empty gray.
    EXPECT_EQ(TUsersPageRules::NrTextColor(QStringLiteral("X")), clRed);
    EXPECT_EQ(TUsersPageRules::NrTextColor(QStringLiteral("3")), clBlack);
    EXPECT_EQ(TUsersPageRules::NrTextColor(QString()), clGray);
}

TEST(UsersPageRules, Requests)
{
    TUsersPageRules rules;
    rules.ReadAnswer(*Answer(PowerAnswer));
    // OwnRole is set by hand here; as PowerAdmin, each row's edits are expected to go out as
    // given.
    rules.OwnRole = RolePowerAdmin;
    rules.Filter({}, QString(), false);
    // Filter fills the shown users that rows are matched against; an empty row list still yields
    // the array "[]", not null.
    EXPECT_EQ(rules.UsersRequest({})->Text(), QStringLiteral("[]"));
    // The password is set on the shown user, not in the row, and this is what ends up hashed.
    rules.FindShownUser(2)->Password = QStringLiteral("n3w");
    // Row values are ID, e-mail, name, status, group and role. Anna's address is unchanged, so
    // "newemail" is empty. Bob's new address goes into "newemail" while "email" keeps the loaded
    // one, and his password goes out only as its hash.
    auto users = rules.UsersRequest({{1, QStringLiteral("anna@x.org"), QStringLiteral("Anna B"), 1, 5, 15},
                                     {2, QStringLiteral("robert@x.org"), QStringLiteral("bob"), 0, 6, 10}});
    ASSERT_TRUE(users);
    // The replace removes the space after each key, so the text compare does not depend on how the
    // JSON writer spaces members.
    EXPECT_EQ(users->Text().replace(QStringLiteral("\": "), QStringLiteral("\":")),
              QStringLiteral("[{\"email\":\"anna@x.org\",\"name\":\"Anna B\",\"newemail\":\"\",\"hash\":\"\",\"status\":1,"
                             "\"groupID\":5,\"role\":15},{\"email\":\"bob@x.org\",\"name\":\"bob\",\"newemail\":"
                             "\"robert@x.org\",\"hash\":\"") +
                  UsersFrameAccount::Hash(QStringLiteral("n3w")) +
                  QStringLiteral("\",\"status\":0,\"groupID\":6,\"role\":10}]"));
    // Signed in as Bob, below Anna's role (15): her row keeps everything as loaded, whatever the
    // row holds; his own row goes out whole.
    rules.OwnRole = 10;
    rules.OwnID = 2;
    // A password is put on Anna's user to show that it is not hashed into her row when she is
    // above the caller.
    rules.FindShownUser(1)->Password = QStringLiteral("takeover");
    users = rules.UsersRequest({{1, QStringLiteral("me@y.org"), QStringLiteral("Anna C"), 0, 6, 20},
                                {2, QStringLiteral("robert@x.org"), QStringLiteral("bob"), 0, 6, 10}});
    ASSERT_TRUE(users);
    EXPECT_EQ(users->Text().replace(QStringLiteral("\": "), QStringLiteral("\":")),
              QStringLiteral("[{\"email\":\"anna@x.org\",\"name\":\"Anna\",\"newemail\":\"\",\"hash\":\"\",\"status\":1,"
                             "\"groupID\":5,\"role\":15},{\"email\":\"bob@x.org\",\"name\":\"bob\",\"newemail\":"
                             "\"robert@x.org\",\"hash\":\"") +
                  UsersFrameAccount::Hash(QStringLiteral("n3w")) +
                  QStringLiteral("\",\"status\":0,\"groupID\":6,\"role\":10}]"));
    // AboveOwnRole compares the user's loaded role with OwnRole: 15 is above 10, while an equal
    // role is not.
    EXPECT_TRUE(rules.AboveOwnRole(*rules.FindShownUser(1)));
    EXPECT_FALSE(rules.AboveOwnRole(*rules.FindShownUser(2))) << "the same role is no peer above";
    // KeepsAccount is false for the row whose ID is OwnID, so that row's new address and hash go
    // out.
    EXPECT_FALSE(rules.KeepsAccount(*rules.FindShownUser(2))) << "the own account";
    // Bob as another user of the same role: a peer's row sends its new name only.
    rules.OwnID = 99;
    EXPECT_TRUE(rules.KeepsAccount(*rules.FindShownUser(2)));
    users = rules.UsersRequest({{2, QStringLiteral("robert@x.org"), QStringLiteral("Bobby"), 1, 6, 5}});
    ASSERT_TRUE(users);
    EXPECT_EQ(users->Text().replace(QStringLiteral("\": "), QStringLiteral("\":")),
              QStringLiteral("[{\"email\":\"bob@x.org\",\"name\":\"Bobby\",\"newemail\":\"\",\"hash\":\"\",\"status\":0,"
                             "\"groupID\":5,\"role\":10}]"));
    // WipePasswords clears passwords held on shown users, such as bob's "n3w".
    rules.WipePasswords();
    EXPECT_TRUE(rules.FindShownUser(2)->Password.isEmpty());
    // A row whose user is not shown sends nothing.
    rules.Filter({}, QStringLiteral("dora"), false);
    // After filtering on "dora" only ID 4 is shown, so the row for ID 1 finds no user and the
    // request is null.
    EXPECT_FALSE(rules.UsersRequest({{1, QString(), QString(), 1, 5, 15}}));

    // GroupsRequest is static and writes ID, name, maxusers and color in that order, with
    // lower-case "maxusers" unlike the answer's "maxUsers".
    EXPECT_EQ(TUsersPageRules::GroupsRequest({{5, QStringLiteral("Crew"), 12, 255}})->Text().replace(QStringLiteral("\": "), QStringLiteral("\":")),
              QStringLiteral("[{\"ID\":5,\"name\":\"Crew\",\"maxusers\":12,\"color\":255}]"));
    // The group for an added user: the single checked ID when exactly one is checked, otherwise 0.
    EXPECT_EQ(TUsersPageRules::NewUserGroup({}), 0);
    EXPECT_EQ(TUsersPageRules::NewUserGroup({6}), 6);
    EXPECT_EQ(TUsersPageRules::NewUserGroup({5, 6}), 0);

    TDateTime t = 0;
    EXPECT_TRUE(TUsersPageRules::LastLoginTime(QStringLiteral("2026-12-01 10:00:00"), t));
    // The login text becomes a day count, and 10:00:00 adds 10/24 of a day. A space or "T" between
    // date and time is accepted; a non-date or an empty text returns false.
    EXPECT_DOUBLE_EQ(t, 46357 + 10.0 / 24);
    EXPECT_TRUE(TUsersPageRules::LastLoginTime(QStringLiteral("2026-12-01T10:00:00"), t));
    EXPECT_FALSE(TUsersPageRules::LastLoginTime(QStringLiteral("never"), t));
    EXPECT_FALSE(TUsersPageRules::LastLoginTime(QString(), t));
}

namespace {

// Replaces the grid dialogs so tests can script answers and read back every caption and message.
// InputMasked hands back masked and reports a cancel while masked is a null QString, its default
// state; the other inputs always report OK.
class FakeDialogs : public TGridDialogs
{
public:
    void ShowMessage(QWidget*, const QString& Text) override { messages << Text; }
    bool InputMasked(QWidget*, const QString& Caption, const QString& Prompt, QString& Value) override
    {
        // Recorded as Caption/Prompt, so a test compares the whole exchange with one string.
        prompts << Caption + QLatin1Char('/') + Prompt;
        Value = masked;
        return !masked.isNull();
    }
    bool InputQuery(QWidget*, const QString& Caption, const QString& Prompt, QString& Value) override
    {
        prompts << Caption + QLatin1Char('/') + Prompt;
        Value = query;
        return true;
    }
    bool InputQueryFields(QWidget*, const QString& Caption, const QStringList& Prompts, QStringList& Values) override
    {
        prompts << Caption + QLatin1Char('/') + Prompts.join(QLatin1Char('/'));
        Values = fields;
        return true;
    }

    // fields answers InputQueryFields, query answers InputQuery and masked answers InputMasked;
    // messages and prompts only accumulate.
    QStringList messages, prompts, fields;
    QString masked, query;
};

class UsersFrameTest : public CloudServiceTest
{
protected:
    void SetUp() override
    {
        CloudServiceTest::SetUp();
        // Points the stored account at this test's service before any sign-in.
        UsersFrameAccount::Reset(service->URL());
        // Team (at most 10 users) and Other (5); all four users use the password "pw": Paula role
        // 20, Adam 15 and nina 10 in Team, Zed 10 in Other. The returned IDs are kept for lookups.
        team = service->AddGroup(QStringLiteral("Team"), 10, 0x3366CC);
        other = service->AddGroup(QStringLiteral("Other"), 5, 0x00FF00);
        power = service->AddUser(QStringLiteral("power@x.org"), QStringLiteral("pw"), 20, team, QStringLiteral("Paula"));
        admin = service->AddUser(QStringLiteral("admin@x.org"), QStringLiteral("pw"), 15, team, QStringLiteral("Adam"));
        normal = service->AddUser(QStringLiteral("normal@x.org"), QStringLiteral("pw"), 10, team, QStringLiteral("nina"));
        outside = service->AddUser(QStringLiteral("zed@x.org"), QStringLiteral("pw"), 10, other, QStringLiteral("Zed"));
        // The old dialogs are kept for TearDown, and the frame is built only once the fakes are
        // installed.
        previous = SetGridDialogs(&dialogs);
        frame = std::make_unique<TZTAVUsersFrame>();
        frame->resize(1200, 700);
    }
    void TearDown() override
    {
        // The frame goes first while the fake dialogs are still installed, then the old dialogs
        // return, then the service and the account are cleared.
        frame.reset();
        SetGridDialogs(previous);
        CloudServiceTest::TearDown();
        UsersFrameAccount::Clear();
    }

    void SignIn(const QString& Email)
    {
        // Sign-in must return 0 and store the account before Initialize, which then loads the page
        // as that user.
        ASSERT_EQ(UsersFrameAccount::SignIn(Email, QStringLiteral("pw")), 0);
        frame->Initialize();
    }

    int Row(const QString& Email)
    {
        // Row 0 is the header, so data rows start at 1; -1 means the address is not listed.
        for (int r = 1; r < frame->fgUsers->RowCount(); ++r)
            if (frame->fgUsers->GetValueAsString(QStringLiteral("Email"), r) == Email)
                return r;
        return -1;
    }
    int GroupRow(int ID)
    {
        // Matches the ID held in the Name column rather than its text, so a renamed group is still
        // found.
        for (int r = 1; r < frame->fgGroups->RowCount(); ++r)
            if (frame->fgGroups->GetValueID(QStringLiteral("Name"), r) == ID)
                return r;
        return -1;
    }
    void Edit(TFloatGrid* Grid, const QString& Name, int Row, const QString& Text)
    {
        // Sets the text, makes that cell the editing cell and fires DoChanged as a user change, so
        // the frame's change handling runs as after a typed edit.
        Grid->SetCellText(Grid->GetValueIndex(Name), Row, Text, true);
        Grid->SetEditingCell(Grid->GetValueIndex(Name), Row);
        Grid->DoChanged(csUser);
    }
    // The body of the last request of Method.
    QByteArray LastBody(const QString& Method)
    {
        QByteArray body;
        // Later matching requests overwrite earlier ones, leaving the newest body; the result is
        // empty if Method was never sent.
        for (const auto& r : service->Requests())
            if (r.Method == Method)
                body = r.Body;
        return body;
    }
    QJsonObject StoredUser(int ID)
    {
        // Reads what the service now stores, independent of the frame; returns an empty object if
        // ID is absent.
        for (const auto v : service->State().value(QStringLiteral("users")).toArray())
            if (v.toObject().value(QStringLiteral("ID")).toInt() == ID)
                return v.toObject();
        return {};
    }

    int team = 0, other = 0, power = 0, admin = 0, normal = 0, outside = 0;
    FakeDialogs dialogs;
    TGridDialogs* previous = nullptr;
    std::unique_ptr<TZTAVUsersFrame> frame;
};

}  // namespace

TEST_F(UsersFrameTest, PowerAdminView)
{
    SignIn(QStringLiteral("power@x.org"));
    EXPECT_TRUE(frame->pnlUsersAndGroups->isVisibleTo(frame.get()));
    EXPECT_TRUE(frame->pnGroups->isVisibleTo(frame.get()));
    EXPECT_TRUE(frame->Splitter1->isVisibleTo(frame.get()));
    EXPECT_TRUE(frame->PowerAdmin());
    // Eleven user columns, one more than the Admin view has.
    EXPECT_EQ(frame->fgUsers->ColCount(), 11);
    EXPECT_NE(frame->Roles().IndexOf(QStringLiteral("PowerAdmin")), -1);
    // Header plus the two seeded groups.
    EXPECT_EQ(frame->fgGroups->RowCount(), 3);
    EXPECT_FALSE(frame->lbGroupTotal->isVisibleTo(frame.get()));
    EXPECT_TRUE(frame->fgUsers->isEnabled());
    EXPECT_TRUE(frame->btnAddUser->isEnabled());
    EXPECT_FALSE(frame->btnSaveUsers->isEnabled());
    EXPECT_FALSE(frame->btnSaveGroups->isEnabled());
    EXPECT_EQ(frame->lbCloudStatus->text(), QStringLiteral("Users retrieved successfully..."));
    // All four users, with the group shown by name and painted in its colour.
    EXPECT_EQ(frame->fgUsers->RowCount(), 5);
    const int r = Row(QStringLiteral("zed@x.org"));
    ASSERT_GT(r, 0);
    EXPECT_EQ(frame->fgUsers->GetCellDisplay(frame->fgUsers->GetValueIndex(QStringLiteral("Group")), r),
              QStringLiteral("Other"));
    // The cell shows "Reset" while its value is the mask, so no password text appears.
    EXPECT_EQ(frame->fgUsers->GetCellDisplay(frame->fgUsers->GetValueIndex(QStringLiteral("Password")), r),
              QStringLiteral("Reset"));
    EXPECT_EQ(frame->fgUsers->GetValueAsString(QStringLiteral("Password"), r), PasswordMask());
    TColor c = 0;
    // Called with no sender; Zed's group cell takes Other's colour.
    frame->fgUsers->OnGetCellColor(nullptr, frame->fgUsers->GetValueIndex(QStringLiteral("Group")), r, c);
    EXPECT_EQ(c, TColor(0x00FF00));
    EXPECT_EQ(frame->fgGroups->GetCellDisplay(frame->fgGroups->GetValueIndex(QStringLiteral("MaxUsers")), GroupRow(other)),
              QStringLiteral("5"));
    // All three seeded Team users count as active.
    EXPECT_EQ(frame->fgGroups->GetValueAsInteger(QStringLiteral("ActiveUsers"), GroupRow(team)), 3);
}

TEST_F(UsersFrameTest, AdminViewAndRoleBelowFifteen)
{
    SignIn(QStringLiteral("admin@x.org"));
    EXPECT_FALSE(frame->PowerAdmin());
    EXPECT_EQ(frame->fgUsers->ColCount(), 10);
    EXPECT_FALSE(frame->pnGroups->isVisibleTo(frame.get()));
    EXPECT_FALSE(frame->Splitter1->isVisibleTo(frame.get()));
    EXPECT_EQ(frame->Roles().IndexOf(QStringLiteral("PowerAdmin")), -1);
    EXPECT_TRUE(frame->lbGroupTotal->isVisibleTo(frame.get()));
    // With no groups grid, one line gives the group's totals; 0.0 kb because the seeded users have
    // no transfer.
    EXPECT_EQ(frame->lbGroupTotal->text(),
              QStringLiteral("Team: Number of active users: 3; Total users: 10; Total transfer: 0.0 kb"));
    // Header plus Team's three users; Zed in Other is not listed.
    EXPECT_EQ(frame->fgUsers->RowCount(), 4) << "only the admin's group";
    // The PowerAdmin of the group shows its role, which the Admin may not change nor give.
    const int role = frame->fgUsers->GetValueIndex(QStringLiteral("Role"));
    EXPECT_EQ(frame->fgUsers->GetCellDisplay(role, Row(QStringLiteral("power@x.org"))), QStringLiteral("PowerAdmin"));
    EXPECT_FALSE(frame->fgUsers->IsCellEnabled(role, Row(QStringLiteral("power@x.org"))));
    EXPECT_EQ(frame->fgUsers->GetCellStrings(role, Row(QStringLiteral("normal@x.org")))->IndexOf(QStringLiteral("PowerAdmin")),
              -1);
    EXPECT_TRUE(frame->fgUsers->isEnabled());
    // Nor is its name, password, address or status offered: no "Reset" under the mouse, no edit.
    // The Admin's own account and the users below are offered all of it.
    frame->show();
    // Moves the mouse over the row's Password cell and, if the grid button appears, sends it a
    // press and a release. It counts as offered only when exactly one prompt is added; masked is
    // null, so the dialog reports a cancel and nothing is reset.
    const auto resetOffered = [&](const QString& Email) {
        TFloatGrid* g = frame->fgUsers;
        const QPoint at = g->CellRect(g->GetValueIndex(QStringLiteral("Password")), Row(Email)).center();
        QMouseEvent move(QEvent::MouseMove, at, g->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(g->viewport(), &move);
        if (!g->GridButton() || !g->GridButton()->isVisible())
            return false;
        const qsizetype asked = dialogs.prompts.size();
        QWidget* b = g->GridButton();
        const QPoint mid = b->rect().center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, mid, b->mapToGlobal(mid), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(b, &e);
        }
        return dialogs.prompts.size() == asked + 1;
    };
    for (const char* email : {"power@x.org", "admin@x.org", "normal@x.org"}) {
        SCOPED_TRACE(email);
        const QString address = QString::fromLatin1(email);
        const bool above = address == QLatin1String("power@x.org");
        EXPECT_EQ(resetOffered(address), !above);
        for (const char* column : {"Email", "Status"})
            EXPECT_EQ(frame->fgUsers->CellReadOnly(frame->fgUsers->GetValueIndex(QString::fromLatin1(column)), Row(address)), above)
                << column;
        EXPECT_EQ(frame->fgUsers->CellReadOnly(frame->fgUsers->GetValueIndex(QStringLiteral("Name")), Row(address)), above);
    }
    const qsizetype asked = dialogs.prompts.size();
    // Calling the handler directly on the PowerAdmin's row must not prompt either.
    frame->fgUsersButtonClick(frame->fgUsers->GetValueIndex(QStringLiteral("Password")), Row(QStringLiteral("power@x.org")));
    EXPECT_EQ(dialogs.prompts.size(), asked) << "not by a call either";

    // A role below 15: the service refuses the list, the panel hides and editing stays off.
    auto second = std::make_unique<TZTAVUsersFrame>();
    frame.swap(second);
    SignIn(QStringLiteral("normal@x.org"));
    EXPECT_FALSE(frame->pnlUsersAndGroups->isVisibleTo(frame.get()));
    EXPECT_FALSE(frame->fgUsers->isEnabled());
    EXPECT_FALSE(frame->btnAddUser->isEnabled());
    // The service refuses role 10 with code -105, and its text becomes the status line.
    EXPECT_EQ(frame->lbCloudStatus->text(), UsersFrameAccount::CodeStr(-105));
}

TEST_F(UsersFrameTest, FillingFromTheAnswer)
{
    // qCompress puts a four-byte length before the zlib data; mid(4) drops it, so the canned
    // listGroups answer is PowerAnswer as a bare compressed stream.
    service->SetCannedAnswer(QStringLiteral("listGroups"), qCompress(QByteArray(PowerAnswer)).mid(4));
    SignIn(QStringLiteral("power@x.org"));
    // Unchecked so bob, with status 0, stays in the list.
    frame->cbHideInactive->setChecked(false);
    frame->FillUsers();
    TFloatGrid* g = frame->fgUsers;
    const int nr = g->GetValueIndex(QStringLiteral("Nr"));
    QStringList shown;
    for (int r = 1; r < g->RowCount(); ++r)
        shown << g->GetValueAsString(QStringLiteral("Nr"), r);
    // The same numbering as in the rules test, now in grid rows 1 to 5.
    EXPECT_EQ(shown, (QStringList{"1", "", "X", "2", "3"}));
    struct Case
    {
        int row;
        TColor text;
    };
    // Rows 1, 2 and 3 hold "1", the empty Nr and "X", painted black, gray and red.
    for (const Case& c : {Case{1, clBlack}, Case{2, clGray}, Case{3, clRed}}) {
        TColor t = clWindowText;
        g->OnGetTextColor(nullptr, nr, c.row, t);
        EXPECT_EQ(t, c.text) << c.row;
    }
    // Row colours follow the group of the row: luminance 230 on odd rows, 227 on even ones.
    TColor c1 = 0, c2 = 0, c4 = 0;
    // Rows 1 and 2 are Anna and bob of group 5; row 4 is Dora of group 0, whose group cell is
    // white.
    g->OnGetCellColor(nullptr, nr, 1, c1);
    g->OnGetCellColor(nullptr, nr, 2, c2);
    g->OnGetCellColor(nullptr, g->GetValueIndex(QStringLiteral("Group")), 4, c4);
    EXPECT_EQ(c1, SetLuminance(3368652, 230));
    EXPECT_EQ(c2, SetLuminance(3368652, 227));
    EXPECT_EQ(c4, clWhite);
    // Anna's 3072 bytes show as 3.0 kb.
    EXPECT_EQ(g->GetCellDisplay(g->GetValueIndex(QStringLiteral("datatransfer")), 1), QStringLiteral("3.0 kb"));
    // Anna's login parses to the same day count as in the rules test.
    EXPECT_NEAR(g->GetValueAsDateTime(QStringLiteral("LastLogin"), 1), 46357 + 10.0 / 24, 1e-6);
    EXPECT_EQ(g->GetValueID(QStringLiteral("Status"), 3), 1) << "the revoked mark";
    frame->edSearch->setText(QStringLiteral("nobody"));
    frame->FillUsers();
    EXPECT_EQ(g->RowCount(), 1) << "no user: no row";
    frame->edSearch->clear();
    frame->FillUsers();

    // Checking a group filters at once; hiding inactive groups keeps the check.
    frame->fgGroups->SetValueAsBool(QStringLiteral("Filter"), GroupRow(6), true);
    frame->fgGroups->SetEditingCell(0, GroupRow(6));
    frame->fgGroups->DoChanged(csUser);
    EXPECT_EQ(g->RowCount(), 2);
    EXPECT_FALSE(frame->btnSaveGroups->isEnabled());
    // Only the header and Team remain. The tick was on the now hidden Old, so all five users
    // return below the header.
    frame->cbHideInactiveGroups->setChecked(true);
    frame->cbHideInactiveGroupsClick();
    EXPECT_EQ(frame->fgGroups->RowCount(), 2);
    EXPECT_EQ(g->RowCount(), 6) << "the checked group was hidden: no filter left";
}

TEST_F(UsersFrameTest, SearchDebounce)
{
    SignIn(QStringLiteral("power@x.org"));
    ASSERT_EQ(frame->fgUsers->RowCount(), 5);
    // Three letters typed quickly: each restarts the count.
    for (const char* text : {"n", "ni", "nin"}) {
        // Each new text restarts the count, and the one tick that follows leaves the timer
        // running.
        frame->edSearch->setText(QString::fromLatin1(text));
        frame->Timer1->Tick();
        EXPECT_TRUE(frame->Timer1->Enabled());
    }
    // The second tick after "nin": still all rows.
    frame->Timer1->Tick();
    EXPECT_EQ(frame->fgUsers->RowCount(), 5) << "not before the third tick after the last letter";
    EXPECT_TRUE(frame->Timer1->Enabled());
    // The third tick runs the search and stops the timer; "nin" matches only nina.
    frame->Timer1->Tick();
    EXPECT_FALSE(frame->Timer1->Enabled());
    ASSERT_EQ(frame->fgUsers->RowCount(), 2);
    EXPECT_EQ(frame->fgUsers->GetValueAsString(QStringLiteral("Name"), 1), QStringLiteral("nina"));
}

TEST_F(UsersFrameTest, SavingUsers)
{
    SignIn(QStringLiteral("power@x.org"));
    // Nothing changed: an empty list goes out.
    frame->btnSaveUsersClick();
    const QJsonObject empty = QJsonDocument::fromJson(LastBody(QStringLiteral("updateUsers"))).object();
    EXPECT_TRUE(empty.value(QStringLiteral("users")).isArray());
    EXPECT_TRUE(empty.value(QStringLiteral("users")).toArray().isEmpty());
    EXPECT_EQ(frame->lbCloudStatus->text(), QStringLiteral("Users updated correctly"));

    const int r = Row(QStringLiteral("normal@x.org"));
    // Changing nina's address counts as an edit, which enables save and undo.
    Edit(frame->fgUsers, QStringLiteral("Email"), r, QStringLiteral("nina@x.org"));
    EXPECT_TRUE(frame->btnSaveUsers->isEnabled());
    EXPECT_TRUE(frame->btnUndoUsers->isEnabled());
    // The padded entry is trimmed before hashing, as the expected Hash of "fresh-pass" below
    // shows.
    dialogs.masked = QStringLiteral("  fresh-pass ");
    // Reset on Zed's row asks once, with the caption "Reset Password" and the prompt "Password".
    frame->fgUsersButtonClick(frame->fgUsers->GetValueIndex(QStringLiteral("Password")), Row(QStringLiteral("zed@x.org")));
    EXPECT_EQ(dialogs.prompts, QStringList{QStringLiteral("Reset Password/Password")});
    frame->btnSaveUsersClick();
    const QByteArray body = LastBody(QStringLiteral("updateUsers"));
    const QJsonArray users = QJsonDocument::fromJson(body).object().value(QStringLiteral("users")).toArray();
    ASSERT_EQ(users.size(), 2) << body.constData();
    // Member order as the service expects it.
    const int at = body.indexOf("\"users\"");
    int last = at;
    for (const char* m : {"\"email\"", "\"name\"", "\"newemail\"", "\"hash\"", "\"status\"", "\"groupID\"", "\"role\""}) {
        const int p = body.indexOf(m, at);
        EXPECT_GT(p, last) << m;
        last = p;
    }
    // Two users go out: nina with her new address and no hash, and Zed with his own address, the
    // new hash and his unchanged group.
    for (const auto v : users) {
        const QJsonObject u = v.toObject();
        if (u.value(QStringLiteral("email")).toString() == QStringLiteral("normal@x.org")) {
            EXPECT_EQ(u.value(QStringLiteral("newemail")).toString(), QStringLiteral("nina@x.org"));
            EXPECT_EQ(u.value(QStringLiteral("hash")).toString(), QString());
        } else {
            EXPECT_EQ(u.value(QStringLiteral("email")).toString(), QStringLiteral("zed@x.org"));
            EXPECT_EQ(u.value(QStringLiteral("newemail")).toString(), QString());
            EXPECT_EQ(u.value(QStringLiteral("hash")).toString(), UsersFrameAccount::Hash(QStringLiteral("fresh-pass")));
            EXPECT_EQ(u.value(QStringLiteral("groupID")).toInt(), other);
        }
    }
    // Only the hash travels; the entered text never appears in the body.
    EXPECT_FALSE(body.contains("fresh-pass"));
    EXPECT_EQ(frame->lbCloudStatus->text(), QStringLiteral("Users updated correctly"));
    // The service now holds nina's new address and accepts Zed's new password.
    EXPECT_EQ(StoredUser(normal).value(QStringLiteral("email")).toString(), QStringLiteral("nina@x.org"));
    EXPECT_EQ(UsersFrameAccount::Validate(QStringLiteral("zed@x.org"), QStringLiteral("fresh-pass")), 0);
    // After the save, passwords are cleared on the loaded users and the list is read again from
    // the service.
    for (const auto& u : frame->UserList())
        EXPECT_TRUE(u->Password.isEmpty());
    EXPECT_GT(Row(QStringLiteral("nina@x.org")), 0) << "reloaded";
}

TEST_F(UsersFrameTest, FailedSavesReportTheCode)
{
    SignIn(QStringLiteral("admin@x.org"));
    // A canned -105 makes updateUsers fail. The text appears both in the status line and as one
    // message, and the store keeps "nina".
    service->SetCannedAnswer(QStringLiteral("updateUsers"), "-105");
    Edit(frame->fgUsers, QStringLiteral("Name"), Row(QStringLiteral("normal@x.org")), QStringLiteral("Nina"));
    frame->btnSaveUsersClick();
    const QString text = QStringLiteral("Cannot update users: ") + UsersFrameAccount::CodeStr(-105);
    EXPECT_EQ(frame->lbCloudStatus->text(), text);
    EXPECT_EQ(dialogs.messages, QStringList{text});
    EXPECT_EQ(StoredUser(normal).value(QStringLiteral("name")).toString(), QStringLiteral("nina"));

    // A failed group save reports its code with its own prefix and adds a second message.
    service->SetCannedAnswer(QStringLiteral("updateGroups"), "-106");
    frame->btnSaveGroupsClick();
    EXPECT_EQ(frame->lbCloudStatus->text(), QStringLiteral("Cannot update group: ") + UsersFrameAccount::CodeStr(-106));
    EXPECT_EQ(dialogs.messages.size(), 2);
}

// The PowerAdmin of the group is the Admin's to see, not to change: its name is offered for no
// edit, and one forced into the grid is not sent.
TEST_F(UsersFrameTest, AnAdminLeavesThePowerAdminOfTheGroupAsItIs)
{
    SignIn(QStringLiteral("admin@x.org"));
    const int r = Row(QStringLiteral("power@x.org"));
    EXPECT_TRUE(frame->fgUsers->CellReadOnly(frame->fgUsers->GetValueIndex(QStringLiteral("Name")), r));
    // Edit forces the text into the read-only cell.
    Edit(frame->fgUsers, QStringLiteral("Name"), r, QStringLiteral("Paula P."));
    frame->btnSaveUsersClick();
    EXPECT_EQ(frame->lbCloudStatus->text(), QStringLiteral("Users updated correctly"));
    const QJsonObject sent = QJsonDocument::fromJson(LastBody(QStringLiteral("updateUsers"))).object();
    // The row is still sent, but with the name as loaded, and the service keeps her name, role 20
    // and group.
    ASSERT_EQ(sent.value(QStringLiteral("users")).toArray().size(), 1);
    EXPECT_EQ(sent.value(QStringLiteral("users")).toArray().first().toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("Paula"));
    const QJsonObject stored = StoredUser(power);
    EXPECT_EQ(stored.value(QStringLiteral("name")).toString(), QStringLiteral("Paula"));
    EXPECT_EQ(stored.value(QStringLiteral("role")).toInt(), 20);
    EXPECT_EQ(stored.value(QStringLiteral("groupID")).toInt(), team);
}

TEST_F(UsersFrameTest, SortedRowsSaveTheirOwnUsers)
{
    SignIn(QStringLiteral("power@x.org"));
    const int nameCol = frame->fgUsers->GetValueIndex(QStringLiteral("Name"));
    // A click on the Name header sorts by name without regard to case, so "nina" falls between
    // "Adam" and "Paula".
    frame->fgUsersFixedCellClick(nameCol, 0);
    QStringList names;
    for (int r = 1; r < frame->fgUsers->RowCount(); ++r)
        names << frame->fgUsers->GetValueAsString(QStringLiteral("Name"), r);
    EXPECT_EQ(names, (QStringList{"Adam", "nina", "Paula", "Zed"}));
    // After sorting, row 4 holds Zed; the save must reach Zed's ID and leave Adam's name
    // untouched.
    Edit(frame->fgUsers, QStringLiteral("Name"), 4, QStringLiteral("Zed Z."));
    frame->btnSaveUsersClick();
    EXPECT_EQ(StoredUser(outside).value(QStringLiteral("name")).toString(), QStringLiteral("Zed Z."));
    EXPECT_EQ(StoredUser(admin).value(QStringLiteral("name")).toString(), QStringLiteral("Adam"));
}

TEST_F(UsersFrameTest, GroupsSaveRereadAndColour)
{
    SignIn(QStringLiteral("power@x.org"));
    const int r = GroupRow(other);
    const int colorCol = frame->fgGroups->GetValueIndex(QStringLiteral("Color"));
    // The button on the Color cell opens the picker for that row, preset with the group's colour,
    // without marking the row as changed.
    frame->fgGroupsButtonClick(colorCol, r);
    EXPECT_EQ(frame->ColorPickerRow(), r);
    EXPECT_EQ(frame->ColorPicker->SelectionColor(), TColor(0x00FF00));
    EXPECT_FALSE(frame->fgGroups->GetBoolList(1, r)) << "opening marks nothing";
    // Picking a colour after the drop-down closes ends the picker session (row -1), marks the row
    // and enables save and undo.
    frame->ColorPicker->SetDroppedDown(false);
    frame->ColorPicker->SetSelectionColor(0x0000FF);
    EXPECT_EQ(frame->ColorPickerRow(), -1);
    EXPECT_TRUE(frame->fgGroups->GetBoolList(1, r));
    EXPECT_TRUE(frame->btnSaveGroups->isEnabled());
    EXPECT_TRUE(frame->btnUndoGroups->isEnabled());

    // "Reread groups" drops the edit.
    frame->btnUndoGroupsClick();
    // Other's colour returns as 65280, which is 0x00FF00, and saving turns off.
    EXPECT_EQ(frame->fgGroups->GetValueAsString(QStringLiteral("Color"), GroupRow(other)), QStringLiteral("65280,"));
    EXPECT_FALSE(frame->btnSaveGroups->isEnabled());

    // Name and MaxUsers are edited on the reread row, so the colour goes out as reread, 0x00FF00,
    // not the dropped blue.
    Edit(frame->fgGroups, QStringLiteral("Name"), GroupRow(other), QStringLiteral("Others"));
    Edit(frame->fgGroups, QStringLiteral("MaxUsers"), GroupRow(other), QStringLiteral("7"));
    frame->btnSaveGroupsClick();
    EXPECT_EQ(frame->lbCloudStatus->text(), QStringLiteral("Groups updated correctly"));
    const QJsonArray groups =
        QJsonDocument::fromJson(LastBody(QStringLiteral("updateGroups"))).object().value(QStringLiteral("groups")).toArray();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].toObject().value(QStringLiteral("ID")).toInt(), other);
    EXPECT_EQ(groups[0].toObject().value(QStringLiteral("color")).toInt(), 0x00FF00);
    // The groups are reread after the save: the renamed group is at index 1 and shows 7.
    EXPECT_EQ(frame->GroupList().IndexOf(QStringLiteral("Others")), 1);
    EXPECT_EQ(frame->fgGroups->GetValueAsInteger(QStringLiteral("MaxUsers"), GroupRow(other)), 7);
}

TEST_F(UsersFrameTest, Adding)
{
    SignIn(QStringLiteral("power@x.org"));
    // Two groups checked: the new user goes to group 0.
    frame->fgGroups->SetValueAsBool(QStringLiteral("Filter"), 1, true);
    frame->fgGroups->SetValueAsBool(QStringLiteral("Filter"), 2, true);
    dialogs.fields = {QStringLiteral("new@x.org"), QStringLiteral("Newton")};
    frame->btnAddUserClick();
    EXPECT_EQ(dialogs.prompts.last(), QStringLiteral("New user.../Email address:/User Name:"));
    EXPECT_EQ(frame->lbCloudStatus->text(), QStringLiteral("User added successfully"));
    const QJsonObject sent = QJsonDocument::fromJson(LastBody(QStringLiteral("addUser"))).object();
    EXPECT_EQ(sent.value(QStringLiteral("userGroupID")).toInt(), 0);
    // A new user is sent with role 10, status 1 and an empty hash.
    EXPECT_EQ(sent.value(QStringLiteral("userRole")).toInt(), 10);
    EXPECT_EQ(sent.value(QStringLiteral("userstatus")).toInt(), 1);
    EXPECT_EQ(sent.value(QStringLiteral("userhash")).toString(), QString());
    EXPECT_GT(Row(QStringLiteral("new@x.org")), 0);
    // The reload after the add keeps the filter.
    EXPECT_TRUE(frame->fgGroups->GetValueAsBool(QStringLiteral("Filter"), 1));
    EXPECT_TRUE(frame->fgGroups->GetValueAsBool(QStringLiteral("Filter"), 2));

    // One group checked: every user added joins it, the tick staying through the reloads, and
    // the list shows that group's users only.
    frame->fgGroups->SetValueAsBool(QStringLiteral("Filter"), GroupRow(team), false);
    for (const char* email : {"second@x.org", "third@x.org", "fourth@x.org"}) {
        SCOPED_TRACE(email);
        dialogs.fields = {QString::fromLatin1(email), QStringLiteral("Someone")};
        frame->btnAddUserClick();
        EXPECT_EQ(QJsonDocument::fromJson(LastBody(QStringLiteral("addUser"))).object().value(QStringLiteral("userGroupID")).toInt(),
                  other);
        EXPECT_GT(Row(QString::fromLatin1(email)), 0);
        EXPECT_EQ(Row(QStringLiteral("new@x.org")), -1);
    }
    // An address already taken is refused with code -100.
    dialogs.fields = {QStringLiteral("second@x.org"), QStringLiteral("Again")};
    frame->btnAddUserClick();
    EXPECT_EQ(frame->lbCloudStatus->text(), QStringLiteral("Cannot add user: ") + UsersFrameAccount::CodeStr(-100));

    // The group name comes from InputQuery; on success the status reads "User group successfully".
    dialogs.query = QStringLiteral("Night shift");
    frame->btnAddGroupClick();
    EXPECT_EQ(dialogs.prompts.last(), QStringLiteral("New group.../Group name"));
    EXPECT_EQ(frame->lbCloudStatus->text(), QStringLiteral("User group successfully"));
    EXPECT_NE(frame->GroupList().IndexOf(QStringLiteral("Night shift")), -1);
    // A canned "0" answer to addGroup is reported as a failure whose code text reads "Ok", in the
    // status line and as a message.
    service->SetCannedAnswer(QStringLiteral("addGroup"), "0");
    frame->btnAddGroupClick();
    EXPECT_EQ(frame->lbCloudStatus->text(), QStringLiteral("Cannot add group: Ok"));
    EXPECT_EQ(dialogs.messages.last(), QStringLiteral("Cannot add group: Ok"));
}
