#include "engine/engine.h"

#include "utils/errors.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace veln {

namespace {
// The QML engine's link to the engine whose interface it runs.
constexpr char kEngineProperty[] = "_veln_engine";
} // namespace

Engine::Engine(QObject *parent) : QObject(parent), m_qmlEngine(std::make_unique<QQmlEngine>())
{
    // Qt 6.4 does not search the resource tree for compiled-in modules by default.
    m_qmlEngine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    attachTo(m_qmlEngine.get());
}

Engine::~Engine()
{
    // In this order: the interface; the QML engine; what served it (the provider tree with the
    // services it owns, the image cache), children of this object; and last, as members, the
    // platform facilities those services run on.
    delete m_root;
    m_precompiled.clear();
    m_qmlEngine.reset();
    while (!children().isEmpty())
        delete children().constLast();
}

void Engine::attachTo(QQmlEngine *engine)
{
    engine->setProperty(kEngineProperty, QVariant::fromValue<QObject *>(this));
    m_clock->attachTo(engine);
}

void Engine::setClock(Clock &clock)
{
    m_clock = &clock;
    m_clock->attachTo(m_qmlEngine.get());
}

Engine *Engine::of(QQmlEngine *engine)
{
    return engine ? qobject_cast<Engine *>(engine->property(kEngineProperty).value<QObject *>()) : nullptr;
}

void Engine::setWindow(QQuickWindow *window)
{
    m_window = window;
    if (m_root && m_window)
        m_root->setParentItem(m_window->contentItem());
}

QQuickItem *Engine::setRoot(const QUrl &url, const QVariantMap &initialProperties)
{
    QQmlComponent component(m_qmlEngine.get(), url, QQmlComponent::PreferSynchronous);
    return install(component, initialProperties);
}

void Engine::precompile(const QUrl &url)
{
    m_precompiled.push_back(std::make_unique<QQmlComponent>(m_qmlEngine.get(), url, QQmlComponent::Asynchronous));
}

void Engine::clearRoot()
{
    if (!m_root)
        return;
    delete m_root;
    Q_EMIT rootChanged();
}

QQuickItem *Engine::install(QQmlComponent &component, const QVariantMap &initialProperties)
{
    QObject *object = component.createWithInitialProperties(initialProperties);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        delete object;
        throw VelnError(QStringLiteral("Cannot build %1: %2").arg(component.url().toString(), component.errorString()));
    }
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    delete m_root;
    m_root = item;
    if (m_window) {
        item->setParentItem(m_window->contentItem());
    }
    Q_EMIT rootChanged();
    return item;
}

} // namespace veln
