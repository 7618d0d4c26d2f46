#include "command_line/command_line_answer.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace veln {

QByteArray CommandLineAnswer::toJson() const
{
    const QJsonObject object{
        {QStringLiteral("exitCode"), exitCode},
        {QStringLiteral("output"), output},
        {QStringLiteral("errors"), errors},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<CommandLineAnswer> CommandLineAnswer::fromJson(const QByteArray &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue code = object.value(QStringLiteral("exitCode"));
    const QJsonValue output = object.value(QStringLiteral("output"));
    const QJsonValue errors = object.value(QStringLiteral("errors"));
    if (!code.isDouble() || !output.isString() || !errors.isString())
        return std::nullopt;
    const int exitCode = code.toInt(-1);
    if (exitCode < Ok || exitCode > NotSignedIn)
        return std::nullopt;
    return CommandLineAnswer{exitCode, output.toString(), errors.toString()};
}

} // namespace veln
