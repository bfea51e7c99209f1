#pragma once

#include "model/Projects.h"
#include "model/SmallRecords.h"
#include "platform/core/ClockChange.h"
#include "platform/core/Types.h"

#include <QString>

#include <functional>
#include <vector>

class QWidget;
class TZentavo;
class TZentavoActivity;

// The projects another project's activities can go to: every other project the user may edit,
// in list order.
std::vector<TZentavoProject*> EditableTargets(const TZentavo* Root, const TZentavoProject* Source);

// The context menu's state for a project.
struct TProjectPopupState
{
    QString ArchiveCaption;  // "Move to archive" / "Move from archive"
    bool TimerInPast = false;
    bool ChangeIcon = false;
};
TProjectPopupState ProjectPopupState(const TZentavoProject* Project);

// The project-level actions of the project page without their widgets. Questions and messages
// go through the grid's dialogs object; the other windows and the refreshes are hooks.
class TProjectActions
{
public:
    explicit TProjectActions(TZentavo* Root);

    TZentavo* Root() const { return fRoot; }
    QWidget* DialogParent = nullptr;

    // --- hooks
    // Blocking upload of one project's pending work; the service's result code. Default: the
    // cloud link (an exception counts as -1).
    std::function<int(TZentavoProject& Project)> UploadProject;
    // Blocking upload of every cloud project's pending work; default: the cloud object.
    std::function<int()> UploadAll;
    // The account's projects; null when there is no list. Default: the cloud object.
    std::function<std::unique_ptr<TZentavoProjectInfoList>()> ListCloudProjects;
    // The project picker; false on cancel. Keeps in List the chosen projects.
    std::function<bool(TZentavoProjectInfoList* List)> PickCloudProjects;
    // Queued full synchronisation of projects (completion handled by the caller).
    std::function<void(const std::vector<TZentavoProject*>& Projects)> QueueFullSync;
    // The select-time dialog: true on OK with Time (the moment with its clock offset).
    std::function<bool(TClockMoment& Time)> AskTime;
    // The merge dialog: the target or null.
    std::function<TZentavoProject*(TZentavoProject* Source, bool& MergeOpenOnly)> AskMergeTarget;
    // The move/copy dialog: the target, or null; CreateNew when "Create new project..." was chosen.
    std::function<TZentavoProject*(int Count, TZentavoProject* Source, bool IsCopy, bool& CreateNew)> AskMoveTarget;
    // The new-project dialog: true on OK with the name and server id (0 for a local project).
    std::function<bool(QString& Name, int& ProjectID)> AskNewProject;
    // The create-invoice dialogs for these activities (none: nothing to invoice, which it tells);
    // true when an invoice was made, with its number.
    std::function<bool(std::vector<TZentavoActivity*>& Activities, bool AllowSelection, QString& Number)>
        InvoiceActivities;
    // After an invoice was made: the invoices page with it selected.
    std::function<void(const QString& Number)> OnInvoiceCreated;
    // Refill the project list, selecting Select (null keeps the selection).
    std::function<void(TZentavoProject* Select)> RefillList;
    // Refill the hour table at once.
    std::function<void()> RefillTable;
    // Refresh the project views (floating window, list) at once.
    std::function<void()> RefreshViews;

    // --- actions
    // Nothing for null or a project no longer listed. True when it was removed.
    bool DeleteProject(bool Ask, TZentavoProject* Project);
    void ToggleArchive(TZentavoProject* Project);
    // "Toggle timer in past" for Project; true when something changed.
    bool ToggleTimerInPast(TZentavoProject* Project);
    // Moves (or copies) the activities to a project the user picks; true when done.
    bool MoveActivities(TZentavoProject* Source, const std::vector<TZentavoActivity*>& Activities, bool IsCopy);
    // Merges Source into a project the user picks; true when done.
    bool MergeProjects(TZentavoProject* Source);
    // The context menu's "Make Invoice"; true when an invoice was made.
    bool MakeInvoice(TZentavoProject* Project);
    // The cloud projects kept on this device; true when the user picked.
    bool SelectCloudProjects();
    // Adds a project with the unique Name and server id, synchronised in full; the floating
    // window's buttons are rebuilt.
    TZentavoProject* AddProject(const QString& Name, int ProjectID);

    // Projects kept by the last SelectCloudProjects, with the reason shown.
    QStringList KeptMessages;

private:
    void Message(const QString& Text);
    bool Confirm(const QString& Text);
    void RebuildButtons();

    TZentavo* fRoot;
};
