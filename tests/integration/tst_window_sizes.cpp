// The whole application in windows of the sizes the main window allows (360 × 700 up to
// 430 × 932): on every screen of the road the title bar, the back control, the tab bar and the
// main button lie inside the window and inside the frame, scrolled into view where the page
// scrolls, and are pressed there to go on. A frame larger than the window (a fixed 390 × 844
// centred on a 700-pixel-high window) put the privacy notice's heading above the window and its
// button half below it.
#include "support/dev_app_world.h"

#include <QAbstractItemModel>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

using veln::test::DevAppWorld;

namespace {

const QString kEmail = QStringLiteral("small+window@example.org");
const QString kCode = QStringLiteral("531864");

// The screen on top has finished sliding in (its page holder rests at x = 0).
bool settled(DevAppWorld &world)
{
    QObject *view = world.routerView();
    auto *holder = view ? qvariant_cast<QQuickItem *>(view->property("currentItem")) : nullptr;
    return holder && holder->x() == 0 && world.currentScreenItem();
}

// Scrolls every Flickable around `item` so that it shows the item, as a user would.
void scrollIntoView(QQuickItem *item)
{
    for (QQuickItem *parent = item->parentItem(); parent; parent = parent->parentItem()) {
        if (!parent->inherits("QQuickFlickable"))
            continue;
        auto *content = qvariant_cast<QQuickItem *>(parent->property("contentItem"));
        const QRectF rect = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const qreal top = parent->property("contentY").toReal();
        qreal y = top;
        if (rect.bottom() > top + parent->height())
            y = rect.bottom() - parent->height();
        if (rect.top() < y)
            y = rect.top();
        parent->setProperty("contentY", y);
    }
}

} // namespace

// A helper's failed check ends the test function too.
#define STEP(call) \
    do { \
        call; \
        if (QTest::currentTestFailed()) \
            return; \
    } while (false)

class TestWindowSizes : public QObject
{
    Q_OBJECT

    DevAppWorld *m_world = nullptr;

    // Items are measured and pressed as they are drawn: a layout that has not run yet (a Column
    // of rows just created, all still at y = 0) is what no user ever sees.
    void laidOut() { QVERIFY(QQuickTest::qWaitForPolish(&m_world->window())); }

    // The part of the window that the frame covers: what the user sees of the interface.
    QRectF visibleArea() const
    {
        auto *frame = m_world->engine().root()->findChild<QQuickItem *>(QStringLiteral("designFrame"));
        const QRectF window(QPointF(0, 0), m_world->window().size());
        const QRectF frameRect = frame ? frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height())) : QRectF();
        return window.intersected(frameRect).adjusted(-0.5, -0.5, 0.5, 0.5);
    }

    void inside(QQuickItem *item, const QString &name)
    {
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QVERIFY2(visibleArea().contains(rect),
                 qPrintable(QStringLiteral("%1 on %2 at (%3, %4, %5 × %6) is outside the window or the frame")
                                .arg(name, m_world->currentScreen())
                                .arg(rect.x())
                                .arg(rect.y())
                                .arg(rect.width())
                                .arg(rect.height())));
    }

    // `names` on the current screen: each visible, inside the window and inside the frame.
    void reachable(const QStringList &names)
    {
        for (const QString &name : names) {
            QQuickItem *item = m_world->find(name);
            QVERIFY2(item && item->isVisible(),
                     qPrintable(name + QStringLiteral(" is not shown on ") + m_world->currentScreen()));
            scrollIntoView(item);
            laidOut();
            inside(item, name);
        }
    }

    // The list scrolls: its last row, scrolled to the end as a user would, lies inside the window.
    void lastRowReachable()
    {
        QQuickItem *view = m_world->find(QStringLiteral("serverListView"));
        QVERIFY(view);
        const int count = view->property("count").toInt();
        QVERIFY2(count > 1, "the catalogue is empty");
        QMetaObject::invokeMethod(view, "positionViewAtEnd");
        const QString name = QStringLiteral("serverItem_") + lastServerId(view, count);
        QTRY_VERIFY(m_world->find(name));
        laidOut();
        inside(m_world->find(name), QStringLiteral("the last server row"));
    }

    static QString lastServerId(QQuickItem *view, int count)
    {
        auto *model = qvariant_cast<QAbstractItemModel *>(view->property("model"));
        return model ? model->index(count - 1, 0).data(model->roleNames().key("id")).toString() : QString();
    }

    void press(const QString &name)
    {
        QQuickItem *item = m_world->find(name);
        QVERIFY2(item, qPrintable(name));
        scrollIntoView(item);
        laidOut();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&m_world->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(&m_world->window(), c.toLatin1());
    }

    void arrive(const QString &screen)
    {
        QTRY_COMPARE_WITH_TIMEOUT(m_world->currentScreen(), screen, 10000);
        QTRY_VERIFY(settled(*m_world));
    }

    // With VELN_SCREENSHOT_DIR set, each screen is saved as <width>x<height>-<screen>.png there.
    void grab(const QString &name)
    {
        const QString folder = qEnvironmentVariable("VELN_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QTest::qWait(300);
        const QSize size = m_world->window().size();
        m_world->window().grabWindow().save(
            QStringLiteral("%1/%2x%3-%4.png").arg(folder).arg(size.width()).arg(size.height()).arg(name));
    }

private Q_SLOTS:
    void everyScreenFitsTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("360 × 700 (smallest)") << QSize(360, 700);
        QTest::newRow("390 × 700 (laptop)") << QSize(390, 700);
        QTest::newRow("390 × 844 (design)") << QSize(390, 844);
        QTest::newRow("430 × 932 (largest)") << QSize(430, 932);
    }

    void everyScreenFitsTheWindow()
    {
        QFETCH(QSize, size);
        DevAppWorld world;
        m_world = &world;
        DevAppWorld::Options options;
        options.windowSize = size;
        QVERIFY2(world.start(options), qPrintable(world.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(&world.window()));
        QCOMPARE(world.window().size(), size);

        STEP(arrive(QStringLiteral("PrivacyNoticeScreen")));
        grab(QStringLiteral("privacy-notice"));
        STEP(reachable({QStringLiteral("privacyNoticeHeading"), QStringLiteral("agreeButton")}));
        STEP(press(QStringLiteral("agreeButton")));

        STEP(arrive(QStringLiteral("SecurityWarningScreen")));
        grab(QStringLiteral("security-warning"));
        STEP(reachable(
            {QStringLiteral("securityClose"), QStringLiteral("securityHeading"), QStringLiteral("protectButton")}));
        STEP(press(QStringLiteral("protectButton")));

        STEP(arrive(QStringLiteral("LoginScreen")));
        grab(QStringLiteral("login"));
        STEP(reachable({QStringLiteral("loginTitle"), QStringLiteral("emailField"), QStringLiteral("continueButton"),
                        QStringLiteral("googleButton")}));
        STEP(press(QStringLiteral("emailField")));
        STEP(type(kEmail));
        STEP(press(QStringLiteral("continueButton")));

        STEP(arrive(QStringLiteral("VerifyCodeScreen")));
        grab(QStringLiteral("verify-code"));
        STEP(reachable({QStringLiteral("appBarTitle"), QStringLiteral("appBarBack"), QStringLiteral("codeField"),
                        QStringLiteral("verifyButton")}));
        STEP(type(kCode));
        STEP(press(QStringLiteral("verifyButton")));

        STEP(arrive(QStringLiteral("MainScreen")));
        grab(QStringLiteral("home"));
        STEP(reachable({QStringLiteral("connectionButton"), QStringLiteral("serverInfo"),
                        QStringLiteral("customTabBar"), QStringLiteral("tabBarItem_home"),
                        QStringLiteral("tabBarItem_share"), QStringLiteral("tabBarItem_account")}));
        STEP(press(QStringLiteral("serverInfo")));

        STEP(arrive(QStringLiteral("ServerListScreen")));
        QTRY_VERIFY(world.find(QStringLiteral("serverList")) && world.find(QStringLiteral("serverList"))->isVisible());
        grab(QStringLiteral("servers"));
        STEP(reachable({QStringLiteral("appBarTitle"), QStringLiteral("appBarBack"),
                        QStringLiteral("serverListRefresh"), QStringLiteral("serverListView")}));
        STEP(lastRowReachable());
        STEP(press(QStringLiteral("appBarBack")));

        STEP(arrive(QStringLiteral("MainScreen")));
        STEP(press(QStringLiteral("tabBarItem_account")));
        QTRY_VERIFY(world.find(QStringLiteral("mainTopBar")) && world.find(QStringLiteral("mainTopBar"))->isVisible());
        grab(QStringLiteral("account"));
        STEP(reachable({QStringLiteral("mainTopBar"), QStringLiteral("profileMenuItem"), QStringLiteral("menuLanguage"),
                        QStringLiteral("menuLogout"), QStringLiteral("menuDeleteAccount"),
                        QStringLiteral("tabBarItem_account")}));
        STEP(press(QStringLiteral("menuLanguage")));

        STEP(arrive(QStringLiteral("ChooseLanguageScreen")));
        grab(QStringLiteral("languages"));
        STEP(reachable({QStringLiteral("appBarTitle"), QStringLiteral("appBarBack")}));
        STEP(press(QStringLiteral("appBarBack")));
        STEP(arrive(QStringLiteral("MainScreen")));
        m_world = nullptr;
    }
};

QTEST_MAIN(TestWindowSizes)
#include "tst_window_sizes.moc"
