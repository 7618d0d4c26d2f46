#include "plugins/no_haptics.h"

// Header-only behaviour; this unit keeps the one-class-per-pair layout of the plug-ins.
