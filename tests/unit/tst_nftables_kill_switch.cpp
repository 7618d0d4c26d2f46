// The root path's kill switch table: which networks count as directly attached (read from the
// kernel's route tables, fixtures here with the traps of the format: byte order, gateway and
// default routes, the tunnel's device, loopback, the local table's multicast and duplicates),
// and the ruleset built from them, which nft itself must accept (check mode: nothing changes).
#include "plugins/nftables_kill_switch.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace veln;

namespace {

QString fixtures()
{
    const QString source = qEnvironmentVariable("VELN_SOURCE_DIR");
    return source.isEmpty() ? QFINDTESTDATA("fixtures/proc_net")
                            : source + QStringLiteral("/tests/unit/fixtures/proc_net");
}

QStringList texts(const QList<NftablesKillSwitch::Subnet> &subnets)
{
    QStringList out;
    for (const auto &[address, length] : subnets)
        out << address.toString() + QLatin1Char('/') + QString::number(length);
    return out;
}

} // namespace

class TestNftablesKillSwitch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void attachedNetworksAreTheRoutesWithoutAGateway()
    {
        QCOMPARE(texts(NftablesKillSwitch::attachedNetworksIn(fixtures())),
                 (QStringList{"192.0.2.0/24", "10.0.0.128/26", "fd00:77::/64", "fe80::/64"}));
    }

    void rulesetIsAcceptedByNft_data()
    {
        QTest::addColumn<QStringList>("servers");
        QTest::newRow("IPv4 server") << QStringList{"192.0.2.1"};
        QTest::newRow("IPv6 server") << QStringList{"2001:db8::1"};
        QTest::newRow("a name with both") << QStringList{"192.0.2.1", "2001:db8::1"};
    }

    void rulesetIsAcceptedByNft()
    {
        QFETCH(QStringList, servers);
        QList<QHostAddress> addresses;
        for (const QString &server : servers)
            addresses << QHostAddress(server);
        const QString script = NftablesKillSwitch::ruleset(addresses, NftablesKillSwitch::attachedNetworksIn(fixtures()));
        for (const QString &server : servers)
            QVERIFY2(script.contains(QStringLiteral("daddr %1 udp dport { 500, 4500 } accept").arg(server)),
                     qPrintable(script));
        QVERIFY(script.contains(QStringLiteral("10.0.0.128/26")));
        QVERIFY(script.contains(QStringLiteral("policy drop")));

        if (QStandardPaths::findExecutable(QStringLiteral("nft"),
                                           {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                .isEmpty())
            QFAIL("nft is missing (scripts/setup installs nftables)");
        QProcess nft;
        nft.start(QStringLiteral("/usr/sbin/nft"), {QStringLiteral("-c"), QStringLiteral("-f"), QStringLiteral("-")});
        nft.write(script.toUtf8());
        nft.closeWriteChannel();
        QVERIFY(nft.waitForFinished(10000));
        if (nft.exitCode() != 0 && nft.readAllStandardError().contains("Operation not permitted"))
            QSKIP("nft's check mode needs CAP_NET_ADMIN");
        QVERIFY2(nft.exitCode() == 0, qPrintable(QString::fromUtf8(nft.readAllStandardError()) + script));
    }
};

QTEST_MAIN(TestNftablesKillSwitch)
#include "tst_nftables_kill_switch.moc"
