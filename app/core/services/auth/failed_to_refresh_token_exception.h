#pragma once

#include <exception>

namespace veln {

// A refresh that failed for a reason other than the backend refusing the refresh token.
class FailedToRefreshTokenException : public std::exception
{
public:
    const char *what() const noexcept override { return "Failed to refresh token"; }
};

} // namespace veln
