#include "world_scene.h"

#include "router/router.h"
#include "support/dev_app_world.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QTest>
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
    options.windowSize =
        QSize(parser.value(QStringLiteral("width")).toInt(), parser.value(QStringLiteral("height")).toInt());
    if (!world.start(options)) {
        std::fprintf(stderr, "veln-screenshot: %s\n", qPrintable(world.errorString()));
        return 1;
    }
    const QString location =
        parser.isSet(QStringLiteral("app")) ? parser.value(QStringLiteral("app")) : QStringLiteral("/");
    if (location != QLatin1String("/"))
        world.router().go(location);
    // Each --press: once the page has slid in, a click on the centre of the current screen's
    // item of that object name (a tab, a menu row), as a person would.
    for (const QString &name : parser.values(QStringLiteral("press"))) {
        QTest::qWait(600);
        QQuickItem *item = world.find(name);
        if (!item) {
            std::fprintf(stderr, "veln-screenshot: no %s on %s\n", qPrintable(name), qPrintable(world.currentScreen()));
            return 1;
        }
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&world.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    // --keys: typed into whatever has the keyboard then (a field pressed with --press).
    for (const QChar c : parser.value(QStringLiteral("keys")))
        QTest::sendKeyEvent(QTest::Click, &world.window(), Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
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
