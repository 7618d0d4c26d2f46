#include "headless_client.h"

#include "engine/engine.h"
#include "platform/analytics_backend.h"
#include "providers/provider_tree.h"
#include "set_up_di.h"

namespace veln {

QCoro::Task<ProviderTree *> startHeadlessClient(Engine &engine)
{
    auto analyticsReady = engine.plugins().get<AnalyticsBackend>().initialise();
    co_await std::move(analyticsReady);
    auto servicesReady = setUpDI(engine);
    co_await std::move(servicesReady);
    auto *tree = new ProviderTree(engine.plugins(), &engine);
    tree->attachTo(engine.qmlEngine());
    tree->build();
    co_return tree;
}

} // namespace veln
