#include "services/network/http_error.h"

namespace veln {

QString kindName(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::BadResponse:
        return QStringLiteral("badResponse");
    case HttpErrorKind::ConnectionError:
        return QStringLiteral("connectionError");
    case HttpErrorKind::ConnectionTimeout:
        return QStringLiteral("connectionTimeout");
    case HttpErrorKind::Cancel:
        return QStringLiteral("cancel");
    case HttpErrorKind::Unknown:
        return QStringLiteral("unknown");
    }
    return QString();
}

HttpError::HttpError(HttpErrorKind kind, const QString &message, HttpRequest request,
                     std::optional<HttpResponse> response, std::exception_ptr underlying)
    : VelnError(QStringLiteral("HttpError [%1]: %2").arg(kindName(kind), message))
    , m_kind(kind)
    , m_message(message)
    , m_request(std::move(request))
    , m_response(std::move(response))
    , m_underlying(underlying)
{
}

} // namespace veln
