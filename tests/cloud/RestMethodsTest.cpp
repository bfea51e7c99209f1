#include "CloudTestService.h"

#include <QJsonDocument>

namespace {

class RestMethodsTest : public CloudServiceTest
{
protected:
    void SetUp() override
    {
        CloudServiceTest::SetUp();
        service->AddUser(QStringLiteral("ann@example.org"), QStringLiteral("pw"), 20);
        c = Client(QStringLiteral("ann@example.org"), QStringLiteral("pw"));
        common = QStringLiteral("\"email\": \"ann@example.org\",\"hash\": \"") + CloudPasswordHash(QStringLiteral("pw"), 1) +
                 QStringLiteral("\",\"version\": \"2.0.0\"");
    }

    // The body of the last request; the hash text shortened to "H".
    QString LastBody() { return QString::fromUtf8(service->Requests().last().Body).replace(common, QStringLiteral("C")); }

    std::unique_ptr<TZTAVRestClient> c;
    QString common;
};

std::unique_ptr<TJSON> Tree(const char* text)
{
    return TJSON::CreateFromString(QString::fromUtf8(text));
}

TEST_F(RestMethodsTest, RequestBodiesPerMethod)
{
    auto task = Tree("{\"id\":0,\"name\":\"T\",\"price\":1.5,\"isdefault\":true,\"tasktype\":0,\"vat\":19,\"exprice\":0}");
    auto tasks = Tree("[{\"id\":0,\"name\":\"U\"}]");
    auto users = Tree("[{\"email\":\"x@y.z\"}]");
    auto groups = Tree("[{\"ID\":1}]");
    auto projectUsers = Tree("[{\"email\":\"x@y.z\",\"options\":1}]");
    struct Case { const char* method; const char* query; std::function<void()> call; const char* body; };
    const Case cases[] = {
        {"addGroup", "addGroup", [&] { c->AddGroup(QStringLiteral("G")); }, "{C,\"groupname\": \"G\"}"},
        {"addProject", "addProject", [&] { c->addProject(QStringLiteral("P"), 255, projectUsers.get()); },
         "{C,\"projectname\": \"P\",\"projectcolor\": 255,\"Users\": [{\"email\": \"x@y.z\",\"options\": 1}]}"},
        {"addProjectUser", "addProjectUser",
         [&] { c->addProjectUser(7, QStringLiteral("b@c.d"), 3, QStringLiteral("s"), true); },
         "{C,\"projectid\": 7,\"useremail\": \"b@c.d\",\"options\": 3,\"cloudsettings\": \"s\",\"inform\": true}"},
        {"editProjectUser", "editProjectUser",
         [&] { c->editProjectUser(7, QStringLiteral("b@c.d"), 3, QStringLiteral("s"), false); },
         "{C,\"projectid\": 7,\"useremail\": \"b@c.d\",\"options\": 3,\"cloudsettings\": \"s\",\"inform\": false}"},
        {"addTask", "addTask", [&] { c->addTask(task.get()); },
         "{C,\"task\": {\"id\": 0,\"name\": \"T\",\"price\": 1.5,\"isdefault\": true,\"tasktype\": 0,\"vat\": 19,\"exprice\": 0}}"},
        {"addUser", "addUser", [&] { c->addUser(QStringLiteral("n@e.w"), QStringLiteral("New"), QString(), 1, 0, 10); },
         "{C,\"useremail\": \"n@e.w\",\"username\": \"New\",\"userhash\": \"\",\"userstatus\": 1,\"userGroupID\": 0,\"userRole\": 10}"},
        {"benchmark", "benchmark&gz", [&] { c->Benchmark(true); }, "{C}"},
        {"deleteProject", "deleteProject", [&] { c->deleteProject(7); }, "{C,\"projectid\": 7}"},
        {"deleteProjectUser", "deleteProjectUser", [&] { c->deleteProjectUser(7, QStringLiteral("b@c.d")); },
         "{C,\"projectid\": 7,\"useremail\": \"b@c.d\"}"},
        {"deleteTask", "deleteTask", [&] { c->deleteTask(9); }, "{C,\"taskid\": 9}"},
        {"downloadProjectIcon", "downloadProjectIcon&gz", [&] { c->downloadProjectIcon(7); }, "{C,\"projectid\": 7}"},
        {"EchoJSON", "EchoJSON", [&] { c->Echo(QStringLiteral("hi")); }, "{C,\"text\": \"hi\"}"},
        {"getMessages", "getMessages", [&] { c->getMessages(); }, "{C}"},
        {"getURL", "getURL", [&] { c->getURL(); }, "null"},
        {"getUserGroups", "getUserGroups", [&] { c->getUserGroups(); }, "{C}"},
        {"listGroups", "listGroups&gz", [&] { c->listGroups(); }, "{C}"},
        {"listProjects", "listProjects&gz", [&] { c->listProjects(); }, "{C}"},
        {"listProjectsAndUsers", "listProjectsAndUsers&gz", [&] { c->listProjectsAndUsers(); }, "{C}"},
        {"listProjectUsers", "listProjectUsers", [&] { c->listProjectUsers(7); }, "{C,\"projectid\": 7}"},
        {"listTasks", "listTasks&gz", [&] { c->listTasks(0); }, "{C,\"projectid\": 0}"},
        {"listUsers", "listUsers", [&] { c->listUsers(); }, "{C}"},
        {"listUsersEx", "listUsersEx&gz", [&] { c->listUsersEx(); }, "{C}"},
        {"readProject", "readProject", [&] { c->readProject(7); }, "{C,\"projectid\": 7}"},
        {"resetHash", "resetHash", [&] { c->ResetPassword(QStringLiteral("ann@example.org")); },
         "{\"email\": \"ann@example.org\"}"},
        {"setProjectAttr", "setProjectAttr", [&] { c->setProjectAttr(7, QStringLiteral("a")); },
         "{C,\"projectid\": 7,\"attr\": \"a\"}"},
        {"setProjectCloudSettings", "setProjectCloudSettings", [&] { c->setProjectCloudSettings(7, QStringLiteral("s")); },
         "{C,\"projectid\": 7,\"cloudsettings\": \"s\"}"},
        {"setProjectColor", "setProjectColor", [&] { c->setProjectColor(7, 65280); },
         "{C,\"projectid\": 7,\"color\": 65280}"},
        {"setProjectInfo", "setProjectInfo", [&] { c->setProjectInfo(7, QStringLiteral("i")); },
         "{C,\"projectid\": 7,\"info\": \"i\"}"},
        {"setProjectName", "setProjectName", [&] { c->setProjectName(7, QStringLiteral("N")); },
         "{C,\"projectid\": 7,\"projectname\": \"N\"}"},
        {"updateGroups", "updateGroups", [&] { c->updateGroups(groups.get()); }, "{C,\"groups\": [{\"ID\": 1}]}"},
        {"updateHash", "updateHash",
         [&] { c->updateHash(QStringLiteral("ann@example.org"), QStringLiteral("h16"), QStringLiteral("h32")); },
         "{\"email\": \"ann@example.org\",\"hash16\": \"h16\",\"hash32\": \"h32\"}"},
        {"updateTask", "updateTask", [&] { c->updateTask(7, Tree("{\"id\":4}").get()); }, "{C,\"task\": {\"id\": 4}}"},
        {"updateTasks", "updateTasks", [&] { c->updateTasks(7, tasks.get()); },
         "{C,\"projectid\": 7,\"tasks\": [{\"id\": 0,\"name\": \"U\"}]}"},
        {"updateUsers", "updateUsers", [&] { c->updateUsers(users.get()); }, "{C,\"users\": [{\"email\": \"x@y.z\"}]}"},
        {"uploadProjectIcon", "uploadProjectIcon", [&] { c->uploadProjectIcon(7, QStringLiteral("iVBO")); },
         "{C,\"projectid\": 7,\"bytes\": \"iVBO\"}"},
        {"validateProjectUser", "validateProjectUser", [&] { c->validateProjectUser(7); }, "{C,\"projectid\": 7}"},
        {"validateProjectUserEmail", "validateProjectUserEmail",
         [&] { c->validateProjectUserEmail(7, QStringLiteral("b@c.d")); }, "{C,\"projectid\": 7,\"useremail\": \"b@c.d\"}"},
    };
    for (const auto& cs : cases) {
        cs.call();
        const auto last = service->Requests().last();
        EXPECT_EQ(last.Method, QString::fromLatin1(cs.method));
        EXPECT_EQ(last.Query, QString::fromLatin1(cs.query));
        EXPECT_EQ(last.Verb, QStringLiteral("POST"));
        EXPECT_EQ(last.User, CloudDefaultAuthUser()) << cs.method;
        EXPECT_EQ(LastBody(), QString::fromUtf8(cs.body)) << cs.method;
    }
    // Handed trees went into the requests.
    EXPECT_EQ(task->Count(), 0);
    EXPECT_EQ(tasks->Count(), 0);
    EXPECT_EQ(users->Count(), 0);
    EXPECT_EQ(groups->Count(), 0);
    EXPECT_EQ(projectUsers->Count(), 0);

    auto retrieve = Tree("{\"projects\":[],\"mode\":1}");
    c->AddCredentials(retrieve.get());
    c->Retrieve(retrieve.get());
    EXPECT_EQ(service->Requests().last().Query, QStringLiteral("Retrieve&gz"));
    EXPECT_EQ(LastBody(), QStringLiteral("{\"projects\": [],\"mode\": 1,C}"));

    c->ServerTime();
    EXPECT_EQ(service->Requests().last().Verb, QStringLiteral("GET"));
    EXPECT_EQ(service->Requests().last().Query, QStringLiteral("ServerTime"));
}

TEST_F(RestMethodsTest, AnswerReaders)
{
    int role = 0, statusEx = 0, id = 0, status = 0;
    QString name;
    struct Case { const char* raw; int result; };
    const Case cases[] = {{"-104", -104}, {"\"text\"", -1}, {"[1]", -1}, {"null", -1}};
    for (const auto& cs : cases) {
        service->SetCannedAnswer(QStringLiteral("getUserName"), QByteArray(cs.raw));
        EXPECT_EQ(c->getUserName(name, role, statusEx, id, status), cs.result) << cs.raw;
    }
    service->SetCannedAnswer(QStringLiteral("getUserName"),
                             "{\"name\":\"Ann\",\"role\":15,\"statusex\":4,\"userid\":77,\"status\":3}");
    EXPECT_EQ(c->getUserName(name, role, statusEx, id, status), 0);
    EXPECT_EQ(name, QStringLiteral("Ann"));
    EXPECT_EQ(role, 15);
    EXPECT_EQ(statusEx, 4);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(status, 3);

    service->SetCannedAnswer(QStringLiteral("ServerTime"), "{\"other\":1}");
    EXPECT_EQ(c->ServerTime(), 0);
    service->SetCannedAnswer(QStringLiteral("deleteTask"), "null");
    EXPECT_EQ(c->deleteTask(1), 0);
    service->SetCannedAnswer(QStringLiteral("deleteTask"), "<html>503</html>");
    EXPECT_EQ(c->deleteTask(1), -3);
    service->SetCannedAnswer(QStringLiteral("getURL"), "\"https://web.example/x\"");
    EXPECT_EQ(c->getURL(), QStringLiteral("https://web.example/x"));
    service->ClearCannedAnswers();

    auto answer = c->listTasks(4242);  // a project the user cannot reach
    ASSERT_EQ(answer->Kind(), vkArray);
    EXPECT_EQ(answer->GetItem(0)->ReadInteger(QStringLiteral("id")), -105);
}

} // namespace
