#include "services/site_referral_service.h"
#include "support/await.h"

#include <QTest>

using namespace veln;

class SiteReferralServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void inviteLink_data();
    void inviteLink();
};

void SiteReferralServiceTest::inviteLink_data()
{
    QTest::addColumn<QUrl>("site");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("link");
    QTest::newRow("user 42") << QUrl("https://veln.example") << "42"
                             << "https://veln.example?referral=42";
    QTest::newRow("site with a path") << QUrl("https://veln.example/invite") << "7"
                                      << "https://veln.example/invite?referral=7";
    QTest::newRow("malformed id cannot add parameters") << QUrl("https://veln.example") << "1&admin=1"
                                                        << "https://veln.example?referral=1%26admin%3D1";
}

void SiteReferralServiceTest::inviteLink()
{
    QFETCH(QUrl, site);
    QFETCH(QString, userId);
    QFETCH(QString, link);
    SiteReferralService service(site);
    ReferralService &referral = service;
    QCOMPARE(test::await(referral.generateInviteLink(userId)), link);
}

QTEST_MAIN(SiteReferralServiceTest)
#include "tst_site_referral_service.moc"
