#pragma once

#include "app/floating/ProjectButtons.h"

class TZentavoActivity;
class TZentavoProject;

// "Add activity..." answered with Start: with an end a closed activity, without one the project
// starts at the chosen start (what ran stops there); the chosen task, status and description
// either way. A blank start is now; start and end never lie in the future, and an end before
// the start is the start. None when the user may not time the project.
TZentavoActivity* ApplyAddActivity(TZentavoProject* Project, const TAddActivityChoice& Choice);
