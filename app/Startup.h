#pragma once

// The program body: start-up settings, the single-instance hand-off, the data folder lock, the
// main window and the event loop. Returns the process's exit code.
int RunZentavo(int argc, char** argv);

// The settings every start needs before a tree is read or a window is made (after the
// application object exists).
void ZentavoStartupSettings();
