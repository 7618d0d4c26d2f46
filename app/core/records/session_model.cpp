#include "records/session_model.h"

#include "utils/json_reader.h"

namespace veln {

QDateTime SessionModel::instantFromEpochMs(qint64 milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::LocalTime);
}

SessionModel SessionModel::fromJson(const QJsonObject &json)
{
    SessionModel session;
    session.accessToken = json::requireString(json, QStringLiteral("access_token"));
    session.expiresAt = instantFromEpochMs(json::requireInteger(json, QStringLiteral("expiresAt")));
    session.refreshToken = json::requireString(json, QStringLiteral("refresh_token"));
    session.refreshExpiresAt = instantFromEpochMs(json::requireInteger(json, QStringLiteral("refreshExpiresAt")));
    return session;
}

} // namespace veln
