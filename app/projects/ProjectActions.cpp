/*
 * Carries out the project page's actions against the root's project list: deleting, archiving,
 * back-dated timer switches, moving or copying activities, merging, invoicing, adding projects and
 * choosing which cloud projects stay on this device. Every dialog, upload and refresh goes through
 * a std::function hook. The constructor fills the upload, listing, picker, time and invoice hooks
 * with defaults, and callers may replace any hook. A hook left empty is skipped, or counts as a
 * refusal when its answer is needed. After any step that can block, such as a dialog or an upload,
 * the actions check again that the project is still listed, because that step may have changed the
 * list.
 */
#include "app/projects/ProjectActions.h"

#include "app/floating/AddActivity.h"
#include "app/projects/ProjectPanelRules.h"
#include "app/projects/SelectTimeForm.h"
#include "cloud/sync/ZentavoCloud.h"
#include "grid/GridDialogs.h"
#include "model/CloudInterface.h"
#include "model/Zentavo.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Format.h"
#include "reports/invoices/ZentavoCreateInvoice.h"
#include "reports/report/ZentavoReportSelectProjects.h"

namespace {

// The note a project kept for its open invoices carries, as the cloud's removal message gives it.
const char* const DraftInvoiceNote =
    "Project has draft invoices attached, so this project is not removed. Please manually remove project or make "
    "available offline";

}  // namespace

// A null Source excludes nothing, so every project with editor rights is returned.
std::vector<TZentavoProject*> EditableTargets(const TZentavo* Root, const TZentavoProject* Source)
{
    std::vector<TZentavoProject*> list;
    for (TZentavoProject* p : *Root->Projects())
        if (p != Source && p->IsProjectEditor())
            list.push_back(p);
    return list;
}

// A null project gives the struct's defaults: an empty caption and both flags false. Only the user
// type decides the two flags.
TProjectPopupState ProjectPopupState(const TZentavoProject* Project)
{
    TProjectPopupState s;
    if (!Project)
        return s;
    const TProjectRights rights = ProjectRights(Project->UserType());
    s.ArchiveCaption = Project->Archived() ? QStringLiteral("Move from archive") : QStringLiteral("Move to archive");
    s.TimerInPast = rights.TimerInPast;
    s.ChangeIcon = rights.ChangeIcon;
    return s;
}

TProjectActions::TProjectActions(TZentavo* Root) : fRoot(Root)
{
    // A thrown Exception becomes -1, which DeleteProject treats like any other non-zero service
    // code and refuses the deletion.
    UploadProject = [](TZentavoProject& Project) {
        try {
            return CreateCloudLink()->Synchronize(Project, smPost);
        } catch (const Exception&) {
            return -1;
        }
    };
    // The result is kept by SelectCloudProjects only to explain why a project with pending work
    // was not removed.
    UploadAll = [] {
        try {
            TZentavoCloud cloud;
            return cloud.Synchronize({}, smPost);
        } catch (const Exception&) {
            return -1;
        }
    };
    // Nothing is caught here, so an exception from the listing leaves SelectCloudProjects before
    // any project changes.
    ListCloudProjects = [] {
        TZentavoCloud cloud;
        return cloud.ListProjectInfo();
    };
    // Captures this, so the picker is parented on DialogParent as it is when the hook runs, not
    // when the object was built.
    PickCloudProjects = [this](TZentavoProjectInfoList* List) {
        TZentavoProjectSelect picker(DialogParent);
        return picker.ExecuteList(List);
    };
    AskTime = [](TClockMoment& Time) {
        QPoint pos(-1, -1);
        return TSelectTimeForm::Execute(Time, pos);
    };
    // Copies the pointers into an activity list for MakeInvoiceFrom. An empty vector gives an
    // empty list, which leaves MakeInvoiceFrom to report that there is nothing to invoice.
    InvoiceActivities = [this](std::vector<TZentavoActivity*>& Activities, bool AllowSelection, QString& Number) {
        TZentavoActivityList list;
        for (TZentavoActivity* a : Activities)
            list.Add(a);
        return MakeInvoiceFrom(fRoot, list, AllowSelection, DialogParent, Number);
    };
}

void TProjectActions::Message(const QString& Text)
{
    GridDialogs().ShowMessage(DialogParent, Text);
}

bool TProjectActions::Confirm(const QString& Text)
{
    return GridDialogs().AskYesNo(DialogParent, Text) == TGridDialogs::gaYes;
}

void TProjectActions::RebuildButtons()
{
    fRoot->ReSyncButtons();
}

// With Ask false, as SelectCloudProjects calls it, there is no confirmation, no upload of pending
// work and no refresh. The invoiced-activities question below is still asked.
bool TProjectActions::DeleteProject(bool Ask, TZentavoProject* Project)
{
    // A project already gone from the list is refused, so it is never removed twice.
    if (!Project || fRoot->Projects()->IndexOf(Project) < 0)
        return false;
    if (fRoot->ActiveProject() == Project)
    {
        Message(Format("Cannot delete active project \"%s\". Please stop activity first", {Project->Name()}));
        return false;
    }
    if (Ask)
    {
        const QString question =
            Project->Cloud()
                ? Format("Delete cloud project \"%s\"? The project will still be available in the cloud.", {Project->Name()})
                : Format("Delete project \"%s\"? This cannot be undone.", {Project->Name()});
        if (!Confirm(question))
            return false;
    }
    // This question comes even when Ask is false, so the silent path can still be stopped here.
    if (Project->HasInvoiceItems() &&
        !Confirm(Format("Project \"%s\" has invoiced activities. The activities will be removed from these invoices. "
                        "Continue? ",
                        {Project->Name()})))
        return false;
    // Work not yet on the service would be lost with the project: it must go up first.
    if (Ask && ProjectHasPendingChanges(Project))
    {
        // An empty hook counts as code -1. Only 0 is success.
        const int code = UploadProject ? UploadProject(*Project) : -1;
        // The upload may itself remove the project. In that case nothing more is deleted, and no
        // message is shown because the project is already gone.
        if (code != 0 || fRoot->Projects()->IndexOf(Project) < 0)
        {
            if (fRoot->Projects()->IndexOf(Project) >= 0)
                Message(Format("Project \"%s\" could not be sent to the cloud: %s",
                               {Project->Name(), TZentavoCloud::CodeStr(code)}));
            return false;
        }
    }
    fRoot->Projects()->RemoveProject(Project, false);
    // Only the interactive path refreshes. SelectCloudProjects refreshes once, after all its
    // removals.
    if (Ask)
    {
        if (RefillList)
            RefillList(nullptr);
        RebuildButtons();
    }
    return true;
}

void TProjectActions::ToggleArchive(TZentavoProject* Project)
{
    if (!Project)
        return;
    Project->SetArchived(!Project->Archived());
    // Refilling with the project keeps it selected after its archive state flips.
    if (RefillList)
        RefillList(Project);
}

bool TProjectActions::ToggleTimerInPast(TZentavoProject* Project)
{
    // A restricted project, or a restricted project that is running, cannot take a back-dated
    // switch.
    if (!Project || Project->IsRestricted())
        return false;
    TZentavoProject* running = fRoot->ActiveProject();
    if (running && running->IsRestricted())
        return false;
    // The dialog starts at the current moment and writes the chosen moment back into time.
    TClockMoment time = NowMoment();
    if (!AskTime || !AskTime(time))
        return false;
    // The dialog may have taken a while: look again.
    running = fRoot->ActiveProject();
    // The project may have been removed while the dialog was open.
    if (fRoot->Projects()->IndexOf(Project) < 0)
        return false;
    // The third argument tells SwitchTimerAt whether Project differs from the project running
    // after the dialog closed.
    if (!SwitchTimerAt(Project, time, Project != running, DialogParent))
        return false;
    if (RefillList)
        RefillList(nullptr);
    return true;
}

bool TProjectActions::MoveActivities(TZentavoProject* Source, const std::vector<TZentavoActivity*>& Activities,
                                     bool IsCopy)
{
    if (!Source)
        return false;
    if (Activities.empty())
    {
        Message(IsCopy ? QStringLiteral("Please select activities to copy")
                       : QStringLiteral("Please select activities to move"));
        return false;
    }
    bool createNew = false;
    TZentavoProject* target =
        AskMoveTarget ? AskMoveTarget(int(Activities.size()), Source, IsCopy, createNew) : nullptr;
    // When the user chose to create a project, the dialog's target is replaced by a newly added
    // project. It becomes null when the new-project dialog is cancelled or its hook is empty.
    if (createNew)
    {
        QString name;
        int id = 0;
        target = AskNewProject && AskNewProject(name, id) ? AddProject(name, id) : nullptr;
    }
    // The new project has already been added, so it stays even when the move is refused here. A
    // target equal to Source, or a Source gone from the list, ends without change.
    if (!target || target == Source || fRoot->Projects()->IndexOf(Source) < 0)
        return false;
    TZentavoActivityList list;
    // Only activities still in Source are passed on; the others are dropped without a message. If
    // none remain, an empty list is still moved and the call returns true.
    for (TZentavoActivity* a : Activities)
        if (Source->Activities()->IndexOf(a) >= 0)
            list.Add(a);
    target->MoveActivities(&list, IsCopy);
    if (RefillTable)
        RefillTable();
    if (RefillList)
        RefillList(target);
    if (RefreshViews)
        RefreshViews();
    return true;
}

bool TProjectActions::MergeProjects(TZentavoProject* Source)
{
    if (!Source)
        return false;
    // The running project is never merged.
    if (fRoot->ActiveProject() == Source)
    {
        Message(QStringLiteral("Cannot merge an active project. Please stop the Zentavo first"));
        return false;
    }
    bool openOnly = false;
    TZentavoProject* target = AskMergeTarget ? AskMergeTarget(Source, openOnly) : nullptr;
    if (!target || target == Source || fRoot->Projects()->IndexOf(target) < 0)
        return false;
    TZentavoActivityList list;
    // Deleted activities never move. With openOnly set, only those with status ptsOpen move.
    for (TZentavoActivity* a : *Source->Activities())
        if (!a->Deleted() && (!openOnly || a->StatusType() == ptsOpen))
            list.Add(a);
    // false moves the activities rather than copying them.
    target->MoveActivities(&list, false);
    // The closed activities left behind go with the project.
    fRoot->Projects()->RemoveProject(Source, true);
    if (RefillList)
        RefillList(target);
    RebuildButtons();
    return true;
}

bool TProjectActions::MakeInvoice(TZentavoProject* Project)
{
    if (!Project)
        return false;
    if (!Project->IsInvoiceable())
    {
        Message(QStringLiteral("This project cannot be invoiced"));
        return false;
    }
    // The first open activity without an invoice names the project; without one the make-invoice
    // tells that there is nothing to invoice, as the one under the activities does.
    std::vector<TZentavoActivity*> activities;
    for (TZentavoActivity* a : *Project->Activities())
        if (!a->Deleted() && a->StatusType() == ptsOpen && a->InvoiceNumber().isEmpty())
        {
            activities.push_back(a);
            break;
        }
    QString number;
    // An empty hook and a refused invoice both end here, without the table refresh or the
    // callback.
    if (!InvoiceActivities || !InvoiceActivities(activities, false, number))
        return false;
    if (RefillTable)
        RefillTable();
    if (OnInvoiceCreated)
        OnInvoiceCreated(number);
    return true;
}

// SetUniqueName may change Name to keep it unique, and the id is set before Cloud() is asked.
TZentavoProject* TProjectActions::AddProject(const QString& Name, int ProjectID)
{
    TZentavoProject* p = fRoot->Projects()->Add();
    p->SetUniqueName(Name);
    p->SetdbID(ProjectID);
    // The full synchronisation blocks, and any Exception from it is swallowed.
    if (p->Cloud())
    {
        try {
            p->Synchronize(smFull);
        } catch (const Exception&) {
            // The project stays; its next synchronisation fetches the rest.
        }
    }
    RebuildButtons();
    return p;
}

bool TProjectActions::SelectCloudProjects()
{
    // Cleared first, so it holds only this run's messages.
    KeptMessages.clear();
    // Pending work goes up before the listing, so projects removed below lose nothing already
    // sent. An empty hook gives -1.
    const int uploaded = UploadAll ? UploadAll() : -1;
    std::unique_ptr<TZentavoProjectInfoList> list = ListCloudProjects ? ListCloudProjects() : nullptr;
    // A missing list, or a cancelled pick, returns false with no project changed.
    if (!list)
        return false;
    if (!PickCloudProjects || !PickCloudProjects(list.get()))
        return false;
    // Cloud projects whose id is not among the picked ones are gathered first. They are removed in
    // a second loop, so no removal happens while the root list is being iterated.
    std::vector<TZentavoProject*> leaving;
    for (TZentavoProject* p : *fRoot->Projects())
        if (p->Cloud() && list->IndexOfID(p->dbID()) < 0)
            leaving.push_back(p);
    for (TZentavoProject* p : leaving)
    {
        // Skips projects already gone from the list.
        if (fRoot->Projects()->IndexOf(p) < 0)
            continue;
        if (ProjectHasPendingChanges(p))
        {
            KeptMessages.append(Format("Project \"%s\" could not be sent to the cloud: %s",
                                       {p->Name(), TZentavoCloud::CodeStr(uploaded != 0 ? uploaded : -1)}));
            continue;
        }
        // Projects with invoice items stay and keep the note as their last sync info, so
        // DeleteProject's invoice question never appears on this path.
        if (p->HasInvoiceItems())
        {
            const QString note = QString::fromLatin1(DraftInvoiceNote);
            p->SetLastSyncInfo(note);
            KeptMessages.append(Format("Project \"%s\": %s", {p->Name(), note}));
            continue;
        }
        // This is the silent delete; its result is ignored. DeleteProject can still show its
        // message for the running project.
        DeleteProject(false, p);
    }
    std::vector<TZentavoProject*> added;
    // Picked projects with a positive id that are not yet here are added with only a name and an
    // id. They are filled later through QueueFullSync rather than AddProject's blocking
    // synchronisation.
    for (const TZentavoProjectInfo* info : *list)
        if (info->dbID > 0 && !fRoot->Projects()->GetByID(info->dbID))
        {
            TZentavoProject* p = fRoot->Projects()->Add();
            p->SetUniqueName(info->Name);
            p->SetdbID(info->dbID);
            added.push_back(p);
        }
    RebuildButtons();
    if (RefillList)
        RefillList(nullptr);
    if (RefreshViews)
        RefreshViews();
    if (!added.empty() && QueueFullSync)
        QueueFullSync(added);
    // All kept projects are reported in one message after the refreshes, one per line.
    if (!KeptMessages.isEmpty())
        Message(KeptMessages.join(QStringLiteral("\r\n")));
    return true;
}
