#include "services/reconnect/reconnect_policy.h"

#include <QTest>

using namespace veln;

namespace {

using Event = ReconnectPolicy::Event;

Event eventNamed(const QString &name)
{
    static const QHash<QString, Event> events{
        {QStringLiteral("dropped"), Event::Dropped},
        {QStringLiteral("failed"), Event::AttemptFailed},
        {QStringLiteral("refused"), Event::CredentialsRefused},
        {QStringLiteral("not-permitted"), Event::NotPermitted},
        {QStringLiteral("no-facility"), Event::FacilityMissing},
        {QStringLiteral("network"), Event::NetworkChanged},
    };
    return events.value(name);
}

// "retry 1000", "refresh 0", "stop credentials": what the policy answered, in words.
QString inWords(const ReconnectPolicy::Decision &decision)
{
    switch (decision.action) {
    case ReconnectPolicy::Action::Retry:
        return QStringLiteral("retry %1").arg(decision.delay.count());
    case ReconnectPolicy::Action::RefreshCredentialsThenRetry:
        return QStringLiteral("refresh %1").arg(decision.delay.count());
    case ReconnectPolicy::Action::Stop:
        switch (decision.reason) {
        case ReconnectPolicy::StopReason::CredentialsRefused:
            return QStringLiteral("stop credentials");
        case ReconnectPolicy::StopReason::NotPermitted:
            return QStringLiteral("stop not-permitted");
        case ReconnectPolicy::StopReason::FacilityMissing:
            return QStringLiteral("stop no-facility");
        case ReconnectPolicy::StopReason::None:
            return QStringLiteral("stop none");
        }
    }
    return {};
}

} // namespace

class TestReconnectPolicy : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Events in turn ("reset" starts over, as a tunnel back up does); with the jitter in the
    // middle every wait is its base.
    void answersEachEventInTurn_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("waits double from 1 s and stay at 30 s")
            << QStringList{"dropped", "failed", "failed", "failed", "failed", "failed", "failed", "failed"}
            << QStringList{"retry 1000",  "retry 2000",  "retry 4000",  "retry 8000",
                           "retry 16000", "retry 30000", "retry 30000", "retry 30000"};
        QTest::newRow("a network change goes at once and the waits start over")
            << QStringList{"dropped", "failed", "failed", "network", "failed", "network", "network"}
            << QStringList{"retry 1000", "retry 2000", "retry 4000", "retry 0", "retry 1000", "retry 0", "retry 0"};
        QTest::newRow("a tunnel back up starts the waits over")
            << QStringList{"dropped", "failed", "failed", "reset", "dropped"}
            << QStringList{"retry 1000", "retry 2000", "retry 4000", "", "retry 1000"};
        QTest::newRow("credentials refused: fresh ones once, refused again stops")
            << QStringList{"dropped", "refused", "refused"}
            << QStringList{"retry 1000", "refresh 0", "stop credentials"};
        QTest::newRow("other failures between the two refusals still stop at the second")
            << QStringList{"refused", "failed", "failed", "refused"}
            << QStringList{"refresh 0", "retry 1000", "retry 2000", "stop credentials"};
        QTest::newRow("a tunnel back up allows fresh credentials again")
            << QStringList{"refused", "reset", "refused", "refused"}
            << QStringList{"refresh 0", "", "refresh 0", "stop credentials"};
        QTest::newRow("refused by the system: stop at once")
            << QStringList{"dropped", "not-permitted"} << QStringList{"retry 1000", "stop not-permitted"};
        QTest::newRow("no facility: stop at once") << QStringList{"no-facility"} << QStringList{"stop no-facility"};
    }
    void answersEachEventInTurn()
    {
        QFETCH(QStringList, events);
        QFETCH(QStringList, answers);
        ReconnectPolicy policy([] { return 0.5; });
        QStringList got;
        for (const QString &event : events) {
            if (event == QLatin1String("reset")) {
                policy.reset();
                got << QString();
                continue;
            }
            got << inWords(policy.next(eventNamed(event)));
        }
        QCOMPARE(got, answers);
    }

    // The jitter moves a wait by up to a fifth either way, and never past 30 s.
    void jitterStaysWithinAFifthAndTheCap_data()
    {
        QTest::addColumn<int>("failures"); // waits before the one looked at
        QTest::addColumn<double>("jitter");
        QTest::addColumn<qint64>("waitMs");
        QTest::newRow("first wait, shortest") << 0 << 0.0 << qint64(800);
        QTest::newRow("first wait, longest") << 0 << 0.999999 << qint64(1199);
        QTest::newRow("fourth wait, shortest") << 3 << 0.0 << qint64(6400);
        QTest::newRow("capped wait, shortest") << 6 << 0.0 << qint64(24000);
        QTest::newRow("capped wait, longest stays at the cap") << 6 << 0.999999 << qint64(30000);
    }
    void jitterStaysWithinAFifthAndTheCap()
    {
        QFETCH(int, failures);
        QFETCH(double, jitter);
        QFETCH(qint64, waitMs);
        ReconnectPolicy policy([jitter] { return jitter; });
        for (int i = 0; i < failures; ++i)
            policy.next(Event::AttemptFailed);
        QCOMPARE(policy.next(Event::AttemptFailed).delay.count(), waitMs);
    }

    // The default jitter differs between calls: clients dropped together do not return in step.
    void defaultJitterVaries()
    {
        QSet<qint64> seen;
        for (int i = 0; i < 20; ++i) {
            ReconnectPolicy policy;
            const auto delay = policy.next(Event::Dropped).delay.count();
            QVERIFY(delay >= 800 && delay <= 1200);
            seen.insert(delay);
        }
        QVERIFY(seen.size() > 1);
    }
};

QTEST_GUILESS_MAIN(TestReconnectPolicy)
#include "tst_reconnect_policy.moc"
