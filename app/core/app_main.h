#pragma once

#include <QCoroTask>

namespace veln {

class Engine;

// The client's entry routine: from nothing to a running interface (analytics, environment
// asset, localisation, the service registry, the provider tree, the application frame).
// A failure of any step propagates: the interface is not started and nothing is retried.
QCoro::Task<void> main(Engine &engine);

// Start-up work that overlaps the host setting up its window. The host calls the first right
// after creating the application object: it registers the bundled fonts and readies the
// splash image's reader on a worker thread. The second, once the engine exists, compiles the
// application frame on QML's loader thread. main() waits for what it needs of both.
void preloadClientAssets();
void prepareClient(Engine &engine);

// Starts main() for the host and logs its failure, if any; the window then stays empty.
void runClient(Engine &engine);

} // namespace veln
