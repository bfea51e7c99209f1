#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class TZentavoProject;
class TZentavoProjectList;
class TZentavoProjectUser;

// The project menu's decisions, without widgets.
namespace ProjectMenu {

// Update kinds the menu asks its owner for.
enum TUpdateKind : int { ukValues = 0, ukCloudState = 1, ukCategory = 2, ukIcon = 4 };

// " - (Owner)" and the others; unknown rights read " - (Unknown)".
QString RightSuffix(int Right);
// "name (e-mail) - (Right)" plus " - Invoicer" when the member's settings say so.
QString MemberEntryText(const TZentavoProjectUser& User);
// Owner or moderator: may manage members, prices, tasks and the icon.
bool MayManage(int ProjectOption);

// What the menu enables for a cloud project once the right is known.
struct TCloudControls
{
    bool Prices = false;     // price lists and their labels
    bool EditTasks = false;  // "Edit tasks..."
    bool EditIcon = false;   // "Edit icon..."
    bool AddTag = false;     // "Add new tag..." (and every tag item)
    bool AddUser = false;
    bool DeleteUser = false;
    bool DeleteProject = false;
    bool MemberList = true;
};
// ListResult: the member listing's answer (0 fine, negative an error, positive unavailable).
TCloudControls CloudControls(int ListResult, int ProjectOption);

// Whether "Edit user" and "Delete user" may be used for the selected entry: only by an owner or
// a moderator, never on the owner's entry.
bool MemberButtonsEnabled(bool Selected, int SelectedRight, int ProjectOption);

// One tag item of the attribute menu.
struct TTagItem
{
    QString Caption;
    bool Checked = false;
    bool Enabled = false;
    bool AccountWide = false;
};
// One item per known attribute (account-wide ones marked), checked when the project has it
// (case ignored); AddTagEnabled enables all of them, else only the account-wide ones.
std::vector<TTagItem> TagItems(const QStringList& Known, const std::vector<bool>& Marked,
                               const QStringList& ProjectAttributes, bool AddTagEnabled);
// The checked captions in menu order, joined with ";".
QString JoinCheckedTags(const std::vector<TTagItem>& Items);
// Appends a checked, enabled item unless one has exactly that caption; true when added.
bool AddTag(std::vector<TTagItem>& Items, const QString& Caption);

// The projects' distinct non-empty categories, sorted (case ignored).
QStringList Categories(const TZentavoProjectList& Projects);

// The names a new cloud project must not take: the account's cloud project names and every
// other local project's name, distinct ignoring case.
QStringList TakenProjectNames(const QStringList& CloudNames, const TZentavoProjectList& Projects,
                              const TZentavoProject* Except);
bool NameTaken(const QStringList& Taken, const QString& Name);

// The project's entries the service does not hold yet (deleted ones aside); with SendableOnly,
// without those that stay here because their times lie before what the service holds.
int UnsentActivities(const TZentavoProject& Project, bool SendableOnly = false);
// The message of a "Make cloud" whose first synchronisation did not bring every entry to the
// service: the project is a cloud project, its entries stay here and go with the next one.
QString MakeCloudFailedText(const QString& ProjectName, const QString& Reason);

}  // namespace ProjectMenu
