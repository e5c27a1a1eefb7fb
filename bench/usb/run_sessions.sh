#!/usr/bin/env bash
# Builds and runs the session benchmarks pinned to CPUs (CPU, default 0; a
# list such as 0,1 lets the two threads of the first run on two CPUs), each
# with its emulated devices on the same CPUs: two instruments driven from two
# threads at once against one driven alone, and the driver's open sequence
# against a bare libusb client. BUILD names the build directory.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD:-build/plain}
cmake --build "$build" --target bench_usb_two_instruments bench_usb_open >/dev/null
echo "pinned to CPU ${CPU:-0}"
taskset -c "${CPU:-0}" "$build/bench/usb/bench_usb_two_instruments"
echo
taskset -c "${CPU:-0}" "$build/bench/usb/bench_usb_open"
