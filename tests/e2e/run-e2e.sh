#!/usr/bin/env bash
# Runs the real-tunnel test inside a fresh lab and always tears the lab down again.
# Exit 77 (reported by ctest as skipped) where root or namespaces are missing.
#   run-e2e.sh [--lab-optional] TEST_BINARY [ARGS...]
# VELN_E2E_LAB_NAME chooses the lab script beside this one (default tunnel-lab; leak-lab adds the
# outside host and the capture).
# --lab-optional: a test that has a part without the lab (the signed-in road on the fake VPN
# facility) runs without it there, with VELN_E2E_SKIP saying why: a failure counts as one, and a
# pass is reported as a skip (77), since the real tunnel was not taken.
set -u
optional=""
if [ "${1:-}" = --lab-optional ]; then
  optional=1
  shift
fi
test_binary=${1:?test binary}
lab=$(dirname "$(readlink -f "$0")")/${VELN_E2E_LAB_NAME:-tunnel-lab}.sh
export VELN_E2E_LAB_SCRIPT=$lab

if ! reason=$("$lab" check); then
  if [ -n "$optional" ]; then
    echo "e2e: no tunnel lab ($reason): the parts that need it are skipped"
    VELN_E2E_SKIP="$reason" "$test_binary" "${@:2}"
    rc=$?
    [ $rc -eq 0 ] && exit 77
    exit $rc
  fi
  echo "e2e: skipped: $reason"
  VELN_E2E_SKIP="$reason" "$test_binary"
  exit 77
fi

# A lab whose runner is gone (ctest's time-out kills the runner with SIGKILL, which leaves it no
# chance to clean up) is torn down now, so its charons and namespaces do not pile up on a CI
# machine. Labs without a runner.pid, or whose runner still lives, are left alone.
for stale in "${TMPDIR:-/tmp}"/veln-e2e.*; do
  [ -s "$stale/runner.pid" ] || continue
  kill -0 "$(cat "$stale/runner.pid")" 2>/dev/null && continue
  echo "e2e: tearing down the lab of a runner that is gone: $stale"
  "$lab" down "$stale"
  rm -rf "$stale"
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/veln-e2e.XXXXXX")
echo $$ > "$dir/runner.pid"
cleanup() {
  "$lab" down "$dir"
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$lab" up "$dir" >/dev/null || { echo "e2e: the lab did not come up"; exit 1; }
VELN_E2E_LAB="$dir" "$test_binary" "${@:2}"
rc=$?
if [ $rc -ne 0 ]; then
  echo "--- client charon log (tail)"; tail -40 "$dir/client/charon.log"
  echo "--- responder charon log (tail)"; tail -20 "$dir/server/charon.log"
fi
exit $rc
