#include "providers/servers_provider.h"

#include "providers/provider_tree.h"
#include "services/network/network_service.h"
#include "services/preferences_service.h"
#include "utils/errors.h"
#include "utils/log_category.h"

#include <QMetaEnum>
#include <QPointer>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcServersProvider, "ServersProvider")

} // namespace

ServersProvider::ServersProvider(std::unique_ptr<NetworkService> network, PreferencesService &preferences,
                                 AppConfig::PingTargets pingTargets, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_network(std::move(network))
    , m_preferences(preferences)
    , m_model(pingTargets, clock)
{
}

ServersProvider::~ServersProvider() = default;

ServersProvider *ServersProvider::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    return ProviderTree::qmlSingleton<ServersProvider>(qmlEngine);
}

void ServersProvider::notifyListeners()
{
    m_loadingStateNotifier.update(m_loadingState, [this] { Q_EMIT loadingStateChanged(); });
    m_hasLoadedNotifier.update(m_hasLoaded, [this] { Q_EMIT hasLoadedChanged(); });
    Q_EMIT changed();
}

void ServersProvider::setServers(const QList<ServerModel> &servers)
{
    m_servers = servers;
    m_model.setServers(servers);
}

QString ServersProvider::textOf(LoadingState state)
{
    QString key = QString::fromLatin1(QMetaEnum::fromType<LoadingState>().valueToKey(int(state)));
    if (!key.isEmpty())
        key[0] = key[0].toLower();
    return QStringLiteral("ServersLoadingState.") + key;
}

QCoro::Task<void> ServersProvider::loadFromCacheFirst()
{
    if (m_hasLoaded)
        co_return;
    try {
        const QList<ServerModel> cached = m_preferences.loadServers();
        if (!cached.isEmpty()) {
            setServers(cached);
            m_loadingState = LoadingState::Loaded;
            m_hasLoaded = true;
            notifyListeners();
        }
    } catch (const std::exception &error) {
        qCWarning(lcServersProvider).noquote()
            << QStringLiteral("Failed to load servers from cache: ") + errorText(error);
    }
}

QCoro::Task<void> ServersProvider::loadServers(bool forceRefresh)
{
    if (m_loadingState == LoadingState::Loading && !forceRefresh)
        co_return;
    QPointer<ServersProvider> self(this);
    try {
        m_loadingState = m_servers.isEmpty() ? LoadingState::Loading : LoadingState::Refreshing;
        notifyListeners();
        if (!forceRefresh && !m_hasLoaded) {
            auto cacheRead = loadFromCacheFirst();
            co_await std::move(cacheRead);
        }
        auto fetched = m_network->fetchServers();
        const QList<ServerModel> servers = co_await std::move(fetched);
        if (!self)
            co_return;
        if (!servers.isEmpty()) {
            setServers(servers);
            m_loadingState = LoadingState::Loaded;
            m_hasLoaded = true;
            saveToCache(servers);
        } else {
            // An empty catalogue counts as a failure; the cache keeps the last good list.
            m_loadingState = LoadingState::Error;
        }
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        m_loadingState = LoadingState::Error;
        qCWarning(lcServersProvider).noquote() << QStringLiteral("Failed to load servers: ") + errorText(error);
    }
    notifyListeners();
}

std::optional<ServerModel> ServersProvider::serverById(qint64 id) const
{
    for (const ServerModel &server : m_servers) {
        if (server.id == id)
            return server;
    }
    return std::nullopt;
}

QCoro::QmlTask ServersProvider::load(bool forceRefresh)
{
    return loadServers(forceRefresh);
}

void ServersProvider::saveToCache(const QList<ServerModel> &servers)
{
    m_preferences.saveServers(servers);
}

} // namespace veln
