// The user state against the development backend: sign-in steps, the refresh check on a
// hand-driven clock, logout and deletion with a failing backend, and the invite link.
#include "support/test_translator.h"
#include "provider_test_fixture.h"

#include "providers/user_provider.h"
#include "i18n/translator.h"

#include <QSignalSpy>
#include <QtTest>

using namespace veln;
using namespace veln::test;
using namespace std::chrono_literals;

class TestUserProvider : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProviderWorld> m_world;

    UserProvider &provider() { return m_world->tree->userProvider(); }

    static QString translated(const char *key) { return test::testTranslator().translate(QString::fromLatin1(key)); }

    // Signs in with the e-mailed code and waits for the forced fetch that the sign-in leads to.
    void signIn()
    {
        QVERIFY(await(provider().loginWithEmail(kEmail)));
        QVERIFY(await(provider().verifyCode(kFixedCode, kEmail)));
        QTRY_VERIFY(provider().user().has_value());
        QCOMPARE(provider().user()->email, kEmail);
    }

    void advanceMinutes(int minutes)
    {
        for (int i = 0; i < minutes; ++i) {
            m_world->clock.advance(60s);
            QCoreApplication::processEvents();
        }
    }

private Q_SLOTS:
    void init()
    {
        m_world = std::make_unique<ProviderWorld>();
        QVERIFY2(m_world->start(), qPrintable(m_world->backend->errorString()));
        m_world->tree->build();
    }

    void cleanup() { m_world.reset(); }

    void signedOutStartHasNoUserAndNoTimer()
    {
        QVERIFY(!provider().isAuthorized());
        QVERIFY(!provider().user());
        QVERIFY(!provider().isRefreshTimerActive());
    }

    void refreshCheckFetchesOnlyThirtyMinutesAfterSuccess()
    {
        signIn();
        QTRY_COMPARE(m_world->requests("/users/current"), 1);
        QVERIFY(provider().isRefreshTimerActive());
        advanceMinutes(29);
        QCOMPARE(m_world->requests("/users/current"), 1);
        advanceMinutes(1); // exactly 30 minutes after the last success
        QTRY_COMPARE(m_world->requests("/users/current"), 2);
        QTRY_VERIFY(provider().lastUserFetchAt() == m_world->clock.now().toLocalTime());
        advanceMinutes(1);
        QCOMPARE(m_world->requests("/users/current"), 2);
    }

    void failedFetchKeepsUserAndIsRetriedAtNextTick()
    {
        LogCapture log;
        signIn();
        QTRY_COMPARE(m_world->requests("/users/current"), 1);
        dev::DevFault fault;
        fault.status = 500;
        fault.times = 1;
        m_world->backend->setFault(QStringLiteral("/backend/users/current"), fault);
        advanceMinutes(30);
        QTRY_COMPARE(m_world->requests("/users/current"), 2);
        QTRY_VERIFY(
            ProviderWorld::logLines(log).filter(QStringLiteral("UserProvider: Failed to fetch current user: ")).size()
            == 1);
        QVERIFY(provider().user());
        advanceMinutes(1);
        QTRY_COMPARE(m_world->requests("/users/current"), 3);
        QTRY_VERIFY(provider().lastUserFetchAt() == m_world->clock.now().toLocalTime());
        QVERIFY(m_world->notices->texts().isEmpty());
    }

    void secondGoogleTapDoesNothingAndCancelShowsNothing()
    {
        auto first = provider().googleLogin();
        QTRY_COMPARE(m_world->google.started, 1);
        QVERIFY(provider().isLoading());
        QCOMPARE(await(provider().googleLogin()), false);
        QCOMPARE(m_world->google.started, 1);
        m_world->google.cancel();
        QCOMPARE(await(std::move(first)), false);
        QVERIFY(!provider().isLoading());
        QVERIFY(m_world->notices->texts().isEmpty());
    }

    // A second e-mail step while one runs is refused: no second request, no second answer.
    void secondEmailStepWhileOneRunsSendsNothing_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("request code") << QStringLiteral("/auth/request-code");
        QTest::newRow("verify code") << QStringLiteral("/auth/verify-code");
    }

    void secondEmailStepWhileOneRunsSendsNothing()
    {
        QFETCH(QString, endpoint);
        const bool verifying = endpoint == QStringLiteral("/auth/verify-code");
        if (verifying)
            QVERIFY(await(provider().loginWithEmail(kEmail)));
        auto step = [&] {
            return verifying ? provider().verifyCode(kFixedCode, kEmail) : provider().loginWithEmail(kEmail);
        };
        m_world->backend->setFault(QStringLiteral("/backend") + endpoint, dev::DevFault{.delayMs = 300});
        auto first = step();
        QTRY_COMPARE(m_world->requests(endpoint), 1);
        QVERIFY(provider().isLoading());
        QCOMPARE(await(step()), false);
        QVERIFY(provider().isLoading());
        QCOMPARE(await(std::move(first)), true);
        QVERIFY(!provider().isLoading());
        QCOMPARE(m_world->requests(endpoint), 1);
        QVERIFY(m_world->notices->texts().isEmpty());
    }

    void rejectedAddressSendsNothing()
    {
        QSignalSpy changes(&provider(), &UserProvider::changed);
        QCOMPARE(await(provider().loginWithEmail(QStringLiteral("lin@example"))), false);
        QCOMPARE(m_world->requests("/auth/request-code"), 0);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(m_world->notices->texts(), QStringList{translated("incorrect_email")});
    }

    void codeRequestFailureNotice_data()
    {
        QTest::addColumn<bool>("envelope");
        QTest::addColumn<QString>("notice");
        QTest::newRow("failure envelope") << true << QStringLiteral("Injected failure");
        QTest::newRow("connection dropped") << false << translated("authorization_failed");
    }

    void codeRequestFailureNotice()
    {
        QFETCH(bool, envelope);
        QFETCH(QString, notice);
        LogCapture log;
        dev::DevFault fault;
        if (envelope)
            fault.status = 200; // a failure envelope in a successful reply
        else
            fault.dropConnection = true;
        m_world->backend->setFault(QStringLiteral("/backend/auth/request-code"), fault);
        QCOMPARE(await(provider().loginWithEmail(kEmail)), false);
        QVERIFY(!provider().isLoading());
        QCOMPARE(m_world->notices->texts(), QStringList{notice});
        QCOMPARE(ProviderWorld::logLines(log).filter(QStringLiteral("UserProvider: Failed to send code: ")).size(), 1);
    }

    void logoutWithBackendUnreachableStillSignsOut()
    {
        signIn();
        m_world->router().go(QStringLiteral("/main"));
        QCOMPARE(m_world->router().location(), QStringLiteral("/main"));
        LogCapture log;
        dev::DevFault fault;
        fault.dropConnection = true;
        m_world->backend->setFault(QStringLiteral("/backend/users/logout"), fault);
        await(provider().logout());
        QVERIFY(!provider().isAuthorized());
        QTRY_COMPARE(m_world->router().location(), QStringLiteral("/login"));
        QVERIFY(!provider().user());
        QVERIFY(!provider().isRefreshTimerActive());
        QCOMPARE(ProviderWorld::logLines(log).filter(QStringLiteral("UserProvider: Failed to call logout API: ")).size(),
                 1);
    }

    void failedDeletionKeepsUserSignedIn()
    {
        signIn();
        LogCapture log;
        dev::DevFault fault;
        fault.status = 500;
        m_world->backend->setFault(QStringLiteral("/backend/users/delete"), fault);
        await(provider().deleteAccount());
        QVERIFY(provider().isAuthorized());
        QCOMPARE(m_world->notices->texts(), QStringList{translated("failed_to_delete_account")});
        QCOMPARE(ProviderWorld::logLines(log).filter(QStringLiteral("UserProvider: Failed to delete account: ")).size(),
                 1);
    }

    void deletionSignsOut()
    {
        signIn();
        LogCapture log;
        await(provider().deleteAccount());
        QVERIFY(!provider().isAuthorized());
        QVERIFY(ProviderWorld::logLines(log).contains(QStringLiteral("UserProvider: Account deleted successfully")));
        QTRY_VERIFY(!provider().user());
    }

    void sharingWithoutUserReportsEventThenFails()
    {
        LogCapture log;
        await(provider().shareInviteLink());
        QTRY_COMPARE(m_world->analytics().events, QStringList{QStringLiteral("share_invite_link_pressed")});
        QVERIFY(ProviderWorld::logLines(log).contains(
            QStringLiteral("UserProvider: Failed to share invite link: User not found")));
        QCOMPARE(m_world->notices->texts(), QStringList{translated("failed_to_generate_invite_link")});
        QVERIFY(m_world->shareSheet->shared.isEmpty());
    }

    void sharingOpensTheSheetWithTheReferralLink()
    {
        signIn();
        await(provider().shareInviteLink());
        QCOMPARE(m_world->shareSheet->shared.size(), 1);
        QCOMPARE(m_world->shareSheet->shared.first().toString(), m_world->config->siteUrl.toString()
                                                                     + QStringLiteral("?referral=")
                                                                     + QString::number(provider().user()->id));
        QVERIFY(m_world->notices->texts().isEmpty());
    }

    void expiredStoredSessionEndsInInit()
    {
        signIn();
        m_world->router().go(QStringLiteral("/main"));
        // A later start, a year on: the stored refresh token has run out.
        m_world->clock.setNow(m_world->clock.now().addYears(1));
        UserProvider::Collaborators collaborators{m_world->router(),
                                                  m_world->auth(),
                                                  m_world->preferences(),
                                                  m_world->analytics(),
                                                  *m_world->services().snackBar,
                                                  *m_world->services().referral,
                                                  nullptr,
                                                  m_world->clock,
                                                  *m_world->services().translator};
        UserProvider later(collaborators, m_world->services().newNetworkService());
        await(later.init());
        QVERIFY(!later.isAuthorized());
        QVERIFY(!later.user());
        QTRY_COMPARE(m_world->router().location(), QStringLiteral("/login"));
    }

    void validSessionShowsCachedUserAtOnce()
    {
        signIn();
        const int fetches = m_world->requests("/users/current");
        UserProvider::Collaborators collaborators{m_world->router(),
                                                  m_world->auth(),
                                                  m_world->preferences(),
                                                  m_world->analytics(),
                                                  *m_world->services().snackBar,
                                                  *m_world->services().referral,
                                                  nullptr,
                                                  m_world->clock,
                                                  *m_world->services().translator};
        UserProvider later(collaborators, m_world->services().newNetworkService());
        auto starting = later.init();
        QCOMPARE(later.user()->email, kEmail); // from the cache, before any reply
        QVERIFY(later.isRefreshTimerActive());
        await(std::move(starting));
        QTRY_COMPARE(m_world->requests("/users/current"), fetches + 1);
    }
};

QTEST_GUILESS_MAIN(TestUserProvider)
#include "tst_user_provider.moc"
