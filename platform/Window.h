#pragma once

class QWindow;

// Restores Wnd when minimised, raises it and asks for it to become the active window. Window
// managers may refuse focus stealing; the result tells whether Wnd is active afterwards.
bool ForceForegroundWindow(QWindow* Wnd);
