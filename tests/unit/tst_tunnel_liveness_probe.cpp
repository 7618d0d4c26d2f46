// The reconnect's probe against the kernel's TCP: a listener and a closed port on loopback
// answer; a silent host (as a dead tunnel is) does not. As root the test moves into a network
// namespace of its own first, where a route into loopback for a documentation prefix makes the
// silent host: its SYNs go nowhere and nothing comes back, as through a tunnel whose server
// forgot it.
#include "services/reconnect/tunnel_liveness_probe.h"
#include "support/await.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <QTest>

#include <sched.h>
#include <unistd.h>

using namespace veln;
using namespace veln::test;
using namespace std::chrono_literals;

namespace {

bool g_isolated = false;

bool run(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("ip"), arguments) == 0;
}

// A network namespace with loopback up and 192.0.2.0/24 routed into it, where the kernel drops
// what arrives for an address it does not have.
bool isolateWithSilentHost()
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0)
        return false;
    return run({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")})
           && run({QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("192.0.2.0/24"),
                   QStringLiteral("dev"), QStringLiteral("lo")});
}

} // namespace

class TunnelLivenessProbeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answerIsTheVerdict_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("alive");
        QTest::addColumn<bool>("needsIsolation");
        QTest::newRow("a listener") << QStringLiteral("listener") << true << false;
        QTest::newRow("a closed port refuses") << QStringLiteral("127.0.0.1:9") << true << false;
        QTest::newRow("a host by name") << QStringLiteral("localhost:9") << true << false;
        QTest::newRow("a silent host") << QStringLiteral("192.0.2.1:9") << false << true;
        QTest::newRow("a name that does not resolve") << QStringLiteral("probe.invalid:9") << false << false;
    }

    void answerIsTheVerdict()
    {
        QFETCH(QString, target);
        QFETCH(bool, alive);
        QFETCH(bool, needsIsolation);
        if (needsIsolation && !g_isolated)
            QSKIP("needs root and a network namespace of its own");
        QTcpServer listener;
        if (target == QLatin1String("listener")) {
            QVERIFY(listener.listen(QHostAddress::LocalHost));
            target = QStringLiteral("127.0.0.1:%1").arg(listener.serverPort());
        }
        const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
        const TunnelLivenessProbe probe(target.left(colon), quint16(target.mid(colon + 1).toUInt()));
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(await(probe.answers(900ms)), alive);
        // No verdict of dead before the patience ran out; connections started every third of it.
        if (!alive)
            QVERIFY(elapsed.elapsed() >= 900);
    }

    // A silent host that starts answering within the patience (a lost first packet, a slow
    // link): a later connection of the same probe finds it, sooner than the kernel's own
    // retransmission of the first one (after 1 s) would.
    void aLaterConnectionCatchesALateAnswer()
    {
        if (!g_isolated)
            QSKIP("needs root and a network namespace of its own");
        const TunnelLivenessProbe probe(QStringLiteral("192.0.2.7"), 9);
        const QStringList address{QStringLiteral("192.0.2.7/32"), QStringLiteral("dev"), QStringLiteral("lo")};
        // From 400 ms on, 192.0.2.7 is this machine's: a new connection is refused at once.
        QTimer::singleShot(400, this, [address] {
            run(QStringList{QStringLiteral("address"), QStringLiteral("add")} + address);
        });
        const bool answered = await(probe.answers(900ms));
        QVERIFY(run(QStringList{QStringLiteral("address"), QStringLiteral("del")} + address));
        QVERIFY(answered);
    }

    void withoutAHostThereIsNoVerdict() { QVERIFY(await(TunnelLivenessProbe::forUrl(QUrl()).answers(100ms))); }
};

int main(int argc, char **argv)
{
    // Before any thread exists: a network namespace belongs to the thread that enters it.
    g_isolated = isolateWithSilentHost();
    QCoreApplication app(argc, argv);
    TunnelLivenessProbeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tunnel_liveness_probe.moc"
