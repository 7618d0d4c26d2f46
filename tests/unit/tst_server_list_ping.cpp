// Which servers the server list measures: only the rows the view shows, each at most once every
// 5 s, a few at a time, with 10 000 servers in the catalogue; results reach the model's "ping"
// role. A fake prober stands in for the network and a fake clock for time.
#include "providers/server_list_model.h"
#include "services/ping/server_ping_scheduler.h"
#include "support/fake_clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace veln;
using namespace std::chrono_literals;

namespace {

// Records every measurement asked for; the test answers them when it likes.
struct FakeProber
{
    struct Request
    {
        QString address;
        std::function<void(int)> done;
    };
    QList<Request> pending;
    QStringList asked;

    ServerPingScheduler::Prober prober()
    {
        return [this](const QString &address, QObject *, std::function<void(int)> done) {
            asked << address;
            pending.append({address, std::move(done)});
        };
    }
    // Answers every pending request (and those the answers start) with `ms`.
    void answerAll(int ms)
    {
        while (!pending.isEmpty()) {
            const Request request = pending.takeFirst();
            request.done(ms);
        }
    }
};

QList<ServerModel> catalogue(int count)
{
    QList<ServerModel> servers;
    servers.reserve(count);
    for (int i = 0; i < count; ++i) {
        ServerModel server;
        server.id = 100 + i;
        server.name = QStringLiteral("Server %1").arg(i);
        server.serverAddress = QStringLiteral("row-%1").arg(i);
        servers << server;
    }
    return servers;
}

QStringList rows(int first, int last)
{
    QStringList names;
    for (int i = first; i <= last; ++i)
        names << QStringLiteral("row-%1").arg(i);
    return names;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class ServerListPingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void measuresOnlyWhatIsShown()
    {
        FakeClock clock;
        FakeProber network;
        ServerListModel model(network.prober(), clock);
        model.setServers(catalogue(10000));
        QCOMPARE(model.index(0).data(ServerListModel::PingRole).toInt(), -1);
        QVERIFY(network.asked.isEmpty());

        // The first screenful: a few at a time, top first, each once.
        model.setVisibleRows(0, 9);
        QCOMPARE(network.pending.size(), ServerPingScheduler::kMaxInFlight);
        QCOMPARE(network.asked, rows(0, ServerPingScheduler::kMaxInFlight - 1));
        QSignalSpy changed(&model, &ServerListModel::dataChanged);
        network.answerAll(42);
        QCOMPARE(sorted(network.asked), sorted(rows(0, 9)));
        QCOMPARE(changed.size(), 10);
        QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{ServerListModel::PingRole});
        QCOMPARE(model.index(9).data(ServerListModel::PingRole).toInt(), 42);
        QCOMPARE(model.index(10).data(ServerListModel::PingRole).toInt(), -1);

        // Scrolled far down: only the new screenful.
        network.asked.clear();
        model.setVisibleRows(5000, 5011);
        network.answerAll(-1);
        QCOMPARE(sorted(network.asked), sorted(rows(5000, 5011)));
        QCOMPARE(model.index(5005).data(ServerListModel::PingRole).toInt(), -1);

        // Time passes: nothing before 5 s, then the shown rows again, not the rows scrolled away.
        network.asked.clear();
        clock.advance(4900ms);
        QVERIFY(network.asked.isEmpty());
        clock.advance(100ms);
        network.answerAll(80);
        QCOMPARE(sorted(network.asked), sorted(rows(5000, 5011)));
        QCOMPARE(model.index(5005).data(ServerListModel::PingRole).toInt(), 80);

        // Back to the top: the old figures show at once and are refreshed, being older than 5 s.
        network.asked.clear();
        model.setVisibleRows(0, 9);
        QCOMPARE(model.index(3).data(ServerListModel::PingRole).toInt(), 42);
        network.answerAll(7);
        QCOMPARE(sorted(network.asked), sorted(rows(0, 9)));

        // The list closed: nothing more, however long.
        network.asked.clear();
        model.setVisibleRows(-1, -1);
        clock.advance(60s);
        QVERIFY(network.asked.isEmpty());
        QCOMPARE(clock.activeTimerCount(), 0);
    }

    // A new catalogue with the same servers keeps the figures; the view's range stays shown.
    void catalogueRefreshKeepsFigures()
    {
        FakeClock clock;
        FakeProber network;
        ServerListModel model(network.prober(), clock);
        model.setServers(catalogue(3));
        model.setVisibleRows(0, 2);
        network.answerAll(30);
        network.asked.clear();
        model.setServers(catalogue(3));
        QCOMPARE(model.index(1).data(ServerListModel::PingRole).toInt(), 30);
        QVERIFY(network.asked.isEmpty());
        // A longer catalogue (reversed) resets the model; the shown positions now hold rows 4, 3
        // and 2: the new servers are measured, server 2 keeps its figure of a moment ago.
        QList<ServerModel> more = catalogue(5);
        std::reverse(more.begin(), more.end());
        model.setServers(more);
        network.answerAll(60);
        QCOMPARE(sorted(network.asked), sorted(rows(3, 4)));
        QCOMPARE(model.index(2).data(ServerListModel::PingRole).toInt(), 30);
    }
};

QTEST_GUILESS_MAIN(ServerListPingTest)
#include "tst_server_list_ping.moc"
