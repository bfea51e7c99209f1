// The one place of the program that includes the X11 headers: their macros (Status, Bool, None,
// KeyPress) clash with names elsewhere.
#include "platform/IdleTime.h"

#include "platform/core/Thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

quint32 TickCount()
{
    using namespace std::chrono;
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::atomic<quint32> gLastInput{TickCount()};

class TInputTracker : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
            gLastInput.store(TickCount());
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

std::atomic<bool> gTrackerInstalled{false};

}  // namespace

// Below the Qt code on purpose: from here on KeyPress and friends are X11 macros.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

// The X session's idle time through our own display connection (Xlib calls stay under the lock).
class TScreenSaverInfo
{
public:
    ~TScreenSaverInfo()
    {
        if (fInfo)
            XFree(fInfo);
        if (fDisplay)
            XCloseDisplay(fDisplay);
    }

    bool Query(quint32& idle)
    {
        std::lock_guard<std::mutex> lock(fMutex);
        if (!fTried) {
            fTried = true;
            Open();
        }
        if (!fInfo || !XScreenSaverQueryInfo(fDisplay, DefaultRootWindow(fDisplay), fInfo))
            return false;
        idle = quint32(fInfo->idle);
        return true;
    }

private:
    void Open()
    {
        // Only a program shown on X11 gets the session's idle time from the X server.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        fDisplay = XOpenDisplay(nullptr);
        if (!fDisplay)
            return;
        int eventBase = 0;
        int errorBase = 0;
        if (XScreenSaverQueryExtension(fDisplay, &eventBase, &errorBase))
            fInfo = XScreenSaverAllocInfo();
    }

    std::mutex fMutex;
    bool fTried = false;
    Display* fDisplay = nullptr;
    XScreenSaverInfo* fInfo = nullptr;
};

TScreenSaverInfo gScreenSaver;

}  // namespace

void InstallInputActivityTracker()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || gTrackerInstalled.exchange(true))
        return;
    gLastInput.store(TickCount());
    // The filter lives in the application's thread and goes with the application.
    QMetaObject::invokeMethod(app, [app] { app->installEventFilter(new TInputTracker(app)); },
                              IsMainThread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

quint32 GetIdleMilliseconds()
{
    quint32 idle = 0;
    if (gScreenSaver.Query(idle))
        return idle;
    InstallInputActivityTracker();
    return TickDifference(TickCount(), gLastInput.load());
}
