#include "support/private_keyring.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace veln::test {

namespace {

const char *const kInsideSession = "VELN_KEYRING_SESSION";

} // namespace

void enterPrivateKeyring(int argc, char **argv)
{
    if (qgetenv(kInsideSession) == "1")
        return;
    static const char script[] =
        "set -e\n"
        "export VELN_KEYRING_SESSION=1\n"
        "export HOME=$(mktemp -d)\n"
        "trap 'rm -rf \"$HOME\"' EXIT\n"
        "export XDG_RUNTIME_DIR=$HOME/run XDG_DATA_HOME=$HOME/data XDG_CONFIG_HOME=$HOME/config\n"
        "mkdir -m 700 \"$XDG_RUNTIME_DIR\"\n"
        "eval \"$(printf 'veln-test' | gnome-keyring-daemon --unlock --components=secrets)\"\n"
        "\"$@\"\n";
    std::vector<char *> arguments{const_cast<char *>("dbus-run-session"),
                                  const_cast<char *>("--"),
                                  const_cast<char *>("sh"),
                                  const_cast<char *>("-c"),
                                  const_cast<char *>(script),
                                  const_cast<char *>("sh")};
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    execvp("dbus-run-session", arguments.data());
    perror("cannot start dbus-run-session");
    _exit(127);
}

} // namespace veln::test
