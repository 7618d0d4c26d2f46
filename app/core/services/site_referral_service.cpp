#include "services/site_referral_service.h"

namespace veln {

SiteReferralService::SiteReferralService(QUrl siteUrl) : m_siteUrl(std::move(siteUrl)) { }

QCoro::Task<QString> SiteReferralService::generateInviteLink(QString userId)
{
    // The id is decimal text; encoding it anyway keeps a malformed one from changing the link.
    co_return m_siteUrl.toString() + QStringLiteral("?referral=") + QString::fromLatin1(QUrl::toPercentEncoding(userId));
}

} // namespace veln
