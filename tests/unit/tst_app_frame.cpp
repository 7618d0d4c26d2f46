#include "engine/engine.h"
#include "router/router.h"
#include "utils/service_registry.h"

#include <QQuickItem>
#include <QScopeGuard>
#include <QQuickWindow>
#include <QtTest>

using namespace veln;

// The application frame: whatever the window's size, the interface is a 390 × 844 box with
// rounded corners, centred on the dark backdrop.
class TestAppFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void frameStaysCentredWithRoundedCorners_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("design size") << QSize(390, 844);
        QTest::newRow("widest window") << QSize(430, 932);
        QTest::newRow("wide desktop") << QSize(800, 900);
    }
    void frameStaysCentredWithRoundedCorners()
    {
        QFETCH(QSize, windowSize);
        // The frame draws the router's stack; an empty route table is enough here.
        ServiceRegistry::instance().resetForTesting();
        ServiceRegistry::instance().registerSingleton<Router>(std::make_unique<Router>(RouteTable(std::vector<Route>{})));
        const auto unregister = qScopeGuard([] { ServiceRegistry::instance().resetForTesting(); });
        QQuickWindow window;
        window.resize(windowSize);
        Engine engine;
        engine.setWindow(&window);
        QQuickItem *root = engine.setRoot(QUrl(QStringLiteral("qrc:/qt/qml/Veln/ui/Main.qml")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto *frame = root->findChild<QQuickItem *>(QStringLiteral("designFrame"));
        QVERIFY(frame);
        QCOMPARE(QSizeF(frame->width(), frame->height()), QSizeF(390, 844));
        const QPointF topLeft = frame->mapToScene(QPointF(0, 0));
        QCOMPARE(topLeft, QPointF((windowSize.width() - 390) / 2.0, (windowSize.height() - 844) / 2.0));

        const QImage image = window.grabWindow();
        const QColor backdrop(0x11, 0x11, 0x11);
        const QPoint corner = topLeft.toPoint();
        // The very corner of the frame is cut away; a point inside the radius is not.
        QCOMPARE(image.pixelColor(corner + QPoint(1, 1)), backdrop);
        QCOMPARE(image.pixelColor(corner + QPoint(388, 842)), backdrop);
        QVERIFY(image.pixelColor(corner + QPoint(16, 16)) != backdrop);
        QVERIFY(image.pixelColor(corner + QPoint(195, 1)) != backdrop);
        if (windowSize.width() > 392)
            QCOMPARE(image.pixelColor(1, windowSize.height() / 2), backdrop);
    }
};

QTEST_MAIN(TestAppFrame)
#include "tst_app_frame.moc"
