#include "services/network/http_error.h"

namespace veln {

QString kindName(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::badResponse: return QStringLiteral("badResponse");
    case HttpErrorKind::connectionError: return QStringLiteral("connectionError");
    case HttpErrorKind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case HttpErrorKind::cancel: return QStringLiteral("cancel");
    case HttpErrorKind::unknown: return QStringLiteral("unknown");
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
