/*
 * Runs the color-picking helpers against a fake screenshot portal on a private dbus-daemon started
 * for each test. The fixture opens two named connections to that daemon: the fake portal sits on
 * the service one, and the tests call PortalPickColorAvailable and PortalPickColor on the client
 * one. PickColor replies at once with a request path, then about 20 ms later sends a Response
 * signal on that path with a result code and a "color" structure. Each test sets the portal's
 * public fields (version, code, signature, channels, path choice) before a call to pick the answer
 * the client will get.
 */
#include "platform/ScreenColorPortal.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QVariantMap>

#include <optional>

namespace {

// The screenshot interface of a desktop portal, answering PickColor with a set colour.
class TFakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version)
public:
    // The service connection is kept so the delayed Response signal can be sent from the portal's
    // side of the bus.
    explicit TFakePortal(QDBusConnection Bus) : fBus(Bus) {}
    // Served as the exported "version" property; the tests expect picking to be offered only when
    // this is at least 2.
    uint Version = 2;
    // Result code sent in the Response signal; the tests use 0 for a pick and 1 for a cancelled
    // one.
    uint Code = 0;
    // "(ddd)" sends three doubles; any other value sends a two-double structure, which the client
    // has to reject.
    QString Signature = QStringLiteral("(ddd)");
    double R = 0, G = 0, B = 0;
    bool OwnPath = false;  // an older portal: the request path is not the predicted one
    // Last handle_token received, kept so the tests can check the token the client sent.
    QString Token;
    uint version() const { return Version; }

public slots:
    QDBusObjectPath PickColor(const QString&, const QVariantMap& Options, const QDBusMessage& Message)
    {
        // Yields an empty string when the option is absent.
        Token = Options.value(QStringLiteral("handle_token")).toString();
        // The caller's unique name, such as ":1.7", loses its leading colon and has its dots
        // replaced, giving "1_7", the sender part of the portal request path.
        QString sender = Message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        // With OwnPath the path differs from the one the client can predict, so the client has to
        // follow the returned handle to see the answer.
        const QString path = OwnPath ? QStringLiteral("/org/freedesktop/portal/desktop/request/other/1")
                                     : QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender +
                                           QLatin1Char('/') + Token;
        // The answer comes later, as the portal's picker ends.
        QTimer::singleShot(20, this, [this, path] {
            // Built inside the timer callback, after PickColor has already returned; path is
            // captured by value for that reason.
            QDBusArgument colour;
            if (Signature == QLatin1String("(ddd)")) {
                colour.beginStructure();
                colour << R << G << B;
                colour.endStructure();
            } else {
                colour.beginStructure();
                colour << R << G;
                colour.endStructure();
            }
            // The signal goes out on the request path under the Request interface, so the client
            // only sees it if it listens on that path.
            QDBusMessage signal =
                QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            // Response carries a uint code followed by an a{sv} map holding the colour under
            // "color".
            signal << Code << QVariantMap{{QStringLiteral("color"), QVariant::fromValue(colour)}};
            fBus.send(signal);
        });
        // The method reply goes back straight away, well before the 20 ms signal.
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection fBus;
};

// A private session bus for the test, with the fake portal on it.
class PortalFixture : public ::testing::Test
{
protected:
    // Private session bus; both connections use only the address it prints, never the user's
    // session bus.
    QProcess Daemon;
    // Held in optionals so the connections can be created only once the daemon's address is known.
    std::optional<QDBusConnection> Client;
    std::optional<QDBusConnection> Service;
    std::unique_ptr<TFakePortal> Portal;

    void SetUp() override
    {
        // Without a dbus-daemon on PATH the whole test is skipped instead of failing.
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (exe.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        // --print-address=1 writes the bus address to standard output, and --nofork keeps the
        // daemon as this child process so TearDown can kill it.
        Daemon.start(exe, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(Daemon.waitForStarted(60000));
        // Output is gathered until a newline arrives, because the address can come in more than
        // one chunk; a minute without output ends the loop.
        QByteArray line;
        while (!line.contains('\n') && Daemon.waitForReadyRead(60000))
            line += Daemon.readAllStandardOutput();
        const QString address = QString::fromUtf8(line).trimmed();
        ASSERT_FALSE(address.isEmpty());
        // Client and service use separate connections, so the call and the signal really pass
        // through the daemon; the names are reused by disconnectFromBus in TearDown.
        Client.emplace(QDBusConnection::connectToBus(address, QStringLiteral("portal-client")));
        Service.emplace(QDBusConnection::connectToBus(address, QStringLiteral("portal-service")));
        ASSERT_TRUE(Client->isConnected());
        ASSERT_TRUE(Service->isConnected());
        Portal = std::make_unique<TFakePortal>(*Service);
        // ExportAllSlots makes PickColor callable and ExportAllProperties makes version readable
        // over the bus.
        ASSERT_TRUE(Service->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), Portal.get(),
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        // The well-known name the client calls; removing it later simulates a bus without a
        // portal.
        ASSERT_TRUE(Service->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }
    // TearDown also runs after a skip, when Service is still empty, hence the check before
    // unregistering.
    void TearDown() override
    {
        if (Service)
            Service->unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-service"));
        if (Daemon.state() != QProcess::NotRunning) {
            Daemon.kill();
            Daemon.waitForFinished(5000);
        }
    }
};

}  // namespace

// Version 2 offers picking, version 1 does not, and a connection that was never opened yields
// false without an error.
TEST_F(PortalFixture, OffersPickingFromVersionTwo)
{
    EXPECT_TRUE(PortalPickColorAvailable(*Client));
    Portal->Version = 1;
    EXPECT_FALSE(PortalPickColorAvailable(*Client));
    EXPECT_FALSE(PortalPickColorAvailable(QDBusConnection(QStringLiteral("not-connected"))));
}

TEST_F(PortalFixture, ThePickedColourArrives)
{
    struct Case {
        double R, G, B;
        bool OwnPath;
        QColor Expected;
    };
    // The second case checks that a foreign request path still delivers the colour; the third
    // shows channels outside 0..1 clamped to 1.0 and 0.0.
    const Case cases[] = {
        {1.0, 0.5, 0.0, false, QColor::fromRgbF(1.0f, 0.5f, 0.0f)},
        {0.0, 0.0, 1.0, true, QColor(0, 0, 255)},
        // Out-of-range channels are clamped.
        {1.5, -0.5, 0.25, false, QColor::fromRgbF(1.0f, 0.0f, 0.25f)},
    };
    for (const Case& c : cases) {
        Portal->R = c.R;
        Portal->G = c.G;
        Portal->B = c.B;
        Portal->OwnPath = c.OwnPath;
        QColor got;
        // The last argument is the time-out in milliseconds.
        ASSERT_TRUE(PortalPickColor(got, *Client, 5000)) << c.R << " " << c.OwnPath;
        // Comparing rgb() values compares 8-bit channels, so float rounding in fromRgbF cannot
        // make equal colours differ.
        EXPECT_EQ(got.rgb(), c.Expected.rgb());
        // The handle token the client sent must carry the prefix the client uses for its requests.
        EXPECT_TRUE(Portal->Token.startsWith(QStringLiteral("zentavo_color")));
    }
}

TEST_F(PortalFixture, CancelledMalformedOrUnansweredPicksFail)
{
    // got starts green so the check after the failures shows that no failed pick writes into it.
    QColor got(Qt::green);
    Portal->Code = 1;  // the user cancelled
    EXPECT_FALSE(PortalPickColor(got, *Client, 5000));
    Portal->Code = 0;
    // A two-double colour structure is malformed and must fail.
    Portal->Signature = QStringLiteral("(dd)");
    EXPECT_FALSE(PortalPickColor(got, *Client, 5000));
    Portal->Signature = QStringLiteral("(ddd)");
    // Unlike out-of-range values, which are clamped, a NaN channel makes the pick fail.
    Portal->R = std::nan("");
    EXPECT_FALSE(PortalPickColor(got, *Client, 5000));
    EXPECT_EQ(got, QColor(Qt::green));
    // No portal on the bus: the call fails at once instead of waiting for the time-out.
    Service->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    // The generous 60 s time-out shows the failure comes from the call error at once, not from
    // waiting.
    EXPECT_FALSE(PortalPickColor(got, *Client, 60000));
}

#include "ScreenColorPortalTest.moc"
