#pragma once

#include <QCoroTask>
#include <QStringList>

namespace veln {

class Engine;

// Fills the service registry in its fixed order. Completes when every service is registered;
// fails if any awaited step fails (start-up then stops).
QCoro::Task<void> setUpDI(Engine &engine);

// The keychain entries setUpDI reads, so that start-up can fetch them all at once, early.
QStringList startupSecureStoreKeys();

} // namespace veln
