#include "app_main.h"

#include "config/app_config.h"
#include "engine/engine.h"
#include "platform/analytics_backend.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "providers/provider_tree.h"
#include "resources/app_theme.h"
#include "resources/translator.h"
#include "utils/environment.h"
#include "utils/errors.h"
#include "utils/first_frame_probe.h"
#include "utils/logger.h"
#include "utils/set_up_di.h"

#include <QQmlEngine>
#include <QQuickItem>

namespace veln {

namespace {

QCoro::Task<void> initialiseLocalisation(Engine &engine)
{
    // The translator is installed here so that a saved language is in effect on the first frame.
    Translator &translator = Translator::instance();
    co_await translator.init(engine.plugins().get<KeyValueStore>(), QLocale::system());
    translator.install(engine.qmlEngine());
}

const QUrl kRootComponent(QStringLiteral("qrc:/qt/qml/Veln/ui/Main.qml"));

// Work whose result start-up needs later, begun now so that it overlaps the awaited steps:
// the keychain entries that the preferences and the session are read from, and the
// compilation of the interface. Nothing here is observable before its step.
void startEarlyWork(Engine &engine)
{
    if (engine.plugins().has<SecureStore>())
        engine.plugins().get<SecureStore>().prefetch(startupSecureStoreKeys());
    engine.prepareRoot(kRootComponent);
}

QCoro::Task<void> buildInterface(Engine &engine)
{
    co_await engine.showPreparedRoot();
    if (engine.window())
        armFirstFrameProbe(engine.window(), true);
}

} // namespace

QCoro::Task<void> main(Engine &engine)
{
    // 1. The toolkit binding exists already: the host made the application object and engine.
    //    The Controls style and the bundled fonts are set before any component is compiled.
    AppTheme::install();
    startEarlyWork(engine);
    // 2. The analytics application, with this deployment's options.
    co_await engine.plugins().get<AnalyticsBackend>().initialise();
    // 3. The environment asset must exist and must not be empty.
    Environment::instance().load(QStringLiteral("assets/.env"));
    // 4. Localisation: the starting language is known before the first frame.
    co_await initialiseLocalisation(engine);
    // 5. Every long-lived service, in a fixed order.
    co_await setUpDI(engine);
    // 6. The provider tree, owned by the engine so that it is torn down with the interface.
    (new ProviderTree(engine.plugins(), &engine))->build();
    // 7. The application frame with the routed application.
    co_await buildInterface(engine);
}

void runClient(Engine &engine)
{
    [](Engine &engine) -> QCoro::Task<void> {
        try {
            co_await main(engine);
        } catch (const std::exception &error) {
            printLine(QStringLiteral("Unhandled start-up error: ") + errorText(error));
        }
    }(engine);
}

} // namespace veln
