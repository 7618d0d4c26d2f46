#pragma once

#include "services/network/http_error.h"

#include <QCoroTask>

#include <variant>

namespace veln {

// A hook on every request of one client.
//  - onRequest ends with the request to pass on (possibly changed) or an HttpError that refuses
//    it: a refusal goes straight to the caller, no error hook sees it.
//  - onError sees a failed request's error; the client passes that error on afterwards.
// Anything else a hook throws ends the request as a failure for its caller.
class Interceptor
{
public:
    virtual ~Interceptor() = default;
    using Decision = std::variant<HttpRequest, HttpError>;

    virtual QCoro::Task<Decision> onRequest(HttpRequest request) = 0;
    virtual QCoro::Task<void> onError(HttpError error) = 0;
};

} // namespace veln
