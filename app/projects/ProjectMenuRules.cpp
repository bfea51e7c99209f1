/*
 * Pure decision helpers behind the project menu: they derive member-entry texts, which cloud
 * controls to enable from the user's right and the member-listing result, tag items and their
 * joined text, the category list, the names a new cloud project must avoid, and the count of
 * entries the service lacks. They read the model but change only the vectors passed to them, so
 * the menu can rebuild its controls from them at any time.
 */
#include "app/projects/ProjectMenuRules.h"

#include "model/CloudSettings.h"
#include "model/Activities.h"
#include "model/Projects.h"
#include "platform/core/Format.h"

#include <QSet>

#include <algorithm>

namespace ProjectMenu {

QString RightSuffix(int Right)
{
    switch (Right) {
    case 1: return QStringLiteral(" - (Owner)");
    case 2: return QStringLiteral(" - (Read and write)");
    case 3: return QStringLiteral(" - (Read only)");
    case 4: return QStringLiteral(" - (Personal)");
    case 5: return QStringLiteral(" - (Restricted)");
    case 10: return QStringLiteral(" - (Moderator)");
    default: return QStringLiteral(" - (Unknown)");
    }
}

QString MemberEntryText(const TZentavoProjectUser& User)
{
    // Format fills the two placeholders in order, so the entry reads name, then e-mail in
    // brackets, then the right's suffix.
    QString text = Format("%s (%s)", {User.Name(), User.Email()}) + RightSuffix(User.Options());
    if (User.Invoicer())
        text += QStringLiteral(" - Invoicer");
    return text;
}

bool MayManage(int ProjectOption)
{
    // Only rights 1 and 10 may manage, the owner and moderator cases of RightSuffix.
    return ProjectOption == 1 || ProjectOption == 10;
}

// Example: ListResult 0 with option 10 enables prices, tasks, icon, tags, adding and deleting
// members but not deleting the project (owner only). ListResult 3 turns MemberList off; ListResult
// -1 keeps the list but leaves every member action off.
TCloudControls CloudControls(int ListResult, int ProjectOption)
{
    TCloudControls c;
    const bool manage = MayManage(ProjectOption);
    c.Prices = manage;
    c.EditTasks = manage;
    c.EditIcon = manage;
    c.AddTag = manage || ProjectOption == 2;
    // Member actions wait for a listing; a refused one leaves them off.
    if (ListResult == 0) {
        c.AddUser = manage;
        c.DeleteUser = manage;
        c.DeleteProject = ProjectOption == 1;
    }
    c.MemberList = ListResult <= 0;
    return c;
}

bool MemberButtonsEnabled(bool Selected, int SelectedRight, int ProjectOption)
{
    // The owner's entry (right 1) can never be edited or deleted, even by the owner.
    return Selected && SelectedRight != 1 && MayManage(ProjectOption);
}

std::vector<TTagItem> TagItems(const QStringList& Known, const std::vector<bool>& Marked,
                               const QStringList& ProjectAttributes, bool AddTagEnabled)
{
    std::vector<TTagItem> items;
    items.reserve(size_t(Known.size()));
    for (int i = 0; i < Known.size(); ++i) {
        TTagItem item;
        item.Caption = Known[i];
        // A Marked vector shorter than Known leaves the extra items not account-wide rather than
        // reading past its end.
        item.AccountWide = size_t(i) < Marked.size() && Marked[size_t(i)];
        item.Checked = ProjectAttributes.contains(Known[i], Qt::CaseInsensitive);
        item.Enabled = AddTagEnabled || item.AccountWide;
        items.push_back(item);
    }
    return items;
}

QString JoinCheckedTags(const std::vector<TTagItem>& Items)
{
    QStringList checked;
    for (const TTagItem& item : Items)
        if (item.Checked)
            checked.append(item.Caption);
    return checked.join(QLatin1Char(';'));
}

// The duplicate check is case-sensitive here, unlike TagItems' match against the project's
// attributes.
bool AddTag(std::vector<TTagItem>& Items, const QString& Caption)
{
    if (Caption.isEmpty())
        return false;
    for (const TTagItem& item : Items)
        if (item.Caption == Caption)
            return false;
    TTagItem item;
    item.Caption = Caption;
    item.Checked = true;
    item.Enabled = true;
    Items.push_back(item);
    return true;
}

// Duplicates compare case-folded and trimmed, and the first spelling seen is kept: "Work" then
// "work " yields only "Work".
QStringList Categories(const TZentavoProjectList& Projects)
{
    QStringList list;
    QSet<QString> seen;
    for (const TZentavoProject* p : Projects) {
        const QString c = p->Category().trimmed();
        if (c.isEmpty() || seen.contains(c.toCaseFolded()))
            continue;
        seen.insert(c.toCaseFolded());
        list.append(c);
    }
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return list;
}

// Cloud names come first, then local names except Except, each added only when no case-insensitive
// match is already in the list.
QStringList TakenProjectNames(const QStringList& CloudNames, const TZentavoProjectList& Projects,
                              const TZentavoProject* Except)
{
    QStringList taken;
    auto add = [&taken](const QString& Name) {
        if (!NameTaken(taken, Name))
            taken.append(Name);
    };
    for (const QString& n : CloudNames)
        add(n);
    for (const TZentavoProject* p : Projects)
        if (p != Except)
            add(p->Name());
    return taken;
}

bool NameTaken(const QStringList& Taken, const QString& Name)
{
    return Taken.contains(Name, Qt::CaseInsensitive);
}

int UnsentActivities(const TZentavoProject& Project, bool SendableOnly)
{
    int n = 0;
    // An entry counts when not deleted and either marked to be sent or without a positive database
    // id; SendableOnly then drops those before the cloud time.
    for (const TZentavoActivity* a : *Project.Activities())
        if (!a->Deleted() && (a->ToBeSent() || a->dbID() <= 0) && !(SendableOnly && a->BeforeCloudTime()))
            ++n;
    return n;
}

QString MakeCloudFailedText(const QString& ProjectName, const QString& Reason)
{
    return Format("Project \"%s\" was added to the cloud, but its activities could not be sent (%s). They stay "
                  "here and are sent with the next synchronization.",
                  {ProjectName, Reason});
}

}  // namespace ProjectMenu
