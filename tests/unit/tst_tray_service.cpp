// The client's end of the tray channel against a recording host end on a real messenger.
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "i18n/translation_table.h"
#include "i18n/translator.h"
#include "services/tray_service.h"
#include "support/await.h"
#include "support/fake_key_value_store.h"
#include "support/log_capture.h"
#include "support/recording_tray_host.h"
#include "support/vpn_service_rig.h"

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

// The tray service over the tunnel service on fakes, and the host end of its channel.
struct Rig : VpnServiceRig
{
    BinaryMessenger messenger;
    RecordingTrayHost host{&messenger};
    TrayService tray{makeService(), messenger};

    explicit Rig(FacilityState start = FacilityState::Disconnected)
    {
        facility.current = start;
        await(service->init());
    }

    // Lets queued broadcasts and the channel's replies run until `count` calls have arrived.
    bool waitForCalls(int count) { return QTest::qWaitFor([&] { return host.calls.size() >= count; }, 2000); }
};

} // namespace

class TestTrayService : public QObject
{
    Q_OBJECT

    FakeKeyValueStore m_languageStore; // the translator remembers choices here

private Q_SLOTS:
    void initTestCase()
    {
        await(Translator::instance().init(m_languageStore, QLocale(QLocale::English)));
    }

    void initShowsTheCurrentStatus_data()
    {
        QTest::addColumn<FacilityState>("facility");
        QTest::addColumn<QString>("trayStatus");
        QTest::addColumn<QString>("tooltipKey");
        QTest::newRow("disconnected") << FacilityState::Disconnected << "disconnected" << "tray_status_disconnected";
        QTest::newRow("connected") << FacilityState::Connected << "connected" << "tray_status_connected";
        QTest::newRow("connecting") << FacilityState::Connecting << "disconnected" << "tray_status_connecting";
    }

    void initShowsTheCurrentStatus()
    {
        QFETCH(FacilityState, facility);
        QFETCH(QString, trayStatus);
        QFETCH(QString, tooltipKey);
        Rig rig(facility);
        await(rig.tray.init());
        QCOMPARE(rig.host.methods(), (QStringList{"initialize", "setStatus", "setTooltip"}));
        QVERIFY2(rig.host.calls.first().arguments.isUndefined() || rig.host.calls.first().arguments.isNull(),
                 "initialize carries no arguments");
        QCOMPARE(rig.host.values("setStatus", "status"), QStringList{trayStatus});
        const QString tooltip = tableText("en", tooltipKey);
        QVERIFY(!tooltip.isEmpty());
        QCOMPARE(rig.host.values("setTooltip", "tooltip"), QStringList{tooltip});
    }

    void everyBroadcastSendsStatusThenTooltip()
    {
        Rig rig;
        await(rig.tray.init());
        rig.host.calls.clear();
        for (FacilityState state : {FacilityState::Connecting, FacilityState::Connected, FacilityState::Disconnecting,
                                    FacilityState::Disconnected})
            rig.facility.report(state);
        QVERIFY(rig.waitForCalls(8));
        QCOMPARE(rig.host.methods(), (QStringList{"setStatus", "setTooltip", "setStatus", "setTooltip", "setStatus",
                                                  "setTooltip", "setStatus", "setTooltip"}));
        QCOMPARE(rig.host.values("setStatus", "status"),
                 (QStringList{"disconnected", "connected", "disconnected", "disconnected"}));
        QCOMPARE(rig.host.values("setTooltip", "tooltip"),
                 (QStringList{tableText("en", "tray_status_connecting"), tableText("en", "tray_status_connected"),
                              tableText("en", "tray_status_disconnecting"), tableText("en", "tray_status_disconnected")}));
    }

    void failingInitializeFailsInit_data()
    {
        QTest::addColumn<bool>("hostAnswers");
        QTest::newRow("host answers with an error") << true;
        QTest::newRow("nobody answers the channel") << false;
    }

    void failingInitializeFailsInit()
    {
        QFETCH(bool, hostAnswers);
        Rig rig;
        if (hostAnswers)
            rig.host.failNext << QStringLiteral("initialize");
        else
            rig.messenger.setMessageHandler(TrayService::kChannelName, nullptr);
        bool threw = false;
        try {
            await(rig.tray.init());
        } catch (const VelnError &) {
            threw = true;
        }
        QVERIFY(threw);
        if (hostAnswers)
            QCOMPARE(rig.host.methods(), QStringList{"initialize"});
    }

    void failedUpdateIsLoggedAndNotRetried_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("setStatus") << "setStatus" << QStringList{"setStatus"};
        QTest::newRow("setTooltip") << "setTooltip" << QStringList{"setStatus", "setTooltip"};
    }

    void failedUpdateIsLoggedAndNotRetried()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, sent);
        Rig rig;
        await(rig.tray.init());
        rig.host.calls.clear();
        rig.host.failNext << failing;
        LogCapture logs;
        rig.facility.report(FacilityState::Connecting);
        const auto trayLines = [&] { return logs.lines().filter(QRegularExpression("^TrayService: ")); };
        QVERIFY(QTest::qWaitFor([&] { return !trayLines().isEmpty(); }, 2000));
        QCOMPARE(trayLines(), QStringList{"TrayService: Failed to update tray icon: PlatformException(FAILED, tray failed, null, null)\n"});
        QCoreApplication::processEvents();
        QCOMPARE(rig.host.methods(), sent);
        // The next change sends both calls again.
        rig.host.calls.clear();
        rig.facility.report(FacilityState::Connected);
        QVERIFY(rig.waitForCalls(2));
        QCOMPARE(rig.host.methods(), (QStringList{"setStatus", "setTooltip"}));
    }

    void refreshTooltipFollowsTheLanguage()
    {
        Rig rig(FacilityState::Connected);
        await(rig.tray.init());
        rig.host.calls.clear();
        await(Translator::instance().changeLanguage(QLocale(QLocale::German)));
        await(rig.tray.refreshTooltip());
        await(Translator::instance().changeLanguage(QLocale(QLocale::English)));
        QCOMPARE(rig.host.values("setStatus", "status"), QStringList{"connected"});
        const QString german = tableText("de", "tray_status_connected");
        QVERIFY(!german.isEmpty());
        QVERIFY(german != tableText("en", "tray_status_connected"));
        QCOMPARE(rig.host.values("setTooltip", "tooltip"), QStringList{german});
    }
};

QTEST_MAIN(TestTrayService)
#include "tst_tray_service.moc"
