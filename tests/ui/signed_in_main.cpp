// Runs the QML test cases of the signed-in screens against the real providers: the development
// backend in-process, a user signed in with the e-mailed code, the fake VPN facility. QML reaches
// the parts a test drives (the facility, the backend's faults, the shared links) through the
// SignedInTestWorld singleton.
#include "integration/provider_test_fixture.h"

#include "config/image_cache_factory.h"
#include "providers/user_provider.h"
#include "theme/app_theme.h"

#include <QObject>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

using namespace veln;
using namespace veln::test;

class SignedInTestWorld : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int connectCalls READ connectCalls)
    Q_PROPERTY(int sharedLinks READ sharedLinks)

public:
    explicit SignedInTestWorld(ProviderWorld &world) : m_world(world) { }

    int connectCalls() const { return int(m_world.vpnFacility.connectCalls.size()); }
    int sharedLinks() const { return int(m_world.shareSheet->shared.size()); }

    // 0 disconnected, 1 connecting, 2 connected, 3 disconnecting (the facility's positions).
    Q_INVOKABLE void reportFacility(int state) { m_world.vpnFacility.report(FacilityState(state)); }
    Q_INVOKABLE void failServers(int status)
    {
        m_world.backend->setFault(QStringLiteral("/backend/vpn-servers"), {.status = status});
    }
    Q_INVOKABLE void delayServers(int ms)
    {
        m_world.backend->setFault(QStringLiteral("/backend/vpn-servers"), {.delayMs = ms});
    }
    Q_INVOKABLE void clearFaults() { m_world.backend->clearFaults(); }
    Q_INVOKABLE bool isSignedIn() const { return m_world.auth().session().has_value(); }

private:
    ProviderWorld &m_world;
};

class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        AppTheme::install();
        // Made here, not with this object: the setup object exists before the application does.
        m_worldHolder = std::make_unique<ProviderWorld>();
        ProviderWorld &world = *m_worldHolder;
        if (!world.start())
            qFatal("the development backend did not start");
        world.tree->build();
        UserProvider &user = world.tree->userProvider();
        if (!await(user.loginWithEmail(kEmail)) || !await(user.verifyCode(kFixedCode, kEmail)))
            qFatal("could not sign in");
        world.tree->attachTo(engine);
        // Flags load as in the application: over HTTPS, trusting the development CA.
        m_imageCache = std::make_unique<QTemporaryDir>();
        ImageCacheFactory::install(*engine, *this, *world.config, m_imageCache->filePath(QStringLiteral("images")));
        m_testWorld = std::make_unique<SignedInTestWorld>(*m_worldHolder);
        qmlRegisterSingletonInstance("VelnTest", 1, 0, "SignedInTestWorld", m_testWorld.get());
    }

    void cleanupTestCase()
    {
        m_testWorld.reset();
        m_worldHolder.reset();
    }

private:
    std::unique_ptr<ProviderWorld> m_worldHolder;
    std::unique_ptr<SignedInTestWorld> m_testWorld;
    std::unique_ptr<QTemporaryDir> m_imageCache;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_ui_signed_in, Setup)

#include "signed_in_main.moc"
