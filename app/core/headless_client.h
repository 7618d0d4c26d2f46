#pragma once

#include <QCoroTask>

namespace veln {

class Engine;
struct AppConfig;
class Translator;
class ProviderTree;

// The client without its interface, for a command of the command line when no copy of the app
// runs: the same services (setUpDI) and the same providers as the window, on the same
// keychain, preferences and VPN facility, and no QML. The translator must be initialised
// already. Fails as start-up fails; the tree is a child of the engine.
QCoro::Task<ProviderTree *> startHeadlessClient(Engine &engine, AppConfig config, Translator &translator);

} // namespace veln
