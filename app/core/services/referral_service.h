#pragma once

#include <QCoroTask>
#include <QString>

namespace veln {

// Builds the invite link a user shares.
class ReferralService
{
public:
    virtual ~ReferralService() = default;
    // `userId`: the user's id in decimal text.
    virtual QCoro::Task<QString> generateInviteLink(QString userId) = 0;
};

} // namespace veln
