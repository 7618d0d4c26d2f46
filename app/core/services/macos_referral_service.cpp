#include "services/macos_referral_service.h"

namespace veln {

MacOSReferralService::MacOSReferralService(QUrl siteUrl)
    : m_siteUrl(std::move(siteUrl))
{
}

QCoro::Task<QString> MacOSReferralService::generateInviteLink(QString userId)
{
    // The id is decimal text; encoding it anyway keeps a malformed one from changing the link.
    co_return m_siteUrl.toString() + QStringLiteral("?referral=")
        + QString::fromLatin1(QUrl::toPercentEncoding(userId));
}

} // namespace veln
