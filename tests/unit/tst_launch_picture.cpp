#include "engine/engine.h"
#include "theme/app_theme.h"
#include "theme/launch_picture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace veln;

// The launch frame's picture against the splash's artwork as Qt Quick draws it (the software
// renderer here, which draws text with the same painter): the first frame and the routed splash
// that takes its place a moment later must look the same, in every window size the frame takes.
class TestLaunchPicture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::install(); }

    void theyLookTheSame_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("design size") << QSize(390, 844);
        QTest::newRow("laptop") << QSize(390, 700);
        QTest::newRow("smallest window") << QSize(360, 700);
        QTest::newRow("widest window") << QSize(430, 932);
    }
    void theyLookTheSame()
    {
        QFETCH(QSize, windowSize);
        const QSize frame = LaunchPicture::frameSize(windowSize);
        QQuickWindow window;
        window.resize(frame);
        Engine engine;
        engine.setWindow(&window);
        QQmlComponent component(engine.qmlEngine());
        // As the application frame holds the artwork: the scale follows the window's width.
        component.setData(QStringLiteral("import QtQuick\nimport Veln\nItem {\n"
                                         "  Binding { target: ScreenScale; property: \"viewWidth\"; value: %1 }\n"
                                         "  SplashArtwork { width: %2; height: %3 } }")
                              .arg(windowSize.width())
                              .arg(frame.width())
                              .arg(frame.height())
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(item, qPrintable(component.errorString()));
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage drawn = window.grabWindow().convertToFormat(QImage::Format_RGB32);
        const QImage painted = LaunchPicture::paint(windowSize, 1.0);
        QCOMPARE(painted.size(), drawn.size());

        // The title's ink: where it is and how large. The two draw their glyphs differently
        // (here with and without the renderer's own placement of each glyph; under OpenGL Qt
        // Quick uses distance fields), so the title may differ by a pixel at its edges, no more.
        const auto inkOfTitle = [](const QImage &image) {
            QRect box;
            for (int y = 0; y < 56; ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) < 128)
                        box |= QRect(x, y, 1, 1);
            return box;
        };
        const QRect drawnTitle = inkOfTitle(drawn);
        const QRect paintedTitle = inkOfTitle(painted);
        QVERIFY(!drawnTitle.isEmpty());
        for (const int edge : {paintedTitle.left() - drawnTitle.left(), paintedTitle.right() - drawnTitle.right(),
                               paintedTitle.top() - drawnTitle.top(), paintedTitle.bottom() - drawnTitle.bottom()})
            QVERIFY2(std::abs(edge) <= 1, qPrintable(QStringLiteral("the title is drawn within (%1, %2) %3 × %4, "
                                                                    "painted within (%5, %6) %7 × %8")
                                                         .arg(drawnTitle.x())
                                                         .arg(drawnTitle.y())
                                                         .arg(drawnTitle.width())
                                                         .arg(drawnTitle.height())
                                                         .arg(paintedTitle.x())
                                                         .arg(paintedTitle.y())
                                                         .arg(paintedTitle.width())
                                                         .arg(paintedTitle.height())));

        // Everywhere else (the page, the capybara), the same pixels.
        const QRect title = (drawnTitle | paintedTitle).adjusted(-2, -2, 2, 2);
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (title.contains(x, y))
                    continue;
                const QRgb a = drawn.pixel(x, y);
                const QRgb b = painted.pixel(x, y);
                if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))})
                    > 2)
                    ++differing;
            }
        }
        QCOMPARE(differing, 0);
    }
};

QTEST_MAIN(TestLaunchPicture)
#include "tst_launch_picture.moc"
