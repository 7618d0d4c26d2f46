#pragma once

#include "records/session_model.h"
#include "records/user_model.h"

namespace veln {

// The payload of a successful sign-in: the session's keys at the top level, the user under "userDto".
struct AuthResponseModel
{
    SessionModel session;
    UserModel user;

    // Throws TypeError when "userDto" is missing or not an object, or when a record reader does.
    static AuthResponseModel fromJson(const QJsonObject &json);
};

} // namespace veln
