#include "support/test_server.h"

namespace veln::test {

ServerModel server(qint64 id)
{
    return ServerModel{id,
                       QStringLiteral("Server %1").arg(id),
                       QStringLiteral("de"),
                       QStringLiteral("Germany"),
                       QStringLiteral("vpn%1.example.org").arg(id),
                       QStringLiteral("user%1").arg(id),
                       QStringLiteral("secret%1").arg(id),
                       true,
                       std::nullopt};
}

} // namespace veln::test
