// What the screens open outside the application: the "mailto:" address of "contact us", handed
// to the platform's URL opener.
#include "platform/url_opener.h"
#include "providers/external_links.h"
#include "support/log_capture.h"

#include <QtTest>

using namespace veln;

namespace {

class RecordingUrlOpener : public UrlOpener
{
public:
    QList<QUrl> opened;
    bool canOpen(const QUrl &) const override { return true; }
    QCoro::Task<bool> open(QUrl url) override
    {
        opened << url;
        co_return true;
    }
};

} // namespace

class ExternalLinksTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mailto_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << "support@veln.example"
                               << "mailto:support@veln.example";
        QTest::newRow("plus sign kept") << "help+vpn@veln.example"
                                        << "mailto:help+vpn@veln.example";
        QTest::newRow("blanks around dropped") << "  support@veln.example "
                                               << "mailto:support@veln.example";
    }

    void mailto()
    {
        QFETCH(QString, address);
        QFETCH(QString, url);
        RecordingUrlOpener opener;
        ExternalLinks links(&opener);
        links.writeTo(address);
        QTRY_COMPARE(opener.opened.size(), 1);
        QCOMPARE(opener.opened.first().toString(QUrl::FullyEncoded), url);
        QCOMPARE(opener.opened.first().scheme(), QStringLiteral("mailto"));
    }

    // A run without a URL opener (tests, a screenshot) keeps what was asked for and says in the
    // log that nothing could open it.
    void withoutOpenerTheRequestIsKeptAndLogged()
    {
        test::LogCapture logs;
        ExternalLinks links(nullptr);
        links.writeTo(QStringLiteral("support@veln.example"));
        QCOMPARE(links.opened(), QList<QUrl>{QUrl(QStringLiteral("mailto:support@veln.example"))});
        QVERIFY(logs.lines().filter(QStringLiteral("no URL opener in this run")).size() == 1);
    }
};

QTEST_GUILESS_MAIN(ExternalLinksTest)
#include "tst_external_links.moc"
