#include "theme/velnvpn_styles.h"

namespace veln {

// Each style is built once, on first use, and never changes.
#define VELN_STYLE(name, ...) \
    const TextStyle &VelnVpnStyles::name() \
    { \
        static const TextStyle style(__VA_ARGS__); \
        return style; \
    }

VELN_STYLE(titleLarge, kInter, 24, 600, 1.16)
VELN_STYLE(titleMedium, kInter, 18, 500, 1.33)
VELN_STYLE(connectionButtonText, kInter, 18, 500, 1.33)
VELN_STYLE(securityTitleText, kInter, 28, 600, 1.2)
VELN_STYLE(securityStatusText, kInter, 16, 500, 1.75)
VELN_STYLE(dialogTitle, kPoppins, 18, 600, 1.27)
VELN_STYLE(dialogBody, kInter, 16, 400, 1.25)
VELN_STYLE(bodyVariant, kInter, 16, 400, 1.5)
VELN_STYLE(subtitleText, kInter, 12, 400, 1.92)
VELN_STYLE(buttonTextVariant, kInter, 16, 500, 1.5, 0.15)
VELN_STYLE(link, kInter, 16, 400, 1.25, 0, true)
VELN_STYLE(footerLink, kInter, 14, 400, 1.15, 0, true)
VELN_STYLE(tabBarItem, kInter, 12, 400, 1.33, 0.4)
VELN_STYLE(menuItemTitle, kInter, 16, 400, 1.39)
VELN_STYLE(profileNameText, kInter, 16, 500, 1.56)
VELN_STYLE(timerExtraLarge, kPoppins, 54, 500, 0)

#undef VELN_STYLE

} // namespace veln
