// Where the splash sends a start, the first-run steps with their stored flags, the splash's
// two-second delay on the application's clock, and which providers the tree builds when.
#include "provider_test_fixture.h"

#include "engine/engine.h"
#include "plugins/in_window_share_sheet.h"
#include "providers/onboarding_provider.h"
#if __has_include("providers/servers_provider.h")
#include "providers/servers_provider.h"
#define HAS_SERVERS 1
#endif
#include "providers/user_provider.h"
#include "providers/vpn_provider.h"
#include "services/vpn_status_broadcast.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using namespace veln;
using namespace veln::test;
using namespace std::chrono_literals;

class TestOnboardingProvider : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProviderWorld> m_world;

    void signInDirectly()
    {
        await(m_world->auth().loginWithEmail(kEmail));
        await(m_world->auth().verifyCode(kFixedCode, kEmail));
        QVERIFY(m_world->auth().session());
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<ProviderWorld>();
        QVERIFY2(m_world->start(), qPrintable(m_world->backend->errorString()));
    }

    void cleanup() { m_world.reset(); }

    void treeBuildsUserStateAtOnceAndTheRestOnFirstRead()
    {
        QVERIFY(!m_world->tree->hasUserProvider());
        m_world->tree->build();
        QVERIFY(m_world->tree->hasUserProvider());
#if __has_include("providers/vpn_provider.h")
        QVERIFY(m_world->tree->hasVpnProvider());
#endif
        QVERIFY(!m_world->tree->hasOnboardingProvider());
        QVERIFY(!m_world->tree->hasServersProvider());
#ifdef HAS_SERVERS
        ServersProvider &servers = m_world->tree->serversProvider();
        QVERIFY(m_world->tree->hasServersProvider());
        QCOMPARE(&m_world->tree->serversProvider(), &servers);
#endif
        // QML's singletons are the instances of the tree attached to the QML engine.
        QQmlEngine qml;
        QTest::ignoreMessage(QtWarningMsg, "veln::OnboardingProvider: read before the provider tree was built");
        QCOMPARE(OnboardingProvider::create(&qml, nullptr), nullptr);
        m_world->tree->attachTo(&qml);
        OnboardingProvider &onboarding = m_world->tree->onboardingProvider();
        QCOMPARE(&m_world->tree->onboardingProvider(), &onboarding);
        QCOMPARE(OnboardingProvider::create(&qml, nullptr), &onboarding);
        QCOMPARE(UserProvider::create(&qml, nullptr), &m_world->tree->userProvider());
        QCOMPARE(VpnProvider::create(&qml, nullptr), &m_world->tree->vpnProvider());
        QCOMPARE(QJSEngine::objectOwnership(&onboarding), QJSEngine::CppOwnership);

        // The tree owns the services its providers use, and tears the providers down first.
        VpnService &tunnel = *m_world->services().vpn;
        VpnStatusBroadcast *statuses = tunnel.onChange();
        QVERIFY(!statuses->isClosed());

        // Tearing the tree down disposes what it built: the connection controller closes the
        // tunnel service's status stream, and the QML singletons have nothing left to hand out.
        QSignalSpy closing(statuses, &QObject::destroyed);
        m_world->tree.reset();
        QCOMPARE(closing.size(), 1); // the service went with the tree
        QTest::ignoreMessage(QtWarningMsg, "veln::OnboardingProvider: read before the provider tree was built");
        QCOMPARE(OnboardingProvider::create(&qml, nullptr), nullptr);
    }

    void navigateFromSplash_data()
    {
        QTest::addColumn<bool>("session");
        QTest::addColumn<bool>("privacyAccepted");
        QTest::addColumn<bool>("warningShowed");
        QTest::addColumn<QString>("location");
        QTest::newRow("session, nothing stored") << true << false << false << "/main";
        QTest::newRow("session, both stored") << true << true << true << "/main";
        QTest::newRow("first start") << false << false << false << "/privacy-notice";
        QTest::newRow("only the warning stored") << false << false << true << "/privacy-notice";
        QTest::newRow("only the notice accepted") << false << true << false << "/security-warning";
        QTest::newRow("both stored") << false << true << true << "/login";
    }

    void navigateFromSplash()
    {
        QFETCH(bool, session);
        QFETCH(bool, privacyAccepted);
        QFETCH(bool, warningShowed);
        QFETCH(QString, location);
        if (session)
            signInDirectly();
        if (privacyAccepted)
            m_world->preferences().setPrivacyNoticeAccepted();
        if (warningShowed)
            m_world->preferences().setWarningShowed();
        await(m_world->tree->onboardingProvider().navigateFromSplash());
        QCOMPARE(m_world->router().location(), location);
        QCOMPARE(m_world->router().depth(), 1); // the stack was replaced
        if (session) {                          // a user who once had a session never sees the first-run screens again
            QVERIFY(m_world->preferences().getIsPrivacyNoticeAccepted());
            QVERIFY(m_world->preferences().getIsWarningShowed());
        }
    }

    void agreeingAcceptsAndMovesToTheWarning()
    {
        OnboardingProvider &onboarding = m_world->tree->onboardingProvider();
        m_world->router().go(QStringLiteral("/privacy-notice"));
        LogCapture log;
        await(onboarding.completePrivacyOnboarding());
        QVERIFY(m_world->preferences().getIsPrivacyNoticeAccepted());
        QCOMPARE(m_world->router().location(), QStringLiteral("/security-warning"));
        QCOMPARE(m_world->router().depth(), 1); // the notice was replaced
        QCOMPARE(ProviderWorld::logLines(log).filter(QStringLiteral("OnboardingProvider: ")),
                 (QStringList{QStringLiteral("OnboardingProvider: Starting agreement process")}));
    }

    void securityWarningLoadsIpInfoAndLeavesForSignIn()
    {
        OnboardingProvider &onboarding = m_world->tree->onboardingProvider();
        QSignalSpy changes(&onboarding, &OnboardingProvider::changed);
        await(onboarding.onSecurityWarningScreenOpened());
        QVERIFY(onboarding.ipInfo());
        QVERIFY(!onboarding.ipInfo()->ipAddress.isEmpty());
        QCOMPARE(changes.count(), 1);
        onboarding.skipSecurityWarning();
        QVERIFY(m_world->preferences().getIsWarningShowed());
        QCOMPARE(m_world->router().location(), QStringLiteral("/login"));
    }

    void unreachableIpServiceIsOnlyLogged()
    {
        OnboardingProvider &onboarding = m_world->tree->onboardingProvider();
        dev::DevFault fault;
        fault.dropConnection = true;
        m_world->backend->setFault(QStringLiteral("/json"), fault);
        LogCapture log;
        await(onboarding.onSecurityWarningScreenOpened());
        QVERIFY(!onboarding.ipInfo());
        QCOMPARE(ProviderWorld::logLines(log)
                     .filter(QStringLiteral("OnboardingProvider: Error loading security warning IP info: "))
                     .size(),
                 1);
    }

    void splashNavigatesAfterTwoSecondsOnlyWhileShown_data()
    {
        QTest::addColumn<bool>("leaveFirst");
        QTest::newRow("still shown") << false;
        QTest::newRow("gone before") << true;
    }

    void splashNavigatesAfterTwoSecondsOnlyWhileShown()
    {
        QFETCH(bool, leaveFirst);
        QQuickWindow window;
        window.resize(390, 844);
        Engine engine;
        m_world->tree->attachTo(engine.qmlEngine());
        engine.setWindow(&window);
        QQuickItem *root = engine.setRoot(QUrl(QStringLiteral("qrc:/qt/qml/Veln/ui/Main.qml")));
        QVERIFY(root);
        window.show();
        QObject *view = root->findChild<QObject *>(QStringLiteral("routerView"));
        QVERIFY(view);
        QTRY_COMPARE(view->property("currentScreen").toString(), QStringLiteral("AnimatedSplashScreen"));
        QPointer<QQuickItem> splash = view->property("currentItem").value<QQuickItem *>();
        QVERIFY(splash);
        if (leaveFirst) {
            m_world->router().go(QStringLiteral("/login"));
            QTRY_VERIFY(!splash);
        }
        m_world->clock.advance(1999ms);
        QCoreApplication::processEvents();
        QCOMPARE(m_world->router().location(), leaveFirst ? QStringLiteral("/login") : QStringLiteral("/"));
        m_world->clock.advance(1ms);
        QTRY_COMPARE(m_world->router().location(),
                     leaveFirst ? QStringLiteral("/login") : QStringLiteral("/privacy-notice"));
        if (leaveFirst) {
            m_world->clock.advance(10s);
            QCoreApplication::processEvents();
            QCOMPARE(m_world->router().location(), QStringLiteral("/login"));
            QVERIFY(!m_world->tree->hasOnboardingProvider()); // nothing even asked for the flow
        }
    }

    // The invite link's sheet: a dialog above the page showing the link; closing it completes the share.
    void shareSheetShowsTheLinkUntilClosed()
    {
        QQuickWindow window;
        window.resize(390, 844);
        Engine engine;
        engine.setWindow(&window);
        // The frame draws the world's router.
        m_world->router().attachTo(engine.qmlEngine());
        QQuickItem *root = engine.setRoot(QUrl(QStringLiteral("qrc:/qt/qml/Veln/ui/Main.qml")));
        QVERIFY(root);
        window.show();
        InWindowShareSheet sheet([this]() -> Router & { return m_world->router(); });
        const QUrl link(QStringLiteral("https://veln.example/?referral=42"));
        bool closed = false;
        auto sharing = [](InWindowShareSheet &sheet, QUrl link, bool &closed) -> QCoro::Task<void> {
            auto shown = sheet.share(link);
            co_await std::move(shown);
            closed = true;
        }(sheet, link, closed);
        QCOMPARE(m_world->router().stack().constLast().screen, QStringLiteral("ShareSheet"));
        QQuickItem *item = nullptr;
        QTRY_VERIFY((item = root->findChild<QQuickItem *>(QStringLiteral("shareSheet"))));
        QCOMPARE(item->property("uri").toString(), link.toString());
        QVERIFY(item->findChild<QQuickItem *>(QStringLiteral("shareSheetCopy")));
        QVERIFY(item->findChild<QQuickItem *>(QStringLiteral("shareSheetEmail")));
        QCoreApplication::processEvents();
        QVERIFY(!closed);
        QMetaObject::invokeMethod(item, "close", Q_ARG(QVariant, QVariant()));
        QTRY_VERIFY(closed);
    }
};

QTEST_MAIN(TestOnboardingProvider)
#include "tst_onboarding_provider.moc"
