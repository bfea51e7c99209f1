#include "app/floating/AddActivity.h"

#include "model/Activities.h"
#include "model/Projects.h"
#include "model/Zentavo.h"

#include <algorithm>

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

    Project->SetActivePast(true, start);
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
