#pragma once

#include "platform/share_sheet.h"

#include <functional>

namespace veln {

class Router;

// The desktop has no system share sheet: an in-window dialog ("ShareSheet") offers to copy the
// link or e-mail it, and the share completes when the dialog is closed, whatever was picked.
class InWindowShareSheet : public ShareSheet
{
public:
    // `router` is asked for on each share: the router exists only once start-up built it.
    explicit InWindowShareSheet(std::function<Router &()> router);
    // The router attached to `engine` (start-up attaches it).
    explicit InWindowShareSheet(QQmlEngine *engine);

    QCoro::Task<void> share(QUrl uri) override;

private:
    std::function<Router &()> m_router;
};

} // namespace veln
