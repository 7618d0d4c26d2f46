#pragma once

#include "platform/haptics.h"

namespace veln::test {

// Counts the haptic signals the client asks for.
class RecordingHaptics : public Haptics
{
public:
    void mediumImpact() override { ++impacts; }
    int impacts = 0;
};

} // namespace veln::test
