// The document viewer's decisions: placeholders filled everywhere, the viewer's styles, which
// links are followed and that they go to the platform's URL opener, and what the bundled
// documents say the application sends.
#include "config/app_config.h"
#include "engine/engine.h"
#include "screens/code_entry.h"
#include "screens/html_document.h"
#include "screens/html_filling.h"
#include "screens/rich_text.h"
#include "support/recording_url_opener.h"

#include <QSignalSpy>
#include <QtTest>

using namespace veln;

class HtmlDocumentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placeholdersAreFilledEverywhere_data();
    void placeholdersAreFilledEverywhere();
    void viewerStylesGoIntoTheHead();
    void linksAreFollowedOnlyWhenTheyParse_data();
    void linksAreFollowedOnlyWhenTheyParse();
    void loadsOnTheNextTurnOrFails_data();
    void loadsOnTheNextTurnOrFails();
    void bundledDocumentsSayWhatTheApplicationSends_data();
    void bundledDocumentsSayWhatTheApplicationSends();
    void codeEntryRules_data();
    void codeEntryRules();
    void richTextEscapesRunsAndBuildsLinks();
};

void HtmlDocumentTest::placeholdersAreFilledEverywhere_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name twice") << QStringLiteral("<h1>{{APP_NAME}}</h1><p>{{APP_NAME}} protects</p>")
                                << QStringLiteral("<h1>Veln VPN</h1><p>Veln VPN protects</p>");
    QTest::newRow("address in link and text")
        << QStringLiteral("<a href=\"mailto:{{SUPPORT_EMAIL}}\">{{SUPPORT_EMAIL}}</a>")
        << QStringLiteral("<a href=\"mailto:help@veln.example\">help@veln.example</a>");
    QTest::newRow("neither") << QStringLiteral("<p>{APP_NAME} {{app_name}}</p>")
                             << QStringLiteral("<p>{APP_NAME} {{app_name}}</p>");
    QTest::newRow("empty") << QString() << QString();
}

void HtmlDocumentTest::placeholdersAreFilledEverywhere()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlFilling::fillPlaceholders(html, QStringLiteral("help@veln.example")), expected);
}

void HtmlDocumentTest::viewerStylesGoIntoTheHead()
{
    const QString styled =
        HtmlFilling::withViewerStyles(QStringLiteral("<html><head><title>T</title></head><body/></html>"));
    QVERIFY(styled.startsWith(QStringLiteral("<html><head><style>")));
    QVERIFY(styled.contains(QStringLiteral("a { color: #84B84C; text-decoration: underline; }")));
    QVERIFY(styled.contains(QStringLiteral("h1, h2, h3, h4, h5, h6, strong { color: #1F1F22; }")));
    // A fragment without a head gets the styles in front.
    QVERIFY(HtmlFilling::withViewerStyles(QStringLiteral("<p>x</p>")).startsWith(QStringLiteral("<style>")));
}

void HtmlDocumentTest::linksAreFollowedOnlyWhenTheyParse_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    QTest::newRow("web page") << QStringLiteral("https://veln.example/privacy") << true;
    QTest::newRow("mail") << QStringLiteral("mailto:help@veln.example") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blank") << QStringLiteral("   ") << false;
    QTest::newRow("does not parse") << QStringLiteral("http://[::1") << false;
    QTest::newRow("relative") << QStringLiteral("privacy.html") << false;
}

void HtmlDocumentTest::linksAreFollowedOnlyWhenTheyParse()
{
    QFETCH(QString, link);
    QFETCH(bool, opened);
    Engine engine;
    auto opener = std::make_unique<test::RecordingUrlOpener>();
    test::RecordingUrlOpener *counting = opener.get();
    engine.platform().urlOpener = std::move(opener);
    HtmlDocument document(engine.platform().urlOpener.get());
    QCOMPARE(document.openLink(link), opened);
    QCOMPARE(counting->opened.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(counting->opened.first(), QUrl(link));
}

void HtmlDocumentTest::loadsOnTheNextTurnOrFails_data()
{
    QTest::addColumn<QString>("assetPath");
    QTest::addColumn<int>("status");
    QTest::newRow("terms of use") << QStringLiteral("assets/html/tos.html") << int(HtmlDocument::Ready);
    QTest::newRow("missing") << QStringLiteral("assets/html/absent.html") << int(HtmlDocument::Failed);
    QTest::newRow("none given") << QString() << int(HtmlDocument::Failed);
}

void HtmlDocumentTest::loadsOnTheNextTurnOrFails()
{
    QFETCH(QString, assetPath);
    QFETCH(int, status);
    HtmlDocument document;
    document.setAssetPath(assetPath);
    QSignalSpy changed(&document, &HtmlDocument::statusChanged);
    document.componentComplete();
    QCOMPARE(document.status(), HtmlDocument::Loading);
    QVERIFY(changed.wait());
    QCOMPARE(int(document.status()), status);
    if (status == HtmlDocument::Ready) {
        QVERIFY(document.html().contains(AppConfig::fromJson(AppConfig::defaults()).supportEmail));
        QVERIFY(!document.html().contains(QStringLiteral("{{")));
        QVERIFY(document.errorText().isEmpty());
    } else {
        QVERIFY(!document.errorText().isEmpty());
        QVERIFY(document.html().isEmpty());
    }
}

void HtmlDocumentTest::bundledDocumentsSayWhatTheApplicationSends_data()
{
    QTest::addColumn<QString>("assetPath");
    QTest::addColumn<QStringList>("statements");
    QTest::newRow("privacy policy")
        << QStringLiteral("assets/html/privacy-policy.html")
        << QStringList{QStringLiteral("Your account e-mail address"), QStringLiteral("Connection intents"),
                       QStringLiteral("Analytics events and error reports, only when configured"),
                       QStringLiteral("No traffic logs"), QStringLiteral("{{SUPPORT_EMAIL}}")};
    QTest::newRow("terms of use") << QStringLiteral("assets/html/tos.html")
                                  << QStringList{QStringLiteral("we do not log your online activity"),
                                                 QStringLiteral("{{SUPPORT_EMAIL}}")};
}

void HtmlDocumentTest::bundledDocumentsSayWhatTheApplicationSends()
{
    QFETCH(QString, assetPath);
    QFETCH(QStringList, statements);
    const QString text = HtmlDocument::readAsset(assetPath);
    for (const QString &statement : statements)
        QVERIFY2(text.contains(statement), qPrintable(statement));
}

void HtmlDocumentTest::codeEntryRules_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("code");
    QTest::newRow("plain") << QStringLiteral("531864") << QStringLiteral("531864");
    QTest::newRow("grouped") << QStringLiteral("531 864") << QStringLiteral("531864");
    QTest::newRow("line breaks and tabs") << QStringLiteral("\n\t531864\r\n") << QStringLiteral("531864");
    QTest::newRow("too long") << QStringLiteral("12345678") << QStringLiteral("123456");
    QTest::newRow("letters kept") << QStringLiteral("ab-?x1") << QStringLiteral("ab-?x1");
    QTest::newRow("short") << QStringLiteral("12") << QStringLiteral("12");
}

void HtmlDocumentTest::codeEntryRules()
{
    QFETCH(QString, pasted);
    QFETCH(QString, code);
    QCOMPARE(CodeEntry::fromPaste(pasted), code);
    QCOMPARE(CodeEntry::isComplete(code), code.length() == 6);
}

void HtmlDocumentTest::richTextEscapesRunsAndBuildsLinks()
{
    QCOMPARE(RichText::escape(QStringLiteral("a <b> & \"c\"")), QStringLiteral("a &lt;b&gt; &amp; &quot;c&quot;"));
    QCOMPARE(RichText::link(QStringLiteral("Privacy <Policy>"), QStringLiteral("privacy_policy"),
                            QColor(0x84, 0xB8, 0x4C)),
             QStringLiteral("<a href=\"privacy_policy\" style=\"color:#84b84c\">Privacy &lt;Policy&gt;</a>"));
}

QTEST_MAIN(HtmlDocumentTest)
#include "tst_html_document.moc"
