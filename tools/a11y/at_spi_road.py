#!/usr/bin/python3
"""Takes the first-run road through the accessibility tree only, as a screen-reader user would.

Run by scripts/check-accessibility (which starts a private D-Bus session, the AT-SPI bus, a virtual
display and the application on the development backend). Finds each control by role and visible
name, presses it with its AT-SPI "Press" action (never a mouse click), focuses text fields with
"SetFocus" and types on the (XTest) keyboard. Prints every step and the tree of each
screen it meets; exits non-zero at the first step that fails.

    /usr/bin/python3 tools/a11y/at_spi_road.py APP_NAME EMAIL CODE
"""

import subprocess
import sys
import time

import pyatspi

APP, EMAIL, CODE = sys.argv[1], sys.argv[2], sys.argv[3]


def application(timeout=90):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == APP:
                return app
        time.sleep(0.3)
    sys.exit("no application %r on the accessibility bus" % APP)


def walk(node, depth=0, out=None):
    if out is None:
        out = []
    try:
        role = node.getRoleName()
        name = node.name or ""
        states = node.getState()
        showing = states.contains(pyatspi.STATE_SHOWING)
        actions = []
        try:
            action = node.queryAction()
            actions = [action.getName(i) for i in range(action.nActions)]
        except NotImplementedError:
            pass
        out.append((depth, role, name, showing, actions, node))
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                walk(child, depth + 1, out)
    except Exception:  # nodes vanish while a page slides out
        pass
    return out


def find(app, role, name, timeout=60):
    end = time.time() + timeout
    while time.time() < end:
        for _, r, n, showing, actions, node in walk(app):
            if (role is None or r == role) and n == name and showing:
                return node, actions
        time.sleep(0.3)
    dump(app)
    sys.exit("not found: %s %r" % (role, name))


def dump(app):
    for depth, role, name, showing, actions, _ in walk(app):
        if showing and (name or actions):
            print("    " + "  " * min(depth, 12) + "%s %r %s" % (role, name, actions))


def press(app, role, name):
    """Presses the control; app may also be a dialog's node, to press a control inside it."""
    node, actions = find(app, role, name)
    action = node.queryAction()
    index = actions.index("Press") if "Press" in actions else actions.index("press")
    action.doAction(index)
    print("pressed  %s %r" % (role, name))


def type_into(app, name, text):
    """Focuses the field through the tree, as a screen reader does, then types on the keyboard.

    Qt Quick's text fields expose no EditableText interface, and AT-SPI's own key synthesis fails
    on a virtual display, so the keys go in through XTest like a real keyboard's.
    """
    node, actions = find(app, "text", name)
    action = node.queryAction()
    action.doAction(actions.index("SetFocus"))
    time.sleep(0.3)
    if not node.getState().contains(pyatspi.STATE_FOCUSED):
        sys.exit("text %r did not take the focus" % name)
    # Without a window manager nobody gives the window the keyboard; a desktop would.
    windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", APP],
                             capture_output=True, text=True).stdout.split()
    if not windows:
        sys.exit("no visible window of %r" % APP)
    subprocess.run(["xdotool", "windowfocus", "--sync", windows[0]], check=True)
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)
    time.sleep(0.3)
    typed = node.queryText()
    value = typed.getText(0, typed.characterCount)
    print("typed    %r into text %r (it now reads %r)" % (text, name, value))


def screen(app, role, name, title):
    find(app, role, name, timeout=90)
    print("\n== %s: %s %r" % (title, role, name))
    dump(app)


app = application()
screen(app, "heading", "Privacy notice", "privacy notice")
find(app, "link", "Privacy Policy")
press(app, "push button", "Agree and continue")
screen(app, "heading", "Your privacy is at risk!", "security warning")
find(app, None, "Status: Unprotected")
press(app, "push button", "Protect me now")
screen(app, "heading", "Welcome to Veln VPN", "sign-in")
type_into(app, "Enter your email", EMAIL)
press(app, "push button", "Continue")
screen(app, "heading", "Check your inbox", "code verification")
type_into(app, "Verification", CODE)
press(app, "push button", "Continue")
screen(app, "push button", "Connect", "main screen, home tab")
press(app, "push button", "Connect")
screen(app, "push button", "Disconnect", "connected")
press(app, "push button", "Disconnect")
screen(app, "push button", "Connect", "disconnected")
press(app, "push button", "Frankfurt")
screen(app, "push button", "Amsterdam", "server list")
press(app, "push button", "Amsterdam")
find(app, "push button", "Amsterdam")
press(app, "page tab", "Account")
screen(app, "push button", "Log out", "account")
find(app, "label", "Unknown User, " + EMAIL)
# A start-up switch: a check box named by its title; its press turns it on, and the tree says so.
box, _ = find(app, "check box", "Connect when Veln VPN starts")
if box.getState().contains(pyatspi.STATE_CHECKED):
    sys.exit("check box 'Connect when Veln VPN starts' is on before anyone turned it on")
press(app, "check box", "Connect when Veln VPN starts")
end = time.time() + 10
while not box.getState().contains(pyatspi.STATE_CHECKED):
    if time.time() > end:
        sys.exit("check box 'Connect when Veln VPN starts' did not turn on")
    time.sleep(0.2)
print("checked  check box 'Connect when Veln VPN starts'")
press(app, "check box", "Connect when Veln VPN starts")
press(app, "push button", "Language")
screen(app, "push button", "Deutsch", "language choice")
press(app, "push button", "Deutsch")
# The whole interface speaks German now, the tree included.
screen(app, "push button", "Abmelden", "account, in German")
press(app, "push button", "Abmelden")
screen(app, "dialog", "Abmelden?", "log-out dialog")
dialog, _ = find(app, "dialog", "Abmelden?")
press(dialog, "push button", "Abmelden")
screen(app, "heading", "Willkommen bei Veln VPN", "sign-in, after logging out")
print("\nroad over AT-SPI: done")
