// bench_screens: how long each first-run screen takes from the router's navigation to the first
// presented frame that shows it, in the whole application on an in-process development backend.
//
//   QT_QPA_PLATFORM=offscreen build/bench/screens/bench_screens [rounds]
//
// Prints, per screen, the first navigation (its QML compiled and created for the first time) and
// the median and worst of the later ones. Between two measurements the router goes to the splash,
// so every measured navigation builds its page anew.
#include "router/router.h"
#include "support/dev_app_world.h"
#include "utils/frame_presentation.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstdio>

using namespace veln;

namespace {

// Milliseconds from go(location) to the next frame presented after it.
double measure(test::DevAppWorld &world, const QString &location)
{
    QEventLoop loop;
    QElapsedTimer clock;
    double elapsed = -1;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    clock.start();
    world.router().go(location);
    onNextFramePresented(&world.window(), &loop, [&] {
        elapsed = double(clock.nsecsElapsed()) / 1e6;
        loop.quit();
    });
    world.window().update();
    limit.start(5000);
    loop.exec();
    return elapsed;
}

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;

    test::DevAppWorld world;
    test::DevAppWorld::Options options;
    options.localeName = QStringLiteral("en_US");
    if (!world.start(options)) {
        std::fprintf(stderr, "bench_screens: %s\n", qPrintable(world.errorString()));
        return 1;
    }
    std::printf("renderer: %s, window %dx%d, %d rounds\n",
                world.window().rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software"
                                                                                                    : "hardware",
                world.window().width(), world.window().height(), rounds);

    const QList<QPair<QString, QString>> screens{
        {QStringLiteral("PrivacyNoticeScreen"), QStringLiteral("/privacy-notice")},
        {QStringLiteral("SecurityWarningScreen"), QStringLiteral("/security-warning")},
        {QStringLiteral("HtmlScreen (privacy policy)"), QStringLiteral("/privacy_policy")},
        {QStringLiteral("HtmlScreen (terms of use)"), QStringLiteral("/terms_of_use")},
        {QStringLiteral("LoginScreen"), QStringLiteral("/login")},
        {QStringLiteral("VerifyCodeScreen"), QStringLiteral("/verify-code?email=lin%40example.org")},
    };

    std::printf("%-30s %10s %10s %10s\n", "screen", "first ms", "median ms", "worst ms");
    for (const auto &[name, location] : screens) {
        QList<double> times;
        for (int i = 0; i < rounds; ++i) {
            // Away to the splash first (gone again long before its two-second delay), then the
            // measured navigation.
            world.router().go(QStringLiteral("/"));
            settle(450); // the page slide (400 ms) ends
            times << measure(world, location);
            settle(450);
        }
        const double first = times.first();
        QList<double> later = times.mid(1);
        std::sort(later.begin(), later.end());
        std::printf("%-30s %10.1f %10.1f %10.1f\n", qPrintable(name), first, later.at(later.size() / 2), later.last());
    }
    return 0;
}
