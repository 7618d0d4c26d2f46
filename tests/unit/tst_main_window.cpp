#include "i18n/translator.h"
#include "engine/engine.h"
#include "main_window.h"
#include "desktop_tray_icon.h"

#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace veln;

class MainWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void sizedAndCentred();
    void centredPosition_data();
    void centredPosition();
    void initialContentSize_data();
    void initialContentSize();

private:
    QTemporaryDir m_dir;
};

void MainWindowTest::initTestCase()
{
    // A configuration of its own: nothing read from, or written to, the user's folders.
    QVERIFY(m_dir.isValid());
    const QString config = m_dir.filePath(QStringLiteral("config.json"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"dataDirectory": "%1"})").arg(m_dir.path()).toUtf8());
    file.close();
    qputenv("VELN_CONFIG", config.toUtf8());
}

void MainWindowTest::sizedAndCentred()
{
    Translator translator(Translator::kTableFolder);
    MainWindow window(translator);
    // The window appears with the client's first interface in it, never blank before it.
    bool interfaceWhenShown = false;
    connect(&window, &QWindow::visibleChanged, this, [&](bool visible) {
        if (visible)
            interfaceWhenShown = window.engine().root() != nullptr;
    });
    window.start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(interfaceWhenShown);

    QCOMPARE(window.size(), MainWindow::initialContentSize(window.screen()->availableGeometry(), window.frameMargins()));
    QCOMPARE(window.minimumSize(), QSize(360, 700));
    QCOMPARE(window.maximumSize(), QSize(430, 932));
    QCOMPARE(window.framePosition(),
             MainWindow::centredPosition(window.frameGeometry().size(), window.screen()->availableGeometry()));

    // The client's tray is the window's desktop tray icon from start() on.
    QVERIFY(qobject_cast<DesktopTrayIcon *>(window.engine().platform().trayIcon.get()));
    // Start-up runs to its end (the routed interface, or no interface where this machine lacks
    // a keychain or a VPN facility) before the window goes, so that none of it is left waiting.
    QTRY_VERIFY_WITH_TIMEOUT(!window.engine().root()
                                 || window.engine().root()->findChild<QObject *>(QStringLiteral("routerView")),
                             20000);
}

void MainWindowTest::centredPosition_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("full HD") << QRect(0, 0, 1920, 1080) << QPoint(765, 118);
    QTest::newRow("below a top bar") << QRect(0, 32, 1920, 1048) << QPoint(765, 134);
    QTest::newRow("second screen") << QRect(1920, 0, 2560, 1440) << QPoint(3005, 298);
    QTest::newRow("screen shorter than the window: top stays visible") << QRect(0, 0, 800, 600) << QPoint(205, 0);
}

void MainWindowTest::centredPosition()
{
    QFETCH(QRect, available);
    QFETCH(QPoint, position);
    QCOMPARE(MainWindow::centredPosition(QSize(390, 844), available), position);
}

void MainWindowTest::initialContentSize_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<int>("titleBar");
    QTest::addColumn<QSize>("size");
    QTest::newRow("full HD") << QRect(0, 32, 1920, 1048) << 37 << QSize(390, 844);
    QTest::newRow("laptop with a panel") << QRect(0, 27, 1366, 741) << 30 << QSize(390, 711);
    QTest::newRow("tiny screen: the minimum") << QRect(0, 0, 800, 600) << 37 << QSize(390, 700);
    QTest::newRow("narrow screen") << QRect(0, 0, 375, 1000) << 0 << QSize(375, 844);
}

void MainWindowTest::initialContentSize()
{
    QFETCH(QRect, available);
    QFETCH(int, titleBar);
    QFETCH(QSize, size);
    QCOMPARE(MainWindow::initialContentSize(available, QMargins(0, titleBar, 0, 0)), size);
}

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
