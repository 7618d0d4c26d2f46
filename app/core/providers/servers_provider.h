#pragma once

#include "models/server_model.h"
#include "utils/logger.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace veln {

class NetworkService;
class PreferencesService;

// The server catalogue of the server list: the cached list at once, then the backend's, which is
// cached again. Only a non-empty backend list replaces the list or the cache; the list is never
// cleared.
class ServersProvider : public QObject, private Logger
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList servers READ serversForQml NOTIFY changed)
    Q_PROPERTY(LoadingState loadingState READ loadingState NOTIFY changed)
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY changed)
public:
    // ServersLoadingState
    enum class LoadingState { initial, loading, loaded, error, refreshing };
    Q_ENUM(LoadingState)

    ServersProvider(std::unique_ptr<NetworkService> network, PreferencesService &preferences, QObject *parent = nullptr);
    ~ServersProvider() override;

    // QML's instance: the provider tree creates the provider when a screen first reads it, so it
    // installs the function that gives (and on the first call creates) its instance.
    static void setInstanceSource(std::function<ServersProvider *()> source);
    static ServersProvider *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    const QList<ServerModel> &servers() const { return m_servers; }
    LoadingState loadingState() const { return m_loadingState; }
    std::optional<ServerModel> serverById(qint64 id) const;
    bool hasLoaded() const { return m_hasLoaded; }

    // Completes when the load has ended, successfully or not; never throws. Only a load that
    // has no list to show (`loading`) refuses an unforced second one.
    QCoro::Task<void> loadServers(bool forceRefresh = false);
    // For QML: starts loadServers; the task is not awaited (its outcome is in the state).
    Q_INVOKABLE void load(bool forceRefresh = false);

    // Run by the provider tree right after construction; reading the cache involves no waiting.
    QCoro::Task<void> _loadFromCacheFirst();

    // "ServersLoadingState.loaded", ...
    static QString textOf(LoadingState state);

Q_SIGNALS:
    void changed();

private:
    QVariantList serversForQml() const;
    void _saveToCache(const QList<ServerModel> &servers);

    std::unique_ptr<NetworkService> m_network;
    PreferencesService &m_preferences;
    QList<ServerModel> m_servers;
    LoadingState m_loadingState = LoadingState::initial;
    bool m_hasLoaded = false;
};

} // namespace veln
