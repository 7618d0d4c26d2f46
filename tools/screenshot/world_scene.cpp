#include "world_scene.h"

#include "router/router.h"
#include "support/dev_app_world.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QTimer>

#include <cstdio>

namespace veln::screenshot {

int renderWorld(const QCommandLineParser &parser)
{
    test::DevAppWorld world;
    test::DevAppWorld::Options options;
    options.localeName = parser.value(QStringLiteral("lang"));
    // A person may connect in this world: the fake daemon answers like a real one.
    options.facilityFollowsThrough = !parser.isSet(QStringLiteral("blocked"));
    options.signedIn = parser.isSet(QStringLiteral("signed-in"));
    options.blockLeftByCrash = parser.isSet(QStringLiteral("blocked"));
    options.windowSize = QSize(parser.value(QStringLiteral("width")).toInt(), parser.value(QStringLiteral("height")).toInt());
    if (!world.start(options)) {
        std::fprintf(stderr, "veln-screenshot: %s\n", qPrintable(world.errorString()));
        return 1;
    }
    const QString location = parser.isSet(QStringLiteral("app")) ? parser.value(QStringLiteral("app")) : QStringLiteral("/");
    if (location != QLatin1String("/"))
        world.router().go(location);
    if (parser.isSet(QStringLiteral("tab"))) {
        // The selected tab is the main screen's own state, not a location.
        const int tab = parser.value(QStringLiteral("tab")).toInt();
        QTimer::singleShot(300, [&world, tab] {
            if (QQuickItem *screen = world.currentScreenItem())
                screen->setProperty("selectedIndex", tab);
        });
    }

    int result = 1;
    QTimer::singleShot(parser.value(QStringLiteral("settle")).toInt(), [&] {
        const QImage image = world.window().grabWindow();
        const QString out = parser.value(QStringLiteral("out"));
        if (image.isNull() || !image.save(out)) {
            std::fprintf(stderr, "veln-screenshot: cannot write %s\n", qPrintable(out));
        } else {
            std::printf("%s (%s)\n", qPrintable(out), qPrintable(world.currentScreen()));
            result = 0;
        }
        QCoreApplication::exit(result);
    });
    QCoreApplication::exec();
    return result;
}

} // namespace veln::screenshot
