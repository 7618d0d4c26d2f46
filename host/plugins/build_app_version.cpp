#include "plugins/build_app_version.h"

namespace veln {

QString BuildAppVersion::version() const
{
    return QStringLiteral(VELN_APP_VERSION);
}

} // namespace veln
