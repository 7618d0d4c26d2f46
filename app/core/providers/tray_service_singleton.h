#pragma once

#include "services/tray_service.h"

#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace veln {

// QML's name for the tray status service (the language screen refreshes its tooltip). The
// service itself knows nothing of QML; the provider tree hands out the running one.
struct TrayServiceSingleton
{
    Q_GADGET
    QML_FOREIGN(veln::TrayService)
    QML_NAMED_ELEMENT(TrayService)
    QML_SINGLETON

public:
    static TrayService *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);
};

} // namespace veln
