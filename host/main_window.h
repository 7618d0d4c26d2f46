#pragma once

#include <QQuickWindow>

#include <chrono>
#include <memory>

namespace veln {

class Engine;
struct AppConfig;
class Translator;

// The single main window: hosts the client's interface at the design frame's size and sets
// the platform facilities before the client starts.
class MainWindow : public QQuickWindow
{
    Q_OBJECT
public:
    static constexpr QSize kContentSize{390, 844};
    static constexpr QSize kMinimumSize{360, 700};
    static constexpr QSize kMaximumSize{430, 932};
    static constexpr std::chrono::milliseconds kLatestShow{1000};
    // How long a window started hidden waits for a system tray to appear before it opens: at
    // login the desktop's panel may come up a moment after this program.
    static constexpr std::chrono::milliseconds kTrayGrace{3000};

    // `translator` is the host's; it must outlive the window.
    explicit MainWindow(Translator &translator);
    ~MainWindow() override;

    // Sets the platform facilities, sizes and centres the window and runs the client; the window is
    // shown with the client's first interface (at the latest after kLatestShow).
    // startHidden: the window stays hidden until the tray icon or another launch asks for it
    // (started at login, minimised to the tray); where no system tray is there to ask (none by
    // kTrayGrace), it opens all the same.
    void start(bool startHidden = false);

    // Shows, raises and activates the window (another launch asked for it). `activationToken` is
    // that launch's desktop start-up token, which lets the compositor hand focus over.
    void bringToFront(const QByteArray &activationToken = {});

    // Top-left corner that centres `size` in `available`; on a screen too short for the window
    // its top edge stays on the screen, so the title bar can still be reached.
    static QPoint centredPosition(QSize size, QRect available);
    // The first window's content size: the design frame's size where the screen's available
    // area (less the window frame) has room for it, else as much as there is, never below
    // kMinimumSize (a 1366 × 768 laptop with a panel leaves about 390 × 700).
    static QSize initialContentSize(QRect available, QMargins frame);

    Engine &engine() { return *m_engine; }

private:
    void setUpPlatformFacilities(const AppConfig &config);
    void showUnlessATrayComesUp();

    Translator &m_translator;
    std::unique_ptr<Engine> m_engine;
};

} // namespace veln
