#include "engine/engine.h"
#include "router/router.h"
#include "router/screen_directory.h"
#include "support/fake_clock.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QCoroTask>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace veln;

namespace {

// The item drawing the router's top page (inside RouterView's page holder).
QQuickItem *screenItem(QObject *view)
{
    auto *holder = qvariant_cast<QQuickItem *>(view->property("currentItem"));
    return holder ? qvariant_cast<QQuickItem *>(holder->property("screenItem")) : nullptr;
}

bool hasText(QObject *root, const QString &text)
{
    const QList<QObject *> all = root->findChildren<QObject *>();
    return std::any_of(all.cbegin(), all.cend(), [&](QObject *o) { return o->property("text").toString() == text; });
}

} // namespace

class RouterViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void showsTheSplashAtStart();
    void unknownLocationShowsTheErrorPage();
    void unbuiltScreenShowsAPlaceholderAndPopReturns();
    void dialogsAboveThePage();
    void followsEveryKindOfStackChange();
    void qmlAwaitsPopResults();
    void screensAreFoundByTheirFileName();

private:
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<Router> m_ownedRouter;
    Router *m_router = nullptr;
    QObject *m_view = nullptr;
};

void RouterViewTest::init()
{
    m_clock = std::make_unique<FakeClock>();
    // The application's routes and one whose screen has no file, to see the placeholder page.
    std::vector<Route> routes = RouteTable::applicationRoutes();
    routes.push_back(Route{QStringLiteral("/unbuilt"), {}, QStringLiteral("UnbuiltTestScreen"), {}, {}, {}});
    m_ownedRouter = std::make_unique<Router>(RouteTable(std::move(routes)));
    m_router = m_ownedRouter.get();

    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(390, 844);
    m_engine = std::make_unique<Engine>();
    m_engine->setClock(*m_clock);
    m_engine->setWindow(m_window.get());
    m_router->attachTo(m_engine->qmlEngine());
    QQuickItem *root = m_engine->setRoot(QUrl(QStringLiteral("qrc:/qt/qml/Veln/ui/Main.qml")));
    m_window->show();
    m_view = root->findChild<QObject *>(QStringLiteral("routerView"));
    QVERIFY(m_view);
}

void RouterViewTest::cleanup()
{
    m_engine.reset();
    m_window.reset();
    m_ownedRouter.reset();
    m_clock.reset();
}

void RouterViewTest::showsTheSplashAtStart()
{
    QCOMPARE(m_view->property("currentScreen").toString(), QStringLiteral("AnimatedSplashScreen"));
    QQuickItem *splash = screenItem(m_view);
    QVERIFY(splash);
    QCOMPARE(splash->objectName(), QStringLiteral("animatedSplashScreen"));
    QVERIFY(hasText(splash, QStringLiteral("Veln VPN")));
    auto *image = splash->findChild<QQuickItem *>(QStringLiteral("splashImage"));
    QVERIFY(image);
    QCOMPARE(image->property("source").toUrl(), QUrl(QStringLiteral("qrc:/assets/images/capybara_with_oranges.gif")));

    // Its delay counts the application's clock: two seconds, not one millisecond less.
    QSignalSpy elapsed(splash, SIGNAL(delayElapsed()));
    m_clock->advance(std::chrono::milliseconds(1999));
    QCOMPARE(elapsed.count(), 0);
    m_clock->advance(std::chrono::milliseconds(1));
    QCOMPARE(elapsed.count(), 1);
}

void RouterViewTest::unknownLocationShowsTheErrorPage()
{
    m_router->setSessionCheck([] { return true; });
    m_router->go(QStringLiteral("/MAIN"));
    QTRY_COMPARE(m_view->property("currentScreen").toString(), Page::errorScreen);
    QQuickItem *page = screenItem(m_view);
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("routerErrorPage"));
    QCOMPARE(page->property("location").toString(), QStringLiteral("/MAIN"));
}

void RouterViewTest::unbuiltScreenShowsAPlaceholderAndPopReturns()
{
    m_router->push(QStringLiteral("/unbuilt"));
    QTRY_COMPARE(m_view->property("currentScreen").toString(), QStringLiteral("UnbuiltTestScreen"));
    QQuickItem *page = screenItem(m_view);
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("routerPlaceholderPage"));
    QCOMPARE(page->property("routeName").toString(), QStringLiteral("UnbuiltTestScreen"));
    m_router->pop();
    QTRY_COMPARE(m_view->property("currentScreen").toString(), QStringLiteral("AnimatedSplashScreen"));
}

void RouterViewTest::dialogsAboveThePage()
{
    m_router->showDialog(QStringLiteral("LogoutDialog"));
    QTRY_COMPARE(m_view->property("dialogCount").toInt(), 1);
    QCOMPARE(m_view->property("currentScreen").toString(), QStringLiteral("AnimatedSplashScreen"));
    m_router->pop();
    QTRY_COMPARE(m_view->property("dialogCount").toInt(), 0);

    // A tap on the dialog keeps it; a tap outside closes it without an answer.
    QCoro::Task<QVariant> answer = m_router->showDialog(QStringLiteral("DeleteAccountDialog"));
    QTRY_COMPARE(m_view->property("dialogCount").toInt(), 1);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(195, 422));
    QCoreApplication::processEvents();
    QCOMPARE(m_router->depth(), 2);
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(20, 100));
    QCOMPARE(m_router->depth(), 1);
    QTRY_VERIFY(answer.isReady());
    QVERIFY(!QCoro::waitFor(answer).isValid());
    QTRY_COMPARE(m_view->property("dialogCount").toInt(), 0);
}

void RouterViewTest::followsEveryKindOfStackChange()
{
    m_router->setSessionCheck([] { return true; });
    struct Step
    {
        std::function<void()> change;
        QString screen;
        int depth;
    };
    const QList<Step> steps{
        {[&] { m_router->go(QStringLiteral("/main/servers")); }, QStringLiteral("ServerListScreen"), 2}, // 1 -> 2 pages
        {[&] { m_router->pop(); }, QStringLiteral("MainScreen"), 1},
        {[&] { m_router->push(QStringLiteral("/terms_of_use")); }, QStringLiteral("HtmlScreen"), 2},
        {[&] { m_router->pushReplacement(QStringLiteral("/privacy_policy")); }, QStringLiteral("HtmlScreen"), 2},
        {[&] { m_router->push(QStringLiteral("/main/choose_language")); }, QStringLiteral("ChooseLanguageScreen"), 3},
        {[&] { m_router->go(QStringLiteral("/login")); }, QStringLiteral("LoginScreen"), 1}, // 3 -> 1
        {[&] { m_router->go(QStringLiteral("/main/choose_language")); }, QStringLiteral("ChooseLanguageScreen"), 2},
    };
    for (const Step &step : steps) {
        step.change();
        QTRY_COMPARE(m_view->property("currentScreen").toString(), step.screen);
        QTRY_COMPARE(m_view->property("depth").toInt(), step.depth);
    }
}

void RouterViewTest::qmlAwaitsPopResults()
{
    QQmlComponent component(m_engine->qmlEngine());
    component.setData(R"(
        import QtQml
        import Veln
        QtObject {
            property var answer: "pending"
            property var pushed: "pending"
            function ask() { Router.showDialog("LogoutDialog").then(function(r) { answer = r }) }
            function open() { Router.push("/main/servers").then(function(r) { pushed = r }) }
        })",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QMetaObject::invokeMethod(object.get(), "ask");
    QCOMPARE(m_router->stack().constLast().screen, QStringLiteral("LogoutDialog"));
    m_router->pop(true);
    QTRY_COMPARE(object->property("answer"), QVariant(true));

    m_router->setSessionCheck([] { return true; });
    QMetaObject::invokeMethod(object.get(), "open");
    QCOMPARE(m_router->location(), QStringLiteral("/main/servers"));
    m_router->pop(QStringLiteral("picked"));
    QTRY_COMPARE(object->property("pushed"), QVariant(QStringLiteral("picked")));
}

void RouterViewTest::screensAreFoundByTheirFileName()
{
    // No table of screens: a screen's file is the one named after it, in any folder of ui/.
    const ScreenDirectory screens;
    QCOMPARE(screens.fileOf(QStringLiteral("AnimatedSplashScreen")),
             QUrl(QStringLiteral("qrc:/qt/qml/Veln/ui/screens/splash/AnimatedSplashScreen.qml")));
    QCOMPARE(screens.fileOf(QStringLiteral("RouterErrorPage")),
             QUrl(QStringLiteral("qrc:/qt/qml/Veln/ui/RouterErrorPage.qml")));
    QVERIFY(screens.fileOf(QStringLiteral("NoSuchScreen")).isEmpty());
}

QTEST_MAIN(RouterViewTest)
#include "tst_router_view.moc"
