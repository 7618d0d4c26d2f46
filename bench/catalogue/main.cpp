// bench_catalogue: a catalogue of N servers served by the development backend (real TLS on
// loopback) → fetched, parsed, cached and put in the list model → the server list's first frame
// → scrolled end to end. Prints the times, the process's resident memory, and the 95th percentile
// of the scroll's frame times. Without arguments it runs itself for 1 000 and 10 000 servers, each
// in a fresh process, so that the memory figures are the count's own.
// A second line takes the load apart, each phase on its own after the measured run: the request
// with its parsing (fetch_parse), the JSON body alone (decode), the records from it (records), the
// cache write (cache) and the model reset (model). A third types into the list's search field,
// a keystroke at a time: the median and the worst of the filter with the list's next frame.
// Flags load as in the application: through the image cache's network access manager factory
// (its disk cache in a temporary folder, so each run fetches them).
//
//   bench_catalogue [--count N]
//   (offscreen = software renderer; run under xvfb-run for OpenGL)
#include "integration/provider_test_fixture.h"
#include "../support/process_figures.h"

#include "config/image_cache_factory.h"
#include "providers/server_list_model.h"
#include "providers/servers_provider.h"
#include "services/network/http_client.h"
#include "services/network/network_service.h"
#include "services/preferences_service.h"
#include "providers/user_provider.h"
#include "providers/vpn_provider.h"
#include "theme/app_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace veln;
using namespace veln::test;
using namespace veln::bench;

namespace {

QString writeCatalogue(const QString &dir, int count)
{
    static const char *const countries[] = {"de", "nl", "us", "gb", "fr", "es", "ch", "jp", "ca"};
    QJsonArray servers;
    for (int i = 1; i <= count; ++i) {
        const QString cc = QString::fromLatin1(countries[i % 9]);
        servers.append(QJsonObject{{QStringLiteral("id"), i},
                                   {QStringLiteral("name"), QStringLiteral("Server %1").arg(i)},
                                   {QStringLiteral("flag"), QStringLiteral("{origin}/flags/%1.svg").arg(cc)},
                                   {QStringLiteral("country"), cc.toUpper()},
                                   {QStringLiteral("server_address"), QStringLiteral("127.0.0.1")},
                                   {QStringLiteral("username"), QStringLiteral("demo")},
                                   {QStringLiteral("password"), QStringLiteral("demo-password")},
                                   {QStringLiteral("status"), i % 3 == 0 ? 0 : 1},
                                   {QStringLiteral("ipAddress"), QStringLiteral("127.0.0.1")}});
    }
    const QString path = dir + QStringLiteral("/catalogue.json");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(servers).toJson(QJsonDocument::Compact));
    return path;
}

// Runs until the window has presented the next frame.
qint64 nextFrame(QQuickWindow &window, QElapsedTimer &clock)
{
    QEventLoop loop;
    qint64 at = 0;
    auto connection = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &loop,
        [&] {
            at = clock.nsecsElapsed();
            loop.quit();
        },
        Qt::QueuedConnection);
    window.requestUpdate();
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return at;
}

double msSince(const QElapsedTimer &clock)
{
    return clock.nsecsElapsed() / 1e6;
}

// The load's phases one by one, with the same backend and services as the measured run.
void printPhases(ProviderWorld &world, int count)
{
    QElapsedTimer clock;
    std::unique_ptr<NetworkService> network = world.services().newNetworkService();
    clock.start();
    const QList<ServerModel> servers = await(network->fetchServers());
    const double fetchParse = msSince(clock);

    // The body as the backend sends it: the envelope around the catalogue.
    QJsonArray array;
    for (const ServerModel &server : servers)
        array.append(server.toJson().toJsonObject());
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("status"), 1}, {QStringLiteral("response"), array}})
                                .toJson(QJsonDocument::Compact);
    clock.restart();
    const QJsonValue decoded = HttpClient::decodeBody(body, QStringLiteral("application/json"));
    const double decode = msSince(clock);
    clock.restart();
    QList<ServerModel> records;
    for (const QJsonValue &item : decoded.toObject().value(QStringLiteral("response")).toArray())
        records.append(ServerModel::fromJson(item.toObject()));
    const double parse = msSince(clock);

    clock.restart();
    world.services().preferences->saveServers(servers);
    const double cache = msSince(clock);

    ServerListModel model(world.config->serverPingTargets, world.clock);
    clock.restart();
    model.setServers(servers);
    const double fill = msSince(clock);
    std::printf("servers=%d phases: fetch_parse_ms=%.1f decode_ms=%.1f records_ms=%.1f cache_ms=%.1f model_ms=%.1f "
                "body_kb=%lld\n",
                count, fetchParse, decode, parse, cache, fill, qlonglong(body.size() / 1024));
    std::fflush(stdout);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// The search field typed into at the top of the list, one keystroke at a time: a name typed
// out and erased again, then a country. Each keystroke is the field's new text, the filter
// over the whole catalogue, and the list's next frame; the filter is also timed on its own.
bool printSearch(QQuickWindow &window, QQuickItem &screen, ServersProvider &servers, QElapsedTimer &clock, int count)
{
    auto *field = screen.findChild<QQuickItem *>(QStringLiteral("serverSearchField"));
    auto *view = screen.findChild<QQuickItem *>(QStringLiteral("serverListView"));
    if (!field || !view) {
        std::fprintf(stderr, "bench_catalogue: no search field or list\n");
        return false;
    }
    view->setProperty("contentY", 0);
    nextFrame(window, clock);
    const QString name = QStringLiteral("Server %1").arg(count - 1);
    QStringList texts;
    for (int length = 1; length <= name.size(); ++length)
        texts << name.left(length);
    for (int length = name.size() - 1; length >= 0; --length)
        texts << name.left(length);
    texts << QStringLiteral("c") << QStringLiteral("ch") << QString();

    QList<double> keystrokes;
    for (const QString &text : std::as_const(texts)) {
        const qint64 before = clock.nsecsElapsed();
        field->setProperty("text", text);
        const qint64 after = nextFrame(window, clock);
        keystrokes << double(after - before) / 1e6;
    }
    if (servers.results()->rowCount() != count) {
        std::fprintf(stderr, "bench_catalogue: %d rows after the search was cleared, not %d\n",
                     servers.results()->rowCount(), count);
        return false;
    }
    QList<double> filters;
    for (const QString &text : std::as_const(texts)) {
        const qint64 before = clock.nsecsElapsed();
        servers.results()->setQuery(text);
        filters << double(clock.nsecsElapsed() - before) / 1e6;
    }
    std::printf("servers=%d search: keystrokes=%lld keystroke_frame_median_ms=%.2f keystroke_frame_worst_ms=%.2f "
                "filter_median_ms=%.2f filter_worst_ms=%.2f (goal < 16 ms)\n",
                count, qlonglong(keystrokes.size()), median(keystrokes),
                *std::max_element(keystrokes.cbegin(), keystrokes.cend()), median(filters),
                *std::max_element(filters.cbegin(), filters.cend()));
    std::fflush(stdout);
    return true;
}

int runOnce(int count)
{
    QTemporaryDir dir;
    ProviderWorld world;
    world.cataloguePath = writeCatalogue(dir.path(), count);
    if (!world.start()) {
        std::fprintf(stderr, "bench_catalogue: the development backend did not start\n");
        return 1;
    }
    world.tree->build();
    UserProvider &user = world.tree->userProvider();
    if (!await(user.loginWithEmail(kEmail)) || !await(user.verifyCode(kFixedCode, kEmail)))
        return 1;
    // After sign-in the connection controller fetches the catalogue on its own to pick a first
    // server; that load must be over, or the measured one shares the thread with it.
    VpnProvider &vpn = world.tree->vpnProvider();
    while (!vpn.server())
        spin(50);
    spin(200);
    const double rssBefore = rssMegabytes();

    QQmlEngine engine;
    // The application's QML module is compiled into the library's resources.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QObject imageCacheOwner;
    ImageCacheFactory::install(engine, imageCacheOwner, *world.config, dir.filePath(QStringLiteral("images")));
    world.tree->attachTo(&engine);
    QQuickWindow window;
    window.resize(390, 844);
    window.show();
    ServersProvider &servers = world.tree->serversProvider();

    QElapsedTimer clock;
    clock.start();
    const double cpuStart = cpuSeconds();
    await(servers.loadServers(true));
    const qint64 filled = clock.nsecsElapsed();
    const double cpuFilled = cpuSeconds();
    if (servers.model()->rowCount() != count) {
        std::fprintf(stderr, "bench_catalogue: the model holds %d rows, not %d\n", servers.model()->rowCount(), count);
        return 1;
    }

    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Veln\nServerListScreen { anchors.fill: parent }\n", QUrl());
    const qint64 buildStart = clock.nsecsElapsed();
    auto *screen = qobject_cast<QQuickItem *>(component.create());
    if (!screen) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    screen->setParentItem(window.contentItem());
    screen->setSize(window.size());
    const qint64 firstFrame = nextFrame(window, clock);
    const double cpuFirstFrame = cpuSeconds();
    const double rssShown = rssMegabytes();

    // Scroll from top to bottom a screen-third per frame, as a fast fling would.
    auto *view = screen->findChild<QQuickItem *>(QStringLiteral("serverListView"));
    QList<double> frames;
    if (view) {
        const double end = view->property("contentHeight").toDouble() - view->height();
        const double step = view->height() / 3;
        for (double y = 0; y < end; y += step) {
            const qint64 before = clock.nsecsElapsed();
            view->setProperty("contentY", std::min(y + step, end));
            const qint64 after = nextFrame(window, clock);
            frames << double(after - before) / 1e6;
        }
    }
    std::sort(frames.begin(), frames.end());
    const double p95 = frames.isEmpty() ? 0 : frames[std::min(qsizetype(frames.size() * 0.95), frames.size() - 1)];

    const char *renderer =
        window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software" : "rhi";
    // The CPU time of the process (the backend and the client, both ends of TLS) beside the
    // elapsed time: on a machine busy with other work it is the steadier figure.
    std::printf("servers=%d renderer=%s fetched_parsed_cached_model_ms=%.1f first_frame_after_model_ms=%.1f "
                "cpu_ms=%.1f/%.1f rss_before_mb=%.1f rss_with_list_mb=%.1f scroll_frames=%lld scroll_p95_ms=%.2f\n",
                count, renderer, filled / 1e6, (firstFrame - buildStart) / 1e6, (cpuFilled - cpuStart) * 1e3,
                (cpuFirstFrame - cpuFilled) * 1e3, rssBefore, rssShown, qlonglong(frames.size()), p95);
    std::fflush(stdout);
    if (!printSearch(window, *screen, servers, clock, count))
        return 1;
    delete screen;
    printPhases(world, count);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    AppTheme::install();
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--count"));
    if (at > 0 && at + 1 < args.size())
        return runOnce(args.at(at + 1).toInt());

    for (int count : {1000, 10000}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(app.applicationFilePath(), {QStringLiteral("--count"), QString::number(count)});
        child.waitForFinished(-1);
        if (child.exitCode() != 0)
            return child.exitCode();
    }
    return 0;
}
