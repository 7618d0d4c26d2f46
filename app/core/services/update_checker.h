#pragma once

#include "platform/version_source.h"
#include "services/prompt_history.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace veln {

class Clock;
class Engine;
class KeyValueStore;

// The application's update checker: reads the installed version and the prompt history, asks the
// version source once, and decides whether to offer the newer version and whether the user is
// blocked (installed below the source's minimum). Without version information (no source
// configured, the source unreachable or its document unreadable, the installed version unknown)
// it decides never to prompt and says nothing about it.
class UpdateChecker : public QObject
{
    Q_OBJECT
public:
    // Time before the same user may be prompted again.
    static constexpr std::chrono::seconds kPromptInterval{259200};
    static inline const QString kAppName = QStringLiteral("Veln VPN");

    enum class State { Idle, Checking, Ready };

    struct Decision
    {
        bool display = false;
        bool blocked = false;
        bool operator==(const Decision &) const = default;
    };

    // The rule, on its own: no prompt without information or when the offered version is not
    // newer (semantic-version order); always when the installed version is below the minimum;
    // otherwise only when the last prompt is at least kPromptInterval old (or there was none).
    static Decision decide(const QString &installedVersion, const std::optional<VersionInfo> &info,
                           const std::optional<QDateTime> &lastPrompt, const QDateTime &now);

    // source and appVersion may be null: no information then. store and clock must outlive this.
    UpdateChecker(VersionSource *source, const AppVersion *appVersion, KeyValueStore &store, Clock &clock,
                  QObject *parent = nullptr);

    // The application-wide checker of `engine`, created from its plug-ins on first use and owned
    // by the engine; null when the engine has no preferences store to keep the history in.
    static UpdateChecker *forEngine(Engine &engine);

    // Reads the installed version and asks the source; runs once, later calls return at once.
    // Never throws: a failure means no information.
    QCoro::Task<void> initialise();
    State state() const { return m_state; }

    // The rule applied to what initialise() learnt, at the clock's now.
    Decision decision() const;
    bool shouldDisplayUpdate() const { return decision().display; }
    bool isBlocked() const { return decision().blocked; }

    QString installedVersion() const { return m_installedVersion; }
    QString offeredVersion() const { return m_info ? m_info->latestVersion : QString(); }
    QUrl pageUrl() const { return m_info ? m_info->pageUrl : QUrl(); }

    // `text` with {{appName}}, {{currentAppStoreVersion}} and {{currentInstalledVersion}} replaced
    // (a missing value by the empty text).
    QString bodyText(QString text) const;

    // Remembers that the user was offered offeredVersion() now.
    void recordPrompted();

Q_SIGNALS:
    // initialise() has finished (with or without information).
    void ready();

private:
    VersionSource *m_source;
    const AppVersion *m_appVersion;
    PromptHistory m_history;
    Clock &m_clock;
    State m_state = State::Idle;
    QString m_installedVersion;
    std::optional<VersionInfo> m_info;
};

} // namespace veln
