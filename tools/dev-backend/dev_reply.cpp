#include "dev_reply.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace veln::dev {

QByteArray httpReasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

DevReply DevReply::success(const QJsonValue &payload)
{
    QJsonObject envelope{{QStringLiteral("status"), 1}};
    if (!payload.isUndefined())
        envelope.insert(QStringLiteral("response"), payload);
    return json(200, envelope);
}

DevReply DevReply::failure(int httpStatus, const QStringList &errors)
{
    return json(httpStatus, QJsonObject{{QStringLiteral("status"), 0},
                                        {QStringLiteral("errors"), QJsonArray::fromStringList(errors)}});
}

DevReply DevReply::json(int httpStatus, const QJsonObject &object)
{
    return text(httpStatus, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact));
}

DevReply DevReply::text(int httpStatus, const QByteArray &contentType, const QByteArray &body)
{
    DevReply reply;
    reply.status = httpStatus;
    reply.contentType = contentType;
    reply.body = body;
    return reply;
}

DevReply DevReply::redirect(const QUrl &location)
{
    DevReply reply = text(302, "text/plain", QByteArray());
    reply.headers.append({"Location", location.toEncoded()});
    return reply;
}

QByteArray DevReply::serialise() const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

} // namespace veln::dev
