#include "in_window_share_sheet.h"

#include "router/router.h"
#include "utils/service_registry.h"

namespace veln {

InWindowShareSheet::InWindowShareSheet(std::function<Router &()> router) : m_router(std::move(router)) { }

InWindowShareSheet::InWindowShareSheet()
    : InWindowShareSheet([]() -> Router & { return ServiceRegistry::instance().get<Router>(); })
{
}

QCoro::Task<void> InWindowShareSheet::share(QUrl uri)
{
    QVariantMap arguments{{QStringLiteral("uri"), uri.toString(QUrl::FullyEncoded)}};
    auto showing = m_router().showDialog(QStringLiteral("ShareSheet"), std::move(arguments));
    co_await std::move(showing);
}

} // namespace veln
