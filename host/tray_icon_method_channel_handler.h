#pragma once

#include "tray_icon_backend.h"
#include "tray_status.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QCborValue;
class QWindow;

namespace veln {

class BinaryMessenger;
class MethodChannel;
class MethodResult;
struct MethodCall;

// The host's end of the tray channel: owns the tray status item, answers "initialize",
// "setStatus", "setTooltip" and "remove", swaps the icon, and brings the window forward when the
// icon is clicked. Lives as long as the main window; calls that arrive after it is gone are
// answered "UNAVAILABLE" / "Handler deallocated".
class TrayIconMethodChannelHandler : public QObject
{
    Q_OBJECT
public:
    static inline const QString channelName = QStringLiteral("com.quorvix.desktop/tray");
    static constexpr int iconSize = 22;

    // Finds an icon by name ("TrayConnected"); a null icon when there is none.
    using IconLookup = std::function<QIcon(const QString &name)>;

    // `window`: the window a click brings forward (else the first normal top-level window).
    // Without a backend the real system tray is used; without a lookup, the bundled icons.
    explicit TrayIconMethodChannelHandler(QWindow *window = nullptr,
                                          std::unique_ptr<TrayIconBackend> backend = nullptr,
                                          IconLookup iconLookup = {}, QObject *parent = nullptr);
    ~TrayIconMethodChannelHandler() override;

    // Creates the channel on the engine's messenger; called once, after the plug-ins.
    void registerChannel(BinaryMessenger *messenger);

    // The status item's action: activate the application and bring the main window to the front.
    void onTrayIconClicked();

    bool hasStatusItem() const { return m_hasStatusItem; }
    std::optional<TrayStatus> currentStatus() const { return m_currentStatus; }
    bool hasAppearanceObserver() const { return m_hasAppearanceObserver; }
    TrayIconBackend &backend() const { return *m_backend; }

    // ":/assets/icons/tray/<name>.png" with its "@2x" variant, else "<name>.svg"; null if neither.
    static QIcon bundledIcon(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handle(const MethodCall &call, const MethodResult &result);
    void initialize(const QCborValue &arguments);
    void setStatus(const QCborValue &arguments, const MethodResult &result);
    void setTooltip(const QCborValue &arguments, const MethodResult &result);
    void remove();
    void showIcon(TrayStatus status);

    QPointer<QWindow> m_window;
    std::unique_ptr<TrayIconBackend> m_backend;
    IconLookup m_iconLookup;
    std::unique_ptr<MethodChannel> m_channel;
    bool m_hasStatusItem = false;
    std::optional<TrayStatus> m_currentStatus;
    bool m_hasAppearanceObserver = false;
};

} // namespace veln
