#include "support/mock_skips.h"

#include "support/dbus_mock_service.h"

#include <QtGlobal>

#include <cstdlib>

namespace veln::test {

bool MockSkips::missing(const DbusMockService &mock)
{
    if (mock.isRunning())
        return false;
    qWarning("%s", qPrintable(mock.why()));
    m_skipped = true;
    return true;
}

void MockSkips::endRun() const
{
    if (m_skipped)
        std::exit(77);
}

} // namespace veln::test
