// The server list's simulated ping: the ranges each status draws from and the icon each figure
// shows.
#include "utils/server_ping.h"

#include <QFile>
#include <QTest>

using namespace veln;

class ServerPingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawsWithinTheStatusRange_data()
    {
        QTest::addColumn<bool>("status");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");
        QTest::newRow("available") << true << 0 << 70;
        QTest::newRow("busy") << false << 50 << 120;
    }

    void drawsWithinTheStatusRange()
    {
        QFETCH(bool, status);
        QFETCH(int, lowest);
        QFETCH(int, highest);
        // A fixed seed, enough draws to reach both ends of a 71-value range many times over.
        QRandomGenerator random(12345);
        int seenLowest = 1000;
        int seenHighest = -1;
        for (int i = 0; i < 20000; ++i) {
            const int ping = ServerPing::draw(status, random);
            seenLowest = std::min(seenLowest, ping);
            seenHighest = std::max(seenHighest, ping);
        }
        QCOMPARE(seenLowest, lowest);
        QCOMPARE(seenHighest, highest);
    }

    void iconOfAFigure_data()
    {
        QTest::addColumn<int>("ping");
        QTest::addColumn<QString>("icon");
        QTest::newRow("0 cannot be right") << 0 << "ping_high";
        QTest::newRow("1") << 1 << "ping_low";
        QTest::newRow("50") << 50 << "ping_low";
        QTest::newRow("51") << 51 << "ping_normal";
        QTest::newRow("100") << 100 << "ping_normal";
        QTest::newRow("101") << 101 << "ping_high";
        QTest::newRow("120") << 120 << "ping_high";
    }

    void iconOfAFigure()
    {
        QFETCH(int, ping);
        QFETCH(QString, icon);
        const QUrl url = ServerPing::iconOf(ServerPing::levelOf(ping));
        QCOMPARE(url, QUrl(QStringLiteral("qrc:/assets/icons/%1.svg").arg(icon)));
        QVERIFY(QFile::exists(QLatin1Char(':') + url.path()));
    }
};

QTEST_GUILESS_MAIN(ServerPingTest)
#include "tst_server_ping.moc"
