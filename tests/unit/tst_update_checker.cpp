// The update prompt's decisions: semantic-version order, the prompt rules, the history kept in the
// preferences file across restarts, the 3-second delay before the checker exists, and what the
// dialog's buttons do.
#include "plugins/json_file_key_value_store.h"
#include "services/semantic_version.h"
#include "services/update_checker.h"
#include "services/update_prompt.h"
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
        , prompt(
              [this] {
                  ++lookups;
                  return &checker;
              },
              &opener, clock)
    {
        prompt.start();
    }

    UpdateChecker checker;
    UpdatePrompt prompt;
    int lookups = 0;
};

// The machine the application runs on, across restarts: its clock, preferences, the version
// source it reaches and the browser.
struct Machine
{
    explicit Machine(std::optional<VersionInfo> offered, const QString &installed = QStringLiteral("1.0.0"))
        : version(installed)
    {
        source.info = std::move(offered);
    }

    // One start of the application, run past the delay until the checker has decided.
    std::unique_ptr<Launch> start(KeyValueStore &store)
    {
        auto launch = std::make_unique<Launch>(source, version, store, clock, opener);
        clock.advance(UpdatePrompt::kDelay);
        QTest::qWaitFor([&] { return launch->checker.state() == UpdateChecker::State::Ready; });
        return launch;
    }
    std::unique_ptr<Launch> start() { return start(memory); }

    FakeClock clock;
    FakeKeyValueStore memory;
    FakeVersionSource source;
    FixedAppVersion version;
    RecordingUrlOpener opener;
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

    QTest::newRow("equal") << "1.0.0"
                           << "1.0.0" << 0;
    QTest::newRow("newer patch") << "1.0.1"
                                 << "1.0.0" << 1;
    QTest::newRow("newer minor beats patch") << "1.1.0"
                                             << "1.0.9" << 1;
    QTest::newRow("numbers, not text") << "1.10.0"
                                       << "1.9.0" << 1;
    QTest::newRow("major") << "2.0.0"
                           << "1.99.99" << 1;
    QTest::newRow("pre-release below release") << "1.0.0-beta"
                                               << "1.0.0" << -1;
    QTest::newRow("pre-release above older release") << "1.1.0-rc.1"
                                                     << "1.0.0" << 1;
    QTest::newRow("alpha below alpha.1") << "1.0.0-alpha"
                                         << "1.0.0-alpha.1" << -1;
    QTest::newRow("numeric identifier below alphanumeric") << "1.0.0-alpha.1"
                                                           << "1.0.0-alpha.beta" << -1;
    QTest::newRow("numeric identifiers as numbers") << "1.0.0-beta.2"
                                                    << "1.0.0-beta.11" << -1;
    QTest::newRow("rc above beta") << "1.0.0-rc.1"
                                   << "1.0.0-beta.11" << 1;
    QTest::newRow("build metadata ignored") << "1.0.0+20261215"
                                            << "1.0.0+1" << 0;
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
    QTest::addColumn<QString>("latest"); // empty: no version information
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<int>("promptedHoursAgo"); // -1: never
    QTest::addColumn<bool>("display");
    QTest::addColumn<bool>("blocked");

    QTest::newRow("no information") << "1.0.0"
                                    << ""
                                    << "" << -1 << false << false;
    QTest::newRow("equal") << "1.0.0"
                           << "1.0.0"
                           << "" << -1 << false << false;
    QTest::newRow("older offered") << "1.2.0"
                                   << "1.1.9"
                                   << "" << -1 << false << false;
    QTest::newRow("newer patch") << "1.0.0"
                                 << "1.0.1"
                                 << "" << -1 << true << false;
    QTest::newRow("pre-release below installed release") << "1.1.0"
                                                         << "1.1.0-beta.1"
                                                         << "" << -1 << false << false;
    QTest::newRow("release above installed pre-release") << "1.1.0-beta.1"
                                                         << "1.1.0"
                                                         << "" << -1 << true << false;
    QTest::newRow("unreadable offer") << "1.0.0"
                                      << "1.1"
                                      << "" << -1 << false << false;
    QTest::newRow("minimum above installed") << "1.0.0"
                                             << "1.2.0"
                                             << "1.1.0" << -1 << true << true;
    QTest::newRow("minimum above installed, prompted an hour ago") << "1.0.0"
                                                                   << "1.2.0"
                                                                   << "1.1.0" << 1 << true << true;
    QTest::newRow("minimum equal to installed") << "1.1.0"
                                                << "1.2.0"
                                                << "1.1.0" << 1 << false << false;
    QTest::newRow("minimum a pre-release above installed") << "1.1.0-beta.1"
                                                           << "1.1.0"
                                                           << "1.1.0-rc.1" << 1 << true << true;
    QTest::newRow("unreadable minimum is none") << "1.0.0"
                                                << "1.2.0"
                                                << "1.x" << -1 << true << false;
    QTest::newRow("minimum above, nothing newer offered") << "1.0.0"
                                                          << "1.0.0"
                                                          << "1.1.0" << -1 << false << false;
    QTest::newRow("prompted 2 days ago") << "1.0.0"
                                         << "1.0.1"
                                         << "" << 48 << false << false;
    QTest::newRow("prompted 71 hours ago") << "1.0.0"
                                           << "1.0.1"
                                           << "" << 71 << false << false;
    QTest::newRow("prompted 3 days ago") << "1.0.0"
                                         << "1.0.1"
                                         << "" << 72 << true << false;
    QTest::newRow("prompted a month ago") << "1.0.0"
                                          << "1.0.1"
                                          << "" << 720 << true << false;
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
    const std::optional<QDateTime> last =
        promptedHoursAgo < 0 ? std::nullopt : std::optional(now.addSecs(-3600LL * promptedHoursAgo));
    QCOMPARE(UpdateChecker::decide(installed, info, last, now), (UpdateChecker::Decision{display, blocked}));
}

void TestUpdateChecker::historySurvivesARestart()
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("preferences.json"));
    Machine machine(offer(QStringLiteral("1.1.0")));
    const auto startWithFile = [&] {
        auto store = std::make_unique<JsonFileKeyValueStore>(file);
        await(store->open());
        return store;
    };

    {
        const auto store = startWithFile();
        const auto first = machine.start(*store);
        QVERIFY(first->prompt.shown());
        first->prompt.later();
        QVERIFY(store->flush());
    }
    // The next start, two days later: the file remembers the prompt.
    machine.clock.advance(48h);
    {
        const auto store = startWithFile();
        PromptHistory history(*store);
        QCOMPARE(history.lastPromptVersion(), QStringLiteral("1.1.0"));
        QCOMPARE(history.lastPromptTime(), machine.clock.now().addSecs(-48 * 3600));
        QVERIFY(!machine.start(*store)->prompt.shown());
    }
    // And a start three days after the prompt offers it again.
    machine.clock.advance(24h);
    {
        const auto store = startWithFile();
        QVERIFY(machine.start(*store)->prompt.shown());
    }
}

void TestUpdateChecker::checkerStartsThreeSecondsAfterThePrompt()
{
    Machine machine(offer(QStringLiteral("1.1.0")));
    Launch launch(machine.source, machine.version, machine.memory, machine.clock, machine.opener);
    QSignalSpy shown(&launch.prompt, &UpdatePrompt::shownChanged);

    machine.clock.advance(UpdatePrompt::kDelay - 1ms);
    QCOMPARE(launch.lookups, 0);
    QCOMPARE(machine.source.calls, 0);
    QVERIFY(!launch.prompt.checkerStarted());
    QVERIFY(!launch.prompt.shown());

    machine.clock.advance(1ms);
    QVERIFY(launch.prompt.checkerStarted());
    QCOMPARE(launch.lookups, 1);
    QTRY_VERIFY(launch.prompt.shown());
    QCOMPARE(machine.source.calls, 1);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(launch.prompt.offeredVersion(), QStringLiteral("1.1.0"));
    QCOMPARE(launch.prompt.installedVersion(), QStringLiteral("1.0.0"));
    // Showing it is what is recorded, at that instant.
    QCOMPARE(PromptHistory(machine.memory).lastPromptTime(), machine.clock.now());
    QCOMPARE(PromptHistory(machine.memory).lastPromptVersion(), QStringLiteral("1.1.0"));

    // The checker asks the source once for the life of the application.
    machine.clock.advance(1h);
    QCOMPARE(machine.source.calls, 1);
}

void TestUpdateChecker::laterPutsThePromptOffForThreeDays()
{
    Machine machine(offer(QStringLiteral("1.0.1")));
    {
        const auto launch = machine.start();
        QVERIFY(launch->prompt.shown());
        QVERIFY(!launch->prompt.blocked());
        launch->prompt.later();
        QVERIFY(!launch->prompt.shown());
        QVERIFY(machine.opener.opened.isEmpty());
    }
    // Prompted at the end of the first start's delay; a second short of three days later: nothing.
    machine.clock.advance(72h - UpdatePrompt::kDelay - 1s);
    {
        const auto launch = machine.start();
        QCOMPARE(launch->checker.state(), UpdateChecker::State::Ready);
        QVERIFY(!launch->prompt.shown());
    }
    machine.clock.advance(1s);
    QVERIFY(machine.start()->prompt.shown());
}

void TestUpdateChecker::blockedPromptStaysAndReturnsOnTheNextStart()
{
    Machine machine(offer(QStringLiteral("1.2.0"), QStringLiteral("1.1.0")));
    {
        const auto launch = machine.start();
        QVERIFY(launch->prompt.shown());
        QVERIFY(launch->prompt.blocked());
        launch->prompt.later();
        QVERIFY(launch->prompt.shown());
        launch->prompt.update();
        QVERIFY(launch->prompt.shown());
        QCOMPARE(machine.opener.opened, QList<QUrl>{kPage});
    }
    // Restarted a minute later: shown again although it was just shown.
    machine.clock.advance(1min);
    const auto again = machine.start();
    QVERIFY(again->prompt.shown());
    QVERIFY(again->prompt.blocked());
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
    Machine machine(offer(QStringLiteral("1.1.0")));
    machine.opener.openable = openable;
    const auto launch = machine.start();
    QVERIFY(launch->prompt.shown());
    launch->prompt.update();
    QCOMPARE(machine.opener.opened, openable ? QList<QUrl>{kPage} : QList<QUrl>{});
    QVERIFY(!launch->prompt.shown());
}

void TestUpdateChecker::bodyTextFillsThePlaceholders()
{
    Machine machine(offer(QStringLiteral("1.1.0")));
    const auto launch = machine.start();
    QVERIFY(launch->prompt.shown());
    QCOMPARE(launch->prompt.bodyText(
                 QStringLiteral("{{appName}} {{currentAppStoreVersion}} > {{currentInstalledVersion}}; "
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
    Machine machine(offer(QStringLiteral("9.0.0"), QStringLiteral("9.0.0")), installed);
    machine.source.failure = failure;
    UpdateChecker checker(withSource ? &machine.source : nullptr, &machine.version, machine.memory, machine.clock);
    UpdatePrompt prompt([&checker] { return &checker; }, &machine.opener, machine.clock);
    prompt.start();
    machine.clock.advance(UpdatePrompt::kDelay);
    QTRY_COMPARE(checker.state(), UpdateChecker::State::Ready);
    QVERIFY(!prompt.shown());
    QVERIFY(machine.memory.values.isEmpty()); // nothing recorded either
}

QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "tst_update_checker.moc"
