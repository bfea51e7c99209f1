#pragma once

class QString;
class QWindow;

// The application's title, as dialogs name the program in their captions: the application
// name until it is set. Not the name settings and data paths use.
QString ApplicationTitle();
void SetApplicationTitle(const QString& Title);

// Restores Wnd when minimised, raises it and asks for it to become the active window. Window
// managers may refuse focus stealing; the result tells whether Wnd is active afterwards.
bool ForceForegroundWindow(QWindow* Wnd);
