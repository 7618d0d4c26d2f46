#include "router/router.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace veln;

namespace {

// "Screen@location" for every entry of the stack, bottom first; dialogs as "Dialog:<component>".
QStringList describe(const Router &router)
{
    QStringList lines;
    for (const Page &page : router.stack())
        lines.append(page.dialog ? QStringLiteral("Dialog:") + page.screen
                                 : page.screen + QLatin1Char('@') + page.location);
    return lines;
}

// Runs one scripted step: "go <l>", "push <l>", "replace <l>", "pop", "refresh", "session 0|1".
void run(Router &router, bool &session, const QString &step)
{
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    const QString operand = step.section(QLatin1Char(' '), 1);
    if (verb == QLatin1String("go"))
        router.go(operand);
    else if (verb == QLatin1String("push"))
        router.push(operand); // its result is not needed here; the task completes when popped
    else if (verb == QLatin1String("replace"))
        router.pushReplacement(operand);
    else if (verb == QLatin1String("pop"))
        router.pop();
    else if (verb == QLatin1String("refresh"))
        router.refresh();
    else if (verb == QLatin1String("session"))
        session = operand == QLatin1String("1");
    else
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

} // namespace

class RouterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void navigation_data();
    void navigation();
    void sessionAskedOncePerNavigation_data();
    void sessionAskedOncePerNavigation();
    void screenArguments_data();
    void screenArguments();
    void pushCompletesWithPopResult();
    void pushRemovedWithoutPopCompletesWithNone();
    void dialogs();
    void pushNamedEncodesQuery_data();
    void pushNamedEncodesQuery();
    void pushNamedUnknownShowsErrorPage();
    void modelFollowsStack();
};

void RouterTest::navigation_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("stack");
    QTest::addColumn<bool>("canPop");

    const QString splash = QStringLiteral("AnimatedSplashScreen@/");
    const QString login = QStringLiteral("LoginScreen@/login");
    const QString main = QStringLiteral("MainScreen@/main");

    QTest::newRow("start at the splash") << QStringList{} << QStringList{splash} << false;
    QTest::newRow("go /main without session") << QStringList{"go /main"} << QStringList{login} << false;
    QTest::newRow("go /main/servers without session") << QStringList{"go /main/servers"} << QStringList{login} << false;
    QTest::newRow("push /main/choose_language without session")
        << QStringList{"push /main/choose_language"} << QStringList{splash, login} << true;
    QTest::newRow("go child with session: parent beneath")
        << QStringList{"session 1", "go /main/servers"} << QStringList{main, "ServerListScreen@/main/servers"} << true;
    QTest::newRow("pop from child returns to parent")
        << QStringList{"session 1", "go /main/servers", "pop"} << QStringList{main} << false;
    QTest::newRow("push child above main") << QStringList{"session 1", "go /main", "push /main/choose_language"}
                                           << QStringList{main, "ChooseLanguageScreen@/main/choose_language"} << true;
    QTest::newRow("letter case differs: error page")
        << QStringList{"session 1", "go /MAIN"} << QStringList{"RouterErrorPage@/MAIN"} << false;
    QTest::newRow("letter case differs without session: error page, no redirect")
        << QStringList{"go /MAIN"} << QStringList{"RouterErrorPage@/MAIN"} << false;
    QTest::newRow("unknown location") << QStringList{"go /nowhere"} << QStringList{"RouterErrorPage@/nowhere"} << false;
    QTest::newRow("trailing slash is another path")
        << QStringList{"go /login/"} << QStringList{"RouterErrorPage@/login/"} << false;
    QTest::newRow("query does not affect matching")
        << QStringList{"go /login?from=x"} << QStringList{"LoginScreen@/login?from=x"} << false;
    QTest::newRow("/login keeps a signed-in user")
        << QStringList{"session 1", "go /login"} << QStringList{login} << false;
    QTest::newRow("onboarding reachable without session")
        << QStringList{"go /privacy-notice", "push /privacy_policy"}
        << QStringList{"PrivacyNoticeScreen@/privacy-notice", "HtmlScreen@/privacy_policy"} << true;
    QTest::newRow("pushReplacement replaces the top page")
        << QStringList{"go /privacy-notice", "replace /security-warning"}
        << QStringList{"SecurityWarningScreen@/security-warning"} << false;
    QTest::newRow("pushReplacement is redirected too")
        << QStringList{"go /privacy-notice", "replace /main"} << QStringList{login} << false;
    QTest::newRow("pop at the bottom does nothing") << QStringList{"pop"} << QStringList{splash} << false;
    QTest::newRow("losing the session alone moves nobody")
        << QStringList{"session 1", "go /main", "session 0"} << QStringList{main} << false;
    QTest::newRow("refresh after sign-out moves to /login")
        << QStringList{"session 1", "go /main", "session 0", "refresh"} << QStringList{login} << false;
    QTest::newRow("refresh after sign-out from a child")
        << QStringList{"session 1", "go /main/servers", "session 0", "refresh"} << QStringList{login} << false;
    QTest::newRow("refresh guards pages beneath the top")
        << QStringList{"session 1", "go /main", "push /terms_of_use", "session 0", "refresh"} << QStringList{login}
        << false;
    QTest::newRow("refresh with a session changes nothing")
        << QStringList{"session 1", "go /main/servers", "refresh"}
        << QStringList{main, "ServerListScreen@/main/servers"} << true;
    QTest::newRow("refresh outside /main changes nothing")
        << QStringList{"go /security-warning", "refresh"} << QStringList{"SecurityWarningScreen@/security-warning"}
        << false;
}

void RouterTest::navigation()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, stack);
    QFETCH(bool, canPop);

    bool session = false;
    Router router{RouteTable::application()};
    router.setSessionCheck([&session] { return session; });
    for (const QString &step : steps)
        run(router, session, step);
    QCOMPARE(describe(router), stack);
    QCOMPARE(router.canPop(), canPop);
}

void RouterTest::sessionAskedOncePerNavigation_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("asked");
    QTest::newRow("go /main") << "go /main" << 1;
    QTest::newRow("push /main/servers") << "push /main/servers" << 1;
    QTest::newRow("replace /main") << "replace /main" << 1;
    QTest::newRow("go /login") << "go /login" << 0;
    QTest::newRow("pop") << "pop" << 0;
}

void RouterTest::sessionAskedOncePerNavigation()
{
    QFETCH(QString, step);
    QFETCH(int, asked);
    int count = 0;
    bool session = true;
    Router router{RouteTable::application()};
    router.setSessionCheck([&] {
        ++count;
        return session;
    });
    count = 0;
    run(router, session, step);
    QCOMPARE(count, asked);
}

void RouterTest::screenArguments_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QVariantMap>("arguments");
    QTest::addColumn<QString>("titleKey");

    QTest::newRow("verify-code with email") << "/verify-code?email=a%2Bb%40example.com"
                                            << "VerifyCodeScreen" << QVariantMap{{"email", "a+b@example.com"}} << "";
    QTest::newRow("verify-code without query: empty email") << "/verify-code"
                                                            << "VerifyCodeScreen" << QVariantMap{{"email", ""}} << "";
    QTest::newRow("privacy policy document")
        << "/privacy_policy"
        << "HtmlScreen" << QVariantMap{{"document", "assets/html/privacy-policy.html"}, {"titleKey", "privacy_policy"}}
        << "privacy_policy";
    QTest::newRow("terms of use document")
        << "/terms_of_use"
        << "HtmlScreen" << QVariantMap{{"document", "assets/html/tos.html"}, {"titleKey", "terms_of_use"}}
        << "terms_of_use";
    QTest::newRow("login has none") << "/login"
                                    << "LoginScreen" << QVariantMap{} << "";
}

void RouterTest::screenArguments()
{
    QFETCH(QString, location);
    QFETCH(QString, screen);
    QFETCH(QVariantMap, arguments);
    QFETCH(QString, titleKey);

    Router router{RouteTable::application()};
    router.go(location);
    const Page &page = router.stack().constLast();
    QCOMPARE(page.screen, screen);
    QCOMPARE(page.arguments, arguments);
    QCOMPARE(page.titleKey, titleKey);
    QCOMPARE(router.location(), location);
}

void RouterTest::pushCompletesWithPopResult()
{
    Router router{RouteTable::application()};
    router.setSessionCheck([] { return true; });
    router.go(QStringLiteral("/main"));
    QCoro::Task<QVariant> pushed = router.push(QStringLiteral("/main/servers"));
    QCOMPARE(router.location(), QStringLiteral("/main/servers"));
    QCoreApplication::processEvents();
    QVERIFY(!pushed.isReady());
    router.pop(QStringLiteral("server 7"));
    QTRY_VERIFY(pushed.isReady());
    QCOMPARE(QCoro::waitFor(pushed), QVariant(QStringLiteral("server 7")));
    QCOMPARE(router.location(), QStringLiteral("/main"));
}

void RouterTest::pushRemovedWithoutPopCompletesWithNone()
{
    Router router{RouteTable::application()};
    QCoro::Task<QVariant> pushed = router.push(QStringLiteral("/privacy_policy"));
    QCoro::Task<QVariant> replaced = router.push(QStringLiteral("/terms_of_use"));
    router.pushReplacement(QStringLiteral("/login"));
    QTRY_VERIFY(replaced.isReady());
    QVERIFY(!QCoro::waitFor(replaced).isValid());
    QVERIFY(!pushed.isReady());
    router.go(QStringLiteral("/login"));
    QTRY_VERIFY(pushed.isReady());
    QVERIFY(!QCoro::waitFor(pushed).isValid());
}

void RouterTest::dialogs()
{
    Router router{RouteTable::application()};
    router.go(QStringLiteral("/login"));
    QVERIFY(!router.canPop());

    QCoro::Task<QVariant> answered = router.showDialog(QStringLiteral("LogoutDialog"));
    QCOMPARE(describe(router), (QStringList{"LoginScreen@/login", "Dialog:LogoutDialog"}));
    QVERIFY(router.canPop());
    QCOMPARE(router.location(), QStringLiteral("/login")); // a dialog has no location
    router.pop(true);
    QTRY_VERIFY(answered.isReady());
    QCOMPARE(QCoro::waitFor(answered), QVariant(true));

    QCoro::Task<QVariant> dismissed = router.showDialog(QStringLiteral("DeleteAccountDialog"));
    router.pop();
    QTRY_VERIFY(dismissed.isReady());
    QVERIFY(!QCoro::waitFor(dismissed).isValid());
    QCOMPARE(describe(router), QStringList{"LoginScreen@/login"});
}

void RouterTest::pushNamedEncodesQuery_data()
{
    QTest::addColumn<QVariantMap>("query");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("email");
    QTest::newRow("plus and at") << QVariantMap{{"email", "a+b@example.com"}} << "/verify-code?email=a%2Bb%40example.com"
                                 << "a+b@example.com";
    QTest::newRow("space, ampersand, equals")
        << QVariantMap{{"email", "x y&z=w@example.com"}} << "/verify-code?email=x%20y%26z%3Dw%40example.com"
        << "x y&z=w@example.com";
    QTest::newRow("non-ASCII") << QVariantMap{{"email", "ünï@example.com"}}
                               << "/verify-code?email=%C3%BCn%C3%AF%40example.com"
                               << "ünï@example.com";
    QTest::newRow("empty map: no query") << QVariantMap{} << "/verify-code"
                                         << "";
}

void RouterTest::pushNamedEncodesQuery()
{
    QFETCH(QVariantMap, query);
    QFETCH(QString, location);
    QFETCH(QString, email);
    Router router{RouteTable::application()};
    router.go(QStringLiteral("/login"));
    router.pushNamed(QStringLiteral("verify-code"), query);
    QCOMPARE(router.location(), location);
    QCOMPARE(router.stack().constLast().screen, QStringLiteral("VerifyCodeScreen"));
    QCOMPARE(router.stack().constLast().routeName, QStringLiteral("verify-code"));
    QCOMPARE(router.stack().constLast().arguments.value(QStringLiteral("email")).toString(), email);
    QCOMPARE(router.stack().size(), 2);
}

void RouterTest::pushNamedUnknownShowsErrorPage()
{
    Router router{RouteTable::application()};
    router.pushNamed(QStringLiteral("login")); // only "verify-code" has a name
    QCOMPARE(router.stack().constLast().screen, Page::errorScreen);
    QVERIFY(router.canPop());
}

void RouterTest::modelFollowsStack()
{
    Router router{RouteTable::application()};
    router.setSessionCheck([] { return true; });
    QSignalSpy locations(&router, &Router::locationChanged);
    PageStackModel *model = router.pages();
    QCOMPARE(model->rowCount(), 1);
    router.go(QStringLiteral("/main/servers"));
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->data(model->index(0), PageStackModel::ScreenRole).toString(), QStringLiteral("MainScreen"));
    QCOMPARE(model->data(model->index(1), PageStackModel::LocationRole).toString(), QStringLiteral("/main/servers"));
    QVERIFY(model->data(model->index(0), PageStackModel::KeyRole)
            != model->data(model->index(1), PageStackModel::KeyRole));
    QCOMPARE(locations.count(), 1);
    router.showDialog(QStringLiteral("LogoutDialog"));
    QCOMPARE(model->rowCount(), 3);
    QVERIFY(model->data(model->index(2), PageStackModel::DialogRole).toBool());
    QCOMPARE(locations.count(), 1);
    QCOMPARE(router.pageList().size(), 3);
}

QTEST_MAIN(RouterTest)
#include "tst_router.moc"
