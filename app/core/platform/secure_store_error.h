#pragma once

#include "utils/errors.h"

namespace veln {

class SecureStoreError : public VelnError
{
public:
    using VelnError::VelnError;
};

} // namespace veln
