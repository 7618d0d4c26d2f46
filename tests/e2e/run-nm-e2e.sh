#!/usr/bin/env bash
# Runs the NetworkManager test as the user nobody inside a fresh lab (nm-lab.sh), which stops
# every process it started. Exit 77 (reported by ctest as skipped) where root, namespaces or
# the lab's programs are missing.
set -u
test_binary=$(readlink -f "${1:?test binary}")
lab=$(dirname "$(readlink -f "$0")")/nm-lab.sh

if ! reason=$("$lab" check); then
  echo "e2e: skipped: $reason"
  VELN_E2E_SKIP="$reason" "$test_binary"
  exit 77
fi
# The test runs as nobody: it must reach the binary and the libraries beside it.
if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$test_binary"; then
  echo "e2e: $test_binary cannot be run by the user nobody (a folder on its path is not readable by all)"
  exit 1
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/veln-nm-e2e.XXXXXX")
trap 'rm -rf "$dir"' EXIT
trap 'exit 130' INT TERM
"$lab" run "$dir" "$test_binary" "${@:2}"
