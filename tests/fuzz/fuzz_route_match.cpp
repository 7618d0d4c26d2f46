// Locations as links and the router's callers give them: paths, queries, fragments, any bytes.
#include "router/route_table.h"

using namespace veln;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const RouteTable routes = RouteTable::application();
    const QString location = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto pages = routes.match(location)) {
        for (const Page &page : *pages)
            (void)page.arguments.size();
    }
    (void)routes.pathForName(location);
    (void)RouteTable::pathOf(location);
    return 0;
}
