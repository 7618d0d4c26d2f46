#pragma once

#include "services/network/http_request.h"
#include "services/network/http_response.h"
#include "utils/errors.h"

#include <exception>
#include <optional>

namespace veln {

enum class HttpErrorKind {
    BadResponse,       // a reply arrived with a status outside 200-299 (or an undecodable body)
    ConnectionError,   // no usable connection, or a refusal that stands for one
    ConnectionTimeout, // the connection was not established within the connect time-out
    Cancel,            // ended on purpose before or while being sent
    Unknown,           // anything else raised while handling the request
};

QString kindName(HttpErrorKind kind);

// The one failure type of the HTTP client. Its text form is "HttpError [<kind>]: <message>".
class HttpError : public VelnError
{
public:
    HttpError(HttpErrorKind kind, const QString &message, HttpRequest request,
              std::optional<HttpResponse> response = std::nullopt, std::exception_ptr underlying = nullptr);

    HttpErrorKind kind() const { return m_kind; }
    const QString &text() const { return m_message; }
    const HttpRequest &request() const { return m_request; }
    const std::optional<HttpResponse> &response() const { return m_response; }
    std::exception_ptr underlying() const { return m_underlying; }
    int statusCode() const { return m_response ? m_response->statusCode : 0; }

private:
    HttpErrorKind m_kind;
    QString m_message;
    HttpRequest m_request;
    std::optional<HttpResponse> m_response;
    std::exception_ptr m_underlying;
};

} // namespace veln
