#pragma once

#include <QCoroTask>
#include <QStringList>

#include <memory>

namespace veln {

class Engine;
struct AppConfig;
struct Services;
class Translator;

// Builds every long-lived service, in its fixed order, on the engine's platform facilities, the
// run's configuration (kept in Services::config) and its translator, which must outlive them.
// Fails if any awaited step fails (start-up then stops, and what was built goes).
QCoro::Task<std::unique_ptr<Services>> setUpDI(Engine &engine, AppConfig config, Translator &translator);

// The keychain entries setUpDI reads, so that start-up can fetch them all at once, early.
QStringList startupSecureStoreKeys();

} // namespace veln
