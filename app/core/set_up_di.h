#pragma once

#include <QCoroTask>
#include <QStringList>

#include <memory>

namespace veln {

class Engine;
struct AppConfig;
struct Services;

// Builds every long-lived service, in its fixed order, on the engine's platform facilities and
// the run's configuration (kept in Services::config). Fails if any awaited step fails (start-up
// then stops, and what was built goes).
QCoro::Task<std::unique_ptr<Services>> setUpDI(Engine &engine, AppConfig config);

// The keychain entries setUpDI reads, so that start-up can fetch them all at once, early.
QStringList startupSecureStoreKeys();

} // namespace veln
