#!/usr/bin/env bash
# Usage: bench/tunnel/run.sh BUILD/bench/tunnel/bench_tunnel [runs]
# Builds the namespace lab of tests/e2e, runs the benchmark in it, and tears the lab down.
set -u
binary=${1:?bench_tunnel binary}
lab=$(cd "$(dirname "$0")/../../tests/e2e" && pwd)/tunnel-lab.sh
if ! reason=$("$lab" check); then echo "bench: cannot run here: $reason"; exit 77; fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/veln-bench.XXXXXX")
trap '"$lab" down "$dir"; rm -rf "$dir"' EXIT
trap 'exit 130' INT TERM
"$lab" up "$dir" >/dev/null || { echo "bench: the lab did not come up"; exit 1; }
VELN_E2E_LAB="$dir" VELN_E2E_LAB_SCRIPT="$lab" QT_QPA_PLATFORM=offscreen "$binary" "${@:2}"
