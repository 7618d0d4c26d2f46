#pragma once

#include "utils/errors.h"

namespace veln {

class VpnFacilityError : public VelnError
{
public:
    using VelnError::VelnError;
};

} // namespace veln
