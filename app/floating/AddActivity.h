#pragma once

#include "app/floating/ProjectButtons.h"
#include "platform/core/ClockChange.h"

#include <optional>

class QWidget;
class TZentavoActivity;
class TZentavoProject;

// "Add activity..." answered with Start: with an end a closed activity, without one the project
// starts at the chosen start (what ran ends there, or now when that is not after its own
// start); the chosen task, status and description either way. A blank start is now; start and
// end never lie in the future, and an end before the start is the start. An overlap with other
// entries is asked about first (through the dialogs). None when the user may not time the
// project or said no.
TZentavoActivity* ApplyAddActivity(TZentavoProject* Project, const TAddActivityChoice& Choice);

// "Toggle timer in past" at Time: the running project stops there, another project starts there.
// A stop at or before the running entry's start asks whether to remove the entry (No stops it
// now with all its time); an overlap with other entries is asked first, and false when the user
// said no to it (nothing changed then).
bool SwitchTimerAt(TZentavoProject* Project, const TClockMoment& Time, bool Start, QWidget* DialogParent = nullptr);

// The moment a picked start stands for: Reading with Offset, or without one the latest moment
// the reading names that has come; now for a blank start or one that has not come yet.
TClockMoment PickedMoment(TDateTime Reading, std::optional<int> Offset);
