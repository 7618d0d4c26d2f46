// veln-screenshot: draws one QML scene (a file, or a type of module Veln) the way the app
// would, at 390 × 844 and in a chosen language, and saves it as a PNG.
//
//   veln-screenshot --scene scenes/Kit.qml --lang de --out kit-de.png [--tables DIR]
//   veln-screenshot --type RoundedFilledButton --out button.png
//   veln-screenshot --app /login --lang he --out login-he.png   (Main.qml with the router)
//   veln-screenshot --world --app /security-warning --out warning.png
//       (the whole application on an in-process development backend, fresh profile)
//   veln-screenshot --world --signed-in --app /main/servers --out servers.png
//       (signed in through the development backend first, as the sign-in screens do)
//   veln-screenshot --world --signed-in --app /main --press tabBarItem_account --out account.png
//   veln-screenshot --world --signed-in --app /main/servers --press serverSearchField --keys par --out search.png
//   veln-screenshot --world --app /privacy-notice --width 390 --height 700 --out small.png
//       (any mode: the window's size, 390 × 844 unless given)
//
// Under the offscreen platform Qt Quick draws with its software renderer, which has no shader
// effects; run the tool under xvfb-run to see the shimmer and the card shadow (OpenGL), and
// give the first frame time with --settle 1200.
//
// --tables points the translator at another folder of <code>.json tables (default: the
// app's own). --settle N waits N milliseconds before grabbing so animations can move.
// --offer VERSION[,MINIMUM] makes the update checker's version source offer VERSION (the
// installed version is the build's); the prompt appears 3 s after the scene starts:
//   veln-screenshot --scene scenes/UpdatePrompt.qml --offer 1.1.0 --settle 3600 --out update.png
#include "engine/engine.h"
#include "platform/key_value_store.h"
#include "platform/version_source.h"
#include "theme/app_theme.h"
#include "i18n/translator.h"
#include "router/router.h"
#include "utils/errors.h"
#include "world_scene.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>

using namespace veln;

namespace {

// Preferences for one run: the lookup reads "locale" from it and finds nothing.
class MemoryStore : public KeyValueStore
{
public:
    QCoro::Task<void> open() override { co_return; }
    std::optional<Value> value(const QString &) const override { return std::nullopt; }
    void setValue(const QString &, const Value &) override { }
    void remove(const QString &) override { }
};

// The version source and installed version for --offer.
class OfferingSource : public VersionSource
{
public:
    explicit OfferingSource(VersionInfo info) : m_info(std::move(info)) { }
    QCoro::Task<std::optional<VersionInfo>> latest() override { co_return std::optional<VersionInfo>(m_info); }

private:
    VersionInfo m_info;
};

class BuildVersion : public AppVersion
{
public:
    QString version() const override { return QStringLiteral(VELN_APP_VERSION); }
};

int fail(const QString &message)
{
    std::fprintf(stderr, "veln-screenshot: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("scene"), QStringLiteral("QML file to render."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("type"), QStringLiteral("Type of module Veln to render."), QStringLiteral("name")});
    parser.addOption({QStringLiteral("app"),
                      QStringLiteral("Render the application frame (Main.qml) with the router at a location."),
                      QStringLiteral("location")});
    parser.addOption({QStringLiteral("lang"), QStringLiteral("Language code or locale (en, de_DE)."),
                      QStringLiteral("code"), QStringLiteral("en")});
    parser.addOption({QStringLiteral("tables"), QStringLiteral("Folder of translation tables."), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("PNG to write."), QStringLiteral("file"),
                      QStringLiteral("screenshot.png")});
    parser.addOption(
        {QStringLiteral("width"), QStringLiteral("Window width."), QStringLiteral("px"), QStringLiteral("390")});
    parser.addOption(
        {QStringLiteral("height"), QStringLiteral("Window height."), QStringLiteral("px"), QStringLiteral("844")});
    parser.addOption({QStringLiteral("offer"),
                      QStringLiteral("Version the update checker is offered, optionally with a minimum."),
                      QStringLiteral("version[,minimum]")});
    parser.addOption({QStringLiteral("settle"), QStringLiteral("Milliseconds to wait before grabbing."),
                      QStringLiteral("ms"), QStringLiteral("300")});
    parser.addOption(
        {QStringLiteral("world"), QStringLiteral("Start the whole application on an in-process development backend "
                                                 "(with --app: go to that location).")});
    parser.addOption(
        {QStringLiteral("signed-in"), QStringLiteral("With --world: sign in through the development backend first.")});
    parser.addOption({QStringLiteral("press"),
                      QStringLiteral("With --world: click the item of this object name on the screen shown "
                                     "(repeatable)."),
                      QStringLiteral("name")});
    parser.addOption({QStringLiteral("keys"), QStringLiteral("With --world: type this text after the presses."),
                      QStringLiteral("text")});
    parser.addOption({QStringLiteral("tab"),
                      QStringLiteral("With --world --app /main: the tab to show (0 home, 2 account)."),
                      QStringLiteral("index")});
    parser.addOption(
        {QStringLiteral("blocked"), QStringLiteral("With --world: a block left by a crashed run is in force "
                                                   "and the tunnel does not come back.")});
    parser.process(app);
    if (parser.isSet(QStringLiteral("world")))
        return screenshot::renderWorld(parser);

    AppTheme::install();

    Translator translator(Translator::kTableFolder); // outlives the engine whose texts it answers
    if (parser.isSet(QStringLiteral("tables")))
        translator.setTableFolder(QFileInfo(parser.value(QStringLiteral("tables"))).absoluteFilePath());
    std::unique_ptr<Router> router; // outlives the interface that reads it
    Engine engine;
    translator.install(engine.qmlEngine());
    // The requested language starts the lookup as a system locale would; nothing is stored.
    // The store and the tables are local, so the start completes within the call.
    auto ownedStore = std::make_unique<MemoryStore>();
    MemoryStore &store = *ownedStore;
    translator.init(store, QLocale(parser.value(QStringLiteral("lang"))));
    engine.platform().preferences = std::move(ownedStore);
    if (parser.isSet(QStringLiteral("offer"))) {
        const QStringList versions = parser.value(QStringLiteral("offer")).split(QLatin1Char(','));
        VersionInfo info{versions.value(0), QUrl(QStringLiteral("https://velnvpn.com/download")), std::nullopt};
        if (versions.size() > 1)
            info.minimumVersion = versions.value(1);
        engine.platform().versionSource = std::make_unique<OfferingSource>(info);
        engine.platform().appVersion = std::make_unique<BuildVersion>();
    }

    QQuickWindow window;
    window.resize(parser.value(QStringLiteral("width")).toInt(), parser.value(QStringLiteral("height")).toInt());
    window.setColor(Qt::white);
    engine.setWindow(&window);

    QUrl url;
    if (parser.isSet(QStringLiteral("app"))) {
        // The frame draws the router's stack: the application's routes, at the given location.
        router = std::make_unique<Router>(RouteTable::application());
        router->go(parser.value(QStringLiteral("app")));
        router->attachTo(engine.qmlEngine());
        url = QUrl(QStringLiteral("qrc:/qt/qml/Veln/ui/Main.qml"));
    } else if (parser.isSet(QStringLiteral("scene"))) {
        url = QUrl::fromLocalFile(QFileInfo(parser.value(QStringLiteral("scene"))).absoluteFilePath());
    } else if (parser.isSet(QStringLiteral("type"))) {
        const QString path = QDir::temp().filePath(QStringLiteral("veln-screenshot-scene.qml"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return fail(file.errorString());
        file.write(QStringLiteral("import QtQuick\nimport Veln\nItem { anchors.fill: parent\n"
                                  "  LayoutMirroring.enabled: Translator.rightToLeft\n"
                                  "  LayoutMirroring.childrenInherit: true\n"
                                  "  %1 { anchors.centerIn: parent } }\n")
                       .arg(parser.value(QStringLiteral("type")))
                       .toUtf8());
        file.close();
        url = QUrl::fromLocalFile(path);
    } else {
        return fail(QStringLiteral("give --scene or --type"));
    }

    try {
        QQuickItem *root = engine.setRoot(url);
        root->setSize(window.size());
    } catch (const std::exception &error) {
        return fail(errorText(error));
    }

    window.show();
    if (window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        std::fprintf(stderr, "veln-screenshot: software renderer: shader effects (shimmer, card shadow) are not "
                             "drawn; run under xvfb-run for OpenGL\n");
    }
    QTimer::singleShot(parser.value(QStringLiteral("settle")).toInt(), &app, [&] {
        const QImage image = window.grabWindow();
        const QString out = parser.value(QStringLiteral("out"));
        if (image.isNull() || !image.save(out)) {
            std::fprintf(stderr, "veln-screenshot: cannot write %s\n", qPrintable(out));
            app.exit(1);
            return;
        }
        std::printf("%s\n", qPrintable(out));
        app.exit(0);
    });
    return app.exec();
}
