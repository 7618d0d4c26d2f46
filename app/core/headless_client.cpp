#include "headless_client.h"

#include "config/app_config.h"
#include "engine/engine.h"
#include "platform/analytics_backend.h"
#include "platform/platform.h"
#include "providers/provider_tree.h"
#include "services/services.h"
#include "set_up_di.h"

namespace veln {

QCoro::Task<ProviderTree *> startHeadlessClient(Engine &engine, AppConfig config, Translator &translator)
{
    auto analyticsReady = required(engine.platform().analytics, "analytics").initialise();
    co_await std::move(analyticsReady);
    auto servicesReady = setUpDI(engine, std::move(config), translator);
    std::unique_ptr<Services> services = co_await std::move(servicesReady);
    auto *tree = new ProviderTree(engine.platform(), std::move(services), engine.clock(), &engine);
    tree->attachTo(engine.qmlEngine());
    tree->build();
    co_return tree;
}

} // namespace veln
