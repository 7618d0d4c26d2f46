#pragma once

#include "providers/vpn_provider.h"

#include <QObject>

namespace veln::test {

// Stands in for UserProvider where the connection controller and the tray menu ask about the
// user: signals changed() and says whether a session exists.
class FakeUserState : public QObject
{
    Q_OBJECT
public:
    bool authorized = true;

    // Signs the user in or out, as the user provider announces it.
    void set(bool signedIn);
    // What VpnProvider and TrayMenu read the user by.
    VpnProvider::UserState state();

Q_SIGNALS:
    void changed();
};

} // namespace veln::test
