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
    // `router` is asked for on each share: the registry holds it only after start-up.
    explicit InWindowShareSheet(std::function<Router &()> router);
    InWindowShareSheet();

    QCoro::Task<void> share(QUrl uri) override;

private:
    std::function<Router &()> m_router;
};

} // namespace veln
