#include "services/tray_service.h"

#include "engine/method_channel.h"
#include "i18n/translator.h"
#include "services/vpn_service.h"
#include "utils/errors.h"
#include "utils/log_category.h"

#include <QCborMap>
#include <QPointer>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcTrayService, "TrayService")

} // namespace

TrayService::TrayService(VpnService &vpnService, BinaryMessenger &messenger)
    : m_vpnService(vpnService)
    , m_channel(std::make_unique<MethodChannel>(kChannelName, &messenger))
{
}

TrayService::~TrayService() = default;

QCoro::Task<void> TrayService::init()
{
    // Each await below can outlast the service (the tray's answer comes through the engine's
    // event loop); what follows it checks that the service is still there.
    QPointer<TrayService> self(this);
    auto initialized = m_channel->invokeMethod(QStringLiteral("initialize"));
    co_await std::move(initialized);
    if (!self)
        co_return;
    auto first = updateTray(m_vpnService.status());
    co_await std::move(first);
    if (!self)
        co_return;
    // For the life of the application; the listener is never removed.
    QObject::connect(m_vpnService.onChange(), &VpnStatusBroadcast::changed, &m_listening,
                     [this](VpnStatus status) { enqueue(status); }, Qt::QueuedConnection);
}

QCoro::QmlTask TrayService::startRefreshTooltip()
{
    return refreshTooltip();
}

void TrayService::enqueue(VpnStatus status)
{
    m_pending.push_back(status);
    if (!m_draining)
        drain(); // fire-and-forget: updateTray never throws; the queue ends with the service
}

QCoro::Task<void> TrayService::drain()
{
    QPointer<TrayService> self(this);
    m_draining = true;
    while (!m_pending.empty()) {
        const VpnStatus status = m_pending.front();
        m_pending.pop_front();
        auto update = updateTray(status);
        co_await std::move(update);
        if (!self)
            co_return;
    }
    m_draining = false;
}

QCoro::Task<void> TrayService::refreshTooltip()
{
    auto update = updateTray(m_vpnService.status());
    co_await std::move(update);
}

QString TrayService::trayStatusFor(VpnStatus status)
{
    return status == VpnStatus::Connected ? QStringLiteral("connected") : QStringLiteral("disconnected");
}

QString TrayService::tooltipKeyFor(VpnStatus status)
{
    switch (status) {
    case VpnStatus::Connected:
        return QStringLiteral("tray_status_connected");
    case VpnStatus::Disconnected:
        return QStringLiteral("tray_status_disconnected");
    case VpnStatus::Connecting:
        return QStringLiteral("tray_status_connecting");
    case VpnStatus::Disconnecting:
        return QStringLiteral("tray_status_disconnecting");
    }
    return QStringLiteral("tray_status_disconnected");
}

QString TrayService::tooltipForStatus(VpnStatus status) const
{
    return Translator::instance().translate(tooltipKeyFor(status));
}

QCoro::Task<void> TrayService::updateTray(VpnStatus status)
{
    // The tooltip is translated when sent, so a language change shows on the next update.
    QCborMap statusArgs;
    statusArgs.insert(QStringLiteral("status"), trayStatusFor(status));
    QCborMap tooltipArgs;
    tooltipArgs.insert(QStringLiteral("tooltip"), tooltipForStatus(status));
    QPointer<TrayService> self(this);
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
            qCWarning(lcTrayService).noquote() << QStringLiteral("Failed to update tray icon: ") + errorText(error) + QLatin1Char('\n');
    }
}

} // namespace veln
