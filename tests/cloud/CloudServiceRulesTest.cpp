/*
 * Tests the cloud service through its REST client and its seeding hooks: sign-in and reset
 * answers, users and groups under role limits, projects, members and messages, the Retrieve
 * exchange, who authors an entry, how running entries end when write access goes, concurrency, the
 * request log, the state file and the command-line setup. Each CloudServiceRules test seeds the
 * fixture's service with AddUser, AddGroup, AddProject and AddProjectMember, acts through clients
 * made by Client(), and checks the integer codes or JSON trees that come back. The
 * CloudServiceFile and CloudServiceOptions tests build their own TCloudService on a file in a
 * temporary directory. They call Start only when a client has to reach it.
 */
#include "CloudTestService.h"

#include "tools/cloud-service/ServiceOptions.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Parses JSON text into a TJSON tree that the caller owns; the tree has to outlive the client
// calls that read it or add credentials to it.
std::unique_ptr<TJSON> Tree(const QString& text)
{
    return TJSON::CreateFromString(text);
}

// An empty subclass, so these tests are grouped under their own name while using
// CloudServiceTest's service and Client helper.
class CloudServiceRules : public CloudServiceTest
{
};

// Builds one activity as JSON text: author name Ann, one hour from 1700000000 to 1700003600, task
// T, price 10. Only id, uid, description and the deleted flag vary. Text goes in unescaped, so it
// must hold no quote or backslash.
QString Activity(int id, qint64 uid, const QString& text, bool deleted = false)
{
    return QStringLiteral("{\"id\":") + QString::number(id) + QStringLiteral(",\"username\":\"Ann\",\"uid\":") +
           QString::number(uid) + QStringLiteral(",\"project\":0,\"starttime\":1700000000,\"endtime\":1700003600,"
                                                  "\"description\":\"") + text +
           QStringLiteral("\",\"taskname\":\"T\",\"price\":10,\"exprice\":0,\"status\":\"open\",\"statustype\":0,"
                          "\"invoice\":\"\",\"tasktype\":0,\"deleted\":") +
           (deleted ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(",\"active\":false,\"synccode\":null}");
}

TEST_F(CloudServiceRules, SignInCodes)
{
    // The last argument is the account's role. 10 is the plain user role that the later tests also
    // use.
    service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10);
    // This account stores only the older kind of hash, so the newer hash the client sends is not
    // enough until updateHash supplies it.
    service->AddUserWithOldHash(QStringLiteral("old@example.org"), QStringLiteral("secret"), 10);
    QString name;
    int role = 0, statusEx = 0, id = 0, status = 0;
    // An unknown address and a wrong password answer alike: nobody learns which addresses exist.
    EXPECT_EQ(Client(QStringLiteral("nobody@example.org"), QStringLiteral("pw"))->getUserName(name, role, statusEx, id, status), -102);
    EXPECT_EQ(Client(QStringLiteral("ANN@example.org"), QStringLiteral("wrong"))->getUserName(name, role, statusEx, id, status), -102);
    // An empty address gets the same -102 as an unknown one.
    EXPECT_EQ(Client(QString(), QStringLiteral("pw"))->getUserName(name, role, statusEx, id, status), -102);
    // The right password with the upper-case address signs in and answers 0.
    EXPECT_EQ(Client(QStringLiteral("ANN@example.org"), QStringLiteral("pw"))->getUserName(name, role, statusEx, id, status), 0);

    // The older hash only: -109 until "updateHash" brings the new one.
    auto old = Client(QStringLiteral("old@example.org"), QStringLiteral("secret"));
    // The password is right, but the account has only the older hash, so the service answers -109
    // instead of letting it in.
    EXPECT_EQ(old->getUserName(name, role, statusEx, id, status), -109);
    // CloudPasswordHash with 0 gives the older kind that this account stores, and with 1 the newer
    // kind. The current password is checked against the older hash, so a wrong one answers -102
    // and nothing is stored.
    EXPECT_EQ(old->updateHash(QStringLiteral("old@example.org"), CloudPasswordHash(QStringLiteral("wrong"), 0),
                              CloudPasswordHash(QStringLiteral("secret"), 1)), -102);
    EXPECT_EQ(old->updateHash(QStringLiteral("old@example.org"), CloudPasswordHash(QStringLiteral("secret"), 0),
                              CloudPasswordHash(QStringLiteral("secret"), 1)), 0);
    // Once the newer hash is stored, the same client, still sending the newer hash, signs in.
    EXPECT_EQ(old->getUserName(name, role, statusEx, id, status), 0);

    auto ann = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    // A minimum of 2.1 refuses the client with -107, and a minimum of 2.0 admits it again, so the
    // client's own version lies between the two.
    service->SetMinimumVersion(QStringLiteral("2.1"));
    EXPECT_EQ(ann->getUserName(name, role, statusEx, id, status), -107);
    service->SetMinimumVersion(QStringLiteral("2.0"));
    EXPECT_EQ(ann->getUserName(name, role, statusEx, id, status), 0);
    // Maintenance answers -108 to a valid sign-in. It is switched off again so that the call below
    // is judged only on its method name.
    service->SetMaintenance(true);
    EXPECT_EQ(ann->getUserName(name, role, statusEx, id, status), -108);
    service->SetMaintenance(false);
    // An empty body given credentials: an unknown method still has to sign in, and it then answers
    // -106 instead of a sign-in error.
    auto unknown = Tree(QStringLiteral("{}"));
    ann->AddCredentials(unknown.get());
    EXPECT_EQ(ann->Call(QStringLiteral("noSuchMethod"), unknown.get(), false)->AsInteger(), -106);
}

TEST_F(CloudServiceRules, ResetGivesAOneHourPasswordThatMustBeChanged)
{
    service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10);
    // A client with no address or password, as the program is before anyone signs in;
    // ResetPassword needs no sign-in.
    auto anon = Client(QString(), QString());
    // The same answer as for an account, and no password is made.
    EXPECT_EQ(anon->ResetPassword(QStringLiteral("nobody@example.org")), 0);
    // LastResetPassword hands the test the generated temporary password; an empty one means no
    // password was made.
    EXPECT_TRUE(service->LastResetPassword(QStringLiteral("nobody@example.org")).isEmpty());
    // With no account behind the address, updateHash there fails as a wrong password would, with
    // -102.
    EXPECT_EQ(anon->updateHash(QStringLiteral("nobody@example.org"), CloudPasswordHash(QStringLiteral("pw"), 1),
                               CloudPasswordHash(QStringLiteral("x"), 1)), -102);
    EXPECT_EQ(anon->ResetPassword(QStringLiteral("ann@example.org")), 0);
    const QString temp = service->LastResetPassword(QStringLiteral("ann@example.org"));
    ASSERT_FALSE(temp.isEmpty());
    QString name;
    int role = 0, statusEx = 0, id = 0, status = 0;
    auto withTemp = Client(QStringLiteral("ann@example.org"), temp);
    // The temporary password signs in by itself; the old pw is not needed.
    EXPECT_EQ(withTemp->getUserName(name, role, statusEx, id, status), 0);
    // Bit 2 of status marks a password that must be changed, and a temporary password sets it.
    EXPECT_EQ(status & 2, 2);
    // Passing the temporary password's hash as the current one lets it be replaced; after that the
    // bit is clear.
    EXPECT_EQ(withTemp->updateHash(QStringLiteral("ann@example.org"), CloudPasswordHash(temp, 1),
                                   CloudPasswordHash(QStringLiteral("new"), 1)), 0);
    EXPECT_EQ(Client(QStringLiteral("ann@example.org"), QStringLiteral("new"))->getUserName(name, role, statusEx, id, status), 0);
    EXPECT_EQ(status & 2, 0);
    // After the change the temporary password no longer signs in.
    EXPECT_EQ(withTemp->getUserName(name, role, statusEx, id, status), -102);
}

TEST_F(CloudServiceRules, UsersAndGroups)
{
    // AddGroup returns the new group's id, which later goes into groupID.
    const int g1 = service->AddGroup(QStringLiteral("Team"));
    // Roles 20, 15 and 10 in one group: below, only 20 may create groups, 15 and up may add users,
    // and 10 may do neither.
    service->AddUser(QStringLiteral("power@example.org"), QStringLiteral("pw"), 20, g1);
    service->AddUser(QStringLiteral("admin@example.org"), QStringLiteral("pw"), 15, g1);
    service->AddUser(QStringLiteral("normal@example.org"), QStringLiteral("pw"), 10, g1);
    auto power = Client(QStringLiteral("power@example.org"), QStringLiteral("pw"));
    auto admin = Client(QStringLiteral("admin@example.org"), QStringLiteral("pw"));
    auto normal = Client(QStringLiteral("normal@example.org"), QStringLiteral("pw"));

    // A role-10 caller is refused with -105, while the role-15 caller gets the new account's
    // positive id.
    EXPECT_EQ(normal->addUser(QStringLiteral("x@example.org"), QStringLiteral("X"), QString(), 1, 0, 10), -105);
    EXPECT_GT(admin->addUser(QStringLiteral("x@example.org"), QStringLiteral("X"), QString(), 1, 0, 10), 0);
    // The same address with an upper-case first letter is a duplicate, -100, because addresses
    // compare without case.
    EXPECT_EQ(admin->addUser(QStringLiteral("X@example.org"), QStringLiteral("X"), QString(), 1, 0, 10), -100);
    // Creating a group needs role 20; role 15 gets -105.
    EXPECT_EQ(admin->AddGroup(QStringLiteral("Other")), -105);
    const int g2 = power->AddGroup(QStringLiteral("Other"));
    EXPECT_GT(g2, 0);

    // For role 20, listGroups answers every group under Groups (Team and Other make 2) and gives
    // no single Group object.
    auto powerList = power->listGroups();
    EXPECT_EQ(powerList->Find(QStringLiteral("Groups"))->Count(), 2);
    EXPECT_EQ(Kind(powerList->Find(QStringLiteral("Group"))), vkNull);
    auto adminList = admin->listGroups();
    EXPECT_EQ(adminList->Find(QStringLiteral("Group"))->ReadString(QStringLiteral("Name")), QStringLiteral("Team"));
    ASSERT_EQ(adminList->Find(QStringLiteral("Users"))->Count(), 4);
    TJSON* first = adminList->Find(QStringLiteral("Users"))->GetItem(0);
    // Every user record carries each of these fields; the streamed name shows which one is
    // missing.
    for (const char* m : {"ID", "email", "name", "status", "role", "lastlogin", "groupID", "norecords", "notransactions",
                          "datatransfer", "revoked"})
        EXPECT_TRUE(first->HasValue(QString::fromLatin1(m))) << m;
    // A plain user may not list groups and gets the bare code -105 in place of a tree.
    EXPECT_EQ(normal->listGroups()->AsInteger(), -105);

    auto users = Tree(QStringLiteral("[{\"email\":\"x@example.org\",\"name\":\"Xavier\",\"newemail\":\"\",\"hash\":\"\","
                                     "\"status\":0,\"groupID\":") + QString::number(g1) + QStringLiteral(",\"role\":5}]"));
    EXPECT_EQ(admin->updateUsers(users.get()), 0);
    auto groups = Tree(QStringLiteral("[{\"ID\":") + QString::number(g2) + QStringLiteral(",\"name\":\"Renamed\",\"maxusers\":3,\"color\":255}]"));
    // Role 15 may change users but not groups.
    EXPECT_EQ(admin->updateGroups(groups.get()), -105);
    // A new tree is parsed for role 20's call, not the one already sent with the refused call.
    groups = Tree(QStringLiteral("[{\"ID\":") + QString::number(g2) + QStringLiteral(",\"name\":\"Renamed\",\"maxusers\":3,\"color\":255}]"));
    EXPECT_EQ(power->updateGroups(groups.get()), 0);
    auto after = power->listGroups();
    bool renamed = false;
    // The loop goes over every group and does not rely on a position, so the check holds in any
    // list order.
    for (int i = 0; i < after->Find(QStringLiteral("Groups"))->Count(); ++i)
        renamed = renamed || after->Find(QStringLiteral("Groups"))->GetItem(i)->ReadString(QStringLiteral("Name")) == QStringLiteral("Renamed");
    EXPECT_TRUE(renamed);
    bool changed = false;
    // Finds the changed user by address among all users and checks that both name and role were
    // stored.
    for (int i = 0; i < after->Find(QStringLiteral("Users"))->Count(); ++i) {
        TJSON* u = after->Find(QStringLiteral("Users"))->GetItem(i);
        if (u->ReadString(QStringLiteral("email")) == QStringLiteral("x@example.org"))
            changed = u->ReadString(QStringLiteral("name")) == QStringLiteral("Xavier") && u->ReadInteger(QStringLiteral("role")) == 5;
    }
    EXPECT_TRUE(changed);
    // The others of the group learn of it.
    auto messages = normal->getMessages();
    ASSERT_GE(messages->Count(), 1);
    EXPECT_EQ(messages->GetItem(0)->ReadInteger(QStringLiteral("kind")), 10);
}

TEST_F(CloudServiceRules, RolesAboveTheCallersStayAsTheyAre)
{
    const int g = service->AddGroup(QStringLiteral("Team"));
    service->AddUser(QStringLiteral("power@example.org"), QStringLiteral("pw"), 20, g);
    service->AddUser(QStringLiteral("admin@example.org"), QStringLiteral("pw"), 15, g);
    service->AddUser(QStringLiteral("normal@example.org"), QStringLiteral("pw"), 10, g);
    auto admin = Client(QStringLiteral("admin@example.org"), QStringLiteral("pw"));
    // Sends one user record as the role-15 admin, with name N, status 1 and the given role;
    // returns the service's code.
    const auto update = [&](const char* email, int role) {
        auto users = Tree(QStringLiteral("[{\"email\":\"") + QString::fromLatin1(email) +
                          QStringLiteral("\",\"name\":\"N\",\"newemail\":\"\",\"hash\":\"\",\"status\":1,"
                                         "\"groupID\":") + QString::number(g) + QStringLiteral(",\"role\":") +
                          QString::number(role) + QStringLiteral("}]"));
        return admin->updateUsers(users.get());
    };
    // Raising a user above the caller's own role 15 is refused.
    EXPECT_EQ(update("normal@example.org", 20), -105);
    // Changing the role-20 account is refused, even downwards to the caller's level.
    EXPECT_EQ(update("power@example.org", 15), -105);
    // Keeping role 20 but sending name N is still a change to that account, and it is refused.
    EXPECT_EQ(update("power@example.org", 20), -105) << "nor its name";
    // Raising a role-10 user to the caller's own role 15 passes.
    EXPECT_EQ(update("normal@example.org", 15), 0);
}

// An Admin changes nothing of a PowerAdmin's account, and of a peer's only the name: no password
// (which would hand the account over), no address, status or role. The same changes of a user
// below pass.
TEST_F(CloudServiceRules, AnAdminCannotTakeOverAnAccountAboveItsRole)
{
    const int g = service->AddGroup(QStringLiteral("Team"));
    service->AddUser(QStringLiteral("power@example.org"), QStringLiteral("pw"), 20, g, QStringLiteral("Paula"));
    service->AddUser(QStringLiteral("admin@example.org"), QStringLiteral("pw"), 15, g, QStringLiteral("Adam"));
    service->AddUser(QStringLiteral("peer@example.org"), QStringLiteral("pw"), 15, g, QStringLiteral("Pia"));
    service->AddUser(QStringLiteral("normal@example.org"), QStringLiteral("pw"), 10, g, QStringLiteral("Nora"));
    auto admin = Client(QStringLiteral("admin@example.org"), QStringLiteral("pw"));
    // The newer-kind hash of the password that a takeover would set.
    const QString hash = CloudPasswordHash(QStringLiteral("taken-over"), 1);
    // One row per forbidden change: a new password hash, a new address, or status 0 (inactive).
    // Each row leaves the other two as they are.
    const struct {
        const char* change;
        QString newEmail, hash;
        int status;
    } changes[] = {
        {"password", QString(), hash, 1},
        {"address", QStringLiteral("mine@example.org"), QString(), 1},
        {"status", QString(), QString(), 0},
    };
    // Sends one user record as the admin. The name is always Renamed, so every call also tries a
    // rename.
    const auto update = [&](const QString& Email, const QString& NewEmail, const QString& Hash, int Status, int Role) {
        QJsonObject e{{"email", Email}, {"name", "Renamed"}, {"newemail", NewEmail}, {"hash", Hash},
                      {"status", Status}, {"groupID", g}, {"role", Role}};
        auto users = Tree(QString::fromUtf8(QJsonDocument(QJsonArray{e}).toJson(QJsonDocument::Compact)));
        return admin->updateUsers(users.get());
    };
    QString name;
    int role = 0, statusEx = 0, id = 0, status = 0;
    // The user below, by its role, at its current address.
    QMap<int, QString> others{{10, QStringLiteral("normal@example.org")}};
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        // The role-20 account and the role-15 peer both refuse every row with -105.
        EXPECT_EQ(update(QStringLiteral("power@example.org"), c.newEmail, c.hash, c.status, 20), -105);
        EXPECT_EQ(update(QStringLiteral("peer@example.org"), c.newEmail, c.hash, c.status, 15), -105);
        // After each refused row both accounts still sign in with pw, keep their own name and stay
        // active (status bit 1). A refused list stores none of its fields.
        for (const char* kept : {"power@example.org", "peer@example.org"}) {
            EXPECT_EQ(Client(QString::fromLatin1(kept), QStringLiteral("pw"))->getUserName(name, role, statusEx, id, status), 0);
            EXPECT_NE(name, QStringLiteral("Renamed")) << "nothing of a refused list is stored";
            EXPECT_EQ(status & 1, 1);
        }
        for (auto it = others.begin(); it != others.end(); ++it) {
            const QString moved = c.newEmail.isEmpty() ? QString() : QStringLiteral("x.") + it.value();
            EXPECT_EQ(update(it.value(), moved, c.hash, c.status, it.key()), 0) << it.value().toStdString();
            if (!moved.isEmpty())
                it.value() = moved;
        }
    }
    EXPECT_EQ(Client(QStringLiteral("x.normal@example.org"), QStringLiteral("taken-over"))->getUserName(name, role, statusEx, id, status),
              -105) << "moved, given a password and set inactive";
    // With no other change, a rename of the role-20 account is still refused.
    EXPECT_EQ(update(QStringLiteral("power@example.org"), QString(), QString(), 1, 20), -105) << "nor a new name";
    // The same bare rename of the peer passes, and the peer's pw still signs in under the new
    // name.
    EXPECT_EQ(update(QStringLiteral("peer@example.org"), QString(), QString(), 1, 15), 0) << "a peer's new name passes";
    EXPECT_EQ(Client(QStringLiteral("peer@example.org"), QStringLiteral("pw"))->getUserName(name, role, statusEx, id, status), 0);
    EXPECT_EQ(name, QStringLiteral("Renamed"));
}

// An account set inactive keeps its data but signs in nowhere, with the answer the program
// shows as no access; a wrong password still answers as one, and active again it signs in.
TEST_F(CloudServiceRules, AnInactiveUserIsLetInNowhere)
{
    const int g = service->AddGroup(QStringLiteral("Team"));
    service->AddUser(QStringLiteral("admin@example.org"), QStringLiteral("pw"), 15, g);
    service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10, g);
    // AddProject returns the id of a project owned by the given account.
    const int pid = service->AddProject(QStringLiteral("ann@example.org"), QStringLiteral("Garden"));
    auto admin = Client(QStringLiteral("admin@example.org"), QStringLiteral("pw"));
    auto ann = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    // Sets ann's status as the role-15 admin, keeping her name, group and role 10.
    const auto setStatus = [&](int Status) {
        auto users = Tree(QStringLiteral("[{\"email\":\"ann@example.org\",\"name\":\"ann\",\"newemail\":\"\","
                                         "\"hash\":\"\",\"status\":") + QString::number(Status) +
                          QStringLiteral(",\"groupID\":") + QString::number(g) + QStringLiteral(",\"role\":10}]"));
        return admin->updateUsers(users.get());
    };
    QString name;
    int role = 0, statusEx = 0, id = 0, status = 0;
    ASSERT_EQ(setStatus(0), 0);
    // Inactive, the right password answers -105.
    EXPECT_EQ(ann->getUserName(name, role, statusEx, id, status), -105);
    // A wrong password still answers -102 while the account is inactive, the same as for an active
    // account.
    EXPECT_EQ(Client(QStringLiteral("ann@example.org"), QStringLiteral("wrong"))->getUserName(name, role, statusEx, id, status), -102);
    // A synchronisation in mode 1 that carries a new entry for ann's own project.
    auto sync = Tree(QStringLiteral("{\"projects\":[{\"ID\":") + QString::number(pid) +
                     QStringLiteral(",\"activities\":[") + Activity(0, 5, QStringLiteral("while inactive")) +
                     QStringLiteral("]}],\"mode\":1}"));
    ann->AddCredentials(sync.get());
    // The exchange is refused as a bare integer, so the entry is not stored.
    EXPECT_EQ(ann->Retrieve(sync.get())->AsInteger(), -105);
    // Checking project membership is refused as well, although ann owns the project.
    EXPECT_EQ(ann->validateProjectUser(pid), -105);
    ASSERT_EQ(setStatus(1), 0);
    // Set active again, the same client signs in with no further step.
    EXPECT_EQ(ann->getUserName(name, role, statusEx, id, status), 0);
}

TEST_F(CloudServiceRules, ProjectsMembersAndMessages)
{
    service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10);
    service->AddUser(QStringLiteral("bob@example.org"), QStringLiteral("pw"), 10);
    auto ann = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    auto bob = Client(QStringLiteral("bob@example.org"), QStringLiteral("pw"));
    // addProject answers a tree whose id field is the new project's id; ann owns it.
    auto added = ann->addProject(QStringLiteral("Garden"), 255, nullptr);
    const int pid = added->ReadInteger(QStringLiteral("id"));
    ASSERT_GT(pid, 0);
    // Until bob is added, asking about his rights on the project answers -105.
    EXPECT_EQ(bob->validateProjectUser(pid), -105);
    // Adds bob with rights code 2. Adding him a second time answers -100 and changes nothing.
    EXPECT_EQ(ann->addProjectUser(pid, QStringLiteral("bob@example.org"), 2, QStringLiteral("cs"), true), 0);
    EXPECT_EQ(ann->addProjectUser(pid, QStringLiteral("bob@example.org"), 2, QStringLiteral("cs"), true), -100);
    // validateProjectUser answers the member's rights code itself, here 2.
    EXPECT_EQ(bob->validateProjectUser(pid), 2);
    EXPECT_EQ(ann->setProjectName(pid, QStringLiteral("Orchard")), 0);
    // A member reads the renamed project under its new name.
    EXPECT_EQ(bob->readProject(pid)->ReadString(QStringLiteral("Name")), QStringLiteral("Orchard"));
    auto members = ann->listProjectUsers(pid);
    // The member list holds the owner and bob.
    EXPECT_EQ(members->Count(), 2);
    EXPECT_EQ(ann->deleteProjectUser(pid, QStringLiteral("bob@example.org")), 0);
    // Bob's queue holds the add (kind 1) and then the removal (kind 3), in that order. Reading it
    // empties the queue.
    auto messages = bob->getMessages();
    ASSERT_EQ(messages->Count(), 2);
    EXPECT_EQ(messages->GetItem(0)->ReadInteger(QStringLiteral("kind")), 1);
    EXPECT_EQ(messages->GetItem(1)->ReadInteger(QStringLiteral("kind")), 3);
    EXPECT_EQ(bob->getMessages()->Count(), 0);  // delivered once

    // A task with id 0 is new. Its price 12.5 must come back as a double and not be rounded.
    auto tasks = Tree(QStringLiteral("[{\"id\":0,\"name\":\"Digging\",\"price\":12.5,\"isdefault\":true,\"tasktype\":0,\"vat\":7,\"exprice\":0}]"));
    EXPECT_EQ(ann->updateTasks(pid, tasks.get()), 0);
    auto list = ann->listTasks(pid);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->GetItem(0)->ReadString(QStringLiteral("name")), QStringLiteral("Digging"));
    EXPECT_DOUBLE_EQ(list->GetItem(0)->ReadDouble(QStringLiteral("price")), 12.5);
    EXPECT_EQ(ann->deleteProject(pid), 0);
    // Once the project is deleted, even its former owner gets -201.
    EXPECT_EQ(ann->validateProjectUser(pid), -201);
}


TEST_F(CloudServiceRules, RetrieveStoresAndAnswers)
{
    service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10);
    service->AddUser(QStringLiteral("eve@example.org"), QStringLiteral("pw"), 10);
    const int pid = service->AddProject(QStringLiteral("ann@example.org"), QStringLiteral("Garden"));
    // A project of eve's that ann is no member of. Later ann names it in a full synchronisation.
    const int hidden = service->AddProject(QStringLiteral("eve@example.org"), QStringLiteral("Secret"));
    auto ann = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    // One more than 2^53, the smallest integer a double cannot hold exactly, so the uid must come
    // back without passing through a double.
    const qint64 uid = Q_INT64_C(9007199254740993);

    // Sends one Retrieve body with the given projects array and mode, adding ann's credentials
    // first.
    const auto retrieve = [&](const QString& projects, int mode) {
        auto req = Tree(QStringLiteral("{\"projects\":") + projects + QStringLiteral(",\"mode\":") + QString::number(mode) +
                        QStringLiteral("}"));
        ann->AddCredentials(req.get());
        return ann->Retrieve(req.get());
    };
    // The project's opening, left inside its activities array so each call appends its own
    // activity and closes it.
    const QString p = QStringLiteral("[{\"ID\":") + QString::number(pid) + QStringLiteral(",\"imagehash\":\"\",\"attr\":\"a\",\"activities\":[");
    auto first = retrieve(p + Activity(0, uid, QStringLiteral("first")) + QStringLiteral("]}]"), 1);
    ASSERT_EQ(first->Kind(), vkObject);
    EXPECT_EQ(first->ReadInteger(QStringLiteral("Response")), 0);
    // time is the service's clock for the exchange, later than the fixed entry times.
    EXPECT_GT(first->ReadInteger(QStringLiteral("time")), 1700000000);
    EXPECT_EQ(Kind(first->Find(QStringLiteral("user"))), vkNull);  // only in a full synchronisation
    TJSON* answered = first->Find(QStringLiteral("projects"))->GetItem(0);
    // The project's attr is echoed back as it was sent.
    EXPECT_EQ(answered->ReadString(QStringLiteral("attr")), QStringLiteral("a"));
    ASSERT_EQ(answered->Find(QStringLiteral("activities"))->Count(), 1);
    TJSON* stored = answered->Find(QStringLiteral("activities"))->GetItem(0);
    // The stored entry gets a positive service id in place of the 0 that was sent.
    const int activityId = stored->ReadInteger(QStringLiteral("id"));
    EXPECT_GT(activityId, 0);
    EXPECT_EQ(stored->ReadInt64(QStringLiteral("uid")), uid);

    // The answer was lost: the resend with id 0 updates the same activity.
    auto resent = retrieve(p + Activity(0, uid, QStringLiteral("again")) + QStringLiteral("]}]"), 1);
    TJSON* acts = resent->Find(QStringLiteral("projects"))->GetItem(0)->Find(QStringLiteral("activities"));
    ASSERT_EQ(acts->Count(), 1);
    EXPECT_EQ(acts->GetItem(0)->ReadInteger(QStringLiteral("id")), activityId);
    EXPECT_EQ(acts->GetItem(0)->ReadString(QStringLiteral("description")), QStringLiteral("again"));

    // Deleted: answered in mode 1, left out in mode 0; mode 2 answers 0.
    auto removed = retrieve(p + Activity(activityId, uid, QStringLiteral("again"), true) + QStringLiteral("]}]"), 2);
    EXPECT_EQ(removed->Kind(), vkInteger);
    EXPECT_EQ(removed->AsInteger(), 0);
    // Both projects by id alone, with no activities, to read back what is stored.
    const QString plain = QStringLiteral("[{\"ID\":") + QString::number(pid) + QStringLiteral("},{\"ID\":") +
                          QString::number(hidden) + QStringLiteral("}]");
    auto changes = retrieve(plain, 1);
    // Mode 1 still answers the deleted entry, so the program learns of the deletion.
    EXPECT_EQ(changes->Find(QStringLiteral("projects"))->GetItem(0)->Find(QStringLiteral("activities"))->Count(), 1);
    // Mode 0 leaves the deleted entry out, and also answers user, urls and globattr.
    auto full = retrieve(plain, 0);
    TJSON* projects = full->Find(QStringLiteral("projects"));
    ASSERT_EQ(projects->Count(), 2);
    EXPECT_EQ(projects->GetItem(0)->Find(QStringLiteral("activities"))->Count(), 0);
    // Eve's project, which ann may not see, comes back with no id.
    EXPECT_EQ(projects->GetItem(1)->Find(QStringLiteral("id"))->Kind(), vkNull);
    EXPECT_EQ(full->Find(QStringLiteral("user"))->ReadString(QStringLiteral("name")), QStringLiteral("ann"));
    EXPECT_EQ(full->Find(QStringLiteral("urls"))->Kind(), vkObject);
    EXPECT_EQ(full->Find(QStringLiteral("globattr"))->Kind(), vkString);
    // An account and a project without a task list of their own send none: "tasks" would
    // replace the program's list with nothing.
    EXPECT_EQ(Kind(full->Find(QStringLiteral("tasks"))), vkNull);
    EXPECT_EQ(Kind(projects->GetItem(0)->Find(QStringLiteral("tasks"))), vkNull);
    // A task of the account's own, not tied to a project.
    auto task = Tree(QStringLiteral("{\"name\":\"Digging\",\"price\":12.5,\"isdefault\":true,\"tasktype\":0,\"vat\":7}"));
    EXPECT_GT(ann->addTask(task.get()), 0);
    // With an account task stored, the full synchronisation carries a tasks array holding it.
    auto withTasks = retrieve(plain, 0);
    ASSERT_EQ(Kind(withTasks->Find(QStringLiteral("tasks"))), vkArray);
    ASSERT_EQ(withTasks->Find(QStringLiteral("tasks"))->Count(), 1);
    EXPECT_EQ(withTasks->Find(QStringLiteral("tasks"))->GetItem(0)->ReadString(QStringLiteral("name")), QStringLiteral("Digging"));
}

// An entry keeps the user who recorded it, whoever edits it; a new one is the sender's, whatever
// name it carries.
TEST_F(CloudServiceRules, AnEntryKeepsItsAuthorWhoeverEditsIt)
{
    // Ann has role 20, no group (0), and the name Ann, which is what the answer must report as
    // author.
    service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 20, 0, QStringLiteral("Ann"));
    service->AddUser(QStringLiteral("bob@example.org"), QStringLiteral("pw"), 10, 0, QStringLiteral("Bob"));
    const int pid = service->AddProject(QStringLiteral("ann@example.org"), QStringLiteral("Garden"));
    // Bob joins ann's project with rights 2, enough to send entries.
    service->AddProjectMember(pid, QStringLiteral("bob@example.org"), 2);
    auto ann = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    auto bob = Client(QStringLiteral("bob@example.org"), QStringLiteral("pw"));
    // Sends one entry as Client and answers the authors of the project's entries by description.
    const auto send = [&](TZTAVRestClient& Client, int ID, qint64 Uid, const QString& Text, const QString& Name) {
        QString entry = Activity(ID, Uid, Text);
        // Puts the claimed author's name into the entry text in place of the Ann that Activity
        // writes.
        entry.replace(QStringLiteral("\"username\":\"Ann\""), QStringLiteral("\"username\":\"") + Name + QStringLiteral("\""));
        auto req = Tree(QStringLiteral("{\"projects\":[{\"ID\":") + QString::number(pid) + QStringLiteral(",\"activities\":[") +
                        entry + QStringLiteral("]}],\"mode\":1}"));
        Client.AddCredentials(req.get());
        auto answer = Client.Retrieve(req.get());
        QMap<QString, QString> authors;
        TJSON* acts = answer->Find(QStringLiteral("projects"))->GetItem(0)->Find(QStringLiteral("activities"));
        for (int i = 0; i < acts->Count(); ++i)
            authors[acts->GetItem(i)->ReadString(QStringLiteral("description"))] =
                acts->GetItem(i)->ReadString(QStringLiteral("username"));
        return authors;
    };
    send(*ann, 0, 1, QStringLiteral("planting"), QStringLiteral("Ann"));
    int id = 0;
    // Reads the stored entry's id from the service's state. With one entry stored, the last value
    // assigned is that entry's id.
    for (const auto v : service->State().value(QStringLiteral("projects")).toArray())
        for (const auto a : v.toObject().value(QStringLiteral("activities")).toArray())
            id = a.toObject().value(QStringLiteral("id")).toInt();
    ASSERT_GT(id, 0);
    // Bob corrects Ann's entry, and invoices it as the PowerAdmin would.
    EXPECT_EQ(send(*bob, id, 1, QStringLiteral("planting, checked"), QStringLiteral("Bob")).value(QStringLiteral("planting, checked")),
              QStringLiteral("Ann"));
    // Ann's later edit of the same entry keeps her as its author.
    const auto afterAnn = send(*ann, id, 1, QStringLiteral("planting, invoiced"), QStringLiteral("Ann"));
    EXPECT_EQ(afterAnn.value(QStringLiteral("planting, invoiced")), QStringLiteral("Ann"));
    // A new entry of Bob's that names another author is his all the same.
    const auto forged = send(*bob, 0, 2, QStringLiteral("weeding"), QStringLiteral("Ann"));
    EXPECT_EQ(forged.value(QStringLiteral("weeding")), QStringLiteral("Bob"));
    // Mode 1 answers every entry of the project, so Ann's edited entry is there beside Bob's new
    // one.
    EXPECT_EQ(forged.value(QStringLiteral("planting, invoiced")), QStringLiteral("Ann"));
}

// Sends the project's entries as Client in mode 1 and answers the project's entries by service id;
// Code receives the answer's code when it is a bare one.
QMap<int, QJsonObject> SendEntries(TZTAVRestClient& Client, int ProjectID, const QJsonArray& Entries, int Mode = 1,
                                   int* Code = nullptr)
{
    const QJsonObject body{{"projects", QJsonArray{QJsonObject{{"ID", ProjectID}, {"activities", Entries}}}}, {"mode", Mode}};
    auto req = Tree(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
    Client.AddCredentials(req.get());
    auto answer = Client.Retrieve(req.get());
    QMap<int, QJsonObject> entries;
    // A bare integer is the refusal code, or mode 2's 0. The map then stays empty.
    if (answer->Kind() == vkInteger) {
        if (Code)
            *Code = answer->AsInteger();
        return entries;
    }
    // Converts the TJSON answer back to text so that Qt's JSON classes can key the entries by id.
    const QJsonObject o = QJsonDocument::fromJson(answer->Text().toUtf8()).object();
    for (const auto a : o.value("projects").toArray().at(0).toObject().value("activities").toArray())
        entries[a.toObject().value("id").toInt()] = a.toObject();
    return entries;
}

// A half-hour entry from 1700000000 to 1700001800 under the name someone. The tests check the
// author that the service reports, not this field.
QJsonObject Entry(int ID, qint64 Uid, const QString& Text, bool Active)
{
    return QJsonObject{{"id", ID}, {"username", "someone"}, {"uid", Uid}, {"project", 0}, {"starttime", 1700000000},
                       {"endtime", 1700001800}, {"description", Text}, {"taskname", "T"}, {"price", 10},
                       {"exprice", 0}, {"status", "open"}, {"statustype", 0}, {"invoice", ""}, {"tasktype", 0},
                       {"deleted", false}, {"active", Active}, {"synccode", QJsonValue()}};
}

// An entry's identifier is its author's for good: a colleague's new entry that reuses it is
// refused, whatever the colleague's rights, and so is an edit that gives a stored entry another
// identifier; the answer names every entry's author by account.
TEST_F(CloudServiceRules, AnEntrysIdentifierCannotBeTakenByAnotherAuthor)
{
    // AddUser returns the account's id, which entries report back as userID.
    const int ann = service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10, 0, QStringLiteral("Ann"));
    const int bob = service->AddUser(QStringLiteral("bob@example.org"), QStringLiteral("pw"), 10, 0, QStringLiteral("Bob"));
    // Two distinct uids, one for each author.
    const qint64 annsUid = Q_INT64_C(0x1234500000001), bobsUid = Q_INT64_C(0x5432100000001);
    const struct {
        const char* name;
        int rights;  // Bob's on the project
        bool edit;   // Bob sends Ann's entry's service id, else 0 (a new entry)
        qint64 uid;
        bool taken;  // Bob's entry is stored
    } cases[] = {
        {"read-write, new entry with Ann's identifier", 2, false, annsUid, false},
        {"moderator, new entry with Ann's identifier", 10, false, annsUid, false},
        {"personal, new entry with Ann's identifier", 4, false, annsUid, false},
        {"read-write, Ann's entry given another identifier", 2, true, bobsUid, false},
        {"read-write, Ann's entry corrected", 2, true, annsUid, true},
        {"read-write, new entry of his own", 2, false, bobsUid, true},
        {"personal, new entry of his own", 4, false, bobsUid, true},
    };
    auto annClient = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    auto bobClient = Client(QStringLiteral("bob@example.org"), QStringLiteral("pw"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new project for each case, so no earlier case's entries are present.
        const int pid = service->AddProject(QStringLiteral("ann@example.org"), QString::fromLatin1(c.name));
        service->AddProjectMember(pid, QStringLiteral("bob@example.org"), c.rights);
        // Ann's entry is sent running. Only a stored edit from Bob, sent as not running, may stop
        // it.
        const auto annsEntries = SendEntries(*annClient, pid, {Entry(0, annsUid, "Ann works", true)});
        ASSERT_EQ(annsEntries.size(), 1);
        const int annsId = annsEntries.firstKey();
        // The answer names the author by account id as well as by name.
        EXPECT_EQ(annsEntries.first().value("userID").toInt(), ann);

        int code = 0;
        // Bob sends in mode 2, so the answer is a bare code: 0 if his entry is stored, -105 if
        // refused.
        SendEntries(*bobClient, pid, {Entry(c.edit ? annsId : 0, c.uid, "Bob's", false)}, 2, &code);
        EXPECT_EQ(code, c.taken ? 0 : -105);
        const auto after = SendEntries(*annClient, pid, {});
        // Two entries only when Bob's new entry was stored. A stored edit changes Ann's entry in
        // place, and a refusal adds nothing.
        ASSERT_EQ(after.size(), c.taken && !c.edit ? 2 : 1);
        const QJsonObject anns = after.value(annsId);
        // Whatever Bob sent, Ann's entry keeps its uid, her account id and her name.
        EXPECT_EQ(anns.value("uid").toInteger(), annsUid);
        EXPECT_EQ(anns.value("userID").toInt(), ann);
        EXPECT_EQ(anns.value("username").toString(), QStringLiteral("Ann"));
        // Ann's entry stops only in the case where Bob's edit was stored.
        EXPECT_EQ(anns.value("active").toBool(), !(c.taken && c.edit));
        // Any other entry is Bob's new one: it has his uid and his account id.
        for (const auto& e : after)
            if (e.value("id").toInt() != annsId) {
                EXPECT_EQ(e.value("uid").toInteger(), bobsUid);
                EXPECT_EQ(e.value("userID").toInt(), bob);
            }
    }
}

// A removed or read-only member's program can no longer end the member's running entry, so the
// service ends it at the member's last synchronisation; entries of others, of other projects, and
// finished ones stay as they are. Given the right back before the member's program heard of it,
// the entry runs on.
TEST_F(CloudServiceRules, LosingWriteAccessEndsTheMembersRunningEntriesAtTheirLastSynchronisation)
{
    service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10);
    service->AddUser(QStringLiteral("bob@example.org"), QStringLiteral("pw"), 10);
    const int garden = service->AddProject(QStringLiteral("ann@example.org"), QStringLiteral("Garden"));
    const int shed = service->AddProject(QStringLiteral("ann@example.org"), QStringLiteral("Shed"));
    for (int pid : {garden, shed})
        service->AddProjectMember(pid, QStringLiteral("bob@example.org"), 2);
    auto ann = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    auto bob = Client(QStringLiteral("bob@example.org"), QStringLiteral("pw"));
    // Builds an entry whose description is its uid. end is its endtime, and active tells whether
    // it runs.
    const auto entry = [](int id, qint64 uid, const QString& user, qint64 end, bool active) {
        return QJsonObject{{"id", id}, {"username", user}, {"uid", uid}, {"project", 0}, {"starttime", 1700000000},
                           {"endtime", end}, {"description", QString::number(uid)}, {"taskname", "T"},
                           {"price", 10}, {"exprice", 0}, {"status", "open"}, {"statustype", 0}, {"invoice", ""},
                           {"tasktype", 0}, {"deleted", false}, {"active", active}, {"synccode", QJsonValue()}};
    };
    // Each entry of the answer by its service id: its end and whether it runs.
    using E = std::pair<qint64, bool>;
    // Time: the service's time of the exchange.
    const auto retrieve = [](TZTAVRestClient& Client, int ProjectID, const QJsonArray& Entries, qint64* Time = nullptr) {
        const QJsonObject body{{"projects", QJsonArray{QJsonObject{{"ID", ProjectID}, {"activities", Entries}}}},
                               {"mode", 1}};
        auto req = Tree(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)));
        Client.AddCredentials(req.get());
        auto answer = Client.Retrieve(req.get());
        if (Time)
            *Time = answer->ReadInt64(QStringLiteral("time"));
        QMap<int, E> entries;
        TJSON* project = answer->Find(QStringLiteral("projects"))->GetItem(0);
        // An answer without an activities array gives an empty map; a refused exchange also gives
        // one.
        if (TJSON* acts = project->Find(QStringLiteral("activities")); Kind(acts) == vkArray)
            for (int i = 0; i < acts->Count(); ++i) {
                TJSON* a = acts->GetItem(i);
                // The service keeps its own stoppedOnRemoval mark and never sends it to a program.
                EXPECT_EQ(Kind(a->Find(QStringLiteral("stoppedOnRemoval"))), vkNull) << "kept to the service";
                entries[a->ReadInteger(QStringLiteral("id"))] = {a->ReadInt64(QStringLiteral("endtime")),
                                                               a->ReadBoolean(QStringLiteral("active"))};
            }
        return entries;
    };
    // synced is the end Bob's program last uploaded for his running entry. finished is the end of
    // an entry that has already stopped.
    const qint64 synced = 1700001800;
    const qint64 finished = 1700000900;
    qint64 uploaded = 0;
    const auto bobsGarden =
        retrieve(*bob, garden, {entry(0, 1, "bob", synced, true), entry(0, 2, "bob", finished, false)}, &uploaded);
    ASSERT_EQ(bobsGarden.size(), 2);
    // Finds each of Bob's two entries by its end and its state, since the answer's order gives no
    // hint of which id is which.
    const int running = bobsGarden.key(E(synced, true)), done = bobsGarden.key(E(finished, false));
    // Bob's running entry in the other project, which must not be touched.
    const int elsewhere = retrieve(*bob, shed, {entry(0, 3, "bob", synced, true)}).firstKey();
    auto annsGarden = retrieve(*ann, garden, {entry(0, 4, "ann", synced, true)});
    // Ann's answer also holds Bob's two garden entries. Removing them leaves only Ann's own.
    annsGarden.remove(running);
    annsGarden.remove(done);
    ASSERT_EQ(annsGarden.size(), 1);
    const int annsOwn = annsGarden.firstKey();
    // Bob's program syncs on, a second later, without a change: his timer is known to run to then.
    while (QDateTime::currentSecsSinceEpoch() <= uploaded)
        QThread::msleep(20);
    qint64 contact = 0;
    retrieve(*bob, garden, {}, &contact);
    ASSERT_GT(contact, uploaded);

    EXPECT_EQ(ann->deleteProjectUser(garden, QStringLiteral("bob@example.org")), 0);
    const auto garden1 = retrieve(*ann, garden, {});
    // His entry ends at contact, the time of his last exchange, not at the synced end it carried.
    // It stops running.
    EXPECT_EQ(garden1.value(running), E(contact, false)) << "ends at his last synchronisation";
    EXPECT_EQ(garden1.value(done), E(finished, false));
    // Only the removed member's entries are ended; the owner's own entry runs on.
    EXPECT_EQ(garden1.value(annsOwn), E(synced, true)) << "the lead's own runs on";
    EXPECT_EQ(retrieve(*ann, shed, {}).value(elsewhere), E(synced, true)) << "still a member there";

    // Taken back before his program heard of it: for him nothing happened, and his timer runs on
    // for everyone; the finished entry stays finished.
    EXPECT_EQ(ann->addProjectUser(garden, QStringLiteral("bob@example.org"), 2, QString(), true), 0);
    const auto garden2 = retrieve(*ann, garden, {});
    EXPECT_EQ(garden2.value(running), E(contact, true));
    EXPECT_EQ(garden2.value(done), E(finished, false));
    // Bob gets no message for the removal and the re-adding, since nothing happened as far as he
    // is concerned.
    EXPECT_EQ(bob->getMessages()->Count(), 0);

    // Once his program heard of the removal (his sync is refused), it ends the timer itself: the
    // entry stays ended when he is taken back, until his program sends its end. The seeding hooks
    // do as the owner's calls.
    service->RemoveProjectMember(garden, QStringLiteral("bob@example.org"));
    EXPECT_EQ(retrieve(*ann, garden, {}).value(running), E(contact, false));
    // The removed member's sync is refused: his answer has no entries, and the later end he sent
    // is not stored.
    EXPECT_TRUE(retrieve(*bob, garden, {entry(running, 1, "bob", synced + 600, true)}).isEmpty());
    EXPECT_EQ(retrieve(*ann, garden, {}).value(running), E(contact, false));
    // Re-adding after his program was refused leaves the entry ended, and this time he is told
    // with a message of kind 1.
    service->AddProjectMember(garden, QStringLiteral("bob@example.org"), 2);
    EXPECT_EQ(retrieve(*ann, garden, {}).value(running), E(contact, false));
    auto told = bob->getMessages();
    ASSERT_EQ(told->Count(), 1);
    EXPECT_EQ(told->GetItem(0)->ReadInteger(QStringLiteral("kind")), 1);
    // His program now sends the entry as ended at synced + 900, and the service stores that end.
    EXPECT_EQ(retrieve(*bob, garden, {entry(running, 1, "bob", synced + 900, false)}).value(running),
              E(synced + 900, false));

    // Made read-only while his timer runs: as removed, it ends at his last synchronisation. Given
    // write access back before his program heard, it runs on; once heard, it stays ended.
    const int readOnly = 3;
    // Restarts his timer and records the time of this exchange as his new contact.
    retrieve(*bob, garden, {entry(running, 1, "bob", synced + 1200, true)}, &contact);
    // Sets bob's rights on the project and returns his running entry as ann then sees it.
    const auto reading = [&](int Options) {
        EXPECT_EQ(ann->editProjectUser(garden, QStringLiteral("bob@example.org"), Options, QString(), false), 0);
        return retrieve(*ann, garden, {}).value(running);
    };
    // Read-only ends the entry at contact. Write rights given back before he synced let it run
    // again at the same end.
    EXPECT_EQ(reading(readOnly), E(contact, false));
    EXPECT_EQ(reading(2), E(contact, true));
    EXPECT_EQ(reading(readOnly), E(contact, false));
    // Read-only again, his sync is refused yet answered with the entry ended at contact. After
    // that his program has heard, so rights 2 no longer revive it.
    EXPECT_EQ(retrieve(*bob, garden, {entry(running, 1, "bob", synced + 1500, true)}).value(running), E(contact, false))
        << "refused, and answered with the ended entry";
    EXPECT_EQ(reading(2), E(contact, false));

    // An account made Readonly (role 0) writes nowhere: its running entries end the same way, and
    // its answers give the project's right as read-only.
    service->AddUser(QStringLiteral("ada@example.org"), QStringLiteral("pw"), 15);
    auto ada = Client(QStringLiteral("ada@example.org"), QStringLiteral("pw"));
    retrieve(*bob, garden, {entry(running, 1, "bob", synced + 1800, true)}, &contact);
    auto users = Tree(QStringLiteral("[{\"email\":\"bob@example.org\",\"name\":\"Bob\",\"newemail\":\"\","
                                     "\"hash\":\"\",\"status\":1,\"groupID\":0,\"role\":0}]"));
    // With role 0 bob writes nowhere, so his running garden entry ends at the contact of the
    // exchange above.
    EXPECT_EQ(ada->updateUsers(users.get()), 0);
    EXPECT_EQ(retrieve(*ann, garden, {}).value(running), E(contact, false));
    auto req = Tree(QStringLiteral("{\"projects\":[{\"ID\":") + QString::number(garden) + QStringLiteral("}],\"mode\":1}"));
    bob->AddCredentials(req.get());
    // Bob's own answer gives his rights on the project as 3, read-only, though his member code was
    // set back to 2.
    EXPECT_EQ(bob->Retrieve(req.get())->Find(QStringLiteral("projects"))->GetItem(0)->ReadInteger(QStringLiteral("options")),
              readOnly);
}

// An account set inactive writes nowhere: its running entries end at its last synchronisation as
// for a removed member; others' entries run on. Set active again before its program heard of it,
// nothing happened for it and the entry runs on.
TEST_F(CloudServiceRules, AnAccountSetInactiveHasItsRunningEntriesEnded)
{
    service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 15);
    service->AddUser(QStringLiteral("bob@example.org"), QStringLiteral("pw"), 10, 0, QStringLiteral("Bob"));
    const int pid = service->AddProject(QStringLiteral("ann@example.org"), QStringLiteral("Garden"));
    service->AddProjectMember(pid, QStringLiteral("bob@example.org"), 2);
    auto ann = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    auto bob = Client(QStringLiteral("bob@example.org"), QStringLiteral("pw"));
    // Bob's first sync answers only his own entry.
    const int bobs = SendEntries(*bob, pid, {Entry(0, 1, "Bob works", true)}).firstKey();
    // Ann's answer holds both entries. Her new one is taken as the higher id, and the assertion
    // below makes sure the two differ.
    const int anns = SendEntries(*ann, pid, {Entry(0, 2, "Ann works", true)}).lastKey();
    ASSERT_NE(bobs, anns);
    // The service's time of Bob's last synchronisation.
    qint64 contact = 0;
    {
        // A sync with no entries, whose answer time is the service's time of Bob's last exchange.
        auto req = Tree(QStringLiteral("{\"projects\":[{\"ID\":%1}],\"mode\":1}").arg(pid));
        bob->AddCredentials(req.get());
        contact = bob->Retrieve(req.get())->ReadInt64(QStringLiteral("time"));
    }
    // Sets bob's status as ann, who has role 15, keeping his name, group 0 and role 10.
    const auto setStatus = [&](int Status) {
        auto users = Tree(QStringLiteral("[{\"email\":\"bob@example.org\",\"name\":\"Bob\",\"newemail\":\"\","
                                         "\"hash\":\"\",\"status\":%1,\"groupID\":0,\"role\":10}]").arg(Status));
        return ann->updateUsers(users.get());
    };
    ASSERT_EQ(setStatus(0), 0);
    auto seen = SendEntries(*ann, pid, {});
    EXPECT_FALSE(seen.value(bobs).value("active").toBool());
    // Noted as his contact within the exchange that answered at Contact.
    EXPECT_GE(seen.value(bobs).value("endtime").toInteger(), contact - 1);
    EXPECT_LE(seen.value(bobs).value("endtime").toInteger(), contact);
    // Ann's own running entry is not touched by Bob's status.
    EXPECT_TRUE(seen.value(anns).value("active").toBool());
    // His program is let in nowhere meanwhile.
    int code = 0;
    SendEntries(*bob, pid, {Entry(bobs, 1, "Bob works", true)}, 2, &code);
    EXPECT_EQ(code, -105);
    EXPECT_FALSE(SendEntries(*ann, pid, {}).value(bobs).value("active").toBool());

    ASSERT_EQ(setStatus(1), 0);
    // Bob's program never heard of the change, so once he is active again his entry runs again.
    EXPECT_TRUE(SendEntries(*ann, pid, {}).value(bobs).value("active").toBool());
}

// Fifty clients at once are all inside the service together: none waits for a worker.
TEST_F(CloudServiceRules, FiftyClientsAreServedAtOnce)
{
    service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10);
    // Empties the service's request list, so that only this test's fifty requests are counted.
    service->ClearRequests();
    // From here each request that reaches the service is held until OpenGate. WaitForRequests can
    // then count the requests that are inside at the same time.
    service->CloseGate();
    constexpr int clients = 50;
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    const QString url = service->URL() + QStringLiteral("?ServerTime");
    const QString hash = CloudPasswordHash(QStringLiteral("pw"), 1);
    // Each client on a connection of its own, as fifty copies of the program would be.
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            QByteArray answer;
            if (HttpRequest(url, QStringLiteral("ann@example.org"), hash, answer, nullptr) == 0 && answer.contains("time"))
                ++answered;
        });
    // Waits up to 180 seconds for all fifty requests to be inside together. With fewer workers
    // than clients the count would never reach fifty.
    const bool allInside = service->WaitForRequests(clients, 180000);
    // The gate is opened before the join. The held threads can only finish once their requests are
    // released.
    service->OpenGate();
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(allInside) << service->Requests().size() << " of " << clients << " requests reached the service";
    EXPECT_EQ(answered.load(), clients);
}

TEST_F(CloudServiceRules, WithoutTheLogNoRequestIsKept)
{
    service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10);
    service->SetLogRequests(false);
    auto ann = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
    // A 100000-character text, so a kept request would show in the request list.
    auto echo = Tree(QStringLiteral("{\"text\":\"") + QString(100000, QLatin1Char('x')) + QStringLiteral("\"}"));
    ann->AddCredentials(echo.get());
    // EchoJSON returns the same text under return, all 100000 characters of it.
    EXPECT_EQ(ann->Call(QStringLiteral("EchoJSON"), echo.get(), false)->ReadString(QStringLiteral("return")).size(), 100000);
    // With logging off, no request is recorded, not even this large one.
    EXPECT_TRUE(service->Requests().isEmpty());
}

// Changes reach the file by the service's own writer, without a request waiting for the write,
// and the last ones at the end.
TEST(CloudServiceFile, TheWriterStoresChangesSoonAndAtTheEnd)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("state.json"));
    // Counts the users in the file's users array, or returns -1 while the file cannot be opened.
    const auto users = [&] {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return int(QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("users")).toArray().size());
    };
    {
        TCloudService s(false, file);
        s.AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 15);
        QElapsedTimer t;
        t.start();
        // Polls the file for up to two minutes. Nothing in the test writes it, so a passing count
        // shows that the service's own writer stored the change.
        while (users() != 1 && t.elapsed() < 120000)
            QThread::msleep(20);
        EXPECT_EQ(users(), 1);
        // Twenty quick additions. Leaving the scope ends the service, which must write any changes
        // that are still pending.
        for (int i = 0; i < 20; ++i)
            s.AddUser(QStringLiteral("u%1@example.org").arg(i), QStringLiteral("pw"), 10);
    }
    // After the service is gone, the file holds all 21 accounts.
    EXPECT_EQ(users(), 21);
}

// A confirmed change is on disk when its answer comes: a service killed right after confirming a
// stop starts again with the entry stopped. The running service is left as it is, so the file read
// is what a kill would leave.
TEST(CloudServiceFile, AConfirmedStopSurvivesAKillRightAfterIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("state.json"));
    TCloudService s(false, file);
    s.AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10);
    const int pid = s.AddProject(QStringLiteral("ann@example.org"), QStringLiteral("Garden"));
    s.Start(0);
    // A client of ann's that uses the newer hash against the started service's URL.
    TZTAVRestClient ann(s.URL(), QStringLiteral("ann@example.org"), CloudPasswordHash(QStringLiteral("pw"), 1), true);
    const int id = SendEntries(ann, pid, {Entry(0, 7, "digging", true)}).firstKey();
    ASSERT_GT(id, 0);
    // A second service reads the same file while the first still runs, so it sees only what is
    // already on disk.
    const auto onDisk = [&] {
        TCloudService restarted(false, file);
        for (const auto p : restarted.State().value(QStringLiteral("projects")).toArray())
            for (const auto a : p.toObject().value(QStringLiteral("activities")).toArray())
                if (a.toObject().value(QStringLiteral("id")).toInt() == id)
                    return a.toObject();
        return QJsonObject();
    };
    EXPECT_TRUE(onDisk().value(QStringLiteral("active")).toBool());
    // Three rounds, each with a different endtime, so each check proves that this round's stop was
    // written.
    for (int i = 0; i < 3; ++i) {
        QJsonObject stop = Entry(id, 7, QStringLiteral("digging %1").arg(i), false);
        stop["endtime"] = 1700002000 + i;
        // The stop is confirmed in the answer before the file is read.
        ASSERT_EQ(SendEntries(ann, pid, {stop}).value(id).value("active").toBool(), false);
        const QJsonObject kept = onDisk();
        EXPECT_FALSE(kept.value(QStringLiteral("active")).toBool());
        EXPECT_EQ(kept.value(QStringLiteral("endtime")).toInteger(), 1700002000 + i);
        // Running again, confirmed again.
        ASSERT_TRUE(SendEntries(ann, pid, {Entry(id, 7, "digging", true)}).value(id).value("active").toBool());
        EXPECT_TRUE(onDisk().value(QStringLiteral("active")).toBool());
    }
}

TEST(CloudServiceFile, StateSurvivesARestart)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("state.json"));
    {
        TCloudService s(false, file);
        s.AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 15);
        s.AddProject(QStringLiteral("ann@example.org"), QStringLiteral("Garden"));
    }
    // The state file can be read by neither its group nor others.
    EXPECT_EQ(QFile(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    TCloudService again(false, file);
    again.Start(0);
    TZTAVRestClient c(again.URL(), QStringLiteral("ann@example.org"), CloudPasswordHash(QStringLiteral("pw"), 1), true);
    auto projects = c.listProjects();
    ASSERT_EQ(projects->Count(), 1);
    EXPECT_EQ(projects->GetItem(0)->ReadString(QStringLiteral("Name")), QStringLiteral("Garden"));
    // The last request recorded is the listProjects call, and its query also holds gz.
    EXPECT_TRUE(again.Requests().last().Query == QStringLiteral("listProjects&gz"));
    EXPECT_TRUE(again.URL().startsWith(QStringLiteral("http://127.0.0.1:")));
}

// The program's command line: every user and project option is kept, a project's member is
// read-write unless a role code is given.
TEST(CloudServiceOptions, CommandLines)
{
    // Splits a command line on spaces, dropping empty pieces, and parses it into Setup, with Error
    // filled on failure.
    const auto parse = [](const QString& Line, TServiceSetup& Setup, QString& Error) {
        return ParseServiceArguments(Line.split(QLatin1Char(' '), Qt::SkipEmptyParts), Setup, Error);
    };
    TServiceSetup setup;
    QString error;
    ASSERT_TRUE(parse(QStringLiteral("--data d --port 8443 --add-user anna@x pa 1 --add-user ben@x pb 10 "
                                     "--add-project anna@x Plan ben@x --add-project anna@x Shed ben@x 3 --no-tls"),
                      setup, error))
        << error.toStdString();
    EXPECT_EQ(setup.Data, QStringLiteral("d"));
    EXPECT_EQ(setup.Port, 8443);
    EXPECT_FALSE(setup.Tls);
    ASSERT_EQ(setup.Users.size(), 2);
    EXPECT_EQ(setup.Users[0].Email, QStringLiteral("anna@x"));
    EXPECT_EQ(setup.Users[1].Email, QStringLiteral("ben@x"));
    EXPECT_EQ(setup.Users[1].Password, QStringLiteral("pb"));
    EXPECT_EQ(setup.Users[1].Role, 10);
    ASSERT_EQ(setup.Projects.size(), 2);
    EXPECT_EQ(setup.Projects[0].Name, QStringLiteral("Plan"));
    EXPECT_EQ(setup.Projects[0].Member, QStringLiteral("ben@x"));
    // A project member given no code is read-write, 2. A trailing code such as 3 is kept as given.
    EXPECT_EQ(setup.Projects[0].Rights, 2);
    EXPECT_EQ(setup.Projects[1].Rights, 3);

    const struct {
        const char* line;
        const char* error;
    } refused[] = {
        {"--port 1", "--data DIR is missing"},
        {"--data d --add-user anna@x pa", "Unknown or incomplete option: --add-user"},
        {"--data d --add-user anna@x pa --no-tls", "Unknown or incomplete option: --add-user"},
        {"--data d --add-user anna@x pa admin", "Not a role: admin"},
        {"--data d --add-project anna@x Plan ben@x 0", "Not a project role code: 0"},
        {"--data d --add-project anna@x Plan ben@x rw", "Not a project role code: rw"},
        {"--data d --add-project anna@x Plan", "Unknown or incomplete option: --add-project"},
        {"--data d --port 70000", "Not a port: 70000"},
        {"--data d extra", "Unknown or incomplete option: extra"},
    };
    // The same setup and error are reused for each line. Only the result and the error text are
    // checked.
    for (const auto& c : refused) {
        EXPECT_FALSE(parse(QString::fromLatin1(c.line), setup, error)) << c.line;
        EXPECT_EQ(error, QString::fromLatin1(c.error)) << c.line;
    }
}

// Users come before the projects that name them; a second start with the same options keeps
// what the first seeded.
TEST(CloudServiceOptions, SetUpOfTwoUsersSharingAProject)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("state.json"));
    TServiceSetup setup;
    QString error;
    // The project is named before its users on the command line, and ApplyServiceSetup still seeds
    // the users first.
    ASSERT_TRUE(ParseServiceArguments({"--data", dir.path(), "--add-project", "anna@example.org", "Plan", "ben@example.org",
                                       "--add-user", "anna@example.org", "pa", "1", "--add-user", "ben@example.org", "pb", "1"},
                                      setup, error));
    // Maps each member to its rights code, keyed by project name plus userID.
    const auto members = [](TCloudService& s) {
        QMap<QString, int> m;
        for (const auto p : s.State().value(QStringLiteral("projects")).toArray())
            for (const auto e : p.toObject().value(QStringLiteral("members")).toArray())
                m[p.toObject().value(QStringLiteral("Name")).toString() + QString::number(e.toObject().value(QStringLiteral("userID")).toInt())] =
                    e.toObject().value(QStringLiteral("options")).toInt();
        return m;
    };
    QMap<QString, int> first;
    {
        TCloudService s(false, file);
        const QStringList lines = ApplyServiceSetup(s, setup);
        // One report line each for the two users, the project and its member makes four.
        EXPECT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(s.State().value(QStringLiteral("users")).toArray().size(), 2);
        first = members(s);
        EXPECT_EQ(first.size(), 2);
        // Both accounts are members: the owner with code 1 and the member with 2.
        EXPECT_EQ(QList<int>(first.values()).count(2), 1) << "the member may write";
        EXPECT_EQ(QList<int>(first.values()).count(1), 1) << "the owner owns";

        // The member signs in and sees the shared project.
        s.Start(0);
        TZTAVRestClient ben(s.URL(), QStringLiteral("ben@example.org"), CloudPasswordHash(QStringLiteral("pb"), 1), true);
        auto projects = ben.listProjects();
        ASSERT_EQ(projects->Count(), 1);
        EXPECT_EQ(projects->GetItem(0)->ReadString(QStringLiteral("Name")), QStringLiteral("Plan"));
        // Stops serving before the scope ends, so the second service below has the file to itself.
        s.Stop();
    }
    TCloudService again(false, file);
    const QStringList lines = ApplyServiceSetup(again, setup);
    // A second setup with the same options adds nothing. It leaves one project with the members
    // unchanged.
    EXPECT_TRUE(lines.filter(QStringLiteral("added")).isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(again.State().value(QStringLiteral("projects")).toArray().size(), 1);
    EXPECT_EQ(members(again), first);

    // Another code for the member changes it; a project of an unknown user is refused.
    setup.Projects[0].Rights = 3;
    ApplyServiceSetup(again, setup);
    EXPECT_EQ(QList<int>(members(again).values()).count(3), 1);
    setup.Projects[0].Member = QStringLiteral("nobody@example.org");
    // A project whose member has no account makes ApplyServiceSetup throw.
    EXPECT_THROW(ApplyServiceSetup(again, setup), Exception);
}

} // namespace
