#include "support/test_log_console.h"
#include "support/secret_log_watch.h"

#include "dev_backend.h"
#include "utils/log_console.h"

#include <QLoggingCategory>
#include <QSet>
#include <QTest>

#include <mutex>

namespace veln::test {

struct SecretLogWatch::State
{
    mutable std::mutex mutex;
    QStringList lines;
    QSet<QString> secrets;
    int observer = 0;
};

namespace {

// The watch that fixtures attach to a backend they start.
std::mutex g_activeMutex;
SecretLogWatch *g_activeWatch = nullptr;

} // namespace

SecretLogWatch::SecretLogWatch() : m_state(std::make_shared<State>())
{
    const std::shared_ptr<State> state = m_state;
    // Every message as raised, before the console scrubs it: a secret the client hands to the
    // log is caught even where the scrubbing would have hidden it.
    m_state->observer =
        test::testLogConsole().addMessageObserver([state](QtMsgType, const char *category, const QString &message) {
            if (category && qstrcmp(category, dev::lcDevBackend().categoryName()) == 0)
                return;
            std::lock_guard lock(state->mutex);
            state->lines << message;
        });
    std::lock_guard lock(g_activeMutex);
    g_activeWatch = this;
}

SecretLogWatch::~SecretLogWatch()
{
    test::testLogConsole().flush();
    test::testLogConsole().removeObserver(m_state->observer);
    std::lock_guard lock(g_activeMutex);
    g_activeWatch = nullptr;
}

void SecretLogWatch::watch(dev::DevBackend &backend)
{
    // The state, not the watch: a backend that outlives the watch tells nobody harm.
    const std::weak_ptr<State> state = m_state;
    backend.setSecretObserver([state](const QString &secret) {
        if (const std::shared_ptr<State> alive = state.lock()) {
            std::lock_guard lock(alive->mutex);
            alive->secrets.insert(secret);
        }
    });
}

void SecretLogWatch::watchActive(dev::DevBackend &backend)
{
    SecretLogWatch *active = nullptr;
    {
        std::lock_guard lock(g_activeMutex);
        active = g_activeWatch;
    }
    if (active)
        active->watch(backend);
}

void SecretLogWatch::addSecret(const QString &secret)
{
    if (secret.isEmpty())
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->secrets.insert(secret);
}

QStringList SecretLogWatch::leaks() const
{
    test::testLogConsole().flush();
    std::lock_guard lock(m_state->mutex);
    QStringList found;
    for (const QString &line : std::as_const(m_state->lines)) {
        QString shown = line;
        bool leaked = false;
        for (const QString &secret : std::as_const(m_state->secrets)) {
            if (shown.contains(secret)) {
                shown.replace(secret, QStringLiteral("<secret>"));
                leaked = true;
            }
        }
        if (leaked)
            found << shown;
    }
    return found;
}

int SecretLogWatch::lineCount() const
{
    test::testLogConsole().flush();
    std::lock_guard lock(m_state->mutex);
    return int(m_state->lines.size());
}

int SecretLogWatch::secretCount() const
{
    std::lock_guard lock(m_state->mutex);
    return int(m_state->secrets.size());
}

QString SecretLogWatch::verdict() const
{
    if (secretCount() == 0)
        return QStringLiteral("no secret was handed out while the log was watched: the watch checked nothing");
    const QStringList found = leaks();
    if (!found.isEmpty())
        return QStringLiteral("secrets in the client's log:\n") + found.join(QLatin1Char('\n'));
    return {};
}

void SecretLogWatch::endAndVerify(std::optional<SecretLogWatch> &watch)
{
    const QString wrong = watch->verdict();
    qInfo("%d log lines checked against %d secrets", watch->lineCount(), watch->secretCount());
    watch.reset();
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

} // namespace veln::test
