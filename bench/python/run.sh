#!/usr/bin/env bash
# The Python benchmark: the vq42xx package beside a PyVISA script on the same
# stand-in VISA library, pinned to one CPU (CPU, default 0). Installs what
# is missing and builds what it needs in BUILD (default build/plain).
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${PYTHON_PACKAGES[@]}" "${PYTHON_BENCH_PACKAGES[@]}"
build=${BUILD:-build/plain}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVQ4210_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target vq42xx_library standin_visa >/dev/null
# The package's compiled helpers where this build makes them (python3-dev).
if cmake --build "$build" --target vq42xx_accel >/dev/null 2>&1; then
  export VQ42XX_ACCEL
  VQ42XX_ACCEL=$(realpath "$build"/python/accel/_accel.*.so)
fi
echo "pinned to CPU ${CPU:-0}"
VQ42XX_LIBRARY="$(realpath "$build/libvq42xx.so.1")" exec taskset -c "${CPU:-0}" \
  /usr/bin/python3 bench/python/bench_vs_pyvisa.py --visa "$(realpath "$build/tests/support/standin_visa.so")" "$@"
