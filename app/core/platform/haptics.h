#pragma once

namespace veln {

// Haptic feedback; desktops without an actuator implement it as a no-op.
class Haptics
{
public:
    virtual ~Haptics() = default;
    virtual void mediumImpact() = 0;
};

} // namespace veln
