// The translation lookup: start language, key lookup, placeholders, language changes, the
// QML side (qsTr answered from the tables, rebuilt on a change), and the language list.
#include "support/test_translator.h"
#include "support/test_log_console.h"
#include "support/await.h"
#include "support/fake_key_value_store.h"
#include "support/log_capture.h"
#include "platform/key_value_store.h"
#include "i18n/language.h"
#include "i18n/table_translator.h"
#include "i18n/translator.h"
#include "router/router.h"
#include "utils/log_console.h"

#include <QCoroTask>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <QHash>

using namespace veln;

namespace {

using test::FakeKeyValueStore;
using test::LogCapture;

void runSync(QCoro::Task<void> task)
{
    test::await(std::move(task));
}

QString fixtures()
{
    // From the source tree that ctest names; QFINDTESTDATA fails when a compiler cache hands
    // the compiler relative paths.
    const QString source = qEnvironmentVariable("VELN_SOURCE_DIR");
    return source.isEmpty() ? QFINDTESTDATA("fixtures/languages")
                            : source + QStringLiteral("/tests/unit/fixtures/languages");
}

} // namespace

class TranslatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startLanguage_data();
    void startLanguage();
    void lookup_data();
    void lookup();
    void missingKeyIsShownAndWarned();
    void arguments_data();
    void arguments();
    void formatFromQmlValues();
    void changeLanguage();
    void changeToCurrentLanguageDoesNothing();
    void unreadableTableShowsError_data();
    void unreadableTableShowsError();
    void qmlTextsFollowTheLanguage();
    void qtContextsFallThroughQuietly();
    void qmlSingletonIsTheEnginesTranslator();
    void failureViewReplacesTheInterface();
    void supportedLocales();
    void languageMembers();
    void rightToLeft_data();
    void rightToLeft();
};

void TranslatorTest::startLanguage_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("expected");

    QTest::newRow("system fr_CA, nothing stored: French") << QString() << "fr_CA"
                                                          << "fr_FR";
    QTest::newRow("stored ru_RU wins over the system") << "ru_RU"
                                                       << "de_DE"
                                                       << "ru_RU";
    QTest::newRow("old Hebrew code iw") << QString() << "iw_IL"
                                        << "he_IL";
    QTest::newRow("old Hebrew code iw alone") << QString() << "iw"
                                              << "he_IL";
    QTest::newRow("unsupported sv: English") << QString() << "sv_SE"
                                             << "en_US";
    QTest::newRow("de_AT: German") << QString() << "de_AT"
                                   << "de_DE";
    QTest::newRow("pt_BR: Portuguese") << QString() << "pt_BR"
                                       << "pt_PT";
    QTest::newRow("C locale: English") << QString() << "C"
                                       << "en_US";
    QTest::newRow("exact ar_AE") << QString() << "ar_AE"
                                 << "ar_AE";
}

void TranslatorTest::startLanguage()
{
    QFETCH(QString, stored);
    QFETCH(QString, system);
    QFETCH(QString, expected);

    FakeKeyValueStore store;
    if (!stored.isEmpty())
        store.values.insert(Translator::kLocaleKey, stored);
    Translator translator(fixtures());
    runSync(translator.init(store, QLocale(system)));

    QCOMPARE(translator.localeName(), expected);
    QCOMPARE(store.openCount, 1);
    // Starting never writes the choice; only a pick by the user does.
    if (stored.isEmpty())
        QVERIFY(!store.values.contains(Translator::kLocaleKey));
    else
        QCOMPARE(store.stringValue(Translator::kLocaleKey), stored);
}

void TranslatorTest::lookup_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("top-level key") << "hello"
                                   << "Hello";
    QTest::newRow("whole key before the dotted path") << "menu.title"
                                                      << "Whole key wins";
    QTest::newRow("dotted path through nested objects") << "menu.items.first"
                                                        << "First";
    QTest::newRow("path ending on an object is missing") << "menu.items"
                                                         << "menu.items";
    QTest::newRow("path through a text is missing") << "hello.more"
                                                    << "hello.more";
    QTest::newRow("a number is not a text") << "number"
                                            << "number";
    QTest::newRow("absent key shows the key") << "no_such_key"
                                              << "no_such_key";
}

void TranslatorTest::lookup()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);

    FakeKeyValueStore store;
    Translator translator(fixtures());
    runSync(translator.init(store, QLocale(QStringLiteral("en_US"))));
    QCOMPARE(translator.translate(key), expected);
}

void TranslatorTest::missingKeyIsShownAndWarned()
{
    FakeKeyValueStore store;
    Translator translator(fixtures());
    runSync(translator.init(store, QLocale(QStringLiteral("en_US"))));

    LogCapture capture;
    QCOMPARE(translator.translate(QStringLiteral("hello")), QStringLiteral("Hello"));
    QCOMPARE(translator.translate(QStringLiteral("absent.key")), QStringLiteral("absent.key"));
    test::testLogConsole().flush();
    QCOMPARE(capture.lines().size(), 1);
    QVERIFY(capture.lines().first().startsWith(QStringLiteral("Translator: ")));
    QVERIFY(capture.lines().first().contains(QStringLiteral("absent.key")));
}

void TranslatorTest::arguments_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariantMap>("named");
    QTest::addColumn<QStringList>("positional");
    QTest::addColumn<QString>("expected");

    QTest::newRow("named app_name") << "welcome_to_app" << QVariantMap{{"app_name", "Veln VPN"}} << QStringList()
                                    << "Welcome to Veln VPN";
    QTest::newRow("unknown name stays") << "welcome_to_app" << QVariantMap{{"other", "x"}} << QStringList()
                                        << "Welcome to {app_name}";
    QTest::newRow("positional") << "new_code_in" << QVariantMap() << QStringList{"00:59"} << "New code in 00:59";
    QTest::newRow("positional in order") << "pair" << QVariantMap() << QStringList{"a", "b"} << "a and b";
    QTest::newRow("argument holding {} is not refilled")
        << "pair" << QVariantMap() << QStringList{"{}", "b"} << "{} and b";
    QTest::newRow("too few arguments leave the rest") << "pair" << QVariantMap() << QStringList{"a"} << "a and {}";
}

void TranslatorTest::arguments()
{
    QFETCH(QString, key);
    QFETCH(QVariantMap, named);
    QFETCH(QStringList, positional);
    QFETCH(QString, expected);

    FakeKeyValueStore store;
    Translator translator(fixtures());
    runSync(translator.init(store, QLocale(QStringLiteral("en_US"))));
    const QString text = positional.isEmpty() ? translator.translate(key, named) : translator.translate(key, positional);
    QCOMPARE(text, expected);
}

void TranslatorTest::formatFromQmlValues()
{
    QJSEngine engine;
    Translator translator(fixtures());
    const QJSValue named = engine.evaluate(QStringLiteral("({app_name: 'Veln VPN'})"));
    const QJSValue positional = engine.evaluate(QStringLiteral("['00:59']"));
    QCOMPARE(translator.format(QStringLiteral("Welcome to {app_name}"), named.toVariant()),
             QStringLiteral("Welcome to Veln VPN"));
    QCOMPARE(translator.format(QStringLiteral("New code in {}"), positional.toVariant()),
             QStringLiteral("New code in 00:59"));
    // As QML hands them over: the JS values themselves.
    QCOMPARE(translator.format(QStringLiteral("Welcome to {app_name}"), QVariant::fromValue(named)),
             QStringLiteral("Welcome to Veln VPN"));
    QCOMPARE(translator.format(QStringLiteral("New code in {}"), QVariant::fromValue(positional)),
             QStringLiteral("New code in 00:59"));
}

void TranslatorTest::changeLanguage()
{
    FakeKeyValueStore store;
    Translator translator(fixtures());
    runSync(translator.init(store, QLocale(QStringLiteral("en_US"))));
    QSignalSpy changed(&translator, &Translator::languageChanged);
    QSignalSpy finished(&translator, &Translator::languageChangeFinished);

    runSync(translator.changeLanguage(QLocale(QStringLiteral("de_DE"))));

    QCOMPARE(translator.currentLanguage(), Language::German);
    QCOMPARE(translator.translate(QStringLiteral("hello")), QStringLiteral("Hallo"));
    QCOMPARE(store.stringValue(Translator::kLocaleKey), QStringLiteral("de_DE"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(finished.size(), 1);

    // The next start reads the remembered choice.
    Translator restarted(fixtures());
    runSync(restarted.init(store, QLocale(QStringLiteral("fr_FR"))));
    QCOMPARE(restarted.currentLanguage(), Language::German);
}

void TranslatorTest::changeToCurrentLanguageDoesNothing()
{
    FakeKeyValueStore store;
    Translator translator(fixtures());
    runSync(translator.init(store, QLocale(QStringLiteral("fr_CA"))));
    QSignalSpy changed(&translator, &Translator::languageChanged);
    QSignalSpy finished(&translator, &Translator::languageChangeFinished);

    runSync(translator.changeLanguage(QLocale(QStringLiteral("fr_FR"))));

    QCOMPARE(changed.size(), 0);
    QCOMPARE(finished.size(), 1);
    QVERIFY(!store.values.contains(Translator::kLocaleKey));
}

void TranslatorTest::unreadableTableShowsError_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("message");

    QTest::newRow("not JSON") << "es_ES"
                              << "Unable to parse translation file";
    QTest::newRow("not an object") << "it_IT"
                                   << "is not a JSON object";
    QTest::newRow("no table") << "ja_JP"
                              << "Unable to load translation file";
}

void TranslatorTest::unreadableTableShowsError()
{
    QFETCH(QString, locale);
    QFETCH(QString, message);

    // At start: the error replaces the interface.
    {
        FakeKeyValueStore store;
        Translator translator(fixtures());
        runSync(translator.init(store, QLocale(locale)));
        QVERIFY2(translator.loadError().contains(message), qPrintable(translator.loadError()));
    }
    // On a change: the error shows, the old language stays, nothing is remembered.
    {
        FakeKeyValueStore store;
        Translator translator(fixtures());
        runSync(translator.init(store, QLocale(QStringLiteral("en_US"))));
        QVERIFY(translator.loadError().isEmpty());
        QSignalSpy errorChanged(&translator, &Translator::loadErrorChanged);
        runSync(translator.changeLanguage(QLocale(locale)));
        QCOMPARE(errorChanged.size(), 1);
        QVERIFY(translator.loadError().contains(message));
        QCOMPARE(translator.currentLanguage(), Language::English);
        QVERIFY(!store.values.contains(Translator::kLocaleKey));
    }
}

void TranslatorTest::qmlTextsFollowTheLanguage()
{
    FakeKeyValueStore store;
    Translator translator(fixtures());
    runSync(translator.init(store, QLocale(QStringLiteral("en_US"))));
    QQmlEngine engine;
    translator.install(&engine);

    QQmlComponent component(&engine);
    component.setData("import QtQuick\nText { text: qsTr(\"hello\") }", QUrl(QStringLiteral("qrc:/Probe.qml")));
    std::unique_ptr<QObject> text(component.create());
    QVERIFY2(text, qPrintable(component.errorString()));
    QCOMPARE(text->property("text").toString(), QStringLiteral("Hello"));

    runSync(translator.changeLanguage(QLocale(QStringLiteral("ru_RU"))));
    QCOMPARE(text->property("text").toString(), QStringLiteral("Привет"));
}

void TranslatorTest::qtContextsFallThroughQuietly()
{
    FakeKeyValueStore store;
    Translator translator(fixtures());
    runSync(translator.init(store, QLocale(QStringLiteral("en_US"))));
    TableTranslator bridge(translator);

    LogCapture capture;
    QCOMPARE(bridge.translate("QPlatformTheme", "Cancel"), QString());
    QCOMPARE(bridge.translate("Main", "hello"), QStringLiteral("Hello"));
    QCOMPARE(bridge.translate("Main", "absent"), QStringLiteral("absent"));
    test::testLogConsole().flush();
    QCOMPARE(capture.lines().size(), 1);
}

void TranslatorTest::qmlSingletonIsTheEnginesTranslator()
{
    // The one attached to the engine; an engine without one gets its own, never another's.
    const auto singletonOf = [](QQmlEngine &engine) {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Veln\nQtObject { property QtObject lookup: Translator }", QUrl());
        std::unique_ptr<QObject> probe(component.create());
        return probe ? probe->property("lookup").value<QObject *>() : nullptr;
    };
    QQmlEngine attached;
    test::testTranslator().attachTo(&attached);
    QCOMPARE(singletonOf(attached), &test::testTranslator());
    QQmlEngine bare;
    QObject *own = singletonOf(bare);
    QVERIFY(own);
    QVERIFY(own != &test::testTranslator());
    QCOMPARE(own, Translator::of(&bare));
}

void TranslatorTest::failureViewReplacesTheInterface()
{
    Translator &lookup = test::testTranslator();
    lookup.setTableFolder(fixtures());
    FakeKeyValueStore store;
    runSync(lookup.init(store, QLocale(QStringLiteral("es_ES"))));

    // The frame draws the router's stack; an empty route table is enough here.
    Router router{RouteTable(std::vector<Route>{})};

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    router.attachTo(&engine);
    lookup.attachTo(&engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Veln/ui/Main.qml")));
    std::unique_ptr<QObject> main(component.create());
    QVERIFY2(main, qPrintable(component.errorString()));
    const QPointer<QQuickItem> errorView = main->findChild<QQuickItem *>(QStringLiteral("translationError"));
    auto *interface = main->findChild<QQuickItem *>(QStringLiteral("interface"));
    QVERIFY(errorView && interface);
    QVERIFY(errorView->isVisible());
    QVERIFY(!interface->isVisible());
    QVERIFY(errorView->property("message").toString().contains(QStringLiteral("es.json")));

    runSync(lookup.changeLanguage(QLocale(QStringLiteral("en_US"))));
    // The error view is built only while there is an error.
    QTRY_VERIFY(!errorView);
    QVERIFY(interface->isVisible());
    lookup.setTableFolder(Translator::kTableFolder);
}

void TranslatorTest::supportedLocales()
{
    const QList<QLocale> &locales = veln::supportedLocales();
    QCOMPARE(locales.size(), 18);
    QCOMPARE(locales.first(), QLocale(QStringLiteral("en_US")));
    QCOMPARE(locales.last(), QLocale(QStringLiteral("vi_VN")));
    for (qsizetype i = 0; i < locales.size(); ++i) {
        // Every member's code is its locale's language code.
        QCOMPARE(QLocale::languageToCode(locales[i].language()), allLanguages()[i].code);
    }
}

void TranslatorTest::languageMembers()
{
    const QStringList codes = {"en", "ar", "de", "es", "fr", "he", "ru", "tr", "zh",
                               "pt", "ja", "ko", "it", "hi", "pl", "nl", "th", "vi"};
    const QStringList locales = {"en_US", "ar_AE", "de_DE", "es_ES", "fr_FR", "he_IL", "ru_RU", "tr_TR", "zh_CN",
                                 "pt_PT", "ja_JP", "ko_KR", "it_IT", "hi_IN", "pl_PL", "nl_NL", "th_TH", "vi_VN"};
    QCOMPARE(allLanguages().size(), 18);
    for (int i = 0; i < 18; ++i) {
        QCOMPARE(allLanguages()[i].code, codes[i]);
        QCOMPARE(allLanguages()[i].localeName(), locales[i]);
        QCOMPARE(int(allLanguages()[i].language), i);
    }
    QCOMPARE(allLanguages().first().displayName, QStringLiteral("English"));
    QCOMPARE(allLanguages().last().displayName, QStringLiteral("Tiếng Việt"));
    QCOMPARE(languageInfo(Language::Hebrew).displayName, QStringLiteral("עברית"));
    QCOMPARE(textForm(Language::English), QStringLiteral("Language.english"));
    QCOMPARE(textForm(Language::Vietnamese), QStringLiteral("Language.vietnamese"));

    // The list QML shows: every language with its flag among the resources.
    const QVariantList list = test::testTranslator().languages();
    QCOMPARE(list.size(), 18);
    for (int i = 0; i < 18; ++i) {
        const QVariantMap entry = list[i].toMap();
        QCOMPARE(entry.value(QStringLiteral("localeName")).toString(), locales[i]);
        const QUrl flag(entry.value(QStringLiteral("flag")).toString());
        QVERIFY2(QFile::exists(QLatin1Char(':') + flag.path()), qPrintable(flag.toString()));
    }
}

void TranslatorTest::rightToLeft_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("ar") << "ar_AE" << true;
    QTest::newRow("he") << "he_IL" << true;
    QTest::newRow("de") << "de_DE" << false;
    QTest::newRow("en") << "en_US" << false;
}

void TranslatorTest::rightToLeft()
{
    QFETCH(QString, locale);
    QFETCH(bool, rightToLeft);
    FakeKeyValueStore store;
    Translator translator(fixtures());
    runSync(translator.init(store, QLocale(QStringLiteral("en_US"))));
    runSync(translator.changeLanguage(QLocale(locale)));
    QCOMPARE(translator.rightToLeft(), rightToLeft);
}

QTEST_MAIN(TranslatorTest)
#include "tst_translator.moc"
