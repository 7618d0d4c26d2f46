// The tray service against a recording tray icon.
#include "i18n/translation_table.h"
#include "i18n/translator.h"
#include "services/analytics/backend_analytics_service.h"
#include "services/tray_service.h"
#include "services/preferences_service.h"
#include "services/vpn_service.h"
#include "support/test_translator.h"
#include "support/await.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/fake_vpn_facility.h"
#include "support/fake_tray_icon.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace veln;
using namespace veln::test;

namespace {

QString tableText(const QString &language, const QString &key)
{
    const auto text = TranslationTable::load(QStringLiteral(":/assets/languages/%1.json").arg(language)).lookup(key);
    return text.value_or(QString());
}

struct Rig
{
    FakeKeyValueStore store;
    FakeSecureStore secureStore;
    FakeAnalyticsBackend backend;
    FakeVpnFacility facility;
    PreferencesService preferences{store, secureStore};
    BackendAnalyticsService analytics{backend};
    VpnService vpn{preferences, analytics, facility};
    FakeTrayIcon icon;
    TrayService tray{vpn, icon, test::testTranslator()};

    explicit Rig(FacilityState start = FacilityState::Disconnected)
    {
        facility.current = start;
        await(preferences.init());
        await(vpn.init());
    }

    // Lets queued broadcasts run until `count` calls have arrived.
    bool waitForCalls(int count)
    {
        return QTest::qWaitFor([&] { return icon.calls.size() >= count; }, 2000);
    }
};

} // namespace

class TestTrayService : public QObject
{
    Q_OBJECT

    FakeKeyValueStore m_languageStore; // the translator remembers choices here

private Q_SLOTS:
    void initTestCase() { await(test::testTranslator().init(m_languageStore, QLocale(QLocale::English))); }

    void initShowsTheCurrentStatus_data()
    {
        QTest::addColumn<FacilityState>("facility");
        QTest::addColumn<QString>("trayStatus");
        QTest::addColumn<QString>("tooltipKey");
        QTest::newRow("disconnected") << FacilityState::Disconnected << "disconnected"
                                      << "tray_status_disconnected";
        QTest::newRow("connected") << FacilityState::Connected << "connected"
                                   << "tray_status_connected";
        QTest::newRow("connecting") << FacilityState::Connecting << "disconnected"
                                    << "tray_status_connecting";
    }

    void initShowsTheCurrentStatus()
    {
        QFETCH(FacilityState, facility);
        QFETCH(QString, trayStatus);
        QFETCH(QString, tooltipKey);
        Rig rig(facility);
        rig.tray.init();
        QCOMPARE(rig.icon.methods(), (QStringList{"initialise", "show", "setToolTip"}));
        QVERIFY2(rig.icon.calls.first().value.isEmpty(), "initialise carries no tooltip");
        QCOMPARE(rig.icon.values("show"), QStringList{trayStatus});
        const QString tooltip = tableText("en", tooltipKey);
        QVERIFY(!tooltip.isEmpty());
        QCOMPARE(rig.icon.values("setToolTip"), QStringList{tooltip});
    }

    void everyBroadcastSendsStatusThenTooltip()
    {
        Rig rig;
        rig.tray.init();
        rig.icon.calls.clear();
        for (FacilityState state : {FacilityState::Connecting, FacilityState::Connected, FacilityState::Disconnecting,
                                    FacilityState::Disconnected})
            rig.facility.report(state);
        QVERIFY(rig.waitForCalls(8));
        QCOMPARE(rig.icon.methods(),
                 (QStringList{"show", "setToolTip", "show", "setToolTip", "show", "setToolTip", "show", "setToolTip"}));
        QCOMPARE(rig.icon.values("show"), (QStringList{"disconnected", "connected", "disconnected", "disconnected"}));
        QCOMPARE(rig.icon.values("setToolTip"),
                 (QStringList{tableText("en", "tray_status_connecting"), tableText("en", "tray_status_connected"),
                              tableText("en", "tray_status_disconnecting"), tableText("en", "tray_status_disconnected")}));
    }

    // With the kill switch's block in force and the tunnel gone, the tooltip says traffic is
    // held back; the block going (a deliberate Disconnect) brings "disconnected" back.
    void tooltipSaysWhenTrafficIsBlocked()
    {
        Rig rig;
        rig.tray.init();
        await(rig.vpn.killSwitch().engage(QStringLiteral("vpn.example.org")));
        rig.facility.report(FacilityState::Connecting);
        rig.facility.report(FacilityState::Connected);
        rig.facility.report(FacilityState::Disconnected); // the tunnel dropped
        QVERIFY(QTest::qWaitFor(
            [&] { return rig.icon.values("setToolTip").contains(tableText("en", "tray_status_blocked")); }, 2000));
        await(rig.vpn.killSwitch().release());
        QVERIFY(QTest::qWaitFor(
            [&] { return rig.icon.values("setToolTip").last() == tableText("en", "tray_status_disconnected"); }, 2000));
    }

    void refreshTooltipFollowsTheLanguage()
    {
        Rig rig(FacilityState::Connected);
        rig.tray.init();
        rig.icon.calls.clear();
        await(test::testTranslator().changeLanguage(QLocale(QLocale::German)));
        rig.tray.refreshTooltip();
        await(test::testTranslator().changeLanguage(QLocale(QLocale::English)));
        QCOMPARE(rig.icon.values("show"), QStringList{"connected"});
        const QString german = tableText("de", "tray_status_connected");
        QVERIFY(!german.isEmpty());
        QVERIFY(german != tableText("en", "tray_status_connected"));
        QCOMPARE(rig.icon.values("setToolTip"), QStringList{german});
    }
};

QTEST_MAIN(TestTrayService)
#include "tst_tray_service.moc"
