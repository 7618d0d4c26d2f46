#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantMap>

#include <optional>

namespace veln {

// One request as interceptors and the client see it. `path` is relative to the client's base
// URL unless it is an absolute URL, which then replaces the base.
struct HttpRequest
{
    QByteArray method = "GET";
    QString path;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    // Values that travel with the request untouched ("requiresAuth", "logoutOn403").
    QVariantMap extra;

    // Absent means false.
    bool flag(const QString &key) const { return extra.value(key).toBool(); }
    // Replaces every earlier value of the header (names compare case-insensitively).
    void setHeader(const QByteArray &name, const QByteArray &value);
    std::optional<QByteArray> header(const QByteArray &name) const;
    QUrl resolvedUrl(const QUrl &baseUrl) const;
};

} // namespace veln
