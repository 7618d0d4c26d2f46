// The road tests' secret watch: it must catch a secret wherever the client logs it, leave the
// development backend's own console alone, and never pass when it had nothing to look for.
#include "dev_backend.h"
#include "support/test_log_console.h"
#include "support/secret_log_watch.h"
#include "utils/log_console.h"

#include <QLoggingCategory>
#include <QtTest>

using namespace veln;
using namespace veln::test;

class TestSecretLogWatch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void verdict_data()
    {
        QTest::addColumn<QString>("secret"); // empty: none handed out
        QTest::addColumn<QString>("where");  // "console", "qt", "backend console"
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("fails");
        const QString token = QStringLiteral("eyJhbGciOi.planted.token");
        QTest::newRow("planted in the client's console") << token << "console"
                                                         << "Authorization: Bearer " + token << true;
        QTest::newRow("planted in a Qt message") << token << "qt"
                                                 << "reply carried " + token << true;
        QTest::newRow("clean line") << token << "console" << QStringLiteral("VpnService: connect...") << false;
        QTest::newRow("the backend's own console") << token << "backend console"
                                                   << "code for you: " + token << false;
        QTest::newRow("no secret to look for") << QString() << "console" << QStringLiteral("anything") << true;
    }
    void verdict()
    {
        QFETCH(QString, secret);
        QFETCH(QString, where);
        QFETCH(QString, line);
        QFETCH(bool, fails);
        SecretLogWatch watch;
        watch.addSecret(secret);
        if (where == QLatin1String("console"))
            test::testLogConsole().write(line);
        else if (where == QLatin1String("qt"))
            qInfo("%s", qPrintable(line));
        else
            qCInfo(dev::lcDevBackend, "%s", qPrintable(line));
        const QString verdict = watch.verdict();
        QCOMPARE(!verdict.isEmpty(), fails);
        if (fails && !secret.isEmpty()) {
            QVERIFY(verdict.contains(QStringLiteral("<secret>")));
            QVERIFY2(!verdict.contains(secret), "the verdict repeats the secret it found");
        }
    }
};

QTEST_GUILESS_MAIN(TestSecretLogWatch)
#include "tst_secret_log_watch.moc"
