#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace veln {

// The signed-in user's tokens. Instants are local date-times built from epoch milliseconds.
// Validity is judged against the clock at the moment of the question, with no margin:
// a token whose instant equals now is already expired.
struct SessionModel
{
    QString accessToken;
    QDateTime expiresAt;
    QString refreshToken;
    QDateTime refreshExpiresAt;

    // Reads "access_token", "expiresAt", "refresh_token", "refreshExpiresAt"; other keys are
    // ignored. Throws TypeError for a missing key, a non-string token or a non-integer instant.
    static SessionModel fromJson(const QJsonObject &json);
    static QDateTime instantFromEpochMs(qint64 milliseconds);

    bool isAccessTokenValid(const QDateTime &now = QDateTime::currentDateTime()) const { return expiresAt > now; }
    bool isRefreshTokenValid(const QDateTime &now = QDateTime::currentDateTime()) const
    {
        return refreshExpiresAt > now;
    }
    bool needsRefresh(const QDateTime &now = QDateTime::currentDateTime()) const
    {
        return !isAccessTokenValid(now) && isRefreshTokenValid(now);
    }
    bool isFullyExpired(const QDateTime &now = QDateTime::currentDateTime()) const { return !isRefreshTokenValid(now); }

    bool operator==(const SessionModel &) const = default;
};

} // namespace veln
