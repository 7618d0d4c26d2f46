#include "server_catalogue.h"

#include "dev_reply.h"

#include <QCborValue>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace veln::dev {

QString ServerCatalogue::builtInPath()
{
    return QStringLiteral(":/dev-backend/catalogue.json");
}

bool ServerCatalogue::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read catalogue %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        m_error = QStringLiteral("catalogue %1 is not a JSON array (%2)").arg(path, parseError.errorString());
        return false;
    }
    const QJsonArray servers = document.array();
    for (qsizetype i = 0; i < servers.size(); ++i) {
        const QJsonObject server = servers.at(i).toObject();
        const auto fail = [&](const QString &key) {
            m_error = QStringLiteral("catalogue %1: server #%2 has no valid \"%3\"").arg(path).arg(i).arg(key);
            return false;
        };
        // Whole numbers written as such: 1.0 would reach the client as a double.
        const QCborValue id = QCborValue::fromJsonValue(server.value(QStringLiteral("id")));
        if (!id.isInteger())
            return fail(QStringLiteral("id"));
        for (const char *key : {"name", "flag", "country", "server_address", "username", "password"}) {
            if (!server.value(QLatin1String(key)).isString())
                return fail(QLatin1String(key));
        }
        const QCborValue status = QCborValue::fromJsonValue(server.value(QStringLiteral("status")));
        if (!status.isInteger() || (status.toInteger() != 0 && status.toInteger() != 1))
            return fail(QStringLiteral("status"));
        const QJsonValue ip = server.value(QStringLiteral("ipAddress"));
        if (!ip.isUndefined() && !ip.isNull() && !ip.isString())
            return fail(QStringLiteral("ipAddress"));
    }
    m_servers = servers;
    m_rendered = QJsonArray();
    m_replyBody.clear();
    return true;
}

QJsonArray ServerCatalogue::servers(const QString &origin) const
{
    if (!m_rendered.isEmpty() && origin == m_renderedOrigin)
        return m_rendered;
    QJsonArray result;
    for (const QJsonValue &value : m_servers) {
        QJsonObject server = value.toObject();
        for (auto it = server.begin(); it != server.end(); ++it) {
            if (it->isString())
                *it = it->toString().replace(QLatin1String("{origin}"), origin);
        }
        result.append(server);
    }
    m_renderedOrigin = origin;
    m_rendered = result;
    m_replyBody.clear();
    return result;
}

QByteArray ServerCatalogue::replyBody(const QString &origin) const
{
    if (m_replyBody.isEmpty() || origin != m_renderedOrigin || m_rendered.isEmpty())
        m_replyBody = DevReply::success(servers(origin)).body;
    return m_replyBody;
}

bool ServerCatalogue::contains(qint64 serverId) const
{
    for (const QJsonValue &value : m_servers) {
        if (value.toObject().value(QStringLiteral("id")).toInteger() == serverId)
            return true;
    }
    return false;
}

} // namespace veln::dev
