#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>

namespace veln {

// A received reply: its status and its body, decoded as JSON when the content type says JSON,
// otherwise as UTF-8 text (a JSON string value).
struct HttpResponse
{
    int statusCode = 0;
    QJsonValue data;
    QList<QPair<QByteArray, QByteArray>> headers;
};

} // namespace veln
