#include "app_main.h"

#include "config/app_config.h"
#include "config/image_cache_factory.h"
#include "engine/engine.h"
#include "platform/analytics_backend.h"
#include "platform/key_value_store.h"
#include "platform/secure_store.h"
#include "providers/provider_tree.h"
#include "services/services.h"
#include "theme/app_theme.h"
#include "theme/velnvpn_styles.h"
#include "i18n/translator.h"
#include "utils/errors.h"
#include "utils/first_frame_probe.h"
#include "utils/frame_presentation.h"
#include "theme/launch_picture.h"
#include "utils/log_category.h"
#include "set_up_di.h"

#include <QCoroTimer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>

namespace veln {

namespace {

// Long enough for any first frame; a window that never presents one (hidden, minimised) must
// not hold start-up.
constexpr std::chrono::milliseconds kLaunchFrameWait(250);

QCoro::Task<void> initialiseLocalisation(Engine &engine, Translator &translator)
{
    // The translator is installed here so that a saved language is in effect on the first frame.
    auto initialised = translator.init(required(engine.platform().preferences, "preferences"), QLocale::system());
    co_await std::move(initialised);
    translator.install(engine.qmlEngine());
}

// Flags and photos load through managers that trust the HTTP client's CAs and keep a disk cache.
// The factory is a child of the engine object, so it outlives the QML engine it serves.
void installImageCache(Engine &engine, const AppConfig &config)
{
    ImageCacheFactory::install(*engine.qmlEngine(), engine, config);
}

const QUrl kRootComponent(QStringLiteral("qrc:/qt/qml/Veln/ui/Main.qml"));
const QUrl kRoutedInterface(QStringLiteral("qrc:/qt/qml/Veln/ui/RoutedInterface.qml"));

// The frame with the splash's artwork, in the starting language. The services take tens of
// milliseconds (keychain, tray) and the splash needs none of them, so the window shows it at
// once instead of staying blank while they start; nothing on it can be used before step 7.
// Start-up goes on once the window has presented it, so that its work does not hold the frame.
QCoro::Task<void> showLaunchFrame(Engine &engine)
{
    // Painted here, before the frame is built, while the graphics driver still loads.
    const QQuickWindow *shown = engine.window();
    engine.qmlEngine()->addImageProvider(LaunchPicture::kProviderId,
                                         new LaunchPicture(shown ? shown->size() : LaunchPicture::kDesignFrame,
                                                           shown ? shown->devicePixelRatio() : 1.0));
    engine.setRoot(kRootComponent, {{QStringLiteral("launching"), true}});
    // The frame's image has taken the picture (an image provider's picture loads as the frame is
    // built); from here its memory goes with the launch frame.
    engine.qmlEngine()->removeImageProvider(LaunchPicture::kProviderId);
    markStartup("launch-frame-built");
    const QPointer<QQuickWindow> window = engine.window();
    if (!window || !window->isVisible())
        co_return;
    armFirstFrameProbe(window);
    // A timer of this thread is the one wake-up: the frame restarts it at zero, and otherwise it
    // is the limit on the wait.
    QTimer presented;
    presented.setSingleShot(true);
    onNextFramePresented(window, &presented, [&presented] { presented.start(0); });
    presented.start(kLaunchFrameWait);
    // Awaited as a timer rather than through its timeout signal, whose QPrivateSignal argument
    // QCoro would bind as a null reference.
    co_await presented;
}

// Work whose result start-up needs later, begun now so that it overlaps the awaited steps:
// the keychain entries that the preferences and the session are read from, and the
// compilation of the routed interface.
void startBackgroundWork(Engine &engine)
{
    if (engine.platform().secureStore)
        engine.platform().secureStore->prefetch(startupSecureStoreKeys());
    engine.precompile(kRoutedInterface);
}

// The routed application takes the place of the artwork; its first page is the splash.
void showRoutedInterface(Engine &engine)
{
    if (QQuickItem *root = engine.root())
        root->setProperty("launching", false);
    reportStartupFinished();
}

} // namespace

QCoro::Task<void> main(Engine &engine, AppConfig config, Translator &translator)
{
    // 1. The toolkit binding exists already: the host made the application object and engine
    //    and began compiling the application frame. The bundled fonts are registered now (a
    //    host that registered them before making its window finds them there).
    AppTheme::install();
    markStartup("theme-and-fonts");
    installImageCache(engine, config);
    // 2. The analytics application, with this deployment's options.
    auto analyticsReady = required(engine.platform().analytics, "analytics").initialise();
    co_await std::move(analyticsReady);
    markStartup("analytics-ready");
    // 3. Localisation: the starting language is known before the first frame.
    auto localised = initialiseLocalisation(engine, translator);
    co_await std::move(localised);
    markStartup("localisation-ready");
    auto launchFrameShown = showLaunchFrame(engine);
    co_await std::move(launchFrameShown);
    startBackgroundWork(engine);
    try {
        // 4. Every long-lived service, in a fixed order.
        auto servicesReady = setUpDI(engine, std::move(config), translator);
        std::unique_ptr<Services> services = co_await std::move(servicesReady);
        markStartup("services-ready");
        // 5. The provider tree, owned by the engine so that it is torn down with the interface;
        //    it owns the services and serves the QML singletons of the engine's screens.
        auto *tree = new ProviderTree(engine.platform(), std::move(services), engine.clock(), &engine);
        tree->attachTo(engine.qmlEngine());
        tree->build();
        markStartup("provider-tree-built");
        // 6. The application frame with the routed application.
        showRoutedInterface(engine);
    } catch (...) {
        // Start-up stops here: the window goes back to having no interface.
        engine.clearRoot();
        throw;
    }
}

void prepareClientBeforeWindow()
{
    AppTheme::install();
    markStartup("fonts-registered");
    // What painting the launch picture would do first, done while this thread has nothing else to
    // do until the graphics driver is loaded (the window waits for it): the title's font matched
    // against the font configuration, its file opened and the title shaped, and the GIF reader's
    // plug-in looked up and loaded. Both are kept per process, so the picture's title and
    // capybara find them ready; the decoded frame itself is dropped.
    QFontMetricsF(VelnVpnStyles::titleMedium().font()).horizontalAdvance(QStringLiteral("Veln VPN"));
    QImageReader(QStringLiteral(":/assets/images/capybara_with_oranges.gif")).read();
    markStartup("launch-frame-warmed");
}

void prepareClient(Engine &engine)
{
    engine.precompile(kRootComponent);
}

void runClient(Engine &engine, AppConfig config, Translator &translator)
{
    [](Engine &engine, AppConfig config, Translator &translator) -> QCoro::Task<void> {
        try {
            auto started = main(engine, std::move(config), translator);
            co_await std::move(started);
        } catch (const std::exception &error) {
            qCCritical(lcVeln).noquote() << QStringLiteral("Unhandled start-up error: ") + errorText(error);
            reportStartupFailed("error");
        }
    }(engine, std::move(config), translator);
}

} // namespace veln
