#include "token_store.h"

#include "dev_secrets.h"

#include <QJsonArray>

namespace veln::dev {

QJsonObject IssuedSession::toJson() const
{
    return QJsonObject{{QStringLiteral("access_token"), accessToken},
                       {QStringLiteral("expiresAt"), expiresAtMs},
                       {QStringLiteral("refresh_token"), refreshToken},
                       {QStringLiteral("refreshExpiresAt"), refreshExpiresAtMs}};
}

void TokenStore::setLifetimes(qint64 accessMs, qint64 refreshMs)
{
    m_accessMs = accessMs;
    m_refreshMs = refreshMs;
}

IssuedSession TokenStore::issue(qint64 userId, qint64 nowMs)
{
    dropExpired(nowMs);
    return issueInFamily(userId, DevSecrets::randomToken(QString(), 12), nowMs);
}

IssuedSession TokenStore::issueInFamily(qint64 userId, const QString &family, qint64 nowMs)
{
    IssuedSession session;
    session.accessToken = DevSecrets::randomToken(QStringLiteral("at_"));
    session.expiresAtMs = nowMs + m_accessMs;
    session.refreshToken = DevSecrets::randomToken(QStringLiteral("rt_"));
    session.refreshExpiresAtMs = nowMs + m_refreshMs;
    m_access.insert(DevSecrets::digest(session.accessToken), Entry{userId, family, session.expiresAtMs, false});
    m_refresh.insert(DevSecrets::digest(session.refreshToken), Entry{userId, family, session.refreshExpiresAtMs, false});
    return session;
}

std::optional<qint64> TokenStore::userForAccessToken(const QString &token, qint64 nowMs) const
{
    const auto it = m_access.constFind(DevSecrets::digest(token));
    // An instant equal to the expiry is already expired.
    if (it == m_access.cend() || it->expiresAtMs <= nowMs)
        return std::nullopt;
    return it->userId;
}

TokenStore::RefreshResult TokenStore::refresh(const QString &refreshToken, qint64 nowMs)
{
    const auto it = m_refresh.find(DevSecrets::digest(refreshToken));
    if (it == m_refresh.end())
        return {RefreshOutcome::Unknown, {}};
    if (it->expiresAtMs <= nowMs)
        return {RefreshOutcome::Expired, {}};
    if (it->retired) {
        revokeFamily(it->family);
        return {RefreshOutcome::Reused, {}};
    }
    it->retired = true;
    const Entry used = *it;
    dropExpired(nowMs);
    return {RefreshOutcome::Rotated, issueInFamily(used.userId, used.family, nowMs)};
}

void TokenStore::revokeSessionOf(const QString &accessToken)
{
    const auto it = m_access.constFind(DevSecrets::digest(accessToken));
    if (it != m_access.cend())
        revokeFamily(it->family);
}

void TokenStore::revokeFamily(const QString &family)
{
    m_access.removeIf([&](const auto &item) { return item.value().family == family; });
    m_refresh.removeIf([&](const auto &item) { return item.value().family == family; });
}

void TokenStore::revokeUser(qint64 userId)
{
    m_access.removeIf([&](const auto &item) { return item.value().userId == userId; });
    m_refresh.removeIf([&](const auto &item) { return item.value().userId == userId; });
}

void TokenStore::dropExpired(qint64 nowMs)
{
    m_access.removeIf([&](const auto &item) { return item.value().expiresAtMs <= nowMs; });
    m_refresh.removeIf([&](const auto &item) { return item.value().expiresAtMs <= nowMs; });
}

namespace {

QJsonArray entriesToJson(const auto &entries)
{
    QJsonArray array;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        array.append(QJsonObject{{QStringLiteral("digest"), it.key()},
                                 {QStringLiteral("userId"), it->userId},
                                 {QStringLiteral("family"), it->family},
                                 {QStringLiteral("expiresAt"), it->expiresAtMs},
                                 {QStringLiteral("retired"), it->retired}});
    }
    return array;
}

void entriesFromJson(const QJsonArray &array, auto &entries)
{
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        entries.insert(object.value(QStringLiteral("digest")).toString(),
                       {object.value(QStringLiteral("userId")).toInteger(),
                        object.value(QStringLiteral("family")).toString(),
                        object.value(QStringLiteral("expiresAt")).toInteger(),
                        object.value(QStringLiteral("retired")).toBool()});
    }
}

} // namespace

QJsonObject TokenStore::toJson() const
{
    return QJsonObject{{QStringLiteral("access"), entriesToJson(m_access)},
                       {QStringLiteral("refresh"), entriesToJson(m_refresh)}};
}

TokenStore TokenStore::fromJson(const QJsonObject &json)
{
    TokenStore store;
    entriesFromJson(json.value(QStringLiteral("access")).toArray(), store.m_access);
    entriesFromJson(json.value(QStringLiteral("refresh")).toArray(), store.m_refresh);
    return store;
}

} // namespace veln::dev
