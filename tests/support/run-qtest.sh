#!/usr/bin/env bash
# Runs one Qt Test program and passes on its result, except that a run which passed while some
# of it was skipped (a real part it needs is missing here: a tool, a display, the tunnel lab)
# exits 77, which ctest reports as skipped rather than as passed.
#   run-qtest.sh PROGRAM [ARGS...]
set -uo pipefail
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
if [ "$rc" -eq 0 ] && grep -Eq '^Totals: .*, [1-9][0-9]* skipped' "$out"; then
  echo "run-qtest: passed with parts skipped (above): reported as skipped"
  exit 77
fi
exit "$rc"
