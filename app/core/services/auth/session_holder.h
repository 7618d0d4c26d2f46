#pragma once

#include "records/session_model.h"

#include <QCoroTask>

#include <optional>

namespace veln {

// The three operations of the session's owner that request authorisation relies on.
class SessionHolder
{
public:
    virtual ~SessionHolder() = default;
    // None while signed out. Always the newest state, also while store writes are in progress.
    virtual const std::optional<SessionModel> &session() const = 0;
    // Refreshes an expired access token while the refresh token is valid, otherwise logs out.
    // Throws FailedToRefreshTokenException when the refresh failed for another reason than a refusal.
    virtual QCoro::Task<void> refreshSession() = 0;
    virtual QCoro::Task<void> logout() = 0;
};

} // namespace veln
