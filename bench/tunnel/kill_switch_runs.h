#pragma once
// What the kill switch costs a connect, measured the same way on either facility: connects with
// "Block traffic outside the VPN" on and off, alternating run by run (each "on" run puts the
// block up afresh, the user's Disconnect lifts it), beside the order a connect had before (the
// block in force first, then the tunnel), and the facility's block and lift calls alone.

#include "figures.h"
#include "service_driver.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace veln::bench {

template<class Facility>
class KillSwitchRuns
{
public:
    // pause: how long before each Connect a run waits (see idle()); the facility's own clean-up
    // after a Disconnect sets it.
    KillSwitchRuns(ServiceDriver &driver, Facility &facility, QString serverAddress, std::chrono::milliseconds pause)
        : m_driver(driver)
        , m_service(driver.service())
        , m_facility(facility)
        , m_serverAddress(std::move(serverAddress))
        , m_pause(pause)
    {
        // When the block of an "on" run was confirmed, from the Connect press.
        QObject::connect(&m_service.killSwitch(), &KillSwitch::blockingChanged, &m_listener, [this] {
            if (m_service.killSwitch().blocking())
                blockedAfter.values << ms(Clock::now() - m_pressed);
        });
    }

    // One connect each way, not counted: the first pays for start-ups (a daemon, caches).
    bool warmUp()
    {
        Figures warm;
        return connectOnce(true, warm) && connectOnce(false, warm);
    }

    // One round: on and off around a connect in the order before (which goes first alternates
    // with i), then the block and the lift alone.
    bool round(int i)
    {
        const bool onFirst = i % 2 == 0;
        if (!connectOnce(onFirst, onFirst ? on : off) || !blockThenConnect(sequential)
            || !connectOnce(!onFirst, onFirst ? off : on))
            return false;
        // Neighbouring runs paired: a shared machine's load drifts more than the switch costs.
        pairedOn.values << on.values.last() - off.values.last();
        pairedSequential.values << sequential.values.last() - off.values.last();
        idle();
        const Clock::time_point blockStart = Clock::now();
        if (!QCoro::waitFor(ok(m_facility.blockOutsideTunnel(m_serverAddress))))
            return false;
        const Clock::time_point liftStart = Clock::now();
        block.values << ms(liftStart - blockStart);
        steps.add(m_facility.lastBlockSteps());
        if (!QCoro::waitFor(ok(m_facility.liftBlock())))
            return false;
        lift.values << ms(Clock::now() - liftStart);
        return true;
    }

    // A person's Connect comes a while after the last Disconnect: what the system finishes in
    // that while (a removed table freed, a deleted profile's bridge taken away) a block put up
    // at once would wait for. Nobody connects again that fast.
    void idle() const
    {
        QEventLoop loop;
        QTimer::singleShot(m_pause, &loop, &QEventLoop::quit);
        loop.exec();
    }

    void print() const
    {
        std::printf("%s\n", qPrintable(off.line("connect -> connected, switch off")));
        std::printf("%s\n", qPrintable(on.line("connect -> connected, switch on")));
        std::printf("added by the switch (medians): %.2f ms\n", on.median() - off.median());
        std::printf("%s\n", qPrintable(pairedOn.line("added by the switch, run by run")));
        std::printf("%s\n", qPrintable(blockedAfter.line("switch on: connect -> block confirmed")));
        std::printf("%s\n", qPrintable(sequential.line("block, then connect -> connected (before)")));
        std::printf("added that way (medians): %.2f ms\n", sequential.median() - off.median());
        std::printf("%s\n", qPrintable(pairedSequential.line("added that way, run by run")));
        std::printf("%s\n", qPrintable(block.line("blockOutsideTunnel() alone")));
        std::printf("%s\n", qPrintable(lift.line("liftBlock() alone")));
        steps.print("blockOutsideTunnel() step by step:");
    }

    Figures off, on, sequential, pairedOn, pairedSequential, block, lift, blockedAfter;
    StepFigures steps;

private:
    // Connect with the switch as given, until the connected broadcast; then the user's own
    // Disconnect, which lifts the block, so every "on" run puts it up afresh.
    bool connectOnce(bool switchOn, Figures &into)
    {
        QCoro::waitFor(m_service.setBlockOutsideTunnel(switchOn));
        idle();
        const Clock::time_point start = Clock::now();
        m_pressed = start;
        QCoro::waitFor(m_service.connect());
        if (!m_driver.waitStatus(VpnStatus::Connected)) {
            std::fprintf(stderr, "connect failed: %s\n", qPrintable(m_facility.lastFailure()));
            return false;
        }
        into.values << ms(m_driver.broadcastAt() - start);
        QCoro::waitFor(m_service.disconnect(true));
        return m_driver.waitStatus(VpnStatus::Disconnected);
    }

    // The order a connect had before the block and the tunnel were asked for together: the
    // block first, the tunnel once it is in force (the switch off, so the service adds nothing).
    bool blockThenConnect(Figures &into)
    {
        QCoro::waitFor(m_service.setBlockOutsideTunnel(false));
        idle();
        const Clock::time_point start = Clock::now();
        if (!QCoro::waitFor(ok(m_facility.blockOutsideTunnel(m_serverAddress))))
            return false;
        QCoro::waitFor(m_service.connect());
        if (!m_driver.waitStatus(VpnStatus::Connected))
            return false;
        into.values << ms(m_driver.broadcastAt() - start);
        QCoro::waitFor(m_service.disconnect(true));
        return m_driver.waitStatus(VpnStatus::Disconnected) && QCoro::waitFor(ok(m_facility.liftBlock()));
    }

    ServiceDriver &m_driver;
    VpnService &m_service;
    Facility &m_facility;
    const QString m_serverAddress;
    const std::chrono::milliseconds m_pause;
    QObject m_listener;
    Clock::time_point m_pressed;
};

} // namespace veln::bench
