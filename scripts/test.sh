#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the test suite in a
# plain build (the panel's page in headless Chromium included), the Python
# package's tests against its library (also without NumPy, and without its
# compiled helpers), the suite under AddressSanitizer and
# UndefinedBehaviorSanitizer and under ThreadSanitizer, the fuzz targets for a
# bounded time (FUZZ_SECONDS each, default 20); the Debian packages with the
# API reference, checked with lintian, installed on this machine and used
# there; the DLLs cross-built for 32-bit and 64-bit Windows with their tests,
# run under wine, and the Windows ZIP made of them and used under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${USB_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}" "${PYTHON_PACKAGES[@]}" \
  "${PYTHON_BENCH_PACKAGES[@]}" "${PANEL_TEST_PACKAGES[@]}" "${TANGO_PACKAGES[@]}"
ensure_architecture i386
ensure_packages "${WINDOWS_PACKAGES[@]}"

jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-20}

# Each configuration is a preset of CMakePresets.json, building into
# build/<preset>.
echo "== plain build"
cmake --preset plain
cmake --build --preset plain -j "$jobs"
ctest --preset plain -j "$jobs" -E '^python_'
# The browser tests are registered only where Chromium and Selenium are found;
# here they must have run.
ctest --test-dir build/plain -N -R '^panel_browser\.' | grep -q 'Total Tests: [1-9]' ||
  { echo "the panel's browser tests are missing from build/plain" >&2; exit 1; }
# So are the Tango server's tests, on a database of their own and without.
ctest --test-dir build/plain -N -R '^tango\.' | grep -q 'Total Tests: [1-9]' ||
  { echo "the Tango device server's tests are missing from build/plain" >&2; exit 1; }

# pytest under /usr/bin/python3 against build/plain's libvq42xx: the package
# from the source tree, with NumPy and its compiled helpers, with NumPy
# hidden, and without the helpers; its
# installs (pip, the wheel the build made, the install target); and the
# benchmark's two clients agreeing on a few calls.
echo "== Python package (pytest against build/plain's library)"
ctest --test-dir build/plain --output-on-failure -V -R '^python_'

# The packages are installed on this machine itself with apt (and purged
# after): CI runs as root on a throw-away machine, and only so do their
# dependencies, maintainer scripts and search paths meet a real system.
echo "== Debian packages: built, lintian, installed with apt, used, purged"
packaging/debs.sh build/package
echo "Doxygen warnings: $(grep -c . build/package/docs/doxygen-warnings.log || true)"
[ ! -s build/package/docs/doxygen-warnings.log ]
tests/package/check_debs.sh build/package build/package-check

echo "== sanitizer build (address, undefined)"
cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

# The USB emulator's tests stay out of this build (the preset excludes
# ^UsbBackend\.): ThreadSanitizer reports races inside umockdev's own
# teardown. The threaded tests run on the simulated instruments and the
# scripted backend.
echo "== thread sanitizer build (USB emulator tests excluded)"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

echo "== fuzz targets (clang, ${fuzz_seconds} s each)"
cmake --preset fuzz
cmake --build --preset fuzz -j "$jobs"
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  echo "-- $name"
  "$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 "$corpus" "fuzz/corpus/${name#fuzz_}"
  rm -rf "$corpus"
done

for arch in i686 x86_64; do
  echo "== Windows cross-build ($arch), tests under wine"
  cmake --preset "mingw-$arch"
  cmake --build --preset "mingw-$arch" -j "$jobs"
  ctest --preset "mingw-$arch" -j "$jobs"
done

echo "== Windows ZIP of both architectures, used under wine"
packaging/windows-zip.sh build/mingw-i686 build/mingw-x86_64 build/vq4210-4220-windows.zip
tests/package/check_windows_zip.sh build/vq4210-4220-windows.zip build/windows-zip-check

echo "== all tests passed"
