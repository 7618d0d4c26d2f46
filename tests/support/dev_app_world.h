#pragma once

// The whole application as the host starts it (veln::main on an Engine with a window), against an
// in-process development backend, from a fresh profile: preferences and keychain in memory, the
// VPN facility and analytics faked. For the road tests, the screenshot tool and the screen bench.

#include "dev_backend.h"
#include "engine/engine.h"

#include <QQuickWindow>
#include <QString>

#include <memory>

namespace veln {
class Router;
class Translator;
} // namespace veln

namespace veln::test {

class FakeKeyValueStore;
class RecordingUrlOpener;

class DevAppWorld
{
public:
    struct Options
    {
        QString fixedCode = QStringLiteral("531864");
        bool ipServiceFails = false;
        QString localeName; // stored as the saved language; empty = the system's
        bool showWindow = true;
        QSize windowSize{390, 844};
        // The fake VPN facility answers connect and disconnect on its own (a daemon that works).
        bool facilityFollowsThrough = false;
        // Starts signed in (the e-mailed code already entered, the first-run notices accepted).
        bool signedIn = false;
        // A run before this one crashed connected: its block is still in force and the tunnel is
        // wanted (the start keeps the block while it connects again).
        bool blockLeftByCrash = false;
    };

    DevAppWorld();
    ~DevAppWorld();

    // Starts the backend and the application; false (with errorString) when something failed.
    bool start(const Options &options);
    bool start() { return start(Options()); }
    QString errorString() const { return m_error; }

    dev::DevBackend &backend() { return *m_backend; }
    Engine &engine() { return *m_engine; }
    QQuickWindow &window() { return *m_window; }
    FakeKeyValueStore &preferences() { return *m_preferences; }
    RecordingUrlOpener &urlOpener() { return *m_urlOpener; }
    Router &router();
    // Signs in as `email` the way the sign-in screens do (a code requested and verified through
    // the user provider, with the backend's fixed code) and lands on the home screen; false
    // (with errorString) when a step failed.
    bool signIn(const QString &email);

    // The router's view, the name of the screen on top, and the item drawing it.
    QObject *routerView() const;
    QString currentScreen() const;
    QQuickItem *currentScreenItem() const;
    // The first item below the current screen with this object name: among its QObject
    // children, or else in its item tree (where delegates are).
    QQuickItem *find(const QString &objectName) const;

private:
    QString m_error;
    QString m_fixedCode;
    std::unique_ptr<dev::DevBackend> m_backend;
    std::unique_ptr<QQuickWindow> m_window;
    // The run's texts, as the host's main owns them: before the engine, which reads them.
    std::unique_ptr<Translator> m_translator;
    std::unique_ptr<Engine> m_engine;
    FakeKeyValueStore *m_preferences = nullptr; // owned by the engine's plug-ins
    RecordingUrlOpener *m_urlOpener = nullptr;  // owned by the engine's plug-ins
};

} // namespace veln::test
