#include "config/app_config.h"
#include "platform/vpn_facility_error.h"
#include "plugins/unavailable_vpn_facility.h"
#include "plugins/vpn_facility_chooser.h"
#include "support/await.h"

#include <QTemporaryDir>
#include <QTest>

using namespace veln;
using Choice = VpnFacilityChooser::Choice;

Q_DECLARE_METATYPE(veln::VpnBackend)
Q_DECLARE_METATYPE(veln::VpnFacilityChooser::Choice)

// Which facility runs the tunnel: "vpn.backend" from the configuration, and in "auto" what this
// machine offers (NetworkManager on the system bus first, else charon's VICI socket).
class TestVpnFacilityChooser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void choose_data()
    {
        QTest::addColumn<VpnBackend>("configured");
        QTest::addColumn<bool>("networkManagerOnBus");
        QTest::addColumn<bool>("viciOpens");
        QTest::addColumn<Choice>("expected");
        QTest::addColumn<QString>("probed"); // which probes ran, in order

        QTest::newRow("auto, both there") << VpnBackend::Automatic << true << true << Choice::NetworkManager << "N";
        QTest::newRow("auto, NetworkManager only")
            << VpnBackend::Automatic << true << false << Choice::NetworkManager << "N";
        QTest::newRow("auto, VICI only") << VpnBackend::Automatic << false << true << Choice::Vici << "NV";
        QTest::newRow("auto, neither") << VpnBackend::Automatic << false << false << Choice::None << "NV";
        QTest::newRow("networkmanager, absent")
            << VpnBackend::NetworkManager << false << true << Choice::NetworkManager << "";
        QTest::newRow("vici, NetworkManager there") << VpnBackend::Vici << true << false << Choice::Vici << "";
    }
    void choose()
    {
        QFETCH(VpnBackend, configured);
        QFETCH(bool, networkManagerOnBus);
        QFETCH(bool, viciOpens);
        QFETCH(Choice, expected);
        QFETCH(QString, probed);
        QString ran;
        const Choice choice = VpnFacilityChooser::choose(
            configured,
            [&] {
                ran += QLatin1Char('N');
                return networkManagerOnBus;
            },
            [&] {
                ran += QLatin1Char('V');
                return viciOpens;
            });
        QCOMPARE(choice, expected);
        QCOMPARE(ran, probed);
    }

    void configuredBackend_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("expected"); // -1: refused
        QTest::newRow("absent") << QJsonValue() << int(VpnBackend::Automatic);
        QTest::newRow("auto") << QJsonValue(QStringLiteral("auto")) << int(VpnBackend::Automatic);
        QTest::newRow("networkmanager") << QJsonValue(QStringLiteral("networkmanager"))
                                        << int(VpnBackend::NetworkManager);
        QTest::newRow("vici") << QJsonValue(QStringLiteral("vici")) << int(VpnBackend::Vici);
        QTest::newRow("unknown") << QJsonValue(QStringLiteral("wireguard")) << -1;
        QTest::newRow("not text") << QJsonValue(1) << -1;
    }
    void configuredBackend()
    {
        QFETCH(QJsonValue, value);
        QFETCH(int, expected);
        QJsonObject json = AppConfig::defaults();
        QJsonObject vpn = json.value(QStringLiteral("vpn")).toObject();
        if (value.isUndefined() || value.isNull())
            vpn.remove(QStringLiteral("backend"));
        else
            vpn.insert(QStringLiteral("backend"), value);
        json.insert(QStringLiteral("vpn"), vpn);
        if (expected < 0) {
            try {
                AppConfig::fromJson(json);
                QFAIL("an invalid vpn.backend was taken");
            } catch (const ConfigError &error) {
                QVERIFY2(error.message().contains(QLatin1String("\"vpn.backend\"")), qPrintable(error.message()));
            }
            return;
        }
        QCOMPARE(int(AppConfig::fromJson(json).vpnBackend), expected);
    }

    // Neither facility: the app still starts, and every attempt says what is missing.
    void withNeitherTheMessageNamesBoth()
    {
        QTemporaryDir dir;
        const QString socket = dir.filePath(QStringLiteral("charon.vici"));
        QVERIFY(!VpnFacilityChooser::viciOpens(socket));
        const QString why = VpnFacilityChooser::neitherMessage(socket);
        QVERIFY(why.contains(QLatin1String("NetworkManager")));
        QVERIFY(why.contains(QLatin1String("VICI")));
        QVERIFY(why.contains(socket));
        UnavailableVpnFacility facility(why);
        QCOMPARE(veln::test::await(facility.currentState()), FacilityState::Disconnected);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (attempt == 0)
                    veln::test::await(facility.initialise());
                else
                    veln::test::await(facility.connect(IkeEapConfig{}));
                QFAIL("the unavailable facility took a request");
            } catch (const VpnFacilityError &error) {
                QCOMPARE(error.message(), why);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestVpnFacilityChooser)
#include "tst_vpn_facility_chooser.moc"
