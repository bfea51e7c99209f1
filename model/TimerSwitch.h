#pragma once
// A project started or stopped at an earlier moment ("Toggle timer in past", "Add activity..."),
// worked out before anything changes, so that what it would cost the user's entries is told
// first: no entry loses recorded time without the user's yes, and an overlap is said before it
// is made.

#include "platform/core/ClockChange.h"
#include "platform/core/Types.h"

#include <QString>

#include <vector>

class TZentavo;
class TZentavoActivity;
class TZentavoProject;

struct TTimerSwitchPlan
{
    TZentavoProject* Project = nullptr;
    // The moment chosen, with the clock's offset then.
    TClockMoment Time;
    // The entry running now, and where it ends.
    TZentavoActivity* Running = nullptr;
    TDateTime RunningEnd = 0;
    // Project starts an entry at Time (else it is the running project and stops there).
    bool Starts = false;
    // The running project stops at or before its entry's start: the user chooses between letting
    // the entry go and stopping it now with all its time.
    bool DropsRunning = false;
    // This user's entries the new one shares time with (the running one with its end above).
    std::vector<TZentavoActivity*> Overlaps;
};

// Start: Project starts an entry at Time (what runs, in whatever project, ends); otherwise
// Project is the running project and stops at Time.
TTimerSwitchPlan PlanTimerSwitch(TZentavoProject* Project, const TClockMoment& Time, bool Start);

// This user's entries, in every project, that share time with Start to End; the running entry
// counts up to RunningEnd. Except is left out.
std::vector<TZentavoActivity*> OverlappingEntries(TZentavo* Root, TDateTime Start, TDateTime End,
                                                  TDateTime RunningEnd, const TZentavoActivity* Except = nullptr);

// "The new entry from ... overlaps ..." with the entries listed; empty without overlaps.
QString OverlapText(const std::vector<TZentavoActivity*>& Overlaps, TDateTime Start, TDateTime End,
                    TDateTime RunningEnd, TZentavoActivity* Running);
// The question before the drop of the running entry, telling what each answer does (Yes lets
// it go, No stops it now with all its time); empty when nothing is dropped.
QString DropRunningText(const TTimerSwitchPlan& Plan);

// Carries the plan out. A running entry the plan would drop goes only with Drop; without it the
// entry stops now and keeps all its time.
void ApplyTimerSwitch(const TTimerSwitchPlan& Plan, bool Drop);
