#pragma once

#include "platform/haptics.h"

namespace veln {

// Desktops have no haptic actuator: every signal is accepted and dropped.
class NoHaptics : public Haptics
{
public:
    void mediumImpact() override { }
};

} // namespace veln
