#pragma once

#include "utils/clock.h"

namespace veln {

// Wall-clock time and QTimer-backed timers. It holds no state (its timers do not refer back to
// it), so any owner may make one; the run's is the engine's.
class SystemClock : public Clock
{
public:
    QDateTime now() const override;
    std::unique_ptr<Timer> createTimer(QObject *parent = nullptr) override;
};

} // namespace veln
