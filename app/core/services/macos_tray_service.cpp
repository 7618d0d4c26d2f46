#include "services/macos_tray_service.h"

#include "engine/method_channel.h"
#include "i18n/translator.h"
#include "services/vpn_service.h"
#include "utils/errors.h"

#include <QCborMap>
#include <QPointer>

namespace veln {

MacOSTrayService::MacOSTrayService(VpnService &vpnService, BinaryMessenger &messenger)
    : Logger(QStringLiteral("MacOSTrayService"))
    , m_vpnService(vpnService)
    , m_channel(std::make_unique<MethodChannel>(kChannelName, &messenger))
{
}

MacOSTrayService::~MacOSTrayService() = default;

QCoro::Task<void> MacOSTrayService::init()
{
    // Each await below can outlast the service (the tray's answer comes through the engine's
    // event loop); what follows it checks that the service is still there.
    QPointer<MacOSTrayService> self(this);
    auto initialized = m_channel->invokeMethod(QStringLiteral("initialize"));
    co_await std::move(initialized);
    if (!self)
        co_return;
    auto first = _updateTray(m_vpnService.status());
    co_await std::move(first);
    if (!self)
        co_return;
    // For the life of the application; the listener is never removed.
    QObject::connect(m_vpnService.onChange(), &VpnStatusBroadcast::changed, &m_listening,
                     [this](VPNStatus status) { enqueue(status); }, Qt::QueuedConnection);
}

QCoro::QmlTask MacOSTrayService::refreshTooltipFromQml()
{
    return refreshTooltip();
}

void MacOSTrayService::enqueue(VPNStatus status)
{
    m_pending.push_back(status);
    if (!m_draining)
        drain(); // fire-and-forget: _updateTray never throws; the queue ends with the service
}

QCoro::Task<void> MacOSTrayService::drain()
{
    QPointer<MacOSTrayService> self(this);
    m_draining = true;
    while (!m_pending.empty()) {
        const VPNStatus status = m_pending.front();
        m_pending.pop_front();
        auto update = _updateTray(status);
        co_await std::move(update);
        if (!self)
            co_return;
    }
    m_draining = false;
}

QCoro::Task<void> MacOSTrayService::refreshTooltip()
{
    auto update = _updateTray(m_vpnService.status());
    co_await std::move(update);
}

QString MacOSTrayService::trayStatusFor(VPNStatus status)
{
    return status == VPNStatus::connected ? QStringLiteral("connected") : QStringLiteral("disconnected");
}

QString MacOSTrayService::tooltipKeyFor(VPNStatus status)
{
    switch (status) {
    case VPNStatus::connected:
        return QStringLiteral("tray_status_connected");
    case VPNStatus::disconnected:
        return QStringLiteral("tray_status_disconnected");
    case VPNStatus::connecting:
        return QStringLiteral("tray_status_connecting");
    case VPNStatus::disconnecting:
        return QStringLiteral("tray_status_disconnecting");
    }
    return QStringLiteral("tray_status_disconnected");
}

QString MacOSTrayService::_tooltipForStatus(VPNStatus status) const
{
    return Translator::instance().translate(tooltipKeyFor(status));
}

QCoro::Task<void> MacOSTrayService::_updateTray(VPNStatus status)
{
    // The tooltip is translated when sent, so a language change shows on the next update.
    QCborMap statusArgs;
    statusArgs.insert(QStringLiteral("status"), trayStatusFor(status));
    QCborMap tooltipArgs;
    tooltipArgs.insert(QStringLiteral("tooltip"), _tooltipForStatus(status));
    QPointer<MacOSTrayService> self(this);
    try {
        auto sentStatus = m_channel->invokeMethod(QStringLiteral("setStatus"), QCborValue(statusArgs));
        co_await std::move(sentStatus);
        if (!self)
            co_return;
        auto sentTooltip = m_channel->invokeMethod(QStringLiteral("setTooltip"), QCborValue(tooltipArgs));
        co_await std::move(sentTooltip);
    } catch (const std::exception &error) {
        // No portable stack trace is available; the line break keeps the line's shape.
        if (self)
            log(QStringLiteral("Failed to update tray icon: ") + errorText(error) + QLatin1Char('\n'));
    }
}

} // namespace veln
