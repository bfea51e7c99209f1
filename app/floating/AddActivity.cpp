/*
 * Turns the add-activity and past-toggle choices into model changes. SwitchTimerAt plans a timer
 * switch, asks about dropping the running entry and about overlaps, then applies the plan.
 * PickedMoment turns a picked reading into a moment no later than now. ApplyAddActivity either
 * adds a closed entry after its own overlap question, or goes through SwitchTimerAt and then sets
 * task, status and description.
 */
#include "app/floating/AddActivity.h"

#include "model/Activities.h"
#include "model/Projects.h"
#include "model/TimerSwitch.h"
#include "model/Zentavo.h"
#include "grid/GridDialogs.h"
#include "platform/core/DateTime.h"

#include <algorithm>

bool SwitchTimerAt(TZentavoProject* Project, const TClockMoment& Time, bool Start, QWidget* DialogParent)
{
    if (!Project || !Project->CanTime())
        return false;
    const TTimerSwitchPlan plan = PlanTimerSwitch(Project, Time, Start);
    // No keeps the entry: it stops now with all its time, as the question says.
    const QString drop = DropRunningText(plan);
    // The drop question defaults to No; a No keeps the entry.
    const bool dropRunning =
        !drop.isEmpty() && GridDialogs().AskYesNo(DialogParent, drop, TGridDialogs::gaNo) == TGridDialogs::gaYes;
    const QString overlap = OverlapText(plan.Overlaps, plan.Time.Reading, 0, plan.RunningEnd, plan.Running);
    // Declining the overlap aborts before anything is applied, even after the drop question was
    // answered.
    if (!overlap.isEmpty() && GridDialogs().AskYesNo(DialogParent, overlap, TGridDialogs::gaNo) != TGridDialogs::gaYes)
        return false;
    ApplyTimerSwitch(plan, dropRunning);
    return true;
}

TClockMoment PickedMoment(TDateTime Reading, std::optional<int> Offset)
{
    const TClockMoment now = NowMoment();
    if (Reading <= 0)
        return now;
    // A given offset is taken as is; otherwise the local offset at that reading seeds the pick.
    TClockMoment picked{Reading, Offset ? *Offset : LocalUtcOffsetAt(Reading)};
    if (!Offset) {
        // The latest moment the reading names that has come: the shorter span where it names two.
        const TReadingMoments named = MomentsOfReading(Reading);
        // The first named moment is always the fallback; a later one replaces it only when it is
        // not after now. When a reading names two moments and both have come, the later one wins.
        for (int i = 0; i < named.Count; ++i)
            if (i == 0 || !MomentBefore(now, named.Moments[i]))
                picked = named.Moments[i];
    }
    // A moment still to come is clamped to now.
    return MomentBefore(now, picked) ? now : picked;
}

TZentavoActivity* ApplyAddActivity(TZentavoProject* Project, const TAddActivityChoice& Choice)
{
    if (!Project || !Project->CanTime() || Project->IsRestricted())
        return nullptr;
    TZentavo* root = Project->Zentavo();
    const TDateTime now = Now();
    const TClockMoment startMoment = PickedMoment(Choice.Start, Choice.StartOffset);
    const TDateTime start = startMoment.Reading;

    if (Choice.End > 0)
    {
        // The end is capped at now, then raised to the start: start 10:00 with end 9:00 gives
        // 10:00; an end tomorrow gives now.
        const TDateTime end = std::max(std::min(Choice.End, now), start);
        if (root) {
            TZentavoActivity* running = root->ActiveActivity();
            const TDateTime runningEnd = running ? running->RunningEnd() : 0;
            // The running entry's end counts, so a closed entry laid over the running time is
            // asked about too.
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

    // Without an end the project is started at the chosen moment; its dialogs open without a
    // parent.
    if (!SwitchTimerAt(Project, startMoment, true))
        return nullptr;
    if (!Project->Active() || !root)
        return nullptr;
    TZentavoActivity* a = root->ActiveActivity();
    // Task and description go through the project's own setters rather than onto the entry
    // directly.
    if (!Choice.Task.isEmpty())
        Project->UpdateTaskAndPrice(Choice.Task);
    if (!Choice.Status.isEmpty())
        a->SetStatus(Choice.Status);
    if (!Choice.Description.isEmpty())
        Project->SetText(Choice.Description);
    return a;
}
