// What the automatic reconnect hears from and tells the desktop, against python3-dbusmock's
// stand-ins, each on a private bus of its own: NetworkManager's signals reach NetworkMonitor,
// logind's PrepareForSleep reaches SleepMonitor, and DesktopNotifier's texts reach a notification
// server in the interface's language; with no server, or no bus, nothing breaks.
#include "i18n/translator.h"
#include "services/reconnect/desktop_notifier.h"
#include "services/reconnect/network_monitor.h"
#include "services/reconnect/sleep_monitor.h"
#include "support/test_translator.h"
#include "support/test_log_console.h"
#include "support/await.h"
#include "support/dbus_mock_service.h"
#include "support/mock_skips.h"
#include "support/fake_key_value_store.h"
#include "support/log_capture.h"
#include "utils/log_console.h"

#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using namespace veln;
using namespace veln::test;

class TestReconnectDesktop : public QObject
{
    Q_OBJECT
    FakeKeyValueStore m_languageStore;
    MockSkips m_skips;

    bool skipWithout(const DbusMockService &mock) { return m_skips.missing(mock); }

private Q_SLOTS:
    void cleanupTestCase() { m_skips.endRun(); }

    void notificationsReachTheServerTranslated()
    {
        DbusMockService server(QStringLiteral("notification_daemon"), QStringLiteral("org.freedesktop.Notifications"));
        if (skipWithout(server))
            return;
        await(test::testTranslator().init(m_languageStore, QLocale(QLocale::German)));
        DesktopNotifier notifier(server.connection(), test::testTranslator());
        QStringList lines;
        const int observer = test::testLogConsole().addObserver([&](const QString &line) { lines << line; });
        notifier.tunnelDropped();
        QTRY_VERIFY(lines.contains(QStringLiteral("DesktopNotifier: notification shown: reconnect_dropped")));
        notifier.reconnectStopped(ReconnectPolicy::StopReason::CredentialsRefused);
        QTRY_VERIFY(
            lines.contains(QStringLiteral("DesktopNotifier: notification shown: reconnect_stopped_credentials")));
        test::testLogConsole().removeObserver(observer);

        const QStringList calls = server.calls(QStringLiteral("/org/freedesktop/Notifications"));
        QStringList bodies;
        for (const QString &call : calls) {
            const QStringList fields = call.split(QLatin1Char('\x1f'));
            if (fields.first() == QLatin1String("Notify"))
                bodies << fields.at(4);
        }
        QCOMPARE(bodies,
                 (QStringList{test::testTranslator().translate(QStringLiteral("reconnect_dropped")),
                              test::testTranslator().translate(QStringLiteral("reconnect_stopped_credentials"))}));
        QVERIFY(bodies.first().startsWith(QStringLiteral("Die VPN-Verbindung")));
        await(test::testTranslator().init(m_languageStore, QLocale(QLocale::English)));
    }

    // A bus without a notification server, and no bus at all: the calls fail quietly.
    void withoutAServerNothingBreaks()
    {
        DbusMockService otherService(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"));
        if (skipWithout(otherService))
            return;
        DesktopNotifier notifier(otherService.connection(), test::testTranslator());
        QStringList lines;
        const int observer = test::testLogConsole().addObserver([&](const QString &line) { lines << line; });
        notifier.tunnelRestored();
        QTRY_VERIFY(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
            return line.startsWith(QStringLiteral("DesktopNotifier: no notification shown (reconnect_restored)"));
        }));
        test::testLogConsole().removeObserver(observer);
        DesktopNotifier nowhere(QDBusConnection(QStringLiteral("no such connection")), test::testTranslator());
        nowhere.tunnelDropped();
        nowhere.reconnectStopped(ReconnectPolicy::StopReason::NotPermitted);
    }

    void networkManagersSignalsAreChanges_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<bool>("change");
        QTest::newRow("state connected (global)") << "state 70" << true;
        QTest::newRow("state connecting") << "state 40" << false;
        QTest::newRow("primary connection") << "PrimaryConnection" << true;
        QTest::newRow("connectivity") << "Connectivity" << true;
        QTest::newRow("another property") << "WirelessEnabled" << false;
    }
    void networkManagersSignalsAreChanges()
    {
        QFETCH(QString, signal);
        QFETCH(bool, change);
        DbusMockService networkManager(QStringLiteral("networkmanager"),
                                       QStringLiteral("org.freedesktop.NetworkManager"));
        if (skipWithout(networkManager))
            return;
        NetworkMonitor monitor(networkManager.connection(), false);
        QVERIFY(monitor.followsNetworkManager());
        QSignalSpy changed(&monitor, &NetworkMonitor::changed);
        const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
        if (signal.startsWith(QLatin1String("state "))) {
            QVERIFY(networkManager.emitSignal(path, QStringLiteral("org.freedesktop.NetworkManager"),
                                              QStringLiteral("StateChanged"), QStringLiteral("u"),
                                              {QVariant::fromValue(signal.mid(6).toUInt())}));
        } else {
            QVariantMap properties{{signal, QVariant::fromValue(QDBusVariant(QVariant(uint(4))))}};
            QVERIFY(networkManager.emitSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("PropertiesChanged"), QStringLiteral("sa{sv}as"),
                                              {QStringLiteral("org.freedesktop.NetworkManager"), properties,
                                               QStringList()}));
        }
        // A signal that is no change has nothing to wait for: a round trip orders it before.
        networkManager.calls(path);
        QTest::qWait(200);
        QCOMPARE(changed.size(), change ? 1 : 0);
    }

    void logindsPrepareForSleepIsFollowed()
    {
        DbusMockService logind(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"));
        if (skipWithout(logind))
            return;
        SleepMonitor monitor(logind.connection());
        QVERIFY(monitor.isFollowing());
        QSignalSpy suspending(&monitor, &SleepMonitor::suspending);
        QSignalSpy resumed(&monitor, &SleepMonitor::resumed);
        const auto prepare = [&](bool sleeping) {
            return logind.emitSignal(QStringLiteral("/org/freedesktop/login1"),
                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                     QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {sleeping});
        };
        QVERIFY(prepare(true));
        QTRY_COMPARE(suspending.size(), 1);
        QVERIFY(prepare(false));
        QTRY_COMPARE(resumed.size(), 1);
        QCOMPARE(suspending.size(), 1);
        // No bus: nothing followed, nothing breaks.
        SleepMonitor nowhere(QDBusConnection(QStringLiteral("no such connection")));
        QVERIFY(!nowhere.isFollowing());
    }
};

QTEST_GUILESS_MAIN(TestReconnectDesktop)
#include "tst_reconnect_desktop.moc"
