#pragma once

#include "platform/version_source.h"

namespace veln::test {

// A version source that answers what the test set, at once; `failure` makes it throw instead.
class FakeVersionSource : public VersionSource
{
public:
    QCoro::Task<std::optional<VersionInfo>> latest() override;

    std::optional<VersionInfo> info;
    QString failure;
    int calls = 0;
};

} // namespace veln::test
