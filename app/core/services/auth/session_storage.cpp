#include "services/auth/session_storage.h"

#include "platform/secure_store.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <limits>

namespace veln {

namespace {

const QString kVersionKey = QStringLiteral("version");
const QString kAccessTokenKey = QStringLiteral("access_token");
const QString kExpiresAtKey = QStringLiteral("expiresAt");
const QString kRefreshTokenKey = QStringLiteral("refresh_token");
const QString kRefreshExpiresAtKey = QStringLiteral("refreshExpiresAt");

std::optional<qint64> parseMilliseconds(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> integerOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() gives the default for a number with a fraction or out of range.
    constexpr qint64 kNotWhole = std::numeric_limits<qint64>::min();
    const qint64 whole = value.toInteger(kNotWhole);
    if (whole == kNotWhole)
        return std::nullopt;
    return whole;
}

} // namespace

SessionStorage::SessionStorage(SecureStore &store) : m_store(store) { }

QStringList SessionStorage::keys()
{
    return {kSession, kAccessToken, kAccessExpiration, kRefreshToken, kRefreshExpiration};
}

QString SessionStorage::encode(const SessionModel &session)
{
    // QDateTime counts whole milliseconds, so the counts are already rounded toward negative
    // infinity. Instants of today are far below 2^53 and survive JSON's doubles exactly.
    const QJsonObject document{{kVersionKey, kSessionVersion},
                               {kAccessTokenKey, session.accessToken},
                               {kExpiresAtKey, session.expiresAt.toMSecsSinceEpoch()},
                               {kRefreshTokenKey, session.refreshToken},
                               {kRefreshExpiresAtKey, session.refreshExpiresAt.toMSecsSinceEpoch()}};
    return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact));
}

std::optional<SessionModel> SessionStorage::decode(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject json = document.object();
    // A document of another version is not guessed at: it reads as no session.
    if (integerOf(json.value(kVersionKey)) != kSessionVersion)
        return std::nullopt;
    const QJsonValue accessToken = json.value(kAccessTokenKey);
    const QJsonValue refreshToken = json.value(kRefreshTokenKey);
    const std::optional<qint64> expiresAt = integerOf(json.value(kExpiresAtKey));
    const std::optional<qint64> refreshExpiresAt = integerOf(json.value(kRefreshExpiresAtKey));
    if (!accessToken.isString() || !refreshToken.isString() || !expiresAt || !refreshExpiresAt)
        return std::nullopt;
    return SessionModel{accessToken.toString(), SessionModel::instantFromEpochMs(*expiresAt), refreshToken.toString(),
                        SessionModel::instantFromEpochMs(*refreshExpiresAt)};
}

QCoro::Task<void> SessionStorage::saveSession(SessionModel session)
{
    // The one write is the moment the new session replaces the old one.
    auto written = m_store.write(kSession, encode(session));
    co_await std::move(written);
    if (m_legacyMayExist) {
        auto removed = removeLegacyEntries();
        co_await std::move(removed);
    }
}

QCoro::Task<std::optional<SessionModel>> SessionStorage::readSession()
{
    auto reading = m_store.read(kSession);
    const std::optional<QString> stored = co_await std::move(reading);
    if (stored) {
        if (const std::optional<SessionModel> session = decode(*stored))
            co_return session;
        auto cleared = clearSession();
        co_await std::move(cleared);
        co_return std::nullopt;
    }

    // Written by an earlier version, or nothing at all.
    auto readingLegacy = readLegacySession();
    const std::optional<SessionModel> legacy = co_await std::move(readingLegacy);
    if (legacy) {
        // Moved into the single entry now: saving removes the four old ones after the write,
        // so a kill in between still leaves this session readable.
        auto migrated = saveSession(*legacy);
        co_await std::move(migrated);
    }
    co_return legacy;
}

QCoro::Task<std::optional<SessionModel>> SessionStorage::readLegacySession()
{
    QCoro::Task<std::optional<QString>> reads[] = {m_store.read(kAccessToken), m_store.read(kAccessExpiration),
                                                   m_store.read(kRefreshToken), m_store.read(kRefreshExpiration)};
    std::array<std::optional<QString>, 4> entries;
    std::exception_ptr failure;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        try {
            entries[i] = co_await reads[i];
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    const auto expiresAt = parseMilliseconds(entries[1]);
    const auto refreshExpiresAt = parseMilliseconds(entries[3]);
    if (entries[0] && entries[2] && expiresAt && refreshExpiresAt) {
        co_return SessionModel{*entries[0], SessionModel::instantFromEpochMs(*expiresAt), *entries[2],
                               SessionModel::instantFromEpochMs(*refreshExpiresAt)};
    }
    if (std::any_of(entries.begin(), entries.end(), [](const auto &entry) { return entry.has_value(); })) {
        // An incomplete or unparsable set is deleted.
        auto removed = removeLegacyEntries();
        co_await std::move(removed);
    } else {
        m_legacyMayExist = false;
    }
    co_return std::nullopt;
}

QCoro::Task<void> SessionStorage::clearSession()
{
    // The old entries go first: were the process killed after the single entry went and before
    // them, the next start would read an older session back from them.
    auto removedLegacy = removeLegacyEntries();
    co_await std::move(removedLegacy);
    auto removed = m_store.remove(kSession);
    co_await std::move(removed);
}

QCoro::Task<void> SessionStorage::removeLegacyEntries()
{
    QCoro::Task<void> removals[] = {m_store.remove(kAccessToken), m_store.remove(kAccessExpiration),
                                    m_store.remove(kRefreshToken), m_store.remove(kRefreshExpiration)};
    // Every removal is awaited before the first failure is raised, so none is left running
    // unobserved. (The tasks stay locals of this frame: GCC 12 mishandles containers of tasks
    // passed by value into another coroutine.)
    std::exception_ptr failure;
    for (auto &removal : removals) {
        try {
            co_await removal;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    m_legacyMayExist = false;
}

} // namespace veln
