#pragma once

#include "utils/background_tasks.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

namespace veln {

class Clock;
class Timer;
class UpdateChecker;
class UrlOpener;

// The state behind DelayedUpdateDialog: waits kDelay after it is created (on the process's
// Clock), only then takes the application's update checker, and when the checker decides to
// prompt it records the prompt and shows the dialog. The buttons' verbs are here too, so the
// dialog itself only draws: update opens the page and closes unless the user is blocked; later
// (and the close control) close, and do nothing while blocked.
class UpdatePrompt : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // True from kDelay after creation on: the checker exists from then.
    Q_PROPERTY(bool checkerStarted READ checkerStarted NOTIFY checkerStartedChanged)
    // The dialog is showing.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    // The installed version is below the minimum: no later button, no close control, update keeps it open.
    Q_PROPERTY(bool blocked READ blocked NOTIFY blockedChanged)
    Q_PROPERTY(QString offeredVersion READ offeredVersion NOTIFY offerChanged)
    Q_PROPERTY(QString installedVersion READ installedVersion NOTIFY offerChanged)

public:
    static constexpr std::chrono::milliseconds kDelay{3000};

    using CheckerLookup = std::function<UpdateChecker *()>;

    // For QML: the engine's checker, URL opener and clock.
    explicit UpdatePrompt(QObject *parent = nullptr);
    // `checker` is called once, when the delay has passed; it may answer null (no checker).
    UpdatePrompt(CheckerLookup checker, UrlOpener *urlOpener, Clock &clock, QObject *parent = nullptr);
    ~UpdatePrompt() override;

    // Starts the delay; QML does it when the element is complete. Runs once.
    void start();

    bool checkerStarted() const { return m_checkerStarted; }
    bool shown() const { return m_shown; }
    bool blocked() const { return m_blocked; }
    QString offeredVersion() const { return m_offeredVersion; }
    QString installedVersion() const { return m_installedVersion; }
    QUrl pageUrl() const { return m_pageUrl; }

    // The translated body with the application's name and both versions filled in.
    Q_INVOKABLE QString bodyText(const QString &translated) const;
    // Update button: opens the page (when known and openable; failures ignored), then closes
    // unless blocked.
    Q_INVOKABLE void update();
    // Later button and close control: close, unless blocked.
    Q_INVOKABLE void later();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void checkerStartedChanged();
    void shownChanged();
    void blockedChanged();
    void offerChanged();

private:
    void startChecker();
    void decide();
    void setShown(bool shown);
    QCoro::Task<void> openPage(QUrl url);

    CheckerLookup m_lookup;
    QPointer<UpdateChecker> m_checker;
    UrlOpener *m_urlOpener = nullptr;
    // The engine's clock for one made by QML (wall-clock time when it has none).
    Clock *m_clock = nullptr;
    std::unique_ptr<Timer> m_delay;
    bool m_started = false;
    // Made by QML: the checker and the URL opener are the engine's it is created in.
    bool m_fromEngine = false;
    bool m_checkerStarted = false;
    bool m_shown = false;
    bool m_blocked = false;
    QString m_offeredVersion;
    QString m_installedVersion;
    QUrl m_pageUrl;
    // The checker's first check and the opening of the page run on their own.
    BackgroundTasks m_tasks;
};

} // namespace veln
