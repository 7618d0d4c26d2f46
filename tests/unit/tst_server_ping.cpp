// The server list's ping indicator: the icon each measured figure shows, and the neutral mark
// for an unknown one.
#include "utils/server_ping.h"

#include <QFile>
#include <QTest>

using namespace veln;

class ServerPingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void iconOfAFigure_data()
    {
        QTest::addColumn<int>("ping");
        QTest::addColumn<QString>("icon");
        QTest::newRow("unknown") << -1 << "ping_unknown";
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
