// Runs the update dialog's Quick Tests: the real DelayedUpdateDialog, UpdatePrompt and
// UpdateChecker on fakes of the platform facilities (version source, installed version,
// preferences, URL opener) and a fake clock, driven from QML through UpdateFixture.
#include "engine/engine.h"
#include "theme/app_theme.h"
#include "i18n/translator.h"
#include "services/update_checker.h"
#include "support/test_translator.h"
#include "support/fake_clock.h"
#include "support/fake_key_value_store.h"
#include "support/fake_version_source.h"
#include "support/fixed_app_version.h"
#include "support/recording_url_opener.h"

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include <chrono>

using namespace veln;
using namespace veln::test;

// What a test case sets up and reads back.
class UpdateFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList openedUrls READ openedUrls)
public:
    UpdateFixture()
    {
        m_engine.platform().preferences = std::unique_ptr<FakeKeyValueStore>(m_store);
        m_engine.platform().versionSource = std::unique_ptr<FakeVersionSource>(m_source);
        m_engine.platform().appVersion = std::make_unique<FixedAppVersion>(QStringLiteral("1.0.0"));
        m_engine.platform().urlOpener = std::unique_ptr<RecordingUrlOpener>(m_opener);
        m_engine.setClock(m_clock);
    }

    KeyValueStore &store() { return *m_store; }
    // The dialog QML makes in `engine` finds this fixture's facilities.
    void attachTo(QQmlEngine *engine) { m_engine.attachTo(engine); }

    // A fresh start of the application whose version source offers `latest` (and `minimum`, if
    // not empty); the installed version is 1.0.0 and the user was never prompted.
    Q_INVOKABLE void reset(const QString &latest, const QString &minimum)
    {
        delete m_engine.findChild<UpdateChecker *>(QString(), Qt::FindDirectChildrenOnly);
        m_store->values.clear();
        m_opener->opened.clear();
        m_source->info = VersionInfo{latest, QUrl(QStringLiteral("https://velnvpn.com/download")), std::nullopt};
        if (!minimum.isEmpty())
            m_source->info->minimumVersion = minimum;
    }

    Q_INVOKABLE void advance(int milliseconds) { m_clock.advance(std::chrono::milliseconds(milliseconds)); }

    QStringList openedUrls() const
    {
        QStringList urls;
        for (const QUrl &url : m_opener->opened)
            urls << url.toString();
        return urls;
    }

private:
    FakeClock m_clock;
    Engine m_engine;
    // Owned by the engine's platform facilities.
    FakeKeyValueStore *m_store = new FakeKeyValueStore;
    FakeVersionSource *m_source = new FakeVersionSource;
    RecordingUrlOpener *m_opener = new RecordingUrlOpener;
};

class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        AppTheme::install();
        m_fixture = std::make_unique<UpdateFixture>();
        qmlRegisterSingletonInstance("VelnTest", 1, 0, "UpdateFixture", m_fixture.get());
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // English texts, so the test reads the body as a user would. The tables are resources and
        // the store is in memory, so the lookup is ready when init() returns.
        Translator &translator = test::testTranslator();
        translator.init(m_fixture->store(), QLocale(QStringLiteral("en")));
        translator.install(engine);
        m_fixture->attachTo(engine);
    }

    void cleanupTestCase() { m_fixture.reset(); }

private:
    std::unique_ptr<UpdateFixture> m_fixture;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_update_dialog, Setup)

#include "main.moc"
