#pragma once

#include "services/vpn_status.h"

#include <QObject>

namespace veln {

// VpnService's status broadcast. Listeners connect to changed() with Qt::QueuedConnection:
// Qt queues one call per receiver at emit time, so each listener present when a value is
// raised gets it later on the event loop, in the order raised, and a listener that joins
// afterwards gets only later values (the broadcast has no memory; read VpnService::status()).
// After close() nothing more is broadcast.
class VpnStatusBroadcast : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void add(VpnStatus status);
    void close() { m_closed = true; }
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void changed(veln::VpnStatusType::VpnStatus status);

private:
    bool m_closed = false;
};

} // namespace veln
