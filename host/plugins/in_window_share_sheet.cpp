#include "in_window_share_sheet.h"

#include "router/router.h"
#include "utils/errors.h"

#include <QPointer>
#include <QQmlEngine>

namespace veln {

InWindowShareSheet::InWindowShareSheet(std::function<Router &()> router) : m_router(std::move(router)) { }

InWindowShareSheet::InWindowShareSheet(QQmlEngine *engine)
    : InWindowShareSheet([engine = QPointer<QQmlEngine>(engine)]() -> Router & {
        Router *router = Router::of(engine);
        if (!router)
            throw VelnError(QStringLiteral("There is no window to share from"));
        return *router;
    })
{
}

QCoro::Task<void> InWindowShareSheet::share(QUrl uri)
{
    QVariantMap arguments{{QStringLiteral("uri"), uri.toString(QUrl::FullyEncoded)}};
    auto showing = m_router().showDialog(QStringLiteral("ShareSheet"), std::move(arguments));
    co_await std::move(showing);
}

} // namespace veln
