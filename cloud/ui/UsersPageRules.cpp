/*
 * Turns a "listGroups" answer into groups, users and per-group sums, then serves the page's
 * filter, numbering, colours and the request lists for saves. ReadAnswer fills Groups, GroupList
 * and UserList. Filter rebuilds FilteredUsers and recomputes the sums for the users it shows.
 * UsersRequest looks rows up only in FilteredUsers, so it needs a Filter first. RebuildRoles reads
 * PowerAdmin, so it belongs after ReadAnswer. Each UsersPageCloud call builds its own
 * TZentavoCloud, so no connection object is shared between calls.
 */
#include "cloud/ui/UsersPageRules.h"

#include "cloud/json/JSON.h"
#include "cloud/sync/ZentavoCloud.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"

#include <QDateTime>

TGroup::TGroup(int aID, int aMaxUsers, TColor aColor, const QString& aName)
    : ID(aID), Name(aName), color(aColor), MaxUsers(aMaxUsers)
{
}

// Clears only the sums; id, name, colour and MaxUsers stay.
void TGroup::ResetSums()
{
    ActiveUsers = 0;
    TotalTransfer = 0;
    norecords = 0;
    notransactions = 0;
}

TUser::~TUser()
{
    WipePassword();
}

void TUser::WipePassword()
{
    if (Password.isEmpty())
        return;
    // Overwritten in place so the typed text does not linger in freed memory.
    QChar* data = Password.data();
    for (qsizetype i = 0; i < Password.size(); ++i)
        data[i] = QChar(u'\0');
    Password.clear();
}

QString PasswordMask()
{
    return QString(5, QChar(0x2022));
}

TUsersPageRules::TUsersPageRules()
{
    // Group 0 exists before any answer, and PowerAdmin is still false here, so Roles starts with
    // the four roles only.
    ResetGroups();
    RebuildRoles();
}

void TUsersPageRules::ResetGroups()
{
    Groups.clear();
    // Group 0 has no name and id 0, so GroupTotalText, which counts ids from 1, never picks it.
    Groups[0] = TGroup::Create(0, 0, clWhite, QString());
}

TGroup* TUsersPageRules::FindGroup(int ID) const
{
    auto it = Groups.find(ID);
    return it == Groups.end() ? nullptr : it->second.get();
}

TUser* TUsersPageRules::FindShownUser(int ID) const
{
    auto it = FilteredUsers.find(ID);
    return it == FilteredUsers.end() ? nullptr : it->second;
}

void TUsersPageRules::RebuildRoles()
{
    Roles.Clear();
    Roles.Add(QStringLiteral("Readonly"), 0);
    Roles.Add(QStringLiteral("Restricted"), 5);
    Roles.Add(QStringLiteral("Normal"), 10);
    Roles.Add(QStringLiteral("Admin"), 15);
    // AllRoles is copied before PowerAdmin is added to it, so Roles keeps four entries unless
    // PowerAdmin is set.
    AllRoles = Roles;
    AllRoles.Add(QStringLiteral("PowerAdmin"), RolePowerAdmin);
    if (PowerAdmin)
        Roles = AllRoles;
}

namespace {

std::unique_ptr<TGroup> GroupFrom(TJSON& Node)
{
    // Missing fields give id 0, maxUsers 0 and white; the colour is read as 64 bits and cut to 32.
    auto g = TGroup::Create(Node.ReadInteger(QStringLiteral("ID"), 0), Node.ReadInteger(QStringLiteral("maxUsers"), 0),
                            TColor(quint32(Node.ReadInt64(QStringLiteral("color"), clWhite))),
                            Node.ReadString(QStringLiteral("Name"), QString()));
    return g;
}

bool IsArray(TJSON* Node)
{
    return Node && Node->Kind() == vkArray;
}

}  // namespace

void TUsersPageRules::AddToSums(const TUser& User)
{
    // A user whose group is not in Groups adds to no sum; an inactive one still adds its transfer,
    // records and transactions.
    TGroup* g = FindGroup(User.Group);
    if (!g)
        return;
    if (User.Active())
        ++g->ActiveUsers;
    g->TotalTransfer += User.datatransfer;
    g->notransactions += User.notransactions;
    g->norecords += User.norecords;
}

void TUsersPageRules::ReadAnswer(TJSON& Answer)
{
    // True whenever the object has a "Users" key, even if it is not an array.
    HasUsers = Answer.Kind() == vkObject && Answer.Find(QStringLiteral("Users"));
    TJSON* groups = Answer.Kind() == vkObject ? Answer.Find(QStringLiteral("Groups")) : nullptr;
    // A "Groups" key, array or not, selects the PowerAdmin view. Groups itself is not emptied; a
    // group with an id already held replaces that entry, group 0 included.
    if (groups) {
        PowerAdmin = true;
        GroupList.Clear();
        // IsArray is tested on every pass, so a non-array "Groups" reads no group.
        for (int i = 0; IsArray(groups) && i < groups->Count(); ++i) {
            TJSON& node = *groups->GetItem(i);
            if (node.Kind() != vkObject)
                continue;
            auto g = GroupFrom(node);
            g->Owner = node.ReadString(QStringLiteral("owner"), QStringLiteral("(unknown)"));
            const int id = g->ID;
            GroupList.Add(g->Name, id);
            Groups[id] = std::move(g);
        }
    } else {
        PowerAdmin = false;
        TJSON* group = Answer.Kind() == vkObject ? Answer.Find(QStringLiteral("Group")) : nullptr;
        // The -1 default rejects a group without an id, while a real group 0 is accepted.
        if (group && group->Kind() == vkObject && group->ReadInteger(QStringLiteral("ID"), -1) >= 0) {
            auto g = GroupFrom(*group);
            const int id = g->ID;
            GroupList.Add(g->Name, id);
            Groups[id] = std::move(g);
        }
    }

    // Typed passwords are overwritten before their users are freed; FilteredUsers is cleared first
    // because it points into UserList.
    for (auto& u : UserList)
        u->WipePassword();
    FilteredUsers.clear();
    UserList.clear();
    TJSON* users = HasUsers ? Answer.Find(QStringLiteral("Users")) : nullptr;
    for (int i = 0; IsArray(users) && i < users->Count(); ++i) {
        TJSON& node = *users->GetItem(i);
        if (node.Kind() != vkObject)
            continue;
        auto u = std::make_unique<TUser>();
        u->ID = node.ReadInteger(QStringLiteral("ID"), 0);
        u->Email = node.ReadString(QStringLiteral("email"), QString());
        u->Name = node.ReadString(QStringLiteral("name"), QString());
        u->Status = node.ReadInteger(QStringLiteral("status"), 0);
        u->Role = node.ReadInteger(QStringLiteral("role"), 0);
        u->LastLogin = node.ReadString(QStringLiteral("lastlogin"), QString());
        u->Group = node.ReadInteger(QStringLiteral("groupID"), 0);
        u->norecords = node.ReadInteger(QStringLiteral("norecords"), 0);
        u->notransactions = node.ReadInteger(QStringLiteral("notransactions"), 0);
        u->datatransfer = node.ReadInt64(QStringLiteral("datatransfer"), 0);
        u->Revoked = node.ReadInteger(QStringLiteral("revoked"), 0);
        // Sums build up on the freshly created groups; Filter later resets them and counts again.
        AddToSums(*u);
        UserList.push_back(std::move(u));
    }
}

std::vector<TUserRowView> TUsersPageRules::Filter(const QSet<int>& CheckedGroups, const QString& Search,
                                                  bool HideInactive)
{
    // The search is lowercased once and matched against the name and e-mail joined, so a match may
    // span the join: name "Ann", e-mail "b@x" gives "annb@x", which contains "nb".
    const QString search = Search.toLower();
    // Only groups listed in GroupList are reset, so a group missing from the list keeps its old
    // sums.
    for (int i = 0; i < GroupList.Count(); ++i)
        if (TGroup* g = FindGroup(int(GroupList.Objects(i))))
            g->ResetSums();
    FilteredUsers.clear();
    std::vector<TUserRowView> rows;
    int number = 0;
    for (auto& u : UserList) {
        // An empty set applies no group filter.
        if (!CheckedGroups.isEmpty() && !CheckedGroups.contains(u->Group))
            continue;
        if (!search.isEmpty() && !(u->Name + u->Email).toLower().contains(search))
            continue;
        if (HideInactive && !u->Active())
            continue;
        TUserRowView row;
        row.User = u.get();
        // Revoked is tested first, so a revoked user shows "X" even when active and uses no
        // number. For active, revoked, inactive and active users the Nr column reads "1", "X", ""
        // and "2".
        if (u->Revoked == 1)
            row.Nr = QStringLiteral("X");
        else if (u->Active())
            row.Nr = QString::number(++number);
        FilteredUsers[u->ID] = u.get();
        AddToSums(*u);
        rows.push_back(row);
    }
    return rows;
}

QString TUsersPageRules::GroupTotalText() const
{
    const TGroup* shown = nullptr;
    for (const auto& [id, g] : Groups)
        if (id >= 1) {
            if (shown)
                return QString();
            shown = g.get();
        }
    if (!shown)
        return QString();
    // "Total users" shows MaxUsers. The transfer is in kilobytes, so 2048 bytes shows as 2.0.
    return Format(QStringLiteral("%s: Number of active users: %d; Total users: %d; Total transfer: %.1f kb"),
                  {shown->Name, shown->ActiveUsers, shown->MaxUsers, double(shown->TotalTransfer) / 1024});
}

std::vector<TGroup*> TUsersPageRules::GroupsShown(bool HideInactive) const
{
    std::vector<TGroup*> shown;
    for (int i = 0; i < GroupList.Count(); ++i) {
        TGroup* g = FindGroup(int(GroupList.Objects(i)));
        // Groups held in Groups but missing from GroupList are never shown; HideInactive drops
        // those with a negative MaxUsers.
        if (g && (!HideInactive || g->MaxUsers >= 0))
            shown.push_back(g);
    }
    return shown;
}

TColor TUsersPageRules::RowBackground(int Row)
{
    // Odd rows get 0xFDFDFD and even rows 0xFAFAFA.
    return Row % 2 ? TColor(0xFDFDFD) : TColor(0xFAFAFA);
}

TColor TUsersPageRules::UserCellColor(int GroupID, int Row, bool GroupColumn) const
{
    const TGroup* g = FindGroup(GroupID);
    // Order of cases: an unknown group gives the plain stripe; group 0 gives a white group cell
    // and striped other cells; any other group gives its own colour in the group cell and,
    // elsewhere, that colour at luminance 230 on odd rows or 227 on even rows.
    if (!g)
        return RowBackground(Row);
    if (GroupID == 0)
        return GroupColumn ? clWhite : RowBackground(Row);
    if (GroupColumn)
        return g->color;
    return SetLuminance(g->color, Row % 2 ? 230 : 227);
}

TColor TUsersPageRules::UserGroupTextColor(int GroupID) const
{
    const TGroup* g = FindGroup(GroupID);
    // An unknown group gets the text colour for a white background.
    return ContrastTextColor(g ? g->color : clWhite);
}

TColor TUsersPageRules::NrTextColor(const QString& Nr)
{
    if (Nr == QLatin1String("X"))
        return clRed;
    // An inactive user's empty Nr is gray; a number is black.
    return Nr.isEmpty() ? clGray : clBlack;
}

std::unique_ptr<TJSON> TUsersPageRules::UsersRequest(const std::vector<TUserRowEdit>& Rows) const
{
    auto list = TJSON::CreateAs(vkArray);
    for (const TUserRowEdit& row : Rows) {
        const TUser* u = FindShownUser(row.UserID);
        // One row whose user is not shown drops the whole list rather than sending part of it.
        if (!u)
            return nullptr;
        TJSON* e = list->Add(TJSON::CreateAs(vkObject));
        e->WriteString(QStringLiteral("email"), u->Email);
        // A peer or a user above the signed-in role keeps what only a higher role may change.
        const bool kept = KeepsAccount(*u);
        e->WriteString(QStringLiteral("name"), AboveOwnRole(*u) ? u->Name : row.Name);
        // An unchanged or kept address sends an empty "newemail".
        e->WriteString(QStringLiteral("newemail"), row.Email != u->Email && !kept ? row.Email : QString());
        e->WriteString(QStringLiteral("hash"),
                       u->Password.isEmpty() || kept ? QString() : TZentavoCloud::Hash(u->Password, 1));
        e->WriteInteger(QStringLiteral("status"), kept ? u->Status : row.Status);
        // Outside the PowerAdmin view there is no group to choose: the user keeps its own.
        e->WriteInteger(QStringLiteral("groupID"), PowerAdmin && !kept ? row.Group : u->Group);
        e->WriteInteger(QStringLiteral("role"), kept ? u->Role : row.Role);
    }
    return list;
}

std::unique_ptr<TJSON> TUsersPageRules::GroupsRequest(const std::vector<TGroupRowEdit>& Rows)
{
    auto list = TJSON::CreateAs(vkArray);
    for (const TGroupRowEdit& row : Rows) {
        TJSON* e = list->Add(TJSON::CreateAs(vkObject));
        e->WriteInteger(QStringLiteral("ID"), row.GroupID);
        e->WriteString(QStringLiteral("name"), row.Name);
        e->WriteInteger(QStringLiteral("maxusers"), row.MaxUsers);
        // The colour travels as an int.
        e->WriteInteger(QStringLiteral("color"), int(row.Color));
    }
    return list;
}

int TUsersPageRules::NewUserGroup(const QSet<int>& CheckedGroups)
{
    // Exactly one checked group gives that group; none or several give group 0.
    return CheckedGroups.size() == 1 ? *CheckedGroups.begin() : 0;
}

bool TUsersPageRules::LastLoginTime(const QString& Text, TDateTime& Value)
{
    const QString t = Text.trimmed();
    if (t.isEmpty())
        return false;
    // ISO text is tried first, then the "yyyy-MM-dd HH:mm:ss" form.
    QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        return false;
    Value = QDateTimeToDateTime(dt);
    // A converted value not above zero counts as no login.
    return Value > 0;
}

void TUsersPageRules::WipePasswords()
{
    for (auto& u : UserList)
        u->WipePassword();
}

namespace UsersPageCloud {

bool Connected()
{
    // ZentavoExists is tested before GetZentavo is dereferenced.
    return ZentavoExists() && GetZentavo()->CloudConnectionAllowed();
}

bool MayManage()
{
    return TZentavoCloud::CanShowUserManagement();
}

int OwnRole()
{
    return CloudUserRole();
}

int OwnID()
{
    return CloudServerUserID();
}

QString AccountKey()
{
    if (!Connected())
        return QString();
    // The lowercased address, server id and role are joined by newlines, so a change in any one of
    // them gives a different key.
    return GetZentavo()->CloudEmail().toLower() + QLatin1Char('\n') + QString::number(CloudServerUserID()) +
           QLatin1Char('\n') + QString::number(CloudUserRole());
}

std::unique_ptr<TJSON> ListGroups()
{
    // With no cloud user id the service is not called at all.
    if (!Connected() || GetZentavo()->CloudUserID() == 0)
        return nullptr;
    TZentavoCloud cloud;
    return cloud.ListGroups();
}

int UpdateUsers(TJSON* Users)
{
    TZentavoCloud cloud;
    return cloud.UpdateUsers(Users);
}

int UpdateGroups(TJSON* Groups)
{
    TZentavoCloud cloud;
    return cloud.UpdateGroups(Groups);
}

int AddGroup(const QString& Name)
{
    TZentavoCloud cloud;
    return cloud.AddGroup(Name);
}

int AddUser(const QString& Email, const QString& Name, int Group)
{
    TZentavoCloud cloud;
    // The empty password, status 1 (active) and role 10 (Normal) give a new active user with no
    // password.
    return cloud.AddUser(Email, Name, QString(), 1, Group, 10);
}

QString CodeStr(int Code)
{
    return TZentavoCloud::CodeStr(Code);
}

}  // namespace UsersPageCloud
