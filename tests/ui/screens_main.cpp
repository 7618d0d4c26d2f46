// Runs the QML test cases of the screens (tests/ui_first_run) against real providers: the provider
// tree of an in-process development backend with fakes of the platform facilities (the world of
// tests/integration/provider_test_fixture.h), attached to the test's QML engine. The tests reach
// the world through the singleton TestWorld of module VelnTest.
#include "providers/provider_tree.h"
#include "../integration/provider_test_fixture.h"
#include "services/messenger_key.h"
#include "support/test_translator.h"
#include "support/connection_trap.h"
#include "theme/app_theme.h"
#include "i18n/translator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

using namespace veln;

class TestWorld : public QObject
{
    Q_OBJECT
public:
    test::ProviderWorld world;
    test::ConnectionTrap trap;

    // Moves the application's clock (timers of the screens fire on the way).
    Q_INVOKABLE void advance(int milliseconds) { world.clock.advance(std::chrono::milliseconds(milliseconds)); }
    Q_INVOKABLE int requests(const QString &endpoint) const { return world.requests(endpoint); }
    // Requests the development backend served on a path of its own ("/json").
    Q_INVOKABLE int served(const QString &path) const { return world.backend->requestCount(path); }
    Q_INVOKABLE QString location() { return world.router().location(); }
    Q_INVOKABLE QStringList notices() const { return world.notices->texts(); }
    // The recorder is the root messenger again (after a test's own notice view was).
    Q_INVOKABLE void recordNotices() { world.services().messengerKey->attach(&world.notices->messenger); }
    Q_INVOKABLE bool storedFlag(const QString &key) const
    {
        const auto value = world.keyValues.value(key);
        return value && std::holds_alternative<bool>(*value) && std::get<bool>(*value);
    }
    Q_INVOKABLE void clearStoredFlags() { world.keyValues.values.clear(); }
    Q_INVOKABLE int googleSignInsStarted() const { return world.google.started; }
    Q_INVOKABLE void setClipboard(const QString &text) { QGuiApplication::clipboard()->setText(text); }
    // The backend answers `endpoint` ("/auth/request-code") this much later; 0 = at once again.
    Q_INVOKABLE void delayBackend(const QString &endpoint, int milliseconds)
    {
        const QString path = QStringLiteral("/backend") + endpoint;
        if (milliseconds > 0)
            world.backend->setFault(path, dev::DevFault{.delayMs = milliseconds});
        else
            world.backend->clearFault(path);
    }
    // A server on 127.0.0.1 that counts the connections made to it.
    Q_INVOKABLE int trapPort() const { return trap.port(); }
    Q_INVOKABLE int trapConnections() const { return trap.connections(); }
    // The backend answers `endpoint` with a failure envelope carrying `message`.
    Q_INVOKABLE void failBackend(const QString &endpoint, const QString &message)
    {
        world.backend->setFault(QStringLiteral("/backend") + endpoint,
                                dev::DevFault{.status = 200, .message = message, .times = 1});
    }
    Q_INVOKABLE void setIpLocation(const QString &location)
    {
        world.backend->setIpInformation(
            QJsonObject{{QStringLiteral("YourFuckingIPAddress"), QStringLiteral("203.0.113.7")},
                        {QStringLiteral("YourFuckingLocation"), location},
                        {QStringLiteral("YourFuckingISP"), QStringLiteral("Example Fibre")}});
    }
    Q_INVOKABLE void failIpService(bool fail)
    {
        if (fail)
            world.backend->setFault(QStringLiteral("/json"), dev::DevFault{.status = 503});
        else
            world.backend->clearFault(QStringLiteral("/json"));
    }
};

class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        AppTheme::install();
        m_world = new TestWorld;
        if (!m_world->world.start() || !m_world->trap.listen())
            qFatal("the development backend did not start");
        m_world->setIpLocation(QStringLiteral("Lisbon, Portugal"));
        test::await(test::testTranslator().init(m_world->world.keyValues, QLocale(QStringLiteral("en_US"))));
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        test::testTranslator().install(engine);
        m_world->world.tree->attachTo(engine);
        qmlRegisterSingletonInstance("VelnTest", 1, 0, "TestWorld", m_world);
    }
    void cleanupTestCase()
    {
        delete m_world;
        m_world = nullptr;
    }

private:
    TestWorld *m_world = nullptr;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_ui_screens, Setup)

#include "screens_main.moc"
