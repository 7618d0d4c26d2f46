#include "no_tray_icon_backend.h"

namespace veln {

NoTrayIconBackend::~NoTrayIconBackend() = default;

} // namespace veln
