#pragma once

#include "grid/GridStrings.h"
#include "platform/Colors.h"
#include "platform/core/Types.h"

#include <QList>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class TJSON;

// The account role of a PowerAdmin.
constexpr int RolePowerAdmin = 20;

// A user group of the cloud account; group 0 stands for "no group".
class TGroup
{
public:
    TGroup(int aID, int aMaxUsers, TColor aColor, const QString& aName);
    static std::unique_ptr<TGroup> Create(int aID, int aMaxUsers, TColor aColor, const QString& aName)
    {
        return std::make_unique<TGroup>(aID, aMaxUsers, aColor, aName);
    }
    void ResetSums();

    int ID = 0;
    QString Name;
    TColor color = clWhite;
    int MaxUsers = 0;  // negative: the group is inactive
    int ActiveUsers = 0;
    qint64 TotalTransfer = 0;  // bytes
    int norecords = 0;
    int notransactions = 0;
    QString Owner;
};

class TUser
{
public:
    ~TUser();
    // Overwrites a typed password before it is dropped.
    void WipePassword();
    bool Active() const { return (Status & 1) != 0; }

    int ID = 0;
    QString Email;
    QString Name;
    QString Password;  // typed on the page to be set; empty otherwise
    int Status = 0;    // flags; 1 = active
    int Role = 0;
    QString LastLogin;
    int norecords = 0;
    int notransactions = 0;
    qint64 datatransfer = 0;  // bytes
    int Group = 0;
    int Revoked = 0;  // 1 = access revoked
};

// One shown user row as the grid holds it when saving.
struct TUserRowEdit
{
    int UserID = 0;  // the row id
    QString Email;
    QString Name;
    int Status = 0;
    int Group = 0;
    int Role = 0;
};

struct TGroupRowEdit
{
    int GroupID = 0;  // the row id
    QString Name;
    int MaxUsers = 0;
    TColor Color = clWhite;
};

// A user taken by the filter, with its "Nr" text.
struct TUserRowView
{
    TUser* User = nullptr;
    QString Nr;
};

// The users page's data and rules without widgets: the "listGroups" answer read into groups,
// users and sums, the filter, the numbering, the colours and the requests of saves and adds.
class TUsersPageRules
{
public:
    TUsersPageRules();

    // Empties the groups and puts group 0 back.
    void ResetGroups();
    // Reads a "listGroups" object answer (groups, users and the group sums).
    void ReadAnswer(TJSON& Answer);
    // The roles of the "Role" column; PowerAdmin only in the PowerAdmin view. AllRoles always has
    // it: another view still shows a PowerAdmin's role, without offering it to anyone else.
    void RebuildRoles();

    TGroup* FindGroup(int ID) const;
    TUser* FindShownUser(int ID) const;

    // The users shown, in list order: checked groups (none checked: all), the search over the
    // name followed by the e-mail without regard to case, and the inactive ones hidden. Refills
    // FilteredUsers and the sums of the listed groups.
    std::vector<TUserRowView> Filter(const QSet<int>& CheckedGroups, const QString& Search, bool HideInactive);

    // The group total line of the single-group view; empty when there is no such group.
    QString GroupTotalText() const;
    // The groups the groups grid shows, in answer order.
    std::vector<TGroup*> GroupsShown(bool HideInactive) const;

    // Grid colours.
    static TColor RowBackground(int Row);
    // A users-grid cell of a row whose "Group" cell holds GroupID.
    TColor UserCellColor(int GroupID, int Row, bool GroupColumn) const;
    TColor UserGroupTextColor(int GroupID) const;
    static TColor NrTextColor(const QString& Nr);

    // The "updateUsers" list of the changed rows; null (nothing to send) when a row's user is
    // not among the shown users.
    std::unique_ptr<TJSON> UsersRequest(const std::vector<TUserRowEdit>& Rows) const;
    static std::unique_ptr<TJSON> GroupsRequest(const std::vector<TGroupRowEdit>& Rows);
    // The group of a user added while these groups are checked.
    static int NewUserGroup(const QSet<int>& CheckedGroups);
    // The service's last-login text as a date-time; false when it holds none.
    static bool LastLoginTime(const QString& Text, TDateTime& Value);
    // Drops every typed password.
    void WipePasswords();
    // A user whose role is above the signed-in one: the page offers no change of it at all.
    bool AboveOwnRole(const TUser& User) const { return User.Role > OwnRole; }
    // Another user of the signed-in role or above: the page offers no change of its password,
    // e-mail address, role, status or group (a peer's name may change).
    bool KeepsAccount(const TUser& User) const { return User.ID != OwnID && User.Role >= OwnRole; }

    TGridStrings GroupList;                        // name with the id as object
    std::map<int, std::unique_ptr<TGroup>> Groups;  // id -> group; always holds group 0
    TGridStrings Roles;                            // name with the value as object
    TGridStrings AllRoles;                         // the same with PowerAdmin
    std::vector<std::unique_ptr<TUser>> UserList;
    std::map<int, TUser*> FilteredUsers;  // id -> shown user
    bool PowerAdmin = false;
    bool HasUsers = false;  // the answer carried "Users"
    int OwnRole = 0;        // the signed-in user's role
    int OwnID = 0;          // the signed-in user's server id

private:
    void AddToSums(const TUser& User);
};

// The page's calls to the cloud service, as the signed-in account of the root object.
namespace UsersPageCloud {
// The cloud connection is up.
bool Connected();
// The signed-in role may manage users (15 or more).
bool MayManage();
// The signed-in user's role and server id.
int OwnRole();
int OwnID();
// Who is signed in (address, server id and role); empty without a connection.
QString AccountKey();
// The "listGroups" answer; null without a signed-in connection or on a failed exchange.
std::unique_ptr<TJSON> ListGroups();
int UpdateUsers(TJSON* Users);
int UpdateGroups(TJSON* Groups);
int AddGroup(const QString& Name);
// A new active user with the role Normal and no password.
int AddUser(const QString& Email, const QString& Name, int Group);
QString CodeStr(int Code);
}  // namespace UsersPageCloud

// The five bullets that stand for a password.
QString PasswordMask();
