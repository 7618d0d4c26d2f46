#include "providers/servers_provider.h"

#include "services/network/network_service.h"
#include "services/preferences_service.h"
#include "utils/errors.h"

#include <QJSEngine>
#include <QMetaEnum>
#include <QPointer>
#include <QVariantMap>

namespace veln {

ServersProvider::ServersProvider(std::unique_ptr<NetworkService> network, PreferencesService &preferences, QObject *parent)
    : QObject(parent)
    , Logger(QStringLiteral("ServersProvider"))
    , m_network(std::move(network))
    , m_preferences(preferences)
{
}

ServersProvider::~ServersProvider() = default;

namespace {
std::function<ServersProvider *()> &instanceSource()
{
    static std::function<ServersProvider *()> source;
    return source;
}
} // namespace

void ServersProvider::setInstanceSource(std::function<ServersProvider *()> source)
{
    instanceSource() = std::move(source);
}

ServersProvider *ServersProvider::create(QQmlEngine *, QJSEngine *)
{
    ServersProvider *provider = instanceSource() ? instanceSource()() : nullptr;
    if (provider)
        QJSEngine::setObjectOwnership(provider, QJSEngine::CppOwnership);
    return provider;
}

QString ServersProvider::textOf(LoadingState state)
{
    return QStringLiteral("ServersLoadingState.") + QLatin1String(QMetaEnum::fromType<LoadingState>().valueToKey(int(state)));
}

QCoro::Task<void> ServersProvider::_loadFromCacheFirst()
{
    if (m_hasLoaded)
        co_return;
    try {
        const QList<ServerModel> cached = m_preferences.loadServers();
        if (!cached.isEmpty()) {
            m_servers = cached;
            m_loadingState = LoadingState::loaded;
            m_hasLoaded = true;
            Q_EMIT changed();
        }
    } catch (const std::exception &error) {
        log(QStringLiteral("Failed to load servers from cache: ") + errorText(error));
    }
}

QCoro::Task<void> ServersProvider::loadServers(bool forceRefresh)
{
    if (m_loadingState == LoadingState::loading && !forceRefresh)
        co_return;
    QPointer<ServersProvider> self(this);
    try {
        m_loadingState = m_servers.isEmpty() ? LoadingState::loading : LoadingState::refreshing;
        Q_EMIT changed();
        if (!forceRefresh && !m_hasLoaded) {
            auto cacheRead = _loadFromCacheFirst();
            co_await std::move(cacheRead);
        }
        auto fetched = m_network->fetchServers();
        const QList<ServerModel> servers = co_await std::move(fetched);
        if (!self)
            co_return;
        if (!servers.isEmpty()) {
            m_servers = servers;
            m_loadingState = LoadingState::loaded;
            m_hasLoaded = true;
            _saveToCache(servers);
        } else {
            // An empty catalogue counts as a failure; the cache keeps the last good list.
            m_loadingState = LoadingState::error;
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_loadingState = LoadingState::error;
        log(QStringLiteral("Failed to load servers: ") + errorText(error));
    }
    Q_EMIT changed();
}

std::optional<ServerModel> ServersProvider::serverById(qint64 id) const
{
    for (const ServerModel &server : m_servers) {
        if (server.id == id)
            return server;
    }
    return std::nullopt;
}

void ServersProvider::load(bool forceRefresh)
{
    // Fire-and-forget: loadServers never throws and reports through the state.
    loadServers(forceRefresh);
}

void ServersProvider::_saveToCache(const QList<ServerModel> &servers)
{
    m_preferences.saveServers(servers);
}

QVariantList ServersProvider::serversForQml() const
{
    // Everything a row shows; the EAP secret stays in C++.
    QVariantList out;
    for (const ServerModel &server : m_servers) {
        out << QVariantMap{{QStringLiteral("id"), server.id},
                           {QStringLiteral("name"), server.name},
                           {QStringLiteral("flag"), server.flag},
                           {QStringLiteral("country"), server.country},
                           {QStringLiteral("status"), server.status},
                           {QStringLiteral("ipAddress"), server.ipAddress.value_or(QString())}};
    }
    return out;
}

} // namespace veln
