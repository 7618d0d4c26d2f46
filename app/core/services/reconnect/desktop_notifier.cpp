#include "services/reconnect/desktop_notifier.h"

#include "i18n/translator.h"
#include "utils/log_category.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcDesktopNotifier, "DesktopNotifier")

} // namespace

namespace {
const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection sessionBus, const Translator &translator, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(sessionBus))
    , m_translator(translator)
{
}

QString DesktopNotifier::stopKey(ReconnectPolicy::StopReason reason)
{
    switch (reason) {
    case ReconnectPolicy::StopReason::CredentialsRefused:
        return QStringLiteral("reconnect_stopped_credentials");
    case ReconnectPolicy::StopReason::NotPermitted:
        return QStringLiteral("reconnect_stopped_not_permitted");
    case ReconnectPolicy::StopReason::FacilityMissing:
    case ReconnectPolicy::StopReason::None:
        return QStringLiteral("reconnect_stopped_no_facility");
    }
    return QStringLiteral("reconnect_stopped_no_facility");
}

void DesktopNotifier::tunnelDropped()
{
    notify(QStringLiteral("reconnect_dropped"), false);
}

void DesktopNotifier::tunnelRestored()
{
    notify(QStringLiteral("reconnect_restored"), false);
}

void DesktopNotifier::reconnectStopped(ReconnectPolicy::StopReason reason)
{
    notify(stopKey(reason), true);
}

void DesktopNotifier::notify(const QString &key, bool urgent)
{
    if (!m_bus.isConnected())
        return;
    const QString body = m_translator.translate(key);
    QDBusMessage call = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath, kNotificationsService,
                                                       QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(urgent ? 2 : 1)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("veln-vpn"));
    hints.insert(QStringLiteral("category"), QStringLiteral("network"));
    call << QStringLiteral("Veln VPN") << m_lastId << QStringLiteral("veln-vpn") << QStringLiteral("Veln VPN") << body
         << QStringList() << hints << (urgent ? 0 : -1);
    // Asynchronous, and never waited for: no notification server means no answer, which changes nothing.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, key] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isError()) {
            qCWarning(lcDesktopNotifier).noquote()
                << QStringLiteral("no notification shown (") + key + QStringLiteral("): ") + reply.error().message();
            return;
        }
        m_lastId = reply.value();
        qCInfo(lcDesktopNotifier).noquote() << QStringLiteral("notification shown: ") + key;
    });
}

} // namespace veln
