// bench_idle_connected: the main screen on its home tab while connected (the connected-time text
// ticking every second, the tray service following the status), against the development backend
// and the fake VPN facility. Prints the process's CPU time over the span as a share of one core,
// and the resident memory at the start and at the end of a longer span.
//
// The window first stands in front (active): the capybara plays its few loops after the
// connection, and the figure is taken once it rests (how long it played is printed); then the same
// CPU share with the window behind another one (visible, inactive), and with the window hidden, as
// it is while the app sits in the tray.
//
// First, as the anchor, the same process with nothing but an empty one-second timer.
//
//   bench_idle_connected [cpu seconds, default 60] [memory minutes, default 10] [background and hidden seconds, default 30]
//   offscreen: the software renderer; under xvfb-run -a: OpenGL
#include "integration/provider_test_fixture.h"
#include "../support/process_figures.h"

#include "config/image_cache_factory.h"
#include "providers/user_provider.h"
#include "providers/vpn_provider.h"
#include "theme/app_theme.h"
#include "services/tray_service.h"
#include "support/fake_tray_icon.h"

#include <QApplication>
#include <QTimer>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>

using namespace veln;
using namespace veln::test;
using namespace veln::bench;

// Spins the event loop for `span` ms and answers the CPU seconds the process used meanwhile.
static double cpuSecondsOver(int span)
{
    const double before = cpuSeconds();
    spin(span);
    return cpuSeconds() - before;
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    AppTheme::install();
    const int cpuSpan = (argc > 1 ? QByteArray(argv[1]).toInt() : 60) * 1000;
    const int memorySpan = (argc > 2 ? QByteArray(argv[2]).toInt() : 10) * 60 * 1000;
    const int hiddenSpan = (argc > 3 ? QByteArray(argv[3]).toInt() : 30) * 1000;

    // The anchor: what waking once a second for nothing costs this process on this machine
    // (scheduler, timer and cache refill after each sleep), before anything else runs in it.
    {
        QTimer empty;
        QObject::connect(&empty, &QTimer::timeout, &empty, [] {});
        empty.start(1000);
        const int span = std::max(10000, std::min(cpuSpan, 30000));
        const double used = cpuSecondsOver(span);
        std::printf("anchor_empty_1hz_timer span_s=%.0f cpu_s=%.3f cpu_share_of_one_core=%.3f%%\n", span / 1000.0, used,
                    100.0 * used / (span / 1000.0));
        std::fflush(stdout);
    }

    ProviderWorld world;
    if (!world.start()) {
        std::fprintf(stderr, "bench_idle_connected: the development backend did not start\n");
        return 1;
    }
    // The providers count the world's hand-driven clock; it is moved on one second every second
    // of real time, so the connected time ticks as it does for a user.
    QTimer wallClock;
    QObject::connect(&wallClock, &QTimer::timeout, &wallClock,
                     [&world] { world.clock.advance(std::chrono::seconds(1)); });
    wallClock.start(1000);
    FakeTrayIcon trayIcon;
    TrayService tray(*world.services().vpn, trayIcon, *world.services().translator);
    tray.init();

    world.tree->build();
    UserProvider &user = world.tree->userProvider();
    VpnProvider &vpn = world.tree->vpnProvider();
    if (!await(user.loginWithEmail(kEmail)) || !await(user.verifyCode(kFixedCode, kEmail)))
        return 1;
    while (!vpn.server())
        spin(50);
    await(vpn.connect());
    world.vpnFacility.report(FacilityState::Connected);
    while (vpn.status() != VpnStatus::Connected)
        spin(50);

    QQmlEngine engine;
    // The application's QML module is compiled into the library's resources.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The chosen server's flag loads as in the application, through the image cache.
    QTemporaryDir cacheDir;
    QObject imageCacheOwner;
    ImageCacheFactory::install(engine, imageCacheOwner, *world.config, cacheDir.filePath(QStringLiteral("images")));
    world.tree->attachTo(&engine);
    QQuickWindow window;
    window.resize(390, 844);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Veln\nMainScreen { anchors.fill: parent }\n", QUrl());
    auto *screen = qobject_cast<QQuickItem *>(component.create());
    if (!screen) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    screen->setParentItem(window.contentItem());
    screen->setSize(window.size());
    window.show();
    window.requestActivate();
    spin(500);
    QElapsedTimer played;
    played.start();
    QObject *capybara = screen->findChild<QObject *>(QStringLiteral("homeCapybara"));
    while (capybara && capybara->property("playing").toBool() && played.elapsed() < 30000)
        spin(50);
    std::printf("capybara played_s=%.1f after the window came in front, then rests\n", (500 + played.elapsed()) / 1000.0);
    spin(1000);

    const char *renderer =
        window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software" : "rhi";
    int frames = 0;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; }, Qt::QueuedConnection);
    const double rssStart = rssMegabytes();
    const double used = cpuSecondsOver(cpuSpan);
    std::printf(
        "front_window renderer=%s connected_time=%s span_s=%.0f cpu_s=%.3f cpu_share_of_one_core=%.3f%% frames=%d "
        "tray_calls=%lld\n",
        renderer, qPrintable(vpn.property("connectionTimeText").toString()), cpuSpan / 1000.0, used,
        100.0 * used / (cpuSpan / 1000.0), frames, qlonglong(trayIcon.calls.size()));
    std::fflush(stdout);
    if (memorySpan > cpuSpan) {
        spin(memorySpan - cpuSpan);
        std::printf("rss_start_mb=%.1f rss_after_%.0f_min_mb=%.1f growth_mb=%.2f\n", rssStart, memorySpan / 60000.0,
                    rssMegabytes(), rssMegabytes() - rssStart);
    }
    // The share of one core over `span` ms with the window as `state` left it.
    const auto idle = [&](const char *state, int span) {
        spin(1000);
        const int framesBefore = frames;
        const double used = cpuSecondsOver(span);
        std::printf("%s span_s=%.0f cpu_s=%.3f cpu_share_of_one_core=%.3f%% frames=%d\n", state, span / 1000.0, used,
                    100.0 * used / (span / 1000.0), frames - framesBefore);
        std::fflush(stdout);
    };
    if (hiddenSpan > 0) {
        QWindow other;
        other.resize(200, 200);
        other.show();
        other.requestActivate();
        idle("background_window", hiddenSpan);
        other.hide();
        window.hide();
        idle("hidden_window", hiddenSpan);
    }
    delete screen;
    return 0;
}
