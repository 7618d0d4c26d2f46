#include "services/preferences_service.h"

#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "utils/errors.h"
#include "utils/log_category.h"
#include "utils/ordered_json.h"

#include <QCborArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcPreferencesService, "PreferencesService")

QJsonDocument parse(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("FormatError: ") + error.errorString());
    return document;
}

QHash<qint64, QString> parseSecrets(const QJsonObject &object)
{
    QHash<qint64, QString> secrets;
    for (auto it = object.begin(); it != object.end(); ++it)
        secrets.insert(it.key().toLongLong(), it.value().toString());
    return secrets;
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

PreferencesService::~PreferencesService()
{
    // A keychain write under way finishes without touching the file: the file keeps naming a
    // set the keychain still holds.
    m_secretWrites->store = nullptr;
}

QCoro::Task<void> PreferencesService::init()
{
    co_await m_store.open();
    auto read = m_secureStore.read(kServerSecrets);
    const std::optional<QString> entry = co_await std::move(read);
    const QString fileTag = m_store.stringValue(kServerSecretsTag).value_or(QString());
    SecretSet named{fileTag, {}, 0};
    bool found = false;
    if (entry) {
        const QJsonObject object = QJsonDocument::fromJson(entry->toUtf8()).object();
        const QJsonValue sets = object.value(QStringLiteral("sets"));
        if (sets.isArray()) {
            for (const QJsonValue &set : sets.toArray()) {
                if (set.toObject().value(QStringLiteral("tag")).toString() == fileTag) {
                    named.secrets = parseSecrets(set.toObject().value(QStringLiteral("secrets")).toObject());
                    found = true;
                }
            }
        } else if (fileTag.isEmpty()) {
            named.secrets = parseSecrets(object);
            found = true;
        }
    }
    if (!found && !fileTag.isEmpty()) {
        // Records without their secrets read as malformed: the catalogue is fetched again and
        // the server chosen again, rather than tried with another generation's password.
        qCWarning(lcPreferencesService, "Keychain holds no secrets for the stored servers");
    }
    m_secrets = named.secrets;
    m_secretWrites->store = &m_store;
    m_secretWrites->named = {named};
    m_shared = &m_store;
}

std::optional<QString> PreferencesService::recordText(const QString &key) const
{
    const FileValues &unwritten = m_secretWrites->unwritten;
    if (const auto it = unwritten.constFind(key); it != unwritten.constEnd())
        return *it;
    return m_shared->stringValue(key);
}

void PreferencesService::setRecordText(const QString &key, std::optional<QString> text)
{
    m_secretWrites->unwritten.insert(key, std::move(text));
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
    const QString cache = recordText(kServerCache).value_or(QString());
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
    // The set holds the secrets of the chosen server and of the cached catalogue, nothing
    // else, so a server dropped from both is forgotten.
    Secrets wanted;
    const auto collect = [&](qint64 id) {
        if (const auto it = m_secrets.constFind(id); it != m_secrets.constEnd())
            wanted.insert(id, *it);
    };
    if (const auto server = recordText(kServer))
        collect(QJsonDocument::fromJson(server->toUtf8()).object().value(QStringLiteral("id")).toInteger());
    for (const qint64 id : cachedServerIds())
        collect(id);
    m_secrets = wanted;
    // Not awaited, like every other preference write. Writes go one at a time and each writes
    // the newest set, so a slow write can never land after a newer one.
    SecretWrites &writes = *m_secretWrites;
    writes.newest = SecretSet{QString::number(QRandomGenerator::global()->generate64(), 36), m_secrets, 0};
    writes.pending = true;
    if (!writes.running)
        writeSecrets(m_secretWrites, m_secureStore);
}

QList<PreferencesService::SecretSet> PreferencesService::setsTheFileMayName(SecretWrites &writes)
{
    // The newest set whose naming the file is known to hold, and every later one: the file on
    // disk names one of them.
    const quint64 persisted = writes.store ? writes.store->persistedMark() : 0;
    qsizetype first = 0;
    for (qsizetype i = 0; i < writes.named.size(); ++i) {
        if (writes.named.at(i).mark <= persisted)
            first = i;
    }
    writes.named.remove(0, first);
    return writes.named;
}

QString PreferencesService::encodeSets(const QList<SecretSet> &sets)
{
    // Written out directly, in id order: QJsonObject and QCborMap look every key up while
    // inserting it, which for thousands of servers costs more than everything else here.
    QByteArray text(R"({"sets":[)");
    for (const SecretSet &set : sets) {
        if (&set != &sets.first())
            text += ',';
        text += R"({"tag":)" + json::compact(QCborValue(set.tag)) + R"(,"secrets":{)";
        QList<qint64> ids = set.secrets.keys();
        std::sort(ids.begin(), ids.end());
        for (const qint64 id : std::as_const(ids)) {
            if (id != ids.first())
                text += ',';
            text += '"' + QByteArray::number(id) + "\":";
            text += json::compact(QCborValue(set.secrets.value(id)));
        }
        text += "}}";
    }
    text += "]}";
    return QString::fromUtf8(text);
}

QCoro::Task<void> PreferencesService::writeSecrets(std::shared_ptr<SecretWrites> writes, SecureStore &keychain)
{
    // The state is shared with the service, so the loop may outlive it. A keychain failure is
    // logged only: the file then names a set the keychain lacks, and its records read as
    // malformed (fetched and chosen again) rather than with another generation's secrets.
    // The entry keeps the sets the file may still name until the next write after the file
    // moved on: the secrets of a server dropped from the catalogue leave with that write.
    writes->running = true;
    while (writes->store && writes->pending) {
        writes->pending = false;
        SecretSet set = writes->newest;
        const FileValues values = writes->unwritten;
        const QList<SecretSet> sets = QList<SecretSet>{set} + setsTheFileMayName(*writes);
        try {
            auto written = keychain.write(kServerSecrets, encodeSets(sets));
            co_await std::move(written);
        } catch (const std::exception &error) {
            const QString reason = errorText(error);
            qCWarning(lcPreferencesService).noquote() << QStringLiteral("Keychain write failed: ") + reason;
        }
        KeyValueStore *file = writes->store;
        if (!file)
            break;
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            if (*it)
                file->setValue(it.key(), **it);
            else
                file->remove(it.key());
            if (writes->unwritten.value(it.key()) == *it)
                writes->unwritten.remove(it.key());
        }
        file->setValue(kServerSecretsTag, set.tag);
        set.mark = file->changeMark();
        writes->named.append(set);
    }
    writes->running = false;
}

bool PreferencesService::isWritingSecrets() const
{
    return m_secretWrites->running;
}

std::optional<ServerModel> PreferencesService::getServer() const
{
    const auto text = recordText(kServer);
    if (!text)
        return std::nullopt;
    return withSecret(parse(*text).object());
}

void PreferencesService::setServer(const std::optional<ServerModel> &server)
{
    if (!server) {
        setRecordText(kServer, std::nullopt);
    } else {
        m_secrets.insert(server->id, server->password);
        setRecordText(kServer, QString::fromUtf8(json::compact(withoutPassword(*server))));
    }
    rememberSecrets();
}

QList<ServerModel> PreferencesService::loadServers() const
{
    const auto text = recordText(kServerCache);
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
    setRecordText(kServerCache, text);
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

bool PreferencesService::getConnectOnStart() const
{
    return m_shared->boolValue(kConnectOnStart).value_or(false);
}

void PreferencesService::setConnectOnStart(bool connect)
{
    m_shared->setValue(kConnectOnStart, connect);
}

void PreferencesService::setWarningShowed()
{
    m_shared->setValue(kWarningShowed, true);
}

std::optional<qint64> PreferencesService::getVpnStartTime() const
{
    return m_shared->intValue(kVpnStartTime);
}

void PreferencesService::setVpnStartTime(const QDateTime &time)
{
    m_shared->setValue(kVpnStartTime, time.toMSecsSinceEpoch());
}

void PreferencesService::setVpnStartTime(std::chrono::system_clock::time_point time)
{
    m_shared->setValue(kVpnStartTime, epochMilliseconds(time));
}

void PreferencesService::resetVpnStartTime()
{
    m_shared->remove(kVpnStartTime);
}

bool PreferencesService::getBlockOutsideTunnel() const
{
    return m_shared->boolValue(kBlockOutsideTunnel).value_or(true);
}

void PreferencesService::setBlockOutsideTunnel(bool on)
{
    m_shared->setValue(kBlockOutsideTunnel, on);
}

bool PreferencesService::getTunnelWanted() const
{
    return m_shared->boolValue(kTunnelWanted).value_or(false);
}

void PreferencesService::setTunnelWanted(bool wanted)
{
    if (wanted)
        m_shared->setValue(kTunnelWanted, true);
    else
        m_shared->remove(kTunnelWanted);
}

qint64 PreferencesService::epochMilliseconds(std::chrono::system_clock::time_point time)
{
    // floor, not duration_cast: one microsecond before 1970 is millisecond -1, not 0.
    return std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

} // namespace veln
