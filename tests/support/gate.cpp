#include "support/gate.h"
