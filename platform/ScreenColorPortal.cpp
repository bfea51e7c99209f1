/*
 * Asks the desktop portal over D-Bus for a colour picked on screen, waiting in a local event loop
 * for the answer. PortalPickColorAvailable reads the version property of the screenshot interface.
 * PortalPickColor subscribes to the Response signal of the request object it expects, calls
 * PickColor, then waits until that signal arrives, the call fails or the timeout passes.
 * TPortalResponse keeps the first Response and wakes the loop; the "color" result, a structure of
 * three doubles, becomes the QColor.
 */
#include "platform/ScreenColorPortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// Receives the request's one Response signal.
class TPortalResponse : public QObject
{
    Q_OBJECT
public:
    bool Got = false;
    // Starts non-zero, so a request that never answers counts as failed; PortalPickColor accepts
    // only 0.
    uint Code = 2;
    QVariantMap Results;
signals:
    void Arrived();
public slots:
    void Response(uint Code_, const QVariantMap& Results_)
    {
        // Only the first Response is kept; any later one is ignored.
        if (Got)
            return;
        Got = true;
        Code = Code_;
        Results = Results_;
        emit Arrived();
    }
};

// The request object the portal will create for this sender and token (known before the call,
// so that a fast answer is not missed).
QString RequestPath(const QDBusConnection& Bus, const QString& Token)
{
    // The unique bus name, e.g. ":1.42", becomes "1_42", giving ".../request/1_42/zentavo_color1".
    QString sender = Bus.baseService();
    if (sender.startsWith(QLatin1Char(':')))
        sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + Token;
}

// A channel of the "color" result: a finite number, clamped to 0..1.
bool Channel(double Value, double& Out)
{
    // NaN or infinity rejects the whole colour; a finite value out of range, e.g. 1.5, becomes
    // 1.0.
    if (!std::isfinite(Value))
        return false;
    Out = std::clamp(Value, 0.0, 1.0);
    return true;
}

}  // namespace

bool PortalPickColorAvailable(const QDBusConnection& Bus)
{
    if (!Bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << kScreenshot << QStringLiteral("version");
    // With no portal or no such interface the reply is an error and the result is false.
    QDBusPendingCall pending = Bus.asyncCall(call, 2000);
    QDBusPendingCallWatcher watcher(pending);
    // The watcher reports finished on a reply, an error or the 2000 ms timeout, so this loop
    // always ends.
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const QDBusMessage reply = watcher.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Properties.Get answers with the value wrapped in a D-Bus variant.
    const QVariant v = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    bool ok = false;
    const uint version = v.toUInt(&ok);
    return ok && version >= 2;
}

bool PortalPickColor(QColor& Color, const QDBusConnection& Bus, int TimeoutMs)
{
    if (!Bus.isConnected())
        return false;
    // Each call in this process gets its own token, so an earlier request's Response never lands
    // on a new request's path.
    static int counter = 0;
    const QString token = QStringLiteral("zentavo_color%1").arg(++counter);
    QString path = RequestPath(Bus, token);

    // A non-const copy, since subscribing and unsubscribing are non-const on QDBusConnection.
    QDBusConnection bus = Bus;
    TPortalResponse response;
    QEventLoop loop;
    QObject::connect(&response, &TPortalResponse::Arrived, &loop, &QEventLoop::quit);
    const char* slot = SLOT(Response(uint, QVariantMap));
    // Subscribed before the call is sent, so a Response arriving before the method reply is not
    // lost.
    bus.connect(kService, path, kRequest, QStringLiteral("Response"), &response, slot);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenshot, QStringLiteral("PickColor"));
    // The empty string is the parent window identifier; handle_token makes the portal use the path
    // predicted above.
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, TimeoutMs));
    bool failed = false;
    // An error reply ends the wait as failed; otherwise the reply carries the request path the
    // portal really used.
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [&] {
        QDBusPendingReply<QDBusObjectPath> reply = watcher;
        if (reply.isError()) {
            failed = true;
            loop.quit();
            return;
        }
        // Older portals choose their own request path: listen there instead.
        const QString actual = reply.value().path();
        // Moving is only needed while no Response has come on the predicted path.
        if (actual != path && !response.Got) {
            bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &response, slot);
            path = actual;
            bus.connect(kService, path, kRequest, QStringLiteral("Response"), &response, slot);
        }
    });
    // Bounds the whole wait, including the user's time in the picker, by the same TimeoutMs as the
    // call.
    QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
    if (!response.Got)
        loop.exec();
    // Unsubscribes from whichever path is current, so no signal reaches the stack-held response
    // after return.
    bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &response, slot);
    // Code 0 is success; a cancel or any other non-zero code fails.
    if (failed || !response.Got || response.Code != 0)
        return false;

    const QVariant value = response.Results.value(QStringLiteral("color"));
    // The structure arrives still marshalled as a QDBusArgument.
    if (!value.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(value);
    // Checking the signature first keeps the extraction below from reading a different layout.
    if (arg.currentSignature() != QLatin1String("(ddd)"))
        return false;
    double r = 0, g = 0, b = 0;
    arg.beginStructure();
    arg >> r >> g >> b;
    arg.endStructure();
    double cr, cg, cb;
    if (!Channel(r, cr) || !Channel(g, cg) || !Channel(b, cb))
        return false;
    Color = QColor::fromRgbF(float(cr), float(cg), float(cb));
    return true;
}

#include "ScreenColorPortal.moc"
