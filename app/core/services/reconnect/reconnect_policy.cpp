#include "services/reconnect/reconnect_policy.h"

#include <QRandomGenerator>

#include <algorithm>

namespace veln {

ReconnectPolicy::ReconnectPolicy(std::function<double()> jitter) : m_jitter(std::move(jitter))
{
    if (!m_jitter)
        m_jitter = [] { return QRandomGenerator::global()->generateDouble(); };
}

void ReconnectPolicy::reset()
{
    m_waits = 0;
    m_credentialsRefreshed = false;
}

std::chrono::milliseconds ReconnectPolicy::backoff()
{
    // 1 s doubled per wait, at most 30 s; the cap also holds after the jitter.
    const int doublings = std::min(m_waits, 5);
    ++m_waits;
    const auto base = std::min(kFirstDelay * (1 << doublings), kLongestDelay);
    const double factor = 0.8 + 0.4 * std::clamp(m_jitter(), 0.0, 1.0);
    const auto jittered = std::chrono::milliseconds(static_cast<qint64>(base.count() * factor));
    return std::min(jittered, kLongestDelay);
}

ReconnectPolicy::Decision ReconnectPolicy::next(Event event)
{
    switch (event) {
    case Event::NetworkChanged:
        m_waits = 0;
        return Decision{Action::Retry, std::chrono::milliseconds(0), StopReason::None};
    case Event::Dropped:
    case Event::AttemptFailed:
        return Decision{Action::Retry, backoff(), StopReason::None};
    case Event::CredentialsRefused:
        if (m_credentialsRefreshed)
            return Decision{Action::Stop, std::chrono::milliseconds(0), StopReason::CredentialsRefused};
        m_credentialsRefreshed = true;
        return Decision{Action::RefreshCredentialsThenRetry, std::chrono::milliseconds(0), StopReason::None};
    case Event::NotPermitted:
        return Decision{Action::Stop, std::chrono::milliseconds(0), StopReason::NotPermitted};
    case Event::FacilityMissing:
        return Decision{Action::Stop, std::chrono::milliseconds(0), StopReason::FacilityMissing};
    }
    return {};
}

} // namespace veln
