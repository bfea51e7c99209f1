#pragma once

// The program body: start-up settings, the single-instance hand-off, the data folder lock, the
// main window and the event loop. Returns the process's exit code.
int RunZentavo(int argc, char** argv);

// Before the application object exists: X11 (through XWayland on a Wayland desktop) whenever an
// X server is reachable and the user chose no platform, since only X11 lets the program place its
// balloons and floating windows and show them without taking the focus.
void ChooseDisplayPlatform();

// The settings every start needs before a tree is read or a window is made (after the
// application object exists).
// The user's locale (dates, numbers, currency) and a readable palette, before anything formats.
void InstallUserConventions();
void ZentavoStartupSettings();
