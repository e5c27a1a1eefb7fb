#!/usr/bin/env bash
# Builds and runs the threads benchmark pinned to four CPUs (CPUS, default
# 0-3). BUILD names the build directory.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build/plain}
cmake --build "$build" --target bench_threads >/dev/null
echo "pinned to CPUs ${CPUS:-0-3}"
exec taskset -c "${CPUS:-0-3}" "$build/bench/threads/bench_threads"
