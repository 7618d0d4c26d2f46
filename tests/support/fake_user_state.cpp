#include "support/fake_user_state.h"

namespace veln::test {

void FakeUserState::set(bool signedIn)
{
    authorized = signedIn;
    Q_EMIT changed();
}

VpnProvider::UserState FakeUserState::state()
{
    return {this, [this] { return authorized; }};
}

} // namespace veln::test
