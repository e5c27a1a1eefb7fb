#!/bin/sh
# Builds the panel's latency benchmark in build/bench and runs it: p50 and
# p99 answer times and requests per second, kept-alive and new connections,
# at 1, 8 and 64 clients. The argument is the requests per client (200).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ4210_BUILD_BENCHMARKS=ON -DVQ4210_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target bench_panel_latency
"$build/bench/panel/bench_panel_latency" "${1:-200}"
