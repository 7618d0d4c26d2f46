#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QUrl>

namespace veln::dev {

// The reason phrase of an HTTP status line ("Not Found"); "Status" for codes not listed.
QByteArray httpReasonPhrase(int status);

// One HTTP answer before it is written to the socket. Replies are built in full first so that a
// fault can replace or delay them without the endpoint knowing.
struct DevReply
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    // The backend's envelope: {"status": 1, "response": payload}; an undefined payload is left out.
    static DevReply success(const QJsonValue &payload = QJsonValue(QJsonValue::Undefined));
    // {"status": 0, "errors": [...]} with the given HTTP status.
    static DevReply failure(int httpStatus, const QStringList &errors);
    static DevReply json(int httpStatus, const QJsonObject &object);
    static DevReply text(int httpStatus, const QByteArray &contentType, const QByteArray &body);
    static DevReply redirect(const QUrl &location);

    // The complete HTTP/1.1 response: status line, headers, Content-Length and body.
    QByteArray serialise() const;
};

} // namespace veln::dev
