#include "app/floating/AddActivity.h"

#include "model/Activities.h"
#include "model/Projects.h"
#include "model/TimerSwitch.h"
#include "model/Zentavo.h"
#include "grid/GridDialogs.h"

#include <algorithm>

bool SwitchTimerAt(TZentavoProject* Project, TDateTime Time, bool Start, QWidget* DialogParent)
{
    if (!Project || !Project->CanTime())
        return false;
    const TTimerSwitchPlan plan = PlanTimerSwitch(Project, Time, Start);
    const QString drop = DropRunningText(plan);
    if (!drop.isEmpty() && GridDialogs().AskYesNo(DialogParent, drop, TGridDialogs::gaNo) != TGridDialogs::gaYes)
        return false;
    const QString overlap = OverlapText(plan.Overlaps, plan.Time, 0, plan.RunningEnd, plan.Running);
    if (!overlap.isEmpty() && GridDialogs().AskYesNo(DialogParent, overlap, TGridDialogs::gaNo) != TGridDialogs::gaYes)
        return false;
    ApplyTimerSwitch(plan);
    return true;
}

TZentavoActivity* ApplyAddActivity(TZentavoProject* Project, const TAddActivityChoice& Choice)
{
    if (!Project || !Project->CanTime() || Project->IsRestricted())
        return nullptr;
    TZentavo* root = Project->Zentavo();
    const TDateTime now = Now();
    const TDateTime start = Choice.Start <= 0 ? now : std::min(Choice.Start, now);

    if (Choice.End > 0)
    {
        const TDateTime end = std::max(std::min(Choice.End, now), start);
        if (root) {
            TZentavoActivity* running = root->ActiveActivity();
            const TDateTime runningEnd = running ? running->RunningEnd() : 0;
            const QString overlap =
                OverlapText(OverlappingEntries(root, start, end, runningEnd), start, end, runningEnd, running);
            if (!overlap.isEmpty() && GridDialogs().AskYesNo(nullptr, overlap, TGridDialogs::gaNo) != TGridDialogs::gaYes)
                return nullptr;
        }
        TZentavoActivity* a = Project->Activities()->Add(true);
        a->SetStartTime(start);
        a->SetEndTime(end);
        a->SetDescription(Choice.Description);
        a->SetTaskName(Choice.Task);
        Project->FindPrice(Choice.Task, a, false, false);
        if (!Choice.Status.isEmpty())
            a->SetStatus(Choice.Status);
        a->SetModified();
        Project->ActivitiesChanged();
        if (root)
            root->DoChange();
        return a;
    }

    if (!SwitchTimerAt(Project, start, true))
        return nullptr;
    if (!Project->Active() || !root)
        return nullptr;
    TZentavoActivity* a = root->ActiveActivity();
    if (!Choice.Task.isEmpty())
        Project->UpdateTaskAndPrice(Choice.Task);
    if (!Choice.Status.isEmpty())
        a->SetStatus(Choice.Status);
    if (!Choice.Description.isEmpty())
        Project->SetText(Choice.Description);
    return a;
}
