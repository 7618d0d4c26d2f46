#pragma once

#include "platform/platform.h"
#include "utils/system_clock.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <vector>

#include <QQuickItem>
#include <QQuickWindow>

class QQmlEngine;
class QQmlComponent;

namespace veln {

// The interface engine the host starts on the client: the QML engine and the platform
// facilities. One per process; the host never reaches into the client's objects, only into
// these two.
class Engine : public QObject
{
    Q_OBJECT
public:
    explicit Engine(QObject *parent = nullptr);
    ~Engine() override;

    // From now on `engine` finds this engine (its own QML engine does from the start), so that
    // objects QML creates reach the platform facilities.
    void attachTo(QQmlEngine *engine);
    // The engine attached to `engine`, or null.
    static Engine *of(QQmlEngine *engine);

    QQmlEngine *qmlEngine() const { return m_qmlEngine.get(); }
    Platform &platform() { return m_platform; }
    // The run's clock: the system's, unless a test set its own (before anything reads it; the
    // engine's own QML engine and those it is attached to afterwards count it).
    Clock &clock() { return *m_clock; }
    void setClock(Clock &clock);

    // Where the client's interface is drawn. Without a window (tests) the root item just lives
    // off screen.
    void setWindow(QQuickWindow *window);
    QQuickWindow *window() const { return m_window; }

    // Builds the root item from a QML component and puts it in the window (replacing any).
    // Throws VelnError with the component's errors when it cannot be built.
    QQuickItem *setRoot(const QUrl &url, const QVariantMap &initialProperties = {});

    // Starts compiling a component in the background (QML's loader thread) so that it is
    // ready when the interface first builds it; the compiled type stays cached by the engine.
    void precompile(const QUrl &url);
    QQuickItem *root() const { return m_root; }
    // Takes the root item out of the window and destroys it.
    void clearRoot();

Q_SIGNALS:
    void rootChanged();

private:
    QQuickItem *install(QQmlComponent &component, const QVariantMap &initialProperties = {});

    std::unique_ptr<QQmlEngine> m_qmlEngine;
    Platform m_platform;
    SystemClock m_systemClock;
    Clock *m_clock = &m_systemClock;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_root;
    std::vector<std::unique_ptr<QQmlComponent>> m_precompiled;
};

} // namespace veln
