/*
 * Plans a past start or stop of a project's timer, then carries it out. PlanTimerSwitch reads the
 * root's running entry and works out whether the project starts, where the running entry ends,
 * whether it would be dropped and which of this user's entries the new one overlaps. OverlapText
 * and DropRunningText turn the plan into questions, and ApplyTimerSwitch acts on the plan and the
 * answer. Apply reads the running entry anew, and changes nothing if the project cannot time or,
 * on a stop, it no longer runs.
 */
#include "model/TimerSwitch.h"

#include "model/Activities.h"
#include "model/CloudInterface.h"
#include "model/Projects.h"
#include "model/Zentavo.h"
#include "model/ZentavoHelpers.h"
#include "platform/core/DateText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"

namespace {

// Entries listed by name; the rest are counted.
constexpr int ListedOverlaps = 6;

bool OfThisUser(const TZentavoActivity* a)
{
    // An entry with no user name counts as this user's.
    return a->UserName().isEmpty() || a->UserName() == CloudUserName();
}

}  // namespace

TTimerSwitchPlan PlanTimerSwitch(TZentavoProject* Project, const TClockMoment& Time, bool Start)
{
    TTimerSwitchPlan plan;
    plan.Project = Project;
    plan.Time = Time;
    if (!Project)
        return plan;
    TZentavo* root = Project->Zentavo();
    plan.Running = root->ActiveActivity();
    // A stop asked for a project that is not the running one becomes a start, and so does any
    // switch while nothing runs.
    plan.Starts = Start || !plan.Running || plan.Running->Project() != Project;
    if (plan.Running) {
        plan.RunningEnd = PastStopEnd(plan.Running, Time);
        // Only a stop can drop: when the chosen stop is not after the running entry's start, say
        // start 10:00 and stop 9:30, the user must choose.
        plan.DropsRunning =
            !plan.Starts && !DateTimeBefore(plan.Running->StartTime(), PastStopReading(plan.Running, Time));
    }
    // The new entry up to now, read as its start is: across a clock change too.
    if (plan.Starts)
        plan.Overlaps = OverlappingEntries(root, Time.Reading, ReadingSince(Time.Reading, Time.Offset, NowMoment()),
                                           plan.RunningEnd);
    return plan;
}

std::vector<TZentavoActivity*> OverlappingEntries(TZentavo* Root, TDateTime Start, TDateTime End,
                                                  TDateTime RunningEnd, const TZentavoActivity* Except)
{
    std::vector<TZentavoActivity*> found;
    // No root, or a window that does not run forward, finds nothing.
    if (!Root || !DateTimeBefore(Start, End))
        return found;
    const TZentavoActivity* running = Root->ActiveActivity();
    for (TZentavoProject* p : *Root->Projects())
        for (TZentavoActivity* a : *p->Activities()) {
            // Deleted entries, entries with no start, other users' entries and Except are never
            // reported.
            if (a == Except || a->Deleted() || a->StartTime() == 0 || !OfThisUser(a))
                continue;
            // The running entry has no end of its own yet, so the planned end is used.
            const TDateTime end = a == running ? RunningEnd : a->EndTime();
            // The entry must start before the window ends and end after it starts; the third test
            // leaves out entries whose end is not after their start.
            if (DateTimeBefore(a->StartTime(), End) && DateTimeBefore(Start, end) && DateTimeBefore(a->StartTime(), end))
                found.push_back(a);
        }
    return found;
}

QString OverlapText(const std::vector<TZentavoActivity*>& Overlaps, TDateTime Start, TDateTime End,
                    TDateTime RunningEnd, TZentavoActivity* Running)
{
    if (Overlaps.empty())
        return QString();
    // An End of 0 or less leaves the span open-ended.
    const QString span = End > 0 ? Format("from %s to %s", {DateTimeToStr(Start), DateTimeToStr(End)})
                                 : Format("from %s", {DateTimeToStr(Start)});
    QString text = Overlaps.size() == 1
                       ? Format("The new entry %s overlaps 1 entry:", {span})
                       : Format("The new entry %s overlaps %d entries:", {span, int(Overlaps.size())});
    int listed = 0;
    for (TZentavoActivity* a : Overlaps) {
        // With 9 overlaps, 6 are listed and the text ends "- and 3 more".
        if (listed == ListedOverlaps) {
            text += Format("\r\n- and %d more", {int(Overlaps.size()) - listed});
            break;
        }
        ++listed;
        text += QStringLiteral("\r\n- ") + a->Project()->Name() + QStringLiteral(": ") + DateTimeToStr(a->StartTime())
                + QStringLiteral(" - ");
        // The running entry shows the end this switch gives it.
        if (a == Running)
            text += DateTimeToStr(RunningEnd) + QStringLiteral(" (running now; it keeps its time)");
        else
            text += DateTimeToStr(a->EndTime());
    }
    text += QStringLiteral("\r\nThe overlapping time would be counted twice. Continue?");
    return text;
}

QString DropRunningText(const TTimerSwitchPlan& Plan)
{
    if (!Plan.DropsRunning || !Plan.Running)
        return QString();
    return Format("Stopping \"%s\" at %s is not after its start at %s.\r\n"
                  "Remove the running entry? Yes removes it with its %s; No stops it now and keeps all its time.",
                  {Plan.Project->Name(), DateTimeToStr(Plan.Time.Reading), DateTimeToStr(Plan.Running->StartTime()),
                   FormatDuration(true, false, Plan.Running->Duration())});
}

void ApplyTimerSwitch(const TTimerSwitchPlan& Plan, bool Drop)
{
    TZentavoProject* project = Plan.Project;
    // A project that cannot be timed is left as it is.
    if (!project || !project->CanTime())
        return;
    TZentavo* root = project->Zentavo();
    TZentavoActivity* running = root->ActiveActivity();
    if (Plan.Starts) {
        // A start is handed whole to the project with the plan's time.
        project->SetActivePast(true, Plan.Time);
        return;
    }
    // The running entry may have changed since the plan was made; then the stop is skipped.
    if (!running || running->Project() != project)
        return;
    // No drop is needed, or the user said no.
    if (!Plan.DropsRunning || !Drop) {
        // A stop at or before the start ends the entry now (PastStopEnd).
        project->SetActivePast(false, Plan.Time);
        return;
    }
    // The running entry is detached from the root before it is deleted, and the change is
    // announced after.
    root->SetActiveActivity(nullptr);
    running->Delete();
    root->DoChange();
}
