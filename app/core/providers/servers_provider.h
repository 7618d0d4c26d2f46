#pragma once

#include "records/server_model.h"
#include "providers/server_list_model.h"
#include "providers/server_search_model.h"
#include "utils/change_notifier.h"

#include <QCoroQmlTask>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace veln {

class NetworkService;
class PreferencesService;
class Clock;

// The server catalogue of the server list: the cached list at once, then the backend's, which is
// cached again. Only a non-empty backend list replaces the list or the cache; the list is never
// cleared.
class ServersProvider : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(veln::ServerListModel *servers READ model CONSTANT)
    // The catalogue as the server list's search field filters it (its query is the field's text).
    Q_PROPERTY(veln::ServerSearchModel *results READ results CONSTANT)
    Q_PROPERTY(LoadingState loadingState READ loadingState NOTIFY loadingStateChanged)
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY hasLoadedChanged)
public:
    // ServersLoadingState. QML reads enumeration values only when they begin with a capital:
    // ServersProvider.Loading, ...
    enum class LoadingState {
        Initial,
        Loading,
        Loaded,
        Error,
        Refreshing,
    };
    Q_ENUM(LoadingState)

    // The list measures its pings within `pingTargets` (the configuration's), on `clock`'s time.
    ServersProvider(std::unique_ptr<NetworkService> network, PreferencesService &preferences,
                    AppConfig::PingTargets pingTargets, Clock &clock, QObject *parent = nullptr);
    ~ServersProvider() override;

    // QML's instance: the provider tree's (C++-owned), created on this first read.
    static ServersProvider *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    const QList<ServerModel> &servers() const { return m_servers; }
    ServerListModel *model() { return &m_model; }
    ServerSearchModel *results() { return &m_results; }
    LoadingState loadingState() const { return m_loadingState; }
    std::optional<ServerModel> serverById(qint64 id) const;
    bool hasLoaded() const { return m_hasLoaded; }

    // Completes when the load has ended, successfully or not; never throws. Only a load that
    // has no list to show (`loading`) refuses an unforced second one.
    QCoro::Task<void> loadServers(bool forceRefresh = false);
    // For QML: loadServers, awaitable (pull-to-refresh closes its indicator when it completes).
    Q_INVOKABLE QCoro::QmlTask load(bool forceRefresh = false);

    // Run by the provider tree right after construction; reading the cache involves no waiting.
    QCoro::Task<void> loadFromCacheFirst();

    // "ServersLoadingState.loaded", ...
    static QString textOf(LoadingState state);

Q_SIGNALS:
    void changed();
    void loadingStateChanged();
    void hasLoadedChanged();

private:
    void notifyListeners();
    void setServers(const QList<ServerModel> &servers);
    void saveToCache(const QList<ServerModel> &servers);

    std::unique_ptr<NetworkService> m_network;
    PreferencesService &m_preferences;
    QList<ServerModel> m_servers;
    ServerListModel m_model;
    ServerSearchModel m_results{m_model};
    ChangeNotifier<LoadingState> m_loadingStateNotifier;
    ChangeNotifier<bool> m_hasLoadedNotifier;
    LoadingState m_loadingState = LoadingState::Initial;
    bool m_hasLoaded = false;
};

} // namespace veln
