#include "services/kill_switch.h"

#include "platform/key_value_store.h"
#include "platform/vpn_facility.h"
#include "services/preferences_service.h"
#include "utils/errors.h"
#include "utils/log_category.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QPointer>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcKillSwitch, "KillSwitch")

// How long a confirmed block waits for the preferences file to hold the wish for the tunnel: a
// write that has not landed by then has failed (and said so), and the connect goes on.
constexpr int kWantedStoredWaitMs = 2000;

} // namespace

KillSwitch::KillSwitch(PreferencesService &preferences, VpnFacility &facility)
    : m_preferences(preferences)
    , m_facility(facility)
{
}

bool KillSwitch::isEnabled() const
{
    return m_preferences.getBlockOutsideTunnel();
}

bool KillSwitch::tunnelWanted() const
{
    return m_preferences.getTunnelWanted();
}

void KillSwitch::setBlocking(bool on)
{
    if (on == m_blocking)
        return;
    m_blocking = on;
    Q_EMIT blockingChanged();
}

QCoro::Task<void> KillSwitch::engage(QString serverAddress)
{
    // Wanted before the block goes up: a crash in between leaves a block the next start keeps.
    m_preferences.setTunnelWanted(true);
    if (!isEnabled())
        co_return;
    const quint64 wantedMark = m_preferences.store().changeMark();
    const QPointer<KillSwitch> self(this);
    try {
        auto blocked = m_facility.blockOutsideTunnel(serverAddress);
        co_await std::move(blocked);
    } catch (...) {
        if (self)
            m_preferences.setTunnelWanted(false);
        throw;
    }
    if (!self)
        co_return;
    // The preferences file is written on a thread of its own after this turn of the event loop:
    // a kill before that write lands would leave a block the next start takes for unwanted and
    // lifts. The block counts as confirmed once the wish is stored too (the write normally ends
    // while the tunnel's exchange still runs, so the connect is not longer for it).
    auto stored = wantedStored(wantedMark);
    co_await std::move(stored);
    if (!self)
        co_return;
    qCInfo(lcKillSwitch, "traffic outside the tunnel blocked");
    setBlocking(true);
}

QCoro::Task<void> KillSwitch::wantedStored(quint64 mark)
{
    const QPointer<KillSwitch> self(this);
    QDeadlineTimer deadline(kWantedStoredWaitMs);
    while (self && m_preferences.store().persistedMark() < mark) {
        if (deadline.hasExpired()) {
            qCWarning(lcKillSwitch, "the wish for the tunnel is not stored yet: a crash now would lift the block");
            co_return;
        }
        auto paused = QCoro::sleepFor(std::chrono::milliseconds(2));
        co_await std::move(paused);
    }
}

QCoro::Task<void> KillSwitch::release()
{
    m_preferences.setTunnelWanted(false);
    const QPointer<KillSwitch> self(this);
    try {
        auto lifted = m_facility.liftBlock();
        co_await std::move(lifted);
    } catch (const std::exception &error) {
        if (self)
            qCWarning(lcKillSwitch).noquote() << QStringLiteral("lifting the block failed - ") + errorText(error);
        co_return;
    }
    if (self)
        setBlocking(false);
}

QCoro::Task<void> KillSwitch::setEnabled(bool on, QString serverAddress)
{
    if (on == isEnabled())
        co_return;
    m_preferences.setBlockOutsideTunnel(on);
    Q_EMIT enabledChanged();
    const QPointer<KillSwitch> self(this);
    try {
        if (!on) {
            auto lifted = m_facility.liftBlock();
            co_await std::move(lifted);
            if (self)
                setBlocking(false);
        } else if (tunnelWanted() && !serverAddress.isEmpty()) {
            auto blocked = m_facility.blockOutsideTunnel(serverAddress);
            co_await std::move(blocked);
            if (self)
                setBlocking(true);
        }
    } catch (const std::exception &error) {
        if (self)
            qCWarning(lcKillSwitch).noquote() << QStringLiteral("the setting could not be applied - ") + errorText(error);
    }
}

QCoro::Task<bool> KillSwitch::recover()
{
    const QPointer<KillSwitch> self(this);
    try {
        auto probing = m_facility.blockInForce();
        const bool found = co_await std::move(probing);
        if (!self || !found)
            co_return false;
        if (tunnelWanted() && isEnabled()) {
            qCInfo(lcKillSwitch, "block of an earlier run kept: the tunnel is still wanted");
            setBlocking(true);
            co_return true;
        }
        qCInfo(lcKillSwitch, "block of an earlier run lifted: the tunnel is no longer wanted");
        auto lifted = m_facility.liftBlock();
        co_await std::move(lifted);
    } catch (const std::exception &error) {
        if (self)
            qCWarning(lcKillSwitch).noquote()
                << QStringLiteral("looking for an earlier block failed - ") + errorText(error);
    }
    co_return false;
}

} // namespace veln
