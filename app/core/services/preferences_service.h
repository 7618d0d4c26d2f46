#pragma once

#include "records/server_model.h"
#include "records/user_model.h"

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
// without "password" and the secrets live in the keychain entry "server_secrets_v1", loaded by
// init() so that getters stay synchronous.
//
// The records and their secrets live in two stores that a kill can leave one write apart, and a
// record must never be read with another generation's secret (a rotated password, a reused id).
// So every set of secrets has a tag, the keychain entry keeps the newest set beside every set
// the preferences file may still name, and the file names its set ("server_secrets_tag"). The
// records reach the file only once the keychain holds their set: until then the getters answer
// from the values waiting here. An entry of older versions (a bare id -> password object) is
// read while the file names no set.
class PreferencesService
{
public:
    static inline const QString kServer = QStringLiteral("server_v3");
    static inline const QString kServerCache = QStringLiteral("server_cache_v3");
    static inline const QString kUser = QStringLiteral("user");
    static inline const QString kPrivacyNoticeAccepted = QStringLiteral("is_privacy_notice_accepted_v2");
    static inline const QString kWarningShowed = QStringLiteral("warning_showed");
    static inline const QString kConnectOnStart = QStringLiteral("connect_on_start");
    static inline const QString kVpnStartTime = QStringLiteral("vpn_start_time");
    static inline const QString kLocale = QStringLiteral("locale");
    static inline const QString kServerSecrets = QStringLiteral("server_secrets_v1");
    static inline const QString kServerSecretsTag = QStringLiteral("server_secrets_tag");
    static inline const QString kBlockOutsideTunnel = QStringLiteral("block_outside_tunnel");
    static inline const QString kTunnelWanted = QStringLiteral("tunnel_wanted");

    PreferencesService(KeyValueStore &store, SecureStore &secureStore);
    ~PreferencesService();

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
    // "Connect when Veln VPN starts" (off unless set).
    bool getConnectOnStart() const;
    void setConnectOnStart(bool connect);

    std::optional<qint64> getVpnStartTime() const;
    void setVpnStartTime(const QDateTime &time);
    void setVpnStartTime(std::chrono::system_clock::time_point time);
    void resetVpnStartTime();

    // "Block traffic outside the VPN": on unless the user turned it off.
    bool getBlockOutsideTunnel() const;
    void setBlockOutsideTunnel(bool on);
    // Whether the user asked for the tunnel and has not ended it (set on Connect, cleared on a
    // deliberate Disconnect): what a start after a crash reads to keep or lift a block it finds.
    bool getTunnelWanted() const;
    void setTunnelWanted(bool wanted);

    KeyValueStore &store() { return *m_shared; }

    // Milliseconds since the epoch, rounded towards minus infinity (as the store keeps them).
    static qint64 epochMilliseconds(std::chrono::system_clock::time_point time);

    // Whether a keychain write of the server secrets is still under way.
    bool isWritingSecrets() const;

private:
    using Secrets = QHash<qint64, QString>;
    struct SecretSet
    {
        QString tag;
        Secrets secrets;
        quint64 mark = 0; // the store's change mark once the file values naming it were set
    };
    // Server records waiting for their secrets to reach the keychain: key -> text (none: removal).
    using FileValues = QHash<QString, std::optional<QString>>;
    struct SecretWrites
    {
        KeyValueStore *store = nullptr; // cleared when the service goes
        SecretSet newest;
        FileValues unwritten;
        bool pending = false;
        bool running = false;
        QList<SecretSet> named; // sets whose file values were set, oldest first
    };

    std::optional<QString> recordText(const QString &key) const;
    void setRecordText(const QString &key, std::optional<QString> text);
    ServerModel withSecret(const QJsonObject &json) const;
    void rememberSecrets();
    const QList<qint64> &cachedServerIds();
    static QList<SecretSet> setsTheFileMayName(SecretWrites &writes);
    static QString encodeSets(const QList<SecretSet> &sets);
    static QCoro::Task<void> writeSecrets(std::shared_ptr<SecretWrites> writes, SecureStore &store);

    KeyValueStore *m_shared = nullptr;
    KeyValueStore &m_store;
    SecureStore &m_secureStore;
    Secrets m_secrets;
    // The ids in the stored catalogue cache, and the cache text they were read from.
    QString m_cachedIdsText;
    QList<qint64> m_cachedIds;
    std::shared_ptr<SecretWrites> m_secretWrites = std::make_shared<SecretWrites>();
};

} // namespace veln
