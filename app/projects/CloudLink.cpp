#include "app/projects/CloudLink.h"

#include "app/projects/ProjectMenuRules.h"
#include "cloud/sync/ZentavoCloud.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "platform/core/Format.h"

#include <QSet>

namespace CloudLink {

namespace {

const QString kNotSaved = QStringLiteral("The data file could not be saved");

// No answer came back: the service may have done what was asked.
bool AnswerLost(int Code)
{
    return IsNoAnswerCode(Code) || (Code >= -5 && Code <= -3);
}

const QString kLinkedLater = QStringLiteral("The project will be linked to the cloud when the service answers.");

}  // namespace

QString ListFailedText(int Code)
{
    return QStringLiteral("Getting project list failed...\n") + TZentavoCloud::CodeStr(Code);
}

QString Link(TZentavoProject& Project, const QString& Name, bool Resume)
{
    TZentavo* root = Project.Zentavo();
    // The name goes to disk first: a start after a crash then looks for it instead of adding again.
    const QString before = Project.PendingCloudName();
    Project.SetPendingCloudName(Name);
    if (!root->SaveNow()) {
        Project.SetPendingCloudName(before);
        return kNotSaved;
    }
    TZentavoCloud cloud;
    int id = -1;
    if (Resume) {
        QStringList names;
        QList<int> ids;
        const int listed = cloud.ListProjectNames(names, ids);
        // The name stays on disk: the next answered synchronisation carries the step on.
        if (listed != 0)
            return ListFailedText(listed) + u'\n' + kLinkedLater;
        for (int i = 0; i < names.size() && i < ids.size(); ++i)
            if (names[i] == Name && ids[i] > 0)
                id = std::max(id, ids[i]);
    }
    if (id <= 0) {
        const int added = cloud.AddProject(Name, int(Project.Color()), nullptr, id);
        if (added != 0 || id <= 0) {
            // A refusal ends the attempt; a lost answer is looked up by the next one.
            const QString failure = QStringLiteral("Error adding project to cloud\n") + TZentavoCloud::CodeStr(added);
            if (AnswerLost(added))
                return failure + u'\n' + kLinkedLater;
            Project.SetPendingCloudName(QString());
            root->SaveNow();
            return failure;
        }
    }
    Project.SetdbID(id);
    Project.SetCloudOptions(coOwner);
    Project.SetPendingCloudName(QString());
    if (!root->SaveNow()) {
        // Nothing relies on a link that is not on disk: the next attempt finds the project.
        Project.SetdbID(0);
        Project.SetCloudOptions(0);
        Project.SetPendingCloudName(Name);
        return kNotSaved;
    }
    return QString();
}

QString FirstSync(TZentavoProject& Project)
{
    QString failure;
    try {
        const int result = Project.Synchronize(smFull);
        if (result != 0)
            failure = TZentavoCloud::CodeStr(result);
    } catch (const Exception& e) {
        failure = e.Message();
    }
    // The server ids the answer granted reach the disk now, not with the next change save.
    if (!Project.Zentavo()->SaveNow() && failure.isEmpty())
        failure = kNotSaved;
    if (const int unsent = ProjectMenu::UnsentActivities(Project, true); failure.isEmpty() && unsent > 0)
        failure = Project.LastSyncInfo().startsWith(QLatin1String("Error"))
            ? Project.LastSyncInfo()
            : Format("%d not confirmed by the service", {unsent});
    return failure;
}

QStringList ContinuePending(TZentavo& Root)
{
    QStringList done;
    if (!Root.CloudConnectionAllowed())
        return done;
    // Looked up afresh each time: the list may change while the service is asked.
    QSet<const TZentavoProject*> tried;
    for (;;) {
        TZentavoProject* next = nullptr;
        for (TZentavoProject* p : *Root.Projects())
            if (p->dbID() <= 0 && !p->PendingCloudName().isEmpty() && !tried.contains(p)) {
                next = p;
                break;
            }
        if (!next)
            break;
        tried.insert(next);
        const QString name = next->PendingCloudName();
        if (!Link(*next, name, true).isEmpty())
            continue;
        FirstSync(*next);
        done << name;
    }
    return done;
}

}  // namespace CloudLink
