#!/usr/bin/env bash
# The demo responder after an interrupted run: its charons die with SIGKILL (as when the
# terminal that ran scripts/run was closed) and leave their state behind. The next start must
# see that, clean up and start again, so the responder (and the client the app drives) runs.
# Exits 77 (skipped) where the lab cannot run: not root, no namespaces, no strongSwan.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
responder=$root/scripts/vpn-demo-responder
lab=$root/tests/e2e/tunnel-lab.sh
if ! reason=$("$lab" check); then
  echo "skipped: $reason"; exit 77
fi
dir=$(mktemp -d /tmp/veln-demo-restart.XXXXXX)
trap '"$responder" stop "$dir" >/dev/null 2>&1; rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$responder" start "$dir" >/dev/null || { echo "FAIL: the first start failed"; exit 1; }
"$lab" alive "$dir" >/dev/null || fail "not running after the first start"

for side in server client; do
  pid=$(cat "$dir/$side/charon.mypid")
  kill -KILL "$pid"
  for _ in $(seq 1 50); do [ -e "/proc/$pid" ] || break; sleep 0.1; done
  "$responder" status "$dir" >/dev/null && fail "status says running with the $side charon killed"
  out=$("$responder" start "$dir" 2>&1) || fail "start after killing the $side charon failed: $out"
  case $out in
    *"already running"*) fail "start after killing the $side charon says: $out" ;;
  esac
  why=$("$lab" alive "$dir") || fail "not running after killing the $side charon and starting again: $why"
  # The responder answers on its VICI socket with its connections loaded.
  STRONGSWAN_CONF=$dir/server/strongswan.conf swanctl --list-conns --uri "unix://$dir/server/charon.vici" 2>/dev/null \
    | grep -q '^server1:' || fail "the responder charon has no connections after killing the $side charon"
done

# A start while everything lives leaves it alone.
before=$(cat "$dir/server/charon.mypid")
out=$("$responder" start "$dir" 2>&1)
case $out in *"already running"*) ;; *) fail "a start while running did not say so: $out" ;; esac
[ "$(cat "$dir/server/charon.mypid")" = "$before" ] || fail "a start while running replaced the responder"

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
