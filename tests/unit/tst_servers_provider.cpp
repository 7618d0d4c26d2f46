// The server catalogue: cache first, then the backend on real TLS, with every state change.
#include "providers/servers_provider.h"
#include "services/preferences_service.h"
#include "support/test_server.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/log_capture.h"
#include "support/await.h"
#include "support/signed_in_backend.h"
#include "utils/system_clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace veln;
using namespace veln::test;
using State = ServersProvider::LoadingState;

namespace {

QList<ServerModel> servers(qint64 first, qint64 count)
{
    QList<ServerModel> out;
    for (qint64 id = first; id < first + count; ++id)
        out << server(id);
    return out;
}

struct Rig
{
    SystemClock clock;
    SignedInBackend net;
    FakeKeyValueStore store;
    FakeSecureStore secureStore;
    PreferencesService preferences{store, secureStore};
    std::unique_ptr<ServersProvider> provider;
    QList<State> states; // loadingState at every notification

    explicit Rig(const QList<ServerModel> &cached = {}, const std::optional<QString> &rawCache = std::nullopt)
    {
        await(preferences.init());
        if (!cached.isEmpty())
            preferences.saveServers(cached);
        if (rawCache)
            store.values.insert(PreferencesService::kServerCache, *rawCache);
        provider = std::make_unique<ServersProvider>(net.network(), preferences, AppConfig::PingTargets::Any, clock);
        QObject::connect(provider.get(), &ServersProvider::changed, provider.get(),
                         [this] { states << provider->loadingState(); });
        // As the provider tree does right after construction.
        await(provider->loadFromCacheFirst());
    }

    int fetches() const { return net.backend.requestCount(SignedInBackend::kServersPath); }
};

} // namespace

class TestServersProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textForm()
    {
        QCOMPARE(ServersProvider::textOf(State::Refreshing), QStringLiteral("ServersLoadingState.refreshing"));
    }

    void cachedListIsShownBeforeAnyRequest()
    {
        Rig rig(servers(1, 5));
        QCOMPARE(rig.provider->loadingState(), State::Loaded);
        QCOMPARE(rig.provider->servers(), servers(1, 5));
        QVERIFY(rig.provider->hasLoaded());
        QCOMPARE(rig.fetches(), 0);
    }

    void firstLoadWithoutCacheFillsTheCache()
    {
        Rig rig;
        QCOMPARE(rig.provider->loadingState(), State::Initial);
        rig.net.setServers(servers(1, 3));
        await(rig.provider->loadServers());
        QCOMPARE(rig.states, (QList<State>{State::Loading, State::Loaded}));
        QCOMPARE(rig.provider->servers(), servers(1, 3));
        QCOMPARE(rig.preferences.loadServers(), servers(1, 3));
    }

    // From a state, one load with the backend's answer: the states seen, the list and the cache.
    void loadOutcomes_data()
    {
        QTest::addColumn<int>("cached"); // servers in the cache at start
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("backendCount"); // -1: the backend fails
        QTest::addColumn<QList<State>>("states");
        QTest::addColumn<int>("shown"); // servers listed afterwards (ids from 1 or 10)
        QTest::addColumn<int>("cacheAfter");
        QTest::addColumn<QStringList>("log");

        const QString failure = QStringLiteral("ServersProvider: Failed to load servers: ");
        QTest::newRow("empty, backend answers")
            << 0 << false << 2 << QList<State>{State::Loading, State::Loaded} << 2 << 2 << QStringList{};
        QTest::newRow("empty, backend empty")
            << 0 << false << 0 << QList<State>{State::Loading, State::Error} << 0 << 0 << QStringList{};
        QTest::newRow("empty, backend fails")
            << 0 << false << -1 << QList<State>{State::Loading, State::Error} << 0 << 0 << QStringList{failure};
        QTest::newRow("cached, refresh answers")
            << 5 << true << 2 << QList<State>{State::Refreshing, State::Loaded} << 2 << 2 << QStringList{};
        QTest::newRow("cached, refresh empty")
            << 5 << true << 0 << QList<State>{State::Refreshing, State::Error} << 5 << 5 << QStringList{};
        QTest::newRow("cached, refresh fails")
            << 5 << true << -1 << QList<State>{State::Refreshing, State::Error} << 5 << 5 << QStringList{failure};
        QTest::newRow("cached, unforced answers")
            << 5 << false << 2 << QList<State>{State::Refreshing, State::Loaded} << 2 << 2 << QStringList{};
    }

    void loadOutcomes()
    {
        QFETCH(int, cached);
        QFETCH(bool, force);
        QFETCH(int, backendCount);
        QFETCH(QList<State>, states);
        QFETCH(int, shown);
        QFETCH(int, cacheAfter);
        QFETCH(QStringList, log);

        Rig rig(servers(1, cached));
        rig.states.clear();
        if (backendCount < 0)
            rig.net.backend.faults.insert(SignedInBackend::kServersPath,
                                          TestResponse::json(QJsonObject{{"message", "down"}}, 500));
        else
            rig.net.setServers(servers(10, backendCount));
        LogCapture logs;
        await(rig.provider->loadServers(force));
        QCOMPARE(rig.states, states);
        QCOMPARE(rig.provider->servers().size(), shown);
        if (shown)
            QCOMPARE(rig.provider->servers().first().id, qint64(shown == cached ? 1 : 10));
        QCOMPARE(rig.preferences.loadServers().size(), cacheAfter);
        QCOMPARE(logs.lines().size(), log.size());
        for (int i = 0; i < log.size(); ++i)
            QVERIFY2(logs.lines().at(i).startsWith(log.at(i)), qPrintable(logs.lines().at(i)));
    }

    void failedRefreshKeepsTheListThenRecovers()
    {
        Rig rig(servers(1, 3));
        rig.net.backend.faults.insert(SignedInBackend::kServersPath, TestResponse::dropConnection());
        await(rig.provider->loadServers(true));
        QCOMPARE(rig.provider->loadingState(), State::Error);
        QCOMPARE(rig.provider->servers(), servers(1, 3));
        rig.net.backend.faults.clear();
        rig.net.setServers(servers(20, 4));
        await(rig.provider->loadServers(true));
        QCOMPARE(rig.provider->loadingState(), State::Loaded);
        QCOMPARE(rig.provider->servers(), servers(20, 4));
    }

    void onlyLoadingRefusesASecondUnforcedLoad()
    {
        Rig rig;
        rig.net.setServers(servers(1, 2));
        rig.net.backend.delaysMs.insert(SignedInBackend::kServersPath, 300);
        auto first = rig.provider->loadServers();
        QCOMPARE(rig.provider->loadingState(), State::Loading);
        await(rig.provider->loadServers()); // returns at once
        QCOMPARE(rig.provider->loadingState(), State::Loading);
        auto forced = rig.provider->loadServers(true);
        await(std::move(first));
        await(std::move(forced));
        QCOMPARE(rig.fetches(), 2);
        QCOMPARE(rig.provider->loadingState(), State::Loaded);
    }

    void refreshingDoesNotBlockASecondLoad()
    {
        Rig rig(servers(1, 2));
        rig.net.setServers(servers(5, 2));
        rig.net.backend.delaysMs.insert(SignedInBackend::kServersPath, 300);
        auto first = rig.provider->loadServers();
        QCOMPARE(rig.provider->loadingState(), State::Refreshing);
        auto second = rig.provider->loadServers();
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(rig.fetches(), 2);
    }

    void unreadableCacheIsLoggedAndTheLoadGoesOn()
    {
        LogCapture logs;
        Rig rig({}, QStringLiteral("not a json array"));
        QCOMPARE(rig.provider->loadingState(), State::Initial);
        QCOMPARE(logs.lines().size(), 1);
        QVERIFY2(logs.lines().first().startsWith(
                     QStringLiteral("ServersProvider: Failed to load servers from cache: ")),
                 qPrintable(logs.lines().first()));
        rig.net.setServers(servers(1, 2));
        await(rig.provider->loadServers());
        QCOMPARE(rig.provider->loadingState(), State::Loaded);
        QCOMPARE(rig.preferences.loadServers(), servers(1, 2));
    }

    void modelRowsCarryTheRolesButNoSecret()
    {
        Rig rig(servers(1, 3));
        ServerListModel *model = rig.provider->model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->property("count").toInt(), 3);
        const QHash<int, QByteArray> roles = model->roleNames();
        QCOMPARE(QSet<QByteArray>(roles.cbegin(), roles.cend()),
                 (QSet<QByteArray>{"id", "name", "flag", "status", "selected", "ping"}));
        const QModelIndex first = model->index(0);
        QCOMPARE(model->data(first, ServerListModel::IdRole).toLongLong(), 1);
        QCOMPARE(model->data(first, ServerListModel::NameRole).toString(), QStringLiteral("Server 1"));
        QCOMPARE(model->data(first, ServerListModel::StatusRole).toBool(), true);
        QCOMPARE(model->data(first, ServerListModel::SelectedRole).toBool(), false);
        for (int role : roles.keys())
            QVERIFY(!model->data(first, role).toString().contains(QStringLiteral("secret")));
        QCOMPARE(rig.provider->serverById(1)->password, QStringLiteral("secret1"));
        QVERIFY(!rig.provider->serverById(99));
    }

    // The same servers again change only the rows that differ (the list keeps its delegates and
    // scroll position); other servers reset the model; a new choice touches two rows.
    void modelUpdates_data()
    {
        QTest::addColumn<QList<ServerModel>>("next");
        QTest::addColumn<int>("resets");
        QTest::addColumn<QList<int>>("changedRows");
        QList<ServerModel> renamed = servers(1, 3);
        renamed[1].name = QStringLiteral("Renamed");
        QTest::newRow("identical") << servers(1, 3) << 0 << QList<int>{};
        QTest::newRow("one row renamed") << renamed << 0 << QList<int>{1};
        QList<ServerModel> allDown = servers(1, 3);
        for (ServerModel &each : allDown)
            each.status = !each.status;
        // One signal for the run of changed rows, starting at the first.
        QTest::newRow("every status changed") << allDown << 0 << QList<int>{0};
        QTest::newRow("one more server") << servers(1, 4) << 1 << QList<int>{};
        QTest::newRow("other order") << (QList<ServerModel>{server(2), server(1), server(3)}) << 1 << QList<int>{};
    }

    void modelUpdates()
    {
        QFETCH(QList<ServerModel>, next);
        QFETCH(int, resets);
        QFETCH(QList<int>, changedRows);
        SystemClock clock;
        ServerListModel model(AppConfig::PingTargets::Any, clock);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setServers(servers(1, 3));
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setServers(next);
        QCOMPARE(reset.size(), resets);
        QList<int> rows;
        for (const QList<QVariant> &arguments : changed)
            rows << arguments.at(0).toModelIndex().row();
        QCOMPARE(rows, changedRows);
        QCOMPARE(model.rowCount(), next.size());
        QCOMPARE(model.at(next.size() - 1).id, next.last().id);

        changed.clear();
        model.setSelectedId(next.first().id);
        model.setSelectedId(next.last().id);
        QCOMPARE(changed.size(), 3); // first row on, then first row off and last row on
        QVERIFY(model.data(model.index(int(next.size()) - 1), ServerListModel::SelectedRole).toBool());
        QVERIFY(!model.data(model.index(0), ServerListModel::SelectedRole).toBool());
    }
};

QTEST_MAIN(TestServersProvider)
#include "tst_servers_provider.moc"
