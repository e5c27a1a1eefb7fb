#!/usr/bin/env bash
# Builds and runs the USB benchmark pinned to one CPU (CPU, default 0), with
# the emulated device and both clients on it. BUILD names the build directory.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build/plain}
cmake --build "$build" --target bench_usb_vs_pyvisa >/dev/null
echo "pinned to CPU ${CPU:-0}"
exec taskset -c "${CPU:-0}" "$build/bench/usb/bench_usb_vs_pyvisa"
