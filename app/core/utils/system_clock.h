#pragma once

#include "utils/clock.h"

namespace veln {

// Wall-clock time and QTimer-backed timers.
class SystemClock : public Clock
{
public:
    static SystemClock &instance();

    QDateTime now() const override;
    std::unique_ptr<Timer> createTimer(QObject *parent = nullptr) override;
};

} // namespace veln
