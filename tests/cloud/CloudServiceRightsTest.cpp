// Forged calls to the local cloud service, as each project right and each account role: granted
// exactly where the program's own screens offer them, otherwise answered -105 with nothing changed.
#include "CloudTestService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <set>

namespace {

// Tests the local cloud service's rights checks by sending requests straight to its request
// handler and comparing its stored state before and after each call. Every case builds a fresh
// Team, so a change made in one case cannot leak into the next. Call signs a request in with the
// shared password, Raw posts it and unwraps the answer, and State drops the sign-in stamps so that
// equal states mean nothing was stored. Tables of method, body and granted set drive the loops,
// and a last fixture test repeats one list over HTTP through the client. kDenied is the code every
// refused rights check must return.
constexpr int kDenied = -105;

// A team of a PowerAdmin lead, two Admins and members of every project right, in one group, and
// a project owned by a Normal user. Requests go to the request handler directly, as the HTTP
// handler passes them on.
class Team
{
public:
    // The order must match the emails table in Email, which indexes it; Outsider maps to the lead,
    // a role 20 account that is no member of the project, so account rank alone must not open
    // project calls.
    enum TRight { Owner, Moderator, ReadWrite, ReadOnly, Personal, Restricted, Outsider };

    // Account roles: 20 for both leads, 15 for admin and peer, 10 for owner, the project members
    // and spare, 5 for limited and 0 for viewer, all in group; other stays empty so that a move
    // between groups can be tried.
    Team()
    {
        group = service.AddGroup(QStringLiteral("Team"));
        other = service.AddGroup(QStringLiteral("Other"));
        service.AddUser(QStringLiteral("lead@example.org"), QStringLiteral("pw"), 20, group, QStringLiteral("Lead"));
        service.AddUser(QStringLiteral("lead2@example.org"), QStringLiteral("pw"), 20, group, QStringLiteral("Second"));
        service.AddUser(QStringLiteral("admin@example.org"), QStringLiteral("pw"), 15, group, QStringLiteral("Adam"));
        service.AddUser(QStringLiteral("peer@example.org"), QStringLiteral("pw"), 15, group, QStringLiteral("Pia"));
        service.AddUser(QStringLiteral("owner@example.org"), QStringLiteral("pw"), 10, group, QStringLiteral("Olga"));
        for (const char* m : {"mod", "reader", "personal", "restricted", "spare"})
            service.AddUser(QString::fromLatin1(m) + QStringLiteral("@example.org"), QStringLiteral("pw"), 10, group);
        service.AddUser(QStringLiteral("limited@example.org"), QStringLiteral("pw"), 5, group);
        service.AddUser(QStringLiteral("viewer@example.org"), QStringLiteral("pw"), 0, group);
        project = service.AddProject(QStringLiteral("owner@example.org"), QStringLiteral("Garden"));
        // The rights tests treat the options 10, 2, 3, 4 and 5 given here as Moderator, ReadWrite,
        // ReadOnly, Personal and Restricted for mod, admin, reader, personal and restricted.
        service.AddProjectMember(project, QStringLiteral("mod@example.org"), 10);
        // An Admin of the account is a read-write member only: the project's rights decide.
        service.AddProjectMember(project, QStringLiteral("admin@example.org"), 2);
        service.AddProjectMember(project, QStringLiteral("reader@example.org"), 3);
        service.AddProjectMember(project, QStringLiteral("personal@example.org"), 4);
        service.AddProjectMember(project, QStringLiteral("restricted@example.org"), 5);
        // One task is seeded so that updateTask and deleteTask have a target.
        const QJsonObject tasks{{"projectid", project},
                                {"tasks", QJsonArray{QJsonObject{{"id", 0}, {"name", "Digging"}, {"price", 120},
                                                                 {"isdefault", true}, {"tasktype", 0}, {"vat", 19}}}}};
        EXPECT_EQ(Call(QStringLiteral("owner@example.org"), QStringLiteral("updateTasks"), tasks), 0);
        // The seeded task's id is read back from the last entry of the state's tasks, so this
        // relies on the new task being appended last.
        projectTask = service.State().value(QStringLiteral("tasks")).toArray().last().toObject().value(QStringLiteral("id")).toInt();
        // The messages of the seeding are taken, so that a refused call is seen to add none.
        for (const auto v : service.State().value(QStringLiteral("users")).toArray())
            Call(v.toObject().value(QStringLiteral("email")).toString(), QStringLiteral("getMessages"), {});
    }

    static QString Email(TRight Right)
    {
        static const char* const emails[] = {"owner", "mod", "admin", "reader", "personal", "restricted", "lead"};
        return QString::fromLatin1(emails[Right]) + QStringLiteral("@example.org");
    }

    // The answer to one request signed in as Email.
    QJsonValue Call(const QString& Email, const QString& Method, QJsonObject Body)
    {
        // Any email or hash already in Body is overwritten, so callers pass only the method's own
        // fields.
        Body[QStringLiteral("email")] = Email;
        // All accounts share the password "pw", so one hash signs in as anyone.
        Body[QStringLiteral("hash")] = CloudPasswordHash(QStringLiteral("pw"), 1);
        return Raw(Method, QJsonDocument(Body).toJson(QJsonDocument::Compact));
    }

    QJsonValue Raw(const QString& Method, const QByteArray& Body)
    {
        // The service's default credentials are sent with each request, and a refused call still
        // has to come back with status 200: the refusal is carried in the body.
        const auto answer =
            service.Answer(QStringLiteral("POST"), Method, CloudDefaultAuthUser(), CloudDefaultAuthPassword(), Body);
        EXPECT_EQ(answer.Status, 200);
        // The body is wrapped in brackets and the first element taken, so that a bare number such
        // as -105 parses the same way as an object or array.
        return QJsonDocument::fromJson("[" + answer.Body + "]").array().first();
    }

    // The state without the sign-in stamps.
    QJsonObject State()
    {
        QJsonObject s = service.State();
        QJsonArray users;
        // Only lastlogin is removed, so any other field a refused call touches still makes the
        // states differ.
        for (const auto v : s.value(QStringLiteral("users")).toArray()) {
            QJsonObject u = v.toObject();
            u.remove(QStringLiteral("lastlogin"));
            users.append(u);
        }
        s[QStringLiteral("users")] = users;
        return s;
    }

    // Returns an empty object when no account has the address; the match is exact, letter case
    // included.
    QJsonObject User(const QString& Email)
    {
        for (const auto v : service.State().value(QStringLiteral("users")).toArray())
            if (v.toObject().value(QStringLiteral("email")).toString() == Email)
                return v.toObject();
        return {};
    }

    TCloudService service{false};
    int group = 0, other = 0, project = 0, projectTask = 0;
};

// Each project call as each right: members, name, colour, icon, price settings and task list are
// the owner's and the moderators', the removal the owner's, notes and attributes every writer's.
TEST(CloudServiceRights, ProjectCallsAsEachRight)
{
    using R = Team::TRight;
    // ReadOnly and Outsider are in neither set, so every call in the table must refuse them.
    const std::set<R> managers{R::Owner, R::Moderator};
    const std::set<R> writers{R::Owner, R::Moderator, R::ReadWrite, R::Personal, R::Restricted};
    const struct {
        const char* method;
        // Built for a team's project and task.
        std::function<QJsonObject(const Team&)> body;
        std::set<R> granted;
        int answer;  // when granted
    } calls[] = {
        {"setProjectName", [](const Team& t) { return QJsonObject{{"projectid", t.project}, {"projectname", "Mine"}}; },
         managers, 0},
        {"setProjectColor", [](const Team& t) { return QJsonObject{{"projectid", t.project}, {"color", 255}}; }, managers, 0},
        {"setProjectCloudSettings",
         [](const Team& t) { return QJsonObject{{"projectid", t.project}, {"cloudsettings", "PriceOption=1"}}; }, managers, 0},
        {"uploadProjectIcon", [](const Team& t) { return QJsonObject{{"projectid", t.project}, {"bytes", "iVBORw0KGgo="}}; },
         managers, 0},
        {"addProjectUser",
         [](const Team& t) {
             return QJsonObject{{"projectid", t.project}, {"useremail", "spare@example.org"}, {"options", 2},
                                {"cloudsettings", ""}, {"inform", true}};
         },
         managers, 0},
        {"editProjectUser",
         [](const Team& t) {
             return QJsonObject{{"projectid", t.project}, {"useremail", "reader@example.org"}, {"options", 2},
                                {"cloudsettings", ""}, {"inform", true}};
         },
         managers, 0},
        {"deleteProjectUser",
         [](const Team& t) { return QJsonObject{{"projectid", t.project}, {"useremail", "personal@example.org"}}; }, managers, 0},
        {"updateTasks",
         [](const Team& t) {
             return QJsonObject{{"projectid", t.project},
                                {"tasks", QJsonArray{QJsonObject{{"id", t.projectTask}, {"name", "Digging"}, {"price", 0.01},
                                                                 {"isdefault", true}, {"tasktype", 0}, {"vat", 0}}}}};
         },
         managers, 0},
        {"updateTask",
         [](const Team& t) {
             return QJsonObject{{"task", QJsonObject{{"id", t.projectTask}, {"name", "Digging"}, {"price", 0.01},
                                                     {"isdefault", true}, {"tasktype", 0}, {"vat", 0}}}};
         },
         managers, 0},
        {"deleteTask", [](const Team& t) { return QJsonObject{{"taskid", t.projectTask}}; }, managers, 0},
        // Whether an address has an account: told to those who may add members only.
        {"validateProjectUserEmail",
         [](const Team& t) { return QJsonObject{{"projectid", t.project}, {"useremail", "nobody@example.org"}}; }, managers, -2},
        {"deleteProject", [](const Team& t) { return QJsonObject{{"projectid", t.project}}; }, {R::Owner}, 0},
        {"setProjectInfo", [](const Team& t) { return QJsonObject{{"projectid", t.project}, {"info", "notes"}}; }, writers, 0},
        {"setProjectAttr", [](const Team& t) { return QJsonObject{{"projectid", t.project}, {"attr", "a;b"}}; }, writers, 0},
    };
    // Thirteen calls times seven rights gives 91 fresh teams, each checked against its own state
    // before the call.
    for (const auto& c : calls)
        for (R right : {R::Owner, R::Moderator, R::ReadWrite, R::ReadOnly, R::Personal, R::Restricted, R::Outsider}) {
            SCOPED_TRACE(std::string(c.method) + " as " + Team::Email(right).toStdString());
            Team team;
            const QJsonObject before = team.State();
            const QJsonValue answer = team.Call(Team::Email(right), QString::fromLatin1(c.method), c.body(team));
            // A granted call must give its table answer; only an answer of 0 is required to store
            // something, since validateProjectUserEmail answers -2 for an unknown address and
            // changes nothing.
            if (c.granted.count(right)) {
                EXPECT_EQ(answer.toInt(), c.answer);
                if (c.answer == 0) {
                    EXPECT_NE(team.State(), before) << "done";
                }
            } else {
                EXPECT_EQ(answer.toInt(), kDenied);
                EXPECT_EQ(team.State(), before) << "nothing changed";
            }
        }
}

// What a manager may not do either: give the owner's right, or change or remove the owner.
TEST(CloudServiceRights, TheOwnerStaysOwner)
{
    // Every answer here is a refusal, so the state must stay as it was for every row and both
    // callers.
    const struct {
        const char* method;
        const char* email;
        int options;
        int answer;
    } calls[] = {
        {"editProjectUser", "owner@example.org", 3, kDenied},
        {"deleteProjectUser", "owner@example.org", 0, kDenied},
        {"editProjectUser", "mod@example.org", 1, kDenied},
        {"addProjectUser", "spare@example.org", 1, kDenied},
        {"addProjectUser", "spare@example.org", 7, -106},
    };
    for (const auto& c : calls)
        for (const char* caller : {"owner@example.org", "mod@example.org"}) {
            SCOPED_TRACE(std::string(c.method) + " " + c.email + " " + std::to_string(c.options) + " by " + caller);
            Team team;
            const QJsonObject before = team.State();
            EXPECT_EQ(team.Call(QString::fromLatin1(caller), QString::fromLatin1(c.method),
                                {{"projectid", team.project}, {"useremail", c.email}, {"options", c.options},
                                 {"cloudsettings", ""}, {"inform", false}})
                          .toInt(),
                      c.answer);
            EXPECT_EQ(team.State(), before);
        }
    // A new project's members get the rights the dialog offers, not ownership.
    Team team;
    const QJsonObject before = team.State();
    // The caller spare is a plain account user; naming a member with options 1 makes the whole new
    // project refused, so no project is created.
    EXPECT_EQ(team.Call(QStringLiteral("spare@example.org"), QStringLiteral("addProject"),
                        {{"projectname", "Shed"}, {"projectcolor", 0},
                         {"users", QJsonArray{QJsonObject{{"email", "mod@example.org"}, {"options", 1}}}}})
                  .toInt(),
              kDenied);
    EXPECT_EQ(team.State(), before);
}

// Account calls as each role: the account's task list and its addresses are its administrators'.
TEST(CloudServiceRights, AccountCallsAsEachRole)
{
    // projectid 0 addresses the account's task list and not a project's.
    const QJsonObject tasks{{"projectid", 0},
                            {"tasks", QJsonArray{QJsonObject{{"id", 0}, {"name", "Digging"}, {"price", 0.01},
                                                             {"isdefault", true}, {"tasktype", 0}, {"vat", 0}}}}};
    const struct {
        const char* email;
        bool admin;
    } callers[] = {{"lead@example.org", true},     {"admin@example.org", true},  {"owner@example.org", false},
                   {"limited@example.org", false}, {"viewer@example.org", false}};
    // Roles 20 and 15 are taken as administrators here, and roles 10, 5 and 0 are not.
    for (const auto& c : callers) {
        SCOPED_TRACE(c.email);
        Team team;
        const QString email = QString::fromLatin1(c.email);
        const QJsonObject before = team.State();
        EXPECT_EQ(team.Call(email, QStringLiteral("updateTasks"), tasks).toInt(), c.admin ? 0 : kDenied);
        // An administrator's task update must change the state, and anyone else's must leave it
        // equal.
        EXPECT_EQ(team.State() == before, !c.admin);
        const QJsonArray users = team.Call(email, QStringLiteral("listUsers"), {}).toArray();
        ASSERT_FALSE(users.isEmpty());
        // The first element of listUsers carries the result code, whether or not addresses follow.
        EXPECT_EQ(users.first().toObject().value(QStringLiteral("resultcode")).toInt(), c.admin ? 0 : kDenied);
        if (c.admin)
            EXPECT_EQ(users.size(), 12) << "the group's addresses";
        else
            EXPECT_EQ(users.size(), 1) << "no address";
    }
}

// "updateUsers" as an Admin and as a PowerAdmin, one change of one account at a time: the
// caller's own and those below its role change; a peer's name only; an account above not at all;
// only a PowerAdmin moves users between groups, and not its peers.
TEST(CloudServiceRights, UserChangesByRole)
{
    // Each value changes one field of the target's entry; Group moves it to team.other.
    enum TChange { Name, BlankName, EmailCase, Email, Password, Inactive, RoleDown, RoleUp, Group };
    static const char* const names[] = {"name",   "blank name", "e-mail case", "e-mail", "password",
                                        "status", "role down",  "role up",     "group"};
    const struct {
        const char* caller;
        const char* target;
        std::set<TChange> granted;
    } cases[] = {
        {"admin@example.org", "lead@example.org", {}},
        {"admin@example.org", "peer@example.org", {Name, BlankName}},
        {"admin@example.org", "admin@example.org", {Name, BlankName, EmailCase, Email, Password, Inactive, RoleDown}},
        // Up to the caller's own role.
        {"admin@example.org", "owner@example.org", {Name, BlankName, EmailCase, Email, Password, Inactive, RoleDown, RoleUp}},
        {"lead@example.org", "lead2@example.org", {Name, BlankName}},
        {"lead@example.org", "admin@example.org",
         {Name, BlankName, EmailCase, Email, Password, Inactive, RoleDown, RoleUp, Group}},
        {"lead@example.org", "lead@example.org", {Name, BlankName, EmailCase, Email, Password, Inactive, RoleDown, Group}},
    };
    // Seven cases times nine changes: 63 fresh teams, each with a single one-entry list.
    for (const auto& c : cases)
        for (int k = Name; k <= Group; ++k) {
            const TChange change = TChange(k);
            SCOPED_TRACE(std::string(c.caller) + " changes the " + names[k] + " of " + c.target);
            Team team;
            const QString target = QString::fromLatin1(c.target);
            const QJsonObject u = team.User(target);
            const int role = u.value(QStringLiteral("role")).toInt();
            // The fields not under test repeat the account's current values or are left empty, so
            // the entry differs from the stored account in the one change alone.
            QJsonObject e{{"email", target},
                          {"name", change == Name ? "Changed" : change == BlankName ? "" : u.value(QStringLiteral("name"))},
                          {"newemail", change == EmailCase ? target.toUpper() : change == Email ? "moved@example.org" : ""},
                          {"hash", change == Password ? CloudPasswordHash(QStringLiteral("taken"), 1) : QString()},
                          {"status", change == Inactive ? 0 : u.value(QStringLiteral("status")).toInt()},
                          {"groupID", change == Group ? team.other : team.group},
                          {"role", change == RoleDown ? role - 5 : change == RoleUp ? role + 5 : role}};
            const QJsonObject before = team.State();
            const int answer =
                team.Call(QString::fromLatin1(c.caller), QStringLiteral("updateUsers"), {{"users", QJsonArray{e}}}).toInt();
            // A granted change must be stored, and a refused one must leave the whole state
            // unchanged.
            if (c.granted.count(change)) {
                EXPECT_EQ(answer, 0);
                EXPECT_NE(team.State(), before);
            } else {
                EXPECT_EQ(answer, kDenied);
                EXPECT_EQ(team.State(), before) << "nothing of a refused list is stored";
            }
        }
}

// A list that names one account twice, or gives two accounts one address, is refused whole.
TEST(CloudServiceRights, AListNamingAnAccountTwiceIsRefusedWhole)
{
    // Every entry gives groupID 1 and role 10; the other fields decide the case.
    const auto entry = [](const char* email, const char* newEmail, const char* name) {
        return QJsonObject{{"email", email}, {"name", name},   {"newemail", newEmail}, {"hash", ""},
                           {"status", 1},    {"groupID", 1}, {"role", 10}};
    };
    const struct {
        const char* what;
        QJsonArray users;
        int answer;
    } lists[] = {
        {"the same user twice, first moved",
         {entry("owner@example.org", "moved@example.org", "Olga"), entry("owner@example.org", "", "Olga")}, -106},
        {"the same user twice", {entry("owner@example.org", "", "A"), entry("OWNER@example.org", "", "B")}, -106},
        {"the moved address named", {entry("owner@example.org", "moved@example.org", "A"), entry("moved@example.org", "", "B")},
         -103},
        {"one new address for two", {entry("owner@example.org", "x@example.org", "A"), entry("mod@example.org", "X@example.org", "B")},
         -100},
        {"another's address", {entry("owner@example.org", "mod@example.org", "A")}, -100},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.what);
        Team team;
        // The entries hard-code groupID 1, so the case assumes the Team's group got that id.
        ASSERT_EQ(team.group, 1);
        const QJsonObject before = team.State();
        // The caller is an Admin (role 15) changing accounts of role 10, so any refusal comes from
        // the list itself and not from rank.
        EXPECT_EQ(team.Call(QStringLiteral("admin@example.org"), QStringLiteral("updateUsers"), {{"users", l.users}}).toInt(),
                  l.answer);
        EXPECT_EQ(team.State(), before);
    }
}

// The lost-password mail can be asked for any address without signing in: it changes nothing of
// the account until its user signs in with the mailed password.
TEST(CloudServiceRights, AResetAskedByAnyoneChangesNoAccount)
{
    Team team;
    const QJsonObject before = team.User(QStringLiteral("lead@example.org"));
    // Raw sends no hash, so the reset is asked for without signing in.
    EXPECT_EQ(team.Raw(QStringLiteral("resetHash"), R"({"email":"lead@example.org"})").toInt(), 0);
    const QJsonObject after = team.User(QStringLiteral("lead@example.org"));
    for (const char* kept : {"hash", "status", "role", "email", "name"})
        EXPECT_EQ(after.value(QLatin1String(kept)), before.value(QLatin1String(kept))) << kept;
    const QJsonObject signedIn = team.Call(QStringLiteral("lead@example.org"), QStringLiteral("getUserName"), {}).toObject();
    // Bit 2 of status stays clear when the user signs in with their own password after the reset.
    EXPECT_EQ(signedIn.value(QStringLiteral("status")).toInt() & 2, 0) << "the own password works on";

    // The mailed password is taken from the service itself, because no mail is sent here.
    const QString temp = team.service.LastResetPassword(QStringLiteral("lead@example.org"));
    QJsonObject body{{"email", "lead@example.org"}, {"hash", CloudPasswordHash(temp, 1)}};
    const QJsonObject byMail = team.Raw(QStringLiteral("getUserName"), QJsonDocument(body).toJson()).toObject();
    // Signing in with the mailed password sets bit 2, so the temporary password works alongside
    // the old one until it is used.
    EXPECT_EQ(byMail.value(QStringLiteral("status")).toInt() & 2, 2) << "the user came with the mailed password";
}

// Uses the shared fixture's service and Client, so these requests go over HTTP.
class CloudServiceRightsOverHttp : public CloudServiceTest
{
};

// The list that ended the service: one user named twice, the first entry moving its address.
// Refused whole, and the service answers on.
TEST_F(CloudServiceRightsOverHttp, AUserNamedTwiceLeavesTheServiceRunning)
{
    // The admin (role 15) and Ann (role 10) are added with group 0, matching the groupID in the
    // lists.
    service->AddUser(QStringLiteral("admin@example.org"), QStringLiteral("pw"), 15);
    service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 10, 0, QStringLiteral("Ann"));
    auto admin = Client(QStringLiteral("admin@example.org"), QStringLiteral("pw"));
    auto users = TJSON::CreateFromString(
        QStringLiteral(R"([{"email":"ann@example.org","name":"Ann","newemail":"anna@example.org","hash":"","status":1,"groupID":0,"role":10},)"
                       R"({"email":"ann@example.org","name":"Ann B","newemail":"","hash":"","status":1,"groupID":0,"role":10}])"));
    // The client returns the service's code, -106 here, the same code the direct list tests
    // expect.
    EXPECT_EQ(admin->updateUsers(users.get()), -106);
    QString name;
    int role = 0, statusEx = 0, id = 0, status = 0;
    // Ann still signs in with her old address and keeps her old name, so neither entry of the
    // refused list was stored.
    EXPECT_EQ(Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"))->getUserName(name, role, statusEx, id, status), 0);
    EXPECT_EQ(name, QStringLiteral("Ann"));
    users = TJSON::CreateFromString(
        QStringLiteral(R"([{"email":"ann@example.org","name":"Ann","newemail":"anna@example.org","hash":"","status":1,"groupID":0,"role":10}])"));
    // The same move on its own is granted, and Ann then signs in under the new address with her
    // old password.
    EXPECT_EQ(admin->updateUsers(users.get()), 0);
    EXPECT_EQ(Client(QStringLiteral("anna@example.org"), QStringLiteral("pw"))->getUserName(name, role, statusEx, id, status), 0);
}

}  // namespace
