#include "app_main.h"

#include "config/app_config.h"
#include "engine/engine.h"
#include "platform/analytics_backend.h"
#include "platform/key_value_store.h"
#include "resources/app_theme.h"
#include "resources/translator.h"
#include "utils/environment.h"
#include "utils/errors.h"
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

void buildInterface(Engine &engine)
{
    engine.setRoot(QUrl(QStringLiteral("qrc:/qt/qml/Veln/ui/Main.qml")));
}

} // namespace

QCoro::Task<void> main(Engine &engine)
{
    // 1. The toolkit binding exists already: the host made the application object and engine.
    //    The Controls style and the bundled fonts are set before any component is built.
    AppTheme::install();
    // 2. The analytics application, with this deployment's options.
    co_await engine.plugins().get<AnalyticsBackend>().initialise();
    // 3. The environment asset must exist and must not be empty.
    Environment::instance().load(QStringLiteral("assets/.env"));
    // 4. Localisation: the starting language is known before the first frame.
    co_await initialiseLocalisation(engine);
    // 5. Every long-lived service, in a fixed order.
    co_await setUpDI(engine);
    // 6-7. The provider tree and the application frame with the routed application.
    buildInterface(engine);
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
