// The update prompt's decisions: semantic-version order, the prompt rules, the history kept in the
// preferences file across restarts, the 3-second delay before the checker exists, and what the
// dialog's buttons do.
#include "plugins/json_file_key_value_store.h"
#include "services/update/semantic_version.h"
#include "services/update/update_checker.h"
#include "services/update/update_prompt.h"
#include "support/await.h"
#include "support/fake_clock.h"
#include "support/fake_key_value_store.h"
#include "support/fake_version_source.h"
#include "support/fixed_app_version.h"
#include "support/recording_url_opener.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace veln;
using namespace veln::test;
using namespace std::chrono_literals;

namespace {

const QUrl kPage(QStringLiteral("https://velnvpn.com/download"));

VersionInfo offer(const QString &latest, const QString &minimum = QString())
{
    VersionInfo info{latest, kPage, std::nullopt};
    if (!minimum.isEmpty())
        info.minimumVersion = minimum;
    return info;
}

// One run of the application: a checker on the given store, and the prompt around the pages.
struct Launch
{
    Launch(FakeVersionSource &source, FixedAppVersion &version, KeyValueStore &store, FakeClock &clock,
           RecordingUrlOpener &opener)
        : checker(&source, &version, store, clock)
        , prompt([this] { ++lookups; return &checker; }, &opener, clock)
    {
        prompt.start();
    }

    UpdateChecker checker;
    UpdatePrompt prompt;
    int lookups = 0;
};

} // namespace

class TestUpdateChecker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void semanticVersionOrder_data();
    void semanticVersionOrder();
    void unreadableVersions_data();
    void unreadableVersions();
    void decisions_data();
    void decisions();
    void historySurvivesARestart();
    void checkerStartsThreeSecondsAfterThePrompt();
    void laterPutsThePromptOffForThreeDays();
    void blockedPromptStaysAndReturnsOnTheNextStart();
    void updateOpensThePageAndCloses_data();
    void updateOpensThePageAndCloses();
    void bodyTextFillsThePlaceholders();
    void noVersionInformationShowsNothing_data();
    void noVersionInformationShowsNothing();
};

void TestUpdateChecker::semanticVersionOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // sign of a <=> b

    QTest::newRow("equal") << "1.0.0" << "1.0.0" << 0;
    QTest::newRow("newer patch") << "1.0.1" << "1.0.0" << 1;
    QTest::newRow("newer minor beats patch") << "1.1.0" << "1.0.9" << 1;
    QTest::newRow("numbers, not text") << "1.10.0" << "1.9.0" << 1;
    QTest::newRow("major") << "2.0.0" << "1.99.99" << 1;
    QTest::newRow("pre-release below release") << "1.0.0-beta" << "1.0.0" << -1;
    QTest::newRow("pre-release above older release") << "1.1.0-rc.1" << "1.0.0" << 1;
    QTest::newRow("alpha below alpha.1") << "1.0.0-alpha" << "1.0.0-alpha.1" << -1;
    QTest::newRow("numeric identifier below alphanumeric") << "1.0.0-alpha.1" << "1.0.0-alpha.beta" << -1;
    QTest::newRow("numeric identifiers as numbers") << "1.0.0-beta.2" << "1.0.0-beta.11" << -1;
    QTest::newRow("rc above beta") << "1.0.0-rc.1" << "1.0.0-beta.11" << 1;
    QTest::newRow("build metadata ignored") << "1.0.0+20261215" << "1.0.0+1" << 0;
}

void TestUpdateChecker::semanticVersionOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const auto left = SemanticVersion::parse(a);
    const auto right = SemanticVersion::parse(b);
    QVERIFY(left && right);
    const auto result = *left <=> *right;
    QCOMPARE(result < 0 ? -1 : (result > 0 ? 1 : 0), order);
    QCOMPARE(left->toString(), a);
}

void TestUpdateChecker::unreadableVersions_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text : {"", "1.0", "v1.0.0", "01.0.0", "1.0.0-", "1.0.0-beta..1", "1.0.0-01", "1.0.0.0",
                             "99999999999999999999.0.0", "one"})
        QTest::newRow(text) << QString::fromLatin1(text);
}

void TestUpdateChecker::unreadableVersions()
{
    QFETCH(QString, text);
    QVERIFY(!SemanticVersion::parse(text));
}

void TestUpdateChecker::decisions_data()
{
    QTest::addColumn<QString>("installed");
    QTest::addColumn<QString>("latest");  // empty: no version information
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<int>("promptedHoursAgo"); // -1: never
    QTest::addColumn<bool>("display");
    QTest::addColumn<bool>("blocked");

    QTest::newRow("no information") << "1.0.0" << "" << "" << -1 << false << false;
    QTest::newRow("equal") << "1.0.0" << "1.0.0" << "" << -1 << false << false;
    QTest::newRow("older offered") << "1.2.0" << "1.1.9" << "" << -1 << false << false;
    QTest::newRow("newer patch") << "1.0.0" << "1.0.1" << "" << -1 << true << false;
    QTest::newRow("pre-release below installed release") << "1.1.0" << "1.1.0-beta.1" << "" << -1 << false << false;
    QTest::newRow("release above installed pre-release") << "1.1.0-beta.1" << "1.1.0" << "" << -1 << true << false;
    QTest::newRow("unreadable offer") << "1.0.0" << "1.1" << "" << -1 << false << false;
    QTest::newRow("minimum above installed") << "1.0.0" << "1.2.0" << "1.1.0" << -1 << true << true;
    QTest::newRow("minimum above installed, prompted an hour ago") << "1.0.0" << "1.2.0" << "1.1.0" << 1 << true << true;
    QTest::newRow("minimum equal to installed") << "1.1.0" << "1.2.0" << "1.1.0" << 1 << false << false;
    QTest::newRow("minimum a pre-release above installed") << "1.1.0-beta.1" << "1.1.0" << "1.1.0-rc.1" << 1 << true << true;
    QTest::newRow("unreadable minimum is none") << "1.0.0" << "1.2.0" << "1.x" << -1 << true << false;
    QTest::newRow("minimum above, nothing newer offered") << "1.0.0" << "1.0.0" << "1.1.0" << -1 << false << false;
    QTest::newRow("prompted 2 days ago") << "1.0.0" << "1.0.1" << "" << 48 << false << false;
    QTest::newRow("prompted 71 hours ago") << "1.0.0" << "1.0.1" << "" << 71 << false << false;
    QTest::newRow("prompted 3 days ago") << "1.0.0" << "1.0.1" << "" << 72 << true << false;
    QTest::newRow("prompted a month ago") << "1.0.0" << "1.0.1" << "" << 720 << true << false;
}

void TestUpdateChecker::decisions()
{
    QFETCH(QString, installed);
    QFETCH(QString, latest);
    QFETCH(QString, minimum);
    QFETCH(int, promptedHoursAgo);
    QFETCH(bool, display);
    QFETCH(bool, blocked);

    const QDateTime now(QDate(2026, 12, 15), QTime(9, 30), Qt::UTC);
    const std::optional<VersionInfo> info = latest.isEmpty() ? std::nullopt : std::optional(offer(latest, minimum));
    const std::optional<QDateTime> last = promptedHoursAgo < 0 ? std::nullopt
                                                               : std::optional(now.addSecs(-3600LL * promptedHoursAgo));
    QCOMPARE(UpdateChecker::decide(installed, info, last, now), (UpdateChecker::Decision{display, blocked}));
}

void TestUpdateChecker::historySurvivesARestart()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("preferences.json"));
    FakeClock clock;
    FakeVersionSource source;
    source.info = offer(QStringLiteral("1.1.0"));
    FixedAppVersion version(QStringLiteral("1.0.0"));
    RecordingUrlOpener opener;

    {
        JsonFileKeyValueStore store(file);
        await(store.open());
        Launch first(source, version, store, clock, opener);
        clock.advance(UpdatePrompt::kDelay);
        QTRY_VERIFY(first.prompt.shown());
        first.prompt.later();
        QVERIFY(store.flush());
    }

    // The next start, two days later: the file remembers the prompt.
    clock.advance(48h);
    {
        JsonFileKeyValueStore store(file);
        await(store.open());
        PromptHistory history(store);
        QCOMPARE(history.lastPromptVersion(), QStringLiteral("1.1.0"));
        QCOMPARE(history.lastPromptTime(), clock.now().addSecs(-48 * 3600));
        Launch second(source, version, store, clock, opener);
        clock.advance(UpdatePrompt::kDelay);
        QTRY_COMPARE(second.checker.state(), UpdateChecker::State::ready);
        QVERIFY(!second.prompt.shown());
    }

    // And a start three days after the prompt offers it again.
    clock.advance(24h);
    {
        JsonFileKeyValueStore store(file);
        await(store.open());
        Launch third(source, version, store, clock, opener);
        clock.advance(UpdatePrompt::kDelay);
        QTRY_VERIFY(third.prompt.shown());
    }
}

void TestUpdateChecker::checkerStartsThreeSecondsAfterThePrompt()
{
    FakeClock clock;
    FakeKeyValueStore store;
    FakeVersionSource source;
    source.info = offer(QStringLiteral("1.1.0"));
    FixedAppVersion version;
    RecordingUrlOpener opener;
    Launch launch(source, version, store, clock, opener);
    QSignalSpy shown(&launch.prompt, &UpdatePrompt::shownChanged);

    clock.advance(UpdatePrompt::kDelay - 1ms);
    QCOMPARE(launch.lookups, 0);
    QCOMPARE(source.calls, 0);
    QVERIFY(!launch.prompt.checkerStarted());
    QVERIFY(!launch.prompt.shown());

    clock.advance(1ms);
    QVERIFY(launch.prompt.checkerStarted());
    QCOMPARE(launch.lookups, 1);
    QTRY_VERIFY(launch.prompt.shown());
    QCOMPARE(source.calls, 1);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(launch.prompt.offeredVersion(), QStringLiteral("1.1.0"));
    QCOMPARE(launch.prompt.installedVersion(), QStringLiteral("1.0.0"));
    // Showing it is what is recorded, at that instant.
    QCOMPARE(PromptHistory(store).lastPromptTime(), clock.now());
    QCOMPARE(PromptHistory(store).lastPromptVersion(), QStringLiteral("1.1.0"));

    // The checker asks the source once for the life of the application.
    clock.advance(1h);
    QCOMPARE(source.calls, 1);
}

void TestUpdateChecker::laterPutsThePromptOffForThreeDays()
{
    FakeClock clock;
    FakeKeyValueStore store;
    FakeVersionSource source;
    source.info = offer(QStringLiteral("1.0.1"));
    FixedAppVersion version;
    RecordingUrlOpener opener;
    {
        Launch launch(source, version, store, clock, opener);
        clock.advance(UpdatePrompt::kDelay);
        QTRY_VERIFY(launch.prompt.shown());
        QVERIFY(!launch.prompt.blocked());
        launch.prompt.later();
        QVERIFY(!launch.prompt.shown());
        QVERIFY(opener.opened.isEmpty());
    }
    clock.advance(72h - UpdatePrompt::kDelay - 1s);
    {
        Launch launch(source, version, store, clock, opener);
        clock.advance(UpdatePrompt::kDelay);
        QTRY_COMPARE(launch.checker.state(), UpdateChecker::State::ready);
        QVERIFY(!launch.prompt.shown());
    }
    clock.advance(1s);
    {
        Launch launch(source, version, store, clock, opener);
        clock.advance(UpdatePrompt::kDelay);
        QTRY_VERIFY(launch.prompt.shown());
    }
}

void TestUpdateChecker::blockedPromptStaysAndReturnsOnTheNextStart()
{
    FakeClock clock;
    FakeKeyValueStore store;
    FakeVersionSource source;
    source.info = offer(QStringLiteral("1.2.0"), QStringLiteral("1.1.0"));
    FixedAppVersion version(QStringLiteral("1.0.0"));
    RecordingUrlOpener opener;
    {
        Launch launch(source, version, store, clock, opener);
        clock.advance(UpdatePrompt::kDelay);
        QTRY_VERIFY(launch.prompt.shown());
        QVERIFY(launch.prompt.blocked());
        launch.prompt.later();
        QVERIFY(launch.prompt.shown());
        launch.prompt.update();
        QVERIFY(launch.prompt.shown());
        QCOMPARE(opener.opened, QList<QUrl>{kPage});
    }
    // Restarted a minute later: shown again although it was just shown.
    clock.advance(1min);
    {
        Launch launch(source, version, store, clock, opener);
        clock.advance(UpdatePrompt::kDelay);
        QTRY_VERIFY(launch.prompt.shown());
        QVERIFY(launch.prompt.blocked());
    }
}

void TestUpdateChecker::updateOpensThePageAndCloses_data()
{
    QTest::addColumn<bool>("openable");
    QTest::newRow("browser opens it") << true;
    QTest::newRow("nothing can open it") << false;
}

void TestUpdateChecker::updateOpensThePageAndCloses()
{
    QFETCH(bool, openable);
    FakeClock clock;
    FakeKeyValueStore store;
    FakeVersionSource source;
    source.info = offer(QStringLiteral("1.1.0"));
    FixedAppVersion version;
    RecordingUrlOpener opener;
    opener.openable = openable;
    Launch launch(source, version, store, clock, opener);
    clock.advance(UpdatePrompt::kDelay);
    QTRY_VERIFY(launch.prompt.shown());
    launch.prompt.update();
    QCOMPARE(opener.opened, openable ? QList<QUrl>{kPage} : QList<QUrl>{});
    QVERIFY(!launch.prompt.shown());
}

void TestUpdateChecker::bodyTextFillsThePlaceholders()
{
    FakeClock clock;
    FakeKeyValueStore store;
    FakeVersionSource source;
    source.info = offer(QStringLiteral("1.1.0"));
    FixedAppVersion version(QStringLiteral("1.0.0"));
    RecordingUrlOpener opener;
    Launch launch(source, version, store, clock, opener);
    clock.advance(UpdatePrompt::kDelay);
    QTRY_VERIFY(launch.prompt.shown());
    QCOMPARE(launch.prompt.bodyText(QStringLiteral("{{appName}} {{currentAppStoreVersion}} > {{currentInstalledVersion}}; "
                                                   "{{appName}}")),
             QStringLiteral("Veln VPN 1.1.0 > 1.0.0; Veln VPN"));
}

void TestUpdateChecker::noVersionInformationShowsNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("withSource");
    QTest::addColumn<QString>("installed");
    QTest::newRow("no source configured") << QString() << false << "1.0.0";
    QTest::newRow("source fails") << "Version document: connection refused" << true << "1.0.0";
    QTest::newRow("installed version unknown") << QString() << true << "";
}

void TestUpdateChecker::noVersionInformationShowsNothing()
{
    QFETCH(QString, failure);
    QFETCH(bool, withSource);
    QFETCH(QString, installed);
    FakeClock clock;
    FakeKeyValueStore store;
    FakeVersionSource source;
    source.info = offer(QStringLiteral("9.0.0"), QStringLiteral("9.0.0"));
    source.failure = failure;
    FixedAppVersion version(installed);
    RecordingUrlOpener opener;
    UpdateChecker checker(withSource ? &source : nullptr, &version, store, clock);
    UpdatePrompt prompt([&checker] { return &checker; }, &opener, clock);
    prompt.start();
    clock.advance(UpdatePrompt::kDelay);
    QTRY_COMPARE(checker.state(), UpdateChecker::State::ready);
    QVERIFY(!prompt.shown());
    QVERIFY(store.values.isEmpty()); // nothing recorded either
}

QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "tst_update_checker.moc"
