/*
 * Builds each service request as a JSON object, sends it through CallAndWait, and reads the answer
 * as an integer, a text, or a tree handed to the caller. NewRequest supplies the object, adding
 * the account's email, hash and version for methods that act as the signed-in user. The methods
 * that run without an account (updateHash, ResetPassword, getURL) skip them. Each function owns
 * its request object, which lives until CallAndWait returns; CallAndWait waits for the exchange,
 * so the Params pointer stays valid throughout. Exceptions raised by CallAndWait for refused or
 * failed calls pass through unchanged.
 */
#include "cloud/rest/RestClient.h"

// One function per service method: the request members in the order the service expects, the
// compression flag, and how the answer is read.

namespace {

// Member names shared by many requests; the service matches them exactly, including their case.
const QString kProjectId = QStringLiteral("projectid");
const QString kUserEmail = QStringLiteral("useremail");

} // namespace

// With Common set, the credentials are written before any other member, so they always come first
// in the request.
std::unique_ptr<TJSON> TZTAVRestClient::NewRequest(bool Common) const
{
    auto request = TJSON::Create();
    if (Common)
        AddCredentials(request.get());
    return request;
}

// Sent uncompressed. A failed exchange comes back as an error node holding a negative code, so
// callers see it as a negative return among the service's own integers.
int TZTAVRestClient::CallInteger(const QString& Method, TJSON* Params)
{
    auto answer = CallAndWait(Method, Params, false);
    return answer->AsInteger();
}

// addProjectUser and editProjectUser send identical members and differ only in the method name.
int TZTAVRestClient::addProjectUser(int ProjectID, const QString& UserEmail, int Options, const QString& CloudSettings,
                                    bool Inform)
{
    // Credentials first, then the members in the order the service reads them.
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    r->WriteString(kUserEmail, UserEmail);
    r->WriteInteger(QStringLiteral("options"), Options);
    r->WriteString(QStringLiteral("cloudsettings"), CloudSettings);
    r->WriteBoolean(QStringLiteral("inform"), Inform);
    return CallInteger(QStringLiteral("addProjectUser"), r.get());
}

int TZTAVRestClient::editProjectUser(int ProjectID, const QString& UserEmail, int Options, const QString& CloudSettings,
                                     bool Inform)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    r->WriteString(kUserEmail, UserEmail);
    r->WriteInteger(QStringLiteral("options"), Options);
    r->WriteString(QStringLiteral("cloudsettings"), CloudSettings);
    r->WriteBoolean(QStringLiteral("inform"), Inform);
    return CallInteger(QStringLiteral("editProjectUser"), r.get());
}

int TZTAVRestClient::deleteProject(int ProjectID)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    return CallInteger(QStringLiteral("deleteProject"), r.get());
}

int TZTAVRestClient::deleteProjectUser(int ProjectID, const QString& UserEmail)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    r->WriteString(kUserEmail, UserEmail);
    return CallInteger(QStringLiteral("deleteProjectUser"), r.get());
}

// Identifies the task by its id alone; no project id is sent.
int TZTAVRestClient::deleteTask(int TaskID)
{
    auto r = NewRequest(true);
    r->WriteInteger(QStringLiteral("taskid"), TaskID);
    return CallInteger(QStringLiteral("deleteTask"), r.get());
}

int TZTAVRestClient::addTask(TJSON* Task)
{
    auto r = NewRequest(true);
    // The caller's task tree is embedded as the "task" member of the request.
    r->WriteObject(QStringLiteral("task"), Task, true);
    return CallInteger(QStringLiteral("addTask"), r.get());
}

int TZTAVRestClient::AddGroup(const QString& GroupName)
{
    auto r = NewRequest(true);
    r->WriteString(QStringLiteral("groupname"), GroupName);
    return CallInteger(QStringLiteral("addGroup"), r.get());
}

int TZTAVRestClient::addUser(const QString& UserEmail, const QString& UserName, const QString& UserHash, int UserStatus,
                             int UserGroupID, int UserRole)
{
    auto r = NewRequest(true);
    r->WriteString(kUserEmail, UserEmail);
    r->WriteString(QStringLiteral("username"), UserName);
    r->WriteString(QStringLiteral("userhash"), UserHash);
    r->WriteInteger(QStringLiteral("userstatus"), UserStatus);
    r->WriteInteger(QStringLiteral("userGroupID"), UserGroupID);
    r->WriteInteger(QStringLiteral("userRole"), UserRole);
    return CallInteger(QStringLiteral("addUser"), r.get());
}

// Carries the email in the body instead of the account credentials, because the hash is what is
// being replaced.
int TZTAVRestClient::updateHash(const QString& Email, const QString& Hash16, const QString& Hash32)
{
    auto r = NewRequest(false);
    r->WriteString(QStringLiteral("email"), Email);
    r->WriteString(QStringLiteral("hash16"), Hash16);
    r->WriteString(QStringLiteral("hash32"), Hash32);
    return CallInteger(QStringLiteral("updateHash"), r.get());
}

int TZTAVRestClient::ResetPassword(const QString& Email)
{
    auto r = NewRequest(false);
    r->WriteString(QStringLiteral("email"), Email);
    // The service method is named "resetHash", not after this function.
    return CallInteger(QStringLiteral("resetHash"), r.get());
}

int TZTAVRestClient::setProjectCloudSettings(int ProjectID, const QString& CloudSettings)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    r->WriteString(QStringLiteral("cloudsettings"), CloudSettings);
    return CallInteger(QStringLiteral("setProjectCloudSettings"), r.get());
}

int TZTAVRestClient::setProjectColor(int ProjectID, int Color)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    r->WriteInteger(QStringLiteral("color"), Color);
    return CallInteger(QStringLiteral("setProjectColor"), r.get());
}

int TZTAVRestClient::setProjectInfo(int ProjectID, const QString& Info)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    r->WriteString(QStringLiteral("info"), Info);
    return CallInteger(QStringLiteral("setProjectInfo"), r.get());
}

int TZTAVRestClient::setProjectAttr(int ProjectID, const QString& Attr)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    r->WriteString(QStringLiteral("attr"), Attr);
    return CallInteger(QStringLiteral("setProjectAttr"), r.get());
}

int TZTAVRestClient::setProjectName(int ProjectID, const QString& ProjectName)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    r->WriteString(QStringLiteral("projectname"), ProjectName);
    return CallInteger(QStringLiteral("setProjectName"), r.get());
}

int TZTAVRestClient::updateTask(int, TJSON* Task)
{
    auto r = NewRequest(true);
    r->WriteObject(QStringLiteral("task"), Task, true);
    return CallInteger(QStringLiteral("updateTask"), r.get());
}

// Unlike updateTask, the project id is sent alongside the task list.
int TZTAVRestClient::updateTasks(int ProjectID, TJSON* Tasks)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    r->WriteObject(QStringLiteral("tasks"), Tasks, true);
    return CallInteger(QStringLiteral("updateTasks"), r.get());
}

int TZTAVRestClient::updateUsers(TJSON* Users)
{
    auto r = NewRequest(true);
    // The caller's users tree goes into the request as the "users" member.
    r->WriteObject(QStringLiteral("users"), Users, true);
    return CallInteger(QStringLiteral("updateUsers"), r.get());
}

int TZTAVRestClient::updateGroups(TJSON* Groups)
{
    auto r = NewRequest(true);
    r->WriteObject(QStringLiteral("groups"), Groups, true);
    return CallInteger(QStringLiteral("updateGroups"), r.get());
}

int TZTAVRestClient::uploadProjectIcon(int ProjectID, const QString& Base64Bytes)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    // The icon travels as Base64 text in "bytes"; the service answers with an integer.
    r->WriteString(QStringLiteral("bytes"), Base64Bytes);
    return CallInteger(QStringLiteral("uploadProjectIcon"), r.get());
}

int TZTAVRestClient::validateProjectUser(int ProjectID)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    return CallInteger(QStringLiteral("validateProjectUser"), r.get());
}

int TZTAVRestClient::validateProjectUserEmail(int ProjectID, const QString& UserEmail)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    r->WriteString(kUserEmail, UserEmail);
    return CallInteger(QStringLiteral("validateProjectUserEmail"), r.get());
}

QString TZTAVRestClient::downloadProjectIcon(int ProjectID)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    // Asked for compressed, so Call inflates the answer before AsString reads it.
    return CallAndWait(QStringLiteral("downloadProjectIcon"), r.get(), true)->AsString();
}

QString TZTAVRestClient::getURL()
{
    // No credentials are added, so this call works before any account is known.
    auto r = NewRequest(false);
    return CallAndWait(QStringLiteral("getURL"), r.get(), false)->AsString();
}

std::unique_ptr<TJSON> TZTAVRestClient::readProject(int ProjectID)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    // The answer tree for the project goes to the caller uncompressed.
    return CallAndWait(QStringLiteral("readProject"), r.get(), false);
}

std::unique_ptr<TJSON> TZTAVRestClient::Echo(const QString& Text)
{
    auto r = NewRequest(true);
    r->WriteString(QStringLiteral("text"), Text);
    // The service method is "EchoJSON"; the answer tree is returned as it arrived.
    return CallAndWait(QStringLiteral("EchoJSON"), r.get(), false);
}

std::unique_ptr<TJSON> TZTAVRestClient::addProject(const QString& ProjectName, int ProjectColor, TJSON* Users)
{
    auto r = NewRequest(true);
    r->WriteString(QStringLiteral("projectname"), ProjectName);
    r->WriteInteger(QStringLiteral("projectcolor"), ProjectColor);
    // Users is optional; when null the member is left out instead of being sent empty.
    if (Users)
        r->WriteObject(QStringLiteral("Users"), Users, true);
    return CallAndWait(QStringLiteral("addProject"), r.get(), false);
}

std::unique_ptr<TJSON> TZTAVRestClient::getMessages()
{
    auto r = NewRequest(true);
    // Only the credentials are sent; the answer tree is returned as it arrived.
    return CallAndWait(QStringLiteral("getMessages"), r.get(), false);
}

std::unique_ptr<TJSON> TZTAVRestClient::getUserGroups()
{
    auto r = NewRequest(true);
    return CallAndWait(QStringLiteral("getUserGroups"), r.get(), false);
}

std::unique_ptr<TJSON> TZTAVRestClient::listGroups()
{
    auto r = NewRequest(true);
    // The list methods ask for a zlib-compressed answer; Call inflates it before parsing, bounded
    // by MaxRestInflatedBytes.
    return CallAndWait(QStringLiteral("listGroups"), r.get(), true);
}

std::unique_ptr<TJSON> TZTAVRestClient::listUsersEx()
{
    auto r = NewRequest(true);
    return CallAndWait(QStringLiteral("listUsersEx"), r.get(), true);
}

std::unique_ptr<TJSON> TZTAVRestClient::listProjects()
{
    auto r = NewRequest(true);
    return CallAndWait(QStringLiteral("listProjects"), r.get(), true);
}

std::unique_ptr<TJSON> TZTAVRestClient::listProjectsAndUsers()
{
    auto r = NewRequest(true);
    return CallAndWait(QStringLiteral("listProjectsAndUsers"), r.get(), true);
}

std::unique_ptr<TJSON> TZTAVRestClient::Benchmark(bool Compression)
{
    auto r = NewRequest(true);
    // The caller chooses compression, so the same request can be timed both ways and compared with
    // Performance.
    return CallAndWait(QStringLiteral("benchmark"), r.get(), Compression);
}

std::unique_ptr<TJSON> TZTAVRestClient::listProjectUsers(int ProjectID)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    // listProjectUsers and listUsers ask for plain answers, unlike the other list methods.
    return CallAndWait(QStringLiteral("listProjectUsers"), r.get(), false);
}

std::unique_ptr<TJSON> TZTAVRestClient::listTasks(int ProjectID)
{
    auto r = NewRequest(true);
    r->WriteInteger(kProjectId, ProjectID);
    // Compressed, like the other list methods; the project id selects whose tasks come back.
    return CallAndWait(QStringLiteral("listTasks"), r.get(), true);
}

std::unique_ptr<TJSON> TZTAVRestClient::listUsers()
{
    auto r = NewRequest(true);
    return CallAndWait(QStringLiteral("listUsers"), r.get(), false);
}

std::unique_ptr<TJSON> TZTAVRestClient::Retrieve(TJSON* Params)
{
    // Params is sent unchanged: no credentials are added, so the caller's tree must already hold
    // them.
    return CallAndWait(QStringLiteral("Retrieve"), Params, true);
}

int TZTAVRestClient::getUserName(QString& UserName, int& Role, int& StatusEx, int& UserID, int& Status)
{
    auto r = NewRequest(true);
    auto answer = CallAndWait(QStringLiteral("getUserName"), r.get(), false);
    // An integer answer is either a code from the service or the negative code of a failed
    // exchange; it is returned, and the out-parameters are left untouched.
    switch (answer->Kind()) {
    case vkInteger:
        return answer->AsInteger();
    // Only the object case writes the out-parameters, and it then returns 0.
    case vkObject:
        UserName = answer->ReadString(QStringLiteral("name"));
        Role = answer->ReadInteger(QStringLiteral("role"));
        StatusEx = answer->ReadInteger(QStringLiteral("statusEx"));
        UserID = answer->ReadInteger(QStringLiteral("userID"));
        Status = answer->ReadInteger(QStringLiteral("status"));
        return 0;
    default:
        // Any other kind of answer writes nothing and gives -1.
        return -1;
    }
}

int TZTAVRestClient::ServerTime()
{
    // With no Params, Call sends a GET using email and hash as the HTTP credentials.
    auto answer = CallAndWait(QStringLiteral("ServerTime"), nullptr, false);
    // Anything but an object, including the error node of a failed exchange, gives 0, as does a
    // missing "time" member.
    if (answer->Kind() != vkObject)
        return 0;
    return answer->ReadInteger(QStringLiteral("time"), 0);
}
