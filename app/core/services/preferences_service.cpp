#include "services/preferences_service.h"

#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "utils/errors.h"
#include "utils/logger.h"
#include "utils/ordered_json.h"

#include <QCborArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace veln {

namespace {

QJsonDocument parse(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("FormatError: ") + error.errorString());
    return document;
}

QCborMap withoutPassword(const ServerModel &server)
{
    QCborMap json = server.toJson();
    json.remove(QStringLiteral("password"));
    return json;
}

} // namespace

PreferencesService::PreferencesService(KeyValueStore &store, SecureStore &secureStore)
    : m_store(store)
    , m_secureStore(secureStore)
{
}

QCoro::Task<void> PreferencesService::init()
{
    co_await m_store.open();
    auto read = m_secureStore.read(kServerSecrets);
    const std::optional<QString> secrets = co_await std::move(read);
    if (secrets) {
        const QJsonObject map = QJsonDocument::fromJson(secrets->toUtf8()).object();
        for (auto it = map.begin(); it != map.end(); ++it)
            m_secrets.insert(it.key().toLongLong(), it.value().toString());
    }
    m_shared = &m_store;
}

ServerModel PreferencesService::withSecret(const QJsonObject &stored) const
{
    QJsonObject json = stored;
    // A record without its secret fails to build exactly as a malformed stored value does.
    const QJsonValue id = json.value(QStringLiteral("id"));
    if (!json.contains(QStringLiteral("password")) && m_secrets.contains(id.toInteger()))
        json.insert(QStringLiteral("password"), m_secrets.value(id.toInteger()));
    return ServerModel::fromJson(json);
}

const QList<qint64> &PreferencesService::cachedServerIds()
{
    // Read from the text only when it is not the one this service wrote last: a catalogue of
    // thousands of servers is not parsed again for every change of the chosen server.
    const QString cache = m_shared->stringValue(kServerCache).value_or(QString());
    if (cache != m_cachedIdsText) {
        m_cachedIds.clear();
        for (const QJsonValue &value : QJsonDocument::fromJson(cache.toUtf8()).array())
            m_cachedIds << value.toObject().value(QStringLiteral("id")).toInteger();
        m_cachedIdsText = cache;
    }
    return m_cachedIds;
}

void PreferencesService::rememberSecrets()
{
    // The keychain entry holds the secrets of the chosen server and of the cached catalogue,
    // nothing else, so a server dropped from both is forgotten.
    QHash<qint64, QString> wanted;
    const auto collect = [&](qint64 id) {
        if (const auto it = m_secrets.constFind(id); it != m_secrets.constEnd())
            wanted.insert(id, *it);
    };
    if (const auto server = m_shared->stringValue(kServer))
        collect(QJsonDocument::fromJson(server->toUtf8()).object().value(QStringLiteral("id")).toInteger());
    for (const qint64 id : cachedServerIds())
        collect(id);
    m_secrets = wanted;
    // Written out directly, in id order: QJsonObject and QCborMap look every key up while
    // inserting it, which for thousands of servers costs more than everything else here.
    QList<qint64> ids = m_secrets.keys();
    std::sort(ids.begin(), ids.end());
    QByteArray text("{");
    for (const qint64 id : std::as_const(ids)) {
        if (text.size() > 1)
            text += ',';
        text += '"' + QByteArray::number(id) + "\":";
        text += json::compact(QCborValue(m_secrets.value(id)));
    }
    text += '}';
    // Not awaited, like every other preference write. Writes go one at a time and each writes
    // the newest set, so a slow write can never land after a newer one.
    m_secretWrites->pending = QString::fromUtf8(text);
    if (!m_secretWrites->running)
        writeSecrets(m_secretWrites, m_secureStore);
}

QCoro::Task<void> PreferencesService::writeSecrets(std::shared_ptr<SecretWrites> writes, SecureStore &store)
{
    // The state is shared with the service, so the loop may outlive it; a keychain failure is
    // logged only.
    writes->running = true;
    while (writes->pending) {
        const QString text = *std::exchange(writes->pending, std::nullopt);
        try {
            auto written = store.write(kServerSecrets, text);
            co_await std::move(written);
        } catch (const std::exception &error) {
            const QString reason = errorText(error);
            Logger(QStringLiteral("PreferencesService")).log(QStringLiteral("Keychain write failed: ") + reason);
        }
    }
    writes->running = false;
}

bool PreferencesService::isWritingSecrets() const
{
    return m_secretWrites->running;
}

std::optional<ServerModel> PreferencesService::getServer() const
{
    const auto text = m_shared->stringValue(kServer);
    if (!text)
        return std::nullopt;
    return withSecret(parse(*text).object());
}

void PreferencesService::setServer(const std::optional<ServerModel> &server)
{
    if (!server) {
        m_shared->remove(kServer);
    } else {
        m_secrets.insert(server->id, server->password);
        m_shared->setValue(kServer, QString::fromUtf8(json::compact(withoutPassword(*server))));
    }
    rememberSecrets();
}

QList<ServerModel> PreferencesService::loadServers() const
{
    const auto text = m_shared->stringValue(kServerCache);
    if (!text)
        return {};
    const QJsonDocument document = parse(*text);
    if (!document.isArray())
        throw TypeError(QStringLiteral("type 'Map' is not a subtype of type 'List<dynamic>'"));
    QList<ServerModel> servers;
    for (const QJsonValue &value : document.array()) {
        if (!value.isObject())
            throw TypeError(QStringLiteral("type is not a subtype of type 'Map<String, dynamic>'"));
        servers << withSecret(value.toObject());
    }
    return servers;
}

void PreferencesService::saveServers(const QList<ServerModel> &servers)
{
    // Written straight into one buffer: a QCborMap per server and a pass over them all took
    // longer than fetching and parsing the catalogue.
    QByteArray json("[");
    json.reserve(servers.size() * 200);
    QList<qint64> ids;
    ids.reserve(servers.size());
    for (const ServerModel &server : servers) {
        m_secrets.insert(server.id, server.password);
        if (json.size() > 1)
            json += ',';
        server.appendJson(json, false);
        ids << server.id;
    }
    json += ']';
    const QString text = QString::fromUtf8(json);
    m_shared->setValue(kServerCache, text);
    m_cachedIdsText = text;
    m_cachedIds = std::move(ids);
    rememberSecrets();
}

std::optional<UserModel> PreferencesService::getUser() const
{
    const auto text = m_shared->stringValue(kUser);
    if (!text)
        return std::nullopt;
    try {
        const QJsonDocument document = parse(*text);
        if (!document.isObject())
            return std::nullopt;
        return UserModel::fromJson(document.object());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void PreferencesService::setUser(const UserModel &user)
{
    m_shared->setValue(kUser, QString::fromUtf8(json::compact(user.toJson())));
}

bool PreferencesService::getIsPrivacyNoticeAccepted() const
{
    return m_shared->boolValue(kPrivacyNoticeAccepted).value_or(false);
}

void PreferencesService::setPrivacyNoticeAccepted()
{
    m_shared->setValue(kPrivacyNoticeAccepted, true);
}

bool PreferencesService::getIsWarningShowed() const
{
    return m_shared->boolValue(kWarningShowed).value_or(false);
}

void PreferencesService::setWarningShowed()
{
    m_shared->setValue(kWarningShowed, true);
}

void PreferencesService::setPushRequested()
{
    m_shared->setValue(kPushRequested, true);
}

std::optional<qint64> PreferencesService::getVPNStartTime() const
{
    return m_shared->intValue(kVpnStartTime);
}

void PreferencesService::setVPNStartTime(const QDateTime &time)
{
    m_shared->setValue(kVpnStartTime, time.toMSecsSinceEpoch());
}

void PreferencesService::setVPNStartTime(std::chrono::system_clock::time_point time)
{
    m_shared->setValue(kVpnStartTime, epochMilliseconds(time));
}

void PreferencesService::resetVPNStartTime()
{
    m_shared->remove(kVpnStartTime);
}

qint64 PreferencesService::epochMilliseconds(std::chrono::system_clock::time_point time)
{
    // floor, not duration_cast: one microsecond before 1970 is millisecond -1, not 0.
    return std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

} // namespace veln
