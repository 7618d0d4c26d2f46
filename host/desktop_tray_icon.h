#pragma once

#include "platform/tray_icon.h"
#include "tray_icon_backend.h"

#include <QIcon>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace veln {

// The tray icon on the desktop: owns the status item, swaps its icon with the status and the
// desktop's appearance, and brings the window forward when the item is clicked.
class DesktopTrayIcon : public TrayIcon
{
    Q_OBJECT
public:
    static constexpr int iconSize = 22;

    // Finds an icon by name ("TrayConnected"); a null icon when there is none.
    using IconLookup = std::function<QIcon(const QString &name)>;

    // `window`: the window a click brings forward (else the first normal top-level window).
    // Without a backend the real system tray is used; without a lookup, the bundled icons.
    explicit DesktopTrayIcon(QWindow *window = nullptr, std::unique_ptr<TrayIconBackend> backend = nullptr,
                             IconLookup iconLookup = {}, QObject *parent = nullptr);
    ~DesktopTrayIcon() override;

    void initialise(const QString &toolTip = {}) override;
    void show(TrayStatus status) override;
    void setToolTip(const QString &toolTip) override;
    void remove() override;
    void setMenu(const TrayMenuItems &items) override;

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
    void showIcon(TrayStatus status);

    QPointer<QWindow> m_window;
    std::unique_ptr<TrayIconBackend> m_backend;
    IconLookup m_iconLookup;
    bool m_hasStatusItem = false;
    std::optional<TrayStatus> m_currentStatus;
    bool m_hasAppearanceObserver = false;
};

} // namespace veln
