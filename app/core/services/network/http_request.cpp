#include "services/network/http_request.h"

namespace veln {

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    headers.removeIf([&](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

std::optional<QByteArray> HttpRequest::header(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return std::nullopt;
}

QUrl HttpRequest::resolvedUrl(const QUrl &baseUrl) const
{
    const QUrl target(path);
    QUrl url;
    if (target.isValid() && !target.scheme().isEmpty()) {
        url = target;
    } else {
        // Appended, not resolved: "/users/current" must land below "/backend", not replace it.
        url = baseUrl;
        QString basePath = url.path();
        if (basePath.endsWith(QLatin1Char('/')) && path.startsWith(QLatin1Char('/')))
            basePath.chop(1);
        url.setPath(basePath + path);
    }
    if (!query.isEmpty()) {
        QUrlQuery merged(url);
        for (const auto &item : query.queryItems(QUrl::FullyEncoded))
            merged.addQueryItem(item.first, item.second);
        url.setQuery(merged);
    }
    return url;
}

} // namespace veln
