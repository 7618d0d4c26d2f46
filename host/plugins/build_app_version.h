#pragma once

#include "platform/version_source.h"

namespace veln {

// The installed application's version: the build's project version (CMakeLists.txt's
// project(... VERSION ...)), compiled in.
class BuildAppVersion : public AppVersion
{
public:
    QString version() const override;
};

} // namespace veln
