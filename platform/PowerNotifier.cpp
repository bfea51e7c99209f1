/*
 * Subscribes to logind's PrepareForSleep signal on the system bus and holds a delay sleep
 * inhibitor between suspends. The constructor connects and, when that works, requests the
 * inhibitor asynchronously. PrepareForSleep runs OnSleep and drops the descriptor before a
 * suspend, and after the resume runs OnWakeUp and requests a new one. fStatus records which of the
 * three constructor outcomes was reached.
 */
#include "platform/PowerNotifier.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString Login1Service = QStringLiteral("org.freedesktop.login1");
const QString Login1Path = QStringLiteral("/org/freedesktop/login1");
const QString Login1Manager = QStringLiteral("org.freedesktop.login1.Manager");

}  // namespace

TPowerNotifier::TPowerNotifier(QObject* Parent) : QObject(Parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
    {
        const QString reason = bus.lastError().message();
        fStatus = QStringLiteral("No system bus: suspend and resume are not noticed") +
                  (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QStringLiteral(")"));
        return;
    }
    // A false result leaves fConnected false, which also makes TakeInhibitor and the destructor's
    // disconnect do nothing.
    fConnected = bus.connect(Login1Service, Login1Path, Login1Manager, QStringLiteral("PrepareForSleep"), this,
                             SLOT(PrepareForSleep(bool)));
    if (!fConnected)
    {
        fStatus = QStringLiteral("No logind on the system bus: suspend and resume are not noticed");
        return;
    }
    fStatus = QStringLiteral("Listening for suspend and resume (logind)");
    TakeInhibitor();
}

TPowerNotifier::~TPowerNotifier()
{
    if (fConnected)
        QDBusConnection::systemBus().disconnect(Login1Service, Login1Path, Login1Manager,
                                                QStringLiteral("PrepareForSleep"), this, SLOT(PrepareForSleep(bool)));
}

void TPowerNotifier::TakeInhibitor()
{
    // The pending flag keeps a second Inhibit call from starting while one is in flight, so two
    // requests are never outstanding at once.
    if (!fConnected || fInhibitPending || fInhibitor.isValid())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Login1Service, Login1Path, Login1Manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Zentavo")
         << QStringLiteral("Closing the running activity before the suspend") << QStringLiteral("delay");
    // Asynchronous: a slow or absent logind must not hold up the start.
    fInhibitPending = true;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* Watcher) {
        fInhibitPending = false;
        // A failed call leaves fInhibitor invalid, so HoldsInhibitor stays false until the next
        // resume tries again.
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *Watcher;
        if (reply.isValid())
            fInhibitor = reply.value();
        Watcher->deleteLater();
    });
}

void TPowerNotifier::PrepareForSleep(bool Start)
{
    if (Start)
    {
        // OnSleep runs while the descriptor is still held; releasing it afterwards lets the
        // suspend go ahead.
        if (OnSleep)
            OnSleep();
        // Done: the system may suspend now.
        fInhibitor = QDBusUnixFileDescriptor();
    }
    else
    {
        if (OnWakeUp)
            OnWakeUp();
        TakeInhibitor();
    }
}
