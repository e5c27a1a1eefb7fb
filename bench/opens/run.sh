#!/usr/bin/env bash
# Builds and runs the opens benchmark pinned to one CPU (CPU, default 0).
# BUILD names the build directory.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build/plain}
cmake --build "$build" --target bench_opens >/dev/null
echo "pinned to CPU ${CPU:-0}"
exec taskset -c "${CPU:-0}" "$build/bench/opens/bench_opens"
