#include "services/update_checker.h"

#include "engine/engine.h"
#include "platform/key_value_store.h"
#include "services/semantic_version.h"
#include "utils/clock.h"
#include "utils/errors.h"
#include "utils/log_category.h"

#include <QPointer>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcUpdateChecker, "UpdateChecker")

} // namespace

UpdateChecker::Decision UpdateChecker::decide(const QString &installedVersion, const std::optional<VersionInfo> &info,
                                              const std::optional<QDateTime> &lastPrompt, const QDateTime &now)
{
    if (!info)
        return {};
    const auto installed = SemanticVersion::parse(installedVersion);
    const auto latest = SemanticVersion::parse(info->latestVersion);
    if (!installed || !latest || !(*latest > *installed))
        return {};
    // An unreadable minimum is treated as none: the user is not locked out by a typo.
    const auto minimum = info->minimumVersion ? SemanticVersion::parse(*info->minimumVersion) : std::nullopt;
    if (minimum && *installed < *minimum)
        return {true, true};
    const bool due = !lastPrompt || lastPrompt->secsTo(now) >= kPromptInterval.count();
    return {due, false};
}

UpdateChecker::UpdateChecker(VersionSource *source, const AppVersion *appVersion, KeyValueStore &store, Clock &clock,
                             QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_appVersion(appVersion)
    , m_history(store)
    , m_clock(clock)
{
}

UpdateChecker *UpdateChecker::forEngine(Engine &engine)
{
    if (auto *existing = engine.findChild<UpdateChecker *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    Platform &platform = engine.platform();
    if (!platform.preferences)
        return nullptr;
    return new UpdateChecker(platform.versionSource.get(), platform.appVersion.get(), *platform.preferences,
                             engine.clock(), &engine);
}

QCoro::Task<void> UpdateChecker::initialise()
{
    if (m_state != State::Idle)
        co_return;
    m_state = State::Checking;
    const QPointer<UpdateChecker> self(this);
    std::optional<VersionInfo> info;
    QString installed;
    try {
        if (m_appVersion)
            installed = m_appVersion->version();
        if (m_source && !installed.isEmpty()) {
            auto asking = m_source->latest();
            info = co_await std::move(asking);
        }
    } catch (const std::exception &error) {
        // Nothing is shown and nothing is reported; the console keeps the reason.
        if (self)
            qCWarning(lcUpdateChecker).noquote() << QStringLiteral("no version information: ") + errorText(error);
        info.reset();
    }
    if (!self)
        co_return;
    m_installedVersion = installed;
    m_info = std::move(info);
    m_state = State::Ready;
    Q_EMIT ready();
}

UpdateChecker::Decision UpdateChecker::decision() const
{
    if (m_state != State::Ready)
        return {};
    return decide(m_installedVersion, m_info, m_history.lastPromptTime(), m_clock.now());
}

QString UpdateChecker::bodyText(QString text) const
{
    return text.replace(QStringLiteral("{{appName}}"), kAppName)
        .replace(QStringLiteral("{{currentAppStoreVersion}}"), offeredVersion())
        .replace(QStringLiteral("{{currentInstalledVersion}}"), m_installedVersion);
}

void UpdateChecker::recordPrompted()
{
    m_history.record(m_clock.now(), offeredVersion());
}

} // namespace veln
