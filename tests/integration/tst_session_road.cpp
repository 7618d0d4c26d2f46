// The whole road of a session and a connection through the real services and providers:
// signed out → e-mailed code → user fetched → first server chosen → connect → tray told
// "connected" → connected time ticks → sign out → disconnected, back at "/login".
// Backend: the in-process development backend; tunnel: the fake facility; tray: a recording
// tray icon; time: a hand-driven clock.
#include "provider_test_fixture.h"

#include "providers/user_provider.h"
#include "providers/vpn_provider.h"
#include "services/tray_service.h"
#include "support/fake_tray_icon.h"

#include <QCborMap>
#include <QtTest>

using namespace veln;
using namespace veln::test;
using namespace std::chrono_literals;

class TestSessionRoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signInConnectTickSignOut()
    {
        ProviderWorld world;
        QVERIFY2(world.start(), qPrintable(world.backend->errorString()));

        // The tray icon: records each call.
        test::FakeTrayIcon trayIcon;
        const auto trayStatuses = [&] { return trayIcon.values(QStringLiteral("show")); };
        TrayService tray(*world.services().vpn, trayIcon, *world.services().translator);
        tray.init();
        QCOMPARE(trayIcon.methods().first(), QStringLiteral("initialise"));
        QTRY_COMPARE(trayStatuses(), QStringList{QStringLiteral("disconnected")});

        world.tree->build();
        UserProvider &user = world.tree->userProvider();
        VpnProvider &vpn = world.tree->vpnProvider();
        QVERIFY(!user.isAuthorized());
        QVERIFY(!vpn.server());

        // Sign in with the e-mailed code; the session event fetches the user.
        QVERIFY(await(user.loginWithEmail(kEmail)));
        QVERIFY(await(user.verifyCode(kFixedCode, kEmail)));
        world.router().go(QStringLiteral("/main"));
        QCOMPARE(world.router().location(), QStringLiteral("/main"));
        QTRY_VERIFY(user.user().has_value());
        QCOMPARE(user.user()->email, kEmail);

        // The connection controller picks the catalogue's first server for a signed-in user.
        QTRY_VERIFY(vpn.server().has_value());

        await(vpn.connect());
        QTRY_COMPARE(world.vpnFacility.connectCalls.size(), 1);
        QCOMPARE(world.vpnFacility.connectCalls.first().serverAddress, vpn.server()->serverAddress);
        world.vpnFacility.report(FacilityState::Connected);
        QTRY_COMPARE(vpn.status(), VpnStatus::Connected);
        QTRY_COMPARE(trayStatuses().last(), QStringLiteral("connected"));
        QVERIFY(trayIcon.methods().contains(QStringLiteral("setToolTip")));

        // The connected time follows the clock, one second per tick.
        world.clock.advance(3s);
        QTRY_COMPARE(vpn.connectionTime(), 3s);

        // Signing out brings the tunnel down and the user back to sign-in.
        world.vpnFacility.reportDuringDisconnect = {FacilityState::Disconnecting, FacilityState::Disconnected};
        await(user.logout());
        QVERIFY(!user.isAuthorized());
        QTRY_VERIFY(world.vpnFacility.disconnectCalls >= 1);
        QTRY_COMPARE(vpn.status(), VpnStatus::Disconnected);
        QTRY_COMPARE(trayStatuses().last(), QStringLiteral("disconnected"));
        QTRY_COMPARE(world.router().location(), QStringLiteral("/login"));
        QVERIFY(!user.user());
        // The connection intent is reported without holding up the connection.
        QTRY_COMPARE(world.requests("/users/server/connected"), 1);
    }
};

QTEST_GUILESS_MAIN(TestSessionRoad)
#include "tst_session_road.moc"
