#pragma once

class TZentavoMainForm;

// ZENTAVO_SAVE_PROBE=1: after each save the program prints how long its main thread was held
// around it, on stdout: "Zentavo save probe: save N: longest hold X ms, tree Y ms". The hold is
// the longest gap between the ticks of a 1 ms timer from the save's start until a second after
// its end, so whatever the save sets off on the main thread counts (the tree, the views told of
// the purge, the result's hand-over). ZENTAVO_SAVE_PROBE=change also changes an activity's
// description a few seconds after each save, as an edit in the hour table does, so the saves
// after a change follow one another without a hand on the keyboard. ZENTAVO_SAVE_PROBE=timer
// instead clicks the play area of the next project of the floating window a few seconds after
// each save, as a user who switches timers does: the saves after a timer start follow.
enum class TSaveProbeChange { None, Edit, TimerStart };
void InstallSaveProbe(TZentavoMainForm& Form, TSaveProbeChange Change);
