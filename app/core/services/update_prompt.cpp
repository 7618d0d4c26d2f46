#include "services/update_prompt.h"

#include "engine/engine.h"
#include "platform/url_opener.h"
#include "services/update_checker.h"
#include "utils/clock.h"
#include "utils/system_clock.h"
#include "utils/errors.h"
#include "utils/log_category.h"
#include "utils/timer.h"

#include <QQmlEngine>

namespace veln {

namespace {

VELN_LOGGING_CATEGORY(lcUpdatePrompt, "UpdatePrompt")

} // namespace

UpdatePrompt::UpdatePrompt(QObject *parent) : QObject(parent)
{
    m_fromEngine = true;
}

UpdatePrompt::UpdatePrompt(CheckerLookup checker, UrlOpener *urlOpener, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_lookup(std::move(checker))
    , m_urlOpener(urlOpener)
    , m_clock(&clock)
{
}

UpdatePrompt::~UpdatePrompt() = default;

void UpdatePrompt::componentComplete()
{
    if (m_fromEngine) {
        const QPointer<Engine> engine = Engine::of(qmlEngine(this));
        if (engine) {
            m_lookup = [engine] { return engine ? UpdateChecker::forEngine(*engine) : nullptr; };
            m_urlOpener = engine->platform().urlOpener.get();
            m_clock = &engine->clock();
        } else {
            m_clock = Clock::of(qmlEngine(this));
        }
    }
    start();
}

void UpdatePrompt::start()
{
    if (m_started)
        return;
    m_started = true;
    m_delay = m_clock ? m_clock->createTimer(this) : SystemClock().createTimer(this);
    m_delay->setSingleShot(true);
    connect(m_delay.get(), &Timer::timeout, this, &UpdatePrompt::startChecker);
    m_delay->start(kDelay);
}

void UpdatePrompt::startChecker()
{
    m_checkerStarted = true;
    Q_EMIT checkerStartedChanged();
    m_checker = m_lookup ? m_lookup() : nullptr;
    if (!m_checker)
        return;
    if (m_checker->state() == UpdateChecker::State::Ready) {
        decide();
        return;
    }
    connect(m_checker, &UpdateChecker::ready, this, &UpdatePrompt::decide, Qt::SingleShotConnection);
    m_tasks.start(m_checker->initialise()); // ready() comes back here
}

void UpdatePrompt::decide()
{
    if (!m_checker)
        return;
    const UpdateChecker::Decision decision = m_checker->decision();
    if (!decision.display)
        return;
    m_checker->recordPrompted();
    m_offeredVersion = m_checker->offeredVersion();
    m_installedVersion = m_checker->installedVersion();
    m_pageUrl = m_checker->pageUrl();
    Q_EMIT offerChanged();
    if (m_blocked != decision.blocked) {
        m_blocked = decision.blocked;
        Q_EMIT blockedChanged();
    }
    qCInfo(lcUpdatePrompt).noquote() << QStringLiteral("offering %1 (installed %2)%3")
                                            .arg(m_offeredVersion, m_installedVersion,
                                                 m_blocked ? QStringLiteral(", below the minimum") : QString());
    setShown(true);
}

QString UpdatePrompt::bodyText(const QString &translated) const
{
    return m_checker ? m_checker->bodyText(translated) : translated;
}

void UpdatePrompt::update()
{
    if (!m_shown)
        return;
    if (m_pageUrl.isValid() && !m_pageUrl.isEmpty() && m_urlOpener && m_urlOpener->canOpen(m_pageUrl))
        m_tasks.start(openPage(m_pageUrl));
    if (!m_blocked)
        setShown(false);
}

void UpdatePrompt::later()
{
    if (!m_blocked)
        setShown(false);
}

void UpdatePrompt::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged();
}

QCoro::Task<void> UpdatePrompt::openPage(QUrl url)
{
    // The opener outlives the interface (a plug-in); this object may not, so nothing of it is
    // touched after the wait.
    UrlOpener *opener = m_urlOpener;
    try {
        auto opening = opener->open(url);
        if (!co_await std::move(opening))
            qCWarning(lcUpdatePrompt, "the page could not be opened");
    } catch (const std::exception &error) {
        qCWarning(lcUpdatePrompt).noquote() << QStringLiteral("the page could not be opened: ") + errorText(error);
    }
}

} // namespace veln
