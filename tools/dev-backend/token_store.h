#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace veln::dev {

// A session as handed to the client: the two tokens and their expiry instants (ms since the epoch).
struct IssuedSession
{
    QString accessToken;
    qint64 expiresAtMs = 0;
    QString refreshToken;
    qint64 refreshExpiresAtMs = 0;

    // {"access_token", "expiresAt", "refresh_token", "refreshExpiresAt"}
    QJsonObject toJson() const;
};

// Access and refresh tokens, kept only as digests. Refresh tokens rotate: each refresh retires the
// token it was given and issues a new pair in the same family. Presenting a retired refresh token
// again means it leaked or a reply was replayed, so the whole family is revoked.
class TokenStore
{
public:
    enum class RefreshOutcome { Rotated, Unknown, Expired, Reused };

    struct RefreshResult
    {
        RefreshOutcome outcome = RefreshOutcome::Unknown;
        IssuedSession session; // set when Rotated
    };

    void setLifetimes(qint64 accessMs, qint64 refreshMs);
    qint64 accessLifetimeMs() const { return m_accessMs; }
    qint64 refreshLifetimeMs() const { return m_refreshMs; }

    IssuedSession issue(qint64 userId, qint64 nowMs);
    // The user an access token belongs to, if it is known, not revoked and not yet expired.
    std::optional<qint64> userForAccessToken(const QString &token, qint64 nowMs) const;
    RefreshResult refresh(const QString &refreshToken, qint64 nowMs);
    // Ends the session the access token belongs to (its whole family).
    void revokeSessionOf(const QString &accessToken);
    void revokeUser(qint64 userId);

    QJsonObject toJson() const;
    static TokenStore fromJson(const QJsonObject &json);

private:
    struct Entry
    {
        qint64 userId = 0;
        QString family;
        qint64 expiresAtMs = 0;
        bool retired = false; // refresh tokens only: already exchanged
    };

    IssuedSession issueInFamily(qint64 userId, const QString &family, qint64 nowMs);
    void revokeFamily(const QString &family);
    void dropExpired(qint64 nowMs);

    qint64 m_accessMs = 15 * 60 * 1000;
    qint64 m_refreshMs = 30LL * 24 * 3600 * 1000;
    QHash<QString, Entry> m_access;  // by digest
    QHash<QString, Entry> m_refresh; // by digest
};

} // namespace veln::dev
