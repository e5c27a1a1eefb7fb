#!/usr/bin/env bash
# Builds and runs the settings benchmark of vq42xx pinned to one CPU (CPU,
# default 0), with the emulated device and every client on it. BUILD names
# the build directory.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build/plain}
cmake --build "$build" --target bench_cli_settings >/dev/null
echo "pinned to CPU ${CPU:-0}"
exec taskset -c "${CPU:-0}" "$build/bench/cli/bench_cli_settings"
