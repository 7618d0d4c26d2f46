#pragma once

#include <QCoroTask>

namespace veln {

class Engine;
struct AppConfig;
class Translator;

// The client's entry routine: from nothing to a running interface (analytics, environment
// asset, localisation, the services, the provider tree that owns them, the application frame).
// `config` is the run's configuration, as the host read it; `translator` the host's, which must
// outlive the engine. A failure of any step propagates: the interface is not started and nothing
// is retried.
QCoro::Task<void> main(Engine &engine, AppConfig config, Translator &translator);

// Start-up work that needs neither the window nor the engine, which the host does before it
// makes its window, while the graphics driver loads on a worker thread (GraphicsWarmUp): the
// bundled fonts, and the font and picture decoder that the launch frame's splash needs first.
void prepareClientBeforeWindow();

// Start-up work that overlaps the host setting up its window: compiling the application frame
// on QML's loader thread. The host calls it once the engine exists.
void prepareClient(Engine &engine);

// Starts main() for the host and logs its failure, if any; the window then stays empty.
void runClient(Engine &engine, AppConfig config, Translator &translator);

} // namespace veln
