// The server list's search: which servers a query finds (name or country, case and accents
// ignored in every script), what a changed catalogue does to a running search, and which
// servers are measured while the list shows a filtered view.
#include "providers/server_list_model.h"
#include "providers/server_search_model.h"
#include "utils/system_clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace veln;

namespace {

ServerModel server(qint64 id, const QString &name, const QString &country)
{
    ServerModel server;
    server.id = id;
    server.name = name;
    server.country = country;
    server.serverAddress = QStringLiteral("address-%1").arg(id);
    return server;
}

// Cities of several scripts, with accents, ligatures and letters of their own.
QList<ServerModel> catalogue()
{
    return {
        server(1, QStringLiteral("São Paulo"), QStringLiteral("Brasil")),
        server(2, QStringLiteral("Zürich"), QStringLiteral("Schweiz")),
        server(3, QStringLiteral("Frankfurt"), QStringLiteral("Germany")),
        server(4, QStringLiteral("Αθήνα"), QStringLiteral("Ελλάδα")),
        server(5, QStringLiteral("Москва"), QStringLiteral("Россия")),
        server(6, QStringLiteral("Kraków"), QStringLiteral("Polska")),
        server(7, QStringLiteral("Łódź"), QStringLiteral("Polska")),
        server(8, QStringLiteral("København"), QStringLiteral("Danmark")),
        server(9, QStringLiteral("İstanbul"), QStringLiteral("Türkiye")),
        server(10, QStringLiteral("東京"), QStringLiteral("日本")),
        server(11, QStringLiteral("תל אביב"), QStringLiteral("ישראל")),
        server(12, QStringLiteral("Montréal"), QStringLiteral("Canada")),
        server(13, QStringLiteral("New   York"), QStringLiteral("United States")),
    };
}

QList<qint64> idsOf(const ServerSearchModel &results)
{
    QList<qint64> ids;
    for (int row = 0; row < results.rowCount(); ++row)
        ids << results.index(row, 0).data(ServerListModel::IdRole).toLongLong();
    return ids;
}

} // namespace

class ServerSearchModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsByNameOrCountry_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("found");
        QTest::newRow("nothing typed: every server")
            << QString() << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        QTest::newRow("blanks only: every server")
            << QStringLiteral("   ") << QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
        QTest::newRow("without the accent") << QStringLiteral("sao") << QList<qint64>{1};
        QTest::newRow("capitals, without the umlaut") << QStringLiteral("ZURICH") << QList<qint64>{2};
        QTest::newRow("with the accent") << QStringLiteral("São") << QList<qint64>{1};
        QTest::newRow("decomposed accent typed") << QStringLiteral("Sa\u0303o") << QList<qint64>{1};
        QTest::newRow("a country") << QStringLiteral("polska") << QList<qint64>{6, 7};
        QTest::newRow("part of a word") << QStringLiteral("furt") << QList<qint64>{3};
        QTest::newRow("Greek without its tonos") << QStringLiteral("αθηνα") << QList<qint64>{4};
        QTest::newRow("Greek in capitals") << QStringLiteral("ΕΛΛΑΔΑ") << QList<qint64>{4};
        QTest::newRow("Cyrillic in capitals") << QStringLiteral("МОСКВА") << QList<qint64>{5};
        QTest::newRow("Polish letter of its own") << QStringLiteral("lodz") << QList<qint64>{7};
        QTest::newRow("Danish letter of its own") << QStringLiteral("kobenhavn") << QList<qint64>{8};
        QTest::newRow("Turkish dotted capital") << QStringLiteral("istanbul") << QList<qint64>{9};
        QTest::newRow("Japanese") << QStringLiteral("東京") << QList<qint64>{10};
        QTest::newRow("Hebrew") << QStringLiteral("תל אביב") << QList<qint64>{11};
        QTest::newRow("full-width letters") << QStringLiteral("ＭＯＮＴＲＥＡＬ") << QList<qint64>{12};
        QTest::newRow("blanks between words as one") << QStringLiteral(" new york ") << QList<qint64>{13};
        QTest::newRow("name and country never join") << QStringLiteral("paulo brasil") << QList<qint64>{};
        QTest::newRow("no server") << QStringLiteral("atlantis") << QList<qint64>{};
    }

    void findsByNameOrCountry()
    {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, found);
        SystemClock clock;
        ServerListModel servers([](const QString &, QObject *, std::function<void(int)>) {}, clock);
        servers.setServers(catalogue());
        ServerSearchModel results(servers);
        results.setQuery(query);
        QCOMPARE(idsOf(results), found);
        QCOMPARE(results.count(), found.size());
        QCOMPARE(results.searching(), !query.trimmed().isEmpty());
        // The rows are the catalogue's, with every role.
        if (!found.isEmpty())
            QCOMPARE(results.index(0, 0).data(ServerListModel::NameRole).toString(),
                     servers.index(int(found.first()) - 1).data(ServerListModel::NameRole).toString());
    }

    // Each keystroke narrows or widens the rows at once; a new catalogue is searched with the
    // query that is typed; the count is announced once per change.
    void followsTheQueryAndTheCatalogue()
    {
        SystemClock clock;
        ServerListModel servers([](const QString &, QObject *, std::function<void(int)>) {}, clock);
        servers.setServers(catalogue());
        ServerSearchModel results(servers);
        QSignalSpy counted(&results, &ServerSearchModel::countChanged);
        results.setQuery(QStringLiteral("p"));
        QCOMPARE(idsOf(results), (QList<qint64>{1, 6, 7}));
        results.setQuery(QStringLiteral("po"));
        QCOMPARE(idsOf(results), (QList<qint64>{6, 7}));
        results.setQuery(QStringLiteral("p"));
        QCOMPARE(idsOf(results), (QList<qint64>{1, 6, 7}));
        QCOMPARE(counted.size(), 3);

        QList<ServerModel> more = catalogue();
        more << server(14, QStringLiteral("Poznań"), QStringLiteral("Polska"));
        servers.setServers(more);
        QCOMPARE(idsOf(results), (QList<qint64>{1, 6, 7, 14}));
        QCOMPARE(results.count(), 4);
        // A renamed server is found by its new name.
        more[0].name = QStringLiteral("Rio");
        servers.setServers(more);
        QCOMPARE(idsOf(results), (QList<qint64>{6, 7, 14}));
    }

    // While filtered, the rows the view shows are the servers measured, not the catalogue's rows
    // of the same positions.
    void measuresTheServersShown()
    {
        QStringList asked;
        SystemClock clock;
        ServerListModel servers([&asked](const QString &address, QObject *,
                                         std::function<void(int)>) { asked << address; },
                                clock);
        servers.setServers(catalogue());
        ServerSearchModel results(servers);
        results.setQuery(QStringLiteral("polska"));
        results.setVisibleRows(0, 1);
        asked.sort();
        QCOMPARE(asked, (QStringList{QStringLiteral("address-6"), QStringLiteral("address-7")}));
        QCOMPARE(servers.firstVisibleRow(), 5);
        QCOMPARE(servers.lastVisibleRow(), 6);
        // Another query as many rows long: the view has nothing new to report, but the rows it
        // shows are other servers now.
        asked.clear();
        results.setQuery(QStringLiteral("st"));
        QCOMPARE(idsOf(results), (QList<qint64>{9, 13}));
        asked.sort();
        QCOMPARE(asked, (QStringList{QStringLiteral("address-13"), QStringLiteral("address-9")}));
        QCOMPARE(servers.firstVisibleRow(), 8);
        QCOMPARE(servers.lastVisibleRow(), 12);
        results.setVisibleRows(-1, -1);
        QCOMPARE(servers.firstVisibleRow(), -1);
    }
};

QTEST_GUILESS_MAIN(ServerSearchModelTest)
#include "tst_server_search_model.moc"
