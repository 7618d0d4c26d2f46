#pragma once

#include <QCoroTask>

namespace veln {

class Engine;

// Fills the service registry in its fixed order. Completes when every service is registered;
// fails if any awaited step fails (start-up then stops).
QCoro::Task<void> setUpDI(Engine &engine);

} // namespace veln
