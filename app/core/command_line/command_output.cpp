#include "command_line/command_output.h"

#include "i18n/translator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace veln {

namespace {

QJsonObject serverObject(const ServerModel &server)
{
    return QJsonObject{
        {QStringLiteral("id"), server.id},
        {QStringLiteral("name"), server.name},
        {QStringLiteral("country"), server.country},
    };
}

QString line(const QJsonDocument &document)
{
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}

} // namespace

QString CommandOutput::statusName(VpnStatus status)
{
    switch (status) {
    case VpnStatus::Connected:
        return QStringLiteral("connected");
    case VpnStatus::Connecting:
        return QStringLiteral("connecting");
    case VpnStatus::Disconnecting:
        return QStringLiteral("disconnecting");
    case VpnStatus::Disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

QString CommandOutput::statusJson(const Status &status)
{
    QJsonObject object{
        {QStringLiteral("status"), statusName(status.status)},
        {QStringLiteral("signedIn"), status.signedIn},
        {QStringLiteral("server"), status.server ? QJsonValue(serverObject(*status.server)) : QJsonValue()},
        {QStringLiteral("connectedSince"),
         status.connectedSince ? QJsonValue(status.connectedSince->toUTC().toString(Qt::ISODate)) : QJsonValue()},
    };
    return line(QJsonDocument(object));
}

QString CommandOutput::statusText(const Status &status, const Translator &translator)
{
    const QString server = status.server ? status.server->name : QString();
    QString text;
    switch (status.status) {
    case VpnStatus::Connected:
        text = translator.translate(QStringLiteral("cli_status_connected"),
                                    QVariantMap{{QStringLiteral("server"), server},
                                                {QStringLiteral("since"),
                                                 status.connectedSince ? translator.currentLocale().toString(
                                                     status.connectedSince->toLocalTime(), QLocale::ShortFormat)
                                                                       : QString()}});
        break;
    case VpnStatus::Connecting:
        text = translator.translate(QStringLiteral("cli_status_connecting"),
                                    QVariantMap{{QStringLiteral("server"), server}});
        break;
    case VpnStatus::Disconnecting:
        text = translator.translate(QStringLiteral("cli_status_disconnecting"));
        break;
    case VpnStatus::Disconnected:
        text = translator.translate(QStringLiteral("cli_status_disconnected"));
        break;
    }
    text += QLatin1Char('\n');
    if (!status.signedIn)
        text += translator.translate(QStringLiteral("cli_not_signed_in")) + QLatin1Char('\n');
    return text;
}

QString CommandOutput::serversJson(const QList<ServerModel> &servers)
{
    QJsonArray array;
    for (const ServerModel &server : servers)
        array.append(serverObject(server));
    return line(QJsonDocument(array));
}

QString CommandOutput::serversText(const QList<ServerModel> &servers, std::optional<qint64> chosenId)
{
    qsizetype idWidth = 1;
    qsizetype nameWidth = 1;
    for (const ServerModel &server : servers) {
        idWidth = std::max(idWidth, QString::number(server.id).size());
        nameWidth = std::max(nameWidth, server.name.size());
    }
    QString text;
    for (const ServerModel &server : servers) {
        const bool chosen = chosenId && *chosenId == server.id;
        text += (chosen ? QStringLiteral("* ") : QStringLiteral("  "))
                + QString::number(server.id).rightJustified(idWidth) + QStringLiteral("  ")
                + server.name.leftJustified(nameWidth) + QStringLiteral("  ") + server.country;
        // No padding after the last column.
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        text += QLatin1Char('\n');
    }
    return text;
}

std::optional<ServerModel> CommandOutput::findServer(const QList<ServerModel> &servers, const QString &nameOrId)
{
    const QString wanted = nameOrId.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qint64 id = wanted.toLongLong(&isNumber);
    if (isNumber) {
        const auto byId = std::find_if(servers.begin(), servers.end(), [id](const ServerModel &s) { return s.id == id; });
        if (byId != servers.end())
            return *byId;
    }
    const auto byName = std::find_if(servers.begin(), servers.end(), [&wanted](const ServerModel &s) {
        return s.name.compare(wanted, Qt::CaseInsensitive) == 0;
    });
    if (byName != servers.end())
        return *byName;
    return std::nullopt;
}

} // namespace veln
