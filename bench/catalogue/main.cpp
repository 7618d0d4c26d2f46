// bench_catalogue: a catalogue of N servers served by the development backend (real TLS on
// loopback) → fetched, parsed, cached and put in the list model → the server list's first frame
// → scrolled end to end. Prints the times, the process's resident memory, and the 95th percentile
// of the scroll's frame times. Without arguments it runs itself for 1 000 and 10 000 servers, each
// in a fresh process, so that the memory figures are the count's own.
//
//   bench_catalogue [--count N]
//   (offscreen = software renderer; run under xvfb-run for OpenGL)
#include "integration/provider_test_fixture.h"
#include "../support/process_figures.h"

#include "providers/servers_provider.h"
#include "providers/user_provider.h"
#include "resources/app_theme.h"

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
    auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        at = clock.nsecsElapsed();
        loop.quit();
    }, Qt::QueuedConnection);
    window.requestUpdate();
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return at;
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
    const double rssBefore = rssMegabytes();

    QQmlEngine engine;
    // The application's QML module is compiled into the library's resources.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    world.tree->attachTo(&engine);
    QQuickWindow window;
    window.resize(390, 844);
    window.show();
    ServersProvider &servers = world.tree->serversProvider();

    QElapsedTimer clock;
    clock.start();
    await(servers.loadServers(true));
    const qint64 filled = clock.nsecsElapsed();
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

    const char *renderer = window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software" : "rhi";
    std::printf("servers=%d renderer=%s fetched_parsed_cached_model_ms=%.1f first_frame_after_model_ms=%.1f "
                "rss_before_mb=%.1f rss_with_list_mb=%.1f scroll_frames=%lld scroll_p95_ms=%.2f\n",
                count, renderer, filled / 1e6, (firstFrame - buildStart) / 1e6, rssBefore, rssShown,
                qlonglong(frames.size()), p95);
    std::fflush(stdout);
    delete screen;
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
