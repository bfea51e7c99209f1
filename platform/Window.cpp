/*
 * Keeps the caption title, falling back to the application name, and tries to bring a window to
 * the front, waiting briefly for the window system to confirm activation.
 */
#include "platform/Window.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QWindow>

namespace {
QString gApplicationTitle;
}

QString ApplicationTitle()
{
    // An empty title means unset, so setting an empty one restores the application name.
    return gApplicationTitle.isEmpty() ? QCoreApplication::applicationName() : gApplicationTitle;
}

void SetApplicationTitle(const QString& Title)
{
    gApplicationTitle = Title;
}

bool ForceForegroundWindow(QWindow* Wnd)
{
    if (!Wnd)
        return false;
    // Only the minimised flag is cleared; a maximised state is kept.
    if (Wnd->windowStates() & Qt::WindowMinimized)
        Wnd->setWindowStates(Wnd->windowStates() & ~Qt::WindowMinimized);
    if (Wnd->isActive())
        return true;
    Wnd->raise();
    Wnd->requestActivate();
    if (Wnd->isActive())
        return true;
    // The window system reports the activation back; wait for it briefly, handling no input.
    QEventLoop loop;
    QObject::connect(Wnd, &QWindow::activeChanged, &loop, &QEventLoop::quit);
    // Caps the wait at 250 ms; the first activeChanged ends it, so the result is checked again.
    QTimer::singleShot(250, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return Wnd->isActive();
}
