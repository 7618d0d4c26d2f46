#include "services/site_referral_service.h"
#include "services/push_notifications/macos_push_notifications_service.h"
#include "support/await.h"
#include "support/log_capture.h"

#include <QTest>

using namespace veln;

class ReferralAndPushServicesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void inviteLink_data();
    void inviteLink();
    void pushPermissionOnlyLogs();
};

void ReferralAndPushServicesTest::inviteLink_data()
{
    QTest::addColumn<QUrl>("site");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("link");
    QTest::newRow("user 42") << QUrl("https://veln.example") << "42" << "https://veln.example?referral=42";
    QTest::newRow("site with a path") << QUrl("https://veln.example/invite") << "7" << "https://veln.example/invite?referral=7";
    QTest::newRow("malformed id cannot add parameters") << QUrl("https://veln.example") << "1&admin=1"
                                                        << "https://veln.example?referral=1%26admin%3D1";
}

void ReferralAndPushServicesTest::inviteLink()
{
    QFETCH(QUrl, site);
    QFETCH(QString, userId);
    QFETCH(QString, link);
    SiteReferralService service(site);
    ReferralService &referral = service;
    QCOMPARE(test::await(referral.generateInviteLink(userId)), link);
}

void ReferralAndPushServicesTest::pushPermissionOnlyLogs()
{
    test::LogCapture logs;
    MacOSPushNotificationsService service;
    PushNotificationsService &push = service;
    test::await(push.init());
    QCOMPARE(logs.lines(), QStringList());
    test::await(push.requestPermission());
    QCOMPARE(logs.lines(),
             QStringList{QStringLiteral("MacOSPushNotificationsService: Push notifications are not supported on macOS")});
}

QTEST_MAIN(ReferralAndPushServicesTest)
#include "tst_referral_and_push_services.moc"
