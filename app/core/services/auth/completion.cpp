#include "services/auth/completion.h"

#include <QCoroSignal>

namespace veln {

void Completion::finish(std::exception_ptr error)
{
    m_error = error;
    m_finished = true;
    Q_EMIT finished();
}

QCoro::Task<void> Completion::wait()
{
    if (!m_finished)
        co_await qCoro(this, &Completion::finished);
    if (m_error)
        std::rethrow_exception(m_error);
}

} // namespace veln
