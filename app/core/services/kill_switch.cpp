#include "services/kill_switch.h"

#include "platform/vpn_facility.h"
#include "services/preferences_service.h"
#include "utils/errors.h"
#include "utils/log_category.h"

#include <QPointer>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcKillSwitch, "KillSwitch")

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
    qCInfo(lcKillSwitch, "traffic outside the tunnel blocked");
    setBlocking(true);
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
