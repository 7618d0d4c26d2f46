#include "support/fake_version_source.h"

#include "utils/errors.h"

namespace veln::test {

QCoro::Task<std::optional<VersionInfo>> FakeVersionSource::latest()
{
    ++calls;
    if (!failure.isEmpty())
        throw VelnError(failure);
    co_return info;
}

} // namespace veln::test
