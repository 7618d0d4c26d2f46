#pragma once

#include "services/macos_tray_service.h"

#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace veln {

// QML's name for the tray status service (the language screen refreshes its tooltip). The
// service itself knows nothing of QML; the provider tree hands out the running one.
struct TrayServiceSingleton
{
    Q_GADGET
    QML_FOREIGN(veln::MacOSTrayService)
    QML_NAMED_ELEMENT(MacOSTrayService)
    QML_SINGLETON

public:
    static MacOSTrayService *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
};

} // namespace veln
