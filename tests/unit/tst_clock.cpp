#include "support/fake_clock.h"
#include "utils/clock.h"
#include "utils/system_clock.h"
#include "utils/timer.h"

#include <QCoroTask>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

using namespace veln;
using namespace std::chrono_literals;

namespace {

// "name:single:interval" — a timer started at time 0.
struct TimerPlan
{
    QString name;
    bool singleShot;
    int intervalMs;
};

} // namespace

Q_DECLARE_METATYPE(QList<TimerPlan>)

class ClockTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fakeTimersFireInDueOrder_data();
    void fakeTimersFireInDueOrder();
    void stoppedOrDestroyedTimerNeverFires();
    void restartStartsTheIntervalAgain();
    void delayCompletesWhenTheClockPasses();
    void timePointMatchesDateTime();
    void systemClockTimerFires();
    void clockTimerInQml();
};

void ClockTest::fakeTimersFireInDueOrder_data()
{
    QTest::addColumn<QList<TimerPlan>>("timers");
    QTest::addColumn<QList<int>>("advances");
    QTest::addColumn<QStringList>("fired"); // "name@ms since start", in firing order

    QTest::newRow("splash: 2 s single shot, not before")
        << QList<TimerPlan>{{"splash", true, 2000}} << QList<int>{1999} << QStringList{};
    QTest::newRow("splash: fires once at 2 s")
        << QList<TimerPlan>{{"splash", true, 2000}} << QList<int>{1999, 1, 5000} << QStringList{"splash@2000"};
    QTest::newRow("tick: 1 s periodic over 3.5 s") << QList<TimerPlan>{{"tick", false, 1000}} << QList<int>{3500}
                                                   << QStringList{"tick@1000", "tick@2000", "tick@3000"};
    QTest::newRow("refresh check 60 s and connecting 10 s interleave")
        << QList<TimerPlan>{{"refresh", false, 60000}, {"connecting", true, 10000}} << QList<int>{120000}
        << QStringList{"connecting@10000", "refresh@60000", "refresh@120000"};
    QTest::newRow("same due time: start order")
        << QList<TimerPlan>{{"a", true, 500}, {"b", true, 500}} << QList<int>{500} << QStringList{"a@500", "b@500"};
    // Due at once, again and again: fired once per advance, at the earliest instant (no endless loop).
    QTest::newRow("zero interval periodic: once per advance")
        << QList<TimerPlan>{{"zero", false, 0}} << QList<int>{0, 10} << QStringList{"zero@0", "zero@0"};
}

void ClockTest::fakeTimersFireInDueOrder()
{
    QFETCH(QList<TimerPlan>, timers);
    QFETCH(QList<int>, advances);
    QFETCH(QStringList, fired);

    FakeClock clock;
    const QDateTime start = clock.now();
    QStringList log;
    std::vector<std::unique_ptr<Timer>> owned;
    for (const TimerPlan &plan : timers) {
        owned.push_back(clock.createTimer());
        Timer *timer = owned.back().get();
        timer->setSingleShot(plan.singleShot);
        const QString name = plan.name;
        connect(timer, &Timer::timeout, this, [&log, &clock, start, name] {
            log.append(name + QLatin1Char('@') + QString::number(start.msecsTo(clock.now())));
        });
        timer->start(std::chrono::milliseconds(plan.intervalMs));
    }
    int total = 0;
    for (int step : advances) {
        clock.advance(std::chrono::milliseconds(step));
        total += step;
    }
    QCOMPARE(log, fired);
    QCOMPARE(start.msecsTo(clock.now()), qint64(total));
}

void ClockTest::stoppedOrDestroyedTimerNeverFires()
{
    FakeClock clock;
    int fired = 0;
    auto stopped = clock.createTimer();
    auto destroyed = clock.createTimer();
    for (Timer *timer : {stopped.get(), destroyed.get()}) {
        connect(timer, &Timer::timeout, this, [&fired] { ++fired; });
        timer->start(1s);
    }
    QCOMPARE(clock.activeTimerCount(), 2);
    stopped->stop();
    destroyed.reset();
    clock.advance(5s);
    QCOMPARE(fired, 0);
    QCOMPARE(clock.activeTimerCount(), 0);
}

void ClockTest::restartStartsTheIntervalAgain()
{
    FakeClock clock;
    auto timer = clock.createTimer();
    timer->setSingleShot(true);
    QSignalSpy spy(timer.get(), &Timer::timeout);
    timer->start(10s);
    clock.advance(9s);
    timer->start(10s);
    clock.advance(9s);
    QCOMPARE(spy.count(), 0);
    clock.advance(1s);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!timer->isActive());
}

void ClockTest::delayCompletesWhenTheClockPasses()
{
    FakeClock clock;
    QCoro::Task<void> waiting = clock.delay(2s);
    clock.advance(1999ms);
    QCoreApplication::processEvents();
    QVERIFY(!waiting.isReady());
    clock.advance(1ms);
    QTRY_VERIFY(waiting.isReady());
}

void ClockTest::timePointMatchesDateTime()
{
    FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC));
    const auto point = clock.nowTimePoint();
    QCOMPARE(std::chrono::duration_cast<std::chrono::milliseconds>(point.time_since_epoch()).count(),
             clock.now().toMSecsSinceEpoch());
    QCOMPARE(Clock::toDateTime(point), clock.now());
    QCOMPARE(Clock::toTimePoint(Clock::toDateTime(point)), point);
}

void ClockTest::systemClockTimerFires()
{
    SystemClock clock;
    auto timer = clock.createTimer();
    timer->setSingleShot(true);
    QSignalSpy spy(timer.get(), &Timer::timeout);
    timer->start(0ms);
    QTRY_COMPARE(spy.count(), 1);
    QVERIFY(!timer->isActive());
}

void ClockTest::clockTimerInQml()
{
    FakeClock clock;
    QQmlEngine engine;
    clock.attachTo(&engine);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import Veln
        QtObject {
            property int once: 0
            property int ticks: 0
            property ClockTimer splash: ClockTimer { interval: 2000; running: true; onTriggered: once++ }
            property ClockTimer tick: ClockTimer { interval: 1000; repeat: true; running: true; onTriggered: ticks++ }
        })",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    clock.advance(1999ms);
    QCOMPARE(object->property("once").toInt(), 0);
    QCOMPARE(object->property("ticks").toInt(), 1);
    clock.advance(1ms);
    QCOMPARE(object->property("once").toInt(), 1);
    QCOMPARE(object->property("ticks").toInt(), 2);
    QObject *splash = qvariant_cast<QObject *>(object->property("splash"));
    QVERIFY(!splash->property("running").toBool());
    clock.advance(10s);
    QCOMPARE(object->property("once").toInt(), 1);
    QCOMPARE(object->property("ticks").toInt(), 12);
    object.reset(); // the screen going away cancels its timers
    QCOMPARE(clock.activeTimerCount(), 0);
}

QTEST_MAIN(ClockTest)
#include "tst_clock.moc"
