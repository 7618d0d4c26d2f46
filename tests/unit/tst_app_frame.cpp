#include "engine/engine.h"
#include "router/router.h"

#include <QQuickItem>
#include <QScopeGuard>
#include <QQuickWindow>
#include <QtTest>

using namespace veln;

// The application frame: the interface is a 390 × 844 box centred on the dark backdrop, never
// larger than the window (a smaller window gets a frame of its own size). Its corners are rounded
// where the backdrop surrounds it, and square where it meets the window's edge (covered corners
// there would be dark notches in the window's corners).
class TestAppFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void frameFitsTheWindow_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::addColumn<QSize>("frameSize");
        QTest::addColumn<bool>("rounded");
        QTest::newRow("smallest window") << QSize(360, 700) << QSize(360, 700) << false;
        QTest::newRow("laptop") << QSize(390, 700) << QSize(390, 700) << false;
        QTest::newRow("design size") << QSize(390, 844) << QSize(390, 844) << false;
        QTest::newRow("taller only") << QSize(390, 932) << QSize(390, 844) << false;
        QTest::newRow("widest window") << QSize(430, 932) << QSize(390, 844) << true;
        QTest::newRow("wide desktop") << QSize(800, 900) << QSize(390, 844) << true;
    }
    void frameFitsTheWindow()
    {
        QFETCH(QSize, windowSize);
        QFETCH(QSize, frameSize);
        QFETCH(bool, rounded);
        // The frame draws the router's stack; an empty route table is enough here.
        Router router{RouteTable(std::vector<Route>{})};
        QQuickWindow window;
        window.resize(windowSize);
        Engine engine;
        engine.setWindow(&window);
        router.attachTo(engine.qmlEngine());
        QQuickItem *root = engine.setRoot(QUrl(QStringLiteral("qrc:/qt/qml/Veln/ui/Main.qml")));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto *frame = root->findChild<QQuickItem *>(QStringLiteral("designFrame"));
        QVERIFY(frame);
        QCOMPARE(QSizeF(frame->width(), frame->height()), QSizeF(frameSize));
        const QPointF topLeft = frame->mapToScene(QPointF(0, 0));
        QCOMPARE(topLeft, QPointF((windowSize.width() - frameSize.width()) / 2.0,
                                  (windowSize.height() - frameSize.height()) / 2.0));

        const QImage image = window.grabWindow();
        const QColor backdrop(0x11, 0x11, 0x11);
        const QPoint corner = topLeft.toPoint();
        const QPoint farCorner = corner + QPoint(frameSize.width() - 2, frameSize.height() - 2);
        // The very corner of the frame is cut away where it is rounded; a point inside the radius
        // is never.
        QCOMPARE(image.pixelColor(corner + QPoint(1, 1)) == backdrop, rounded);
        QCOMPARE(image.pixelColor(farCorner) == backdrop, rounded);
        QVERIFY(image.pixelColor(corner + QPoint(16, 16)) != backdrop);
        QVERIFY(image.pixelColor(corner + QPoint(frameSize.width() / 2, 1)) != backdrop);
        if (windowSize.width() > frameSize.width() + 2)
            QCOMPARE(image.pixelColor(1, windowSize.height() / 2), backdrop);
    }
};

QTEST_MAIN(TestAppFrame)
#include "tst_app_frame.moc"
