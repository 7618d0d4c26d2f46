#include "command_line/command_line_request.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <utility>

namespace veln {

namespace {

constexpr std::array kActions{
    std::pair{CommandLineRequest::Action::Status, "status"},
    std::pair{CommandLineRequest::Action::Connect, "connect"},
    std::pair{CommandLineRequest::Action::Disconnect, "disconnect"},
    std::pair{CommandLineRequest::Action::Servers, "servers"},
};

} // namespace

QString CommandLineRequest::nameOf(Action action)
{
    for (const auto &[value, name] : kActions) {
        if (value == action)
            return QString::fromLatin1(name);
    }
    return {};
}

QByteArray CommandLineRequest::toJson() const
{
    QJsonObject object{
        {QStringLiteral("command"), nameOf(action)},
        {QStringLiteral("json"), json},
    };
    if (!server.isEmpty())
        object.insert(QStringLiteral("server"), server);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<CommandLineRequest> CommandLineRequest::fromJson(const QByteArray &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue command = object.value(QStringLiteral("command"));
    const QJsonValue json = object.value(QStringLiteral("json"));
    const QJsonValue server = object.value(QStringLiteral("server"));
    if (!command.isString() || !(json.isBool() || json.isUndefined()) || !(server.isString() || server.isUndefined()))
        return std::nullopt;
    for (const auto &[value, name] : kActions) {
        if (command.toString() == QLatin1String(name))
            return CommandLineRequest{value, json.toBool(), server.toString()};
    }
    return std::nullopt;
}

} // namespace veln
