#include "theme/app_colors.h"

namespace veln {

} // namespace veln
