#pragma once

class QDialog;

// Dialogs take the shape their contents need: wide enough for the window title (the window
// manager shortens a title that does not fit), and no taller than their layout asks when
// nothing in it can use more height (a design size taller than the contents leaves an empty
// strip below the buttons). A fixed-size dialog keeps its width.
void FitDialog(QDialog& Dialog);
// Fits every dialog of the program, message boxes and input dialogs included, when it is first
// shown.
void InstallDialogFitting();
// Fits Dialog now, once, when dialogs are fitted at all: for whoever places a dialog as it
// shows, before the fitting would change its size.
void FitDialogOnce(QDialog& Dialog);
