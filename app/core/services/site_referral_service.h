#pragma once

#include "services/referral_service.h"

#include <QUrl>

namespace veln {

// The invite link is the product web site's address with the user's id as "referral"; it is
// built locally, nothing is sent and nothing can fail.
class SiteReferralService : public ReferralService
{
public:
    explicit SiteReferralService(QUrl siteUrl);

    QCoro::Task<QString> generateInviteLink(QString userId) override;

private:
    QUrl m_siteUrl;
};

} // namespace veln
