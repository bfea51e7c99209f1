#pragma once

#include "app/floating/ProjectButtons.h"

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
// What would cost recorded time or overlap other entries is asked first; false when the user
// said no (nothing changed then).
bool SwitchTimerAt(TZentavoProject* Project, TDateTime Time, bool Start, QWidget* DialogParent = nullptr);
