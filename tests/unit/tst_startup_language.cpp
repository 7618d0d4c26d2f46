// Start-up with a language chosen on an earlier run: the lookup is in that language, and the
// layout direction follows it, when the interface is first built.
#include "config/app_config.h"
#include "app_main.h"
#include "engine/engine.h"
#include "platform/analytics_backend.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "i18n/translation_table.h"
#include "i18n/translator.h"
#include "support/test_translator.h"
#include "support/await.h"
#include "support/fake_analytics_backend.h"
#include "support/fake_key_value_store.h"
#include "support/fake_secure_store.h"
#include "support/fake_vpn_facility.h"
#include "support/fake_tray_icon.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

using namespace veln;

class StartupLanguageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void savedLanguageIsInEffectOnTheFirstFrame_data();
    void savedLanguageIsInEffectOnTheFirstFrame();
};

void StartupLanguageTest::savedLanguageIsInEffectOnTheFirstFrame_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("German") << "de_DE"
                            << "de" << false;
    QTest::newRow("Hebrew, right to left") << "he_IL"
                                           << "he" << true;
    QTest::newRow("Arabic, right to left") << "ar_AE"
                                           << "ar" << true;
}

void StartupLanguageTest::savedLanguageIsInEffectOnTheFirstFrame()
{
    QFETCH(QString, stored);
    QFETCH(QString, code);
    QFETCH(bool, mirrored);

    Engine engine;
    auto store = std::make_unique<test::FakeKeyValueStore>();
    store->values.insert(Translator::kLocaleKey, stored);
    test::FakeKeyValueStore *preferences = store.get();
    engine.platform().analytics = std::make_unique<test::FakeAnalyticsBackend>();
    engine.platform().secureStore = std::make_unique<test::FakeSecureStore>();
    engine.platform().preferences = std::move(store);
    engine.platform().vpnFacility = std::make_unique<test::FakeVpnFacility>();
    engine.platform().trayIcon = std::make_unique<test::FakeTrayIcon>();

    QString localeWhenBuilt;
    connect(&engine, &Engine::rootChanged, this, [&] { localeWhenBuilt = test::testTranslator().localeName(); });
    test::await(veln::main(engine, AppConfig::fromJson(AppConfig::defaults()), test::testTranslator()));

    QCOMPARE(localeWhenBuilt, stored);
    const std::optional<QString> expected = TranslationTable::load(QStringLiteral(":/assets/languages/%1.json").arg(code))
                                                .lookup(QStringLiteral("choose_language"));
    QVERIFY(expected);
    QCOMPARE(test::testTranslator().translate(QStringLiteral("choose_language")), *expected);

    QQuickItem *root = engine.root();
    QVERIFY(root);
    const QQmlProperty mirroring(root, QStringLiteral("LayoutMirroring.enabled"), qmlContext(root));
    QCOMPARE(mirroring.read().toBool(), mirrored);
    // Starting never rewrites the choice.
    QCOMPARE(preferences->stringValue(Translator::kLocaleKey), stored);
}

QTEST_MAIN(StartupLanguageTest)
#include "tst_startup_language.moc"
