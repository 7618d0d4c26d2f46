#pragma once

namespace veln::test {

class DbusMockService;

// The functions of a test that could not start their python3-dbusmock stand-in. Such a
// function says why and ends at once; once they have all run, endRun() ends the binary with 77,
// which ctest reports as skipped, so a machine without the stand-in never shows a pass.
class MockSkips
{
public:
    // True when `mock` is not running: the calling function ends here.
    bool missing(const DbusMockService &mock);
    // From cleanupTestCase().
    void endRun() const;

private:
    bool m_skipped = false;
};

} // namespace veln::test
