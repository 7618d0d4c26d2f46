// The first-run road as a newcomer takes it, with clicks and typing delivered to the window of the
// real routed interface, against the in-process development backend, from a fresh profile:
// splash -> privacy notice -> agree -> security warning (the backend's IP information, or the
// loading texts when the IP service fails) -> sign-in -> e-mail -> code -> "/main".
#include "router/router.h"
#include "support/test_log_console.h"
#include "support/dev_app_world.h"
#include "support/fake_key_value_store.h"
#include "support/log_capture.h"
#include "support/secret_log_watch.h"
#include "utils/log_console.h"

#include <QJsonObject>
#include <QQuickItem>
#include <QtTest>

using namespace veln;
using veln::test::DevAppWorld;

namespace {

const QString kEmail = QStringLiteral("newcomer+road@example.org");
const QString kCode = QStringLiteral("531864");

// The screen on top has finished sliding in (its page holder rests at x = 0).
bool settled(DevAppWorld &world)
{
    QObject *view = world.routerView();
    auto *holder = view ? qvariant_cast<QQuickItem *>(view->property("currentItem")) : nullptr;
    return holder && holder->x() == 0 && world.currentScreenItem();
}

bool logged(const test::LogCapture &log, const QString &part)
{
    test::testLogConsole().flush();
    const QStringList lines = log.lines();
    return std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.contains(part); });
}

// Qt 6.4's keyClicks takes only widgets: one key click per character on the window.
void typeInto(DevAppWorld &world, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(&world.window(), c.toLatin1());
}

QString valueOf(QQuickItem *card)
{
    return card ? card->property("value").toString() : QString();
}

} // namespace

class FirstRunRoadTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // No token, code, password or Authorization value the backend handed out reaches the log.
    void init() { m_secrets.emplace(); }
    void cleanup() { test::SecretLogWatch::endAndVerify(m_secrets); }
    void fromFirstStartToTheMainScreen_data();
    void fromFirstStartToTheMainScreen();

private:
    std::optional<test::SecretLogWatch> m_secrets;

    // A left click in the middle of the item, as the window receives it.
    static bool click(DevAppWorld &world, QQuickItem *item)
    {
        if (!item || !item->isVisible() || !item->isEnabled())
            return false;
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&world.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        return true;
    }
};

void FirstRunRoadTest::fromFirstStartToTheMainScreen_data()
{
    QTest::addColumn<bool>("ipServiceFails");
    QTest::addColumn<QString>("leaveWarningBy");
    QTest::newRow("IP information served, protect me now") << false << QStringLiteral("protectButton");
    QTest::newRow("IP service failing, close cross") << true << QStringLiteral("securityClose");
}

void FirstRunRoadTest::fromFirstStartToTheMainScreen()
{
    QFETCH(bool, ipServiceFails);
    QFETCH(QString, leaveWarningBy);

    test::LogCapture log;
    DevAppWorld world;
    DevAppWorld::Options options;
    options.fixedCode = kCode;
    options.ipServiceFails = ipServiceFails;
    options.localeName = QStringLiteral("en_US");
    QVERIFY2(world.start(options), qPrintable(world.errorString()));
    // What the backend's IP service answers, in the service's own key names.
    world.backend().setIpInformation(
        QJsonObject{{QStringLiteral("YourFuckingIPAddress"), QStringLiteral("203.0.113.7")},
                    {QStringLiteral("YourFuckingLocation"), QStringLiteral("Lisbon, Portugal")},
                    {QStringLiteral("YourFuckingISP"), QStringLiteral("Example Fibre")}});
    QVERIFY(QTest::qWaitForWindowExposed(&world.window()));
    QCOMPARE(world.currentScreen(), QStringLiteral("AnimatedSplashScreen"));

    // Splash -> privacy notice (a fresh profile has agreed to nothing).
    QTRY_COMPARE_WITH_TIMEOUT(world.currentScreen(), QStringLiteral("PrivacyNoticeScreen"), 10000);
    QTRY_VERIFY(settled(world));
    QVERIFY(
        world.find(QStringLiteral("privacyNoticeText"))->property("text").toString().contains(QStringLiteral("Veln VPN")));
    QVERIFY(click(world, world.find(QStringLiteral("agreeButton"))));

    // -> security warning, in the notice's place.
    QTRY_COMPARE(world.currentScreen(), QStringLiteral("SecurityWarningScreen"));
    QCOMPARE(world.router().depth(), 1);
    QCOMPARE(world.preferences().values.value(QStringLiteral("is_privacy_notice_accepted_v2")),
             KeyValueStore::Value(true));
    QTRY_VERIFY(settled(world));
    QTRY_COMPARE(world.backend().requestCount(QStringLiteral("/json")), 1);
    QCOMPARE(valueOf(world.find(QStringLiteral("statusCard"))), QStringLiteral("Unprotected"));
    if (ipServiceFails) {
        QTRY_VERIFY(logged(log, QStringLiteral("Error loading security warning IP info: ")));
        for (const char *card : {"locationCard", "ipCard", "providerCard"})
            QCOMPARE(valueOf(world.find(QString::fromLatin1(card))), QStringLiteral("Loading…"));
    } else {
        QTRY_COMPARE(valueOf(world.find(QStringLiteral("locationCard"))), QStringLiteral("Lisbon, Portugal"));
        QCOMPARE(valueOf(world.find(QStringLiteral("ipCard"))), QStringLiteral("203.0.113.7"));
        QCOMPARE(valueOf(world.find(QStringLiteral("providerCard"))), QStringLiteral("Example Fibre"));
    }
    QVERIFY(click(world, world.find(leaveWarningBy)));

    // -> sign-in, the e-mail field focused.
    QTRY_COMPARE(world.currentScreen(), QStringLiteral("LoginScreen"));
    QCOMPARE(world.router().location(), QStringLiteral("/login"));
    QCOMPARE(world.preferences().values.value(QStringLiteral("warning_showed")), KeyValueStore::Value(true));
    QTRY_VERIFY(settled(world));
    QQuickItem *emailField = world.find(QStringLiteral("emailField"));
    QVERIFY(emailField);
    QTRY_VERIFY(emailField->hasActiveFocus());
    QVERIFY(!world.find(QStringLiteral("continueButton"))->isEnabled());
    typeInto(world, kEmail);
    QCOMPARE(emailField->property("text").toString(), kEmail);
    // Return in the field does not submit.
    QTest::keyClick(&world.window(), Qt::Key_Return);
    QCOMPARE(world.backend().requestCount(QStringLiteral("/backend/auth/request-code")), 0);
    QVERIFY(click(world, world.find(QStringLiteral("continueButton"))));

    // -> code verification with the address; back keeps the address typed, continue again.
    QTRY_COMPARE(world.currentScreen(), QStringLiteral("VerifyCodeScreen"));
    QCOMPARE(world.currentScreenItem()->property("email").toString(), kEmail);
    QTRY_VERIFY(settled(world));
    QVERIFY(click(world, world.find(QStringLiteral("appBarBack"))));
    QTRY_COMPARE(world.currentScreen(), QStringLiteral("LoginScreen"));
    QTRY_VERIFY(settled(world));
    QCOMPARE(world.find(QStringLiteral("emailField"))->property("text").toString(), kEmail);
    QVERIFY(click(world, world.find(QStringLiteral("continueButton"))));
    QTRY_COMPARE(world.currentScreen(), QStringLiteral("VerifyCodeScreen"));
    QTRY_VERIFY(settled(world));
    QCOMPARE(world.backend().requestCount(QStringLiteral("/backend/auth/request-code")), 2);

    // The code cells have the focus; five characters leave continue disabled, Return does nothing.
    QQuickItem *codeField = world.find(QStringLiteral("codeField"));
    QVERIFY(codeField);
    QTRY_VERIFY(codeField->hasActiveFocus());
    typeInto(world, kCode.left(5));
    QVERIFY(!world.find(QStringLiteral("verifyButton"))->isEnabled());
    typeInto(world, kCode.mid(5));
    QCOMPARE(codeField->property("text").toString(), kCode);
    QTest::keyClick(&world.window(), Qt::Key_Return);
    QCOMPARE(world.backend().requestCount(QStringLiteral("/backend/auth/verify-code")), 0);
    QCOMPARE(world.currentScreen(), QStringLiteral("VerifyCodeScreen"));
    QVERIFY(click(world, world.find(QStringLiteral("verifyButton"))));

    // -> the main area, signed in.
    QTRY_COMPARE(world.router().location(), QStringLiteral("/main"));
    QTRY_COMPARE(world.currentScreen(), QStringLiteral("MainScreen"));
    QCOMPARE(world.router().depth(), 1);
    QCOMPARE(world.backend().requestCount(QStringLiteral("/backend/auth/verify-code")), 1);
}

QTEST_MAIN(FirstRunRoadTest)
#include "tst_first_run_road.moc"
