#include "services/review_request.h"

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "utils/errors.h"
#include "utils/logger.h"

namespace veln {

QCoro::Task<void> requestReview(BinaryMessenger *messenger)
{
    MethodChannel channel(QStringLiteral("com.quorvix.desktop/review"), messenger);
    try {
        auto requested = channel.invokeMethod(QStringLiteral("requestReview"));
        co_await std::move(requested);
    } catch (const std::exception &error) {
        printLine(QStringLiteral("Failed to request review: ") + errorText(error));
    }
}

QCoro::Task<void> requestReview()
{
    Engine *engine = Engine::current();
    auto requested = requestReview(engine ? engine->messenger() : nullptr);
    co_await std::move(requested);
}

} // namespace veln
