// NetworkManagerVpnFacility against python3-dbusmock's NetworkManager on a private bus: how the
// end of an attempt is read from NetworkManager's VPN states and the plug-in's Failure signal,
// in the orders charon-nm sends them (its login failure now and then after NetworkManager has
// already ended the attempt).
#include "plugins/network_manager_vpn_facility.h"
#include "support/await.h"
#include "support/dbus_mock_service.h"
#include "support/mock_skips.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusObjectPath>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace veln;
using namespace veln::test;

namespace {
const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kPluginPath = QStringLiteral("/org/freedesktop/NetworkManager/VPN/Plugin");
const QString kPluginInterface = QStringLiteral("org.freedesktop.NetworkManager.VPN.Plugin");
const QString kVpnInterface = QStringLiteral("org.freedesktop.NetworkManager.VPN.Connection");
} // namespace

// The stand-in, completed with what its template lacks and the facility uses (AddConnection2,
// charon-nm's object), and a facility on it with one attempt under way.
struct Rig
{
    DbusMockService mock{QStringLiteral("networkmanager"), kService};
    QTemporaryDir plugins;
    std::unique_ptr<NetworkManagerVpnFacility> facility;
    QList<FacilityState> reports;
    QString active;

    // The facility's clean-ups (profile deletions nobody waits for) have their answers from this
    // rig's bus before it goes, so that none is left waiting when the test binary ends.
    ~Rig()
    {
        if (facility)
            QTest::qWaitFor([this] { return facility->cleanUpsRunning() == 0; }, 5000);
    }

    bool start(bool connecting = true)
    {
        QDBusMessage addMethod =
            QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/NetworkManager/Settings"), kMock,
                                           QStringLiteral("AddMethod"));
        addMethod << QStringLiteral("org.freedesktop.NetworkManager.Settings") << QStringLiteral("AddConnection2")
                  << QStringLiteral("a{sa{sv}}ua{sv}") << QStringLiteral("oa{sv}")
                  << QStringLiteral("ret = (self.SettingsAddConnection(args[0]), {})");
        QDBusMessage addPlugin =
            QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/NetworkManager"), kMock,
                                           QStringLiteral("AddObject"));
        QDBusArgument noMethods; // a(ssss)
        noMethods.beginArray(QMetaType::fromType<QDBusVariant>());
        noMethods.endArray();
        addPlugin.setArguments({kPluginPath, kPluginInterface, QVariantMap(), QVariant::fromValue(noMethods)});
        for (const QDBusMessage &call : {addMethod, addPlugin}) {
            const QDBusMessage reply = mock.connection().call(call);
            if (reply.type() != QDBusMessage::ReplyMessage) {
                qWarning("%s: %s", qPrintable(call.member()), qPrintable(reply.errorMessage()));
                return false;
            }
        }
        QFile name(plugins.filePath(QStringLiteral("strongswan.name")));
        if (!name.open(QIODevice::WriteOnly))
            return false;
        name.write("[VPN Connection]\nservice=org.freedesktop.NetworkManager.strongswan\nprogram=/bin/true\n");
        name.close();

        NetworkManagerVpnFacility::Options options;
        options.bus = mock.connection();
        options.pluginDirectories = {plugins.path()};
        facility = std::make_unique<NetworkManagerVpnFacility>(options);
        QObject::connect(facility.get(), &VpnFacility::stateChanged, facility.get(),
                         [this](FacilityState state) { reports << state; });
        if (!connecting)
            return true;
        await(facility->connect(config()));
        active = facility->activeConnectionPath();
        return !active.isEmpty();
    }

    static IkeEapConfig config()
    {
        IkeEapConfig config;
        config.serverAddress = QStringLiteral("192.0.2.1");
        config.username = QStringLiteral("user");
        config.password = QStringLiteral("not-the-password");
        return config;
    }

    // "state S R": the attempt's VpnStateChanged; "failure F": the plug-in's Failure (0 login
    // failed, 1 connection failed); "pause": a moment passes.
    bool send(const QString &event)
    {
        const QStringList words = event.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("pause")) {
            QTest::qWait(100);
            return true;
        }
        if (words[0] == QLatin1String("state"))
            return mock.emitSignal(active, kVpnInterface, QStringLiteral("VpnStateChanged"), QStringLiteral("uu"),
                                   {QVariant::fromValue(words[1].toUInt()), QVariant::fromValue(words[2].toUInt())});
        return mock.emitSignal(kPluginPath, kPluginInterface, QStringLiteral("Failure"), QStringLiteral("u"),
                               {QVariant::fromValue(words[1].toUInt())});
    }
};

class TestNetworkManagerFacility : public QObject
{
    Q_OBJECT
    MockSkips m_skips;

    bool skipWithout(const Rig &rig) { return m_skips.missing(rig.mock); }

private Q_SLOTS:
    void cleanupTestCase() { m_skips.endRun(); }

    void theEndOfAnAttemptIsReadForWhatItWas_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("failure");
        const QString login = QStringLiteral("login failed");
        const QString connection = QStringLiteral("the connection to the server failed");
        QTest::newRow("login failure before the end")
            << QStringList{"failure 1", "failure 0", "state 6 0", "state 7 0"} << true << login;
        QTest::newRow("login failure after the end")
            << QStringList{"failure 1", "state 6 0", "state 7 0", "pause", "failure 0"} << true << login;
        QTest::newRow("login failure after the end, nothing before")
            << QStringList{"state 6 0", "pause", "failure 0"} << true << login;
        QTest::newRow("connection failed, no login failure")
            << QStringList{"failure 1", "state 6 0", "state 7 0"} << false << connection;
        QTest::newRow("NetworkManager's own reason")
            << QStringList{"state 6 6", "state 7 6"} << false << QStringLiteral("time-out");
    }
    void theEndOfAnAttemptIsReadForWhatItWas()
    {
        QFETCH(QStringList, events);
        QFETCH(bool, refused);
        QFETCH(QString, failure);
        Rig rig;
        if (skipWithout(rig))
            QSKIP("no python3-dbusmock");
        QVERIFY(rig.start());
        for (const QString &event : std::as_const(events))
            QVERIFY(rig.send(event));
        QTRY_COMPARE_WITH_TIMEOUT(rig.facility->state(), FacilityState::Disconnected, 5000);
        // One verdict: the disconnected report after the failed one decides nothing again.
        QCOMPARE(rig.reports,
                 (QList<FacilityState>{FacilityState::Connecting, FacilityState::Error, FacilityState::Disconnected}));
        QVERIFY2(rig.facility->lastFailure().startsWith(failure), qPrintable(rig.facility->lastFailure()));
        QCOMPARE(rig.facility->lastFailureRefusedCredentials(), refused);
        QTRY_COMPARE(rig.facility->cleanUpsRunning(), 0);
    }

    // A Disconnect while an ended attempt waits for the plug-in's word is down at once, as asked
    // (no error of an attempt the user gave up on).
    void disconnectWhileTheVerdictIsHeld()
    {
        Rig rig;
        if (skipWithout(rig))
            QSKIP("no python3-dbusmock");
        QVERIFY(rig.start());
        QVERIFY(rig.send(QStringLiteral("state 6 0")));
        // NetworkManager still lists the failed attempt for a moment.
        QDBusMessage failed = QDBusMessage::createMethodCall(kService, rig.active, kMock, QStringLiteral("AddProperty"));
        failed << kVpnInterface << QStringLiteral("VpnState") << QVariant::fromValue(QDBusVariant(6u));
        QCOMPARE(rig.mock.connection().call(failed).type(), QDBusMessage::ReplyMessage);
        QVERIFY(rig.send(QStringLiteral("pause")));
        QCOMPARE(await(rig.facility->currentState()), FacilityState::Connecting);
        await(rig.facility->disconnect());
        QCOMPARE(rig.facility->state(), FacilityState::Disconnected);
        QCOMPARE(rig.reports, (QList<FacilityState>{FacilityState::Connecting, FacilityState::Disconnected}));
        QTRY_COMPARE(rig.facility->cleanUpsRunning(), 0);
    }

    // Deactivating an attempt that is not up yet, NetworkManager reports it activated (with the
    // reason it goes down for) before disconnected: the facility never reads connected.
    void aTeardownShownAsActivatedIsNoTunnel()
    {
        Rig rig;
        if (skipWithout(rig))
            QSKIP("no python3-dbusmock");
        QVERIFY(rig.start());
        QVERIFY(rig.send(QStringLiteral("state 2 1")));
        QCoro::Task<void> disconnecting = rig.facility->disconnect();
        QVERIFY(rig.send(QStringLiteral("state 5 2")));
        QVERIFY(rig.send(QStringLiteral("state 7 2")));
        await(std::move(disconnecting));
        QTRY_COMPARE(rig.facility->state(), FacilityState::Disconnected);
        QCOMPARE(rig.reports, (QList<FacilityState>{FacilityState::Connecting, FacilityState::Disconnecting,
                                                    FacilityState::Disconnected}));
        QVERIFY(rig.facility->lastDownAskedFor());
    }

    // Two clean-ups of one profile (an attempt's own and the next attempt's look for one left
    // behind) are a normal race: the one that comes second finds it gone, and says nothing.
    void aProfileAlreadyGoneIsNoFault()
    {
        Rig rig;
        if (skipWithout(rig))
            QSKIP("no python3-dbusmock");
        QVERIFY(rig.start());
        const QDBusMessage byUuid = rig.mock.connection().call(
            QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/NetworkManager/Settings"),
                                           QStringLiteral("org.freedesktop.NetworkManager.Settings"),
                                           QStringLiteral("GetConnectionByUuid"))
            << rig.facility->profileUuid());
        const QString profile = byUuid.arguments().value(0).value<QDBusObjectPath>().path();
        QVERIFY(!profile.isEmpty());
        const QDBusMessage removed = rig.mock.connection().call(
            QDBusMessage::createMethodCall(kService, profile,
                                           QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection"),
                                           QStringLiteral("Delete")));
        QCOMPARE(removed.type(), QDBusMessage::ReplyMessage);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("could not delete")));
        QVERIFY(rig.send(QStringLiteral("state 7 2")));
        QTRY_COMPARE(rig.facility->state(), FacilityState::Disconnected);
        QTRY_COMPARE(rig.facility->cleanUpsRunning(), 0);
    }

    // A look at NetworkManager while a connect runs (the automatic reconnect's checks do that)
    // sees no tunnel of this user's yet. It must neither take the new profile for one left
    // behind and delete it, nor follow what it read in place of the attempt.
    void aLookWhileConnectingLeavesTheAttemptAlone()
    {
        Rig rig;
        if (skipWithout(rig))
            QSKIP("no python3-dbusmock");
        QVERIFY(rig.start(false));
        QCoro::Task<void> connecting = rig.facility->connect(Rig::config());
        QCOMPARE(await(rig.facility->currentState()), FacilityState::Connecting);
        await(std::move(connecting));
        QVERIFY(!rig.facility->activeConnectionPath().isEmpty());
        QTest::qWait(200); // any clean-up started by the look has had its answers
        QCOMPARE(rig.facility->cleanUpsRunning(), 0);
        const QDBusMessage byUuid = rig.mock.connection().call(
            QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/NetworkManager/Settings"),
                                           QStringLiteral("org.freedesktop.NetworkManager.Settings"),
                                           QStringLiteral("GetConnectionByUuid"))
            << rig.facility->profileUuid());
        QVERIFY2(byUuid.type() == QDBusMessage::ReplyMessage, qPrintable(byUuid.errorMessage()));
        QCOMPARE(rig.facility->state(), FacilityState::Connecting);
        QCOMPARE(rig.reports, QList<FacilityState>{FacilityState::Connecting});
    }

    // A tunnel goes down while a look at NetworkManager is on its way: the look's answer still
    // lists it, and must not make the facility follow it again (its late reports would then
    // be taken for those of the next attempt).
    void aLookOvertakenByTheDownReportAdoptsNothing()
    {
        Rig rig;
        if (skipWithout(rig))
            QSKIP("no python3-dbusmock");
        QVERIFY(rig.start());
        QDBusMessage up = QDBusMessage::createMethodCall(kService, rig.active, kMock, QStringLiteral("AddProperty"));
        up << kVpnInterface << QStringLiteral("VpnState") << QVariant::fromValue(QDBusVariant(5u));
        QCOMPARE(rig.mock.connection().call(up).type(), QDBusMessage::ReplyMessage);
        QVERIFY(rig.send(QStringLiteral("state 5 1")));
        QTRY_COMPARE(rig.facility->state(), FacilityState::Connected);
        QCoro::Task<FacilityState> looking = rig.facility->currentState();
        QVERIFY(rig.send(QStringLiteral("state 7 2")));
        QCOMPARE(await(std::move(looking)), FacilityState::Disconnected);
        QCOMPARE(rig.facility->activeConnectionPath(), QString());
        QVERIFY(rig.send(QStringLiteral("state 5 1")));
        QVERIFY(rig.send(QStringLiteral("pause")));
        QCOMPARE(rig.facility->state(), FacilityState::Disconnected);
        QCOMPARE(rig.reports, (QList<FacilityState>{FacilityState::Connecting, FacilityState::Connected,
                                                    FacilityState::Disconnected}));
    }
};

QTEST_GUILESS_MAIN(TestNetworkManagerFacility)
#include "tst_network_manager_facility.moc"
