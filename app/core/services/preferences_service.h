#pragma once

#include "models/server_model.h"
#include "models/user_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>

#include <chrono>
#include <memory>
#include <optional>

namespace veln {

class KeyValueStore;
class SecureStore;

// Typed front of the preferences store: everything the client remembers between runs except
// the sign-in session. Getters are synchronous (answered from memory), setters fire and forget.
//
// Server passwords (EAP secrets) never reach the preferences file: the records are stored
// without "password" and the secrets live in the keychain entry "server_secrets_v1"
// (server id -> password), loaded by init() so that getters stay synchronous.
class PreferencesService
{
public:
    static inline const QString kServer = QStringLiteral("server_v3");
    static inline const QString kServerCache = QStringLiteral("server_cache_v3");
    static inline const QString kUser = QStringLiteral("user");
    static inline const QString kPrivacyNoticeAccepted = QStringLiteral("is_privacy_notice_accepted_v2");
    static inline const QString kWarningShowed = QStringLiteral("warning_showed");
    static inline const QString kPushRequested = QStringLiteral("push_requested");
    static inline const QString kVpnStartTime = QStringLiteral("vpn_start_time");
    static inline const QString kLocale = QStringLiteral("locale");
    static inline const QString kServerSecrets = QStringLiteral("server_secrets_v1");

    PreferencesService(KeyValueStore &store, SecureStore &secureStore);

    QCoro::Task<void> init();

    // Throws TypeError/FormatError (or a JSON parse FormatError) for a malformed stored value.
    std::optional<ServerModel> getServer() const;
    void setServer(const std::optional<ServerModel> &server);
    QList<ServerModel> loadServers() const;
    void saveServers(const QList<ServerModel> &servers);

    // A malformed stored user reads as none.
    std::optional<UserModel> getUser() const;
    void setUser(const UserModel &user);

    bool getIsPrivacyNoticeAccepted() const;
    void setPrivacyNoticeAccepted();
    bool getIsWarningShowed() const;
    void setWarningShowed();
    void setPushRequested();

    std::optional<qint64> getVPNStartTime() const;
    void setVPNStartTime(const QDateTime &time);
    void setVPNStartTime(std::chrono::system_clock::time_point time);
    void resetVPNStartTime();

    KeyValueStore &store() { return *m_shared; }

    // Milliseconds since the epoch, rounded towards minus infinity (as the store keeps them).
    static qint64 epochMilliseconds(std::chrono::system_clock::time_point time);

    // Whether a keychain write of the server secrets is still under way.
    bool isWritingSecrets() const;

private:
    struct SecretWrites
    {
        std::optional<QString> pending;
        bool running = false;
    };

    ServerModel withSecret(const QJsonObject &json) const;
    void rememberSecrets();
    const QList<qint64> &cachedServerIds();
    static QCoro::Task<void> writeSecrets(std::shared_ptr<SecretWrites> writes, SecureStore &store);

    KeyValueStore *m_shared = nullptr;
    KeyValueStore &m_store;
    SecureStore &m_secureStore;
    QHash<qint64, QString> m_secrets;
    // The ids in the stored catalogue cache, and the cache text they were read from.
    QString m_cachedIdsText;
    QList<qint64> m_cachedIds;
    std::shared_ptr<SecretWrites> m_secretWrites = std::make_shared<SecretWrites>();
};

} // namespace veln
