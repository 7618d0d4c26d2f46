#!/usr/bin/env bash
# Runs the application under a real Wayland compositor: weston with its X11 back end (a seat with
# pointer and keyboard) inside a virtual X display, Qt's Wayland plug-in and no X display for the
# application itself. Checks that
#   1. the application presents its first frame on Wayland and finishes start-up
#      (--benchmark-first-frame prints "first-frame", then "peak-rss-kib N", and quits with 0);
#   2. started again as a user starts it, its window appears on the compositor's screen and the
#      first page (the privacy notice, for a new user) settles there; that screen is saved.
# Everything runs in a private D-Bus session with a throwaway unlocked keyring, and all in a
# temporary folder; every process it starts is ended on every way out.
#   check-wayland.sh <build-dir> [screenshot.png]
# Exit 77 (skipped) only when a tool is missing; a missing or silent application fails.
set -euo pipefail
build=$(cd "$1" && pwd)
screenshot=${2:-$build/tests/install/wayland-privacy-notice.png}
here=$(cd "$(dirname "$0")" && pwd)
program="$build/host/veln-vpn"

if [ -z "${VELN_WAYLAND_SESSION:-}" ]; then
  for tool in Xvfb weston dbus-run-session dbus-send gnome-keyring-daemon; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup installs it)"; exit 77; }
  done
  # Debian's own Python, with python3-pil (another python3 may come first in PATH)
  /usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "SKIP: python3-pil is not installed (scripts/setup installs it)"; exit 77; }
  plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
  ls "$plugins"/platforms/libqwayland-generic.so >/dev/null 2>&1 \
    || { echo "SKIP: Qt's Wayland plug-in is not installed (qt6-wayland; scripts/setup installs it)"; exit 77; }
  [ -x "$program" ] || { echo "FAIL: no $program (build veln-vpn first)" >&2; exit 1; }
  export VELN_WAYLAND_SESSION=1
  exec dbus-run-session -- bash "$0" "$@"
fi

# Inside the private session bus.
work=$(mktemp -d)
pids=()
cleanup() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    # weston and the application end within a second of TERM; whatever does not is killed
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
fail() { echo "FAIL: $*" >&2; exit 1; }

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

# A throwaway keyring, unlocked with an empty password; in the foreground, so that its process id
# is known and it ends with the test. The application finds it on the session bus.
echo | gnome-keyring-daemon --foreground --unlock --components=secrets >"$work/keyring.log" 2>&1 &
pids+=($!)
secrets_on_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 50); do secrets_on_bus && break; sleep 0.1; done
secrets_on_bus || { cat "$work/keyring.log" >&2; fail "gnome-keyring-daemon did not start"; }

# The virtual display, exactly as large as weston's output; its frame buffer is read from a file.
width=720 height=960
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -fbdir "$work" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
framebuffer="$work/Xvfb_screen0"

socket=veln-wayland
DISPLAY=":$(cat "$work/display")" weston --backend=x11-backend.so --use-pixman --no-config --idle-time=0 \
  --socket="$socket" --width="$width" --height="$height" >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { cat "$work/weston.log" >&2; fail "weston did not start"; }
echo "== weston $(weston --version | awk '{print $2}') on :$(cat "$work/display"), socket $socket"

# The pointer to the screen's corner, out of the picture's way (weston follows the X pointer).
if command -v xdotool >/dev/null; then
  DISPLAY=":$(cat "$work/display")" xdotool mousemove "$((width - 1))" "$((height - 1))" || true
fi
# The empty desktop (background and panel), once the desktop shell has drawn it.
/usr/bin/python3 "$here/xvfb_frame.py" stable "$framebuffer" "$work/desktop.png" 15 || fail "weston's desktop never settled"

# A new user of the app: own folders, a configuration that sends nothing anywhere.
mkdir -p "$work/config" "$work/data" "$work/cache"
cat >"$work/config.json" <<EOF
{"dataDirectory": "$work/data", "backendUrl": "https://127.0.0.1:9", "ipInfoUrl": "https://127.0.0.1:9",
 "versionSourceUrl": "", "analytics": {"enabled": false}}
EOF
# In the sanitizer stage this test still checks what it is for, drawing on Wayland; what Qt's
# Wayland plug-in keeps until exit is no leak of ours, and the project's own objects are
# leak-checked by the rest of the suite.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi
run_app() {
  env -u DISPLAY QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$socket" \
    XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
    VELN_CONFIG="$work/config.json" VELN_ANALYTICS=off "$program" "$@"
}

echo "== 1. first frame on Wayland (--benchmark-first-frame)"
run_app --benchmark-first-frame >"$work/probe.out" 2>"$work/probe.err" &
app=$!
pids+=($app)
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
  cat "$work/probe.out" "$work/probe.err" >&2
  fail "the application was still running 30 s after start"
fi
status=0
wait "$app" || status=$?
cat "$work/probe.out"
grep -qx 'first-frame' "$work/probe.out" || { cat "$work/probe.err" >&2; fail "no first frame on Wayland (exit $status)"; }
grep -q '^peak-rss-kib ' "$work/probe.out" || { cat "$work/probe.err" >&2; fail "start-up did not finish (exit $status)"; }
[ "$status" -eq 0 ] || { cat "$work/probe.err" >&2; fail "the application ended with $status"; }
if grep -q 'wayland' "$work/probe.err" && grep -qi 'fail\|error\|could not' "$work/probe.err"; then
  grep -i 'wayland' "$work/probe.err" >&2
  fail "Qt's Wayland plug-in reported an error"
fi

echo "== 2. the first page on the compositor's screen"
run_app >"$work/app.out" 2>"$work/app.err" &
app=$!
pids+=($app)
if ! /usr/bin/python3 "$here/xvfb_frame.py" settle "$framebuffer" "$work/desktop.png" 20; then
  cat "$work/app.out" "$work/app.err" >&2
  fail "the window did not appear on weston's screen"
fi
kill -0 "$app" 2>/dev/null || { cat "$work/app.out" "$work/app.err" >&2; fail "the application ended"; }
mkdir -p "$(dirname "$screenshot")"
/usr/bin/python3 "$here/xvfb_frame.py" save "$framebuffer" "$screenshot"
echo "screenshot: $screenshot"
echo "PASS"
