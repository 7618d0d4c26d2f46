#include "support/fake_version_source.h"

#include "utils/errors.h"

namespace veln::test {

QCoro::Task<std::optional<VersionInfo>> FakeVersionSource::latest()
{
    ++calls;
    if (!failure.isEmpty())
        throw VelnError(failure);
    // A copy: QCoro 0.8 moves a returned lvalue out of its place, which would empty `info`.
    co_return std::optional<VersionInfo>(info);
}

} // namespace veln::test
