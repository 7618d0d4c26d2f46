#pragma once

#include <chrono>
#include <functional>

namespace veln {

// When the client tries again to bring back a tunnel the user still wants, and when it gives up.
// Pure rules, no timers: the caller reports what happened and is told what to do next.
//
// - A drop or a failed attempt waits 1 s, 2 s, 4 s, ... up to 30 s, each wait shortened or
//   lengthened by up to a fifth (jitter), so that many clients dropped by one server restart do
//   not come back in step.
// - A change of network tries at once and starts the waits from 1 s again.
// - Credentials refused: the catalogue is fetched once for fresh ones and one more attempt made;
//   refused again, it stops. Refused by the system (polkit) or no facility at all: it stops.
// - A tunnel that comes up again resets everything.
class ReconnectPolicy
{
public:
    enum class Event { Dropped, AttemptFailed, CredentialsRefused, NotPermitted, FacilityMissing, NetworkChanged };
    enum class Action { Retry, RefreshCredentialsThenRetry, Stop };
    enum class StopReason { None, CredentialsRefused, NotPermitted, FacilityMissing };

    struct Decision
    {
        Action action = Action::Retry;
        std::chrono::milliseconds delay{0};
        StopReason reason = StopReason::None;
    };

    static constexpr std::chrono::milliseconds kFirstDelay{1000};
    static constexpr std::chrono::milliseconds kLongestDelay{30000};

    // jitter: a number in [0, 1) per call; 0.5 means none. Default: a random one.
    explicit ReconnectPolicy(std::function<double()> jitter = {});

    Decision next(Event event);
    // The tunnel is up again (or the user asked anew): waits and the credentials refresh start over.
    void reset();

    int waitsSoFar() const { return m_waits; }

private:
    std::chrono::milliseconds backoff();

    std::function<double()> m_jitter;
    int m_waits = 0;
    bool m_credentialsRefreshed = false;
};

} // namespace veln
