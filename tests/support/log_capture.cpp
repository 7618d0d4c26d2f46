#include "support/test_log_console.h"
#include "support/log_capture.h"

#include "utils/log_console.h"

#include <mutex>

namespace veln::test {

struct LogCapture::State
{
    mutable std::mutex mutex;
    QStringList lines;
};

LogCapture::LogCapture() : m_state(new State)
{
    State *state = m_state;
    m_observer = test::testLogConsole().addObserver([state](const QString &line) {
        std::lock_guard lock(state->mutex);
        state->lines << line;
    });
}

LogCapture::~LogCapture()
{
    test::testLogConsole().removeObserver(m_observer);
    delete m_state;
}

QStringList LogCapture::lines() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->lines;
}

void LogCapture::clear()
{
    std::lock_guard lock(m_state->mutex);
    m_state->lines.clear();
}

} // namespace veln::test
