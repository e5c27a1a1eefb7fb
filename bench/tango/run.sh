#!/usr/bin/env bash
# The Tango device server's benchmark: vq42xx-tango on the simulated VQ4220
# through PyTango beside the vq42xx package in process, change events per
# second, and the server's heap allocations per request. Installs what is
# missing and builds what it needs in BUILD (default build/plain).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${PYTHON_PACKAGES[@]}" "${TANGO_PACKAGES[@]}"
build=${BUILD:-build/plain}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ4210_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target vq42xx-tango vq42xx_library allocation_counter standin_visa >/dev/null
# The stand-in VISA library answers as an instrument for the fixed replies.
STANDIN_INSTRUMENT=1 VQ42XX_LIBRARY="$(realpath "$build/libvq42xx.so.1")" exec /usr/bin/python3 bench/tango/bench_tango.py \
  "$(realpath "$build/tools/tango/vq42xx-tango")" "$(realpath "$build/bench/tango/allocation_counter.so")" \
  "$(realpath "$build/tests/support/standin_visa.so")" "$@"
