#!/usr/bin/env bash
# Usage: bench/tunnel/run-nm.sh BUILD/bench/tunnel/bench_tunnel_nm [runs]
# Builds the NetworkManager lab of tests/e2e (as root), runs the benchmark in it as the user
# nobody, and stops everything again.
set -u
binary=$(readlink -f "${1:?bench_tunnel_nm binary}")
lab=$(cd "$(dirname "$0")/../../tests/e2e" && pwd)/nm-lab.sh
if ! reason=$("$lab" check); then echo "bench: cannot run here: $reason"; exit 77; fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/veln-bench-nm.XXXXXX")
trap 'rm -rf "$dir"' EXIT
trap 'exit 130' INT TERM
"$lab" run "$dir" env QT_QPA_PLATFORM=offscreen "$binary" "${@:2}"
