#pragma once

namespace veln::test {

// Tests against the real Secret Service run inside a private D-Bus session with their own
// unlocked gnome-keyring (and their own HOME), so they never touch a real keyring.
//
// Call first thing in main(): outside such a session it re-runs the executable with the same
// arguments under dbus-run-session, after starting the keyring, and does not return; inside it
// returns at once. Child processes the test starts inherit the session and the keyring.
void enterPrivateKeyring(int argc, char **argv);

} // namespace veln::test
